// The list box state, shared by ListBox and the combo box's dropped "ComboLBox" list.
#pragma once

#include <vector>

#include "control_internal.h"

namespace platform::win {

struct LbItem {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;  // multiple-selection list boxes
  UINT height = kListItemHeight;
};

struct PLATFORM_API ListBoxState : ControlState {
  std::vector<LbItem> items;
  int cur = -1;  // selection of a single-selection list
  int caret = -1;
  int anchor = -1;
  int top = 0;
  UINT itemHeight = kListItemHeight;
  int horizontalExtent = 0;
  std::vector<int> tabStops;
  bool ownerDraw = false;
  bool ownerDrawVariable = false;
  bool hasStrings = true;
  bool multi = false;
  HWND combo = nullptr;  // set for the list a combo box drops
  // The parent at creation: a list box sends its owner-draw and notification messages there even after
  // SetParent has moved it into another window, as on the platform.
  HWND creationParent = nullptr;
  std::string Describe() const override;
};

ListBoxState* ListStateOf(HWND list);

}  // namespace platform::win
