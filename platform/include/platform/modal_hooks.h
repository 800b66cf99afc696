// The seam between the layer's modal loops and whoever plays the user (the automation library).
//
// Not part of the API the driver sees (win32.h does not include it): the automation library installs a
// ModalUser, tests and tools read the records through it. Without a ModalUser every modal dialog is
// cancelled and every question gets its default answer (dialogs.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

struct PROPSHEETPAGEW;

namespace platform::modal {

// What kind of modal loop asks.
enum class DialogKind { Dialog, PropertySheet, FileOpen, FileSave };

// One run of a modal loop against a script. Step acts once as the user (click, type, choose...) on the
// live dialog and answers true; false means the script has nothing more to do.
class DialogSession {
 public:
  virtual ~DialogSession() = default;
  virtual bool Step(HWND dialog) = 0;
};

struct MessageBoxRecord {
  HWND owner = nullptr;
  std::u16string caption;
  std::u16string text;
  UINT style = 0;
  int answer = 0;
  bool scripted = false;  // the answer came from a script, not from the default
};

class ModalUser {
 public:
  virtual ~ModalUser() = default;
  // The script for a dialog that is about to run modally (template id 0 when unknown), or nullptr.
  virtual std::unique_ptr<DialogSession> BeginDialog(HWND dialog, WORD templateId, const std::u16string& title,
                                                     DialogKind kind) = 0;
  // The scripted answer of a message box, or nothing (the default answer applies).
  virtual std::optional<int> MessageBoxAnswer(const MessageBoxRecord& box) = 0;
  // The scripted command of a pop-up menu (0 = nothing chosen), or nothing.
  virtual std::optional<UINT> MenuChoice(HMENU menu, HWND owner) = 0;
  // The scripted colour of ChooseColorW, or nothing (Cancel).
  virtual std::optional<COLORREF> ColorChoice(HWND owner, COLORREF initial) = 0;
};

// Installs the user (nullptr: none). The caller keeps ownership.
PLATFORM_API void SetModalUser(ModalUser* user);
PLATFORM_API ModalUser* CurrentModalUser();

// Steps a modal loop takes before the layer ends a dialog that does not end by itself.
inline constexpr int kMaxModalSteps = 200;

// Records, oldest first.
PLATFORM_API std::vector<MessageBoxRecord> MessageBoxRecords();
PLATFORM_API void ClearMessageBoxRecords();
// Errors of modal loops (dialogs the layer had to end, scripts that failed).
PLATFORM_API void RecordModalError(const std::string& message);
PLATFORM_API std::vector<std::string> ModalErrors();
PLATFORM_API void ClearModalErrors();

struct HelpCall {
  bool html = false;  // HtmlHelpW, else WinHelpW
  HWND window = nullptr;
  std::u16string file;
  UINT command = 0;
  ULONG_PTR data = 0;
  std::vector<DWORD> idPairs;  // HELP_WM_HELP / HELP_CONTEXTMENU: the control-id / context-id pairs
};
PLATFORM_API std::vector<HelpCall> HelpCalls();
PLATFORM_API void ClearHelpCalls();

struct ShellCall {
  HWND window = nullptr;
  std::u16string verb;
  std::u16string file;
  std::u16string parameters;
  std::u16string directory;
  int show = 0;
};
PLATFORM_API std::vector<ShellCall> ShellCalls();
PLATFORM_API void ClearShellCalls();

// The dialog manager's view of a dialog window.
PLATFORM_API bool IsDialogWindow(HWND hwnd);
// The RT_DIALOG id the dialog was made from (0 when unknown).
PLATFORM_API WORD DialogTemplateId(HWND hwnd);
// True while a modal loop runs the dialog and EndDialog was not called yet.
PLATFORM_API bool IsModalDialogRunning(HWND hwnd);

// Property sheets: the sheet window a page or the sheet itself belongs to, its pages (created or not),
// and the user's buttons.
PLATFORM_API HWND SheetOfWindow(HWND hwnd);
PLATFORM_API int SheetPageCount(HWND sheet);
PLATFORM_API int SheetCurrentIndex(HWND sheet);
PLATFORM_API HWND SheetPageWindow(HWND sheet, int index);  // NULL when not created yet
PLATFORM_API std::u16string SheetPageTitle(HWND sheet, int index);
// Acts as the user: selects a tab (the page change may be refused: false), presses a button
// (PSBTN_OK, PSBTN_APPLYNOW, PSBTN_CANCEL, PSBTN_HELP).
PLATFORM_API bool SheetSelectPage(HWND sheet, int index);
PLATFORM_API bool SheetPressButton(HWND sheet, int button);
PLATFORM_API bool SheetApplyEnabled(HWND sheet);
// True once the sheet ended (OK, Cancel); a modal sheet then leaves its loop.
PLATFORM_API bool SheetEnded(HWND sheet);
// The template id a page was created with (0 for an in-memory template or a named one), and a page not yet
// shown given another template of the same module (false when it cannot be).
PLATFORM_API WORD PageTemplateId(HPROPSHEETPAGE page);
PLATFORM_API bool SetPageTemplateId(HPROPSHEETPAGE page, WORD templateId);
// The page's record as it was created (its own copy's first sizeof(PROPSHEETPAGEW) bytes, dwSize set to that);
// false for an unknown page.
PLATFORM_API bool PageRecord(HPROPSHEETPAGE page, PROPSHEETPAGEW* out);

// File dialogs: the user selects a file (the name field takes the path, the hook gets CDN_SELCHANGE);
// OK and Cancel are the dialog's IDOK and IDCANCEL buttons.
PLATFORM_API bool FileDialogChoose(HWND dialog, const std::u16string& path);
PLATFORM_API bool IsFileDialog(HWND dialog);

}  // namespace platform::modal
