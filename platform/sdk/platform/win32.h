// The platform API of the driver libraries in the Windows build: the SDK's own headers, plus one header of
// ours (plugin_interfaces.h) for the host driver's plug-in interfaces and records that this toolchain's SDK
// headers do not carry, and the Windows forms of the few helpers of the platform layer the driver calls
// (the typed formatter, the process-wide shared objects, the crypto primitives). Driver code includes this
// one header, as in the Linux build, where it is the stand-in layer's (platform/include/platform/win32.h).
#pragma once

#include <commctrl.h>
#include <commdlg.h>
#include <compstui.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <strsafe.h>
#include <winddiui.h>
#include <windows.h>
#include <winspool.h>

#include <string>
#include <string_view>

// Exports of the driver libraries: by their plain names, C linkage.
#define DRIVER_EXPORT extern "C" __declspec(dllexport)

// UTF-16 literal: L"..." here, u"..." in the Linux build.
#define WSTR_(s) L##s
#define WSTR(s) WSTR_(s)

#include "platform/crypto.h"
#include "platform/plugin_interfaces.h"
#include "platform/strings.h"
#include "platform/wide_string.h"
