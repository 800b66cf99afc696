// Platform layer: debug output.
//
// OutputDebugString text goes to an in-process sink that tests read, and to stderr (UTF-8) when the
// environment variable TN47_DEBUG_STDERR is set to anything but "" or "0".
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/types.h"

PLATFORM_API void WINAPI OutputDebugStringW(LPCWSTR text);
// The text is read in the ANSI code page.
PLATFORM_API void WINAPI OutputDebugStringA(LPCSTR text);
// No debugger is ever attached here.
PLATFORM_API BOOL WINAPI IsDebuggerPresent();

namespace platform {

// For tests: while capture is on, every OutputDebugString text is appended to the sink (at most 1 MiB of text
// is kept; older text is dropped first). Turning capture on or off clears the sink.
PLATFORM_API void SetDebugCapture(bool on);
// The captured text so far, each call's text as it was given (no separators added).
PLATFORM_API std::u16string CapturedDebugText();
PLATFORM_API void ClearCapturedDebugText();

}  // namespace platform
