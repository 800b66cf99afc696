// The document and printer property sheets of the UI plug-in.
#include "property_sheets.h"

#include <algorithm>
#include <cstring>

#include "devmode_conversion.h"
#include "oemdev_builder.h"
#include "printer_events.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "ui_encryption.h"
#include "ui_library_binding.h"
#include "ui_option_items.h"
#include "uiplugin_module.h"
#include "user_auth_store.h"

namespace {

constexpr WORD kMyTabIcon = 920;
constexpr WCHAR kInfoHeaderTitle[] = WSTR("OEM UI Page");
constexpr DWORD kPrinterNameUnits = 257;  // at most 256 characters

// One page of the sheets: its template in TRAXQELS, its procedure in TRAXQELU and its title.
struct PageRow {
  WORD templateId;
  const char* procedure;
  const char* section;
  const char* key;
};

constexpr PageRow kMyTabPage{800, "Prc_DocMyTabProc", "Property_MT1", "Prop_MyTab1"};
constexpr PageRow kBasicsPage{100, "Prc_DocPaper1Proc", "Property_1", "Prop_Basic"};
constexpr PageRow kLayoutPage{101, "Prc_DocPaper2Proc", "Property_2", "Prop_Layout"};
constexpr PageRow kCoverPagePage{112, "Prc_DocCoverPageProc", "Property_3", "Prop_CoverPage"};
constexpr PageRow kOverlayPage{190, "Prc_DocWOProc", "Property_4", "Prop_WatermarksForms"};
constexpr PageRow kQualityPage{105, "Prc_DocQualityProc", "Property_6", "Prop_Quality"};
constexpr PageRow kOtherPage{187, "Prc_DocOtherProc", "Property_Other", "Prop_Other"};
constexpr PageRow kConfigurePage{102, "Prc_PrnDeviceOptionProc", "Property_10", "Prop_Configure"};
// The Configure page's layout with the input trays and the Media Type Setting button.
constexpr WORD kConfigureMediaLayout = 156;
constexpr PageRow kSettingsPage{107, "Prc_PrnSettingsProc", "Property_11", "Prop_Settings"};

bool ValidBlock(PPROPSHEETUI_INFO info) {
  if (info && info->Version == PROPSHEETUI_INFO_VERSION) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

OEMUIPSPARAM* HostBlock(PPROPSHEETUI_INFO info) { return reinterpret_cast<OEMUIPSPARAM*>(info->lParamInit); }

// The document context as the pages of this sheet find it: hosted document kind with the current sheet
// handle (the page group while pages are added), the host block and the host callback.
void MakeHostedDocument(DocSheetContext* ctx, PPROPSHEETUI_INFO info) {
  ctx->bHosted = 1;
  ctx->nKind = kSheetKindDocument;
  ctx->hSheet = info->hComPropSheet;
  ctx->pOemUIPSParam = HostBlock(info);
  ctx->pfnComPropSheet = info->pfnComPropSheet;
}

// Creates one page and hands it to the host; the host's answer is the page handle and the result.
void CreateAndAddPage(PPROPSHEETUI_INFO info, DocSheetContext* ctx, const PageRow& row, LPARAM pageParam,
                      bool withIcon) {
  WCHAR title[kPageTitleUnits] = {};
  GetPageTitle(row.section, row.key, title);
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof(page);
  page.dwFlags = PSP_HASHELP;
  page.hInstance = ctx->hDlgResource;
  page.pszTemplate = MAKEINTRESOURCEW(row.templateId);
  if (title[0]) {
    page.dwFlags |= PSP_USETITLE;
    page.pszTitle = title;
  }
  if (withIcon) {
    page.dwFlags |= PSP_USEHICON;
    page.hIcon = LoadIconW(UiModule().hDlgResource, MAKEINTRESOURCEW(kMyTabIcon));
  }
  // A procedure missing from TRAXQELU (or TRAXQELU itself missing) still hands the page over.
  FARPROC proc = ctx->hUiLibrary ? GetProcAddress(ctx->hUiLibrary, row.procedure) : nullptr;
  page.pfnDlgProc = reinterpret_cast<DLGPROC>(reinterpret_cast<void*>(proc));
  page.lParam = pageParam;
  RegisterCommonControls();
  HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
  LONG_PTR answer = 0;
  if (info->pfnComPropSheet)
    answer =
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(handle), 0);
  // A page the host refused stays ours: it is destroyed rather than left behind.
  if (answer == 0 && handle) DestroyPropertySheetPage(handle);
  ctx->hPage = reinterpret_cast<HANDLE>(answer);
  info->Result = static_cast<ULONG_PTR>(answer);
}

// The reasons after INIT, shared by every adder and both sheets.
void AnswerOtherReason(PPROPSHEETUI_INFO info, LPARAM lParam) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      if (lParam) reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam)->pTitle = const_cast<LPWSTR>(kInfoHeaderTitle);
      info->Result = 1;
      break;
    case PROPSHEETUI_REASON_DESTROY:
      info->Result = 1;
      break;
    case PROPSHEETUI_REASON_SET_RESULT:
      info->Result = lParam ? static_cast<ULONG_PTR>(reinterpret_cast<SETRESULT_INFO*>(lParam)->Result) : 0;
      break;
    default:
      info->Result = 0;
      break;
  }
}

HRESULT AddPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx, const PageRow& row, LPARAM pageParam,
                bool withIcon = false) {
  if (!ValidBlock(info) || !ctx) return E_FAIL;
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    MakeHostedDocument(ctx, info);
    CreateAndAddPage(info, ctx, row, pageParam, withIcon);
  } else {
    AnswerOtherReason(info, lParam);
  }
  return S_OK;
}

// Loads the two libraries of a sheet, binds TRAXQELU and creates the sheet's device web-API session.
void LoadSheetLibraries(DocSheetContext* ctx) {
  if (!ctx->hDlgResource) ctx->hDlgResource = LoadPluginSibling(WSTR("TRAXQELS.DLL"));
  if (!ctx->hUiLibrary) ctx->hUiLibrary = LoadUiLibrary();
  if (!ctx->hUiLibrary) return;
  BindUiLibraryExports(ctx->hUiLibrary);
  if (UiLibrary().NVXCom_Create && !ctx->uiState.pNVXCom) ctx->uiState.pNVXCom = UiLibrary().NVXCom_Create();
}

// DESTROY: the session deleted, both libraries freed, the clear password wiped.
void ReleaseSheetLibraries(DocSheetContext* ctx) {
  if (ctx->hUiLibrary) {
    BindUiLibraryExports(ctx->hUiLibrary);
    if (UiLibrary().NVXCom_Delete && ctx->uiState.pNVXCom) UiLibrary().NVXCom_Delete(ctx->uiState.pNVXCom);
  }
  ctx->uiState.pNVXCom = nullptr;
  if (ctx->hDlgResource) FreeLibrary(ctx->hDlgResource);
  if (ctx->hUiLibrary) FreeLibrary(ctx->hUiLibrary);
  ctx->hDlgResource = nullptr;
  ctx->hUiLibrary = nullptr;
  WipeNuvexPassword(&ctx->uiState);
}

// The printer's name from its handle, else the host block's.
void SheetPrinterName(HANDLE printer, const OEMUIPSPARAM* host, WCHAR* out, DWORD units) {
  out[0] = 0;
  if (printer && GetPrinterName(printer, out, units) && out[0]) return;
  if (host && host->pPrinterName) StringCchCopyW(out, units, host->pPrinterName);
}

// The printer's DevOption, or the description's default when it has none.
void ReadSheetDevOption(HANDLE printer, DevOption* out) {
  if (!ReadDevOption(out, printer)) CopyDefaultDevOption(out);
}

void FillDeviceAnswer(DeviceAnswerBlock* answer, const DevOption& dev) {
  std::memset(answer, 0, sizeof(*answer));
  answer->bValid = 1;
  answer->nOptionCount = std::clamp<int32_t>(dev.OptionCount, 0, kDevOptionSlots);
  for (int i = 0; i < kDevOptionSlots; ++i) answer->nOptionIndex[i] = dev.Option[i];
  std::memcpy(answer->DevOptionHead, &dev, sizeof(answer->DevOptionHead));
}

// Opens the printer by name with full access and writes LDCol (and DevOption when asked).
void WritePrinterRecords(LPCWSTR name, const DevOption& dev, bool withDevOption) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!name || !name[0] || !OpenPrinterW(const_cast<LPWSTR>(name), &h, &all)) return;
  if (withDevOption) WriteDevOptionData(h, WSTR("DevOption"), &dev);
  WriteLDCol(h, ComputeLDCol(UiDesc(), DeviceOptionList(), nullptr, &dev));
  ClosePrinter(h);
}

// The per-user ExcelJobCtrl into the sheet's state, else the description's default. Nothing is written here:
// every reader falls back to the same default, and a sheet that is opened and cancelled stores nothing; the
// pages that show the switch store it when the sheet is applied (SetExcelJobCtrl creates the key).
void LoadExcelJobCtrl(HANDLE printer, SheetUiState* state) {
  state->nExcelJobCtrl = static_cast<int32_t>(GetExcelJobCtrl(printer));
}

// The INIT work of the document sheet before its pages are added.
void StartDocumentSheet(DocSheetContext* ctx, PPROPSHEETUI_INFO info, LPARAM lParam) {
  OEMUIPSPARAM* host = HostBlock(info);
  HANDLE printer = host ? host->hPrinter : nullptr;
  if (lParam) reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam)->fMode &= ~static_cast<DWORD>(DM_NOPERMISSION);

  LoadSheetLibraries(ctx);
  LoadNuvexPassword(printer, &ctx->uiState);

  WCHAR name[kPrinterNameUnits];
  SheetPrinterName(printer, host, name, kPrinterNameUnits);
  ReadSheetDevOption(printer, &ctx->devOption);

  if (ctx->devOption.AutoAcquisition) {
    if (ctx->hUiLibrary && UiLibrary().Bidi_DocumentPropertySheets_Init) {
      std::memset(&ctx->deviceAnswer, 0, sizeof(ctx->deviceAnswer));
      // The device works on a copy: a device that does not answer leaves the printer's record as read.
      DevOption asked = ctx->devOption;
      UiPluginModule& module = UiModule();
      if (module.lockCreated) EnterCriticalSection(&module.deviceQueryLock);
      int r = UiLibrary().Bidi_DocumentPropertySheets_Init(printer, name, ctx->uiState.pNVXCom, &asked, &ctx->uiState,
                                                           host ? static_cast<OEMDEV*>(host->pOEMDM) : nullptr);
      if (module.lockCreated) LeaveCriticalSection(&module.deviceQueryLock);
      if (r == 0) {
        ctx->devOption = asked;
        FillDeviceAnswer(&ctx->deviceAnswer, asked);
      }
    }
    WritePrinterRecords(name, ctx->devOption, false);
  }

  LoadExcelJobCtrl(printer, &ctx->uiState);

  MyTabDecision myTab;
  if (DeviceDescription* desc = UiDesc()) myTab = DecideMyTab(desc, MyTabAccessLevel(printer, name), ctx->devOption);
  ctx->uiState.bShowMyTab = myTab.show ? 1 : 0;
  ctx->uiState.bMyTabOnly = myTab.only ? 1 : 0;
}

// The INIT work of the printer sheet before its pages are added; returns the copied private part.
void StartPrinterSheet(DocSheetContext* ctx, PrinterSheetRun* run, PPROPSHEETUI_INFO info) {
  OEMUIPSPARAM* host = HostBlock(info);
  HANDLE printer = host ? host->hPrinter : nullptr;

  InstallDefaultDevmode(printer);
  WCHAR name[MAX_PATH] = {};
  if (!GetPrinterNameLevel1(printer, name) && host && host->pPrinterName)
    StringCchCopyW(name, MAX_PATH, host->pPrinterName);
  if (name[0]) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (OpenPrinterW(name, &h, &all) && GetInitializeDataFlag(h) == 0) {
      InitializePrinterOnce(name);
      SetInitializeDataFlag(name);
    }
  }

  LoadSheetLibraries(ctx);
  LoadNuvexPassword(printer, &ctx->uiState);

  SheetPrinterName(printer, host, name, kPrinterNameUnits);
  ReadSheetDevOption(printer, &ctx->devOption);
  auto* own = static_cast<OEMDEV*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(OEMDEV)));
  if (!own) return;
  if (!CopyPrinterOEMDEV(printer, own)) std::memcpy(own, &DefaultOEMDEV(), sizeof(OEMDEV));

  if (ctx->devOption.AutoAcquisition) {
    if (ctx->hUiLibrary && UiLibrary().Bidi_DevicePropertySheets_Init) {
      std::memset(&ctx->deviceAnswer, 0, sizeof(ctx->deviceAnswer));
      LoadUserAuthSettings(printer, own);
      DevOption asked = ctx->devOption;
      int changed[3] = {};
      int r = UiLibrary().Bidi_DevicePropertySheets_Init(printer, name, ctx->uiState.pNVXCom, &asked, &ctx->uiState,
                                                         own, &changed[0], &changed[1], &changed[2]);
      if (r == 0) {
        ctx->devOption = asked;
        FillDeviceAnswer(&ctx->deviceAnswer, asked);
        if (changed[0] || changed[1] || changed[2]) WritePrinterRecords(name, asked, true);
      }
    }
    WritePrinterRecords(name, ctx->devOption, false);
  }

  LoadExcelJobCtrl(printer, &ctx->uiState);

  HANDLE heap = host ? host->hOEMHeap : nullptr;
  auto* pc = heap ? static_cast<PrinterSheetContext*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(PrinterSheetContext)))
                  : nullptr;
  if (pc) {
    InitPrinterSheetContext(pc, printer, ctx);
    HANDLE uiPrinter = ctx->pOemCUIPParam && ctx->pOemCUIPParam->hPrinter ? ctx->pOemCUIPParam->hPrinter : printer;
    ReadSheetDevOption(uiPrinter, &pc->devOption);
    pc->devOptionAtOpen = pc->devOption;
    ReadChargeNumberAndHost(&pc->chargeHost, printer);
    std::memcpy(&pc->uiState, &ctx->uiState, sizeof(SheetUiState));
    std::memcpy(&pc->ownOemdev, own, sizeof(OEMDEV));
    run->printer = pc;
    run->oemHeap = heap;
    MakeHostedDocument(ctx, info);
    // A model with a Media Type Setting dialog (a media-dialog kind the device library opens: 1, 2 or 3) shows
    // the layout whose button opens it; any other model the plain layout.
    PageRow configure = kConfigurePage;
    if (const DeviceDescription* desc = UiDesc(); desc && desc->Dlg_MediaType >= 1 && desc->Dlg_MediaType <= 3)
      configure.templateId = kConfigureMediaLayout;
    CreateAndAddPage(info, ctx, configure, reinterpret_cast<LPARAM>(pc), false);
  }
  SecureZeroMemory(own, sizeof(OEMDEV));
  HeapFree(GetProcessHeap(), 0, own);
}

void ReleasePrinterContext(PrinterSheetRun* run) {
  if (!run->printer) return;
  // The context holds a copy of the clear password and the user's credentials in its private part.
  SecureZeroMemory(run->printer, sizeof(PrinterSheetContext));
  HeapFree(run->oemHeap, 0, run->printer);
  run->printer = nullptr;
  run->oemHeap = nullptr;
}

}  // namespace

// ---- Page adders ----

HRESULT AddMyTabPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx) {
  return AddPage(info, lParam, ctx, kMyTabPage, reinterpret_cast<LPARAM>(ctx), true);
}
HRESULT AddBasicsPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx) {
  return AddPage(info, lParam, ctx, kBasicsPage, reinterpret_cast<LPARAM>(ctx));
}
HRESULT AddLayoutPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx) {
  return AddPage(info, lParam, ctx, kLayoutPage, reinterpret_cast<LPARAM>(ctx));
}
HRESULT AddCoverPagePage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx) {
  return AddPage(info, lParam, ctx, kCoverPagePage, reinterpret_cast<LPARAM>(ctx));
}
HRESULT AddOverlayPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx) {
  return AddPage(info, lParam, ctx, kOverlayPage, reinterpret_cast<LPARAM>(ctx));
}
HRESULT AddQualityPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx) {
  return AddPage(info, lParam, ctx, kQualityPage, reinterpret_cast<LPARAM>(ctx));
}
HRESULT AddOtherPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx) {
  return AddPage(info, lParam, ctx, kOtherPage, reinterpret_cast<LPARAM>(ctx));
}
HRESULT AddSettingsPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx, PrinterSheetContext* printer) {
  // Without a printer context (the OEM heap refused it) the printer pages are not added.
  if (ValidBlock(info) && info->Reason == PROPSHEETUI_REASON_INIT && !printer) return S_OK;
  return AddPage(info, lParam, ctx, kSettingsPage, reinterpret_cast<LPARAM>(printer));
}

// ---- The sheets ----

HRESULT DocumentPropertySheets(DocSheetContext* ctx, PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (!ValidBlock(info) || !ctx) return E_FAIL;
  const bool init = info->Reason == PROPSHEETUI_REASON_INIT;
  HANDLE hostSheet = info->hComPropSheet;
  HANDLE group = nullptr;
  if (init) {
    INSERTPSUIPAGE_INFO insert{};
    insert.cbSize = sizeof(insert);
    insert.Type = PSUIPAGEINSERT_GROUP_PARENT;
    insert.Mode = INSPSUIPAGE_MODE_FIRST_CHILD;
    if (info->pfnComPropSheet)
      group = reinterpret_cast<HANDLE>(
          info->pfnComPropSheet(hostSheet, CPSFUNC_INSERT_PSUIPAGEW, 0, reinterpret_cast<LPARAM>(&insert)));
    info->hComPropSheet = group;
    StartDocumentSheet(ctx, info, lParam);
  }
  auto restore = [&] {
    if (!init) return;
    info->hComPropSheet = hostSheet;
    ctx->hSheet = hostSheet;
  };

  const bool showMyTab = ctx->uiState.bShowMyTab != 0;
  const bool myTabOnly = ctx->uiState.bMyTabOnly != 0;
  HRESULT hr = E_FAIL;
  if (showMyTab) {
    hr = AddMyTabPage(info, lParam, ctx);
    if (FAILED(hr)) {
      restore();
      return hr;
    }
  }
  if (!myTabOnly) {
    using Adder = HRESULT (*)(PPROPSHEETUI_INFO, LPARAM, DocSheetContext*);
    for (Adder add : {AddBasicsPage, AddLayoutPage, AddCoverPagePage, AddOverlayPage, AddQualityPage, AddOtherPage}) {
      hr = add(info, lParam, ctx);
      if (FAILED(hr)) {
        restore();
        return hr;
      }
    }
  }

  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      OEMUIPSPARAM* host = HostBlock(info);
      // The host's own sheet handle goes back in every case; only the start page depends on the permission.
      restore();
      if (host && (host->dwFlags & DM_NOPERMISSION)) return S_OK;
      if (info->pfnComPropSheet)
        info->pfnComPropSheet(hostSheet, CPSFUNC_SET_HSTARTPAGE, reinterpret_cast<LPARAM>(group), 0);
      break;
    }
    case PROPSHEETUI_REASON_DESTROY:
      ReleaseSheetLibraries(ctx);
      break;
    case PROPSHEETUI_REASON_SET_RESULT: {
      OEMUIPSPARAM* host = HostBlock(info);
      if (host && host->pOEMDM) {
        auto* dev = static_cast<OEMDEV*>(host->pOEMDM);
        dev->dwChecksum = CalcOEMDEVChecksum(dev);
      }
      break;
    }
    default:
      break;
  }
  return hr;
}

HRESULT DevicePropertySheets(DocSheetContext* ctx, PrinterSheetRun* run, PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (!ValidBlock(info) || !ctx || !run) return E_FAIL;
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    ReleasePrinterContext(run);
    StartPrinterSheet(ctx, run, info);
  } else {
    AnswerOtherReason(info, lParam);
    if (info->Reason == PROPSHEETUI_REASON_DESTROY) ReleaseSheetLibraries(ctx);
  }
  HRESULT hr = AddSettingsPage(info, lParam, ctx, run->printer);
  if (info->Reason == PROPSHEETUI_REASON_DESTROY) ReleasePrinterContext(run);
  return hr;
}

// ---- Titles and the device web-API password ----

int GetPageTitle(const char* section, const char* key, WCHAR out[kPageTitleUnits]) {
  if (!out) return 0;
  out[0] = 0;
  HMODULE library = LoadUiLibrary();
  if (!library) return 0;
  using SetDispStringSingleFn = int(WINAPI*)(HMODULE, const char*, const char*, WCHAR*, int);
  auto fn =
      reinterpret_cast<SetDispStringSingleFn>(reinterpret_cast<void*>(GetProcAddress(library, "SetDispStringSingle")));
  int offered = 0;
  if (fn) {
    WCHAR text[kPageTitleUnits] = {};
    HMODULE self = UiModule().hInstance ? UiModule().hInstance : GetCommonLibraryModule();
    fn(self, section, key, text, kPageTitleUnits);
    text[kPageTitleUnits - 1] = 0;
    StringCchCopyW(out, kPageTitleUnits, text);
    offered = 1;
  }
  FreeLibrary(library);
  return offered;
}

int DecryptNuvexDrvUserPass(HANDLE printer, uint8_t* record, int encryptedLength, int maxText) {
  if (!record) return 0;
  const int limit = std::clamp(maxText, 0, kNuvexMaxText);
  char* text = reinterpret_cast<char*>(record);
  int length = 0;
  if (encryptedLength >= 1 && encryptedLength <= limit) {
    const UiEncryptionSettings s = GetUiEncryptionSettings();
    if (s.mode == kUiEncryptionDes) {
      // Whole DES blocks only; the text ends at the first "+" (or zero) within the limit.
      const uint32_t blocks = static_cast<uint32_t>(encryptedLength) & ~7u;
      if (blocks && DesDecryptByKeyId(record, blocks, TRUE, s.encKeyId, s.modelId)) {
        while (length < limit && text[length] && text[length] != '+') ++length;
      }
    } else {
      const char* phrase = GetPrinterPassPhrase(printer);
      length = static_cast<int>(AesDecryptWithPhrase(text, static_cast<uint32_t>(encryptedLength),
                                                     static_cast<uint32_t>(limit), phrase, s.encKeyId, s.modelId));
      length = std::clamp(length, 0, limit);
      while (length > 0 && text[length - 1] == 0) --length;
    }
  }
  // Everything after the text up to the length word is cleared, so the text is always terminated inside the
  // record (a text of the full limit ends at byte 73).
  std::memset(text + length, 0, static_cast<size_t>(kNuvexMaxText - length) + 1);
  return length;
}

void LoadNuvexPassword(HANDLE printer, SheetUiState* state) {
  WipeNuvexPassword(state);
  DWORD type = 0, needed = 0;
  uint8_t* record = state->NuvexDrvUserPass;
  if (!printer ||
      GetPrinterDataW(printer, WSTR("NuvexDrvUserPass"), &type, record, kNuvexRecordSize, &needed) != ERROR_SUCCESS) {
    SecureZeroMemory(record, kNuvexRecordSize);
    return;
  }
  // A shorter value ends where it was read: its length word is the one at the end of the record as stored.
  uint16_t lengthWord = 0;
  if (needed >= 2 && needed <= kNuvexRecordSize) std::memcpy(&lengthWord, record + needed - 2, 2);
  if (needed < kNuvexRecordSize) std::memset(record + needed, 0, kNuvexRecordSize - needed);
  const int length = DecryptNuvexDrvUserPass(printer, record, lengthWord, kNuvexMaxText);
  std::memcpy(state->szNuvexPassword, record, static_cast<size_t>(length));
  state->szNuvexPassword[length] = 0;
  MultiByteToWideChar(1252, 0, state->szNuvexPassword, -1, state->szNuvexPasswordW,
                      static_cast<int>(sizeof(state->szNuvexPasswordW) / sizeof(WCHAR)));
  state->szNuvexPasswordW[sizeof(state->szNuvexPasswordW) / sizeof(WCHAR) - 1] = 0;
}

void WipeNuvexPassword(SheetUiState* state) {
  if (!state) return;
  SecureZeroMemory(state->NuvexDrvUserPass, sizeof(state->NuvexDrvUserPass));
  SecureZeroMemory(state->szNuvexPassword, sizeof(state->szNuvexPassword));
  SecureZeroMemory(state->szNuvexPasswordW, sizeof(state->szNuvexPasswordW));
}

// ---- My Tab ----

int MyTabAccessLevel(HANDLE printer, LPCWSTR printerName) {
  if (printer && IsPrinterConnection(printer)) return 2;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  if (printerName && printerName[0] && OpenPrinterW(const_cast<LPWSTR>(printerName), &h, &admin)) {
    ClosePrinter(h);
    return 0;
  }
  return 1;
}

MyTabDecision DecideMyTab(DeviceDescription* desc, int accessLevel, const DevOption& devOption) {
  MyTabDecision d;
  if (!desc) return d;
  desc->MyTabAccessLevel = static_cast<uint8_t>(accessLevel);
  const uint8_t m = devOption.MT_MngOpen;
  const uint8_t share = devOption.MT_MngShare;
  const uint8_t e = devOption.MT_MngEdit;
  constexpr uint8_t kOn = 1;
  if (desc->MyTab_Management) {
    // Each open mode follows the printer's My Tab mode when the description file switched it "on"; the
    // user and connection switches pair with the user and connection modes, as their names say.
    if (desc->MyTabFileOpen == kOn) desc->MyTab_Open = m;
    if (desc->MyTabFileOpenUser == kOn) desc->MyTab_Open_User = m;
    if (desc->MyTabFileOpenClient == kOn) desc->MyTab_Open_Client = m;
  }
  if (share) {
    desc->MyTab_Open_User = m;
    desc->MyTab_Open_Client = m;
    desc->MyTab_Edit_User = 0;
    desc->MyTab_Edit_Client = 0;
    desc->MyTab_Edit = e;
  } else {
    desc->MyTab_Edit = e;
    desc->MyTab_Edit_User = e;
    desc->MyTab_Edit_Client = e;
  }
  const uint8_t open = accessLevel == 0   ? desc->MyTab_Open
                       : accessLevel == 1 ? desc->MyTab_Open_User
                                          : desc->MyTab_Open_Client;
  d.show = open != 0;
  d.only = open == 2;
  return d;
}
