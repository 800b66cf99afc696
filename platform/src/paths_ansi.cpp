// ANSI code page <-> UTF-16 for the A entry points of files, INI and modules.
#include "paths_internal.h"
#include "platform/strings.h"

// The code-page functions live in the strings area; the weak references keep this file linking while that
// area is being built, falling back to Latin-1.
extern int WINAPI MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int) __attribute__((weak));
extern int WINAPI WideCharToMultiByte(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, LPBOOL) __attribute__((weak));

namespace platform::fsmap {

std::u16string AnsiToWide(std::string_view s) {
  if (s.empty()) return {};
  if (&::MultiByteToWideChar) {
    int n = ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n > 0) {
      std::u16string out(static_cast<size_t>(n), u'\0');
      n = ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
      out.resize(n > 0 ? static_cast<size_t>(n) : 0);
      return out;
    }
  }
  std::u16string out;
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

std::string WideToAnsi(std::u16string_view s) {
  if (s.empty()) return {};
  if (&::WideCharToMultiByte) {
    int n = ::WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      std::string out(static_cast<size_t>(n), '\0');
      n = ::WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
      out.resize(n > 0 ? static_cast<size_t>(n) : 0);
      return out;
    }
  }
  std::string out;
  for (char16_t c : s) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace platform::fsmap
