// What a name refers to, asked of the path without opening it (GetFileInformationByName): missing from the SDK
// of this toolchain, declared in platform/shared/platform/file_info_by_name.h (FILE_ID_128 and
// IO_REPARSE_TAG_SYMLINK are the SDK's, winnt.h).
#pragma once

#include <windows.h>

#include "platform/file_info_by_name.h"
