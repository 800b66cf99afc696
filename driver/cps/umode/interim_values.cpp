// Interim-screen job values.
#include "interim_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui_encryption.h"

namespace {

// The names held in place (no table of addresses for the loader to relocate).
constexpr char kNames[][24] = {
    "InpControlCount", "InpControlNumber",  "InpControlID",      "InpControlType",      "InpStringValue",
    "InpNumericValue", "InpToggleValue",    "InpDateTimeYear",   "InpDateTimeMonth",    "InpDateTimeDay",
    "InpDateTimeHour", "InpDateTimeMinute", "InpDateTimeTZHour", "InpDateTimeTZMinute", "InpDateTime1",
    "InpDateTime2",    "InpDateTime3",      "InpDateTime4",      "InpSelectionID",      "InterimScreenID",
};

// Copies the bytes because a length in the record may lie at an address not aligned for a 16-bit
// read.
int16_t Int16At(const BYTE* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// A field of the item decrypted: text of at most fieldSize bytes; false when its length does not fit the
// field or it cannot be decrypted.
bool Decrypt(const JobValueContext& ctx, const BYTE* item, size_t offset, size_t fieldSize, size_t lengthOffset,
             std::string* text, bool* hadLength = nullptr) {
  const int16_t length = Int16At(item + lengthOffset);
  // Set before the length is checked, so it tells of a stored length even when the call then
  // fails.
  if (hadLength) *hadLength = length > 0;
  text->clear();
  if (length < 0 || static_cast<size_t>(length) > fieldSize) return false;
  // An empty field is a success with empty text. Callers must keep it apart from false, which
  // makes them return 0.
  if (length == 0) return true;
  // Decryption works in place on a zeroed copy with one spare byte, so the record stays encrypted.
  std::vector<char> work(fieldSize + 1, 0);
  std::memcpy(work.data(), item + offset, static_cast<size_t>(length));
  const uint32_t n =
      DecryptUiStringAes(ctx.printer, work.data(), static_cast<uint32_t>(length), static_cast<int32_t>(fieldSize));
  // The reported length is capped at the field size, so the read stays inside the buffer. The
  // working copy is then wiped, while the caller's string keeps the plain text.
  text->assign(work.data(), std::min<size_t>(n, fieldSize));
  SecureZeroMemory(work.data(), work.size());
  return true;
}

// The digit value of a text read from the right: each character counts by its low four bits when they are
// at most 9, and keeps its position otherwise.
long long DigitValue(const std::string& text) {
  // "2024" gives 4 + 20 + 0 + 2000. In "-05" the minus has low bits 13 and adds nothing, which
  // leaves 5. The scale stops growing at 10^12, so a full 17-byte field cannot overflow.
  long long v = 0, scale = 1;
  for (size_t i = text.size(); i-- > 0;) {
    const int d = text[i] & 0x0F;
    if (d <= 9) v += d * scale;
    if (scale < 1000000000000LL) scale *= 10;
  }
  return v;
}

// The format must take exactly one long long.
std::string Padded(const char* format, long long v) {
  char text[32];
  std::snprintf(text, sizeof(text), format, v);
  return text;
}

// "%0Nd" of a date field's digit value; empty for an empty field.
bool DateField(const JobValueContext& ctx, const BYTE* item, size_t offset, int width, std::string* out) {
  std::string text;
  // The year's length follows its 17 bytes directly; the later fields have one byte between.
  const size_t lengthOffset = offset == 37 ? 54 : offset + 18;
  // The width is a minimum: "7" becomes "07" in a two-digit field, and "24" becomes "0024" as a
  // year. An empty field stays empty instead of turning into zeros.
  if (!Decrypt(ctx, item, offset, 17, lengthOffset, &text)) return false;
  *out = text.empty() ? std::string() : Padded(width == 4 ? "%04lld" : "%02lld", DigitValue(text));
  return true;
}

// Keeps a minus but drops a plus: "-5" gives "-05" and "+9" gives "09". A zero hour loses its
// sign, so "-00" gives "00".
bool TzHour(const JobValueContext& ctx, const BYTE* item, std::string* out) {
  std::string text;
  bool had = false;
  if (!Decrypt(ctx, item, 136, 17, 154, &text, &had)) return false;
  if (text.empty()) {
    out->clear();
    return true;
  }
  if (had && text[0] == '-' && DigitValue(text) != 0)
    *out = Padded("-%02lld", DigitValue(text.substr(1)));
  else
    *out = Padded("%02lld", DigitValue(text));
  return true;
}

// With sign set, the minutes take the minus of the hour field, since a value delivered alone would
// lose it: hour "-03" with minutes "30" gives "-30". InpDateTime4 passes false because its hour
// already shows the sign. The hour is decrypted in both cases, and its failure fails the minutes
// too.
bool TzMinute(const JobValueContext& ctx, const BYTE* item, bool sign, std::string* out) {
  std::string minutes, hour;
  bool hadHour = false;
  if (!Decrypt(ctx, item, 156, 17, 174, &minutes)) return false;
  if (!Decrypt(ctx, item, 136, 17, 154, &hour, &hadHour)) return false;
  if (minutes.empty()) {
    out->clear();
    return true;
  }
  if (sign && hadHour && !hour.empty() && hour[0] == '-' && DigitValue(minutes) != 0)
    *out = Padded("-%02lld", DigitValue(minutes));
  else
    *out = Padded("%02lld", DigitValue(minutes));
  return true;
}

}  // namespace

bool IsInterimValueName(const char* name) {
  for (const char* n : kNames)
    if (!std::strcmp(n, name)) return true;
  return false;
}

// The stored count is held between 0 and kMaxItems, so a loop over it stays within the item slots.
int InterimItemCount(const BYTE* record) {
  if (!record) return 0;
  return std::clamp<int>(Int16At(record + interim_ui::kItemCount), 0, interim_ui::kMaxItems);
}

// The index is checked against the slot limit, not the record's own count. The kind is the byte
// right after the item's 32-byte identifier.
int InterimItemKind(const BYTE* record, int index) {
  if (!record || index < 0 || index >= interim_ui::kMaxItems) return 0;
  return record[interim_ui::kFirstItem + interim_ui::kItemSize * static_cast<size_t>(index) + 32];
}

// Finds the value by name and passes it to FormatJobValue, whose result it returns; 0 also stands
// for no record, an unknown name or a field that fails to decrypt. The buffer must hold allowed +
// 1 bytes, as all of them are cleared first.
int ResolveInterimValue(const JobValueContext& ctx, const char* name, bool utf8, char* value, size_t allowed,
                        PlaceholderValueInfo*) {
  // Once the authentication data has been read, its record replaces the interim one.
  const BYTE* record = (ctx.auth && ctx.auth->bRead) ? ctx.auth->middleServer : ctx.interim;
  std::memset(value, 0, allowed + 1);
  if (!record) return 0;
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  // Only these honour the UTF-8 request; the others are delivered as stored.
  auto put = [&](const std::string& text, bool honourUtf8 = false) {
    return FormatJobValue(text.c_str(), honourUtf8 && utf8, value, allowed, false);
  };
  // The count and the screen identifier belong to the whole record, so they are answered before
  // the item index is checked.
  if (is("InpControlCount")) return put(Padded("%lld", InterimItemCount(record)), true);
  if (is("InterimScreenID")) {
    // The 33rd byte ends the text when the identifier fills all 32.
    char id[33] = {};
    std::memcpy(id, record + interim_ui::kScreenId, 32);
    return put(id);
  }
  // The index is zero-based and falls back to the first item without device data. InpControlNumber
  // reports it one higher.
  const int index = ctx.pdev ? ctx.pdev->nInterimIndex : 0;
  if (index < 0 || index >= interim_ui::kMaxItems) return 0;
  const BYTE* item = record + interim_ui::kFirstItem + interim_ui::kItemSize * static_cast<size_t>(index);
  const int kind = item[32];
  if (is("InpControlNumber")) return put(Padded("%lld", index + 1), true);
  if (is("InpControlID")) {
    char id[33] = {};
    std::memcpy(id, item, 32);
    return put(id, true);
  }
  if (is("InpControlType")) {
    switch (kind) {
      case 1:
      case 5:
      case 9:
      case 10:
        return put("STRING", true);
      case 2:
        return put("NUMERIC", true);
      case 3:
        return put("TOGGLE", true);
      case 6:
        return put("STATICSELECT", true);
      case 4: {
        // For dates, byte 36 holds the form, 1 to 4, so form 3 gives "DATEANDTIME3". This is why
        // the year starts at 37, while the other kinds start their value at 36.
        const int form = item[36];
        if (form < 1 || form > 4) return 0;
        return put("DATEANDTIME" + std::to_string(form), true);
      }
      default:
        return 0;
    }
  }
  std::string text;
  if (is("InpStringValue")) return Decrypt(ctx, item, 36, 401, 438, &text) ? put(text) : 0;
  if (is("InpSelectionID")) return Decrypt(ctx, item, 36, 33, 70, &text) ? put(text) : 0;
  if (is("InpNumericValue")) {
    if (!Decrypt(ctx, item, 36, 17, 54, &text)) return 0;
    // Reads an optional sign and then digits up to the first other character: " -0042x" gives
    // "-42". Once the value reaches 10^14 further digits are dropped, which keeps it far from
    // overflow.
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      if (v < 100000000000000LL) v = v * 10 + (*p - '0');
    return put(Padded("%lld", negative ? -v : v));
  }
  if (is("InpToggleValue")) {
    if (!Decrypt(ctx, item, 36, 17, 54, &text)) return 0;
    // Empty text has digit value 0 and so gives "false".
    return put(DigitValue(text) != 0 ? "true" : "false");
  }
  std::string year, month, day, hour, minute, tzHour, tzMinute;
  // Stops at the first field that fails, and the combined value is then not delivered at all.
  auto fields = [&](bool withTz) {
    return DateField(ctx, item, 37, 4, &year) && DateField(ctx, item, 56, 2, &month) &&
           DateField(ctx, item, 76, 2, &day) && DateField(ctx, item, 96, 2, &hour) &&
           DateField(ctx, item, 116, 2, &minute) &&
           (!withTz || (TzHour(ctx, item, &tzHour) && TzMinute(ctx, item, false, &tzMinute)));
  };
  if (is("InpDateTimeYear")) return DateField(ctx, item, 37, 4, &text) ? put(text) : 0;
  if (is("InpDateTimeMonth")) return DateField(ctx, item, 56, 2, &text) ? put(text) : 0;
  if (is("InpDateTimeDay")) return DateField(ctx, item, 76, 2, &text) ? put(text) : 0;
  if (is("InpDateTimeHour")) return DateField(ctx, item, 96, 2, &text) ? put(text) : 0;
  if (is("InpDateTimeMinute")) return DateField(ctx, item, 116, 2, &text) ? put(text) : 0;
  if (is("InpDateTimeTZHour")) return TzHour(ctx, item, &text) ? put(text) : 0;
  if (is("InpDateTimeTZMinute")) return TzMinute(ctx, item, true, &text) ? put(text) : 0;
  // The combined forms keep seven positions with six commas, leaving unused ones empty:
  // "2024,03,07,14,30,," here, "2024,03,07,,,," for the date and ",,,14,30,," for the time.
  if (is("InpDateTime1"))
    return fields(false) ? put(year + "," + month + "," + day + "," + hour + "," + minute + ",,") : 0;
  if (is("InpDateTime2")) return fields(false) ? put(year + "," + month + "," + day + ",,,,") : 0;
  if (is("InpDateTime3")) return fields(false) ? put(",,," + hour + "," + minute + ",,") : 0;
  if (is("InpDateTime4"))
    return fields(true)
               ? put(year + "," + month + "," + day + "," + hour + "," + minute + "," + tzHour + "," + tzMinute)
               : 0;
  return 0;
}
