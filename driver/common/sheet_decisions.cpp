// Sheet decisions.
#include "sheet_decisions.h"

#include "in_tray_table.h"
#include "oemdev_builder.h"
#include "paper_lookups.h"
#include "shared_utils.h"

namespace {

// Works out, from an OEMDEV record and the device description, how the printed sheet lies, which
// edge binds it and how duplex turns it. The decisions build on one another: the N-up kind feeds
// the effective orientation, that feeds the automatic binding edge, and orientation and edge
// together decide IsDuplexNoTumble, from which the Sync functions pick dmDuplex for duplex
// records. The SetBinding functions go the other way, from a DEVMODEW duplex direction to
// nBinding. Nothing is remembered between calls except IsExcelHost's answer.
int Turned(int orientation) { return orientation == 1 ? 2 : 1; }

// A kind found neither here nor in IsTurningKind, such as 6, makes callers give up: they return
// -1, leave the record's binding alone or skip the combination turn.
bool IsPlainKind(int kind) { return kind == 0 || kind == 2 || kind == 4 || kind == 5; }
bool IsTurningKind(int kind) { return kind == 1 || kind == 3; }
bool IsBooklet(const OEMDEV* dev) { return dev->nDuplex == 3 || dev->nDuplex == 4; }
bool IsPoster(const OEMDEV* dev) { return dev->bNup && dev->nNup >= 7 && dev->nNup <= 9; }

// The order of InTrayTable matters: its first row has to stay the automatic tray.
int AutomaticTrayId() { return InTrayTable[0].nTrayId; }

// The DEVMODEW duplex that a record asks for (four-edge devices and the spreadsheet rule).
short DuplexOfRecord(const DeviceDescription* desc, const OEMDEV* dev, bool withMusenToji) {
  // A short-edge duplex 2 falls through to the last line and becomes DMDUP_HORIZONTAL, unless
  // withMusenToji lets bMusenToji force DMDUP_VERTICAL first.
  if (dev->nDuplex == 2 && IsDuplexNoTumble(desc, dev->nOrientation, dev)) return DMDUP_VERTICAL;
  if (IsBooklet(dev) || (withMusenToji && dev->bMusenToji)) return DMDUP_VERTICAL;
  if (dev->nDuplex != 2) return DMDUP_SIMPLEX;
  return DMDUP_HORIZONTAL;
}

int SetDuplex(DEVMODEW* dm, short value) {
  if (dm->dmDuplex == value) return 0;
  dm->dmDuplex = value;
  return 1;
}

}  // namespace

int GetNupKind(const OEMDEV* dev) {
  if (!dev || !dev->bNup) return 0;
  return IsPoster(dev) ? 0 : dev->nNup;
}

bool IsFourEdgeBindingDevice(const DeviceDescription* desc) { return desc && desc->BindingEdge != 0; }

int GetEffectiveOrientation(const DeviceDescription* desc, int orientation, const OEMDEV* dev) {
  if (!dev) return orientation;
  // Booklet, turning N-up and combination each swap 1 and 2, so two of them cancel out:
  // orientation 1 with nNup 1 and bLayout set goes 1, 2, 1.
  int result = orientation;
  if (IsBooklet(dev) && desc && desc->BookletPrint) result = Turned(result);
  const int kind = GetNupKind(dev);
  if (IsTurningKind(kind))
    result = Turned(result);
  else if (!IsPlainKind(kind))
    return result;
  // A poster has kind 0 and so gets this far; without its own test here bLayout would turn it too.
  if (dev->bLayout && !IsPoster(dev)) result = Turned(result);
  return result;
}

int GetAutoBindingEdge(const DeviceDescription* desc, int32_t paperId, int effectiveOrientation, const OEMDEV* dev) {
  if (IsUserSizedPaperId(paperId)) paperId = kCustomSizePaperId;
  const bool portrait = effectiveOrientation == 1;
  // GetEffectiveOrientation does not turn a booklet without BookletPrint; here such a booklet also
  // passes over the paper row, so nAutoBinding has no say.
  if (dev && IsBooklet(dev) && !(desc && desc->BookletPrint)) return portrait ? kBindingLong1 : kBindingTop;
  const PaperSizeItem* row = FindPaperSizeItem(desc, paperId);
  // An unknown paper binds on 15 in either orientation.
  if (!row) return kBindingLong1;
  // Papers fed the other way round bind on the other edge.
  if (row->nAutoBinding) return portrait ? kBindingTop : kBindingLong1;
  return portrait ? kBindingLong1 : kBindingTop;
}

int GetBindingEdge(const DeviceDescription* desc, int orientation, const OEMDEV* dev) {
  if (!dev) return kBindingAuto;
  if (dev->nBinding != kBindingAuto) return dev->nBinding;
  const int32_t paper = ResolveOutputPaperId(desc, dev->nPaperSize, dev->nOutPaperSize);
  return GetAutoBindingEdge(desc, paper, GetEffectiveOrientation(desc, orientation, dev), dev);
}

bool IsDuplexNoTumble(const DeviceDescription* desc, int orientation, const OEMDEV* dev) {
  const int edge = GetBindingEdge(desc, orientation, dev);
  // Positions 4 to 7 match no test below and give false. This mirrors
  // SetBindingPositionFromDuplex, which picks 0 to 3 for DMDUP_VERTICAL and 4 to 7 for
  // DMDUP_HORIZONTAL.
  if ((edge >= 0 && edge <= 3) || edge == 10 || edge == 12) return true;
  const int effective = GetEffectiveOrientation(desc, orientation, dev);
  if (edge == kBindingLong1 || edge == kBindingLong2) return effective == 1;
  if (edge == kBindingTop) return effective == 2;
  return false;
}

int IsPrintedSheetLandscape(const OEMDEV* dev) {
  if (!dev) return -1;
  // Square paper counts as portrait whatever nOrientation says.
  const bool portrait =
      dev->nOrientation == 1 || dev->sizPaper.cx == dev->sizPaper.cy ||
      (dev->nPaperSize == kCustomSizePaperId && dev->sizInUserDefPaperMM.cx == dev->sizInUserDefPaperMM.cy);
  const int kind = GetNupKind(dev);
  // Unlike GetEffectiveOrientation, only N-up counts here: neither a booklet nor bLayout changes
  // the answer.
  if (IsPlainKind(kind)) return portrait ? 0 : 1;
  if (IsTurningKind(kind)) return portrait ? 1 : 0;
  return -1;
}

int GetTrayMediaType(const void*, int trayId, const OEMDEV* dev) {
  if (!dev) return 0;
  // Resolved first, because the default source may itself be the automatic tray, which the next
  // test has to catch.
  if (trayId == kTrayDefaultSource) trayId = dev->nDefaultSource;
  if (trayId == AutomaticTrayId()) {
    const DeviceDescription* desc = LibraryDeviceDescription();
    return desc && desc->MediaTypeDetail ? dev->PTInfoAuto.nPaperType2 : dev->nMediaType;
  }
  for (const PaperTrayInfo& row : dev->PTInfoEach)
    if (row.nValue == trayId) return row.nPaperType2;
  return 0;
}

int GetTrayTableIndex(const void*, int trayId, const OEMDEV* dev) {
  // One past the last PTInfoEach index, so callers must test for it before indexing.
  constexpr int kNoRow = 10;
  if (!dev || trayId == AutomaticTrayId()) return kNoRow;
  for (int i = 0; i < 10; ++i)
    if (dev->PTInfoEach[i].nValue == trayId) return i;
  return kNoRow;
}

int SetBindingEdgeFromDuplex(OEMDEV* dev, const DEVMODEW* in) {
  if (!dev || !in) return 0;
  int changed = 0;
  // Writing 2 first also takes the record out of booklet mode, so the booklet branches do not
  // affect the automatic edge computed below.
  if (dev->nDuplex != 2) {
    dev->nDuplex = 2;
    changed = 1;
  }
  if (dev->nBinding != kBindingAuto) return changed;
  bool turning;
  if (dev->bNup == 0)
    turning = false;
  else if (dev->bNup == 1 && (dev->nNup == 2 || dev->nNup == 4 || dev->nNup == 5))
    turning = false;
  else if (dev->bNup == 1 && (dev->nNup == 1 || dev->nNup == 3))
    turning = true;
  else
    return changed;
  if (in->dmDuplex != DMDUP_VERTICAL && in->dmDuplex != DMDUP_HORIZONTAL) return changed;
  const DeviceDescription* desc = LibraryDeviceDescription();
  const int32_t paper = ResolveOutputPaperId(desc, dev->nPaperSize, dev->nOutPaperSize);
  const int c = GetAutoBindingEdge(desc, paper, GetEffectiveOrientation(desc, dev->nOrientation, dev), dev);
  // Rule A when exactly one of combination, a turning N-up and the short-edge direction holds, or all three.
  const bool shortEdge = in->dmDuplex == DMDUP_HORIZONTAL;
  // Example without N-up or bLayout, portrait, automatic edge 15: DMDUP_HORIZONTAL gives rule A
  // and fixes 17, while DMDUP_VERTICAL gives rule B, which finds nothing to correct and leaves 14
  // in place.
  const bool ruleA = (dev->bLayout != 0) ^ turning ^ shortEdge;
  int edge = dev->nBinding;
  if (ruleA) {
    if (in->dmOrientation == 1 && c == kBindingLong1) edge = kBindingTop;
    if (in->dmOrientation == 2 && c == kBindingTop) edge = kBindingLong1;
  } else {
    if (in->dmOrientation == 1 && c == kBindingTop) edge = kBindingLong1;
    if (in->dmOrientation == 2 && c == kBindingLong1) edge = kBindingTop;
  }
  if (edge != dev->nBinding) {
    dev->nBinding = static_cast<uint8_t>(edge);
    changed = 1;
  }
  return changed;
}

int SetBindingPositionFromDuplex(OEMDEV* dev, short dmDuplex) {
  if (!dev || (dmDuplex != DMDUP_VERTICAL && dmDuplex != DMDUP_HORIZONTAL)) return 0;
  const int kind = GetNupKind(dev);
  if (!IsPlainKind(kind) && !IsTurningKind(kind)) return 0;
  const bool portrait = dev->nOrientation == 1;
  // True when the sheet is portrait after any N-up turn; nOrientation 1 with a turning kind
  // therefore uses the landscape positions.
  const bool groupX = IsPlainKind(kind) ? portrait : dev->nOrientation == 2;
  int keepA, keepB;
  if (dmDuplex == DMDUP_VERTICAL) {
    keepA = groupX ? 0 : 2;
    keepB = groupX ? 1 : 3;
  } else {
    keepA = groupX ? 6 : 4;
    keepB = groupX ? 7 : 5;
  }
  // Either position of the pair fits the direction. For a portrait sheet and DMDUP_VERTICAL, 1
  // stays as it is, while 6 or 14 becomes 0.
  if (dev->nBinding == keepA || dev->nBinding == keepB) return 0;
  dev->nBinding = static_cast<uint8_t>(keepA);
  return 1;
}

int SyncDmDuplexTwoEdge(DEVMODEW* dm, const OEMDEV* dev) {
  if (!dm || !dev) return 0;
  // Tested before nDuplex 1 and 2, so bMusenToji gives DMDUP_VERTICAL even for a simplex record.
  if (dev->nDuplex == 3 || dev->nDuplex == 4 || dev->bMusenToji) return SetDuplex(dm, DMDUP_VERTICAL);
  if (dev->nDuplex == 1) return SetDuplex(dm, DMDUP_SIMPLEX);
  if (dev->nDuplex == 2)
    return SetDuplex(
        dm, IsDuplexNoTumble(LibraryDeviceDescription(), dev->nOrientation, dev) ? DMDUP_VERTICAL : DMDUP_HORIZONTAL);
  return 0;
}

int SyncDmDuplex(DEVMODEW* dm, const OEMDEV* dev, int excelSwitch, const OEMDEV* defaultDev) {
  if (!dm || !dev) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  // Under the switch dev only has to be non-null; its values are not read.
  if (excelSwitch) {
    const OEMDEV* base = defaultDev ? defaultDev : &DefaultOEMDEV();
    return SetDuplex(dm, DuplexOfRecord(desc, base, true));
  }
  if (!IsFourEdgeBindingDevice(desc)) return SyncDmDuplexTwoEdge(dm, dev);
  return SetDuplex(dm, DuplexOfRecord(desc, dev, false));
}

bool IsExcelProgramPath(LPCWSTR path) {
  if (!path) return false;
  const WCHAR* name = path;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == WSTR('\\') || *p == WSTR('/')) name = p + 1;
  return lstrcmpiW(name, WSTR("EXCEL.EXE")) == 0;
}

bool IsExcelHost() {
  // The program of a process does not change: asked once (every settings check asks).
  static const bool excel = [] {
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut off, so its last part may not be the file
    // name.
    return n != 0 && n < MAX_PATH && IsExcelProgramPath(path);
  }();
  return excel;
}

int GetPoolTextLength(const MessageStrPool* pool, int slot) {
  if (!pool || !pool->text || slot < 0 || slot >= kMessageStrSlots) return 0;
  const WCHAR* text = pool->text + static_cast<size_t>(slot) * kMessageStrSlotUnits;
  // The scan stops at the slot's end, since a text that fills its slot has no terminator and would
  // run on into the next one.
  int n = 0;
  while (n < kMessageStrSlotUnits && text[n] != 0) ++n;
  return n;
}
