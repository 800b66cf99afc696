// Small control utilities of the pages.
#include "control_utils.h"

#include <cstring>

#include "oemdev.h"
#include "sheet_context.h"

namespace {
// Sets the visibility, enabled state, text and position of single dialog controls for the pages.
// The helpers keep no state between calls and need no order among them: each works from its
// arguments, and the page-number sample also reads the sheet's settings. Showing goes together
// with enabling, so that a control hidden here cannot stay enabled and take keyboard input.
constexpr int kRowTextUnits = 48;  // the formatted row text: 47 characters and the terminator
}

int ShowDlgItem(HWND dialog, int controlId, BOOL show) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control) return 0;
  ShowWindowEnabled(control, show);
  return 1;
}

void ShowWindowEnabled(HWND window, BOOL show) {
  if (!window) return;
  ShowWindow(window, show ? SW_SHOW : SW_HIDE);
  EnableWindow(window, show ? TRUE : FALSE);
}

void EnableIfVisible(HWND window, BOOL enable) {
  if (!window) return;
  if (!enable) {
    EnableWindow(window, FALSE);
    return;
  }
  // ShowWindow answers whether the window was visible before.
  if (!ShowWindow(window, SW_SHOW)) {
    // The ShowWindow call that asked for the old state has already made the window visible, so a
    // window that was hidden must be hidden again here.
    ShowWindow(window, SW_HIDE);
    EnableWindow(window, FALSE);
  } else {
    EnableWindow(window, TRUE);
  }
}

void ShowPageNumberSample(HWND dialog, LPCPROPSHEETPAGEW pageRecord, int controlId) {
  const OEMDEV* dev = GetSheetOEMDEV(pageRecord);
  if (!dev) return;  // no settings to show (a sheet without an OEMDEV)
  const DateTimePageNoInfo& pn = dev->DateTimePageNo;
  WCHAR text[64] = {};
  int start = pn.nPN_StartNum;
  switch (pn.bPN_PageNumFormat) {
    case 1:
      platform::FormatW(text, WSTR("%d/%s"), start, GetPreviewPageNumText());
      break;
    case 2:
      platform::FormatW(text, WSTR("%d"), start);
      break;
    case 3:
      platform::FormatW(text, WSTR("-%d-"), start);
      break;
    case 4:
      platform::FormatW(text, WSTR("%d-%d"), static_cast<int>(pn.nPN_ChapterNum), start);
      break;
    default:
      platform::FormatW(text, WSTR("P%d"), start);
      break;
  }
  SetDlgItemTextW(dialog, controlId, text);
}

void SetDlgItemTextFromRow(HWND dialog, int /*ignored*/, const char* keyword, int keywordLength,
                           const DlgDispStringRow* rows, int number, int controlId, BOOL plainDefault) {
  if (!keyword || !rows || keywordLength < 0) return;
  // The keyword need not be terminated within keywordLength. An empty prefix matches the first
  // row.
  size_t prefix = strnlen(keyword, static_cast<size_t>(keywordLength));
  for (const DlgDispStringRow* row = rows; row->nCtrlId[0] != 0; ++row) {
    // A prefix longer than the keyword field cannot match, and skipping it keeps strncmp inside
    // the field.
    if (prefix > sizeof(row->szKeyword) || std::strncmp(row->szKeyword, keyword, prefix) != 0) continue;
    WCHAR format[kRowTextUnits] = {};
    // The whole field is copied, so szText must not be larger than format; the terminator set next
    // ends a text that fills the buffer.
    std::memcpy(format, row->szText, sizeof(row->szText));
    format[kRowTextUnits - 1] = 0;
    const WCHAR* fmt = format[0] ? format : plainDefault ? WSTR("%d") : WSTR("+%d");
    WCHAR text[kRowTextUnits] = {};
    // The row text is the model's data: a number placeholder or none; anything else shows as it stands.
    FormatPoolText(text, kRowTextUnits, fmt, {number});
    SetDlgItemTextW(dialog, controlId, text);
    return;
  }
}

void CenterControlOnTrackbarThumb(HWND dialog, int /*ignored*/, int trackbarId, int controlId) {
  HWND trackbar = GetDlgItem(dialog, trackbarId);
  HWND control = GetDlgItem(dialog, controlId);
  if (!trackbar || !control) return;
  SendMessageW(trackbar, TBM_SETPOS, TRUE, 0);
  RECT thumb{};
  SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // The rectangle is mapped as two points, from the trackbar's client coordinates to the dialog's,
  // which MoveWindow expects for a child.
  MapWindowPoints(trackbar, dialog, reinterpret_cast<POINT*>(&thumb), 2);
  RECT rc{};
  GetWindowRect(control, &rc);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rc), 2);
  int width = rc.right - rc.left;
  int height = rc.bottom - rc.top;
  // Both halves round up: a thumb from 100 to 111 and a control 20 wide give 100 + 6 - 10 = 96.
  int x = thumb.left + (thumb.right - thumb.left + 1) / 2 - (width + 1) / 2;
  MoveWindow(control, x, rc.top, width, height, FALSE);
}

uint64_t GetBitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || GetObjectW(bitmap, sizeof(bm), &bm) != sizeof(bm)) return 0;
  // The casts through uint32_t keep a sign extension of the width out of the high half. A 32 x 16
  // bitmap gives 0x0000001000000020.
  return static_cast<uint64_t>(static_cast<uint32_t>(bm.bmWidth)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(bm.bmHeight)) << 32);
}
