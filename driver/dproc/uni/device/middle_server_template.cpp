// The middle-server dialog's in-memory template, its layout in pixels and the field checks.
#include "middle_server_template.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "ui_dialog_tables.h"

namespace {

// ---- Texts ----

// The question's caption: UTF-8 within its 64 bytes, at most 260 characters.
WString CaptionOf(const MiddleServerItem* item) {
  char bytes[65] = {};
  std::memcpy(bytes, item->caption, strnlen(item->caption, sizeof(item->caption)));
  WCHAR wide[261] = {};
  // UTF-8 never gives more UTF-16 units than it has bytes, so 64 bytes always fit. Text that
  // cannot be converted gives an empty caption.
  if (MultiByteToWideChar(CP_UTF8, 0, bytes, -1, wide, 261) <= 0) wide[0] = 0;
  wide[260] = 0;
  return reinterpret_cast<const WCHAR*>(wide);
}

// The label of a question's caption control: " *" marks a required question (never a message).
WString LabelOf(const InterimItemNode* node) {
  WString label = CaptionOf(node->item);
  // CheckInterimField takes the same value 3 as required. The mark counts in the label's length,
  // from which AddQuestionItems works out the provisional widths.
  if (node->item->inputState == 3 && node->kind != 5) label += WSTR(" *");
  return label;
}

// The longest choice in UTF-16 units, for the provisional width of the drop-down list. At most the
// first 20 entries are read, and a count of zero or less gives 0.
int LongestChoiceText(const MiddleServerItem* item) {
  const int count = std::min<int>(item->listChoices.count, 20);
  int longest = 0;
  for (int i = 0; i < count; ++i) {
    const MiddleServerChoice& c = item->listChoices.entries[i];
    char bytes[137] = {};
    std::memcpy(bytes, c.text, strnlen(c.text, sizeof(c.text)));
    WCHAR wide[140] = {};
    // With the length -1 the terminator is converted and counted too: "A4" gives n = 3, so a
    // length of 2.
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes, -1, wide, 140);
    longest = std::max(longest, n > 0 ? n - 1 : 0);
  }
  return longest;
}

// max is the size of the source field, so a text without a terminator is read no further than its
// field. At most 39 bytes are taken, which keeps a zero at the end.
WString Choice(const char* text, size_t max) {
  char bytes[40] = {};
  std::memcpy(bytes, text, strnlen(text, std::min<size_t>(max, sizeof(bytes) - 1)));
  WCHAR wide[40] = {};
  if (MultiByteToWideChar(CP_UTF8, 0, bytes, -1, wide, 40) <= 0) wide[0] = 0;
  return reinterpret_cast<const WCHAR*>(wide);
}

// ---- Template writer ----

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kComboBox = 0x85;
// WS_VISIBLE is left out, so an edit field stays hidden until LayoutMiddleServerDialog has moved
// it to its real place and shows it.
constexpr DWORD kPlainEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// Collects a DLGTEMPLATE and its items byte by byte. Header must come first and only once, because
// SetCy and Finish patch the height and the item count at offsets it remembers. Items follow in
// tab order, and Finish comes last.
class TemplateWriter {
 public:
  void Header(DWORD style, short x, short y, short cx, const WCHAR* caption) {
    Put32(style);
    Put32(0);
    countAt_ = bytes_.size();
    Put16(0);
    Put16(static_cast<WORD>(x));
    Put16(static_cast<WORD>(y));
    Put16(static_cast<WORD>(cx));
    cyAt_ = bytes_.size();
    Put16(0);
    Put16(0);  // no menu
    Put16(0);  // the standard dialog class
    PutString(caption);
    // The point size and the face name are read only because the style has DS_SETFONT. Without
    // that flag Windows would take these words for the first item.
    Put16(9);
    PutString(WSTR("MS Shell Dlg"));
  }
  // An item with a class atom, or (atom 0) the class name, and its text.
  void Item(int id, WORD atom, const WCHAR* className, const WCHAR* text, DWORD style, int x, int y, int cx, int cy) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    // The padding above puts each item on a DWORD boundary, where Windows looks for it: 70 bytes
    // grow to 72 before the style is written.
    Put32(style | WS_CHILD);
    Put32(0);
    // Places are signed 16-bit values in the template. Clamping stores 40000 as 32767, where a
    // bare cast would turn it into -25536.
    Put16(static_cast<WORD>(static_cast<short>(Clamp(x))));
    Put16(static_cast<WORD>(static_cast<short>(Clamp(y))));
    Put16(static_cast<WORD>(static_cast<short>(Clamp(cx))));
    Put16(static_cast<WORD>(static_cast<short>(Clamp(cy))));
    Put16(static_cast<WORD>(id));
    if (atom) {
      // 0xFFFF says that the next word is a predefined class atom; any other word here begins a
      // class name.
      Put16(0xFFFF);
      Put16(atom);
    } else {
      PutString(className);
    }
    PutString(text);
    Put16(0);  // no creation data
    ++count_;
  }
  void SetCy(int cy) { Patch16(cyAt_, static_cast<WORD>(static_cast<short>(Clamp(cy)))); }
  // The block in LocalAlloc memory; null when the item count or size do not fit the format.
  void* Finish() {
    if (count_ > 0xFFFF || bytes_.size() > 0x7FFFFFFF) return nullptr;
    Patch16(countAt_, static_cast<WORD>(count_));
    void* block = LocalAlloc(LPTR, bytes_.size());
    if (block) std::memcpy(block, bytes_.data(), bytes_.size());
    return block;
  }

 private:
  static int Clamp(int v) { return std::clamp(v, -32768, 32767); }
  void Put16(WORD v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Put32(DWORD v) {
    Put16(static_cast<WORD>(v));
    Put16(static_cast<WORD>(v >> 16));
  }
  // A null pointer is written like an empty string: the terminator must be there in any case, or
  // the following fields would shift.
  void PutString(const WCHAR* s) {
    for (; s && *s; ++s) Put16(*s);
    Put16(0);
  }
  void Patch16(size_t at, WORD v) {
    bytes_[at] = static_cast<uint8_t>(v);
    bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  std::vector<uint8_t> bytes_;
  size_t countAt_ = 0, cyAt_ = 0, count_ = 0;
};

// The next free id of each range, shared by all questions of one template. A question can take
// several ids at once: two for a yes/no pair, six inputs and ten captions for a date.
struct IdCounters {
  int caption = kMsFirstCaption, text = kMsFirstText, number = kMsFirstNumber, yesNo = kMsFirstYesNo,
      date = kMsFirstDate, list = kMsFirstList, kind9 = kMsFirstKind9, kind10 = kMsFirstKind10;
};

// The items of one question at the running rows; the ids go into the node.
void AddQuestionItems(TemplateWriter& w, InterimItemNode* node, IdCounters& ids, int& captionRow, int& inputRow) {
  // Only a list question moves the rows down; the others reuse them. That is enough here, since
  // LayoutMiddleServerDialog gives every control its final place in pixels.
  const MiddleServerItem* item = node->item;
  const WString label = LabelOf(node);
  const int len = static_cast<int>(label.size());
  auto caption = [&](int id) { w.Item(id, kStatic, nullptr, label.c_str(), 0, 5, captionRow, 5 * len, 8); };
  switch (node->kind) {
    case 1:
    case 2: {
      node->inputId = node->kind == 1 ? ids.text++ : ids.number++;
      node->captionId = ids.caption++;
      // Mode 1 makes a plain edit field and mode 2 a password field. In any other mode the node
      // still gets its input id but no control, and the layout later skips an id without a
      // control.
      const int mode = node->kind == 1 ? item->textFlags[0] : item->numberInputMode;
      if (mode == 1 || mode == 2)
        w.Item(node->inputId, kEdit, nullptr, WSTR(""), kPlainEdit | (mode == 2 ? ES_PASSWORD : 0), 5, inputRow - 8,
               118, 10);
      caption(node->captionId);
      break;
    }
    case 9:
    case 10:
      node->inputId = node->kind == 9 ? ids.kind9++ : ids.kind10++;
      node->captionId = ids.caption++;
      w.Item(node->inputId, kEdit, nullptr, WSTR(""), kPlainEdit, 5, inputRow - 8, 118, 10);
      caption(node->captionId);
      break;
    case 3: {
      // The two radio buttons have consecutive ids, and the node keeps only the first; the layout
      // reaches the second as inputId + 1. The label belongs to the group box, so captionId is 0.
      node->inputId = ids.yesNo;
      ids.yesNo += 2;
      node->groupId = ids.caption++;
      node->captionId = 0;
      const WString first = Choice(item->yesNoFirst, sizeof(item->yesNoFirst));
      const WString second = Choice(item->yesNoSecond, sizeof(item->yesNoSecond));
      w.Item(node->groupId, kButton, nullptr, label.c_str(), BS_GROUPBOX, 5, captionRow, 14 * len + 5, 38);
      // WS_GROUP on the first button alone puts both into one group, so that choosing one clears
      // the other.
      w.Item(node->inputId, 0, WSTR("Button"), first.c_str(), WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 9,
             inputRow - 3, 14 * static_cast<int>(first.size()), 10);
      w.Item(node->inputId + 1, 0, WSTR("Button"), second.c_str(), WS_TABSTOP | BS_AUTORADIOBUTTON, 9, inputRow + 7,
             14 * static_cast<int>(second.size()), 10);
      break;
    }
    case 4: {
      // CheckInterimField finds the date part as (id - kMsFirstDate) % 6, so each date must take
      // exactly six input ids. The second date starts at 3006, and its id 3010 gives part 4, the
      // minute.
      const int d = ids.date;
      ids.date += 6;
      // The ten caption ids are used in a fixed order that LayoutDateTimeItem relies on: c to c +
      // 5 name the parts, c + 6 and c + 7 are the slashes, c + 8 is the colon and c + 9 the frame.
      const int c = ids.caption;
      ids.caption += 10;
      node->inputId = d;
      node->captionId = c;
      node->groupId = c + 9;
      const WCHAR* names[6] = {WSTR("Year"), WSTR("Month"),  WSTR("Day"),
                               WSTR("Hour"), WSTR("Minute"), WSTR("Timezone")};
      for (int k = 0; k < 6; ++k) w.Item(c + k, kStatic, nullptr, names[k], SS_CENTERIMAGE, 27, inputRow, 5, 10);
      w.Item(d, kEdit, nullptr, WSTR(""), kPlainEdit, 7, inputRow - 2, 20, 10);
      w.Item(c + 6, kStatic, nullptr, WSTR("/"), SS_CENTER | SS_CENTERIMAGE, 27, inputRow, 5, 10);
      w.Item(d + 1, kEdit, nullptr, WSTR(""), kPlainEdit, 32, inputRow - 2, 12, 10);
      w.Item(c + 7, kStatic, nullptr, WSTR("/"), SS_CENTER | SS_CENTERIMAGE, 44, inputRow, 5, 10);
      w.Item(d + 2, kEdit, nullptr, WSTR(""), kPlainEdit, 49, inputRow - 2, 12, 10);
      w.Item(d + 3, kEdit, nullptr, WSTR(""), kPlainEdit, 32, inputRow + 8, 12, 10);
      w.Item(c + 8, kStatic, nullptr, WSTR(":"), SS_CENTER | SS_CENTERIMAGE, 44, inputRow + 10, 5, 10);
      w.Item(d + 4, kEdit, nullptr, WSTR(""), kPlainEdit, 49, inputRow + 8, 12, 10);
      w.Item(d + 5, kComboBox, nullptr, WSTR(""), WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 70, inputRow - 2, 12, 10);
      w.Item(c + 9, kButton, nullptr, label.c_str(), BS_GROUPBOX, 5, captionRow, 105, 38);
      break;
    }
    case 5:
      node->captionId = ids.caption;
      node->inputId = ids.caption + 1;
      ids.caption += 2;
      w.Item(node->captionId, kStatic, nullptr, label.c_str(), WS_VISIBLE, 5, captionRow, 5 * len, 8);
      w.Item(node->inputId, kStatic, nullptr, WSTR(""), WS_VISIBLE, 5, captionRow, 5 * len, 8);
      break;
    case 6: {
      node->inputId = ids.list++;
      node->captionId = ids.caption++;
      // The division rounds down before the multiplication: a longest choice of 5 characters gives
      // 14 * 2 = 28 units.
      w.Item(node->inputId, kComboBox, nullptr, WSTR(""), WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 9, inputRow - 3,
             14 * (LongestChoiceText(item) / 2), 10);
      const int oldCaptionRow = captionRow;
      captionRow += 12;
      inputRow += 12;
      w.Item(node->captionId, kStatic, nullptr, label.c_str(), 0, 7, oldCaptionRow + 6, 5 * len, 8);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// ---- Field checks ----

bool IsDigitsInRange(const char* text, int minDigits, int maxDigits, int64_t minimum, int64_t maximum) {
  if (!text) return false;
  const size_t length = strnlen(text, 64);
  // The length includes a leading '-', so with maxDigits 11 the text "-2147483648" just fits.
  if (length < static_cast<size_t>(minDigits) || length > static_cast<size_t>(maxDigits)) return false;
  const char* p = text;
  bool negative = false;
  if (*p == '-') {
    if (minimum >= 0) return false;
    negative = true;
    ++p;
  }
  // A lone "-" ends here, as does an empty text when minDigits is 0.
  if (!*p) return false;
  int64_t value = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // One more than INT32_MAX is let through so that "-2147483648" can reach the change of sign.
    // Without the minus, the same digits are left to the range test below.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) return false;  // 11 characters never get near overflow
  }
  if (negative) value = -value;
  return value >= minimum && value <= maximum;
}

DigitLimits DatePartLimits(int part) {
  // Each row holds the fewest and most digits, then the lowest and highest value. A part outside 0
  // to 4 is clamped to the nearest row.
  static const DigitLimits kLimits[5] = {{1, 4, 0, 9999}, {1, 2, 1, 12}, {1, 2, 1, 31}, {1, 2, 0, 23}, {1, 2, 0, 59}};
  return kLimits[std::clamp(part, 0, 4)];
}

// Null text counts as empty, a null item passes, and so do the types without a case of their own,
// such as yes/no and list questions.
bool CheckInterimField(const MiddleServerItem* item, int controlId, const WCHAR* text) {
  if (!item) return true;
  const bool required = item->inputState == 3;
  const WCHAR* wide = text ? text : WSTR("");
  switch (item->type) {
    case 1:
    case 9:
    case 10: {
      char ansi[261] = {};
      int n = 0;
      if (wide[0]) {
        // Lengths and classes are tested on the bytes of the ANSI code page, so a double-byte
        // character counts as two. The result includes the terminator, which is taken off below.
        n = WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof(ansi), nullptr, nullptr);
        if (n <= 0) return false;  // longer than 260 bytes, far beyond the limit
        --n;
      }
      // This must come before the minimum length, or an optional field could not be left empty.
      if (n == 0 && !required) return true;
      // Type 1 keeps its character class and minimum length in textFlags; types 9 and 10 each have
      // a record of their own.
      const uint8_t klass =
          item->type == 1 ? item->textFlags[1] : (item->type == 9 ? item->type9 : item->type10).charClass;
      uint8_t minimum = item->type == 1 ? item->textFlags[2] : (item->type == 9 ? item->type9 : item->type10).minLength;
      // A minimum of 0 would let a required field pass while empty.
      if (minimum == 0) minimum = 1;
      if (n < minimum || n > 64) return false;
      for (int i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(ansi[i]);
        if (klass == 2 && (b < 0x20 || b > 0x7E)) return false;
        if (klass == 3 && !((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))) return false;
      }
      return true;
    }
    case 2: {
      if (!wide[0]) return !required;
      char ascii[16] = {};
      for (int i = 0; wide[i]; ++i) {
        // Wide characters above 0x7F are refused before the narrowing cast, which would otherwise
        // turn U+0131 into the digit '1' (0x31).
        if (i >= 11 || wide[i] > 0x7F) return false;
        ascii[i] = static_cast<char>(wide[i]);
      }
      int64_t minimum = INT32_MIN, maximum = INT32_MAX;
      // The question's own range counts only when its minimum is below its maximum. With both at 0
      // the full 32-bit range applies.
      if (item->numberMinimum < item->numberMaximum) minimum = item->numberMinimum, maximum = item->numberMaximum;
      return IsDigitsInRange(ascii, 1, 11, minimum, maximum);
    }
    case 4: {
      const int part = (controlId - kMsFirstDate) % 6;
      // The zone is a drop-down list and is not checked, nor is any part of an optional date. An
      // empty part of a required date fails, because each part needs at least one digit.
      if (part == 5 || !required) return true;
      char ascii[8] = {};
      for (int i = 0; wide[i]; ++i) {
        if (i >= 7 || wide[i] > 0x7F) return false;
        ascii[i] = static_cast<char>(wide[i]);
      }
      const DigitLimits l = DatePartLimits(part);
      return IsDigitsInRange(ascii, l.minDigits, l.maxDigits, l.minimum, l.maximum);
    }
    default:
      return true;
  }
}

// ---- Date formats and zones ----

DateParts DatePartsOfFormat(int format) {
  switch (format) {
    case 1:
      return {true, true, false};
    case 2:
      return {true, false, false};
    case 3:
      return {false, true, false};
    default:
      return {true, true, true};
  }
}

int32_t PackZone(int hours, int minutes) {
  // Unsigned arithmetic keeps negative hours well defined, and cutting the minutes to 16 bits
  // keeps their sign out of the hours. Hours -3 with 30 minutes give -196578; hours 0 with -30
  // minutes give 65506.
  return static_cast<int32_t>(static_cast<uint32_t>(hours) * 65536u + static_cast<uint16_t>(minutes));
}

// The rows are built on the first call and live in static storage, so the returned pointer and its
// texts stay valid afterwards.
const ZoneRow* ZoneRows() {
  static ZoneRow rows[kZoneRows];
  static WCHAR texts[kZoneRows][8];
  static bool built = false;
  if (!built) {
    // No real row can equal -1: its low word would mean minus one minute, and the rows below use
    // only 0, 30 and -30.
    rows[0] = {WSTR(" "), -1};
    for (int i = 1; i < kZoneRows; ++i) {
      const int halfHours = -24 + (i - 1);  // -12:00 .. +13:00
      const bool west = halfHours < 0;
      const int magnitude = west ? -halfHours : halfHours;
      // Row 18 has halfHours -7, so magnitude 7, h = 3 and m = 30: the text is "-03:30" and the
      // packed parts are -3 and 30.
      const int h = magnitude / 2, m = (magnitude % 2) * 30;
      WCHAR* t = texts[i];
      t[0] = west ? WSTR('-') : WSTR('+');
      t[1] = static_cast<WCHAR>(WSTR('0') + h / 10);
      t[2] = static_cast<WCHAR>(WSTR('0') + h % 10);
      t[3] = WSTR(':');
      t[4] = static_cast<WCHAR>(WSTR('0') + m / 10);
      t[5] = WSTR('0');
      t[6] = 0;
      // West half hours keep the negative hours with +30 minutes; only -00:30 carries its sign in the minutes.
      int packedHours = west ? -h : h, packedMinutes = m;
      // Zero hours cannot carry a minus, so without this line the row would pack to the same value
      // as +00:30.
      if (west && h == 0) packedHours = 0, packedMinutes = -30;
      rows[i] = {t, PackZone(packedHours, packedMinutes)};
    }
    built = true;
  }
  return rows;
}

int32_t PackStoredZone(const char* hours, const char* minutes) {
  auto number = [](const char* s) {
    char work[17] = {};
    if (s) std::memcpy(work, s, strnlen(s, 16));
    const char* p = work;
    if (*p == '+') ++p;
    return static_cast<int>(std::strtol(p, nullptr, 10));
  };
  const int h = number(hours);
  int m = number(minutes);
  // strtol reads "-0" as 0 and loses the sign, so it is taken from the text. "-0" and "30" pack to
  // 65506, the value of the -00:30 row.
  if (h == 0 && hours && hours[0] == '-') m = -m;
  return PackZone(h, m);
}

void ZoneTextsOfPacked(int32_t packed, char hours[17], char minutes[17]) {
  // The low word is cleared before the division because division rounds toward zero: -196578 /
  // 65536 would give -2, while -196608 / 65536 gives the right -3.
  const int h = static_cast<int32_t>(static_cast<uint32_t>(packed) & 0xFFFF0000u) / 65536;
  const int m = static_cast<int16_t>(static_cast<uint32_t>(packed) & 0xFFFFu);
  std::memset(hours, 0, 17);
  std::memset(minutes, 0, 17);
  // "%d" would print these hours as "0" and lose the sign that PackStoredZone looks for.
  if (h == 0 && m == -30) {
    std::memcpy(hours, "-0", 2);
    std::memcpy(minutes, "30", 2);
    return;
  }
  platform::FormatA(hours, 17, "%d", h);
  platform::FormatA(minutes, 17, "%d", m);
}

// ---- Template ----

void* BuildMiddleServerTemplate(InterimDialogContext* context) {
  if (!context) return nullptr;
  try {
    TemplateWriter w;
    w.Header(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 22, 17, 180, WSTR("???"));
    w.Item(kMsPublicUser, kButton, nullptr, WSTR("Public user"), WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX,
           9, 13, 168, 10);
    w.Item(kMsFrame, kButton, nullptr, WSTR(""), BS_GROUPBOX, 5, 17, 500, 17);
    // The counters start afresh for each template, so the same list gets the same ids again.
    IdCounters ids;
    int captionRow = 28, inputRow = 46;
    for (InterimItemNode* node = context->list; node; node = node->next)
      AddQuestionItems(w, node, ids, captionRow, inputRow);
    const DWORD push = WS_VISIBLE | WS_GROUP | WS_TABSTOP;
    // Verify, the separator and OK share one provisional place. ComputeMiddleServerLayout moves
    // them apart.
    w.Item(kMsVerify, kButton, nullptr, WSTR("Verify"), push | BS_DEFPUSHBUTTON, 80, captionRow + 2, 42, 10);
    w.Item(kMsSeparator, kStatic, nullptr, WSTR(""), WS_VISIBLE | WS_GROUP | SS_ETCHEDHORZ, 80, captionRow + 2, 42, 10);
    w.Item(IDOK, kButton, nullptr, WSTR("OK"), push | BS_DEFPUSHBUTTON, 80, captionRow + 2, 42, 10);
    w.Item(IDCANCEL, kButton, nullptr, WSTR("CANCEL"), push | BS_PUSHBUTTON, 130, captionRow + 2, 42, 10);
    w.SetCy(captionRow + 27);
    return w.Finish();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- Layout ----

void ClampDateWidths(int* p, int* z) {
  *p = std::max(*p, 48);
  *z = std::max(*z, 96);
  // With 109 for both, the sum is 109 + 545 + 144 = 798, just within the limit. Measured widths of
  // p = 100 and z = 160 give 804 and are replaced.
  if (*z + 5 * *p + 144 > 800) *p = *z = 109;
}

// Walks c from left to right over the parts that the format shows. Hidden parts still get a
// placement, so that the dialog hides their controls.
RECT LayoutDateTimeItem(const MsLayoutQuestion& q, int x, int y, int p, int z, std::vector<MsPlacement>* out) {
  const DateParts parts = DatePartsOfFormat(q.format);
  const int capTop = y + 20, inTop = y + 40, h = 19;
  const int C = q.captionId, D = q.inputId;
  auto put = [&](int id, int left, int top, int width, int text) {
    // This RECT carries width and height in right and bottom, as MoveWindow takes them later.
    out->push_back({id, {left, top, width, h}, true, text});
  };
  auto hide = [&](int id) { out->push_back({id, {0, 0, 0, 0}, false, 0}); };
  int c = x + 5;
  if (parts.date) {
    put(C, x + 6, capTop, p, 1);
    put(D, x + 6, inTop, p, 0);
    c = x + 6 + p;
    put(C + 6, c + 1, inTop, 16, 7);
    c += 17;
    put(C + 1, c + 1, capTop, p, 2);
    put(D + 1, c + 1, inTop, p, 0);
    c += p + 1;
    put(C + 7, c + 1, inTop, 16, 7);
    c += 17;
    put(C + 2, c + 1, capTop, p, 3);
    put(D + 2, c + 1, inTop, p, 0);
    c += p + 25;
  } else {
    for (int id : {C, D, C + 6, C + 1, D + 1, C + 7, C + 2, D + 2}) hide(id);
  }
  if (parts.time) {
    put(C + 3, c, capTop, p, 4);
    put(D + 3, c, inTop, p, 0);
    put(C + 8, c + p + 1, inTop, 16, 8);
    put(C + 4, c + p + 18, capTop, p, 5);
    put(D + 4, c + p + 18, inTop, p, 0);
  } else {
    for (int id : {C + 3, D + 3, C + 8, C + 4, D + 4}) hide(id);
  }
  if (parts.zone) {
    put(C + 5, c + 2 * p + 42, capTop, z, 6);
    put(D + 5, c + 2 * p + 42, inTop, z, 0);
  } else {
    hide(C + 5);
    hide(D + 5);
  }
  // The widths of time and zone count even when those parts are hidden, and the question is never
  // narrower than 480, the width of the other kinds. With p = 48 and z = 96 a full date needs only
  // 450, so 480 applies.
  const int right = std::max(x + 480, c + 2 * p + z + 48);
  out->push_back({q.groupId, {x, y, right - x, 72}, true, 0});
  // Unlike the placements, this rectangle holds true right and bottom edges.
  return {x, y, right, y + 72};
}

// Works on numbers alone and touches no window. Questions are stacked in columns from y0 down; W
// is the rightmost edge so far, over all columns, and B the lowest bottom edge.
MsLayout ComputeMiddleServerLayout(const std::vector<MsLayoutQuestion>& questions, int T, int p, int z) {
  constexpr int y0 = 57;
  MsLayout layout;
  auto& out = layout.placements;
  out.push_back({kMsPublicUser, {10, 17, 480, 15}, true, 0});
  ClampDateWidths(&p, &z);
  int x = 18, y = y0, W = 0, B = 0;
  bool any = false;
  for (const MsLayoutQuestion& q : questions) {
    // place may run twice for one question. Cutting the list back to this mark drops the
    // placements of the first try, so no control is listed twice.
    const size_t mark = out.size();
    int nextY = y, right = x;
    auto place = [&](int px, int py) {
      out.resize(mark);
      right = px + 480;
      switch (q.kind) {
        case 1:
        case 2:
        case 9:
        case 10:
          out.push_back({q.captionId, {px, py, 480, 15}, true, 0});
          out.push_back({q.inputId, {px, py + 16, 480, 19}, true, 0});
          nextY = py + 40;
          return true;
        case 6:
          out.push_back({q.captionId, {px, py, 480, 15}, true, 0});
          out.push_back({q.inputId, {px, py + 16, 480, q.listHeight}, true, 0});
          nextY = py + 21 + q.listHeight;
          return true;
        case 5:
          // The caption is moved, then hidden: the message field stands in its place.
          out.push_back({q.captionId, {px, py, 480, 15}, false, -1});
          out.push_back({q.inputId, {px, py, 480, 15}, true, 0});
          nextY = py + 20;
          return true;
        case 3:
          out.push_back({q.groupId, {px, py, 480, 65}, true, 0});
          out.push_back({q.inputId, {px + 8, py + 18, 456, 17}, true, 0});
          out.push_back({q.inputId + 1, {px + 8, py + 37, 456, 17}, true, 0});
          nextY = py + 70;
          return true;
        case 4: {
          const RECT r = LayoutDateTimeItem(q, px, py, p, z, &out);
          right = r.right;
          nextY = r.bottom + 5;
          return true;
        }
        default:
          return false;
      }
    };
    // An unknown kind leaves no placement and takes up no height.
    if (!place(x, y)) continue;
    any = true;
    W = std::max(W, right);
    // A question that does not fit goes to a new column once; one that does not fit a fresh column stays.
    if (nextY + T + 24 > 600 && y != y0) {
      // With T = 40 a question must end at 536 or higher up. Yes/no questions end at 127, 197 and
      // so on to 477; the seventh would end at 547, so it starts again at y = 57 and x = 498 + 20
      // = 518.
      x = W + 20;
      y = y0;
      place(x, y);
      W = std::max(W, right);
    }
    B = std::max(B, nextY);
    y = nextY;
  }
  int y5, D;
  if (any) {
    y5 = B + 5;
    // The frame is at least 500 wide. One plain column has W = 498, so inner is 500 and D is 525;
    // two columns have W = 998, inner 996 and D 1021.
    const int inner = std::max(W - 2, 500);
    out.push_back({kMsFrame, {10, 37, inner, y5 - 37}, true, 0});
    D = inner + 25;
  } else {
    // Without questions the frame gets no placement and stays hidden as the template made it.
    y5 = y0 + 5;
    D = 498;
  }
  out.push_back({kMsVerify, {D - 195, y5 + 10, 170, 19}, true, 0});
  out.push_back({kMsSeparator, {10, y5 + 39, D - 35, 1}, true, 0});
  out.push_back({IDOK, {D - 195, y5 + 45, 80, 19}, true, 0});
  out.push_back({IDCANCEL, {D - 105, y5 + 45, 80, 19}, true, 0});
  layout.width = D;
  // y5 + 64 is the bottom edge of OK and CANCEL in client pixels. T adds the part of the window
  // above the client area and 12 more.
  layout.height = T + y5 + 64;
  return layout;
}

namespace {

const DlgDispStringRow* DateCaptionRows() {
  const DialogTextTable* t = FindDialogTextTable("Dlg_InterimAuthenticSetting#2");
  return t ? t->rows : nullptr;
}

// The index is the caption row number that the placements carry, 1 to 8. Slot 0 is a filler.
const char* const kDateCaptionKeys[9] = {nullptr,
                                         "InterimDATCDateY",
                                         "InterimDATCDateM",
                                         "InterimDATCDateD",
                                         "InterimDATCTimeH",
                                         "InterimDATCTimeM",
                                         "InterimDATCTimeZone",
                                         "InterimDATCSlush",
                                         "InterimDATCColon"};

const WCHAR* DateCaptionText(int n) {
  const DlgDispStringRow* rows = DateCaptionRows();
  if (!rows || n < 1 || n > 8) return nullptr;
  // A row with neither id nor keyword ends the table, and 32 rows are the limit in any case. A
  // keyword not found gives null, which leaves the control's text from the template.
  for (int i = 0; i < 32 && (rows[i].nCtrlId[0] != 0 || rows[i].szKeyword[0]); ++i)
    if (std::strcmp(rows[i].szKeyword, kDateCaptionKeys[n]) == 0) return rows[i].szText;
  return nullptr;
}

int TextWidth(HDC dc, const WCHAR* text) {
  SIZE size{};
  if (!text || !GetTextExtentPoint32W(dc, text, lstrlenW(text), &size)) return 0;
  return size.cx;
}

// The ids come from the nodes, so BuildMiddleServerTemplate must have filled them in before. A
// null context gives no questions.
std::vector<MsLayoutQuestion> QuestionsOf(HWND dialog, const InterimDialogContext* context) {
  std::vector<MsLayoutQuestion> out;
  for (const InterimItemNode* n = context ? context->list : nullptr; n; n = n->next) {
    MsLayoutQuestion q{n->kind, n->item ? n->item->dateFormat : 0, n->inputId, n->captionId, n->groupId, 0};
    if (n->kind == 6) {
      RECT r{};
      // A missing list control leaves the rectangle empty and so the height 0.
      if (HWND list = GetDlgItem(dialog, n->inputId)) GetWindowRect(list, &r);
      q.listHeight = r.bottom - r.top;
    }
    out.push_back(q);
  }
  return out;
}

}  // namespace

void SetDateTimeCaption(HWND control, int n) {
  if (const WCHAR* text = DateCaptionText(n)) SetWindowTextW(control, text);
}

void LayoutMiddleServerDialog(HWND dialog) {
  auto* context = reinterpret_cast<InterimDialogContext*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  ShowWindow(dialog, SW_HIDE);
  // The dialog is still hidden and disabled when this function returns.
  EnableWindow(dialog, FALSE);
  HCURSOR oldCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // T: the window's top edge to the check box's top, less 5.
  RECT window{};
  GetWindowRect(dialog, &window);
  POINT client{0, 0};
  ClientToScreen(dialog, &client);
  // 17 is the check box's top in ComputeMiddleServerLayout; the two must change together.
  const int T = (client.y - window.top) + 17 - 5;
  // The date parts' widths, measured once with the dialog's font: the widest of the five part captions, and
  // the zone caption with no extra character spacing.
  int p = 48, z = 96;
  if (HDC dc = GetDC(dialog)) {
    // A fresh device context does not hold the dialog's font, and widths measured without it would
    // not fit the captions. If there is no context at all, the least widths 48 and 96 stay.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    for (int n = 1; n <= 5; ++n) p = std::max(p, TextWidth(dc, DateCaptionText(n)));
    SetTextCharacterExtra(dc, 0);
    z = std::max(z, TextWidth(dc, DateCaptionText(6)));
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
  }
  const MsLayout layout = ComputeMiddleServerLayout(QuestionsOf(dialog, context), T, p, z);
  for (const MsPlacement& m : layout.placements) {
    HWND c = GetDlgItem(dialog, m.id);
    if (!c) continue;
    // A message's caption has captionText -1 and goes on to be moved before it is hidden; other
    // hidden controls stay where they are.
    if (!m.show && m.captionText == 0) {
      ShowWindow(c, SW_HIDE);
      continue;
    }
    MoveWindow(c, m.rect.left, m.rect.top, m.rect.right, m.rect.bottom, TRUE);
    if (!m.show) {
      ShowWindow(c, SW_HIDE);
      continue;
    }
    if (m.captionText > 0) SetDateTimeCaption(c, m.captionText);
    ShowWindow(c, SW_SHOW);
    EnableWindow(c, TRUE);
  }
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  const int dw = desktop.right - desktop.left, dh = desktop.bottom - desktop.top;
  SetWindowPos(dialog, nullptr, desktop.left + (dw - layout.width) / 2, desktop.top + (dh - layout.height) / 2,
               layout.width, layout.height, SWP_NOZORDER | SWP_NOACTIVATE);
  SetCursor(oldCursor);
}
