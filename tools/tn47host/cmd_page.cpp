// tn47host page [--printer NAME] [--id TEMPLATE] [--answer yes|no] [--png FILE] [--save] [FEATURE=OPTION...]
//   opens a page template of the dialog library (default 100, Basics) as a document page of the printer's
//   sheet, with the user's settings, and chooses each option in its feature's control as a user would.
//   Per step it prints the check's result, the message boxes, the changed OEMDEV fields, the locked
//   features, the shown note marks and the message area. --answer answers the questions (default yes);
//   --png pictures the page at the end; --save stores the result as the user's default settings.
//   Exit 0 when every step gave 199, 3 when one was refused or declined, 2 for a bad argument.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <automation/pictures.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "error_words.h"
#include "feature_options.h"
#include "feature_page.h"
#include "oemdev_dump.h"
#include "settings_devmode.h"
#include "ui_host.h"

namespace {

std::u16string Wide(const std::string& s) {
  std::u16string out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
  out.resize(n > 0 ? n : 0);
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), reinterpret_cast<LPWSTR>(out.data()), n);
  return out;
}
std::string Narrow(const std::u16string& s) {
  if (s.empty()) return {};
  std::string out(s.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<int>(s.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}
// One line of a text: line breaks shown as " | ".
std::string OneLine(const std::u16string& text) {
  std::string s = Narrow(text), out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += " | ";
      while (i + 1 < s.size() && s[i + 1] == ' ') ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The fields whose dump line changed, as "  KEY: before -> after".
void PrintChangedFields(const OEMDEV& before, const OEMDEV& after) {
  const std::vector<std::string> a = Lines(DumpOEMDEV(before)), b = Lines(DumpOEMDEV(after));
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    const size_t eq = b[i].find(" = ");
    const std::string key = b[i].substr(0, eq);
    if (tn47host::IsAuthenticationField(key)) continue;
    tn47host::Out() << "  changed " << key << ": " << a[i].substr(eq == std::string::npos ? 0 : eq + 3) << " -> "
                    << b[i].substr(eq == std::string::npos ? 0 : eq + 3) << "\n";
  }
}

void PrintPageState(tn47host::FeaturePage& page, size_t boxesBefore) {
  const auto boxes = automation::MessageBoxes();
  for (size_t i = boxesBefore; i < boxes.size(); ++i)
    tn47host::Out() << "  box \"" << OneLine(boxes[i].caption) << "\" ("
                    << ((boxes[i].style & MB_YESNO) ? "question" : "warning") << ", answer "
                    << (boxes[i].answer == IDYES  ? "yes"
                        : boxes[i].answer == IDNO ? "no"
                                                  : "ok")
                    << "): " << OneLine(boxes[i].text) << "\n";
  for (const std::string& f : page.LockedFeatures()) tn47host::Out() << "  locked " << f << "\n";
  for (const auto& [id, text] : page.ShownMarks()) tn47host::Out() << "  mark " << id << ": " << OneLine(text) << "\n";
  const std::u16string area = page.MessageAreaText();
  if (!area.empty()) tn47host::Out() << "  message area: " << OneLine(area) << "\n";
}

const char* ResultWord(int result) {
  switch (result) {
    case 199:
      return "applied";
    case 101:
      return "refused";
    case 100:
      return "declined";
    default:
      return "not checked";
  }
}

int Page(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  const std::string dir = tn47host::TakeDriverDir(args);
  std::u16string printerName = u"TN47-2";
  int templateId = 100;
  int answer = IDYES;
  std::string png;
  bool save = false;
  std::vector<std::pair<std::string, std::string>> choices;
  const char* usage =
      "usage: tn47host page [--printer NAME] [--id TEMPLATE] [--answer yes|no] [--png FILE] [--save] "
      "[FEATURE=OPTION...] [--driver-dir DIR]\n";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--printer" && i + 1 < args.size()) {
      printerName = Wide(args[++i]);
    } else if (a == "--id" && i + 1 < args.size()) {
      char* end = nullptr;
      const long id = std::strtol(args[++i].c_str(), &end, 10);
      if (!end || *end || id <= 0 || id > 65535) {
        tn47host::Err() << "tn47host page: --id takes a template number\n" << usage;
        return 2;
      }
      templateId = static_cast<int>(id);
    } else if (a == "--answer" && i + 1 < args.size()) {
      const std::string v = args[++i];
      if (v != "yes" && v != "no") {
        tn47host::Err() << "tn47host page: --answer takes yes or no\n" << usage;
        return 2;
      }
      answer = v == "yes" ? IDYES : IDNO;
    } else if (a == "--png" && i + 1 < args.size()) {
      png = args[++i];
    } else if (a == "--save") {
      save = true;
    } else if (a.find('=') != std::string::npos && a[0] != '-' && a.find('=') > 0 && a.find('=') + 1 < a.size()) {
      choices.emplace_back(a.substr(0, a.find('=')), a.substr(a.find('=') + 1));
    } else {
      tn47host::Err() << "tn47host page: unexpected argument \"" << a << "\"\n" << usage;
      return 2;
    }
  }

  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(Wide(dir).c_str()));
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(printerName.c_str()), &printer, &defaults)) {
    tn47host::Err() << "tn47host page: " << tn47host::CannotOpenPrinter(Narrow(printerName), GetLastError()) << "\n";
    return 1;
  }
  struct Closer {
    HANDLE h;
    ~Closer() { ClosePrinter(h); }
  } closer{printer};
  tn47host::UiHost host;
  if (!host.Load(Wide(dir))) {
    tn47host::Err() << "tn47host page: " << host.error() << "\n";
    return 1;
  }
  tn47host::UiDevmode dm;
  if (!tn47host::CurrentSettings(host, printer, printerName, false, &dm)) {
    tn47host::Err() << "tn47host page: the plug-in gave no settings\n";
    return 1;
  }
  std::string error;
  if (!tn47host::StartUiFrameworkInProcess(Wide(dir), &error)) {
    tn47host::Err() << "tn47host page: " << error << "\n";
    return 1;
  }
  struct Stopper {
    ~Stopper() { tn47host::StopUiFrameworkInProcess(); }
  } stopper;
  automation::AnswerMessageBoxesContaining(u"", answer);

  int exitCode = 0;
  {
    tn47host::FeaturePage page;
    size_t boxes = automation::MessageBoxes().size();
    OEMDEV before = *dm.Oemdev();
    if (!page.Open(printer, static_cast<WORD>(templateId), before, &error)) {
      tn47host::Err() << "tn47host page: " << error << "\n";
      return 2;
    }
    if (!page.hwnd()) {
      tn47host::Out() << "dialog " << templateId << " ended with " << page.LastResult() << "\n";
      return 0;
    }
    tn47host::Out() << "page " << templateId << " opened: " << page.LastResult() << " " << ResultWord(page.LastResult())
                    << "\n";
    PrintChangedFields(before, page.Settings());
    PrintPageState(page, boxes);
    for (const auto& [feature, option] : choices) {
      boxes = automation::MessageBoxes().size();
      before = page.Settings();
      const tn47host::PageStep step = page.Choose(feature, option);
      if (!step.found) {
        tn47host::Err() << "tn47host page: page " << templateId << " has no control that chooses " << feature << "="
                        << option << tn47host::WhereToChoose(printer, Wide(dir), page.Settings(), feature, option)
                        << "\n";
        return 2;
      }
      tn47host::Out() << feature << "=" << option << ": " << step.result << " " << ResultWord(step.result) << "\n";
      PrintChangedFields(before, page.Settings());
      PrintPageState(page, boxes);
      if (step.result != 199) exitCode = 3;
    }
    if (!png.empty() && !automation::SaveWindowPicture(page.hwnd(), png)) {
      tn47host::Err() << "tn47host page: cannot write " << png << "\n";
      return 1;
    }
    if (save) {
      tn47host::StoreBatch batch;
      tn47host::UiDevmode changed = dm;
      *changed.Oemdev() = page.Settings();
      tn47host::UiDevmode stored;
      tn47host::SettingRefusal refusal;
      if (!batch.open() ||
          !tn47host::StoreSettings(host, printer, printerName, changed, false, &stored, &error, &refusal) ||
          !batch.Commit()) {
        tn47host::Err() << "tn47host page: cannot store the settings" << (error.empty() ? "" : ": " + error) << "\n";
        return refusal.key.empty() ? 1 : 3;
      }
      // What the plug-in's merge changed is said as changed, not as saved as chosen.
      for (const tn47host::SettingChange& c : tn47host::MergeChanges(*dm.Oemdev(), page.Settings(), *stored.Oemdev()))
        if (!tn47host::IsAuthenticationField(c.key)) tn47host::Out() << c.Text() << "\n";
      tn47host::Out() << "saved as the user's default settings\n";
    }
  }
  return exitCode;
}

}  // namespace

TN47HOST_COMMAND(page, "page",
                 "[--printer NAME] [--id TEMPLATE] [--answer yes|no] [--png FILE] [--save] [FEATURE=OPTION...]",
                 "open a page as a user would, choose options and show what the constraint check did", Page);
