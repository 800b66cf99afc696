// Tooltips: tool records (window, id, rectangle, text) and the settings a test can read; nothing pops up.
#include "control_tooltip.h"

#include <algorithm>
#include <cstring>

#include "control_internal.h"

using namespace platform::win;

namespace platform::win {

// Keeps a list of tools and the tooltip settings, and answers TTM_ messages from them without
// showing a window. A tool is found by its owner window and id together, and its text is held as a
// string, a string resource id or a request to the owner; StoreText sorts these apart and ToolText
// turns them back into text when asked. The current tool is an index into the list, set by
// TTM_TRACKACTIVATE and cleared by TTM_POP. TooltipProc ties these together, with FindTool
// checking the caller's structure before it is used.
std::string TooltipState::Describe() const {
  std::string s = "tools=" + std::to_string(tools.size());
  if (trackActive) s += " tracking";
  if (!active) s += " inactive";
  return s;
}

TooltipState* TooltipStateOf(HWND h) { return ControlOf<TooltipState>(h); }

}  // namespace platform::win

namespace {

// The oldest structure layout accepted. It ends before lParam, which is why that field is read or
// written just when cbSize reaches the V2 size.
constexpr UINT kMinSize = TTTOOLINFOW_V1_SIZE;

bool SameTool(const ToolRecord& t, const TOOLINFOW& ti) { return t.hwnd == ti.hwnd && t.id == ti.uId; }

// Gives null for a null or too short structure as well as for an unknown tool, so callers need one
// check. The pointer goes into the vector and is invalid once a tool is added or removed.
ToolRecord* FindTool(TooltipState& s, const TOOLINFOW* ti) {
  if (!ti || ti->cbSize < kMinSize) return nullptr;
  for (auto& t : s.tools)
    if (SameTool(t, *ti)) return &t;
  return nullptr;
}

void StoreText(ToolRecord& t, const TOOLINFOW& ti) {
  t.hinst = ti.hinst;
  // The marker for callback text is no address and must be recognised before anything reads
  // through lpszText.
  t.callback = ti.lpszText == LPSTR_TEXTCALLBACKW;
  // Both are cleared first, so a tool that changes from a resource to a plain string, or to no
  // text, keeps nothing of its former kind.
  t.textId = 0;
  t.text.clear();
  if (t.callback || !ti.lpszText) return;
  // A small value is a resource id: MAKEINTRESOURCEW(42) stores 42, and the string is loaded later
  // by ToolText. Null would pass this test too, which is why it has been handled above.
  if (IS_INTRESOURCE(ti.lpszText)) {
    t.textId = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti.lpszText));
    return;
  }
  t.text = ti.lpszText;
}

// Reads ti->cbSize and ti->lpszText as inputs, so the caller must set both beforehand. The text
// copied is the stored string, which is empty for callback and resource tools; TTM_GETTEXTW gives
// their resolved text.
void FillInfo(const ToolRecord& t, TOOLINFOW* ti) {
  ti->uFlags = t.flags;
  ti->hwnd = t.hwnd;
  ti->uId = t.id;
  ti->rect = t.rect;
  ti->hinst = t.hinst;
  if (ti->cbSize >= TTTOOLINFOW_V2_SIZE) ti->lParam = t.lParam;
  // lpszText: the caller's buffer (of at least 80 characters, as on the platform) gets the text.
  if (ti->lpszText && !IS_INTRESOURCE(ti->lpszText) && ti->lpszText != LPSTR_TEXTCALLBACKW)
    CopyOut(t.text, ti->lpszText, 80);
}

}  // namespace

namespace platform::win {

// The text a tool shows now: its own, its string resource, or what the parent answers to TTN_GETDISPINFOW.
std::u16string ToolText(HWND tip, const ToolRecord& t) {
  // Resource and callback text is looked up on each call and not kept, so a change in the owner's
  // answer shows at once.
  if (t.textId) return LoadResourceString(t.hinst, t.textId);
  if (!t.callback) return t.text;
  // Zeroed so that an owner that does not answer leaves lpszText null and szText empty, which
  // results in an empty text.
  NMTTDISPINFOW di{};
  di.uFlags = t.flags;
  di.lParam = t.lParam;
  di.hdr.hwndFrom = tip;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_GETDISPINFOW;
  // Asked of the window that holds the tool.
  if (t.hwnd) SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
  // The owner may answer in three ways: in szText, with a resource id, or with a pointer to its
  // own string. The search stops at 80 characters, so a buffer filled to the end without a
  // terminator is not read past.
  if (!di.lpszText) return std::u16string(di.szText, std::find(di.szText, di.szText + 80, u'\0'));
  if (IS_INTRESOURCE(di.lpszText))
    return LoadResourceString(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)));
  return di.lpszText;
}

LRESULT CALLBACK TooltipProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<TooltipState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<TooltipState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case TTM_ADDTOOLW: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (!ti || ti->cbSize < kMinSize) return FALSE;
      // A second tool with the same window and id is refused, which keeps the lookup unambiguous;
      // changes go through TTM_SETTOOLINFOW or TTM_UPDATETIPTEXTW.
      if (FindTool(*s, ti)) return FALSE;
      ToolRecord t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      if (ti->cbSize >= TTTOOLINFOW_V2_SIZE) t.lParam = ti->lParam;
      StoreText(t, *ti);
      s->tools.push_back(t);
      return TRUE;
    }
    case TTM_DELTOOLW: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      // The tool's index comes from its distance to the start of the vector, as FindTool returns a
      // pointer. An unknown tool is ignored.
      if (ToolRecord* t = FindTool(*s, ti)) s->tools.erase(s->tools.begin() + (t - s->tools.data()));
      return 0;
    }
    case TTM_NEWTOOLRECTW: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (ToolRecord* t = FindTool(*s, ti)) t->rect = ti->rect;
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (ToolRecord* t = FindTool(*s, ti)) StoreText(*t, *ti);
      return 0;
    }
    case TTM_GETTOOLINFOW: {
      auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
      ToolRecord* t = FindTool(*s, ti);
      if (!t) return FALSE;
      FillInfo(*t, ti);
      return TRUE;
    }
    case TTM_SETTOOLINFOW: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      ToolRecord* t = FindTool(*s, ti);
      if (!t) return 0;
      // Window and id are not copied: they were the key of the search and so are already equal.
      t->flags = ti->uFlags;
      t->rect = ti->rect;
      if (ti->cbSize >= TTTOOLINFOW_V2_SIZE) t->lParam = ti->lParam;
      StoreText(*t, *ti);
      return 0;
    }
    case TTM_GETTEXTW: {
      auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
      ToolRecord* t = FindTool(*s, ti);
      if (!t || !ti->lpszText) return 0;
      // wParam is the buffer size in characters. With 0 the buffer must hold 80, the same size
      // that FillInfo assumes.
      int cch = wParam ? static_cast<int>(wParam) : 80;
      CopyOut(ToolText(h, *t), ti->lpszText, cch);
      return 0;
    }
    case TTM_ENUMTOOLSW: {
      auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
      // wParam is a position in the list, so a caller can count up from 0 until FALSE comes back.
      // Positions follow the order of adding.
      if (!ti || wParam >= s->tools.size()) return FALSE;
      FillInfo(s->tools[wParam], ti);
      return TRUE;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s->tools.size());
    case TTM_GETCURRENTTOOLW: {
      if (s->current < 0 || s->current >= static_cast<int>(s->tools.size())) return FALSE;
      auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
      // A null structure is allowed and just asks whether there is a current tool.
      if (ti) FillInfo(s->tools[static_cast<size_t>(s->current)], ti);
      return TRUE;
    }
    case TTM_ACTIVATE:
      s->active = wParam != 0;
      return 0;
    case TTM_SETDELAYTIME: {
      // The delay is a signed 16-bit value, so that -1 can ask for the default.
      int v = static_cast<SHORT>(LOWORD(lParam));
      switch (wParam) {
        case TTDT_AUTOMATIC:
          // -1 or the value: initial v, autopop 10v, reshow v/5 (the platform's proportions).
          if (v < 0) v = 500;
          s->delayInitial = v;
          s->delayAutopop = v * 10;
          s->delayReshow = v / 5;
          break;
        case TTDT_RESHOW:
          s->delayReshow = v < 0 ? 100 : v;
          break;
        case TTDT_AUTOPOP:
          s->delayAutopop = v < 0 ? 5000 : v;
          break;
        case TTDT_INITIAL:
          s->delayInitial = v < 0 ? 500 : v;
          break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      switch (wParam) {
        case TTDT_RESHOW:
          return s->delayReshow;
        case TTDT_AUTOPOP:
          return s->delayAutopop;
        case TTDT_INITIAL:
          return s->delayInitial;
      }
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = s->maxTipWidth;
      s->maxTipWidth = static_cast<int>(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s->maxTipWidth;
    case TTM_TRACKACTIVATE: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      ToolRecord* t = FindTool(*s, ti);
      // Tracking starts when the tool is known; switching off, or naming an unknown tool, clears
      // both the flag and the current index.
      s->trackActive = wParam != 0 && t;
      s->current = (wParam && t) ? static_cast<int>(t - s->tools.data()) : -1;
      if (s->trackActive) {
        NMHDR nm{h, t->id, TTN_SHOW};
        // Sent after the state is set, so an owner that asks for the current tool while handling
        // TTN_SHOW gets this one.
        if (t->hwnd) SendMessageW(t->hwnd, WM_NOTIFY, t->id, reinterpret_cast<LPARAM>(&nm));
      }
      return 0;
    }
    case TTM_TRACKPOSITION:
      // Read as signed coordinates, because screens left of or above the main one have negative
      // positions.
      s->trackPos = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      return 0;
    case TTM_SETTIPBKCOLOR:
      s->background = static_cast<COLORREF>(wParam);
      return 0;
    case TTM_GETTIPBKCOLOR:
      return s->background;
    case TTM_SETTIPTEXTCOLOR:
      s->textColor = static_cast<COLORREF>(wParam);
      return 0;
    case TTM_GETTIPTEXTCOLOR:
      return s->textColor;
    case TTM_SETMARGIN:
      // A null rectangle leaves the margin as it was.
      if (lParam) s->margin = *reinterpret_cast<const RECT*>(lParam);
      return 0;
    case TTM_GETMARGIN:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = s->margin;
      return 0;
    case TTM_POP:
      // The tools themselves stay in the list; what ends is the tracking and the current tool.
      s->current = -1;
      s->trackActive = false;
      return 0;
    case TTM_UPDATE:
    case TTM_RELAYEVENT:
      return 0;
    case TTM_WINDOWFROMPOINT:
      return reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<const POINT*>(lParam)));
    case WM_PAINT:
      ValidateRect(h, nullptr);
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
