// tn47host settings show | set KEY=VALUE... [--all-users] [--printer NAME]: the printer's DEVMODE for the
// calling user (or, with --all-users, the printer's default for every user), taken through the UI
// plug-in as the host driver takes it: the plug-in's default, the stored DEVMODE merged over it, the
// changed fields merged again, and the result stored back.
#include <platform/store_control.h>
#include <platform/win32.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "driver_tables.h"
#include "error_words.h"
#include "oemdev_dump.h"
#include "oemdev_layout.h"
#include "setting_rules.h"
#include "settings_devmode.h"
#include "settings_dispatch.h"
#include "ui_host.h"

namespace {

using tn47host::CurrentSettings;
using tn47host::UiDevmode;
using tn47host::UiHost;

std::u16string Wide(const std::string& s) {
  std::u16string out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
  out.resize(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), reinterpret_cast<LPWSTR>(out.data()), n);
  return out;
}

std::string Narrow(const WCHAR* s, size_t max) {
  const size_t len = wcsnlen(s, max);
  std::string out(len * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(len), out.data(), static_cast<int>(out.size()),
                                    nullptr, nullptr);
  out.resize(static_cast<size_t>(n > 0 ? n : 0));
  return out;
}

struct Options {
  std::string driverDir;
  std::u16string printer = u"TN47-2";
  bool allUsers = false;
  std::vector<std::pair<std::string, std::string>> changes;
};

// args begin with the action's name.
bool ParseOptions(std::vector<std::string> args, bool allowChanges, Options* o, const char* verb) {
  if (!args.empty()) args.erase(args.begin());
  o->driverDir = tn47host::TakeDriverDir(args);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--printer" && i + 1 < args.size()) {
      o->printer = Wide(args[++i]);
    } else if (a == "--all-users") {
      o->allUsers = true;
    } else if (allowChanges && a.find('=') != std::string::npos && a[0] != '-') {
      const size_t eq = a.find('=');
      o->changes.emplace_back(a.substr(0, eq), a.substr(eq + 1));
    } else {
      tn47host::Err() << "tn47host settings " << verb << ": unexpected argument \"" << a << "\"\n";
      return false;
    }
  }
  return true;
}

void PrintPublic(std::ostream& out, const DEVMODEW* d) {
  out << "[DEVMODE]\n"
      << "dmDeviceName = " << Narrow(d->dmDeviceName, CCHDEVICENAME) << "\n"
      << "dmFields = 0x" << std::hex << d->dmFields << std::dec << "\n"
      << "dmOrientation = " << d->dmOrientation << "\n"
      << "dmPaperSize = " << d->dmPaperSize << "\n"
      << "dmPaperLength = " << d->dmPaperLength << "\n"
      << "dmPaperWidth = " << d->dmPaperWidth << "\n"
      << "dmScale = " << d->dmScale << "\n"
      << "dmCopies = " << d->dmCopies << "\n"
      << "dmDefaultSource = " << d->dmDefaultSource << "\n"
      << "dmPrintQuality = " << d->dmPrintQuality << "\n"
      << "dmColor = " << d->dmColor << "\n"
      << "dmDuplex = " << d->dmDuplex << "\n"
      << "dmYResolution = " << d->dmYResolution << "\n"
      << "dmCollate = " << d->dmCollate << "\n"
      << "dmFormName = " << Narrow(d->dmFormName, CCHFORMNAME) << "\n"
      << "dmICMMethod = " << d->dmICMMethod << "\n"
      << "dmMediaType = " << d->dmMediaType << "\n";
}

// The part's fields by name, without the authentication fields.
void PrintOemdev(std::ostream& out, const OEMDEV& dev) {
  out << "[OEMDEV]\n";
  std::istringstream lines(DumpOEMDEV(dev));
  for (std::string line; std::getline(lines, line);) {
    const std::string field = line.substr(0, line.find(" = "));
    if (!tn47host::IsAuthenticationField(field)) out << line << "\n";
  }
}

struct Session {
  UiHost host;
  HANDLE printer = nullptr;
  ~Session() {
    if (printer) ClosePrinter(printer);
  }
};

bool OpenSession(const Options& o, DWORD access, Session* s, const char* verb) {
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(Wide(o.driverDir).c_str()));
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(o.printer.c_str()), &s->printer, &defaults)) {
    const DWORD e = GetLastError();
    s->printer = nullptr;
    tn47host::Err() << "tn47host settings " << verb << ": "
                    << tn47host::CannotOpenPrinter(platform::WideToUtf8(o.printer), e)
                    << (e == ERROR_ACCESS_DENIED ? " (the administer right is needed)" : "") << "\n";
    return false;
  }
  if (!s->host.Load(Wide(o.driverDir))) {
    tn47host::Err() << "tn47host settings " << verb << ": " << s->host.error() << "\n";
    return false;
  }
  return true;
}

int SettingsShow(const std::vector<std::string>& args) {
  Options o;
  if (!ParseOptions(args, false, &o, "show")) return 2;
  Session s;
  if (!OpenSession(o, PRINTER_ACCESS_USE, &s, "show")) return 1;
  UiDevmode dm;
  if (!CurrentSettings(s.host, s.printer, o.printer, o.allUsers, &dm)) {
    tn47host::Err() << "tn47host settings show: the plug-in gave no settings\n";
    return 1;
  }
  PrintPublic(tn47host::Out(), dm.Public());
  PrintOemdev(tn47host::Out(), *dm.Oemdev());
  return 0;
}

int SettingsSet(const std::vector<std::string>& args) {
  Options o;
  if (!ParseOptions(args, true, &o, "set")) return 2;
  if (o.changes.empty()) {
    tn47host::Err() << "usage: tn47host settings set KEY=VALUE... [--all-users] [--printer NAME]\n";
    return 2;
  }
  for (const auto& [key, value] : o.changes) {
    // Password and key fields hold the encrypted form the authentication dialogs write; a clear text typed
    // here would be stored unencrypted.
    if (tn47host::IsAuthenticationField(key) &&
        (key.find("Pass") != std::string::npos || key.find("Key") != std::string::npos)) {
      tn47host::Err() << "tn47host settings set: " << key << " holds an encrypted password: it cannot be set here\n";
      return 2;
    }
    if (o.allUsers && tn47host::IsAuthenticationField(key)) {
      tn47host::Err() << "tn47host settings set: " << key
                      << " is an authentication field: it is never stored for all users\n";
      return 2;
    }
  }
  // Every key and value is checked before the store is touched.
  {
    OEMDEV scratch{};
    for (const auto& [key, value] : o.changes) {
      tn47host::SettingRefusal refusal;
      if (!tn47host::AssignSetting(&scratch, key, value, &refusal)) {
        tn47host::Err() << "tn47host settings set: " << refusal.Text() << "; nothing stored\n";
        return 2;
      }
    }
  }
  Session s;
  if (!OpenSession(o, o.allUsers ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE, &s, "set")) return 1;
  // The description and the user-interface library are loaded before the store transaction begins: loading them
  // is most of a run, and every parallel run waits for the transaction (twenty runs each loading inside it waited
  // out the store's busy time-out).
  tn47host::DriverTables tables;
  std::string loadError;
  const bool tablesLoaded = tables.Load(Wide(o.driverDir), &loadError);
  if (tablesLoaded) tables.description();  // built now, outside the transaction
  s.host.UiLibrary();                      // kept loaded for the store step below
  // Reading, changing and storing are one store transaction: a parallel `set` waits for this one and then
  // changes what this one stored, so no change is lost.
  tn47host::StoreBatch batch;
  if (!batch.open()) {
    tn47host::Err() << "tn47host settings set: the store " << PlatformStorePath()
                    << " cannot be opened: " << tn47host::ErrorWords(GetLastError()) << "\n";
    return 1;
  }
  UiDevmode current;
  if (!CurrentSettings(s.host, s.printer, o.printer, o.allUsers, &current)) {
    tn47host::Err() << "tn47host settings set: the plug-in gave no settings\n";
    return 1;
  }
  UiDevmode changed = current;
  for (const auto& [key, value] : o.changes) {
    tn47host::SettingRefusal unused;
    tn47host::AssignSetting(changed.Oemdev(), key, value, &unused);  // checked above
  }
  if (tablesLoaded)
    tn47host::CompleteSettings(tables.description(), changed.Oemdev(), [&o](const std::string& key) {
      for (const auto& change : o.changes)
        if (change.first == key) return true;
      return false;
    });
  const OEMDEV asked = *changed.Oemdev();
  UiDevmode merged;
  std::string error;
  tn47host::SettingRefusal refusal;
  if (!tn47host::StoreSettings(s.host, s.printer, o.printer, changed, o.allUsers, &merged, &error, &refusal)) {
    tn47host::Err() << "tn47host settings set: " << error << "\n";
    return refusal.key.empty() ? 1 : 2;
  }
  if (!batch.Commit()) {
    tn47host::Err() << "tn47host settings set: cannot store the settings in " << PlatformStorePath() << ": "
                    << tn47host::ErrorWords(GetLastError()) << "; nothing changed\n";
    return 1;
  }
  // Report the values as stored: a value the plug-in's merge changed is reported as changed, never as given.
  for (const auto& [key, value] : o.changes) {
    if (tn47host::IsAuthenticationField(key)) continue;  // never shown
    int row = 0;
    const OemdevField* f = tn47host::FindSettingField(key, &row);
    if (!f) continue;
    const std::string want = tn47host::SettingText(asked, *f, row);
    const std::string got = tn47host::SettingText(*merged.Oemdev(), *f, row);
    if (want != got) {
      tn47host::Out() << tn47host::SettingChange{key, want, got}.Text() << "\n";
      continue;
    }
    std::istringstream lines(DumpOEMDEV(*merged.Oemdev()));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(key + " = ", 0) == 0) tn47host::Out() << line << "\n";
  }
  return 0;
}

// The user's default back to the printer's: the user-interface library's document reset (the installation
// preset "EasySetFirstOEMDev" wins when the printer holds one), stored as the user's DEVMODE.
int SettingsReset(const std::vector<std::string>& args) {
  Options o;
  if (!ParseOptions(args, false, &o, "reset")) return 2;
  if (o.allUsers) {
    tn47host::Err() << "tn47host settings reset: resets the user's default only\n";
    return 2;
  }
  Session s;
  if (!OpenSession(o, PRINTER_ACCESS_USE, &s, "reset")) return 1;
  using ResetFn = int(WINAPI*)(DEVMODEW*, OEMDEV*, const void*, LPCWSTR);
  HMODULE library = s.host.UiLibrary();
  auto reset = library
                   ? reinterpret_cast<ResetFn>(reinterpret_cast<void*>(GetProcAddress(library, "Prc_ResetDocDMode")))
                   : nullptr;
  if (!reset) {
    tn47host::Err() << "tn47host settings reset: cannot use TRAXQELU.DLL's Prc_ResetDocDMode\n";
    return 1;
  }
  tn47host::StoreBatch batch;
  if (!batch.open()) {
    tn47host::Err() << "tn47host settings reset: the store " << PlatformStorePath()
                    << " cannot be opened: " << tn47host::ErrorWords(GetLastError()) << "\n";
    return 1;
  }
  UiDevmode fresh;
  if (FAILED(s.host.Default(s.printer, o.printer, &fresh)) || fresh.OemSize() < sizeof(OEMDEV)) {
    tn47host::Err() << "tn47host settings reset: the plug-in gave no settings\n";
    return 1;
  }
  reset(fresh.Public(), fresh.Oemdev(), nullptr, reinterpret_cast<LPCWSTR>(o.printer.c_str()));
  UiDevmode merged;
  std::string error;
  if (!tn47host::StoreSettings(s.host, s.printer, o.printer, fresh, false, &merged, &error)) {
    tn47host::Err() << "tn47host settings reset: " << error << "\n";
    return 1;
  }
  if (!batch.Commit()) {
    tn47host::Err() << "tn47host settings reset: cannot store the settings in " << PlatformStorePath() << ": "
                    << tn47host::ErrorWords(GetLastError()) << "; nothing changed\n";
    return 1;
  }
  tn47host::Out() << "reset the settings of \"" << Narrow(reinterpret_cast<const WCHAR*>(o.printer.c_str()), 256)
                  << "\" to the printer's defaults\n";
  return 0;
}

}  // namespace

TN47HOST_SETTINGS_ACTION(reset, "reset", "[--printer NAME]", "stores the printer's defaults as the user's settings",
                         SettingsReset);
TN47HOST_SETTINGS_ACTION(show, "show", "[--all-users] [--printer NAME]",
                         "prints the printer's settings (DEVMODE and OEMDEV fields) for the user, or for all users",
                         SettingsShow);
TN47HOST_SETTINGS_ACTION(set, "set", "KEY=VALUE... [--all-users] [--printer NAME]",
                         "changes OEMDEV fields and stores them as the user's (or every user's) default", SettingsSet);
