// The platform layer's own string helpers in the Windows build (the formatter and the multibyte cut helpers,
// platform/shared/platform/string_helpers.h); the rest of what the Linux build's platform/strings.h declares is
// the SDK's.
#pragma once

#include <windows.h>

#include "platform/string_helpers.h"
