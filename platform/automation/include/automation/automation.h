// Playing the user of headless windows and controls, pumping the queue and timers, reading state.
//
// Every action goes through the messages a real user's action produces (mouse and key messages sent
// through the window's procedure chain, so subclasses see them), and the control then sends its own
// notifications (orders in platform/controls.h). An action on a window that is missing, hidden or
// disabled does nothing and answers false, as a user could not do it either.
//
// Modal dialogs, message boxes, menus and file dialogs are scripted with automation/dialog_scripts.h.
#pragma once

#include <platform/win32.h>

#include <functional>
#include <string>
#include <vector>

namespace automation {

// ---- finding windows ----
// Descendants of root (all top-level windows and theirs when root is NULL), depth first in z order.
std::vector<HWND> Descendants(HWND root);
// The first descendant with the control id.
HWND FindById(HWND root, int id);
// The index-th descendant of the class (case-insensitive).
HWND FindByClass(HWND root, const std::u16string& className, int index = 0);
// The first descendant (or top-level window with root NULL) whose text is exactly text.
HWND FindByText(HWND root, const std::u16string& text);
// A top-level window by title (and class when given).
HWND FindTopLevel(const std::u16string& title, const std::u16string& className = u"");

// ---- acting as the user ----
bool Click(HWND control);  // mouse down and up at the centre
bool DoubleClick(HWND control);
bool RightClick(HWND control);  // WM_RBUTTONDOWN/UP, then WM_CONTEXTMENU to the control
bool Focus(HWND control);
// Clicks a check box or radio button until it shows the state (false when it cannot get there).
bool SetCheck(HWND button, UINT state);
// Keys go to the window as WM_KEYDOWN, then WM_CHAR for character keys, then WM_KEYUP.
bool PressKey(HWND window, UINT vk);
// Types into an edit (or a drop-down combo's edit): focus, select all when replace, one WM_CHAR each.
bool TypeText(HWND edit, const std::u16string& text, bool replace = true);
// Combo boxes: open the list with a click, click the item (CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP).
bool ChooseComboItem(HWND combo, int index);
bool ChooseComboText(HWND combo, const std::u16string& text);  // exact text, case-insensitive
bool OpenDropDown(HWND combo);                                 // a click on the drop-down button
// List boxes: a click on the item (scrolled into view first).
bool ChooseListItem(HWND listBox, int index);
bool ChooseListText(HWND listBox, const std::u16string& text);
// Up-down: a click on the up or down arrow.
bool ClickUpDown(HWND upDown, bool up);
// Trackbar: a key (VK_LEFT ...) or a drag to pos (TB_THUMBTRACK then TB_THUMBPOSITION, TB_ENDTRACK).
bool DragTrackbar(HWND trackbar, int pos);
// Scroll bars: a ScrollBar control, or a window's own bar (bar SB_HORZ/SB_VERT): the SB_ code, then
// SB_ENDSCROLL; SB_THUMBTRACK/SB_THUMBPOSITION carry pos.
bool Scroll(HWND window, int bar, UINT code, int pos = 0);
// The wheel over a window: WM_MOUSEWHEEL (delta in multiples of WHEEL_DELTA) to the focus or window.
bool MouseWheel(HWND window, int delta);
// Tab control: a click on the tab.
bool SelectTab(HWND tab, int index);
// List view: a click on a row (sub-item column), a double click, a click on its check box, a click on a
// column header.
bool ClickListViewItem(HWND listView, int index, int subItem = 0);
bool DoubleClickListViewItem(HWND listView, int index);
bool ToggleListViewCheck(HWND listView, int index);
bool ClickListViewColumn(HWND listView, int column);
bool ClickHeaderItem(HWND header, int index);

// ---- queue and time ----
// Dispatches posted messages and pending paints of this thread; returns how many.
int Pump(int maxMessages = 10000);
// Advances the virtual clock in steps of at most 10 ms, firing due timers and pumping after each step.
int AdvanceTime(DWORD ms);

// ---- reading state ----
std::u16string Text(HWND window);
UINT CheckState(HWND button);
int ComboSelection(HWND combo);
std::u16string ComboSelectionText(HWND combo);
std::vector<std::u16string> ComboItems(HWND combo);
bool ComboDropped(HWND combo);
HWND ComboList(HWND combo);  // the "ComboLBox" window
int ListSelection(HWND listBox);
std::vector<std::u16string> ListItems(HWND listBox);
int UpDownPos(HWND upDown);
int TrackbarPos(HWND trackbar);
int TabSelection(HWND tab);
std::vector<int> ListViewSelection(HWND listView);
bool ListViewChecked(HWND listView, int index);
std::u16string ListViewText(HWND listView, int index, int subItem);
int ProgressPos(HWND progress);
struct Tool {
  HWND hwnd;
  UINT_PTR id;
  UINT flags;
  RECT rect;
  std::u16string text;
};
struct TooltipInfo {
  std::vector<Tool> tools;
  bool active;
  bool tracking;
  int trackedTool;  // index into tools, -1 when none
  POINT trackPosition;
  int maxTipWidth;
  int delayInitial, delayAutopop, delayReshow;
};
TooltipInfo Tooltip(HWND tooltip);
bool AnimationPlaying(HWND animation);
size_t LiveWindows();

// One line for a window: class, id, text (password edits shown as stars), flags and state.
std::string Describe(HWND window);
// The window and its descendants, one line each, indented two spaces per level; the pop-ups a window
// owns (a combo's list, tooltips, dialogs it opened) follow its children, marked "owned". With NULL,
// every top-level window that has no live owner.
std::string DumpTree(HWND root);

// ---- watching messages ----
// Records the messages a window receives (through a subclass, so it sees what its procedure sees).
struct LoggedMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  int id;     // WM_COMMAND: control id; WM_NOTIFY: idFrom
  UINT code;  // WM_COMMAND: notification code; WM_NOTIFY: NMHDR code
};
class MessageLog {
 public:
  // Only the given messages are kept (all when the list is empty).
  explicit MessageLog(HWND window, std::vector<UINT> only = {});
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;
  const std::vector<LoggedMessage>& entries() const { return entries_; }
  // The codes of WM_COMMAND / WM_NOTIFY entries from control id (any id with -1), in order.
  std::vector<UINT> Codes(int id = -1) const;
  void Clear() { entries_.clear(); }

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  HWND window_;
  std::vector<UINT> only_;
  std::vector<LoggedMessage> entries_;
};

}  // namespace automation
