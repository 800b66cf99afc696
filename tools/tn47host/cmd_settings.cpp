// tn47host settings export FILE / settings import FILE: a printer's settings through a settings-transfer
// file (the sections and keys of the settings file schema).
//
// export writes the document settings of the user's DEVMODE (or the printer's defaults), the printer's
// device options, tray media, printer-wide switches, custom papers and stored device password.
// import reads such a file and stores what it holds back into the printer: the user's DEVMODE, and with
// full access to the printer its device options, custom papers and stored password.
// The user's ten per-page lists travel too. Forms and watermarks are written and read by the file format
// but their stores are not part of this tool yet.
#include <platform/win32.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "shared_utils.h"
#include "easyset_model.h"
#include "inter_sheet_lists.h"
#include "library_kind.h"
#include "oemdev.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "settings_schema.h"
#include "vdf_file.h"
#include "ui_host.h"

namespace {

std::u16string Wide(const std::string& s) { return platform::Utf8ToWide(s); }

bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string* value) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      *value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      *value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

// The model of the driver folder: its description (bound for the model traits of the file format) and
// its defaults, as the user-interface library builds them at load.
struct Model {
  DeviceDescription* desc = nullptr;
  ~Model() {
    SetLibraryDeviceDescription(nullptr);
    BindEasySetDeviceDescription(nullptr);
    FreeDefaultDevOption();
    FreeDeviceDescription(desc);
  }
  bool Load(const std::string& driverDir) {
    SetCommonLibraryKind(LibraryKind::Ui);
    std::u16string path = Wide((std::filesystem::path(driverDir) / "TRAXQELD.VDF").string());
    VdfFile* file = OpenVdfFile(path.c_str());
    if (!file) return false;
    desc = BuildDeviceDescription(file);
    if (desc) {
      BuildDefaultOEMDEV(file, desc, nullptr);
      BuildDefaultDevOption(file, desc, nullptr);
      BindEasySetDeviceDescription(desc);
      SetLibraryDeviceDescription(desc);
    }
    CloseVdfFile(file);
    return desc != nullptr;
  }
};

// The private part inside a DEVMODE's driver-extra bytes, found by its size, signature and version.
OEMDEV* FindPrivatePart(DEVMODEW* dm, size_t total) {
  if (!dm || dm->dmDriverExtra < 12 || static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra > total) return nullptr;
  auto* extra = reinterpret_cast<uint8_t*>(dm) + dm->dmSize;
  const uint8_t head[12] = {0x60, 0x1D, 0, 0, 'S', 'P', 'L', 'X', 1, 0, 0, 0};
  for (size_t i = 0; i + sizeof(OEMDEV) <= dm->dmDriverExtra; ++i)
    if (std::memcmp(extra + i, head, 12) == 0) return reinterpret_cast<OEMDEV*>(extra + i);
  return nullptr;
}

struct Printer {
  HANDLE handle = nullptr;
  bool fullAccess = false;
  std::vector<uint8_t> devmode;  // the user's DEVMODE
  OEMDEV* inDevmode = nullptr;   // its private part, when it has one
  OEMDEV oemdev{};               // the document settings worked on
  ~Printer() {
    if (handle) ClosePrinter(handle);
  }

  bool Open(const std::u16string& name, bool wantFull) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (wantFull && OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &handle, &all)) {
      fullAccess = true;
      return true;
    }
    return OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &handle, nullptr) != FALSE;
  }

  // The user's DEVMODE; its private part, else printer data DefaultOEMDEV, else the model's default.
  void LoadDocumentSettings(const std::u16string& name) {
    LONG size = DocumentPropertiesW(nullptr, handle, name.c_str(), nullptr, nullptr, 0);
    if (size > 0) {
      devmode.assign(static_cast<size_t>(size), 0);
      auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
      if (DocumentPropertiesW(nullptr, handle, name.c_str(), dm, nullptr, DM_OUT_BUFFER) == IDOK)
        inDevmode = FindPrivatePart(dm, devmode.size());
    }
    if (inDevmode) {
      std::memcpy(&oemdev, inDevmode, sizeof oemdev);
      return;
    }
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(handle, WSTR("DefaultOEMDEV"), &type, reinterpret_cast<LPBYTE>(&oemdev), sizeof oemdev,
                        &needed) == ERROR_SUCCESS &&
        needed == sizeof oemdev)
      return;
    oemdev = DefaultOEMDEV();
  }
};

int Fail(const std::string& what) {
  DWORD error = GetLastError();
  std::cerr << "tn47host settings: " << what << " (error " << error << ")\n";
  return 1;
}

// Printer data DevOption (a shorter value completed with zeros); the built-in default when the printer has
// none yet.
bool ReadTransferDevOption(HANDLE printer, DevOption* out) {
  DevOption read{};
  DWORD type = 0, needed = 0;
  DWORD rc =
      GetPrinterDataW(printer, PRINTER_DATA_DEV_OPTION, &type, reinterpret_cast<LPBYTE>(&read), sizeof read, &needed);
  if (rc == ERROR_FILE_NOT_FOUND) {
    *out = DefaultDevOption();
    return true;
  }
  if (rc != ERROR_SUCCESS || needed > sizeof read) {
    SetLastError(rc != ERROR_SUCCESS ? rc : ERROR_INVALID_DATA);
    return false;
  }
  *out = read;
  return true;
}

void FillHeader(SettingsRecord* record, HANDLE printer) {
  InitEasySetHeader(&record->header, WSTR("DD-SETTING"), WSTR(""));
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer, driver);
  StringCchCopyW(record->header.model, 32, driver);
  StringCchCopyW(record->header.version, 16, WSTR("1.2.6"));
  StringCchCopyW(record->header.system, 32, WSTR("Windows NT x64"));
  // The language code of the model's description, as the user-interface library writes it.
  StringCchCopyW(record->header.language, 8, GetUiLanguageCode());
}

int Export(Printer& printer, const std::u16string& name, const std::u16string& file) {
  printer.LoadDocumentSettings(name);
  SettingsRecord* record = AllocateSettingsRecord();
  if (!record) return Fail("out of memory");
  FillHeader(record, printer.handle);
  record->oemDev = &printer.oemdev;
  if (!ReadTransferDevOption(printer.handle, &record->devOption)) {
    FreeSettingsRecord(record);
    return Fail("printer data DevOption cannot be read");
  }
  ReadCustomPaperData(printer.handle, &record->customPaper);
  record->excelJobCtrl = static_cast<int32_t>(GetExcelJobCtrl(printer.handle));
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer.handle, driver);
  for (int d = 1; d <= kPerPageListCount; ++d)
    record->perPageLists[d - 1] = LoadInterSheetList(name.c_str(), driver, d);
  SettingsDocument* doc = CreateSettingsDocument();
  bool ok = doc && ExchangeSettingsFileKeys(kSettingsWrite, doc, printer.handle, record) &&
            WriteSettingsFile(doc, file.c_str());
  DWORD error = GetLastError();
  FreeSettingsDocument(doc);
  FreeSettingsRecord(record);
  SetLastError(error);
  if (!ok) return Fail("the settings file cannot be written");
  std::cout << "exported the settings of \"" << platform::WideToUtf8(name) << "\"\n";
  return 0;
}

int Import(Printer& printer, const std::u16string& name, const std::u16string& file) {
  printer.LoadDocumentSettings(name);
  SettingsRecord* record = AllocateSettingsRecord();
  if (!record) return Fail("out of memory");
  record->oemDev = &printer.oemdev;
  if (!ReadTransferDevOption(printer.handle, &record->devOption)) {
    FreeSettingsRecord(record);
    return Fail("printer data DevOption cannot be read");
  }
  ReadCustomPaperData(printer.handle, &record->customPaper);
  SettingsDocument* doc = ReadSettingsFile(file.c_str());
  if (!doc) {
    FreeSettingsRecord(record);
    return Fail("the settings file cannot be read");
  }
  // The stored device password is replaced only where the printer-wide values may be written.
  int read = ExchangeSettingsFileKeys(kSettingsRead, doc, printer.fullAccess ? printer.handle : nullptr, record);
  DWORD error = GetLastError();
  FreeSettingsDocument(doc);
  if (!read) {
    FreeSettingsRecord(record);
    SetLastError(error);
    return Fail("the settings file does not hold the settings");
  }
  if (record->header.versionnum != kEasySetVersionNum) {
    FreeSettingsRecord(record);
    SetLastError(ERROR_INVALID_DATA);
    return Fail("the settings file has another version");
  }
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer.handle, driver);
  for (int d = 1; d <= kPerPageListCount; ++d)
    if (record->perPageLists[d - 1] && !SaveInterSheetList(name.c_str(), driver, d, record->perPageLists[d - 1]))
      std::cerr << "tn47host settings: per-page list " << d << " cannot be stored\n";
  int rc = 0;
  if (printer.fullAccess) {
    if (!WriteDevOptionData(printer.handle, PRINTER_DATA_DEV_OPTION, &record->devOption))
      rc = Fail("printer data DevOption cannot be written");
    else if (!WriteCustomPaperData(printer.handle, &record->customPaper))
      rc = Fail("printer data CustomPaperData cannot be written");
  } else {
    std::cout << "no full access to the printer: device options and custom papers kept\n";
  }
  FreeSettingsRecord(record);
  if (rc) return rc;
  printer.oemdev.dwChecksum = CalcOEMDEVChecksum(&printer.oemdev);
  if (printer.inDevmode) {
    std::memcpy(printer.inDevmode, &printer.oemdev, sizeof printer.oemdev);
    tn47host::AlignPublicFields(reinterpret_cast<DEVMODEW*>(printer.devmode.data()), &printer.oemdev);
    PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW*>(printer.devmode.data())};
    if (!SetPrinterW(printer.handle, 9, reinterpret_cast<LPBYTE>(&info), 0))
      return Fail("the user's default DEVMODE cannot be stored");
  } else {
    std::cout << "the printer's DEVMODE has no private part: document settings not stored\n";
  }
  std::cout << "imported the settings into \"" << platform::WideToUtf8(name) << "\"\n";
  return 0;
}

int RunSettings(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  std::string driverDir = tn47host::TakeDriverDir(args);
  std::string printerName = "TN47-2";  // the printer `tn47host printer add` makes
  TakeOption(args, "--printer", &printerName);
  if (args.size() != 2 || (args[0] != "export" && args[0] != "import")) {
    std::cerr << "usage: tn47host settings export|import FILE [--printer NAME]\n";
    return 2;
  }
  if (printerName.empty()) {
    std::cerr << "tn47host settings: --printer NAME is needed\n";
    return 2;
  }
  Model model;
  if (!model.Load(driverDir))
    std::cerr << "tn47host settings: no description file in " << driverDir << "; built-in defaults\n";
  std::u16string name = Wide(printerName);
  std::u16string file = Wide(std::filesystem::absolute(args[1]).string());
  Printer printer;
  if (!printer.Open(name, args[0] == "import")) return Fail("the printer cannot be opened");
  return args[0] == "export" ? Export(printer, name, file) : Import(printer, name, file);
}

}  // namespace

#include "settings_dispatch.h"

// Both actions share the `settings` command with show and set; RunSettings reads the action from its first
// argument.
TN47HOST_SETTINGS_ACTION(export, "export", "FILE [--printer NAME]", "write a printer's settings to a settings file",
                         RunSettings);
TN47HOST_SETTINGS_ACTION(import, "import", "FILE [--printer NAME]",
                         "read a printer's settings back from a settings file", RunSettings);
