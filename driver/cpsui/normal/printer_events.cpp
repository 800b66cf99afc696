// Printer and driver events of the UI plug-in and the first-time initialisation of a printer.
#include "printer_events.h"

#include <cstring>
#include <vector>

#include "devmode_conversion.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "ui_library_binding.h"
#include "uiplugin_module.h"
#include "user_auth_store.h"

namespace {

// Answers the spooler's printer and driver events and brings a new printer to its first working
// state. An initialize event resets two switches, then InitializePrinterOnce gathers user settings
// and the device's answer in private copies and writes the results as printer data, and last the
// InitializeData flag is set. The driver events add and remove the package's print processor, and
// further functions supply the default DEVMODE, the printer's OEMDEV and the colour profile name.
// The functions share no state of their own: they open printers by name or take a handle, and load
// the user-interface library for as long as they need it.
constexpr int kOsWindows2000 = 1;  // GetOsVersionKind: 0 NT 4.0, 1 5.0, 2 5.1, 3 5.2, 4 5.3 and later
constexpr int kOsVista = 4;

HANDLE OpenByName(LPCWSTR name, DWORD access) {
  // OpenPrinterW takes a null name as the local print server, so a missing name is turned away
  // here. A handle returned from this function is the caller's to close.
  if (!name || !name[0]) return nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, access};
  HANDLE h = nullptr;
  return OpenPrinterW(const_cast<LPWSTR>(name), &h, &d) ? h : nullptr;
}

std::vector<uint8_t> ReadPrinterLevel(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  // This call is expected to fail; it is made for the byte count it leaves in needed.
  GetPrinterW(printer, level, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<uint8_t> buffer(needed);
  if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) return {};
  // The strings and the DEVMODE of the record lie in this same buffer behind the structure, so
  // pointers taken from it hold just as long as the vector. Failure is an empty vector.
  return buffer;
}

void WriteDword(HANDLE printer, LPCWSTR name, DWORD value) {
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof(value));
}

// HF_PsCompatible and HF_ImageMode back to 0.
void ResetPrinterSwitches(HANDLE printer) {
  WriteDword(printer, WSTR("HF_PsCompatible"), 0);
  WriteDword(printer, WSTR("HF_ImageMode"), 0);
}

// PRINTER_INFO_2 with the package's print processor, stored at level 2.
BOOL SetPrintProcessor(HANDLE printer) {
  std::vector<uint8_t> info = ReadPrinterLevel(printer, 2);
  if (info.empty()) return FALSE;
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  WCHAR processor[] = WSTR("TRAXQELP");
  p2->pPrintProcessor = processor;
  // The record goes back as it was read except for the processor name, which points at the local
  // array and so must be stored before this function returns.
  return SetPrinterW(printer, 2, info.data(), 0);
}

// The printer data "Host" names the computer on the jobs' separator pages and in their PJL. The printer sheet
// keeps it as it finds it and nothing else sets it, so a printer would print with an empty host name: unless the
// printer has a non-empty one already, it gets the computer's name (at most 15 characters, within the value's
// 34 bytes, written at that size as the printer sheet writes it).
void StoreHostNameWhenNone(HANDLE printer) {
  WCHAR host[17] = {};
  DWORD type = 0, needed = 0;
  const DWORD read =
      GetPrinterDataW(printer, WSTR("Host"), &type, reinterpret_cast<LPBYTE>(host), sizeof(host), &needed);
  // ERROR_MORE_DATA means a name too long for 34 bytes is stored; it counts as present and is
  // kept.
  if (read == ERROR_MORE_DATA || (read == ERROR_SUCCESS && host[0])) return;
  WCHAR name[17] = {};
  // The size counts the terminator, so 16 admits a name of 15 characters.
  DWORD size = 16;
  if (!GetComputerNameW(name, &size) || !name[0]) return;
  // The whole zero-filled array is written: for a name of 3 characters that is 3 units and 14 zero
  // units, 34 bytes.
  SetPrinterDataW(printer, WSTR("Host"), REG_SZ, reinterpret_cast<LPBYTE>(name), sizeof(name));
}

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  // Null when the module lacks the export, so callers test the result before calling it. The
  // pointer is valid while the module stays loaded.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The cache refresh of the systems before Windows Vista: the switches are reset as the spooler itself.
HRESULT RefreshCache(LPCWSTR printerName) {
  WCHAR path[MAX_PATH];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  // "\spoolss.dll" takes 12 characters and the terminator one more. With MAX_PATH 260 a directory
  // of 246 characters still fits (246 + 13 = 259), and from 247 on it is refused.
  if (n == 0 || n >= MAX_PATH - 13) return E_FAIL;
  StringCchCatW(path, MAX_PATH, WSTR("\\spoolss.dll"));
  HMODULE spoolss = LoadLibraryW(path);
  if (!spoolss) return E_FAIL;
  using RevertFn = HANDLE(WINAPI*)();
  using ImpersonateFn = BOOL(WINAPI*)(HANDLE);
  auto revert = Export<RevertFn>(spoolss, "RevertToPrinterSelf");
  auto impersonate = Export<ImpersonateFn>(spoolss, "ImpersonatePrinterClient");
  // Both functions are needed before the first is called: after a revert without the second, the
  // thread could not go back to the client's identity.
  if (!revert || !impersonate) {
    FreeLibrary(spoolss);
    return E_FAIL;
  }
  // The token stands for the client being served; it is kept to restore that identity below.
  HANDLE token = revert();
  // As the spooler's own identity the printer is opened with full access: a handle of use rights could
  // not write the switches.
  HANDLE printer = OpenByName(printerName, PRINTER_ALL_ACCESS);
  if (printer) {
    ResetPrinterSwitches(printer);
    ClosePrinter(printer);
  }
  // Done whether or not the printer opened, and before FreeLibrary, because the function lives in
  // that library.
  if (token) impersonate(token);
  FreeLibrary(spoolss);
  // The handle is already closed and serves here just as the sign that the printer could be
  // opened.
  return printer ? S_OK : E_NOTIMPL;
}

}  // namespace

// ---- First-time initialisation ----

int GetInitializeDataFlag(HANDLE printer) {
  DWORD type = 0, value = 0, needed = 0;
  DWORD err =
      GetPrinterDataW(printer, WSTR("InitializeData"), &type, reinterpret_cast<LPBYTE>(&value), sizeof(value), &needed);
  // A printer without the value gets it as 0 and is read again, so it reports 0 only if the value
  // could really be stored.
  if (err == ERROR_FILE_NOT_FOUND) {
    WriteDword(printer, WSTR("InitializeData"), 0);
    value = 0;
    err = GetPrinterDataW(printer, WSTR("InitializeData"), &type, reinterpret_cast<LPBYTE>(&value), sizeof(value),
                          &needed);
  }
  // The function uses up the handle it was given: the caller must not use or close it afterwards.
  ClosePrinter(printer);
  // 0 means still to be initialised. A read error gives 1 like a set flag, so a printer whose data
  // cannot be read is not taken for a new one.
  return (err == ERROR_SUCCESS && value == 0) ? 0 : 1;
}

// Opens the printer itself with full access, since it has a name and no handle; 1 only when the
// value was stored.
int SetInitializeDataFlag(LPCWSTR printerName) {
  HANDLE h = OpenByName(printerName, PRINTER_ALL_ACCESS);
  if (!h) return 0;
  DWORD one = 1;
  DWORD err = SetPrinterDataW(h, WSTR("InitializeData"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof(one));
  ClosePrinter(h);
  return err == ERROR_SUCCESS ? 1 : 0;
}

void QueryDeviceAtInitialize(HANDLE printer, LPCWSTR printerName, OEMDEV* oemdev, DevOption* devOption) {
  // Without AutoAcquisition the device is not asked and the record stays as the caller filled it.
  if (!devOption || !devOption->AutoAcquisition) return;
  HMODULE library = LoadUiLibrary();
  if (!library) return;
  BindUiLibraryExports(library);
  const UiLibraryExports& ui = UiLibrary();
  if (ui.NVXCom_Create && ui.NVXCom_Delete && ui.Bidi_PrnterEvent_Initialize) {
    NVXCom* com = ui.NVXCom_Create();
    // The device works on a copy: a device that does not answer leaves the record unchanged.
    DevOption asked = *devOption;
    // 0 is the answer that lets the copy replace the caller's record.
    if (ui.Bidi_PrnterEvent_Initialize(printer, printerName, com, oemdev, &asked) == 0) {
      *devOption = asked;
      // The record is stored through a handle of its own with administer access. If that cannot be
      // opened, the caller still has the new values in devOption, and InitializePrinterOnce writes
      // them again through its own handle.
      if (HANDLE admin = OpenByName(printerName, PRINTER_ACCESS_ADMINISTER)) {
        WriteDevOptionData(admin, WSTR("DevOption"), devOption);
        ClosePrinter(admin);
      }
    }
    // Must precede FreeLibrary, because the delete function is in the library.
    ui.NVXCom_Delete(com);
  }
  FreeLibrary(library);
}

// Sets up a printer from the defaults, the user's settings and the device's answer. It reports
// nothing back: a printer that cannot be opened or a failed allocation ends it early, and the
// later steps run even if the device did not answer.
void InitializePrinterOnce(LPCWSTR printerName) {
  HANDLE printer = OpenByName(printerName, PRINTER_ALL_ACCESS);
  if (!printer) return;
  // Fresh copies of the description's defaults: the installing user's credentials and this device's answer
  // stay with this printer and never reach the process-wide defaults.
  auto* oemdev = static_cast<OEMDEV*>(HeapAlloc(GetProcessHeap(), 0, sizeof(OEMDEV)));
  if (!oemdev) {
    ClosePrinter(printer);
    return;
  }
  std::memcpy(oemdev, &DefaultOEMDEV(), sizeof(OEMDEV));
  DevOption dev = DefaultDevOption();

  // Comes before the device query, which is passed this same OEMDEV.
  LoadUserAuthSettings(printer, oemdev);
  QueryDeviceAtInitialize(printer, printerName, oemdev, &dev);

  if (HMODULE library = LoadUiLibrary()) {
    using ByNameFn = int(WINAPI*)(LPCWSTR);
    using ByHandleFn = void(WINAPI*)(HANDLE);
    // Each export is looked up by itself, so a library without one of them still runs the others.
    if (auto f = Export<ByNameFn>(library, "Prc_RegDefWMarkW")) f(printerName);
    if (auto f = Export<ByNameFn>(library, "SetEasySetPreset")) f(printerName);
    if (auto f = Export<ByHandleFn>(library, "SetUIAesKeyInfo")) f(printer);
    FreeLibrary(library);
  }

  // Computed after the query, so that it follows the options the device reported.
  WriteLDCol(printer, ComputeLDCol(UiDesc(), DeviceOptionList(), nullptr, &dev));
  StoreHostNameWhenNone(printer);
  const WCHAR driver[] = WSTR("TRAXU8AY.dll");
  // sizeof includes the terminator, as a REG_SZ value needs: 12 characters and a zero unit, 26
  // bytes.
  SetPrinterDataW(printer, WSTR("SPLUserModePrinterDriver"), REG_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(driver)), sizeof(driver));
  WriteDevOptionData(printer, WSTR("DevOption"), &dev);
  if (GetOsVersionKind() >= kOsWindows2000) SetPrintProcessor(printer);
  ClosePrinter(printer);

  // The block holds the user's loaded authentication settings. SecureZeroMemory is used because a
  // plain memset just before a free may be optimised away.
  SecureZeroMemory(oemdev, sizeof(OEMDEV));
  HeapFree(GetProcessHeap(), 0, oemdev);
}

// Gives the printer a default DEVMODE if it has none. 1 means that one is there, found or newly
// stored; 0 means that a step failed.
int InstallDefaultDevmode(HANDLE printer) {
  if (!printer) return 0;
  const int kind = GetOsVersionKind();
  // Kind 0, NT 4.0, goes through the full level 2 record; the other kinds use level 8, which
  // carries nothing but the printer's global default DEVMODE.
  const DWORD level = (kind >= 0 && kind < kOsWindows2000) ? 2 : 8;
  std::vector<uint8_t> info = ReadPrinterLevel(printer, level);
  if (info.empty()) return 0;
  DEVMODEW* current = level == 2 ? reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode
                                 : reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
  // An existing default is left alone, so settings already made for the printer survive.
  if (current) return 1;
  // Mode 0 asks for the size alone, which covers the public DEVMODE and the driver's private data
  // behind it.
  const LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  if (size <= 0) return 0;
  std::vector<uint8_t> dm(static_cast<size_t>(size));
  auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
  if (DocumentPropertiesW(nullptr, printer, nullptr, devmode, nullptr, DM_OUT_BUFFER) != IDOK) return 0;
  BOOL stored = FALSE;
  if (level == 2) {
    // Level 2 replaces the whole record, so the one just read is sent back with this single
    // pointer changed.
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = devmode;
    stored = SetPrinterW(printer, 2, info.data(), 0);
  } else {
    PRINTER_INFO_8W p8{devmode};
    stored = SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&p8), 0);
  }
  return stored ? 1 : 0;
}

int CopyPrinterOEMDEV(HANDLE printer, OEMDEV* out) {
  if (!printer || !out) return 0;
  std::vector<uint8_t> info = ReadPrinterLevel(printer, 2);
  if (info.empty()) return 0;
  DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  // dm points into info, which therefore has to live until the copy below is done.
  if (!dm) return 0;
  HMODULE library = LoadUiLibrary();
  if (!library) return 0;
  using FindFn = OEMDEV*(WINAPI*)(DEVMODEW*);
  int copied = 0;
  if (auto find = Export<FindFn>(library, "FindOEMDevPtr")) {
    if (OEMDEV* part = find(dm)) {
      // The caller gets a full copy, so out stays valid after the buffer and the library are gone.
      // When nothing is found, out is left untouched and 0 is returned.
      std::memcpy(out, part, sizeof(OEMDEV));
      copied = 1;
    }
  }
  FreeLibrary(library);
  return copied;
}

int GetPrinterNameLevel1(HANDLE printer, WCHAR* buffer) {
  if (!buffer) return 0;
  // Emptied before the other checks, so every later failure leaves a valid empty string. The
  // buffer must hold MAX_PATH characters.
  buffer[0] = 0;
  if (!printer) return 0;
  std::vector<uint8_t> info = ReadPrinterLevel(printer, 1);
  if (info.empty()) return 0;
  const auto* p1 = reinterpret_cast<const PRINTER_INFO_1W*>(info.data());
  if (!p1->pName) return 0;
  StringCchCopyW(buffer, MAX_PATH, p1->pName);
  return 1;
}

// ---- Events ----

HRESULT PrinterEvent(PWSTR printerName, INT event, DWORD, LPARAM) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
    case PRINTER_EVENT_INITIALIZE: {
      HANDLE printer = OpenByName(printerName, PRINTER_ALL_ACCESS);
      if (!printer) return E_NOTIMPL;
      // For an added connection this is the whole job; an initialize event goes on to the full
      // set-up.
      ResetPrinterSwitches(printer);
      if (event == PRINTER_EVENT_INITIALIZE) {
        InitializePrinterOnce(printerName);
        // Set after the set-up has run, so that the flag does not read 1 while it is still going
        // on.
        SetInitializeDataFlag(printerName);
      }
      ClosePrinter(printer);
      return S_OK;
    }
    case PRINTER_EVENT_DELETE_CONNECTION:
    case PRINTER_EVENT_DELETE:
      return S_OK;
    case PRINTER_EVENT_CACHE_REFRESH: {
      const int kind = GetOsVersionKind();
      // Kinds 1 to 3, Windows 2000 up to the 5.2 systems, go on to RefreshCache; NT 4.0 and Vista
      // or later are answered as not handled.
      if (kind == 0 || kind >= kOsVista) return E_NOTIMPL;
      return RefreshCache(printerName);
    }
    default:
      return E_NOTIMPL;
  }
}

HRESULT DriverEvent(DWORD event, DWORD, LPBYTE, LPARAM) {
  if (event != DRIVER_EVENT_DELETE || GetOsVersionKind() < kOsWindows2000) return E_NOTIMPL;
  // 520 bytes are 260 wide characters, the same room as path has.
  BYTE dir[520] = {};
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryW(nullptr, nullptr, 1, dir, sizeof(dir), &needed)) return E_NOTIMPL;
  WCHAR path[MAX_PATH];
  // The path is put together before anything is deleted, so a directory too long for it leaves the
  // processor installed.
  if (FAILED(StringCchCopyW(path, MAX_PATH, reinterpret_cast<LPCWSTR>(dir))) ||
      FAILED(StringCchCatW(path, MAX_PATH, WSTR("\\"))) ||
      FAILED(StringCchCatW(path, MAX_PATH, UIPLUGIN_PRINT_PROCESSOR_FILE)))
    return E_NOTIMPL;
  // The file goes only with the processor: a processor that a printer still uses keeps its file.
  if (!DeletePrintProcessorW(nullptr, nullptr, UIPLUGIN_PRINT_PROCESSOR)) return E_NOTIMPL;
  // S_OK means that both are gone; if only the file remains, the processor has already been
  // removed from the spooler.
  return DeleteFileW(path) ? S_OK : E_NOTIMPL;
}

HRESULT UpgradePrinter(DWORD level, PBYTE upgradeInfo) {
  // Only the level 2 record is read, since pPrinterName is taken from that layout.
  if (GetOsVersionKind() < kOsWindows2000 || level != 2 || !upgradeInfo) return E_NOTIMPL;
  auto* info = reinterpret_cast<DRIVER_UPGRADE_INFO_2*>(upgradeInfo);
  HANDLE printer = OpenByName(info->pPrinterName, PRINTER_ALL_ACCESS);
  if (!printer) return E_NOTIMPL;
  // An upgraded printer is pointed at the package's print processor; its other level 2 settings go
  // back as they were read.
  BOOL stored = SetPrintProcessor(printer);
  ClosePrinter(printer);
  return stored ? S_OK : E_NOTIMPL;
}

HRESULT QueryColorProfile(HANDLE, POEMUIOBJ, PDEVMODEW, PVOID, ULONG queryMode, void* profileData, ULONG* profileSize,
                          FLONG* profileFlags) {
  // The file name needs 26 bytes, 12 characters and the terminator at 2 bytes each; the answer is
  // 28, so the last 2 stay zero from the memset.
  constexpr ULONG kProfileBytes = 28;
  if (queryMode != QCP_DEVICEPROFILE) return E_FAIL;
  if (!profileSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  if (profileData && *profileSize >= kProfileBytes) {
    std::memset(profileData, 0, kProfileBytes);
    const WCHAR name[] = WSTR("TRAXQEL_.ICM");
    std::memcpy(profileData, name, sizeof(name));
    *profileSize = kProfileBytes;
    // Tells the caller that the buffer holds the name of a profile file and not the profile's own
    // data.
    if (profileFlags) *profileFlags = QCP_PROFILEDISK;
    return S_OK;
  }
  *profileSize = kProfileBytes;
  // Reached with no buffer or one under 28 bytes: the caller learns the size and can call again.
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return E_FAIL;
}
