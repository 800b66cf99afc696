// The Color Setting shell: every message goes first to the device-dependent library's hook; the shell keeps
// help and the two buttons that open the profile management and the download manager.
#include "color_setting_dialog.h"

#include "color_profile_manage_dialog.h"
#include "common_messages.h"
#include "dialog_utils.h"
#include "download_manager.h"
#include "help.h"
#include "modal_dialogs.h"
#include "page_skeleton.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

// Handles the dialog's messages in a chain: common handling sees each one first, the bound hook
// may claim it by setting its handled flag, and what is left reaches the local switch. The page
// record given at WM_INITDIALOG is parked in DWLP_USER, and the command handler reads it back from
// there, so commands depend on that store having happened. Help requests are answered from one
// static map of control and topic pairs.
constexpr DWORD kNone = kNoHelpTopic;
// {control, topic} pairs of the controls of every Color Setting template.
const DWORD kColorSettingHelpMap[] = {
    1501, 6640, 1502, 6650, 1503, 6650, 1504, 6650, 1468, 6660, 1402, 6660, 1354,  6660, 1469,  6670, 1403,  6670, 1335,
    6670, 1471, 6675, 1505, 6675, 1332, 6675, 2509, 6677, 1506, 6680, 1507, 6690,  1508, 6690,  1509, 6690,  1465, 6700,
    1400, 6700, 1353, 6700, 1466, 6710, 1401, 6710, 1334, 6710, 1467, 6720, 1510,  6720, 1330,  6720, 2510,  6721, 1473,
    6730, 1511, 6740, 1512, 6740, 1513, 6740, 1514, 6750, 1515, 6750, 1516, 6750,  1517, 6760,  1518, 6760,  1519, 6760,
    1520, 6770, 1521, 6770, 1522, 6770, 2511, 6771, 1477, 6780, 1475, 6790, 1632,  6634, 1636,  6634, 1634,  6634, 1398,
    6810, 1482, 6810, 1524, 6810, 1408, 6820, 1486, 6820, 1525, 6820, 1526, 6830,  1527, 6830,  1530, 6840,  1393, 6840,
    1529, 6850, 1528, 6850, 1625, 6855, 1629, 6855, 1627, 6855, 1597, 6860, 1601,  6860, 1599,  6860, 1589,  6865, 1594,
    6865, 1592, 6865, 1582, 6870, 1587, 6870, 1584, 6870, 1032, 9510, 1069, kNone, 1523, kNone, 1630, kNone, 0,    0};
// 75 pairs plus the closing 0, 0 pair that ends the map make 152 values. A control added to the
// map must raise the 75 as well.
static_assert(std::size(kColorSettingHelpMap) == 2 * 75 + 2);

constexpr DWORD kHelpHosted = 6633;
constexpr DWORD kHelpStandalone = 6632;

// Null until DWLP_USER has been written, so the result must be tested before use.
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  if (!sheet) return 0;
  switch (LOWORD(wParam)) {
    case 9: {
      const SheetContext* ctx = GetSheetContext(sheet);
      // The && binds tighter than the ?:, so a missing context selects the standalone topic.
      ShowDriverHelp(dialog, HELP_CONTEXT, ctx && ctx->bHosted ? kHelpHosted : kHelpStandalone);
      return 0;
    }
    case kManageProfilesButton:
      // SendMessageW is synchronous and targets this same dialog, so the notice runs through
      // ColorSettingDlgProc and the hook before this case returns. Any result but IDOK sends
      // nothing.
      if (ShowColorProfileManageDialog(dialog, sheet) == IDOK) SendMessageW(dialog, kColorSettingProfilesChanged, 0, 0);
      return 1;
    case kDownloadManagerButton:
      OnDownloadManagerButton(dialog);
      return 1;
    // Without the device library's hook nothing else ends the dialog.
    case IDOK:
    case IDCANCEL:
      // Only a click notification may close the dialog. The control id becomes the dialog's
      // result, so the code that ran it can tell OK from Cancel.
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      EndDialog(dialog, LOWORD(wParam));
      return 1;
    default:
      return 0;
  }
}

}  // namespace

int ColorSettingHookId(int32_t dlgColorSetting) { return ColorSettingTemplateId(dlgColorSetting, false); }

void OnDownloadManagerButton(HWND dialog) {
  if (LaunchDownloadManager()) return;
  ShowMessageBox(dialog, 8, 410, 0, MB_ICONWARNING | MB_OK, 0, 0);
}

INT_PTR CALLBACK ColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The result is dropped, so common handling does not keep a message from the hook or the switch
  // below.
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    const DeviceDescription* desc = LibraryDeviceDescription();
    int32_t handled = 0;
    const INT_PTR result =
        hook(ColorSettingHookId(desc ? desc->Dlg_ColorSetting : 0), dialog, message, wParam, lParam, &handled);
    // The flag decides, not the result: a hook can claim a message and still return 0.
    if (handled) return result;
  }
  switch (message) {
    case WM_INITDIALOG:
      // The hook keeps the context when it handles this message; without it the shell keeps it.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return TRUE;
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info)
        ShowDriverHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP,
                       reinterpret_cast<ULONG_PTR>(kColorSettingHelpMap));
      return 0;
    }
    case WM_CONTEXTMENU:
      ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU,
                     reinterpret_cast<ULONG_PTR>(kColorSettingHelpMap));
      return 0;
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    default:
      return 0;
  }
}
