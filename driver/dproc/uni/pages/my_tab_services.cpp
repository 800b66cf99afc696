// The My Tab services of the document pages and the My Tab right-click menu.
#include "my_tab_services.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "constraint_check.h"
#include "device_description.h"
#include "easyset_records.h"
#include "finish_page.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "normalizers.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "ui_dialog_tables.h"

namespace {

// Serves the document pages on behalf of My Tab. A source page records where its catalogue
// controls lie, and a right click is matched against those rectangles to find a control, then its
// group, then the menu. A chosen command edits the arrangement, which is stored, saved and flagged
// for a rebuild rather than rebuilt here. The remaining services send change and refusal notices
// to the window acting as the property page, and run constraints, normalisers and messages in a
// fixed order. The sheet's UI record is the shared state, and the menu and rectangle functions
// give up when it is missing.
constexpr int kMyTabMenu = 900;
constexpr UINT kMenuHelp = 901, kMenuLeft = 902, kMenuRight = 903, kMenuUp = 904, kMenuDown = 905, kMenuDelete = 906;
constexpr int kMyTabTemplate = 800;

MyTabState* StateOf(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui ? ui->pMyTabState : nullptr;
}

// The group (its id) of the available list that holds the control id, or 0.
int32_t FindGroupOf(const int32_t* list, int32_t id) {
  // Values of 0 and below are markers in the list, so they cannot be looked up: -1 closes a group,
  // -2 closes a page and 0 ends the list. In 10, 5, 6, -1, 7, -1, -2, 0 the page is 10, id 6
  // belongs to group 5 and id 7 to group 7.
  if (!list || id <= 0) return 0;
  const int n = kMyTabAvailableListSize;
  int i = 0;
  while (i < n && list[i] != 0) {
    ++i;  // the page's template id
    while (i < n && list[i] != -2 && list[i] != 0) {
      const int32_t group = list[i];
      // A group is named by its first id. This scan does not stop at -2, so the last group of a
      // page must be closed by its own -1 before the -2.
      while (i < n && list[i] != -1 && list[i] != 0) {
        if (list[i] == id) return group;
        ++i;
      }
      if (i < n && list[i] == -1) ++i;
    }
    if (i < n && list[i] == -2) ++i;
  }
  return 0;
}

// A menu text from MyTab_Right_Menu by keyword; null when absent or empty.
const WCHAR* MenuText(const char* keyword) {
  const DialogTextTable* t = FindDialogTextTable("MyTab_Right_Menu");
  if (!t) return nullptr;
  // The table ends at its count or at the first row with neither a control id nor a keyword,
  // whichever comes first. The comparison is bounded by the field size, so a keyword that fills
  // its field needs no terminator.
  for (size_t i = 0; i < t->count && (t->rows[i].nCtrlId[0] != 0 || t->rows[i].szKeyword[0]); ++i)
    if (std::strncmp(t->rows[i].szKeyword, keyword, sizeof(t->rows[i].szKeyword)) == 0)
      return t->rows[i].szText[0] ? t->rows[i].szText : nullptr;
  return nullptr;
}

// A missing or empty text leaves the menu resource's own wording in place. The item argument is a
// position or a command id depending on byPosition.
void SetMenuText(HMENU menu, UINT item, BOOL byPosition, const char* keyword) {
  const WCHAR* text = MenuText(keyword);
  if (!text) return;
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof(mi);
  mi.fMask = MIIM_STRING;
  mi.dwTypeData = const_cast<LPWSTR>(text);
  SetMenuItemInfoW(menu, item, byPosition, &mi);
}

// Applies a menu command to the arrangement; true when it changed.
bool ApplyMenuCommand(std::vector<int32_t>& a, int32_t group, UINT command) {
  // The arrangement holds the left column's groups, then -1, then the right column's groups. A
  // group standing before the -1 is therefore in the left column.
  const auto sep = std::find(a.begin(), a.end(), -1);
  const auto it = std::find(a.begin(), a.end(), group);
  const bool present = it != a.end();
  const bool inLeft = present && it < sep;
  switch (command) {
    case kMenuLeft:
      if (inLeft) return false;
      break;
    case kMenuRight:
      if (present && !inLeft) return false;
      break;
    case kMenuUp: {
      // A neighbour of 0 or below is the column separator or the end mark, so a group moves only
      // within its own column. In 5, 7, -1, 9, 0, Up turns 7 into the first group but is refused
      // for 9.
      if (!present || it == a.begin() || *(it - 1) <= 0) return false;
      std::iter_swap(it, it - 1);
      return true;
    }
    case kMenuDown: {
      if (!present || it + 1 == a.end() || *(it + 1) <= 0) return false;
      std::iter_swap(it, it + 1);
      return true;
    }
    case kMenuDelete:
      if (!present) return false;
      break;
    default:
      return false;
  }
  // Left and Right append to the end of the target column, and Delete stops after the erase.
  // Erasing shifts the elements and invalidates the iterators taken above, so the marker is
  // searched for again. Left on 9 in 5, 7, -1, 9, 0 gives 5, 7, 9, -1, 0.
  if (present) a.erase(it);
  if (command == kMenuLeft) a.insert(std::find(a.begin(), a.end(), -1), group);
  if (command == kMenuRight) a.insert(std::find(a.begin(), a.end(), 0), group);
  return true;
}

HWND g_refreshTooltip = nullptr;  // the tool-tip window RefreshPageSettings made last

}  // namespace

int IsMyTabShown(HWND window) {
  const SheetUiState* ui = GetSheetUiState(PageParamOfWindow(window));
  return ui && ui->bShowMyTab ? 1 : 0;
}

int IsMyTabActive(LPCPROPSHEETPAGEW sheet) {
  const MyTabState* s = StateOf(sheet);
  return s && s->dwSignature != 0 ? 1 : 0;
}

void RecordMyTabSourceRects(HWND page, LPCPROPSHEETPAGEW sheet, int32_t templateId) {
  if (!page || !IsMyTabShown(page) || IsMyTabActive(sheet)) return;
  const int row = FindDocumentPageRow(templateId);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (row < 0 || !ui) return;
  // The page's ids in the catalogue.
  std::vector<int32_t> ids;
  for (int i = 0; i < kMyTabCatalogueSize && MyTabCatalogue[i] != 0; ++i) {
    // A template id counts only at the start of a page entry, at index 0 or right after a -2, so a
    // control id with the same number is not taken for a page.
    if (MyTabCatalogue[i] != templateId || (i > 0 && MyTabCatalogue[i - 1] != -2)) continue;
    for (int k = i + 1; k < kMyTabCatalogueSize && MyTabCatalogue[k] != -2 && MyTabCatalogue[k] != 0; ++k)
      if (MyTabCatalogue[k] > 0 && IsMyTabItemAvailable(sheet, MyTabCatalogue[k])) ids.push_back(MyTabCatalogue[k]);
    break;
  }
  delete[] ui->pMyTabSourceRects[row];
  // The extra zeroed entry ends the list with control id 0. Recorded ids are above 0, so the end
  // mark cannot be confused with one of them.
  auto* list = new (std::nothrow) MyTabSourceRect[ids.size() + 1]();
  ui->pMyTabSourceRects[row] = list;
  if (!list) return;
  size_t n = 0;
  for (int32_t id : ids) {
    HWND control = GetDlgItem(page, id);
    RECT rc{};
    if (control) {
      // Rectangles are kept in the page's client coordinates, the system the click is converted to
      // in ShowMyTabContextMenu. A control absent from the page keeps an empty rectangle, which no
      // point can hit.
      GetWindowRect(control, &rc);
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rc), 2);
    }
    list[n].nControlId = id;
    list[n].rc = rc;
    ++n;
  }
}

void ReleaseMyTabSourceRects(HWND page, LPCPROPSHEETPAGEW sheet, int32_t templateId) {
  if (!page || !IsMyTabShown(page) || IsMyTabActive(sheet)) return;
  const int row = FindDocumentPageRow(templateId);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (row < 0 || !ui) return;
  delete[] ui->pMyTabSourceRects[row];
  ui->pMyTabSourceRects[row] = nullptr;
}

int ShowMyTabContextMenu(HWND page, int32_t templateId, HWND window, LPARAM point) {
  if (!IsMyTabShown(page)) return 0;
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  if (!StateOf(sheet)) {
    // My Tab was never shown: selecting it builds its lists; then this page comes back.
    HWND root = GetParent(page);
    if (SendMessageW(root, PSM_SETCURSELID, 0, kMyTabTemplate)) {
      const LRESULT index = SendMessageW(root, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0);
      SendMessageW(root, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
  }
  const int row = FindDocumentPageRow(templateId);
  if (row < 0) return 0;
  HWND control = window;
  const SheetUiState* ui = GetSheetUiState(sheet);
  if (ui && ui->pMyTabSourceRects[row] && point != -1) {
    // The signed casts keep negative screen coordinates, which occur on monitors left of or above
    // the primary one. Matching by rectangle is needed because a disabled control gets no mouse
    // input, and the message then names the page instead.
    POINT pt{static_cast<int16_t>(LOWORD(point)), static_cast<int16_t>(HIWORD(point))};
    ScreenToClient(page, &pt);
    for (const MyTabSourceRect* r = ui->pMyTabSourceRects[row]; r->nControlId; ++r) {
      if (PtInRect(&r->rc, pt)) {
        if (HWND hit = GetDlgItem(page, r->nControlId)) control = hit;
        break;
      }
    }
  }
  return ShowMyTabMenu(page, control, point);
}

int ShowMyTabMenu(HWND window, HWND control, LPARAM point) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(window);
  MyTabState* state = StateOf(sheet);
  if (!state || !state->pAvailableList || !IsMyTabEditAllowed(sheet)) return 0;
  // The group lookup needs a control id. A window without one, or an id outside the available
  // list, returns 0 so that the caller can still offer context help.
  const int32_t id = control ? GetDlgCtrlID(control) : 0;
  if (id == 0) return 0;
  const int32_t group = FindGroupOf(state->pAvailableList, id);
  if (group == 0) return 0;

  HMENU menu = LoadMenuW(GetDialogResourceModule(), MAKEINTRESOURCEW(kMyTabMenu));
  if (!menu) return 0;
  HMENU popup = GetSubMenu(menu, 0);
  UINT command = 0;
  if (popup) {
    // The two texts set by position come before the deletions, which would shift the positions.
    // For the same reason the separator at position 1 goes before the Help item above it.
    SetMenuText(popup, 0, TRUE, "MRM_Help");
    SetMenuText(popup, 2, TRUE, "MRM_MyTab");
    SetMenuText(popup, kMenuLeft, FALSE, "MRM_AddLeft");
    SetMenuText(popup, kMenuRight, FALSE, "MRM_AddRight");
    SetMenuText(popup, kMenuUp, FALSE, "MRM_Up");
    SetMenuText(popup, kMenuDown, FALSE, "MRM_Down");
    SetMenuText(popup, kMenuDelete, FALSE, "MRM_Delete");
    if (IsWindowsVistaOrLater()) {
      DeleteMenu(popup, 1, MF_BYPOSITION);  // the separator
      DeleteMenu(popup, kMenuHelp, MF_BYCOMMAND);
    }
    // Without a signature My Tab is not active, so the menu is open on a source page and offers
    // just the two column commands.
    if (state->dwSignature == 0) {
      DeleteMenu(popup, kMenuUp, MF_BYCOMMAND);
      DeleteMenu(popup, kMenuDown, MF_BYCOMMAND);
      DeleteMenu(popup, kMenuDelete, MF_BYCOMMAND);
    }
    POINT pt{static_cast<int16_t>(LOWORD(point)), static_cast<int16_t>(HIWORD(point))};
    if (point == -1) {
      RECT rc{};
      GetWindowRect(control, &rc);
      // A keyboard request opens the menu half the control's height in from its top left corner. A
      // control 200 wide and 20 high at (100, 50) gives (110, 60).
      pt.x = rc.left + (rc.bottom - rc.top) / 2;
      pt.y = rc.top + (rc.bottom - rc.top) / 2;
    }
    command = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD, pt.x, pt.y, 0, window, nullptr));
  }
  DestroyMenu(menu);
  // A dismissed menu still counts as handled, so the return value is 1 and no context help
  // follows.
  if (command == 0) return 1;
  if (command == kMenuHelp) {
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = id;
    info.hItemHandle = control;
    SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return 1;
  }
  std::vector<int32_t> arrangement = CurrentMyTabArrangement(state);
  if (!ApplyMenuCommand(arrangement, group, command)) return 1;
  SetMyTabArrangement(state, arrangement);
  SaveMyTabArrangement(sheet);
  // The clones are not touched here. The flag only records that they no longer match the
  // arrangement.
  state->dwFlags |= kMyTabRebuildPending;
  return 1;
}

LRESULT NotifyPageChanged(HWND page, LPCPROPSHEETPAGEW sheet) {
  const MyTabState* state = StateOf(sheet);
  // While My Tab hosts the page, the page's parent is the property page and the sheet is the root
  // window. Otherwise the parent is the sheet itself, and the page reports under its own handle.
  if (state && state->dwSignature == kMyTabSignature)
    return SendMessageW(GetAncestor(page, GA_ROOT), PSM_CHANGED, reinterpret_cast<WPARAM>(GetParent(page)), 0);
  return SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

void MarkPageInvalid(HWND page, LPCPROPSHEETPAGEW sheet, int, int) {
  // The property sheet reads the result from the property page's own window, which is the parent
  // while My Tab is active. The value 1 refuses the notification.
  SetWindowLongPtrW(IsMyTabActive(sheet) ? GetParent(page) : page, DWLP_MSGRESULT, 1);
}

void ClearStaplePunchMarks() {
  DeviceDescription* d = LibraryDeviceDescription();
  if (!d) return;
  for (OptionItemE* r = d->StapleList; r && r->szKeyword[0]; ++r) r->nDisabledMark = 0;
  for (OptionItemE* r = d->HolePunchList; r && r->szKeyword[0]; ++r) r->nDisabledMark = 0;
}

int EasySetRestoresPaperSize(LPCPROPSHEETPAGEW sheet) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  const EasySetList* list = ui ? ui->pEasySetList : nullptr;
  return list && list->current && list->current->header.restore[kRestorePaperSize] ? 1 : 0;
}

int RefreshPageSettings(HWND window, LPCPROPSHEETPAGEW sheet, int32_t hookId, int first, int second, int mask) {
  const MyTabState* state = StateOf(sheet);
  // Returns at once while a My Tab refresh is running, before any mark, tool tip or setting is
  // touched.
  if (state && (state->dwFlags & kMyTabRefreshRunning)) return 1;
  ClearStaplePunchMarks();
  CreateNoteTooltips(window);
  // One tool-tip window per refresher: the one made by the previous call goes.
  if (g_refreshTooltip && IsWindow(g_refreshTooltip)) DestroyWindow(g_refreshTooltip);
  g_refreshTooltip = CreateTooltipWindow(window);
  DoConstraints(0, window, g_refreshTooltip, 0, -1);
  if (first) UpdateMessageArea(window, sheet, hookId, 1);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  HWND parent = GetParent(window);
  // Reports one correction. The staple and punch corrections pass false, so they mark the preset
  // as modified only when it restores the paper size.
  auto changed = [&](bool easySetAlways) {
    SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0);
    if (easySetAlways || EasySetRestoresPaperSize(sheet)) MarkEasySetModified(window, dev);
  };
  // Each normaliser runs only if its mask bit is set, and reports only if it changed something. A
  // mask of 0x41 runs the N-up and staple position ones.
  if ((mask & kRefreshNupEmf) && FixSheetNupForEmfSpool(sheet)) changed(true);
  if ((mask & kRefreshBookletEmf) && FixSheetBookletForEmfSpool(sheet)) changed(true);
  if ((mask & kRefreshBindingEdge) && NormalizeSheetBindingEdge(sheet)) changed(true);
  if (dev) {
    if ((mask & kRefreshPageLayout) && NormalizePageLayout(dev)) changed(true);
    if ((mask & kRefreshBookletOrder) && NormalizeBookletOrder(dev)) changed(true);
    if ((mask & kRefreshLayoutMode) && NormalizeLayoutMode(dev)) changed(true);
  }
  if ((mask & kRefreshStaplePosition) && NormalizeSheetStaplePosition(sheet)) changed(false);
  if ((mask & kRefreshPunchPosition) && dev && NormalizePunchPosition(dev)) changed(false);
  // The second pass evaluates the constraints again on the corrected settings, before the marks
  // and the message area are updated from them.
  if (second) DoConstraints(0, window, g_refreshTooltip, 0, -1);
  UpdateStaplePunchMarks(window, sheet, 0);
  if (second) UpdateMessageArea(window, sheet, hookId, 1);
  return 1;
}
