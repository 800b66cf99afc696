// The platform layer's file-mapping header in the Windows build: the SDK's own (windows.h).
#pragma once

#include <windows.h>
