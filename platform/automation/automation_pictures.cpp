// Pictures of windows and bitmaps: thin wrappers over the platform layer's PNG writers.
#include "automation/pictures.h"

namespace automation {

bool SaveWindowPicture(HWND window, const std::filesystem::path& png) {
  return PlatformSaveWindowPng(window, png.string().c_str()) != FALSE;
}

bool SaveBitmapPicture(HBITMAP bitmap, const std::filesystem::path& png) {
  return PlatformSaveBitmapPng(bitmap, png.string().c_str()) != FALSE;
}

}  // namespace automation
