// The user-interface side of the host PostScript driver: loads TRAXQELC from the driver folder, creates
// its IPrintOemUI2 object through DllGetClassObject and the class factory, publishes the host's
// IPrintOemDriverUI (recording DrvUpdateUISetting), asks for DEVMODE sizes, defaults, conversions and
// merges over whole DEVMODE buffers, asks DeviceCapabilities questions and runs CommonUIProp over the
// host's own option items.
#pragma once

#include <platform/win32.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "oemdev.h"
#include "ui_sheets.h"

namespace tn47host {

// The host's own private DEVMODE part: its size word lies at offset 114 of the part.
inline constexpr WORD kUiHostPrivateSize = 128;

// A whole DEVMODE as the host keeps it: public part, the host's part, the plug-in's part.
struct UiDevmode {
  std::vector<BYTE> bytes;
  DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  const DEVMODEW* Public() const { return reinterpret_cast<const DEVMODEW*>(bytes.data()); }
  BYTE* HostPart() { return bytes.data() + sizeof(DEVMODEW); }
  // The plug-in's part (OEMDEV) and its size.
  BYTE* OemPart() { return bytes.data() + sizeof(DEVMODEW) + kUiHostPrivateSize; }
  const BYTE* OemPart() const { return bytes.data() + sizeof(DEVMODEW) + kUiHostPrivateSize; }
  DWORD OemSize() const {
    const size_t head = sizeof(DEVMODEW) + kUiHostPrivateSize;
    return bytes.size() > head ? static_cast<DWORD>(bytes.size() - head) : 0;
  }
  OEMDEV* Oemdev() { return reinterpret_cast<OEMDEV*>(OemPart()); }
  const OEMDEV* Oemdev() const { return reinterpret_cast<const OEMDEV*>(OemPart()); }
};

// One DrvUpdateUISetting call the plug-in made.
struct UiSettingUpdate {
  void* item;
  DWORD previousSelection;
  DWORD mode;
  BYTE dmPubId;                 // the item's public id at the call (0 without an item)
  LONG sel;                     // the item's selection at the call
  DWORD flags = 0;              // the item's flags at the call
  const WCHAR* name = nullptr;  // the item's name at the call: a string, or a resource id in its low 16 bits
};

// The host's driver-services object handed to the plug-in.
class HostDriverUI : public IPrintOemDriverUI {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) override;
  HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, LPCSTR, LPCSTR) override;
  HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID pci, PVOID pOptItem, DWORD dwPreviousSelection,
                                               DWORD dwMode) override;
  std::vector<UiSettingUpdate> updates;
  LONG refs = 1;
};

// The host's option items of one sheet, with the block handed to CommonUIProp and the plug-in's items.
struct HostItemSet {
  std::vector<OPTITEM> hostItems;
  std::deque<std::u16string> names;  // storage of the string names (stable addresses)
  DWORD mode = 0;                    // the sheet CommonUIProp served
  OEMCUIPPARAM param{};
  OPTITEM* oemItems = nullptr;  // from the OEM heap, cOEMOptItems long
  HostItemSet() = default;
  HostItemSet(const HostItemSet&) = delete;
  HostItemSet& operator=(const HostItemSet&) = delete;
  ~HostItemSet();
  // The first host item with that public id, or null.
  OPTITEM* ItemByPubId(BYTE id);
  // The first host item with that name (a string) or resource id, or null.
  OPTITEM* ItemByName(const std::u16string& name);
  OPTITEM* ItemByResource(WORD id);
};

// The host's standard document items: the DEVMODE items with their public ids (1-17) and the items named by
// the host's string resources 459, 464 and 471.
void AddStandardDocItems(HostItemSet& set);
// The host's printer items: the installable options of level 2 named by text, and resource 407 at level 1.
void AddStandardPrinterItems(HostItemSet& set, const std::vector<std::u16string>& level2Names);

class UiHost {
 public:
  UiHost() = default;
  ~UiHost();
  UiHost(const UiHost&) = delete;
  UiHost& operator=(const UiHost&) = delete;

  // Loads driverFolder/TRAXQELC.DLL; false with a message in error().
  bool Load(const std::u16string& driverFolder);
  const std::string& error() const { return error_; }
  HMODULE module() const { return module_; }
  // The driver folder of the last Load.
  const std::u16string& folder() const { return folder_; }

  // A new plug-in object (one per request) with the host's driver interface published; null on failure.
  IPrintOemUI2* CreatePlugin();
  HostDriverUI& driverUI() { return driverUI_; }

  // The plug-in's part size (OEMDM_SIZE); 0 on failure.
  DWORD OemSize();
  // A zeroed DEVMODE of this host for the device name, the plug-in's part sized by OEMDM_SIZE.
  UiDevmode NewDevmode(const std::u16string& deviceName);
  // OEMDM_DEFAULT into a new DEVMODE (the public part filled by the host's own defaults first).
  HRESULT Default(HANDLE printer, const std::u16string& deviceName, UiDevmode* out);
  // OEMDM_CONVERT or OEMDM_MERGE of in over out (out keeps its public fields where in does not mark them).
  HRESULT Convert(DWORD mode, HANDLE printer, UiDevmode& in, UiDevmode* out);

  // The standard DEVMODE fields brought into line with a changed OEMDEV by the user-interface library
  // (TRAXQELU.DLL of the same folder, its Prc_UpdateCmnDModeArea), so that the plug-in's merge keeps the new
  // values and does not bring the old public ones back. False with a message in error() when the library or
  // its export is missing.
  bool UpdatePublicFields(DEVMODEW* dm, const OEMDEV* dev, const std::u16string& printerName);
  // TRAXQELU.DLL of the plug-in's folder, loaded on first use and kept; null when it cannot be loaded.
  HMODULE UiLibrary();

  // IPrintOemUI2::DeviceCapabilities; dm may be null.
  HRESULT DeviceCapabilities(HANDLE printer, const std::u16string& deviceName, WORD capability, void* output,
                             UiDevmode* dm, DWORD dwOld, DWORD* result);

  // CommonUIProp for a document (mode 1) or printer (mode 2) sheet over the set's items, as the host calls
  // it: first without items to learn the plug-in's item count, then with the items and the plug-in's
  // items allocated from the OEM heap. The plug-in object stays alive in the set's user data until the
  // host ends it with EndSheet.
  HRESULT CommonUIProp(DWORD mode, HANDLE printer, UiDevmode* dm, HostItemSet& set);
  // The host applying a sheet: calls the installed callback with APPLYNOW and the given user data.
  LONG ApplyNow(HostItemSet& set, ULONG_PTR userData);
  void EndSheet();

  // ---- Property sheets and events (ui_sheets.cpp) ----
  // Runs a document (OEMCUIP_DOCPROP, over dm) or printer (OEMCUIP_PRNPROP) sheet through the plug-in as the
  // host does; the user is played by the automation scripts installed for property sheets (none: Cancel).
  // The printer handle should have full access for a printer sheet.
  SheetRunResult RunSheet(DWORD mode, HANDLE printer, const std::u16string& printerName, UiDevmode* dm,
                          const SheetRunOptions& options = {});
  // The events the spooler passes to the plug-in.
  HRESULT PrinterEvent(const std::u16string& printerName, INT event, DWORD flags = 0);
  HRESULT DriverEvent(DWORD event, DWORD level = 2, LPBYTE driverInfo = nullptr);
  HRESULT UpgradePrinter(DWORD level, LPBYTE upgradeInfo);
  HRESULT QueryColorProfile(HANDLE printer, UiDevmode* dm, ULONG queryMode, void* profile, ULONG* size, FLONG* flags);
  // Lets DocumentPropertiesW answer through this host's plug-in (the host's default with the stored DEVMODE
  // and the input merged over it) until the host is destroyed or another host takes over.
  void InstallDocumentPropertiesHook();

 private:
  HMODULE module_ = nullptr;
  HMODULE uiLibrary_ = nullptr;
  std::u16string folder_;
  HostDriverUI driverUI_;
  IPrintOemUI2* sheetPlugin_ = nullptr;
  std::string error_;
};

// Fields of the plug-in's part that identify or authenticate a user: user and department names, account
// and expense codes and every password or key. They never go into an all-users default and are never
// shown.
bool IsAuthenticationField(const std::string& fieldName);
// Clears every authentication field of a part.
void ClearAuthenticationFields(OEMDEV* dev);

// The DEVMODE stored with the printer at level 8 (the printer's) or 9 (the user's), copied; empty when there
// is none or it is not of this host's layout with an OEM part of oemSize bytes.
UiDevmode StoredDevmode(HANDLE printer, DWORD level, DWORD oemSize);

// Takes the document-properties hook away when that host installed it.
void RemoveDocumentPropertiesHook(UiHost* host);

}  // namespace tn47host
