// Capability answers, the dialog hook, the printer's address and the constant exports.
#include "ddproc_exports.h"

#include <cstring>

#include "colour_templates.h"
#include "ddproc_startup.h"
#include "ddproc_text.h"
#include "media_dialog.h"
#include "printer_address.h"
#include "printer_view.h"

// The colour routing table: each Color Setting template's row of colour_templates.
ColourSettingHook g_colourSettingHooks[kColourSettingHooks] = {
    {122, ColourTemplateProc(122, false)},   {124, ColourTemplateProc(124, false)},
    {125, ColourTemplateProc(125, false)},   {128, ColourTemplateProc(128, false)},
    {2505, ColourTemplateProc(2505, false)}, {2506, ColourTemplateProc(2506, false)},
    {2507, ColourTemplateProc(2507, false)}, {2508, ColourTemplateProc(2508, false)},
    {2529, ColourTemplateProc(2529, false)}, {2530, ColourTemplateProc(2530, false)},
    {2589, ColourTemplateProc(2589, false)}, {2590, ColourTemplateProc(2590, false)},
};
// These initialisers call into another source file while the library loads. That does not depend
// on the order in which files are initialised, because the procedure array behind
// ColourTemplateProc is constexpr.
DeviceHookProc g_colourSetting123Type3 = ColourTemplateProc(123, true);
DeviceHookProc g_colourSetting123Other = ColourTemplateProc(123, false);

namespace {

constexpr int kConfigureLayoutWithMedia = 156;
// Holds control id and notification code together, so comparing the whole wParam accepts only a
// click and not another notification of the same button.
constexpr WPARAM kMediaTypeSettingClick = MAKEWPARAM(1847, BN_CLICKED);
constexpr char kEnabledTrayPrefix[] = "EnaOpInTray";

// True when the tray counts: no option "Op<tray>" in the list, or its value begins with EnaOpInTray.
bool TrayCounts(const DeviceOptionItem* options, const DevOption* devOption, const char (&trayKeyword)[32]) {
  // Room for "Op", a keyword that fills all 32 characters, and a terminator. A tray keyword Tray3
  // gives the option name OpTray3.
  char option[2 + sizeof trayKeyword + 1] = "Op";
  ddproc::CopyText(option + 2, sizeof option - 2, trayKeyword);
  bool listed = false;
  // Looks only for whether the option exists at all. The list ends at an empty keyword, and a null
  // list counts as empty.
  for (const DeviceOptionItem* row = options; row && row->szKeyword[0]; ++row) {
    char keyword[sizeof row->szKeyword + 1];
    ddproc::CopyText(keyword, sizeof keyword, row->szKeyword);
    if (ddproc::EqualsNoCase(keyword, option)) {
      listed = true;
      break;
    }
  }
  // A tray without an option of its own cannot be switched off, so it counts. This differs from an
  // option that is listed but has no value, which does not count.
  if (!listed) return true;
  const char* value = SelectedDeviceOptionValue(options, devOption, option);
  if (!value) return false;
  // Exactly as long as the prefix with its terminator, so the copy cuts the value to 11
  // characters: EnaOpInTray2 is compared as EnaOpInTray and matches.
  char head[sizeof kEnabledTrayPrefix];
  ddproc::CopyText(head, sizeof head, value);
  return ddproc::EqualsNoCase(head, kEnabledTrayPrefix);
}

// Counting and writing share one loop, so the number returned for a null output is the number of
// slots a second call fills. No buffer size is passed; the caller must provide room for that many.
int32_t Bins(const DeviceDescription* desc, const DeviceOptionItem* options, const DevOption* devOption,
             WORD capability, void* output) {
  int32_t n = 0;
  for (const OptionItemC* tray = desc->InTrayList; tray && tray->szKeyword[0]; ++tray) {
    // Skipped trays do not advance n, so the output has no gaps, and the ids and names of two
    // separate calls line up by position.
    if (!TrayCounts(options, devOption, tray->szKeyword)) continue;
    if (output && capability == DC_BINS) {
      const uint16_t id = static_cast<uint16_t>(tray->nValue);
      // Copied bytewise, since the caller's buffer need not be aligned. For the third counted tray
      // n is 2 and its id goes to byte 4.
      std::memcpy(static_cast<uint8_t*>(output) + n * sizeof id, &id, sizeof id);
    } else if (output) {
      // Zeroed first and filled with at most 23 characters, so the name is always terminated and
      // the unused units of the slot are written as zeros. The third name starts at unit 48.
      WCHAR slot[kBinNameUnits] = {};
      for (int k = 0;
           k < kBinNameUnits - 1 && k < static_cast<int>(std::size(tray->szDisplayName)) && tray->szDisplayName[k]; ++k)
        slot[k] = tray->szDisplayName[k];
      std::memcpy(static_cast<WCHAR*>(output) + static_cast<size_t>(n) * kBinNameUnits, slot, sizeof slot);
    }
    ++n;
  }
  return n;
}

// An option without a selected value compares as false, so duplex and staple then answer 0.
bool ValueIs(const DeviceOptionItem* options, const DevOption* devOption, const char* option, const char* value) {
  const char* v = SelectedDeviceOptionValue(options, devOption, option);
  return v && ddproc::EqualsNoCase(v, value);
}

}  // namespace

bool AnswerDeviceCapability(const DeviceDescription* desc, const DeviceOptionItem* options, const DevOption* devOption,
                            WORD capability, void* output, int32_t* count) {
  if (!count) return false;
  switch (capability) {
    case DC_BINS:
    case DC_BINNAMES:
      // Without a description the trays are unknown, so the question goes back to the caller
      // instead of being answered with 0.
      if (!desc) return false;
      *count = Bins(desc, options, devOption, capability, output);
      return true;
    // Needs no description: the answer comes from the selected option alone, and 0 is a real
    // answer here, not a refusal.
    case DC_DUPLEX:
      *count = ValueIs(options, devOption, "OpDuplex", "EnaOpDuplex") ? 1 : 0;
      return true;
    case DC_STAPLE:
      // Two conditions must hold for 1: the description has Staple set and the OpOutTray1 option
      // is selected as EnaOpOutTray1.
      if (!desc) return false;
      *count = desc->Staple && ValueIs(options, devOption, "OpOutTray1", "EnaOpOutTray1") ? 1 : 0;
      return true;
    default:
      return false;  // DC_PRINTERMEM and every other question: the caller answers
  }
}

INT_PTR DispatchDeviceDialog(int32_t templateId, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             int32_t* handled) {
  // Settled before the table search because 123 is not in the table: its procedure depends on
  // Dlg_ColorSetting, read anew for each message. Without a description the second procedure is
  // used.
  if (templateId == 123) {
    const DeviceDescription* desc = DeviceLibraryDescription();
    DeviceHookProc proc = desc && desc->Dlg_ColorSetting == 3 ? g_colourSetting123Type3 : g_colourSetting123Other;
    return proc ? proc(window, message, wParam, lParam, handled) : 0;
  }
  for (const ColourSettingHook& hook : g_colourSettingHooks)
    if (hook.templateId == templateId) return hook.proc ? hook.proc(window, message, wParam, lParam, handled) : 0;
  // The click opens the dialog but leaves *handled as it was, so the caller still sees the message
  // as not handled.
  if (templateId == kConfigureLayoutWithMedia && message == WM_COMMAND && wParam == kMediaTypeSettingClick) {
    const auto page = reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(window, DWLP_USER));
    // The page pointer comes from the dialog's DWLP_USER slot; while that is still null the click
    // does nothing.
    if (page) OpenMediaTypeSetting(window, page);
  }
  return 0;
}

DRIVER_EXPORT BOOL WINAPI DDProc_DeviceCapabilities(const DeviceDescription* desc, const DeviceOptionItem* options,
                                                    const OEMDEV*, const DevOption* devOption, WORD capability,
                                                    void* output, int32_t* count) {
  return AnswerDeviceCapability(desc, options, devOption, capability, output, count) ? TRUE : FALSE;
}

DRIVER_EXPORT INT_PTR WINAPI DDProc_DlgProc(int32_t templateId, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            int32_t* handled) {
  return DispatchDeviceDialog(templateId, window, message, wParam, lParam, handled);
}

DRIVER_EXPORT BOOL WINAPI DDProc_GetPrinterIPAddress(LPCWSTR printerName, const DevOption* devOption, char* output,
                                                     uint32_t size, uint32_t* needed) {
  if (!devOption) return FALSE;
  if (devOption->CustomAcquisition == 0) {
    // Starts at 0 so that *needed is written only when the lookup reports a length.
    int32_t length = 0;
    const BOOL found = GetPrinterNetworkAddressBounded(printerName, output, size, &length);
    if (needed && length > 0) *needed = static_cast<uint32_t>(length);
    return found;
  }
  // The user-set destination may fill its 64 units without a terminator. The record is packed and may lie at
  // any address: its text is read through a copy.
  WCHAR destination[std::size(DevOption{}.IPAddress)];
  std::memcpy(destination, reinterpret_cast<const BYTE*>(devOption) + offsetof(DevOption, IPAddress),
              sizeof(destination));
  int units = 0;
  while (units < static_cast<int>(std::size(destination)) && destination[units]) ++units;
  if (units == 0) return FALSE;
  // Given an explicit unit count, the conversion adds no terminator and does not count one, hence
  // the 1 added below. Eight plain letters give 8 bytes and a need of 9.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, destination, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return FALSE;
  const uint32_t need = static_cast<uint32_t>(bytes) + 1;
  // Set before the size test, so a caller may ask with a null output or a short buffer, read the
  // size and call again.
  if (needed) *needed = need;
  if (need > size || !output) return FALSE;
  // The buffer limit is the measured byte count, which leaves output[bytes] free for the
  // terminator; need <= size guarantees that this position exists.
  WideCharToMultiByte(CP_ACP, 0, destination, units, output, bytes, nullptr, nullptr);
  output[bytes] = '\0';
  return TRUE;
}

DRIVER_EXPORT int32_t WINAPI DDProc_Chk_AvailablePunch() { return 1; }
DRIVER_EXPORT int32_t WINAPI DDProc_Chk_AvailableStaple() { return 1; }
DRIVER_EXPORT int32_t WINAPI DDProc_Chk_ChangeMessage_Punch() { return 1; }
DRIVER_EXPORT int32_t WINAPI DDProc_Chk_ChangeMessage_Staple() { return 1; }
DRIVER_EXPORT int32_t WINAPI DDProc_IsEnableBdcLib() { return 1; }
DRIVER_EXPORT int32_t WINAPI DDProc_CheckPPSSettingChangeCBTray() { return 0; }
DRIVER_EXPORT int32_t WINAPI DDProc_CheckStopEntryPaper() { return 0; }
DRIVER_EXPORT int32_t WINAPI DDProc_CheckStopPBCoverTray() { return 0; }
DRIVER_EXPORT int32_t WINAPI DDProc_EntryPaperNameStatus() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_FeatureNameItemTable() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_FeatureNameValuePtr() { return 0; }
DRIVER_EXPORT int32_t WINAPI DDProc_InfinitePaperStatus() { return 0; }
DRIVER_EXPORT int32_t WINAPI DDProc_lGetMaxCheckValue() { return 0; }
DRIVER_EXPORT int32_t WINAPI SetChildInfo() { return 0; }
