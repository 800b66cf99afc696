// The USB status answer file: the port monitor's INI file read as the device-dependent library reads it
// (section [PrinterStatus] into a key/value block), then the option and tray rows filled from it as the
// library's exports fill them for the user-interface library.
#include "usb_status.h"

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mib_queries.h"

namespace {

// The search stops at size, so a field without a NUL is reported without reading beyond it.
bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tn47fuzz::WriteScratchFile("status.ini", data, size);
  // The reader takes a narrow path, so the UTF-16 one returned above is dropped and the same path
  // is built again.
  const std::string path = tn47fuzz::ScratchDir() + "/status.ini";
  UsbPrinterStatus* status = ReadPrinterStatusFile(path.c_str());
  if (!status) return 0;
  // Checked before the loop below trusts nCount as its bound for pRows.
  tn47fuzz::Check(status->nCount <= kUsbStatusMaxKeys, "the keys are bounded");
  for (uint64_t i = 0; i < status->nCount; ++i)
    tn47fuzz::Check(Terminated(status->pRows[i].szKey, sizeof status->pRows[i].szKey) &&
                        Terminated(status->pRows[i].szValue, sizeof status->pRows[i].szValue),
                    "every row is terminated");

  int32_t optionCount = 0;
  const MibOptionEntry* options = MibOptionTable(&optionCount);
  // One row more than the option table, for the name added by hand: with 10 table entries there
  // are 11 rows, and index 10 is the extra one.
  std::vector<OptionRequestRow> rows(static_cast<size_t>(optionCount) + 1);
  for (int32_t i = 0; i < optionCount; ++i) std::memcpy(rows[i].szOption, options[i].szOption, sizeof rows[i].szOption);
  std::strcpy(rows[optionCount].szOption, "OpMemoryCard1");
  DDProc_OptionRequest_USB(nullptr, status, static_cast<int32_t>(rows.size()), rows.data());
  for (const OptionRequestRow& r : rows)
    tn47fuzz::Check(Terminated(r.szValue, sizeof r.szValue), "option values are terminated");

  static const char* const kTrays[] = {"InTray1", "InTray2",   "InTray3",      "InTray4", "InTray5",
                                       "InTray6", "InTrayLCT", "InTrayManual", "InTray9"};
  InputTrayStatusRow trays[std::size(kTrays)];
  // Zeroed first, so a field that the fill leaves untouched still counts as terminated in the
  // checks below.
  std::memset(trays, 0, sizeof trays);
  for (size_t i = 0; i < std::size(kTrays); ++i) std::strcpy(trays[i].szTray, kTrays[i]);
  // Takes the same status block as the option fill, so one input exercises both; the row count
  // follows kTrays, and a name added there needs no other change.
  DDProc_InputTrayStatus_USB(nullptr, status, static_cast<int32_t>(std::size(trays)), trays);
  for (const InputTrayStatusRow& t : trays)
    tn47fuzz::Check(Terminated(t.szPaperSize, 32) && Terminated(t.szOrientation, 32) && Terminated(t.szMediaType, 32),
                    "tray values are terminated");
  // Must stay last, since both fills read from this block.
  DDProc_DeletePrinterStatus_USB(status);
  return 0;
}
