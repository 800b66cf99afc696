// Byte strings as UTF-16 and back, one character a byte (Latin-1), for the platform tests' paths and names.
#pragma once

#include <platform/win32.h>

#include <string>

namespace platformtest {

inline std::u16string W(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += static_cast<char16_t>(c);
  return out;
}

inline std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s);
  return out;
}

}  // namespace platformtest
