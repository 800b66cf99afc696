// The layer's window object and the internal calls other parts of the layer build on (dialogs, property
// sheets, GDI, the automation library).
//
// Every HWND names one Window in a process-wide table. Handles are never reused, so a stale handle is
// simply unknown. The table holds shared_ptr<Window>; a message being processed keeps its own reference,
// so a window destroyed from inside its own procedure stays readable until the call returns.
//
// Coordinates: Window::rect is the window rectangle in the parent's client coordinates (screen for a
// top-level window). The client rectangle is the window rectangle less the non-client insets that the
// styles imply (see windows.h); ScreenWindowRect/ScreenClientRect give both in screen coordinates.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/windows.h"

namespace platform::win {

// What a built-in class is; None for classes registered by callers.
enum class BuiltinKind {
  None,
  Button,
  Edit,
  Static,
  ComboBox,
  ComboLBox,
  ListBox,
  ScrollBar,
  UpDown,
  Trackbar,
  ListView,
  Header,
  Tab,
  Progress,
  Tooltips,
  Animate,
  Dialog,  // "#32770", registered by the dialog manager with RegisterSystemClass
};

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menuName;
  BuiltinKind kind = BuiltinKind::None;
  bool system = false;  // built-in: found whatever instance the caller names
  std::vector<BYTE> classExtra;
};

// State of a built-in control, owned by its window and freed after WM_NCDESTROY.
struct PLATFORM_API ControlState {
  virtual ~ControlState() = default;
  // One readable line fragment for the automation's tree dump ("checked", "sel=2 items=5" ...).
  virtual std::string Describe() const { return {}; }
};

// One scroll bar (a window's own SB_HORZ/SB_VERT bar, or the ScrollBar control's).
struct ScrollBarData {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool shown = true;
  UINT disabledArrows = 0;
};

struct SubclassEntry {
  SUBCLASSPROC proc;
  UINT_PTR id;
  DWORD_PTR refData;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  DWORD threadId = 0;
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT_PTR id = 0;  // GWLP_ID of a child; the menu handle of a top-level window
  std::u16string text;
  RECT rect{};  // window rectangle in the parent's client coordinates (screen when top-level)
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // z order, first is GW_HWNDFIRST; creation order appends
  // Control id -> first child in z order with it; made again when childIndexValid was cleared by a change
  // of the children, their order or a child's id.
  std::unordered_map<int, HWND> childIndex;
  bool childIndexValid = false;
  WNDPROC proc = nullptr;   // GWLP_WNDPROC (head of the subclass chain)
  LONG_PTR userData = 0;    // GWLP_USERDATA
  std::vector<BYTE> extra;  // cbWndExtra bytes (DLGWINDOWEXTRA for dialogs: DWLP_* slots)
  HFONT font = nullptr;     // the font WM_SETFONT gave a built-in control or a dialog
  bool isDialog = false;    // DefDlgProcW behaviour applies (set for the "#32770" class)
  bool destroying = false;  // DestroyWindow is under way
  bool dead = false;        // WM_NCDESTROY sent; handle gone from the table
  std::unique_ptr<ControlState> control;
  std::shared_ptr<void> dialogData;  // free slot for the dialog manager's per-dialog record
  std::shared_ptr<void> ownerData;   // free slot for property sheets and other hosts

  // comctl-style subclass stack (SetWindowSubclass); the window's proc is the router while it is set.
  std::vector<SubclassEntry> subclasses;
  WNDPROC procBeforeSubclass = nullptr;

  ScrollBarData hscroll;
  ScrollBarData vscroll;

  bool updatePending = false;  // an update rectangle waits for WM_PAINT
  RECT updateRect{};           // client coordinates
  bool eraseBackground = false;

  std::map<std::u16string, HANDLE> props;

  // Dialog base units MapDialogRect uses for this window (the layer's fixed 6 x 13 unless changed).
  int baseUnitX = 6;
  int baseUnitY = 13;

  // Z order of top-level windows: the highest stamp is on top (creation, HWND_TOP, BringWindowToTop).
  unsigned long long zStamp = 0;

  bool enabled() const { return (style & WS_DISABLED) == 0; }
  bool visibleSelf() const { return (style & WS_VISIBLE) != 0; }
  bool isChild() const { return (style & WS_CHILD) != 0; }
};

// ---- Table --------------------------------------------------------------------------------------

// The live window behind a handle, or nullptr (stale, destroyed, foreign). Sets no error.
PLATFORM_API std::shared_ptr<Window> FindWindowObject(HWND hwnd);
// As FindWindowObject, but sets ERROR_INVALID_WINDOW_HANDLE when the handle is not a window.
PLATFORM_API std::shared_ptr<Window> LookupWindow(HWND hwnd);
// The live window object of a handle without taking a reference, for reads made while TableLock() is held
// (the object cannot go away under the lock); null for a handle that is not a live window.
PLATFORM_API Window* FindWindowObjectLocked(HWND hwnd);
// The live child of parent with that control id, or null; *parentFound says whether parent is a live window.
PLATFORM_API HWND FindChildById(HWND parent, int id, bool* parentFound);
// Marks parent's index of control ids out of date (its children, their order or a child's id changed). Call
// with the table lock held; null does nothing.
PLATFORM_API void ChildrenChanged(Window* parent);
// Number of live windows (created and not yet through WM_NCDESTROY), including hidden helper windows
// such as a combo box's list.
PLATFORM_API size_t LiveWindowCount();
// Top-level windows (no parent), in creation order.
PLATFORM_API std::vector<HWND> TopLevelWindows();
// Top-level windows in z order, the top one first (FindWindowW, GetWindow and WindowFromPoint use it).
PLATFORM_API std::vector<HWND> TopLevelZOrder();
// Puts a top-level window on top of the z order.
PLATFORM_API void RaiseTopLevel(HWND hwnd);
// Registers a class that every instance finds (the dialog manager's "#32770" uses this).
PLATFORM_API ATOM RegisterSystemClass(const WNDCLASSEXW& wc, BuiltinKind kind);
// The registered class a name refers to for this instance, or nullptr.
PLATFORM_API std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance);
// Called with each window just before it leaves the table (after WM_NCDESTROY); GDI releases its DCs.
PLATFORM_API void AddDestroyListener(std::function<void(HWND)> listener);

// ---- Messages ------------------------------------------------------------------------------------

// Sends WM_COMMAND(MAKEWPARAM(id, code), ctl) to the control's parent; 0 when there is none.
PLATFORM_API LRESULT NotifyParentCommand(HWND ctl, UINT code);
// Fills hdr (hwndFrom, idFrom, code) and sends WM_NOTIFY to the control's parent.
PLATFORM_API LRESULT NotifyParent(HWND ctl, NMHDR* hdr, UINT code);
// Sends a message to a window's parent (or owner when it has no parent).
PLATFORM_API LRESULT SendToParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Geometry ------------------------------------------------------------------------------------

// Non-client insets a style implies (left, top, right, bottom are thicknesses, all >= 0).
PLATFORM_API RECT NonClientInsets(DWORD style, DWORD exStyle);
PLATFORM_API RECT ScreenWindowRect(HWND hwnd);
PLATFORM_API RECT ScreenClientRect(HWND hwnd);
// The size of a window's client area (its rect less frame, caption and shown scroll bars), from the object.
PLATFORM_API SIZE ClientSizeOf(const Window& w);
// Visible: the window and all its ancestors have WS_VISIBLE.
PLATFORM_API bool IsReallyVisible(HWND hwnd);

// ---- Painting (for BeginPaint/EndPaint in GDI) ---------------------------------------------------

// Takes and clears the pending update (client coordinates). False when nothing was pending; rect is
// then the client rectangle. erase says whether the background should be erased.
PLATFORM_API bool TakeUpdateRegion(HWND hwnd, RECT* rect, bool* erase);

// ---- Clock, timers and queue (the automation drives these) --------------------------------------

// Virtual milliseconds since start; GetTickCount-like values of the window layer.
PLATFORM_API DWORD VirtualTime();
// Advances the virtual clock by ms and posts WM_TIMER for each timer that fell due (one pending WM_TIMER
// per timer at most). Returns how many timers fired.
PLATFORM_API int AdvanceClock(DWORD ms);
// Dispatches the calling thread's posted messages (and those they post) and pending paints; stops after
// maxMessages. Returns the number dispatched. A WM_QUIT is left in the queue.
PLATFORM_API int PumpMessages(int maxMessages = 10000);
// Sends WM_PAINT to every window of the calling thread that has a pending update.
PLATFORM_API int PaintPending();

// ---- Controls ------------------------------------------------------------------------------------

// Registers the built-in control classes once (CreateWindowExW and InitCommonControlsEx call it).
PLATFORM_API void EnsureBuiltinClasses();
// The control state of a built-in window cast to T, or nullptr.
template <class T>
T* ControlOf(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  return w ? dynamic_cast<T*>(w->control.get()) : nullptr;
}

// Siblings in the auto-radio group of a button: from the nearest WS_GROUP sibling at or before it up
// to the next WS_GROUP sibling (exclusive), in z order.
PLATFORM_API std::vector<HWND> RadioGroupOf(HWND button);

}  // namespace platform::win
