// The authentication dialogs the Basics page opens, until the authentication part of this library provides
// them (basics_pending.cpp holds their stand-ins). The device refresh and the middle-server test are the
// device readers' (device_readers.h, device_conversation.h).
#pragma once

#include <platform/win32.h>

#include "printer_records.h"
#include "sheet_context.h"

// The User Setting dialog (template 131) and the Authentication/Department dialog (template 2171).
INT_PTR CALLBACK UserSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AuthenticationDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The middle-server login dialog; 1 when the user logged in.
int RunMiddleServerAuthDialog(HWND page, LPCPROPSHEETPAGEW sheet);
