// Image lists as state: what was added, in order. GDI draws them (ImageList_Draw) from this record.
#pragma once

#include <memory>
#include <vector>

#include "platform/controls.h"

namespace platform::win {

struct ImageListImage {
  HBITMAP bitmap = nullptr;  // the list's own copy of the bitmap the image came from
  HBITMAP mask = nullptr;
  int index = 0;         // which cx-wide slice of that bitmap
  HICON icon = nullptr;  // or the list's own copy of the icon it came from
  COLORREF maskColor = CLR_NONE;
  std::shared_ptr<void> copies;  // deletes the copies when the last image cut from them goes
};

struct ImageList {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  int grow = 0;
  COLORREF background = CLR_NONE;
  std::vector<ImageListImage> images;
};

// The live image list behind a handle, or nullptr.
PLATFORM_API ImageList* ImageListOf(HIMAGELIST himl);
PLATFORM_API size_t LiveImageListCount();

}  // namespace platform::win
