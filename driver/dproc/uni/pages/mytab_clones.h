// The clones of My Tab: which controls of which source pages the user's arrangement puts on the page, read
// from private copies of those pages' dialog templates, laid out in two columns of the child dialog and
// created there with the source controls' ids.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sheet_context.h"

// Class codes written for each template item (the predefined atoms and the common controls' names).
inline constexpr uint16_t kMyTabClassButton = 0x80, kMyTabClassEdit = 0x81, kMyTabClassStatic = 0x82,
                          kMyTabClassListBox = 0x83, kMyTabClassScrollBar = 0x84, kMyTabClassComboBox = 0x85,
                          kMyTabClassUpDown = 144, kMyTabClassTrackbar = 145, kMyTabClassProgress = 146,
                          kMyTabClassStatusBar = 147, kMyTabClassHotKey = 148;
// Layout flags: the item heads a group of the arrangement; that group stands in the right column.
inline constexpr uint16_t kMyTabGroupHead = 1, kMyTabRightColumn = 2;

// One item of a copied template: its fixed header, the class code and layout flags written for it, and the
// pixel rectangle of its clone once created (x, y, width, height).
struct MyTabTemplateItem {
  DLGITEMTEMPLATE head;
  uint16_t classCode;
  uint16_t layoutFlags;
  RECT pixels;
};

// The items of a plain dialog template, read within `size` bytes. An extended template gives nothing; the
// walk ends at the first item that does not fit (header, class, title and creation data checked).
std::vector<MyTabTemplateItem> ReadMyTabTemplateItems(const uint8_t* data, size_t size);
// The class code of a class field: an atom (0x80-0x85 kept) or a name.
uint16_t MyTabClassCode(const WString& name);

// One entry of the ClonedItemList: a control to create and its template item (null when none was found).
struct MyTabClonedEntry {
  int32_t nControlId;
  MyTabTemplateItem* pItem;
};

// What the child keeps per sheet (MyTabState's clone pointers point into it).
struct MyTabTemplateCopies {
  std::vector<std::vector<uint8_t>> copies;           // the source pages' templates, in source page order
  std::vector<std::vector<MyTabTemplateItem>> items;  // their items
  std::vector<MyTabClonedEntry> cloned;               // the ClonedItemList
  std::vector<HWND> windows;                          // one per entry, null without a window
  std::vector<WNDPROC> procedures;                    // the procedure each clone had before ours
  std::vector<const void*> sourceRows;                // DocumentPageRow pointers
  std::vector<DWORD> helpMap;                         // the MyTabHelpMap, pairs ended by zeros
  int32_t contentHeight = 0;                          // dialog units
  bool guide = false;
  RECT guideFrame{};  // child client coordinates
};

// The source pages and the clone list for an arrangement over an available list: the groups the list
// holds, in arrangement order, each with its catalogue ids; at most seven distinct pages.
struct MyTabCollection {
  std::vector<int32_t> pages;           // template ids in order of first use
  std::vector<int32_t> controls;        // every control id of every arranged group, in order
  std::vector<int32_t> groupOfControl;  // the group each control belongs to
};
MyTabCollection CollectMyTabGroups(std::span<const int32_t> available, std::span<const int32_t> arrangement);
// The layout flags of a control id under an arrangement.
uint16_t MyTabLayoutFlags(std::span<const int32_t> arrangement, int32_t controlId);

// The whole set-up of the child: collect, copy and prepare the templates, create the clones and lay them
// out. Returns the content height in dialog units (guide included). Nothing without a My Tab state.
int32_t BuildMyTabClones(HWND child, LPCPROPSHEETPAGEW sheet);
// Destroys the clones (rebuild: the state keeps its lists), frees the copies.
void FreeMyTabClones(LPCPROPSHEETPAGEW sheet, bool rebuild);
// The copies of the sheet's state, or null.
MyTabTemplateCopies* MyTabCopiesOf(LPCPROPSHEETPAGEW sheet);
// Gives every clone back its own procedure (true), or subclasses them again (false).
void SwapMyTabClonedProcedures(LPCPROPSHEETPAGEW sheet, bool restore);
