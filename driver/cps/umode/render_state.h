// Library-wide state of the rendering plug-in: built once when the library is attached, read-only
// afterwards and shared by every device context of the process.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "printer_records.h"

// The module handle of this library (set at attach; null before).
HMODULE RenderModule();
void SetRenderModule(HMODULE module);

// The library's device description. Never null after LoadRenderPluginVdf: without a readable
// TRAXQELD.VDF the built-in defaults serve, so every operation has a description to read.
DeviceDescription* RenderDeviceDescription();
// The installed-options list of section DeviceOption (null when the section is missing).
const DeviceOptionItem* RenderDeviceOptionList();
// The default input-paper id; -1 until the attach loader found one.
int32_t RenderDefaultInPaperId();

// Live IPrintOemPS2 objects and the factory lock count (interlocked).
LONG* RenderLiveObjectCount();
LONG* RenderFactoryLockCount();

// Drive and folder of this library + fileName into out (cch units); FALSE when it does not fit.
BOOL BuildRenderSiblingPath(LPCWSTR fileName, WCHAR* out, size_t cch);

// The attach loader of the device description: TRAXQELD.VDF from folderPath (ending in a separator),
// the default input paper, the default OEMDEV, the device options, the tray media defaults and the
// load-time tables. TRAXQELU.DLL is looked for in the same folder.
void LoadRenderPluginVdfFrom(LPCWSTR folderPath);
// The same from this library's own folder.
void LoadRenderPluginVdf();
// Frees what the loaders built (command tables, description, device options, colour-setting table).
void UnloadRenderPlugin();
