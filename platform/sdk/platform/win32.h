// The platform API of the driver libraries in the Windows build: the SDK's own headers, plus one header of
// ours (plugin_interfaces.h) for the host driver's plug-in interfaces and records that this toolchain's SDK
// headers do not carry. Driver code includes this one header, as in the Linux build, where it is the
// stand-in layer's (platform/include/platform/win32.h).
#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>
#include <string_view>

// Exports of the driver libraries: by their plain names, C linkage.
#define DRIVER_EXPORT extern "C" __declspec(dllexport)

// UTF-16 literal: L"..." here, u"..." in the Linux build.
#define WSTR_(s) L##s
#define WSTR(s) WSTR_(s)

// Strings of WCHAR (wchar_t here, char16_t in the Linux build).
using WString = std::basic_string<WCHAR>;
using WStringView = std::basic_string_view<WCHAR>;
