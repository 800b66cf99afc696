// The dialog manager: dialogs from templates, DefDlgProcW, EndDialog and the headless modal loop.
#include <string>

#include "dialog_internal.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/modal_hooks.h"
#include "platform/resources.h"
#include "resource_internal.h"
#include "window_internal.h"

namespace platform::dlg {
namespace {

// Builds dialog windows from binary templates, answers the messages their procedures leave alone,
// and drives modal dialogs through a session object instead of waiting for input. The create and
// box entry points locate template bytes and pass them to CreateFromTemplate, which parses them,
// makes the window and its controls, then sends WM_INITDIALOG; the modal ones go on to RunModal. A
// DialogRecord hung on the window is the shared state: EndDialog writes the ended flag and result
// there, and RunModal reads them after pumping messages. DefDlgProcW has to see WM_NCDESTROY,
// because the record's font and menu are released there.
constexpr char16_t kDialogClass[] = u"#32770";

void EnsureDialogClass() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = kDialogClass;
    win::RegisterSystemClass(wc, win::BuiltinKind::Dialog);
    return true;
  }();
  (void)done;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += (c < 0x80) ? static_cast<char>(c) : '?';
  return out;
}

// Messages whose answer the dialog procedure returns directly instead of through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ||
         msg == 0x0039 /* WM_COMPAREITEM */ || msg == 0x002E /* WM_VKEYTOITEM */ || msg == WM_CHARTOITEM ||
         msg == 0x0037 /* WM_QUERYDRAGICON */;
}

HFONT CreateTemplateFont(const DialogTemplate& t) {
  LOGFONTW lf{};
  // Points become pixels at 96 dpi, rounded to nearest: 8 points gives (768 + 36) / 72 = 11. The
  // minus sign asks for character height rather than cell height.
  lf.lfHeight = -static_cast<LONG>((t.pointSize * 96 + 36) / 72);
  lf.lfWeight = t.weight;
  lf.lfItalic = t.italic;
  lf.lfCharSet = t.charset;
  size_t n = 0;
  for (; n < t.face.size() && n + 1 < LF_FACESIZE; ++n) lf.lfFaceName[n] = t.face[n];
  lf.lfFaceName[n] = 0;
  return CreateFontIndirectW(&lf);
}

}  // namespace

// Yields nullptr for a dead handle, a plain window and a dialog still inside CreateWindowExW,
// whose record is not attached yet. The shared pointer lets a caller go on reading the record
// after the window is destroyed.
std::shared_ptr<DialogRecord> RecordOf(HWND hwnd) {
  auto w = win::FindWindowObject(hwnd);
  if (!w || !w->isDialog || !w->dialogData) return nullptr;
  return std::static_pointer_cast<DialogRecord>(w->dialogData);
}

RECT DialogUnitsToPixels(short x, short y, short cx, short cy) {
  // Converts edges, not sizes, so controls that touch in dialog units touch in pixels. With x = 1
  // and cx = 1 the edges land on 2 and 3, a width of 1, although 1 unit on its own rounds to 2.
  RECT r{x, y, x + cx, y + cy};
  // The layer's fixed base units (MapDialogRect of the window layer).
  auto mx = [](LONG v) { return static_cast<LONG>((static_cast<long long>(v) * 6 + (v >= 0 ? 2 : -2)) / 4); };
  // Half a divisor is added away from zero before dividing, so negative positions mirror positive
  // ones: 3 units gives (39 + 4) / 8 = 5 and -3 gives -5.
  auto my = [](LONG v) { return static_cast<LONG>((static_cast<long long>(v) * 13 + (v >= 0 ? 4 : -4)) / 8); };
  r.left = mx(r.left);
  r.right = mx(r.right);
  r.top = my(r.top);
  r.bottom = my(r.bottom);
  return r;
}

HWND CreateFromTemplate(HINSTANCE hInstance, const void* tmpl, size_t maxSize, HWND parent, DLGPROC proc, LPARAM param,
                        const CreateOptions& opts) {
  DialogTemplate t;
  if (!ParseTemplate(tmpl, maxSize, &t)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  EnsureDialogClass();
  DWORD style = opts.forceStyle ? *opts.forceStyle : t.style;

  // Client size from dialog units; the window adds the frame its styles imply.
  RECT px = DialogUnitsToPixels(t.x, t.y, t.cx, t.cy);
  RECT nc = win::NonClientInsets(style, t.exStyle);
  int width = (px.right - px.left) + nc.left + nc.right;
  int height = (px.bottom - px.top) + nc.top + nc.bottom;
  int x = px.left, y = px.top;
  if (opts.position) {
    x = opts.position->x;
    y = opts.position->y;
  } else if (!(style & WS_CHILD)) {
    if (style & (DS_CENTER | DS_CENTERMOUSE)) {
      x = (GetSystemMetrics(0 /* SM_CXSCREEN */) - width) / 2;
      y = (GetSystemMetrics(1 /* SM_CYSCREEN */) - height) / 2;
    } else if (parent && !(style & DS_ABSALIGN)) {
      // A pop-up dialog is placed relative to its owner's client area.
      RECT oc = win::ScreenClientRect(parent);
      x += oc.left;
      y += oc.top;
    }
  }

  auto record = std::make_shared<DialogRecord>();
  record->templateId = opts.templateId;
  record->modal = opts.modal;
  // For a child window CreateWindowExW takes the menu argument as the control id, so only a
  // non-child dialog loads a menu.
  if (t.menu.present && !(style & WS_CHILD)) {
    record->menu = LoadMenuW(hInstance, t.menu.ordinal ? MAKEINTRESOURCEW(t.menu.id) : t.menu.name.c_str());
  }
  const char16_t* cls = kDialogClass;
  std::u16string cls_name;
  if (t.cls.present) {
    if (t.cls.ordinal) {
      cls = reinterpret_cast<const char16_t*>(static_cast<ULONG_PTR>(t.cls.id));
    } else {
      cls_name = t.cls.name;
      cls = cls_name.c_str();
    }
  }
  // A dialog that is a control of another (DS_CONTROL) lends its controls to the parent's tab order.
  DWORD exStyle = t.exStyle | ((style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  // WS_VISIBLE is held back so that the dialog appears only after its controls, font and
  // WM_INITDIALOG are done. Messages sent during this call find neither record nor dialog
  // procedure, so DefDlgProcW gives them its default handling.
  HWND hwnd = CreateWindowExW(exStyle, cls, t.title.c_str(), style & ~WS_VISIBLE, x, y, width, height, parent,
                              record->menu, hInstance, nullptr);
  if (!hwnd) {
    if (record->menu) DestroyMenu(record->menu);
    return nullptr;
  }
  auto w = win::FindWindowObject(hwnd);
  w->isDialog = true;
  w->dialogData = record;
  // A template may name a class registered with fewer extra bytes; without this the DWLP_ slots
  // would lie past the end.
  if (w->extra.size() < DLGWINDOWEXTRA) w->extra.resize(DLGWINDOWEXTRA, 0);
  SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (t.helpId) SetWindowContextHelpId(hwnd, t.helpId);

  if (t.hasFont) {
    // The record owns templateFont and deletes it at WM_NCDESTROY; font is only the one in use and
    // may later be a font the caller set. This comes before the controls are made, so that each
    // one can be given the font right after its creation.
    record->templateFont = CreateTemplateFont(t);
    record->font = record->templateFont;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(record->font), FALSE);
  }

  for (const TemplateItem& it : t.items) {
    std::u16string cname;
    const char16_t* ccls = nullptr;
    if (it.cls.ordinal) {
      ccls = PredefinedClassName(it.cls.id);
      if (!ccls) ccls = reinterpret_cast<const char16_t*>(static_cast<ULONG_PTR>(it.cls.id));
    } else {
      cname = it.cls.name;
      ccls = cname.c_str();
    }
    std::u16string text = it.text.ordinal ? std::u16string() : it.text.name;
    RECT r = DialogUnitsToPixels(it.x, it.y, it.cx, it.cy);
    // The creation parameter points at the size word in front of the item's data, inside the
    // template bytes, and is null when the item has none.
    HWND ctl =
        CreateWindowExW(it.exStyle | WS_EX_NOPARENTNOTIFY, ccls, text.c_str(), it.style, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.id)),
                        hInstance, const_cast<BYTE*>(it.data));
    if (!ctl) {
      if (t.style & DS_NOFAILCREATE) continue;
      DWORD err = GetLastError();
      DestroyWindow(hwnd);
      SetLastError(err ? err : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A static that names an icon or bitmap by ordinal shows that image of the dialog's module.
    if (it.text.ordinal && it.cls.ordinal && it.cls.id == 0x82) {
      DWORD kind = it.style & 0x1F;
      if (kind == 0x3 /* SS_ICON */) {
        if (HICON icon = LoadIconW(hInstance, MAKEINTRESOURCEW(it.text.id)))
          SendMessageW(ctl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      } else if (kind == 0xE /* SS_BITMAP */) {
        if (HANDLE bmp = LoadImageW(hInstance, MAKEINTRESOURCEW(it.text.id), IMAGE_BITMAP, 0, 0, LR_SHARED))
          SendMessageW(ctl, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
      }
    }
    if (it.helpId) SetWindowContextHelpId(ctl, it.helpId);
    if (record->font) SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(record->font), FALSE);
  }

  // The focus rule: TRUE from WM_INITDIALOG gives the first tab stop the focus.
  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  LRESULT init = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(hwnd)) return nullptr;
  if (init) {
    HWND focus = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (focus) SetFocus(focus);
  }
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

// Sends the command synchronously even when the button is missing or disabled, with a null handle
// in that case, so the dialog procedure still gets its chance to end the dialog.
void PressCancel(HWND dlg) {
  HWND cancel = GetDlgItem(dlg, IDCANCEL);
  if (cancel && !IsWindowEnabled(cancel)) cancel = nullptr;
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

// Each step pumps messages, stops if the dialog has ended or vanished, and otherwise lets the
// session act. Once there is no session, or its Step returns false, Cancel is pressed a single
// time; if the next pass still finds the dialog open, the loop gives up. kMaxModalSteps bounds a
// session that keeps stepping without closing anything.
INT_PTR RunModal(HWND hwnd, const std::u16string& what, int kind) {
  // Held across the loop, because the procedure may destroy the window and the result is read
  // afterwards.
  auto rec = RecordOf(hwnd);
  if (!rec) return -1;
  rec->modal = true;
  if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNORMAL);
  std::u16string title(GetWindowTextLengthW(hwnd) + 1, u'\0');
  title.resize(GetWindowTextW(hwnd, title.data(), static_cast<int>(title.size())));
  modal::ModalUser* user = modal::CurrentModalUser();
  std::unique_ptr<modal::DialogSession> session =
      user ? user->BeginDialog(hwnd, rec->templateId, title, static_cast<modal::DialogKind>(kind)) : nullptr;
  bool cancel_pressed = false;
  for (int step = 0; step < modal::kMaxModalSteps; ++step) {
    win::PumpMessages();
    if (rec->ended || !IsWindow(hwnd)) break;
    if (session && session->Step(hwnd)) continue;
    session.reset();
    if (cancel_pressed) break;
    PressCancel(hwnd);
    cancel_pressed = true;
  }
  win::PumpMessages();
  // Stays 0 when the window was destroyed without EndDialog.
  INT_PTR result = rec->result;
  // Still open means neither the session nor Cancel closed it: the failure is recorded, with the
  // title narrowed to ASCII, and the caller gets IDCANCEL.
  if (!rec->ended && IsWindow(hwnd)) {
    modal::RecordModalError(Narrow(what) + " \"" + Narrow(title) + "\" did not end; closed by the layer");
    result = IDCANCEL;
    rec->ended = true;
  }
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  return result;
}

}  // namespace platform::dlg

using namespace platform;

namespace {

INT_PTR ModalFromBytes(HINSTANCE hInstance, const void* tmpl, size_t size, HWND parent, DLGPROC proc, LPARAM param,
                       WORD templateId) {
  // The owner is disabled while the dialog runs, and enabled again afterwards.
  HWND owner = parent;
  while (owner && (GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  // An owner that was already disabled, for example by an outer modal dialog, must stay so when
  // this one ends.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  dlg::CreateOptions opts;
  opts.templateId = templateId;
  opts.modal = true;
  HWND hwnd = dlg::CreateFromTemplate(hInstance, tmpl, size, owner, proc, param, opts);
  if (!hwnd) {
    DWORD err = GetLastError();
    if (reenable) EnableWindow(owner, TRUE);
    SetLastError(err);
    return -1;
  }
  // Lets EndDialog enable the owner before the dialog is hidden. It is set only after creation, so
  // a dialog ended inside WM_INITDIALOG relies on the EnableWindow call below.
  if (auto rec = dlg::RecordOf(hwnd)) rec->reenableOwner = reenable ? owner : nullptr;
  std::u16string what = u"dialog ";
  if (templateId) {
    for (char c : std::to_string(templateId)) what += static_cast<char16_t>(c);
  } else {
    what += u"(in memory)";
  }
  INT_PTR result = dlg::RunModal(hwnd, what);
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  return result;
}

// The template bytes of an RT_DIALOG resource and its id (0 for a named one).
std::span<const BYTE> DialogResource(HINSTANCE hInstance, LPCWSTR name, WORD* id) {
  *id = 0;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  ResourceOrdinal(name, id);
  return FindResourceBytes(hInstance, RT_DIALOG, name);
}

}  // namespace

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  WORD id = 0;
  auto bytes = DialogResource(hInstance, lpTemplateName, &id);
  if (!bytes.data()) return nullptr;
  dlg::CreateOptions opts;
  opts.templateId = id;
  return dlg::CreateFromTemplate(hInstance, bytes.data(), bytes.size(), hWndParent, lpDialogFunc, dwInitParam, opts);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (!lpTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dlg::CreateOptions opts;
  opts.templateId = FindDialogTemplateId(hInstance, lpTemplate);
  // A caller's in-memory template carries no size; the parser stops at the template's own end.
  return dlg::CreateFromTemplate(hInstance, lpTemplate, SIZE_MAX / 2, hWndParent, lpDialogFunc, dwInitParam, opts);
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  WORD id = 0;
  auto bytes = DialogResource(hInstance, lpTemplateName, &id);
  if (!bytes.data()) return -1;
  return ModalFromBytes(hInstance, bytes.data(), bytes.size(), hWndParent, lpDialogFunc, dwInitParam, id);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (!hDialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return ModalFromBytes(hInstance, hDialogTemplate, SIZE_MAX / 2, hWndParent, lpDialogFunc, dwInitParam,
                        FindDialogTemplateId(hInstance, hDialogTemplate));
}

// Leaves the window alive: it stores the result for RunModal, gives the owner back its input and
// hides the dialog. A modeless dialog is therefore only hidden, and its creator still has to
// destroy it.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  auto rec = dlg::RecordOf(hDlg);
  if (!rec) {
    if (!IsWindow(hDlg))
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    else
      SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  rec->ended = true;
  rec->result = nResult;
  // The owner is enabled before the hide so that activation can pass to it rather than to another
  // application's window.
  if (rec->reenableOwner && IsWindow(rec->reenableOwner)) EnableWindow(rec->reenableOwner, TRUE);
  rec->reenableOwner = nullptr;
  ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

// Low word 6, high word 13: the same factors DialogUnitsToPixels multiplies by, so both must
// change together.
LONG WINAPI GetDialogBaseUnits() { return MAKELONG(6, 13); }

namespace {
// The help id lives in a window property of the layer's own name.
constexpr char16_t kHelpIdProp[] = u"tn47.ContextHelpId";
}  // namespace

BOOL WINAPI SetWindowContextHelpId(HWND hwnd, DWORD id) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Zero is stored as no property at all, which GetWindowContextHelpId reads back as 0.
  if (id == 0) {
    RemovePropW(hwnd, kHelpIdProp);
    return TRUE;
  }
  return SetPropW(hwnd, kHelpIdProp, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(id)));
}

DWORD WINAPI GetWindowContextHelpId(HWND hwnd) {
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(GetPropW(hwnd, kHelpIdProp)));
}

namespace {

// The default push button's id: DM_SETDEFID's, else the first BS_DEFPUSHBUTTON child.
UINT DefaultId(HWND hDlg, const std::shared_ptr<dlg::DialogRecord>& rec) {
  if (rec && rec->defId) return rec->defId;
  for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return static_cast<UINT>(GetDlgCtrlID(c));
  }
  return 0;
}

// The dialog manager's own answer to a message the dialog procedure left alone.
LRESULT DefaultDialogHandling(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto rec = dlg::RecordOf(hDlg);
  switch (msg) {
    case DM_SETDEFID: {
      // Read before the record changes; afterwards DefaultId would report the new button as the
      // old one.
      UINT old = DefaultId(hDlg, rec);
      if (rec) rec->defId = static_cast<UINT>(wParam);
      // Move the default-button look from the old button to the new one.
      if (HWND o = old ? GetDlgItem(hDlg, static_cast<int>(old)) : nullptr)
        if (SendMessageW(o, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
          SendMessageW(o, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (HWND n = wParam ? GetDlgItem(hDlg, static_cast<int>(wParam)) : nullptr)
        if (SendMessageW(n, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)
          SendMessageW(n, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case DM_GETDEFID: {
      UINT id = DefaultId(hDlg, rec);
      // DC_HASDEFID in the high word tells a real id from no default; IsDialogMessageW falls back
      // to IDOK without it.
      return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
    }
    case WM_NEXTDLGCTL: {
      HWND target = nullptr;
      // A non-zero low word makes wParam the window to focus; otherwise wParam is a direction,
      // non-zero meaning backwards.
      if (LOWORD(lParam))
        target = reinterpret_cast<HWND>(wParam);
      else
        target = GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
      if (target) {
        SetFocus(target);
        if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
      }
      return 0;
    }
    // Closing becomes a posted Cancel command, so the dialog procedure decides whether to end the
    // dialog. A disabled Cancel button blocks it, a missing one does not.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hDlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_SETFONT:
      if (rec) rec->font = reinterpret_cast<HFONT>(wParam);
      return DefWindowProcW(hDlg, msg, wParam, lParam);
    case WM_GETFONT:
      return rec ? reinterpret_cast<LRESULT>(rec->font) : 0;
    case WM_SETFOCUS: {
      HWND target = rec && rec->savedFocus && IsWindow(rec->savedFocus) ? rec->savedFocus
                                                                        : GetNextDlgTabItem(hDlg, nullptr, FALSE);
      if (target) SetFocus(target);
      return 0;
    }
    // For WM_INITDIALOG this 0 makes CreateFromTemplate leave the focus alone when the procedure
    // returned FALSE.
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return 0;
    default:
      return DefWindowProcW(hDlg, msg, wParam, lParam);
  }
}

}  // namespace

LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto w = win::FindWindowObject(hDlg);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Cleared before each call so that a procedure that handles a message without setting a result
  // yields 0, not a leftover.
  SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
  INT_PTR handled = proc ? proc(hDlg, Msg, wParam, lParam) : 0;
  if (Msg == WM_NCDESTROY) {
    // The dialog's font and menu go with it, whatever the procedure answered.
    if (auto rec = dlg::RecordOf(hDlg)) {
      // Only the template's font is deleted; one set through WM_SETFONT belongs to its sender.
      if (rec->templateFont) DeleteObject(rec->templateFont);
      rec->templateFont = nullptr;
      rec->font = nullptr;
      if (rec->menu) DestroyMenu(rec->menu);
      rec->menu = nullptr;
    }
    return handled ? handled : DefWindowProcW(hDlg, Msg, wParam, lParam);
  }
  // The procedure may have destroyed the dialog, and then its DWLP_ slots can no longer be read.
  if (!IsWindow(hDlg)) return handled;
  if (handled) {
    // A brush returned for WM_CTLCOLORSTATIC goes back as it is, while TRUE for WM_NOTIFY only
    // means handled and the answer comes from DWLP_MSGRESULT.
    if (dlg::ReturnsDirectly(Msg)) return handled;
    return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
  }
  return DefaultDialogHandling(hDlg, Msg, wParam, lParam);
}

namespace platform::modal {

bool IsDialogWindow(HWND hwnd) { return dlg::RecordOf(hwnd) != nullptr; }

WORD DialogTemplateId(HWND hwnd) {
  auto rec = dlg::RecordOf(hwnd);
  return rec ? rec->templateId : 0;
}

// Already true during the WM_INITDIALOG of a modal dialog, since CreateFromTemplate copies the
// modal option into the record before creating the window; false again as soon as EndDialog runs,
// even though the window still exists.
bool IsModalDialogRunning(HWND hwnd) {
  auto rec = dlg::RecordOf(hwnd);
  return rec && rec->modal && !rec->ended;
}

}  // namespace platform::modal
