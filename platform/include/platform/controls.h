// Platform layer: the standard and common controls.
//
// Every control keeps its state and answers its messages; what a user does to it arrives as the
// messages a user's action produces (mouse, keys) and leads to the notifications the platform sends.
// The automation library plays those actions. Records that cross to the parent (NMHDR-based records,
// LVITEMW, LVCOLUMNW, TCITEMW, TOOLINFOW, HDITEMW ...) have the platform's 64-bit layout.
//
// Notification orders this layer fixes (the platform leaves them unspecified or they differ between
// versions; tests and callers may rely on these):
// - Button click (mouse up inside, BM_CLICK, or Space released): the check state changes first (auto
//   check box toggles, auto 3-state cycles unchecked -> checked -> indeterminate, auto radio checks
//   itself and then unchecks the other radio buttons of its group without notifying them), then
//   exactly one BN_CLICKED to the parent.
// - Edit, per change of the text by typing, WM_CHAR, EM_REPLACESEL or WM_SETTEXT: EN_UPDATE then
//   EN_CHANGE. A refused character (read-only, ES_NUMBER, at the limit) changes nothing and sends
//   nothing but EN_MAXTEXT when the limit refused it. EN_SETFOCUS/EN_KILLFOCUS with the focus.
// - Combo box: opening sends CBN_DROPDOWN (then the list is shown). While the list is open, Up/Down
//   move the selection and send CBN_SELCHANGE each. Choosing an item with the mouse sends
//   CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP. Enter in the open list sends CBN_SELENDOK, CBN_CLOSEUP;
//   Esc sends CBN_SELENDCANCEL, CBN_CLOSEUP and leaves the selection where the arrows put it (the caller
//   restores it if it wants to). Up/Down on a closed drop-down list send CBN_SELCHANGE then
//   CBN_SELENDOK. F4 (or Alt+Down) toggles the list; with the extended interface (CB_SETEXTENDEDUI) Down
//   opens it and F4 does nothing. CB_SETCURSEL and CB_SHOWDROPDOWN change state
//   without CBN_SELCHANGE; CB_SHOWDROPDOWN sends CBN_DROPDOWN / CBN_CLOSEUP as the state changes.
//   Typing in a drop-down's edit sends CBN_EDITUPDATE then CBN_EDITCHANGE.
//   The open list is a "ComboLBox" top-level window owned by the combo; its rectangle (screen) is
//   under the combo, as wide as the combo, as high as the combo's creation height less the edit field.
//   When the list or an owner-drawn combo paints, WM_CTLCOLORLISTBOX / WM_DRAWITEM go to the combo
//   window (so a subclass of the combo sees them) and the combo passes them to its parent.
// - List box (LBS_NOTIFY): a click or arrow key sends LBN_SELCHANGE; a double click LBN_DBLCLK.
// - Up-down arrow (click or Up/Down in the buddy with UDS_ARROWKEYS): UDN_DELTAPOS first (a non-zero
//   answer refuses the change: nothing else happens), then the position and the buddy text change
//   (UDS_SETBUDDYINT: the buddy's EN_UPDATE/EN_CHANGE), then WM_VSCROLL (WM_HSCROLL with UDS_HORZ)
//   SB_THUMBPOSITION with the new position, then SB_ENDSCROLL.
// - Trackbar move by the user: the position changes, then WM_HSCROLL (WM_VSCROLL with TBS_VERT) with
//   the TB_ code, then TB_ENDTRACK (a drag sends TB_THUMBTRACK steps, then TB_THUMBPOSITION, then
//   TB_ENDTRACK).
// - Scroll bar (SB_CTL) click: WM_HSCROLL/WM_VSCROLL with the SB_ code then SB_ENDSCROLL; the bar does
//   not move itself, the parent does. A window's own bar sends the same to the window.
// - List view state change (LVM_SETITEMSTATE or the user): LVN_ITEMCHANGING per item (non-zero answer
//   refuses that item's change), then LVN_ITEMCHANGED. A click on a row: the items that lose the
//   selection or the focus change first (in index order), then the clicked item gains
//   LVIS_SELECTED|LVIS_FOCUSED, then NM_CLICK; a double click adds NM_DBLCLK. Clicking a check box
//   (LVS_EX_CHECKBOXES) toggles the state image (1 unchecked, 2 checked) through the same pair, then
//   NM_CLICK. Keys send LVN_KEYDOWN first. Deleting sends LVN_DELETEITEM per item (LVM_DELETEALLITEMS
//   sends LVN_DELETEALLITEMS first; a TRUE answer suppresses the per-item notifications).
//   Painting sends NM_CUSTOMDRAW CDDS_PREPAINT, then per visible item CDDS_ITEMPREPAINT when asked
//   (CDRF_NOTIFYITEMDRAW), per sub-item CDDS_ITEMPREPAINT|CDDS_SUBITEM when asked; LVS_OWNERDRAWFIXED
//   report views send WM_DRAWITEM per visible row instead.
// - Tab: the user's selection sends TCN_SELCHANGING (non-zero refuses), then the selection changes,
//   then TCN_SELCHANGE. TCM_SETCURSEL notifies nothing. The first tab inserted becomes the selection.
//   TCS_TOOLTIPS creates no tooltip window of its own: TCM_GETTOOLTIPS answers what TCM_SETTOOLTIPS set.
// - Header item click: HDN_ITEMCLICKW to the header's parent (a list view turns it into LVN_COLUMNCLICK).
//
// Fixed metrics of the headless controls (the platform derives them from the font): list box and
// combo items 16 pixels high, list-view rows 17, list-view header 24, tab row 21 high with tabs
// 12 + 6 per character wide, up-down 17 wide, scroll arrows SM_CXVSCROLL.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"
#include "platform/windows.h"

// ---------------------------------------------------------------------------------------------------
// Class names

#define WC_BUTTONW WSTR("Button")
// These strings are the contract with window creation and with code that compares GetClassNameW
// results. The platform compares class names without regard to case when it looks a class up.
#define WC_EDITW WSTR("Edit")
#define WC_STATICW WSTR("Static")
#define WC_COMBOBOXW WSTR("ComboBox")
// The letter after "Combo" is an L: this is the list window that a combo box drops down, not a
// second spelling of ComboBox. Callers normally reach it through its combo.
#define WC_COMBOLBOXW WSTR("ComboLBox")
#define WC_LISTBOXW WSTR("ListBox")
#define WC_SCROLLBARW WSTR("ScrollBar")
#define UPDOWN_CLASSW WSTR("msctls_updown32")
#define TRACKBAR_CLASSW WSTR("msctls_trackbar32")
#define WC_LISTVIEWW WSTR("SysListView32")
#define WC_HEADERW WSTR("SysHeader32")
#define WC_TABCONTROLW WSTR("SysTabControl32")
#define PROGRESS_CLASSW WSTR("msctls_progress32")
#define TOOLTIPS_CLASSW WSTR("tooltips_class32")
#define ANIMATE_CLASSW WSTR("SysAnimate32")
// The names without a suffix stand for the wide forms in every case here; no narrow variant is
// selected by a macro.
#define WC_BUTTON WC_BUTTONW
#define WC_EDIT WC_EDITW
#define WC_STATIC WC_STATICW
#define WC_COMBOBOX WC_COMBOBOXW
#define WC_LISTBOX WC_LISTBOXW
#define WC_SCROLLBAR WC_SCROLLBARW
#define UPDOWN_CLASS UPDOWN_CLASSW
#define TRACKBAR_CLASS TRACKBAR_CLASSW
#define WC_LISTVIEW WC_LISTVIEWW
#define WC_HEADER WC_HEADERW
#define WC_TABCONTROL WC_TABCONTROLW
#define PROGRESS_CLASS PROGRESS_CLASSW
#define TOOLTIPS_CLASS TOOLTIPS_CLASSW
#define ANIMATE_CLASS ANIMATE_CLASSW

// ---------------------------------------------------------------------------------------------------
// InitCommonControlsEx

struct INITCOMMONCONTROLSEX {
  // Set by the caller to sizeof(INITCOMMONCONTROLSEX), which is 8 with these two DWORDs, before
  // the record is passed on. dwICC then takes any OR of the ICC_ bits.
  DWORD dwSize;
  DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
// On the platform this bit stands for several classes together: toolbar, status bar, trackbar and
// tooltip.
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The OR of the eight bits from 0x01 to 0x80. Classes from ICC_DATE_CLASSES upward lie outside it
// and have to be asked for by their own bits.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000
PLATFORM_API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);
PLATFORM_API void WINAPI InitCommonControls();

// ---------------------------------------------------------------------------------------------------
// Common notification codes and custom draw

#define NM_FIRST (0U - 0U)
// Notification codes count down from unsigned zero and wrap: this one is 0xFFFFFFFF and NM_CLICK
// is 0xFFFFFFFE. NMHDR::code is a UINT, so compare it unsigned; widening a code to a signed 64-bit
// value would give 4294967294, not -2.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)

// Messages shared by the common controls start well above the WM_USER offsets that each class uses
// for itself, so CCM_SETBKCOLOR (0x2001) cannot collide with a class's own message near 0x0400.
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#define CCM_SETUNICODEFORMAT (CCM_FIRST + 5)
#define CCM_GETUNICODEFORMAT (CCM_FIRST + 6)
#define CCM_SETVERSION (CCM_FIRST + 0x7)
#define CCM_GETVERSION (CCM_FIRST + 0x8)

// hdr must stay first: the receiver gets the record as an LPARAM, reads it as NMHDR to learn the
// code, and then casts the same pointer to this type. NMLVCUSTOMDRAW builds on it in the same way.
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  // Identifies what is being drawn during the item stages; for a list view it is the item index.
  // In the stages for the whole control there is no item to identify.
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};
using LPNMCUSTOMDRAW = NMCUSTOMDRAW*;
// The record crosses between control and parent, so both must agree on its bytes. NMHDR takes 24,
// dwDrawStage 4 plus 4 of padding, hence hdc at 32; the RECT at 40 ends at 56, where dwItemSpec
// begins. Reordering or resizing a member stops the build here.
static_assert(sizeof(NMCUSTOMDRAW) == 80);
static_assert(offsetof(NMCUSTOMDRAW, hdc) == 32 && offsetof(NMCUSTOMDRAW, dwItemSpec) == 56 &&
              offsetof(NMCUSTOMDRAW, lItemlParam) == 72);

// A handler returns these as the result of NM_CUSTOMDRAW. Inside a dialog procedure the value has
// to be stored with DWLP_MSGRESULT, because the procedure's own return value says just whether the
// message was handled.
#define CDRF_DODEFAULT 0x00000000
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_DOERASE 0x00000008
#define CDRF_SKIPPOSTPAINT 0x00000100
#define CDRF_NOTIFYPOSTPAINT 0x00000010
#define CDRF_NOTIFYITEMDRAW 0x00000020
// The same bit as CDRF_NOTIFYITEMDRAW; the stage gives it its meaning. Returned from CDDS_PREPAINT
// it asks for a notification per item, returned from CDDS_ITEMPREPAINT it asks for one per
// sub-item.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020
#define CDRF_NOTIFYPOSTERASE 0x00000040
// The values 1 to 4 are an enumeration, not flags: CDDS_PREERASE (3) has the bits of both PREPAINT
// and POSTPAINT. Compare the whole stage for equality instead of testing bits.
#define CDDS_PREPAINT 0x00000001
#define CDDS_POSTPAINT 0x00000002
#define CDDS_PREERASE 0x00000003
#define CDDS_POSTERASE 0x00000004
#define CDDS_ITEM 0x00010000
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
// Added to an item stage: a sub-item about to be painted arrives as CDDS_ITEMPREPAINT |
// CDDS_SUBITEM, which is 0x00030001. A switch needs a case for that combined value.
#define CDDS_SUBITEM 0x00020000
#define CDIS_SELECTED 0x0001
#define CDIS_GRAYED 0x0002
#define CDIS_DISABLED 0x0004
#define CDIS_CHECKED 0x0008
#define CDIS_FOCUS 0x0010
#define CDIS_DEFAULT 0x0020
#define CDIS_HOT 0x0040

// ---------------------------------------------------------------------------------------------------
// Button

#define BS_PUSHBUTTON 0x00000000L
// The button kinds are numbers in the low four bits, not flags. Testing a BS_AUTORADIOBUTTON (9)
// with & BS_DEFPUSHBUTTON (1) would be non-zero although it is no push button; mask with
// BS_TYPEMASK first and compare.
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
// For example, a visible child with a tab stop and style 0x50010003 gives 3 under this mask, which
// is BS_AUTOCHECKBOX. Changing the kind means clearing these bits before setting the new value.
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
// Horizontal alignment is a two-bit field: centre is LEFT and RIGHT together. A test for BS_LEFT
// alone also matches a centred button, so compare the whole field. BS_VCENTER combines TOP and
// BOTTOM in the same way.
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
// Asks for the extra notifications, such as BN_SETFOCUS and BN_KILLFOCUS. BN_CLICKED is sent
// without it.
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

// Button, edit, list box, combo box and static are classes of the system itself, so their messages
// have fixed numbers below WM_USER. The common controls further down count from WM_USER or from a
// base of their own.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BM_SETDONTCLICK 0x00F8

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
// From here on the bits appear in BM_GETSTATE answers beside the check state in the low two bits:
// 0x0009 is a checked button with the focus. BM_GETCHECK answers the check state alone, 0 to 2.
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// Arrives in the high word of WM_COMMAND's wParam with the control id in the low word. A menu
// command also has 0 there, so tell the two apart by lParam, which holds the control's window for
// a notification and is 0 for a menu.
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_PUSHED BN_HILITE
#define BN_UNPUSHED BN_UNHILITE
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define IMAGE_ENHMETAFILE 3

// ---------------------------------------------------------------------------------------------------
// Edit

#define ES_LEFT 0x0000L
// Alignment takes the low two bits with left as 0, so left-aligned can be recognised just by
// finding neither ES_CENTER nor ES_RIGHT set.
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
// For multi-line edits in a dialog: Enter then inserts a line break instead of pressing the
// default button.
#define ES_WANTRETURN 0x1000L
// Filters typed characters. Text set by the program or pasted may still hold other characters, so
// the value needs checking when it is read.
#define ES_NUMBER 0x2000L

#define EM_GETSEL 0x00B0
// Takes start and end positions. 0 and -1 select the whole text; a start of -1 removes the
// selection.
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SETRECT 0x00B3
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
// The first WORD of the buffer must hold its size in characters before the message is sent. The
// copied line has no terminator, so the caller adds one at the returned length.
#define EM_GETLINE 0x00C4
// Limits what the user can enter; text already present or set with WM_SETTEXT is not cut. A
// character refused at the limit leads to EN_MAXTEXT.
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETTABSTOPS 0x00CB
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
// Sent after EN_UPDATE although its number is lower. A handler that sets the edit's text from here
// causes another EN_UPDATE and EN_CHANGE and needs a guard against recursion.
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// ---------------------------------------------------------------------------------------------------
// Static

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ENHMETAFILE 0x0000000FL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
// The kind of static is a number in the low five bits. SS_BITMAP (0x0E), for instance, shares bits
// with SS_ICON (0x03), so mask first and compare the result.
#define SS_TYPEMASK 0x0000001FL
#define SS_REALSIZECONTROL 0x00000040L
#define SS_NOPREFIX 0x00000080L
// Without this style a static sends none of the STN_ notifications, and the mouse falls through to
// the window behind it.
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_RIGHTJUST 0x00000400L
#define SS_REALSIZEIMAGE 0x00000800L
#define SS_SUNKEN 0x00001000L
#define SS_ENDELLIPSIS 0x00004000L
#define SS_PATHELLIPSIS 0x00008000L
// The ellipsis styles form a two-bit field: this value is SS_ENDELLIPSIS and SS_PATHELLIPSIS
// together, so each of those tested as a single bit also matches it.
#define SS_WORDELLIPSIS 0x0000C000L

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
// wParam gives the IMAGE_ kind, lParam the handle. The answer is the handle that was set before,
// which the caller normally has to free once it is no longer shown.
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// ---------------------------------------------------------------------------------------------------
// List box

#define LBS_NOTIFY 0x0001L
// LB_ADDSTRING puts the string at its sorted place and answers that index; use the answer for
// LB_SETITEMDATA instead of assuming the end. LB_INSERTSTRING keeps the position it is given and
// does not sort.
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
// Matters for owner-drawn lists: without it the lParam of LB_ADDSTRING is stored as the item's
// value rather than copied as text, so LB_GETTEXT yields that value and not a string.
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NODATA 0x2000L
#define LBS_NOSEL 0x4000L
#define LBS_COMBOBOX 0x8000L
// With WS_VSCROLL and WS_BORDER from the window styles the sum is 0x00A00003.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_OKAY 0
// Indices start at 0, so -1 is free to mean failure. With LB_GETITEMDATA the stored value may
// itself be -1, and the two cases then look alike.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_SELITEMRANGEEX 0x0183
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// Copies without knowing the size of the buffer. Ask LB_GETTEXTLEN first and provide that many
// characters plus one for the terminator.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_DIR 0x018D
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTABSTOPS 0x0192
#define LB_GETHORIZONTALEXTENT 0x0193
#define LB_SETHORIZONTALEXTENT 0x0194
#define LB_SETCOLUMNWIDTH 0x0195
#define LB_ADDFILE 0x0196
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SELITEMRANGE 0x019B
#define LB_SETANCHORINDEX 0x019C
#define LB_GETANCHORINDEX 0x019D
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_SETLOCALE 0x01A5
#define LB_GETLOCALE 0x01A6
#define LB_SETCOUNT 0x01A7
#define LB_INITSTORAGE 0x01A8
// Answers the nearest item in the low word. The high word is 1 when the point lies outside the
// client area, so check it before treating the item as hit.
#define LB_ITEMFROMPOINT 0x01A9

// Negative codes travel in the 16-bit high word of wParam and come out as 0xFFFE. HIWORD gives
// 65534, which does not equal -2, so cast it to short before comparing.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---------------------------------------------------------------------------------------------------
// Combo box

#define CBS_SIMPLE 0x0001L
// The combo kind is a number in the low two bits: CBS_DROPDOWNLIST (3) contains the bits of both
// CBS_SIMPLE and this one. Compare (style & 3) with the kind wanted.
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_DIR 0x0145
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
// As with LB_GETTEXT, the buffer must hold the CB_GETLBTEXTLEN answer plus a terminator; no size
// is passed.
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
// Matches the beginning of an item and starts after the index in wParam, with -1 to search from
// the top. Looking for "16" can therefore find "16 bit"; CB_FINDSTRINGEXACT compares the whole
// item. Both ignore case.
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
// -1 clears the selection. The answer is then CB_ERR although nothing failed. A caller that wants
// its CBN_SELCHANGE code to run after a change made here has to call it itself.
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
// wParam chooses what is measured: -1 stands for the selection field and an item index for the
// list. With fixed-height items one list height serves all of them.
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETLOCALE 0x0159
#define CB_GETLOCALE 0x015A
#define CB_GETTOPINDEX 0x015B
#define CB_SETTOPINDEX 0x015C
#define CB_GETHORIZONTALEXTENT 0x015D
#define CB_SETHORIZONTALEXTENT 0x015E
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_INITSTORAGE 0x0161
#define CB_GETCOMBOBOXINFO 0x0164

// Shows up as 0xFFFF in the high word of wParam, so it needs the same cast to short as
// LBN_ERRSPACE.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// The caller sets cbSize in the record before the call; the platform refuses a record with another
// size.
PLATFORM_API BOOL WINAPI GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info);

// ---------------------------------------------------------------------------------------------------
// Scroll bar control

#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
// The same value as SBS_TOPALIGN: bit 0x0002 means top for a horizontal bar and left when SBS_VERT
// is set. SBS_BOTTOMALIGN and SBS_RIGHTALIGN share 0x0004 in the same way.
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L
#define SBS_SIZEGRIP 0x0010L
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETSCROLLINFO 0x00E9
// SCROLLINFO is used in both directions: the caller fills cbSize and fMask, and just the members
// named by the mask are filled in.
#define SBM_GETSCROLLINFO 0x00EA

// ---------------------------------------------------------------------------------------------------
// Up-down

#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
// The buddy is the window just before the up-down in z order. In a dialog template the edit
// therefore has to stand directly before it; a control put between them would become the buddy.
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
// Without it the buddy text gets a separator between each three digits, so 12000 may read "12,000"
// and a plain number parser would stop at the separator.
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100
// 32767, the range of the messages that pack two 16-bit values. Larger values need the forms
// ending in 32.
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

// lParam carries the upper limit in the low word and the lower limit in the high word: 0 to 100 is
// MAKELPARAM(100, 0). TBM_SETRANGE packs its limits the other way round.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
// The position is in the low word and an error flag in the high word. Cast the low word to short,
// or a position of -5 reads as 65531.
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
// Here the lower limit goes in wParam and the upper in lParam, each at full width; the order
// differs from the packed UDM_SETRANGE.
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

// One stage of acceleration: once an arrow has been held for nSec seconds, each step changes the
// position by nInc. The stages {0, 1} and {2, 5} step by 1 for the first two seconds and by 5
// afterwards. An array must be sorted by nSec.
struct UDACCEL {
  UINT nSec;
  UINT nInc;
};
using LPUDACCEL = UDACCEL*;

#define UDN_FIRST (0U - 721)
#define UDN_DELTAPOS (UDN_FIRST - 1)
// Describes a change that has not happened yet: iPos is the current position and iDelta the amount
// proposed. iPos 10 with iDelta -1 would lead to 9. A handler that needs the final value waits for
// the scroll message that follows.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
using LPNMUPDOWN = NMUPDOWN*;
// 24 bytes of NMHDR and two ints, with no padding between them.
static_assert(sizeof(NMUPDOWN) == 32);
static_assert(offsetof(NMUPDOWN, iPos) == 24 && offsetof(NMUPDOWN, iDelta) == 28);

// ---------------------------------------------------------------------------------------------------
// Trackbar

#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
// Shares its value with TBS_TOP, and TBS_RIGHT shares 0 with TBS_BOTTOM. TBS_VERT decides which
// pair applies; the side with value 0 is the default and cannot be tested with &.
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
// Needed for the selection messages such as TBM_SETSEL to have something to show.
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TBS_REVERSED 0x0200
#define TBS_DOWNISLEFT 0x0400

#define TBM_GETPOS (WM_USER)
// Offsets from WM_USER have meaning within one class. This number is also PBM_SETRANGE for a
// progress bar and TTM_ACTIVATE for a tooltip, so a message sent to the wrong kind of window is
// carried out as something else instead of being ignored.
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
// wParam is the redraw flag and the position goes in lParam. With the two swapped the trackbar
// would move to 0 or 1.
#define TBM_SETPOS (WM_USER + 5)
// lParam holds the minimum in the low word and the maximum in the high word, so 0 to 100 is
// MAKELPARAM(0, 100). Limits beyond 16 bits need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETPTICS (WM_USER + 14)
#define TBM_GETTICPOS (WM_USER + 15)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)
#define TBM_SETTOOLTIPS (WM_USER + 29)
#define TBM_GETTOOLTIPS (WM_USER + 30)
#define TBM_SETTIPSIDE (WM_USER + 31)
#define TBM_SETBUDDY (WM_USER + 32)
#define TBM_GETBUDDY (WM_USER + 33)
#define TBM_SETPOSNOTIFY (WM_USER + 34)

#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
// The new position comes in the high word of wParam with this code and TB_THUMBTRACK. With the
// other codes ask TBM_GETPOS. The high word has 16 bits, so TBM_GETPOS is also the way to read
// larger positions.
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
// The TB_ codes have the same numbers as the SB_ codes, and this one equals SB_ENDSCROLL. One
// WM_HSCROLL handler may thus receive both; lParam holds the window of the control that sent it.
#define TB_ENDTRACK 8

// ---------------------------------------------------------------------------------------------------
// Progress

#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
// The bar needs this style before PBM_SETMARQUEE can set it moving; it then shows activity and no
// position.
#define PBS_MARQUEE 0x08
// Minimum in the low word and maximum in the high word of lParam, both limited to 16 bits;
// PBM_SETRANGE32 passes them separately in wParam and lParam.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
// wParam chooses which limit is the answer, TRUE for the low one. A PBRANGE in lParam receives
// both and may be NULL.
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR CCM_SETBKCOLOR
#define PBM_SETMARQUEE (WM_USER + 10)
#define PBM_GETSTEP (WM_USER + 13)
#define PBM_GETBKCOLOR (WM_USER + 14)
#define PBM_GETBARCOLOR (WM_USER + 15)
#define PBM_SETSTATE (WM_USER + 16)
#define PBM_GETSTATE (WM_USER + 17)
#define PBST_NORMAL 0x0001
#define PBST_ERROR 0x0002
#define PBST_PAUSED 0x0003
// The top byte is set, which no colour built with RGB() has, so this value and CLR_NONE cannot be
// mistaken for a real colour. Check for them before splitting a COLORREF into its parts.
#define CLR_DEFAULT 0xFF000000L
#define CLR_NONE 0xFFFFFFFFL
struct PBRANGE {
  int iLow;
  int iHigh;
};
using PPBRANGE = PBRANGE*;

// ---------------------------------------------------------------------------------------------------
// Image lists (state only here; drawing them is GDI's)

#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
// The colour depths are written as bits per pixel: 4, 8, 16 (0x10), 24 (0x18) and 32 (0x20). They
// form one field, since 0x18 is 0x10 | 0x08, and exactly one of them is chosen; ILC_MASK is added
// as a separate bit.
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_SELECTED 0x00000004
#define ILD_FOCUS 0x00000004
// A value for iImage that tells the control to ask its parent for the index when it is needed.
// Code that reads iImage must sort out both negative values before using it as an index.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)

// cx and cy are the size of one image. initial reserves room and adds no images; grow is how many
// places are added when the room runs out.
PLATFORM_API HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
PLATFORM_API BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
// Adds as many images as the bitmap is wide in image widths (one when the width is unknown).
// ImageList_Add and ImageList_AddMasked keep copies of the bitmaps (freed with the list): the caller may delete
// its own at once.
PLATFORM_API int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask);
// Pixels of maskColor become the transparent part, so the list needs ILC_MASK to keep that
// information. The answer is the index of the first image added, or -1 on failure.
PLATFORM_API int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF maskColor);
// index -1 appends. The list keeps a copy of the icon (freed with the list): the caller may destroy its own.
PLATFORM_API int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int index, HICON icon);
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
PLATFORM_API BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int index);
// Relies on -1 meaning every image for ImageList_Remove. An index variable that holds -1 from a
// failed search would therefore empty the list.
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
PLATFORM_API int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
PLATFORM_API BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT count);
PLATFORM_API BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
PLATFORM_API COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF color);
PLATFORM_API COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl);

// ---------------------------------------------------------------------------------------------------
// Header

#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDS_HOTTRACK 0x0004
#define HDS_HIDDEN 0x0008
#define HDS_DRAGDROP 0x0040
#define HDS_FULLDRAG 0x0080

// mask states which members count; the others are ignored when setting and not filled when
// reading. To read text, the caller points pszText at its own buffer and gives the size in
// cchTextMax.
struct HDITEMW {
  UINT mask;
  int cxy;
  LPWSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
  UINT type;
  void* pvFilter;
  UINT state;
};
using LPHDITEMW = HDITEMW*;
static_assert(sizeof(HDITEMW) == 72);
static_assert(offsetof(HDITEMW, pszText) == 8 && offsetof(HDITEMW, lParam) == 32 && offsetof(HDITEMW, pvFilter) == 56);

#define HDI_WIDTH 0x0001
// The same bit as HDI_WIDTH because both describe cxy: its meaning follows the direction of the
// header.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_BITMAP 0x0010
#define HDI_IMAGE 0x0020
#define HDI_DI_SETITEM 0x0040
#define HDI_ORDER 0x0080
#define HDI_FILTER 0x0100
#define HDI_STATE 0x0200
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
#define HDF_JUSTIFYMASK 0x0003
#define HDF_IMAGE 0x0800
#define HDF_BITMAP 0x2000
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000
#define HDF_SORTUP 0x0400
// Sort arrows are separate bits. Turning the direction means clearing one and setting the other,
// along with reading the existing fmt first so that alignment and HDF_STRING are kept.
#define HDF_SORTDOWN 0x0200
#define HDF_BITMAP_ON_RIGHT 0x1000

#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
#define HDM_INSERTITEMW (HDM_FIRST + 10)
#define HDM_GETITEMW (HDM_FIRST + 11)
#define HDM_SETITEMW (HDM_FIRST + 12)
// Index and order differ once columns have been dragged: the index identifies an item for good,
// the order is its place on screen from the left. This turns a place into an index.
#define HDM_ORDERTOINDEX (HDM_FIRST + 15)
#define HDM_GETORDERARRAY (HDM_FIRST + 17)
#define HDM_SETORDERARRAY (HDM_FIRST + 18)
// The margin beside an item's bitmap, in pixels: 3 x SM_CXEDGE until set.
#define HDM_SETBITMAPMARGIN (HDM_FIRST + 20)
#define HDM_GETBITMAPMARGIN (HDM_FIRST + 21)

// Codes count down from here, so HDN_ITEMCLICKW is 0U - 322. Each control has its own range, which
// keeps codes apart when one parent handles several controls.
#define HDN_FIRST (0U - 300U)
#define HDN_ITEMCHANGINGW (HDN_FIRST - 20)
#define HDN_ITEMCHANGEDW (HDN_FIRST - 21)
#define HDN_ITEMCLICKW (HDN_FIRST - 22)
#define HDN_ITEMDBLCLICKW (HDN_FIRST - 23)
// pitem describes a change in the HDN_ITEMCHANGING and HDN_ITEMCHANGED pair. A click has nothing
// to describe, so test it for null and rely on iItem there.
struct NMHEADERW {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMW* pitem;
};
using LPNMHEADERW = NMHEADERW*;
static_assert(sizeof(NMHEADERW) == 40);
static_assert(offsetof(NMHEADERW, pitem) == 32);

// For HDM_LAYOUT. The caller sets prc to the space available and gets it back reduced by the
// header; pwpos receives the size and position to give the header with SetWindowPos.
struct HDLAYOUT {
  RECT* prc;
  WINDOWPOS* pwpos;
};

// ---------------------------------------------------------------------------------------------------
// Tab

#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
// The same bit as TCS_BOTTOM: together with TCS_VERTICAL it puts the tabs on the right, without it
// at the bottom.
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010
#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002

// mask selects the members in use. dwStateMask narrows a state change further to the bits it
// names, so the remaining state bits keep their values.
struct TCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
using LPTCITEMW = TCITEMW*;
// mask and the two state words end at 12; 4 bytes of padding bring pszText to its 8-byte boundary
// at 16.
static_assert(sizeof(TCITEMW) == 40);
static_assert(offsetof(TCITEMW, pszText) == 16 && offsetof(TCITEMW, lParam) == 32);

#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
// Answers the index selected before, or -1. As no TCN_SELCHANGE follows, the caller has to show
// the matching page itself.
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_REMOVEIMAGE (TCM_FIRST + 42)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETTOOLTIPS (TCM_FIRST + 45)
#define TCM_SETTOOLTIPS (TCM_FIRST + 46)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETMINTABWIDTH (TCM_FIRST + 49)
#define TCM_DESELECTALL (TCM_FIRST + 50)
#define TCM_HIGHLIGHTITEM (TCM_FIRST + 51)
#define TCM_SETEXTENDEDSTYLE (TCM_FIRST + 52)
#define TCM_GETEXTENDEDSTYLE (TCM_FIRST + 53)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCM_GETITEM TCM_GETITEMW
#define TCM_SETITEM TCM_SETITEMW
#define TCM_INSERTITEM TCM_INSERTITEMW

#define TCN_FIRST (0U - 550U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
// The selection has already changed here, so TCM_GETCURSEL answers the new tab. During
// TCN_SELCHANGING it still answers the old one, which is the moment to save or check the page
// being left.
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

// The caller fills pt in client coordinates; flags comes back with the TCHT_ values. The tab index
// itself is the answer of TCM_HITTEST, -1 when there is none.
struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};
#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

#pragma pack(push, 1)
// Packed to one byte, so flags follows the WORD directly at offset 26 and the record ends at 30.
// With normal alignment flags would be at 28 and the size 32. Do not take a plain UINT pointer to
// flags: it is unaligned.
struct NMTCKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
#pragma pack(pop)
static_assert(sizeof(NMTCKEYDOWN) == 30);

// ---------------------------------------------------------------------------------------------------
// Tooltips

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
#define TTS_CLOSE 0x80

// uId then holds the window handle of the tool, and the whole window is the tool. Without the flag
// uId is an id of the caller's choice and rect marks the area inside hwnd.
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
// The tooltip watches the tool's mouse messages itself. Without this flag the owner has to pass
// them on with TTM_RELAYEVENT, or the tip will not appear.
#define TTF_SUBCLASS 0x0010
// Such a tip does not follow the mouse timing: TTM_TRACKACTIVATE shows and hides it and
// TTM_TRACKPOSITION places it.
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_PARSELINKS 0x1000
#define TTF_DI_SETITEM 0x8000

// Sets all three delays from the initial one: autopop is ten times as long and reshow a fifth. 500
// ms gives 5000 and 100.
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

// A marker, not an address: it tells the control to ask for the text through a notification.
// Compare a text pointer with it before reading through it, as it is not null.
#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<LONG_PTR>(-1)))

// A tool is identified by hwnd and uId together; messages about an existing tool need both as they
// were when it was added. cbSize must be set first, because the tooltip uses it to tell how long
// the record is.
struct TOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
using LPTOOLINFOW = TOOLINFOW*;
using PTOOLINFOW = TOOLINFOW*;
using TTTOOLINFOW = TOOLINFOW;
static_assert(sizeof(TOOLINFOW) == 72);
static_assert(offsetof(TOOLINFOW, hwnd) == 8 && offsetof(TOOLINFOW, rect) == 24 &&
              offsetof(TOOLINFOW, lpszText) == 48 && offsetof(TOOLINFOW, lParam) == 56);
#define TTTOOLINFOW_V1_SIZE 48
// Ends behind lParam (56 + 8). The 72-byte form also includes lpReserved.
#define TTTOOLINFOW_V2_SIZE 64
#define TTTOOLINFOW_V3_SIZE 72

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
// Also decides about line breaks: a tip stays on one line until a maximum width is set, and -1
// goes back to any width.
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_SETMARGIN (WM_USER + 26)
#define TTM_GETMARGIN (WM_USER + 27)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ENUMTOOLSW (WM_USER + 58)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)
#define TTM_ADDTOOL TTM_ADDTOOLW
#define TTM_DELTOOL TTM_DELTOOLW
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTW
#define TTM_GETTOOLINFO TTM_GETTOOLINFOW
#define TTM_SETTOOLINFO TTM_SETTOOLINFOW
#define TTM_GETTEXT TTM_GETTEXTW
#define TTM_NEWTOOLRECT TTM_NEWTOOLRECTW
#define TTM_ENUMTOOLS TTM_ENUMTOOLSW

#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXTW TTN_GETDISPINFOW

// Answers a request for text. The handler either copies up to 79 characters and a terminator into
// szText or points lpszText at storage that stays alive after it returns; a local buffer would be
// gone when the tip is drawn.
struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
using LPNMTTDISPINFOW = NMTTDISPINFOW*;
static_assert(sizeof(NMTTDISPINFOW) == 216);
// szText holds 80 two-byte characters, 160 bytes from 32 to 192, where hinst begins. A WCHAR of
// four bytes would fail this check.
static_assert(offsetof(NMTTDISPINFOW, szText) == 32 && offsetof(NMTTDISPINFOW, hinst) == 192 &&
              offsetof(NMTTDISPINFOW, lParam) == 208);

// ---------------------------------------------------------------------------------------------------
// Animation

#define ACS_CENTER 0x0001
#define ACS_TRANSPARENT 0x0002
#define ACS_AUTOPLAY 0x0004
#define ACS_TIMER 0x0008
#define ACM_OPENW (WM_USER + 103)
// wParam is the number of repeats, -1 for endless. lParam packs the first frame in the low word
// and the last in the high word, where -1 means the final frame.
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_ISPLAYING (WM_USER + 104)
#define ACM_OPEN ACM_OPENW
#define ACN_START 1
#define ACN_STOP 2

// ---------------------------------------------------------------------------------------------------
// List view

#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view is a number in the low two bits. LVS_LIST (3) contains the LVS_REPORT bit, so (style &
// LVS_REPORT) alone does not prove a report view.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
// Without this style the list view destroys its image lists when it is destroyed itself. Set it
// when a list is shared or freed elsewhere, or the list would be freed twice.
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
// The control then keeps no item data: LVM_SETITEMCOUNT tells it how many rows there are and it
// asks for their contents with LVN_GETDISPINFOW. Answers should be quick, since painting waits for
// them.
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// Extended styles are set with LVM_SETEXTENDEDLISTVIEWSTYLE after creation. They are not window
// styles: passed to CreateWindowExW, the same bits would mean something else.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080
#define LVS_EX_FLATSB 0x00000100
#define LVS_EX_REGIONAL 0x00000200
#define LVS_EX_INFOTIP 0x00000400
#define LVS_EX_UNDERLINEHOT 0x00000800
#define LVS_EX_UNDERLINECOLD 0x00001000
#define LVS_EX_MULTIWORKAREAS 0x00002000
#define LVS_EX_LABELTIP 0x00004000
#define LVS_EX_BORDERSELECT 0x00008000
#define LVS_EX_DOUBLEBUFFER 0x00010000

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

#define LVIF_TEXT 0x00000001
#define LVIF_IMAGE 0x00000002
#define LVIF_PARAM 0x00000004
#define LVIF_STATE 0x00000008
#define LVIF_INDENT 0x00000010
#define LVIF_NORECOMPUTE 0x00000800
#define LVIF_GROUPID 0x00000100
#define LVIF_COLUMNS 0x00000200
#define LVIF_DI_SETITEM 0x00001000

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_ACTIVATING 0x0020
#define LVIS_OVERLAYMASK 0x0F00
// Bits 12 to 15 hold a one-based state image number, 0 for none, so the field reaches 15. The
// overlay number sits below it in bits 8 to 11, and the single-bit states in the low byte.
#define LVIS_STATEIMAGEMASK 0xF000
// Moves the number into that field: 1 becomes 0x1000 and 2 becomes 0x2000, the unchecked and
// checked box. The argument is not range-checked; 16 would land on bit 16, outside the field.
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)

#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800

#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020
#define LVCF_MINWIDTH 0x0040
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVCFMT_IMAGE 0x0800
#define LVSCW_AUTOSIZE (-1)
// Widens a column to fit its header text; used on the last column it fills the remaining width.
// LVSCW_AUTOSIZE measures the items.
#define LVSCW_AUTOSIZE_USEHEADER (-2)

#define LVFI_PARAM 0x0001
// Compares the full text unless LVFI_PARTIAL is added, which accepts an item beginning with the
// string.
#define LVFI_STRING 0x0002
#define LVFI_SUBSTRING 0x0004
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020
#define LVFI_NEARESTXY 0x0040

#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Shares 0x0008 with LVHT_ONITEMSTATEICON. Look at iItem as well: a point above the items has no
// item, so iItem is -1 there.
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010

#define LV_VIEW_ICON 0x0000
#define LV_VIEW_DETAILS 0x0001
#define LV_VIEW_SMALLICON 0x0002
#define LV_VIEW_LIST 0x0003

// One record serves for reading and writing. mask names the valid members, and iItem with iSubItem
// names the cell; sub-item 0 is the item itself. For reading text, pszText and cchTextMax describe
// the caller's buffer, but use pszText as it comes back, since the control may change the pointer.
struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  // Separates bits to change from bits to leave: state 0 with stateMask LVIS_SELECTED removes the
  // selection and keeps focus and check box as they are.
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  UINT* puColumns;
  int* piColFmt;
  int iGroup;
};
using LPLVITEMW = LVITEMW*;
using LVITEM = LVITEMW;
// The five leading 32-bit members end at 20 and pszText starts at 24. iGroup ends at 84, and 4
// bytes of tail padding give 88. NMLVDISPINFOW embeds the record, so its size depends on this one.
static_assert(sizeof(LVITEMW) == 88);
static_assert(offsetof(LVITEMW, pszText) == 24 && offsetof(LVITEMW, lParam) == 40 &&
              offsetof(LVITEMW, puColumns) == 64);

struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  // Ties the column to the sub-item whose text it shows. This is independent of iOrder, the
  // column's place on screen.
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
};
using LPLVCOLUMNW = LVCOLUMNW*;
using LVCOLUMN = LVCOLUMNW;
static_assert(sizeof(LVCOLUMNW) == 56);
static_assert(offsetof(LVCOLUMNW, pszText) == 16 && offsetof(LVCOLUMNW, iSubItem) == 28 &&
              offsetof(LVCOLUMNW, cxIdeal) == 48);

// flags decides which member is compared: psz for the string searches, lParam for LVFI_PARAM, pt
// and vkDirection for LVFI_NEARESTXY.
struct LVFINDINFOW {
  UINT flags;
  LPCWSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};
using LPLVFINDINFOW = LVFINDINFOW*;
using LVFINDINFO = LVFINDINFOW;
static_assert(sizeof(LVFINDINFOW) == 40);
static_assert(offsetof(LVFINDINFOW, psz) == 8 && offsetof(LVFINDINFOW, pt) == 24);

struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
};
using LPLVHITTESTINFO = LVHITTESTINFO*;

// For the change notifications compare both states: an item has gained the selection when
// uNewState has LVIS_SELECTED and uOldState has not. Moving the focus or toggling a check box
// arrives through the same code, so uChanged alone does not tell what happened.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;
using NM_LISTVIEW = NMLISTVIEW;
static_assert(sizeof(NMLISTVIEW) == 64);
// The five 32-bit members after NMHDR end at 44. POINT has 4-byte alignment and follows at once;
// it ends at 52, and padding takes lParam to 56.
static_assert(offsetof(NMLISTVIEW, iItem) == 24 && offsetof(NMLISTVIEW, ptAction) == 44 &&
              offsetof(NMLISTVIEW, lParam) == 56);

// Repeats the members of NMLISTVIEW in the same order and adds uKeyFlags behind them at 64, so a
// handler that reads the common part can treat a click record as either type.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;
static_assert(sizeof(NMITEMACTIVATE) == 72);
static_assert(offsetof(NMITEMACTIVATE, uKeyFlags) == 64);

#pragma pack(push, 1)
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
#pragma pack(pop)
using LPNMLVKEYDOWN = NMLVKEYDOWN*;
static_assert(sizeof(NMLVKEYDOWN) == 30);
// flags begins right behind the 2-byte key because of the packing; the same layout as NMTCKEYDOWN.
static_assert(offsetof(NMLVKEYDOWN, wVKey) == 24 && offsetof(NMLVKEYDOWN, flags) == 26);

// Starts with the general custom-draw record, so stage and item index are read from nmcd. The
// handler writes clrText and clrTextBk in the item or sub-item stage, and the control uses them
// for the drawing that follows.
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
  DWORD dwItemType;
  COLORREF clrFace;
  int iIconEffect;
  int iIconPhase;
  int iPartId;
  int iStateId;
  RECT rcText;
  UINT uAlign;
};
using LPNMLVCUSTOMDRAW = NMLVCUSTOMDRAW*;
static_assert(sizeof(NMLVCUSTOMDRAW) == 136);
static_assert(offsetof(NMLVCUSTOMDRAW, clrText) == 80 && offsetof(NMLVCUSTOMDRAW, iSubItem) == 88 &&
              offsetof(NMLVCUSTOMDRAW, rcText) == 116);

// item.mask says what the control is asking for; fill in just those members. For text, copy into
// item.pszText within cchTextMax characters or point it at storage that outlives the notification.
struct NMLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
};
using LPNMLVDISPINFOW = NMLVDISPINFOW*;
static_assert(sizeof(NMLVDISPINFOW) == 112);

using PFNLVCOMPARE = int(CALLBACK*)(LPARAM, LPARAM, LPARAM);

#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETCALLBACKMASK (LVM_FIRST + 10)
#define LVM_SETCALLBACKMASK (LVM_FIRST + 11)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_SETITEMPOSITION (LVM_FIRST + 15)
#define LVM_GETITEMPOSITION (LVM_FIRST + 16)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETVIEWRECT (LVM_FIRST + 34)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
// The comparison receives the lParam values of two items. Items need distinct, meaningful lParams
// for it, and an lParam used as an index into the caller's data stays correct while the rows move.
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_GETITEMSPACING (LVM_FIRST + 51)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_SETCOLUMNORDERARRAY (LVM_FIRST + 58)
#define LVM_GETCOLUMNORDERARRAY (LVM_FIRST + 59)
#define LVM_SETHOTITEM (LVM_FIRST + 60)
#define LVM_GETHOTITEM (LVM_FIRST + 61)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
// Here the comparison receives the current indices of two items instead, so it can read their
// texts, for example.
#define LVM_SORTITEMSEX (LVM_FIRST + 81)
#define LVM_FINDITEMW (LVM_FIRST + 83)
#define LVM_GETSTRINGWIDTHW (LVM_FIRST + 87)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVM_EDITLABELW (LVM_FIRST + 118)
#define LVM_SETVIEW (LVM_FIRST + 142)
#define LVM_GETVIEW (LVM_FIRST + 143)
#define LVM_GETITEM LVM_GETITEMW
#define LVM_SETITEM LVM_SETITEMW
#define LVM_INSERTITEM LVM_INSERTITEMW
#define LVM_FINDITEM LVM_FINDITEMW
#define LVM_GETCOLUMN LVM_GETCOLUMNW
#define LVM_SETCOLUMN LVM_SETCOLUMNW
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNW
#define LVM_GETITEMTEXT LVM_GETITEMTEXTW
#define LVM_SETITEMTEXT LVM_SETITEMTEXTW

#define LVN_FIRST (0U - 100U)
// Sent before the change, when a non-zero answer still refuses it. LVN_ITEMCHANGED comes
// afterwards and its answer changes nothing.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_BEGINLABELEDITW (LVN_FIRST - 75)
#define LVN_ENDLABELEDITW (LVN_FIRST - 76)
// 0U - 177. Asks for the parts of an item that the control does not store, such as text given as
// LPSTR_TEXTCALLBACKW or an image given as I_IMAGECALLBACK.
#define LVN_GETDISPINFOW (LVN_FIRST - 77)
#define LVN_SETDISPINFOW (LVN_FIRST - 78)
#define LVN_GETDISPINFO LVN_GETDISPINFOW

// ---------------------------------------------------------------------------------------------------
// Message wrappers the driver uses (the platform has them as macros)

inline int ListView_InsertColumn(HWND h, int i, const LVCOLUMNW* c) {
  return static_cast<int>(SendMessageW(h, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(c)));
}
// The place comes from it->iItem, not from an argument. A sorted list may put the item elsewhere,
// so set its sub-items using the returned index; -1 means failure. iSubItem must be 0.
inline int ListView_InsertItem(HWND h, const LVITEMW* it) {
  return static_cast<int>(SendMessageW(h, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(it)));
}
// Set mask, iItem and iSubItem before the call, and the text buffer when LVIF_TEXT is asked for.
inline BOOL ListView_GetItem(HWND h, LVITEMW* it) {
  return static_cast<BOOL>(SendMessageW(h, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(it)));
}
inline BOOL ListView_SetItem(HWND h, const LVITEMW* it) {
  return static_cast<BOOL>(SendMessageW(h, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(it)));
}
// The items behind i move down by one. When deleting several, go from the highest index to the
// lowest, or an item is skipped after each deletion.
inline BOOL ListView_DeleteItem(HWND h, int i) {
  return static_cast<BOOL>(SendMessageW(h, LVM_DELETEITEM, static_cast<WPARAM>(i), 0));
}
inline BOOL ListView_DeleteAllItems(HWND h) { return static_cast<BOOL>(SendMessageW(h, LVM_DELETEALLITEMS, 0, 0)); }
inline int ListView_GetItemCount(HWND h) { return static_cast<int>(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0)); }
// Searches behind i, so i itself is not examined; -1 starts with the first item. With items 1 and
// 4 selected and LVNI_SELECTED, passing each answer back gives 1, 4 and then -1.
inline int ListView_GetNextItem(HWND h, int i, UINT flags) {
  return static_cast<int>(SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(i), MAKELPARAM(flags, 0)));
}
inline UINT ListView_GetSelectedCount(HWND h) { return static_cast<UINT>(SendMessageW(h, LVM_GETSELECTEDCOUNT, 0, 0)); }
// Changes the bits in mask and leaves the rest. i = -1 applies the change to all items, for
// instance to clear a selection.
inline void ListView_SetItemState(HWND h, int i, UINT state, UINT mask) {
  LVITEMW it{};
  it.stateMask = mask;
  it.state = state;
  SendMessageW(h, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}
inline UINT ListView_GetItemState(HWND h, int i, UINT mask) {
  return static_cast<UINT>(SendMessageW(h, LVM_GETITEMSTATE, static_cast<WPARAM>(i), static_cast<LPARAM>(mask)));
}
// The row goes in wParam and it.iSubItem names the column, so iItem can stay 0. The message is
// sent synchronously; the text has to live just as long as the call, unless it is
// LPSTR_TEXTCALLBACKW.
inline void ListView_SetItemText(HWND h, int i, int sub, LPWSTR text) {
  LVITEMW it{};
  it.iSubItem = sub;
  it.pszText = text;
  SendMessageW(h, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}
// cch counts characters including the terminator, so a buffer of 64 holds 63 characters of text
// and longer text is cut. The length the message answers is dropped.
inline void ListView_GetItemText(HWND h, int i, int sub, LPWSTR buf, int cch) {
  LVITEMW it{};
  it.iSubItem = sub;
  it.pszText = buf;
  it.cchTextMax = cch;
  SendMessageW(h, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}
inline void ListView_SetCheckState(HWND h, int i, BOOL check) {
  // Replaces the state image alone: 0x2000 for checked and 0x1000 for unchecked. Selection and
  // focus lie outside the mask and are kept. The boxes exist when LVS_EX_CHECKBOXES is set.
  ListView_SetItemState(h, i, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}
inline BOOL ListView_GetCheckState(HWND h, int i) {
  // 0x2000 shifts to 2, less 1 is 1, so TRUE; 0x1000 gives 0, so FALSE. An item with no state
  // image gives 0 - 1, which wraps to 0xFFFFFFFF in unsigned arithmetic and also compares as
  // FALSE.
  return static_cast<BOOL>(((ListView_GetItemState(h, i, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1);
}
inline DWORD ListView_SetExtendedListViewStyle(HWND h, DWORD ex) {
  // A mask of 0 in wParam means that the whole set is replaced: styles missing from ex are
  // switched off. To add one style, use the Ex form below or combine it with the current set.
  return static_cast<DWORD>(SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ex)));
}
inline DWORD ListView_SetExtendedListViewStyleEx(HWND h, DWORD mask, DWORD ex) {
  // Styles outside mask stay as they are. With mask LVS_EX_GRIDLINES and ex 0 just the grid lines
  // go away.
  return static_cast<DWORD>(SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, mask, static_cast<LPARAM>(ex)));
}
inline DWORD ListView_GetExtendedListViewStyle(HWND h) {
  return static_cast<DWORD>(SendMessageW(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
inline BOOL ListView_EnsureVisible(HWND h, int i, BOOL partialOk) {
  return static_cast<BOOL>(SendMessageW(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(i), partialOk));
}
inline HIMAGELIST ListView_SetImageList(HWND h, HIMAGELIST iml, int which) {
  // Answers the list that was set before for the same kind, or NULL. The caller becomes
  // responsible for it, as the control no longer refers to it.
  return reinterpret_cast<HIMAGELIST>(
      SendMessageW(h, LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(iml)));
}
inline BOOL ListView_SortItems(HWND h, PFNLVCOMPARE cmp, LPARAM lp) {
  // The caller's value travels in wParam and the function in lParam, the reverse of this
  // function's parameter order. cmp receives lp as its third argument, which can carry the column
  // and the direction.
  return static_cast<BOOL>(SendMessageW(h, LVM_SORTITEMS, static_cast<WPARAM>(lp), reinterpret_cast<LPARAM>(cmp)));
}
inline int ListView_FindItem(HWND h, int start, const LVFINDINFOW* fi) {
  // Starts behind start; -1 includes the first item. The answer is an index or -1.
  return static_cast<int>(SendMessageW(h, LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(fi)));
}
inline BOOL ListView_SetColumnWidth(HWND h, int col, int cx) {
  // The width is cut to 16 bits: LVSCW_AUTOSIZE (-1) travels as 0x0000FFFF, so the receiver has to
  // read the low word as signed to recognise it.
  return static_cast<BOOL>(SendMessageW(h, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(cx, 0)));
}
inline HWND ListView_GetHeader(HWND h) { return reinterpret_cast<HWND>(SendMessageW(h, LVM_GETHEADER, 0, 0)); }
inline BOOL ListView_GetItemRect(HWND h, int i, RECT* rc, int code) {
  // rc is used in both directions: left carries the LVIR_ code in, and the rectangle overwrites it
  // on return. A rectangle used again therefore needs the code set anew, as is done here for each
  // call.
  if (rc) rc->left = code;
  return static_cast<BOOL>(SendMessageW(h, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(rc)));
}
inline int ListView_GetTopIndex(HWND h) { return static_cast<int>(SendMessageW(h, LVM_GETTOPINDEX, 0, 0)); }

// Answers the index of the new tab or -1. Tabs from i onward move up by one, so indices kept
// elsewhere need adjusting.
inline int TabCtrl_InsertItem(HWND h, int i, const TCITEMW* it) {
  return static_cast<int>(SendMessageW(h, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(it)));
}
inline BOOL TabCtrl_GetItem(HWND h, int i, TCITEMW* it) {
  return static_cast<BOOL>(SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(it)));
}
inline int TabCtrl_GetCurSel(HWND h) { return static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0)); }
inline int TabCtrl_SetCurSel(HWND h, int i) {
  return static_cast<int>(SendMessageW(h, TCM_SETCURSEL, static_cast<WPARAM>(i), 0));
}
inline int TabCtrl_GetItemCount(HWND h) { return static_cast<int>(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0)); }
inline BOOL TabCtrl_DeleteAllItems(HWND h) { return static_cast<BOOL>(SendMessageW(h, TCM_DELETEALLITEMS, 0, 0)); }
// larger TRUE turns a display area into the window rectangle needed around it; FALSE turns a
// window rectangle into the area left for the page. rc is changed in place.
inline void TabCtrl_AdjustRect(HWND h, BOOL larger, RECT* rc) {
  SendMessageW(h, TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rc));
}
inline HIMAGELIST TabCtrl_SetImageList(HWND h, HIMAGELIST iml) {
  // Answers the previous list. The tab control does not free its image list, so the caller keeps
  // the new one alive while it is in use and destroys it afterwards.
  return reinterpret_cast<HIMAGELIST>(SendMessageW(h, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(iml)));
}
