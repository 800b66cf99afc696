// The platform layer's window-events header in the Windows build: the SDK's own (SetWinEventHook, winuser.h).
#pragma once

#include <windows.h>
