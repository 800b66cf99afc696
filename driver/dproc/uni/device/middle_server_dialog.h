// The middle-server login dialog: "Public user", one group of controls per question of the cached middle-server
// setting, Verify, OK and CANCEL. It is asked at print start outside any sheet (Popup_MiddleServerAuthenticDlg)
// and from the Basics page's authentication button. OK writes the answers to InterimUITmp for the next login
// and sets the user type in the OEMDEV; CANCEL leaves everything as it was.
#pragma once

#include <platform/win32.h>

#include "middle_server_template.h"
#include "option_rows.h"
#include "print_start.h"

// 1 OK, 2 cancelled or not shown, 5 no pop-up state.
DRIVER_EXPORT int WINAPI Popup_MiddleServerAuthenticDlg(const AuthPopupArgs* args);

// sheet: the page record of the sheet, or null outside a sheet (popupState is then the pop-up state).
// 1 when the user ended the dialog with OK, else 2.
int RunMiddleServerAuthDialog(LPCPROPSHEETPAGEW sheet, HWND parent, OEMDEV* oemdev, DevOption* devOption,
                              HANDLE printer, NVXCom* com, SheetUiState* popupState);
// The same for the Basics page: its sheet's OEMDEV, DevOption, printer and NVXCom.
int RunMiddleServerAuthDialog(HWND page, LPCPROPSHEETPAGEW sheet);

// The rows of section InterimSSC: the blank entry of a list question (InterimSSCNone), then the end row.
OptionItem* InterimSscTable();

INT_PTR CALLBACK MiddleServerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The question controls' enabling: state 2 hides a question; 4 and a public user disable it.
void ApplyInterimItemStates(HWND dialog, const InterimDialogContext* context, bool publicUser);
void UpdateInterimButtons(HWND dialog, const InterimDialogContext* context);
// The answer pass over the questions: check mode (store false) reports the first failure (focus and warning)
// and writes nothing; store mode rebuilds the answers record and sets the user type. 1 when passed.
int CollectInterimAnswers(HWND dialog, InterimDialogContext* context, bool store);
// The warning of a failed question: MessageStr 432, and the question's caption in brackets when one is named.
void ShowInterimInputWarning(HWND dialog, const WCHAR* caption);
