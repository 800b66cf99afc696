// The User Setting dialog (template 131) of the Basics page: the user's account name, the automatic or custom
// job name, and the job password that output methods such as secure printing send, with Hide Password. The
// page opens it from "User Setting..." and, for an output method that needs a password while none is set, with
// the job-name part locked (PageFlags bit 0x08; 0x10 locks the password part too).
#pragma once

#include <platform/win32.h>

#include <cstdint>

inline constexpr int32_t kUserSettingLockJobName = 0x08;
inline constexpr int32_t kUserSettingLockAll = 0x10;

// 1: the OEMDEV holds the new values; 2: it was restored.
INT_PTR CALLBACK UserSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Which parts of the dialog take input, by the sheet's lock bits, whether the password edit was enabled after
// the opening check, and the job-name mode.
struct UserSettingStates {
  bool jobNamePart;   // 1413, 1414, 1416
  bool jobNameEdit;   // 1417
  bool passwordPart;  // 1420, 2027, 1422, 1418
};
UserSettingStates ComputeUserSettingStates(int32_t pageFlags, bool passwordEnabledAtOpen, uint8_t jobNameMode);
