// The hourglass shown while a page works: nested showings put the first cursor back once.
#pragma once

#include <platform/win32.h>

#include <cstdint>

struct WaitCursor {
  int32_t nCount;       // how often it is shown
  HCURSOR hPrevious;    // the cursor before the first showing
  HCURSOR hWaitCursor;  // the system's IDC_WAIT cursor
};

// Count 0, no previous cursor, the system's wait cursor.
void InitWaitCursor(WaitCursor* object);
// Shows the wait cursor; the first showing keeps the cursor it replaces. A count that would pass the largest
// int32 starts again at 0 with the previous cursor set back.
void ShowWaitCursor(WaitCursor* object);
// Puts the previous cursor back when the wait cursor was shown.
void RestoreWaitCursor(WaitCursor* object);

// The same as a scope: constructed and destroyed with the block.
class ScopedWaitCursor {
 public:
  ScopedWaitCursor() {
    InitWaitCursor(&cursor_);
    ShowWaitCursor(&cursor_);
  }
  ~ScopedWaitCursor() { RestoreWaitCursor(&cursor_); }
  ScopedWaitCursor(const ScopedWaitCursor&) = delete;
  ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

 private:
  WaitCursor cursor_;
};
