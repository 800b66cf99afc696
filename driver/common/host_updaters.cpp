// Host option-item updaters: find the host's item, change it and tell the host, in the host's order.
#include "host_updaters.h"

#include <cstring>

namespace {

// The item array of one host sheet. count is 0 whenever items is null, so a loop bounded by count
// needs no further null check.
struct HostItems {
  DocSheetContext* doc = nullptr;
  OPTITEM* items = nullptr;
  DWORD count = 0;
};

// A null context, or one without the host's parameter block, yields an empty result. This is why
// the updaters below take a null doc and simply do nothing.
HostItems FindHostItems(DocSheetContext* doc) {
  HostItems h;
  h.doc = doc;
  if (!h.doc || !h.doc->pOemCUIPParam) return {};
  h.items = h.doc->pOemCUIPParam->pDrvOptItems;
  h.count = h.items ? h.doc->pOemCUIPParam->cDrvOptItems : 0;
  return h;
}

// Finds the first matching item and changes it: show it, mark it changed, apply the change, tell the
// host, and hide it again (the system's own pages stand in for the host's items).
// (Templates rather than function objects: a check pushes a dozen settings, each a walk over the items.)
template <typename Match, typename Change>
void UpdateFirstItem(DocSheetContext* doc, const Match& match, const Change& change) {
  HostItems h = FindHostItems(doc);
  for (DWORD i = 0; i < h.count; ++i) {
    OPTITEM& item = h.items[i];
    if (!match(item)) continue;
    // The item has to be visible and marked changed before DrvUpdateUISetting is called below, so
    // these flags come first. OPTIF_CHANGED is left set afterwards.
    item.Flags &= ~static_cast<DWORD>(OPTIF_HIDE);
    item.Flags |= OPTIF_CHANGED;
    change(item);
    // Without the host's driver UI interface the item still takes its new value; only the
    // notification is skipped.
    if (h.doc->pDriverUI) {
      void* uiObject = h.doc->pOemUIPSParam ? h.doc->pOemUIPSParam->poemuiobj : nullptr;
      h.doc->pDriverUI->DrvUpdateUISetting(uiObject, &item, 0, OEMCUIP_DOCPROP);
    }
    // Set without looking at the earlier state, so an item that was visible before the update ends
    // up hidden too.
    item.Flags |= OPTIF_HIDE;
    // Later items that would also match keep their values.
    return;
  }
}

// Both arguments may be a string pointer or a resource id packed into the pointer. An id matches
// only an id and a string only a string.
bool ParamDataMatches(LPCWSTR data, LPCWSTR nameOrId) {
  if (IsHostResourceId(data))
    return IsHostResourceId(nameOrId) &&
           (reinterpret_cast<ULONG_PTR>(data) & 0xFFFF) == (reinterpret_cast<ULONG_PTR>(nameOrId) & 0xFFFF);
  // data is a real string here. An id on the other side must be turned away first, because wcscmp
  // would read it as an address.
  if (IsHostResourceId(nameOrId)) return false;
  return wcscmp(data, nameOrId) == 0;
}

}  // namespace

void NotifyHostApplyNow(LPCPROPSHEETPAGEW page) {
  DocSheetContext* doc = GetSheetDocContext(page);
  if (!doc) return;
  // Zeroed at the start, so reserved stays 0, and for a document sheet pDevOption and
  // pAfterChanged stay 0 as well.
  ApplyNowBlock block{};
  block.hSheet = reinterpret_cast<ULONG_PTR>(doc->hSheet);
  block.pOemUIPSParam = reinterpret_cast<ULONG_PTR>(doc->pOemUIPSParam);
  block.pfnComPropSheet = reinterpret_cast<ULONG_PTR>(doc->pfnComPropSheet);
  if (PrinterSheetContext* prn = GetSheetPrinterContext(page)) {
    // The changed flag goes to the printer context when the page has one and to the document
    // context otherwise. It is set before the callback is looked up, so it holds even when there
    // is no callback to tell.
    prn->bChanged = 1;
    block.pDevOption = reinterpret_cast<ULONG_PTR>(&prn->devOption);
    block.pAfterChanged = reinterpret_cast<ULONG_PTR>(&prn->chargeHost);
  } else {
    doc->bChanged = 1;
  }
  OEMCUIPPARAM* cui = doc->pOemCUIPParam;
  if (!cui || !cui->OEMCUIPCallback) return;
  CPSUICBPARAM param;
  std::memset(&param, 0, sizeof(param));
  param.Reason = CPSUICB_REASON_APPLYNOW;
  // block lives on this stack frame, so the pointer is valid only while the callback runs.
  param.UserData = reinterpret_cast<ULONG_PTR>(&block);
  cui->OEMCUIPCallback(&param, cui);
}

// sel is stored as given, with no check against the item's entries; the caller must pass a value
// that suits the item.
void SetDocHostOptItemSel(DocSheetContext* doc, BYTE dmPubId, LONG sel) {
  UpdateFirstItem(
      doc, [&](const OPTITEM& item) { return item.DMPubID == dmPubId; }, [&](OPTITEM& item) { item.Sel = sel; });
}

// The page variants only look up the document context and pass it on; a null context ends in an
// empty item list.
void SetHostOptItemSel(LPCPROPSHEETPAGEW page, BYTE dmPubId, LONG sel) {
  SetDocHostOptItemSel(GetSheetDocContext(page), dmPubId, sel);
}

void SetDocHostOptItemSelByName(DocSheetContext* doc, BYTE dmPubId, LPCWSTR nameOrId) {
  UpdateFirstItem(
      doc, [&](const OPTITEM& item) { return item.DMPubID == dmPubId; },
      [&](OPTITEM& item) {
        // Entry 0 is the fallback for a null name, an item without parameters and a name that
        // matches nothing. The item is marked changed and reported in those cases too.
        LONG sel = 0;
        const OPTTYPE* type = item.pOptType;
        if (type && type->pOptParam && nameOrId) {
          for (WORD i = 0; i < type->Count; ++i) {
            LPCWSTR data = type->pOptParam[i].pData;
            // Entries without data are skipped but still counted: a match on the third parameter
            // gives Sel 2 even if the first has no data.
            if (data && ParamDataMatches(data, nameOrId)) {
              sel = i;
              break;
            }
          }
        }
        item.Sel = sel;
      });
}

void SetHostOptItemSelByName(LPCPROPSHEETPAGEW page, BYTE dmPubId, LPCWSTR nameOrId) {
  SetDocHostOptItemSelByName(GetSheetDocContext(page), dmPubId, nameOrId);
}

void SetDocHostPagesPerSheetItem(DocSheetContext* doc, LONG sel) {
  UpdateFirstItem(
      doc,
      [](const OPTITEM& item) {
        // The id test must come first: the low 16 bits of an ordinary string pointer could happen
        // to equal the wanted id.
        return IsHostResourceId(item.pName) &&
               (reinterpret_cast<ULONG_PTR>(item.pName) & 0xFFFF) == kHostPagesPerSheetNameId;
      },
      [&](OPTITEM& item) { item.Sel = sel; });
}

void SetHostPagesPerSheetItem(LPCPROPSHEETPAGEW page, LONG sel) {
  SetDocHostPagesPerSheetItem(GetSheetDocContext(page), sel);
}

void SetDocHostFontDownloadItem(DocSheetContext* doc, LONG sel) {
  UpdateFirstItem(
      doc,
      [](const OPTITEM& item) {
        // Found by name id, like the pages-per-sheet item, and with the same need to rule out
        // string pointers first.
        return IsHostResourceId(item.pName) &&
               (reinterpret_cast<ULONG_PTR>(item.pName) & 0xFFFF) == kHostFontDownloadNameId;
      },
      [&](OPTITEM& item) { item.Sel = sel; });
}

void SetHostFontDownloadItem(LPCPROPSHEETPAGEW page, LONG sel) {
  SetDocHostFontDownloadItem(GetSheetDocContext(page), sel);
}

void SelectLastDocHostFormItem(DocSheetContext* doc) {
  UpdateFirstItem(
      doc, [](const OPTITEM& item) { return item.DMPubID == DMPUB_FORMNAME; },
      [](OPTITEM& item) {
        // Count is a number of entries and Sel a zero-based index, so 12 forms give Sel 11. An
        // item without an option type keeps its Sel.
        if (item.pOptType) item.Sel = static_cast<LONG>(item.pOptType->Count) - 1;
      });
}

void SelectLastHostFormItem(LPCPROPSHEETPAGEW page) { SelectLastDocHostFormItem(GetSheetDocContext(page)); }

void SetDocHostCollateCheck(DocSheetContext* doc, BOOL checked) {
  UpdateFirstItem(
      doc, [](const OPTITEM& item) { return item.DMPubID == DMPUB_COPIES_COLLATE; },
      [&](OPTITEM& item) {
        // The check box is a flag on the same item whose Sel SetDocHostOptItemSel changes for
        // DMPUB_COPIES_COLLATE, so either can be updated without disturbing the other.
        if (checked)
          item.Flags |= OPTIF_ECB_CHECKED;
        else
          item.Flags &= ~static_cast<DWORD>(OPTIF_ECB_CHECKED);
      });
}

void SetHostCollateCheck(LPCPROPSHEETPAGEW page, BOOL checked) {
  SetDocHostCollateCheck(GetSheetDocContext(page), checked);
}
