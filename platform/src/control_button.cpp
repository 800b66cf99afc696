// Button: push, default push, check boxes, 3-state, radio buttons with auto groups, group box, owner draw.
#include "control_internal.h"

using namespace platform::win;

namespace {

// Created in WM_NCCREATE and owned by the window's control pointer. pushed is only how the button
// looks, while tracking means a press is under way that a release may turn into a click.
struct ButtonState : ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  bool tracking = false;  // mouse pressed inside
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
  // ButtonProc copies this from the window style at each message, so a style changed directly in
  // the window is picked up.
  DWORD type = 0;
  std::string Describe() const override {
    std::string s;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
        type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
      s = check == BST_CHECKED ? "checked" : check == BST_INDETERMINATE ? "indeterminate" : "unchecked";
    if (type == BS_DEFPUSHBUTTON) s = "default";
    return s;
  }
};

// An unknown window gives 0, which is BS_PUSHBUTTON, so it never counts as a radio button.
DWORD TypeOf(HWND h) {
  auto w = FindWindowObject(h);
  return w ? (w->style & BS_TYPEMASK) : 0;
}

bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool IsCheckable(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || IsRadio(t);
}

// An owner-drawn button is drawn by the parent through WM_DRAWITEM; the others go through
// CtlColor. The final ValidateRect clears the update region, without which WM_PAINT would keep
// coming.
void Paint(HWND h, ButtonState& s) {
  auto w = FindWindowObject(h);
  if (!w) return;
  HDC dc = ControlDC(h);
  if (s.type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(w->id);
    dis.itemID = 0;
    dis.itemAction = ODA_DRAWENTIRE;
    // For example, an enabled button that is pressed and focused gives ODS_SELECTED | ODS_FOCUS,
    // 0x11.
    dis.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) | (w->enabled() ? 0 : ODS_DISABLED);
    dis.hwndItem = h;
    dis.hDC = dc;
    GetClientRect(h, &dis.rcItem);
    SendToParent(h, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
  } else {
    bool push = s.type == BS_PUSHBUTTON || s.type == BS_DEFPUSHBUTTON || (w->style & BS_PUSHLIKE);
    CtlColor(h, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, dc);
  }
  ReleaseControlDC(h, dc);
  ValidateRect(h, nullptr);
}

// The click a user makes: state first, then one BN_CLICKED.
void Click(HWND h, ButtonState& s) {
  switch (s.type) {
    case BS_AUTOCHECKBOX:
      // Sent as a message rather than written to s.check, so that subclasses see the change and
      // BM_SETCHECK does its repaint.
      SendMessageW(h, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // The cycle is unchecked, checked, indeterminate and back: 0, 1, 2, 0.
      SendMessageW(h, BM_SETCHECK,
                   s.check == BST_UNCHECKED ? BST_CHECKED
                   : s.check == BST_CHECKED ? BST_INDETERMINATE
                                            : BST_UNCHECKED,
                   0);
      break;
    case BS_AUTORADIOBUTTON:
      // A click on a radio button that is already checked leaves it checked, but BN_CLICKED is
      // still sent.
      SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
      for (HWND o : RadioGroupOf(h))
        if (o != h && IsRadio(TypeOf(o))) SendMessageW(o, BM_SETCHECK, BST_UNCHECKED, 0);
      break;
    default:
      break;
  }
  // The messages above can run application code that destroys the button. The state dies with it,
  // so s must not be used after this point.
  if (IsWindow(h)) NotifyParentCommand(h, BN_CLICKED);
}

}  // namespace

namespace platform::win {

// The group runs from the nearest sibling at or before the button that has WS_GROUP up to the next
// one that has it. With siblings A (group), B, C, D (group), E, asking for C gives A, B, C and
// asking for E gives D, E. Controls of other kinds in that range are included, so callers filter
// them.
std::vector<HWND> RadioGroupOf(HWND button) {
  std::vector<HWND> out;
  auto w = FindWindowObject(button);
  if (!w || !w->parent) return {button};
  auto p = FindWindowObject(w->parent);
  if (!p) return {button};
  const auto& sibs = p->children;
  size_t me = 0;
  while (me < sibs.size() && sibs[me] != button) ++me;
  if (me == sibs.size()) return {button};
  size_t start = me;
  // The test starts at the button itself, so a button with WS_GROUP opens its own group. If no
  // sibling has the style, the group starts at index 0.
  while (start > 0) {
    auto sw = FindWindowObject(sibs[start]);
    if (sw && (sw->style & WS_GROUP)) break;
    --start;
  }
  for (size_t i = start; i < sibs.size(); ++i) {
    auto sw = FindWindowObject(sibs[i]);
    if (!sw) continue;
    if (i != start && (sw->style & WS_GROUP)) break;
    out.push_back(sibs[i]);
  }
  return out;
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    auto s = std::make_unique<ButtonState>();
    s->type = w->style & BS_TYPEMASK;
    w->control = std::move(s);
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<ButtonState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  s->type = w->style & BS_TYPEMASK;
  switch (msg) {
    case BM_GETCHECK:
      return IsCheckable(s->type) ? s->check : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (!IsCheckable(s->type)) return 0;
      UINT v = static_cast<UINT>(wParam);
      // Two-state buttons have no third state, so 2 becomes checked, as does any value above 2 for
      // all types.
      if (v == BST_INDETERMINATE && s->type != BS_3STATE && s->type != BS_AUTO3STATE) v = BST_CHECKED;
      if (v > BST_INDETERMINATE) v = BST_CHECKED;
      // Only the repaint depends on a change. The tab stop below is set each time, even when the
      // value stays the same.
      if (v != s->check) {
        s->check = v;
        InvalidateRect(h, nullptr, FALSE);
      }
      // The checked radio button of a group is its tab stop; the others are not, as the dialog manager
      // expects when it tabs into the group.
      if (IsRadio(s->type)) {
        if (v == BST_CHECKED)
          w->style |= WS_TABSTOP;
        else
          w->style &= ~static_cast<DWORD>(WS_TABSTOP);
      }
      return 0;
    }
    case BM_GETSTATE:
      // The parts use separate bits: a checked button that is pressed and focused gives 1 | 4 | 8
      // = 0xD.
      return (IsCheckable(s->type) ? s->check : 0) | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      // tracking is left alone, so a button that only looks pressed does not click on a later
      // mouse release.
      s->pushed = wParam != 0;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 bits, the button's own styles, are replaced; the WS_ bits above them stay.
      w->style = (w->style & ~static_cast<DWORD>(0xFFFF)) | (static_cast<DWORD>(wParam) & 0xFFFF);
      s->type = w->style & BS_TYPEMASK;
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      // As a user's click: the mouse goes down and up inside the button.
      if (!w->enabled()) return 0;
      // Sending real mouse messages gives focus, capture and subclasses their usual part in the
      // click.
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
      SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
      return 0;
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(static_cast<UINT>(wParam) == s->imageType ? s->image : nullptr);
    case BM_SETIMAGE: {
      // The previous handle goes back to the caller; the button does not delete it.
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lParam);
      s->imageType = static_cast<UINT>(wParam);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!w->enabled()) return 0;
      if (s->type == BS_GROUPBOX) return 0;
      // Set before SetFocus, so that if a focus handler moves the focus away, WM_KILLFOCUS can
      // still cancel the press.
      s->tracking = true;
      s->pushed = true;
      SetCapture(h);
      SetFocus(h);
      InvalidateRect(h, nullptr, FALSE);
      if (msg == WM_LBUTTONDBLCLK && (s->type == BS_OWNERDRAW || IsRadio(s->type) || (w->style & BS_NOTIFY)))
        NotifyParentCommand(h, BN_DOUBLECLICKED);
      return 0;
    case WM_LBUTTONUP: {
      // A release without a press that began here, or after the focus was lost, does nothing.
      if (!s->tracking) return 0;
      // The press ends before Click, so a BN_CLICKED handler that runs its own message loop finds
      // the button released.
      s->tracking = false;
      s->pushed = false;
      if (GetCapture() == h) ReleaseCapture();
      InvalidateRect(h, nullptr, FALSE);
      RECT rc{};
      GetClientRect(h, &rc);
      // Capture delivers releases outside the button too. The coordinates are signed, so x = -5
      // stays outside instead of becoming 65531.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (PtInRect(&rc, pt)) Click(h, *s);
      return 0;
    }
    case WM_KEYDOWN:
      // The space bar shares tracking with the mouse but takes no capture, and its release clicks
      // without a position test.
      if (wParam == VK_SPACE && w->enabled() && s->type != BS_GROUPBOX) {
        s->pushed = true;
        s->tracking = true;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && s->tracking) {
        s->pushed = false;
        s->tracking = false;
        Click(h, *s);
        return 0;
      }
      break;
    case WM_CHAR:
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(h, nullptr, FALSE);
      if (w->style & BS_NOTIFY) NotifyParentCommand(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // Losing the focus cancels the press, so the release that follows makes no click.
      if (s->tracking) {
        s->tracking = false;
        s->pushed = false;
      }
      InvalidateRect(h, nullptr, FALSE);
      if (w->style & BS_NOTIFY) NotifyParentCommand(h, BN_KILLFOCUS);
      return 0;
    // The dialog manager uses these codes to find the default push button and to treat radio
    // buttons as a group.
    case WM_GETDLGCODE: {
      switch (s->type) {
        case BS_DEFPUSHBUTTON:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW:
        case BS_USERBUTTON:
        case BS_PUSHBOX:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
          return DLGC_STATIC;
        default:
          return DLGC_BUTTON;
      }
    }
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      Paint(h, *s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
