// The My Tab page, its child dialog and the waiting dialog.
#include "mytab_page.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "basics_page.h"
#include "common_messages.h"
#include "device_library_binding.h"
#include "finish_page.h"
#include "help.h"
#include "host_updaters.h"
#include "inter_sheet_lists.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "mytab_clones.h"
#include "mytab_sources.h"
#include "other_page.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "quality_page.h"
#include "shared_utils.h"
#include "sheet_hooks.h"
#include "stamp_page.h"
#include "ui_dialog_tables.h"
#include "wmk_info.h"

namespace {

// Hosts a scrolling child dialog on a property page and runs other pages' procedures on controls
// cloned into that child. DocumentPageSkeleton calls the handlers of the page; notifications and
// the default button go on to Prc_DocMyTabChildProc and from there to ForwardToSourcePages, which
// calls the source pages with the child as their window. Page and child share the sheet's
// MyTabState: child handle, scroll values, signature and flags. A rebuild keeps the child window
// and sends it WM_DESTROY and WM_INITDIALOG, with kMyTabRebuildPending set so that the state
// survives, and with the sheet's lists saved before and restored after.
constexpr int32_t kHook = 100;
constexpr int kEdit = 811, kScrollBar = 836, kPlaceholder = 1878, kDefault = 1032, kSummary = 1123, kPreview = 1235,
              kGuideMore = 813, kGuideNoMore = 814, kStopIcon = 815, kAfter = 1069;
constexpr int kChildTemplate = 802, kWaitingTemplate = 840, kEditTemplate = 820;
constexpr int kMyTabIcon = 920, kMyTabCustomIcon = 927;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// The most rows SaveLists copies of the shared, the private and the order list; the last figure
// equals the sum of the other two, 30 + 20.
constexpr uint32_t kSharedWmkMost = 30, kPrivateWmkMost = 20, kWmkOrderMost = 50;

// Pairs of control id and help id, ended by a pair of zeros, on which ShowMyTabItemHelp stops. One
// map serves both the page and the edit dialog; the clones in the child have a map of their own in
// MyTabTemplateCopies.
const DWORD kHelpMap[] = {1199, kNoHelp, 1235, kNoHelp, 1123, kNoHelp, 1131, 9570,  1132, 9570, 1133, 9580,
                          1134, 9590,    1069, kNoHelp, 811,  201,     821,  211,   822,  211,  843,  220,
                          827,  212,     828,  213,     844,  221,     823,  214,   824,  214,  845,  214,
                          825,  215,     826,  215,     846,  215,     830,  216,   831,  217,  838,  218,
                          829,  219,     1074, kNoHelp, 1032, 9510,    1130, 11000, 1201, 9520, 0,    0};
// The controls of the page that are disabled when the document settings may not be changed. This
// is done at set-up and again at each activation.
const int kReadOnlyControls[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 811, 1032};

// Created by InitMyTabPage and handed to DrawSettingSummary at each drawing of the summary. There
// is one for the whole module, so the page set up last provides it.
HWND g_tooltip = nullptr;

MyTabState* StateOf(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui ? ui->pMyTabState : nullptr;
}
LPCPROPSHEETPAGEW SheetOf(HWND window) { return PageParamOfWindow(window); }
HWND PageOfChild(HWND child) { return GetParent(child); }

}  // namespace

// ---- Buttons with an icon ----

// A push button's frame (pushed while selected), the 16 x 16 icon `inset` pixels in from the left,
// vertically centred, and the caption centred in the rest; a focus rectangle inset by 3 when focused.
static void DrawIconButtonFace(HDC dc, RECT rc, HWND button, int iconId, int inset, bool pushed, bool focused,
                               bool hidePrefix) {
  // BF_MIDDLE also fills the inside, which wipes the former face, so the icon and the caption need
  // no erasing of their own. `rc` stays as it was, because BF_ADJUST is not given.
  DrawEdge(dc, &rc, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
  HICON icon =
      iconId
          ? static_cast<HICON>(LoadImageW(GetDialogResourceModule(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 16, 16, 0))
          : nullptr;
  int textLeft = rc.left;
  if (icon) {
    // In a button 24 pixels high the icon starts (24 - 16) / 2 = 4 pixels below the top.
    DrawIconEx(dc, rc.left + inset, rc.top + (rc.bottom - rc.top - 16) / 2, icon, 16, 16, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    textLeft = rc.left + inset + 16;
  }
  WCHAR caption[128] = {};
  GetWindowTextW(button, caption, 128);
  // The caption is centred in what the icon leaves over, or in the whole button when there is no
  // icon or it could not be loaded.
  RECT text{textLeft, rc.top, rc.right, rc.bottom};
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | (hidePrefix ? DT_HIDEPREFIX : 0));
  if (focused) {
    RECT f = rc;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

void DrawIconPushButton(const DRAWITEMSTRUCT* item, int iconId) {
  if (item->CtlType != ODT_BUTTON) return;
  DrawIconButtonFace(item->hDC, item->rcItem, item->hwndItem, iconId, 3, (item->itemState & ODS_SELECTED) != 0,
                     (item->itemState & ODS_FOCUS) != 0, false);
}

// NM_CUSTOMDRAW of a themed button at its prepaint stage: the icon 5 pixels in, the caption beside it.
bool DrawCustomIconButton(const NMHDR* header, LPARAM lParam, int iconId) {
  const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(lParam);
  // At the other drawing stages the caller gets false and leaves the notification to the default
  // handling.
  if (draw->dwDrawStage != CDDS_PREPAINT) return false;
  // The window's UI state tells whether focus rectangles and the underlined access keys are hidden
  // at present, as they may be until the keyboard is used. The owner-drawn variant above shows
  // both regardless.
  const LRESULT ui = SendMessageW(header->hwndFrom, WM_QUERYUISTATE, 0, 0);
  DrawIconButtonFace(draw->hdc, draw->rc, header->hwndFrom, iconId, 5, (draw->uItemState & CDIS_SELECTED) != 0,
                     (draw->uItemState & CDIS_FOCUS) != 0 && !(ui & UISF_HIDEFOCUS), (ui & UISF_HIDEACCEL) != 0);
  return true;
}

namespace {

// ---- Scrolling ----

INT_PTR HandleMyTabScroll(HWND page, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  MyTabState* state = StateOf(sheet);
  if (!state) return 0;
  // The cases work out a wanted position without checking its range; ScrollMyTabChild clamps it.
  int pos = state->nScrollPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      pos -= 20;
      break;
    case SB_LINEDOWN:
      pos += 20;
      break;
    case SB_PAGEUP:
      pos -= state->nPageStep;
      break;
    case SB_PAGEDOWN:
      pos += state->nPageStep;
      break;
    case SB_THUMBTRACK:
      // The message carries the position in 16 bits, read here as a signed number.
      pos = static_cast<int16_t>(HIWORD(wParam));
      break;
    case SB_TOP:
      pos = 0;
      break;
    case SB_BOTTOM:
      // This lies beyond the last reachable position and is cut to nScrollMax - nScrollPage by the
      // clamp.
      pos = state->nScrollMax;
      break;
    // SB_THUMBPOSITION and SB_ENDSCROLL end up here; nothing is left to do for them, as the
    // tracking has already moved the child.
    default:
      return 0;
  }
  ScrollMyTabChild(page, sheet, pos);
  return 0;
}

// ---- Saving the sheet's lists around a rebuild ----

struct SavedLists {
  // Clones owned by this struct until RestoreLists either hands them to the sheet or frees them.
  // There is no destructor, so SaveLists has to be followed by RestoreLists.
  InterSheetList* perPage[10] = {};
  std::vector<uint8_t> shared, priv, order;
  uint32_t sharedCount = 0, privateCount = 0, orderCount = 0;
};

// Copies whole rows as bytes. A null list or a zero count gives an empty vector, which the callers
// treat as no list.
std::vector<uint8_t> CopyRows(const void* rows, uint32_t count, size_t rowSize) {
  if (!rows || count == 0) return {};
  const auto* p = static_cast<const uint8_t*>(rows);
  return std::vector<uint8_t>(p, p + count * rowSize);
}

// Replaces a list by the saved rows. The memory comes from LocalAlloc because these lists are
// released with LocalFree. The count is set last, so an empty save or a failed allocation leaves a
// null list with count 0 and not a count without rows.
template <class Row>
void PutRowsBack(Row*& list, uint32_t& count, const std::vector<uint8_t>& saved, uint32_t savedCount) {
  if (list) LocalFree(list);
  list = nullptr;
  count = 0;
  if (saved.empty()) return;
  list = static_cast<Row*>(LocalAlloc(LMEM_FIXED, saved.size()));
  if (!list) return;
  std::memcpy(list, saved.data(), saved.size());
  count = savedCount;
}

void SaveLists(SheetUiState* ui, SavedLists& s) {
  for (int i = 0; i < 10; ++i)
    s.perPage[i] = ui->pPerPageLists[i] ? CloneInterSheetList(ui->pPerPageLists[i]) : nullptr;
  // The counts are capped before the copying, so 35 shared rows would be saved as 30 with a count
  // of 30.
  s.sharedCount = std::min(ui->nSharedWmkCount, kSharedWmkMost);
  s.privateCount = std::min(ui->nPrivateWmkCount, kPrivateWmkMost);
  s.orderCount = std::min(ui->nWmkOrderCount, kWmkOrderMost);
  s.shared = CopyRows(ui->pSharedWmkList, s.sharedCount, sizeof(WmkInfo));
  s.priv = CopyRows(ui->pPrivateWmkList, s.privateCount, sizeof(WmkInfo));
  s.order = CopyRows(ui->pWmkOrder, s.orderCount, sizeof(WatermarkOrderRow));
  // A count can be above zero while its list is null. Clearing it here keeps the saved count and
  // the saved rows in agreement.
  if (s.shared.empty()) s.sharedCount = 0;
  if (s.priv.empty()) s.privateCount = 0;
  if (s.order.empty()) s.orderCount = 0;
}

// Puts the saved lists back (a per-page list that exists before and after the rebuild becomes the saved
// one) and frees the copies.
void RestoreLists(SheetUiState* ui, SavedLists& s) {
  for (int i = 0; i < 10; ++i) {
    // The list has to exist on both sides. One that the rebuild did not create again is not
    // brought back, and its copy is freed below.
    if (s.perPage[i] && ui->pPerPageLists[i]) {
      FreeInterSheetList(ui->pPerPageLists[i]);
      ui->pPerPageLists[i] = s.perPage[i];
      // Ownership has passed to the sheet; without this the next statement would free the list
      // just installed.
      s.perPage[i] = nullptr;
    }
    if (s.perPage[i]) FreeInterSheetList(s.perPage[i]);
    s.perPage[i] = nullptr;
  }
  // Also entered when nothing was saved but the rebuild made a list: that list is then freed and
  // the sheet returns to having none.
  if (ui->pSharedWmkList || !s.shared.empty())
    PutRowsBack(ui->pSharedWmkList, ui->nSharedWmkCount, s.shared, s.sharedCount);
  if (ui->pPrivateWmkList || !s.priv.empty())
    PutRowsBack(ui->pPrivateWmkList, ui->nPrivateWmkCount, s.priv, s.privateCount);
  if (ui->pWmkOrder || !s.order.empty()) PutRowsBack(ui->pWmkOrder, ui->nWmkOrderCount, s.order, s.orderCount);
}

void SendSetActive(HWND window) {
  NMHDR header{nullptr, 0, static_cast<UINT>(PSN_SETACTIVE)};
  SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

// ---- The page ----

INT_PTR ActivateMyTabPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (MyTabState* state = StateOf(sheet)) {
    state->dwSignature = kMyTabSignature;
    state->bModal = 0;
    // A rebuild asked for while the flag was left set is done now, before the caller passes the
    // activation on to the child.
    if (state->dwFlags & kMyTabRebuildPending) RebuildMyTabChild(page, sheet, 1, 0);
  }
  HWND parent = GetParent(page);
  // Posted and not sent, so that the focus goes to the tab control after the sheet has finished
  // its own activation. TRUE says that wParam is a window handle.
  if (HWND tabs = parent ? reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)) : nullptr)
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  EnablePrinterInfoButton(page, sheet);
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
  return 0;
}

INT_PTR ForwardNotifyToChild(HWND page, LPCPROPSHEETPAGEW sheet, LPARAM lParam) {
  const MyTabState* state = StateOf(sheet);
  if (!state || !state->hChildWindow) return 0;
  // The procedure is called directly to get its own return value. Sending WM_NOTIFY to a dialog
  // would return the value of its message result slot instead.
  return Prc_DocMyTabChildProc(state->hChildWindow, WM_NOTIFY, 0, lParam);
  (void)page;
}

INT_PTR MyTabSetActive(HWND page, LPCPROPSHEETPAGEW sheet) {
  NMHDR header{GetParent(page), 0, static_cast<UINT>(PSN_SETACTIVE)};
  // Comes first because it sets the signature and may rebuild the child; the clones that receive
  // the notification below have to be the current ones.
  ActivateMyTabPage(page, sheet);
  return ForwardNotifyToChild(page, sheet, reinterpret_cast<LPARAM>(&header));
}

INT_PTR MyTabKillActive(HWND page, LPCPROPSHEETPAGEW sheet) {
  NMHDR header{GetParent(page), 0, static_cast<UINT>(PSN_KILLACTIVE)};
  // Cleared beforehand, so that a 1 found after the call was set during it.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  const INT_PTR result = ForwardNotifyToChild(page, sheet, reinterpret_cast<LPARAM>(&header));
  MyTabState* state = StateOf(sheet);
  // A result of 1 means that the sheet refuses to leave the page. The page then stays active and
  // keeps its signature; kMyTabKeepSignature keeps it as well.
  if (state && GetWindowLongPtrW(page, DWLP_MSGRESULT) != 1 && !(state->dwFlags & kMyTabKeepSignature)) {
    state->dwSignature = 0;
    state->bModal = 0;
  }
  return result;
}

void ApplyMyTabPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (const SheetUiState* ui = GetSheetUiState(sheet))
    SetExcelJobCtrl(GetSheetPrinterHandle(sheet), static_cast<DWORD>(ui->nExcelJobCtrl));
  const MyTabState* state = StateOf(sheet);
  HWND box = state && state->hChildWindow ? GetDlgItem(state->hChildWindow, kGuideNoMore) : nullptr;
  // The choice is written only when the user could see and change the box. A hidden or disabled
  // box leaves the stored value as it is.
  if (box && IsWindowEnabled(box) && IsWindowVisible(box)) {
    const int32_t value = IsDlgButtonChecked(state->hChildWindow, kGuideNoMore) == BST_CHECKED ? 1 : 0;
    uint8_t bytes[4];
    // The value is handed over as the four raw bytes of the integer, 1 for a ticked box and 0
    // otherwise.
    std::memcpy(bytes, &value, 4);
    WriteMyTabUserValue(GetSheetPrinterHandle(sheet), bytes, kMyTabValueInfo);
  }
  (void)page;
}

INT_PTR MyTabOtherNotify(HWND page, const NMHDR* header, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  const INT_PTR result = StateOf(sheet) ? ForwardNotifyToChild(page, sheet, lParam) : 0;
  // The child has the first say. HandleMyTabChildNotify returns 0 for NM_CUSTOMDRAW, which is how
  // the drawing of the edit button gets here.
  if (result == 0 && header->code == static_cast<UINT>(NM_CUSTOMDRAW) &&
      header->idFrom == static_cast<UINT_PTR>(kEdit) && DrawCustomIconButton(header, lParam, kMyTabCustomIcon)) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, CDRF_SKIPDEFAULT);
    return 1;
  }
  return result;
}

INT_PTR InitMyTabPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  LoadMyTabManagement(sheet, 1);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_MT1")) ApplyDlgDispStrings(page, own->rows);
  // Takes the owner-draw type off the edit button, which then asks for its drawing through
  // MyTabOtherNotify with kMyTabCustomIcon instead of DrawMyTabPageItem with kMyTabIcon.
  if (GetOsVersionKind() > 1)
    if (HWND edit = GetDlgItem(page, kEdit))
      SetWindowLongPtrW(edit, GWL_STYLE, GetWindowLongPtrW(edit, GWL_STYLE) & ~static_cast<LONG_PTR>(0xB));
  CreateNoteTooltips(page);
  g_tooltip = CreateTooltipWindow(page);
  RebuildMyTabChild(page, sheet, 0, 1);
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
  if (HWND edit = GetDlgItem(page, kEdit)) {
    // The order matters: someone who may administer the shared tab gets the button back even when
    // editing is not allowed. With neither test true the button stays as the template has it.
    if (!IsMyTabEditAllowed(sheet)) ShowWindow(edit, SW_HIDE);
    if (CanAdministerSharedMyTab(sheet)) ShowWindow(edit, SW_SHOW);
  }
  return 0;
}

INT_PTR HandleMyTabPageCommand(HWND page, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  switch (LOWORD(wParam)) {
    case kEdit:
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      // The dialog has stored the new arrangement by the time it returns IDOK, so the rebuild
      // reads it from the state. Any other result leaves the clones untouched.
      if (MyDialogBox(GetDialogResourceModule(), page, kEditTemplate, MyTabEditDlgProc,
                      reinterpret_cast<LPARAM>(sheet)) == IDOK)
        RebuildMyTabChild(page, sheet, 1, 0);
      return 1;
    case kDefault:
      // The button sits on the page, but the settings it resets belong to the clones, so the
      // command is passed to the child procedure.
      if (const MyTabState* state = StateOf(sheet); state && state->hChildWindow)
        return Prc_DocMyTabChildProc(state->hChildWindow, WM_COMMAND, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

INT_PTR DrawMyTabPageItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  switch (item->CtlID) {
    case kEdit:
      DrawIconPushButton(item, kMyTabIcon);
      return 1;
    case kSummary:
      DrawSettingSummary(item, sheet, g_tooltip);
      return 1;
    case kPreview:
      DrawPreviewPane(kHook, page, item->hDC, &item->rcItem, sheet, 0);
      return 1;
    default:
      return 0;
  }
}

INT_PTR MyTabOwnMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  switch (message) {
    case WM_DESTROY:
      // With both switches 0 this destroys the child. The page gets WM_DESTROY before its
      // children, so the child is taken down while the page and its controls still exist.
      RebuildMyTabChild(page, sheet, 0, 0);
      return 0;
    case WM_HELP:
      return ShowMyTabItemHelp(page, lParam);
    case WM_CONTEXTMENU:
      return ShowMyTabContextHelp(page, wParam, lParam);
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(page, kScrollBar)) return HandleMyTabScroll(page, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel counts only while the scroll bar has the focus. One notch is 120, so turning it
      // up moves the content by 120 / 4 = 30 pixels towards the top.
      if (MyTabState* state = StateOf(sheet); state && GetFocus() == GetDlgItem(page, kScrollBar))
        ScrollMyTabChild(page, sheet, state->nScrollPos - static_cast<int16_t>(HIWORD(wParam)) / 4);
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

const DocumentPageConstants kMyTabPage{kHook, 1, 200, kHelpMap, true};
const DocumentPageHandlers kMyTabHandlers{InitMyTabPage,
                                          HandleMyTabPageCommand,
                                          MyTabSetActive,
                                          MyTabKillActive,
                                          ApplyMyTabPage,
                                          MyTabOtherNotify,
                                          DrawMyTabPageItem,
                                          nullptr,
                                          0,
                                          MyTabOwnMessage};

// ---- The child ----

void RunControlStateUpdates(HWND child, LPCPROPSHEETPAGEW sheet) {
  // The updates of these pages run on the child whatever groups it holds; the arrangement is not
  // consulted here.
  UpdateBasicsControlStates(child, sheet);
  UpdateLayoutControlStates(child, sheet);
  UpdateQualityPageControls(child, sheet);
  UpdateStampTabControls(child, sheet);
  UpdateOtherPageControls(child, sheet);
}

INT_PTR InitMyTabChild(HWND child, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(child, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(child, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_MT1")) ApplyDlgDispStrings(child, own->rows);
  // Without a model the child stays an empty dialog: no clones, no forwarded set-up and no scroll
  // bar.
  MyTabState* state = InitMyTabModel(sheet);
  if (!state) return 0;
  state->dwSignature = kMyTabSignature;
  // Set here as well as in RebuildMyTabChild, because WM_INITDIALOG runs inside
  // CreateDialogParamW, before that call has returned the handle.
  state->hChildWindow = child;
  // The clones have to exist before WM_INITDIALOG is forwarded, since the source pages fill in
  // these very controls.
  const int32_t height = BuildMyTabClones(child, sheet);
  ForwardToSourcePages(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(sheet), sheet);
  // The waiting dialog exists only during a rebuild started from the child's menu; otherwise the
  // handle is null and the call returns at once.
  if (SheetUiState* ui = GetSheetUiState(sheet)) AnimateMyTabProgress(ui->hMyTabWaiting, state->nCloneCount);
  SetUpMyTabScrollBar(PageOfChild(child), state, child, height);
  return 0;
}

void DestroyMyTabChild(HWND child, LPCPROPSHEETPAGEW sheet) {
  MyTabState* state = StateOf(sheet);
  if (state) {
    // The source pages see their controls hosted while they let go of them.
    const uint32_t signature = state->dwSignature;
    state->dwSignature = kMyTabSignature;
    ForwardToSourcePages(child, WM_DESTROY, 0, 0, sheet);
    state->dwSignature = signature;
  }
  // Read before FreeMyTabState runs, since the state may be gone afterwards. During a rebuild the
  // state outlives this call and is set up again by the next WM_INITDIALOG.
  const bool rebuild = state && (state->dwFlags & kMyTabRebuildPending);
  // Follows the forwarded WM_DESTROY, in which the source pages still work with the clones.
  FreeMyTabClones(sheet, rebuild);
  if (state) {
    delete[] state->pEditSwitches;
    state->pEditSwitches = nullptr;
    if (!rebuild) FreeMyTabState(sheet);
  }
  InvalidateRect(child, nullptr, TRUE);
}

INT_PTR PaintMyTabGuide(HWND child, LPCPROPSHEETPAGEW sheet) {
  PAINTSTRUCT ps{};
  // BeginPaint and EndPaint run even when there is no guide to draw: they validate the window, and
  // without them WM_PAINT would keep coming.
  HDC dc = BeginPaint(child, &ps);
  const MyTabTemplateCopies* c = MyTabCopiesOf(sheet);
  const MyTabState* state = StateOf(sheet);
  if (c && state && !IsRectEmpty(&c->guideFrame)) {
    RECT rc = c->guideFrame;
    // The frame is stored for scroll position 0 and is moved here by the current one, which keeps
    // it around the guide as the clones scroll.
    OffsetRect(&rc, 0, -state->nScrollPos);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    for (int i = 0; i < 2; ++i) {
      // Two nested outlines 2 pixels apart: a frame of 10, 10, 200, 60 gets its second one at 12,
      // 12, 198, 58. A COLORREF has blue in its high byte, so the outer is blue and the inner a
      // lighter blue.
      HPEN pen = CreatePen(PS_SOLID, 1, i == 0 ? 0xFF0000 : 0xFF8484);
      HGDIOBJ oldPen = SelectObject(dc, pen);
      RoundRect(dc, rc.left + 2 * i, rc.top + 2 * i, rc.right - 2 * i, rc.bottom - 2 * i, 5, 5);
      // A pen still selected into a device context cannot be deleted, so the old one goes back in
      // first.
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    }
    SelectObject(dc, oldBrush);
  }
  EndPaint(child, &ps);
  return 1;
}

INT_PTR HandleMyTabChildNotify(HWND child, WPARAM wParam, LPARAM lParam, LPCPROPSHEETPAGEW sheet) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header) return 0;
  const UINT code = header->code;
  // Only these codes reach the source pages. The rest return 0, and the page's handler can then
  // act on them.
  if (code != static_cast<UINT>(UDN_DELTAPOS) && code != static_cast<UINT>(PSN_HELP) &&
      code != static_cast<UINT>(PSN_SETACTIVE) && code != static_cast<UINT>(PSN_KILLACTIVE) &&
      code != static_cast<UINT>(PSN_APPLY))
    return 0;
  const INT_PTR result = ForwardToSourcePages(child, WM_NOTIFY, wParam, lParam, sheet);
  // The control states are worked out after the source pages have handled the activation, so they
  // follow what those pages put into the clones.
  if (code == static_cast<UINT>(PSN_SETACTIVE)) RunControlStateUpdates(child, sheet);
  return result;
}

INT_PTR HandleMyTabChildCommand(HWND child, WPARAM wParam, LPARAM lParam, LPCPROPSHEETPAGEW sheet) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (id == kGuideMore) {
    ShowDriverHelp(child, HELP_CONTEXT, 200);
    return 1;
  }
  if (id == kGuideNoMore) {
    // The tick only marks the sheet as changed; ApplyMyTabPage reads and stores it.
    NotifyPageChanged(child, sheet);
    return 1;
  }
  // A click on a radio button that is not checked (its own notification follows as it gets checked).
  if (code == BN_CLICKED && lParam) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(reinterpret_cast<HWND>(lParam), GWL_STYLE));
    const bool radio = (style & 0x4) || (style & 0x9) == 0x9;
    if (radio && SendMessageW(reinterpret_cast<HWND>(lParam), BM_GETCHECK, 0, 0) != BST_CHECKED) return 0;
  }
  // A zero means that the last source page called did not handle the command, and nothing is
  // refreshed.
  if (ForwardToSourcePages(child, WM_COMMAND, wParam, lParam, sheet) == 0) return 0;
  UpdateStaplePunchMarks(child, sheet, 0);
  // These codes take a short way: states and up-down controls are brought up to date, without the
  // RefreshPageSettings call and the new activation below.
  if (code == 0x200 || code == 0x300 || code == 0x400) {
    RunControlStateUpdates(child, sheet);
    const SheetUiState* ui = GetSheetUiState(sheet);
    for (int updown : {1012, 1206})
      if (HWND w = GetDlgItem(child, updown)) {
        ValidateControlArea(ui, child, updown);
        InvalidateRect(w, nullptr, FALSE);
      }
    return 1;
  }
  MyTabState* state = StateOf(sheet);
  // A press of the default button that changed nothing on any source page skips the refresh.
  // ForwardToSourcePages gathers bDefaultsChanged from the pages it called.
  if (!(id == kDefault && (!state || state->bDefaultsChanged == 0))) {
    RefreshPageSettings(child, sheet, 0, 1, 1, 255);
    if (state) state->dwFlags |= kMyTabRefreshRunning;
    NMHDR header{nullptr, 0, static_cast<UINT>(PSN_SETACTIVE)};
    // The source pages are activated once more, so that a change made on one reaches the clones of
    // the others. kMyTabRefreshRunning is set for just this call and tells it from a real
    // activation.
    ForwardToSourcePages(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), sheet);
    if (state) state->dwFlags &= ~kMyTabRefreshRunning;
    RunControlStateUpdates(child, sheet);
    // The setting summary and the preview are drawn by the page and not by the child, so the page
    // has to be repainted too.
    InvalidateRect(PageOfChild(child), nullptr, FALSE);
  }
  return 1;
}

INT_PTR HandleMyTabChildContextMenu(HWND child, WPARAM wParam, LPARAM lParam, LPCPROPSHEETPAGEW sheet) {
  MyTabState* state = StateOf(sheet);
  if (!state) return 0;
  // WM_CONTEXTMENU travels on from the child to its parent by default. ShowMyTabContextHelp finds
  // this flag on the page, clears it and shows no second help.
  state->dwFlags |= kMyTabChildMenuHandled;
  HWND window = reinterpret_cast<HWND>(wParam);
  HWND target = window;
  // A disabled control gets no mouse messages, so a click on one arrives as a click on the child
  // itself; the clone is then found by its rectangle. An lParam of -1 comes from the keyboard and
  // holds no point.
  if (window == child && lParam != -1) {
    const POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    if (const MyTabTemplateCopies* c = MyTabCopiesOf(sheet))
      for (HWND w : c->windows) {
        RECT rc{};
        if (w && GetWindowRect(w, &rc) && PtInRect(&rc, pt)) {
          target = w;
          break;
        }
      }
  }
  if (IsMyTabEditAllowed(sheet) || CanAdministerSharedMyTab(sheet)) {
    if (ShowMyTabMenu(child, target, lParam)) {
      // The menu may have changed the arrangement and set this flag. The rebuild runs after the
      // menu has closed, with the waiting dialog over it.
      if (state->dwFlags & kMyTabRebuildPending) {
        SheetUiState* ui = GetSheetUiState(sheet);
        HWND waiting = CreateDialogParamW(GetDialogResourceModule(), MAKEINTRESOURCEW(kWaitingTemplate), child,
                                          Prc_DocMyTabWaitingProc, reinterpret_cast<LPARAM>(sheet));
        // InitMyTabChild reads this handle during the rebuild to run the progress bar, so it is
        // set before the rebuild and cleared once the dialog is gone.
        if (ui) ui->hMyTabWaiting = waiting;
        RebuildMyTabChild(PageOfChild(child), sheet, 1, 0);
        if (waiting) DestroyWindow(waiting);
        if (ui) ui->hMyTabWaiting = nullptr;
      }
      return 0;
    }
    const int id = target ? GetDlgCtrlID(target) : 0;
    if (id == kGuideMore || id == kGuideNoMore) return 0;
  }
  const MyTabTemplateCopies* c = MyTabCopiesOf(sheet);
  // Help is given for the window that was clicked and not for the clone searched above, with the
  // map built for the clones.
  ShowDriverHelp(window, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(c ? c->helpMap.data() : nullptr));
  return 0;
}

}  // namespace

// Help on a control of the page or of the edit dialog (the label under the point stands for the edit
// dialog's column tab).
INT_PTR ShowMyTabItemHelp(HWND window, LPARAM lParam) {
  const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
  if (!info) return 0;
  bool listed = false;
  // The end test looks at both numbers, so a pair with one zero would not stop the walk. Controls
  // missing from the map get no help.
  for (const DWORD* p = kHelpMap; p[0] || p[1]; p += 2) listed |= p[0] == static_cast<DWORD>(info->iCtrlId);
  if (!listed) return 0;
  HWND control = static_cast<HWND>(info->hItemHandle);
  // The column tab covers both columns, so the label or icon under the mouse is looked for in the
  // frame. A point outside those four keeps the help of the tab.
  if (info->iCtrlId == 844) {
    if (HWND frame = GetDlgItem(window, 852)) {
      POINT pt = info->MousePos;
      for (int label : {823, 845, 825, 846}) {
        HWND w = GetDlgItem(frame, label);
        RECT rc{};
        if (w && GetWindowRect(w, &rc) && PtInRect(&rc, pt)) control = w;
      }
    }
  }
  ShowDriverHelp(control, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(kHelpMap));
  return 0;
}

INT_PTR ShowMyTabContextHelp(HWND window, WPARAM wParam, LPARAM lParam) {
  MyTabState* state = StateOf(SheetOf(window));
  // The flag holds for one message: it is cleared here, so the next right click on the page shows
  // help again.
  if (state && (state->dwFlags & kMyTabChildMenuHandled)) {
    state->dwFlags &= ~kMyTabChildMenuHandled;
    return 0;
  }
  HWND target = reinterpret_cast<HWND>(wParam);
  if (target == window) {
    // The page has no such frame and keeps its own window as the target; this branch serves the
    // edit dialog, whose click may have landed on the frame's area.
    if (HWND frame = GetDlgItem(window, 852)) {
      POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      RECT rc{};
      if (GetWindowRect(frame, &rc) && PtInRect(&rc, pt)) target = frame;
    }
  }
  ShowDriverHelp(target, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kHelpMap));
  return 0;
}

void SetUpMyTabScrollBar(HWND page, MyTabState* state, HWND child, int32_t height) {
  HWND bar = GetDlgItem(page, kScrollBar);
  state->nScrollPos = 0;
  // 195 dialog units are the visible height, so lower content needs no scrolling. The zeros make
  // ScrollMyTabChild clamp to position 0 from then on.
  if (height < 196) {
    state->nScrollMax = state->nScrollPage = state->nPageStep = 0;
    if (bar) ShowWindow(bar, SW_HIDE);
    return;
  }
  // The rectangle serves only to convert two heights from dialog units to pixels with the child's
  // font: top is the visible part, bottom the content with 2 units to spare.
  RECT rc{0, 195, 0, height + 2};
  MapDialogRect(child, &rc);
  state->nScrollPage = rc.top;
  state->nScrollMax = rc.bottom;
  // A page step is four fifths of the view but no more than what can be scrolled: 300 pixels
  // visible of 900 give min(600, 240) = 240, and of 400 give min(100, 240) = 100.
  state->nPageStep = std::min(state->nScrollMax - state->nScrollPage, state->nScrollPage - state->nScrollPage / 5);
  if (!bar) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = state->nScrollMax;
  si.nPage = static_cast<UINT>(state->nScrollPage);
  si.nPos = 0;
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  ShowWindow(bar, SW_SHOW);
}

const DWORD* MyTabPageHelpMap() { return kHelpMap; }

void ScrollMyTabChild(HWND page, LPCPROPSHEETPAGEW sheet, int position) {
  if (!sheet) sheet = SheetOf(page);
  MyTabState* state = StateOf(sheet);
  if (!state || !state->hChildWindow) return;
  // With a maximum of 900 and a view of 300 the positions run from 0 to 600. The lower bound of 0
  // keeps the clamp valid, as its upper limit must not fall below its lower one.
  const int most = std::max(0, state->nScrollMax - state->nScrollPage);
  position = std::clamp(position, 0, most);
  if (position == state->nScrollPos) return;
  HWND child = state->hChildWindow;
  // Going from 40 to 100 shifts the content by -60, that is upwards. SW_SCROLLCHILDREN takes the
  // clones along, and the uncovered strip is erased and repainted.
  ScrollWindowEx(child, 0, state->nScrollPos - position, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  if (HWND bar = GetDlgItem(page, kScrollBar)) SetScrollPos(bar, SB_CTL, position, TRUE);
  // Stored before UpdateWindow, because the painting it sets off places the guide frame by this
  // value.
  state->nScrollPos = position;
  UpdateWindow(child);
}

void ScrollMyTabGroupIntoView(HWND child, LPCPROPSHEETPAGEW sheet, size_t index) {
  MyTabState* state = StateOf(sheet);
  const MyTabTemplateCopies* c = MyTabCopiesOf(sheet);
  if (!state || !c || index >= c->cloned.size()) return;
  // Goes back from the given entry to the head of its group, or to the first entry when no head
  // comes before it. Entries without a template item do not count as heads.
  size_t head = index;
  while (head > 0 && !(c->cloned[head].pItem && (c->cloned[head].pItem->layoutFlags & kMyTabGroupHead))) --head;
  RECT group{};
  // Joins the screen rectangles of the group's windows up to the next head. Entries without a
  // window are passed over.
  for (size_t i = head; i < c->cloned.size(); ++i) {
    if (i > head && c->cloned[i].pItem && (c->cloned[i].pItem->layoutFlags & kMyTabGroupHead)) break;
    RECT rc{};
    if (c->windows[i] && GetWindowRect(c->windows[i], &rc)) UnionRect(&group, &group, &rc);
  }
  RECT box{};
  GetWindowRect(child, &box);
  int pos = state->nScrollPos;
  // Keeps 4 pixels free at the edge. With the child from 100 to 400, a group ending at 450 scrolls
  // on by 54, while one starting at 90 scrolls back by 14.
  if (group.bottom + 4 > box.bottom) pos += group.bottom + 4 - box.bottom;
  if (group.top - box.top < 4) pos -= box.top + 4 - group.top;
  ScrollMyTabChild(GetParent(child), sheet, std::clamp(pos, 0, state->nScrollMax));
}

// Calls the source pages' procedures on the child in page order and returns the result of the last
// one called. Returns 0 when there is no state or no copies.
INT_PTR ForwardToSourcePages(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LPCPROPSHEETPAGEW sheet) {
  MyTabState* state = StateOf(sheet);
  MyTabTemplateCopies* c = MyTabCopiesOf(sheet);
  if (!state || !c) return 0;
  // The clones run on their own procedures while the pages work, and are subclassed again after
  // the loop. A return added in between would leave them without the subclassing.
  SwapMyTabClonedProcedures(sheet, true);
  INT_PTR result = 0;
  int32_t changed = 0;
  const auto* header = message == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lParam) : nullptr;
  for (const void* p : c->sourceRows) {
    const auto* row = static_cast<const DocumentPageRow*>(p);
    if (!row->pfnPageProc) continue;  // pages not built yet
    // Cleared for each page and gathered in `changed`, so that a page that changed nothing does
    // not wipe out the report of an earlier one.
    state->bDefaultsChanged = 0;
    result = row->pfnPageProc(child, message, wParam, lParam);
    changed |= state->bDefaultsChanged;
    // A command ends with the first page that handles it, and a PSN_KILLACTIVE with the first
    // nonzero answer. The default button goes round all the built pages, since each has its own
    // settings to reset; so do the other messages.
    if (result != 0 && ((message == WM_COMMAND && LOWORD(wParam) != kDefault) ||
                        (header && header->code == static_cast<UINT>(PSN_KILLACTIVE))))
      break;
  }
  state->bDefaultsChanged = changed;
  SwapMyTabClonedProcedures(sheet, false);
  return result;
}

void AnimateMyTabProgress(HWND waiting, int count) {
  if (!waiting || count <= 0) return;
  HWND bar = GetDlgItem(waiting, 842);
  if (IsWindowsVistaOrLater()) {
    // The bar is set to its full value and held there for at least 100 milliseconds, which gives a
    // bar that glides towards its value time to fill. `count` has no influence here.
    for (int i = 0; i < 100; ++i) {
      SendMessageW(bar, PBM_SETPOS, 100, 0);
      Sleep(1);
    }
    return;
  }
  // 8 clones give steps of 125 and so 8 rounds. The lower bound of 1 matters above 1000 clones,
  // where the division gives 0 and the loop would not end.
  const int step = std::max(1, 1000 / count);
  for (int pos = 0; pos < 1000; pos += step) {
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    Sleep(1);
  }
}

// Three jobs in one: `rebuild` sets the clones up anew in the existing child, `create` makes the
// child, and with both 0 the child is destroyed. `rebuild` wins when both are set.
void RebuildMyTabChild(HWND page, LPCPROPSHEETPAGEW sheet, int rebuild, int create) {
  if (!sheet) sheet = SheetOf(page);
  SheetUiState* ui = GetSheetUiState(sheet);
  MyTabState* state = StateOf(sheet);
  if (rebuild) {
    if (!state || !state->hChildWindow || !ui) return;
    // Set before WM_DESTROY is sent, because DestroyMyTabChild keeps the state only when it finds
    // this flag.
    state->dwFlags |= kMyTabRebuildPending;
    HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The new clones are placed for position 0, so the child is scrolled back before the old ones
    // go.
    ScrollMyTabChild(page, sheet, 0);
    SavedLists saved;
    SaveLists(ui, saved);
    HWND child = state->hChildWindow;
    // The two messages are sent by hand and the window itself lives on, so its handle, place and
    // order on the page do not change.
    SendMessageW(child, WM_DESTROY, 0, 0);
    SendMessageW(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(sheet));
    // Restored before the activation, so that the source pages show the lists as the user had left
    // them and not as the set-up made them.
    RestoreLists(ui, saved);
    SendSetActive(child);
    SetCursor(cursor);
    // The state is fetched again, as it went through a teardown and a new set-up since the start.
    if (MyTabState* s = StateOf(sheet)) s->dwFlags &= ~kMyTabRebuildPending;
    InvalidateRect(child, nullptr, TRUE);
    return;
  }
  if (create) {
    HWND child = CreateDialogParamW(GetDialogResourceModule(), MAKEINTRESOURCEW(kChildTemplate), page,
                                    Prc_DocMyTabChildProc, reinterpret_cast<LPARAM>(sheet));
    if (!child) return;
    RECT rc{};
    // The placeholder on the page gives the child its place and size. Without one the child keeps
    // those of its template.
    if (HWND holder = GetDlgItem(page, kPlaceholder)) {
      GetWindowRect(holder, &rc);
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rc), 2);
      MoveWindow(child, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, FALSE);
    }
    // Puts the child behind the control kAfter in the window order, which is also the order in
    // which the Tab key visits the page.
    SetWindowPos(child, GetDlgItem(page, kAfter), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (MyTabState* s = StateOf(sheet)) s->hChildWindow = child;
    return;
  }
  // WM_DESTROY now arrives without a rebuild under way, so DestroyMyTabChild frees the state too.
  // The IsWindow test covers a child that is already gone.
  if (state && state->hChildWindow && IsWindow(state->hChildWindow)) DestroyWindow(state->hChildWindow);
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocMyTabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DocumentPageSkeleton(kMyTabPage, kMyTabHandlers, window, message, wParam, lParam);
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocMyTabChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND page = PageOfChild(child);
  // At WM_INITDIALOG the sheet is taken from lParam, because InitMyTabChild stores it with the
  // window only later in this same message.
  LPCPROPSHEETPAGEW sheet = message == WM_INITDIALOG ? reinterpret_cast<LPCPROPSHEETPAGEW>(lParam) : SheetOf(child);
  HandleEasySetSelectorMessage(page, message, wParam, lParam);
  if (message == WM_DESTROY)
    DetachCustomPaperLists(page, sheet);
  else if (message == WM_INITDIALOG)
    AttachCustomPaperLists(page, WM_INITDIALOG, wParam, sheet);
  // A device hook that takes the message ends it here with its own answer, so none of the handling
  // below runs; the paper lists above have been seen to by then.
  if (INT_PTR hooked = 0; OfferToDeviceHook(kChildTemplate, child, message, wParam, lParam, &hooked)) return hooked;
  HandleCommonDialogMessages(child, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return InitMyTabChild(child, sheet);
    case WM_DESTROY:
      DestroyMyTabChild(child, sheet);
      return 0;
    case WM_PAINT:
      return PaintMyTabGuide(child, sheet);
    case WM_DRAWITEM: {
      MyTabState* state = StateOf(sheet);
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // This icon belongs to the child's own template and not to a source page, so it is drawn
      // here and not forwarded.
      if (item && item->CtlID == static_cast<UINT>(kStopIcon)) {
        DrawMessageAreaStopIcon(item);
        return 1;
      }
      // A drawing request can come while the page is not active and its signature is 0. The
      // signature is lent for the length of the call and put back afterwards.
      const uint32_t old = state ? state->dwSignature : 0;
      if (state) state->dwSignature = kMyTabSignature;
      const INT_PTR result = ForwardToSourcePages(child, message, wParam, lParam, sheet);
      if (MyTabState* s = StateOf(sheet)) s->dwSignature = old;
      return result;
    }
    case WM_MEASUREITEM:
      return ForwardToSourcePages(child, message, wParam, lParam, sheet);
    case WM_NOTIFY:
      return HandleMyTabChildNotify(child, wParam, lParam, sheet);
    case WM_COMMAND:
      return HandleMyTabChildCommand(child, wParam, lParam, sheet);
    case WM_CONTEXTMENU:
      return HandleMyTabChildContextMenu(child, wParam, lParam, sheet);
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      // The two guide controls get no help, as they are the child's own.
      if (!info || info->iCtrlId == kGuideMore || info->iCtrlId == kGuideNoMore) return 0;
      const MyTabTemplateCopies* c = MyTabCopiesOf(sheet);
      ShowDriverHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP,
                     reinterpret_cast<ULONG_PTR>(c ? c->helpMap.data() : nullptr));
      return 0;
    }
    default:
      return 0;
  }
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocMyTabWaitingProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return 0;
  if (HWND bar = GetDlgItem(window, 842)) {
    // The range has to agree with AnimateMyTabProgress, which goes up to 100 or 1000 by the same
    // version test.
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, IsWindowsVistaOrLater() ? 100 : 1000));
    SendMessageW(bar, PBM_SETSTEP, 10, 0);
  }
  SetWindowLongPtrW(window, DWLP_USER, lParam);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(window, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("PgBar_MyTab_Waiting")) ApplyDlgDispStrings(window, own->rows);
  return 0;
}
