// Platform layer: the dialog manager, message boxes, property sheets, menus and the common file and
// colour dialogs.
//
// Headless modal loops. DialogBoxParamW, MessageBoxW, PropertySheetW, TrackPopupMenu(Ex),
// GetOpenFileNameW/GetSaveFileNameW and ChooseColorW never wait for a person. Each asks the automation
// side (platform/automation, dialog_scripts.h) what the user does next:
// - a modal dialog runs the script installed for its template id (or, failing that, its title) step by
//   step against the live dialog, pumping posted messages between steps. When the script has no step
//   left (or there is no script) the user presses Cancel: WM_COMMAND(IDCANCEL, BN_CLICKED) from the
//   Cancel button when the dialog has one. A dialog still open after that, or after 200 steps, is ended
//   by the layer with IDCANCEL and the automation records an error, so nothing ever hangs.
// - a message box takes the next scripted answer (by order, or the first rule whose pattern is found in
//   the text); without one: MB_OK -> IDOK, MB_YESNO -> IDNO, MB_OKCANCEL, MB_YESNOCANCEL,
//   MB_RETRYCANCEL and MB_CANCELTRYCONTINUE -> IDCANCEL, MB_ABORTRETRYIGNORE -> IDABORT. Every box's
//   owner, caption, text, style and answer is recorded.
// - a pop-up menu takes the next scripted command id; without one nothing is chosen (0).
// - the file dialogs run a script like any modal dialog (see commdlg below); ChooseColorW takes the next
//   scripted colour; without one both answer as Cancel (FALSE).
//
// Orders this layer fixes where the platform leaves room (tests rely on them):
// - Dialog creation: the dialog window gets WM_SETFONT when the template has a font (the HFONT of the
//   graphics layer when it has one, else NULL), then each control is created in template order (a
//   control gets WM_SETFONT after its creation), then WM_INITDIALOG (wParam = the first WS_TABSTOP
//   control that is visible and enabled). A TRUE answer gives that control the focus; FALSE leaves the
//   focus where the procedure put it. A WS_VISIBLE dialog is shown after WM_INITDIALOG.
// - Enter: the default push button (DM_GETDEFID, else IDOK) gets WM_COMMAND(id, BN_CLICKED) through
//   the dialog; Esc sends WM_COMMAND(IDCANCEL, BN_CLICKED). A control that asks for the keys
//   (DLGC_WANTALLKEYS / DLGC_WANTMESSAGE) gets them instead.
// - Property sheets: pages are created when first shown. Activating a page sends PSN_KILLACTIVE to the
//   current page first (a non-zero DWLP_MSGRESULT keeps it), then PSN_SETACTIVE to the new one (a
//   DWLP_MSGRESULT of -1 refuses it and the current page stays; wizard-style jumps to another page are
//   not supported). OK and Apply send PSN_KILLACTIVE to the current page, then PSN_APPLY (lParam TRUE for
//   OK) to every page created so far in page order; PSNRET_INVALID / PSNRET_INVALID_NOCHANGEPAGE stop
//   the round, keep the sheet open and (INVALID) bring the refusing page to the front. Cancel sends
//   PSN_QUERYCANCEL to the current page (non-zero keeps the sheet open) then PSN_RESET to every created
//   page in page order.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"
#include "platform/windows.h"

// ---------------------------------------------------------------------------------------------------
// Dialog templates (byte layouts of the platform; the variable parts follow the fixed headers)

#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18);
static_assert(sizeof(DLGITEMTEMPLATE) == 18);
using LPDLGTEMPLATEW = DLGTEMPLATE*;
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;
using LPCDLGTEMPLATE = const DLGTEMPLATE*;
using LPDLGTEMPLATE = DLGTEMPLATE*;

// Dialog styles
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Dialog messages and answers
#define WM_NEXTDLGCTL 0x0028
#define DM_GETDEFID (0x0400 + 0)
#define DM_SETDEFID (0x0400 + 1)
#define DM_REPOSITION (0x0400 + 2)
#define DC_HASDEFID 0x534B

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#endif

// The window class of dialogs.
#define WC_DIALOG MAKEINTRESOURCEW(0x8002)

// Creates a modeless dialog from the RT_DIALOG resource lpTemplateName of hInstance. NULL with the last
// error set when the template is missing or a control's class is unknown.
PLATFORM_API HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                            DLGPROC lpDialogFunc, LPARAM dwInitParam);
PLATFORM_API HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                                    DLGPROC lpDialogFunc, LPARAM dwInitParam);
inline HWND CreateDialogW(HINSTANCE hInstance, LPCWSTR name, HWND parent, DLGPROC proc) {
  return CreateDialogParamW(hInstance, name, parent, proc, 0);
}
// Runs a modal dialog (see the top of this header). Returns the EndDialog value; -1 with the last error
// set when the dialog cannot be created (missing template: ERROR_RESOURCE_NAME_NOT_FOUND ...).
PLATFORM_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                            DLGPROC lpDialogFunc, LPARAM dwInitParam);
PLATFORM_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                                    HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
inline INT_PTR DialogBoxW(HINSTANCE hInstance, LPCWSTR name, HWND parent, DLGPROC proc) {
  return DialogBoxParamW(hInstance, name, parent, proc, 0);
}
// Ends a modal dialog with nResult (the loop returns it and destroys the dialog); for a modeless dialog
// it only hides it, as on the platform.
PLATFORM_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
// The dialog manager's window procedure: calls the DWLP_DLGPROC procedure first; a non-zero answer
// means handled (the result is DWLP_MSGRESULT, or the answer itself for the messages that return a
// value directly), zero means the default handling below runs.
PLATFORM_API LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Keyboard handling of a dialog (Tab, arrows within a group, Enter, Esc); TRUE when the message was
// the dialog's.
PLATFORM_API BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
PLATFORM_API HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
PLATFORM_API HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
PLATFORM_API LONG WINAPI GetDialogBaseUnits();
// The help context id of a window (a DLGTEMPLATEEX gives the dialog's and each control's).
PLATFORM_API BOOL WINAPI SetWindowContextHelpId(HWND hwnd, DWORD id);
PLATFORM_API DWORD WINAPI GetWindowContextHelpId(HWND hwnd);

// ---------------------------------------------------------------------------------------------------
// Message boxes

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L

// Records the box and returns the scripted answer or the default of its button set (top of header).
// A NULL caption is recorded as "Error", as the platform titles it. 0 with ERROR_INVALID_PARAMETER for
// an unknown button set.
PLATFORM_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
// The ANSI form converts from the ANSI code page (1252) and calls MessageBoxW.
PLATFORM_API int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
PLATFORM_API int WINAPI MessageBoxExW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType, WORD wLanguageId);

// ---------------------------------------------------------------------------------------------------
// Property sheets

struct PROPSHEETPAGEW;
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;
using LPFNPSPCALLBACKW = UINT(CALLBACK*)(HWND hwnd, UINT uMsg, LPPROPSHEETPAGEW ppsp);
using PFNPROPSHEETCALLBACK = int(CALLBACK*)(HWND hwnd, UINT uMsg, LPARAM lParam);

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCWSTR pszTemplate;
    LPCDLGTEMPLATE pResource;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
};
static_assert(sizeof(PROPSHEETPAGEW) == 96);
static_assert(offsetof(PROPSHEETPAGEW, lParam) == 48);
static_assert(offsetof(PROPSHEETPAGEW, pfnCallback) == 56);
#define PROPSHEETPAGEW_V1_SIZE 72
#define PROPSHEETPAGEW_V2_SIZE 88
#define PROPSHEETPAGEW_V3_SIZE 96

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  union {
    HBITMAP hbmWatermark;
    LPCWSTR pszbmWatermark;
  };
  HPALETTE hplWatermark;
  union {
    HBITMAP hbmHeader;
    LPCWSTR pszbmHeader;
  };
};
static_assert(sizeof(PROPSHEETHEADERW) == 96);
using LPPROPSHEETHEADERW = PROPSHEETHEADERW*;
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;
#define PROPSHEETHEADERW_V1_SIZE 72

#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
#define PSP_USETITLE 0x00000008
#define PSP_RTLREADING 0x00000010
#define PSP_HASHELP 0x00000020
#define PSP_USEREFPARENT 0x00000040
#define PSP_USECALLBACK 0x00000080
#define PSP_PREMATURE 0x00000400
#define PSP_HIDEHEADER 0x00000800
#define PSP_USEHEADERTITLE 0x00001000
#define PSP_USEHEADERSUBTITLE 0x00002000
#define PSP_USEFUSIONCONTEXT 0x00004000

#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARDHASFINISH 0x00000010
#define PSH_WIZARD 0x00000020
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_RTLREADING 0x00000800
#define PSH_WIZARDCONTEXTHELP 0x00001000
#define PSH_NOCONTEXTHELP 0x02000000

#define PSCB_INITIALIZED 1
#define PSCB_PRECREATE 2

// Notifications to pages (WM_NOTIFY with a PSHNOTIFY).
#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
#define PSN_GETOBJECT (PSN_FIRST - 10)
#define PSN_TRANSLATEACCELERATOR (PSN_FIRST - 12)
#define PSN_QUERYINITIALFOCUS (PSN_FIRST - 13)

struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};
using LPPSHNOTIFY = PSHNOTIFY*;

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2
#define PSNRET_MESSAGEHANDLED 3

// Messages to the sheet.
#define PSM_SETCURSEL (0x0400 + 101)
#define PSM_REMOVEPAGE (0x0400 + 102)
#define PSM_ADDPAGE (0x0400 + 103)
#define PSM_CHANGED (0x0400 + 104)
#define PSM_RESTARTWINDOWS (0x0400 + 105)
#define PSM_REBOOTSYSTEM (0x0400 + 106)
#define PSM_CANCELTOCLOSE (0x0400 + 107)
#define PSM_QUERYSIBLINGS (0x0400 + 108)
#define PSM_UNCHANGED (0x0400 + 109)
#define PSM_APPLY (0x0400 + 110)
#define PSM_SETWIZBUTTONS (0x0400 + 112)
#define PSM_PRESSBUTTON (0x0400 + 113)
#define PSM_SETCURSELID (0x0400 + 114)
#define PSM_GETTABCONTROL (0x0400 + 116)
#define PSM_ISDIALOGMESSAGE (0x0400 + 117)
#define PSM_GETCURRENTPAGEHWND (0x0400 + 118)
#define PSM_INSERTPAGE (0x0400 + 119)
#define PSM_SETTITLEW (0x0400 + 120)
#define PSM_HWNDTOINDEX (0x0400 + 129)
#define PSM_INDEXTOHWND (0x0400 + 130)
#define PSM_PAGETOINDEX (0x0400 + 131)
#define PSM_INDEXTOPAGE (0x0400 + 132)
#define PSM_IDTOINDEX (0x0400 + 133)
#define PSM_INDEXTOID (0x0400 + 134)
#define PSM_GETRESULT (0x0400 + 135)

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

#define ID_PSRESTARTWINDOWS 0x2
#define ID_PSREBOOTSYSTEM (ID_PSRESTARTWINDOWS | 0x1)

// Control ids of the sheet's own controls.
#define IDC_PROPSHEET_TAB 0x3020
#define IDC_PROPSHEET_APPLYNOW 0x3021

// Copies the page record (dwSize bytes, at least PROPSHEETPAGEW_V1_SIZE) and calls its callback with
// PSPCB_ADDREF and PSPCB_CREATE (a 0 answer to CREATE refuses the page: NULL). The copy is what the
// page's WM_INITDIALOG receives; it lives until the page is destroyed.
PLATFORM_API HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
// Destroys a page that no sheet took (the sheet destroys its own pages); PSPCB_RELEASE goes to the callback.
PLATFORM_API BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage);
// A modal sheet: >= 1 when the user applied changes (OK or Apply accepted), 0 when not, -1 on error.
// A modeless sheet (PSH_MODELESS) returns its window handle.
PLATFORM_API INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph);

// ---------------------------------------------------------------------------------------------------
// Menus

#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_HELP 0x00004000L
#define MF_END 0x00000080L

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000L
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
static_assert(sizeof(MENUITEMINFOW) == 80);
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
#define TPM_RECURSE 0x0001L
#define TPM_NOANIMATION 0x4000L

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

PLATFORM_API HMENU WINAPI CreateMenu();
PLATFORM_API HMENU WINAPI CreatePopupMenu();
// Destroys the menu and its sub-menus; FALSE with ERROR_INVALID_MENU_HANDLE for a stale handle.
PLATFORM_API BOOL WINAPI DestroyMenu(HMENU hMenu);
PLATFORM_API BOOL WINAPI IsMenu(HMENU hMenu);
PLATFORM_API BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
PLATFORM_API BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
PLATFORM_API BOOL WINAPI ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
PLATFORM_API BOOL WINAPI InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi);
PLATFORM_API BOOL WINAPI GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii);
PLATFORM_API BOOL WINAPI SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOW lpmii);
// Removes an item (DeleteMenu also destroys its sub-menu; RemoveMenu leaves it to the caller).
PLATFORM_API BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
PLATFORM_API BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// The previous check state (MF_CHECKED / MF_UNCHECKED), or -1 when the item does not exist.
PLATFORM_API DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
// The previous state (MF_ENABLED / MF_GRAYED / MF_DISABLED), or -1 when the item does not exist.
PLATFORM_API BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
PLATFORM_API UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
PLATFORM_API int WINAPI GetMenuItemCount(HMENU hMenu);
PLATFORM_API HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos);
// The command id at a position; -1 (as UINT) for a pop-up or a missing item.
PLATFORM_API UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos);
PLATFORM_API int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
// The MENU / MENUEX resource of hInstance as a new menu (the caller destroys it).
PLATFORM_API HMENU WINAPI LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
PLATFORM_API HMENU WINAPI LoadMenuIndirectW(const void* lpMenuTemplate);
// Shows a pop-up menu and takes the scripted choice (default: none). With TPM_RETURNCMD the command
// id is returned (0 = nothing chosen); otherwise the choice is sent to hWnd as WM_COMMAND (unless
// TPM_NONOTIFY) and the result is TRUE when something was chosen.
PLATFORM_API BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                        const RECT* prcRect);
PLATFORM_API BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);

// ---------------------------------------------------------------------------------------------------
// Common file and colour dialogs

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
static_assert(sizeof(OPENFILENAMEW) == 152);
using LPOPENFILENAMEW = OPENFILENAMEW*;
#define OPENFILENAME_SIZE_VERSION_400W 136

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

struct OFNOTIFYW {
  NMHDR hdr;
  LPOPENFILENAMEW lpOFN;
  LPWSTR pszFile;
};
using LPOFNOTIFYW = OFNOTIFYW*;

#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0)
#define CDN_SELCHANGE (CDN_FIRST - 1)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2)
#define CDN_SHAREVIOLATION (CDN_FIRST - 3)
#define CDN_HELP (CDN_FIRST - 4)
#define CDN_FILEOK (CDN_FIRST - 5)
#define CDN_TYPECHANGE (CDN_FIRST - 6)
#define CDN_INCLUDEITEM (CDN_FIRST - 7)

#define CDM_FIRST (0x0400 + 100)
#define CDM_GETSPEC (CDM_FIRST + 0)
#define CDM_GETFILEPATH (CDM_FIRST + 1)
#define CDM_GETFOLDERPATH (CDM_FIRST + 2)
#define CDM_GETFOLDERIDLIST (CDM_FIRST + 3)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 4)
#define CDM_HIDECONTROL (CDM_FIRST + 5)
#define CDM_SETDEFEXT (CDM_FIRST + 6)

// Control ids of the standard file dialog: file name edit 0x0480, file type label 0x0441 and list 0x0470,
// file name label 0x0442, placeholder of the standard controls in a child template 0x045f.

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
static_assert(sizeof(CHOOSECOLORW) == 72);
using LPCHOOSECOLORW = CHOOSECOLORW*;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// CommDlgExtendedError codes.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define CDERR_REGISTERMSGFAIL 0x000C
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003
#define CCERR_CHOOSECOLORCODES 0x5000

// The explorer-style file dialog, headless: a dialog titled lpstrTitle (else "Open" / "Save As") with
// the standard controls (file name edit, file type label and list, OK and Cancel) and,
// with OFN_ENABLEHOOK / OFN_ENABLETEMPLATE, the caller's child dialog (template lpTemplateName of
// hInstance, procedure lpfnHook; WM_INITDIALOG gets the OPENFILENAMEW). The user is scripted like any
// modal dialog; choosing a file sets the name and sends CDN_SELCHANGE; OK sends CDN_FILEOK (a non-zero
// DWLP_MSGRESULT of the hook keeps the dialog open), then with OFN_OVERWRITEPROMPT asks by message box
// whether an existing file is to be replaced (a No keeps the dialog open). On success the path goes to
// lpstrFile (FNERR_BUFFERTOOSMALL when it does not fit), with nFileOffset and nFileExtension set.
PLATFORM_API BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn);
PLATFORM_API BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn);
// Takes the next scripted colour into rgbResult (TRUE), or answers as Cancel (FALSE). Hooks and
// templates of the colour dialog are not supported (FALSE, CDERR_NOHOOK / CDERR_NOTEMPLATE).
PLATFORM_API BOOL WINAPI ChooseColorW(LPCHOOSECOLORW lpcc);
// The reason the last common dialog call of this thread failed, 0 after a success or a Cancel.
PLATFORM_API DWORD WINAPI CommDlgExtendedError();
