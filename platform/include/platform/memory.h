// Platform layer: memory.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"

// Closes any kernel handle (file, event, thread, token, ...). Unknown handles: ERROR_INVALID_HANDLE.
PLATFORM_API BOOL WINAPI CloseHandle(HANDLE h);
