// The host printer driver's plug-in interfaces and the records they take, for the Windows build: the SDK's
// headers of the records they build on (windows.h, compstui.h, winddiui.h), then the project's declarations
// (platform/shared/platform/printer_plugins.h: what the SDK headers of this toolchain do not carry, including
// the graphics engine's records a rendering plug-in takes, since mingw-w64's winddi.h needs the kernel-mode
// headers ddrawint.h and d3dnthal.h, which it does not ship). Its size and offset checks hold the SDK's common
// property-sheet records to the same figures as the Linux build's stand-in.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <compstui.h>
#include <objbase.h>
#include <winddiui.h>

#include "platform/printer_plugins.h"

// The engine's palettes (gdi32 exports them to user-mode printer drivers; winddi.h would declare them).
extern "C" HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                              FLONG flBlue);
extern "C" BOOL APIENTRY EngDeletePalette(HPALETTE hpal);
