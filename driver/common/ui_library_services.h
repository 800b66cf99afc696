// The user-interface library's services that the device-dependent library's dialogs bind by name when they
// open (the library loaded from GetUiLibraryPath): one type per export, the same as its declaration in the
// user-interface library.
#pragma once

#include <platform/win32.h>

#include "disp_strings.h"

// MyDialogBox(dialog library, parent, template, procedure, parameter) -> EndDialog value or -1.
using MyDialogBoxFn = INT_PTR(WINAPI*)(HINSTANCE instance, HWND parent, int templateId, DLGPROC dialogProc,
                                       LPARAM param);
// DoConstraints(checkOnly, page, tooltip, control id, selected device option) -> 100, 101, 199 or 0.
using DoConstraintsFn = int(WINAPI*)(int checkOnly, HWND page, HWND tooltip, UINT controlId, int selectedDeviceOption);
using DispHintControlFn = int(WINAPI*)(HWND page, LPCPROPSHEETPAGEW pageParam, int dialogId);
using CreateToolWndFn = HWND(WINAPI*)(HWND page);
using StoreStopIconRectExpFn = void(WINAPI*)(HWND page);
using ReqDrawStopInfoIconExpFn = int(WINAPI*)(HWND page, int markControlId, const DRAWITEMSTRUCT* drawItem);
using ReplaceDlgDispStringFn = int(WINAPI*)(HWND dialog, const DlgDispStringRow* table);
using ReplaceDlgDispStringCmnItemFn = int(WINAPI*)(HWND dialog, const DlgDispStringRow* table);
using GetImgResInstFn = HINSTANCE(WINAPI*)();
// IsInstalledDLManager() -> 0 when the download manager program is not installed.
using IsInstalledDLManagerFn = int(WINAPI*)();
