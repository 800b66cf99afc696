// C runtime path splitting and joining (_wsplitpath, _wmakepath) and the shell path helpers.
#include <cerrno>
#include <string_view>

#include "paths_internal.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

using platform::fsmap::WLen;

// Splits Windows-style paths into drive, folder, name and extension, joins them back, and edits
// path strings in place. Both splitters go through Split and both joiners through Join, and Put
// then does the bounded copy into the caller's buffers. The _s forms refuse a result that does not
// fit and return an error code, while the plain forms cut it to the fixed _MAX_ sizes. The shell
// helpers scan the string themselves, and only the existence check reaches the file system.
bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Views into the string given to Split, not copies, so they hold only while that string lives
// unchanged.
struct Parts {
  std::u16string_view drive, dir, fname, ext;
};

// Drive is "X:" when the path starts so; dir runs to the last separator (inclusive); ext starts at the last
// dot of the file part.
Parts Split(std::u16string_view p) {
  Parts out;
  if (p.size() >= 2 && p[1] == u':') {
    out.drive = p.substr(0, 2);
    p.remove_prefix(2);
  }
  size_t last = std::u16string_view::npos;
  for (size_t i = 0; i < p.size(); ++i)
    if (IsSep(p[i])) last = i;
  if (last != std::u16string_view::npos) {
    out.dir = p.substr(0, last + 1);
    p.remove_prefix(last + 1);
  }
  // The folder part is already gone, so a dot in a folder name is never taken: "C:\a.b\c.tar.gz"
  // gives "C:", "\a.b\", "c.tar" and ".gz".
  size_t dot = p.rfind(u'.');
  if (dot != std::u16string_view::npos) {
    out.fname = p.substr(0, dot);
    out.ext = p.substr(dot);
  } else {
    out.fname = p;
  }
  return out;
}

// Copies s into (buf, size), cutting it when allow_cut; false when it does not fit and may not be cut.
bool Put(std::u16string_view s, WCHAR* buf, size_t size, bool allow_cut) {
  // A null buffer counts as success, which lets callers skip parts they do not want.
  if (!buf) return true;
  if (s.size() + 1 > size) {
    if (!allow_cut) return false;
    s = s.substr(0, size ? size - 1 : 0);
  }
  if (size == 0) return true;
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return true;
}

std::u16string Join(const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext) {
  std::u16string out;
  // Only the first character is used, so "C" and "C:" both give "C:".
  if (drive && *drive) {
    out += drive[0];
    out += u':';
  }
  if (dir && *dir) {
    out.append(dir, WLen(dir));
    if (!IsSep(out.back())) out += u'\\';
  }
  if (fname) out.append(fname, WLen(fname));
  if (ext && *ext) {
    if (*ext != u'.') out += u'.';
    out.append(ext, WLen(ext));
  }
  return out;
}

}  // namespace

int _wsplitpath_s(const WCHAR* path, WCHAR* drive, size_t driveSize, WCHAR* dir, size_t dirSize, WCHAR* fname,
                  size_t fnameSize, WCHAR* ext, size_t extSize) {
  auto clear = [&] {
    if (drive && driveSize) *drive = 0;
    if (dir && dirSize) *dir = 0;
    if (fname && fnameSize) *fname = 0;
    if (ext && extSize) *ext = 0;
  };
  // Each buffer and its size must agree: both given, or null with 0.
  if (!path || (!drive) != (driveSize == 0) || (!dir) != (dirSize == 0) || (!fname) != (fnameSize == 0) ||
      (!ext) != (extSize == 0)) {
    clear();
    return EINVAL;
  }
  Parts p = Split(std::u16string_view(path, WLen(path)));
  // Parts are written one by one, so a late failure has to empty those already filled.
  if (!Put(p.drive, drive, driveSize, false) || !Put(p.dir, dir, dirSize, false) ||
      !Put(p.fname, fname, fnameSize, false) || !Put(p.ext, ext, extSize, false)) {
    clear();
    return ERANGE;
  }
  return 0;
}

void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext) {
  Parts p = Split(path ? std::u16string_view(path, WLen(path)) : std::u16string_view());
  Put(p.drive, drive, _MAX_DRIVE, true);
  Put(p.dir, dir, _MAX_DIR, true);
  Put(p.fname, fname, _MAX_FNAME, true);
  Put(p.ext, ext, _MAX_EXT, true);
}

int _wmakepath_s(WCHAR* path, size_t size, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext) {
  if (!path || size == 0) return EINVAL;
  std::u16string out = Join(drive, dir, fname, ext);
  if (!Put(out, path, size, false)) {
    *path = 0;
    return ERANGE;
  }
  return 0;
}

void _wmakepath(WCHAR* path, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext) {
  // Join builds the whole result before Put writes, so the inputs may overlap path.
  if (path) Put(Join(drive, dir, fname, ext), path, _MAX_PATH, true);
}

BOOL WINAPI PathFileExistsW(LPCWSTR pszPath) {
  if (!pszPath) return FALSE;
  return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES;
}

LPWSTR WINAPI PathFindFileNameW(LPCWSTR pszPath) {
  if (!pszPath) return nullptr;
  const WCHAR* name = pszPath;
  // A separator counts only when a name follows it, so a trailing one stays with the last element:
  // "C:\a\" yields "a\".
  for (const WCHAR* p = pszPath; *p; ++p)
    if ((IsSep(*p) || *p == u':') && p[1] && !IsSep(p[1])) name = p + 1;
  return const_cast<LPWSTR>(name);
}

// Removes the last element and its separator; a root ("C:\", "\", "/") stays. TRUE when something went.
BOOL WINAPI PathRemoveFileSpecW(LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  size_t n = WLen(pszPath);
  size_t root = 0;
  if (n >= 2 && pszPath[1] == u':') root = 2;
  if (n > root && IsSep(pszPath[root])) ++root;
  size_t last = std::u16string_view::npos;
  for (size_t i = root; i < n; ++i)
    if (IsSep(pszPath[i])) last = i;
  // With "C:\a" root is 3 and no later separator exists, so the cut at 3 leaves "C:\"; "C:\a\b" is
  // cut at 4, leaving "C:\a".
  size_t cut = last == std::u16string_view::npos ? root : last;
  if (cut >= n) return FALSE;
  pszPath[cut] = 0;
  return TRUE;
}

// Joins with one backslash between; FALSE (path unchanged) when the result would not fit in MAX_PATH.
BOOL WINAPI PathAppendW(LPWSTR pszPath, LPCWSTR pszMore) {
  if (!pszPath || !pszMore) return FALSE;
  std::u16string out(pszPath, WLen(pszPath));
  std::u16string_view more(pszMore, WLen(pszMore));
  while (!more.empty() && IsSep(more.front())) more.remove_prefix(1);
  if (!out.empty() && !IsSep(out.back()) && !more.empty()) out += u'\\';
  out += more;
  // The length excludes the terminator, so equality is already too long. The caller's buffer must
  // hold MAX_PATH characters, as its real size is unknown here.
  if (out.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  std::copy(out.begin(), out.end(), pszPath);
  pszPath[out.size()] = 0;
  return TRUE;
}
