// tn47host settings export FILE / settings import FILE: a printer's settings through a settings-transfer
// file (the sections and keys of the settings file schema).
//
// export writes the document settings the user sees (the UI plug-in's default with the stored DEVMODE
// merged over it, as `settings show` prints them), the printer's device options, tray media, printer-wide
// switches and custom papers, and - only for a user with full access to the printer - its stored device
// password (encrypted).
// import reads such a file, checks it whole, and stores it in one store transaction: the user's DEVMODE
// (through the plug-in's merge, as `settings set` stores it), and with full access to the printer its device
// options, custom papers and stored password. A key the file does not hold keeps the printer's value; a
// file of another version, or with a number outside its field's range, is refused and changes nothing.
// The user's ten per-page lists and the My Tab sections (management flags and arrangement) travel too. Forms and watermarks are written and read by the file format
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
#include "my_tab_model.h"
#include "oemdev.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "settings_devmode.h"
#include "settings_fields.h"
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

struct Printer {
  HANDLE handle = nullptr;
  bool fullAccess = false;
  ~Printer() {
    if (handle) ClosePrinter(handle);
  }

  // Full access when the user has it, else the right to use the printer.
  bool Open(const std::u16string& name) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &handle, &all)) {
      fullAccess = true;
      return true;
    }
    return OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &handle, nullptr) != FALSE;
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

// Owns a settings document.
struct Document {
  SettingsDocument* doc = nullptr;
  explicit Document(SettingsDocument* d = nullptr) : doc(d) {}
  ~Document() { FreeSettingsDocument(doc); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
};

// Owns a settings record.
struct Record {
  SettingsRecord* record = AllocateSettingsRecord();
  ~Record() { FreeSettingsRecord(record); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  Record() = default;
};

constexpr const WCHAR* kPassSection = WSTR("AcquistionSetting");
constexpr const WCHAR* kPassKey = WSTR("NuvexDrvUserPass");

// The printer's current settings into record (its oemDev pointing into current): the document settings the
// user sees, device options, custom papers, the spreadsheet job control and the per-page lists.
bool ReadPrinterSettings(tn47host::UiHost& host, Printer& printer, const std::u16string& name,
                         tn47host::UiDevmode* current, SettingsRecord* record, std::string* error) {
  if (!tn47host::CurrentSettings(host, printer.handle, name, false, current)) {
    *error = "the plug-in gave no settings";
    return false;
  }
  record->oemDev = current->Oemdev();
  if (!ReadTransferDevOption(printer.handle, &record->devOption)) {
    *error = "printer data DevOption cannot be read (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  ReadCustomPaperData(printer.handle, &record->customPaper);
  record->excelJobCtrl = static_cast<int32_t>(GetExcelJobCtrl(printer.handle));
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer.handle, driver);
  for (int d = 1; d <= kPerPageListCount; ++d)
    record->perPageLists[d - 1] = LoadInterSheetList(name.c_str(), driver, d);
  return true;
}

int Export(Printer& printer, const std::u16string& name, const std::u16string& file, tn47host::UiHost& host) {
  Record r;
  if (!r.record) return Fail("out of memory");
  tn47host::UiDevmode current;
  std::string error;
  if (!ReadPrinterSettings(host, printer, name, &current, r.record, &error)) return Fail(error);
  FillHeader(r.record, printer.handle);
  Document doc(CreateSettingsDocument());
  // The stored device password travels only for a user who could also set it.
  bool ok = doc.doc && ExchangeSettingsFileKeys(kSettingsWrite, doc.doc, printer.fullAccess ? printer.handle : nullptr,
                                                r.record);
  if (ok && !printer.fullAccess) DeleteSettingsKey(doc.doc, kPassSection, kPassKey);
  ok = ok && WriteSettingsFile(doc.doc, file.c_str());
  if (!ok) return Fail("the settings file cannot be written");
  // The My Tab sections go into the finished file (the model may have no My Tab management: then none).
  if (!ExportMyTabSettings(printer.handle, name.c_str(), file.c_str(), &r.record->devOption))
    return Fail("the My Tab sections cannot be written");
  std::cout << "exported the settings of \"" << platform::WideToUtf8(name) << "\"\n";
  return 0;
}

std::string Utf8(const std::u16string& s) { return platform::WideToUtf8(s); }

// Everything that can be known of a document before the printer is touched: its version, its numbers and
// its password. False with the reason in error.
bool CheckImportDocument(SettingsDocument* doc, std::string* error) {
  const WCHAR* version = FindSettingsValue(doc, WSTR("DriverInfo"), WSTR("versionnum"));
  if (!version) {
    *error = "the file is not a settings file of this driver: [DriverInfo] has no versionnum";
    return false;
  }
  int32_t versionNum = 0;
  GetSettingsNumber(doc, WSTR("DriverInfo"), WSTR("versionnum"), &versionNum);
  if (versionNum != static_cast<int32_t>(kEasySetVersionNum)) {
    *error = "the settings file has another version (" + Utf8(version) + "; this driver reads " +
             std::to_string(kEasySetVersionNum) + ")";
    return false;
  }
  // A trial reading into a scratch record checks every number the reading takes.
  Record scratch;
  OEMDEV dev{};
  if (!scratch.record) {
    *error = "out of memory";
    return false;
  }
  scratch.record->oemDev = &dev;
  SettingsNumberCheck check;
  const int read = ExchangeSettingsFileKeys(kSettingsRead, doc, nullptr, scratch.record);
  const DWORD readError = GetLastError();
  if (check.Failed()) {
    *error = "[" + Utf8(check.Section()) + "] " + Utf8(check.Key()) + "=" + Utf8(check.Value()) + ": " +
             (check.NotNumber() ? std::string("not a whole number")
                                : "outside the field's range " + std::to_string(check.Low()) + ".." +
                                      std::to_string(check.High()));
    return false;
  }
  if (!read) {
    *error = "the settings file does not hold the settings (error " + std::to_string(readError) + ")";
    return false;
  }
  WCHAR hex[kHexTextChars] = {};
  uint8_t bytes[kNuvexDrvUserPassSize] = {};
  if (FindSettingsValue(doc, kPassSection, kPassKey) &&
      (!GetSettingsString(doc, kPassSection, kPassKey, hex, kHexTextChars) ||
       (hex[0] && DecodeHex(hex, bytes) == 0))) {
    *error = "[AcquistionSetting] NuvexDrvUserPass: not an encrypted password in hexadecimal digits";
    return false;
  }
  SecureZeroMemory(bytes, sizeof bytes);
  return true;
}

// Every key line of from that to lacks is added to to, so that reading to takes from's value for it.
bool AddAbsentKeys(SettingsDocument* to, const SettingsDocument* from) {
  for (const SettingsSection* s = from->firstSection; s; s = s->next)
    for (const SettingsLine* l = s->firstLine; l; l = l->next)
      if (l->kind == kSettingsLineKey && !FindSettingsValue(to, s->name, l->key) &&
          !SetSettingsValue(to, s->name, l->key, l->value))
        return false;
  return true;
}

// The document's device password as the printer data record stores it (76 bytes, the length at 74); false
// when the document holds none.
bool DocumentPassword(SettingsDocument* doc, uint8_t (&pass)[kNuvexDrvUserPassSize]) {
  std::memset(pass, 0, sizeof pass);
  if (!FindSettingsValue(doc, kPassSection, kPassKey)) return false;
  WCHAR hex[kHexTextChars] = {};
  GetSettingsString(doc, kPassSection, kPassKey, hex, kHexTextChars);
  const int decoded = DecodeHex(hex, pass);
  if (decoded > 0) {
    const int16_t count = static_cast<int16_t>(decoded);
    std::memcpy(pass + 74, &count, 2);
  } else {
    std::memset(pass, 0, sizeof pass);
  }
  SecureZeroMemory(hex, sizeof hex);
  return true;
}

int Import(Printer& printer, const std::u16string& name, const std::u16string& file, tn47host::UiHost& host) {
  Document doc(ReadSettingsFile(file.c_str()));
  if (!doc.doc) {
    if (GetLastError() == ERROR_FILE_TOO_LARGE) {
      std::cerr << "tn47host settings: the file is larger than " << (kSettingsFileMaxBytes >> 20)
                << " MB: not a settings file; nothing imported\n";
      return 1;
    }
    return Fail("the settings file cannot be read");
  }
  // Read and check the whole document first: a refused one changes nothing.
  std::string error;
  if (!CheckImportDocument(doc.doc, &error)) {
    std::cerr << "tn47host settings: " << error << "; nothing imported\n";
    return 1;
  }
  // Whether the document brings a device password, before the printer's values complete it.
  uint8_t pass[kNuvexDrvUserPassSize];
  const bool bringsPassword = DocumentPassword(doc.doc, pass);
  struct Wipe {
    uint8_t* p;
    ~Wipe() { SecureZeroMemory(p, kNuvexDrvUserPassSize); }
  } wipe{pass};
  // One store transaction from the first read to the last write: an import is stored whole or not at all,
  // and a parallel change waits instead of being overwritten half-way.
  tn47host::StoreBatch batch;
  if (!batch.open()) return Fail("the store cannot be opened");
  Record r;
  if (!r.record) return Fail("out of memory");
  tn47host::UiDevmode current;
  if (!ReadPrinterSettings(host, printer, name, &current, r.record, &error)) return Fail(error);
  // The keys the document leaves out keep the printer's values.
  {
    Document base(CreateSettingsDocument());
    if (!base.doc || !ExchangeSettingsFileKeys(kSettingsWrite, base.doc, nullptr, r.record) ||
        !AddAbsentKeys(doc.doc, base.doc))
      return Fail("the printer's settings cannot be completed");
  }
  if (!ExchangeSettingsFileKeys(kSettingsRead, doc.doc, nullptr, r.record))
    return Fail("the settings file does not hold the settings");

  WCHAR driver[260] = {};
  GetPrinterDriverName(printer.handle, driver);
  for (int d = 1; d <= kPerPageListCount; ++d) {
    // A list the printer does not have and the document does not bring is not made (empty) by the reading.
    WCHAR section[16];
    platform::FormatBoundedW(section, 16, WSTR("InterSheet%d"), {d});
    if (r.record->perPageLists[d - 1] && FindSettingsSection(doc.doc, section) &&
        !SaveInterSheetList(name.c_str(), driver, d, r.record->perPageLists[d - 1]))
      return Fail("per-page list " + std::to_string(d) + " cannot be stored");
  }
  // The My Tab flags go into the DevOption before it is stored, the arrangement into its store.
  if (!ImportMyTabSettings(printer.handle, name.c_str(), file.c_str(), &r.record->devOption))
    return Fail("the My Tab sections cannot be read");
  if (printer.fullAccess) {
    if (!WriteDevOptionData(printer.handle, PRINTER_DATA_DEV_OPTION, &r.record->devOption))
      return Fail("printer data DevOption cannot be written");
    if (!WriteCustomPaperData(printer.handle, &r.record->customPaper))
      return Fail("printer data CustomPaperData cannot be written");
    if (bringsPassword) {
      const DWORD rc = SetPrinterDataW(printer.handle, kPassKey, REG_BINARY, pass, sizeof pass);
      if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return Fail("the device password cannot be stored");
      }
    }
  } else {
    std::cout << "no full access to the printer: device options, custom papers and device password kept\n";
  }
  tn47host::UiDevmode changed = current;  // its OEMDEV now holds the document's settings
  if (!tn47host::StoreSettings(host, printer.handle, name, changed, false, nullptr, &error)) return Fail(error);
  if (!batch.Commit()) return Fail("the settings cannot be stored");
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
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(Wide(driverDir).c_str()));
  Printer printer;
  if (!printer.Open(name)) return Fail("the printer cannot be opened");
  tn47host::UiHost host;
  if (!host.Load(Wide(driverDir))) {
    std::cerr << "tn47host settings: " << host.error() << "\n";
    return 1;
  }
  return args[0] == "export" ? Export(printer, name, file, host) : Import(printer, name, file, host);
}

}  // namespace

#include "settings_dispatch.h"

// Both actions share the `settings` command with show and set; RunSettings reads the action from its first
// argument.
TN47HOST_SETTINGS_ACTION(export, "export", "FILE [--printer NAME]", "write a printer's settings to a settings file",
                         RunSettings);
TN47HOST_SETTINGS_ACTION(import, "import", "FILE [--printer NAME]",
                         "read a printer's settings back from a settings file", RunSettings);
