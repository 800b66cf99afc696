// Field exchange helpers of the settings schema.
#include "settings_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

int32_t LoadFieldNumber(const void* field, OemDevKeyType type) {
  const auto* p = static_cast<const uint8_t*>(field);
  switch (type) {
    case OemDevKeyType::U8:
      return p[0];
    case OemDevKeyType::I8:
      return static_cast<int8_t>(p[0]);
    case OemDevKeyType::U16: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case OemDevKeyType::I16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void StoreFieldNumber(void* field, OemDevKeyType type, int32_t value) {
  auto* p = static_cast<uint8_t*>(field);
  uint32_t v = static_cast<uint32_t>(value);
  size_t width = type == OemDevKeyType::U8 || type == OemDevKeyType::I8     ? 1
                 : type == OemDevKeyType::U16 || type == OemDevKeyType::I16 ? 2
                                                                            : 4;
  for (size_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

namespace {

thread_local SettingsNumberCheck* t_numberCheck = nullptr;

void TypeRange(OemDevKeyType type, int64_t* low, int64_t* high) {
  switch (type) {
    case OemDevKeyType::U8:
      *low = 0, *high = UINT8_MAX;
      break;
    case OemDevKeyType::I8:
      *low = INT8_MIN, *high = INT8_MAX;
      break;
    case OemDevKeyType::U16:
      *low = 0, *high = UINT16_MAX;
      break;
    case OemDevKeyType::I16:
      *low = INT16_MIN, *high = INT16_MAX;
      break;
    default:
      *low = INT32_MIN, *high = INT32_MAX;
      break;
  }
}

// A whole decimal number with blanks around it; false for anything else. Values past 18 digits are
// clamped (they are out of every range anyway).
bool ParseWholeNumber(const WCHAR* text, int64_t* out) {
  const WCHAR* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    if (v < 100000000000000000LL) v = v * 10 + (*p - '0');
  while (*p == ' ' || *p == '\t') ++p;
  if (digits == 0 || *p) return false;
  *out = negative ? -v : v;
  return true;
}

}  // namespace

SettingsNumberCheck::SettingsNumberCheck() : outer_(t_numberCheck) { t_numberCheck = this; }

SettingsNumberCheck::~SettingsNumberCheck() { t_numberCheck = outer_; }

void SettingsNumberCheck::Examine(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, OemDevKeyType type) {
  if (failed_ || !section || !key) return;
  const WCHAR* value = FindSettingsValue(doc, section, key);
  if (!value) return;
  int64_t low = 0, high = 0, v = 0;
  TypeRange(type, &low, &high);
  const bool number = ParseWholeNumber(value, &v);
  if (number && v >= low && v <= high) return;
  failed_ = true;
  notNumber_ = !number;
  section_ = section;
  key_ = key;
  value_ = value;
  low_ = low;
  high_ = high;
}

void SectionExchange::Fail() {
  failed_ = true;
  lastFailure_ = GetLastError();
}

void SectionExchange::Merge(const SectionExchange& other) {
  if (other.failed_) {
    failed_ = true;
    lastFailure_ = other.lastFailure_;
  }
}

LPCWSTR SectionExchange::Key(LPCWSTR format, uint32_t n) {
  // Key names are a text with one "%u" in it (a record's keys are made thousands of times per preset):
  // those are put together here, anything else goes through the formatter.
  constexpr size_t kCap = sizeof key_ / sizeof key_[0];
  const WCHAR* mark = nullptr;
  bool plain = format != nullptr;
  for (const WCHAR* p = format; plain && *p; ++p) {
    if (*p != WSTR('%')) continue;
    if (mark || p[1] != WSTR('u')) plain = false;
    mark = p++;
  }
  if (plain && mark) {
    WCHAR digits[10];
    size_t nd = 0;
    do digits[nd++] = static_cast<WCHAR>(WSTR('0') + n % 10);
    while ((n /= 10) != 0);
    const size_t prefix = static_cast<size_t>(mark - format);
    const size_t suffix = wcslen(mark + 2);
    if (prefix + nd + suffix < kCap) {
      std::memcpy(key_, format, prefix * sizeof(WCHAR));
      for (size_t i = 0; i < nd; ++i) key_[prefix + i] = digits[nd - 1 - i];
      std::memcpy(key_ + prefix + nd, mark + 2, (suffix + 1) * sizeof(WCHAR));
      return key_;
    }
  }
  if (platform::FormatBoundedW(key_, kCap, format, {n}) < 0) key_[0] = 0;
  return key_;
}

void SectionExchange::Number(LPCWSTR key, void* field, OemDevKeyType type) {
  if (Writing()) {
    if (!SetSettingsNumber(doc_, section_, key, LoadFieldNumber(field, type))) Fail();
    return;
  }
  if (t_numberCheck) t_numberCheck->Examine(doc_, section_, key, type);
  int32_t value = 0;
  if (!GetSettingsNumber(doc_, section_, key, &value)) {
    Fail();
    return;
  }
  StoreFieldNumber(field, type, value);
}

void SectionExchange::Wide(LPCWSTR key, void* field, size_t capacity) {
  // Through an aligned copy: in packed records a UTF-16 field may lie at any byte offset.
  std::vector<WCHAR> text(capacity + 1, 0);
  std::memcpy(text.data(), field, capacity * sizeof(WCHAR));
  if (Writing()) {
    // Up to the NUL, never past the capacity: the record may come from outside without one.
    text[capacity] = 0;
    if (!SetSettingsString(doc_, section_, key, text.data())) Fail();
    return;
  }
  if (!GetSettingsString(doc_, section_, key, text.data(), capacity)) {
    Fail();
    return;
  }
  std::memcpy(field, text.data(), capacity * sizeof(WCHAR));
}

void SectionExchange::Ansi(LPCWSTR key, char* field, size_t capacity) {
  if (Writing()) {
    const void* nul = std::memchr(field, 0, capacity);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : capacity;
    if (!SetSettingsAnsiStringN(doc_, section_, key, field, n)) Fail();
    return;
  }
  std::vector<char> text(capacity + 1, 0);
  const bool ok = GetSettingsAnsiString(doc_, section_, key, text.data(), capacity) != FALSE;
  std::memset(field, 0, capacity);
  // A field of no bytes has no room for the terminator (the document's reader refuses it too).
  if (!ok || capacity == 0) {
    Fail();
    return;
  }
  std::memcpy(field, text.data(), std::min(std::strlen(text.data()), capacity - 1));
}
