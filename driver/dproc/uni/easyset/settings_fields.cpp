// Field exchange helpers of the settings schema.
#include "settings_fields.h"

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
  if (platform::FormatBoundedW(key_, sizeof key_ / sizeof key_[0], format, {n}) < 0) key_[0] = 0;
  return key_;
}

void SectionExchange::Number(LPCWSTR key, void* field, OemDevKeyType type) {
  if (Writing()) {
    if (!SetSettingsNumber(doc_, section_, key, LoadFieldNumber(field, type))) Fail();
    return;
  }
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
  bool ok = GetSettingsAnsiString(doc_, section_, key, text.data(), capacity) != FALSE;
  size_t length = ok ? std::strlen(text.data()) : 0;
  if (length >= capacity) length = capacity - 1;
  std::memset(field, 0, capacity);
  std::memcpy(field, text.data(), length);
  if (!ok) Fail();
}
