// Settings normalisers.
#include "normalizers.h"

#include <cstring>
#include <new>

#include "option_rows.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_decisions.h"

namespace {

// Staple and punch rows carry, per fixed edge 15, 16 and 17, four numbers: a flag that the row has an
// equivalent for that edge, a preview mark, the equivalent option value and a second preview mark.
int EquivalentForEdge(const OptionItemE* list, int value, int edge, int* out) {
  // The range check also keeps base below within the row's three groups of four.
  if (!list || edge < kBindingLong1 || edge > kBindingTop) return 0;
  for (; list->szKeyword[0] != '\0'; ++list) {
    if (list->nValue != value) continue;
    // Edge 16, for example, gives base 4: its flag is nPosition[4] and its equivalent value
    // nPosition[6].
    const int base = 4 * (edge - kBindingLong1);
    // The first row with the value decides; later rows are not searched even when this one has no
    // equivalent.
    if (!list->nPosition[base]) return 0;
    *out = list->nPosition[base + 2];
    return 1;
  }
  return 0;
}

int NormalizeFinishingField(OEMDEV* dev, const OptionItemE* list, uint8_t* field) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!dev || !desc) return 0;
  const int edge = GetBindingEdge(desc, dev->nOrientation, dev);
  int equivalent = 0;
  if (!EquivalentForEdge(list, *field, edge, &equivalent)) return 0;
  // The field is one byte, so a value outside 0 to 255 is ignored rather than cut. An equal value
  // reports no change.
  if (equivalent < 0 || equivalent > 255 || equivalent == *field) return 0;
  *field = static_cast<uint8_t>(equivalent);
  return 1;
}

int SetBinding(OEMDEV* dev, int value) {
  if (dev->nBinding == value) return 0;
  dev->nBinding = static_cast<uint8_t>(value);
  return 1;
}

// The OEMDEV that the host hands the sheet, where the spool fixes act.
OEMDEV* HostRecordOf(LPCPROPSHEETPAGEW sheet) {
  DocSheetContext* doc = GetSheetDocContext(sheet);
  if (!doc || !doc->pOemUIPSParam) return nullptr;
  return static_cast<OEMDEV*>(doc->pOemUIPSParam->pOEMDM);
}

}  // namespace

int NormalizeBindingEdge(OEMDEV* dev) {
  if (!dev) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  // An unsigned byte, so the table lookups below need only the upper bound check.
  const int b = dev->nBinding;
  // Other devices keep any value from kBindingAuto to kBindingTop; everything else becomes
  // automatic.
  if (!IsFourEdgeBindingDevice(desc))
    return (b >= kBindingAuto && b <= kBindingTop) ? 0 : SetBinding(dev, kBindingAuto);
  switch (IsPrintedSheetLandscape(dev)) {
    case 0: {
      // Indexed by the current binding: 2 becomes 0 and 5 becomes 7, while 0, 1, 6 and 7 stay. A
      // second run therefore changes nothing.
      static const int kPortrait[8] = {0, 1, 0, 1, 6, 7, 6, 7};
      return SetBinding(dev, b < 8 ? kPortrait[b] : 0);
    }
    case 1: {
      // The counterpart for landscape sheets: 0 becomes 2 and 7 becomes 5, while 2 to 5 stay.
      // Values of 8 and above become 2.
      static const int kLandscape[8] = {2, 3, 2, 3, 4, 5, 4, 5};
      return SetBinding(dev, b < 8 ? kLandscape[b] : 2);
    }
    default:
      return 0;
  }
}

int NormalizeSheetBindingEdge(LPCPROPSHEETPAGEW sheet) {
  if (!IsFourEdgeBindingDevice(LibraryDeviceDescription())) return 0;
  return NormalizeBindingEdge(GetSheetOEMDEV(sheet));
}

int NormalizePageLayout(OEMDEV* dev) {
  if (!dev) return 0;
  const int v = dev->nPageLayout;
  int to = v;
  switch (GetNupRotationKind(dev)) {
    case 0:
      // Values 0 and 1 pair with 2 and 3 of kind 1, so switching kinds keeps the choice within the
      // pair: 3 becomes 1 here, and 1 becomes 3 there. Values from 4 up belong to kind 2 and fall
      // back to the first of the pair.
      to = v == 2 ? 0 : v == 3 ? 1 : v >= 4 ? 0 : v;
      break;
    case 1:
      to = v == 0 ? 2 : v == 1 ? 3 : v >= 4 ? 2 : v;
      break;
    case 2:
      to = (v >= 4 && v <= 7) ? v : 4;
      break;
    default:
      return 0;
  }
  if (to == v) return 0;
  dev->nPageLayout = static_cast<uint8_t>(to);
  return 1;
}

int NormalizeStaplePosition(OEMDEV* dev) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return dev && desc ? NormalizeFinishingField(dev, desc->StapleList, &dev->nStapleMode) : 0;
}

int NormalizeSheetStaplePosition(LPCPROPSHEETPAGEW sheet) { return NormalizeStaplePosition(GetSheetOEMDEV(sheet)); }

int NormalizePunchPosition(OEMDEV* dev) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return dev && desc ? NormalizeFinishingField(dev, desc->HolePunchList, &dev->nPunchNum) : 0;
}

int NormalizeBookletOrder(OEMDEV* dev) {
  if (!dev) return 0;
  const int v = dev->nBookletOrder;
  int to;
  // Orientation 1 uses orders 1 and 2, the others 3 and 4. Order 4 becomes 2 and back again; an
  // unknown order takes the first of its pair.
  if (dev->nOrientation == 1)
    to = (v == 1 || v == 2) ? v : v == 3 ? 1 : v == 4 ? 2 : 1;
  else
    to = (v == 3 || v == 4) ? v : v == 1 ? 3 : v == 2 ? 4 : 3;
  if (to == v) return 0;
  dev->nBookletOrder = static_cast<uint8_t>(to);
  return 1;
}

int NormalizeLayoutMode(OEMDEV* dev) {
  if (!dev) return 0;
  const int e = GetEffectiveOrientation(LibraryDeviceDescription(), dev->nOrientation, dev);
  const int v = dev->nLayoutMode;
  int to = v;
  // Both tests read the original v, not to. Orientation 1 turns 2 and 3 into 4 and 5, orientation
  // 2 turns them back, and other modes or orientations change nothing.
  if (e == 1) to = v == 2 ? 4 : v == 3 ? 5 : v;
  if (e == 2) to = v == 4 ? 2 : v == 5 ? 3 : v;
  if (to == v) return 0;
  dev->nLayoutMode = static_cast<uint8_t>(to);
  return 1;
}

int FixSheetNupForEmfSpool(LPCPROPSHEETPAGEW sheet) { return FixNupForEmfSpool(GetSheetContext(sheet)); }

int FixSheetBookletForEmfSpool(LPCPROPSHEETPAGEW sheet) { return FixBookletForEmfSpool(GetSheetContext(sheet)); }

int NormalizeOrientationSettings(LPCPROPSHEETPAGEW sheet, OEMDEV* buffer) {
  if (!buffer) return 0;
  int changed = 0;
  // The spool fixes work on the record the host gave the sheet: put the buffer's record there for them and
  // the sheet's own record back afterwards.
  if (OEMDEV* host = HostRecordOf(sheet)) {
    if (host == buffer) {
      changed |= FixSheetNupForEmfSpool(sheet);
      changed |= FixSheetBookletForEmfSpool(sheet);
    } else {
      // If this allocation fails, only the two spool fixes are skipped; the normalisers below
      // still run.
      OEMDEV* saved = new (std::nothrow) OEMDEV;
      if (saved) {
        std::memcpy(saved, host, sizeof(OEMDEV));
        std::memcpy(host, buffer, sizeof(OEMDEV));
        changed |= FixSheetNupForEmfSpool(sheet);
        changed |= FixSheetBookletForEmfSpool(sheet);
        // The fixed record must be copied out before the next line puts the sheet's own record
        // back over it.
        std::memcpy(buffer, host, sizeof(OEMDEV));
        std::memcpy(host, saved, sizeof(OEMDEV));
        delete saved;
      }
    }
  }
  // Tested here because NormalizeBindingEdge would otherwise reset out-of-range bindings on other
  // devices too. It runs before the staple step, which passes this same record to GetBindingEdge.
  if (IsFourEdgeBindingDevice(LibraryDeviceDescription())) changed |= NormalizeBindingEdge(buffer);
  changed |= NormalizePageLayout(buffer);
  changed |= NormalizeStaplePosition(buffer);
  changed |= NormalizeBookletOrder(buffer);
  changed |= NormalizeLayoutMode(buffer);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  // The null test matters: IsMonoDriver would open a printer by name for a null handle, and no
  // name is passed. The colour fields written here do not count in the result, so 0 does not prove
  // the buffer is unchanged.
  if (printer && printer != INVALID_HANDLE_VALUE && IsMonoDriver(printer, nullptr)) ApplyMonoDefaults(buffer);
  return changed;
}
