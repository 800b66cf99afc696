// The UI plug-in module (TRAXQELC): its process-wide state, start-up and shutdown, and the loading of
// its sibling libraries from its own folder.
#pragma once

#include <platform/win32.h>

#include "device_description.h"
#include "paper_lookups.h"
#include "printer_records.h"

struct UiPluginModule {
  HMODULE hInstance = nullptr;         // the plug-in's own module
  HMODULE hDlgResource = nullptr;      // TRAXQELS, kept from attach to detach (My Tab icon)
  DeviceDescription* desc = nullptr;   // null while TRAXQELD.VDF could not be read
  CRITICAL_SECTION deviceQueryLock{};  // held around the document sheet's device query
  bool lockCreated = false;
  LONG liveObjects = 0;  // live OemUiPlugin objects
  LONG serverLocks = 0;  // IClassFactory::LockServer count
};

// The module's state (one per loaded plug-in image).
UiPluginModule& UiModule();

// Process attach: keeps the module handle, loads TRAXQELS beside the module, reads the description file
// and creates the device-query lock. Never fails. The common controls are registered by the first window
// of the plug-in (RegisterCommonControls), not here: a print opens none.
BOOL UiPluginProcessAttach(HMODULE self);
// Registers the common control classes the plug-in's pages and dialogs use; once per process, before the
// plug-in creates its first window.
void RegisterCommonControls();
// Process detach: frees TRAXQELS, the description and its lists and deletes the lock.
void UiPluginProcessDetach();

// Reads TRAXQELD.VDF at the given path: company name, device description, the default OEMDEV with the
// user's country paper and measurement units, the default DevOption and device-option list, the
// encryption settings; the authentication messages are read from the same open file at their first reader
// (ReadWaitingAuthMessages). A missing file leaves every table absent; 1 when the description was built.
int LoadUiPluginVdf(LPCWSTR vdfPath);
// Reads the authentication messages still waiting for the last load's file, once; the plug-in's readers of
// those messages ask first. Safe from several threads.
void ReadWaitingAuthMessages();
// Frees what LoadUiPluginVdf built.
void FreeUiPluginVdf();

// The description of this module (null when absent).
inline DeviceDescription* UiDesc() { return UiModule().desc; }

// The full path of fileName in the plug-in's folder (drive and folder of its own path); FALSE when it
// does not fit.
BOOL BuildPluginSiblingPath(LPCWSTR fileName, WCHAR* out, size_t cch);
// Loads a library of the package from the plug-in's folder; null when it is missing.
HMODULE LoadPluginSibling(LPCWSTR fileName);
