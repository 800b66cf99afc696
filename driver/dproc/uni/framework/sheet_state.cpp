// Values kept by the pages' dialogs for the constraint engine.
#include "sheet_state.h"

int32_t nCustomPaperSel = -1;
int32_t PaperSettingDialogMode = 0;

LRESULT GetRememberedListItemData(HWND dialog) {
  HWND list = dialog ? GetDlgItem(dialog, kCustomPaperListId) : nullptr;
  if (!list || nCustomPaperSel == -1) return 0;
  LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(nCustomPaperSel), 0);
  // An index the list does not hold answers LB_ERR, which is no entry.
  return data == LB_ERR ? 0 : data;
}
