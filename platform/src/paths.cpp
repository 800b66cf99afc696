// Windows-style paths onto the host file system (rule in platform/files.h), and the text helpers
// the file, INI and module code share.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "paths_internal.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace platform::fsmap {

size_t WLen(const WCHAR* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

char16_t FoldChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  // Latin-1 lower-case letters (except the division sign) and y with diaeresis.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  return c;
}

bool NameEqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

std::string RootFolder() {
  if (const char* r = std::getenv("TN47_ROOT"); r && *r) return r;
  if (const char* db = std::getenv("TN47_SYSTEM_DB"); db && *db) {
    std::string s(db);
    size_t slash = s.rfind('/');
    std::string dir =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : s.substr(0, slash));
    return dir + (dir.back() == '/' ? "" : "/") + "tn47-root";
  }
  return "/tmp/tn47-root";
}

bool EnsureFolder(const std::string& host_path) {
  if (host_path.empty()) return false;
  struct stat st {};
  if (::stat(host_path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t pos = 0;
  while ((pos = host_path.find('/', pos + 1)) != std::string::npos) {
    std::string part = host_path.substr(0, pos);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(host_path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The standard folders of drive C: exist whenever a path on that drive is used.
void PrepareDrive(const std::string& drive_folder, char letter) {
  if (letter != 'C') {
    EnsureFolder(drive_folder);
    return;
  }
  struct stat st {};
  if (::stat((drive_folder + "/WINDOWS/Temp").c_str(), &st) == 0) return;
  for (const char* sub : {"/WINDOWS/system32/spool/PRINTERS", "/WINDOWS/system32/spool/drivers", "/WINDOWS/Temp"})
    EnsureFolder(drive_folder + sub);
}

// The entry of `folder` whose name matches `name` case-insensitively, if any.
std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return std::nullopt;
  std::u16string want = Utf8ToUtf16(name);
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (NameEqualsNoCase(Utf8ToUtf16(e->d_name), want)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Walks the components of a host path, keeping exact matches and replacing a missing component by its
// case-insensitive match. Components after the first one that matches nothing stay as written. *seen gets the
// lstat of the path as returned when it exists as written (seen_ok then true).
std::string ResolveCase(const std::string& path, struct stat* seen, bool* seen_ok, bool* seen_absent) {
  *seen_ok = false;
  if (seen_absent) *seen_absent = false;
  if (path.empty()) return path;
  // A path that exists as written needs no walk (the walk would keep every component as it is); one
  // look instead of one per component, which every file and module access pays.
  const bool plain = path.find("//") == std::string::npos;
  if (plain) {
    if (::lstat(path.c_str(), seen) == 0) {
      *seen_ok = true;
      return path;
    }
    const int missing = errno;  // why the path itself was not found
    // Most often only the last name is missing (a file to be made, a module probed for): when its folder
    // exists as written, the walk would keep every component up to it, so only the last is looked for.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash + 1 < path.size()) {
      const std::string last = path.substr(slash + 1);
      if (last != "." && last != "..") {
        const std::string folder = path.substr(0, slash + 1);  // with its slash, as the walk passes it
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          auto m = FindNoCase(folder, last);
          if (!m && seen_absent) *seen_absent = missing == ENOENT;
          return m ? folder + *m : path;
        }
      }
    }
  }
  std::string out;
  size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  bool resolving = true;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    bool last = j >= path.size();
    if (!comp.empty()) {
      std::string candidate = out + comp;
      if (resolving && comp != "." && comp != "..") {
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) {
          auto m = FindNoCase(out.empty() ? std::string(".") : out, comp);
          if (m)
            candidate = out + *m;
          else
            resolving = false;
        }
      }
      out = candidate;
      if (!last) out += '/';
    } else if (last && !out.empty() && out.back() != '/') {
      out += '/';
    }
    i = j + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> MapPath(std::u16string_view path) {
  struct stat seen {};
  bool seen_ok = false;
  return MapPath(path, &seen, &seen_ok);
}

std::optional<std::string> MapPath(std::u16string_view path, struct stat* seen, bool* seen_ok, bool* seen_absent) {
  *seen_ok = false;
  if (seen_absent) *seen_absent = false;
  std::u16string p(path);
  if (p.rfind(u"\\\\?\\", 0) == 0) p.erase(0, 4);
  if (p.rfind(u"\\\\.\\", 0) == 0 || p.rfind(u"//./", 0) == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  if (p.rfind(u"\\\\", 0) == 0) {
    SetLastError(ERROR_BAD_NETPATH);
    return std::nullopt;
  }
  for (auto& c : p)
    if (c == u'\\') c = u'/';
  std::string host;
  if (p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'))) {
    char letter = static_cast<char>(p[0] >= u'a' ? p[0] - 0x20 : p[0]);
    std::string drive = RootFolder() + "/" + letter;
    PrepareDrive(drive, letter);
    std::string rest = Utf16ToUtf8(std::u16string_view(p).substr(2));
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    host = rest.empty() ? drive + "/" : drive + "/" + rest;
  } else {
    host = Utf16ToUtf8(p);
  }
  return ResolveCase(host, seen, seen_ok, seen_absent);
}

DWORD ErrorFromErrno(int err, const std::string& host_path) {
  switch (err) {
    case ENOENT: {
      // A missing file in an existing folder is FILE_NOT_FOUND; a missing folder on the way is PATH_NOT_FOUND.
      std::string parent = host_path;
      while (!parent.empty() && parent.back() == '/') parent.pop_back();
      size_t slash = parent.rfind('/');
      parent =
          slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : parent.substr(0, slash));
      struct stat st {};
      return (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
      return ERROR_BUSY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace platform::fsmap

std::string PlatformHostPath(LPCWSTR path) {
  if (!path) return {};
  auto m = platform::fsmap::MapPath(std::u16string_view(path, platform::fsmap::WLen(path)));
  return m ? *m : std::string();
}

std::string PlatformFileRoot() { return platform::fsmap::RootFolder(); }
