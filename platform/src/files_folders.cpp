// Well-known folders, temporary file names and full path names.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files_internal.h"
#include "paths_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

using platform::fsmap::WLen;

// Answers where the fixed folders are, makes temporary file names and normalises paths. The folder
// functions pass a constant to CopyAnswer, which holds the shared rule for lengths and short
// buffers. GetTempFileNameA converts its arguments and leaves the work to GetTempFileNameW, which
// either just composes a name or searches for a free one and creates the file. GetFullPathNameW
// works on the text and does not check that the path exists.
constexpr char16_t kWindowsDir[] = u"C:\\WINDOWS";
constexpr char16_t kSystemDir[] = u"C:\\WINDOWS\\system32";
// Unlike the two folders above, this answer ends in a separator.
constexpr char16_t kTempDir[] = u"C:\\WINDOWS\\Temp\\";

// Copies a fixed answer as the folder functions do: length without the NUL when it fits, else the needed
// size with the NUL and nothing written.
template <class Ch>
UINT CopyAnswer(std::u16string_view s, Ch* buf, UINT size) {
  platform::fsmap::MapPath(s);  // the folders exist once they are named
  // "C:\WINDOWS" has 10 characters: a size of 10 returns 11 and writes nothing, a size of 11
  // writes it and returns 10. A null buffer asks for the size.
  if (!buf || size < s.size() + 1) return static_cast<UINT>(s.size() + 1);
  for (size_t i = 0; i < s.size(); ++i) buf[i] = static_cast<Ch>(s[i]);
  buf[s.size()] = 0;
  return static_cast<UINT>(s.size());
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyAnswer(kWindowsDir, lpBuffer, uSize); }
UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyAnswer(kSystemDir, lpBuffer, uSize); }
UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) { return CopyAnswer(kSystemDir, lpBuffer, uSize); }
DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return CopyAnswer(kTempDir, lpBuffer, nBufferLength);
}
DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) { return CopyAnswer(kTempDir, lpBuffer, nBufferLength); }

UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string base(lpPathName, WLen(lpPathName));
  if (!base.empty() && !IsSep(base.back())) base += u'\\';
  // At most three characters of the prefix count; the minimum keeps a shorter prefix from being
  // read past its end.
  if (lpPrefixString) base.append(lpPrefixString, std::min<size_t>(3, WLen(lpPrefixString)));
  auto make = [&](UINT n) {
    char hex[8];
    // The mask limits the number to four hex digits, which fit the buffer with their NUL.
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    std::u16string name = base;
    for (const char* p = hex; *p; ++p) name += static_cast<char16_t>(*p);
    name += u".tmp";
    return name;
  };
  // The longest possible name is tested once, before any file is made, so the copies below fit
  // MAX_PATH with their NUL. A base of 251 characters gives 259 and passes; 252 gives 260 and
  // fails.
  if (make(0xFFFF).size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  // A number given by the caller only composes the name: no file is created and the folder is not
  // checked.
  if (uUnique != 0) {
    std::u16string name = make(uUnique);
    std::copy(name.begin(), name.end(), lpTempFileName);
    lpTempFileName[name.size()] = 0;
    return uUnique;
  }
  DWORD attrs = GetFileAttributesW(lpPathName);
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // Start from the clock and take the first number whose file can be created.
  UINT start = static_cast<UINT>(std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()) & 0xFFFF;
  // The mask wraps the count, so each 16-bit number comes up once: from 0xFFFE it goes to 0xFFFF,
  // 0, 1 and on.
  for (UINT i = 0; i < 0x10000; ++i) {
    UINT n = (start + i) & 0xFFFF;
    // Zero is the failure result, so it cannot serve as a number.
    if (n == 0) continue;
    std::u16string name = make(n);
    // CREATE_NEW tests and creates in one step, so two callers cannot both take the same name. The
    // empty file stays behind to hold it.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      std::copy(name.begin(), name.end(), lpTempFileName);
      lpTempFileName[name.size()] = 0;
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    // Only a name already taken is worth another try; other errors end the search and stay as the
    // last error.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_SHARING_VIOLATION) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path = platform::fsmap::AnsiToWide(lpPathName);
  std::u16string prefix = lpPrefixString ? platform::fsmap::AnsiToWide(lpPrefixString) : std::u16string();
  WCHAR wide[MAX_PATH];
  UINT n = GetTempFileNameW(path.c_str(), lpPrefixString ? prefix.c_str() : nullptr, uUnique, wide);
  if (n == 0) return 0;
  std::string a = platform::fsmap::WideToAnsi(std::u16string_view(wide, WLen(wide)));
  // One wide character can become several bytes, so the length is tested again after the
  // conversion.
  if (a.size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  std::memcpy(lpTempFileName, a.c_str(), a.size() + 1);
  return n;
}

// Normalises "." and ".." and separators. Drive paths keep the platform's form ("C:\a\b"); other paths
// are host paths, made absolute against the current folder and written with "/".
DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (lpFilePart) *lpFilePart = nullptr;
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string in(lpFileName, WLen(lpFileName));
  if (in.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::u16string prefix;
  char16_t sep = u'/';
  std::u16string rest;
  // "c:a" and "c:\a" both become "C:\a"; a drive has no current folder of its own here.
  if (in.size() >= 2 && in[1] == u':') {
    prefix = in.substr(0, 2);
    if (prefix[0] >= u'a' && prefix[0] <= u'z') prefix[0] = static_cast<char16_t>(prefix[0] - 0x20);
    prefix += u'\\';
    sep = u'\\';
    rest = in.substr(2);
  } else if (IsSep(in[0])) {
    prefix = u"/";
    rest = in;
  } else {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
    prefix = u"/";
    rest = platform::fsmap::Utf8ToUtf16(cwd) + u"/" + in;
  }
  std::vector<std::u16string> parts;
  size_t i = 0;
  // The bound includes the end, where substr still gives an empty part, which is dropped like
  // those from doubled separators.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::u16string c = rest.substr(i, j - i);
    if (c == u"..") {
      // ".." at the root has nothing to remove and stays there. "c:\a\.\b\..\d" leaves the parts
      // "a" and "d", hence "C:\a\d".
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != u".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::u16string out = prefix;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out += parts[k];
  }
  // A bare root already ends in its separator, so none is added when no parts remain.
  const bool trailing = IsSep(in.back()) && !parts.empty();
  if (trailing) out += sep;
  if (!lpBuffer || nBufferLength < out.size() + 1) return static_cast<DWORD>(out.size() + 1);
  std::copy(out.begin(), out.end(), lpBuffer);
  lpBuffer[out.size()] = 0;
  // For "C:\a\d" this points at offset 6 - 1 = 5. After a trailing separator or for a root it
  // stays null, as set at the start.
  if (lpFilePart && !trailing && !parts.empty()) *lpFilePart = lpBuffer + (out.size() - parts.back().size());
  return static_cast<DWORD>(out.size());
}
