// tn47host settings export|import|default|personal|fix FILE: a printer's settings through the settings-transfer
// exports of the user-interface library, as an application reaches them.
//
// export, import, default and personal go through the rendering plug-in's escapes 10000-10003 on a device
// context of the printer; a failure prints the text escape 10004 gives for the result. fix calls the
// library's SPRINST_FixSetting directly (it has no escape).
//
// export writes the printer's settings (the user's DEVMODE as the UI plug-in completes it, the per-page lists,
// forms, watermarks, device options, custom papers, the My Tab sections and - for someone who administers the
// printer - the stored device password, encrypted). import checks the whole file first (its version, every
// number against its field, the password's digits) and runs as one store transaction, so that a refused or
// interrupted import changes nothing; a key the file leaves out keeps the printer's value. default stores a
// settings file as the printer's factory defaults, personal imports [PersonalInfo] values of the user.
#include <platform/win32.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "easyset_model.h"
#include "error_words.h"
#include "inter_sheet_lists.h"
#include "library_kind.h"
#include "my_tab_model.h"
#include "oemdev.h"
#include "oemdev_builder.h"
#include "output_path.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "render_host.h"
#include "setting_rules.h"
#include "settings_devmode.h"
#include "settings_fields.h"
#include "settings_schema.h"
#include "settings_transfer.h"
#include "shared_utils.h"
#include "sprinst_messages.h"
#include "ui_host.h"
#include "vdf_file.h"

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
    FreeSprinstErrorMessages();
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
    LoadSprinstErrorMessages(file);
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
  tn47host::Err() << "tn47host settings: " << what << ": " << tn47host::ErrorWords(error) << "\n";
  return 1;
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

std::string Utf8(const std::u16string& s) { return platform::WideToUtf8(s); }

// Everything that can be known of a document before the printer is touched: its version, its numbers and
// its password. False with the reason in error.
bool CheckImportDocument(SettingsDocument* doc, const DeviceDescription* desc, std::string* error) {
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
  // A trial reading into a scratch record checks every number the reading takes; the record starts as the
  // model's default, so that the model's rules below see a whole record.
  Record scratch;
  OEMDEV dev;
  std::memcpy(&dev, &DefaultOEMDEV(), sizeof dev);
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
             (check.NotNumber()
                  ? std::string("not a whole number")
                  : "outside the field's range " + std::to_string(check.Low()) + ".." + std::to_string(check.High()));
    return false;
  }
  if (!read) {
    *error = "the settings file does not hold the settings: " + tn47host::ErrorWords(readError);
    return false;
  }
  // The values the file names pass the model's rules, as a value of any other path does.
  tn47host::SettingRefusal refusal;
  if (!tn47host::CheckSettingRules(
          desc, dev,
          [doc](const std::string& key) {
            return FindSettingsValue(doc, WSTR("OEMDEV"), reinterpret_cast<LPCWSTR>(Wide(key).c_str())) != nullptr;
          },
          &refusal)) {
    *error = "[OEMDEV] " + refusal.Text();
    return false;
  }
  WCHAR hex[kHexTextChars] = {};
  uint8_t bytes[kNuvexDrvUserPassSize] = {};
  if (FindSettingsValue(doc, kPassSection, kPassKey) &&
      (!GetSettingsString(doc, kPassSection, kPassKey, hex, kHexTextChars) || (hex[0] && DecodeHex(hex, bytes) == 0))) {
    *error = "[AcquistionSetting] NuvexDrvUserPass: not an encrypted password in hexadecimal digits";
    return false;
  }
  SecureZeroMemory(bytes, sizeof bytes);
  return true;
}

// The result of a settings-transfer escape: the int32 result, or -1 when the escape itself failed.
int RunTransferEscape(tn47host::RenderHost& render, const std::u16string& printer, ULONG escape,
                      const std::string& printerName, const std::string& fileName) {
  auto device = render.EnablePDEV(printer);
  if (!device) return -1;
  std::vector<char> in(8192, 0);
  std::memcpy(in.data(), fileName.data(), std::min<size_t>(fileName.size(), 4095));
  std::memcpy(in.data() + 4096, printerName.data(), std::min<size_t>(printerName.size(), 4095));
  int32_t result = -1;
  const ULONG done = render.Escape(*device, escape, static_cast<ULONG>(in.size()), in.data(), sizeof result, &result);
  render.DisablePDEV(*device);
  return done ? result : -1;
}

// The text of a result through escape 10004.
std::string ResultText(tn47host::RenderHost& render, const std::u16string& printer, int32_t code) {
  auto device = render.EnablePDEV(printer);
  if (!device) return {};
  char text[320] = {};
  render.Escape(*device, 10004, sizeof code, &code, sizeof text, text);
  render.DisablePDEV(*device);
  return text;
}

// ANSI names for the exports (the process's ANSI code page).
std::string Ansi(const std::u16string& s) {
  std::string out(s.size() * 2 + 1, '\0');
  const int n =
      WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return out;
}

int RunSettings(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  std::string driverDir = tn47host::TakeDriverDir(args);
  std::string printerName = "TN47-2";  // the printer `tn47host printer add` makes
  TakeOption(args, "--printer", &printerName);
  static const char* const kActions[] = {"export", "import", "default", "personal", "fix"};
  const bool known =
      args.size() == 2 && std::find(std::begin(kActions), std::end(kActions), args[0]) != std::end(kActions);
  if (!known) {
    tn47host::Err() << "usage: tn47host settings export|import|default|personal|fix FILE [--printer NAME]\n";
    return 2;
  }
  if (printerName.empty()) {
    tn47host::Err() << "tn47host settings: --printer NAME is needed\n";
    return 2;
  }
  const std::string& action = args[0];
  Model model;
  if (!model.Load(driverDir))
    tn47host::Err() << "tn47host settings: no description file in " << driverDir << "; built-in defaults\n";
  std::u16string name = Wide(printerName);
  std::string filePath = std::filesystem::absolute(args[1]).string();
  if (action == "export") {
    // The settings are written to a file beside the name and renamed over it: a device or FIFO at the name
    // would be replaced by a plain file, so it is refused; a link is followed to the file it names.
    tn47host::OutputPath target;
    std::string error;
    if (!tn47host::ResolveOutputPath(filePath, &target, &error)) {
      tn47host::Err() << "tn47host settings: " << error << "; nothing exported\n";
      return 1;
    }
    if (target.stream) {
      tn47host::Err() << "tn47host settings: cannot write \"" << args[1]
                      << "\": it is a device or a FIFO; settings are exported to a file; nothing exported\n";
      return 1;
    }
    filePath = target.path;
  }
  std::u16string file = Wide(filePath);
  if (action != "export") {
    // The file is read whole: only a regular file of at most a settings file's size, holding the section the
    // action reads (a FIFO would hang the reading, a device would never end, and a file without the section
    // would change nothing while the action reported it done).
    struct stat st {};
    if (stat(filePath.c_str(), &st) != 0) {
      tn47host::Err() << "tn47host settings: the settings file \"" << args[1]
                      << "\" cannot be read: " << std::strerror(errno) << "\n";
      return 1;
    }
    if (!S_ISREG(st.st_mode)) {
      tn47host::Err() << "tn47host settings: \"" << args[1]
                      << "\" is not a settings file (a folder, a FIFO or a device); nothing read\n";
      return 1;
    }
    if (static_cast<uint64_t>(st.st_size) > kSettingsFileMaxBytes) {
      tn47host::Err() << "tn47host settings: the file is larger than " << (kSettingsFileMaxBytes >> 20)
                      << " MB: not a settings file; nothing read\n";
      return 1;
    }
    static const std::map<std::string, const WCHAR*> kSection = {{"fix", WSTR("FixSetting")},
                                                                 {"personal", WSTR("PersonalInfo")}};
    if (const auto wanted = kSection.find(action); wanted != kSection.end()) {
      Document doc(ReadSettingsFile(file.c_str()));
      if (!doc.doc || !FindSettingsSection(doc.doc, wanted->second)) {
        tn47host::Err() << "tn47host settings: \"" << args[1] << "\" holds no [" << Utf8(wanted->second)
                        << "] section; nothing changed\n";
        return 1;
      }
    }
  }
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(Wide(driverDir).c_str()));
  {
    Printer printer;
    if (!printer.Open(name)) return Fail("the printer cannot be opened");
  }
  // An import is read and checked whole before the printer is touched: a refused file changes nothing.
  if (action == "import") {
    Document doc(ReadSettingsFile(file.c_str()));
    if (!doc.doc) {
      if (GetLastError() == ERROR_FILE_TOO_LARGE) {
        tn47host::Err() << "tn47host settings: the file is larger than " << (kSettingsFileMaxBytes >> 20)
                        << " MB: not a settings file; nothing imported\n";
        return 1;
      }
      return Fail("the settings file cannot be read");
    }
    std::string error;
    if (!CheckImportDocument(doc.doc, model.desc, &error)) {
      tn47host::Err() << "tn47host settings: " << error << "; nothing imported\n";
      return 1;
    }
  }
  // The UI plug-in completes the DEVMODEs the exports ask the spooler for, as the host driver does.
  tn47host::UiHost host;
  if (!host.Load(Wide(driverDir))) {
    tn47host::Err() << "tn47host settings: " << host.error() << "\n";
    return 1;
  }
  host.InstallDocumentPropertiesHook();
  if (action == "fix") {
    // Without an escape: called as an installer calls it, in this process, and stored whole or not at all.
    tn47host::StoreBatch batch;
    if (!batch.open()) return Fail("the store cannot be opened");
    const int result = SPRINST_FixSetting(Ansi(name).c_str(), Ansi(file).c_str());
    if (result != kSprinstDone) {
      tn47host::Err() << "tn47host settings: " << SPRINST_GetErrorMsg(result) << " (result " << result << ")\n";
      return 1;
    }
    if (!batch.Commit()) return Fail("the settings cannot be stored");
    tn47host::Out() << "fixed the settings of \"" << printerName << "\"\n";
    return 0;
  }
  tn47host::RenderHost render;
  if (!render.LoadFromFolder(Wide(driverDir))) return Fail(render.error());
  const ULONG escape = action == "export" ? 10000 : action == "import" ? 10001 : action == "personal" ? 10002 : 10003;
  // One store transaction from the first read to the last write: stored whole or not at all.
  tn47host::StoreBatch batch;
  if (!batch.open()) return Fail("the store cannot be opened");
  const int result = RunTransferEscape(render, name, escape, Ansi(name), Ansi(file));
  if (result == -1) return Fail("the printer's rendering plug-in does not serve the settings transfer");
  if (result != kSprinstDone && result != kSprinstValueRefused) {
    // Nothing of a failed transfer is kept: the batch is dropped on the way out.
    tn47host::Err() << "tn47host settings: " << ResultText(render, name, result) << " (result " << result << ")\n";
    if (action == "import") tn47host::Err() << "nothing imported\n";
    return 1;
  }
  if (!batch.Commit()) return Fail("the settings cannot be stored");
  if (result == kSprinstValueRefused)
    tn47host::Err() << "tn47host settings: " << ResultText(render, name, result) << " (result " << result << ")\n";
  static const std::map<std::string, std::string> kDone = {{"export", "exported the settings of"},
                                                           {"import", "imported the settings into"},
                                                           {"default", "stored the factory settings of"},
                                                           {"personal", "imported the personal information into"}};
  tn47host::Out() << kDone.at(action) << " \"" << printerName << "\"\n";
  return result == kSprinstDone ? 0 : 1;
}

}  // namespace

#include "settings_dispatch.h"

// The actions share the `settings` command with show and set; RunSettings reads the action from its first
// argument.
TN47HOST_SETTINGS_ACTION(export, "export", "FILE [--printer NAME]", "write a printer's settings to a settings file",
                         RunSettings);
TN47HOST_SETTINGS_ACTION(import, "import", "FILE [--printer NAME]",
                         "read a printer's settings back from a settings file", RunSettings);
TN47HOST_SETTINGS_ACTION(default, "default", "FILE [--printer NAME]",
                         "store a settings file as the printer's factory settings", RunSettings);
TN47HOST_SETTINGS_ACTION(personal, "personal", "FILE [--printer NAME]",
                         "import the user's [PersonalInfo] values (authentication, department)", RunSettings);
TN47HOST_SETTINGS_ACTION(fix, "fix", "FILE [--printer NAME]", "fix features for every user from a [FixSetting] file",
                         RunSettings);
