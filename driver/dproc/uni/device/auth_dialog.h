// The Authentication / Department Setting dialog (template 2171): public or recorded user, user name and
// password, department name and password, the authentication server button and Verify. It runs from the Basics
// page with the sheet as parameter, or at print start outside any sheet (Popup_UserAuthenticDlg) with a pop-up
// parameter block that stands in for the sheet. Also the pop-up state both print-time prompts allocate, the
// accessors over either parameter, and the password fields every authentication dialog shares.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "oemdev.h"
#include "print_start.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "sheet_context.h"

// ---- Pop-up state ----

// A zeroed block of the size of a SheetUiState whose PopupParamBlock is filled from args (four valid
// pointers, the state itself behind it); null when memory fails.
SheetUiState* AllocPopupState(const AuthPopupArgs* args);
// Wipes (it held credentials) and frees the state.
void FreePopupState(SheetUiState* state);
PopupParamBlock* PopupBlockOf(SheetUiState* state);

// ---- The dialogs' parameter: a page record or an accepted pop-up block ----

PopupParamBlock* AuthPopupBlock(LPARAM param);  // null in sheet mode
OEMDEV* AuthOemdev(LPARAM param);
DevOption* AuthDevOption(LPARAM param);
HANDLE AuthPrinter(LPARAM param);  // null without one
NVXCom* AuthNVXCom(LPARAM param);
SheetUiState* AuthState(LPARAM param);
LPCPROPSHEETPAGEW AuthSheet(LPARAM param);  // null in pop-up mode

// The authentication kind of the DevOption: 1 the device, 2 an authentication server, 3 the middle server (on a
// model that supports it), 0 none.
int GetUserAuthKind(const DevOption* devOption);
// Account track is on unless DevAccountTrack is DevAccountTrack_Dis.
bool IsAuthAccountTrackOn(const DevOption* devOption);
// The Verify button's condition: the NVXCom holds both cached answers of the device.
bool HasCachedDeviceAnswers(const NVXCom* com);

// Cancel of the authentication dialogs: the OEMDEV back from the copy its dialog took in the state's copy slot,
// and the dialog ended with IDCANCEL.
void CancelWithOEMDEVCopy(HWND dialog, LPARAM param);

// ---- Password fields ----

// The control's text in code page 1252, cut to maxBytes, encrypted into the area (zeroed first); an empty text
// stores length 0. A password the area cannot hold under the active cipher is refused: the message naming the
// limit is shown, the control focused, the area left as it was, and false returned.
bool StorePasswordFromControl(HWND dialog, int controlId, HANDLE printer, char* area, size_t areaSize,
                              int16_t* storedLen, size_t maxBytes);
// The stored password decrypted into the control (from code page 1252); the clear copies are wiped.
void ShowStoredPassword(HWND dialog, int controlId, HANDLE printer, const char* area, size_t areaSize,
                        int16_t storedLen);
// The control's text into a UTF-16 field of fieldUnits units (cleared first, at most fieldUnits - 1 characters).
void StoreTextFromControl(HWND dialog, int controlId, WCHAR* field, size_t fieldUnits);

// ---- The dialog ----

// 1 OK, 2 Cancel, 5 no pop-up state.
DRIVER_EXPORT int WINAPI Popup_UserAuthenticDlg(const AuthPopupArgs* args);
INT_PTR CALLBACK AuthenticationDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Which controls the dialog enables, by the kind, account track, the user type and the description switches.
struct AuthControlStates {
  bool radios;       // 1871, 1872
  bool user;         // 1873, 1874, 2173, 2028
  bool serverShown;  // 2174 shown (and enabled if visible)
  bool department;   // 1876, 1870, 2176, 2029
  bool verify;       // 2177 enabled (when shown)
  bool verifyShown;
};
AuthControlStates ComputeAuthControlStates(int kind, bool accountTrack, uint8_t userType, bool serverSwitch,
                                           bool verifySwitch, bool cachedAnswers);
// The per-user AuthType written when the dialog opens: kind 0 -> 1, 1 -> 3, 2 -> 2, 3 -> 0.
uint8_t AuthTypeOfKind(int kind);
