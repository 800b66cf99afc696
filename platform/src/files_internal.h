// File objects behind file handles, shared by the file, folder and find code.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "kernel_object.h"
#include "platform/types.h"

namespace platform::files {

struct FileObject : KernelObject {
  FileObject() : KernelObject(KernelKind::File) {}
  ~FileObject() override;
  int fd = -1;
  bool can_read = false;
  bool can_write = false;
  bool can_delete = false;
  bool is_dir = false;
  bool delete_on_close = false;
  DWORD share = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string host_path;
};

// True when opening host_path with the given access (read, write, delete) and share mode would collide with
// a handle this process holds open.
bool ShareConflict(const std::string& host_path, bool r, bool w, bool d, DWORD share);

// True while a file mapping object or a view of the file lives in this process (the file may not shrink then).
bool FileHasLiveMapping(dev_t dev, ino_t ino);

// File attributes (FILE_ATTRIBUTE_*) and times of a host file.
DWORD AttributesOf(const struct stat& st);
FILETIME FileTimeOf(const struct timespec& ts);

// Copies the bytes (and permission bits) of src to dst, replacing dst; *err gets the Win32 error on failure.
bool CopyContents(const std::string& src, const std::string& dst, DWORD* err);

// The permission bits a new folder gets from CreateDirectoryW's security attributes (rule in files.h).
struct FolderMode {
  bool given = false;  // false: the process default
  bool exact = false;  // true: exactly `bits`; false: the default plus `bits`
  mode_t bits = 0;
};
// False with the last error set when the descriptor cannot be read or not be expressed as bits.
bool FolderModeFrom(const SECURITY_ATTRIBUTES* sa, FolderMode* out);

}  // namespace platform::files
