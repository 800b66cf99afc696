// Reading and storing a printer's document settings through the UI plug-in.
#include "settings_devmode.h"

#include <platform/strings.h>

#include <algorithm>

#include "console.h"
#include "driver_tables.h"
#include "error_words.h"
#include "setting_rules.h"

namespace tn47host {

// Builds a printer's document settings by merging the stored DEVMODE over the plug-in's default,
// and stores changed ones through the same merge. StoreSettings calls CurrentSettings to learn
// what is stored now, checks the changed values against it, brings the derived fields into line
// and writes last, so a failure at an earlier step leaves the store as it was. UserSettingsSession
// joins the printer handle, the plug-in and the settings read through them for its callers.
bool CurrentSettings(UiHost& host, HANDLE printer, const std::u16string& name, bool allUsers, UiDevmode* out) {
  if (FAILED(host.Default(printer, name, out))) return false;
  // The default has to be read first: its OEM size is what the stored DEVMODE is asked for, and it
  // is the base of the merge.
  const DWORD oemSize = out->OemSize();
  UiDevmode stored = allUsers ? UiDevmode{} : StoredDevmode(printer, 9, oemSize);
  if (stored.bytes.empty()) stored = StoredDevmode(printer, 8, oemSize);
  if (stored.bytes.empty()) return true;
  return SUCCEEDED(host.Convert(OEMDM_MERGE, printer, stored, out));
}

UserSettingsSession::~UserSettingsSession() {
  if (printer_) ClosePrinter(printer_);
}

bool UserSettingsSession::Open(const char* command, const std::u16string& driverFolder,
                               const std::u16string& printerName, PRINTER_DEFAULTSW* defaults) {
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(driverFolder.c_str()));
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(printerName.c_str()), &printer_, defaults)) {
    // Keeps the destructor from closing a handle that was never opened; when a later step fails,
    // the open handle stays here and the destructor closes it.
    printer_ = nullptr;
    Err() << "tn47host " << command << ": " << CannotOpenPrinter(platform::WideToUtf8(printerName), GetLastError())
          << "\n";
    return false;
  }
  if (!host_.Load(driverFolder)) {
    Err() << "tn47host " << command << ": " << host_.error() << "\n";
    return false;
  }
  if (!CurrentSettings(host_, printer_, printerName, false, &settings_)) {
    Err() << "tn47host " << command << ": the UI plug-in gave no settings\n";
    return false;
  }
  return true;
}

bool StoreSettings(UiHost& host, HANDLE printer, const std::u16string& name, UiDevmode& changed, bool allUsers,
                   UiDevmode* stored, std::string* error, SettingRefusal* refusal) {
  // Every value that differs from what is stored now passes the model's rules first: a refused one stores
  // nothing, whichever path brought it.
  {
    UiDevmode before;
    // The size test comes before Oemdev() is read as a whole OEMDEV below.
    if (!CurrentSettings(host, printer, name, allUsers, &before) || before.OemSize() < sizeof(OEMDEV)) {
      *error = "the plug-in gave no settings";
      return false;
    }
    DriverTables tables;
    std::string loadError;
    const DeviceDescription* desc = tables.Load(host.folder(), &loadError) ? tables.description() : nullptr;
    const std::vector<std::string> keys = DifferingSettingKeys(*before.Oemdev(), *changed.Oemdev());
    SettingRefusal why;
    if (!CheckSettingRules(
            desc, *changed.Oemdev(),
            [&keys](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }, &why)) {
      *error = why.Text() + "; nothing stored";
      if (refusal) *refusal = why;
      return false;
    }
  }
  // The caller changed OEMDEV fields in place, so the checksum is computed afresh before the
  // plug-in is given the data to merge.
  changed.Oemdev()->dwChecksum = CalcOEMDEVChecksum(changed.Oemdev());
  if (!host.UpdatePublicFields(changed.Public(), changed.Oemdev(), name)) {
    *error = host.error();
    return false;
  }
  UiDevmode merged;
  if (FAILED(host.Default(printer, name, &merged)) || FAILED(host.Convert(OEMDM_MERGE, printer, changed, &merged))) {
    *error = "the plug-in refused the settings";
    return false;
  }
  // Cleared in the merged copy, since that is what gets written: one user's authentication fields
  // must not become the default of all.
  if (allUsers) ClearAuthenticationFields(merged.Oemdev());
  // Serves both levels: PRINTER_INFO_8W and PRINTER_INFO_9W each hold just the DEVMODE pointer. It
  // points into merged, which may be moved away only after SetPrinterW.
  PRINTER_INFO_9W info{merged.Public()};
  if (!SetPrinterW(printer, allUsers ? 8 : 9, reinterpret_cast<LPBYTE>(&info), 0)) {
    *error = "cannot store the settings: " + tn47host::ErrorWords(GetLastError());
    return false;
  }
  if (stored) *stored = std::move(merged);
  return true;
}

}  // namespace tn47host
