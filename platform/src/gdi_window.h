// Window DCs and the pictures of top-level windows (shared by painting and PNG writing).
#pragma once

#include "gdi_internal.h"

namespace platform::gdi {

// True when the window layer is linked in.
bool HaveWindows();
// The top-level window whose picture a window draws into.
HWND RootOf(HWND hwnd);
// That window's picture (created or resized to its window rectangle).
std::shared_ptr<Bitmap> BackingOf(HWND root);
// Where a window's client (or whole window) area lies in its root's picture, and the part of
// it that is visible through its ancestors.
bool WindowPlacement(HWND hwnd, bool client, POINT& origin, RECT& bounds);
// A DC on a window (NULL: the screen).
HDC WindowDc(HWND hwnd, bool client, bool paint);

}  // namespace platform::gdi
