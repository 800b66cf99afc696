// The private DEVMODE part as the host asks for it: size, default, conversion and merge. The UI plug-in and the
// rendering plug-in both answer the host with it; the description it reads is the one the library holding it
// loaded (LibraryDeviceDescription).
//
// Every incoming part may come from any application, a stored DEVMODE or another build: nothing in it is
// trusted before the validity test, sizes come from the caller's buffer and never from the part itself,
// and text fields are read within their fixed sizes.
#include "devmode_conversion.h"

#include <algorithm>
#include <cstring>

#include "in_tray_table.h"
#include "normalizers.h"
#include "oemdev_builder.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "user_auth_store.h"

namespace {

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

constexpr WORD kHostPrivateSizeOffset = 114;  // the host part's own size word
constexpr WORD kHostPrivateSizeMinExtra = 117;
constexpr int kCustomPaper = 256;
constexpr int kPaperMatchTolerance = 3;

// The host's private size S of a DEVMODE: its word at offset 114 once dmDriverExtra can hold it, else 0.
WORD HostPrivateSize(const DEVMODEW* dm) {
  if (dm->dmDriverExtra < kHostPrivateSizeMinExtra) return 0;
  WORD s = 0;
  memcpy(&s, reinterpret_cast<const uint8_t*>(dm) + dm->dmSize + kHostPrivateSizeOffset, sizeof(s));
  return s;
}

bool PrivateSizeMatches(const DEVMODEW* dm) {
  return dm->dmDriverExtra == static_cast<WORD>(kOemdevSize + HostPrivateSize(dm));
}

bool HasHeader(const uint8_t* p) {
  uint32_t size = 0, version = 0;
  memcpy(&size, p, 4);
  memcpy(&version, p + 8, 4);
  return size == kOemdevSize && memcmp(p + 4, kOemdevSignature, 4) == 0 && version == kOemdevVersion;
}

void WriteHeader(OEMDEV* dev) {
  dev->dwSize = kOemdevSize;
  memcpy(dev->dwSignature, kOemdevSignature, 4);
  dev->dwVersion = kOemdevVersion;
}

// NUL-terminated byte strings compared within their fixed field.
bool FieldEquals(const char* a, const char* b, size_t size) { return strncmp(a, b, size) == 0; }

int16_t MaxCopies() {
  const DeviceDescription* desc = Desc();
  return desc && desc->CopiesMax > 0 ? desc->CopiesMax : INT16_MAX;
}

const PaperSizeItem* PaperList() { return Desc() ? Desc()->PaperSizeList : nullptr; }

bool IsAcceptedTrayId(int16_t id) {
  static const char* const kTrays[] = {"InTrayAuto", "InTray1", "InTray2",      "InTray3",
                                       "InTray4",    "InTray5", "InTrayManual", "InTrayLCT"};
  for (const char* tray : kTrays)
    for (int i = 0; i < kInTrayTableRows && InTrayTable[i].szTray[0]; ++i)
      if (VdfNameEquals(InTrayTable[i].szTray, tray) && InTrayTable[i].nTrayId == id) return true;
  return false;
}

int16_t AutoTrayId() {
  for (int i = 0; i < kInTrayTableRows && InTrayTable[i].szTray[0]; ++i)
    if (VdfNameEquals(InTrayTable[i].szTray, "InTrayAuto")) return InTrayTable[i].nTrayId;
  return 0;
}

// A REG_DWORD value of the printer's per-user key; false, out untouched, when the key or a well-formed
// value is missing.
bool ReadUserDword(HANDLE printer, LPCWSTR name, DWORD* out) {
  WCHAR path[kPrinterUserKeyChars];
  if (!BuildPrinterUserKeyPath(printer, path)) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, v = 0, size = sizeof(v);
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(v)) return false;
  *out = v;
  return true;
}

// The per-user overlay form count of the printer; 0 when the key or value is missing.
DWORD ReadOverlayFormCount(HANDLE printer) {
  DWORD value = 0;
  return ReadUserDword(printer, WSTR("FormCount"), &value) ? value : 0;
}

int32_t ToInch(int32_t tenthMm) {
  const DeviceDescription* desc = Desc();
  return desc && desc->FigureType == 1 ? ConvertTenthMmToThousandthInch(tenthMm)
                                       : ConvertTenthMmToHundredthInch(tenthMm);
}

// Common end of every mode that has an output part: caller file and checksum.
void FinishOutput(OEMDEV* out) {
  GetAppFileName(out->szCallerFile);
  out->dwChecksum = CalcOEMDEVChecksum(out);
}

HRESULT DevModeDefault(OEMDMPARAM* p) {
  auto* out = static_cast<OEMDEV*>(p->pOEMDMOut);
  if (!out) return E_FAIL;
  WriteHeader(out);
  memcpy(out, &DefaultOEMDEV(), kOemdevSize);
  if (p->hPrinter) {
    ApplyMonoOEMDEVDefaults(out, p->hPrinter, nullptr);
  } else if (p->pPublicDMIn) {
    WCHAR name[CCHDEVICENAME + 1] = {};
    memcpy(name, p->pPublicDMIn->dmDeviceName, sizeof(WCHAR) * CCHDEVICENAME);  // may lack its terminator
    ApplyMonoOEMDEVDefaults(out, nullptr, name);
  }
  if (DEVMODEW* in = p->pPublicDMIn) {
    in->dmPaperSize = out->nPaperSize;
    in->dmMediaType = static_cast<DWORD>(static_cast<int32_t>(out->nMediaType));
    in->dmDefaultSource = out->nDefaultSource;
    in->dmPrintQuality = out->nResoH;
    in->dmYResolution = out->nResoV;
    in->dmColor = (Desc() && Desc()->dmColor == 2) ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    // The public part says what the private part says, so that the merge of this default over itself (a
    // DEVMODE installed at the printer's initialisation, read back through the merge) changes nothing: the
    // paper's size and the sides.
    if (const PaperSizeItem* row = FindPaperSizeItem(Desc(), out->nPaperSize)) {
      in->dmPaperWidth = static_cast<short>(row->nWidth);
      in->dmPaperLength = static_cast<short>(row->nLength);
      in->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
    in->dmFields |= DM_DUPLEX;
    SyncDmDuplexFromOEMDEV(in, out, 0);
  }
  if (out->nColorMatch != 7) out->ColorICM.nMethod = 1;
  if (DEVMODEW* dmOut = p->pPublicDMOut) {
    DWORD ldcol = 0;
    if (!ReadLDCol(p->hPrinter, &ldcol)) ldcol = 0;
    if (ldcol != 0 || GetOsVersionKind() != 0)
      dmOut->dmFields |= DM_COLLATE;
    else
      dmOut->dmFields &= ~static_cast<DWORD>(DM_COLLATE);
    dmOut->dmCollate = ldcol != 0 ? 1 : 0;
    out->bCollate = 0;
    dmOut->dmICMMethod = 1;
  }
  FinishOutput(out);
  return S_OK;
}

// Paper of the merged DEVMODE (steps paper, size match and custom size).
void MergePaper(OEMDMPARAM* p, const SpoolerForms& forms, int serverForms, OEMDEV* out) {
  DEVMODEW* in = p->pPublicDMIn;
  DEVMODEW* dm = p->pPublicDMOut;
  if (in->dmPaperSize == 0 || IsPaperIdValid(p, in->dmPaperSize, serverForms)) dm->dmPaperSize = in->dmPaperSize;
  const int id = static_cast<uint16_t>(dm->dmPaperSize);
  if (id == kCustomPaper) {
    Size32 lo{}, hi{};
    GetExtendedUserPaperLimits(&lo, &hi);
    dm->dmPaperWidth = static_cast<short>(std::clamp<int32_t>(in->dmPaperWidth, lo.cx, std::max(lo.cx, hi.cx)));
    dm->dmPaperLength = static_cast<short>(std::clamp<int32_t>(in->dmPaperLength, lo.cy, std::max(lo.cy, hi.cy)));
  } else if (id & kServerFormIdBase) {
    const int n = (id ^ kServerFormIdBase) - 1;
    if (n >= 0 && static_cast<DWORD>(n) < forms.count) {
      const FORM_INFO_1W* f = forms.at(static_cast<DWORD>(n));
      if (IsFormSelectable(f) && (serverForms || f->Flags == 0)) {
        dm->dmPaperWidth = static_cast<short>(f->Size.cx / 100);
        dm->dmPaperLength = static_cast<short>(f->Size.cy / 100);
      }
    }
  } else if (id == 0) {
    // No paper named: the size the application gave is matched below.
    dm->dmPaperWidth = in->dmPaperWidth;
    dm->dmPaperLength = in->dmPaperLength;
  } else if (const PaperSizeItem* row = FindPaperSizeItem(Desc(), id)) {
    dm->dmPaperWidth = static_cast<short>(row->nWidth);
    dm->dmPaperLength = static_cast<short>(row->nLength);
  }
  dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  out->nPaperSize = dm->dmPaperSize;
  if (out->nPaperSize == 0) {
    out->nPaperSize = kCustomPaper;
    for (const PaperSizeItem* row = PaperList(); row && row->szKeyword[0]; ++row) {
      if (std::abs(row->nLength - in->dmPaperLength) <= kPaperMatchTolerance &&
          std::abs(row->nWidth - in->dmPaperWidth) <= kPaperMatchTolerance) {
        out->nPaperSize = static_cast<int16_t>(row->nValue);
        break;
      }
    }
  }
  if (out->nPaperSize == kCustomPaper &&
      (out->sizInUserDefPaperMM.cx != dm->dmPaperWidth || out->sizInUserDefPaperMM.cy != dm->dmPaperLength)) {
    out->sizInUserDefPaperMM = {dm->dmPaperWidth, dm->dmPaperLength};
    out->sizInUserDefPaperIN = {ToInch(dm->dmPaperWidth), ToInch(dm->dmPaperLength)};
  }
  out->sizPaper = {dm->dmPaperWidth, dm->dmPaperLength};
}

void MergeDuplex(OEMDMPARAM* p, const OEMDEV* inDev, OEMDEV* out) {
  DEVMODEW* in = p->pPublicDMIn;
  DEVMODEW* dm = p->pPublicDMOut;
  WCHAR app[16];
  GetAppFileName(app);
  const bool excel = GetExcelJobCtrl(p->hPrinter) != 0 && lstrcmpiW(app, WSTR("spoolsv.exe")) != 0 && IsExcelHost();
  if (excel) {
    dm->dmDuplex = in->dmDuplex;
    out->nDuplex = inDev->nDuplex;
    out->nBinding = inDev->nBinding;
    SyncDmDuplexFromOEMDEV(dm, out, 1);
  } else if (in->dmFields & DM_DUPLEX) {
    const uint8_t requested = (in->dmDuplex == DMDUP_VERTICAL || in->dmDuplex == DMDUP_HORIZONTAL) ? 2 : 1;
    if (out->nDuplex != 3 && out->nDuplex != 4) {
      out->nDuplex = requested;
      if (IsFourEdgeBindingDevice(Desc()))
        SetBindingPositionFromDuplex(out, in->dmDuplex);
      else if (in->dmDuplex == DMDUP_VERTICAL || in->dmDuplex == DMDUP_HORIZONTAL)
        SetBindingEdgeFromDuplex(out, in);
    }
    SyncDmDuplexFromOEMDEV(dm, out, 0);
  }
}

void MergeResolution(const DEVMODEW* in, OEMDEV* out) {
  if (!(in->dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION))) return;
  if (in->dmPrintQuality == out->nResoH && in->dmYResolution == out->nResoV) return;
  const ResolutionItem* hit = nullptr;
  for (const ResolutionItem* r = Desc() ? Desc()->ResolutionList : nullptr; r && r->szKeyword[0]; ++r)
    if (r->xDpi == in->dmPrintQuality && r->yDpi == in->dmYResolution) hit = r;
  if (!hit) return;
  out->nResoH = hit->xDpi;
  out->nResoV = hit->yDpi;
  out->nResoHV = hit->nResolutionCode;
  out->byResolution = static_cast<uint8_t>(hit->nValue);
}

void TurnBindingForDuplex(OEMDEV* out, int orientation) {
  if (out->nDuplex != 2) return;
  static const uint8_t kNoTumble[][2] = {{4, 2}, {5, 3}, {6, 0}, {7, 1}, {11, 10}};
  static const uint8_t kTumble[][2] = {{0, 6}, {1, 7}, {2, 4}, {3, 5}, {10, 11}};
  const bool noTumble = IsDuplexNoTumble(Desc(), orientation, out);
  for (const auto& m : noTumble ? kNoTumble : kTumble)
    if (out->nBinding == m[0]) {
      out->nBinding = m[1];
      break;
    }
}

HRESULT DevModeConvertOrMerge(DWORD mode, OEMDMPARAM* p) {
  ConvertOEMDEV(p);
  auto* out = static_cast<OEMDEV*>(p->pOEMDMOut);
  if (!out) return S_OK;
  if (mode == OEMDM_MERGE) WriteHeader(out);
  const auto* inDev = static_cast<const OEMDEV*>(p->pOEMDMIn);
  DEVMODEW* in = p->pPublicDMIn;
  DEVMODEW* dm = p->pPublicDMOut;
  // Everything below serves a conversion as it serves a merge: a converted part is one the printer is about
  // to use, so its paper, form, custom size, tray, duplex, binding, resolution and overlay reference are brought
  // in line with the public part and the printer exactly as a merged one (only the header rewrite above is the
  // merge's alone).
  if (!in || !dm || !inDev) {
    FinishOutput(out);
    return S_OK;
  }
  // A damaged input part was replaced by the default: the rest reads the replacement.
  OEMDEV inCopy;
  memcpy(&inCopy, IsValidOEMDEV(p->hPrinter, in, inDev) ? inDev : &DefaultOEMDEV(), kOemdevSize);

  DevOption devOption{};
  const int serverForms = ReadDevOption(&devOption, p->hPrinter) && devOption.UseServerForm ? 1 : 0;

  DWORD ldcol = 0;
  if (!ReadLDCol(p->hPrinter, &ldcol)) ldcol = 0;
  if (ldcol != 0 || GetOsVersionKind() != 0) {
    dm->dmFields |= DM_COLLATE;
    dm->dmCollate = in->dmCollate;
  } else {
    dm->dmFields &= ~static_cast<DWORD>(DM_COLLATE);
    dm->dmCollate = 0;
  }
  if (IsExcelHost() && GetExcelJobCtrl(p->hPrinter) != 0) dm->dmFields &= ~static_cast<DWORD>(DM_DUPLEX);

  SpoolerForms forms = ReadSpoolerForms(p->hPrinter);
  MergePaper(p, forms, serverForms, out);

  if ((in->dmFields & DM_SCALE) && in->dmScale != 0) dm->dmScale = in->dmScale;
  dm->dmDefaultSource = IsAcceptedTrayId(in->dmDefaultSource) ? in->dmDefaultSource : AutoTrayId();
  dm->dmFields |= DM_DEFAULTSOURCE;
  out->nDefaultSource = dm->dmDefaultSource;
  dm->dmICMMethod = inCopy.ColorICM.nMethod;

  MergeDuplex(p, &inCopy, out);
  MergeResolution(in, out);
  if (IsFourEdgeBindingDevice(Desc())) NormalizeBindingEdge(out);
  TurnBindingForDuplex(out, out->nOrientation);

  if (Desc() && Desc()->Overlay_DlgType == 0 && inCopy.bOverlay && ReadOverlayFormCount(p->hPrinter) == 0) {
    out->bOverlay = 0;
    memset(out->szOvlFname_PS, 0, sizeof(out->szOvlFname_PS));
  }
  FinishOutput(out);
  return S_OK;
}

}  // namespace

SpoolerForms ReadSpoolerForms(HANDLE printer) {
  SpoolerForms forms;
  DWORD needed = 0, count = 0;
  if (!printer) return forms;
  if (!EnumFormsW(printer, 1, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return forms;
  forms.buffer.resize(std::max<DWORD>(needed, sizeof(FORM_INFO_1W)));
  if (!EnumFormsW(printer, 1, forms.buffer.data(), static_cast<DWORD>(forms.buffer.size()), &needed, &count))
    return forms;
  forms.count = std::min<DWORD>(count, static_cast<DWORD>(forms.buffer.size() / sizeof(FORM_INFO_1W)));
  forms.ok = true;
  return forms;
}

int IsValidOEMDEV(HANDLE, const DEVMODEW* publicDm, const OEMDEV* dev) {
  if (!dev) return 0;
  if (publicDm && !PrivateSizeMatches(publicDm)) return 0;
  if (dev->dwSize != kOemdevSize || memcmp(dev->dwSignature, kOemdevSignature, 4) != 0 ||
      dev->dwVersion != kOemdevVersion || dev->dwPrivateSize != kOemdevSize)
    return 0;
  const OEMDEV& def = DefaultOEMDEV();
  if (!FieldEquals(dev->szModel, def.szModel, sizeof(dev->szModel)) ||
      !FieldEquals(dev->szPdl, def.szPdl, sizeof(dev->szPdl)))
    return 0;
  return dev->dwChecksum == CalcOEMDEVChecksum(dev) ? 1 : 0;
}

int HasValidOEMDEV(HANDLE printer, const DEVMODEW* devmode) {
  if (!devmode || devmode->dmDriverExtra < kOemdevSize || !PrivateSizeMatches(devmode)) return 0;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(devmode) + devmode->dmSize;
  // Only positions where a whole part still lies inside the private area can hold one.
  const size_t last = devmode->dmDriverExtra - kOemdevSize;
  for (size_t pos = 0; pos <= last; ++pos) {
    if (!HasHeader(base + pos)) continue;
    OEMDEV copy;
    memcpy(&copy, base + pos, kOemdevSize);
    return IsValidOEMDEV(printer, devmode, &copy);
  }
  return 1;
}

int ConvertOEMDEV(OEMDMPARAM* p) {
  auto* in = static_cast<const OEMDEV*>(p->pOEMDMIn);
  auto* out = static_cast<OEMDEV*>(p->pOEMDMOut);
  if (!in || !out) return 0;
  if (!IsValidOEMDEV(p->hPrinter, p->pPublicDMIn, in)) {
    memcpy(out, &DefaultOEMDEV(), kOemdevSize);
    return 1;
  }
  // The input passed the size test (7520); the output's own size field is not trusted: the caller's
  // buffer was checked to hold a whole part.
  constexpr size_t kHead = 3 * sizeof(uint32_t);
  memmove(reinterpret_cast<uint8_t*>(out) + kHead, reinterpret_cast<const uint8_t*>(in) + kHead, kOemdevSize - kHead);
  if (const DEVMODEW* dmIn = p->pPublicDMIn) {
    if (dmIn->dmFields & DM_COPIES) {
      int copies = std::min<int>(dmIn->dmCopies, MaxCopies());
      if (copies <= 0) copies = 1;
      out->nCopies = static_cast<uint16_t>(copies);
      if (p->pPublicDMOut) p->pPublicDMOut->dmCopies = static_cast<short>(copies);
    }
    if (dmIn->dmFields & DM_ORIENTATION) {
      if (dmIn->dmOrientation == 1 || dmIn->dmOrientation == 2)
        out->nOrientation = static_cast<uint8_t>(dmIn->dmOrientation);
      if (p->pPublicDMOut) p->pPublicDMOut->dmOrientation = out->nOrientation;
    }
  }
  out->dwSize = kOemdevSize;
  out->dwVersion = kOemdevVersion;
  return 1;
}

HRESULT HandleUiDevMode(DWORD mode, OEMDMPARAM* p) {
  if (!p || mode < OEMDM_SIZE || mode > OEMDM_MERGE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  if (mode == OEMDM_SIZE) {
    p->cbBufSize = kOemdevSize;
    return S_OK;
  }
  // Every other mode writes a whole part: the caller's buffer must hold one.
  if (p->pOEMDMOut && p->cbBufSize < kOemdevSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  if (mode == OEMDM_DEFAULT) return DevModeDefault(p);
  return DevModeConvertOrMerge(mode, p);
}

void ApplyMonoOEMDEVDefaults(OEMDEV* dev, HANDLE printer, LPCWSTR printerName) {
  if (!dev || (!printer && (!printerName || !*printerName))) return;
  if (IsMonoDriver(printer, printerName)) ApplyMonoDefaults(dev);
}

int IsFormSelectable(const FORM_INFO_1W* form) {
  const DeviceDescription* desc = Desc();
  if (!form || !desc) return 0;
  const int64_t w = form->Size.cx, l = form->Size.cy;
  auto within = [&](int64_t lo, int64_t hi, int64_t v) { return v >= lo * 100 && v <= hi * 100; };
  bool normal = false, longRange = false, large = false;
  if (within(desc->UserPaperRowMinWidth, desc->UserPaperRowMaxWidth, w) &&
      within(desc->UserPaperRowMinLength, desc->UserPaperRowMaxLength, l)) {
    normal = within(desc->UserPaperWidthMin, desc->UserPaperWidthMax, w) &&
             within(desc->UserPaperLengthMin, desc->UserPaperLengthMax, l);
    if (!normal) {
      longRange = desc->UseLongLengthPaper && within(desc->LongPaperWidthMin, desc->LongPaperWidthMax, w) &&
                  within(desc->LongPaperLengthMin, desc->LongPaperLengthMax, l);
      large = desc->UseLargeCustomPaper && within(desc->LargePaperWidthMin, desc->LargePaperWidthMax, w) &&
              within(desc->LargePaperLengthMin, desc->LargePaperLengthMax, l);
    }
  }
  bool exact = false;
  if (!normal)
    for (const PaperSizeItem* r = desc->PaperSizeList; r && r->szKeyword[0] && !exact; ++r)
      exact = int64_t{r->nWidth} * 100 == w && int64_t{r->nLength} * 100 == l;
  if (desc->Paper_L_LargerThan_W && l < w) return 0;
  if (!normal && !exact && !longRange && !large) return 0;
  WCHAR name[CCHFORMNAME + 1] = {};
  if (form->pName) StringCchCopyNW(name, CCHFORMNAME + 1, form->pName, CCHFORMNAME);
  for (const PaperSizeItem* r = desc->PaperSizeList; r && r->szKeyword[0]; ++r) {
    WCHAR rowName[49] = {};
    memcpy(rowName, r->szName1, sizeof(r->szName1));
    if (lstrcmpW(rowName, name) == 0) return 0;
  }
  return 1;
}

int IsPaperIdValid(OEMDMPARAM* p, int32_t id, int serverFormsAllowed) {
  if (id & kServerFormIdBase) {
    const int n = (id ^ kServerFormIdBase) - 1;
    SpoolerForms forms = ReadSpoolerForms(p ? p->hPrinter : nullptr);
    if (n >= 0 && static_cast<DWORD>(n) < forms.count) {
      const FORM_INFO_1W* f = forms.at(static_cast<DWORD>(n));
      if (IsFormSelectable(f) && (serverFormsAllowed || f->Flags == 0)) return 1;
    }
  }
  return FindPaperSizeItem(Desc(), id) ? 1 : 0;
}

int SyncDmDuplexFromOEMDEV(DEVMODEW* dm, const OEMDEV* dev, int excelJobCtrl) {
  if (!dm || !dev) return 0;
  if (!IsFourEdgeBindingDevice(Desc())) {
    const OEMDEV* src = excelJobCtrl ? &DefaultOEMDEV() : dev;
    const bool poster = src->nNup >= 7 && src->nNup <= 9;
    if (src->bNup && !poster && src->nBinding != kBindingAuto && src->nDuplex == 2) return 0;
    return SyncDmDuplexTwoEdge(dm, src);
  }
  return SyncDmDuplex(dm, dev, excelJobCtrl, nullptr);
}

int ReadDevOption(DevOption* buffer, HANDLE printer) {
  if (!buffer || !printer) return 0;
  return ReadDevOptionData(printer, WSTR("DevOption"), buffer) ? 1 : 0;
}

void GetAppFileName(WCHAR buffer[16]) {
  memset(buffer, 0, 16 * sizeof(WCHAR));
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  WCHAR name[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
  if (_wsplitpath_s(path, nullptr, 0, nullptr, 0, name, _MAX_FNAME, ext, _MAX_EXT) != 0) return;
  StringCchCopyNW(buffer, 16, name, 15);
  const size_t used = wcsnlen(buffer, 16);
  if (used < 15) StringCchCopyNW(buffer + used, 16 - used, ext, 15 - used);
}
