// The sheet's settings pushed into the host driver's own option items.
#include <cstring>

#include "host_updaters.h"
#include "oemdev_builder.h"
#include "option_rows.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_decisions.h"

namespace {

// Host string resources of its standard items.
constexpr ULONG_PTR kHostPortrait = 64753;
constexpr ULONG_PTR kHostLandscape = 64754;
constexpr ULONG_PTR kHostOnePagePerSheet = 64865;
// TRAXQELR strings naming the host's duplex choices.
constexpr UINT kDuplexNoneString = 9015;
constexpr UINT kDuplexNoTumbleString = 9016;
constexpr UINT kDuplexTumbleString = 9017;

LPCWSTR HostText(ULONG_PTR id) { return reinterpret_cast<LPCWSTR>(id); }

template <typename Row>
const Row* FindRowByValue(const Row* list, int32_t value) {
  if (!list) return nullptr;
  for (const Row* r = list; r->nSize > 0 && r->szKeyword[0];
       r = reinterpret_cast<const Row*>(reinterpret_cast<const BYTE*>(r) + r->nSize))
    if (r->nValue == value) return r;
  return nullptr;
}

}  // namespace

void ApplySettingsToHostItems(HWND page, LPCPROPSHEETPAGEW pageRecord) {
  (void)page;
  DocSheetContext* doc = GetSheetDocContext(pageRecord);
  const OEMDEV* dev = GetSheetOEMDEV(pageRecord);
  if (!doc || !dev) return;
  const DeviceDescription* desc = LibraryDeviceDescription();
  DEVMODEW* dm = GetSheetPublicDevmode(pageRecord);
  const SheetUiState* ui = GetSheetUiState(pageRecord);

  // Paper: the custom size is the host's last form; others by the name of the sheet's (or the model's) row.
  if (dev->nPaperSize == 256) {
    SelectLastDocHostFormItem(doc);
  } else {
    const PaperOptionRow* row =
        ui && ui->pCustomPaperList ? FindRowByValue(ui->pCustomPaperList, dev->nPaperSize) : nullptr;
    if (row) {
      SetDocHostOptItemSelByName(doc, DMPUB_FORMNAME, row->szDisplayName);
    } else if (const PaperSizeItem* item = desc ? FindRowByValue(desc->PaperSizeList, dev->nPaperSize) : nullptr) {
      SetDocHostOptItemSelByName(doc, DMPUB_FORMNAME, item->szName1);
    }
  }
  if (dm) dm->dmPaperSize = dev->nPaperSize;

  SetDocHostOptItemSelByName(doc, DMPUB_ORIENTATION, HostText(dev->nOrientation == 1 ? kHostPortrait : kHostLandscape));
  if (dm) dm->dmOrientation = dev->nOrientation;

  if (const OptionItemB* media = desc ? FindRowByValue(desc->MediaTypeList, dev->nMediaType) : nullptr) {
    SetDocHostOptItemSelByName(doc, DMPUB_MEDIATYPE, media->szDisplayName);
    if (dm) dm->dmMediaType = static_cast<DWORD>(dev->nMediaType);
  }
  if (const OptionItemC* tray = desc ? FindRowByValue(desc->InTrayList, dev->nDefaultSource) : nullptr)
    SetDocHostOptItemSelByName(doc, DMPUB_DEFSOURCE, tray->szDisplayName);
  if (dm) dm->dmDefaultSource = dev->nDefaultSource;

  SetDocHostOptItemSel(doc, DMPUB_COPIES_COLLATE, dev->nCopies);
  SetDocHostCollateCheck(doc, dev->bCollate ? TRUE : FALSE);
  // The host's item named by its resource 464 is pages per sheet on NT 4.0 hosts: the N-up code there (0 for
  // one page per sheet and the posters); later hosts take the copies in it.
  const bool posterNup = dev->nNup == 7 || dev->nNup == 8 || dev->nNup == 9;
  if (GetOsVersionKind() == 0)
    SetDocHostPagesPerSheetItem(doc, dev->bNup && !posterNup && dev->nNup >= 1 && dev->nNup <= 5 ? dev->nNup : 0);
  else
    SetDocHostPagesPerSheetItem(doc, dev->nCopies);

  // N-up: one page per sheet, or the host text of the model's N-up row.
  if (!dev->bNup) {
    SetDocHostOptItemSelByName(doc, DMPUB_NUP, HostText(kHostOnePagePerSheet));
  } else if (const NupOptionItem* nup = FindRowByValue(GetNupOptionTable(pageRecord), dev->nNup)) {
    SetDocHostOptItemSelByName(doc, DMPUB_NUP, HostText(nup->nHostStringId));
  }

  const bool excelControl = ui && ui->nExcelJobCtrl && IsExcelHost();
  if (!excelControl) {
    UINT id = kDuplexNoneString;
    if (dev->nDuplex >= 2 && dev->nDuplex <= 4)
      id = IsDuplexNoTumble(desc, dev->nOrientation, dev) ? kDuplexNoTumbleString : kDuplexTumbleString;
    WCHAR name[64] = {};
    if (HMODULE strings = GetImageResourceModule(); strings && LoadStringW(strings, id, name, 64) > 0)
      SetDocHostOptItemSelByName(doc, DMPUB_DUPLEX, name);
  }
  if (dm && (dm->dmFields & DM_DUPLEX)) SyncDmDuplex(dm, dev, excelControl ? 1 : 0, &DefaultOEMDEV());

  SetDocHostOptItemSel(doc, DMPUB_ICMMETHOD, 0);
  SetDocHostOptItemSel(doc, DMPUB_ICMINTENT, static_cast<LONG>(dev->ColorICM.nIntent) - 1);
  SetDocHostOptItemSel(doc, DMPUB_TTOPTION, dev->nTTFont ? 1 : 0);
  SetDocHostOptItemSel(doc, DMPUB_PRINTQUALITY, dev->byResolution);
}
