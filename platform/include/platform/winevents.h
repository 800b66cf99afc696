// Platform layer: window events (SetWinEventHook, UnhookWinEvent, NotifyWinEvent).
//
// The layer raises, each with OBJID_WINDOW and CHILDID_SELF, and no other event:
// - EVENT_OBJECT_DESTROY when a window is gone;
// - EVENT_OBJECT_REORDER for a window whenever its set of children changes (one added or removed, moved in z
//   order, reparented or given another control id);
// - EVENT_OBJECT_SHOW / EVENT_OBJECT_HIDE when a window's own visible style changes, EVENT_OBJECT_STATECHANGE
//   when its disabled style changes (ShowWindow, EnableWindow, SetWindowPos, SetWindowLongPtrW) and
//   EVENT_OBJECT_LOCATIONCHANGE when its place or size in its parent changes. Every hook, whatever its flags, is called
// at once in the thread that made the change (as an in-context hook is), while the layer may still hold its
// window table: a hook procedure must not wait for another thread that uses windows.
#pragma once

#include "platform/windows.h"

PLATFORM_DECLARE_HANDLE(HWINEVENTHOOK);
using WINEVENTPROC = void(CALLBACK*)(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG idObject, LONG idChild,
                                     DWORD idEventThread, DWORD dwmsEventTime);
#define EVENT_MIN 0x00000001
#define EVENT_MAX 0x7FFFFFFF
#define EVENT_OBJECT_CREATE 0x8000
#define EVENT_OBJECT_DESTROY 0x8001
#define EVENT_OBJECT_SHOW 0x8002
#define EVENT_OBJECT_HIDE 0x8003
#define EVENT_OBJECT_REORDER 0x8004
#define EVENT_OBJECT_STATECHANGE 0x800A
#define EVENT_OBJECT_LOCATIONCHANGE 0x800B
#define WINEVENT_OUTOFCONTEXT 0x0000
#define WINEVENT_SKIPOWNTHREAD 0x0001
#define WINEVENT_SKIPOWNPROCESS 0x0002
#define WINEVENT_INCONTEXT 0x0004
#define OBJID_WINDOW 0
#define CHILDID_SELF 0
PLATFORM_API HWINEVENTHOOK WINAPI SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE hmodWinEventProc,
                                                  WINEVENTPROC proc, DWORD idProcess, DWORD idThread, DWORD flags);
PLATFORM_API BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hook);
PLATFORM_API void WINAPI NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild);
