// The user-interface library (TRAXQELU) as the plug-in's sheets and events use it: loaded from the
// plug-in's folder and its device-access exports bound by name into process-wide pointers.
#pragma once

#include <platform/win32.h>

#include "sheet_context.h"

struct UiLibraryExports {
  NVXCom* (*NVXCom_Create)() = nullptr;
  int (*NVXCom_Delete)(NVXCom*) = nullptr;
  int (*Bidi_PrnterEvent_Initialize)(HANDLE, LPCWSTR, NVXCom*, OEMDEV*, DevOption*) = nullptr;
  int (*Bidi_DocumentPropertySheets_Init)(HANDLE, LPCWSTR, NVXCom*, DevOption*, SheetUiState*, OEMDEV*) = nullptr;
  int (*Bidi_DevicePropertySheets_Init)(HANDLE, LPCWSTR, NVXCom*, DevOption*, SheetUiState*, OEMDEV*, int*, int*,
                                        int*) = nullptr;
  FARPROC Bidi_DocumentEvent_CreateDC = nullptr;  // bound, never called
  FARPROC Bidi_PrintStart_GetAuthCapability = nullptr;
  FARPROC Bidi_PrintStart_VerifyAndEncryptKey = nullptr;
  FARPROC Bidi_PrintStart_GetEncryptionKey = nullptr;
  FARPROC Bidi_PrintStart_IsCommunicate = nullptr;
};

// The bound pointers (all null before the first binding).
UiLibraryExports& UiLibrary();
// TRAXQELU loaded from the plug-in's folder; null when it is missing.
HMODULE LoadUiLibrary();
// Binds every export by name; a missing export leaves its pointer null. A null module clears them all.
void BindUiLibraryExports(HMODULE uiLibrary);
