// Sheet defaults, the default input paper and the company name.
#include "sheet_defaults.h"

#include <cstring>

#include "oemdev_builder.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

// Supplies the defaults a sheet starts from: the record stored on the printer when it reads whole,
// else this library's default OEMDEV with the country's paper written into it.
// LoadSheetDefaultOEMDEV runs the steps in order: stored record, country paper, copy into the
// sheet's buffer, mono adjustments. ApplyCountryDefaultPaper changes the shared DefaultOEMDEV()
// and this id, so later readers of either see the last paper found.
int32_t g_defaultPaperId = 0;

// The library's TRAXQELD.VDF, closed with the object; null when it cannot be opened.
class BesideDescriptionFile {
 public:
  BesideDescriptionFile() {
    WCHAR path[MAX_PATH];
    if (BuildPathBesideModule(GetCommonLibraryModule(), WSTR("TRAXQELD.VDF"), path, MAX_PATH))
      file_ = OpenVdfFile(path);
  }
  ~BesideDescriptionFile() {
    if (file_) CloseVdfFile(file_);
  }
  // The object owns the open file; a copy would close it a second time.
  BesideDescriptionFile(const BesideDescriptionFile&) = delete;
  BesideDescriptionFile& operator=(const BesideDescriptionFile&) = delete;
  VdfFile* get() const { return file_; }

 private:
  VdfFile* file_ = nullptr;
};

int32_t ToInches(const DeviceDescription* desc, int32_t tenthMm) {
  // 254 tenths of a millimetre are one inch: 1000 with FigureType set, otherwise 100.
  return desc && desc->FigureType ? ConvertTenthMmToThousandthInch(tenthMm) : ConvertTenthMmToHundredthInch(tenthMm);
}

}  // namespace

int ReadStoredOEMDEV(HANDLE printer, LPCWSTR valueName, OEMDEV* out) {
  if (!printer || !valueName) return 0;
  // Reading into a scratch record keeps out untouched when the read fails or the size is wrong.
  auto* record = new (std::nothrow) OEMDEV;
  if (!record) return 0;
  DWORD type = 0, needed = 0;
  const DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(valueName), &type, reinterpret_cast<LPBYTE>(record),
                                       kOemdevSize, &needed);
  // A value of any other size is not a record of this layout.
  const int ok = status == ERROR_SUCCESS && needed == kOemdevSize ? 1 : 0;
  if (ok && out) std::memcpy(out, record, kOemdevSize);
  delete record;
  return ok;
}

int ReadDefaultOEMDEV(HANDLE printer, OEMDEV* out) {
  return ReadStoredOEMDEV(printer, PRINTER_DATA_DEFAULT_OEMDEV, out);
}

OEMDEV* LoadSheetDefaultOEMDEV(LPCPROPSHEETPAGEW page) {
  BesideDescriptionFile file;
  const HANDLE printer = GetSheetPrinterHandle(page);
  OEMDEV* buffer = GetSheetDefaultsBuffer(page);
  if (!buffer) return nullptr;
  const bool validPrinter = printer && printer != INVALID_HANDLE_VALUE;
  // An administrator's stored default is used exactly as stored.
  if (validPrinter && ReadDefaultOEMDEV(printer, buffer)) return buffer;
  // Has to come before the copy, because it writes into DefaultOEMDEV(). The mono defaults come
  // after it and change only the sheet's buffer, not the shared record.
  ApplyCountryDefaultPaper(LibraryDeviceDescription(), file.get());
  std::memcpy(buffer, &DefaultOEMDEV(), sizeof(OEMDEV));
  if (validPrinter && IsMonoDriver(printer, nullptr)) ApplyMonoDefaults(buffer);
  return buffer;
}

int32_t ApplyCountryDefaultPaper(const DeviceDescription* desc, VdfFile* file) {
  OEMDEV& dev = DefaultOEMDEV();
  char keyword[128] = {};
  GetDefaultPaperKeyword(desc, file, keyword, sizeof(keyword));
  const PaperSizeItem* row = nullptr;
  if (keyword[0] != '\0' && desc && desc->PaperSizeList)
    for (const PaperSizeItem* p = desc->PaperSizeList; p->szKeyword[0] != '\0'; ++p)
      if (VdfNameEquals(p->szKeyword, keyword)) {
        row = p;
        break;
      }
  // Without a matching row the paper fields and g_defaultPaperId keep their former values; the
  // inch sizes and unit bytes below are written all the same.
  if (row) {
    const auto w = static_cast<int16_t>(row->nWidth), l = static_cast<int16_t>(row->nLength);
    dev.nPaperSize = static_cast<int16_t>(row->nValue);
    dev.sizPaper = {w, l};
    dev.rcMargin = {static_cast<int16_t>(row->nMarginLeft), static_cast<int16_t>(row->nMarginTop),
                    static_cast<int16_t>(row->nMarginRight), static_cast<int16_t>(row->nMarginBottom)};
    dev.sizInUserDefPaperMM = {w, l};
    dev.sizOutUserDefPaperMM = {w, l};
    g_defaultPaperId = row->nValue;
  }
  // Derived from the millimetre fields, so this must follow the block that sets them.
  dev.sizInUserDefPaperIN = {ToInches(desc, dev.sizInUserDefPaperMM.cx), ToInches(desc, dev.sizInUserDefPaperMM.cy)};
  dev.sizOutUserDefPaperIN = {ToInches(desc, dev.sizOutUserDefPaperMM.cx), ToInches(desc, dev.sizOutUserDefPaperMM.cy)};
  const uint8_t unit = IsUsMeasureLocale() ? 1 : 0;
  dev.byUnitInUserDefPaper = unit;
  dev.byUnitOutUserDefPaper = unit;
  dev.byBindingUnit = unit;
  dev.byImageShiftUnit = unit;
  return dev.nPaperSize;
}

void LoadDefaultPaperFromVdf() {
  BesideDescriptionFile file;
  ApplyCountryDefaultPaper(LibraryDeviceDescription(), file.get());
}

int32_t GetDefaultPaperId() { return g_defaultPaperId; }

unsigned int WINAPI CopyDefaultInPaperKey(char* out, unsigned int length, VdfFile* file) {
  char keyword[128] = {};
  GetDefaultPaperKeyword(LibraryDeviceDescription(), file, keyword, sizeof(keyword));
  const size_t n = strnlen(keyword, sizeof(keyword) - 1);
  if (out && length != 0) {
    // For the keyword "A4" a length of 3 copies it whole. A length of 2 copies both letters and
    // the terminator then replaces the second, leaving "A"; the result is 3 in both cases, so a
    // caller can tell that its buffer was too short.
    const size_t copy = n + 1 < length ? n + 1 : length;
    std::memcpy(out, keyword, copy);
    out[length - 1] = '\0';
  }
  return static_cast<unsigned int>(n + 1);
}
