// Platform layer: what a name refers to, asked of the path without opening it (GetFileInformationByName, in
// platform/file_info_by_name.h, which the Windows build shares), with the platform's records it builds on.
//
// Declared apart from files.h: only the description reader and the layer's own tests ask it.
#pragma once

#include "platform/files.h"
#include "platform/types.h"

struct FILE_ID_128 {
  BYTE Identifier[16];
};
#define IO_REPARSE_TAG_SYMLINK 0xA000000Cu

#include "platform/file_info_by_name.h"
