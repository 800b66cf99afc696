// The preview pane: view choice, view toggle, scroll bars of the preview control and the Printer Info button.
#include "preview_pane.h"

#include <cstring>

#include "device_description.h"
#include "device_library_binding.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "shared_utils.h"
#include "sheet_hooks.h"
#include "ui_dialog_tables.h"

namespace {

constexpr int kToggleButton = 1130;
constexpr int kPrinterInfoButton = 1201;
constexpr int kLineStep = 10;

bool IsQualityHook(int32_t hookId) { return hookId == 105 || hookId == 196 || hookId == 2531; }

// Finds the page's slot among the controls that RegisterPreviewControl recorded. The stored count
// is capped at kPreviewControlSlots, so a count that is too large cannot lead the loop past the
// array, and a negative one finds nothing.
PreviewControlEntry* FindEntryByPage(SheetUiState* ui, HWND page) {
  if (!ui || !page) return nullptr;
  const int count = ui->nPreviewControlCount < kPreviewControlSlots ? ui->nPreviewControlCount : kPreviewControlSlots;
  for (int i = 0; i < count; ++i)
    if (ui->PreviewControls[i].hPage == page) return &ui->PreviewControls[i];
  return nullptr;
}

// The same search by control window, for PreviewControlProc, which is handed only the control.
PreviewControlEntry* FindEntryByControl(SheetUiState* ui, HWND control) {
  if (!ui || !control) return nullptr;
  const int count = ui->nPreviewControlCount < kPreviewControlSlots ? ui->nPreviewControlCount : kPreviewControlSlots;
  for (int i = 0; i < count; ++i)
    if (ui->PreviewControls[i].hControl == control) return &ui->PreviewControls[i];
  return nullptr;
}

// Works out the new position from the bar's current state, clamps it, then stores it and repaints.
// The position lives only in the scroll bar itself; DrawPreviewPane reads it back from there.
void ScrollPreview(HWND control, int bar, WPARAM wParam) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(control, bar, &si)) return;
  const int page = static_cast<int>(si.nPage);
  int target = si.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      target = si.nPos - kLineStep;
      break;  // SB_LINELEFT
    case SB_LINEDOWN:
      target = si.nPos + kLineStep;
      break;  // SB_LINERIGHT
    case SB_PAGEUP:
      target = si.nPos - page;
      break;
    case SB_PAGEDOWN:
      target = si.nPos + page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The message carries the thumb position in 16 bits. The signed cast turns 0xFFF6 into -10,
      // which the clamp below lifts to nMin, instead of 65526.
      target = static_cast<int16_t>(HIWORD(wParam));
      break;
    case SB_TOP:
      target = si.nMin;
      break;
    case SB_BOTTOM:
      target = si.nMax - page;
      break;
    default:
      break;
  }
  // The upper limit comes first so that the lower one wins when the page is larger than the range:
  // nMin 0, nMax 99 and page 120 give -21, then 0. In the usual case, nMax 300, page 100 and
  // position 195, a line down asks for 205 and stops at 200.
  if (target > si.nMax - page) target = si.nMax - page;
  if (target < si.nMin) target = si.nMin;
  // An unchanged position needs neither the bar's redraw nor a repaint of the view.
  if (target == si.nPos) return;
  // Only the position is written back; the range and page size stay as they were read.
  si.fMask = SIF_POS;
  si.nPos = target;
  SetScrollInfo(control, bar, &si, TRUE);
  InvalidateRect(control, nullptr, FALSE);
}

// The rows of the common text table, scanned up to the first empty keyword.
const DlgDispStringRow* CommonRows(size_t* count) {
  // count is written only when the table exists, so a caller must test the returned pointer before
  // using it.
  const DialogTextTable* t = FindDialogTextTable("Property_0");
  if (!t) return nullptr;
  *count = t->count;
  return t->rows;
}

// Host characters: letters, digits, '.', '-', ':', '[' and ']'.
bool IsHostText(const WString& s) {
  if (s.empty()) return false;
  for (WCHAR c : s) {
    const bool ok = (c >= WSTR('a') && c <= WSTR('z')) || (c >= WSTR('A') && c <= WSTR('Z')) ||
                    (c >= WSTR('0') && c <= WSTR('9')) || c == WSTR('.') || c == WSTR('-') || c == WSTR(':') ||
                    c == WSTR('[') || c == WSTR(']');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Draws the sunken border in two tones: shadow along the top and left, light along the bottom and
// right.
void DrawPreviewFrame(HDC dc, const RECT* rect) {
  if (!dc || !rect) return;
  HPEN shadow = CreatePen(PS_SOLID, 4, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, shadow);
  MoveToEx(dc, rect->right, rect->top, nullptr);
  LineTo(dc, rect->left, rect->top);
  LineTo(dc, rect->left, rect->bottom);
  MoveToEx(dc, rect->right - 1, rect->top, nullptr);
  LineTo(dc, rect->left, rect->top);
  LineTo(dc, rect->left, rect->bottom);
  HPEN light = CreatePen(PS_SOLID, 4, GetSysColor(COLOR_3DLIGHT));
  SelectObject(dc, light);
  MoveToEx(dc, rect->left, rect->bottom, nullptr);
  LineTo(dc, rect->right, rect->bottom);
  LineTo(dc, rect->right, rect->top);
  // The old pen goes back first, because a pen still selected into the DC cannot be deleted. The
  // shadow pen was already released when the light one was selected.
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(shadow);
}

// Maps a page's hook id to its preview control, which has one of three dialog ids. An unlisted
// hook gives null; such a page is never registered and its printer view is drawn without a scroll
// offset.
HWND GetPreviewControl(int32_t hookId, HWND page) {
  if (!page) return nullptr;
  switch (hookId) {
    case 100:
    case 101:
    case 104:
    case 109:
    case 110:
    case 112:
    case 113:
    case 161:
    case 171:
    case 187:
    case 190:
    case 200:
    case 201:
    case 202:
    case 203:
    case 204:
    case 206:
    case 2288:
      return GetDlgItem(page, 1235);
    case 102:
    case 107:
    case 156:
    case 157:
    case 207:
    case 208:
      return GetDlgItem(page, 1104);
    case 105:
    case 196:
    case 205:
    case 2531:
      return GetDlgItem(page, 1236);
    default:
      return nullptr;
  }
}

void DrawPreviewPane(int32_t hookId, HWND page, HDC dc, const RECT* item, LPCPROPSHEETPAGEW pageParam, DWORD flags) {
  if (!dc || !item) return;
  const SheetUiState* ui = GetSheetUiState(pageParam);
  uint8_t mode = kPrinterViewCurrentSettings;
  bool printerView = false;
  // These two pages show the printer view whatever the toggle says, and in the device
  // configuration mode. The other pages follow the sheet's bPrinterView and keep the current
  // settings mode.
  if (hookId == 102 || hookId == 107) {
    printerView = true;
    mode = kPrinterViewDeviceConfiguration;
  } else if (ui && ui->bPrinterView == 1) {
    printerView = true;
  }
  if (!printerView) {
    const int fromSnapshot = flags == kPreviewFromSnapshot ? 1 : 0;
    if (hookId == 105)
      DrawQualityView(dc, item, pageParam, fromSnapshot);
    else
      DrawPaperView(dc, item, pageParam, fromSnapshot);
    return;
  }
  const auto draw = reinterpret_cast<DrawPrinterViewFn>(reinterpret_cast<void*>(DeviceLibrary().DrawPrinterView));
  if (!draw) return;
  PrinterViewRequest request;
  std::memset(&request, 0, sizeof(request));
  HWND control = GetPreviewControl(hookId, page);
  bool moved = false;
  if (control) {
    // Moving the origin by the negated scroll positions scrolls the picture: at 30 and 20 the
    // origin is (-30, -20), so the point (30, 20) lands in the top left corner.
    SetViewportOrgEx(dc, -GetScrollPos(control, SB_HORZ), -GetScrollPos(control, SB_VERT), nullptr);
    moved = true;
  }
  RECT inner = *item;
  // The frame is drawn with pens 4 pixels wide centred on the edge, so about 2 pixels of it fall
  // inside the rectangle.
  InflateRect(&inner, -2, -2);
  BuildPrinterViewRequest(mode, pageParam, &request);
  if (request.devOption) {
    draw(dc, &inner, &request);
  } else {
    // Without the sheet's DevOption the record carries neither pointer the device library reads.
    FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // The origin returns to zero before the frame is drawn; otherwise the frame would scroll along
  // with the picture.
  if (moved) SetViewportOrgEx(dc, 0, 0, nullptr);
  DrawPreviewFrame(dc, item);
}

void RegisterPreviewControl(int32_t hookId, HWND page, LPCPROPSHEETPAGEW pageParam) {
  if (!page || !pageParam) return;
  SheetUiState* ui = GetSheetUiState(pageParam);
  if (!ui) return;
  HWND control = GetPreviewControl(hookId, page);
  if (!control) return;
  // With all slots taken the control keeps its own window procedure, so its scroll messages never
  // reach ScrollPreview.
  if (ui->nPreviewControlCount < 0 || ui->nPreviewControlCount >= kPreviewControlSlots) return;
  PreviewControlEntry& entry = ui->PreviewControls[ui->nPreviewControlCount++];
  entry.hPage = page;
  entry.hControl = control;
  // Subclasses the control. The former procedure must be kept, as PreviewControlProc passes on to
  // it all messages except the two scroll ones.
  entry.pfnPrevious = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PreviewControlProc)));
}

// Finds the control through its registered slot, so it does nothing for a page that
// RegisterPreviewControl has not handled yet.
void ResetPreviewScroll(int32_t hookId, HWND page, int ignored, LPCPROPSHEETPAGEW pageParam) {
  (void)hookId, (void)ignored;
  PreviewControlEntry* entry = FindEntryByPage(GetSheetUiState(pageParam), page);
  if (!entry) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  // The structure is otherwise zero, so range, page and position all become 0, and Windows hides a
  // standard bar whose range is empty.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  SetScrollInfo(entry->hControl, SB_HORZ, &si, TRUE);
  SetScrollInfo(entry->hControl, SB_VERT, &si, TRUE);
  EnableWindow(entry->hControl, FALSE);
}

void EnablePrinterInfoButton(HWND page, LPCPROPSHEETPAGEW pageParam) {
  HWND button = GetDlgItem(page, kPrinterInfoButton);
  // IsWindowVisible also requires visible parents, so the call changes nothing while the page
  // itself is hidden.
  if (!button || !IsWindowVisible(button)) return;
  const SheetUiState* ui = GetSheetUiState(pageParam);
  EnableWindow(button, ui && ui->szDeviceAddress[0] ? TRUE : FALSE);
}

// The label names the view a click would switch to, not the one on show: toggle 0, the paper or
// quality view, looks for the "ViewPrinter" row.
void UpdateViewToggleText(int32_t hookId, HWND page, int32_t toggle) {
  const char* wanted = toggle == 0 ? "ViewPrinter" : (IsQualityHook(hookId) ? "ViewQuality" : "ViewPaper");
  size_t count = 0;
  const DlgDispStringRow* rows = CommonRows(&count);
  if (!rows) return;
  for (size_t i = 0; i < count && rows[i].szKeyword[0]; ++i) {
    if (rows[i].nCtrlId[0] != kToggleButton) continue;
    // The comparison is bounded by the array size, so a keyword that fills its field without a
    // terminator is not read past its end.
    if (strncmp(rows[i].szKeyword, wanted, sizeof(rows[i].szKeyword)) != 0) continue;
    WCHAR text[48] = {};
    std::memcpy(text, rows[i].szText, sizeof(rows[i].szText));
    text[47] = 0;
    SetDlgItemTextW(page, kToggleButton, text);
    return;
  }
}

LRESULT CALLBACK PreviewControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  SheetUiState* ui = GetSheetUiState(PageParamOfWindow(GetParent(control)));
  PreviewControlEntry* entry = FindEntryByControl(ui, control);
  // Without a slot the former procedure is unknown, so the default one answers.
  if (!entry || !entry->pfnPrevious) return DefWindowProcW(control, message, wParam, lParam);
  if (message == WM_HSCROLL) {
    ScrollPreviewHorizontally(control, wParam);
    return 0;
  }
  if (message == WM_VSCROLL) {
    ScrollPreviewVertically(control, wParam);
    return 0;
  }
  return CallWindowProcW(entry->pfnPrevious, control, message, wParam, lParam);
}

void ScrollPreviewHorizontally(HWND control, WPARAM wParam) { ScrollPreview(control, SB_HORZ, wParam); }
void ScrollPreviewVertically(HWND control, WPARAM wParam) { ScrollPreview(control, SB_VERT, wParam); }

// Turns the stored device address into the URL for the browser, or into an empty string when the
// address is missing, cannot be converted or holds characters IsHostText refuses.
WString BuildPrinterInfoUrl(const char* deviceAddress) {
  if (!deviceAddress || !deviceAddress[0]) return {};
  WCHAR wide[65] = {};
  // At most 64 bytes are converted. As the length is passed explicitly, n counts no terminator and
  // is exactly the host's length.
  const int n = MultiByteToWideChar(CP_ACP, 0, deviceAddress, static_cast<int>(strnlen(deviceAddress, 64)), wide, 64);
  if (n <= 0) return {};
  WString host(reinterpret_cast<const WCHAR*>(wide), static_cast<size_t>(n));
  const bool ipv6 = host.find(WSTR(':')) != WString::npos || host.find(WSTR('%')) != WString::npos;
  if (ipv6) {
    const size_t zone = host.find(WSTR('%'));
    // The zone suffix is cut before the check, because '%' is not a host character: "a:b%4"
    // becomes "a:b" and later "[a:b]".
    if (zone != WString::npos) host.resize(zone);
  }
  // The address may be an administrator's custom destination: only a plain host name or address may enter
  // the URL, never a path, a user part or a second address.
  if (!IsHostText(host)) return {};
  // A URL needs brackets around an IPv6 address, or its colons would be read as the start of a
  // port.
  if (ipv6) host = WSTR("[") + host + WSTR("]");
  return WSTR("http://") + host + WSTR("/");
}

// Handles the pane's part of a page's messages: setup at WM_INITDIALOG, a refresh when the page
// becomes active, and the two buttons. It returns nothing, so the page's own procedure still
// decides the result of the message.
void ProcessPreviewMessage(uint32_t hookId, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  const int32_t hook = static_cast<int32_t>(hookId);
  switch (message) {
    case WM_INITDIALOG: {
      const auto param = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
      // Registration comes first, since the reset looks up the slot it creates.
      RegisterPreviewControl(hook, page, param);
      ResetPreviewScroll(hook, page, 0, param);
      SheetUiState* ui = GetSheetUiState(param);
      // The flag belongs to the sheet, not the page, so the address is looked up only by the first
      // page that opens.
      if (ui && !ui->bDeviceAddressLooked) {
        UpdateSheetDeviceAddress(0, param);
        ui->bDeviceAddressLooked = 1;
      }
      const DeviceDescription* desc = LibraryDeviceDescription();
      if (desc && desc->HeaderFooterNumberHF) MergeDeviceHeaderFooterChoices(page, param);
      return;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->code != static_cast<UINT>(PSN_SETACTIVE)) return;
      LPCPROPSHEETPAGEW param = PageParamOfWindow(page);
      ResetPreviewScroll(hook, page, 0, param);
      const SheetUiState* ui = GetSheetUiState(param);
      // The view choice is shared by the sheet's pages, so another page may have changed it since
      // this label was last set.
      UpdateViewToggleText(hook, page, ui ? ui->bPrinterView : 0);
      return;
    }
    case WM_COMMAND: {
      // A zero high word is BN_CLICKED for a button; other notifications are ignored.
      if (HIWORD(wParam) != 0) return;
      LPCPROPSHEETPAGEW param = PageParamOfWindow(page);
      SheetUiState* ui = GetSheetUiState(param);
      if (LOWORD(wParam) == kToggleButton) {
        if (!ui) return;
        // Flips between 0 and 1. The scroll state of the old view is then cleared, the label
        // updated and the whole page invalidated, so that DrawPreviewPane runs with the new
        // choice.
        ui->bPrinterView ^= 1;
        ResetPreviewScroll(hook, page, 0, param);
        UpdateViewToggleText(hook, page, ui->bPrinterView);
        InvalidateRect(page, nullptr, FALSE);
      } else if (LOWORD(wParam) == kPrinterInfoButton) {
        if (!ui) return;
        const WString url = BuildPrinterInfoUrl(ui->szDeviceAddress);
        // An empty result means the address was missing or refused, and the click then does
        // nothing.
        if (!url.empty()) ShellOpen(page, reinterpret_cast<LPCWSTR>(url.c_str()));
      }
      return;
    }
    default:
      return;
  }
}
