// The "Wait..." window shown while a sheet or dialog waits for a device: a topmost tool window with an
// animation, run on a thread of its own because the caller talks to the device and pumps no messages.
#pragma once

#include <platform/win32.h>

#include <cstdint>

class WaitWindow {
 public:
  virtual ~WaitWindow();

  uint32_t tag = 0;        // "VQWD" while the object is alive; the window thread runs while it is intact
  WCHAR* title = nullptr;  // the printer's name
  WCHAR* text = nullptr;   // MessageStr 543
  uint32_t animationId = 0;
  HWND owner = nullptr;
  HANDLE thread = nullptr;
  HANDLE started = nullptr;
  HANDLE stop = nullptr;
  int32_t showCount = 0;
  HWND animation = nullptr;
  HWND dialog = nullptr;  // the window itself while the thread runs
};

inline constexpr uint32_t kWaitWindowTag = 0x44575156;  // "VQWD" in memory order
inline constexpr int kWaitWindowTemplate = 211;
inline constexpr int kWaitWindowAnimationSlot = 3166;
inline constexpr int kWaitWindowTextId = 3167;
inline constexpr int kWaitWindowAnimationId = 12345;
inline constexpr uint32_t kWaitWindowClip = 11141;
inline constexpr int kWaitWindowMessage = 543;

void InitWaitWindow(WaitWindow* window, HANDLE printer);
// The first show starts the window thread and returns once the window is up; later shows only count.
void ShowWaitWindow(WaitWindow* window, HWND owner);
// The last hide stops the thread and waits for its end; an owner given to the show comes back to the front.
void HideWaitWindow(WaitWindow* window);
// Takes a shown window down whatever its count, then frees the texts.
void DestroyWaitWindow(WaitWindow* window);

// For tests: how many passes the window thread's loop made since it started (one per wake-up).
long WaitWindowLoopPasses();
