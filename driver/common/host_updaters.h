// Updates of the host driver's own option items from the system's pages.
//
// The host keeps option items for the standard settings (paper, copies and collate, pages per sheet...)
// and still reads them when the sheet is applied; whenever a page changes a setting the host also holds,
// these helpers update the host's item so that both write the same value. Each reaches the host blocks
// through the sheet's document context (a printer sheet through the document context it links to); the
// stand-alone context and other kinds do nothing.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "sheet_context.h"

// Host item name (resource id) of the pages-per-sheet item.
inline constexpr WORD kHostPagesPerSheetNameId = 464;
// Host item name (resource id) of the item that carries the font download mode.
inline constexpr WORD kHostFontDownloadNameId = 459;

// The block handed to the plug-in's callback as CPSUICBPARAM UserData when a sheet is applied.
struct ApplyNowBlock {
  ULONG_PTR hSheet;           // the host's property-sheet handle of the document context
  ULONG_PTR reserved;         // zero
  ULONG_PTR pOemUIPSParam;    // the document context's OEMUIPSPARAM
  ULONG_PTR pfnComPropSheet;  // the host's property-sheet function
  ULONG_PTR pDevOption;       // printer sheets: the printer context's DevOption
  ULONG_PTR pAfterChanged;    // printer sheets: the printer context's field after its changed flag
};
static_assert(sizeof(ApplyNowBlock) == 6 * sizeof(void*));

// Tells the plug-in, through the host's common-UI callback, that the sheet is being applied; sets the
// sheet's changed flag.
void NotifyHostApplyNow(LPCPROPSHEETPAGEW page);
// The first host item with that DMPubID gets Sel = sel.
void SetHostOptItemSel(LPCPROPSHEETPAGEW page, BYTE dmPubId, LONG sel);
// The first host item with that DMPubID selects the first of its parameters whose data matches nameOrId
// (a resource id by its low 16 bits, a string by identical text), or entry 0 when none does.
void SetHostOptItemSelByName(LPCPROPSHEETPAGEW page, BYTE dmPubId, LPCWSTR nameOrId);
// The host's pages-per-sheet item (name resource id 464) gets Sel = sel.
void SetHostPagesPerSheetItem(LPCPROPSHEETPAGEW page, LONG sel);
// The host's font download item (name resource id 459) gets Sel = sel.
void SetHostFontDownloadItem(LPCPROPSHEETPAGEW page, LONG sel);
// The host's form item selects its last entry.
void SelectLastHostFormItem(LPCPROPSHEETPAGEW page);
// The host's copies/collate item gets its check box set or cleared; its Sel stays.
void SetHostCollateCheck(LPCPROPSHEETPAGEW page, BOOL checked);

// The same updaters for a document context already found (a check pushes a dozen settings through one
// context); null does nothing.
void SetDocHostOptItemSel(DocSheetContext* doc, BYTE dmPubId, LONG sel);
void SetDocHostOptItemSelByName(DocSheetContext* doc, BYTE dmPubId, LPCWSTR nameOrId);
void SetDocHostPagesPerSheetItem(DocSheetContext* doc, LONG sel);
void SetDocHostFontDownloadItem(DocSheetContext* doc, LONG sel);
void SelectLastDocHostFormItem(DocSheetContext* doc);
void SetDocHostCollateCheck(DocSheetContext* doc, BOOL checked);

// Pushes the sheet's paper, orientation, media type, tray, copies and collate, pages per sheet, N-up,
// duplex, ICM and TrueType settings into the host's option items and the standard DEVMODE, so that the
// host writes what the pages chose. Nothing for the stand-alone context. page (the window) is not read.
void ApplySettingsToHostItems(HWND page, LPCPROPSHEETPAGEW pageRecord);
