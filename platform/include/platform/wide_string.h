// Platform layer: the one alias driver code uses for strings of WCHAR.
//
// std::u16string here, where WCHAR is char16_t; std::wstring in the Windows build, where WCHAR is wchar_t
// (platform/sdk/platform/win32.h). Driver code never names std::u16string or char16_t.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

using WString = std::basic_string<WCHAR>;
using WStringView = std::basic_string_view<WCHAR>;
