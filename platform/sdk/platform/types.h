// The base types of the Windows build: the SDK's own (windows.h). The headers both builds share
// (platform/shared/platform/) include this for WCHAR, DWORD and the rest, as they include the stand-in's
// platform/include/platform/types.h in the Linux build.
#pragma once

#include <windows.h>

// The layer's own helpers (the formatter, GetFileInformationByName...) are compiled into each library that
// calls them: nothing to export.
#define PLATFORM_API
