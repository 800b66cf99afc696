// The wait window's thread, dialog procedure and its show and hide counting.
#include "wait_window.h"

#include <atomic>
#include <cstring>

#include "dialog_utils.h"
#include "modal_dialogs.h"
#include "printer_helpers.h"
#include "shared_utils.h"

namespace {

// Shows a topmost wait window from a thread of its own and counts nested shows. InitWaitWindow
// must come first, because it sets the tag that the show, hide and destroy calls test before
// acting. The first show starts the thread and blocks on the started event; the thread pumps
// messages until the last hide sets the stop event and waits for it to end. Caller and thread
// share the WaitWindow, which therefore has to outlive the thread. The show count has no lock, so
// calls on one object must not overlap.
std::atomic<long> g_loopPasses{0};

constexpr int kTitleChars = 260;
constexpr int kTextChars = 321;  // 320 characters and the terminator

bool Intact(const WaitWindow* w) { return w->tag == kWaitWindowTag; }

INT_PTR CALLBACK WaitWindowDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* w = reinterpret_cast<WaitWindow*>(lParam);
      // Kept for WM_SHOWWINDOW, which does not carry the pointer.
      SetWindowLongPtrW(dlg, GWLP_USERDATA, lParam);
      // Centred over the owner, or over the desktop without one.
      RECT over{}, self{};
      GetWindowRect(w->owner ? w->owner : GetDesktopWindow(), &over);
      GetWindowRect(dlg, &self);
      const int width = self.right - self.left, height = self.bottom - self.top;
      // An owner from 100 to 900 and a window 300 wide give 100 + 400 - 150 = 350.
      const int left = over.left + (over.right - over.left) / 2 - width / 2;
      const int top = over.top + (over.bottom - over.top) / 2 - height / 2;
      SetWindowPos(dlg, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // The animation takes the place and size of the placeholder.
      RECT slot{};
      HWND placeholder = GetDlgItem(dlg, kWaitWindowAnimationSlot);
      if (placeholder) {
        GetWindowRect(placeholder, &slot);
        // A child window is placed in its parent's client coordinates, while GetWindowRect gives
        // screen ones. The rectangle is mapped as two points.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&slot), 2);
      }
      HMODULE images = GetImageResourceModule();
      w->animation =
          CreateWindowExW(0, ANIMATE_CLASSW, nullptr, WS_CHILD | ACS_TRANSPARENT, slot.left, slot.top,
                          slot.right - slot.left, slot.bottom - slot.top, dlg,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kWaitWindowAnimationId)), images, nullptr);
      if (w->animation) {
        SendMessageW(w->animation, ACM_OPEN, reinterpret_cast<WPARAM>(images),
                     reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(w->animationId)));
        ShowWindow(w->animation, SW_SHOW);
      }
      SetWindowTextW(dlg, w->title ? w->title : WSTR(""));
      SetDlgItemTextW(dlg, kWaitWindowTextId, w->text ? w->text : WSTR(""));
      return TRUE;
    }
    case WM_SHOWWINDOW:
      if (wParam) {
        auto* w = reinterpret_cast<WaitWindow*>(GetWindowLongPtrW(dlg, GWLP_USERDATA));
        // Plays from the first frame to the last (0xFFFF) and repeats without end (-1).
        if (w && w->animation) SendMessageW(w->animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
      }
      return FALSE;
    default:
      (void)lParam;
      return FALSE;
  }
}

// Pumps every pending message of the thread.
void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

DWORD WINAPI WaitWindowThread(LPVOID param) {
  auto* w = static_cast<WaitWindow*>(param);
  HWND dlg = CreateDialogParamW(GetDialogResourceModule(), MAKEINTRESOURCEW(kWaitWindowTemplate), nullptr,
                                &WaitWindowDlgProc, reinterpret_cast<LPARAM>(w));
  if (dlg) {
    LONG_PTR ex = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
    // Changed before the window is first shown, so that it gets no taskbar button.
    SetWindowLongPtrW(dlg, GWL_EXSTYLE, (ex & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW);
    ShowWindow(dlg, SW_SHOW);
    SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  w->dialog = dlg;
  // Set even when the dialog could not be created, since StartWaitWindow waits on it without a
  // time limit. The dialog handle is stored first, so it is settled when the caller goes on.
  SetEvent(w->started);
  // Runs until the stop event: the thread sleeps until a message arrives or the event is set.
  bool stopping = false;
  while (Intact(w)) {
    const DWORD r = MsgWaitForMultipleObjects(1, &w->stop, FALSE, INFINITE, QS_ALLINPUT);
    ++g_loopPasses;
    // WAIT_OBJECT_0 is the stop event; a waiting message gives WAIT_OBJECT_0 + 1. The window is
    // destroyed here because only the thread that created a window can destroy it.
    if (r == WAIT_OBJECT_0 && !stopping) {
      stopping = true;
      if (dlg) DestroyWindow(dlg);
      dlg = nullptr;
      w->dialog = nullptr;
      w->animation = nullptr;
    }
    PumpPending();
    if (stopping) break;
    // A failed wait returns at once, so staying in the loop would spin.
    if (r == WAIT_FAILED) break;
  }
  return 1;
}

void StartWaitWindow(WaitWindow* w) {
  // Created suspended, so that the events and the priority are in place before the thread runs.
  w->thread = CreateThread(nullptr, 0, &WaitWindowThread, w, CREATE_SUSPENDED, nullptr);
  if (!w->thread) return;  // nothing to wait for; the count is raised all the same
  SetThreadPriority(w->thread, GetThreadPriority(GetCurrentThread()));
  w->started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  w->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!w->started || !w->stop) {
    // Without its events the thread cannot be told to stop: it is let run to its end at once.
    w->tag = 0;
    ResumeThread(w->thread);
    WaitForSingleObject(w->thread, INFINITE);
    // Restored so that later hide and destroy calls still accept the object.
    w->tag = kWaitWindowTag;
    CloseHandle(w->thread);
    if (w->started) CloseHandle(w->started);
    if (w->stop) CloseHandle(w->stop);
    w->thread = w->started = w->stop = nullptr;
    return;
  }
  ResumeThread(w->thread);
  WaitForSingleObject(w->started, INFINITE);
}

void StopWaitWindow(WaitWindow* w) {
  SetEvent(w->stop);
  // The handles may be closed only after this wait, as the thread waits on the stop event until it
  // ends.
  WaitForSingleObject(w->thread, INFINITE);
  CloseHandle(w->thread);
  CloseHandle(w->started);
  CloseHandle(w->stop);
  w->thread = w->started = w->stop = nullptr;
  if (w->owner) {
    SetForegroundWindow(w->owner);
    w->owner = nullptr;
  }
}

}  // namespace

WaitWindow::~WaitWindow() { DestroyWaitWindow(this); }

long WaitWindowLoopPasses() { return g_loopPasses.load(); }

// Overwrites the pointers and handles without releasing them, so it is for an object that is new
// or already destroyed. The buffers come zero-filled and read as empty text until something is
// written to them.
void InitWaitWindow(WaitWindow* w, HANDLE printer) {
  if (!w) return;
  w->tag = kWaitWindowTag;
  w->title = static_cast<WCHAR*>(LocalAlloc(LPTR, kTitleChars * sizeof(WCHAR)));
  if (w->title && printer) GetPrinterName(printer, w->title, kTitleChars);
  w->text = static_cast<WCHAR*>(LocalAlloc(LPTR, kTextChars * sizeof(WCHAR)));
  if (w->text) GetMessageText(kWaitWindowMessage, w->text, kTextChars);
  w->animationId = kWaitWindowClip;
  w->owner = nullptr;
  w->thread = w->started = w->stop = nullptr;
  w->showCount = 0;
  w->animation = nullptr;
  w->dialog = nullptr;
}

void ShowWaitWindow(WaitWindow* w, HWND owner) {
  if (!w || !Intact(w)) return;
  if (w->showCount > 0) {
    ++w->showCount;
    return;
  }
  w->owner = owner;
  StartWaitWindow(w);
  w->showCount = 1;
}

void HideWaitWindow(WaitWindow* w) {
  if (!w || !Intact(w)) return;
  // A hide too many leaves the count at 0. Show, show, hide, hide counts 1, 2, 1, 0, and the
  // thread stops at the last.
  if (w->showCount > 0) --w->showCount;
  if (w->showCount == 0 && w->thread) StopWaitWindow(w);
}

void DestroyWaitWindow(WaitWindow* w) {
  if (!w || !Intact(w)) return;
  // Forces the next hide to be the last one, however many shows are open.
  w->showCount = 1;
  HideWaitWindow(w);
  if (w->title) LocalFree(w->title);
  if (w->text) LocalFree(w->text);
  w->title = w->text = nullptr;
  // Makes a second call return at once, such as the destructor's after an explicit destroy.
  w->tag = 0;
}
