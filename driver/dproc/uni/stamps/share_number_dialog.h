// The Share Number dialog (template 183): the first share (distribution) number a job prints and whether it
// shows with eight digits. The sheet's ShareNumberTarget chooses the fields: 1 dwStartNumber and bDigit,
// anything else dwHFE_StartNumber and bHFE_Digit.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

INT_PTR CALLBACK ShareNumberDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The number as printed: eight digits with digit flag 0, else as many as it needs.
void FormatShareNumber(uint32_t number, uint32_t digitFlag, WCHAR* out, size_t cch);
