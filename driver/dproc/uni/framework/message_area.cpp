// The message area, the note marks and their tooltips.
#include "message_area.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "control_utils.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "easyset_records.h"
#include "my_tab_service.h"
#include "note_sources.h"
#include "page_controls.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "resource_ids.h"
#include "rule_changes.h"
#include "shared_utils.h"
#include "sheet_context.h"

// Shows hints in a dialog's message area and draws note marks with their tooltips, working from
// two process-wide tables that end at a zero key. AddHintSlot gathers message slots in a dialog's
// row; UpdateMessageArea joins them to a hint that depends on the current settings, fills the edit
// control and moves it and the stop icon into or out of view. Hiding means moving a control to
// zero size, so its place has to be recorded before it is first hidden. The rows' memory is taken
// at first use between AllocHintListBlocks and FreeHintListBlocks.
HintListRow HintListTable[kHintListRows + 1] = {
    {200, 0, nullptr, 0, nullptr}, {201, 0, nullptr, 0, nullptr},  {202, 0, nullptr, 0, nullptr},
    {203, 0, nullptr, 0, nullptr}, {204, 0, nullptr, 0, nullptr},  {205, 0, nullptr, 0, nullptr},
    {206, 0, nullptr, 0, nullptr}, {207, 0, nullptr, 0, nullptr},  {208, 0, nullptr, 0, nullptr},
    {100, 0, nullptr, 0, nullptr}, {101, 0, nullptr, 0, nullptr},  {109, 0, nullptr, 0, nullptr},
    {112, 0, nullptr, 0, nullptr}, {104, 0, nullptr, 0, nullptr},  {105, 0, nullptr, 0, nullptr},
    {161, 0, nullptr, 0, nullptr}, {102, 0, nullptr, 0, nullptr},  {107, 0, nullptr, 0, nullptr},
    {131, 0, nullptr, 0, nullptr}, {2171, 0, nullptr, 0, nullptr}, {163, 0, nullptr, 0, nullptr},
    {127, 0, nullptr, 0, nullptr}, {126, 0, nullptr, 0, nullptr},  {2524, 0, nullptr, 0, nullptr},
    {158, 0, nullptr, 0, nullptr}, {160, 0, nullptr, 0, nullptr},  {159, 0, nullptr, 0, nullptr},
    {115, 0, nullptr, 0, nullptr}, {168, 0, nullptr, 0, nullptr},  {187, 0, nullptr, 0, nullptr},
    {0, 0, nullptr, 0, nullptr},
};

// The four bitmap pairs one after the other, each in its own order.
#define M(id, image, mask)                               \
  NoteMarkTableRow {                                     \
    RECT{0, 0, 0, 0}, id, image, mask, 0, 0, nullptr, {} \
  }
// The closing row with id 0 stops the loops over the table. Place, shown flag, tooltip and text
// start empty and are filled in while pages run.
NoteMarkTableRow NoteMarkTable[kNoteMarkRows + 1] = {
#include "note_mark_rows.inc"
    M(0, 0, 0),
};
#undef M

// Both vectors are built at the first call and run in parallel, so a range found in byId is the
// same range in rowsById. With ids 7, 5, 7 in rows 0 to 2, id 7 yields count 2 and rows 0, 2. The
// returned pointer stays valid afterwards; it is null with count 0 for an unknown id.
const int32_t* NoteMarkRowsOfId(int32_t markId, int32_t* count) {
  // (mark id, row) sorted by id, table order kept among rows of one id.
  static const std::vector<std::pair<int32_t, int32_t>> byId = [] {
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (int32_t r = 0; NoteMarkTable[r].nMarkId; ++r) rows.emplace_back(NoteMarkTable[r].nMarkId, r);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return rows;
  }();
  static const std::vector<int32_t> rowsById = [] {
    std::vector<int32_t> rows;
    for (const auto& e : byId) rows.push_back(e.second);
    return rows;
  }();
  auto lo = std::lower_bound(byId.begin(), byId.end(), markId, [](const auto& e, int32_t id) { return e.first < id; });
  auto hi = std::upper_bound(lo, byId.end(), markId, [](int32_t id, const auto& e) { return id < e.first; });
  *count = static_cast<int32_t>(hi - lo);
  return *count ? rowsById.data() + (lo - byId.begin()) : nullptr;
}

namespace {

// Relies on the page having stored its PROPSHEETPAGEW pointer in DWLP_USER; until then the result
// is null.
LPCPROPSHEETPAGEW PageParamOf(HWND page) {
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

// A locked HGLOBAL, unlocked when it goes.
template <typename T>
class Locked {
 public:
  explicit Locked(HGLOBAL h) : h_(h), p_(h ? static_cast<T*>(GlobalLock(h)) : nullptr) {}
  ~Locked() {
    if (p_) GlobalUnlock(h_);
  }
  // A copy would unlock a second time and upset the block's lock count.
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  T* get() const { return p_; }

 private:
  HGLOBAL h_;
  T* p_;
};

size_t TextLength(const WCHAR* text, size_t max) { return text ? wcsnlen(text, max) : 0; }

// Every two-character "\n" of text becomes a (CR, LF) or (space, LF) pair, in place.
void ReplaceNewlineEscapes(WCHAR* text, size_t units, WCHAR first) {
  // The bound keeps i + 1 inside the buffer. A caller that passes the largest size_t relies on the
  // terminator alone.
  for (size_t i = 0; i + 1 < units && text[i]; ++i)
    if (text[i] == '\\' && text[i + 1] == 'n') {
      // Two characters replace two, so the text keeps its length and needs no moving: with CR as
      // first, a\nb becomes a, CR, LF, b.
      text[i] = first;
      text[i + 1] = '\n';
      ++i;
    }
}

// text must have room for kMessageAreaUnits, the limit handed on with each line.
void AddPoolLine(WCHAR* text, MessagePoolId pool, int slot) {
  AppendMessageLine(text, kMessageAreaUnits, GetPoolText(pool, slot));
}

// A dialog without the edit counts as having an empty name.
bool EditIsEmpty(HWND page, int controlId) {
  HWND edit = GetDlgItem(page, controlId);
  return !edit || GetWindowTextLengthW(edit) == 0;
}

// The typed name of an edit (at most 259 characters).
void EditText(HWND page, int controlId, WCHAR (&out)[260]) {
  // Terminated at both ends, so that the buffer is a valid string even when the control is
  // missing.
  out[0] = 0;
  GetDlgItemTextW(page, controlId, out, 260);
  out[259] = 0;
}

// The printer's custom papers, by the sheet's printer.
int SheetCustomPaperCount(LPCPROPSHEETPAGEW pageParam) {
  // A printer that cannot be opened or read counts as having no custom papers, which
  // GetConditionalHint treats like a true count of 0.
  HANDLE printer = GetSheetPrinterHandle(pageParam);
  if (printer == nullptr || printer == INVALID_HANDLE_VALUE) return 0;
  CustomPaperData data;
  if (!ReadCustomPaperData(printer, &data)) return 0;
  return CustomPaperCount(&data);
}

int SheetIsAdministrator(LPCPROPSHEETPAGEW pageParam) {
  HANDLE printer = GetSheetPrinterHandle(pageParam);
  if (printer == nullptr || printer == INVALID_HANDLE_VALUE) return 0;
  WCHAR name[260] = {};
  // Without a printer name the user counts as no administrator, so EasySetHint takes its stricter
  // branch.
  if (!GetPrinterName(printer, name, 260)) return 0;
  return CanAdministerPrinter(name);
}

// The Edit Easy Set dialog's hint.
int EasySetHint(HWND page, LPCPROPSHEETPAGEW pageParam, WCHAR* text) {
  HWND list = GetDlgItem(page, kEasySetListBox);
  if (!list) return 0;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR) return 0;
  const EasySetItem* item = GetEasySetListEntry(page, static_cast<int>(sel));
  if (!item) return 0;
  bool added = false;
  const bool factory = item->header.factory != 0;
  if (SheetIsAdministrator(pageParam)) {
    // The comma joins both actions under the if. An administrator gets a line for factory entries
    // only, while other users also get one for entries that are not private.
    if (factory) AddPoolLine(text, kHintStr, 33), added = true;
  } else if (factory || !item->isPrivate) {
    AddPoolLine(text, kHintStr, 34), added = true;
  }
  const bool nameEmpty = EditIsEmpty(page, kEasySetNameEdit);
  const DeviceDescription* desc = LibraryDeviceDescription();
  // Slot 36 appears only when neither line above was added and a name is present, so it never
  // stands beside slot 35.
  if (!added && desc && desc->Dlg_EasySet == 2 && !nameEmpty) AddPoolLine(text, kHintStr, 36), added = true;
  if (nameEmpty) {
    // This line can follow slot 33 or 34, so an empty name may give a message of two lines.
    AddPoolLine(text, kHintStr, 35);
    return 1;
  }
  return added ? 1 : 0;
}

// The file-name hints of the colour profile and overlay form dialogs: name empty, not a short name where the
// device wants one, or a duplicate.
int FileNameHint(HWND page, WCHAR* text, int editId, int32_t nameSwitch, int (*isUnique)(HWND)) {
  // The tests run in a fixed order and the first that fails supplies the only line; isUnique is
  // not called for an empty name or one refused as a short name.
  if (EditIsEmpty(page, editId)) {
    AddPoolLine(text, kHintStr, 202);
    return 1;
  }
  WCHAR name[260];
  EditText(page, editId, name);
  if (nameSwitch == 2 && !IsValidShortFileName(name)) {
    AddPoolLine(text, kHintStr, 203);
    return 1;
  }
  if (!isUnique(page)) {
    AddPoolLine(text, kHintStr, 204);
    return 1;
  }
  return 0;
}

HBITMAP LoadImageBitmap(WORD id) {
  // The caller owns the bitmap and must delete it with DeleteObject. Null comes back when the
  // module or the resource is missing.
  HMODULE images = GetImageResourceModule();
  return images ? LoadBitmapW(images, MAKEINTRESOURCEW(id)) : nullptr;
}

SIZE BitmapSize(HBITMAP bitmap) {
  // A missing bitmap measures 0 by 0, so callers can go on calculating without a test of their
  // own.
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(bm), &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Mask with SRCAND, then image with SRCINVERT, through a temporary device context.
void BlitMaskedPair(HDC dc, int x, int y, int cx, int cy, HBITMAP image, HBITMAP mask, bool stretch) {
  if (!dc || !image || !mask) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  const SIZE maskSize = BitmapSize(mask);
  const SIZE imageSize = BitmapSize(image);
  // The context's first bitmap is kept here; the later SelectObject returns the mask, which is not
  // what has to be put back.
  HGDIOBJ old = SelectObject(memory, mask);
  // Without stretch the bitmaps keep their own sizes and cx and cy are ignored.
  if (stretch)
    StretchBlt(dc, x, y, cx, cy, memory, 0, 0, maskSize.cx, maskSize.cy, SRCAND);
  else
    BitBlt(dc, x, y, maskSize.cx, maskSize.cy, memory, 0, 0, SRCAND);
  // The order matters: the AND pass clears the shape in the destination and the XOR pass then puts
  // the image into it. The other way round, the mask would wipe out the image just drawn.
  SelectObject(memory, image);
  if (stretch)
    StretchBlt(dc, x, y, cx, cy, memory, 0, 0, imageSize.cx, imageSize.cy, SRCINVERT);
  else
    BitBlt(dc, x, y, imageSize.cx, imageSize.cy, memory, 0, 0, SRCINVERT);
  // Must come before the callers' DeleteObject, which fails on a bitmap still selected into a
  // device context.
  SelectObject(memory, old);
  DeleteDC(memory);
}

// The owner-draw data of a control made up when none is given: a button, its id, window and client area.
struct MadeUpDrawItem {
  DRAWITEMSTRUCT item{};
  HWND window = nullptr;
  bool ownDc = false;
  // A given item is copied whole and its device context stays the sender's. Only a context taken
  // here with GetDC is released by the destructor.
  MadeUpDrawItem(HWND control, const DRAWITEMSTRUCT* given) {
    if (given) {
      item = *given;
      return;
    }
    window = control;
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = control;
    item.hDC = GetDC(control);
    ownDc = item.hDC != nullptr;
    GetClientRect(control, &item.rcItem);
  }
  ~MadeUpDrawItem() {
    if (ownDc) ReleaseDC(window, item.hDC);
  }
};

void ApplyTooltipSettings(HWND tooltip) {
  // Setting a maximum width also makes the tooltip break lines; without it the line feeds in the
  // note texts would not start new lines.
  SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, kTooltipMaxWidth);
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(kTooltipInitialDelay, 0));
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(kTooltipAutoPopDelay, 0));
}

void DrawMarkRow(HWND page, NoteMarkTableRow& row, HWND control, const DRAWITEMSTRUCT* drawItem) {
  // A hidden mark is shrunk to nothing and disabled, but its row keeps rcPlace, from which it is
  // put back later.
  if (!row.bShown) {
    MoveWindow(control, 0, 0, 0, 0, TRUE);
    EnableWindow(control, FALSE);
    return;
  }
  RECT place = row.rcPlace;
  RECT clone{};
  // On a page inside My Tab, the rectangle of the mark's clone, if there is one, replaces the
  // stored place.
  if (IsPageInsideMyTab(page, PageParamOf(page)) && GetMyTabCloneRect(page, row.nMarkId, &clone)) place = clone;
  MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
  EnableIfVisible(control, TRUE);
  // Made after the move, because without a given item the area to paint is read from the control's
  // current client rectangle.
  MadeUpDrawItem item(control, drawItem);
  PaintMaskedBitmap(&item.item, &row);
}

bool IsNamedOnPage(HWND page, int32_t id) { return ControlOnPage(page, id); }

}  // namespace

// ---- Start-up and shutdown ----

namespace {

// Open from AllocHintListBlocks to FreeHintListBlocks: a row takes each of its blocks at its first use in between
// (a print shows no dialog and uses none).
bool g_hintBlocksOpen = false;

// The row's block (slots or area), allocated zeroed on its first use while the blocks are open; null when it
// cannot be had (the row is passed over, and asks again at its next use).
HGLOBAL TakeBlock(HGLOBAL& block, size_t bytes) {
  // The handle is stored back into the row through the reference. The zero fill matters for an
  // area block: bComputed starts at 0, so its places are measured at first use. Being movable, the
  // block must be locked before it is read.
  if (!block && g_hintBlocksOpen) block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  return block;
}
HGLOBAL SlotsOf(HintListRow& row) { return TakeBlock(row.hSlots, sizeof(int32_t) * kHintSlotsPerDialog); }
HGLOBAL AreaOf(HintListRow& row) { return TakeBlock(row.hArea, sizeof(MessageAreaBlock)); }

}  // namespace

// Allocates nothing, hence the constant TRUE; a lack of memory shows only later, in TakeBlock.
// Blocks a row already holds are kept, so a second call loses none.
BOOL AllocHintListBlocks() {
  g_hintBlocksOpen = true;
  for (HintListRow* row = HintListTable; row->nDialogId; ++row) {
    row->bInUse = 0;
    row->nCount = 0;
  }
  return TRUE;
}

void FreeHintListBlocks() {
  g_hintBlocksOpen = false;
  for (HintListRow* row = HintListTable; row->nDialogId; ++row) {
    if (row->hSlots) GlobalFree(row->hSlots);
    if (row->hArea) GlobalFree(row->hArea);
    // With the handles cleared, a second call frees nothing, and the next opening starts with new
    // blocks and measures the areas again.
    row->hSlots = nullptr;
    row->hArea = nullptr;
    row->bInUse = 0;
    row->nCount = 0;
  }
}

void DestroyNoteMarkTooltips() {
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row) {
    if (!row->hTooltip) continue;  // rows without a tooltip are left untouched (no page of the table dirtied)
    // The window may already be gone, for instance destroyed together with its owner, so the
    // stored handle is tested first.
    if (IsWindow(row->hTooltip)) DestroyWindow(row->hTooltip);
    row->hTooltip = nullptr;
  }
}

// ---- Hint lists ----

void ClearHintLists() {
  for (HintListRow* row = HintListTable; row->nDialogId; ++row) {
    // The old slot numbers stay in the block, but readers stop at nCount and so never see them.
    // The remembered places in hArea also survive.
    row->bInUse = 0;
    row->nCount = 0;
  }
}

// Id 0 marks the table's end and so can never be a key. The first row of an id wins here, whereas
// AddHintSlot fills each row of that id.
HintListRow* FindHintListRow(int32_t dialogId) {
  if (dialogId == 0) return nullptr;
  for (HintListRow* row = HintListTable; row->nDialogId; ++row)
    if (row->nDialogId == dialogId) return row;
  return nullptr;
}

// Returns 1 once a row with the id has a usable list, even if the slot was there already or the
// list is full; 0 means that no such row or no memory was found. Slots keep the order in which
// they were added, which is the order of their lines in the message.
int AddHintSlot(int32_t dialogId, int32_t slot) {
  int added = 0;
  if (dialogId == 0) return 0;
  for (HintListRow* row = HintListTable; row->nDialogId; ++row) {
    if (row->nDialogId != dialogId || !SlotsOf(*row)) continue;
    Locked<int32_t> slots(row->hSlots);
    if (!slots.get()) continue;  // a list that cannot be locked is passed over
    row->bInUse = 1;
    added = 1;
    // Keeps the search and the write inside the block. With slots 5 and 9 listed, adding 9 changes
    // nothing, while adding 12 writes index 2 and raises the count to 3.
    const int32_t count = std::clamp(row->nCount, 0, kHintSlotsPerDialog);
    if (std::find(slots.get(), slots.get() + count, slot) != slots.get() + count) continue;
    if (count >= kHintSlotsPerDialog) continue;  // full: no more, no message
    slots.get()[count] = slot;
    row->nCount = count + 1;
  }
  return added;
}

// ---- The message area ----

int32_t MapHintDialogId(int32_t dialogId) {
  switch (dialogId) {
    case 2286:
    case 2287:
      return 126;
    case 2225:
      return 115;
    case 2516:
    case 2517: {
      const DeviceDescription* desc = LibraryDeviceDescription();
      // 194 is not a key of HintListTable. These two dialogs then collect no slots, and their
      // controls are neither moved nor hidden; a conditional hint can still set their text.
      return desc && desc->PrinterOverlay_MgrType == 2 ? 194 : 127;
    }
    default:
      return dialogId;
  }
}

// Expects the dialog's own id, not the mapped one: dialogs that share a table row have different
// hints here. Returns 1 when it appended something, and the text must already be terminated.
int GetConditionalHint(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId, WCHAR* text) {
  if (!text) return 0;
  const OEMDEV* dev = GetSheetOEMDEV(pageParam);
  const SheetUiState* ui = GetSheetUiState(pageParam);
  const DeviceDescription* desc = LibraryDeviceDescription();
  switch (dialogId) {
    case 101:
      // The comma expression appends the line and then makes 1 the return value; other cases below
      // use the same form.
      if (dev && dev->nDuplex == 3) return AddPoolLine(text, kHintStr, 75), 1;
      return 0;
    case 102:
    case 156:
    case 177:
    case 207:
      if (GetPoolText(kHintStr, 304)[0]) return AddPoolLine(text, kHintStr, 304), 1;
      return 0;
    case 112:
      if (dev && dev->bNup && (dev->bFrontCover || dev->bBackCover)) return AddPoolLine(text, kHintStr, 130), 1;
      return 0;
    case 115:
      if (SheetCustomPaperCount(pageParam) > 0 && EditIsEmpty(page, kCustomPaperNameEdit))
        return AddPoolLine(text, kHintStr, 291), 1;
      return 0;
    case 131: {
      const int32_t flags = ui ? ui->PageFlags : 0;
      // Bit 0x08 takes precedence: flags 0x18 give slot 51, 0x10 alone gives 12, and neither bit,
      // or no sheet state, gives 50.
      AddPoolLine(text, kHintStr, (flags & 0x08) ? 51 : (flags & 0x10) ? 12 : 50);
      return 1;
    }
    case 151: {
      const SheetContext* ctx = GetSheetContext(pageParam);
      // With a page parameter the hint needs a hosted sheet context; a null page parameter passes
      // this test.
      if (pageParam && !(ctx && ctx->bHosted)) return 0;
      const WCHAR* hint = GetPoolText(kHintStr, 13);
      if (!hint[0]) return 0;
      AppendMessageLine(text, kMessageAreaUnits, hint);
      return 1;
    }
    case 168:
      return EasySetHint(page, pageParam, text);
    case 2225:
      // The count is 0 when the printer cannot be read, so the hint appears in that case too.
      if (SheetCustomPaperCount(pageParam) < 10) return AddPoolLine(text, kHintStr, 290), 1;
      return 0;
    case 2286:
      // Without a description the name switch is 0, which leaves out the short-name test but keeps
      // those for an empty and a duplicate name.
      return FileNameHint(page, text, kProfileNameEdit, desc ? desc->ColorProfile_FileName : 0, IsProfileEntryUnique);
    case 2287:
      AddPoolLine(text, kHintStr, SheetHasProfileEntries(pageParam) ? 262 : 261);
      return 1;
    case 2516: {
      HWND list = GetDlgItem(page, kOverlayFormListView);
      // A missing list view counts as an empty one and gives slot 200.
      const LRESULT items = list ? SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) : 0;
      AddPoolLine(text, kHintStr, items > 0 ? 201 : 200);
      return 1;
    }
    case 2517:
      return FileNameHint(page, text, kOverlayFormNameEdit, desc ? desc->PrinterOverlay_FileName : 0,
                          IsOverlayFormEntryUnique);
    default:
      return 0;
  }
}

void UpdateMessageArea(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId, int checkMyTab) {
  if (!page) return;
  // For a page inside My Tab nothing is touched, unless the caller passes 0 for checkMyTab.
  if (checkMyTab && IsPageInsideMyTab(page, pageParam)) return;
  const int32_t mapped = MapHintDialogId(dialogId);
  HintListRow* row = FindHintListRow(mapped);
  // A dialog that is no key of the table has no message area: nothing is shown, not even a conditional hint.
  if (!row && mapped == dialogId) return;
  // Zeroed, so it starts as an empty text to which the lines are appended.
  std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[kMessageAreaUnits]());
  if (!text) return;
  // Called before the slots are added, so the conditional hint stands above the lines of the
  // rules.
  const int conditional = GetConditionalHint(page, pageParam, dialogId, text.get());
  // A row in use shows the area whatever the conditional result; if its slots cannot be locked,
  // the text holds the conditional hint at most.
  if (row && row->bInUse) {
    Locked<int32_t> slots(row->hSlots);
    if (slots.get()) {
      const int32_t count = std::clamp(row->nCount, 0, kHintSlotsPerDialog);
      // Slot 0 ends the list early: nothing listed after it is shown.
      for (int32_t i = 0; i < count && slots.get()[i] != 0; ++i)
        AppendMessageLine(text.get(), kMessageAreaUnits, GetPoolText(kHintStr, slots.get()[i]));
    }
    // The text goes in before the area shows, so that it never shows what it held before.
    SetMessageAreaText(page, kMessageEditControl, text.get(), nullptr);
    ShowMessageArea(page, pageParam, dialogId);
  } else if (conditional == 1) {
    SetMessageAreaText(page, kMessageEditControl, text.get(), nullptr);
    ShowMessageArea(page, pageParam, dialogId);
  } else {
    HideMessageArea(page, pageParam, dialogId);
  }
}

// Centres the icon at its own size in the item's rectangle; in one 40 wide, a bitmap 32 wide
// starts 4 to the right of the left edge. Nothing is drawn unless both image and mask load, but
// whichever did load is deleted.
void DrawMessageAreaStopIcon(const DRAWITEMSTRUCT* drawItem) {
  if (!drawItem || !drawItem->hDC) return;
  HBITMAP image = LoadImageBitmap(kStopIconBitmap.image);
  HBITMAP mask = LoadImageBitmap(kStopIconBitmap.mask);
  if (image && mask) {
    const SIZE size = BitmapSize(image);
    const RECT& r = drawItem->rcItem;
    const int x = r.left + (r.right - r.left) / 2 - size.cx / 2;
    const int y = r.top + (r.bottom - r.top) / 2 - size.cy / 2;
    BlitMaskedPair(drawItem->hDC, x, y, size.cx, size.cy, image, mask, false);
  }
  if (image) DeleteObject(image);
  if (mask) DeleteObject(mask);
}

void SetMessageAreaText(HWND page, int controlId, const WCHAR* text, void* buffer) {
  (void)buffer;
  // This is 2048 characters, so a longer text is cut to 2047 and the terminator. The work is done
  // on a copy because the escapes are replaced in place and the caller's text is const.
  constexpr size_t kUnits = 4096 / sizeof(WCHAR);
  std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[kUnits]());
  if (!copy || !page) return;  // out of memory: the text is not set
  const size_t n = std::min(TextLength(text, kUnits), kUnits - 1);
  if (n) std::memcpy(copy.get(), text, n * sizeof(WCHAR));
  copy[n] = 0;
  ReplaceNewlineEscapes(copy.get(), kUnits, '\r');
  SetDlgItemTextW(page, controlId, copy.get());
}

// Returns the block locked, so each non-null result needs one UnlockMessageAreaBlock with the same
// id. The id is looked up as given; callers map it with MapHintDialogId first.
MessageAreaBlock* FindMessageAreaBlock(int32_t dialogId) {
  HintListRow* row = FindHintListRow(dialogId);
  if (!row || !AreaOf(*row)) return nullptr;
  return static_cast<MessageAreaBlock*>(GlobalLock(row->hArea));
}

void UnlockMessageAreaBlock(int32_t dialogId) {
  HintListRow* row = FindHintListRow(dialogId);
  if (row && row->hArea) GlobalUnlock(row->hArea);
}

void ComputeMessageAreaRects(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId) {
  (void)pageParam;
  const int32_t mapped = MapHintDialogId(dialogId);
  // Tested before the block is locked, so that this early return leaves no lock behind.
  if (!page || !GetDlgItem(page, kStopIconControl) || !GetDlgItem(page, kMessageEditControl)) return;
  MessageAreaBlock* block = FindMessageAreaBlock(mapped);
  if (!block) return;
  // Measured once and then kept until the blocks are freed. Measuring again after HideMessageArea
  // would record the zero-size controls as their places.
  if (!block->bComputed) {
    RECT message{}, icon{};
    GetControlRectInDialog(page, kMessageEditControl, &message);
    GetControlRectInDialog(page, kStopIconControl, &icon);
    HBITMAP stop = LoadImageBitmap(kStopIconBitmap.image);
    const SIZE size = BitmapSize(stop);
    if (stop) DeleteObject(stop);
    const int cx = (icon.left + icon.right) / 2, cy = (icon.top + icon.bottom) / 2;
    // The icon's place grows around its centre until the bitmap fits: a control from 10 to 30 has
    // centre 20 and half width 10, and a bitmap 32 wide raises that to 16, giving 4 to 36. A
    // control already larger keeps its size, apart from rounding.
    const int halfW = std::max<int>((icon.right - icon.left) / 2, size.cx / 2);
    const int halfH = std::max<int>((icon.bottom - icon.top) / 2, size.cy / 2);
    block->rcStopIcon = RECT{cx - halfW, cy - halfH, cx + halfW, cy + halfH};
    block->rcMessage = message;
    block->bComputed = 1;
  }
  UnlockMessageAreaBlock(mapped);
}

void ShowMessageArea(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId) {
  HWND icon = page ? GetDlgItem(page, kStopIconControl) : nullptr;
  HWND message = page ? GetDlgItem(page, kMessageEditControl) : nullptr;
  if (!icon || !message) return;
  // Has to run before the controls are moved; on later calls it finds the places already computed
  // and changes nothing.
  ComputeMessageAreaRects(page, pageParam, dialogId);
  const int32_t mapped = MapHintDialogId(dialogId);
  MessageAreaBlock* block = FindMessageAreaBlock(mapped);
  if (!block) return;  // a dialog without a table row is left alone
  if (block->bComputed) {
    const RECT& m = block->rcMessage;
    const RECT& s = block->rcStopIcon;
    MoveWindow(message, m.left, m.top, m.right - m.left, m.bottom - m.top, TRUE);
    MoveWindow(icon, s.left, s.top, s.right - s.left, s.bottom - s.top, TRUE);
  }
  UnlockMessageAreaBlock(mapped);
}

void HideMessageArea(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId) {
  HWND icon = page ? GetDlgItem(page, kStopIconControl) : nullptr;
  HWND message = page ? GetDlgItem(page, kMessageEditControl) : nullptr;
  if (!icon || !message) return;
  const int32_t mapped = MapHintDialogId(dialogId);
  // Without a row there is nowhere to remember the places, so the controls stay where they are.
  if (!FindHintListRow(mapped)) return;
  ComputeMessageAreaRects(page, pageParam, dialogId);  // the places are remembered before they are lost
  MoveWindow(message, 0, 0, 0, 0, TRUE);
  MoveWindow(icon, 0, 0, 0, 0, TRUE);
  // A hidden area holds no text: nothing stale is read from it, or shown when it comes back.
  SetDlgItemTextW(page, kMessageEditControl, WSTR(""));
}

// ---- Note marks ----

NoteMarkTableRow* FindNoteMarkRow(int32_t markControlId) {
  if (markControlId == 0) return nullptr;
  // Gives the first row only; where an id has several rows, NoteMarkRowsOfId lists them all.
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row)
    if (row->nMarkId == markControlId) return row;
  return nullptr;
}

// Must run while the mark controls still have their places from the dialog. After DrawMarkRow has
// hidden a mark, this would store an empty rectangle and the mark could not be put back.
void StoreNoteMarkRects(HWND page) {
  if (!page) return;
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row)
    if (IsNamedOnPage(page, row->nMarkId)) GetControlRectInDialog(page, row->nMarkId, &row->rcPlace);
}

void DrawNoteMarks(HWND page, int32_t markControlId, const DRAWITEMSTRUCT* drawItem) {
  if (!IsNamedOnPage(page, markControlId)) return;
  HWND control = GetDlgItem(page, markControlId);
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row)
    if (row->nMarkId == markControlId) DrawMarkRow(page, *row, control, drawItem);
}

// Stretches the pair over the whole item rectangle. The bitmaps are loaded and deleted at each
// painting, and if one is missing nothing is drawn.
void PaintMaskedBitmap(const DRAWITEMSTRUCT* drawItem, const NoteMarkTableRow* row) {
  if (!drawItem || !row || !drawItem->hDC) return;
  HBITMAP image = LoadImageBitmap(row->wImageId);
  HBITMAP mask = LoadImageBitmap(row->wMaskId);
  const RECT& r = drawItem->rcItem;
  BlitMaskedPair(drawItem->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, image, mask, true);
  if (image) DeleteObject(image);
  if (mask) DeleteObject(mask);
}

// One shown row is enough to make the mark count as shown; an id that is not in the table counts
// as hidden.
int IsNoteMarkHidden(int32_t markControlId) {
  if (markControlId == 0) return 1;
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row)
    if (row->nMarkId == markControlId && row->bShown) return 0;
  return 1;
}

// Works without NoteMarkTable: place and visibility come from the caller, and a temporary row
// carries just the two bitmap ids to PaintMaskedBitmap. Returns 1 also when the mark was hidden; 0
// means that the control is missing.
int DrawInfoMarkAt(HWND page, int controlId, const DRAWITEMSTRUCT* drawItem, const RECT* rect, int show) {
  HWND control = page ? GetDlgItem(page, controlId) : nullptr;
  if (!control) return 0;
  if (!show || !rect) {
    MoveWindow(control, 0, 0, 0, 0, TRUE);
    EnableWindow(control, FALSE);
    return 1;
  }
  MoveWindow(control, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  EnableIfVisible(control, TRUE);
  NoteMarkTableRow info{};
  info.wImageId = kNoteMarkBitmaps[0].image;
  info.wMaskId = kNoteMarkBitmaps[0].mask;
  MadeUpDrawItem item(control, drawItem);
  PaintMaskedBitmap(&item.item, &info);
  return 1;
}

namespace {

void UpdateNoteMark(HWND page, NoteMarkTableRow& row, HWND control) {
  // Drawing comes first because it moves the control, and the tooltip's rectangle is read from the
  // client area that results.
  DrawMarkRow(page, row, control, nullptr);
  if (!row.hTooltip) return;
  RECT client{};
  GetClientRect(control, &client);
  AddTooltipForRect(control, row.hTooltip, row.szText, &client);
}

// True when drawing the mark again would change nothing: it was and stays not shown (zero size and disabled,
// whatever its visibility), with the same tooltip and text. The caller knows no mark control changed since.
bool MarkUnchanged(const PageMark& mark, const NoteMarkTableRow& row) {
  // A mark that is shown now, or was when last drawn, never counts as unchanged and so is drawn
  // again at each update.
  if (!mark.bDrawn || row.bShown || mark.bShown || mark.hTooltip != row.hTooltip) return false;
  return !row.hTooltip || mark.text.compare(0, WString::npos, reinterpret_cast<const WCHAR*>(row.szText),
                                            wcsnlen(row.szText, kNoteTextUnits)) == 0;
}

}  // namespace

void UpdateNoteMarks(HWND page) {
  if (!page) return;
  // The page's marks as its controls were learned: only those whose state, place, text or control changed are
  // touched. Without them (a page checked outside a check, a table that could not be made) every mark is.
  PageControlScope* scope = FindPageControlScope(page);
  std::vector<PageMark>* marks = scope ? scope->Marks() : nullptr;
  if (!marks) {
    for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row) {
      HWND control = row->nMarkId > 0 ? FindPageControl(page, row->nMarkId) : nullptr;
      if (control) UpdateNoteMark(page, *row, control);
    }
    return;
  }
  // Either condition makes the remembered states unreliable, so the comparison is skipped and all
  // marks are drawn.
  const bool all = scope->Learned() || scope->MarksChangedSinceDrawn();
  for (PageMark& mark : *marks) {
    // A reference, not a copy: the escapes are replaced in the table's own text, and the
    // comparison and the remembered text both use that form.
    NoteMarkTableRow& row = NoteMarkTable[mark.nRow];
    // The text the tooltip would get, its "\n" already turned into line feeds as the tooltip's update does.
    if (row.hTooltip) ReplaceNewlineEscapes(row.szText, kNoteTextUnits, ' ');
    if (!all && MarkUnchanged(mark, row)) continue;
    UpdateNoteMark(page, row, mark.hControl);
    // Records what was just drawn, for MarkUnchanged to compare at the next update.
    mark.bDrawn = true;
    mark.bShown = row.bShown;
    mark.hTooltip = row.hTooltip;
    if (row.hTooltip)
      mark.text.assign(reinterpret_cast<const WCHAR*>(row.szText), wcsnlen(row.szText, kNoteTextUnits));
    else
      mark.text.clear();
  }
  // Reported after the loop, once all marks of the page are up to date; the path without a marks
  // table returns before this.
  scope->MarksDrawn();
}

// ---- Geometry ----

BOOL GetControlRectInDialog(HWND dialog, int controlId, RECT* rect) {
  HWND control = dialog ? GetDlgItem(dialog, controlId) : nullptr;
  if (!control || !rect) return FALSE;
  if (!GetWindowRect(control, rect)) return FALSE;
  // The result is in the dialog's client coordinates, the ones MoveWindow expects for a child
  // control, so stored places can be used directly.
  ScreenRectToClient(dialog, rect);
  return TRUE;
}

void ScreenRectToClient(HWND window, RECT* rect) {
  if (!rect) return;
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ScreenToClient(window, &a);
  ScreenToClient(window, &b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

void ClientRectInParent(HWND window, RECT* rect) {
  if (!rect || !window) return;
  // This is the whole window including its borders, not just the client area. For a window without
  // a parent the result stays in screen coordinates.
  GetWindowRect(window, rect);
  HWND parent = GetParent(window);
  if (parent) ScreenRectToClient(parent, rect);
}

// ---- Tooltips ----

HWND CreateTooltipWindow(HWND owner) {
  // Registers the tooltip window class, without which the creation below would fail.
  InitCommonControls();
  HWND tooltip =
      CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, owner, nullptr, reinterpret_cast<HINSTANCE>(GetImageResourceModule()), nullptr);
  if (tooltip) ApplyTooltipSettings(tooltip);
  return tooltip;
}

// The old window is destroyed before its handle is overwritten. If the id has several rows, each
// gets a tooltip and the last one is returned; the new ones hold no text until UpdateNoteMarks
// adds it.
HWND RecreateNoteTooltip(HWND page, int32_t markControlId) {
  if (!IsNamedOnPage(page, markControlId)) return nullptr;
  HWND control = GetDlgItem(page, markControlId);
  HWND last = nullptr;
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row) {
    if (row->nMarkId != markControlId) continue;
    if (row->hTooltip && IsWindow(row->hTooltip)) DestroyWindow(row->hTooltip);
    row->hTooltip = CreateTooltipWindow(control);
    last = row->hTooltip;
  }
  return last;
}

void CreateNoteTooltips(HWND page) {
  if (!page) return;
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row) {
    if (!IsNamedOnPage(page, row->nMarkId)) continue;
    if (row->hTooltip && IsWindow(row->hTooltip)) DestroyWindow(row->hTooltip);
    // The tooltip is only created and stored here; its text and rectangle follow with
    // UpdateNoteMarks.
    row->hTooltip = CreateTooltipWindow(GetDlgItem(page, row->nMarkId));
  }
}

void AddTooltipForRect(HWND window, HWND tooltip, WCHAR* text, const RECT* rect) {
  if (!window || !tooltip || !text || !rect) return;
  // Changes the caller's buffer, which must be writable and terminated, since no length limits the
  // search.
  ReplaceNewlineEscapes(text, static_cast<size_t>(-1), ' ');
  TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  // The tooltip subclasses the window to see its mouse messages, so the page need not relay them.
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = window;
  // One tool per window and place: a tool that is there already gets the new text.
  ti.uId = static_cast<UINT_PTR>(static_cast<uint16_t>(rect->left)) |
           (static_cast<UINT_PTR>(static_cast<uint16_t>(rect->top)) << 16);
  ti.rect = *rect;
  ti.lpszText = text;
  TOOLINFOW existing{};
  existing.cbSize = sizeof(existing);
  existing.hwnd = window;
  // The id depends on the top left corner alone: left 3 and top 2 give 0x20003. A rectangle that
  // only changes its size therefore updates the existing tool instead of adding a second one.
  existing.uId = ti.uId;
  if (SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&existing)))
    SendMessageW(tooltip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti));
  else
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  ApplyTooltipSettings(tooltip);
}

void AddToolChipTooltip(HWND window, HWND tooltip, int slot) {
  if (slot == -1 || !window) return;
  // A writable copy is needed because AddTooltipForRect replaces the escapes in place. It holds at
  // most kHintLineUnits - 1 characters of the pool text.
  WCHAR text[kHintLineUnits] = {};
  const WCHAR* pool = GetPoolText(kToolChipStr, slot);
  const size_t n = std::min(TextLength(pool, kHintLineUnits), static_cast<size_t>(kHintLineUnits - 1));
  if (n) std::memcpy(text, pool, n * sizeof(WCHAR));
  RECT client{};
  GetClientRect(window, &client);
  AddTooltipForRect(window, tooltip, text, &client);
}

void ShowViewTipsTooltip(HWND page, HWND tooltip, const RECT* cellRect, const int32_t* slots, int count) {
  if (!page || !tooltip || !cellRect || !slots || count <= 0) return;
  RECT button{};
  if (!GetControlRectInDialog(page, kSummaryButton, &button)) return;
  RECT cell = *cellRect;
  // cellRect is relative to the summary button, while the tool belongs to the page: a cell at 5,5
  // in a button at 100,40 lands at 105,45.
  OffsetRect(&cell, button.left, button.top);
  // The watermark title, read within its 32 units (an application's DEVMODE may lack the terminator).
  WCHAR title[33] = {};
  if (const OEMDEV* dev = GetSheetOEMDEV(PageParamOf(page))) {
    const size_t n = wcsnlen(dev->WmkInfo.szWmkTitle, 32);
    std::memcpy(title, dev->WmkInfo.szWmkTitle, n * sizeof(WCHAR));
  }
  // Room for one full line per slot, plus 32 more for each slot that takes the watermark title;
  // the line buffer below is enlarged by the same amount.
  int capacity = count * kHintLineUnits;
  for (int i = 0; i < count; ++i)
    if (slots[i] == 151 || slots[i] == 152) capacity += 32;
  std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[static_cast<size_t>(capacity)]());
  if (!text) return;
  for (int i = 0; i < count; ++i) {
    if (slots[i] == 151 || slots[i] == 152) {
      WCHAR line[kHintLineUnits + 32] = {};
      FormatPoolText(line, kHintLineUnits + 32, GetPoolText(kViewTipsStr, slots[i]), {title});
      AppendMessageLine(text.get(), capacity, line);
    } else {
      AppendMessageLine(text.get(), capacity, GetPoolText(kViewTipsStr, slots[i]));
    }
  }
  // Cells with different corners become separate tools of the page, and a repeated call for one
  // cell replaces its text.
  AddTooltipForRect(page, tooltip, text.get(), &cell);
}

// ---- Exports ----

DRIVER_EXPORT int WINAPI DispHintControl(HWND page, LPCPROPSHEETPAGEW pageParam, int dialogId) {
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UpdateMessageArea(page, pageParam, dialogId, 1);
  // TRUE says only that a page was given, not that a message is visible.
  return TRUE;
}

DRIVER_EXPORT void WINAPI StoreStopIconRectExp(HWND page) {
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  // Stores the places of the note marks; those of the message area are recorded by
  // ComputeMessageAreaRects.
  StoreNoteMarkRects(page);
}

DRIVER_EXPORT int WINAPI ReqDrawStopInfoIconExp(HWND page, int markControlId, const DRAWITEMSTRUCT* drawItem) {
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawNoteMarks(page, markControlId, drawItem);
  return TRUE;
}

DRIVER_EXPORT HWND WINAPI CreateToolWnd(HWND page) {
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CreateNoteTooltips(page);
  // This further tooltip belongs to the page and is not stored in NoteMarkTable, so
  // DestroyNoteMarkTooltips does not reach it and the caller has to keep the handle.
  return CreateTooltipWindow(page);
}
