// The platform layer's debug-output header in the Windows build: the SDK's own (OutputDebugStringW, windows.h).
#pragma once

#include <windows.h>
