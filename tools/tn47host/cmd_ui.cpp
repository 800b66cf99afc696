// tn47host ui: the driver's windows, headlessly, as pictures.
//   ui template ID|all --png PATH [--driver-dir DIR]
//     creates a dialog template of TRAXQELS with a procedure that does nothing and writes its picture
//     (all: one PNG per template, named <id>.png, into the folder PATH).
//   ui document|printer [--printer NAME] [--script FILE] [--png DIR] [--driver-dir DIR]
//     opens a property sheet through the host and the UI plug-in (ui_sheet_command.cpp).
#include <automation/pictures.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "error_words.h"
#include "ui_sheet_command.h"

namespace {

INT_PTR CALLBACK NothingProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

BOOL CALLBACK CollectTemplate(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<WORD>*>(param)->push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  return TRUE;
}

// Creates the template (a child template inside a popup host of its own), pictures it, and destroys it.
bool PictureTemplate(HMODULE dialogs, WORD id, const std::filesystem::path& png) {
  HRSRC res = FindResourceW(dialogs, MAKEINTRESOURCEW(id), RT_DIALOG);
  if (!res) {
    tn47host::Err() << "tn47host ui: TRAXQELS has no template " << id << "\n";
    return false;
  }
  DWORD style = 0;
  if (SizeofResource(dialogs, res) >= 4) std::memcpy(&style, LockResource(LoadResource(dialogs, res)), 4);
  HWND host = nullptr;
  if (style & WS_CHILD) {
    host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1000, 800, nullptr, nullptr, nullptr, nullptr);
    if (!host) return false;
  }
  HWND dlg = CreateDialogParamW(dialogs, MAKEINTRESOURCEW(id), host, NothingProc, 0);
  bool ok = dlg != nullptr;
  if (!ok)
    tn47host::Err() << "tn47host ui: template " << id << " cannot be created: " << tn47host::ErrorWords(GetLastError())
                    << "\n";
  // A page or pane is shown by its sheet or parent; show it here as its sheet would, so that it is pictured.
  if (ok && host) ShowWindow(dlg, SW_SHOWNA);
  if (ok && !automation::SaveWindowPicture(dlg, png)) {
    tn47host::Err() << "tn47host ui: cannot write " << png.string() << "\n";
    ok = false;
  }
  if (dlg) DestroyWindow(dlg);
  if (host) DestroyWindow(host);
  return ok;
}

int Template(std::vector<std::string> args) {
  std::string dir = tn47host::TakeDriverDir(args);
  std::string which, png;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--png" && i + 1 < args.size())
      png = args[++i];
    else if (which.empty() && args[i].rfind("--", 0) != 0)
      which = args[i];
    else {
      tn47host::Err() << "tn47host ui template: unexpected argument \"" << args[i] << "\"\n";
      return 2;
    }
  }
  unsigned long id = 0;
  if (which != "all") {
    size_t used = 0;
    try {
      id = std::stoul(which, &used, 10);
    } catch (const std::logic_error&) {
      used = 0;
    }
    if (which.empty() || used != which.size() || id == 0 || id > 0xFFFF) {
      tn47host::Err() << "usage: tn47host ui template ID|all --png PATH [--driver-dir DIR]\n";
      return 2;
    }
  }
  if (png.empty()) {
    tn47host::Err() << "usage: tn47host ui template ID|all --png PATH [--driver-dir DIR]\n";
    return 2;
  }
  std::filesystem::path library = std::filesystem::absolute(std::filesystem::path(dir) / "TRAXQELS.DLL");
  HMODULE dialogs = LoadLibraryW(reinterpret_cast<LPCWSTR>(platform::Utf8ToWide(library.string()).c_str()));
  if (!dialogs) {
    tn47host::Err() << "tn47host ui: cannot load " << library.string() << "\n";
    return 1;
  }
  int rc = 0;
  if (which == "all") {
    std::vector<WORD> ids;
    EnumResourceNamesW(dialogs, RT_DIALOG, CollectTemplate, reinterpret_cast<LONG_PTR>(&ids));
    std::error_code ec;
    std::filesystem::create_directories(png, ec);
    int written = 0;
    for (WORD t : ids) {
      if (PictureTemplate(dialogs, t, std::filesystem::path(png) / (std::to_string(t) + ".png")))
        ++written;
      else
        rc = 1;
    }
    tn47host::Out() << written << " templates pictured in " << png << "\n";
  } else if (!PictureTemplate(dialogs, static_cast<WORD>(id), png)) {
    rc = 1;
  }
  FreeLibrary(dialogs);
  return rc;
}

int Ui(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "template") return Template(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!args.empty() && (args[0] == "document" || args[0] == "printer"))
    return tn47host::RunSheetCommand(args[0] == "document", std::vector<std::string>(args.begin() + 1, args.end()));
  if (!args.empty() && args[0] == "initialize")
    return tn47host::RunSheetCommand(true, std::vector<std::string>(args.begin() + 1, args.end()), true);
  tn47host::Err() << "usage: tn47host ui template ID|all --png PATH [--driver-dir DIR]\n"
                     "       tn47host ui document|printer|initialize [--printer NAME] [--script FILE] [--png DIR] "
                     "[--driver-dir DIR]\n";
  return 2;
}

}  // namespace

TN47HOST_COMMAND(
    ui, "ui", "template ID|all --png PATH | document|printer|initialize [--printer NAME] [--script FILE] [--png DIR]",
    "picture a dialog template, or open the document or printer property sheet headlessly", Ui);
