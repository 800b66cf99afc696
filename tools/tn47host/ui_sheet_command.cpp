// tn47host ui document|printer [--printer NAME] [--script FILE] [--png DIR] [--driver-dir DIR]
//                               [--configure-layout 102|156|207] [--stamp-layout 104|204]
//   opens the document or printer property sheet through the host and the UI plug-in, headlessly.
//   Without a script each page is shown in turn (and pictured as DIR/<n>-<title>.png with --png), then the
//   user presses Cancel. A script plays the user, one step a line ("#" starts a comment):
//     page N | page "Title"     select a page (N counts from 1)
//     click ID                  click a control of the current page
//     check ID on|off           set a check box
//     type ID "text"            type into an edit field
//     choose ID "text" | #N     choose an entry of a combo or list box (by text, or the N-th from 1), or click
//                               a row of a list view (by its first column's text, or the N-th from 1)
//     command ID                send WM_COMMAND ID to the current page or dialog, as an accelerator does
//     answer yes|no|ok|cancel   the button the user presses in the next message box (unanswered boxes get
//                               the platform's default: No, Cancel or OK)
//     color 0xBBGGRR            the colour the user picks in the next colour dialog (a COLORREF: red in the
//                               low byte)
//     file "PATH" [NAME]        the next file dialog chooses that file and is confirmed (pictured first as
//                               NAME.png when a name is given); a dialog that refuses the file is cancelled
//     png NAME                  picture the sheet (NAME.png, in DIR when --png is given)
//     dump                      print the window tree of the sheet
//     ok | apply | cancel       press the sheet's button
//   A step on a control that opens a modal dialog (or a nested sheet) hands the steps that follow to that
//   dialog: they act on its controls until its "ok" or "cancel", then the script goes on where it was.
//   An unknown step, or a control the page does not have, stops with its line number and exit code 2; nothing
//   is stored. OK on the document sheet stores the settings as the user's own default (as settings set).
//   --configure-layout shows the printer sheet's Configure page with that layout of the dialog library.
//   --stamp-layout shows the document sheet's Stamp/Composition page with that larger layout (header /
//   footer, date / page number and numbering with their dialogs).
// tn47host ui initialize [--printer NAME] [--script FILE] [--png DIR] [--driver-dir DIR]
//   the document sheet with the Initialize page (which the UI plug-in never adds) after the plug-in's pages,
//   with the same page parameter; the script and pictures work as for `ui document`.
#include "ui_sheet_command.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <automation/pictures.h>
#include <platform/modal_hooks.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "error_words.h"
#include "settings_devmode.h"
#include "ui_host.h"

namespace tn47host {

namespace {

constexpr char kUsage[] =
    "usage: tn47host ui document|printer [--printer NAME] [--script FILE] [--png DIR] [--driver-dir DIR]\n"
    "                                    [--configure-layout 102|156|207] [--stamp-layout 104|204]\n";

// One parsed line of a script.
struct ScriptStep {
  int line = 0;
  std::string verb;
  int id = 0;           // control id, or the page number
  std::string text;     // quoted text, "on"/"off", a picture name or a page title
  int index = 0;        // choose #N (from 1)
  std::string picture;  // file "PATH" NAME: the file dialog's picture
};

// The words of a line: bare words and quoted texts (\" and \\ escapes); false for an unterminated quote.
bool SplitLine(const std::string& line, std::vector<std::pair<std::string, bool>>* words) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // A "#" starting a word begins a comment, except the #N of a choose step.
      const size_t end = line.find_first_of(" \t\r", i);
      const std::string word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
      const bool chooseIndex = words->size() == 2 && !(*words)[0].second && (*words)[0].first == "choose" &&
                               word.size() > 1 && word.find_first_not_of("0123456789", 1) == std::string::npos;
      if (!chooseIndex) break;
      words->push_back({word, false});
      i = end == std::string::npos ? line.size() : end;
    } else if (c == '"') {
      std::string text;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          text += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          text += line[i++];
        }
      }
      if (!closed) return false;
      words->push_back({text, true});
    } else {
      size_t end = line.find_first_of(" \t\r", i);
      words->push_back({line.substr(i, end == std::string::npos ? std::string::npos : end - i), false});
      i = end == std::string::npos ? line.size() : end;
    }
  }
  return true;
}

bool ParseNumber(const std::string& s, int* out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  *out = std::stoi(s);
  return true;
}

// A colour as "0x" and one to six hexadecimal digits.
bool ParseColor(const std::string& s, int* out) {
  if (s.size() < 3 || s.size() > 8 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  for (size_t i = 2; i < s.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  *out = static_cast<int>(std::stoul(s.substr(2), nullptr, 16));
  return true;
}

// Parses a whole script; false with the message of the first bad line.
bool ParseScript(std::istream& in, std::vector<ScriptStep>* steps, std::string* error) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A byte-order mark that an editor put before the first line is not part of its first step.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    std::vector<std::pair<std::string, bool>> w;
    auto bad = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (!SplitLine(line, &w)) return bad("unterminated quoted text");
    if (w.empty()) continue;
    ScriptStep s;
    s.line = number;
    s.verb = w[0].second ? std::string() : w[0].first;
    const size_t n = w.size();
    if (s.verb == "ok" || s.verb == "apply" || s.verb == "cancel" || s.verb == "dump") {
      if (n != 1) return bad("\"" + s.verb + "\" takes nothing");
    } else if (s.verb == "page") {
      if (n != 2) return bad("page N or page \"Title\"");
      if (w[1].second)
        s.text = w[1].first;
      else if (!ParseNumber(w[1].first, &s.id) || s.id == 0)
        return bad("page N counts from 1");
    } else if (s.verb == "click" || s.verb == "command") {
      if (n != 2 || w[1].second || !ParseNumber(w[1].first, &s.id) || s.id > 0xFFFF) return bad(s.verb + " ID");
    } else if (s.verb == "check") {
      if (n != 3 || w[1].second || !ParseNumber(w[1].first, &s.id) || w[2].second ||
          (w[2].first != "on" && w[2].first != "off"))
        return bad("check ID on|off");
      s.text = w[2].first;
    } else if (s.verb == "type") {
      if (n != 3 || w[1].second || !ParseNumber(w[1].first, &s.id) || !w[2].second) return bad("type ID \"text\"");
      s.text = w[2].first;
    } else if (s.verb == "choose") {
      if (n != 3 || w[1].second || !ParseNumber(w[1].first, &s.id)) return bad("choose ID \"text\" or choose ID #N");
      if (w[2].second) {
        s.text = w[2].first;
      } else if (w[2].first.size() < 2 || w[2].first[0] != '#' || !ParseNumber(w[2].first.substr(1), &s.index) ||
                 s.index == 0) {
        return bad("choose ID \"text\" or choose ID #N (N from 1)");
      }
    } else if (s.verb == "color") {
      if (n != 2 || w[1].second || !ParseColor(w[1].first, &s.id)) return bad("color 0xBBGGRR");
    } else if (s.verb == "answer") {
      if (n != 2 || w[1].second ||
          (w[1].first != "yes" && w[1].first != "no" && w[1].first != "ok" && w[1].first != "cancel"))
        return bad("answer yes|no|ok|cancel");
      s.text = w[1].first;
    } else if (s.verb == "file") {
      if ((n != 2 && n != 3) || !w[1].second || (n == 3 && w[2].second)) return bad("file \"PATH\" [NAME]");
      s.text = w[1].first;
      if (n == 3) s.picture = w[2].first;
    } else if (s.verb == "png") {
      if (n != 2) return bad("png NAME");
      s.text = w[1].first;
    } else {
      return bad("unknown step \"" + w[0].first + "\"");
    }
    steps->push_back(s);
  }
  return true;
}

std::string SafeName(const std::u16string& title) {
  std::string out;
  for (char16_t c : title) {
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'_')
      out += static_cast<char>(c);
    else if (!out.empty() && out.back() != '_')
      out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "page" : out;
}

// What the script's steps share while the sheet runs.
struct ScriptRun {
  const std::vector<ScriptStep>* steps = nullptr;
  size_t next = 0;                 // the next step to play
  std::filesystem::path pictures;  // empty: pictures beside the working folder
  bool failed = false;
  std::string error;
};

bool IsSheet(HWND window) { return platform::modal::SheetOfWindow(window) == window; }

HWND CurrentPage(HWND sheet) {
  return platform::modal::SheetPageWindow(sheet, platform::modal::SheetCurrentIndex(sheet));
}

// A control of the current page of a sheet, or of a dialog.
HWND ControlOf(HWND window, int id) {
  HWND owner = IsSheet(window) ? CurrentPage(window) : window;
  return owner ? automation::FindById(owner, id) : nullptr;
}

std::u16string ClassOf(HWND w) {
  WCHAR name[64] = {};
  GetClassNameW(w, name, 64);
  return reinterpret_cast<const char16_t*>(name);
}

bool SamePlainText(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(reinterpret_cast<LPCWSTR>(a.c_str()), reinterpret_cast<LPCWSTR>(b.c_str())) == 0;
}

void PlaySteps(HWND window, ScriptRun& run);

// One step against the live sheet or modal dialog; false with the run's error set. A step on a control
// may open a modal dialog: the steps that follow act on it until its ok or cancel.
bool RunStep(HWND window, const ScriptStep& s, ScriptRun& run) {
  auto fail = [&](const std::string& why) {
    run.failed = true;
    run.error = "line " + std::to_string(s.line) + ": " + why;
    return false;
  };
  const bool sheet = IsSheet(window);
  const std::u16string text = platform::Utf8ToWide(s.text);
  if (s.verb == "page") {
    if (!sheet) return fail("a dialog has no pages");
    const int count = platform::modal::SheetPageCount(window);
    int index = s.id - 1;
    if (!s.text.empty()) {
      index = -1;
      for (int i = 0; i < count && index < 0; ++i)
        if (SamePlainText(platform::modal::SheetPageTitle(window, i), text)) index = i;
    }
    if (index < 0 || index >= count) return fail("the sheet has no such page");
    if (!automation::SelectSheetPage(window, index)) return fail("the page refused to change");
    automation::Pump();
    return true;
  }
  if (s.verb == "ok" || s.verb == "apply" || s.verb == "cancel") {
    if (sheet) {
      const int button = s.verb == "ok" ? PSBTN_OK : s.verb == "apply" ? PSBTN_APPLYNOW : PSBTN_CANCEL;
      if (!automation::PressSheetButton(window, button))
        return fail("the sheet's " + s.verb + " button cannot be pressed");
    } else {
      if (s.verb == "apply") return fail("a dialog has no apply button");
      HWND button = automation::FindById(window, s.verb == "ok" ? IDOK : IDCANCEL);
      if (!button || !IsWindowEnabled(button) || !automation::Click(button))
        return fail("the dialog's " + s.verb + " button cannot be pressed");
    }
    automation::Pump();
    return true;
  }
  if (s.verb == "color") {
    automation::QueueColor(static_cast<COLORREF>(s.id));
    return true;
  }
  if (s.verb == "answer") {
    automation::QueueMessageBoxAnswer(s.text == "yes"  ? IDYES
                                      : s.text == "no" ? IDNO
                                      : s.text == "ok" ? IDOK
                                                       : IDCANCEL);
    return true;
  }
  if (s.verb == "file") {
    automation::DialogStep first;
    if (!s.picture.empty()) {
      std::filesystem::path p = run.pictures.empty() ? std::filesystem::path(s.picture) : run.pictures / s.picture;
      if (p.extension() != ".png") p += ".png";
      first = [p](HWND dialog) {
        automation::Pump();
        if (automation::SaveWindowPicture(dialog, p)) tn47host::Out() << "pictured " << p.string() << "\n";
      };
    }
    automation::QueueFileChoice(text, first);
    return true;
  }
  if (s.verb == "dump") {
    tn47host::Out() << automation::DumpTree(window);
    return true;
  }
  if (s.verb == "png") {
    std::filesystem::path p = run.pictures.empty() ? std::filesystem::path(s.text) : run.pictures / s.text;
    if (p.extension() != ".png") p += ".png";
    automation::Pump();
    if (!automation::SaveWindowPicture(window, p)) return fail("cannot write " + p.string());
    tn47host::Out() << "pictured " << p.string() << "\n";
    return true;
  }
  if (s.verb == "command") {
    HWND target = sheet ? CurrentPage(window) : window;
    if (!target) return fail("the sheet has no current page");
    // A dialog the command opens plays the following steps, as for a click.
    automation::ScriptNextDialog({automation::step::Do([&run](HWND dialog) { PlaySteps(dialog, run); })});
    SendMessageW(target, WM_COMMAND, MAKEWPARAM(s.id, 0), 0);
    automation::DropNextDialogScript();
    automation::Pump();
    return !run.failed;
  }
  HWND control = ControlOf(window, s.id);
  if (!control)
    return fail("the " + std::string(sheet ? "page" : "dialog") + " has no control " + std::to_string(s.id));
  std::u16string cls;
  bool combo = false, list = false, listView = false;
  if (s.verb == "choose") {
    cls = ClassOf(control);
    combo = SamePlainText(cls, u"ComboBox");
    list = SamePlainText(cls, u"ListBox");
    listView = SamePlainText(cls, u"SysListView32");
    if (!combo && !list && !listView)
      return fail("control " + std::to_string(s.id) + " is neither a combo box, a list box nor a list view");
  }
  // A dialog this step opens plays the following steps; the step itself returns once it has ended.
  automation::ScriptNextDialog({automation::step::Do([&run](HWND dialog) { PlaySteps(dialog, run); })});
  bool done = false;
  if (s.verb == "click") {
    done = automation::Click(control);
  } else if (s.verb == "check") {
    done = automation::SetCheck(control, s.text == "on" ? BST_CHECKED : BST_UNCHECKED);
  } else if (s.verb == "type") {
    done = automation::TypeText(control, text);
  } else if (s.verb == "choose" && listView) {
    int row = s.index - 1;
    if (!s.text.empty()) {
      row = -1;
      const int rows = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
      for (int i = 0; i < rows && row < 0; ++i)
        if (automation::ListViewText(control, i, 0) == text) row = i;
    }
    done = row >= 0 && automation::ClickListViewItem(control, row);
  } else if (s.verb == "choose") {
    if (!s.text.empty())
      done = combo ? automation::ChooseComboText(control, text) : automation::ChooseListText(control, text);
    else
      done =
          combo ? automation::ChooseComboItem(control, s.index - 1) : automation::ChooseListItem(control, s.index - 1);
  }
  const bool opened = !automation::DropNextDialogScript();
  automation::Pump();
  if (run.failed) return false;
  if (!done && !opened) return fail("\"" + s.verb + "\" on control " + std::to_string(s.id) + " had no effect");
  return true;
}

// Plays the script's steps on a sheet or dialog from the run's cursor: on a modal dialog until the step
// that ends it, on the sheet to the end (or its ok/cancel). Steps left when a dialog ends early go on
// with the window that opened it.
void PlaySteps(HWND window, ScriptRun& run) {
  const bool sheet = IsSheet(window);
  while (!run.failed && run.next < run.steps->size()) {
    const ScriptStep& s = (*run.steps)[run.next++];
    RunStep(window, s, run);
    // Ended: by this step, by a button the step pressed, or by the page itself.
    if (!IsWindow(window)) return;
    if (sheet ? platform::modal::SheetEnded(window) : !platform::modal::IsModalDialogRunning(window)) return;
  }
}

// The prompt script of a print: its steps and run live until FinishPromptScript.
struct PromptScript {
  std::vector<ScriptStep> steps;
  ScriptRun run;
};
std::unique_ptr<PromptScript> g_prompt;

// Reads and parses a script file: only a regular file of at most kMaxScriptBytes (a device such as /dev/zero
// would be one endless line, a FIFO would hang, a folder would read as an empty script). False with the message.
bool ReadScriptFile(const std::string& scriptFile, std::vector<ScriptStep>* steps, std::string* error) {
  constexpr uintmax_t kMaxScriptBytes = 1u << 20;
  std::error_code ec;
  const auto status = std::filesystem::status(scriptFile, ec);
  if (ec || !std::filesystem::exists(status)) return *error = "cannot read " + scriptFile, false;
  if (!std::filesystem::is_regular_file(status))
    return *error = scriptFile + " is not a script file (a folder, a FIFO or a device)", false;
  if (std::filesystem::file_size(scriptFile, ec) > kMaxScriptBytes || ec)
    return *error = scriptFile + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MB: not a script",
           false;
  std::ifstream in(scriptFile);
  if (!in) return *error = "cannot read " + scriptFile, false;
  if (!ParseScript(in, steps, error)) return *error = scriptFile + ": " + *error, false;
  return true;
}

}  // namespace

bool ScriptNextPrompt(const std::string& scriptFile, std::string* error) {
  auto prompt = std::make_unique<PromptScript>();
  if (!ReadScriptFile(scriptFile, &prompt->steps, error)) return false;
  prompt->run.steps = &prompt->steps;
  g_prompt = std::move(prompt);
  PromptScript* p = g_prompt.get();
  automation::ScriptNextDialog({automation::step::Do([p](HWND dialog) { PlaySteps(dialog, p->run); })});
  return true;
}

std::string FinishPromptScript() {
  std::string error;
  if (g_prompt && g_prompt->run.failed) error = g_prompt->run.error;
  automation::DropNextDialogScript();
  g_prompt.reset();
  return error;
}

int RunSheetCommand(bool document, std::vector<std::string> args, bool initializePage) {
  const std::string driverDir = TakeDriverDir(args);
  std::string printerName = "TN47-2", scriptFile, pngDir;
  WORD configureLayout = 0, stampLayout = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--printer" && i + 1 < args.size())
      printerName = args[++i];
    else if (args[i] == "--script" && i + 1 < args.size())
      scriptFile = args[++i];
    else if (args[i] == "--png" && i + 1 < args.size())
      pngDir = args[++i];
    else if (args[i] == "--configure-layout" && i + 1 < args.size()) {
      const std::string& layout = args[++i];
      if (document || (layout != "102" && layout != "156" && layout != "207")) {
        tn47host::Err() << "tn47host ui: --configure-layout takes 102, 156 or 207 on the printer sheet\n" << kUsage;
        return 2;
      }
      configureLayout = static_cast<WORD>(std::stoi(layout));
    } else if (args[i] == "--stamp-layout" && i + 1 < args.size()) {
      const std::string& layout = args[++i];
      if (!document || (layout != "104" && layout != "204")) {
        tn47host::Err() << "tn47host ui: --stamp-layout takes 104 or 204 on the document sheet\n" << kUsage;
        return 2;
      }
      stampLayout = static_cast<WORD>(std::stoi(layout));
    } else {
      tn47host::Err() << "tn47host ui: unexpected argument \"" << args[i] << "\"\n" << kUsage;
      return 2;
    }
  }
  std::vector<ScriptStep> steps;
  if (!scriptFile.empty()) {
    std::string error;
    if (!ReadScriptFile(scriptFile, &steps, &error)) {
      tn47host::Err() << "tn47host ui: " << error << "\n";
      return 2;
    }
  }
  if (!pngDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(pngDir, ec);
  }

  const std::u16string name = platform::Utf8ToWide(printerName);
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(platform::Utf8ToWide(driverDir).c_str()));
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  // The printer sheet needs the administrator's handle; the document sheet takes what the user has.
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(name.c_str()), &printer, document ? nullptr : &all)) {
    tn47host::Err() << "tn47host ui: " << tn47host::CannotOpenPrinter(printerName, GetLastError()) << "\n";
    return 1;
  }
  std::unique_ptr<void, BOOL (*)(HANDLE)> closer(printer, ClosePrinter);

  UiHost host;
  if (!host.Load(platform::Utf8ToWide(driverDir))) {
    tn47host::Err() << "tn47host ui: " << host.error() << "\n";
    return 1;
  }
  host.InstallDocumentPropertiesHook();

  UiDevmode dm;
  if (document && !CurrentSettings(host, printer, name, false, &dm)) {
    tn47host::Err() << "tn47host ui: the UI plug-in gives no settings for the printer\n";
    return 1;
  }

  ScriptRun run;
  run.steps = &steps;
  run.pictures = pngDir;
  automation::ClearDialogScripts();
  std::vector<automation::DialogStep> sheetSteps;
  if (steps.empty()) {
    // Every page in turn, pictured when asked, then Cancel.
    sheetSteps.push_back(automation::step::Do([&](HWND sheet) {
      const int count = platform::modal::SheetPageCount(sheet);
      for (int i = 0; i < count; ++i) {
        automation::SelectSheetPage(sheet, i);
        automation::Pump();
        const std::u16string title = platform::modal::SheetPageTitle(sheet, i);
        tn47host::Out() << "page " << (i + 1) << ": " << platform::WideToUtf8(title) << "\n";
        if (pngDir.empty()) continue;
        const auto p = std::filesystem::path(pngDir) / (std::to_string(i + 1) + "-" + SafeName(title) + ".png");
        if (automation::SaveWindowPicture(sheet, p)) {
          tn47host::Out() << "pictured " << p.string() << "\n";
        } else {
          run.failed = true;
          run.error = "cannot write " + p.string();
        }
      }
    }));
  } else {
    sheetSteps.push_back(automation::step::Do([&run](HWND sheet) { PlaySteps(sheet, run); }));
  }
  automation::ScriptPropertySheet(sheetSteps);

  SheetRunOptions options;
  options.configureTemplate = configureLayout;
  options.stampTemplate = stampLayout;
  options.initializePage = initializePage;
  SheetRunResult result =
      host.RunSheet(document ? OEMCUIP_DOCPROP : OEMCUIP_PRNPROP, printer, name, document ? &dm : nullptr, options);
  automation::ClearDialogScripts();
  // The warnings the pages showed (the scripted user answered each with its default button).
  for (const auto& box : automation::MessageBoxes())
    tn47host::Out() << "message box \"" << platform::WideToUtf8(box.caption) << "\": " << platform::WideToUtf8(box.text)
                    << "\n";
  if (result.answer < 0) {
    tn47host::Err() << "tn47host ui: " << (result.error.empty() ? "the sheet was not shown" : result.error) << "\n";
    return 1;
  }
  if (run.failed) {
    tn47host::Err() << "tn47host ui: " << (scriptFile.empty() ? "" : scriptFile + ": ") << run.error
                    << "; nothing stored\n";
    return scriptFile.empty() ? 1 : 2;
  }
  if (!result.ok()) {
    tn47host::Out() << "cancelled: nothing stored\n";
    return 0;
  }
  if (document) {
    std::string error;
    UiDevmode stored;
    SettingRefusal refusal;
    if (!StoreSettings(host, printer, name, dm, false, &stored, &error, &refusal)) {
      tn47host::Err() << "tn47host ui: " << error << "\n";
      return refusal.key.empty() ? 1 : 3;  // 3: a value the model's rules refuse (a preset's, say)
    }
    tn47host::Out() << "OK: stored the settings as the user's default of \"" << printerName << "\"\n";
  } else {
    tn47host::Out() << "OK: the printer pages stored their settings\n";
  }
  return 0;
}

}  // namespace tn47host
