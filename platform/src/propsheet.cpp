// Property sheets: pages from PROPSHEETPAGEW records, the sheet window with its tab control and
// buttons, the PSN_ notifications and the PSM_ messages (orders: dialogs.h).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "dialog_internal.h"
#include "platform/controls.h"
#include "platform/modal_hooks.h"
#include "platform/resources.h"
#include "resource_internal.h"
#include "window_internal.h"

namespace platform::sheet {
namespace {

// Keeps property pages in a process-wide table and runs the sheet windows that show them.
// CreatePropertySheetPageW copies a caller's record into a Page; PropertySheetW collects page
// handles in a Sheet and creates a dialog, whose WM_INITDIALOG ties the Sheet to the window, lays
// it out and activates a first page. After that SheetProc turns button, tab and PSM_ messages into
// calls of Activate, ApplyRound and CancelSheet, which consult the pages through Notify. A page's
// window is made when the page is first activated. Page records go when removed, destroyed, or
// when their sheet window ends.
struct Page {
  std::vector<BYTE> copy;  // the caller's record, dwSize bytes (at least a full PROPSHEETPAGEW)
  // Null until the page is first activated; notifications and the apply and reset rounds pass over
  // such a page.
  HWND hwnd = nullptr;
  // Set by PSM_CHANGED, cleared by PSM_UNCHANGED or a successful ApplyRound; the Apply button is
  // switched off once no page has it.
  bool changed = false;
  // Stays set, so the callback is not asked a second time.
  bool refused = false;  // PSPCB_CREATE said no
  std::u16string title;
  HICON icon = nullptr;
  // The buffer is at least a full record and zero-filled past the caller's bytes, so fields
  // missing from an older, shorter record read as zero.
  PROPSHEETPAGEW* psp() { return reinterpret_cast<PROPSHEETPAGEW*>(copy.data()); }
};

std::mutex& PagesLock() {
  static std::mutex m;
  return m;
}
std::unordered_map<HPROPSHEETPAGE, std::unique_ptr<Page>>& Pages() {
  static auto* t = new std::unordered_map<HPROPSHEETPAGE, std::unique_ptr<Page>>();
  return *t;
}

// The lock covers the lookup alone. The pointer stays good until ReleasePage, since the map holds
// pages by unique_ptr and growing it does not move them.
Page* PageOf(HPROPSHEETPAGE h) {
  std::lock_guard<std::mutex> g(PagesLock());
  auto it = Pages().find(h);
  return it == Pages().end() ? nullptr : it->second.get();
}

// Takes the record out of the table first, then runs foreign code with the lock free. A nested
// call for the same handle finds nothing, so a page is not released twice.
void ReleasePage(HPROPSHEETPAGE h) {
  std::unique_ptr<Page> page;
  {
    std::lock_guard<std::mutex> g(PagesLock());
    auto it = Pages().find(h);
    if (it == Pages().end()) return;
    page = std::move(it->second);
    Pages().erase(it);
  }
  PROPSHEETPAGEW* p = page->psp();
  // The sheet may have taken the page's window down already, hence the IsWindow test. The window
  // goes before the callback hears PSPCB_RELEASE.
  if (page->hwnd && IsWindow(page->hwnd)) DestroyWindow(page->hwnd);
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
  // Undoes the increment made in CreatePropertySheetPageW.
  if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent) --*p->pcRefParent;
}

std::u16string StringOrResource(HINSTANCE inst, LPCWSTR s) {
  if (!s) return {};
  if (IS_INTRESOURCE(s)) {
    const WCHAR* text = nullptr;
    // With a buffer size of 0 LoadStringW stores a pointer to the resource text itself and returns
    // its length. That text need not end in a NUL, so the string is built from pointer and length.
    int n = LoadStringW(inst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(s)), reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
  }
  return s;
}

// The template bytes of a page (and their bound: a caller's in-memory template carries none).
std::span<const BYTE> PageTemplate(Page* page, WORD* id) {
  PROPSHEETPAGEW* p = page->psp();
  *id = 0;
  if (p->dwFlags & PSP_DLGINDIRECT) {
    if (!p->pResource) return {};
    *id = FindDialogTemplateId(p->hInstance, p->pResource);
    // No real size is known here, so the bound is just a very large number and ParseTemplate
    // depends on the template being well formed.
    return {reinterpret_cast<const BYTE*>(p->pResource), SIZE_MAX / 2};
  }
  // An empty span has null data; that is what callers test for.
  if (!p->pszTemplate) return {};
  ResourceOrdinal(p->pszTemplate, id);
  return FindResourceBytes(p->hInstance, RT_DIALOG, p->pszTemplate);
}

// These sizes are pixels; Layout and the page origin are built from them.
constexpr int kMargin = 7;
constexpr int kTabRow = 21;
constexpr int kButtonW = 75;
constexpr int kButtonH = 23;
constexpr int kGap = 6;

// Shared between the window's ownerData and the PropertySheetW call that made it, so a modeless
// sheet outlives that call.
struct Sheet {
  HWND hwnd = nullptr;
  HWND tab = nullptr;
  // apply stays null under PSH_NOAPPLYNOW, and help stays null when neither the sheet nor a page
  // asks for help, so uses are guarded.
  HWND ok = nullptr, cancel = nullptr, apply = nullptr, help = nullptr;
  DWORD flags = 0;
  HINSTANCE instance = nullptr;
  std::u16string caption;
  std::vector<HPROPSHEETPAGE> pages;
  // Index into pages, or -1 while no page is active. Inserting and removing pages must keep it on
  // the same page.
  int current = -1;
  int start = 0;
  // When a page's title equals this text, that page is used in place of start.
  std::u16string startTitle;
  PFNPROPSHEETCALLBACK callback = nullptr;
  bool ended = false;
  // Once a round has succeeded this stays true, so a later Cancel still yields the result 1.
  bool applied = false;
  // ID_PS bits collected by OR; when non-zero they replace the plain 0 or 1 result.
  int restart = 0;
  SIZE pageSize{0, 0};
  // Set by Layout and read by CreatePageWindow, so Layout has to run before the first Activate.
  POINT pageOrigin{0, 0};
};

std::shared_ptr<Sheet> SheetOf(HWND hwnd) {
  auto w = win::FindWindowObject(hwnd);
  if (!w || !w->ownerData) return nullptr;
  auto s = std::static_pointer_cast<Sheet>(w->ownerData);
  return s->hwnd == hwnd ? s : nullptr;
}

// The index must be valid. A page without a window answers 0, which the callers read as no
// objection.
LRESULT Notify(Sheet& s, int index, UINT code, LPARAM lParam) {
  Page* p = PageOf(s.pages[static_cast<size_t>(index)]);
  if (!p || !p->hwnd) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s.hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  return SendMessageW(p->hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Returns true at once for a page that has its window. Failure leaves hwnd null, so a later
// activation tries again, unless the callback refused.
bool CreatePageWindow(Sheet& s, int index) {
  Page* p = PageOf(s.pages[static_cast<size_t>(index)]);
  if (!p || p->refused) return false;
  if (p->hwnd) return true;
  PROPSHEETPAGEW* psp = p->psp();
  // Asked before the template is read, so the callback can still alter the record that is used
  // below.
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback && psp->pfnCallback(nullptr, PSPCB_CREATE, psp) == 0) {
    p->refused = true;
    return false;
  }
  WORD id = 0;
  auto bytes = PageTemplate(p, &id);
  if (!bytes.data()) return false;
  dlg::DialogTemplate t;
  if (!dlg::ParseTemplate(bytes.data(), bytes.size(), &t)) return false;
  // A page is a control-parent child of the sheet, whatever frame its template asks for.
  DWORD style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE |
                             WS_DISABLED | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) |
                WS_CHILD | DS_CONTROL | DS_3DLOOK;
  dlg::CreateOptions opts;
  opts.templateId = id;
  opts.forceStyle = style;
  opts.position = s.pageOrigin;
  // The page's WM_INITDIALOG receives the sheet's own copy of the record as lParam, not the
  // caller's original.
  HWND hwnd = dlg::CreateFromTemplate(psp->hInstance, bytes.data(), bytes.size(), s.hwnd, psp->pfnDlgProc,
                                      reinterpret_cast<LPARAM>(psp), opts);
  if (!hwnd) return false;
  // Lets keyboard navigation in the sheet go into the page's controls.
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  p->hwnd = hwnd;
  return true;
}

// The button exists when at least one page has help; here it follows the page now in front, unless
// PSH_HASHELP enables it for all.
void UpdateHelpButton(Sheet& s) {
  if (!s.help || s.current < 0) return;
  Page* p = PageOf(s.pages[static_cast<size_t>(s.current)]);
  bool has = (s.flags & PSH_HASHELP) || (p && (p->psp()->dwFlags & PSP_HASHELP));
  EnableWindow(s.help, has);
}

// Brings page index to the front; kill = send PSN_KILLACTIVE to the current page first.
bool Activate(Sheet& s, int index, bool kill) {
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
  // Choosing the page already in front succeeds without any notification.
  if (index == s.current) return true;
  // Any non-zero answer vetoes the change, and the current page stays as it was.
  if (kill && s.current >= 0 && Notify(s, s.current, PSN_KILLACTIVE, 0) != 0) return false;
  // The new window is made while the old page is still shown, so a failure leaves the sheet with a
  // visible page.
  if (!CreatePageWindow(s, index)) return false;
  if (Notify(s, index, PSN_SETACTIVE, 0) == -1) {
    // A click may have moved the tab already, so it is set back to the page that remains.
    if (s.tab && s.current >= 0) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.current), 0);
    return false;
  }
  Page* np = PageOf(s.pages[static_cast<size_t>(index)]);
  if (s.current >= 0) {
    Page* op = PageOf(s.pages[static_cast<size_t>(s.current)]);
    if (op && op->hwnd) ShowWindow(op->hwnd, SW_HIDE);
  }
  s.current = index;
  if (np && np->hwnd) ShowWindow(np->hwnd, SW_SHOW);
  // TCM_SETCURSEL sends no TCN_ notifications, so this does not lead back into SheetProc's tab
  // handling.
  if (s.tab) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  UpdateHelpButton(s);
  return true;
}

void End(Sheet& s) {
  s.ended = true;
  // The restart bits win over applied. PSM_GETRESULT computes its answer by the same rule, so the
  // two must change together.
  INT_PTR result = s.restart ? s.restart : (s.applied ? 1 : 0);
  EndDialog(s.hwnd, result);
}

// OK (isOk) or Apply: the current page validates, then every created page applies in page order.
bool ApplyRound(Sheet& s, bool isOk) {
  // Here PSN_KILLACTIVE serves as validation: the page is asked, but stays in front.
  if (s.current >= 0 && Notify(s, s.current, PSN_KILLACTIVE, 0) != 0) return false;
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) {
    Page* p = PageOf(s.pages[static_cast<size_t>(i)]);
    // A page that was never opened has no window and nothing to apply.
    if (!p || !p->hwnd) continue;
    LRESULT r = Notify(s, i, PSN_APPLY, isOk ? TRUE : FALSE);
    // Brings the refusing page forward without asking the current one again. If page 1 of three
    // refuses, page 0 has already applied, page 2 is not asked, and applied keeps its old value.
    if (r == PSNRET_INVALID) {
      Activate(s, i, false);
      return false;
    }
    // The page refuses too, but wants the current page left in front.
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  s.applied = true;
  for (HPROPSHEETPAGE h : s.pages)
    if (Page* p = PageOf(h)) p->changed = false;
  if (s.apply) EnableWindow(s.apply, FALSE);
  return true;
}

void CancelSheet(Sheet& s) {
  // The current page alone may veto the cancel; afterwards every page with a window is told to
  // reset.
  if (s.current >= 0 && Notify(s, s.current, PSN_QUERYCANCEL, 0) != 0) return;
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) {
    Page* p = PageOf(s.pages[static_cast<size_t>(i)]);
    if (p && p->hwnd) Notify(s, i, PSN_RESET, FALSE);
  }
  End(s);
}

int IndexOfHwnd(Sheet& s, HWND hwnd) {
  for (size_t i = 0; i < s.pages.size(); ++i)
    if (Page* p = PageOf(s.pages[i]); p && p->hwnd && p->hwnd == hwnd) return static_cast<int>(i);
  return -1;
}
int IndexOfPage(Sheet& s, HPROPSHEETPAGE h) {
  auto it = std::find(s.pages.begin(), s.pages.end(), h);
  return it == s.pages.end() ? -1 : static_cast<int>(it - s.pages.begin());
}
// Compares raw values: the template pointer for PSP_DLGINDIRECT pages, the id or name pointer for
// others. A template named by a string therefore matches by address, not by text.
int IndexOfId(Sheet& s, ULONG_PTR id) {
  for (size_t i = 0; i < s.pages.size(); ++i) {
    Page* p = PageOf(s.pages[i]);
    if (!p) continue;
    PROPSHEETPAGEW* psp = p->psp();
    if (psp->dwFlags & PSP_DLGINDIRECT) {
      if (reinterpret_cast<ULONG_PTR>(psp->pResource) == id) return static_cast<int>(i);
      continue;
    }
    if (reinterpret_cast<ULONG_PTR>(psp->pszTemplate) == id) return static_cast<int>(i);
  }
  return -1;
}

// The page must already stand at this index in s.pages, as tab and page indices are kept equal.
// The tab's lParam carries the page handle.
void AddTab(Sheet& s, int index) {
  if (!s.tab) return;
  Page* p = PageOf(s.pages[static_cast<size_t>(index)]);
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  std::u16string text = p ? p->title : u"";
  item.pszText = text.data();
  item.lParam = reinterpret_cast<LPARAM>(s.pages[static_cast<size_t>(index)]);
  SendMessageW(s.tab, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Lays the sheet out around the largest page: tab control, page area, buttons along the bottom.
void Layout(Sheet& s) {
  LONG w = 212 * 6 / 4, h = 188 * 13 / 8;  // the platform's minimum page size, in pixels
  for (HPROPSHEETPAGE hp : s.pages) {
    Page* p = PageOf(hp);
    if (!p) continue;
    WORD id = 0;
    auto bytes = PageTemplate(p, &id);
    dlg::DialogTemplate t;
    // A page whose template is missing or unreadable has no say in the size.
    if (!bytes.data() || !dlg::ParseTemplate(bytes.data(), bytes.size(), &t)) continue;
    RECT r = dlg::DialogUnitsToPixels(0, 0, t.cx, t.cy);
    w = std::max(w, r.right);
    h = std::max(h, r.bottom);
  }
  // With the minimum page of 318 by 305 the page starts at (11,32), the tab control is 326 by 334,
  // the client area 340 by 377, and the buttons stand at y = 347.
  s.pageSize = {w, h};
  s.pageOrigin = {kMargin + 4, kMargin + kTabRow + 4};
  LONG tabW = w + 8, tabH = h + kTabRow + 8;
  LONG clientW = tabW + 2 * kMargin;
  LONG clientH = kMargin + tabH + kGap + kButtonH + kMargin;
  // Page and buttons are measured in client pixels; the frame and caption insets turn that into
  // the outer size SetWindowPos needs.
  RECT nc = win::NonClientInsets(static_cast<DWORD>(GetWindowLongPtrW(s.hwnd, GWL_STYLE)),
                                 static_cast<DWORD>(GetWindowLongPtrW(s.hwnd, GWL_EXSTYLE)));
  LONG outerW = clientW + nc.left + nc.right, outerH = clientH + nc.top + nc.bottom;
  SetWindowPos(s.hwnd, nullptr, (GetSystemMetrics(0) - outerW) / 2, (GetSystemMetrics(1) - outerH) / 2, outerW, outerH,
               SWP_NOZORDER | SWP_NOACTIVATE);
  HINSTANCE inst = s.instance;
  // The pages are siblings lying over this control; WS_CLIPSIBLINGS keeps it from painting across
  // them.
  s.tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, kMargin,
                          kMargin, tabW, tabH, s.hwnd, reinterpret_cast<HMENU>(IDC_PROPSHEET_TAB), inst, nullptr);
  LONG by = kMargin + tabH + kGap;
  LONG bx = clientW - kMargin;
  // Places buttons from right to left, so the call order below is the reverse of what is seen. In
  // a client area 340 wide the first stands at x = 258, the next at 177, then 96 and 15.
  auto button = [&](int id, const char16_t* text, DWORD extra) {
    bx -= kButtonW;
    HWND b = CreateWindowExW(0, WC_BUTTONW, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, bx, by, kButtonW,
                             kButtonH, s.hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), inst, nullptr);
    bx -= kGap;
    return b;
  };
  bool anyHelp = (s.flags & PSH_HASHELP) != 0;
  for (HPROPSHEETPAGE hp : s.pages)
    if (Page* p = PageOf(hp); p && (p->psp()->dwFlags & PSP_HASHELP)) anyHelp = true;
  if (anyHelp) s.help = button(IDHELP, u"Help", BS_PUSHBUTTON);
  if (!(s.flags & PSH_NOAPPLYNOW)) {
    s.apply = button(IDC_PROPSHEET_APPLYNOW, u"&Apply", BS_PUSHBUTTON);
    // Nothing has changed yet; PSM_CHANGED enables it.
    EnableWindow(s.apply, FALSE);
  }
  s.cancel = button(IDCANCEL, u"Cancel", BS_PUSHBUTTON);
  s.ok = button(IDOK, u"OK", BS_DEFPUSHBUTTON);
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) AddTab(s, i);
}

// A dialog procedure hands back a message's result through DWLP_MSGRESULT and returns TRUE to say
// it was handled.
LRESULT Reply(HWND hwnd, LRESULT value) {
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, value);
  return TRUE;
}

INT_PTR CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // lParam points to the shared_ptr local to PropertySheetW. The copy stored in ownerData gives
    // the window its own share.
    auto s = *reinterpret_cast<std::shared_ptr<Sheet>*>(lParam);
    s->hwnd = hwnd;
    // Must precede Activate: a page being created may already send PSM_ messages, and SheetOf
    // finds the sheet through this field.
    win::FindWindowObject(hwnd)->ownerData = s;
    Layout(*s);
    int start = s->start;
    // If several titles match, the last one wins; with no match the start index stands.
    if (!s->startTitle.empty()) {
      for (size_t i = 0; i < s->pages.size(); ++i)
        if (Page* p = PageOf(s->pages[i]); p && p->title == s->startTitle) start = static_cast<int>(i);
    }
    if (start < 0 || start >= static_cast<int>(s->pages.size())) start = 0;
    // When the wanted page refuses, the pages are tried in order until one accepts. If none does,
    // current stays -1.
    if (!Activate(*s, start, false)) {
      for (int i = 0; i < static_cast<int>(s->pages.size()) && s->current < 0; ++i) Activate(*s, i, false);
    }
    if (s->callback) s->callback(hwnd, PSCB_INITIALIZED, 0);
    return FALSE;
  }
  // Messages that arrive before WM_INITDIALOG find no sheet and get the default handling. The
  // local shared_ptr keeps the Sheet alive while a handler runs, even if the window is destroyed
  // in it.
  auto sp = SheetOf(hwnd);
  if (!sp) return FALSE;
  Sheet& s = *sp;
  switch (msg) {
    case WM_COMMAND: {
      switch (LOWORD(wParam)) {
        case IDOK:
          // The sheet stays open when any page refuses.
          if (ApplyRound(s, true)) End(s);
          return TRUE;
        case IDCANCEL:
          CancelSheet(s);
          return TRUE;
        case IDC_PROPSHEET_APPLYNOW:
          ApplyRound(s, false);
          return TRUE;
        case IDHELP:
          if (s.current >= 0) Notify(s, s.current, PSN_HELP, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (!hdr || hdr->hwndFrom != s.tab) return FALSE;
      if (hdr->code == TCN_SELCHANGING) {
        // TRUE in the result makes the tab control keep its old selection.
        bool refuse = s.current >= 0 && Notify(s, s.current, PSN_KILLACTIVE, 0) != 0;
        return Reply(hwnd, refuse ? TRUE : FALSE);
      }
      if (hdr->code == TCN_SELCHANGE) {
        int sel = static_cast<int>(SendMessageW(s.tab, TCM_GETCURSEL, 0, 0));
        // The current page has agreed under TCN_SELCHANGING, so it is not asked again.
        Activate(s, sel, false);
        return Reply(hwnd, 0);
      }
      return FALSE;
    }
    case PSM_SETCURSEL: {
      // A page handle in lParam takes precedence over the index in wParam.
      int idx = lParam ? IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : static_cast<int>(wParam);
      return Reply(hwnd, Activate(s, idx, true));
    }
    case PSM_SETCURSELID:
      return Reply(hwnd, Activate(s, IndexOfId(s, static_cast<ULONG_PTR>(lParam)), true));
    case PSM_CHANGED: {
      int i = IndexOfHwnd(s, reinterpret_cast<HWND>(wParam));
      if (Page* p = i >= 0 ? PageOf(s.pages[static_cast<size_t>(i)]) : nullptr) p->changed = true;
      if (s.apply) EnableWindow(s.apply, TRUE);
      return Reply(hwnd, 0);
    }
    case PSM_UNCHANGED: {
      int i = IndexOfHwnd(s, reinterpret_cast<HWND>(wParam));
      if (Page* p = i >= 0 ? PageOf(s.pages[static_cast<size_t>(i)]) : nullptr) p->changed = false;
      bool any = false;
      for (HPROPSHEETPAGE h : s.pages)
        if (Page* p = PageOf(h); p && p->changed) any = true;
      // Another page may still have unsaved changes, so the button goes grey when the last mark is
      // cleared.
      if (s.apply && !any) EnableWindow(s.apply, FALSE);
      return Reply(hwnd, 0);
    }
    case PSM_GETTABCONTROL:
      return Reply(hwnd, reinterpret_cast<LRESULT>(s.tab));
    case PSM_GETCURRENTPAGEHWND: {
      // After End the answer is null, by which the message loop of a modeless sheet learns that it
      // is time to destroy the window.
      if (s.ended || s.current < 0) return Reply(hwnd, 0);
      Page* p = PageOf(s.pages[static_cast<size_t>(s.current)]);
      return Reply(hwnd, p ? reinterpret_cast<LRESULT>(p->hwnd) : 0);
    }
    case PSM_PRESSBUTTON: {
      int id = 0;
      switch (wParam) {
        case PSBTN_OK:
          id = IDOK;
          break;
        case PSBTN_CANCEL:
          id = IDCANCEL;
          break;
        case PSBTN_APPLYNOW:
          id = IDC_PROPSHEET_APPLYNOW;
          break;
        case PSBTN_HELP:
          id = IDHELP;
          break;
        default:
          return Reply(hwnd, FALSE);
      }
      // As a click: it arrives through the queue, after the caller's own handling.
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, id)));
      return Reply(hwnd, TRUE);
    }
    case PSM_HWNDTOINDEX:
      return Reply(hwnd, IndexOfHwnd(s, reinterpret_cast<HWND>(wParam)));
    case PSM_INDEXTOHWND: {
      Page* p = wParam < s.pages.size() ? PageOf(s.pages[wParam]) : nullptr;
      return Reply(hwnd, p ? reinterpret_cast<LRESULT>(p->hwnd) : 0);
    }
    case PSM_PAGETOINDEX:
      return Reply(hwnd, IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_INDEXTOPAGE:
      return Reply(hwnd, wParam < s.pages.size() ? reinterpret_cast<LRESULT>(s.pages[wParam]) : 0);
    case PSM_IDTOINDEX:
      return Reply(hwnd, IndexOfId(s, static_cast<ULONG_PTR>(lParam)));
    case PSM_INDEXTOID: {
      Page* p = wParam < s.pages.size() ? PageOf(s.pages[wParam]) : nullptr;
      if (!p) return Reply(hwnd, 0);
      PROPSHEETPAGEW* psp = p->psp();
      return Reply(hwnd, (psp->dwFlags & PSP_DLGINDIRECT) ? reinterpret_cast<LRESULT>(psp->pResource)
                                                          : reinterpret_cast<LRESULT>(psp->pszTemplate));
    }
    case PSM_ADDPAGE:
    case PSM_INSERTPAGE: {
      auto h = reinterpret_cast<HPROPSHEETPAGE>(lParam);
      if (!PageOf(h)) return Reply(hwnd, FALSE);
      size_t at = s.pages.size();
      if (msg == PSM_INSERTPAGE) {
        // A value below 0x10000 is an index, capped at the page count: 9 among three pages gives
        // 3. Anything larger is a handle to insert after, and an unknown handle appends.
        if (wParam < 0x10000)
          at = std::min<size_t>(wParam, s.pages.size());
        else if (int after = IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(wParam)); after >= 0)
          at = after + 1;
      }
      s.pages.insert(s.pages.begin() + static_cast<long>(at), h);
      // Inserting at or before the current page shifts it: with current 1, a page put in at 0
      // makes it 2.
      if (s.current >= static_cast<int>(at)) ++s.current;
      AddTab(s, static_cast<int>(at));
      return Reply(hwnd, TRUE);
    }
    case PSM_REMOVEPAGE: {
      int idx = lParam ? IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : static_cast<int>(wParam);
      if (idx < 0 || idx >= static_cast<int>(s.pages.size())) return Reply(hwnd, FALSE);
      if (idx == s.current) {
        // Moves to the next page, or to the previous one when the last is removed. This comes
        // before the erase, while both indices are still valid.
        int other = idx + 1 < static_cast<int>(s.pages.size()) ? idx + 1 : idx - 1;
        if (other >= 0) Activate(s, other, false);
      }
      HPROPSHEETPAGE h = s.pages[static_cast<size_t>(idx)];
      s.pages.erase(s.pages.begin() + idx);
      // Removing page 1 of three while it is current first activates page 2, which becomes index 1
      // after the erase. If the neighbour refused, current still equals idx and becomes -1.
      if (s.current > idx) --s.current;
      if (s.current == idx) s.current = -1;
      if (s.tab) SendMessageW(s.tab, TCM_DELETEITEM, static_cast<WPARAM>(idx), 0);
      ReleasePage(h);
      return Reply(hwnd, TRUE);
    }
    case PSM_APPLY:
      return Reply(hwnd, ApplyRound(s, false));
    case PSM_CANCELTOCLOSE:
      if (s.ok) SetWindowTextW(s.ok, u"Close");
      if (s.cancel) EnableWindow(s.cancel, FALSE);
      return Reply(hwnd, 0);
    case PSM_QUERYSIBLINGS: {
      for (HPROPSHEETPAGE h : s.pages) {
        Page* p = PageOf(h);
        if (!p || !p->hwnd) continue;
        // The first page with a non-zero answer ends the round.
        if (LRESULT r = SendMessageW(p->hwnd, PSM_QUERYSIBLINGS, wParam, lParam)) return Reply(hwnd, r);
      }
      return Reply(hwnd, 0);
    }
    case PSM_RESTARTWINDOWS:
      s.restart |= ID_PSRESTARTWINDOWS;
      return Reply(hwnd, 0);
    case PSM_REBOOTSYSTEM:
      // ID_PSREBOOTSYSTEM includes the restart bit, so when both are requested the result is a
      // reboot.
      s.restart |= ID_PSREBOOTSYSTEM;
      return Reply(hwnd, 0);
    case PSM_SETTITLEW: {
      std::u16string t = StringOrResource(s.instance, reinterpret_cast<LPCWSTR>(lParam));
      if (wParam & PSH_PROPTITLE) t += u" Properties";
      SetWindowTextW(hwnd, t.c_str());
      return Reply(hwnd, 0);
    }
    case PSM_ISDIALOGMESSAGE:
      return Reply(hwnd, IsDialogMessageW(hwnd, reinterpret_cast<LPMSG>(lParam)));
    case PSM_GETRESULT:
      // -1 means that the sheet is still open.
      return Reply(hwnd, s.ended ? (s.restart ? s.restart : (s.applied ? 1 : 0)) : -1);
    case WM_NCDESTROY: {
      // The pages' windows went with the sheet; now their records go.
      std::vector<HPROPSHEETPAGE> pages;
      // The list is emptied first, so code run by a page's release finds a sheet without pages.
      pages.swap(s.pages);
      for (HPROPSHEETPAGE h : pages) ReleasePage(h);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// The empty dialog template the sheet window is made from (its size is set when the pages are known).
std::vector<BYTE> SheetTemplate(const std::u16string& caption) {
  // Builds the bytes of a DLGTEMPLATE in its fixed order: style, extended style, control count,
  // position and size, menu, class, title.
  std::vector<BYTE> b;
  // Low byte first: 0x1234 is stored as 0x34, 0x12.
  auto u16 = [&](WORD v) {
    b.push_back(static_cast<BYTE>(v & 0xff));
    b.push_back(static_cast<BYTE>(v >> 8));
  };
  auto u32 = [&](DWORD v) {
    u16(static_cast<WORD>(v & 0xffff));
    u16(static_cast<WORD>(v >> 16));
  };
  u32(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_CONTEXTHELP);
  u32(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  u16(0);
  // Position and size stay zero until Layout sets them.
  for (int i = 0; i < 4; ++i) u16(0);
  u16(0);  // no menu
  u16(0);  // dialog class
  for (char16_t c : caption) u16(c);
  u16(0);
  return b;
}

}  // namespace

// ---- the modal_hooks view of sheets ----

HWND SheetWindowOf(HWND hwnd) {
  for (HWND h = hwnd; h; h = GetParent(h))
    if (SheetOf(h)) return h;
  return nullptr;
}

}  // namespace platform::sheet

using namespace platform;
using namespace platform::sheet;

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW psp) {
  // dwSize decides how many bytes are copied below, so it must cover at least the oldest record
  // and stay within 64 KB.
  if (!psp || psp->dwSize < PROPSHEETPAGEW_V1_SIZE || psp->dwSize > 0x10000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto page = std::make_unique<Page>();
  page->copy.assign(std::max<size_t>(psp->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(page->copy.data(), psp, psp->dwSize);
  PROPSHEETPAGEW* p = page->psp();
  // Returns before the page enters the table, so no callback or reference count has to be undone.
  if (!(p->dwFlags & PSP_DLGINDIRECT) && !p->pszTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The tab's title: PSP_USETITLE's text (or string id), else the template's caption.
  if (p->dwFlags & PSP_USETITLE) {
    page->title = StringOrResource(p->hInstance, p->pszTitle);
  } else {
    WORD id = 0;
    // The page is not in the table yet, so it is passed directly and not through PageOf.
    auto bytes = PageTemplate(page.get(), &id);
    dlg::DialogTemplate t;
    if (bytes.data() && dlg::ParseTemplate(bytes.data(), bytes.size(), &t)) page->title = t.title;
  }
  if (p->dwFlags & PSP_USEHICON)
    page->icon = p->hIcon;
  else if (p->dwFlags & PSP_USEICONID)
    page->icon = LoadIconW(p->hInstance, p->pszIcon);
  // The handle is the Page's own address. Moving the unique_ptr into the table does not move the
  // Page, so p remains usable below.
  auto h = reinterpret_cast<HPROPSHEETPAGE>(page.get());
  {
    std::lock_guard<std::mutex> g(PagesLock());
    Pages()[h] = std::move(page);
  }
  if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent) ++*p->pcRefParent;
  // Runs outside the lock and after the insertion, so the callback may itself use page functions.
  if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_ADDREF, p);
  return h;
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
  if (!PageOf(hPSPage)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ReleasePage(hPSPage);
  return TRUE;
}

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW h) {
  // Accepts header sizes from the oldest version up to the one compiled here.
  if (!h || h->dwSize < PROPSHEETHEADERW_V1_SIZE || h->dwSize > sizeof(PROPSHEETHEADERW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto s = std::make_shared<Sheet>();
  s->flags = h->dwFlags;
  s->instance = h->hInstance;
  s->callback = (h->dwFlags & PSH_USECALLBACK) ? h->pfnCallback : nullptr;
  s->caption = StringOrResource(h->hInstance, h->pszCaption);
  if (h->dwFlags & PSH_PROPTITLE) s->caption += u" Properties";
  if (h->dwFlags & PSH_USEPSTARTPAGE)
    s->startTitle = StringOrResource(h->hInstance, h->pStartPage);
  else
    s->start = static_cast<int>(h->nStartPage);
  // Checked before any page is created, so there is nothing to release on this path.
  if (h->nPages > 100) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (h->dwFlags & PSH_PROPSHEETPAGE) {
    const BYTE* at = reinterpret_cast<const BYTE*>(h->ppsp);
    for (UINT i = 0; i < h->nPages && at; ++i) {
      auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(at);
      if (HPROPSHEETPAGE hp = CreatePropertySheetPageW(psp)) s->pages.push_back(hp);
      // Steps by the size the record itself states, since records of older versions are shorter. A
      // record that was turned down is left out and the rest still count.
      at += psp->dwSize;
    }
  } else {
    // Handles not found in the table are skipped.
    for (UINT i = 0; i < h->nPages && h->phpage; ++i)
      if (PageOf(h->phpage[i])) s->pages.push_back(h->phpage[i]);
  }
  std::vector<BYTE> tmpl = SheetTemplate(s->caption);
  // The callback gets the template's bytes before they are used and can edit them in place.
  if (s->callback) s->callback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(tmpl.data()));
  bool modeless = (h->dwFlags & PSH_MODELESS) != 0;
  HWND owner = h->hwndParent;
  // Remembers whether the owner was enabled, so an owner that was disabled beforehand stays that
  // way.
  bool reenable = !modeless && owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  dlg::CreateOptions opts;
  opts.modal = !modeless;
  // WM_INITDIALOG takes its copy of s during this call, so passing the address of a local is
  // enough.
  HWND hwnd = dlg::CreateFromTemplate(h->hInstance, tmpl.data(), tmpl.size(), owner, SheetProc,
                                      reinterpret_cast<LPARAM>(&s), opts);
  if (!hwnd) {
    // Saved because the clean-up calls may overwrite the last error.
    DWORD err = GetLastError();
    if (reenable) EnableWindow(owner, TRUE);
    for (HPROPSHEETPAGE hp : s->pages) ReleasePage(hp);
    SetLastError(err);
    return -1;
  }
  if (modeless) {
    ShowWindow(hwnd, SW_SHOW);
    return reinterpret_cast<INT_PTR>(hwnd);
  }
  INT_PTR result = dlg::RunModal(hwnd, u"property sheet", static_cast<int>(modal::DialogKind::PropertySheet));
  // The owner may have been destroyed while the sheet ran.
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  return result;
}

namespace platform::modal {

HWND SheetOfWindow(HWND hwnd) { return sheet::SheetWindowOf(hwnd); }

int SheetPageCount(HWND sheet) {
  auto s = sheet::SheetOf(sheet);
  return s ? static_cast<int>(s->pages.size()) : -1;
}
int SheetCurrentIndex(HWND sheet) {
  auto s = sheet::SheetOf(sheet);
  return s ? s->current : -1;
}
HWND SheetPageWindow(HWND sheet, int index) {
  auto s = sheet::SheetOf(sheet);
  if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return nullptr;
  Page* p = PageOf(s->pages[static_cast<size_t>(index)]);
  return p ? p->hwnd : nullptr;
}
std::u16string SheetPageTitle(HWND sheet, int index) {
  auto s = sheet::SheetOf(sheet);
  if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return {};
  Page* p = PageOf(s->pages[static_cast<size_t>(index)]);
  return p ? p->title : std::u16string();
}
// Returns true when the page is in front afterwards, including when it already was; a refusal by
// either page gives false.
bool SheetSelectPage(HWND sheet, int index) {
  auto s = sheet::SheetOf(sheet);
  if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  if (index == s->current) return true;
  // As a click on the tab: the tab asks first (TCN_SELCHANGING), then changes and tells (TCN_SELCHANGE).
  if (s->tab) {
    NMHDR hdr{};
    if (win::NotifyParent(s->tab, &hdr, TCN_SELCHANGING)) return false;
    // Set before TCN_SELCHANGE is sent, because SheetProc reads the new index back with
    // TCM_GETCURSEL.
    SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NMHDR hdr2{};
    win::NotifyParent(s->tab, &hdr2, TCN_SELCHANGE);
    return s->current == index;
  }
  // Without a tab control no TCN_SELCHANGING is sent, so Activate has to ask the current page
  // itself.
  return Activate(*s, index, true);
}
bool SheetPressButton(HWND sheet, int button) {
  auto s = sheet::SheetOf(sheet);
  if (!s) return false;
  HWND b = nullptr;
  int id = 0;
  switch (button) {
    case PSBTN_OK:
      b = s->ok;
      id = IDOK;
      break;
    case PSBTN_CANCEL:
      b = s->cancel;
      id = IDCANCEL;
      break;
    case PSBTN_APPLYNOW:
      b = s->apply;
      id = IDC_PROPSHEET_APPLYNOW;
      break;
    case PSBTN_HELP:
      b = s->help;
      id = IDHELP;
      break;
    default:
      return false;
  }
  // A button that is missing, disabled or hidden cannot be pressed, just as for a user.
  if (!b || !IsWindowEnabled(b) || !IsWindowVisible(b)) return false;
  // Sent, not posted as in PSM_PRESSBUTTON, so the command has been handled when this returns.
  SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
  return true;
}
bool SheetApplyEnabled(HWND sheet) {
  auto s = sheet::SheetOf(sheet);
  return s && s->apply && IsWindowEnabled(s->apply);
}
bool SheetEnded(HWND sheet) {
  auto s = sheet::SheetOf(sheet);
  // A window that is no longer a sheet counts as ended.
  return !s || s->ended;
}

WORD PageTemplateId(HPROPSHEETPAGE page) {
  Page* p = PageOf(page);
  // 0 stands for no numeric id: an unknown page, an in-memory template or one named by a string.
  if (!p || (p->psp()->dwFlags & PSP_DLGINDIRECT) || !IS_INTRESOURCE(p->psp()->pszTemplate)) return 0;
  return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p->psp()->pszTemplate));
}
bool PageRecord(HPROPSHEETPAGE page, PROPSHEETPAGEW* out) {
  Page* p = PageOf(page);
  if (!p || !out) return false;
  // The stored copy is at least this long. Bytes the caller had beyond the full record are not
  // passed on, and dwSize is set to match.
  std::memcpy(out, p->psp(), sizeof(PROPSHEETPAGEW));
  out->dwSize = sizeof(PROPSHEETPAGEW);
  return true;
}
bool SetPageTemplateId(HPROPSHEETPAGE page, WORD templateId) {
  Page* p = PageOf(page);
  // Refused once the window exists, because the template is read when it is created. The title was
  // taken earlier and does not follow the new template.
  if (!p || p->hwnd || (p->psp()->dwFlags & PSP_DLGINDIRECT) || templateId == 0) return false;
  p->psp()->pszTemplate = MAKEINTRESOURCEW(templateId);
  return true;
}

}  // namespace platform::modal
