// Read-only file mappings: one image per unchanged file per process, shared by every view of it.
//
// Each library of a process maps the same few files (the driver's descriptions) once or several times while
// it starts. Reading them copies every byte into fresh memory and touches each of its pages; a view of a
// shared image costs nothing after the first, as long as the file is unchanged. An image is named by the
// file's device and inode with its size and change times, so a changed or replaced file never reaches the
// views of its old image.
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "files_internal.h"
#include "kernel_object.h"
#include "platform/errors.h"
#include "platform/file_mapping.h"
#include "platform/files.h"
#include "platform/strings.h"

namespace platform::files {
namespace {

constexpr uint64_t kViewAlignment = 64 * 1024;
// Images kept mapped after their last view, at most this many and this many bytes together.
constexpr size_t kIdleImages = 8;
constexpr uint64_t kIdleBytes = 64ull * 1024 * 1024;
// A file up to this size is mapped with its pages present (MAP_POPULATE): its readers touch most of it, and a
// fault maps at most 64 KB around the page touched, so a description file read at scattered places costs one
// fault per 64 KB block it spans; present from the start, it costs the mapping call alone. Larger files are
// left to fault in what is read of them.
constexpr uint64_t kPopulatedUpTo = 1024 * 1024;

struct Image {
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  void* base = nullptr;
  size_t users = 0;      // live mapping objects and views
  uint64_t lastUse = 0;  // order of the last mapping, to drop the oldest idle image first
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct Images {
  std::mutex lock;
  std::vector<std::unique_ptr<Image>> all;
  std::map<const void*, std::pair<Image*, size_t>> views;  // start address -> image, number of views there
  uint64_t clock = 0;
};

Images& TheImages() {
  static Images* images = new Images();  // never torn down: views may outlive static destruction
  return *images;
}

// Unmaps idle images that are stale (another image of the same file is newer) or beyond the idle bounds,
// oldest first. Caller holds the lock.
void TrimLocked(Images& im) {
  auto stale = [&](const Image& img) {
    for (const auto& other : im.all)
      if (other.get() != &img && other->dev == img.dev && other->ino == img.ino && other->lastUse > img.lastUse)
        return true;
    return false;
  };
  for (;;) {
    size_t idle = 0;
    uint64_t idleBytes = 0;
    Image* victim = nullptr;
    for (const auto& img : im.all) {
      if (img->users) continue;
      ++idle;
      idleBytes += img->size;
      if (stale(*img)) {
        victim = img.get();
        break;
      }
      if (!victim || img->lastUse < victim->lastUse) victim = img.get();
    }
    if (!victim || (idle <= kIdleImages && idleBytes <= kIdleBytes && !stale(*victim))) return;
    ::munmap(victim->base, static_cast<size_t>(victim->size));
    im.all.erase(std::find_if(im.all.begin(), im.all.end(), [&](const auto& p) { return p.get() == victim; }));
  }
}

void ReleaseImage(Image* img) {
  Images& im = TheImages();
  std::lock_guard<std::mutex> lock(im.lock);
  if (img->users) --img->users;
  TrimLocked(im);
}

struct MappingObject : KernelObject {
  MappingObject() : KernelObject(KernelKind::Other) {}
  ~MappingObject() override {
    if (image) ReleaseImage(image);
  }
  Image* image = nullptr;
  uint64_t size = 0;  // bytes a view may reach
};

// The mapping object behind a handle, or null (objects of kind Other are of several types).
std::shared_ptr<MappingObject> LookupMapping(HANDLE h) {
  return std::dynamic_pointer_cast<MappingObject>(LookupKernelObject(h));
}

}  // namespace

bool FileHasLiveMapping(dev_t dev, ino_t ino) {
  Images& im = TheImages();
  std::lock_guard<std::mutex> lock(im.lock);
  for (const auto& img : im.all)
    if (img->users && img->dev == dev && img->ino == ino) return true;
  return false;
}

}  // namespace platform::files

using namespace platform;
using namespace platform::files;

HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (hFile == INVALID_HANDLE_VALUE || lpFileMappingAttributes || lpName || flProtect != PAGE_READONLY) {
    // Memory without a file, named or shared mappings and writable ones are not offered by this layer.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  auto f = LookupKernel<FileObject>(hFile, KernelKind::File);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  struct stat st {};
  if (!f->can_read || f->is_dir || ::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  const uint64_t wanted = (uint64_t(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if (wanted > fileSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (fileSize == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  if (fileSize > SIZE_MAX / 2) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto obj = std::make_shared<MappingObject>();
  obj->size = wanted ? wanted : fileSize;
  {
    Images& im = TheImages();
    std::lock_guard<std::mutex> lock(im.lock);
    Image* found = nullptr;
    for (const auto& img : im.all)
      if (img->dev == st.st_dev && img->ino == st.st_ino && img->size == fileSize && SameTime(img->mtime, st.st_mtim) &&
          SameTime(img->ctime, st.st_ctim))
        found = img.get();
    if (!found) {
      const int flags = MAP_SHARED | (fileSize <= kPopulatedUpTo ? MAP_POPULATE : 0);
      void* base = ::mmap(nullptr, static_cast<size_t>(fileSize), PROT_READ, flags, f->fd, 0);
      if (base == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
        return nullptr;
      }
      auto img = std::make_unique<Image>();
      img->dev = st.st_dev;
      img->ino = st.st_ino;
      img->size = fileSize;
      img->mtime = st.st_mtim;
      img->ctime = st.st_ctim;
      img->base = base;
      found = img.get();
      im.all.push_back(std::move(img));
    }
    found->lastUse = ++im.clock;
    ++found->users;
    obj->image = found;
    TrimLocked(im);  // an older image of the same file, now stale, goes when idle
  }
  HANDLE h = RegisterKernelObject(std::move(obj));
  SetLastError(ERROR_SUCCESS);
  return h;
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  auto m = LookupMapping(hFileMappingObject);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (dwDesiredAccess & (FILE_MAP_COPY | FILE_MAP_EXECUTE)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if ((dwDesiredAccess & FILE_MAP_WRITE) || !(dwDesiredAccess & FILE_MAP_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (uint64_t(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % kViewAlignment != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= m->size || uint64_t(dwNumberOfBytesToMap) > m->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  Images& im = TheImages();
  std::lock_guard<std::mutex> lock(im.lock);
  Image* img = m->image;
  void* at = static_cast<uint8_t*>(img->base) + offset;
  auto& entry = im.views[at];
  entry.first = img;
  ++entry.second;
  ++img->users;
  SetLastError(ERROR_SUCCESS);
  return at;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  Images& im = TheImages();
  Image* img = nullptr;
  {
    std::lock_guard<std::mutex> lock(im.lock);
    auto it = im.views.find(lpBaseAddress);
    if (it == im.views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    img = it->second.first;
    if (--it->second.second == 0) im.views.erase(it);
  }
  ReleaseImage(img);
  return TRUE;
}
