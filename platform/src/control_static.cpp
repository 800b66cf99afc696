// Static: text, frames, bitmap and icon images, SS_NOTIFY clicks.
#include "control_internal.h"

// Resources may not be linked in: images named by a template are loaded when they are.
PLATFORM_API HANDLE WINAPI LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
    __attribute__((weak));

using namespace platform::win;

namespace {
// Holds the image of a static control and answers its image, click and paint messages. On
// WM_NCCREATE an icon or bitmap control turns its window name into a resource and tries to load
// it; STM_SETIMAGE and STM_SETICON can replace the handle later. Handles are passed in and out
// without being destroyed here, so whoever replaces an image receives the old one and decides what
// to do with it. Clicks and enable changes reach the parent when SS_NOTIFY is set, and owner-drawn
// controls are painted by the parent through WM_DRAWITEM.
struct StaticState : ControlState {
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
  WORD resourceId = 0;  // the template named an image by ordinal
  std::string Describe() const override {
    if (image) return std::string("image");
    if (resourceId) return "resource=" + std::to_string(resourceId);
    return {};
  }
};
}  // namespace

namespace platform::win {

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  DWORD type = w->style & SS_TYPEMASK;
  if (msg == WM_NCCREATE) {
    auto s = std::make_unique<StaticState>();
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    if (cs && cs->lpszName && (type == SS_ICON || type == SS_BITMAP)) {
      // Templates name the image by resource: "\xFFFF id" or a string name.
      LPCWSTR name = nullptr;
      // This test has to come first: a name made from an ordinal is a small number, not an
      // address, and the branches below read through it.
      if (IS_INTRESOURCE(cs->lpszName)) {
        s->resourceId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(cs->lpszName));
        name = cs->lpszName;
      } else if (cs->lpszName[0] == 0xFFFF) {
        // The ordinal follows the marker, so the pair 0xFFFF, 101 gives resource 101.
        s->resourceId = cs->lpszName[1];
        name = MAKEINTRESOURCEW(cs->lpszName[1]);
      } else if (cs->lpszName[0]) {
        name = cs->lpszName;
      }
      // The weak symbol's address is null when no LoadImageW is linked in. The control is then
      // still created, and Describe() reports the ordinal in place of an image.
      if (name && &::LoadImageW) {
        s->imageType = type == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP;
        s->image = ::LoadImageW(cs->hInstance, name, s->imageType, 0, 0, 0);
      }
    }
    w->control = std::move(s);
    // Returning TRUE lets creation go on without the default handling of the name. Other types do
    // pass on to DefWindowProcW.
    if (type == SS_ICON || type == SS_BITMAP) return TRUE;  // the name is not text
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<StaticState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = s->image;
      // The two messages carry the handle in different parameters: STM_SETICON in wParam,
      // STM_SETIMAGE in lParam with the image type in wParam.
      s->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : lParam);
      s->imageType = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      // Asking for a type other than the stored one gives null, so a caller cannot take an icon
      // for a bitmap.
      return reinterpret_cast<LRESULT>(static_cast<UINT>(wParam) == s->imageType ? s->image : nullptr);
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->imageType == IMAGE_ICON ? s->image : nullptr);
    case WM_LBUTTONDOWN:
      if ((w->style & SS_NOTIFY) && w->enabled()) NotifyParentCommand(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if ((w->style & SS_NOTIFY) && w->enabled()) NotifyParentCommand(h, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      // Unlike the clicks, this does not test enabled(), since the STN_DISABLE notice is about a
      // control that is being disabled.
      if (w->style & SS_NOTIFY) NotifyParentCommand(h, wParam ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_NCHITTEST:
      // HTTRANSPARENT lets the mouse through to the window underneath, so a label without
      // SS_NOTIFY does not swallow clicks meant for what lies behind it.
      return (w->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_PAINT: {
      HDC dc = ControlDC(h);
      // An owner-drawn control leaves all of its drawing to the parent, which gets the DC, the
      // client rectangle and the disabled state. The DC is released after the parent returns, so
      // the parent must not keep it.
      if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(w->id);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = w->enabled() ? 0 : ODS_DISABLED;
        dis.hwndItem = h;
        dis.hDC = dc;
        GetClientRect(h, &dis.rcItem);
        SendToParent(h, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
      } else {
        CtlColor(h, WM_CTLCOLORSTATIC, dc);
      }
      ReleaseControlDC(h, dc);
      ValidateRect(h, nullptr);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
