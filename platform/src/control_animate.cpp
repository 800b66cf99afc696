// Animation control: which clip is open and whether it plays, kept as state (nothing is shown).
#include <cstring>

#include "control_internal.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/resources.h"

using namespace platform::win;

namespace {
struct AnimateState : ControlState {
  bool open = false;
  HINSTANCE instance = nullptr;
  std::u16string name;  // a file or resource name
  WORD resourceId = 0;  // a resource ordinal
  bool playing = false;
  int from = 0;
  int to = -1;
  int repeat = 0;
  std::string Describe() const override {
    if (!open) return "closed";
    std::string s = resourceId ? "clip=" + std::to_string(resourceId) : "clip=\"" + ToUtf8(name) + "\"";
    return s + (playing ? " playing" : " stopped");
  }
};
// The first bytes of a RIFF AVI: "RIFF", its size, "AVI ".
bool IsRiffAvi(const BYTE* p, size_t size) {
  return p && size >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "AVI ", 4) == 0;
}

// What the control opens: a resource of type "AVI" of the module, else (a name, not an ordinal) a file.
bool ClipIsThere(HINSTANCE instance, LPCWSTR name) {
  if (HRSRC res = FindResourceW(instance, name, u"AVI")) {
    HGLOBAL data = LoadResource(instance, res);
    return IsRiffAvi(static_cast<const BYTE*>(LockResource(data)), SizeofResource(instance, res));
  }
  if (IS_INTRESOURCE(name)) return false;
  HANDLE file =
      CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BYTE head[12] = {};
  DWORD got = 0;
  bool ok = ReadFile(file, head, sizeof head, &got, nullptr) && IsRiffAvi(head, got);
  CloseHandle(file);
  return ok;
}

}  // namespace

namespace platform::win {

LRESULT CALLBACK AnimateProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<AnimateState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<AnimateState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case ACM_OPENW: {
      bool wasPlaying = s->playing;
      s->playing = false;
      if (wasPlaying) NotifyParentCommand(h, ACN_STOP);
      auto name = reinterpret_cast<LPCWSTR>(lParam);
      s->open = false;
      s->instance = reinterpret_cast<HINSTANCE>(wParam);
      s->name.clear();
      s->resourceId = 0;
      if (!name) return TRUE;  // closes the clip
      // No module given: the one that created the control. A clip that is not there, or not a RIFF
      // AVI, leaves the control closed.
      if (!s->instance) s->instance = w->instance;
      if (!ClipIsThere(s->instance, name)) return FALSE;
      s->open = true;
      if (IS_INTRESOURCE(name))
        s->resourceId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
      else
        s->name = name;
      if (w->style & ACS_AUTOPLAY) SendMessageW(h, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
      return TRUE;
    }
    case ACM_PLAY:
      if (!s->open) return FALSE;
      s->repeat = static_cast<int>(static_cast<INT_PTR>(wParam));
      s->from = LOWORD(lParam);
      s->to = static_cast<SHORT>(HIWORD(lParam));
      s->playing = true;
      NotifyParentCommand(h, ACN_START);
      return TRUE;
    case ACM_STOP:
      if (s->playing) {
        s->playing = false;
        NotifyParentCommand(h, ACN_STOP);
      }
      return TRUE;
    case ACM_ISPLAYING:
      return s->playing ? TRUE : FALSE;
    case WM_PAINT:
      ValidateRect(h, nullptr);
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
