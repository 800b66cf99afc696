// Find handles: FindFirstFileW / FindNextFileW / FindClose over a folder listing taken at the first call.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "files_internal.h"
#include "kernel_object.h"
#include "paths_internal.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace platform::files {
namespace {

// Lists a folder once and then serves the result entry by entry. FindFirstFileW splits its
// argument into folder and pattern, reads the folder, filters and sorts the names, and keeps a
// filled record for each in a FindObject behind the returned handle. FindNextFileW only advances
// the index in that object, so files made or removed after the first call do not change the
// listing. FindClose gives the handle up.
struct FindObject : KernelObject {
  FindObject() : KernelObject(KernelKind::Find) {}
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

// Wildcard match, case-insensitive: '*' any run of characters, '?' one character.
bool Match(std::u16string_view pat, std::u16string_view name) {
  // star remembers the last '*' and mark how far its run reaches, so a mismatch only lengthens
  // that run by one character. With "a*c" on "abcc" the star covers nothing, then "b", then "bc",
  // which lets the last "c" match.
  size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == u'?' || fsmap::FoldChar(pat[p]) == fsmap::FoldChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  // The name is used up here, so the pattern must be too; trailing stars may stand for nothing and
  // were skipped.
  return p == pat.size();
}

// The platform's extras: "*.*" matches every name, and "name.*" also matches "name" without extension.
bool MatchPattern(std::u16string_view pat, std::u16string_view name) {
  if (pat == u"*.*") return true;
  if (Match(pat, name)) return true;
  // "read*.*" finds "readme" this way: the last two characters are cut and "read*" is tried.
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == u".*" && name.find(u'.') == std::u16string_view::npos)
    return Match(pat.substr(0, pat.size() - 2), name);
  return false;
}

bool FillEntry(const std::string& host_path, const std::string& leaf, WIN32_FIND_DATAW* out) {
  struct stat st {};
  // stat follows links, so a link shows its target, and one whose target is gone is left out of
  // the listing.
  if (::stat(host_path.c_str(), &st) != 0) return false;
  std::u16string name = fsmap::Utf8ToUtf16(leaf);
  // The name must leave room for its NUL, which the memset below supplies.
  if (name.size() >= MAX_PATH) return false;
  std::memset(out, 0, sizeof(*out));
  out->dwFileAttributes = AttributesOf(st);
  out->ftCreationTime = FileTimeOf(st.st_ctim);
  out->ftLastAccessTime = FileTimeOf(st.st_atim);
  out->ftLastWriteTime = FileTimeOf(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    // The size is split into 32-bit halves: 5368709120 bytes give high 1 and low 1073741824.
    // Folders keep zero.
    out->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    out->nFileSizeLow = static_cast<DWORD>(st.st_size);
  }
  std::copy(name.begin(), name.end(), out->cFileName);
  return true;
}

}  // namespace
}  // namespace platform::files

using namespace platform;
using namespace platform::files;

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string_view full(lpFileName, fsmap::WLen(lpFileName));
  size_t cut = full.find_last_of(u"\\/");
  std::u16string_view pattern = cut == std::u16string_view::npos ? full : full.substr(cut + 1);
  // "C:*.txt" has no separator, so the drive is cut off here and "C:" becomes the folder.
  if (cut == std::u16string_view::npos && full.size() >= 2 && full[1] == u':') pattern = full.substr(2);
  if (pattern.empty()) {
    SetLastError(full.empty() ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string folder(full.substr(0, full.size() - pattern.size()));
  if (folder.empty()) folder = u".";
  auto host_folder = fsmap::MapPath(folder);
  if (!host_folder) return INVALID_HANDLE_VALUE;
  std::string dir = *host_folder;
  if (dir.empty()) dir = ".";
  if (dir.back() != '/') dir += '/';

  auto obj = std::make_shared<FindObject>();
  const bool wild = pattern.find_first_of(u"*?") != std::u16string_view::npos;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : fsmap::ErrorFromErrno(errno, dir));
    return INVALID_HANDLE_VALUE;
  }
  // Drive folders are roots on the platform: no "." and ".." there.
  const std::string root = fsmap::RootFolder();
  const bool drive_root = dir.size() == root.size() + 3 && dir.compare(0, root.size(), root) == 0;
  // Each name is kept twice: the wide form for matching and sorting, the host's own bytes for the
  // stat in FillEntry.
  std::vector<std::pair<std::u16string, std::string>> names;
  while (dirent* e = ::readdir(d)) {
    std::string leaf = e->d_name;
    if (drive_root && (leaf == "." || leaf == "..")) continue;
    std::u16string wname = fsmap::Utf8ToUtf16(leaf);
    if (wild ? MatchPattern(pattern, wname) : fsmap::NameEqualsNoCase(pattern, wname)) names.emplace_back(wname, leaf);
  }
  ::closedir(d);
  // An exact name wins over case variants; the listing is in case-insensitive name order.
  if (!wild) {
    // Host folders can hold "A.txt" beside "a.txt". Without an exact hit, the first variant that
    // readdir returned is kept.
    auto exact = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == pattern; });
    if (exact != names.end()) names = {*exact};
    if (names.size() > 1) names.resize(1);
  }
  // Folded characters decide, and a name that is the start of another comes first, as "ab" before
  // "abc".
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    const auto& x = a.first;
    const auto& y = b.first;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
      char16_t cx = fsmap::FoldChar(x[i]), cy = fsmap::FoldChar(y[i]);
      if (cx != cy) return cx < cy;
    }
    return x.size() < y.size();
  });
  for (const auto& n : names) {
    WIN32_FIND_DATAW data;
    if (FillEntry(dir + n.second, n.second, &data)) obj->entries.push_back(data);
  }
  if (obj->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = obj->entries[0];
  // Entry 0 has just been handed out, so FindNextFileW continues at 1.
  obj->next = 1;
  SetLastError(ERROR_SUCCESS);
  return RegisterKernelObject(std::move(obj));
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto f = LookupKernel<FindObject>(hFindFile, KernelKind::Find);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = f->entries[f->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  // The kind is checked first, so a handle of another kind is not unregistered here.
  if (!LookupKernel<FindObject>(hFindFile, KernelKind::Find) || !UnregisterKernelObject(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
