// The clones of My Tab: collection, template copies, layout and creation.
#include "mytab_clones.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "disp_strings.h"
#include "library_startup.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "mytab_page.h"
#include "mytab_sources.h"
#include "printer_records.h"
#include "stamp_page.h"

namespace {

// Builds the My Tab page's controls as copies of controls from the other document pages. The
// arrangement selects groups from the available list, the pages owning them give private copies of
// their dialog templates, and the template items are laid out in two columns and created as child
// windows. One record per sheet owns the vectors behind this, while the My Tab state holds raw
// pointers into them, so both must be filled and cleared together. Each clone is subclassed, to
// scroll its group into view on focus, and the procedures can be swapped out and back. Existing
// clones must be freed before a new build.
constexpr int32_t kSeparator = -1;
constexpr int kColumnX[2] = {17, 149};
constexpr int kColumnRight[2] = {132, 264};
constexpr int kGroupGap = 4;
constexpr int kTopWithGuide = 69, kTopWithoutGuide = 1;
constexpr int kGuideFrame = 812, kGuideIcon = 815, kGuideText = 816, kGuideMore = 813, kGuideNoMore = 814,
              kColumnLine = 1135;
constexpr int kHintGuideSlot = 20;
constexpr size_t kGuideTextMost = 319;

// ---- Reading a template within its size ----

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool ok = true;
  // Align4 can move the position past the end, so that is tested first. The subtraction then
  // cannot wrap, as at + n could with a large n.
  bool Fits(size_t n) const { return ok && at <= size && n <= size - at; }
  uint16_t Word() {
    if (!Fits(2)) {
      ok = false;
      return 0;
    }
    uint16_t w;
    std::memcpy(&w, data + at, 2);
    at += 2;
    return w;
  }
  // A string field: terminated UTF-16 within the block.
  WString String() {
    WString s;
    for (;;) {
      const uint16_t w = Word();
      if (!ok || w == 0) return s;
      s.push_back(static_cast<WCHAR>(w));
    }
  }
  // A menu, class or title field: none, 0xFFFF and an ordinal, or a string. The ordinal (or 0) in *ordinal.
  WString Field(uint16_t* ordinal) {
    *ordinal = 0;
    if (!Fits(2)) {
      ok = false;
      return {};
    }
    uint16_t first;
    // The first word is only peeked at, because it is the first character when the field turns out
    // to be a string, and String must read it again.
    std::memcpy(&first, data + at, 2);
    if (first == 0) {
      at += 2;
      return {};
    }
    if (first == 0xFFFF) {
      at += 2;
      *ordinal = Word();
      return {};
    }
    return String();
  }
  // Rounds up to a multiple of 4 from the start of the block: 46 becomes 48 and 48 stays. The
  // result may lie past the end, which Fits catches.
  void Align4() { at = (at + 3) & ~static_cast<size_t>(3); }
};

MyTabState* StateOf(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui ? ui->pMyTabState : nullptr;
}

LRESULT CALLBACK ClonedControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The clone's own procedure, kept on the window too for the messages that come after the sheet's record.
constexpr WCHAR kClonePreviousProc[] = WSTR("MyTabClonePrevious");

// The help context of a cloned control: the first of the source pages' maps (in their table order) that
// holds it, else -1.
DWORD HelpContextOf(int32_t id) {
  for (const DWORD* map : {BasicsPageHelpMap(), LayoutPageHelpMap(), FinishPageHelpMap(), QualityPageHelpMap(),
                           CoverPageHelpMap(), StampPageHelpMap(), OtherPageHelpMap()}) {
    // A map is a list of id and context pairs closed by a pair of zeros.
    for (const DWORD* p = map; p && (p[0] != 0 || p[1] != 0); p += 2)
      if (p[0] == static_cast<DWORD>(id)) return p[1];
  }
  return static_cast<DWORD>(-1);
}

// Names the same classes that Creatable accepts, so CreateClones never passes a null name. The two
// functions must be extended together.
const WCHAR* ClassName(uint16_t code) {
  switch (code) {
    case kMyTabClassButton:
      return WSTR("Button");
    case kMyTabClassEdit:
      return WSTR("Edit");
    case kMyTabClassStatic:
      return WSTR("Static");
    case kMyTabClassListBox:
      return WSTR("ListBox");
    case kMyTabClassScrollBar:
      return WSTR("ScrollBar");
    case kMyTabClassComboBox:
      return WSTR("ComboBox");
    case kMyTabClassUpDown:
      return WSTR("msctls_updown32");
    case kMyTabClassTrackbar:
      return WSTR("msctls_trackbar32");
    case kMyTabClassProgress:
      return WSTR("msctls_progress32");
    default:
      return nullptr;
  }
}

// The guide above the columns: shown unless the user asked for it no more, the arrangement is managed as
// shared, the sheet shows only My Tab, or the switches keep the user from editing.
bool GuideShown(LPCPROPSHEETPAGEW sheet, const MyTabState* state) {
  LoadMyTabEditSwitches(sheet);
  const uint8_t* sw = state->pEditSwitches;
  // Absent switches count as permission to edit. Likewise, information that cannot be read below
  // does not hide the guide.
  const bool switches = !sw || (sw[0] == 1 && sw[1] == 1);
  const DevOption* option = GetSheetDevOption(sheet);
  const SheetUiState* ui = GetSheetUiState(sheet);
  int32_t info = 0;
  const bool read = ReadMyTabInfo(sheet, &info) != 0;
  return switches && !(option && option->MT_MngShare) && !(ui && ui->bMyTabOnly) && (!read || info == 0);
}

void SetUpGuide(HWND child, bool shown, MyTabTemplateCopies& c) {
  c.guide = shown;
  c.guideFrame = RECT{};
  if (!shown) {
    for (int id : {kGuideFrame, kGuideIcon, kGuideText, kGuideMore, kGuideNoMore})
      if (HWND w = GetDlgItem(child, id)) ShowWindow(w, SW_HIDE);
    return;
  }
  const WCHAR* hint = GetPoolText(kHintStr, kHintGuideSlot);
  WString text;
  for (size_t i = 0; hint && hint[i] && text.size() < kGuideTextMost; ++i) {
    // The hint spells a line break as a backslash followed by n, which becomes a space and a
    // newline. Looking one character ahead stays within the string, since after a final backslash
    // it meets the terminator.
    if (hint[i] == '\\' && hint[i + 1] == 'n') {
      text += WSTR(" \n");
      ++i;
    } else {
      text.push_back(static_cast<WCHAR>(hint[i]));
    }
  }
  // A line break adds two characters at once, so a text of 318 can reach 320 and is cut back to
  // 319.
  if (text.size() > kGuideTextMost) text.resize(kGuideTextMost);
  SetDlgItemTextW(child, kGuideText, reinterpret_cast<const WCHAR*>(text.c_str()));
  if (HWND frame = GetDlgItem(child, kGuideFrame)) {
    // The frame control only supplies a position: its rectangle is kept in the child's client
    // coordinates and the control itself is hidden.
    GetWindowRect(frame, &c.guideFrame);
    MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&c.guideFrame), 2);
    ShowWindow(frame, SW_HIDE);
  }
}

// Shifts, in dialog units, that apply to the whole group and not just to its head. The outputs are
// reset first, so nothing carries over from the previous group.
void GroupAdjustment(int32_t group, bool firstOfColumn, int* dx, int* dy, bool* rightAligned) {
  *dx = *dy = 0;
  *rightAligned = false;
  switch (group) {
    case 1036:
      *dx = 12;
      break;
    case 1014:
    case 1018:
      *dx = 46, *dy = 5;
      break;
    case 1298:
    case 1009:
    case 1310:
      if (firstOfColumn) *dy = 5;
      break;
    case 1295:
    case 1834:
    case 2355:
      *rightAligned = true;
      break;
    default:
      break;
  }
}

// A shift for a single control, added on top of its group's.
void ControlAdjustment(int32_t id, int* dx, int* dy) {
  *dx = *dy = 0;
  if (id == 2264 || id == 2262 || id == 2501 || id == 2528 || id == 2596) *dx = 5, *dy = 1;
  if (id == 2354) *dy = 5;
}

// The template height of a combo box includes its drop-down list, so the layout uses 16 or 27
// units for the closed box instead. Without this the next group would start below the invisible
// list.
int LayoutHeight(const MyTabTemplateItem& item) {
  if (item.classCode == kMyTabClassComboBox) return item.head.id == 1053 || (item.head.style & 0x20) ? 27 : 16;
  return item.head.cy;
}

bool Creatable(uint16_t code) {
  return (code >= kMyTabClassButton && code <= kMyTabClassComboBox) || code == kMyTabClassUpDown ||
         code == kMyTabClassTrackbar || code == kMyTabClassProgress;
}

// Lays the clones out and creates them; returns the content height (dialog units).
int32_t CreateClones(HWND child, LPCPROPSHEETPAGEW sheet, MyTabState* state, MyTabTemplateCopies& c) {
  const size_t n = c.cloned.size();
  // These vectors run parallel to c.cloned. Entries that are skipped or fail to be created stay
  // null, so an index means the same clone in all three.
  c.windows.assign(n, nullptr);
  c.procedures.assign(n, nullptr);
  SetUpGuide(child, GuideShown(sheet, state), c);
  const int top = c.guide ? kTopWithGuide : kTopWithoutGuide;
  // Pairs of control id and help context for the page's own controls. The clones' pairs and the
  // closing zeros are appended later.
  const DWORD own[] = {1135, static_cast<DWORD>(-1), 812, static_cast<DWORD>(-1), 815, 202, 816, 202, 813, 202, 814,
                       203};
  c.helpMap.assign(std::begin(own), std::end(own));

  int bottom[2] = {top, top};
  // bottom is the lowest unit used in each column, and giveBack is the room of unavailable
  // controls in the current group. The group head sets column, origin, group top and shifts, and
  // the controls after it use them, so the entries must stay in group order.
  int giveBack = 0, column = 0, groupTop = top, gdx = 0, gdy = 0;
  bool rightAligned = false, firstOfColumn[2] = {true, true};
  POINT origin{};
  int32_t group = 0;
  const HINSTANCE instance = GetUiLibraryState().hModule;
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  for (size_t i = 0; i < n; ++i) {
    MyTabTemplateItem* item = c.cloned[i].pItem;
    if (!item || !Creatable(item->classCode)) continue;
    const DLGITEMTEMPLATE& t = item->head;
    int offX = 0, offY = 0;
    if (item->layoutFlags & kMyTabGroupHead) {
      // The room saved belongs to the column of the group that just ended, so it is taken off
      // before the column changes.
      bottom[column] -= giveBack;
      giveBack = 0;
      column = (item->layoutFlags & kMyTabRightColumn) ? 1 : 0;
      origin = POINT{t.x, t.y};
      groupTop = bottom[column] + kGroupGap;
      group = t.id;
      GroupAdjustment(group, firstOfColumn[column], &gdx, &gdy, &rightAligned);
      firstOfColumn[column] = false;
      // Places the head's right edge on the column's edge. In the left column a head 50 wide gets
      // 132 - (17 + 50) = 65, so it starts at 82 and ends at 132. The later controls of the group
      // move by the same amount.
      if (rightAligned) gdx = kColumnRight[column] - (kColumnX[column] + t.cx);
    } else {
      // Other controls keep their template distance from the group head, wherever the group lands.
      offX = t.x - origin.x;
      offY = t.y - origin.y;
    }
    int cdx = 0, cdy = 0;
    ControlAdjustment(t.id, &cdx, &cdy);
    const int x = kColumnX[column] + offX + gdx + cdx;
    const int y = groupTop + offY + gdy + cdy;
    // The width is cut at the column's right edge, so a wide control does not reach into the other
    // column. The height stays the template's, since a combo box needs it for its list.
    RECT rc{x, y, std::min(x + t.cx, kColumnRight[column]), y + t.cy};
    const int layoutBottom = y + LayoutHeight(*item);
    if (!IsMyTabItemAvailable(sheet, t.id)) {
      // A control the model lacks gives its room back to the controls below it.
      if (layoutBottom - bottom[column] > 0) giveBack += layoutBottom - bottom[column];
      if (t.id == 3107 && item->classCode != kMyTabClassComboBox) giveBack = 0;
    }
    // The bottom is tracked without the room given back, in step with the uncorrected y values.
    // The correction comes once, at the next group head or after the loop.
    bottom[column] = std::max(bottom[column], layoutBottom);
    rc.top -= giveBack;
    rc.bottom -= giveBack;
    // Up to here the layout is in dialog units. This converts it to pixels using the child
    // dialog's font, so the child must already exist.
    MapDialogRect(child, &rc);

    DWORD style = t.style, exStyle = t.dwExtendedStyle;
    if (item->classCode == kMyTabClassEdit || item->classCode == kMyTabClassListBox) {
      // Edit and list boxes trade their thin border for the sunken client edge.
      style &= ~static_cast<DWORD>(WS_BORDER);
      exStyle |= WS_EX_CLIENTEDGE;
    }
    style &= ~static_cast<DWORD>(WS_GROUP);
    style |= WS_CHILD | WS_VISIBLE;
    // Creation may run the source page's code through the control's notifications: the settings stay as
    // they were.
    OEMDEV saved{};
    if (dev) saved = *dev;
    HWND window = CreateWindowExW(
        exStyle, ClassName(item->classCode), nullptr, style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
        child, reinterpret_cast<HMENU>(static_cast<INT_PTR>(t.id)), instance, const_cast<PROPSHEETPAGEW*>(sheet));
    if (dev) *dev = saved;
    // A control that could not be created keeps its null entry and gets no help pair, while the
    // others go on.
    if (!window) continue;
    c.windows[i] = window;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    c.helpMap.push_back(static_cast<DWORD>(t.id));
    c.helpMap.push_back(HelpContextOf(t.id));
    // Despite the RECT type, right and bottom hold the width and the height here.
    item->pixels = RECT{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    // The subclass goes in after creation, so the creation messages went straight to the control's
    // own procedure. That procedure is saved both in the record and on the window.
    c.procedures[i] = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ClonedControlProc)));
    SetPropW(window, kClonePreviousProc, reinterpret_cast<HANDLE>(c.procedures[i]));
  }
  // The last group has no following head to take its saved room off.
  bottom[column] -= giveBack;
  c.helpMap.push_back(0);
  c.helpMap.push_back(0);
  const int height = std::max(bottom[0], bottom[1]);
  const int guideTop = c.guide ? 68 : 0;
  if (HWND line = GetDlgItem(child, kColumnLine)) {
    // The line starts 4 units below the guide's end, or below 0 without a guide, and ends at
    // height + 4, which equals the content height in both cases. A height of 100 gives 4 to 104
    // without the guide and 72 to 104 with it.
    RECT rc{139, guideTop + 4, 140, guideTop + 4 + (height - guideTop)};
    MapDialogRect(child, &rc);
    MoveWindow(line, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, FALSE);
  }
  c.contentHeight = height + 4;
  return c.contentHeight;
}

// On focus a clone scrolls its whole group into view.
LRESULT CALLBACK ClonedControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND child = GetParent(window);
  LPCPROPSHEETPAGEW sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(child, DWLP_USER));
  MyTabTemplateCopies* c = MyTabCopiesOf(sheet);
  // An index equal to the vector's size means that the window was not found.
  size_t index = c ? c->windows.size() : 0;
  for (size_t i = 0; c && i < c->windows.size(); ++i)
    if (c->windows[i] == window) index = i;
  if (!c || index == c->windows.size()) {
    // The sheet's record is gone (the sheet is closing and destroys the clone after it): the control's own
    // procedure still gets its messages, so that it lets go of what it made (a combo box its list).
    const auto own = reinterpret_cast<WNDPROC>(GetPropW(window, kClonePreviousProc));
    if (message == WM_NCDESTROY) RemovePropW(window, kClonePreviousProc);
    return own ? CallWindowProcW(own, window, message, wParam, lParam)
               : DefWindowProcW(window, message, wParam, lParam);
  }
  // A window property has to be removed before its window is gone, and this is the last message
  // the window gets.
  if (message == WM_NCDESTROY) RemovePropW(window, kClonePreviousProc);
  const WNDPROC previous = c->procedures[index];
  // The group is scrolled before the control's own procedure handles the focus.
  if (message == WM_SETFOCUS) ScrollMyTabGroupIntoView(child, sheet, index);
  return previous ? CallWindowProcW(previous, window, message, wParam, lParam) : 0;
}

}  // namespace

// Compares without regard to case and returns 0 for an unknown name. The status bar and hot key
// classes have codes too, but Creatable refuses them.
uint16_t MyTabClassCode(const WString& name) {
  struct Named {
    const WCHAR* name;
    uint16_t code;
  };
  static const Named kNames[] = {{WSTR("msctls_updown32"), kMyTabClassUpDown},
                                 {WSTR("msctls_trackbar32"), kMyTabClassTrackbar},
                                 {WSTR("msctls_progress32"), kMyTabClassProgress},
                                 {WSTR("msctls_statusbar32"), kMyTabClassStatusBar},
                                 {WSTR("msctls_hotkey32"), kMyTabClassHotKey},
                                 {WSTR("Button"), kMyTabClassButton},
                                 {WSTR("Edit"), kMyTabClassEdit},
                                 {WSTR("Static"), kMyTabClassStatic},
                                 {WSTR("ListBox"), kMyTabClassListBox},
                                 {WSTR("ScrollBar"), kMyTabClassScrollBar},
                                 {WSTR("ComboBox"), kMyTabClassComboBox}};
  for (const Named& n : kNames)
    if (_wcsicmp(reinterpret_cast<const WCHAR*>(n.name), reinterpret_cast<const WCHAR*>(name.c_str())) == 0)
      return n.code;
  return 0;
}

// Returns the items read so far when the block ends early, and none when the header itself is
// damaged or in the extended form. Positions and styles are copied out, so the items do not point
// into the data.
std::vector<MyTabTemplateItem> ReadMyTabTemplateItems(const uint8_t* data, size_t size) {
  std::vector<MyTabTemplateItem> items;
  if (!data || size < sizeof(DLGTEMPLATE)) return items;
  DLGTEMPLATE head;
  std::memcpy(&head, data, sizeof(head));
  // The extended form starts with version 1 and the 0xFFFF signature: not read.
  if (LOWORD(head.style) == 1 && HIWORD(head.style) == 0xFFFF) return items;
  Reader r{data, size, sizeof(DLGTEMPLATE)};
  uint16_t ordinal = 0;
  r.Field(&ordinal);  // menu
  r.Field(&ordinal);  // class
  r.String();         // title
  // The font fields exist only with this style bit. Reading them without it would consume the
  // start of the first item.
  if (head.style & DS_SETFONT) {
    r.Word();    // point size
    r.String();  // face
  }
  if (!r.ok) return items;
  for (int k = 0; k < head.cdit; ++k) {
    // Items start on 4-byte boundaries, while the strings before them may end on any even offset.
    r.Align4();
    if (!r.Fits(sizeof(DLGITEMTEMPLATE))) break;
    MyTabTemplateItem item{};
    std::memcpy(&item.head, data + r.at, sizeof(DLGITEMTEMPLATE));
    r.at += sizeof(DLGITEMTEMPLATE);
    uint16_t atom = 0;
    const WString cls = r.Field(&atom);
    r.Field(&ordinal);  // title
    const uint16_t extra = r.Word();
    // The creation data is skipped unread, but its length comes from the template and is tested
    // before the position moves.
    if (!r.ok || !r.Fits(extra)) break;
    r.at += extra;
    // A class is stored as an ordinal or as a name. An ordinal outside the range of the predefined
    // classes gives 0, which CreateClones skips.
    item.classCode = atom ? (atom >= kMyTabClassButton && atom <= kMyTabClassComboBox ? atom : 0) : MyTabClassCode(cls);
    items.push_back(item);
  }
  return items;
}

// Expands the arranged groups into their controls, in arrangement order. With the available list
// 100, 5, 6, -1, 7, -1, -2, 200, 9, -1, -2, 0 and the arrangement 9, -1, 5, 0, the pages are 200,
// 100, the controls 9, 5, 6 and their groups 9, 5, 5.
MyTabCollection CollectMyTabGroups(std::span<const int32_t> available, std::span<const int32_t> arrangement) {
  MyTabCollection out;
  const size_t n = available.size();
  for (int32_t group : arrangement) {
    if (group == 0) break;
    if (group == kSeparator) continue;
    // Find the group head in the list, noting the page it stands under.
    int32_t page = 0;
    size_t at = n;
    size_t i = 0;
    while (i < n && available[i] != 0 && at == n) {
      page = available[i++];
      while (i < n && available[i] != -2 && available[i] != 0 && at == n) {
        // The comparison is made only at a group's first id, so an arrangement entry naming a
        // later control of a group finds nothing and is dropped below.
        if (available[i] == group) {
          at = i;
          break;
        }
        while (i < n && available[i] != -1 && available[i] != 0) ++i;
        if (i < n && available[i] == -1) ++i;
      }
      if (i < n && available[i] == -2) ++i;
    }
    if (at == n) continue;
    if (std::find(out.pages.begin(), out.pages.end(), page) == out.pages.end()) {
      // A page beyond the limit is refused together with its group, while groups from pages
      // already listed are still taken.
      if (out.pages.size() >= kDocumentPageRows) continue;
      out.pages.push_back(page);
    }
    for (size_t k = at; k < n && available[k] != -1 && available[k] != 0 && available[k] != -2; ++k) {
      out.controls.push_back(available[k]);
      out.groupOfControl.push_back(group);
    }
  }
  return out;
}

// With the arrangement 5, -1, 9, 0, control 5 gets the head flag and 9 gets the head and right
// column flags. Any other id gets 0, even in the right column, because CreateClones takes the
// column from the group's head.
uint16_t MyTabLayoutFlags(std::span<const int32_t> arrangement, int32_t controlId) {
  uint16_t flags = 0;
  for (int32_t v : arrangement) {
    if (v == 0) break;
    if (v == kSeparator) {
      flags |= kMyTabRightColumn;
      continue;
    }
    if (v == controlId) return static_cast<uint16_t>(flags | kMyTabGroupHead);
  }
  return 0;
}

MyTabTemplateCopies* MyTabCopiesOf(LPCPROPSHEETPAGEW sheet) {
  MyTabState* state = StateOf(sheet);
  return state ? state->pTemplateCopies : nullptr;
}

// Collects the groups, reads their pages' templates, ties each control to its template item and
// then creates the windows. Returns the content height in dialog units, or 0 when the lists or
// memory are missing. Existing clones must go through FreeMyTabClones first, since CreateClones
// overwrites their handles.
int32_t BuildMyTabClones(HWND child, LPCPROPSHEETPAGEW sheet) {
  MyTabState* state = StateOf(sheet);
  if (!state || !state->pAvailableList || !state->pArrangement) return 0;
  if (!state->pTemplateCopies) state->pTemplateCopies = new (std::nothrow) MyTabTemplateCopies();
  MyTabTemplateCopies* c = state->pTemplateCopies;
  if (!c) return 0;
  const std::span<const int32_t> available(state->pAvailableList, kMyTabAvailableListSize);
  const std::vector<int32_t> arrangement = CurrentMyTabArrangement(state);
  const MyTabCollection collected = CollectMyTabGroups(available, arrangement);

  c->sourceRows.clear();
  const DocumentPageRow* table = DocumentPageTable();
  for (int32_t page : collected.pages) {
    const int row = FindDocumentPageRow(page);
    if (row >= 0) c->sourceRows.push_back(&table[row]);
  }
  c->cloned.clear();
  for (int32_t id : collected.controls) c->cloned.push_back({id, nullptr});

  // Private copies of the source pages' templates, read within their resource size.
  c->copies.assign(collected.pages.size(), {});
  // The outer vector gets its final size here, because the cloned entries point at elements inside
  // it. Resizing it or a page's items later would leave those pointers dangling.
  c->items.assign(collected.pages.size(), {});
  HMODULE resources = GetDialogResourceModule();
  for (size_t p = 0; p < collected.pages.size(); ++p) {
    HRSRC found = resources ? FindResourceW(resources, MAKEINTRESOURCEW(collected.pages[p]), RT_DIALOG) : nullptr;
    HGLOBAL loaded = found ? LoadResource(resources, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(resources, found) : 0;
    // A page whose template cannot be loaded keeps an empty item list. Its controls then have no
    // item and CreateClones passes over them.
    if (!bytes || size == 0) continue;
    c->copies[p].assign(bytes, bytes + size);
    c->items[p] = ReadMyTabTemplateItems(c->copies[p].data(), c->copies[p].size());
    for (MyTabTemplateItem& item : c->items[p]) {
      item.layoutFlags = MyTabLayoutFlags(arrangement, item.head.id);
      // An id two arranged groups share is created once, for the first of them.
      for (MyTabClonedEntry& e : c->cloned)
        if (e.nControlId == item.head.id) {
          if (!e.pItem) e.pItem = &item;
          break;
        }
    }
  }
  // The state gets raw pointers into the record's vectors. They hold only while those vectors are
  // neither resized nor cleared.
  state->nSourcePageCount = static_cast<int32_t>(c->sourceRows.size());
  state->pSourcePageRows = reinterpret_cast<const DocumentPageRow**>(c->sourceRows.data());
  state->pClonedItems = c->cloned.data();
  state->nCloneCount = static_cast<int32_t>(c->cloned.size());
  const int32_t height = CreateClones(child, sheet, state, *c);
  // These pointers are taken after CreateClones because it sizes the vectors. The help map also
  // grows there, and may move as it does.
  state->pClonedWindows = c->windows.data();
  state->pSavedProcedures = c->procedures.data();
  state->nContentHeight = height;
  if (SheetUiState* ui = GetSheetUiState(sheet)) {
    ui->rcMyTabGuide = c->guideFrame;
    ui->pMyTabHelpMap = c->helpMap.data();
  }
  return height;
}

void FreeMyTabClones(LPCPROPSHEETPAGEW sheet, bool rebuild) {
  MyTabState* state = StateOf(sheet);
  MyTabTemplateCopies* c = state ? state->pTemplateCopies : nullptr;
  if (!c) return;
  // The windows are destroyed while the record is still complete, so ClonedControlProc can find
  // each clone and pass its last messages on to the right procedure.
  for (HWND w : c->windows)
    if (w && IsWindow(w)) DestroyWindow(w);
  c->windows.clear();
  c->procedures.clear();
  c->cloned.clear();
  c->items.clear();
  c->copies.clear();
  c->helpMap.clear();
  if (SheetUiState* ui = GetSheetUiState(sheet)) {
    ui->pMyTabHelpMap = nullptr;
    ui->rcMyTabGuide = RECT{};
  }
  state->pClonedWindows = nullptr;
  state->pSavedProcedures = nullptr;
  state->pClonedItems = nullptr;
  state->nCloneCount = 0;
  // For a rebuild the record and its source rows stay, so the state's page pointers remain valid.
  // Otherwise those pointers are cleared along with the record that owns them.
  if (!rebuild) {
    state->pSourcePageRows = nullptr;
    state->nSourcePageCount = 0;
    delete c;
    state->pTemplateCopies = nullptr;
  }
}

// With restore set, the clones run on the procedures saved for them. Without it, ClonedControlProc
// is put back in front.
void SwapMyTabClonedProcedures(LPCPROPSHEETPAGEW sheet, bool restore) {
  MyTabTemplateCopies* c = MyTabCopiesOf(sheet);
  if (!c) return;
  for (size_t i = 0; i < c->windows.size(); ++i) {
    HWND w = c->windows[i];
    if (!w || !IsWindow(w)) continue;
    // Forwarding nests (a page's handler may send the child messages that are forwarded again): only a
    // clone that has our procedure gives it up, and only one without it takes it.
    const bool ours = GetWindowLongPtrW(w, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ClonedControlProc);
    if (restore && ours) {
      SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->procedures[i]));
    } else if (!restore && !ours) {
      // The procedure found at this moment is saved, not the one from creation. If a page
      // subclassed the control in between, its procedure is kept and called after ours.
      c->procedures[i] =
          reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ClonedControlProc)));
    }
  }
}
