// The one alias driver code uses for strings of WCHAR: std::wstring here, where WCHAR is wchar_t
// (std::u16string in the Linux build, platform/include/platform/wide_string.h).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

using WString = std::basic_string<WCHAR>;
using WStringView = std::basic_string_view<WCHAR>;
