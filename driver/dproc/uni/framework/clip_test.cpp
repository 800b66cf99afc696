// The text-fit diagnostic of the pages.
#include "clip_test.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Measures the texts of controls and box entries in the control's own font and writes a verdict
// for each to the debugger output. A caller takes a mode from IsClipTestEnabled and hands it to
// the measuring functions, which find the control, skip it when it is absent or hidden, and pass
// the widths to LogClipFitResult. Only that last function looks at the mode, so with mode 0 the
// measuring still runs and just the output is dropped. No state is kept between calls.
constexpr int kTextUnits = 256;  // texts are measured up to 255 characters
constexpr int kLineUnits = 1024;
constexpr int kEntryMargin = 23;

int KindMargin(int kind) {
  switch (kind) {
    case kClipPushButton:
      return 10;
    case kClipCheckBox:
    case kClipRadioButton:
    case kClipGroupBox:
      return 18;
    case kClipComboItem:
    case kClipListItem:
      return kEntryMargin;
    default:
      return 0;
  }
}

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// "&&" shows as one "&"; a single "&" only marks the mnemonic and takes no room.
void RemoveMnemonicMarks(WCHAR* text) {
  // Works in place, since the write position never overtakes the read position: "&Save && Exit"
  // becomes "Save & Exit". A lone "&" at the very end is dropped too, because p[1] is then the
  // terminator.
  WCHAR* out = text;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p == WSTR('&')) {
      if (p[1] != WSTR('&')) continue;
      ++p;
    }
    *out++ = *p;
  }
  *out = 0;
}

int WindowWidth(HWND window) {
  RECT rc{};
  GetWindowRect(window, &rc);
  return rc.right - rc.left;
}

// A device context of the dialog with the control's font selected; restored and released with the object.
class ControlFontDc {
 public:
  ControlFontDc(HWND dialog, HWND control) : dialog_(dialog), dc_(GetDC(dialog)) {
    // A null answer means the control uses the system font; the context then keeps its default
    // font and there is nothing to restore.
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (dc_ && font) old_ = SelectObject(dc_, font);
  }
  ~ControlFontDc() {
    if (!dc_) return;
    // The control's font must be out of the context before the release. It is not deleted here, as
    // it belongs to the control.
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(dialog_, dc_);
  }
  // A copy would release the same device context twice.
  ControlFontDc(const ControlFontDc&) = delete;
  ControlFontDc& operator=(const ControlFontDc&) = delete;
  int Width(const WCHAR* text) const {
    SIZE size{};
    // A failed measurement counts as width 0.
    if (!dc_ || !GetTextExtentPoint32W(dc_, text, lstrlenW(text), &size)) return 0;
    return size.cx;
  }

 private:
  HWND dialog_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// Reads entry `index` of a combo box or list box, cut to 255 characters. The entry's length is asked first:
// the get-text messages take no buffer size.
bool ReadEntry(HWND box, bool combo, int index, WCHAR (&text)[kTextUnits]) {
  LRESULT length = SendMessageW(box, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return false;
  // One unit more than the reported length, for the terminator that the get-text message writes.
  std::vector<WCHAR> entry(static_cast<size_t>(length) + 1, 0);
  if (SendMessageW(box, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(entry.data())) < 0)
    return false;
  entry.back() = 0;
  StringCchCopyNW(text, kTextUnits, entry.data(), kTextUnits - 1);
  return true;
}

void MeasureEntries(HWND dialog, int controlId, const WCHAR* label, int extraMargin, DWORD mode, bool combo) {
  HWND box = GetDlgItem(dialog, controlId);
  if (!box || !IsWindowVisible(box)) return;
  ControlFontDc dc(dialog, box);
  int width = WindowWidth(box);
  LRESULT count = SendMessageW(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  // An error answer for the count is negative, so the loop does not run.
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[kTextUnits] = {};
    // An unreadable entry is skipped and the rest are still measured.
    if (!ReadEntry(box, combo, static_cast<int>(i), text)) continue;
    LogClipFitResult(combo ? kClipComboItem : kClipListItem, label, width, dc.Width(text), kEntryMargin, extraMargin,
                     text, mode);
  }
}

}  // namespace

DWORD IsClipTestEnabled(int /*ignored*/, HANDLE printer) {
  if (!KeyDown(VK_LSHIFT) || !KeyDown(VK_LCONTROL) || !KeyDown(VK_LMENU)) return 0;
  DWORD type = 0, value = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("ClipTest")), &type, reinterpret_cast<LPBYTE>(&value),
                      sizeof(value), &needed) != ERROR_SUCCESS ||
      needed != sizeof(value))
    return 0;
  return value;
}

void LogClipTestBanner(const WCHAR* name, BOOL start) {
  WCHAR line[kLineUnits];
  platform::FormatW(
      line,
      start ? WSTR("********** %s Start  ********************\n") : WSTR("********** %s Finish ********************\n"),
      name ? name : WSTR(""));
  OutputDebugStringW(line);
}

void ClipTestControlText(HWND dialog, int controlId, int kind, int /*ignored*/, DWORD mode) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control || !IsWindowVisible(control)) return;
  ControlFontDc dc(dialog, control);
  WCHAR text[kTextUnits] = {};
  // The size passed includes the terminator, so longer texts arrive cut to 255 characters.
  SendMessageW(control, WM_GETTEXT, kTextUnits, reinterpret_cast<LPARAM>(text));
  text[kTextUnits - 1] = 0;
  RemoveMnemonicMarks(text);
  LogClipFitResult(kind, nullptr, WindowWidth(control), dc.Width(text), KindMargin(kind), 0, text, mode);
}

void ClipTestComboItems(HWND dialog, int controlId, const WCHAR* label, int extraMargin, DWORD mode) {
  MeasureEntries(dialog, controlId, label, extraMargin, mode, true);
}

void ClipTestListItems(HWND dialog, int controlId, const WCHAR* label, int extraMargin, DWORD mode) {
  MeasureEntries(dialog, controlId, label, extraMargin, mode, false);
}

void LogClipFitResult(int kind, const WCHAR* label, int controlWidth, int textWidth, int margin, int extraMargin,
                      const WCHAR* text, DWORD mode) {
  if (mode == 0) return;
  // Computed in 64 bits so that extreme widths or margins cannot overflow the subtraction.
  int64_t usable = int64_t{controlWidth} - margin - extraMargin;
  int64_t display = usable * 95 / 100;
  // Keeps a reserve of 5 percent, but at least 4 pixels. A check box 118 wide has 100 usable, so
  // 95 remain and a text of 96 fails; a push button 50 wide has 40 usable, where 5 percent would
  // reserve only 2, so 36 remain.
  if (usable - display < 4) display = usable - 4;
  bool fits = display >= textWidth;
  bool onlyMisfits = mode == 2 || mode == 4;
  bool longForm = mode == 3 || mode == 4;
  if (onlyMisfits && fits) return;
  const WCHAR* status = fits ? WSTR("Ok     ") : WSTR("Check!!");
  if (!label) label = WSTR("");
  if (!text) text = WSTR("");
  bool entry = kind == kClipComboItem || kind == kClipListItem;
  WCHAR line[kLineUnits];
  // The verdict uses the 64-bit value; only the printed number is clamped, to match %d.
  int shown = ClampToInt(display);
  if (entry && longForm)
    platform::FormatW(
        line, WSTR("%s   %s -- \"%s\"        #[DisplayWidth: %d, CharWidth: %d, Ctrl: %d, Mrgn: %d, MrgnAdd: %d]#\n"),
        status, label, text, shown, textWidth, controlWidth, margin, extraMargin);
  else if (entry)
    platform::FormatW(line, WSTR("%s   %s -- \"%s\"\n"), status, label, text);
  else if (longForm)
    platform::FormatW(line,
                      WSTR("%s \"%s\"        #[DisplayWidth: %d, CharWidth: %d, Ctrl: %d, Mrgn: %d, MrgnAdd: %d]#\n"),
                      status, text, shown, textWidth, controlWidth, margin, extraMargin);
  else
    platform::FormatW(line, WSTR("%s \"%s\"\n"), status, text);
  OutputDebugStringW(line);
}
