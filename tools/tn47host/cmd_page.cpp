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
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "control_table.h"
#include "driver_tables.h"
#include "error_words.h"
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

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string WindowText(HWND window) {
  WCHAR text[2048] = {};
  if (!window) return {};
  GetWindowTextW(window, text, 2048);
  return Narrow(std::u16string(reinterpret_cast<const char16_t*>(text)));
}

bool RowShowsOn(const ControlRow& row, int templateId) {
  for (int32_t id : row.nPageId) {
    if (id == 0) break;
    if (id == templateId) return true;
  }
  return false;
}

// The control of a feature on the page (for a radio row, the button of the option), with its row; null when
// the page has none.
HWND FeatureControl(HWND page, int templateId, const std::string& feature, const std::string& option,
                    const ControlRow** found) {
  for (const ControlRow* row = ControlTable; row->szFeature[0]; ++row) {
    if (!RowShowsOn(*row, templateId) || !SameText(row->szFeature, feature)) continue;
    if (row->nControlKind == kControlRadio && !SameText(row->szOption, option)) continue;
    HWND control = automation::FindById(page, row->nControlId);
    if (!control || !IsWindowVisible(control)) continue;
    *found = row;
    return control;
  }
  return nullptr;
}

// The text of the selected item of a combo or list box.
std::string SelectedText(HWND control, bool combo) {
  const LRESULT sel = SendMessageW(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  if (sel < 0) return {};
  const LRESULT units = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, sel, 0);
  if (units < 0 || units > 1024) return {};
  std::u16string text(static_cast<size_t>(units) + 1, u'\0');
  SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, sel, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(units));
  return Narrow(text);
}

// The message boxes shown since `from` and the message area of the page.
void PrintPageState(HWND page, size_t from) {
  const auto boxes = automation::MessageBoxes();
  for (size_t i = from; i < boxes.size(); ++i)
    tn47host::Out() << "  box \"" << OneLine(boxes[i].caption) << "\" ("
                    << ((boxes[i].style & MB_YESNO) ? "question" : "warning") << ", answer "
                    << (boxes[i].answer == IDYES  ? "yes"
                        : boxes[i].answer == IDNO ? "no"
                                                  : "ok")
                    << "): " << OneLine(boxes[i].text) << "\n";
  for (int id : {1015, 1016}) {
    HWND area = automation::FindById(page, id);
    if (!area || !IsWindowVisible(area)) continue;
    WCHAR text[2048] = {};
    GetWindowTextW(area, text, 2048);
    if (text[0]) {
      tn47host::Out() << "  message area: " << OneLine(reinterpret_cast<const char16_t*>(text)) << "\n";
      break;
    }
  }
}

struct Choice {
  std::string feature, option;
};

// What the user asked of the page and what came of it, shared with the sheet's script.
struct PageRun {
  int templateId = 100;
  std::vector<Choice> choices;
  const std::vector<tn47host::SheetFeature>* features = nullptr;
  tn47host::UiDevmode* dm = nullptr;  // the sheet's settings, which the pages change as the user works
  OEMDEV before{};                    // the settings the sheet was opened with
  std::vector<WORD> pageTemplates;    // the sheet's pages, in order
  std::string png;
  std::string driverDir;
  bool save = false;
  int exitCode = 0;
  std::string error;                // a bad argument found on the page (exit 2), or a failure (exit 1) with failed set
  const Choice* missing = nullptr;  // the choice the page has no control for
  bool failed = false;
};

// One choice on the page as a user makes it; false with run.error when the page has no control for it.
bool ChooseOnPage(HWND page, PageRun& run, const Choice& c) {
  const tn47host::SheetFeature* feature = nullptr;
  for (const tn47host::SheetFeature& f : *run.features)
    if (SameText(f.keyword, c.feature)) feature = &f;
  const tn47host::FeatureChoice* choice = nullptr;
  if (feature)
    for (const tn47host::FeatureChoice& ch : feature->choices)
      if (!choice && (SameText(ch.keyword, c.option) || SameText(ch.name, c.option))) choice = &ch;
  const std::string keyword = choice ? choice->keyword : c.option;
  const ControlRow* row = nullptr;
  HWND control = FeatureControl(page, run.templateId, c.feature, keyword, &row);
  auto missing = [&]() {
    run.error = "page " + std::to_string(run.templateId) + " has no control that chooses " + c.feature + "=" + c.option;
    run.missing = &c;
    return false;
  };
  if (!control) return missing();
  const bool combo = row->nControlKind == kControlCombo, list = row->nControlKind == kControlList;
  const size_t boxes = automation::MessageBoxes().size();
  const OEMDEV before = *run.dm->Oemdev();
  bool done = false;
  std::string shown;  // what the control shows when the choice took
  if (combo || list) {
    if (!choice) return missing();
    // The item shows the choice's name; the name as the user gave it, or the keyword, where the model gives none.
    auto offered = [&](const std::string& name) {
      const std::u16string text = Wide(name);
      return !name.empty() && SendMessageW(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                           static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())) >= 0;
    };
    for (const std::string& name : {choice->name, c.option, choice->keyword})
      if (shown.empty() && offered(name)) shown = name;
    const std::u16string text = Wide(shown);
    if (shown.empty()) {
      // The page does not offer it now (the model's rules or the other settings leave it out).
      const LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
      run.error = "page " + std::to_string(run.templateId) + " does not offer " + c.feature + "=" + c.option +
                  " now; it offers:";
      for (LRESULT i = 0; i < count && i < 64; ++i) {
        const LRESULT units = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
        if (units < 0 || units > 1024) continue;
        std::u16string item(static_cast<size_t>(units) + 1, u'\0');
        SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<size_t>(units));
        run.error += (i ? ", \"" : " \"") + Narrow(item) + "\"";
      }
      return false;
    }
    done = combo ? automation::ChooseComboText(control, text) : automation::ChooseListText(control, text);
  } else if (row->nControlKind == kControlCheck) {
    int on = -1;
    if (c.option == "On" || c.option == "on" || c.option == "1") on = 1;
    if (c.option == "Off" || c.option == "off" || c.option == "0") on = 0;
    if (on < 0 && choice) on = choice->value ? 1 : 0;
    if (on < 0) return missing();
    shown = on ? "1" : "0";
    done =
        IsDlgButtonChecked(GetParent(control), row->nControlId) == static_cast<UINT>(on ? BST_CHECKED : BST_UNCHECKED)
            ? true
            : automation::SetCheck(control, on ? BST_CHECKED : BST_UNCHECKED);
  } else if (row->nControlKind == kControlRadio) {
    shown = "1";
    done = automation::Click(control);
  } else if (row->nControlKind == kControlEdit) {
    char* end = nullptr;
    std::strtol(c.option.c_str(), &end, 10);
    if (c.option.empty() || !end || *end) return missing();
    shown = c.option;
    done = automation::TypeText(control, Wide(c.option));
  } else {
    return missing();
  }
  automation::Pump();
  // What the page did: the settings hold the choice, or the page kept or put back the old value (after a
  // question the user answered no, or a refusal). A feature kept outside the settings is judged by its control.
  bool kept = done;
  int row32 = 0;
  const OemdevField* field =
      feature && !feature->field.empty() ? tn47host::FindSettingField(feature->field, &row32) : nullptr;
  if (kept && field) {
    const std::string now = tn47host::SettingText(*run.dm->Oemdev(), *field, row32);
    kept = row->nControlKind == kControlEdit ? now == c.option
                                             : (choice ? now == std::to_string(choice->value) : now == shown);
  } else if (kept && (combo || list)) {
    kept = SelectedText(control, combo) == shown;
  } else if (kept && row->nControlKind == kControlCheck) {
    kept = (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) == (shown == "1");
  } else if (kept && row->nControlKind == kControlRadio) {
    kept = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  } else if (kept && row->nControlKind == kControlEdit) {
    kept = WindowText(control) == shown;
  }
  bool declined = false;
  const auto all = automation::MessageBoxes();
  for (size_t i = boxes; i < all.size(); ++i)
    declined = declined || ((all[i].style & MB_YESNO) && all[i].answer == IDNO);
  const char* word = kept ? "applied" : declined ? "declined" : "refused";
  tn47host::Out() << c.feature << "=" << c.option << ": " << word << "\n";
  PrintChangedFields(before, *run.dm->Oemdev());
  PrintPageState(page, boxes);
  if (!kept && field && !declined) {
    // A value the page would not take says why as every other path into the settings does.
    OEMDEV asked = *run.dm->Oemdev();
    tn47host::SettingRefusal refusal;
    tn47host::DriverTables tables;
    std::string loadError;
    const DeviceDescription* desc = tables.Load(Wide(run.driverDir), &loadError) ? tables.description() : nullptr;
    const std::string value = choice && row->nControlKind != kControlEdit ? std::to_string(choice->value) : c.option;
    if (!tn47host::AssignSetting(&asked, feature->field, value, &refusal) ||
        !tn47host::CheckSettingRules(
            desc, asked, [&](const std::string& key) { return key == feature->field; }, &refusal))
      tn47host::Out() << "  " << refusal.Text() << "\n";
  }
  if (!kept) run.exitCode = 3;
  return true;
}

void PlayPage(HWND sheet, PageRun& run) {
  // The sheet opens where it always opens; the page is then chosen as a user clicks its tab.
  int index = -1;
  for (size_t i = 0; i < run.pageTemplates.size() && index < 0; ++i)
    if (run.pageTemplates[i] == run.templateId) index = static_cast<int>(i);
  if (index < 0 || !automation::SelectSheetPage(sheet, index)) {
    run.error = "the document sheet has no page " + std::to_string(run.templateId) + "; its pages:";
    for (int i = 0; i < platform::modal::SheetPageCount(sheet); ++i) {
      run.error += (i ? ", \"" : " \"") + Narrow(platform::modal::SheetPageTitle(sheet, i)) + "\"";
      if (static_cast<size_t>(i) < run.pageTemplates.size())
        run.error += " (" + std::to_string(run.pageTemplates[i]) + ")";
    }
    automation::PressSheetButton(sheet, PSBTN_CANCEL);
    return;
  }
  HWND page = platform::modal::SheetPageWindow(sheet, index);
  automation::Pump();
  tn47host::Out() << "page " << run.templateId << " \"" << Narrow(platform::modal::SheetPageTitle(sheet, index))
                  << "\" opened\n";
  PrintChangedFields(run.before, *run.dm->Oemdev());
  PrintPageState(page, 0);
  for (const Choice& c : run.choices)
    if (!ChooseOnPage(page, run, c)) {
      automation::PressSheetButton(sheet, PSBTN_CANCEL);
      return;
    }
  if (!run.png.empty()) {
    automation::Pump();
    if (!automation::SaveWindowPicture(sheet, run.png)) {
      run.failed = true;
      run.error = "cannot write " + run.png;
    }
  }
  // A choice the page did not take is not saved with the others: the sheet is cancelled.
  automation::PressSheetButton(sheet, run.save && !run.failed && run.exitCode == 0 ? PSBTN_OK : PSBTN_CANCEL);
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

  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(Wide(dir).c_str()));
  HANDLE printer = nullptr;
  // The document sheet takes what the user has, as `ui document` opens it.
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(printerName.c_str()), &printer, nullptr)) {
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
  host.InstallDocumentPropertiesHook();
  tn47host::UiDevmode dm;
  if (!tn47host::CurrentSettings(host, printer, printerName, false, &dm)) {
    tn47host::Err() << "tn47host page: the plug-in gave no settings\n";
    return 1;
  }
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
  run.dm = &dm;
  run.driverDir = dir;
  run.before = *dm.Oemdev();

  automation::ClearDialogScripts();
  automation::AnswerMessageBoxesContaining(u"", answer);
  automation::ScriptPropertySheet({automation::step::Do([&run](HWND sheet) { PlayPage(sheet, run); })});
  tn47host::SheetRunOptions options;
  options.pageTemplates = &run.pageTemplates;
  const tn47host::SheetRunResult result = host.RunSheet(OEMCUIP_DOCPROP, printer, printerName, &dm, options);
  automation::ClearDialogScripts();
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
