// Helpers shared by the window core and the built-in controls (not for other areas).
#pragma once

#include <mutex>
#include <string>

#include "platform/controls.h"
#include "platform/strings.h"
#include "window_internal.h"

namespace platform::win {

// The lock around the window table, classes, timers and queues (never held while a procedure runs).
PLATFORM_API std::recursive_mutex& TableLock();

// Thread id as GetCurrentThreadId answers it.
PLATFORM_API DWORD CurrentThreadId();

// Case-insensitive (ASCII) comparison of UTF-16 strings, as class names and list searches use.
PLATFORM_API bool EqualNoCase(const std::u16string& a, const std::u16string& b);
PLATFORM_API bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix);
PLATFORM_API int CompareNoCase(const std::u16string& a, const std::u16string& b);

// Copies text into a caller's buffer of cch characters (terminated, cut to fit); returns the characters
// copied without the terminator.
PLATFORM_API int CopyOut(const std::u16string& text, LPWSTR buffer, int cch);
// The string behind a caller's pointer (nullptr gives "").
PLATFORM_API std::u16string FromPtr(LPCWSTR s);

// ANSI (code page 1252) <-> UTF-16 for the A forms.
PLATFORM_API std::u16string AnsiToWide(const char* s);
PLATFORM_API std::string WideToAnsi(const std::u16string& s);
inline std::string ToUtf8(const std::u16string& s) { return WideToUtf8(s); }
// Copies ANSI text into a buffer of cch bytes, whole characters only, terminated; returns the bytes copied.
PLATFORM_API int CopyAnsiOut(const std::string& text, char* buffer, int cch);

// First shown row of a list of count rows that shows rows of them at a time, after a WM_VSCROLL (by line, page,
// thumb or to an end) or a WM_MOUSEWHEEL (three rows a notch) from top; always within 0 .. count - rows.
int TopAfterVScroll(WPARAM wParam, int top, int rows, int count);
int TopAfterWheel(WPARAM wParam, int top, int rows, int count);

// Built-in window procedures.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK AnimateProc(HWND, UINT, WPARAM, LPARAM);

// Control pictures are drawn by GDI when it is there: a DC for the window (nullptr without GDI).
HDC ControlDC(HWND hwnd);
void ReleaseControlDC(HWND hwnd, HDC dc);

// Client size of a window (width, height).
PLATFORM_API SIZE ClientSize(HWND hwnd);

// Sends WM_CTLCOLOR* for a control to its parent and returns the brush the parent answered.
HBRUSH CtlColor(HWND ctl, UINT msg, HDC dc);

// Fixed metrics of the headless controls.
constexpr int kListItemHeight = 16;
constexpr int kListViewRowHeight = 17;
constexpr int kListViewHeaderHeight = 24;
constexpr int kTabRowHeight = 21;

// The scroll bar record of a window's own bar (SB_HORZ/SB_VERT) or of a ScrollBar control (SB_CTL).
ScrollBarData* ScrollDataOf(Window& w, int bar);

// What a user does to a trackbar (TB_LINEUP ... TB_BOTTOM, TB_THUMBTRACK / TB_THUMBPOSITION with a
// target); the automation library drags with it.
PLATFORM_API void TrackbarUserMove(HWND trackbar, UINT code, int target);

// Moves a window into or out of the list of top-level windows (SetParent).
void RelinkTopLevel(HWND hwnd, bool topLevel);

// Loads a string resource with LoadStringW when the resource area is there; "" otherwise.
PLATFORM_API std::u16string LoadResourceString(HINSTANCE inst, UINT id);

}  // namespace platform::win
