// Tooltip state: the tool records and settings, readable by tests through the automation library.
#pragma once

#include <vector>

#include "control_internal.h"

namespace platform::win {

struct ToolRecord {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::u16string text;    // own text
  UINT textId = 0;        // or a string resource of hinst
  bool callback = false;  // or asked for with TTN_GETDISPINFOW
  LPARAM lParam = 0;
};

struct PLATFORM_API TooltipState : ControlState {
  std::vector<ToolRecord> tools;
  bool active = true;
  int delayInitial = 500;
  int delayAutopop = 5000;
  int delayReshow = 100;
  int maxTipWidth = -1;
  bool trackActive = false;
  int current = -1;  // the tool being tracked
  POINT trackPos{0, 0};
  COLORREF background = 0xFFFFFFFF;
  COLORREF textColor = 0xFFFFFFFF;
  RECT margin{0, 0, 0, 0};
  std::string Describe() const override;
};

PLATFORM_API TooltipState* TooltipStateOf(HWND h);
// The text the tool would show now (own text, string resource, or TTN_GETDISPINFOW).
PLATFORM_API std::u16string ToolText(HWND tip, const ToolRecord& t);

}  // namespace platform::win
