// Help and shell requests (recorded, not run) and the shell's HLS colour conversions.
#include "platform/shell.h"

#include <algorithm>

#include "modal_internal.h"

namespace {

// Records help and shell requests as data instead of running them, and converts colours between
// RGB and the shell's HLS scale. WinHelpW and HtmlHelpW share RecordHelp, while ShellExecuteW
// fills its own record; both copy the caller's strings through Str, which turns a null pointer
// into an empty string, before handing the record to platform::modal. The colour functions use
// integer arithmetic with hue, luminance and saturation from 0 to 240, and keep no state.
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

void RecordHelp(bool html, HWND hwnd, LPCWSTR file, UINT command, ULONG_PTR data) {
  platform::modal::HelpCall call;
  call.html = html;
  call.window = hwnd;
  call.file = Str(file);
  call.command = command;
  call.data = data;
  // Only these commands pass data as a pointer to pairs of DWORDs. For other commands it may be a
  // plain number, so it must not be read through.
  bool pairs = html ? (command == HH_TP_HELP_WM_HELP || command == HH_TP_HELP_CONTEXTMENU)
                    : (command == HELP_WM_HELP || command == HELP_CONTEXTMENU);
  if (pairs && data) {
    // The id array ends with a 0, 0 pair; a bound keeps a broken array from running away.
    const DWORD* ids = reinterpret_cast<const DWORD*>(data);
    for (int i = 0; i < 1024; ++i) {
      // Both halves must be 0 to end the list, and the end pair is not recorded: 10, 100, 11, 0,
      // 0, 0 gives 10, 100, 11, 0.
      if (ids[2 * i] == 0 && ids[2 * i + 1] == 0) break;
      call.idPairs.push_back(ids[2 * i]);
      call.idPairs.push_back(ids[2 * i + 1]);
    }
  }
  platform::modal::RecordHelpCall(std::move(call));
}

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
// Grey has no hue, so ColorRGBToHLS reports 240 * 2 / 3 = 160 for it, with a saturation of 0.
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// Gives one colour channel, on the 0 to 240 scale, for a hue that may lie a third of the circle
// outside the range. The channel climbs from n1 to n2 over hues 0 to 40, stays at n2 up to 120,
// falls back by 160 and then rests at n1. Adding 20 before dividing by 40 rounds: n1 = 0, n2 =
// 240, hue 20 gives 4820 / 40 = 120.
int HueToRgb(int n1, int n2, int hue) {
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + (((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6));
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + (((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6));
  return n1;
}

}  // namespace

BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  RecordHelp(false, hWndMain, lpszHelp, uCommand, dwData);
  return TRUE;
}

HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  RecordHelp(true, hwndCaller, pszFile, uCommand, dwData);
  return nullptr;
}

HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                               LPCWSTR lpDirectory, INT nShowCmd) {
  if (!lpFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Results of 32 or less mean failure to ShellExecute callers, so a missing file must give a
    // small number.
    return reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(2));  // SE_ERR_FNF
  }
  platform::modal::ShellCall call;
  call.window = hwnd;
  call.verb = Str(lpOperation);
  call.file = Str(lpFile);
  call.parameters = Str(lpParameters);
  call.directory = Str(lpDirectory);
  call.show = nShowCmd;
  platform::modal::RecordShellCall(std::move(call));
  // Any number above 32 tells the caller that the launch succeeded; it is not a usable instance
  // handle.
  return reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(42));
}

// Pure red (255, 0, 0) gives luminance 61455 / 510 = 120, saturation 61327 / 255 = 240 and hue 0.
// Each output pointer may be null.
void WINAPI ColorRGBToHLS(COLORREF rgb, WORD* pwHue, WORD* pwLuminance, WORD* pwSaturation) {
  int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  int cmax = std::max({r, g, b}), cmin = std::min({r, g, b});
  int l = ((cmax + cmin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  int h = kUndefinedHue, s = 0;
  // Grey skips this block, which also keeps the divisions below from dividing by zero.
  if (cmax != cmin) {
    if (l <= kHlsMax / 2)
      s = ((cmax - cmin) * kHlsMax + (cmax + cmin) / 2) / (cmax + cmin);
    else
      s = ((cmax - cmin) * kHlsMax + (2 * kRgbMax - cmax - cmin) / 2) / (2 * kRgbMax - cmax - cmin);
    int d = cmax - cmin;
    int rd = ((cmax - r) * (kHlsMax / 6) + d / 2) / d;
    int gd = ((cmax - g) * (kHlsMax / 6) + d / 2) / d;
    int bd = ((cmax - b) * (kHlsMax / 6) + d / 2) / d;
    if (r == cmax)
      h = bd - gd;
    else if (g == cmax)
      h = kHlsMax / 3 + rd - bd;
    else
      h = 2 * kHlsMax / 3 + gd - rd;
    // Only a red maximum can go negative: (255, 0, 128) has bd = 20 and gd = 40, so -20 wraps to
    // 220.
    if (h < 0) h += kHlsMax;
    if (h > kHlsMax) h -= kHlsMax;
  }
  if (pwHue) *pwHue = static_cast<WORD>(h);
  if (pwLuminance) *pwLuminance = static_cast<WORD>(l);
  if (pwSaturation) *pwSaturation = static_cast<WORD>(s);
}

COLORREF WINAPI ColorHLSToRGB(WORD wHue, WORD wLuminance, WORD wSaturation) {
  // Inputs above 240 are cut to 240, not wrapped, so a hue of 250 acts as 240.
  int h = std::min<int>(wHue, kHlsMax), l = std::min<int>(wLuminance, kHlsMax), s = std::min<int>(wSaturation, kHlsMax);
  int r, g, b;
  if (s == 0) {
    r = g = b = (l * kRgbMax) / kHlsMax;
  } else {
    // m2 is the strongest channel level and m1 the weakest, placed evenly around the luminance.
    // For hue 0, luminance 120, saturation 240 they are 240 and 0, and the three channels come out
    // as 255, 0, 0.
    int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax : l + s - ((l * s) + kHlsMax / 2) / kHlsMax;
    int m1 = 2 * l - m2;
    // Red is read a third of the circle ahead of the hue and blue a third behind; HueToRgb wraps
    // both.
    r = (HueToRgb(m1, m2, h + kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
    g = (HueToRgb(m1, m2, h) * kRgbMax + kHlsMax / 2) / kHlsMax;
    b = (HueToRgb(m1, m2, h - kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
  }
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  return RGB(clamp(r), clamp(g), clamp(b));
}
