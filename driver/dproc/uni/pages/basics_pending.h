// The authentication dialogs and services the Basics page opens, until the authentication part of this
// library provides them (basics_pending.cpp holds their stand-ins).
#pragma once

#include <platform/win32.h>

#include "printer_records.h"
#include "sheet_context.h"

// The User Setting dialog (template 131) and the Authentication/Department dialog (template 2171).
INT_PTR CALLBACK UserSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AuthenticationDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Reads the device's current authentication settings into the sheet.
void RefreshDeviceAuthSettings(HWND page, LPCPROPSHEETPAGEW sheet);
// The device authenticates users through an intermediate server.
int IsInterimServerAuth(const DevOption* devOption);
// The middle-server login dialog; 1 when the user logged in.
int RunMiddleServerAuthDialog(HWND page, LPCPROPSHEETPAGEW sheet);
