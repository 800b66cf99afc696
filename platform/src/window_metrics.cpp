// Fixed system metrics and colours, no-op cursors, and the registration of the built-in classes.
#include <mutex>

#include "control_internal.h"
#include "platform/resources.h"

using namespace platform::win;

// Metrics of a 96-DPI desktop of 1920 x 1080, the same on every machine so layouts are repeatable.
int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
      return 1920;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return 1080;
    case SM_CYFULLSCREEN:
      // Comes to 1017. The 23 is the number SM_CYCAPTION answers below, so keep the two in step
      // when the caption height changes.
      return 1080 - 40 - 23;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CYSMCAPTION:
      return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYMENU:
      return 20;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 36;
    case SM_CXMIN:
      return 136;
    case SM_CYMIN:
      return 39;
    case SM_CXMINTRACK:
      return 136;
    case SM_CYMINTRACK:
      return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 15;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
      return 1;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_REMOTESESSION:
      return 0;
    case SM_CXPADDEDBORDER:
      return 4;
  }
  // An index without a case answers 0 and sets no error, so the result alone does not tell it from
  // a metric that really is 0, such as SM_XVIRTUALSCREEN.
  return 0;
}

// RGB puts red in the lowest byte, so the highlight colour RGB(0, 120, 215) comes back as
// 0x00D77800, not in the order of web notation.
DWORD WINAPI GetSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR:
      return RGB(200, 200, 200);
    case COLOR_BACKGROUND:
      return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION:
      return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION:
      return RGB(191, 205, 219);
    case COLOR_MENU:
      return RGB(240, 240, 240);
    case COLOR_WINDOW:
      return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
      return RGB(100, 100, 100);
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_CAPTIONTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
      return RGB(0, 0, 0);
    case COLOR_ACTIVEBORDER:
      return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER:
      return RGB(244, 247, 252);
    case COLOR_APPWORKSPACE:
      return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT:
      return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
      return RGB(255, 255, 255);
    case COLOR_BTNFACE:
      return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
      return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
      return RGB(109, 109, 109);
    case COLOR_INACTIVECAPTIONTEXT:
      return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
      return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
      return RGB(227, 227, 227);
    case COLOR_INFOBK:
      return RGB(255, 255, 225);
    case COLOR_HOTLIGHT:
      return RGB(0, 102, 204);
    case COLOR_GRADIENTACTIVECAPTION:
      return RGB(185, 209, 234);
    case COLOR_GRADIENTINACTIVECAPTION:
      return RGB(215, 228, 242);
    case COLOR_MENUHILIGHT:
      return RGB(51, 153, 255);
    case COLOR_MENUBAR:
      return RGB(240, 240, 240);
  }
  // The value for an unlisted index is also plain black, the same answer as for COLOR_WINDOWTEXT.
  return 0;
}

// ---- Cursors (nothing to show; handles are stable dummies) ----

namespace {
// One record for the whole process: what one thread sets here another reads back, unlike the focus
// record in window_tree.cpp, which is per thread.
struct CursorState {
  HCURSOR current = nullptr;
  int showCount = 0;
  POINT pos{0, 0};
};
// Built on the first call and not deleted, so the reference stays valid for code that still runs
// while static objects are destroyed at exit.
CursorState& C() {
  static CursorState* c = new CursorState;
  return *c;
}
}  // namespace

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // A module's cursor must be there (FindResourceW sets the error); the system's always are.
  if (instance && !FindResourceW(instance, name, RT_GROUP_CURSOR)) return nullptr;
  // An integer name keeps its own id and string names share 0x7FFF. IDC_ARROW, 32512 or 0x7F00,
  // thus becomes 0x5C007F00 each time. The instance does not enter the sum, so equal ids from two
  // modules give equal handles. Nothing is allocated, so there is nothing to free.
  ULONG_PTR id = IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0x7FFF;
  return reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(0x5C000000) + id);
}
// Hands back the handle it replaces so that the caller can restore it later; the first call gets
// null.
HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR old = C().current;
  C().current = cursor;
  return old;
}
HCURSOR WINAPI GetCursor() { return C().current; }
// The step is taken before the value is read, so the caller gets the new count: the first
// ShowCursor(FALSE) answers -1.
int WINAPI ShowCursor(BOOL show) { return show ? ++C().showCount : --C().showCount; }
// Answers the last position given to SetCursorPos, or 0,0 before the first such call; no pointing
// device is read.
BOOL WINAPI GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  *pt = C().pos;
  return TRUE;
}
BOOL WINAPI SetCursorPos(int x, int y) {
  // Stored as given, without clamping to the 1920 x 1080 screen.
  C().pos = POINT{x, y};
  return TRUE;
}
BOOL WINAPI MessageBeep(UINT) { return TRUE; }
// In milliseconds, as the Win32 call defines it.
UINT WINAPI GetDoubleClickTime() { return 500; }

// ---- Built-in classes ----

namespace platform::win {

// Once per process (a local static's guard: unlike the C library's once, it makes no system call when done).
void EnsureBuiltinClasses() {
  // The lambda is the static's initialiser, so a thread arriving during registration waits until
  // the whole table is in. Nothing called from it may come back to EnsureBuiltinClasses: entering
  // the initialiser again on the same thread is undefined behaviour.
  static const bool registered = [] {
    struct Def {
      const char16_t* name;
      WNDPROC proc;
      BuiltinKind kind;
      UINT style;
    };
    // The kind is registered beside the class, which lets two rows share a procedure: ListBox and
    // ComboLBox both use ListBoxProc and differ in kind and style.
    const Def defs[] = {
        {u"Button", ButtonProc, BuiltinKind::Button, CS_DBLCLKS | CS_PARENTDC},
        {u"Edit", EditProc, BuiltinKind::Edit, CS_DBLCLKS | CS_PARENTDC},
        {u"Static", StaticProc, BuiltinKind::Static, CS_DBLCLKS | CS_PARENTDC},
        {u"ListBox", ListBoxProc, BuiltinKind::ListBox, CS_DBLCLKS | CS_PARENTDC},
        {u"ComboLBox", ListBoxProc, BuiltinKind::ComboLBox, CS_DBLCLKS | CS_SAVEBITS},
        {u"ComboBox", ComboBoxProc, BuiltinKind::ComboBox, CS_DBLCLKS | CS_PARENTDC},
        {u"ScrollBar", ScrollBarProc, BuiltinKind::ScrollBar, CS_DBLCLKS | CS_PARENTDC},
        {u"msctls_updown32", UpDownProc, BuiltinKind::UpDown, CS_HREDRAW | CS_VREDRAW},
        {u"msctls_trackbar32", TrackbarProc, BuiltinKind::Trackbar, CS_GLOBALCLASS},
        {u"SysListView32", ListViewProc, BuiltinKind::ListView, CS_DBLCLKS | CS_GLOBALCLASS},
        {u"SysHeader32", HeaderProc, BuiltinKind::Header, CS_DBLCLKS | CS_GLOBALCLASS},
        {u"SysTabControl32", TabProc, BuiltinKind::Tab, CS_DBLCLKS | CS_GLOBALCLASS},
        {u"msctls_progress32", ProgressProc, BuiltinKind::Progress, CS_GLOBALCLASS},
        {u"tooltips_class32", TooltipProc, BuiltinKind::Tooltips, CS_DBLCLKS | CS_SAVEBITS},
        {u"SysAnimate32", AnimateProc, BuiltinKind::Animate, CS_DBLCLKS},
    };
    for (const Def& d : defs) {
      // Zeroed first, so the fields not set below, such as the instance, the background brush and
      // the extra byte counts, are null or 0.
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = d.style;
      wc.lpfnWndProc = d.proc;
      wc.lpszClassName = d.name;
      // A null instance skips the resource lookup in LoadCursorW, so this cannot fail.
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      RegisterSystemClass(wc, d.kind);
    }
    return true;
  }();
  (void)registered;
}

}  // namespace platform::win

// Just the size is checked. The set of classes asked for in the structure is not read: a valid
// call registers the whole table, and a repeated one finds it done.
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EnsureBuiltinClasses();
  return TRUE;
}

void WINAPI InitCommonControls() { EnsureBuiltinClasses(); }
