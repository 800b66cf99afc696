// The My Tab edit dialog (template 820): the available groups page by page, and the groups of the left and
// the right column, with buttons to add, move and remove groups and to go back to the description's default
// arrangement. Only OK stores the arrangement.
#include <cstring>
#include <string>
#include <vector>

#include "desc_lists.h"
#include "device_description.h"
#include "help.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "mytab_clones.h"
#include "mytab_page.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "ui_dialog_tables.h"

namespace {

// Runs a modal dialog whose list boxes are the working copy of the arrangement: a list item
// carries its group id as item data, and the buttons move items between the lists. Set-up moves
// the lists and labels into two frames, so later lookups go through ListOf, and then fills them
// from the sheet's MyTabState. OK reads the column lists back as left groups, -1, right groups, 0,
// sets that in the state and then saves it. The default button refills the columns from a
// temporary record and leaves the state alone. Destruction undoes the frame's subclassing and
// frees the tab's image list.
constexpr int kSourceTabs = 843, kSourceFrame = 851, kSource = 822, kToLeft = 827, kToRight = 828, kDelete = 829,
              kColumnTab = 844, kColumnFrame = 852, kLeftIcon = 845, kLeftLabel = 823, kLeft = 824, kRightIcon = 846,
              kRightLabel = 825, kRight = 826, kUp = 830, kDown = 831, kAcross = 838, kDefault = 1032, kHelp = 9;
constexpr int kMyTabIcon = 920, kUpIcon = 921, kDownIcon = 922, kAcrossIcon = 923, kLeftColumnIcon = 925,
              kRightColumnIcon = 926;
// Window property of the column frame that holds its previous procedure: set by InitEditDialog,
// read by MyTabFrameProc for each message and removed in WM_DESTROY.
constexpr WCHAR kPreviousProc[] = WSTR("MyTabFramePrevious");

LPCPROPSHEETPAGEW SheetOf(HWND dialog) { return PageParamOfWindow(dialog); }
MyTabState* StateOf(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui ? ui->pMyTabState : nullptr;
}

// The lists live inside their frames after the dialog's set-up.
HWND ListOf(HWND dialog, int id) {
  // GetDlgItem finds direct children only, so a control that has been moved into a frame needs the
  // second lookup. The direct try still serves a control that stayed in the dialog because its
  // frame was missing.
  if (HWND direct = GetDlgItem(dialog, id)) return direct;
  HWND frame = GetDlgItem(dialog, id == kSource ? kSourceFrame : kColumnFrame);
  return frame ? GetDlgItem(frame, id) : nullptr;
}

// The caption row of a group: the first of the page tables whose row's first control is the group id.
const DlgDispStringRow* CaptionRowOf(int32_t group, const DlgDispStringRow** table) {
  // The page table ends at template id 0. The first match in page order wins, so a group id
  // present on two pages takes the caption of the earlier one.
  for (const DocumentPageRow* r = DocumentPageTable(); r->nTemplateId; ++r) {
    // A table ends at the row with both a zero first id and an empty keyword; a row with id 0 and
    // a keyword is passed over and the search goes on.
    for (const DlgDispStringRow* row = r->pDispStrings; row && (row->nCtrlId[0] != 0 || row->szKeyword[0]); ++row)
      if (row->nCtrlId[0] == group) {
        if (table) *table = r->pDispStrings;
        return row;
      }
  }
  return nullptr;
}

// Copies at most 48 characters, and a null text gives an empty string. Two joined captions
// therefore reach at most 48 + 2 + 48 = 98 characters, which fits the 128-character buffers used
// for moving and drawing items.
void Text(const WCHAR* s, WString& out) {
  out.clear();
  for (int i = 0; s && i < 48 && s[i]; ++i) out.push_back(static_cast<WCHAR>(s[i]));
}

// Zoom's caption takes the device's limits; a 2113 caption followed by 2114's joins both.
WString CaptionOf(int32_t group) {
  const DlgDispStringRow* table = nullptr;
  const DlgDispStringRow* row = CaptionRowOf(group, &table);
  if (!row) return {};
  WString text;
  Text(row->szText, text);
  // The text of this row is a format for two numbers. Without a device description, or with a zero
  // limit in it, 25 and 400 are put in.
  if (group == 1178) {
    const DeviceDescription* d = LibraryDeviceDescription();
    WCHAR formatted[128] = {};
    FormatPoolText(formatted, 128, row->szText, {d ? d->ZoomMin : 25, d ? d->ZoomMax : 400});
    Text(formatted, text);
  } else if (row->nCtrlId[0] == 2113 && (row + 1)->nCtrlId[0] == 2114) {
    // Reading the row after this one is possible because CaptionRowOf stops before the table's
    // ending row, so at least that row follows a match.
    WString second;
    Text((row + 1)->szText, second);
    text += WSTR(", ") + second;
  }
  return text;
}

void AddGroup(HWND list, int32_t group) {
  const WString caption = CaptionOf(group);
  // A group that has a caption row with an empty text is still listed; one without a caption row
  // is left out.
  if (caption.empty() && !CaptionRowOf(group, nullptr)) return;
  const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
  // The data goes to the index the list box returned, since a sorting list box may put the string
  // elsewhere than at the end. A negative result means that nothing was added.
  if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), group);
}

// The groups of the page whose index (in the available list's order) the source tab selects.
void FillMyTabSourceList(HWND dialog) {
  HWND list = ListOf(dialog, kSource);
  if (!list) return;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const MyTabState* state = StateOf(SheetOf(dialog));
  // The list has been emptied by now, so a missing state or available list leaves it empty instead
  // of showing the groups of the tab selected before.
  if (!state || !state->pAvailableList) return;
  const int page = static_cast<int>(SendDlgItemMessageW(dialog, kSourceTabs, TCM_GETCURSEL, 0, 0));
  const int32_t* a = state->pAvailableList;
  int index = 0, i = 0;
  // The list reads: page id, then groups (group id, further ids, -1), then -2 after the page, and
  // 0 at the end. With 70, 10, 11, -1, 12, -1, -2, 0 page index 0 gives the groups 10 and 12. A
  // group needs its -1 before the page's -2, because the skip to the next group does not stop at
  // -2.
  while (i < kMyTabAvailableListSize && a[i] != 0) {
    ++i;  // the page's template id
    while (i < kMyTabAvailableListSize && a[i] != -2 && a[i] != 0) {
      // With no tab selected the index is -1, which no page has, so nothing is added.
      if (index == page) AddGroup(list, a[i]);
      while (i < kMyTabAvailableListSize && a[i] != -1 && a[i] != 0) ++i;
      if (i < kMyTabAvailableListSize && a[i] == -1) ++i;
    }
    if (i < kMyTabAvailableListSize && a[i] == -2) ++i;
    ++index;
  }
}

// Fills the columns from `record`, which is the sheet's state or a temporary one. `withTabs`
// belongs to the first fill: the tabs are inserted without clearing older ones, so a second such
// call would double them.
void FillMyTabEditLists(HWND dialog, const MyTabState* record, int withTabs) {
  if (!record || !record->pArrangement) return;
  if (withTabs) {
    HWND tab = GetDlgItem(dialog, kColumnTab);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 0);
    HICON icon =
        static_cast<HICON>(LoadImageW(GetDialogResourceModule(), MAKEINTRESOURCEW(kMyTabIcon), IMAGE_ICON, 16, 16, 0));
    // The image list keeps its own copy of the icon, so the icon can be destroyed at once. An
    // image index of -1 leaves the tab without a picture.
    const int image = images && icon ? ImageList_AddIcon(images, icon) : -1;
    if (icon) DestroyIcon(icon);
    if (tab) {
      // A tab control does not free its image list. The dialog stays its owner and destroys it in
      // WM_DESTROY, or just below when there is no tab to hold it.
      SendMessageW(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
      const DialogTextTable* mt = FindDialogTextTable("Property_MT1");
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_IMAGE;
      item.pszText = const_cast<LPWSTR>(mt ? mt->rows[0].szText : WSTR("My Tab"));
      item.iImage = image;
      SendMessageW(tab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    } else if (images) {
      ImageList_Destroy(images);
    }
  }
  HWND left = ListOf(dialog, kLeft), right = ListOf(dialog, kRight);
  SendMessageW(left, LB_RESETCONTENT, 0, 0);
  SendMessageW(right, LB_RESETCONTENT, 0, 0);
  // The arrangement is a single run of ids: 10, 11, -1, 12, 0 puts 10 and 11 on the left and 12 on
  // the right.
  bool inRight = false;
  for (int i = 0; i < record->nArrangementCapacity && record->pArrangement[i] != 0; ++i) {
    const int32_t v = record->pArrangement[i];
    if (v == -1) {
      inRight = true;
      continue;
    }
    AddGroup(inRight ? right : left, v);
  }
  // The source list marks the groups that stand in a column, so it has to be drawn again whenever
  // the columns change.
  if (HWND source = ListOf(dialog, kSource)) InvalidateRect(source, nullptr, FALSE);
  if (withTabs) {
    HWND tabs = GetDlgItem(dialog, kSourceTabs);
    // Tabs are inserted in the order of the available list, which makes a tab's index the page
    // index that FillMyTabSourceList counts up to.
    const int32_t* a = record->pAvailableList;
    int count = 0;
    for (int i = 0; a && i < kMyTabAvailableListSize && a[i] != 0;) {
      const int32_t page = a[i];
      const int row = FindDocumentPageRow(page);
      const DocumentPageRow* r = row >= 0 ? &DocumentPageTable()[row] : nullptr;
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      // A page without a table row or strings still gets a tab, with an empty title, as leaving it
      // out would shift the indices of the tabs after it.
      item.pszText = const_cast<LPWSTR>(r && r->pDispStrings ? r->pDispStrings[0].szText : WSTR(""));
      SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(count++), reinterpret_cast<LPARAM>(&item));
      while (i < kMyTabAvailableListSize && a[i] != -2 && a[i] != 0) ++i;
      if (i < kMyTabAvailableListSize && a[i] == -2) ++i;
    }
    // This comes after the tabs are in place, because the fill asks the tab control which page is
    // selected.
    FillMyTabSourceList(dialog);
  }
}

void StoreMyTabEditLists(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  MyTabState* state = StateOf(sheet);
  // Without an arrangement in the state nothing is stored, and the caller closes the dialog all
  // the same.
  if (!state || !state->pArrangement) return;
  std::vector<int32_t> a;
  auto append = [&](int id) {
    HWND list = ListOf(dialog, id);
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) a.push_back(static_cast<int32_t>(SendMessageW(list, LB_GETITEMDATA, i, 0)));
  };
  append(kLeft);
  // The separator is written even when a column is empty: an empty left column gives -1, the right
  // groups, 0, which FillMyTabEditLists reads back as right groups.
  a.push_back(-1);
  append(kRight);
  a.push_back(0);
  // Held to the arrangement's capacity, each group once.
  SetMyTabArrangement(state, a);
  SaveMyTabArrangement(sheet);
}

bool ListHolds(HWND list, int32_t group) {
  const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendMessageW(list, LB_GETITEMDATA, i, 0) == group) return true;
  return false;
}

// Moves the selected item and returns 1, or returns 0 when nothing was moved. `delta` counts only
// when both ids are the same list; otherwise the item goes to the end of the target. With kSource
// as the target the item is just removed from its column.
int MoveMyTabListItem(HWND dialog, int from, int to, int delta) {
  HWND source = ListOf(dialog, from), target = ListOf(dialog, to);
  if (!source || !target) return 0;
  const LRESULT sel = SendMessageW(source, LB_GETCURSEL, 0, 0);
  // This makes the paired calls of the command handler work: they try both columns, and the one
  // without a selection drops out here.
  if (sel < 0) return 0;
  const LRESULT count = SendMessageW(source, LB_GETCOUNT, 0, 0);
  // Refused before the item is deleted; past this point a first item moved up or a last one moved
  // down would have no valid place to return to.
  if (from == to && (sel + delta < 0 || sel + delta > count - 1)) return 0;
  WCHAR text[128] = {};
  // The length comes without the ending zero, so 127 characters is the most the buffer takes.
  if (SendMessageW(source, LB_GETTEXTLEN, sel, 0) >= 128 ||
      SendMessageW(source, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(text)) == LB_ERR)
    return 0;
  const LRESULT data = SendMessageW(source, LB_GETITEMDATA, sel, 0);
  if (from == kSource) {
    // The next source item gets the selection, so that repeated clicks add the following groups.
    if (sel + 1 < count) SendMessageW(source, LB_SETCURSEL, static_cast<WPARAM>(sel + 1), 0);
    // A group may stand in one column once. The selection has already moved on by then, so
    // clicking over groups already placed still walks down the list.
    if (data == 0 || ListHolds(ListOf(dialog, kLeft), static_cast<int32_t>(data)) ||
        ListHolds(ListOf(dialog, kRight), static_cast<int32_t>(data)))
      return 0;
  } else {
    // Deleting first means that the insert position counts in the shortened list. For A, B, C with
    // B selected, +1 inserts at 2 in A, C and gives A, C, B; -1 inserts at 0 and gives B, A, C.
    SendMessageW(source, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  }
  if (to != kSource) {
    const LRESULT at = from == to ? sel + delta : SendMessageW(target, LB_GETCOUNT, 0, 0);
    // LB_INSERTSTRING puts the string at the given index even in a sorting list box, so the user's
    // order is kept.
    const LRESULT put = SendMessageW(target, LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    if (put >= 0) {
      SendMessageW(target, LB_SETITEMDATA, static_cast<WPARAM>(put), data);
      SendMessageW(target, LB_SETCURSEL, static_cast<WPARAM>(put), 0);
    }
    // LB_SETCURSEL sends no notification, so the selection change is reported by hand; its handler
    // then clears the selection of the other column.
    if (from == kSource)
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(to, LBN_SELCHANGE), reinterpret_cast<LPARAM>(target));
  } else {
    const LRESULT left = SendMessageW(source, LB_GETCOUNT, 0, 0);
    // The selection falls on the item that moved up into the gap, or on the new last one: removing
    // index 2 of three leaves two items and selects index 1. Repeated clicks thus remove one group
    // after another.
    if (left > 0) SendMessageW(source, LB_SETCURSEL, static_cast<WPARAM>(sel < left ? sel : left - 1), 0);
  }
  if (HWND list = ListOf(dialog, kSource)) InvalidateRect(list, nullptr, FALSE);
  return 1;
}

// The previous procedure of the column frame: labels on it get a transparent background.
LRESULT CALLBACK MyTabFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_CTLCOLORSTATIC goes to a control's parent. The labels are children of the frame after
  // set-up, so the dialog's own handling of that message no longer reaches them.
  const auto previous = reinterpret_cast<WNDPROC>(GetPropW(frame, kPreviousProc));
  if (message == WM_CTLCOLORSTATIC) {
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    if (id == kLeftLabel || id == kRightLabel) {
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
  }
  return previous ? CallWindowProcW(previous, frame, message, wParam, lParam)
                  : DefWindowProcW(frame, message, wParam, lParam);
}

void ReparentKeepPosition(HWND dialog, int id, HWND parent) {
  HWND w = GetDlgItem(dialog, id);
  if (!w || !parent) return;
  RECT rc{};
  GetWindowRect(w, &rc);
  // The rectangle is in screen coordinates and is turned into client coordinates of the new
  // parent. SetParent alone would keep the old numbers, counted from another origin, and the
  // control would jump.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
  SetParent(w, parent);
  SetWindowPos(w, nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
}

INT_PTR InitEditDialog(HWND dialog, LPARAM lParam) {
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_MyTab_Setting")) ApplyDlgDispStrings(dialog, own->rows);
  // BS_OWNERDRAW is 0xB, so clearing these bits leaves ordinary push buttons. Their drawing then
  // arrives as NM_CUSTOMDRAW in WM_NOTIFY instead of WM_DRAWITEM; kDelete is not in the list.
  if (GetOsVersionKind() > 1)
    for (int id : {kToLeft, kToRight, kUp, kDown, kAcross})
      if (HWND b = GetDlgItem(dialog, id))
        SetWindowLongPtrW(b, GWL_STYLE, GetWindowLongPtrW(b, GWL_STYLE) & ~static_cast<LONG_PTR>(0xB));
  HWND frame = GetDlgItem(dialog, kColumnFrame);
  if (frame) {
    SetPropW(
        frame, kPreviousProc,
        reinterpret_cast<HANDLE>(SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MyTabFrameProc))));
  }
  ReparentKeepPosition(dialog, kSource, GetDlgItem(dialog, kSourceFrame));
  for (int id : {kRight, kRightLabel, kLeft, kLeftLabel, kLeftIcon, kRightIcon})
    ReparentKeepPosition(dialog, id, frame);
  FillMyTabEditLists(dialog, StateOf(SheetOf(dialog)), 1);
  return 0;
}

void DrawMyTabSourceItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  // An item id of -1 is the focus drawing of an empty list box, which has no text to fetch.
  if (item->itemID == static_cast<UINT>(-1)) return;
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    SetTextColor(item->hDC, GetSysColor(selected                           ? COLOR_HIGHLIGHTTEXT
                                        : (item->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT
                                                                           : COLOR_WINDOWTEXT));
    SetBkMode(item->hDC, TRANSPARENT);
    WCHAR text[128] = {};
    if (SendMessageW(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0) < 128)
      SendMessageW(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    const int base = LOWORD(GetDialogBaseUnits());
    int icon = 0;
    // The column is found by caption and not by group id; a start index of -1 searches the list
    // from its first item.
    if (SendMessageW(ListOf(dialog, kLeft), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(text)) >= 0)
      icon = kLeftColumnIcon;
    else if (SendMessageW(ListOf(dialog, kRight), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(text)) >= 0)
      icon = kRightColumnIcon;
    const int height = item->rcItem.bottom - item->rcItem.top;
    if (icon) {
      HICON h =
          static_cast<HICON>(LoadImageW(GetDialogResourceModule(), MAKEINTRESOURCEW(icon), IMAGE_ICON, 10, 10, 0));
      if (h) {
        // In a row 13 pixels high this gives (13 - 10) / 2 + 2 = 3, so the 10-pixel icon ends at
        // the row's lower edge.
        DrawIconEx(item->hDC, item->rcItem.left + base / 2, item->rcItem.top + (height - 10) / 2 + 2, h, 10, 10, 0,
                   nullptr, DI_NORMAL);
        DestroyIcon(h);
      }
    }
    RECT rc = item->rcItem;
    // The indent applies with or without an icon, which keeps the captions in line. A base width
    // of 8 puts the icon at 4 to 14 and the text at 24.
    rc.left += (base & ~1) + 16;
    DrawTextW(item->hDC, text, -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  // Stands apart from the drawing above because a focus change can arrive alone, without a request
  // to draw the item.
  if (item->itemAction & ODA_FOCUS) DrawItemFocusRect(item, 0);
}

INT_PTR HandleEditCommand(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  switch (id) {
    case IDOK:
      StoreMyTabEditLists(dialog);
      EndDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return 1;
    case kHelp:
      ShowDriverHelp(dialog, HELP_CONTEXT, 210);
      return 1;
    case kLeft:
    case kRight: {
      HWND list = ListOf(dialog, id), other = ListOf(dialog, id == kLeft ? kRight : kLeft);
      // A column entered without a selection takes the item at its caret, so the buttons have
      // something to act on.
      if (code == LBN_SETFOCUS && SendMessageW(list, LB_GETCURSEL, 0, 0) < 0)
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(SendMessageW(list, LB_GETCARETINDEX, 0, 0)), 0);
      // Choosing in one column clears the other, so that the delete, up, down and across buttons
      // find one column to work on. LB_SETCURSEL sends no notification, so the two lists do not
      // keep clearing each other.
      if (code == LBN_SETFOCUS || code == LBN_SELCHANGE) SendMessageW(other, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      return 1;
    }
    case kToLeft:
      MoveMyTabListItem(dialog, kSource, kLeft, 0);
      return 1;
    case kToRight:
      MoveMyTabListItem(dialog, kSource, kRight, 0);
      return 1;
    case kDelete:
      MoveMyTabListItem(dialog, kLeft, kSource, 0);
      MoveMyTabListItem(dialog, kRight, kSource, 0);
      return 1;
    case kUp:
      MoveMyTabListItem(dialog, kLeft, kLeft, -1);
      MoveMyTabListItem(dialog, kRight, kRight, -1);
      return 1;
    case kDown:
      MoveMyTabListItem(dialog, kLeft, kLeft, 1);
      MoveMyTabListItem(dialog, kRight, kRight, 1);
      return 1;
    case kAcross:
      // The other direction is tried only when this one moved nothing. Run without that condition
      // it would find the item just moved selected in the right column and bring it straight back.
      if (MoveMyTabListItem(dialog, kLeft, kRight, 0))
        SetFocus(ListOf(dialog, kRight));
      else if (MoveMyTabListItem(dialog, kRight, kLeft, 0))
        SetFocus(ListOf(dialog, kLeft));
      return 1;
    case kDefault: {
      // The description's arrangement in a record of the state's shape; stored only by a later OK.
      LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
      // The two calls below fill this local record with lists of its own, which are freed here
      // once the columns have been filled from them. The sheet's state is not touched.
      MyTabState record{};
      BuildMyTabAvailableList(sheet, &record);
      ReadDefaultMyTabArrangement(&record);
      FillMyTabEditLists(dialog, &record, 0);
      delete[] record.pAvailableList;
      delete[] record.pArrangement;
      return 1;
    }
    default:
      return 0;
  }
}

// A result of 0 means no icon: WM_DRAWITEM then draws the caption alone, and WM_NOTIFY leaves the
// button to its default drawing.
int IconOfButton(int id) {
  switch (id) {
    case kToLeft:
    case kToRight:
    case kDown:
      return kDownIcon;
    case kUp:
      return kUpIcon;
    case kAcross:
      return kAcrossIcon;
    default:
      return 0;
  }
}

}  // namespace

INT_PTR CALLBACK MyTabEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return InitEditDialog(dialog, lParam);
    case WM_COMMAND:
      return HandleEditCommand(dialog, wParam);
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return 0;
      if (header->idFrom == static_cast<UINT_PTR>(kSourceTabs) && header->code == static_cast<UINT>(TCN_SELCHANGE))
        FillMyTabSourceList(dialog);
      const int id = static_cast<int>(header->idFrom);
      if (header->code == static_cast<UINT>(NM_CUSTOMDRAW) && id != kDelete && IconOfButton(id) &&
          DrawCustomIconButton(header, lParam, IconOfButton(id))) {
        // A dialog procedure hands its answer to WM_NOTIFY over in this slot. Without
        // CDRF_SKIPDEFAULT the button would paint its own face over the one just drawn.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, CDRF_SKIPDEFAULT);
        return 1;
      }
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // A list box with fixed item height asks this while it is being created, before
      // WM_INITDIALOG, so the answer must not depend on anything set up there.
      if (!item || item->CtlID != static_cast<UINT>(kSource)) return 0;
      item->itemHeight = 13;
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return 0;
      if (item->CtlID == static_cast<UINT>(kSource)) {
        DrawMyTabSourceItem(dialog, item);
        return 1;
      }
      if (item->CtlType == ODT_BUTTON) {
        DrawIconPushButton(item, IconOfButton(static_cast<int>(item->CtlID)));
        return 1;
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    case WM_HELP:  // the column tab's help is the help of the column label under the point
      ShowMyTabItemHelp(dialog, lParam);
      return 1;
    case WM_CONTEXTMENU:  // a right click on the columns' frame gives the frame's help
      ShowMyTabContextHelp(dialog, wParam, lParam);
      return 1;
    case WM_DESTROY:
      // Setting a null image list returns the old one, so the tab has let go of it before it is
      // destroyed.
      if (HWND tab = GetDlgItem(dialog, kColumnTab))
        if (auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(tab, TCM_SETIMAGELIST, 0, 0)))
          ImageList_Destroy(images);
      if (HWND frame = GetDlgItem(dialog, kColumnFrame)) {
        // The dialog gets WM_DESTROY before its children do, so the frame receives its last
        // messages with its own procedure and without the property.
        if (HANDLE previous = RemovePropW(frame, kPreviousProc))
          SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      }
      return 0;
    default:
      return 0;
  }
}
