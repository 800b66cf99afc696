// Private DEVMODE handling in the rendering plug-in.
#include "render_devmode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "company_name.h"
#include "devmode_conversion.h"
#include "job_text.h"
#include "oemdev_builder.h"
#include "paper_geometry.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "render_state.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "user_auth_store.h"

namespace {

// The device description that the paper, resolution and binding steps of this file look things up
// in. It can be null, so users test it or pass it on to a lookup, and a merge without it keeps
// what the records already hold.
const DeviceDescription* Desc() { return RenderDeviceDescription(); }

// Ids whose size does not come from a row of the paper table: the user-defined paper 256, the
// range 512 to 522, and spooler forms, which carry bit 0x1000.
bool IsCustomLike(int32_t id) { return id == 256 || (id >= 512 && id <= 522) || (id & 0x1000); }

void WriteHeader(OEMDEV* dev) {
  dev->dwSize = kOemdevSize;
  std::memcpy(dev->dwSignature, kOemdevSignature, 4);
  dev->dwVersion = kOemdevVersion;
}

// A missing printer handle or a failed read counts as 0, which makes both the default and the
// merge path switch public collation off.
DWORD ReadLDCol(HANDLE printer) {
  DWORD value = 0, type = 0, needed = 0;
  if (!printer || GetPrinterDataW(printer, PRINTER_DATA_LD_COL, &type, reinterpret_cast<BYTE*>(&value), 4, &needed) !=
                      ERROR_SUCCESS)
    return 0;
  return value;
}

// std::clamp is undefined when the upper bound lies below the lower one, so inverted limits
// collapse to lo: limits 1000 and 900 give 1000 for every v.
int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) { return static_cast<int16_t>(std::clamp(v, lo, std::max(lo, hi))); }

int32_t ToInchUnits(int32_t tenthMm) {
  const DeviceDescription* d = Desc();
  // Adding 127, half the divisor, rounds to nearest. 2970 tenths of a millimetre give 11693
  // thousandths of an inch with FigureType 1, otherwise 1169 hundredths.
  return d && d->FigureType == 1 ? (tenthMm * 1000 + 127) / 254 : (tenthMm * 100 + 127) / 254;
}

// The per-user FormCount of the printer, read below the hive of the user the thread works for; 0 when absent.
DWORD ReadFormCount(HANDLE printer) {
  WCHAR path[kPrinterUserKeyChars] = {};
  if (!printer || !BuildPrinterUserKeyPath(printer, path)) return 0;
  HKEY key = nullptr;
  if (OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0, type = 0, size = sizeof(count);
  // A failed query can leave the buffer undefined, so the zero is set again.
  if (RegQueryValueExW(key, WSTR("FormCount"), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS)
    count = 0;
  RegCloseKey(key);
  return count;
}

// The per-user spreadsheet job control of the user the thread works for (not the spooler's own user); the
// description's default when it is not stored.
DWORD JobExcelJobCtrl(HANDLE printer) {
  const DeviceDescription* desc = Desc();
  const DWORD fallback = desc ? static_cast<DWORD>(desc->ExcelJobCtrlDefault) : 0;
  WCHAR path[kPrinterUserKeyChars] = {};
  if (!printer || !BuildPrinterUserKeyPath(printer, path)) return fallback;
  HKEY key = nullptr;
  if (OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS) return fallback;
  DWORD type = 0, value = 0, size = sizeof(value);
  const LSTATUS status =
      RegQueryValueExW(key, WSTR("ExcelJobCtrl"), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // Only a four-byte REG_DWORD is accepted; a value of another type or size falls back to the
  // description's default, just as a missing one does.
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return fallback;
  return value;
}

bool CallerIsExcel(const OEMDEV* dev) {
  static const char kExcel[] = "EXCEL.EXE";
  size_t i = 0;
  for (; i < 15 && kExcel[i]; ++i) {
    WCHAR c = dev->szCallerFile[i];
    if (c >= 'a' && c <= 'z') c = static_cast<WCHAR>(c - 'a' + 'A');
    if (c != static_cast<WCHAR>(kExcel[i])) return false;
  }
  // The name must end where the pattern ends, so "excel.exe" matches in any case but "EXCEL.EXE2"
  // does not.
  return dev->szCallerFile[i] == 0;
}

// Settles the paper in the public output first, then derives the private record from it. Lengths
// are in tenths of a millimetre.
void MergePaper(OEMDMPARAM* p, OEMDEV* out, int serverForms) {
  DEVMODEW* in = p->pPublicDMIn;
  DEVMODEW* pub = p->pPublicDMOut;
  const DeviceDescription* desc = Desc();
  // Id 0 passes unchecked because it means that width and length alone describe the paper. A
  // rejected id leaves the one already in the output, and the steps below work with that.
  if (in->dmPaperSize == 0 || IsPaperIdValid(p, in->dmPaperSize, serverForms)) pub->dmPaperSize = in->dmPaperSize;
  const int32_t id = pub->dmPaperSize;
  if (id == 256) {
    Size32 minimum{}, maximum{};
    GetExtendedUserPaperLimits(&minimum, &maximum);
    pub->dmPaperWidth = Clamp16(in->dmPaperWidth, minimum.cx, maximum.cx);
    pub->dmPaperLength = Clamp16(in->dmPaperLength, minimum.cy, maximum.cy);
  } else if (id & 0x1000) {
    const SpoolerForms forms = ReadSpoolerForms(p->hPrinter);
    // 0x1000 + n is the n-th form, counted from 1.
    const int32_t n = (id & 0xFFFF) - 0x1000;
    if (forms.ok && n >= 1 && static_cast<DWORD>(n) <= forms.count) {
      const FORM_INFO_1W* form = forms.at(static_cast<DWORD>(n - 1));
      // Forms that are not user-made count only when server forms are enabled. If the form is
      // missing or refused, the output keeps its earlier width and length.
      if (IsFormSelectable(form) && (form->Flags == FORM_USER || serverForms)) {
        // Form sizes are in thousandths of a millimetre: 210000 becomes 2100.
        pub->dmPaperWidth = static_cast<int16_t>(form->Size.cx / 100);
        pub->dmPaperLength = static_cast<int16_t>(form->Size.cy / 100);
      }
    }
  } else if (const PaperSizeItem* row = FindPaperSizeItem(desc, id)) {
    pub->dmPaperWidth = static_cast<int16_t>(row->nWidth);
    pub->dmPaperLength = static_cast<int16_t>(row->nLength);
  }
  pub->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;

  out->nPaperSize = pub->dmPaperSize;
  // Without an id the private record takes the first table row within 3 tenths of a millimetre in
  // both directions, so 2098 x 2972 finds a 2100 x 2970 row. If none is close, it becomes
  // user-defined paper; the public id stays 0.
  if (out->nPaperSize == 0) {
    out->nPaperSize = 256;
    if (desc && desc->PaperSizeList)
      for (const PaperSizeItem* r = desc->PaperSizeList; r->szKeyword[0]; ++r)
        if (std::abs(r->nLength - in->dmPaperLength) <= 3 && std::abs(r->nWidth - in->dmPaperWidth) <= 3) {
          out->nPaperSize = static_cast<int16_t>(r->nValue);
          break;
        }
  }
  if (out->nPaperSize == 256) {
    // The inch size is recomputed only when the metric size changed, so a stored inch value is not
    // replaced by a rounded conversion of the same paper.
    if (out->sizInUserDefPaperMM.cx != pub->dmPaperWidth || out->sizInUserDefPaperMM.cy != pub->dmPaperLength) {
      out->sizInUserDefPaperMM = {pub->dmPaperWidth, pub->dmPaperLength};
      out->sizInUserDefPaperIN = {ToInchUnits(pub->dmPaperWidth), ToInchUnits(pub->dmPaperLength)};
    }
    out->sizPaper = out->sizInUserDefPaperMM;
  } else {
    out->sizPaper = {pub->dmPaperWidth, pub->dmPaperLength};
  }
}

void MergeDuplex(OEMDMPARAM* p, const OEMDEV* in, OEMDEV* out, int spreadsheet) {
  DEVMODEW* pubIn = p->pPublicDMIn;
  // Without DM_DUPLEX the caller made no statement about duplex, so the private setting stands,
  // unless the spreadsheet rule applies.
  if (!(pubIn->dmFields & DM_DUPLEX) && !spreadsheet) return;
  if (spreadsheet) {
    p->pPublicDMOut->dmDuplex = pubIn->dmDuplex;
    out->nDuplex = in->nDuplex;
    out->nBinding = in->nBinding;
  } else {
    short d = pubIn->dmDuplex;
    // Public values 2 and 3 both mean two-sided and become private 2; anything else becomes 1.
    // Which edge is bound is kept separately, in nBinding.
    const uint8_t m = (d == 2 || d == 3) ? 2 : 1;
    if (m == 1) d = 1;
    // Private modes 3 and 4 survive, because the public field shows both as DMDUP_VERTICAL and
    // cannot tell them apart from plain duplex.
    if (out->nDuplex != 3 && out->nDuplex != 4) {
      out->nDuplex = m;
      if (IsFourEdgeBindingDevice(Desc()))
        SetBindingPositionFromDuplex(out, d);
      else if (d != 1)
        SetBindingEdgeFromDuplex(out, pubIn);
    }
  }
  // For a spreadsheet the public value is finally taken from the default record, while the private
  // record keeps the job's own duplex and binding.
  SyncPublicDuplex(p->pPublicDMOut, out, spreadsheet, &DefaultOEMDEV());
}

void MergeResolution(const DEVMODEW* in, OEMDEV* out) {
  if (!(in->dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION))) return;
  const DeviceDescription* desc = Desc();
  if (!desc || !desc->ResolutionList) return;
  const ResolutionItem* last = nullptr;
  // There is no break, so among rows with the same dpi the last one wins.
  for (const ResolutionItem* r = desc->ResolutionList; r->szKeyword[0]; ++r)
    if (r->xDpi == in->dmPrintQuality && r->yDpi == in->dmYResolution) last = r;
  // An unlisted resolution is ignored. When the dpi already agree, the stored codes are kept, so a
  // choice among several rows of equal dpi is not overwritten.
  if (!last || (out->nResoH == last->xDpi && out->nResoV == last->yDpi)) return;
  out->nResoH = last->xDpi;
  out->nResoV = last->yDpi;
  out->nResoHV = last->nResolutionCode;
  out->byResolution = static_cast<uint8_t>(last->nValue);
}

// Makes the binding agree with the way the sheet is turned. The two tables are inverses and no
// result is a source in its own table, so a second run changes nothing: without tumble 6 becomes
// 0, with tumble 0 becomes 6.
void TurnBindingForDuplex(OEMDEV* out) {
  if (out->nDuplex != 2) return;
  const bool noTumble = IsDuplexNoTumble(Desc(), out->nOrientation, out);
  static const int kNoTumble[][2] = {{4, 2}, {5, 3}, {6, 0}, {7, 1}, {11, 10}};
  static const int kTumble[][2] = {{0, 6}, {1, 7}, {2, 4}, {3, 5}, {10, 11}};
  for (const auto& pair : noTumble ? kNoTumble : kTumble)
    if (out->nBinding == pair[0]) {
      out->nBinding = static_cast<uint8_t>(pair[1]);
      break;
    }
}

// Common end of the requests. The checksum must come last, since the two steps before it may still
// change the record.
HRESULT Tail(OEMDMPARAM* p) {
  OEMDEV* out = static_cast<OEMDEV*>(p->pOEMDMOut);
  if (out) {
    ForceDefaultOutputPaper(DefaultOEMDEV().nPaperSize, out);
    FitResolutionToPaper(p->pPublicDMOut, out);
    out->dwChecksum = CalcOEMDEVChecksum(out);
  }
  return S_OK;
}

}  // namespace

// Derives the public duplex value from a private record. The result tells whether dmDuplex
// changed, except on the two-edge path, which returns the answer of SyncDmDuplexTwoEdge.
int SyncPublicDuplex(DEVMODEW* out, const OEMDEV* dev, int spreadsheet, const OEMDEV* defaultDev) {
  if (!out || !dev) return 0;
  const DeviceDescription* desc = Desc();
  const short before = out->dmDuplex;
  // Duplex without tumble and modes 3 and 4 count as vertical, other duplex as horizontal.
  // bMusenToji forces vertical only when the caller asks for it, which is the spreadsheet case.
  auto rule = [&](const OEMDEV* d, bool musen) -> short {
    if ((d->nDuplex == 2 && IsDuplexNoTumble(desc, d->nOrientation, d)) || d->nDuplex == 3 || d->nDuplex == 4 ||
        (musen && d->bMusenToji))
      return DMDUP_VERTICAL;
    return d->nDuplex == 2 ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
  };
  if (spreadsheet && defaultDev) {
    out->dmDuplex = rule(defaultDev, true);
    return out->dmDuplex != before;
  }
  if (IsFourEdgeBindingDevice(desc)) {
    out->dmDuplex = rule(dev, false);
    return out->dmDuplex != before;
  }
  const bool nup = dev->bNup && dev->nNup != 7 && dev->nNup != 8 && dev->nNup != 9;
  // Duplex with this kind of N-up leaves the public value untouched unless the binding is 14.
  if (nup && dev->nBinding != 14 && dev->nDuplex == 2) return 0;
  return SyncDmDuplexTwoEdge(out, dev);
}

// Reads the input paper, or the output paper when output is non-zero. Margins are ordered left,
// top, right, bottom. On failure size is already filled but margins is not, so callers must test
// the result.
int GetJobPaperGeometry(int output, const OEMDEV* dev, int32_t size[2], int32_t margins[4]) {
  const DeviceDescription* desc = Desc();
  const int32_t id = output ? dev->nOutPaperSize : dev->nPaperSize;
  const Size16 s = output ? dev->sizOutPaper : dev->sizPaper;
  size[0] = s.cx;
  size[1] = s.cy;
  if (IsCustomLike(id)) {
    if (!desc) return 0;
    std::memcpy(margins, desc->UserPaperRowMargins, 4 * sizeof(int32_t));
    return 1;
  }
  const PaperSizeItem* row = FindPaperSizeItem(desc, id);
  if (!row) return 0;
  margins[0] = row->nMarginLeft;
  margins[1] = row->nMarginTop;
  margins[2] = row->nMarginRight;
  margins[3] = row->nMarginBottom;
  return 1;
}

// The percentage that fits the printable input area into the printable output area, or 0 when it
// cannot be worked out. Finishing paper data takes precedence over the plain output paper.
int CalcFitZoom(const OEMDEV* dev) {
  int32_t inSize[2], inMargins[4];
  if (!dev || !GetJobPaperGeometry(0, dev, inSize, inMargins)) return 0;
  int32_t outSize[2], outMargins[4];
  PaperArea area{};
  if (GetFinishingPaperInfo(Desc(), dev, PaperInfoOut{nullptr, nullptr, &area, nullptr})) {
    outSize[0] = area.nWidth;
    outSize[1] = area.nLength;
    std::memcpy(outMargins, area.nMargins, sizeof(outMargins));
  } else if (!GetJobPaperGeometry(1, dev, outSize, outMargins)) {
    return 0;
  }
  const int64_t inW = inSize[0] - inMargins[0] - inMargins[2], inH = inSize[1] - inMargins[1] - inMargins[3];
  const int64_t outW = outSize[0] - outMargins[0] - outMargins[2], outH = outSize[1] - outMargins[1] - outMargins[3];
  // Margins that fill the paper leave nothing to fit.
  if (inW <= 0 || inH <= 0 || outW <= 0 || outH <= 0) return 0;
  // Each ratio is rounded to nearest and the smaller one is used so that both directions fit. With
  // margins of 50 on every side, 2970 x 4200 onto 2100 x 2970 gives 200000 / 2870 and 287000 /
  // 4100, both 70.
  const int64_t zw = (outW * 100 + inW / 2) / inW;
  const int64_t zh = (outH * 100 + inH / 2) / inH;
  return static_cast<int>(std::min(zw, zh));
}

int IsPaperUnfitForOutput(const OEMDEV* dev) {
  const DeviceDescription* desc = Desc();
  if (!dev || !desc) return 0;
  if (IsCustomLike(dev->nPaperSize)) {
    // A custom size is unfit only if the device uses large custom paper and the size falls in
    // class 3.
    if (!desc->UseLargeCustomPaper) return 0;
    return ClassifyUserPaperSize(desc, dev->sizPaper.cx, dev->sizPaper.cy) == 3 ? 1 : 0;
  }
  if (desc->OutPaperSizeList)
    for (const OutPaperSizeItem* r = desc->OutPaperSizeList; r->szKeyword[0]; ++r)
      if (r->nValue == dev->nPaperSize) return 0;
  // A standard paper must be listed as an output paper; without a list each of them counts as
  // unfit.
  return 1;
}

void ForceDefaultOutputPaper(int32_t defaultPaperId, OEMDEV* dev) {
  // Only output ids 357 and 358 are replaced, and only when the input paper cannot serve as output
  // itself.
  if (!dev || !IsPaperUnfitForOutput(dev) || (dev->nOutPaperSize != 357 && dev->nOutPaperSize != 358)) return;
  const PaperSizeItem* row = FindPaperSizeItem(Desc(), defaultPaperId);
  if (!row) return;
  dev->nOutPaperSize = static_cast<int16_t>(defaultPaperId);
  dev->sizOutPaper = {static_cast<int16_t>(row->nWidth), static_cast<int16_t>(row->nLength)};
  // The zoom depends on the output size just stored, so it is computed after it. A result of 0
  // keeps the previous scale.
  if (dev->bScaleAuto)
    if (const int zoom = CalcFitZoom(dev)) dev->nScale = static_cast<int16_t>(zoom);
}

void FitResolutionToPaper(DEVMODEW* out, OEMDEV* dev) {
  if (!dev) return;
  auto fits = [&](int32_t x, int32_t y) {
    // Page extents in pixels must stay within a signed 16-bit value. A 12000 long paper gives
    // 56693 at 1200 dpi, which is too much, but 28346 at 600 dpi. The 64-bit product avoids
    // overflow.
    return (static_cast<int64_t>(dev->sizPaper.cx) * x + 127) / 254 <= 32767 &&
           (static_cast<int64_t>(dev->sizPaper.cy) * y + 127) / 254 <= 32767;
  };
  if (fits(dev->nResoH, dev->nResoV)) return;
  const DeviceDescription* desc = Desc();
  if (!desc || !desc->ResolutionList) return;
  // List order decides: the first row that fits is taken, even if a later one is finer. If none
  // fits, the resolution stays as it was.
  for (const ResolutionItem* r = desc->ResolutionList; r->szKeyword[0]; ++r)
    if (fits(r->xDpi, r->yDpi)) {
      dev->byResolution = static_cast<uint8_t>(r->nValue);
      dev->nResoH = r->xDpi;
      dev->nResoV = r->yDpi;
      dev->nResoHV = r->nResolutionCode;
      dev->nBitsPixel = r->nBitsPerPixel;
      if (out) {
        out->dmPrintQuality = r->xDpi;
        out->dmYResolution = r->yDpi;
      }
      return;
    }
}

// Moves a binding onto the codes that suit the sheet: 2 to 5 for result 1, and 0, 1, 6, 7 for
// result 0. Codes from 8 up fall back to 2 or 0, which also keeps the table index in range. Any
// other result changes nothing.
void AdjustFourEdgeBinding(OEMDEV* dev) {
  const int sheet = IsPrintedSheetLandscape(dev);
  const int b = dev->nBinding;
  if (sheet == 1) {
    static const uint8_t kMap[] = {2, 3, 2, 3, 4, 5, 4, 5};
    dev->nBinding = b >= 8 ? 2 : kMap[b];
  } else if (sheet == 0) {
    static const uint8_t kMap[] = {0, 1, 0, 1, 6, 7, 6, 7};
    dev->nBinding = b >= 8 ? 0 : kMap[b];
  }
}

HRESULT HandleRenderDevMode(DWORD request, OEMDMPARAM* p) {
  if (!p || request < OEMDM_SIZE || request > OEMDM_MERGE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  OEMDEV* out = static_cast<OEMDEV*>(p->pOEMDMOut);
  if (request == OEMDM_SIZE) {
    p->cbBufSize = kOemdevSize;
    return Tail(p);
  }
  if (request == OEMDM_DEFAULT) {
    if (!out) return E_FAIL;
    std::memcpy(out, &DefaultOEMDEV(), kOemdevSize);
    // The header is written again after the copy, so size, signature and version do not depend on
    // what the default record holds.
    WriteHeader(out);
    WCHAR printerName[260] = {};
    GetPrinterName1(p->hPrinter, printerName);
    // Must precede the public assignments below, which copy paper, media, source and resolution
    // from the adjusted record.
    ApplyMonoOEMDEVDefaults(out, p->hPrinter, printerName);
    if (DEVMODEW* in = p->pPublicDMIn) {
      in->dmPaperSize = out->nPaperSize;
      in->dmMediaType = static_cast<DWORD>(out->nMediaType);
      in->dmDefaultSource = out->nDefaultSource;
      in->dmPrintQuality = out->nResoH;
      in->dmYResolution = out->nResoV;
      in->dmColor = (Desc() && Desc()->dmColor == 2) ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    }
    if (out->nColorMatch != 7) out->ColorICM.nMethod = 1;
    if (DEVMODEW* pub = p->pPublicDMOut) {
      const DWORD ldcol = ReadLDCol(p->hPrinter);
      pub->dmFields |= DM_COLLATE;
      pub->dmCollate = ldcol ? 1 : 0;
      out->bCollate = 0;
      pub->dmICMMethod = 1;
    }
    return Tail(p);
  }
  // Conversion fills the private output before the public settings are merged over it. The merge
  // below runs for OEMDM_CONVERT too when all four records are present.
  ConvertOEMDEV(p);
  if (request == OEMDM_MERGE && out) WriteHeader(out);
  const OEMDEV* in = static_cast<const OEMDEV*>(p->pOEMDMIn);
  if (p->pPublicDMIn && p->pPublicDMOut && in && out) {
    DEVMODEW* pubIn = p->pPublicDMIn;
    DEVMODEW* pubOut = p->pPublicDMOut;
    DevOption options{};
    const int serverForms = ReadDevOption(&options, p->hPrinter) ? options.UseServerForm : 0;
    pubOut->dmCollate = ReadLDCol(p->hPrinter) ? pubIn->dmCollate : 0;
    pubOut->dmFields |= DM_COLLATE;
    // Clears only the output flag; MergeDuplex looks at the input flags, so it still honours a
    // duplex request.
    if (IsExcelHost() && JobExcelJobCtrl(p->hPrinter)) pubOut->dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
    MergePaper(p, out, serverForms);
    if ((pubIn->dmFields & DM_SCALE) && pubIn->dmScale) pubOut->dmScale = pubIn->dmScale;
    short source = pubIn->dmDefaultSource;
    // Only sources 4, 7, 257 to 261 and 1000 are accepted; anything else becomes 7, automatic
    // selection.
    if (source != 7 && !(source >= 257 && source <= 261) && source != 4 && source != 1000) source = 7;
    pubOut->dmDefaultSource = source;
    pubOut->dmFields |= DM_DEFAULTSOURCE;
    out->nDefaultSource = source;
    pubOut->dmICMMethod = in->ColorICM.nMethod;
    const int spreadsheet = JobExcelJobCtrl(p->hPrinter) && CallerIsExcel(in) ? 1 : 0;
    MergeDuplex(p, in, out, spreadsheet);
    MergeResolution(pubIn, out);
    // Fits the binding to the sheet before the duplex turn. The turn then stays within the same
    // group of codes, for example 2 to 4, so this order keeps both rules satisfied.
    if (IsFourEdgeBindingDevice(Desc())) AdjustFourEdgeBinding(out);
    TurnBindingForDuplex(out);
    // With Overlay_DlgType 0 an overlay needs at least one form counted for this user; otherwise
    // it is switched off and its file name wiped.
    if (Desc() && Desc()->Overlay_DlgType == 0 && in->bOverlay && ReadFormCount(p->hPrinter) == 0) {
      out->bOverlay = 0;
      std::memset(out->szOvlFname_PS, 0, sizeof(out->szOvlFname_PS));
    }
  }
  return Tail(p);
}
