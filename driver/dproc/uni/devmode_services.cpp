// The user-interface library's DEVMODE services over the common paper, sheet and default-record code.
#include "devmode_services.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "normalizers.h"
#include "oemdev_builder.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "sheet_defaults.h"

namespace {

// A printer opened by name for the length of one call; no handle when the name is null or unknown.
class PrinterByName {
 public:
  explicit PrinterByName(LPCWSTR name) {
    // Null after a failed open, so the destructor closes only a handle that was really opened.
    if (name && !OpenPrinterW(const_cast<LPWSTR>(name), &handle_, nullptr)) handle_ = nullptr;
  }
  ~PrinterByName() {
    if (handle_) ClosePrinter(handle_);
  }
  // A copy would close the same handle a second time.
  PrinterByName(const PrinterByName&) = delete;
  PrinterByName& operator=(const PrinterByName&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Up to max - 1 units of src (which holds at most srcMax units) into a slot of max units, zero-filled.
void CopyCut(WCHAR* slot, size_t max, const WCHAR* src, size_t srcMax) {
  std::memset(slot, 0, max * sizeof(WCHAR));
  // Stopping at max - 1 leaves the last unit zero: a slot of 32 takes at most 31 units. A null src
  // leaves the slot empty.
  for (size_t i = 0; src && i + 1 < max && i < srcMax && src[i] != 0; ++i) slot[i] = src[i];
}

// Whether the application's DEVMODEW holds a field that ends at byte end (its dmSize counts the public part).
bool Holds(const DEVMODEW* dm, size_t end) { return end <= dm->dmSize; }

template <typename T>
constexpr size_t EndOf(size_t offset) {
  return offset + sizeof(T);
}

// Each constant is the byte just past the last field that one merge step reads. In the public
// DEVMODEW layout dmOrientation ends at byte 78 and dmPaperWidth at 84, so a dmSize of 80 gives an
// orientation but no paper.
constexpr size_t kOrientationEnd = EndOf<short>(offsetof(DEVMODEW, dmOrientation));
constexpr size_t kPaperEnd = EndOf<short>(offsetof(DEVMODEW, dmPaperWidth));  // id, length and width
constexpr size_t kCopiesEnd = EndOf<short>(offsetof(DEVMODEW, dmCopies));
constexpr size_t kSourceEnd = EndOf<short>(offsetof(DEVMODEW, dmDefaultSource));
constexpr size_t kResolutionEnd = EndOf<short>(offsetof(DEVMODEW, dmYResolution));  // quality and y resolution
constexpr size_t kDuplexEnd = EndOf<short>(offsetof(DEVMODEW, dmDuplex));
constexpr size_t kCollateEnd = EndOf<short>(offsetof(DEVMODEW, dmCollate));
constexpr size_t kMediaTypeEnd = EndOf<DWORD>(offsetof(DEVMODEW, dmMediaType));

int Within(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Allows a difference of 3 in either direction: 2100 matches 2103 but not 2104.
bool NearlyEqual(int32_t a, int32_t b) { return a - b <= 3 && b - a <= 3; }

// The description's FigureType chooses thousandths of an inch; without a description the result is
// in hundredths.
int32_t ToInches(const DeviceDescription* desc, int32_t tenthMm) {
  return desc && desc->FigureType ? ConvertTenthMmToThousandthInch(tenthMm) : ConvertTenthMmToHundredthInch(tenthMm);
}

// Compares the whole field, ignoring ASCII case, up to and including the terminator. "excel.exe"
// matches, while a longer name or a full path does not, and neither does a field without a
// terminator.
bool CallerIsExcel(const OEMDEV* dev) {
  static const char kExcel[] = "EXCEL.EXE";
  const size_t units = sizeof(dev->szCallerFile) / sizeof(WCHAR);
  for (size_t i = 0; i < units; ++i) {
    WCHAR c = dev->szCallerFile[i];
    const char e = i < sizeof(kExcel) ? kExcel[i] : '\0';
    if (c >= 'a' && c <= 'z') c = static_cast<WCHAR>(c - 'a' + 'A');
    if (c != static_cast<WCHAR>(e)) return false;
    if (e == '\0') return true;
  }
  return false;
}

// The application's paper (by id, or by size for id 0) into dev.
void MergePaper(OEMDEV* dev, const DEVMODEW* in, const DevDMode* local, HANDLE printer) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  int32_t id = in->dmPaperSize;
  if (id == 0) {
    // Stands unless a row of the list fits within the tolerance: 2102 by 2968 picks a row of 2100
    // by 2970.
    id = kCustomSizePaperId;
    if (desc && desc->PaperSizeList)
      for (const PaperSizeItem* row = desc->PaperSizeList; row->szKeyword[0] != '\0'; ++row)
        if (NearlyEqual(row->nWidth, in->dmPaperWidth) && NearlyEqual(row->nLength, in->dmPaperLength)) {
          id = row->nValue;
          break;
        }
  }
  // A paper that this printer's list does not have leaves dev as it was.
  const int index = FindPaperListIndex(dev, local, printer, id);
  if (index < 0) return;
  // The same paper keeps its size and margins; only the custom size is taken again.
  if (id == dev->nPaperSize && id != kCustomSizePaperId) return;
  dev->nPaperSize = static_cast<int16_t>(id);
  int32_t size[2] = {0, 0};
  if (id == kCustomSizePaperId) {
    Size32 least{0, 0}, most{0, 0};
    GetExtendedUserPaperLimits(&least, &most);
    // The application's size is held within the limits for custom paper, so what is stored may
    // differ from what was asked.
    size[0] = Within(in->dmPaperWidth, least.cx, most.cx);
    size[1] = Within(in->dmPaperLength, least.cy, most.cy);
    // The inch figures are worked out again only when the metric size changes; otherwise they keep
    // the values they had.
    if (size[0] != dev->sizInUserDefPaperMM.cx || size[1] != dev->sizInUserDefPaperMM.cy) {
      dev->sizInUserDefPaperMM.cx = static_cast<int16_t>(size[0]);
      dev->sizInUserDefPaperMM.cy = static_cast<int16_t>(size[1]);
      dev->sizInUserDefPaperIN.cx = ToInches(desc, size[0]);
      dev->sizInUserDefPaperIN.cy = ToInches(desc, size[1]);
    }
  } else {
    GetPaperListSize(dev, local, printer, index, size);
  }
  dev->sizPaper.cx = static_cast<int16_t>(size[0]);
  dev->sizPaper.cy = static_cast<int16_t>(size[1]);
  int32_t rowSize[2] = {0, 0}, margins[4] = {0, 0, 0, 0};
  // Called for the margins alone; rowSize is not used, as sizPaper is already set above.
  GetPaperSizeAndMargins(nullptr, dev, nullptr, id, 0, rowSize, margins);
  dev->rcMargin = {static_cast<int16_t>(margins[0]), static_cast<int16_t>(margins[1]), static_cast<int16_t>(margins[2]),
                   static_cast<int16_t>(margins[3])};
  if (IsServerFormPaperId(id)) dev->sizServerPaper = dev->sizPaper;
  // Must follow the new paper size, because dev is what the zoom is calculated from.
  if (dev->bScaleAuto) dev->nScale = static_cast<int16_t>(CalcZoomToFit(in, dev, nullptr, 0));
  if (dev->nOutPaperSize == kOutPaperSameA || dev->nOutPaperSize == kOutPaperSameB) dev->sizOutPaper = dev->sizPaper;
}

template <typename Row>
bool ListHasId(const Row* rows, int32_t id) {
  for (const Row* r = rows; r && r->szKeyword[0] != '\0'; ++r)
    if (r->nValue == id) return true;
  return false;
}

void MergeResolution(OEMDEV* dev, const DEVMODEW* in) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!desc) return;
  for (const ResolutionItem* r = desc->ResolutionList; r && r->szKeyword[0] != '\0'; ++r) {
    // Both values have to match the same row. A pair that no row has leaves the resolution
    // unchanged.
    if (r->xDpi != in->dmPrintQuality || r->yDpi != in->dmYResolution) continue;
    if (r->xDpi == dev->nResoH && r->yDpi == dev->nResoV) return;
    dev->nResoH = r->xDpi;
    dev->nResoV = r->yDpi;
    // The codes are taken from the same row as the dpi values, so the four fields stay in step.
    dev->nResoHV = r->nResolutionCode;
    dev->byResolution = static_cast<uint8_t>(r->nValue);
    return;
  }
}

void MergeDuplex(OEMDEV* dev, const DEVMODEW* in) {
  // The public values 2 and 3 are the two duplex kinds; both become nDuplex 2 and the rest become
  // 1. Which edge is bound is recorded separately below.
  const bool duplex = in->dmDuplex == 2 || in->dmDuplex == 3;
  // Booklets keep their own kind of duplex and binding.
  if (dev->nDuplex == 3 || dev->nDuplex == 4) return;
  dev->nDuplex = duplex ? 2 : 1;
  // A device with four binding edges has its position set for single-sided printing too; on the
  // others the edge changes only with duplex.
  if (IsFourEdgeBindingDevice(LibraryDeviceDescription()))
    SetBindingPositionFromDuplex(dev, in->dmDuplex);
  else if (duplex)
    SetBindingEdgeFromDuplex(dev, in);
}

}  // namespace

DRIVER_EXPORT DWORD WINAPI Prc_GetDriverVersion() { return 0x0100; }

DRIVER_EXPORT void WINAPI Prc_NormalizeDMode() {}

// Builds the OEMDEV in layers, each able to overwrite the one before: the built-in defaults, the
// mono adjustments, then the record stored with the printer. The public fields of dm, when one is
// given, are filled last from the result.
DRIVER_EXPORT int WINAPI Prc_ResetDocDMode(DEVMODEW* dm, OEMDEV* out, const void* reserved, LPCWSTR printerName) {
  if (!out) return 1;
  LoadDefaultPaperFromVdf();
  std::memcpy(out, &DefaultOEMDEV(), sizeof(OEMDEV));
  if (IsMonoDriver(nullptr, printerName)) ApplyMonoDefaults(out);
  {
    // The inner block closes the printer before Prc_UpdateCmnDModeArea opens it again by name.
    PrinterByName printer(printerName);
    ReadStoredOEMDEV(printer.get(), PRINTER_DATA_EASYSET_FIRST_OEMDEV, out);
  }
  if (dm) Prc_UpdateCmnDModeArea(dm, out, nullptr, reserved, printerName);
  return 1;
}

// Carries values one way, from the OEMDEV to the public DEVMODEW fields, and does not change src.
// Returns 0 only when dm or src is null; a printer that cannot be opened is no failure.
DRIVER_EXPORT int WINAPI Prc_UpdateCmnDModeArea(DEVMODEW* dm, const OEMDEV* src, const DevDMode* devDMode,
                                                const void* /*reserved*/, LPCWSTR printerName) {
  if (!dm || !src) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  PrinterByName printer(printerName);
  // A null name keeps the device name already in dm; a name longer than 31 units is cut.
  if (printerName) CopyCut(dm->dmDeviceName, CCHDEVICENAME, printerName, CCHDEVICENAME - 1);
  // May be negative when the paper is not listed; the form name below is then cleared.
  const int index = FindPaperListIndex(src, devDMode, printer.get(), src->nPaperSize);
  dm->dmOrientation = src->nOrientation;
  dm->dmPaperSize = src->nPaperSize;
  dm->dmPaperLength = src->sizPaper.cy;
  dm->dmPaperWidth = src->sizPaper.cx;
  // An unsigned count above the short range would turn negative: it is held at the largest short instead.
  dm->dmCopies = static_cast<short>(src->nCopies > 32767 ? 32767 : src->nCopies);
  dm->dmDefaultSource = src->nDefaultSource;
  dm->dmPrintQuality = src->nResoH;
  dm->dmColor = desc && desc->dmColor == 2 ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  // Without the printer, its per-user switch cannot be read: the description's default applies.
  const DWORD excelJobCtrl = GetExcelJobCtrl(printer.get());
  SyncDmDuplex(dm, src, IsExcelHost() && excelJobCtrl != 0, nullptr);
  dm->dmYResolution = src->nResoV;
  // A value of nTTFont other than 0 or 1 leaves dmTTOption as it was.
  if (src->nTTFont == 0) dm->dmTTOption = DMTT_SUBDEV;
  if (src->nTTFont == 1) dm->dmTTOption = DMTT_DOWNLOAD;
  dm->dmMediaType = static_cast<DWORD>(src->nMediaType);
  dm->dmICMMethod = src->ColorICM.nMethod;
  dm->dmICMIntent = src->ColorICM.nIntent;
  // Only the flag is raised here. The value of dmCollate stays what dm already had, which
  // Prc_MergeDMode relies on.
  dm->dmFields |= DM_COLLATE;
  WCHAR name[CCHFORMNAME] = {};
  if (index >= 0 && GetPaperListName(src, devDMode, printer.get(), index, name, CCHFORMNAME)) {
    CopyCut(dm->dmFormName, CCHFORMNAME, name, CCHFORMNAME - 1);
  } else {
    std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
    // An empty form name must not be announced as valid, so its flag goes with it.
    dm->dmFields &= ~static_cast<DWORD>(DM_FORMNAME);
  }
  return 1;
}

// Takes from in only fields that are flagged, fit within its dmSize and pass their own check; the
// others keep dev's values. The normalizers then bring dev into order, and the result is written
// to out.
DRIVER_EXPORT int WINAPI Prc_MergeDMode(DEVMODEW* out, OEMDEV* dev, const void* reserved, const DEVMODEW* in,
                                        LPCWSTR printerName, const DevOption* options) {
  if (!out || !dev || !in || !options) return 0;
  // The paper lookups see the caller's DevOption (whether spooler forms are listed).
  auto local = std::unique_ptr<DevDMode>(new (std::nothrow) DevDMode{});
  // The allocation returns null instead of throwing, so a shortage of memory ends in 0 with
  // nothing merged.
  if (!local) return 0;
  std::memcpy(&local->Options, options, sizeof(DevOption));
  PrinterByName printer(printerName);
  // An older, shorter DEVMODEW may carry bits for fields it does not have: only the fields it holds count.
  const DWORD fields = Holds(in, EndOf<DWORD>(offsetof(DEVMODEW, dmFields))) ? in->dmFields : 0;
  const DeviceDescription* desc = LibraryDeviceDescription();

  if ((fields & DM_ORIENTATION) && Holds(in, kOrientationEnd) && (in->dmOrientation == 1 || in->dmOrientation == 2))
    dev->nOrientation = static_cast<uint8_t>(in->dmOrientation);
  if ((fields & DM_PAPERSIZE) && Holds(in, kPaperEnd)) MergePaper(dev, in, local.get(), printer.get());
  if ((fields & DM_MEDIATYPE) && Holds(in, kMediaTypeEnd) && desc &&
      ListHasId(desc->MediaTypeList, static_cast<int32_t>(in->dmMediaType)))
    dev->nMediaType = static_cast<int16_t>(in->dmMediaType);
  if ((fields & DM_COPIES) && Holds(in, kCopiesEnd)) {
    int copies = in->dmCopies;
    // With a maximum of 99, a request for 500 gives 99, and 0 or a negative count gives 1. The
    // lower bound is applied last, so the result is at least 1 whatever the maximum is.
    if (desc && copies > desc->CopiesMax) copies = desc->CopiesMax;
    dev->nCopies = static_cast<uint16_t>(copies <= 0 ? 1 : copies);
  }
  // The source must be in the device's tray list; an unknown id or a missing description keeps the
  // current tray.
  if ((fields & DM_DEFAULTSOURCE) && Holds(in, kSourceEnd) && desc && ListHasId(desc->InTrayList, in->dmDefaultSource))
    dev->nDefaultSource = in->dmDefaultSource;
  // Either flag is enough to start the merge, but MergeResolution compares both numbers, so both
  // have to be filled in.
  if ((fields & (DM_PRINTQUALITY | DM_YRESOLUTION)) && Holds(in, kResolutionEnd)) MergeResolution(dev, in);
  // A spreadsheet under the printer's job control keeps the document's duplex and binding.
  const bool excelKeepsDuplex = printer.get() && GetExcelJobCtrl(printer.get()) != 0 && CallerIsExcel(dev);
  if ((fields & DM_DUPLEX) && Holds(in, kDuplexEnd) && !excelKeepsDuplex) MergeDuplex(dev, in);
  // Goes straight to out, as the update at the end does not write dmCollate.
  if ((fields & DM_COLLATE) && Holds(in, kCollateEnd) && (in->dmCollate == 0 || in->dmCollate == 1))
    out->dmCollate = in->dmCollate;
  // These run after all the merges, because paper, duplex and binding may each have changed above,
  // and before the update, so that out receives the corrected values.
  NormalizeBindingEdge(dev);
  NormalizePageLayout(dev);
  NormalizeBookletOrder(dev);
  NormalizeLayoutMode(dev);
  // The same local record is passed on, so the form name is looked up with the caller's options,
  // as the paper was.
  return Prc_UpdateCmnDModeArea(out, dev, local.get(), reserved, printerName);
}
