// The platform API of the driver libraries in the Windows build: the SDK's own headers, plus headers of ours for
// what this toolchain's SDK headers do not carry (plugin_interfaces.h: the host driver's plug-in interfaces and
// records; snmp_entry_points.h: the SNMP manager entry points as pointer types), and the Windows forms of the few
// helpers of the platform layer the driver calls (the typed formatter, the process-wide shared objects, the
// crypto primitives). Driver code includes this one header, as in the Linux build, where it is the stand-in
// layer's (platform/include/platform/win32.h).
#pragma once

// windows.h first (after the sockets, which must come before it): the other SDK headers rely on its types.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <commdlg.h>
#include <compstui.h>
#include <htmlhelp.h>
#include <ktmw32.h>
#include <nb30.h>
#include <objbase.h>
#include <sddl.h>
#include <setupapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <strsafe.h>
#include <winddiui.h>
#include <wininet.h>
#include <winspool.h>

#include <string>
#include <string_view>

// The signed coordinates of a mouse message (windowsx.h has them among macros that would rename driver functions).
#ifndef GET_X_LPARAM
#define GET_X_LPARAM(lp) static_cast<int>(static_cast<short>(LOWORD(lp)))
#define GET_Y_LPARAM(lp) static_cast<int>(static_cast<short>(HIWORD(lp)))
#endif

// Exports of the driver libraries: by their plain names, C linkage.
#define DRIVER_EXPORT extern "C" __declspec(dllexport)

// UTF-16 literal: L"..." here, u"..." in the Linux build.
#define WSTR_(s) L##s
#define WSTR(s) WSTR_(s)

#include "platform/crypto.h"
#include "platform/plugin_interfaces.h"
#include "platform/snmp_entry_points.h"
#include "platform/strings.h"
#include "platform/wide_string.h"
