// The Settings page of the printer properties (templates 107, 157 and 208): the printer-wide switches of the
// DevOption and the buttons of the My Tab Setting and Custom Paper Setting dialogs; and the My Tab Setting
// dialog (template 861), which sets the four My Tab management flags.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "printer_records.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_PrnSettingsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The My Tab Setting dialog; its parameter is the Settings page's record.
INT_PTR CALLBACK MyTabSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The switches of the page, each with its check box, in the order leaving the page writes them.
struct SettingsSwitch {
  int controlId;
  int16_t DevOption::*field;
};
inline constexpr SettingsSwitch kSettingsSwitches[] = {
    {2266, &DevOption::EMFSpool},        {1106, &DevOption::DisplayConstMsg},  {1238, &DevOption::UseServerForm},
    {1864, &DevOption::FirstSheetAll},   {1863, &DevOption::HardSecurityMode}, {2189, &DevOption::bVerifyBeforePrint},
    {2190, &DevOption::bPopupAuthDialog}};
