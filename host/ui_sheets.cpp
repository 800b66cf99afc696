// The host's property sheets and events over the UI plug-in.
#include <platform/modal_hooks.h>
#include <platform/store_control.h>

#include <cstring>
#include <mutex>

#include "ui_host.h"

namespace tn47host {

namespace {

// The Configure page as the plug-in adds it: the plain layout, or the one with the trays for a model with a
// Media Type Setting dialog.
bool IsConfigureTemplate(WORD id) { return id == 102 || id == 156; }
constexpr WORD kStampTemplate = 190;       // the Stamp/Composition page as the plug-in adds it
constexpr WORD kInitializeTemplate = 161;  // the Initialize page, which only a host adds
constexpr WORD kFinishTemplate = 109;      // the Finish page, which only a host adds

// The sheet being shown on this thread, for the sheet's callback.
thread_local SheetRunResult* t_running = nullptr;

int CALLBACK NoteSheetPages(HWND sheet, UINT message, LPARAM) {
  if (message == PSCB_INITIALIZED && t_running) {
    const int count = platform::modal::SheetPageCount(sheet);
    for (int i = 0; i < count; ++i) t_running->pageTitles.push_back(platform::modal::SheetPageTitle(sheet, i));
  }
  return 0;
}

std::mutex g_hookLock;
UiHost* g_hookHost = nullptr;

bool HostLayout(const DEVMODEW* dm, DWORD oemSize) {
  return dm && dm->dmSize == sizeof(DEVMODEW) && dm->dmDriverExtra == kUiHostPrivateSize + oemSize;
}

UiDevmode CopyOf(const DEVMODEW* dm) {
  UiDevmode out;
  const BYTE* begin = reinterpret_cast<const BYTE*>(dm);
  out.bytes.assign(begin, begin + dm->dmSize + dm->dmDriverExtra);
  return out;
}

// DocumentPropertiesW through the plug-in: the host's default, the stored DEVMODE (base) and the input merged
// over it in turn, when they are of this host's layout.
LONG WINAPI DocumentPropertiesThroughPlugin(HWND, HANDLE printer, LPCWSTR deviceName, PDEVMODEW out, PDEVMODEW in,
                                            DWORD mode, const DEVMODEW* base) {
  UiHost* host = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_hookLock);
    host = g_hookHost;
  }
  if (!host) return -1;
  const DWORD oemSize = host->OemSize();
  if (oemSize == 0) return -1;
  const LONG size = static_cast<LONG>(sizeof(DEVMODEW) + kUiHostPrivateSize + oemSize);
  if (mode == 0 || !out) return size;
  std::u16string name;
  if (deviceName) name = reinterpret_cast<const char16_t*>(deviceName);
  UiDevmode dm;
  if (FAILED(host->Default(printer, name, &dm))) return -1;
  for (const DEVMODEW* over : {base, (mode & DM_IN_BUFFER) ? static_cast<const DEVMODEW*>(in) : nullptr}) {
    if (!HostLayout(over, oemSize)) continue;
    UiDevmode source = CopyOf(over);
    UiDevmode merged = dm;
    if (SUCCEEDED(host->Convert(OEMDM_MERGE, printer, source, &merged))) dm = merged;
  }
  if (mode & DM_OUT_BUFFER) std::memcpy(out, dm.bytes.data(), dm.bytes.size());
  return IDOK;
}

// A page of the template with the exported procedure of the library whose procedure the given page runs, and
// the given page's instance and parameter; null when either cannot be had.
HPROPSHEETPAGE LibraryPageLike(HPROPSHEETPAGE model, WORD templateId, const char* procedureName) {
  PROPSHEETPAGEW record{};
  if (!platform::modal::PageRecord(model, &record) || !record.pfnDlgProc) return nullptr;
  HMODULE library = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(record.pfnDlgProc), &library))
    return nullptr;
  auto procedure = reinterpret_cast<DLGPROC>(reinterpret_cast<void*>(GetProcAddress(library, procedureName)));
  if (!procedure) return nullptr;
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof(page);
  page.dwFlags = record.dwFlags & ~static_cast<DWORD>(PSP_DLGINDIRECT | PSP_USETITLE | PSP_USECALLBACK);
  page.hInstance = record.hInstance;
  page.pszTemplate = MAKEINTRESOURCEW(templateId);
  page.pfnDlgProc = procedure;
  page.lParam = record.lParam;
  return CreatePropertySheetPageW(&page);
}

}  // namespace

void UiHost::InstallDocumentPropertiesHook() {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_hookHost = this;
  PlatformSetDocumentPropertiesHook(DocumentPropertiesThroughPlugin);
}

void RemoveDocumentPropertiesHook(UiHost* host) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  if (g_hookHost != host) return;
  g_hookHost = nullptr;
  PlatformSetDocumentPropertiesHook(nullptr);
}

SheetRunResult UiHost::RunSheet(DWORD mode, HANDLE printer, const std::u16string& printerName, UiDevmode* dm,
                                const SheetRunOptions& options) {
  SheetRunResult run;
  if (mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP) {
    run.error = "unknown sheet";
    return run;
  }
  const bool document = mode == OEMCUIP_DOCPROP;
  HostItemSet items;
  if (document)
    AddStandardDocItems(items);
  else
    AddStandardPrinterItems(items, {});
  run.commonUI = CommonUIProp(mode, printer, document ? dm : nullptr, items);
  if (FAILED(run.commonUI) || !sheetPlugin_) {
    run.error = "the plug-in's common UI failed";
    EndSheet();
    return run;
  }
  IPrintOemUI2* plugin = sheetPlugin_;
  auto sheetCall = [&](PROPSHEETUI_INFO* info, LPARAM lParam) {
    return document ? plugin->DocumentPropertySheets(info, lParam) : plugin->DevicePropertySheets(info, lParam);
  };

  ComPropSheet sheet;
  std::u16string name = printerName;
  OEMUIPSPARAM param{};
  param.cbSize = sizeof(param);
  param.hPrinter = printer;
  param.pPrinterName = reinterpret_cast<LPWSTR>(name.data());
  param.hModule = module_;
  param.hOEMHeap = GetProcessHeap();
  param.pPublicDM = document && dm ? dm->Public() : nullptr;
  param.pOEMDM = document && dm ? dm->OemPart() : nullptr;
  param.pOEMUserData = items.param.pOEMUserData;
  param.dwFlags = options.sheetFlags;

  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.Version = PROPSHEETUI_INFO_VERSION;
  info.hComPropSheet = sheet.handle();
  info.pfnComPropSheet = &ComPropSheet::Function;
  info.lParamInit = reinterpret_cast<LPARAM>(&param);

  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof(header);
  header.hPrinter = printer;
  header.pszPrinterName = reinterpret_cast<LPWSTR>(name.data());
  header.pdmIn = param.pPublicDM;
  header.pdmOut = param.pPublicDM;
  header.cbOut = dm ? static_cast<DWORD>(dm->bytes.size()) : 0;
  header.fMode = options.documentMode;

  info.Reason = PROPSHEETUI_REASON_INIT;
  run.init = sheetCall(&info, document ? reinterpret_cast<LPARAM>(&header) : 0);

  PROPSHEETUI_INFO_HEADER infoHeader{};
  infoHeader.cbSize = sizeof(infoHeader);
  infoHeader.hWndParent = options.parent;
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  run.header = sheetCall(&info, reinterpret_cast<LPARAM>(&infoHeader));
  if (infoHeader.pTitle) run.title = reinterpret_cast<const char16_t*>(infoHeader.pTitle);

  std::vector<HPROPSHEETPAGE> pages = sheet.Pages();
  if (!document && options.configureTemplate)
    for (HPROPSHEETPAGE page : pages)
      if (IsConfigureTemplate(platform::modal::PageTemplateId(page)))
        platform::modal::SetPageTemplateId(page, options.configureTemplate);
  if (document && options.stampTemplate)
    for (HPROPSHEETPAGE page : pages)
      if (platform::modal::PageTemplateId(page) == kStampTemplate)
        platform::modal::SetPageTemplateId(page, options.stampTemplate);
  if (document && options.initializePage && !pages.empty()) {
    if (HPROPSHEETPAGE page = LibraryPageLike(pages.front(), kInitializeTemplate, "Prc_DocInitializeProc")) {
      pages.push_back(page);
    } else {
      run.error = "the Initialize page could not be made (no Prc_DocInitializeProc beside the plug-in's pages)";
    }
  }
  if (document && options.finishPage && !pages.empty()) {
    if (HPROPSHEETPAGE page = LibraryPageLike(pages.front(), kFinishTemplate, "Prc_DocFinishingProc_T1")) {
      pages.push_back(page);
    } else {
      run.error = "the Finish page could not be made (no Prc_DocFinishingProc_T1 beside the plug-in's pages)";
    }
  }
  if (SUCCEEDED(run.init) && !pages.empty()) {
    const std::u16string caption = name + (document ? u" Printing Preferences" : u" Properties");
    PROPSHEETHEADERW psh{};
    psh.dwSize = sizeof(psh);
    psh.dwFlags = PSH_NOCONTEXTHELP | PSH_USECALLBACK;
    psh.pfnCallback = NoteSheetPages;
    psh.hwndParent = options.parent;
    psh.pszCaption = reinterpret_cast<LPCWSTR>(caption.c_str());
    psh.nPages = static_cast<UINT>(pages.size());
    psh.nStartPage = static_cast<UINT>(sheet.StartIndex());
    if (options.pageTemplates) {
      options.pageTemplates->clear();
      for (HPROPSHEETPAGE page : pages) options.pageTemplates->push_back(platform::modal::PageTemplateId(page));
    }
    psh.phpage = pages.data();
    sheet.PagesHandedOver();
    t_running = &run;
    run.answer = PropertySheetW(&psh);
    t_running = nullptr;
    if (run.answer < 0) run.error = "the sheet could not be shown (error " + std::to_string(GetLastError()) + ")";
  } else if (FAILED(run.init)) {
    run.error = "the plug-in's sheet start failed";
  } else {
    run.error = "the plug-in added no pages";
  }

  SETRESULT_INFO result{};
  result.cbSize = sizeof(result);
  result.hSetResult = sheet.handle();
  result.Result = run.answer > 0 ? CPSUI_OK : CPSUI_CANCEL;
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  run.setResult = sheetCall(&info, reinterpret_cast<LPARAM>(&result));
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  run.destroy = sheetCall(&info, 0);
  run.calls = sheet.calls();
  EndSheet();
  return run;
}

HRESULT UiHost::PrinterEvent(const std::u16string& printerName, INT event, DWORD flags) {
  IPrintOemUI2* plugin = CreatePlugin();
  if (!plugin) return E_FAIL;
  std::u16string name = printerName;
  HRESULT hr = plugin->PrinterEvent(reinterpret_cast<PWSTR>(name.data()), event, flags, 0);
  plugin->Release();
  return hr;
}

HRESULT UiHost::DriverEvent(DWORD event, DWORD level, LPBYTE driverInfo) {
  IPrintOemUI2* plugin = CreatePlugin();
  if (!plugin) return E_FAIL;
  HRESULT hr = plugin->DriverEvent(event, level, driverInfo, 0);
  plugin->Release();
  return hr;
}

HRESULT UiHost::UpgradePrinter(DWORD level, LPBYTE upgradeInfo) {
  IPrintOemUI2* plugin = CreatePlugin();
  if (!plugin) return E_FAIL;
  HRESULT hr = plugin->UpgradePrinter(level, upgradeInfo);
  plugin->Release();
  return hr;
}

HRESULT UiHost::QueryColorProfile(HANDLE printer, UiDevmode* dm, ULONG queryMode, void* profile, ULONG* size,
                                  FLONG* flags) {
  IPrintOemUI2* plugin = CreatePlugin();
  if (!plugin) return E_FAIL;
  OEMUIOBJ uiObject{sizeof(OEMUIOBJ), nullptr};
  HRESULT hr = plugin->QueryColorProfile(printer, &uiObject, dm ? dm->Public() : nullptr, dm ? dm->OemPart() : nullptr,
                                         queryMode, profile, size, flags);
  plugin->Release();
  return hr;
}

}  // namespace tn47host
