// Helpers shared by the string, code-page and formatting sources of the layer.
#pragma once

#include "platform/types.h"

namespace platform {

// Unicode simple case mapping and classes of one UTF-16 unit (surrogates map to themselves).
WCHAR ToUpperChar(WCHAR c);
WCHAR ToLowerChar(WCHAR c);
bool IsAlphaChar(WCHAR c);
bool IsDigitChar(WCHAR c);
WCHAR AsciiLower(WCHAR c);

}  // namespace platform
