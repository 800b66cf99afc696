// File handles over POSIX descriptors: CreateFile with share modes and dispositions, read, write, seek,
// size, flush, truncate; delete, move and copy by name; folders and attributes.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "files_internal.h"
#include "kernel_object.h"
#include "paths_internal.h"
#include "platform/errors.h"
#include "platform/file_info.h"
#include "platform/file_mapping.h"

namespace platform::files {
namespace {

using fsmap::ErrorFromErrno;
using fsmap::MapPath;

// Held by CreateFileW from its look at the path until the new object is in the table, so two opens
// cannot both pass the share check. The mutex is not recursive: code holding it must not release
// the last reference to a FileObject, whose destructor locks it, nor call ShareConflict.
std::mutex& ShareLock() {
  static std::mutex m;
  return m;
}
// Open file objects by identity, for share-mode checks. Guarded by ShareLock.
std::map<std::pair<dev_t, ino_t>, std::vector<FileObject*>>& OpenFiles() {
  // Allocated once and not freed, so a FileObject destroyed during process exit still finds a live
  // table to remove itself from.
  static auto* t = new std::map<std::pair<dev_t, ino_t>, std::vector<FileObject*>>();
  return *t;
}

// Opens without read, write or delete access neither restrict nor are restricted by others.
bool Conflicts(bool r, bool w, bool d, DWORD share, const FileObject& e) {
  if (!(r || w || d) || !(e.can_read || e.can_write || e.can_delete)) return false;
  // Sharing has to agree both ways: these three lines test the new access against what the earlier
  // open shares, the next three test the earlier access against what the new open shares. If e
  // reads and shares just reading, a new writer fails on the second line, whatever it shares
  // itself.
  if (r && !(e.share & FILE_SHARE_READ)) return true;
  if (w && !(e.share & FILE_SHARE_WRITE)) return true;
  if (d && !(e.share & FILE_SHARE_DELETE)) return true;
  if (e.can_read && !(share & FILE_SHARE_READ)) return true;
  if (e.can_write && !(share & FILE_SHARE_WRITE)) return true;
  if (e.can_delete && !(share & FILE_SHARE_DELETE)) return true;
  return false;
}

// Caller holds ShareLock.
bool ShareConflictLocked(dev_t dev, ino_t ino, bool r, bool w, bool d, DWORD share) {
  // The key is device and inode, not the path, so hard links and different spellings of one file
  // meet in the same entry.
  auto it = OpenFiles().find({dev, ino});
  if (it == OpenFiles().end()) return false;
  for (const FileObject* e : it->second)
    if (Conflicts(r, w, d, share, *e)) return true;
  return false;
}

// The returned shared_ptr keeps the object, and with it the descriptor, alive for the whole call,
// even if another thread closes the handle meanwhile.
std::shared_ptr<FileObject> LookupFile(HANDLE h) {
  auto f = LookupKernel<FileObject>(h, KernelKind::File);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Shared entry checks of ReadFile/WriteFile: the file object for a transfer of n bytes at buf,
// or null with the error set. The access asked for is read or write.
std::shared_ptr<FileObject> FileForTransfer(HANDLE h, const void* buf, DWORD n, bool write) {
  auto f = LookupFile(h);
  if (!f) return nullptr;
  // A null buffer is accepted when n is 0, so an empty transfer still goes through the handle and
  // access checks below.
  if (!buf && n) {
    SetLastError(ERROR_NOACCESS);
    return nullptr;
  }
  if (f->is_dir) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  if (!(write ? f->can_write : f->can_read)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return f;
}

// The explicit offset an OVERLAPPED names, or -1 for the handle's own file position.
off_t TransferOffset(const OVERLAPPED* ov) {
  if (!ov) return -1;
  // The high half is widened before the shift, so offsets past 4 GiB survive: OffsetHigh 1 with
  // Offset 0x10 gives 0x100000010.
  return static_cast<off_t>((static_cast<uint64_t>(ov->u.s.OffsetHigh) << 32) | ov->u.s.Offset);
}

// Checks a name argument and maps it to a host path. Callers return at once on an empty result
// without setting an error of their own, so each failure has to leave the last error set. When
// seen is given, seen_ok must be given with it, and it tells whether *seen was filled.
std::optional<std::string> MapArg(LPCWSTR name, struct stat* seen = nullptr, bool* seen_ok = nullptr) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  size_t n = fsmap::WLen(name);
  if (n == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  if (seen) return MapPath(std::u16string_view(name, n), seen, seen_ok);
  return MapPath(std::u16string_view(name, n));
}

// The owner's write bit alone decides, whoever runs the process: 0444 is read-only, and so is
// 0464, although its group may write.
bool ReadOnlyMode(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Writes all of buf to fd (at off when off >= 0); false with errno set on failure, *done holds the count.
bool WriteAll(int fd, const BYTE* buf, size_t n, off_t off, size_t* done) {
  *done = 0;
  // A write may take less than it was given, so the rest is offered again. With n = 10 and 6 bytes
  // taken, the next round writes 4 bytes from buf + 6, at off + 6 when an offset was given. With n
  // = 0 no system call is made.
  while (*done < n) {
    ssize_t k = off >= 0 ? ::pwrite(fd, buf + *done, n - *done, off + static_cast<off_t>(*done))
                         : ::write(fd, buf + *done, n - *done);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress and no errno would make this loop spin forever, so it is reported as a full
    // disk.
    if (k == 0) {
      errno = ENOSPC;
      return false;
    }
    *done += static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

// The table entry goes before the descriptor is closed. While the descriptor is open the inode
// number cannot be reused, so a new file can never inherit the share modes of a stale entry. The
// lock is released before the system calls.
FileObject::~FileObject() {
  {
    std::lock_guard<std::mutex> lock(ShareLock());
    auto it = OpenFiles().find({dev, ino});
    if (it != OpenFiles().end()) {
      auto& v = it->second;
      v.erase(std::remove(v.begin(), v.end(), this), v.end());
      if (v.empty()) OpenFiles().erase(it);
    }
  }
  if (fd >= 0) ::close(fd);
  if (delete_on_close) ::unlink(host_path.c_str());
}

// For callers that do not hold ShareLock; those that do use ShareConflictLocked. A path that
// cannot be looked up counts as free of conflict. The answer holds just for the moment of the
// call, since the lock is gone on return.
bool ShareConflict(const std::string& host_path, bool r, bool w, bool d, DWORD share) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> lock(ShareLock());
  return ShareConflictLocked(st.st_dev, st.st_ino, r, w, d, share);
}

// One kind bit is set in every case, so the result is never zero: a regular file with mode 0444
// gives ARCHIVE | READONLY, a folder with 0755 gives DIRECTORY. A symbolic link's own stat would
// land in the DEVICE branch, so callers using lstat must handle links first.
DWORD AttributesOf(const struct stat& st) {
  DWORD a = S_ISDIR(st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
            : S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE
                                  : FILE_ATTRIBUTE_DEVICE;  // FIFOs, sockets, devices
  if (ReadOnlyMode(st)) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

// The Unix epoch itself gives 116444736000000000. Times before 1970 work too, because the unsigned
// sum wraps back: tv_sec = -1 becomes 11644473599 seconds. Nanoseconds below 100 are dropped.
FILETIME FileTimeOf(const struct timespec& ts) {
  // 100-ns intervals since 1601-01-01.
  uint64_t t =
      (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Copies in 64 KiB pieces and sets *err on failure alone. MoveFileExW and CopyFileW call it with
// ShareLock held, so no CreateFileW in this process can open either file midway. A failure part
// way leaves in dst what was written until then.
bool CopyContents(const std::string& src, const std::string& dst, DWORD* err) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *err = ErrorFromErrno(errno, src);
    return false;
  }
  struct stat st {};
  ::fstat(in, &st);
  struct stat old {};
  if (::stat(dst.c_str(), &old) == 0 && old.st_size > 0 && FileHasLiveMapping(old.st_dev, old.st_ino)) {
    // Copying over it would first empty a file that views of this process still read.
    *err = ERROR_USER_MAPPED_FILE;
    ::close(in);
    return false;
  }
  // The source's permission bits matter just when dst is created, and the umask still applies to
  // them; an existing dst keeps its own mode.
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    *err = ErrorFromErrno(errno, dst);
    ::close(in);
    return false;
  }
  std::vector<BYTE> buf(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t k = ::read(in, buf.data(), buf.size());
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      *err = ErrorFromErrno(errno, src);
      ok = false;
      break;
    }
    if (k == 0) break;
    size_t done = 0;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(k), -1, &done)) {
      *err = ErrorFromErrno(errno, dst);
      ok = false;
      break;
    }
  }
  ::close(in);
  // Some file systems report a failed write as late as close, so its result counts. An earlier
  // error is kept rather than overwritten.
  if (::close(out) != 0 && ok) {
    *err = ErrorFromErrno(errno, dst);
    ok = false;
  }
  return ok;
}

}  // namespace platform::files

using namespace platform;
using namespace platform::files;

// Looks at the path, opens it, checks sharing on what was really opened, and empties the file last
// of all. O_TRUNC is not used for that reason: it would destroy the contents before a sharing
// violation or a live mapping could refuse the call.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE) {
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // GENERIC_ALL turns on all three kinds of access. Asking for attributes alone turns on none,
  // which exempts the open from share checks and leads to O_PATH below.
  const bool r = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
  const bool w = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  const bool d = dwDesiredAccess & (DELETE | GENERIC_ALL);
  if (dwCreationDisposition == TRUNCATE_EXISTING && !w) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) {
    // Asynchronous file I/O is not offered by this layer.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  bool seen = false;
  auto host = MapArg(lpFileName, &st, &seen);
  if (!host) return INVALID_HANDLE_VALUE;
  const std::string& path = *host;
  // Without following a final link: a link is refused here, and O_NOFOLLOW refuses one that takes the
  // name between this look and the open.
  const bool no_follow = dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT;

  // Held until the function returns, across the look, the open, the share check and the
  // registration. Without that, another thread could register a conflicting open between the check
  // and the push into the table.
  std::lock_guard<std::mutex> lock(ShareLock());
  // The mapping's own look at the path, a moment ago, serves when it found something other than a link
  // (a stat would answer the same); a link, or nothing found, is looked at again here.
  const bool exists =
      (seen && !S_ISLNK(st.st_mode)) || (no_follow ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) == 0;
  // exists is false only after the stat or lstat above ran and failed, so errno is still from that
  // call. ENOENT goes on, since some dispositions create the file; other errors end here.
  if (!exists && errno != ENOENT) {
    SetLastError(ErrorFromErrno(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  // Reached for a link just when no_follow is set, because stat reports what the link leads to.
  if (exists && S_ISLNK(st.st_mode)) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  // A trailing slash can only name a folder. For an existing plain file "a.txt/" the path is not
  // found; for a missing name it is invalid, so no disposition can create a file from it.
  if (!path.empty() && path.back() == '/' && !(exists && S_ISDIR(st.st_mode))) {
    SetLastError(exists ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }

  int flags = O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0);
  bool created = false;
  bool opened_nonblocking = false;
  int fd = -1;
  if (exists) {
    if (dwCreationDisposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(st.st_mode)) {
      // Folders open only for their attributes, with backup semantics, as on the platform.
      if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || w || dwCreationDisposition == CREATE_ALWAYS ||
          dwCreationDisposition == TRUNCATE_EXISTING) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0));
    } else {
      // Tested here rather than left to open, which lets a privileged process write to a file
      // without write bits. CREATE_ALWAYS counts as writing even without write access, because it
      // empties the file.
      if ((w || dwCreationDisposition == CREATE_ALWAYS) && ReadOnlyMode(st)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      if (r && w)
        flags |= O_RDWR;
      else if (w)
        flags |= O_WRONLY;
      else if (r)
        flags |= O_RDONLY;
      else
        flags |= O_PATH;
      // Non-blocking for the open itself, so that a FIFO does not wait for its other end (cleared below).
      fd = ::open(path.c_str(), flags | O_NONBLOCK);
      // O_PATH ignores O_NONBLOCK, and fcntl cannot set flags on such a descriptor, so there is
      // nothing to undo for it.
      opened_nonblocking = fd >= 0 && !(flags & O_PATH);
    }
  } else {
    if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING) {
      SetLastError(ErrorFromErrno(ENOENT, path));
      return INVALID_HANDLE_VALUE;
    }
    // With no data access a new file is opened O_RDONLY instead of O_PATH, because O_PATH makes
    // the kernel ignore O_CREAT. can_read stays false, so ReadFile still refuses the handle.
    flags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
    FolderMode given;
    if (!FolderModeFrom(lpSecurityAttributes, &given)) return INVALID_HANDLE_VALUE;
    // The mode applies to later opens, so a file created read-only can still be written through
    // this descriptor.
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // Exact bits narrow the mode: 0700 turns 0666 into 0600, and 0444 into 0400 for a read-only
    // file. When the bits are not exact the mask is 0666 and changes nothing.
    if (given.given) mode &= given.exact ? given.bits : 0666;  // a file takes no execute bits
    // O_EXCL makes the call fail if the name appeared since the look above, so created is true
    // just for a file made by this call. The unlink after a sharing conflict relies on that.
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    created = fd >= 0;
    // A protected DACL gives exactly its bits, also those the umask would take away.
    if (created && given.given && given.exact) ::fchmod(fd, mode);
  }
  if (fd < 0) {
    SetLastError(errno == EEXIST                 ? ERROR_FILE_EXISTS
                 : (no_follow && errno == ELOOP) ? ERROR_CANT_ACCESS_FILE
                                                 : ErrorFromErrno(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  // st described the name before the open; fst describes the file behind the descriptor. From here
  // on sharing, mapping and registration go by fst, so a name that changed hands in between cannot
  // mix up two files.
  struct stat fst {};
  ::fstat(fd, &fst);
  // What was opened non-blocking waits as usual from now on. Of the status flags F_SETFL changes, the open set
  // none but O_NONBLOCK: clearing them all leaves the others as they were, without asking for them first. A
  // regular file keeps the flag: reads and writes of one never wait for it, so it changes nothing there, and
  // clearing it cost every opened file a system call.
  if (opened_nonblocking && !S_ISREG(fst.st_mode)) ::fcntl(fd, F_SETFL, 0);
  if (S_ISLNK(fst.st_mode)) {  // O_PATH with O_NOFOLLOW opens a link itself
    ::close(fd);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  if (ShareConflictLocked(fst.st_dev, fst.st_ino, r, w, d, dwShareMode)) {
    ::close(fd);
    if (created) ::unlink(path.c_str());
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  if (exists && !S_ISDIR(st.st_mode) &&
      (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING)) {
    // An empty file passes even when mapped, as truncating it takes nothing away.
    if (fst.st_size > 0 && FileHasLiveMapping(fst.st_dev, fst.st_ino)) {
      ::close(fd);
      SetLastError(ERROR_USER_MAPPED_FILE);
      return INVALID_HANDLE_VALUE;
    }
    // Through the descriptor's own name, so that the file opened is the one emptied.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // ftruncate needs a descriptor open for writing, which CREATE_ALWAYS without write access does
    // not have. truncate on the descriptor's /proc name works there, subject to the file's own
    // permissions.
    int rc = w ? ::ftruncate(fd, 0) : ::truncate(self.c_str(), 0);
    if (rc != 0) {
      // Taken before close, which may change errno.
      DWORD err = ErrorFromErrno(errno, path);
      ::close(fd);
      SetLastError(err);
      return INVALID_HANDLE_VALUE;
    }
  }
  auto obj = std::make_shared<FileObject>();
  obj->fd = fd;
  obj->can_read = r;
  obj->can_write = w;
  // Delete-on-close counts as delete access, so later opens that ask for data or delete access
  // must share deletion.
  obj->can_delete = d || (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE);
  obj->share = dwShareMode;
  obj->dev = fst.st_dev;
  obj->ino = fst.st_ino;
  obj->is_dir = S_ISDIR(fst.st_mode);
  obj->host_path = path;
  obj->delete_on_close = dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
  // The table holds a plain pointer and owns nothing; the FileObject destructor takes it out
  // again.
  OpenFiles()[{fst.st_dev, fst.st_ino}].push_back(obj.get());
  HANDLE h = RegisterKernelObject(std::move(obj));
  // A successful call also reports through the last error: opening an existing file with
  // CREATE_ALWAYS or OPEN_ALWAYS leaves ERROR_ALREADY_EXISTS, other successes leave ERROR_SUCCESS.
  // It is set after registration so that nothing later in the call changes it.
  const bool over_existing = exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(over_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES sa,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string w = fsmap::AnsiToWide(lpFileName);
  return CreateFileW(w.c_str(), dwDesiredAccess, dwShareMode, sa, dwCreationDisposition, dwFlagsAndAttributes,
                     hTemplateFile);
}

// Reads until the count is reached or the data ends. Asking for 100 bytes of a 30-byte file
// returns TRUE with 30, and a read at the end returns TRUE with 0, so callers detect the end by
// the count and not by the result.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto f = FileForTransfer(hFile, lpBuffer, nNumberOfBytesToRead, false);
  if (!f) return FALSE;
  const off_t off = TransferOffset(lpOverlapped);
  BYTE* buf = static_cast<BYTE*>(lpBuffer);
  size_t got = 0;
  while (got < nNumberOfBytesToRead) {
    ssize_t k = off >= 0 ? ::pread(f->fd, buf + got, nNumberOfBytesToRead - got, off + static_cast<off_t>(got))
                         : ::read(f->fd, buf + got, nNumberOfBytesToRead - got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      // Bytes that arrived before the error are in the buffer already, so their count is reported
      // along with the failure.
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(got);
      SetLastError(fsmap::ErrorFromErrno(errno, f->host_path));
      return FALSE;
    }
    if (k == 0) break;
    got += static_cast<size_t>(k);
  }
  // A synchronous handle read at an explicit offset leaves the file position after the data.
  if (off >= 0) ::lseek(f->fd, off + static_cast<off_t>(got), SEEK_SET);
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(got);
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto f = FileForTransfer(hFile, lpBuffer, nNumberOfBytesToWrite, true);
  if (!f) return FALSE;
  const off_t off = TransferOffset(lpOverlapped);
  size_t done = 0;
  bool ok = WriteAll(f->fd, static_cast<const BYTE*>(lpBuffer), nNumberOfBytesToWrite, off, &done);
  // Saved at once, because the lseek below can overwrite errno. The value has meaning only when ok
  // is false.
  int err = errno;
  // After a partial failure the position follows the bytes that were written, not the bytes asked
  // for.
  if (off >= 0) ::lseek(f->fd, off + static_cast<off_t>(done), SEEK_SET);
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
  if (!ok) {
    SetLastError(fsmap::ErrorFromErrno(err, f->host_path));
    return FALSE;
  }
  return TRUE;
}

// Works out an absolute target and checks it before moving, so a refused distance leaves the
// position as it was. A base of -1, as from a FIFO that cannot seek, ends as
// ERROR_INVALID_FUNCTION.
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
  auto f = LookupFile(hFile);
  if (!f) return FALSE;
  off_t base = 0;
  if (dwMoveMethod == FILE_CURRENT) {
    base = ::lseek(f->fd, 0, SEEK_CUR);
  } else if (dwMoveMethod == FILE_END) {
    struct stat st {};
    base = ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
  } else if (dwMoveMethod != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (base < 0) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  LONGLONG dist = liDistanceToMove.QuadPart;
  // The distance is negated as an unsigned value, since negating the smallest 64-bit integer as
  // signed would overflow. From base 10, -10 reaches 0 and -11 is refused.
  if ((dist < 0 && -static_cast<unsigned long long>(dist) > static_cast<unsigned long long>(base))) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return FALSE;
  }
  // Compared by subtraction so that base + dist is never formed when it would overflow; base is
  // not negative here, so INT64_MAX - base cannot overflow either.
  if (dist > 0 && static_cast<unsigned long long>(dist) > static_cast<unsigned long long>(INT64_MAX - base)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t pos = ::lseek(f->fd, base + dist, SEEK_SET);
  if (pos < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = pos;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  LARGE_INTEGER dist{};
  // With a high part the low part is plain bits, without one it is a signed distance. A low part
  // of -1 means 4294967295 forward when the high part is 0, but one byte back when there is no
  // high part.
  if (lpDistanceToMoveHigh)
    dist.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                          static_cast<uint32_t>(lDistanceToMove));
  else
    dist.QuadPart = lDistanceToMove;
  LARGE_INTEGER pos{}, before{}, zero{};
  // The old position is needed just for the case without a high part, which may have to undo the
  // move below.
  if (!lpDistanceToMoveHigh && !SetFilePointerEx(hFile, zero, &before, FILE_CURRENT)) return INVALID_SET_FILE_POINTER;
  if (!SetFilePointerEx(hFile, dist, &pos, dwMoveMethod)) return INVALID_SET_FILE_POINTER;
  if (!lpDistanceToMoveHigh && pos.QuadPart > 0xFFFFFFFFll) {
    // Without a high part the new position must fit in 32 bits; the pointer stays where it was.
    SetFilePointerEx(hFile, before, nullptr, FILE_BEGIN);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = pos.u.HighPart;
  // A position whose low part equals the failure value is told apart by a cleared last error.
  if (pos.u.LowPart == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return pos.u.LowPart;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto f = LookupFile(hFile);
  if (!f) return FALSE;
  if (!lpFileSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, f->host_path));
    return FALSE;
  }
  // The size the host reports for a folder is its own bookkeeping, so folders answer 0.
  lpFileSize->QuadPart = f->is_dir ? 0 : st.st_size;
  return TRUE;
}

// Splits the size into halves: 5 GiB gives 0x40000000 with 1 in the high part. A size whose low
// half is 0xFFFFFFFF looks like the failure value, so the last error is cleared to tell them
// apart.
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size.u.HighPart);
  if (size.u.LowPart == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return size.u.LowPart;
}

DWORD WINAPI GetFileType(HANDLE hFile) {
  auto f = LookupFile(hFile);
  if (!f) return FILE_TYPE_UNKNOWN;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, f->host_path));
    return FILE_TYPE_UNKNOWN;
  }
  // FILE_TYPE_UNKNOWN is both a failure and a possible answer; a cleared last error marks the
  // answer.
  SetLastError(ERROR_SUCCESS);
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  auto f = LookupFile(hFile);
  if (!f) return FALSE;
  if (!lpFileInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, f->host_path));
    return FALSE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  info.dwFileAttributes = AttributesOf(st);
  // The inode change time stands in for the creation time, so it moves when the file's contents,
  // mode or links change.
  info.ftCreationTime = FileTimeOf(st.st_ctim);
  info.ftLastAccessTime = FileTimeOf(st.st_atim);
  info.ftLastWriteTime = FileTimeOf(st.st_mtim);
  const auto dev = static_cast<uint64_t>(st.st_dev);
  // Folds the device number into 32 bits: 0x100000803 becomes 0x803 ^ 1 = 0x802.
  // GetFileInformationByName folds it the same way, and the two must stay alike for their serial
  // numbers to match.
  info.dwVolumeSerialNumber = static_cast<DWORD>(dev ^ (dev >> 32));
  if (S_ISREG(st.st_mode)) {
    info.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    info.nFileSizeLow = static_cast<DWORD>(st.st_size);
  }
  info.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  // The inode number as two halves. Together with the volume serial it lets a caller see that two
  // handles lead to the same file.
  info.nFileIndexHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_ino) >> 32);
  info.nFileIndexLow = static_cast<DWORD>(st.st_ino);
  *lpFileInformation = info;
  return TRUE;
}

// Answers for a name without opening it, so share modes play no part. It looks with lstat, so a
// symbolic link is described itself and not the file it leads to.
BOOL WINAPI GetFileInformationByName(LPCWSTR FileName, FILE_INFO_BY_NAME_CLASS FileInformationClass,
                                     LPVOID FileInfoBuffer, ULONG FileInfoBufferSize) {
  if (FileInformationClass != FileStatBasicByNameInfo) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (!FileInfoBuffer || FileInfoBufferSize < sizeof(FILE_STAT_BASIC_INFORMATION)) {
    SetLastError(FileInfoBuffer ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The mapping's own look at the path serves when it found the name (its lstat); otherwise it is looked at here.
  struct stat st {};
  bool seen = false;
  auto host = MapArg(FileName, &st, &seen);
  if (!host) return FALSE;
  if (!seen && ::lstat(host->c_str(), &st) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, *host));
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode) && host->back() == '/') {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  auto filetime = [](const struct timespec& ts) {
    const FILETIME ft = FileTimeOf(ts);
    LARGE_INTEGER v{};
    v.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return v;
  };
  FILE_STAT_BASIC_INFORMATION info{};
  const auto ino = static_cast<uint64_t>(st.st_ino);
  const auto dev = static_cast<uint64_t>(st.st_dev);
  info.FileId.QuadPart = static_cast<LONGLONG>(ino);
  // The inode number fills the first 8 bytes of the identifier; the others stay zero from the
  // initialisation of info.
  std::memcpy(info.FileId128.Identifier, &ino, sizeof(ino));
  info.CreationTime = filetime(st.st_ctim);
  info.LastAccessTime = filetime(st.st_atim);
  info.LastWriteTime = filetime(st.st_mtim);
  info.ChangeTime = filetime(st.st_ctim);
  // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks make
  // 4096 bytes. A sparse file can show less here than in EndOfFile.
  info.AllocationSize.QuadPart = static_cast<LONGLONG>(st.st_blocks) * 512;
  info.EndOfFile.QuadPart = S_ISREG(st.st_mode) ? static_cast<LONGLONG>(st.st_size) : 0;
  // Links are picked out first because AttributesOf would call them devices.
  info.FileAttributes = S_ISLNK(st.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT : AttributesOf(st);
  info.ReparseTag = S_ISLNK(st.st_mode) ? IO_REPARSE_TAG_SYMLINK : 0;
  info.NumberOfLinks = static_cast<DWORD>(st.st_nlink);
  info.DeviceType = FILE_DEVICE_DISK;
  info.VolumeSerialNumber.QuadPart = static_cast<LONGLONG>(static_cast<DWORD>(dev ^ (dev >> 32)));
  // Copied bytewise, which asks nothing of the alignment of the caller's buffer.
  std::memcpy(FileInfoBuffer, &info, sizeof(info));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto f = LookupFile(hFile);
  if (!f) return FALSE;
  if (!f->can_write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::fsync(f->fd) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, f->host_path));
    return FALSE;
  }
  return TRUE;
}

// Makes the current position the new size. In a 100-byte file, position 40 cuts it to 40 bytes,
// and position 150 extends it with zeros.
BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto f = LookupFile(hFile);
  if (!f) return FALSE;
  if (!f->can_write || f->is_dir) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  struct stat st {};
  // Only shrinking is refused while views exist, since touching a mapped page past the new end
  // would raise SIGBUS. Growing takes no page away.
  if (pos >= 0 && ::fstat(f->fd, &st) == 0 && pos < st.st_size && FileHasLiveMapping(st.st_dev, st.st_ino)) {
    SetLastError(ERROR_USER_MAPPED_FILE);
    return FALSE;
  }
  // When lseek failed, the conditions above and here stop at pos, so errno is still the one lseek
  // set.
  if (pos < 0 || ::ftruncate(f->fd, pos) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, f->host_path));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  auto host = MapArg(lpFileName);
  if (!host) return FALSE;
  struct stat st {};
  // lstat, because unlink removes a link itself and not the file behind it; the checks must look
  // at the same object.
  if (::lstat(host->c_str(), &st) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, *host));
    return FALSE;
  }
  if (S_ISDIR(st.st_mode) || ReadOnlyMode(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    // The lock spans the check and the unlink, so no CreateFileW in this process can open the file
    // in between.
    std::lock_guard<std::mutex> lock(ShareLock());
    // Asks for delete access while sharing everything, so just an open that does not share
    // deletion can object. When every open shares it, the name goes at once and their descriptors
    // keep working on the file.
    if (ShareConflictLocked(st.st_dev, st.st_ino, false, false, true,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
    if (::unlink(host->c_str()) != 0) {
      SetLastError(fsmap::ErrorFromErrno(errno, *host));
      return FALSE;
    }
  }
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The temporary wide string lives until the full call has returned, so the pointer stays valid
  // throughout.
  return DeleteFileW(fsmap::AnsiToWide(lpFileName).c_str());
}

// Settles what the new name really leads to, checks sharing on both sides under the lock, then
// renames. Across file systems it falls back to copying and removing the source.
BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  auto src = MapArg(lpExistingFileName);
  if (!src) return FALSE;
  auto dst = MapArg(lpNewFileName);
  if (!dst) return FALSE;
  struct stat sst {};
  if (::lstat(src->c_str(), &sst) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, *src));
    return FALSE;
  }
  std::string target = *dst;
  struct stat dst_st {};
  bool dst_exists = ::lstat(target.c_str(), &dst_st) == 0;
  // A symbolic link at the new name is followed: the file it names is replaced and the link stays. A link to
  // nothing is not followed (and not replaced).
  if (dst_exists && S_ISLNK(dst_st.st_mode)) {
    char resolved[PATH_MAX];
    // stat refills dst_st with the file behind the link, so the later checks of type, read-only
    // mode and sharing judge the file that will be replaced.
    if (!::realpath(target.c_str(), resolved) || ::stat(resolved, &dst_st) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    target = resolved;
  }
  // A device, a FIFO or a socket is never replaced by a plain file.
  if (dst_exists && !S_ISREG(dst_st.st_mode) && !S_ISDIR(dst_st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (dst_exists && dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
    // The same file under another case: rename to the name as written.
    std::u16string_view w(lpNewFileName, fsmap::WLen(lpNewFileName));
    // Takes the last part of the name as the caller spelled it. If target ends in "x/report.txt"
    // and the new name in "x\Report.TXT", the rename goes to "x/Report.TXT".
    size_t cut = w.find_last_of(u"\\/");
    std::string leaf = fsmap::Utf16ToUtf8(cut == std::u16string_view::npos ? w : w.substr(cut + 1));
    size_t slash = target.rfind('/');
    target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + leaf;
    // Skips the replacement checks, so changing the case of a name needs no
    // MOVEFILE_REPLACE_EXISTING.
    dst_exists = false;
  }
  std::lock_guard<std::mutex> lock(ShareLock());
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (ShareConflictLocked(sst.st_dev, sst.st_ino, false, false, true, all)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (dst_exists) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(dst_st.st_mode) || S_ISDIR(sst.st_mode) || ReadOnlyMode(dst_st)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A new name in use gives ERROR_ACCESS_DENIED, while a source in use gives
    // ERROR_SHARING_VIOLATION above; callers can tell the two apart.
    if (ShareConflictLocked(dst_st.st_dev, dst_st.st_ino, false, false, true, all)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  if (::rename(src->c_str(), target.c_str()) == 0) return TRUE;
  // rename cannot cross file systems. The copy must succeed before the source is removed, and
  // folders are refused because CopyContents copies a single file.
  if (errno == EXDEV) {
    if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(sst.st_mode)) {
      SetLastError(ERROR_NOT_SAME_DEVICE);
      return FALSE;
    }
    DWORD err = 0;
    if (!CopyContents(*src, target, &err)) {
      SetLastError(err);
      return FALSE;
    }
    ::unlink(src->c_str());
    return TRUE;
  }
  // The source was found by lstat earlier, so ENOENT is put down to the target's path.
  SetLastError(fsmap::ErrorFromErrno(errno, errno == ENOENT ? target : *src));
  return FALSE;
}

BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  // Without MOVEFILE_REPLACE_EXISTING, an existing file at the new name fails with
  // ERROR_ALREADY_EXISTS, unless both names lead to the same file.
  return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  auto src = MapArg(lpExistingFileName);
  if (!src) return FALSE;
  auto dst = MapArg(lpNewFileName);
  if (!dst) return FALSE;
  struct stat sst {};
  if (::stat(src->c_str(), &sst) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, *src));
    return FALSE;
  }
  if (S_ISDIR(sst.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat dst_st {};
  bool dst_exists = ::stat(dst->c_str(), &dst_st) == 0;
  if (dst_exists && bFailIfExists) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  if (dst_exists && (S_ISDIR(dst_st.st_mode) || ReadOnlyMode(dst_st))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Caught before the copy, because opening the destination with O_TRUNC would empty the source.
  // Comparing device and inode also catches links to the same file.
  if (dst_exists && dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(ShareLock());
  // The source is checked as a reader that tolerates other readers, so an open writer blocks the
  // copy. The destination is checked as a writer that shares nothing, so any open with read, write
  // or delete access blocks it, whatever that open shares.
  if (ShareConflictLocked(sst.st_dev, sst.st_ino, true, false, false, FILE_SHARE_READ) ||
      (dst_exists && ShareConflictLocked(dst_st.st_dev, dst_st.st_ino, false, true, false, 0))) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  DWORD err = 0;
  if (!CopyContents(*src, *dst, &err)) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  auto host = MapArg(lpPathName);
  if (!host) return FALSE;
  FolderMode mode;
  if (!FolderModeFrom(lpSecurityAttributes, &mode)) return FALSE;
  // Made with at most the bits asked for (the umask may take some away), then set to them exactly on the
  // folder this call made, reached without following a link.
  if (::mkdir(host->c_str(), mode.given && mode.exact ? mode.bits : 0777) != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                 : (errno == ENOENT ? ERROR_PATH_NOT_FOUND : fsmap::ErrorFromErrno(errno, *host)));
    return FALSE;
  }
  // With no mode requested, the folder keeps 0777 less the umask.
  if (!mode.given) return TRUE;
  DWORD err = ERROR_SUCCESS;
  // O_PATH needs no permission on the folder itself, so this works even when the bits asked for
  // deny reading.
  int fd = ::open(host->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    err = fsmap::ErrorFromErrno(errno, *host);
  } else if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    err = ERROR_ACCESS_DENIED;  // the name no longer leads to the folder made here
  } else {
    // Exact bits replace the mode, others are added to it. Exact 0770 under umask 022 is made as
    // 0750 and then set to 0770; adding 0070 to a folder made as 0755 gives 0775.
    const mode_t want = mode.exact ? mode.bits : ((st.st_mode & 0777) | mode.bits);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Goes through the /proc name because fchmod refuses an O_PATH descriptor. The set-group-ID
    // and sticky bits are carried over, since chmod would otherwise clear them.
    if ((st.st_mode & 0777) != want && ::chmod(self.c_str(), want | (st.st_mode & (S_ISGID | S_ISVTX))) != 0)
      err = fsmap::ErrorFromErrno(errno, *host);
  }
  if (fd >= 0) ::close(fd);
  if (err != ERROR_SUCCESS) {
    // Undoes the mkdir so that a failed call leaves no folder with the wrong mode.
    // ERROR_ACCESS_DENIED is exempt because it also marks a name that now leads to something else,
    // which must not be removed.
    if (err != ERROR_ACCESS_DENIED) ::rmdir(host->c_str());
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  auto host = MapArg(lpPathName);
  if (!host) return FALSE;
  struct stat st {};
  // lstat, so a link to a folder is refused with ERROR_DIRECTORY instead of being taken for the
  // folder.
  if (::lstat(host->c_str(), &st) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, *host));
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (::rmdir(host->c_str()) != 0) {
    // POSIX lets rmdir report a folder with entries by either of these two codes.
    SetLastError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : fsmap::ErrorFromErrno(errno, *host));
    return FALSE;
  }
  return TRUE;
}

// Follows links, unlike GetFileInformationByName: a link answers with the attributes of its
// target, and a link to nothing fails like a missing file.
DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  auto host = MapArg(lpFileName);
  if (!host) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0) {
    SetLastError(fsmap::ErrorFromErrno(errno, *host));
    return INVALID_FILE_ATTRIBUTES;
  }
  // A trailing slash on something other than a folder is an invalid name.
  if (!S_ISDIR(st.st_mode) && host->back() == '/') {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(fsmap::AnsiToWide(lpFileName).c_str());
}
