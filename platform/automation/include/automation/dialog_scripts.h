// Playing the user of modal dialogs, message boxes, pop-up menus, file and colour dialogs and property
// sheets, and reading what they recorded.
//
// The layer's modal loops ask this library what the user does (platform/modal_hooks.h). Scripts are
// lists of steps; each step acts once on the live dialog, and the loop pumps posted messages between
// steps. When a script runs out and the dialog is still open the user presses Cancel; a dialog that
// does not end even then is ended by the layer with IDCANCEL and an error is recorded (ModalErrors).
//
// Which script a modal loop takes:
// - a dialog: the script for its template id, else the one for its title; they stay installed (each
//   opening runs the script from its first step) until ClearDialogScripts; else the next-dialog script;
// - a property sheet: the script for its title, else the next-dialog script, else the one for any sheet;
// - a file dialog: the next script of the file-dialog queue (each is used once);
// - a message box: the next queued answer, else the first pattern rule whose text is found in the box's
//   text, else the default of its button set;
// - a pop-up menu / the colour dialog: the next queued command / colour, else nothing chosen / Cancel.
#pragma once

#include <platform/modal_hooks.h>
#include <platform/win32.h>

#include <functional>
#include <string>
#include <vector>

namespace automation {

using DialogStep = std::function<void(HWND dialog)>;

// ---- installing scripts ----
void ScriptDialog(WORD templateId, std::vector<DialogStep> steps);
void ScriptDialogTitled(const std::u16string& title, std::vector<DialogStep> steps);
void ScriptPropertySheet(std::vector<DialogStep> steps);  // any sheet without a titled script
void ScriptPropertySheetTitled(const std::u16string& title, std::vector<DialogStep> steps);
// A one-shot script for the next dialog or sheet that opens without a script of its own (a step that
// may open one installs it first); installing another replaces it. DropNextDialogScript removes it and
// answers whether it was still unused (no such dialog opened).
void ScriptNextDialog(std::vector<DialogStep> steps);
bool DropNextDialogScript();
void QueueFileDialogScript(std::vector<DialogStep> steps);
// The next file dialog chooses that file and is confirmed (OK); `first` runs on it before the choice. A dialog
// that refuses the file stays open until its script runs out, then the user cancels it.
void QueueFileChoice(const std::u16string& path, DialogStep first = {});
void QueueMessageBoxAnswer(int answer);
void AnswerMessageBoxesContaining(const std::u16string& pattern, int answer);
void QueueMenuCommand(UINT command);
void QueueColor(COLORREF color);
// Removes every script, queued answer and rule (records stay).
void ClearDialogScripts();

// ---- records ----
std::vector<platform::modal::MessageBoxRecord> MessageBoxes();
std::vector<std::string> ModalErrors();
std::vector<platform::modal::HelpCall> HelpCalls();
std::vector<platform::modal::ShellCall> ShellCalls();
// Scripts and queued answers gone, records emptied: a clean start for the next test.
void ResetDialogAutomation();

// ---- property sheets ----
// The sheet a page (or the sheet) belongs to, or NULL.
HWND SheetOf(HWND window);
int SheetCurrentPage(HWND sheet);
HWND SheetPage(HWND sheet, int index);
// As the user: click a tab (false when the page change was refused), press a button (PSBTN_OK,
// PSBTN_APPLYNOW, PSBTN_CANCEL, PSBTN_HELP; false when it is missing or disabled).
bool SelectSheetPage(HWND sheet, int index);
bool PressSheetButton(HWND sheet, int button);
bool SheetApplyEnabled(HWND sheet);

// ---- help and context menus as user actions ----
// F1 on a control: WM_HELP with a HELPINFO for it (window context, its id, its help id) to its dialog.
void ShowHelpFor(HWND control);
// A right click on a control: WM_CONTEXTMENU (the control, the screen point at its centre) to its dialog.
void ShowContextMenuFor(HWND control);

// ---- steps ----
namespace step {
// Clicks the control with that id (BM_CLICK: a button's own click with its notifications).
DialogStep Click(int id);
// Enter and Esc through the dialog manager (default button / IDCANCEL).
DialogStep PressEnter();
DialogStep PressEscape();
// Any key through the dialog manager (Tab, Shift+Tab with the Shift state set, arrows in a group ...),
// sent to the focused control as IsDialogMessageW sees it.
DialogStep Key(UINT vk);
// Sets a control's text as a program would (WM_SETTEXT).
DialogStep SetText(int id, const std::u16string& text);
// Ends the dialog with a value, as its procedure would.
DialogStep End(INT_PTR result);
// Anything else: a function of the dialog window.
DialogStep Do(std::function<void(HWND dialog)> action);
// Property sheets: select a page, press a button.
DialogStep SheetPage(int index);
DialogStep SheetButton(int button);
// File dialogs: choose a file (CDN_SELCHANGE), then PressEnter() or Click(IDOK) to confirm.
DialogStep ChooseFile(const std::u16string& path);
// The hook child of a file dialog, for steps that act on the caller's own controls.
HWND FileDialogChild(HWND fileDialog);
}  // namespace step

}  // namespace automation
