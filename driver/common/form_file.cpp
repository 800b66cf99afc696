// Checks of an overlay form file's header, shared by the embedding in print jobs and the tools that register
// form files, so that a file is refused for the same reason everywhere.
#include "form_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

const char* FormFileHeaderFault(const FormFileHeader& first96, uint64_t fileSize, uint16_t* headerSize) {
  if (headerSize) *headerSize = 0;
  if (fileSize < kFormFileHeaderSizeV1) return "the file is shorter than a form file header";
  if (std::memcmp(first96.szMagic, kFormFileMagic, sizeof(kFormFileMagic)) != 0)
    return "the file does not start with the form file mark QLV2";
  uint16_t size = 0;
  if (first96.wVersion == kFormFileVersion1 && first96.wHeaderSize == kFormFileHeaderSizeV1)
    size = kFormFileHeaderSizeV1;
  else if (first96.wVersion == kFormFileVersion2 && first96.wHeaderSize == kFormFileHeaderSizeV2)
    size = kFormFileHeaderSizeV2;
  else
    return "the header's version and size are neither 1 with 96 bytes nor 2 with 224 bytes";
  if (fileSize < size) return "the file is shorter than its header";
  if (fileSize > kFormFileMaxBytes) return "the file is larger than 16 MB, the most a form file may hold";
  if (headerSize) *headerSize = size;
  return nullptr;
}

const char* FormFileBodyFault(HANDLE file, uint64_t bodySize, uint64_t* kept) {
  static constexpr char kUel[] = "\x1b%-12345X";
  constexpr size_t kUelLength = sizeof(kUel) - 1;
  constexpr size_t kMarkerLength = sizeof(kFormFirstPageEnd) - 1;
  // Bytes kept from one block to the next, so that a text split between blocks is found whole.
  constexpr size_t kCarry = (kUelLength > kMarkerLength ? kUelLength : kMarkerLength) - 1;
  constexpr DWORD kBlock = 64 * 1024;
  *kept = bodySize;
  std::vector<char> buffer(kCarry + kBlock);
  size_t held = 0;      // bytes at the buffer's start carried from the last block
  uint64_t heldAt = 0;  // body offset of buffer[0]
  uint64_t remaining = bodySize;
  while (remaining > 0) {
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(remaining, kBlock));
    DWORD got = 0;
    if (!ReadFile(file, buffer.data() + held, want, &got, nullptr) || got == 0)
      return "the form file could not be read to its end";
    remaining -= got;
    const size_t size = held + got;
    const char* begin = buffer.data();
    const char* end = begin + size;
    const char* marker =
        std::search(begin + (heldAt == 0 ? 1 : 0), end, kFormFirstPageEnd, kFormFirstPageEnd + kMarkerLength);
    if (std::search(begin, marker, kUel, kUel + kUelLength) != marker)
      return "the form holds a universal exit of the printer language (ESC%-12345X), which would end the job's "
             "PostScript there";
    if (marker != end) {
      *kept = heldAt + static_cast<uint64_t>(marker - begin);
      return nullptr;
    }
    const size_t keep = std::min(size, kCarry);
    std::memmove(buffer.data(), end - keep, keep);
    heldAt += size - keep;
    held = keep;
  }
  return nullptr;
}
