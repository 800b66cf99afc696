// The sheet's read of the device's header/footer list, followed by the merge into the choices.
#include "device_readers.h"
#include "header_footer_choices.h"
#include "header_footer_dialog.h"
#include "sheet_context.h"

int RefreshDeviceHeaderFooters(HWND page, LPCPROPSHEETPAGEW sheet, int verbose) {
  SheetUiState* state = GetSheetUiState(sheet);
  if (!state) return 0;
  const auto read = verbose ? ReadDeviceHeaderFootersVerbose : ReadDeviceHeaderFooters;
  if (!read(page, GetSheetPrinterHandle(sheet), state->pNVXCom, GetSheetDevOption(sheet), GetSheetOEMDEV(sheet),
            state)) {
    state->bHeaderFooterRead = 0;
    return 0;
  }
  state->bHeaderFooterRead = 1;
  MergeDeviceHeaderFooterChoices(page, sheet);
  return 1;
}
