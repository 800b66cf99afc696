// The platform layer's error header in the Windows build: the SDK's own error codes and last-error functions.
#pragma once

#include <windows.h>
