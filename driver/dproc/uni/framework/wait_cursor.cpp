// The wait cursor.
#include "wait_cursor.h"

void InitWaitCursor(WaitCursor* object) {
  if (!object) return;
  object->nCount = 0;
  object->hPrevious = nullptr;
  object->hWaitCursor = LoadCursorW(nullptr, IDC_WAIT);
}

void ShowWaitCursor(WaitCursor* object) {
  if (!object) return;
  if (object->nCount == INT32_MAX) {
    SetCursor(object->hPrevious);
    object->nCount = 0;
    return;
  }
  HCURSOR replaced = SetCursor(object->hWaitCursor);
  // Only the first showing saves the replaced cursor; a nested one would save the wait cursor
  // itself.
  if (object->nCount == 0) object->hPrevious = replaced;
  ++object->nCount;
}

void RestoreWaitCursor(WaitCursor* object) {
  if (!object) return;
  if (object->nCount > 0) SetCursor(object->hPrevious);
  // One restore ends all nested showings, however high the count; a second restore then changes
  // nothing.
  object->nCount = 0;
}
