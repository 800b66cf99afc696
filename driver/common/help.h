// Help for the pages and dialogs: the sheet's Help button (a topic for the whole page), the question-mark
// button or F1 on a control, and a right click on a control all go through ShowDriverHelp, which picks the
// help file beside this library and the help engine by the version of Windows.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

// Help topics of the pages as a whole.
inline constexpr DWORD kHelpContextMyTab = 200;
inline constexpr DWORD kHelpContextBasics = 1000;
inline constexpr DWORD kHelpContextLayout = 2000;
inline constexpr DWORD kHelpContextCoverPage = 3000;
inline constexpr DWORD kHelpContextOverlay = 4000;
inline constexpr DWORD kHelpContextQuality = 6000;
inline constexpr DWORD kHelpContextConfigure = 7000;
inline constexpr DWORD kHelpContextSettings = 8000;
inline constexpr DWORD kHelpContextVersion = 9000;
inline constexpr DWORD kHelpContextOther = 9200;
inline constexpr DWORD kHelpContextFinish = 12000;
inline constexpr DWORD kHelpContextInitialize = 13000;

// A help-id array holds pairs {control id, context id} and ends with control id 0; context id 0xFFFFFFFF
// means that the control has no topic.
inline constexpr DWORD kNoHelpTopic = 0xFFFFFFFF;

// Help for window: on Windows Vista and later only HELP_CONTEXT (and HH_HELP_CONTEXT) shows anything, the
// topic `data` of TRAXQEL_.CHM through HTML Help; earlier systems pass command and data to WinHelpW with
// TRAXQEL_.HLP, unless the mouse of the current message lies on the window's title bar. The result is
// not used by callers.
BOOL ShowDriverHelp(HWND window, UINT command, ULONG_PTR data);

// WM_HELP (the control under F1) and WM_CONTEXTMENU (the control clicked) of a dialog with its help-id
// array; true when the message was one of the two.
bool ShowHelpTableMessage(UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpMap);

// At WM_CONTEXTMENU: 1 when the click went to one of the listed controls (ids ending with the first that is
// not positive); a click that went to the dialog itself (over a disabled control) counts when the
// message's screen position lies inside a listed control.
int IsHelpOnListedControl(HWND dialog, HWND window, LPARAM mousePosition, const int32_t* controls);

// The help file's path: modulePath with its file name (after the last "\" or "/") replaced by TRAXQEL_.CHM
// (chm) or TRAXQEL_.HLP, the name cut so that the whole path stays within 259 characters. out holds
// MAX_PATH units.
void BuildHelpPath(const WCHAR* modulePath, bool chm, WCHAR* out);
