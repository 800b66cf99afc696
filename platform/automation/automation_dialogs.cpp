// The scripted user of the layer's modal loops: script stores, answer queues and record readers.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "automation/dialog_scripts.h"

namespace automation {
namespace {

// Plays the user of modal dialogs from scripts and answers stored ahead of time. The free
// functions fill the stores of one process-wide ScriptedUser, which User() registers with the
// modal layer on first use. A modal loop then calls BeginDialog, MessageBoxAnswer, MenuChoice or
// ColorChoice; a dialog or sheet gets a Session, which runs one step per Step call until it
// answers false. One mutex guards the stores while they are read or changed, but it is not held
// while a step runs, so a step can install the script for a dialog it is about to open.
class Session : public platform::modal::DialogSession {
 public:
  explicit Session(std::vector<DialogStep> steps) : steps_(std::move(steps)) {}
  bool Step(HWND dialog) override {
    if (next_ >= steps_.size()) return false;
    // next_ moves on before the step runs, so a step that leads back into Step on this session
    // continues with the following step instead of repeating itself.
    steps_[next_++](dialog);
    return true;
  }

 private:
  std::vector<DialogStep> steps_;
  size_t next_ = 0;
};

class ScriptedUser : public platform::modal::ModalUser {
 public:
  std::unique_ptr<platform::modal::DialogSession> BeginDialog(HWND, WORD templateId, const std::u16string& title,
                                                              platform::modal::DialogKind kind) override {
    std::lock_guard<std::mutex> g(lock);
    using platform::modal::DialogKind;
    // File dialogs look at their queue alone: a script stored by title or template id, or the
    // next-dialog script, is not tried for them. An empty queue answers nullptr.
    if (kind == DialogKind::FileOpen || kind == DialogKind::FileSave) {
      if (fileScripts.empty()) return nullptr;
      auto steps = std::move(fileScripts.front());
      fileScripts.pop_front();
      return std::make_unique<Session>(std::move(steps));
    }
    if (kind == DialogKind::PropertySheet) {
      // The script is copied into the session, so the stored one can serve the next opening, and
      // replacing it while this sheet is open does not change the steps already running.
      if (auto it = sheetByTitle.find(title); it != sheetByTitle.end()) return std::make_unique<Session>(it->second);
      // The one-shot script is tried before anySheet; in the other order an installed any-sheet
      // script would keep it from ever being taken by a sheet.
      if (auto next = TakeNext()) return next;
      if (anySheet) return std::make_unique<Session>(*anySheet);
      return nullptr;
    }
    // A template id of 0 skips the lookup by id, so such a dialog is matched by title or takes the
    // next-dialog script.
    if (templateId) {
      if (auto it = byTemplate.find(templateId); it != byTemplate.end()) return std::make_unique<Session>(it->second);
    }
    if (auto it = byTitle.find(title); it != byTitle.end()) return std::make_unique<Session>(it->second);
    return TakeNext();
  }

  // The one-shot script for the next dialog or sheet without a script of its own (moved out when taken).
  std::unique_ptr<platform::modal::DialogSession> TakeNext() {
    // The caller must hold lock. BeginDialog already does, and std::mutex is not recursive, so
    // locking here would deadlock.
    if (!nextDialog) return nullptr;
    auto session = std::make_unique<Session>(std::move(*nextDialog));
    // Moving the vector out leaves the optional engaged. Without the reset, the following dialog
    // would get the emptied script and DropNextDialogScript would report it as unused.
    nextDialog.reset();
    return session;
  }

  std::optional<int> MessageBoxAnswer(const platform::modal::MessageBoxRecord& box) override {
    std::lock_guard<std::mutex> g(lock);
    // A queued answer goes to whichever box opens next, whatever its text, and is used up. Rules
    // are tried when the queue is empty.
    if (!boxAnswers.empty()) {
      int a = boxAnswers.front();
      boxAnswers.pop_front();
      return a;
    }
    // Rules stay installed and the earliest match wins: with "disk" added before "disk full", a
    // box saying "disk full" gets the answer for "disk".
    for (auto& [pattern, answer] : boxRules)
      if (box.text.find(pattern) != std::u16string::npos) return answer;
    return std::nullopt;
  }

  std::optional<UINT> MenuChoice(HMENU, HWND) override {
    std::lock_guard<std::mutex> g(lock);
    if (menuChoices.empty()) return std::nullopt;
    UINT c = menuChoices.front();
    menuChoices.pop_front();
    return c;
  }

  std::optional<COLORREF> ColorChoice(HWND, COLORREF) override {
    std::lock_guard<std::mutex> g(lock);
    if (colors.empty()) return std::nullopt;
    COLORREF c = colors.front();
    colors.pop_front();
    return c;
  }

  // Sessions already handed out own their steps, so a dialog that is open during the call plays
  // its script to the end.
  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    byTemplate.clear();
    byTitle.clear();
    sheetByTitle.clear();
    anySheet.reset();
    nextDialog.reset();
    fileScripts.clear();
    boxAnswers.clear();
    boxRules.clear();
    menuChoices.clear();
    colors.clear();
  }

  // Taken by the overrides, by Clear and directly by the free functions below. Code that holds it
  // must not call another function that locks it.
  std::mutex lock;
  std::map<WORD, std::vector<DialogStep>> byTemplate;
  std::map<std::u16string, std::vector<DialogStep>> byTitle;
  std::map<std::u16string, std::vector<DialogStep>> sheetByTitle;
  std::optional<std::vector<DialogStep>> anySheet;
  std::optional<std::vector<DialogStep>> nextDialog;
  std::deque<std::vector<DialogStep>> fileScripts;
  std::deque<int> boxAnswers;
  std::vector<std::pair<std::u16string, int>> boxRules;
  std::deque<UINT> menuChoices;
  std::deque<COLORREF> colors;
};

// The one user of the process, installed the first time a script or answer is given.
ScriptedUser& User() {
  // The static initialiser runs once even when threads race to it. The object is not deleted, so
  // the pointer given to SetModalUser stays valid until the process ends.
  static ScriptedUser* user = [] {
    auto* u = new ScriptedUser();
    platform::modal::SetModalUser(u);
    return u;
  }();
  return *user;
}

}  // namespace

void ScriptDialog(WORD templateId, std::vector<DialogStep> steps) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  // A second script for the same id replaces the first; scripts do not queue up here as they do
  // for file dialogs.
  u.byTemplate[templateId] = std::move(steps);
}
void ScriptDialogTitled(const std::u16string& title, std::vector<DialogStep> steps) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.byTitle[title] = std::move(steps);
}
void ScriptPropertySheet(std::vector<DialogStep> steps) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.anySheet = std::move(steps);
}
void ScriptPropertySheetTitled(const std::u16string& title, std::vector<DialogStep> steps) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.sheetByTitle[title] = std::move(steps);
}
void ScriptNextDialog(std::vector<DialogStep> steps) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.nextDialog = std::move(steps);
}
bool DropNextDialogScript() {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  // Read and reset happen under one lock, so a dialog opening on another thread cannot take the
  // script between the answer and the removal.
  const bool unused = u.nextDialog.has_value();
  u.nextDialog.reset();
  return unused;
}
void QueueFileDialogScript(std::vector<DialogStep> steps) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.fileScripts.push_back(std::move(steps));
}
void QueueFileChoice(const std::u16string& path, DialogStep first) {
  std::vector<DialogStep> steps;
  // An empty std::function would throw when called, so it is left out. With a first step the
  // script has three steps, without it two.
  if (first) steps.push_back(std::move(first));
  steps.push_back(step::ChooseFile(path));
  steps.push_back(step::Click(IDOK));
  // The lock is taken inside this call, so it must not be held here.
  QueueFileDialogScript(std::move(steps));
}
void QueueMessageBoxAnswer(int answer) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.boxAnswers.push_back(answer);
}
void AnswerMessageBoxesContaining(const std::u16string& pattern, int answer) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.boxRules.emplace_back(pattern, answer);
}
void QueueMenuCommand(UINT command) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.menuChoices.push_back(command);
}
void QueueColor(COLORREF color) {
  auto& u = User();
  std::lock_guard<std::mutex> g(u.lock);
  u.colors.push_back(color);
}
// Goes through User(), so even a clear with nothing scripted creates and registers the scripted
// user.
void ClearDialogScripts() { User().Clear(); }

std::vector<platform::modal::MessageBoxRecord> MessageBoxes() { return platform::modal::MessageBoxRecords(); }
std::vector<std::string> ModalErrors() { return platform::modal::ModalErrors(); }
std::vector<platform::modal::HelpCall> HelpCalls() { return platform::modal::HelpCalls(); }
std::vector<platform::modal::ShellCall> ShellCalls() { return platform::modal::ShellCalls(); }

void ResetDialogAutomation() {
  ClearDialogScripts();
  platform::modal::ClearMessageBoxRecords();
  platform::modal::ClearModalErrors();
  platform::modal::ClearHelpCalls();
  platform::modal::ClearShellCalls();
}

HWND SheetOf(HWND window) { return platform::modal::SheetOfWindow(window); }
int SheetCurrentPage(HWND sheet) { return platform::modal::SheetCurrentIndex(sheet); }
HWND SheetPage(HWND sheet, int index) { return platform::modal::SheetPageWindow(sheet, index); }
bool SelectSheetPage(HWND sheet, int index) { return platform::modal::SheetSelectPage(sheet, index); }
bool PressSheetButton(HWND sheet, int button) { return platform::modal::SheetPressButton(sheet, button); }
// The qualified name matters: unqualified, the call would find this function and recurse.
bool SheetApplyEnabled(HWND sheet) { return platform::modal::SheetApplyEnabled(sheet); }

void ShowHelpFor(HWND control) {
  HWND dialog = GetParent(control);
  if (!dialog) return;
  RECT r{};
  GetWindowRect(control, &r);
  HELPINFO hi{};
  hi.cbSize = sizeof hi;
  hi.iContextType = HELPINFO_WINDOW;
  hi.iCtrlId = GetDlgCtrlID(control);
  hi.hItemHandle = control;
  hi.dwContextId = GetWindowContextHelpId(control);
  hi.MousePos = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // Sent rather than posted: hi lives in this stack frame, and SendMessageW returns after the
  // dialog has handled it.
  SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
}

void ShowContextMenuFor(HWND control) {
  HWND dialog = GetParent(control);
  if (!dialog) return;
  RECT r{};
  GetWindowRect(control, &r);
  // The centre is in screen coordinates, packed as two 16-bit halves. A control from x 100 to 180
  // and y 40 to 60 gives (140, 50).
  SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control),
               MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

namespace step {

// The id is captured by value because the step runs long after this call returns. A missing
// control is recorded as a modal error and the script goes on.
DialogStep Click(int id) {
  return [id](HWND dialog) {
    if (HWND c = GetDlgItem(dialog, id))
      SendMessageW(c, BM_CLICK, 0, 0);
    else
      platform::modal::RecordModalError("script: no control " + std::to_string(id) + " to click");
  };
}

DialogStep Key(UINT vk) {
  return [vk](HWND dialog) {
    HWND target = GetFocus();
    // The focus may be absent or in another window; the key then goes to the dialog itself, so the
    // dialog manager still handles it.
    if (!target || (target != dialog && !IsChild(dialog, target))) target = dialog;
    MSG msg{};
    msg.hwnd = target;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    // The message is built here and handed straight to the dialog manager, so the thread's queue
    // is not touched. It is a key-down with no key-up after it.
    IsDialogMessageW(dialog, &msg);
  };
}

DialogStep PressEnter() { return Key(VK_RETURN); }
DialogStep PressEscape() { return Key(VK_ESCAPE); }

DialogStep SetText(int id, const std::u16string& text) {
  // The text is captured as a copy, since the caller's string may be gone when the step runs.
  return [id, text](HWND dialog) { SetDlgItemTextW(dialog, id, text.c_str()); };
}

DialogStep End(INT_PTR result) {
  return [result](HWND dialog) { EndDialog(dialog, result); };
}

DialogStep Do(std::function<void(HWND)> action) { return action; }

DialogStep SheetPage(int index) {
  return [index](HWND sheet) { SelectSheetPage(sheet, index); };
}
DialogStep SheetButton(int button) {
  return [button](HWND sheet) {
    if (!PressSheetButton(sheet, button))
      platform::modal::RecordModalError("script: sheet button " + std::to_string(button) + " not available");
  };
}

DialogStep ChooseFile(const std::u16string& path) {
  return [path](HWND dialog) {
    if (!platform::modal::FileDialogChoose(dialog, path))
      platform::modal::RecordModalError("script: ChooseFile on a window that is not a file dialog");
  };
}

HWND FileDialogChild(HWND fileDialog) {
  // Walks the direct children from the top of the z order; a dialog nested deeper is not found.
  for (HWND c = GetWindow(fileDialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (platform::modal::IsDialogWindow(c)) return c;
  return nullptr;
}

}  // namespace step
}  // namespace automation
