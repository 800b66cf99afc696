// The sheet context accessors and the two routines kept with them.
#include "sheet_context.h"

#include <cstring>
#include <new>

#include "shared_utils.h"

namespace {

// Resolves a property sheet page record to the settings behind it, whichever kind of context the
// sheet has. The page's lParam is read as a pointer to a two-byte header, and the hosted flag and
// kind found there decide which full record the pointer is cast to. The accessors try those casts
// in turn and return their neutral answer when none fits. Host data for a printer sheet is reached
// through its linked document context, so that link has to outlive the printer context's use.
const HANDLE kNoSheetPrinter = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

StandaloneSheetContext* StandaloneStorage() {
  // Zero storage for the life of the library; the record is large, so it is not on any stack.
  alignas(StandaloneSheetContext) static unsigned char storage[sizeof(StandaloneSheetContext)];
  // The initializer runs once, on the first call. Zeroing leaves bHosted at 0, which is how
  // AsStandalone recognises this record.
  static StandaloneSheetContext* ctx = [] {
    std::memset(storage, 0, sizeof(storage));
    return reinterpret_cast<StandaloneSheetContext*>(storage);
  }();
  return ctx;
}

// Both header bytes must match: a record with kind 1 but hosted flag 0 is taken as stand-alone,
// not as a document.
bool IsHostedKind(const SheetContext* ctx, uint8_t kind) { return ctx && ctx->bHosted && ctx->nKind == kind; }

DocSheetContext* AsDoc(SheetContext* ctx) {
  return IsHostedKind(ctx, kSheetKindDocument) ? reinterpret_cast<DocSheetContext*>(ctx) : nullptr;
}
PrinterSheetContext* AsPrinter(SheetContext* ctx) {
  return IsHostedKind(ctx, kSheetKindPrinter) ? reinterpret_cast<PrinterSheetContext*>(ctx) : nullptr;
}
StandaloneSheetContext* AsStandalone(SheetContext* ctx) {
  // The kind byte is ignored here, so a zeroed record counts as stand-alone whatever it was meant
  // to be.
  return ctx && !ctx->bHosted ? reinterpret_cast<StandaloneSheetContext*>(ctx) : nullptr;
}

}  // namespace

namespace {

// The fields of a new document context that are not zero.
void SetDocSheetDefaults(DocSheetContext* ctx) {
  ctx->bHosted = 1;
  ctx->nKind = kSheetKindDocument;
  ctx->hSheet = kNoSheetPrinter;
  ctx->hPage = kNoSheetPrinter;
}

}  // namespace

void InitDocSheetContext(DocSheetContext* ctx) {
  if (!ctx) return;
  std::memset(static_cast<void*>(ctx), 0, sizeof(*ctx));
  // Must follow the memset, which would otherwise wipe the flag, the kind and the two -1 handles.
  SetDocSheetDefaults(ctx);
}

DocSheetContext* ReserveDocSheetContext() {
  // LMEM_FIXED does not zero the block, so its header bytes are indeterminate until
  // InitDocSheetContext runs.
  return static_cast<DocSheetContext*>(LocalAlloc(LMEM_FIXED, sizeof(DocSheetContext)));
}

void FreeDocSheetContext(DocSheetContext* ctx) {
  if (ctx) LocalFree(ctx);
}

void InitPrinterSheetContext(PrinterSheetContext* ctx, HANDLE hPrinter, DocSheetContext* doc) {
  if (!ctx) return;
  std::memset(static_cast<void*>(ctx), 0, sizeof(*ctx));
  ctx->bHosted = 1;
  ctx->nKind = kSheetKindPrinter;
  ctx->hPrinter = hPrinter;
  // Only the pointer is stored; the document context is neither copied nor owned.
  ctx->pDocContext = doc;
}

StandaloneSheetContext& GetStandaloneSheetContext() { return *StandaloneStorage(); }

namespace {

// The pop-up state behind an accepted pop-up parameter block, or null (also for every page record).
PopupSheetState* PopupStateOf(LPCPROPSHEETPAGEW page) {
  auto* block = GetPpopBlock(const_cast<void*>(static_cast<const void*>(page)));
  return block && block->hasState ? static_cast<PopupSheetState*>(block->pState) : nullptr;
}

}  // namespace

SheetContext* GetSheetContext(LPCPROPSHEETPAGEW page) {
  if (!page) return nullptr;
  // A pop-up block is no page record: it has no sheet context.
  if (GetPpopBlock(const_cast<void*>(static_cast<const void*>(page)))) return nullptr;
  return reinterpret_cast<SheetContext*>(page->lParam);
}

DocSheetContext* GetSheetDocContext(LPCPROPSHEETPAGEW page) { return SheetDocContextOf(GetSheetContext(page)); }

DocSheetContext* SheetDocContextOf(SheetContext* ctx) {
  if (DocSheetContext* doc = AsDoc(ctx)) return doc;
  if (PrinterSheetContext* prn = AsPrinter(ctx)) return prn->pDocContext;
  return nullptr;
}

PrinterSheetContext* GetSheetPrinterContext(LPCPROPSHEETPAGEW page) { return AsPrinter(GetSheetContext(page)); }

// A document sheet's OEMDEV belongs to the host's parameter block and is null until that block is
// set; a printer sheet uses the one inside its own context.
OEMDEV* GetSheetOEMDEV(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  if (DocSheetContext* doc = AsDoc(ctx))
    return doc->pOemUIPSParam ? static_cast<OEMDEV*>(doc->pOemUIPSParam->pOEMDM) : nullptr;
  if (PrinterSheetContext* prn = AsPrinter(ctx)) return &prn->ownOemdev;
  return nullptr;
}

HANDLE GetSheetPrinterHandle(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  // A document sheet without its parameter block answers null, like the stand-alone context, so
  // callers can't tell these two apart.
  if (DocSheetContext* doc = AsDoc(ctx)) return doc->pOemUIPSParam ? doc->pOemUIPSParam->hPrinter : nullptr;
  if (PrinterSheetContext* prn = AsPrinter(ctx)) return prn->hPrinter;
  if (AsStandalone(ctx)) return nullptr;
  return kNoSheetPrinter;
}

DWORD GetSheetHostFlags(LPCPROPSHEETPAGEW page) {
  DocSheetContext* doc = GetSheetDocContext(page);
  return doc && doc->pOemUIPSParam ? doc->pOemUIPSParam->dwFlags : 0;
}

int CanChangeDocumentSettings(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  if (AsStandalone(ctx)) return 0;
  // A null record, a pop-up block or an unknown kind is not restricted. This test comes after the
  // stand-alone one, which would otherwise also end up here and answer 1.
  if (!AsDoc(ctx) && !AsPrinter(ctx)) return 1;
  return (GetSheetHostFlags(page) & 0xFF & DM_NOPERMISSION) ? 0 : 1;
}

int CanChangePrinterSettings(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  if (AsStandalone(ctx)) return 0;
  if (!AsDoc(ctx) && !AsPrinter(ctx)) return 1;
  // Bit 0 alone decides: flags 3 give 0, flags 2 give 1. Without a host parameter block the flags
  // read as 0, so the change is allowed.
  return (GetSheetHostFlags(page) & 1) ? 0 : 1;
}

DEVMODEW* GetSheetPublicDevmode(LPCPROPSHEETPAGEW page) {
  DocSheetContext* doc = GetSheetDocContext(page);
  return doc && doc->pOemCUIPParam ? doc->pOemCUIPParam->pPublicDM : nullptr;
}

int32_t GetSheetModeFlag(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  if (DocSheetContext* doc = AsDoc(ctx)) return doc->nModeFlag;
  if (PrinterSheetContext* prn = AsPrinter(ctx)) return prn->nModeFlag;
  return 0;
}

SheetUiState* GetSheetUiState(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  if (DocSheetContext* doc = AsDoc(ctx)) return &doc->uiState;
  // A printer sheet has its own block, so writes through this pointer don't reach the linked
  // document's.
  if (PrinterSheetContext* prn = AsPrinter(ctx)) return &prn->uiState;
  if (StandaloneSheetContext* sa = AsStandalone(ctx)) return &sa->uiState;
  return nullptr;
}

OEMDEV* GetSheetOEMDEVBackup(LPCPROPSHEETPAGEW page) {
  // Must be asked first, because GetSheetContext answers null for a pop-up block and the backup
  // would not be found.
  if (PopupSheetState* popup = PopupStateOf(page)) return &popup->OEMDEVBackup;
  SheetContext* ctx = GetSheetContext(page);
  if (StandaloneSheetContext* sa = AsStandalone(ctx)) return &sa->Backup;
  // For a printer sheet this is the linked document's backup, since the printer context has none.
  DocSheetContext* doc = GetSheetDocContext(page);
  return doc ? &doc->Backup : nullptr;
}

OEMDEV* GetSheetDefaultsBuffer(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  if (StandaloneSheetContext* sa = AsStandalone(ctx)) return &sa->SheetDefaults;
  DocSheetContext* doc = GetSheetDocContext(page);
  return doc ? &doc->SheetDefaults : nullptr;
}

DevOption* GetSheetDevOption(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  if (DocSheetContext* doc = AsDoc(ctx)) return &doc->devOption;
  // The working record, not devOptionAtOpen.
  if (PrinterSheetContext* prn = AsPrinter(ctx)) return &prn->devOption;
  return nullptr;
}

void FocusDlgItem(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  // TRUE says that wParam is a window handle. Unlike a bare SetFocus, this message also lets the
  // dialog manager update the default button.
  if (GetFocus() != control) SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

int IsWindowsVistaOrLater() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return 0;
  // Only the major version counts: 5.1 gives 0 and 6.0 gives 1.
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 5 ? 1 : 0;
}
