// The Easy Set selector of the document pages: the preset combo, applying a preset to the whole sheet,
// "Untitled" after any change, Save and Edit, the comment tooltip of the dropped list, and the icon strip.
#include "preset_selector.h"

#include <cstring>

#include "common_messages.h"
#include "company_name.h"
#include "control_utils.h"
#include "device_description.h"
#include "device_readers.h"
#include "dialog_utils.h"
#include "easyset_dialogs.h"
#include "easyset_store.h"
#include "host_updaters.h"
#include "modal_dialogs.h"
#include "normalizers.h"
#include "owner_draw.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_hooks.h"
#include "sheet_lists.h"

// The tooltip of the dropped preset list: one comment per combo entry.
struct PresetTooltipNode {
  // Zero-based position in the combo, equal to the preset's position in the list.
  int index;
  // Room for 256 characters and a terminator.
  WCHAR comment[257];
  PresetTooltipNode* next;
};

struct PresetTooltip {
  PresetTooltipNode* nodes;
  // The combo dropped last; null until the first drop-down, and then there is nothing to track.
  HWND combo;
  HWND page;  // owns the timer
  // Zero while no timer runs.
  UINT_PTR timer;
  HWND window;
  // The selection the tip was last updated for; -1 makes the next real selection count as a
  // change.
  int lastSelection;
};

namespace {

constexpr int kIconImage = 480, kIconMask = 481, kShareImage = 482, kShareMask = 483;
// Width and height of one picture. The strips stack their pictures downwards, so picture n starts
// at row n * 16.
constexpr int kIconSize = 16;

// Null until the page's own initialisation has stored its record, which is why InitEasySetSelector
// works from lParam instead.
LPCPROPSHEETPAGEW SheetOf(HWND page) {
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

EasySetList* ListOf(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui ? ui->pEasySetList : nullptr;
}

struct Names {
  HANDLE printer = nullptr;
  WCHAR printer_name[MAX_PATH] = {};
  WCHAR driver[260] = {};
};

// True only when the handle and both names were obtained. After false the record may be partly
// filled and is not to be used.
bool NamesOf(LPCPROPSHEETPAGEW sheet, Names* n) {
  n->printer = GetSheetPrinterHandle(sheet);
  if (!n->printer || n->printer == INVALID_HANDLE_VALUE) return false;
  return GetPrinterName(n->printer, n->printer_name, MAX_PATH) && GetPrinterDriverName(n->printer, n->driver);
}

// A printer whose names cannot be read counts as one the user does not administer, which leads to
// the stricter limit for private presets.
bool SheetAdministers(LPCPROPSHEETPAGEW sheet) {
  Names n;
  return NamesOf(sheet, &n) && CanAdministerPrinter(n.printer_name);
}

// The selector's combo: on My Tab's child the page's own controls live on the hosting window.
HWND SelectorCombo(HWND page, LPCPROPSHEETPAGEW sheet) {
  HWND combo = GetDlgItem(page, kEasySetCombo);
  if (combo) return combo;
  const SheetUiState* ui = GetSheetUiState(sheet);
  if (ui && ui->pMyTabState && ui->pMyTabState->dwSignature == kMyTabSignature && GetParent(page))
    return GetDlgItem(GetParent(page), kEasySetCombo);
  return nullptr;
}

// The window that holds the Save and Edit buttons, taken to be the combo's parent; the page itself
// when there is no combo.
HWND SelectorWindow(HWND page, LPCPROPSHEETPAGEW sheet) {
  HWND combo = SelectorCombo(page, sheet);
  return combo ? GetParent(combo) : page;
}

// ---- tooltip ----

void DestroyTooltipWindow(PresetTooltip* t) {
  // The tip is owned by the page and is destroyed together with it, so the stored handle may
  // already be dead.
  if (t->window && IsWindow(t->window)) DestroyWindow(t->window);
  t->window = nullptr;
}

void StopTooltipTimer(PresetTooltip* t) {
  // KillTimer needs the window the timer was set on, so page must still be the old one here. Both
  // fields are cleared, and a second call does nothing.
  if (t->page && t->timer) KillTimer(t->page, t->timer);
  t->page = nullptr;
  t->timer = 0;
}

void FreePresetTooltip(EasySetList* list) {
  PresetTooltip* t = list ? list->tooltip : nullptr;
  if (!t) return;
  for (PresetTooltipNode* n = t->nodes; n;) {
    PresetTooltipNode* next = n->next;
    delete n;
    n = next;
  }
  // The timer and the tip window go before the record that holds their handles. Clearing
  // list->tooltip at the end lets TooltipOf build a new record later.
  StopTooltipTimer(t);
  DestroyTooltipWindow(t);
  delete t;
  list->tooltip = nullptr;
}

// Creates the record on first use. When memory runs out it returns null and the selector works on
// without comments.
PresetTooltip* TooltipOf(EasySetList* list) {
  if (!list) return nullptr;
  if (!list->tooltip) {
    list->tooltip = new (std::nothrow) PresetTooltip{};
    if (list->tooltip) list->tooltip->lastSelection = -1;
  }
  return list->tooltip;
}

void AddTooltipNode(EasySetList* list, int index, const WCHAR* comment) {
  PresetTooltip* t = TooltipOf(list);
  if (!t) return;
  auto* node = new (std::nothrow) PresetTooltipNode{};
  if (!node) return;
  node->index = index;
  // The header's comment is 256 units; a comment without its terminator is cut at 256 characters.
  size_t i = 0;
  for (; i < 256 && comment && comment[i]; ++i) node->comment[i] = comment[i];
  node->comment[i] = 0;
  PresetTooltipNode** at = &t->nodes;
  while (*at) at = &(*at)->next;
  *at = node;
}

// Null when the index has no node, as for "Untitled", which follows the presets and gets none.
const WCHAR* TooltipComment(const PresetTooltip* t, int index) {
  for (const PresetTooltipNode* n = t ? t->nodes : nullptr; n; n = n->next)
    if (n->index == index) return n->comment;
  return nullptr;
}

HWND DroppedList(HWND combo) {
  // The first top-level "ComboLBox" window: the list the combo dropped (the class has no name in commctrl.h).
  constexpr WCHAR kDroppedListClass[] = WSTR("ComboLBox");
  for (HWND w = FindWindowExW(nullptr, nullptr, kDroppedListClass, nullptr); w;
       w = FindWindowExW(nullptr, w, kDroppedListClass, nullptr))
    if (IsWindowVisible(w)) return w;
  (void)combo;
  return nullptr;
}

// Run by the timer while the list is down. It reads the highlighted entry, finds its comment,
// computes the place beside its row and shows, moves or hides the tip.
void UpdatePresetTooltip(PresetTooltip* t) {
  if (!t || !t->combo) return;
  const int selection = static_cast<int>(SendMessageW(t->combo, CB_GETCURSEL, 0, 0));
  const bool changed = selection != t->lastSelection;
  t->lastSelection = selection;
  const WCHAR* comment = selection >= 0 ? TooltipComment(t, selection) : nullptr;
  // An entry without a comment removes the tip; the next entry that has one creates it again.
  if (!comment || !comment[0]) {
    DestroyTooltipWindow(t);
    return;
  }
  const int top = static_cast<int>(SendMessageW(t->combo, CB_GETTOPINDEX, 0, 0));
  int offset = 0;
  // Adds the heights of the rows between the first visible one and the selection. With rows of 18
  // pixels, row 2 on top and row 5 selected, the offset is 54.
  for (int i = top; i < selection; ++i) offset += static_cast<int>(SendMessageW(t->combo, CB_GETITEMHEIGHT, i, 0));
  RECT listRect{}, comboRect{};
  HWND list = DroppedList(t->combo);
  GetWindowRect(t->combo, &comboRect);
  if (list) GetWindowRect(list, &listRect);
  // When the dropped list is not found, the tip goes to the lower right corner of the combo.
  const int y = (list ? listRect.top : comboRect.bottom) + offset;
  const int x = list ? listRect.right : comboRect.right;

  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // A tracking tip appears and moves only on request, at exact screen positions. The messages
  // below name the tool by hwnd and uId, so both must stay the same as when it was added.
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = t->page;
  tool.uId = 0;
  if (!t->window) {
    t->window = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, t->page, nullptr, nullptr, nullptr);
    if (!t->window) return;
    // A maximum width also makes the tip break long comments into several lines.
    SendMessageW(t->window, TTM_SETMAXTIPWIDTH, 0, 1024);
    tool.lpszText = const_cast<WCHAR*>(comment);
    SendMessageW(t->window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The text is replaced only when the selection changed, with the tip hidden meanwhile. The
  // position is renewed at every tick, since the list can scroll under an unchanged selection.
  if (changed) {
    SendMessageW(t->window, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    tool.lpszText = const_cast<WCHAR*>(comment);
    SendMessageW(t->window, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  const int height = selection >= 0 ? static_cast<int>(SendMessageW(t->combo, CB_GETITEMHEIGHT, selection, 0)) : 0;
  // A selected row scrolled out above, or not fully visible at the bottom, gets no tip; otherwise
  // the tip would stand beside the wrong row or outside the list.
  const bool inside = selection >= top && (!list || y + height <= listRect.bottom);
  if (inside) {
    SendMessageW(t->window, TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
    SendMessageW(t->window, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  } else {
    SendMessageW(t->window, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  }
}

void CALLBACK PresetTooltipTimerProc(HWND window, UINT, UINT_PTR timer, DWORD) {
  EasySetList* list = ListOf(GetDialogUserData(window));
  // The timer ID is compared because a tick already queued can still arrive after its timer was
  // stopped or replaced.
  if (list && list->tooltip && list->tooltip->timer == timer) UpdatePresetTooltip(list->tooltip);
}

void HandlePresetComboCommand(HWND page, EasySetList* list, WPARAM wParam, HWND combo) {
  PresetTooltip* t = TooltipOf(list);
  if (!t) return;
  switch (HIWORD(wParam)) {
    case CBN_DROPDOWN:
      // Forces the first tick to set the text, even when the same entry is selected as at the last
      // drop-down.
      t->lastSelection = -1;
      t->combo = combo;
      // Must come before page is overwritten, because the old timer belongs to the page stored so
      // far.
      StopTooltipTimer(t);
      t->page = page;
      // The tick count gives a new drop-down an ID of its own, which lets the timer procedure tell
      // it from an earlier one.
      t->timer = SetTimer(page, kEasySetCombo + GetTickCount(), 100, PresetTooltipTimerProc);
      break;
    case CBN_CLOSEUP:
      DestroyTooltipWindow(t);
      StopTooltipTimer(t);
      break;
    default:
      break;
  }
}

// ---- combo ----

void FillEasySetCombo(HWND combo, EasySetList* list) {
  if (!combo) return;
  if (list && list->tooltip) {
    // The nodes follow the entries; the rest of the tooltip state is rebuilt at the next drop-down.
    FreePresetTooltip(list);
  }
  // The entries hold pointers into the list, so the combo has to be filled again whenever items
  // were added, removed or moved.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int index = 0;
  for (EasySetItem* item = list ? list->head : nullptr; item; item = item->next, ++index) {
    WCHAR name[kEasySetNameChars];
    lstrcpynW(name, item->header.name, kEasySetNameChars);
    // CB_INSERTSTRING does not sort, even in a sorted combo. The tooltip nodes and
    // ApplySelectedEasySet both count on an entry's index being its position in the list.
    const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(name));
    // After a failed insertion the later entries would no longer match their positions, so filling
    // stops.
    if (at < 0) break;
    SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(item));
    AddTooltipNode(list, index, item->header.comment);
  }
}

void SelectCurrentInEasySetCombo(HWND combo, const EasySetList* list) {
  if (!combo) return;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (list && list->current) {
    for (LRESULT i = 0; i < count; ++i) {
      // Compares pointers, not names, so a shared and a private preset of the same name are told
      // apart.
      if (reinterpret_cast<EasySetItem*>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == list->current) {
        SendMessageW(combo, CB_SETCURSEL, i, 0);
        return;
      }
    }
  }
  // No current item: "Untitled" (data 0) ends the list, once.
  LRESULT untitled = -1;
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == 0) untitled = i;
  if (untitled < 0) {
    untitled = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(EasySetUntitledName()));
    if (untitled >= 0) SendMessageW(combo, CB_SETITEMDATA, untitled, 0);
  }
  // If "Untitled" could not be added, the negative index clears the selection, which
  // UpdateEasySetButtons also treats as untitled.
  SendMessageW(combo, CB_SETCURSEL, untitled, 0);
}

// Works from the combo's selection, so the combo must be filled and its entry selected before this
// call.
void UpdateEasySetButtons(HWND window, HWND combo, LPCPROPSHEETPAGEW sheet) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  const EasySetList* list = ui ? ui->pEasySetList : nullptr;
  bool untitled = true;
  if (combo) {
    const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Item data 0 marks "Untitled"; real entries carry their item's pointer.
    untitled = sel < 0 || SendMessageW(combo, CB_GETITEMDATA, sel, 0) == 0;
  }
  int all = 0;
  const EasySetCounts counts = CountEasySets(list);
  all = counts.shared + counts.privates;
  const bool appConnection = ui && ui->bEasySetAppDocSheet && ui->bEasySetPrinterConnection;
  const EasySetButtons b = DecideEasySetButtons(untitled, SheetAdministers(sheet), all, counts.privates, appConnection);
  if (HWND save = GetDlgItem(window, kEasySetSaveButton)) EnableIfVisible(save, b.save ? TRUE : FALSE);
  if (HWND edit = GetDlgItem(window, kEasySetEditButton)) EnableWindow(edit, b.edit ? TRUE : FALSE);
}

// The order is fixed: filling clears the selection, selecting needs the entries, and the buttons
// depend on what is selected.
void RefreshSelector(HWND page, LPCPROPSHEETPAGEW sheet) {
  HWND combo = SelectorCombo(page, sheet);
  EasySetList* list = ListOf(sheet);
  FillEasySetCombo(combo, list);
  SelectCurrentInEasySetCombo(combo, list);
  UpdateEasySetButtons(combo ? GetParent(combo) : page, combo, sheet);
}

void InitEasySetSelector(HWND page, LPARAM lParam) {
  auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
  // The page keeps its record in DWLP_USER once its own initialisation runs (after the device library's
  // hook, which may take WM_INITDIALOG for itself and leave the page uninitialised); everything here works
  // from lParam. The sheet's stored lists load here; the first page of the sheet builds its preset list.
  RunSheetListsForPage(page, WM_INITDIALOG, 0, lParam);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return;
  // Later pages of the same sheet find the list already built and share it, together with its
  // current item.
  if (!ui->pEasySetList) ui->pEasySetList = BuildEasySetList(sheet);
  // Kept per sheet: a second sheet of the process never changes this one's buttons.
  ui->bEasySetAppDocSheet = IsApplicationDocSheet(sheet) ? 1 : 0;
  const HANDLE printer = GetSheetPrinterHandle(sheet);
  ui->bEasySetPrinterConnection = printer && printer != INVALID_HANDLE_VALUE && IsPrinterConnection(printer) ? 1 : 0;
}

void ReleaseSheetPresetData(HWND page, WPARAM wParam, LPARAM lParam) {
  // The list may outlive this page, because it is freed only when no page remains in
  // hSheetListPages.
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  SheetUiState* ui = GetSheetUiState(sheet);
  RunSheetListsForPage(page, WM_DESTROY, wParam, lParam);
  if (!ui) return;
  // The lists go with the sheet's last document page; so does the preset list.
  for (HWND other : ui->hSheetListPages)
    if (other) return;
  if (ui->pEasySetList) {
    // The tooltip hangs on the list, so it has to go first.
    FreePresetTooltip(ui->pEasySetList);
    FreeEasySetList(ui->pEasySetList);
    ui->pEasySetList = nullptr;
  }
  ui->hEasySetApplyPage = nullptr;
}

void SaveEasySetSelectorOnApply(HWND page, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  SheetUiState* ui = GetSheetUiState(sheet);
  RunSheetListsForPage(page, WM_NOTIFY, wParam, lParam);
  if (!ui) return;
  // Each page can receive PSN_APPLY. The first to do so becomes the writer and the others return,
  // so one Apply writes the preset order once. A page that no longer exists is replaced.
  if (!ui->hEasySetApplyPage || !IsWindow(ui->hEasySetApplyPage)) ui->hEasySetApplyPage = page;
  if (ui->hEasySetApplyPage != page || !ui->pEasySetList) return;
  Names n;
  if (NamesOf(sheet, &n)) WriteEasySetOrder(ui->pEasySetList, CompanyName(), n.printer_name, n.driver);
}

void ApplySelectedEasySet(HWND page, HWND combo, LPCPROPSHEETPAGEW sheet) {
  EasySetList* list = ListOf(sheet);
  if (!list || !combo) return;
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  EasySetItem* item = nullptr;
  LRESULT i = 0;
  // Finds the preset by position. "Untitled" stands after the last preset, so for it, and for no
  // selection, item stays null.
  for (EasySetItem* it = list->head; it && sel >= 0; it = it->next, ++i)
    if (i == sel) item = it;
  if (!ApplyEasySetFromSelector(page, sheet, list, item)) {
    SelectCurrentInEasySetCombo(combo, list);  // the former choice (or "Untitled") shows again
    return;
  }
  // A simulated page activation makes the page load its controls from the new settings. It also
  // comes back through HandleEasySetSelectorMessage, which refreshes the combo and the buttons.
  NMHDR refresh{nullptr, 0, static_cast<UINT>(PSN_SETACTIVE)};
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&refresh));
  InvalidateRect(page, nullptr, TRUE);
}

// Lets the page check its fields as when it is left; true when it refuses.
bool PageRefusesSave(HWND page, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  MyTabState* tab =
      ui && ui->pMyTabState && ui->pMyTabState->dwSignature == kMyTabSignature ? ui->pMyTabState : nullptr;
  // The flag may already be set by someone else; it is cleared afterwards only if it was off
  // before.
  const uint32_t keep = tab ? tab->dwFlags & kMyTabKeepSignature : 0;
  if (tab) tab->dwFlags |= kMyTabKeepSignature;
  // Cleared first, so that an answer left by an earlier message is not taken for a refusal.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  NMHDR kill{GetParent(page), 0, static_cast<UINT>(PSN_KILLACTIVE)};
  const LRESULT answer = SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&kill));
  const LRESULT stored = GetWindowLongPtrW(page, DWLP_MSGRESULT);
  if (tab && !keep) tab->dwFlags &= ~kMyTabKeepSignature;
  // The direct result says that the page handled the message, the stored one holds its answer;
  // only both together mean a refusal.
  return answer != 0 && stored != 0;
}

void AfterDialog(HWND page, LPCPROPSHEETPAGEW sheet, bool edited) {
  EasySetList* list = ListOf(sheet);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // The document settings take over the name and state of the list's current preset before the
  // combo is filled again.
  SyncEasySetStateFromList(page, list, dev);
  if (edited) SelectCurrentEasySet(sheet, list, 0);
  RefreshSelector(page, sheet);
}

void OnSaveEasySetClicked(HWND page, LPCPROPSHEETPAGEW sheet) {
  // Asked before the dialog opens, so that field values the page rejects do not end up in a
  // preset.
  if (PageRefusesSave(page, sheet)) return;
  const DeviceDescription* desc = LibraryDeviceDescription();
  const int templateId = desc && desc->Dlg_EasySet == 2 ? kSaveEasySetTemplate2 : kSaveEasySetTemplate;
  // Marks the sheet as having a dialog open for just as long as the modal call lasts; it is reset
  // before the result is looked at.
  SetSheetSubDialogOpen(sheet, 1);
  const INT_PTR result =
      MyDialogBox(GetDialogResourceModule(), page, templateId, SaveEasySetDlgProc, reinterpret_cast<LPARAM>(sheet));
  SetSheetSubDialogOpen(sheet, 0);
  if (result != IDOK) return;
  AfterDialog(page, sheet, false);
  SetFocus(page);
}

void OnEditEasySetClicked(HWND page, LPCPROPSHEETPAGEW sheet) {
  SetSheetSubDialogOpen(sheet, 1);
  const INT_PTR result = MyDialogBox(GetDialogResourceModule(), page, kEditEasySetTemplate, EditEasySetDlgProc,
                                     reinterpret_cast<LPARAM>(sheet));
  SetSheetSubDialogOpen(sheet, 0);
  // On Cancel only the repaint below happens, and the list, the settings and the combo are left
  // alone.
  if (result == IDOK) AfterDialog(page, sheet, true);
  InvalidateRect(page, nullptr, TRUE);
}

void OnEasySetCommand(HWND page, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  const int id = LOWORD(wParam);
  if (id == kEasySetCombo) {
    HandlePresetComboCommand(page, ListOf(sheet), wParam, reinterpret_cast<HWND>(lParam));
    if (HIWORD(wParam) == CBN_SELENDOK) {
      // The choice is made: the common handling (which runs after this for the page) must not put the
      // selection of the drop-down back when the refresh below sends commands of its own.
      nSelAtDropDown = -1;
      nDroppedComboId = 0;
      ApplySelectedEasySet(page, reinterpret_cast<HWND>(lParam), sheet);
    }
    return;
  }
  // The whole wParam is compared: a click has notification code 0 in the high word, so other
  // notifications of the button do not match.
  if (wParam == kEasySetSaveButton)
    OnSaveEasySetClicked(page, sheet);
  else if (wParam == kEasySetEditButton)
    OnEditEasySetClicked(page, sheet);
}

// The share mark and the icon of an entry, then its name.
void DrawPresetParts(const DRAWITEMSTRUCT* d, const EasySetItem* item, const WCHAR* text) {
  // Half the average character width sets the gaps. With a width of 8, half is 4: the share mark
  // starts at left + 4, the icon at left + 22 and the name at left + 42.
  const int half = LOWORD(GetDialogBaseUnits()) / 2;
  const int left = d->rcItem.left;
  // Centres the picture in the row: a row of 20 pixels leaves 2 above it.
  const int y = d->rcItem.top + (d->rcItem.bottom - d->rcItem.top - kIconSize) / 2;
  HMODULE images = GetImageResourceModule();
  auto blit = [&](int imageId, int maskId, int x, int row) {
    HBITMAP image = images ? LoadBitmapW(images, MAKEINTRESOURCEW(imageId)) : nullptr;
    HBITMAP mask = images ? LoadBitmapW(images, MAKEINTRESOURCEW(maskId)) : nullptr;
    if (image && mask) {
      HDC memory = CreateCompatibleDC(d->hDC);
      if (memory) {
        // A monochrome bitmap takes the target's text and background colours when it is copied.
        // Black and white are needed for the masking to work: AND clears the picture's shape, then
        // XOR puts the picture there.
        const COLORREF oldText = SetTextColor(d->hDC, RGB(0, 0, 0));
        const COLORREF oldBack = SetBkColor(d->hDC, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(memory, mask);
        BitBlt(d->hDC, x, y, kIconSize, kIconSize, memory, 0, row * kIconSize, SRCAND);
        SelectObject(memory, image);
        BitBlt(d->hDC, x, y, kIconSize, kIconSize, memory, 0, row * kIconSize, SRCINVERT);
        // A bitmap cannot be deleted while selected into a device context, so the former one goes
        // back first.
        SelectObject(memory, old);
        DeleteDC(memory);
        SetTextColor(d->hDC, oldText);
        SetBkColor(d->hDC, oldBack);
      }
    }
    if (image) DeleteObject(image);
    if (mask) DeleteObject(mask);
  };
  if (item) {
    blit(kShareImage, kShareMask, left + half, item->isPrivate ? 1 : 0);
    // The index comes from stored preset data, so one outside the strip draws no icon.
    if (item->header.hasIcon && item->header.iconIndex >= 0 && item->header.iconIndex < GetPresetIconCount())
      blit(kIconImage, kIconMask, left + half + 18, item->header.iconIndex);
  }
  const int colour = (d->itemState & ODS_SELECTED)   ? COLOR_HIGHLIGHTTEXT
                     : (d->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT
                                                     : COLOR_WINDOWTEXT;
  SetTextColor(d->hDC, GetSysColor(colour));
  SetBkMode(d->hDC, TRANSPARENT);
  int x = left + 2 * half + 34;
  // The closed combo closes the gap of missing pictures, while the dropped list keeps the names in
  // one column. With half at 4, "Untitled" moves from 42 to 4 and a preset without an icon to 24.
  if (d->itemState & ODS_COMBOBOXEDIT) {
    if (!item)
      x = left + half;
    else if (!item->header.hasIcon)
      x = left + 2 * half + 16;
  }
  WCHAR name[256] = {};
  if (item)
    lstrcpynW(name, item->header.name, kEasySetNameChars);
  else if (text)
    lstrcpynW(name, text, 256);
  RECT r = d->rcItem;
  r.left = x;
  // DT_NOPREFIX draws an ampersand in a name as it is, instead of underlining the next letter.
  DrawTextW(d->hDC, name, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

bool WantsFocus(const DRAWITEMSTRUCT* d) {
  // An item ID of -1 means an empty control, where the focus frame is all there is to draw.
  return static_cast<int>(d->itemID) == -1 || (d->itemAction & ODA_FOCUS) ||
         ((d->itemState & ODS_FOCUS) && GetFocus() == d->hwndItem);
}

}  // namespace

// A null item chooses "Untitled": the settings stay and only the current choice is cleared. After
// false, list->current is unchanged, so the caller can show the former choice again.
bool ApplyEasySetFromSelector(HWND page, LPCPROPSHEETPAGEW sheet, EasySetList* list, EasySetItem* item) {
  if (!list) return false;
  if (item && ApplyEasySetItem(item, sheet) != 0) {
    WCHAR name[kEasySetNameChars];
    lstrcpynW(name, item->header.name, kEasySetNameChars);
    WCHAR text[400];
    platform::FormatW(text,
                      WSTR("The preset \"%s\" holds settings this printer cannot take. It was not applied; the "
                           "settings are as they were."),
                      name);
    MessageBoxW(page, text, WSTR("Printing Preferences"), MB_OK | MB_ICONWARNING);
    return false;
  }
  list->current = item;
  if (!item) return true;
  const SheetContext* ctx = GetSheetContext(sheet);
  if (ctx && ctx->bHosted) ApplySettingsToHostItems(page, sheet);
  // Tells the property sheet that this page has changes, which enables its Apply button.
  if (page) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  DevOption* option = GetSheetDevOption(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  Names n;
  // The device lists are renewed only with automatic acquisition on and both printer names known.
  if (option && option->AutoAcquisition && ui && NamesOf(sheet, &n))
    RefreshDeviceListsForSettings(page, n.printer, n.printer_name, ui->pNVXCom, option, GetSheetOEMDEV(sheet), ui);
  return true;
}

EasySetButtons DecideEasySetButtons(bool untitled, bool administrator, int allItems, int privateItems,
                                    bool appSheetOnConnection) {
  // Saving is offered only for settings that match no preset. An administrator is held to the
  // limit on all presets, another user to the limit on private ones. An application's sheet on a
  // printer connection overrides both and gets neither button.
  EasySetButtons b{untitled, true};
  if (b.save) b.save = administrator ? allItems < kMaxEasySetsInAll : privateItems < kMaxPrivateEasySets;
  if (appSheetOnConnection) b = {false, false};
  return b;
}

EasySetCounts CountEasySets(const EasySetList* list) {
  EasySetCounts c{0, 0};
  for (const EasySetItem* i = list ? list->head : nullptr; i; i = i->next) (i->isPrivate ? c.privates : c.shared)++;
  return c;
}

// The page skeleton runs the common dialog handling for the page right after this (once per message).
INT_PTR HandleEasySetSelectorMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returns 0 in every case, so the page's own handling still runs after the selector's.
  switch (message) {
    case WM_INITDIALOG:
      InitEasySetSelector(page, lParam);
      break;
    case WM_DESTROY:
      ReleaseSheetPresetData(page, wParam, lParam);
      break;
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (d && d->CtlID == kEasySetCombo) DrawPresetItem(page, d, 1);
      break;
    }
    case WM_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(lParam);
      if (!h) break;
      if (h->code == PSN_APPLY) {
        SaveEasySetSelectorOnApply(page, wParam, lParam);
      } else if (h->code == PSN_SETACTIVE && GetDlgItem(page, kEasySetCombo)) {
        LPCPROPSHEETPAGEW sheet = SheetOf(page);
        RefreshSelector(page, sheet);
        if (OEMDEV* dev = GetSheetOEMDEV(sheet)) NormalizePunchPosition(dev);
      }
      break;
    }
    case WM_COMMAND:
      OnEasySetCommand(page, wParam, lParam);
      break;
    default:
      break;
  }
  return 0;
}

void MarkEasySetModified(HWND page, OEMDEV* oemdev) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  EasySetList* list = ListOf(sheet);
  if (!list) return;
  if (oemdev) {
    oemdev->nEasySetState = kEasySetStateModified;
    // The whole field is cleared, not just its first character, because SyncEasySetStateFromList
    // compares all its bytes.
    std::memset(oemdev->szEasySetName, 0, sizeof oemdev->szEasySetName);
  }
  // Must precede the two calls below: with no current preset the combo selects "Untitled", and
  // from that the buttons are decided.
  list->current = nullptr;
  HWND combo = SelectorCombo(page, sheet);
  SelectCurrentInEasySetCombo(combo, list);
  UpdateEasySetButtons(SelectorWindow(page, sheet), combo, sheet);
}

void SyncEasySetStateFromList(HWND page, EasySetList* list, OEMDEV* dev) {
  if (!dev) return;
  HWND sheetWindow = GetParent(page);
  if (list && list->current) {
    const EasySetItem* item = list->current;
    // A default preset counts as factory even if it is also marked private.
    const uint8_t state = item->isDefault   ? kEasySetStateFactory
                          : item->isPrivate ? kEasySetStatePrivate
                                            : kEasySetStateShared;
    // When name and state already match, the function returns before PSM_CHANGED, so merely
    // opening and closing a dialog does not mark the page as changed.
    if (dev->nEasySetState == state && !std::memcmp(dev->szEasySetName, item->header.name, sizeof dev->szEasySetName))
      return;
    std::memset(dev->szEasySetName, 0, sizeof dev->szEasySetName);
    dev->nEasySetState = state;
    lstrcpynW(dev->szEasySetName, item->header.name, sizeof dev->szEasySetName / sizeof(WCHAR));
  } else {
    // Settings already marked as modified need no second notice to the sheet.
    if (dev->nEasySetState == kEasySetStateModified) return;
    dev->nEasySetState = kEasySetStateModified;
    std::memset(dev->szEasySetName, 0, sizeof dev->szEasySetName);
  }
  SendMessageW(sheetWindow, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// mode tells what itemData holds: with 1 the preset itself, with 0 a pointer to a pointer to it.
// An entry without a preset is drawn with the text the control stores.
void DrawPresetItem(HWND, const DRAWITEMSTRUCT* d, int mode) {
  if (!d) return;
  if (static_cast<int>(d->itemID) != -1 && (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(d, 0);
    const EasySetItem* item = nullptr;
    if (mode == 1)
      item = reinterpret_cast<const EasySetItem*>(d->itemData);
    else if (mode == 0 && d->itemData)
      item = *reinterpret_cast<EasySetItem* const*>(d->itemData);
    WCHAR text[256] = {};
    if (!item) {
      const bool combo = (d->CtlType == ODT_COMBOBOX);
      const UINT lenMsg = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
      const UINT textMsg = combo ? CB_GETLBTEXT : LB_GETTEXT;
      const LRESULT len = SendMessageW(d->hwndItem, lenMsg, d->itemID, 0);
      // Longer texts are left out, since 255 characters and the terminator are what the buffer
      // holds.
      if (len >= 0 && len < 256) SendMessageW(d->hwndItem, textMsg, d->itemID, reinterpret_cast<LPARAM>(text));
    }
    DrawPresetParts(d, item, text);
  }
  if (WantsFocus(d)) DrawItemFocusRect(d, 0);
}

// An entry's text is its icon number, so the number is read back from the text and that picture is
// drawn in the middle of the row.
void DrawIconPickerItem(HWND, const DRAWITEMSTRUCT* d) {
  if (!d) return;
  if (static_cast<int>(d->itemID) != -1 && (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(d, 0);
    WCHAR text[16] = {};
    const LRESULT len = SendMessageW(d->hwndItem, CB_GETLBTEXTLEN, d->itemID, 0);
    if (len >= 0 && len < 16) SendMessageW(d->hwndItem, CB_GETLBTEXT, d->itemID, reinterpret_cast<LPARAM>(text));
    int icon = 0;
    // Reads leading digits only: "047" gives 0, 4 and then 47.
    for (const WCHAR* p = text; *p >= WSTR('0') && *p <= WSTR('9'); ++p) icon = icon * 10 + (*p - WSTR('0'));
    HMODULE images = GetImageResourceModule();
    HBITMAP image = images ? LoadBitmapW(images, MAKEINTRESOURCEW(kIconImage)) : nullptr;
    HBITMAP mask = images ? LoadBitmapW(images, MAKEINTRESOURCEW(kIconMask)) : nullptr;
    // An entry without text would otherwise read as number 0 and show the first icon.
    if (image && mask && len > 0 && icon < GetPresetIconCount()) {
      const int x = d->rcItem.left + (d->rcItem.right - d->rcItem.left - kIconSize) / 2;
      const int y = d->rcItem.top + (d->rcItem.bottom - d->rcItem.top - kIconSize) / 2;
      HDC memory = CreateCompatibleDC(d->hDC);
      if (memory) {
        const COLORREF oldText = SetTextColor(d->hDC, RGB(0, 0, 0));
        const COLORREF oldBack = SetBkColor(d->hDC, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(memory, mask);
        BitBlt(d->hDC, x, y, kIconSize, kIconSize, memory, 0, icon * kIconSize, SRCAND);
        SelectObject(memory, image);
        BitBlt(d->hDC, x, y, kIconSize, kIconSize, memory, 0, icon * kIconSize, SRCINVERT);
        SelectObject(memory, old);
        DeleteDC(memory);
        SetTextColor(d->hDC, oldText);
        SetBkColor(d->hDC, oldBack);
      }
    }
    if (image) DeleteObject(image);
    if (mask) DeleteObject(mask);
  }
  if (WantsFocus(d)) DrawItemFocusRect(d, 0);
}

// out must hold four characters: 47 becomes "047". The fixed width keeps the numeric order even
// where a combo sorts its texts.
void FormatIconNumber(int icon, WCHAR* out) {
  // "%03d" of an icon number below 1000.
  out[0] = static_cast<WCHAR>(WSTR('0') + icon / 100 % 10);
  out[1] = static_cast<WCHAR>(WSTR('0') + icon / 10 % 10);
  out[2] = static_cast<WCHAR>(WSTR('0') + icon % 10);
  out[3] = 0;
}

// Counts the square pictures along the longer side of the strip, so 16 by 960 pixels give 60.
// Without the bitmap the count is 0, and then no icon is offered or drawn.
int GetPresetIconCount() {
  HMODULE images = GetImageResourceModule();
  HBITMAP strip = images ? LoadBitmapW(images, MAKEINTRESOURCEW(kIconImage)) : nullptr;
  if (!strip) return 0;
  BITMAP bm{};
  const int got = GetObjectW(strip, sizeof bm, &bm);
  DeleteObject(strip);
  if (!got) return 0;
  const LONG side = bm.bmWidth > bm.bmHeight ? bm.bmWidth : bm.bmHeight;
  return static_cast<int>(side / kIconSize);
}

// Icons of two groups are offered only when the device description reports stapling or hole
// punching. With no description neither counts as present.
int IsPresetIconOffered(int icon) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  const bool staple = desc && desc->Staple;
  const bool punch = desc && desc->HolePunch;
  if (icon == 6 || icon == 7 || (icon >= 32 && icon <= 43)) return staple ? 1 : 0;
  if ((icon >= 3 && icon <= 5) || (icon >= 44 && icon <= 55)) return punch ? 1 : 0;
  return 1;
}

void FillPresetIconCombo(HWND dialog) {
  HWND combo = GetDlgItem(dialog, kIconPickerCombo);
  if (!combo) return;
  const int count = GetPresetIconCount();
  for (int icon = 0; icon < count; ++icon) {
    // Icons left out make combo positions differ from icon numbers; PresetIconComboIndex converts
    // between them.
    if (!IsPresetIconOffered(icon)) continue;
    WCHAR text[8] = {};
    FormatIconNumber(icon, text);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

int PresetIconComboIndex(int icon) {
  const int count = GetPresetIconCount();
  if (count <= 0) return -1;
  if (icon < 0 || icon >= count || !IsPresetIconOffered(icon)) return count - 1;
  int position = 0;
  // Counts the offered icons before this one. Without stapling but with punching, 6 and 7 are
  // missing, so icon 10 stands at position 8.
  for (int i = 0; i < icon; ++i) position += IsPresetIconOffered(i);
  return position;
}
