// Checks of an overlay form file's header, shared by the embedding in print jobs and the tools that register
// form files, so that a file is refused for the same reason everywhere.
#include "form_file.h"

#include <cstring>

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
  if (headerSize) *headerSize = size;
  return nullptr;
}
