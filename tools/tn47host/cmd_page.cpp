// tn47host page [--printer NAME] [--id TEMPLATE] [--answer yes|no] [--png FILE] [--save] [FEATURE=OPTION...]
//   opens the printer's document sheet through the UI plug-in (the pages `tn47host ui document` shows, those of
//   the user-interface library), clicks the tab of the page of template TEMPLATE (default 100, Basics), with
//   the user's settings, and chooses each option in its feature's control as a user would: a choice by its keyword or
//   its shown name, On/Off (or 1/0) for a check box, a number for an edit field. Per step it prints what the
//   page did with it (applied, refused, declined), the message boxes, the changed OEMDEV fields and the
//   message area. --answer answers the questions (default yes); --png pictures the sheet
//   at the end; --save presses OK and stores the result as the user's default settings, through the same check
//   and merge as the sheet's OK; without it, or when a step was not applied, the sheet is cancelled and
//   nothing is stored.
//   Exit 0 when every step was applied, 3 when one was refused or declined, 2 for a bad argument.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <automation/pictures.h>
#include <platform/modal_hooks.h>
#include <platform/win32.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "control_table.h"
#include "document_sheet.h"
#include "driver_tables.h"
#include "feature_options.h"
#include "feature_page.h"
#include "oemdev_dump.h"
#include "setting_rules.h"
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

// The message boxes shown since `from` and the message area of the page.
void PrintPageState(HWND page, size_t from) {
  const auto boxes = automation::MessageBoxes();
  for (size_t i = from; i < boxes.size(); ++i)
    tn47host::Out() << "  box \"" << tn47host::OneLineText(boxes[i].caption) << "\" ("
                    << ((boxes[i].style & MB_YESNO) ? "question" : "warning") << ", answer "
                    << (boxes[i].answer == IDYES  ? "yes"
                        : boxes[i].answer == IDNO ? "no"
                                                  : "ok")
                    << "): " << tn47host::OneLineText(boxes[i].text) << "\n";
  for (int id : {1015, 1016}) {
    HWND area = automation::FindById(page, id);
    if (!area || !IsWindowVisible(area)) continue;
    WCHAR text[2048] = {};
    GetWindowTextW(area, text, 2048);
    if (text[0]) {
      tn47host::Out() << "  message area: " << tn47host::OneLineText(reinterpret_cast<const char16_t*>(text)) << "\n";
      break;
    }
  }
}

using Choice = tn47host::PageChoice;

// What the user asked of the page and what came of it, shared with the sheet's script.
struct PageRun {
  int templateId = 100;
  std::vector<Choice> choices;
  const std::vector<tn47host::SheetFeature>* features = nullptr;
  OEMDEV before{};  // the settings the sheet was opened with
  std::string png;
  std::string driverDir;
  bool save = false;
  int exitCode = 0;
  std::string error;                // a bad argument found on the page (exit 2), or a failure (exit 1) with failed set
  const Choice* missing = nullptr;  // the choice the page has no control for
  bool failed = false;
};

// One choice on the page as a user makes it, with what the page did said; false with run.error when the page
// has no control for it.
bool ChooseOnPage(tn47host::DocumentSheet& sheet, HWND page, PageRun& run, const Choice& c) {
  const tn47host::PageChoiceResult r = sheet.Choose(page, run.templateId, *run.features, c);
  if (r.outcome == tn47host::PageChoiceResult::kNoControl) {
    run.error = "page " + std::to_string(run.templateId) + " has no control that chooses " + c.feature + "=" + c.option;
    run.missing = &c;
    return false;
  }
  if (r.outcome == tn47host::PageChoiceResult::kNotOffered) {
    run.error = "page " + std::to_string(run.templateId) + " does not offer " + c.feature + "=" + c.option +
                " now; it offers: " + r.offered;
    return false;
  }
  const bool kept = r.applied(), declined = r.outcome == tn47host::PageChoiceResult::kDeclined;
  tn47host::Out() << c.feature << "=" << c.option << ": "
                  << (kept       ? "applied"
                      : declined ? "declined"
                                 : "refused")
                  << "\n";
  PrintChangedFields(r.before, sheet.Settings());
  PrintPageState(page, r.firstBox);
  const tn47host::SheetFeature* feature = tn47host::FindSheetFeature(*run.features, c.feature);
  int fieldRow = 0;
  if (!kept && !declined && feature && !feature->field.empty() &&
      tn47host::FindSettingField(feature->field, &fieldRow)) {
    // A value the page would not take says why as every other path into the settings does.
    OEMDEV asked = sheet.Settings();
    tn47host::SettingRefusal refusal;
    tn47host::DriverTables tables;
    std::string loadError;
    const DeviceDescription* desc = tables.Load(Wide(run.driverDir), &loadError) ? tables.description() : nullptr;
    if (!tn47host::AssignSetting(&asked, feature->field, r.value, &refusal) ||
        !tn47host::CheckSettingRules(
            desc, asked, [&](const std::string& key) { return key == feature->field; }, &refusal))
      tn47host::Out() << "  " << refusal.Text() << "\n";
  }
  if (!kept) run.exitCode = 3;
  return true;
}

// The sheet opens where it always opens; the page is then chosen as a user clicks its tab. True to press OK.
bool PlayPage(tn47host::DocumentSheet& sheet, PageRun& run) {
  HWND page = sheet.OpenPage(run.templateId);
  if (!page) {
    run.error = "the document sheet has no page " + std::to_string(run.templateId) + "; its pages: " + sheet.PageList();
    return false;
  }
  tn47host::Out() << "page " << run.templateId << " \"" << sheet.PageTitle(run.templateId) << "\" opened\n";
  PrintChangedFields(run.before, sheet.Settings());
  PrintPageState(page, 0);
  for (const Choice& c : run.choices)
    if (!ChooseOnPage(sheet, page, run, c)) return false;
  if (!run.png.empty()) {
    automation::Pump();
    if (!automation::SaveWindowPicture(sheet.window(), run.png)) {
      run.failed = true;
      run.error = "cannot write " + run.png;
    }
  }
  // A choice the page did not take is not saved with the others: the sheet is cancelled.
  return run.save && !run.failed && run.exitCode == 0;
}

int Page(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  const std::string dir = tn47host::TakeDriverDir(args);
  std::u16string printerName = u"TN47-2";
  int answer = IDYES;
  PageRun run;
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
      run.templateId = static_cast<int>(id);
    } else if (a == "--answer" && i + 1 < args.size()) {
      const std::string v = args[++i];
      if (v != "yes" && v != "no") {
        tn47host::Err() << "tn47host page: --answer takes yes or no\n" << usage;
        return 2;
      }
      answer = v == "yes" ? IDYES : IDNO;
    } else if (a == "--png" && i + 1 < args.size()) {
      run.png = args[++i];
    } else if (a == "--save") {
      run.save = true;
    } else if (a.find('=') != std::string::npos && a[0] != '-' && a.find('=') > 0 && a.find('=') + 1 < a.size()) {
      run.choices.push_back({a.substr(0, a.find('=')), a.substr(a.find('=') + 1)});
    } else {
      tn47host::Err() << "tn47host page: unexpected argument \"" << a << "\"\n" << usage;
      return 2;
    }
  }

  // The document sheet takes what the user has, as `ui document` opens it.
  tn47host::UserSettingsSession session;
  if (!session.Open("page", Wide(dir), printerName, nullptr)) return 1;
  HANDLE printer = session.printer();
  tn47host::UiHost& host = session.host();
  tn47host::UiDevmode& dm = session.settings();
  const tn47host::UiDevmode opened = dm;
  // The features' keywords and shown names, read over the same settings before the sheet opens.
  std::vector<tn47host::SheetFeature> features;
  if (!run.choices.empty()) {
    std::string error;
    bool read = tn47host::StartUiFrameworkInProcess(Wide(dir), &error) &&
                tn47host::ReadSheetFeatures(printer, Wide(dir), *dm.Oemdev(), &features, &error);
    tn47host::StopUiFrameworkInProcess();
    if (!read) {
      tn47host::Err() << "tn47host page: " << error << "\n";
      return 1;
    }
  }
  run.features = &features;
  run.driverDir = dir;
  run.before = *dm.Oemdev();

  tn47host::DocumentSheet sheet(host, printer, printerName, &dm);
  const tn47host::SheetRunResult result =
      sheet.Run([&run](tn47host::DocumentSheet& shown) { return PlayPage(shown, run); }, answer);
  if (run.missing) {
    // Where the feature is chosen, read from the model's pages once the sheet is closed.
    std::string error;
    if (tn47host::StartUiFrameworkInProcess(Wide(dir), &error))
      run.error +=
          tn47host::WhereToChoose(printer, Wide(dir), *opened.Oemdev(), run.missing->feature, run.missing->option);
    tn47host::StopUiFrameworkInProcess();
  }
  if (!run.error.empty()) {
    tn47host::Err() << "tn47host page: " << run.error << "; nothing stored\n";
    return run.failed ? 1 : 2;
  }
  if (result.answer < 0) {
    tn47host::Err() << "tn47host page: " << (result.error.empty() ? "the sheet was not shown" : result.error) << "\n";
    return 1;
  }
  if (run.save && run.exitCode != 0) {
    tn47host::Out() << "a choice was not applied: nothing stored\n";
  } else if (run.save) {
    if (!result.ok()) {
      tn47host::Err() << "tn47host page: the sheet was not applied; nothing stored\n";
      return 1;
    }
    std::string error;
    tn47host::StoreBatch batch;
    tn47host::UiDevmode stored;
    tn47host::SettingRefusal refusal;
    if (!batch.open() || !tn47host::StoreSettings(host, printer, printerName, dm, false, &stored, &error, &refusal) ||
        !batch.Commit()) {
      tn47host::Err() << "tn47host page: cannot store the settings" << (error.empty() ? "" : ": " + error) << "\n";
      return refusal.key.empty() ? 1 : 3;
    }
    // What the plug-in's merge changed is said as changed, not as saved as chosen.
    for (const tn47host::SettingChange& c : tn47host::MergeChanges(*opened.Oemdev(), *dm.Oemdev(), *stored.Oemdev()))
      if (!tn47host::IsAuthenticationField(c.key)) tn47host::Out() << c.Text() << "\n";
    tn47host::Out() << "saved as the user's default settings\n";
  }
  return run.exitCode;
}

}  // namespace

TN47HOST_COMMAND(page, "page",
                 "[--printer NAME] [--id TEMPLATE] [--answer yes|no] [--png FILE] [--save] [FEATURE=OPTION...]",
                 "open a page of the document sheet as a user would, choose options and show what the page did", Page);
