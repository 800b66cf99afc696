// The duplicate tests of the overlay form and colour profile management dialogs: a typed name must not make
// an entry equal to another one (same name and same column 2, without regard to case).
#include "dialog_utils.h"

namespace {

constexpr int kItemTextUnits = MAX_PATH;  // list-view and edit texts are read up to this buffer

struct EntryControls {
  int listId;   // the list whose selected entry is being named
  int otherId;  // the other list of the dialog
  int editId;   // the typed name
};
constexpr EntryControls kOverlayFormControls{1568, 1563, 1572};
constexpr EntryControls kProfileControls{1538, 1533, 1543};

bool SameEntry(HWND list, int item, const WCHAR* name, const WCHAR* column2) {
  WCHAR itemName[kItemTextUnits] = {}, itemColumn2[kItemTextUnits] = {};
  ListView_GetItemText(list, item, 0, itemName, kItemTextUnits);
  ListView_GetItemText(list, item, 2, itemColumn2, kItemTextUnits);
  return lstrcmpiW(itemName, name) == 0 && lstrcmpiW(itemColumn2, column2) == 0;
}

int IsEntryUnique(HWND dialog, const EntryControls& ids) {
  HWND list = GetDlgItem(dialog, ids.listId);
  if (!list) return 1;
  int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  if (selected < 0) return 1;
  WCHAR name[kItemTextUnits] = {}, column2[kItemTextUnits] = {};
  GetDlgItemTextW(dialog, ids.editId, name, kItemTextUnits);
  ListView_GetItemText(list, selected, 2, column2, kItemTextUnits);
  int count = ListView_GetItemCount(list);
  for (int i = 0; i < count; ++i)
    if (i != selected && SameEntry(list, i, name, column2)) return 0;
  if (HWND other = GetDlgItem(dialog, ids.otherId)) {
    int otherCount = ListView_GetItemCount(other);
    for (int i = 0; i < otherCount; ++i)
      if (SameEntry(other, i, name, column2)) return 0;
  }
  return 1;
}

}  // namespace

int IsOverlayFormEntryUnique(HWND dialog) { return IsEntryUnique(dialog, kOverlayFormControls); }

int IsProfileEntryUnique(HWND dialog) { return IsEntryUnique(dialog, kProfileControls); }
