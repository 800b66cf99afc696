// The child pages of the Colour Profile Management dialog. The profile page (template 126) shows the device's
// profiles that are not yet in the driver's list (Available Profiles) beside the driver's resident list of
// the tab's class; the driver profile page (template 2524, manager kind 4) shows the driver's list alone, for
// the RGB source and simulation classes. Both edit working copies of the lists and write them at the frame's
// OK (CPM_APPLY).
#pragma once

#include <platform/win32.h>

#include <cstdint>

inline constexpr int kAvailableProfileList = 1533;
inline constexpr int kDriverProfileList = 1538;
inline constexpr int kMaxDriverProfiles = 10;
inline constexpr int kProfileNameUnits = 40;

INT_PTR CALLBACK ColorProfilePageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DriverProfilePageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The profile class of a tab of the profile page for a manager kind: 0 RGB source, 1 simulation, 2
// destination, -1 none. Kind 2 offers RGB Color and Simulation, kind 3 RGB Color and Destination, every other
// kind all three.
int32_t ProfileClassOfTab(int32_t managerKind, int tab);
