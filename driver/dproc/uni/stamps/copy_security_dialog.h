// The Copy Security dialog (template 215) of the copy-security models: the copy-guard kind, the password of
// password copy, and two tab pages, the print items (213) and the text and pattern details (214).
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK CopySecurityDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopySecurityDetailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The characters the password edit takes as typed: the "CSE_Password" maximum (8 without a definition)
// within what the 73-byte area holds under the active cipher. A longer text that arrives otherwise (pasted,
// set) is kept to the definition's own length and refused at OK when the area cannot hold it.
int CopyPasswordLimit();
int CopyPasswordDefinitionLength();
