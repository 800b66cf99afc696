// Edit-field definitions: the table, loading from the description file, the character filter, the typing
// filter and the checks when a dialog is confirmed or a text is imported.
#include "edit_fields.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "dialog_utils.h"
#include "edit_values.h"
#include "shared_utils.h"
#include "texts_read_later.h"

namespace {

constexpr EditFieldRow Row(const char* keyword, int32_t controlId) {
  EditFieldRow row{};
  size_t i = 0;
  for (; keyword[i]; ++i) row.szKeyword[i] = keyword[i];  // a keyword longer than the field does not build
  row.nControlId = controlId;
  return row;
}

// The table the loader fills, its built-in rows as they start.
EditFieldRows g_editFields = {
    Row("Paper_Name", 1553),
    Row("UserPaper_Width", kUserPaperWidthEditId),
    Row("UserPaper_Length", kUserPaperLengthEditId),
    Row("Copies", 1011),
    Row("SecurePrintId", 1424),
    Row("JobNameCustom", 1417),
    Row("PasswordDigits", 2027),
    Row("BoxFileName", 1421),
    Row("BoxNum", 1419),
    Row("BindShift_Front", 1362),
    Row("BindShift_Back", 1365),
    Row("ImgShiftPrn_FrontH", 1258),
    Row("ImgShiftPrn_FrontV", 1269),
    Row("ImgShiftPrn_BackH", 1265),
    Row("ImgShiftPrn_BackV", 1363),
    Row("RecipientUserName", 1874),
    Row("RecipientPassword", 2028),
    Row("DepartmentName", 1870),
    Row("DepartmentPassword", 2029),
    Row("PerPageEditListName", 1626),
    Row("PerPageNumber", 1614),
    Row("PerPageCaption", 1146),
    Row("WM_String", 1678),
    Row("SaveEasy_Name", 1901),
    Row("SaveEasy_Comment", 1906),
    Row("DestPrinterName", 1857),
    Row("EncryptionKey_op", 2188),
    Row("Prof_FileName", 1543),
    Row("Prof_ProfName", 1545),
    Row("OvlForm_FileName", 1572),
    Row("OvlForm_FormName", 1574),
    Row("PBSpinWidth", 2319),
    Row("TABImageShiftValue", 2325),
    Row("CPE_CP_Density", 2095),
    Row("CPE_SS_Density", 2109),
    Row("CSE_Password", 3174),
    Row("CSE_CP_Density", 3216),
    Row("NVXDriverUserPassword", 3282),
    EditFieldRow{},
};

EditFieldRows& Rows() { return g_editFields; }

// The user-paper limits of the device description at the load that named the file (the rows of the user-paper
// fields take them, whenever the definitions are read).
struct UserPaperLimits {
  bool known = false;  // the load had a description
  Size32 minimum{};
  Size32 maximum{};
};
UserPaperLimits g_limits;

void ReadDefs(VdfFile* vdf);
// Only the dialogs read the definitions (a print never does): the loader names its file, and the definitions are
// read at their first reader (texts_read_later.h).
TextsReadLater<ReadDefs> g_later;

}  // namespace

EditFieldRows& EditFieldTable() {
  g_later.BeforeReading();
  return Rows();
}

namespace {

// ---- Loading ----

// Offsets of the definition record after the section's start, and the sizes of its fixed parts.
constexpr DWORD kRecordDelta = 64;
constexpr DWORD kFixedHead = 48;    // reserved bytes, length kind and limits, value range, reserved
constexpr DWORD kBlockHead = 8;     // kind, count
constexpr DWORD kCheckBlocks = 40;  // check block and extra-check block
constexpr int kBlockCount = 4;      // letters, digits, symbols, double-byte
constexpr int kSymbolsBlock = 2;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The end of the section at offset: the next section's start when the chain moves forward, never past the
// end of the file; without a known file size a generous bound on the lists.
uint64_t SectionEnd(const VdfFile* vdf, DWORD offset, const VdfSectionHeader& header) {
  uint64_t end = header.dwNext > offset ? header.dwNext : UINT64_MAX;
  if (vdf->bSizeKnown) end = std::min<uint64_t>(end, vdf->nBufferSize);
  if (end == UINT64_MAX)
    end = uint64_t(offset) + kRecordDelta + kFixedHead + kCheckBlocks +
          kBlockCount * (kBlockHead + 2 * kVdfUnknownSizeCountLimit);
  return end;
}

void FreeList(EditCharList& list) {
  if (list.pList) LocalFree(list.pList);
  list.pList = nullptr;
}

void FreeDef(EditFieldDef* def) {
  if (!def) return;
  FreeList(def->Letters);
  FreeList(def->Digits);
  FreeList(def->Symbols);
  FreeList(def->DoubleByte);
  LocalFree(def);
}

EditCharList& BlockOf(EditFieldDef* def, int block) {
  switch (block) {
    case 0:
      return def->Letters;
    case 1:
      return def->Digits;
    case 2:
      return def->Symbols;
    default:
      return def->DoubleByte;
  }
}

// Reads the definition in the section at offset; null when the section does not hold a whole definition
// (every count is checked against the section before anything is allocated) or memory is short.
EditFieldDef* ReadEditFieldDef(VdfFile* vdf, DWORD offset) {
  VdfSectionHeader header{};
  if (!ReadVdfSectionHeader(vdf, offset, &header)) return nullptr;
  const uint64_t end = SectionEnd(vdf, offset, header);
  const uint64_t record = uint64_t(offset) + kRecordDelta;
  if (record + kFixedHead > end || record + kFixedHead > UINT32_MAX) return nullptr;
  uint8_t head[kFixedHead];
  if (ReadVdfAt(vdf, head, kFixedHead, static_cast<DWORD>(record)) != static_cast<int32_t>(kFixedHead)) return nullptr;

  // The four block heads and the sizes of their lists, walked before anything is allocated.
  struct BlockHead {
    int32_t kind;
    uint32_t count;
    uint64_t listAt;
    uint64_t bytes;
  } blocks[kBlockCount];
  uint64_t at = record + kFixedHead;
  for (int b = 0; b < kBlockCount; ++b) {
    uint8_t raw[kBlockHead];
    if (at + kBlockHead > end) return nullptr;
    if (ReadVdfAt(vdf, raw, kBlockHead, static_cast<DWORD>(at)) != static_cast<int32_t>(kBlockHead)) return nullptr;
    blocks[b].kind = static_cast<int32_t>(Le32(raw));
    blocks[b].count = Le32(raw + 4);
    if (blocks[b].count > static_cast<uint32_t>(INT32_MAX)) return nullptr;
    blocks[b].listAt = at + kBlockHead;
    blocks[b].bytes = uint64_t(blocks[b].count) * (b == kSymbolsBlock ? sizeof(WCHAR) : 1);
    at = blocks[b].listAt + blocks[b].bytes;
    if (at > end) return nullptr;
  }
  if (at + kCheckBlocks > end) return nullptr;
  uint8_t checks[kCheckBlocks];
  if (ReadVdfAt(vdf, checks, kCheckBlocks, static_cast<DWORD>(at)) != static_cast<int32_t>(kCheckBlocks))
    return nullptr;

  auto* def = static_cast<EditFieldDef*>(LocalAlloc(LPTR, sizeof(EditFieldDef)));
  if (!def) return nullptr;
  std::memcpy(def->reserved, head, sizeof(def->reserved));
  def->nLengthKind = static_cast<int32_t>(Le32(head + 24));
  def->nMinLength = static_cast<int32_t>(Le32(head + 28));
  def->nMaxLength = static_cast<int32_t>(Le32(head + 32));
  def->nMinValue = static_cast<int32_t>(Le32(head + 36));
  def->nMaxValue = static_cast<int32_t>(Le32(head + 40));
  def->nReserved = static_cast<int32_t>(Le32(head + 44));
  int32_t* checkFields[10] = {&def->nCheckKind,         &def->nRangeCaptionSlot, &def->nRangeTextSlot,
                              &def->nMetricFormatSlot,  &def->nInchFormatSlot,   &def->nExtraCheckKind,
                              &def->nLengthCaptionSlot, &def->nLengthTextSlot,   &def->nLengthFormatSlot,
                              &def->nExtraUnused};
  for (int i = 0; i < 10; ++i) *checkFields[i] = static_cast<int32_t>(Le32(checks + 4 * i));

  for (int b = 0; b < kBlockCount; ++b) {
    EditCharList& list = BlockOf(def, b);
    list.nKind = blocks[b].kind;
    if (blocks[b].count == 0) continue;
    // A list that cannot be had stays empty (with kind 107 it then removes its whole class).
    void* copy = LocalAlloc(LPTR, static_cast<size_t>(blocks[b].bytes) + sizeof(WCHAR));
    if (!copy) continue;
    DWORD bytes = static_cast<DWORD>(blocks[b].bytes);
    if (ReadVdfAt(vdf, copy, bytes, static_cast<DWORD>(blocks[b].listAt)) != static_cast<int32_t>(bytes)) {
      LocalFree(copy);
      FreeDef(def);
      return nullptr;
    }
    list.nCount = static_cast<int32_t>(blocks[b].count);
    list.pList = copy;
  }
  return def;
}

// ---- Characters ----

bool IsAsciiLetter(WCHAR c) { return (c >= WSTR('A') && c <= WSTR('Z')) || (c >= WSTR('a') && c <= WSTR('z')); }
bool IsAsciiDigit(WCHAR c) { return c >= WSTR('0') && c <= WSTR('9'); }

// The block (0 letters, 1 digits, 2 symbols, 3 double-byte) a character belongs to.
int ClassOf(WCHAR c) {
  if (c >= 0x100) return 3;
  if (IsAsciiLetter(c)) return 0;
  if (IsAsciiDigit(c)) return 1;
  return kSymbolsBlock;
}

// The character's ANSI bytes read as one little-endian 16-bit code (lead byte low).
uint16_t DoubleByteCode(WCHAR c) {
  char mb[8] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, mb, sizeof(mb), nullptr, nullptr);
  if (n <= 0) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(mb[0]) | (n > 1 ? static_cast<uint8_t>(mb[1]) << 8 : 0));
}

bool InList(const EditCharList& list, int block, WCHAR c) {
  if (!list.pList || list.nCount <= 0) return false;
  if (block == kSymbolsBlock) {
    const WCHAR* units = static_cast<const WCHAR*>(list.pList);
    return std::find(units, units + list.nCount, c) != units + list.nCount;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(list.pList);
  if (block == 3) {
    uint16_t code = DoubleByteCode(c);
    for (int i = 0; i + 1 < list.nCount; i += 2)
      if ((bytes[i] | bytes[i + 1] << 8) == code) return true;
    return false;
  }
  return std::find(bytes, bytes + list.nCount, static_cast<uint8_t>(c)) != bytes + list.nCount;
}

// Bytes a character takes in the ANSI code page: 2 for a character of U+0100 or above whose ANSI form starts
// with a lead byte, else 1.
int AnsiCharBytes(WCHAR c) {
  if (c < 0x100) return 1;
  char mb[8] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, mb, sizeof(mb), nullptr, nullptr);
  return n > 0 && IsDBCSLeadByte(static_cast<BYTE>(mb[0])) ? 2 : 1;
}

// UTF-8 bytes of one UTF-16 unit converted alone (a lone surrogate is a replacement character).
int Utf8UnitBytes(WCHAR c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  return 3;
}

int AnsiLength(const WCHAR* text, int length) {
  int n = 0;
  for (int i = 0; i < length; ++i) n += AnsiCharBytes(text[i]);
  return n;
}

bool AllAsciiDigits(const WCHAR* text) {
  for (; *text; ++text)
    if (!IsAsciiDigit(*text)) return false;
  return true;
}

// A field's text as UTF-16 and as the ANSI bytes the control gives.
struct FieldText {
  std::vector<WCHAR> wide;
  std::vector<char> ansi;
  int wideLength = 0;
  int ansiLength = 0;

  FieldText(HWND dialog, int controlId) {
    int length = std::max(0, GetWindowTextLengthW(GetDlgItem(dialog, controlId)));
    wide.assign(static_cast<size_t>(length) + 1, 0);
    wideLength = static_cast<int>(GetDlgItemTextW(dialog, controlId, wide.data(), length + 1));
    wide[static_cast<size_t>(wideLength)] = 0;
    // Up to four bytes per unit in any ANSI code page, and the terminator.
    ansi.assign(static_cast<size_t>(length) * 4 + 4, 0);
    ansiLength = static_cast<int>(GetDlgItemTextA(dialog, controlId, ansi.data(), static_cast<int>(ansi.size())));
  }
};

struct Selection {
  DWORD start = 0;
  DWORD end = 0;
};

Selection GetSelection(HWND dialog, int controlId) {
  Selection s;
  SendDlgItemMessageW(dialog, controlId, EM_GETSEL, reinterpret_cast<WPARAM>(&s.start),
                      reinterpret_cast<LPARAM>(&s.end));
  return s;
}

void SetSelection(HWND dialog, int controlId, Selection s) {
  SendDlgItemMessageW(dialog, controlId, EM_SETSEL, s.start, static_cast<LPARAM>(s.end));
}

// Units of text (length units) kept by a byte limit: characters are added while both their count and their
// byte total are below maxLength; when the byte total overshoots, the last one added is dropped.
int UnitsWithinBytes(const WCHAR* text, int length, int maxLength, int (*bytesOf)(WCHAR)) {
  int count = 0;
  int bytes = 0;
  while (count < length && count < maxLength && bytes < maxLength) bytes += bytesOf(text[count++]);
  if (bytes > maxLength) --count;
  return count;
}

bool IsCountedLength(int32_t kind) {
  return kind == kEditLengthChars || kind == kEditLengthAnsi || kind == kEditLengthUtf8;
}

// ASCII case-insensitive equality over the shorter of the two.
bool KeywordPrefixEquals(const char* a, const char* b, size_t max) {
  size_t n = std::min(strnlen(a, max), strnlen(b, max));
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void FreeDefs() {
  EditFieldRow* table = g_editFields;  // the built-in rows hold no definitions
  for (int r = 0; r < kEditFieldRows; ++r) {
    FreeDef(table[r].pDef);
    table[r].pDef = nullptr;
  }
}

// Under g_later's lock: the definitions of the named file, in place of those read before.
void ReadDefs(VdfFile* vdf) {
  FreeDefs();
  EditFieldRows& table = Rows();
  for (int r = 0; r < kEditFieldRows; ++r) {
    EditFieldRow& row = table[r];
    DWORD offset = FindVdfSection(vdf, row.szKeyword);
    if (!offset) continue;
    row.pDef = ReadEditFieldDef(vdf, offset);
    if (!row.pDef) continue;
    if ((row.nControlId == kUserPaperWidthEditId || row.nControlId == kUserPaperLengthEditId) && g_limits.known) {
      const bool width = row.nControlId == kUserPaperWidthEditId;
      row.pDef->nMinValue = width ? g_limits.minimum.cx : g_limits.minimum.cy;
      row.pDef->nMaxValue = width ? g_limits.maximum.cx : g_limits.maximum.cy;
    }
  }
}

// The user-paper limits of the library's description now (GetUserPaperLimits sets every limit from a
// description, whatever they held).
UserPaperLimits CurrentLimits() {
  UserPaperLimits limits;
  if (const DeviceDescription* desc = LibraryDeviceDescription()) {
    GetUserPaperLimits(desc, &limits.minimum, &limits.maximum);
    limits.known = true;
  }
  return limits;
}

}  // namespace

void LoadEditFieldDefs(VdfFile* vdf) {
  if (!vdf) return FreeEditFieldDefs();
  g_later.BeforeReading();  // definitions still waiting for an earlier file, with that load's limits
  g_limits = CurrentLimits();
  g_later.Load(vdf);
}

void LoadEditFieldDefsLater(VdfFile* vdf) {
  if (!vdf) return FreeEditFieldDefs();
  g_later.BeforeReading();
  g_limits = CurrentLimits();
  g_later.Later(vdf);
}

bool EditFieldDefsWaitFor(const VdfFile* vdf) { return g_later.WaitsFor(vdf); }
void EditFieldDefsLetGoOf(const VdfFile* vdf) { g_later.LetGoOf(vdf); }

void FreeEditFieldDefs() {
  g_later.Forget([] { FreeDefs(); });
}

EditFieldDef* FindEditFieldDef(int controlId) {
  const EditFieldRows& table = EditFieldTable();
  for (int r = 0; table[r].nControlId != 0; ++r)
    if (table[r].nControlId == controlId) return table[r].pDef;
  return nullptr;
}

void SetEditFieldLimit(HWND dialog, int /*ignored*/, int controlId, int defaultLimit) {
  const EditFieldDef* def = FindEditFieldDef(controlId);
  if (!def) {
    SendDlgItemMessageW(dialog, controlId, EM_LIMITTEXT, static_cast<WPARAM>(defaultLimit), 0);
    return;
  }
  if (def->nLengthKind == kEditLengthNone) return;
  SendDlgItemMessageW(dialog, controlId, EM_LIMITTEXT, static_cast<WPARAM>(def->nMaxLength), 0);
}

int FilterAllowedCharacters(const EditFieldDef* def, char* ansiText, int ansiLength, WCHAR* text, int length,
                            int* removedCount) {
  if (!def || !text) return 0;
  length = std::max(0, length);
  for (int i = 0; i < length; ++i)
    if (!text[i]) length = i;
  ansiLength = ansiText ? std::max(0, ansiLength) : 0;
  int removed = 0;
  const EditCharList* lists[kBlockCount] = {&def->Letters, &def->Digits, &def->Symbols, &def->DoubleByte};
  for (int block = 0; block < kBlockCount; ++block) {
    const EditCharList& list = *lists[block];
    if (list.nKind != kCharFilterAllow && list.nKind != kCharFilterDeny) continue;
    for (int i = 0; i < length;) {
      if (ClassOf(text[i]) != block) {
        ++i;
        continue;
      }
      bool listed = InList(list, block, text[i]);
      if (listed == (list.nKind == kCharFilterAllow)) {
        ++i;
        continue;
      }
      std::memmove(text + i, text + i + 1, static_cast<size_t>(length - i) * sizeof(WCHAR));  // with the NUL
      --length;
      if (i < ansiLength) {
        std::memmove(ansiText + i, ansiText + i + 1, static_cast<size_t>(ansiLength - i));
        --ansiLength;
        ansiText[ansiLength] = 0;
      }
      ++removed;
    }
  }
  if (removedCount) *removedCount += removed;
  return removed > 0 ? 1 : 0;
}

int FilterEditFieldCore(HWND dialog, const EditFieldDef* def, int controlId, int anyText, int storedUnit,
                        int displayUnit, int maxLength) {
  if (!def || def->nCheckKind == kEditCheckNone) return 1;
  int minLength = -1;
  const bool counted = IsCountedLength(def->nLengthKind);
  if (counted) {
    maxLength = std::min(maxLength, def->nMaxLength);
    minLength = def->nMinLength;
  }
  FieldText t(dialog, controlId);
  if (t.wideLength > 0 && t.ansiLength > 0) {
    Selection sel = GetSelection(dialog, controlId);
    int removed = 0;
    if (FilterAllowedCharacters(def, t.ansi.data(), t.ansiLength, t.wide.data(), t.wideLength, &removed)) {
      t.wideLength -= removed;
      if (def->nCheckKind == kEditCheckText) {
        SetDlgItemTextW(dialog, controlId, t.wide.data());
        sel.start = sel.start > static_cast<DWORD>(removed) ? sel.start - removed : 0;
        sel.end = sel.end > static_cast<DWORD>(removed) ? sel.end - removed : 0;
        SetSelection(dialog, controlId, sel);
      } else if (def->nCheckKind == kEditCheckNumeric) {
        ShowEditRangeError(dialog, controlId, 0, storedUnit, displayUnit, def);
        return 0;
      }
    } else if (def->nCheckKind == kEditCheckNumeric) {
      // Without anyText a text that is not a plain number is left to the caller's own checks.
      if ((anyText || AllAsciiDigits(t.wide.data())) &&
          !IsWithinEditRange(t.wide.data(), storedUnit, displayUnit, def->nMinValue, def->nMaxValue)) {
        ShowEditRangeError(dialog, controlId, 0, storedUnit, displayUnit, def);
        return 0;
      }
    }
  }
  if (t.wideLength <= 0) {
    if (def->nCheckKind == kEditCheckNumeric && minLength > 0) {
      ShowEditRangeError(dialog, controlId, 0, storedUnit, displayUnit, def);
      return 0;
    }
    return 1;
  }
  if (!counted) return 1;
  int keep = t.wideLength;
  if (def->nLengthKind == kEditLengthChars) {
    if (t.wideLength > maxLength) keep = std::max(0, maxLength);
  } else {
    int (*bytesOf)(WCHAR) = def->nLengthKind == kEditLengthAnsi ? AnsiCharBytes : Utf8UnitBytes;
    int total = 0;
    for (int i = 0; i < t.wideLength; ++i) total += bytesOf(t.wide[static_cast<size_t>(i)]);
    if (total > maxLength) keep = UnitsWithinBytes(t.wide.data(), t.wideLength, maxLength, bytesOf);
  }
  if (keep < t.wideLength) {
    Selection sel = GetSelection(dialog, controlId);
    t.wide[static_cast<size_t>(keep)] = 0;
    SetDlgItemTextW(dialog, controlId, t.wide.data());
    SetSelection(dialog, controlId, sel);
  }
  return 1;
}

int FilterEditFieldText(HWND dialog, int /*ignored*/, int controlId, int, int, int, int maxLength) {
  const EditFieldDef* def = FindEditFieldDef(controlId);
  if (!def || def->nCheckKind != kEditCheckText) return 1;
  return FilterEditFieldCore(dialog, def, controlId, 0, 0, 0, maxLength);
}

int FilterEditFieldTextEx(HWND dialog, int /*ignored*/, int controlId, int anyText, int storedUnit, int displayUnit) {
  return FilterEditFieldCore(dialog, FindEditFieldDef(controlId), controlId, anyText, storedUnit, displayUnit, 16);
}

int ShowEditLengthError(HWND dialog, int controlId, int minimum, int maximum, const EditFieldDef* def) {
  if (!def) return 0;
  WCHAR caption[kMessageStrSlotUnits] = {};
  StringCchCopyW(caption, kMessageStrSlotUnits, GetPoolText(kMessageStr, def->nLengthCaptionSlot));
  // The length text, then the length format with the two limits.
  std::vector<WCHAR> text(3 * kMessageStrSlotUnits, 0);
  StringCchCopyW(text.data(), text.size(), GetPoolText(kMessageStr, def->nLengthTextSlot));
  if (def->nLengthCaptionSlot != 0) {
    WCHAR limits[2 * kMessageStrSlotUnits] = {};
    FormatPoolText(limits, 2 * kMessageStrSlotUnits, GetPoolText(kMessageStr, def->nLengthFormatSlot),
                   {minimum, maximum});
    StringCchCatW(text.data(), text.size(), limits);
  }
  ExpandPoolLineBreaks(caption);
  ExpandPoolLineBreaks(text.data());
  MessageBoxW(dialog, text.data(), caption, MB_ICONWARNING);
  FocusDlgItem(dialog, controlId);
  return 0;
}

int CheckEditFieldLength(HWND dialog, const EditFieldDef* def, int controlId, int anyText, int maxLength) {
  if (!def || def->nCheckKind == kEditCheckNone) return 1;
  int lower = 0;
  int upper = INT32_MAX;
  if (IsCountedLength(def->nLengthKind)) {
    upper = std::min(maxLength, def->nMaxLength);
    lower = def->nMaxLength == 0 ? 0 : def->nMinLength;
  }
  if (anyText || (def->nMinValue != kNoEditBound && def->nMaxValue != kNoEditBound)) return 1;
  FieldText t(dialog, controlId);
  int length = 1;
  switch (def->nLengthKind) {
    case kEditLengthChars:
      length = t.wideLength;
      break;
    case kEditLengthAnsi:
      length = t.ansiLength;
      break;
    case kEditLengthUtf8:
      length = Utf8Length(t.wide.data());
      break;
    default:
      break;
  }
  if (length < lower || length > upper) {
    ShowEditLengthError(dialog, controlId, lower, upper, def);
    return 0;
  }
  return 1;
}

int ValidateEditField(HWND dialog, int /*ignored*/, int controlId, int anyText, int storedUnit, int displayUnit,
                      int maxLength) {
  const EditFieldDef* def = FindEditFieldDef(controlId);
  if (!def) return 1;
  if (def->nExtraCheckKind == kEditCheckLength && !CheckEditFieldLength(dialog, def, controlId, anyText, maxLength))
    return 0;
  if (def->nCheckKind == kEditCheckNumeric)
    return FilterEditFieldCore(dialog, def, controlId, anyText, storedUnit, displayUnit, maxLength);
  return ClampEditFieldToRange(dialog, 0, def, controlId, anyText, storedUnit, displayUnit);
}

int ValidateTextByEditFieldDef(const char* keyword, const WCHAR* text, int maxLength) {
  if (!keyword || !text) return 1;
  const EditFieldRow* row = nullptr;
  const EditFieldRows& table = EditFieldTable();
  for (int r = 0; table[r].nControlId != 0 && !row; ++r)
    if (KeywordPrefixEquals(table[r].szKeyword, keyword, sizeof(table[r].szKeyword))) row = &table[r];
  if (!row || !row->pDef || row->pDef->nCheckKind == kEditCheckNone) return 1;
  const EditFieldDef* def = row->pDef;
  int lower = 0;
  int upper = INT32_MAX;
  if (def->nLengthKind == kEditLengthChars || def->nLengthKind == kEditLengthAnsi) {
    upper = std::min(maxLength, def->nMaxLength);
    lower = def->nMinLength;
  }
  // A text the character filter would change is not valid.
  std::vector<WCHAR> copy(text, text + wcslen(text) + 1);
  int removed = 0;
  if (FilterAllowedCharacters(def, nullptr, 0, copy.data(), static_cast<int>(copy.size()) - 1, &removed)) return 0;
  int length;
  if (def->nLengthKind == kEditLengthChars)
    length = static_cast<int>(copy.size()) - 1;
  else if (def->nLengthKind == kEditLengthAnsi)
    length = AnsiLength(copy.data(), static_cast<int>(copy.size()) - 1);
  else
    return 1;
  return length > upper || (lower > 0 && length < lower) ? 0 : 1;
}

int Utf8Length(const WCHAR* text) {
  if (!text) return 0;
  int bytes = 0;
  for (int i = 0; i < 1024 && text[i]; ++i) bytes += Utf8UnitBytes(text[i]);
  return bytes;
}
