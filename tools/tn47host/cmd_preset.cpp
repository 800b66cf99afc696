// tn47host preset list [--printer NAME]: the presets of a printer as a document sheet lists them (the
// factory item, the shared and the user's private presets, in the user's display order).
#include <platform/store_control.h>
#include <platform/win32.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "device_description.h"
#include "easyset_model.h"
#include "easyset_store.h"
#include "error_words.h"
#include "library_kind.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "vdf_file.h"

namespace {

std::u16string Wide(const std::string& s) { return platform::Utf8ToWide(s); }
std::string Utf8(const WCHAR* s) { return platform::WideToUtf8(std::u16string(s)); }

// The model of the driver folder bound as the user-interface library binds it at load.
struct Model {
  DeviceDescription* desc = nullptr;
  ~Model() {
    SetLibraryDeviceDescription(nullptr);
    BindEasySetDeviceDescription(nullptr);
    FreeDefaultDevOption();
    FreeDeviceDescription(desc);
  }
  void Load(const std::string& driverDir) {
    SetCommonLibraryKind(LibraryKind::Ui);
    std::u16string path = Wide((std::filesystem::path(driverDir) / "TRAXQELD.VDF").string());
    VdfFile* file = OpenVdfFile(path.c_str());
    if (!file) return;
    desc = BuildDeviceDescription(file);
    if (desc) {
      BuildDefaultOEMDEV(file, desc, nullptr);
      BuildDefaultDevOption(file, desc, nullptr);
      BindEasySetDeviceDescription(desc);
      SetLibraryDeviceDescription(desc);
    }
    CloseVdfFile(file);
  }
};

int RunPreset(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  const std::string driverDir = tn47host::TakeDriverDir(args);
  std::string printerName = tn47host::TakeOption(args, "--printer");
  if (printerName.empty()) printerName = "TN47-2";
  if (args.size() != 1 || args[0] != "list") {
    tn47host::Err() << "usage: tn47host preset list [--printer NAME]\n";
    return 2;
  }
  Model model;
  model.Load(driverDir);
  const std::u16string name = Wide(printerName);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, nullptr)) {
    tn47host::Err() << "tn47host preset: " << tn47host::CannotOpenPrinter(printerName, GetLastError()) << "\n";
    return 1;
  }
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer, driver);
  EasySetList* list = BuildEasySetListForPrinter(printer, name.c_str(), driver);
  ClosePrinter(printer);
  if (!list) {
    tn47host::Err() << "tn47host preset: the list cannot be built: " << tn47host::ErrorWords(GetLastError()) << "\n";
    return 1;
  }
  int n = 0;
  for (const EasySetItem* item = list->head; item; item = item->next) {
    WCHAR text[257] = {};
    std::memcpy(text, item->header.name, sizeof item->header.name);
    tn47host::Out() << ++n << ". " << tn47host::Shown(Utf8(text)) << " ("
                    << (item->isDefault   ? "factory"
                        : item->isPrivate ? "private"
                                          : "shared")
                    << ")";
    std::memcpy(text, item->header.comment, sizeof item->header.comment);
    // A comment's further lines (after its CR LF line breaks) are indented under it; any other control
    // character, a lone line feed among them, is shown escaped.
    const std::string raw = Utf8(text);
    std::string comment;
    for (size_t from = 0;;) {
      const size_t at = raw.find("\r\n", from);
      comment += tn47host::Shown(std::string_view(raw).substr(from, at == std::string::npos ? at : at - from));
      if (at == std::string::npos) break;
      comment += "\n    ";
      from = at + 2;
    }
    if (!comment.empty()) tn47host::Out() << ": " << comment;
    tn47host::Out() << "\n";
  }
  FreeEasySetList(list);
  return 0;
}

}  // namespace

TN47HOST_COMMAND(preset, "preset", "list [--printer NAME]", "list a printer's presets as a document sheet shows them",
                 RunPreset);
