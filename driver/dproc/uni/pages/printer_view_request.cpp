// The printer view's request record, filled from the sheet with the pending (old) values of a change that
// the constraint engine is still deciding.
#include <cstddef>
#include <cstring>
#include <iterator>

#include "device_description.h"
#include "preview_pane.h"
#include "printer_records.h"
#include "shared_utils.h"

namespace {

// The value of a printer-view pending slot when it is active, else the stored one.
template <typename T>
T PendingOr(const SheetUiState* ui, int slot, T stored) {
  // Copies exactly sizeof(T) bytes of the slot, so T must be the type the slot was filled with:
  // int16_t for the tray and the bin, uint8_t for the staple and folding values.
  if (!ui || !ui->PrinterViewPending[slot].bActive) return stored;
  T value{};
  std::memcpy(&value, ui->PrinterViewPending[slot].value, sizeof(T));
  return value;
}

// The record's offset of a folding mode's flag (1 to 15), or 0 when the mode has none.
size_t FoldingFlagOffset(int mode) {
  // Entry 0 is a filler that lets the mode number index the table directly. Since 0 also means "no
  // flag", no folding flag may sit at the very start of the record.
  static constexpr size_t kOffsets[16] = {0,
                                          offsetof(PrinterViewRequest, foldingMode1),
                                          offsetof(PrinterViewRequest, foldingMode2),
                                          offsetof(PrinterViewRequest, foldingMode3),
                                          offsetof(PrinterViewRequest, foldingMode4),
                                          offsetof(PrinterViewRequest, foldingMode5),
                                          offsetof(PrinterViewRequest, foldingMode6),
                                          offsetof(PrinterViewRequest, foldingMode7),
                                          offsetof(PrinterViewRequest, foldingMode8),
                                          offsetof(PrinterViewRequest, foldingMode9),
                                          offsetof(PrinterViewRequest, foldingMode10),
                                          offsetof(PrinterViewRequest, foldingMode11),
                                          offsetof(PrinterViewRequest, foldingMode12),
                                          offsetof(PrinterViewRequest, foldingMode13),
                                          offsetof(PrinterViewRequest, foldingMode14),
                                          offsetof(PrinterViewRequest, foldingMode15)};
  return mode >= 1 && mode <= 15 ? kOffsets[mode] : 0;
}

// Stores a value at a byte offset of the packed record (its fields are not aligned).
template <typename T>
void PutAt(PrinterViewRequest* r, size_t offset, T value) {
  // Writes as many bytes as T has, so the caller must pass the field's exact width; that is why
  // the flags are written as int32_t{1}.
  std::memcpy(reinterpret_cast<uint8_t*>(r) + offset, &value, sizeof(value));
}

}  // namespace

// Only flags that apply are written and none is cleared, so a record that is used again must be
// zeroed first or it keeps the old flags.
void BuildPrinterViewRequest(uint8_t mode, LPCPROPSHEETPAGEW pageParam, PrinterViewRequest* out) {
  if (!out) return;
  const DevOption* devOption = GetSheetDevOption(pageParam);
  if (!devOption) return;
  out->mode = mode;
  // The record receives these two addresses, not copies, so the list and the DevOption must
  // outlive its use.
  const DeviceOptionItem* options = DeviceOptionList();
  const DevOption* devOptionPtr = devOption;
  PutAt(out, offsetof(PrinterViewRequest, deviceOptions), options);
  PutAt(out, offsetof(PrinterViewRequest, devOption), devOptionPtr);
  if (mode == kPrinterViewDeviceConfiguration) return;
  const OEMDEV* dev = GetSheetOEMDEV(pageParam);
  if (!dev) return;
  const SheetUiState* ui = GetSheetUiState(pageParam);

  const int16_t tray = PendingOr<int16_t>(ui, kPvPendInTray, dev->nDefaultSource);
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (desc && desc->InTrayList) {
    // An empty keyword ends the list and the first row with the tray's value wins. If no row
    // matches, szInTray stays empty.
    for (const OptionItemC* row = desc->InTrayList; row->szKeyword[0]; ++row) {
      if (row->nValue != tray) continue;
      // The length is bounded by the source field, which therefore needs no terminator, and then
      // cut so that the target always has room for one.
      size_t n = strnlen(row->szKeyword, sizeof(row->szKeyword));
      if (n >= sizeof(out->szInTray)) n = sizeof(out->szInTray) - 1;
      std::memcpy(out->szInTray, row->szKeyword, n);
      out->szInTray[n] = 0;
      break;
    }
  }
  const int16_t bin = PendingOr<int16_t>(ui, kPvPendOutBin, dev->nOutBin);
  // The bins are consecutive 32-bit flags in the order of kPrinterViewOutBins, so entry 2 lies 8
  // bytes after outBin. A bin that is not in the table sets no flag.
  for (size_t i = 0; i < std::size(kPrinterViewOutBins); ++i)
    if (kPrinterViewOutBins[i] == bin) PutAt(out, offsetof(PrinterViewRequest, outBin) + 4 * i, int32_t{1});
  if (PendingOr<uint8_t>(ui, kPvPendCenterStapleFold, dev->bCenterStapleFold))
    PutAt(out, offsetof(PrinterViewRequest, centerStapleFold), int32_t{1});
  if (dev->bTrim) PutAt(out, offsetof(PrinterViewRequest, trim), int32_t{1});
  const uint8_t folding = PendingOr<uint8_t>(ui, kPvPendFolding, dev->bFolding);
  const uint8_t foldingMode = PendingOr<uint8_t>(ui, kPvPendFoldingMode, dev->nFoldingMode);
  // Stores the folding value itself, widened to 32 bits, not just 1.
  PutAt(out, offsetof(PrinterViewRequest, folding), int32_t{folding});
  // With folding off, a folding mode still held in the settings must not raise its flag.
  if (!folding) return;
  if (size_t offset = FoldingFlagOffset(foldingMode)) PutAt(out, offset, int32_t{1});
}
