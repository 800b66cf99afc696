// List view state, readable by the automation library.
#pragma once

#include <vector>

#include "control_internal.h"

namespace platform::win {

struct LvItem {
  std::vector<std::u16string> texts;  // by column: [0] is the item's own text
  std::vector<bool> callback;         // the text is asked for with LVN_GETDISPINFOW
  int image = 0;
  LPARAM lParam = 0;
  UINT state = 0;
  int indent = 0;
};

struct LvColumn {
  std::u16string text;
  int width = 0;
  int fmt = LVCFMT_LEFT;
  int subItem = 0;
  int image = -1;
  int minWidth = 0;
};

struct PLATFORM_API ListViewState : ControlState {
  std::vector<LvItem> items;
  std::vector<LvColumn> columns;
  DWORD exStyle = 0;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  HWND header = nullptr;
  int top = 0;
  int selectionMark = -1;
  int hot = -1;
  UINT callbackMask = 0;
  COLORREF bkColor = 0x00FFFFFF;
  COLORREF textColor = 0;
  COLORREF textBkColor = 0x00FFFFFF;
  std::string Describe() const override;
};

PLATFORM_API ListViewState* ListViewStateOf(HWND h);

}  // namespace platform::win
