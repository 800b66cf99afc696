// Pictures of windows and bitmaps for tests and tools: what a person would see, as PNG files.
#pragma once

#include <platform/win32.h>

#include <filesystem>

namespace automation {

// Paints the window with its children (the whole top-level tree is repainted first) and writes
// the window's rectangle as PNG. False (with the last error set) when it cannot.
bool SaveWindowPicture(HWND window, const std::filesystem::path& png);
// Writes a bitmap as PNG.
bool SaveBitmapPicture(HBITMAP bitmap, const std::filesystem::path& png);

}  // namespace automation
