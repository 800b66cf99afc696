// Services shared by the device library's dialogs.
#include "dialog_services.h"

#include <cstring>

#include "colour_tables.h"
#include "ddproc_startup.h"
#include "oemdev_builder.h"
#include "sheet_context.h"
#include "sheet_defaults.h"

namespace {
// Answers a dialog's question whether its settings may be edited, fills the sheet's scratch OEMDEV
// with defaults, and binds the user-interface library's functions by name. The dialog loads that
// library first, hands the module to the binding step and frees it itself afterwards. A missing
// library or export leaves a null pointer, which the dialog has to test before calling.
constexpr int kDefaultButton = 1032;

int DocumentPermits(const DocSheetContext* doc) {
  // A missing document context or host parameter block counts as no flags, so editing is
  // permitted.
  DWORD flags = doc && doc->pOemUIPSParam ? doc->pOemUIPSParam->dwFlags : 0;
  return (flags & DM_NOPERMISSION) ? 0 : 1;
}
}  // namespace

int CanChangeDialogSettings(LPCPROPSHEETPAGEW page) {
  if (!page) return 1;
  SheetContext* ctx = GetSheetContext(page);
  if (!ctx) return 1;
  if (!ctx->bHosted) return CanChangeDocumentSettings(page);
  if (ctx->nKind == kSheetKindPrinter) {
    const auto* printer = reinterpret_cast<const PrinterSheetContext*>(ctx);
    return printer->pDocContext ? DocumentPermits(printer->pDocContext) : 1;
  }
  return DocumentPermits(reinterpret_cast<const DocSheetContext*>(ctx));
}

OEMDEV* LoadDefaultOEMDEV(LPCPROPSHEETPAGEW page) {
  OEMDEV* target = GetSheetDefaultsBuffer(page);
  if (!target) return nullptr;
  HANDLE printer = GetSheetPrinterHandle(page);
  const bool hasPrinter = printer && printer != INVALID_HANDLE_VALUE;
  // Values stored with the printer win and return here, so the grey adjustments below touch just
  // the built-in fallback.
  if (hasPrinter && ReadDefaultOEMDEV(printer, target)) return target;
  // Runs before the copy, so that the copied default already carries the paper it sets.
  LoadDefaultPaperFromVdf();
  std::memcpy(target, &DefaultOEMDEV(), sizeof(OEMDEV));
  if (hasPrinter && IsMonoDriver(printer, nullptr)) {
    target->nColorMode = 1;
    target->nCPE_CP_Color = 1;
    target->nCPE_SS_Color = 1;
    target->DateTimePageNo.nDT_Color = 1;
    target->DateTimePageNo.nPN_PrintNumColor = 1;
    target->nHFE_TextColor = 1;
    target->DevOvlInfo.DevOvlSurface.nDevOvlColor = 2;
    target->DevOvlInfo.DevOvlBack.nDevOvlColor = 2;
  }
  return target;
}

void FocusDefaultButton(HWND dialog) { FocusDlgItem(dialog, kDefaultButton); }

HMODULE LoadUiLibraryForDialog() {
  WCHAR path[MAX_PATH] = {};
  return GetUiLibraryPath(path) ? LoadLibraryW(path) : nullptr;
}

DialogServices OpenDialogServices(HMODULE library, HWND dialog, const DlgDispStringRow* ownTable) {
  // Zeroed first: a tooltip export that is missing leaves services.tooltip null.
  DialogServices services{};
  if (auto common = BindUiService<ReplaceDlgDispStringCmnItemFn>(library, "ReplaceDlgDispStringCmnItem"))
    common(dialog, DeviceProperty0Table());
  if (auto own = BindUiService<ReplaceDlgDispStringFn>(library, "ReplaceDlgDispString")) own(dialog, ownTable);
  if (auto tool = BindUiService<CreateToolWndFn>(library, "CreateToolWnd")) services.tooltip = tool(dialog);
  if (auto store = BindUiService<StoreStopIconRectExpFn>(library, "StoreStopIconRectExp")) store(dialog);
  services.doConstraints = BindUiService<DoConstraintsFn>(library, "DoConstraints");
  services.dispHint = BindUiService<DispHintControlFn>(library, "DispHintControl");
  return services;
}
