// The one alias driver code uses for strings of WCHAR: std::u16string in the Linux build, where WCHAR is
// char16_t; std::wstring in the Windows build, where WCHAR is wchar_t. Driver code never names std::u16string,
// std::wstring or char16_t.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

using WString = std::basic_string<WCHAR>;
using WStringView = std::basic_string_view<WCHAR>;
