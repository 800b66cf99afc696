// The Initialize page (template 161): user authentication, account track and e-mail notification of a job,
// the four-digit account number, and three sub-dialogs for the details: Attestation Setting (158), Department
// Setting (160) and Email Setting (159). The UI plug-in does not add the page to its sheets; the procedure is
// exported like the other document pages' procedures.
#pragma once

#include <platform/win32.h>

#include <cstdint>

DRIVER_EXPORT INT_PTR WINAPI Prc_DocInitializeProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

INT_PTR CALLBACK AttestationDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DepartmentDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EmailSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// An account number the page may leave with: empty, or four digits from "0002" to "9999".
bool IsAccountNumberValid(const WCHAR* text);
// The account number check of the page: the edit's text (at most 4 characters) into the OEMDEV; in full mode an
// invalid number is reported (message box) and false returned. Quiet mode only stores.
bool CheckAccountNumber(HWND page, bool full);
// An e-mail address the Email Setting dialog accepts: empty, not representable in the ANSI code page, or with
// exactly one at sign that is neither its first nor its last byte (double-byte pairs stepped over).
bool IsEmailAddressValid(const WCHAR* address);
