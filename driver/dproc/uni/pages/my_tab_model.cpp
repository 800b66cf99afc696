// The My Tab model: page table, catalogue, availability, arrangement stores and management flags.
#include "my_tab_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <string>

#include "basics_page.h"
#include "cover_page.h"
#include "dialog_utils.h"
#include "finish_page.h"
#include "layout_page.h"
#include "library_startup.h"
#include "mytab_clones.h"
#include "other_page.h"
#include "printer_helpers.h"
#include "quality_page.h"
#include "settings_document.h"
#include "shared_utils.h"
#include "stamp_page.h"
#include "ui_dialog_tables.h"
#include "user_auth_store.h"

// Holds the model behind My Tab: which catalogue groups this device can show, and which of them
// the user has placed in the left and right columns. A sheet's MyTabState is created first, then
// given its available list and an arrangement buffer, and only then can an arrangement be loaded
// into it. Arrangements pass through NormalizeMyTabArrangement on their way between the buffer,
// the per-user registry value, the shared printer data, the description file and settings
// documents. The management flags in DevOption decide which store is used, and, merged into the
// device description, who may open or edit the tab.
const int32_t MyTabCatalogue[kMyTabCatalogueSize] = {
#include "my_tab_catalogue.inc"
};

namespace {

// Markers inside the catalogue and the available list: a page is its template id, then its groups
// each closed by -1, then -2, and a 0 ends the whole list. In an arrangement -1 means something
// else, the break between the left and right columns.
constexpr int32_t kGroupEnd = -1;
constexpr int32_t kPageEnd = -2;
const WCHAR kMyTabData[] = WSTR("MyTabData");
const WCHAR kMyTabInfo[] = WSTR("MyTabInfo");

bool NoPrinter(HANDLE printer) { return !printer || printer == reinterpret_cast<HANDLE>(-1); }

// A page's text table from the library's tables, or null while its page has none.
const DlgDispStringRow* TextTable(const char* name) {
  const DialogTextTable* t = FindDialogTextTable(name);
  return t ? t->rows : nullptr;
}

// Rows are built on first use: the text tables are the library's.
DocumentPageRow g_pageTable[kDocumentPageRows + 1];
bool g_pageTableBuilt = false;

// The row order is the index FindDocumentPageRow returns, so it is not sorted by template id. The
// row with id 0 must stay last because the search has no other bound. The table is built once, so
// a text table that is not found at that moment stays null in its row.
void BuildPageTable() {
  g_pageTable[0] = {100, reinterpret_cast<DLGPROC>(&Prc_DocPaper1Proc), TextTable("Property_1")};
  g_pageTable[1] = {101, reinterpret_cast<DLGPROC>(&Prc_DocPaper2Proc), TextTable("Property_2")};
  g_pageTable[2] = {109, reinterpret_cast<DLGPROC>(&Prc_DocFinishingProc_T1), TextTable("Property_12")};
  g_pageTable[3] = {105, reinterpret_cast<DLGPROC>(&Prc_DocQualityProc), TextTable("Property_6")};
  g_pageTable[4] = {112, reinterpret_cast<DLGPROC>(&Prc_DocCoverPageProc), TextTable("Property_3")};
  g_pageTable[5] = {190, reinterpret_cast<DLGPROC>(&Prc_DocWOProc), TextTable("Property_4")};
  g_pageTable[6] = {187, reinterpret_cast<DLGPROC>(&Prc_DocOtherProc), TextTable("Property_Other")};
  g_pageTable[7] = {0, nullptr, nullptr};
  g_pageTableBuilt = true;
}

// A sheet without a context counts as not hosted, so the items that depend on this stay available
// for it.
bool Stand(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return !ctx || ctx->bHosted == 0;
}

// Counting stops at 2 because the caller only asks whether there is a choice of resolution. A null
// list gives 0, and an empty keyword ends the list.
int ResolutionCount(const DeviceDescription* d) {
  int n = 0;
  for (const ResolutionItem* r = d->ResolutionList; r && r->szKeyword[0] && n < 2; ++r) ++n;
  return n;
}

bool HasSelectColor2Color(const DeviceDescription* d) {
  for (const OptionItem* r = d->SelectColorList; r && r->szKeyword[0]; ++r)
    if (std::strcmp(r->szKeyword, "2Color") == 0) return true;
  return false;
}

// Without a printer the answer is false, so item 2220, which needs a sheet that is not monochrome,
// is then reported as available.
bool IsMonoSheet(LPCPROPSHEETPAGEW sheet) {
  HANDLE printer = GetSheetPrinterHandle(sheet);
  if (NoPrinter(printer)) return false;
  return IsMonoDriver(printer, nullptr) != FALSE;
}

bool InList(int32_t id, std::initializer_list<int32_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

const DocumentPageRow* DocumentPageTable() {
  if (!g_pageTableBuilt) BuildPageTable();
  return g_pageTable;
}

// Returns the row's index in the page table, or -1 for an unknown id. An id of 0 is also unknown,
// since the loop ends on the end row before comparing it.
int FindDocumentPageRow(int32_t templateId) {
  const DocumentPageRow* rows = DocumentPageTable();
  for (int i = 0; rows[i].nTemplateId != 0; ++i)
    if (rows[i].nTemplateId == templateId) return i;
  return -1;
}

// Only the first value of a group is its id; the other controls in the group and the template ids
// do not count. In a catalogue 101, 1031, 1500, -1, 1035, -1, -2, 0 the ids 1031 and 1035 are
// found, while 101 and 1500 are not. Rejecting values of 0 and below first keeps the markers from
// being taken for ids.
bool IsMyTabCatalogueGroup(int32_t id) {
  if (id <= 0) return false;
  bool groupStart = false;
  for (int i = 0; i < kMyTabCatalogueSize && MyTabCatalogue[i] != 0; ++i) {
    const int32_t v = MyTabCatalogue[i];
    if (v == kPageEnd) {
      groupStart = false;  // the next value is a template id
      continue;
    }
    // The value after -1 is either the next group's id or the -2 that closes the page; in the
    // second case the branch above clears the flag again.
    if (v == kGroupEnd) {
      groupStart = true;
      continue;
    }
    if (i == 0 || MyTabCatalogue[i - 1] == kPageEnd) {
      groupStart = true;  // a template id: its first group follows
      continue;
    }
    if (groupStart && v == id) return true;
    groupStart = false;
  }
  return false;
}

// Rules are tried from the top and the first one that names the id decides. An id that no rule
// names is available, so a new catalogue group appears on every model until a rule is added here.
// Without a device description nothing can be ruled out and the answer is 1.
int IsMyTabItemAvailable(LPCPROPSHEETPAGEW sheet, int32_t id) {
  const DeviceDescription* d = LibraryDeviceDescription();
  if (!d) return 1;
  auto on = [](int32_t v) { return v != 0; };
  if (InList(id, {1003, 1005})) return !on(d->MediaTypeDetail);
  if (id == 1898) return on(d->MediaTypeDetail);
  // This item has two rules: without the tray setting it follows the media type detail, and with
  // it the item disappears only while the sheet's default source is 7. The answer can therefore
  // depend on the current settings and not just on the model.
  if (id == 1108) {
    if (!on(d->PaperSourceTraySetting)) return on(d->MediaTypeDetail);
    const OEMDEV* dev = GetSheetOEMDEV(sheet);
    return !dev || dev->nDefaultSource != 7;
  }
  if (InList(id, {1007, 1119})) return 1;  // the built-in colour-matching table holds both kinds
  if (InList(id, {1009, 1167})) return on(d->TonerSave);
  if (InList(id, {1013, 1165, 1297})) return ResolutionCount(d) >= 2;
  if (InList(id, {1014, 1111, 1203})) return on(d->Collate);
  if (InList(id, {1018, 1145, 2242})) return on(d->JobOffset);
  if (InList(id, {1026, 1047, 2197})) return on(d->Staple);
  if (InList(id, {1029, 1050, 2198})) return on(d->HolePunch);
  if (InList(id, {1031, 1296, 2210})) return on(d->Engine2in1);
  if (InList(id, {1035, 1147, 1294, 2211})) return on(d->Chapter);
  if (InList(id, {1052, 1288, 2224})) return on(d->BindingShift);
  if (InList(id, {1060, 1061, 1292})) return !on(d->SelectColorUI);
  if (InList(id, {1832, 1833, 2280})) return on(d->SelectColorUI);
  if (InList(id, {1834, 1835})) return HasSelectColor2Color(d);
  if (id == 2220) return !IsMonoSheet(sheet);
  // In a hosted sheet this item also needs a nonzero OS version kind; in a sheet that is not
  // hosted the booklet switch alone decides.
  if (id == 1128) return on(d->BookletPrint) && (Stand(sheet) || GetOsVersionKind() != 0);
  if (id == 1129) return on(d->QualityOption);
  if (InList(id, {1136, 1138, 1140, 1285})) return on(d->JobRetention);
  if (InList(id, {1142, 1144, 2205})) return on(d->OutputOrder);
  if (InList(id, {1154, 1155, 1214, 1321, 1322})) return on(d->OHP_Interleave);
  if (InList(id, {1319, 1320})) return on(d->OHP_Interleave) && on(d->OHP_Interleave_op);
  if (InList(id, {1164, 1166})) return d->CopyProtect == 256;  // "Driver"
  if (id == 2191) return on(d->CopyProtect);
  if (InList(id, {1168, 1310})) return on(d->ColorSeparation);
  if (InList(id, {1177, 1179, 2204})) return on(d->OutputTray);
  if (InList(id, {1193, 1195})) return on(d->PaperOption1);
  if (InList(id, {1194, 1196})) return on(d->PaperOption2);
  if (id == 1204) return on(d->PrintPosition);
  if (InList(id, {1205, 1219, 1279, 1326})) return on(d->Overlay);
  if (id == 1210) return on(d->PrinterOverlay_DLMgr);
  if (InList(id, {1212, 1291, 2212})) return on(d->ImageShift);
  if (InList(id, {1218, 1880, 2501, 1233})) return on(d->EmailNotify);
  if (InList(id, {1230, 2209})) return on(d->AdhesiveBind);
  if (InList(id, {1276, 3106})) return on(d->Overlay) && d->Overlay_DlgType != 0;
  // These need a dialog type other than 0 and 1, while the two ids in the rule above accept type 1
  // as well.
  if (InList(id, {3103, 3104, 3105, 3107})) return on(d->Overlay) && d->Overlay_DlgType != 0 && d->Overlay_DlgType != 1;
  if (id == 1287) return on(d->PaperSourceTraySetting);
  if (id == 1295) return on(d->Dlg_ColorAdjust);
  if (InList(id, {1298, 2213})) return on(d->GlossyMode);
  if (InList(id, {1780, 2200})) return on(d->CenterStaple);
  if (InList(id, {1781, 2201})) return on(d->CenterErase);
  if (InList(id, {2170, 2504})) return on(d->UserAuthentication) || on(d->AccountTrackSetting);
  if (InList(id, {1866, 1867})) return on(d->UserAuthentication);
  if (id == 2194) return on(d->HeaderFooterNumberHF);
  if (InList(id, {2263, 2264})) return on(d->ExcelJobCtrl);
  if (id >= 2289 && id <= 2296) return on(d->PICover_InsertPage);
  if (InList(id, {2306, 2307})) return on(d->TABImageShift);
  if (InList(id, {2346, 2347})) return on(d->EdgeType);
  if (id == 2348) return on(d->EdgeType) && on(d->EdgeType_op);
  if (InList(id, {3156, 3159})) return on(d->AutoTrapping);
  if (InList(id, {3157, 3160})) return on(d->BlackOverPrint);
  if (id == 3158) return on(d->BlackOverPrint_op);
  if (id == 1290) return Stand(sheet) && on(d->SaveBlankPaper);
  if (InList(id, {1299, 1300, 2544})) return Stand(sheet) && on(d->ImageCompression);
  if (InList(id, {1304, 1307})) return Stand(sheet) && on(d->PatternQuality);
  if (id == 2279) return Stand(sheet);
  if (InList(id,
             {2256, 2257, 2258, 2259, 2261, 2262, 2354, 2355, 2356, 2527, 2528, 2591, 2592, 2596, 2597, 2598, 3051}))
    return 0;
  return 1;
}

// ---- The per-sheet record ----

MyTabState* CreateMyTabState(LPCPROPSHEETPAGEW sheet) {
  // Calling this again returns the record that already exists, so its lists and arrangement
  // survive. The sheet state holds the pointer, and FreeMyTabState is what releases it. Null means
  // there is no sheet state or no memory.
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return nullptr;
  if (!ui->pMyTabState) ui->pMyTabState = new (std::nothrow) MyTabState{};
  return ui->pMyTabState;
}

// The clones go first, while the record is still attached to the sheet they are looked up by.
// Clearing the pointer at the end lets a second call return at once and lets CreateMyTabState
// start with a fresh record.
void FreeMyTabState(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui || !ui->pMyTabState) return;
  MyTabState* s = ui->pMyTabState;
  FreeMyTabClones(sheet, false);  // the clones, the template copies and the source page rows
  delete[] s->pAvailableList;
  delete[] s->pArrangement;
  delete[] s->pEditSwitches;
  delete s;
  ui->pMyTabState = nullptr;
}

// Copies the catalogue group by group and asks about each group once, by its first value. With
// 101, 1031, 1032, -1, 1035, -1, -2, 0 and only 1035 available, the result is 101, 1035, -1, -2, 0
// and one page. When nothing is available the result is a single 0 and no pages.
std::vector<int32_t> BuildAvailableListFrom(std::span<const int32_t> catalogue,
                                            const std::function<bool(int32_t groupId)>& available, int* pages) {
  std::vector<int32_t> list;
  int pageCount = 0;
  const size_t n = catalogue.size();
  size_t i = 0;
  while (i < n && catalogue[i] != 0) {
    const int32_t templateId = catalogue[i++];
    bool written = false;
    while (i < n && catalogue[i] != kPageEnd && catalogue[i] != 0) {
      // A group runs up to its -1, and this scan does not stop at -2. Each catalogue group must
      // therefore be closed by -1 before the page ends, or it would swallow the following page.
      const size_t start = i;
      while (i < n && catalogue[i] != kGroupEnd && catalogue[i] != 0) ++i;
      const size_t end = i;
      if (i < n && catalogue[i] == kGroupEnd) ++i;
      if (!available(catalogue[start])) continue;
      // The template id is held back until the page's first available group turns up, so a page
      // with no available group leaves neither its id nor a -2 in the list.
      if (!written) {
        list.push_back(templateId);
        written = true;
        ++pageCount;
      }
      list.insert(list.end(), catalogue.begin() + static_cast<ptrdiff_t>(start),
                  catalogue.begin() + static_cast<ptrdiff_t>(end));
      list.push_back(kGroupEnd);
    }
    if (written) list.push_back(kPageEnd);
    if (i < n && catalogue[i] == kPageEnd) ++i;
  }
  list.push_back(0);
  if (pages) *pages = pageCount;
  return list;
}

// Does its work once per record: an existing available list ends the call, which also protects an
// arrangement that has already been loaded. A null state means the sheet's own record is used.
void BuildMyTabAvailableList(LPCPROPSHEETPAGEW sheet, MyTabState* state) {
  if (!state) state = GetSheetUiState(sheet) ? GetSheetUiState(sheet)->pMyTabState : nullptr;
  if (!state || state->pAvailableList) return;
  int pages = 0;
  const std::vector<int32_t> built = BuildAvailableListFrom(
      MyTabCatalogue, [&](int32_t group) { return IsMyTabItemAvailable(sheet, group) != 0; }, &pages);
  // The block starts zeroed and at most one value less than its size is copied, so a final 0 is
  // there even when the built list fills it completely.
  auto* list = new (std::nothrow) int32_t[kMyTabAvailableListSize]();
  if (!list) return;
  std::copy_n(built.begin(), std::min<size_t>(built.size(), kMyTabAvailableListSize - 1), list);
  state->pAvailableList = list;
  // The arrangement may hold every catalogue group (a stored or default one may name groups this model
  // lacks, and the menu and the edit dialog add groups), with the separator and the end.
  state->nArrangementCapacity = kMyTabArrangementCapacity;
  state->pArrangement = new (std::nothrow) int32_t[kMyTabArrangementCapacity]();
  // The empty arrangement is -1, 0: two empty columns. If the allocation fails the pointer stays
  // null, and the load, save and set functions then do nothing.
  if (state->pArrangement) {
    state->pArrangement[0] = -1;
    state->pArrangement[1] = 0;
  }
  // The template copies and the source page rows are the clones' (mytab_clones.h), made when the child
  // builds them.
  (void)pages;
}

// The order matters: the build step allocates the arrangement buffer, and LoadMyTabArrangement
// returns without reading anything while that buffer is missing. On a record that is already
// built, only the arrangement is loaded again.
MyTabState* InitMyTabModel(LPCPROPSHEETPAGEW sheet) {
  MyTabState* state = CreateMyTabState(sheet);
  if (!state) return nullptr;
  BuildMyTabAvailableList(sheet, state);
  LoadMyTabArrangement(sheet);
  return state;
}

// ---- Arrangements ----

std::vector<int32_t> NormalizeMyTabArrangement(std::span<const int32_t> values) {
  // Sorts the values into two columns and writes them back as left, -1, right, 0. If 1031 and 1035
  // are group ids and 7 is not, then 1031, 1031, -1, 1035, -1, 7, 0 becomes 1031, -1, 1035, 0.
  // Empty input gives -1, 0, so callers can rely on the separator and the end being present.
  std::vector<int32_t> left, right;
  bool inRight = false;
  for (int32_t v : values) {
    // Everything after the first 0 is ignored, so a whole buffer with unused space behind its end
    // can be passed in.
    if (v == 0) break;
    if (v == -1) {
      if (inRight) continue;  // a second separator is dropped
      inRight = true;
      continue;
    }
    if (!IsMyTabCatalogueGroup(v)) continue;
    // The first occurrence wins across both columns: a group already on the left is dropped when
    // it appears again on the right. This is also what bounds the length of the result.
    if (std::find(left.begin(), left.end(), v) != left.end() || std::find(right.begin(), right.end(), v) != right.end())
      continue;
    (inRight ? right : left).push_back(v);
  }
  std::vector<int32_t> out(left);
  out.push_back(-1);
  out.insert(out.end(), right.begin(), right.end());
  out.push_back(0);
  return out;  // at most 59 groups + 2 (each catalogue group once)
}

std::vector<int32_t> ArrangementFromBytes(std::span<const uint8_t> bytes) {
  // Left-over bytes are ignored: 10 bytes give two values. Copying with memcpy avoids reading
  // int32 values through a byte pointer that may not be aligned, and a missing end 0 does no harm
  // because normalising adds it.
  std::vector<int32_t> values(bytes.size() / 4);  // whole int32 values only
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return NormalizeMyTabArrangement(values);
}

// The zero-filled buffer has room for one value more than is copied, which supplies the end 0 even
// if the input has none. The values 1031, -1, 0 give 12 bytes. The result is never empty, so the
// store writers, which skip empty data, do write an empty arrangement.
std::vector<uint8_t> ArrangementToBytes(std::span<const int32_t> arrangement) {
  size_t n = 0;
  while (n < arrangement.size() && arrangement[n] != 0) ++n;
  std::vector<uint8_t> bytes((n + 1) * 4, 0);
  if (n) std::memcpy(bytes.data(), arrangement.data(), n * 4);
  return bytes;
}

// Reads the whole capacity and lets normalising stop at the first 0. Without a record or a buffer
// it answers with two empty columns.
std::vector<int32_t> CurrentMyTabArrangement(const MyTabState* state) {
  if (!state || !state->pArrangement) return {-1, 0};
  return NormalizeMyTabArrangement(std::span<const int32_t>(state->pArrangement, state->nArrangementCapacity));
}

// A buffer of fewer than two values could not hold even the empty arrangement -1, 0, so it is left
// alone. The new values are normalised into a separate vector before the buffer is cleared, so the
// span may point into the same buffer.
void SetMyTabArrangement(MyTabState* state, std::span<const int32_t> arrangement) {
  if (!state || !state->pArrangement || state->nArrangementCapacity < 2) return;
  std::vector<int32_t> v = NormalizeMyTabArrangement(arrangement);
  const size_t cap = static_cast<size_t>(state->nArrangementCapacity);
  if (v.size() > cap) {
    // Keep the end: cut the list so that its final 0 (and a separator) still fit.
    v.resize(cap - 1);
    // The cut may have removed the separator, so the last kept group gives up its place to it.
    // With a capacity of 4, the values a, b, c, -1, d, 0 are cut to a, b, c, then become a, b, -1,
    // and finally a, b, -1, 0.
    if (std::find(v.begin(), v.end(), -1) == v.end()) v.back() = -1;
    v.push_back(0);
  }
  // Clearing the full capacity first removes the tail of a longer earlier arrangement.
  std::fill(state->pArrangement, state->pArrangement + cap, 0);
  std::copy(v.begin(), v.end(), state->pArrangement);
}

// The number at the end of an entry name is a place to insert at, not a sort key. With 1031 and
// 1035 already in a column, an entry numbered 00 goes in front of both, and a number at or beyond
// the current length appends. A section without My Tab entries still gives -1, 0, which differs
// from the empty result for a missing section.
std::optional<std::vector<int32_t>> ReadMyTabDefaultFromFile(VdfFile* file) {
  if (!file) return std::nullopt;
  std::vector<int32_t> left, right;
  auto place = [](std::vector<int32_t>& column, long position, int32_t id) {
    if (position >= 0 && static_cast<size_t>(position) < column.size())
      column.insert(column.begin() + position, id);
    else
      column.push_back(id);
  };
  const bool found = ForEachVdfSettingEntry(file, "FeatureSetting", [&](const char* name, const char* value) {
    const bool isLeft = _strnicmp(name, "MyTab_Left", 10) == 0;
    const bool isRight = !isLeft && _strnicmp(name, "MyTab_Right", 11) == 0;
    if (!isLeft && !isRight) return;
    // Base 10 is given explicitly so that suffixes such as 08 are not read as octal.
    const long position = std::strtol(name + (isLeft ? 10 : 11), nullptr, 10);
    const long id = std::strtol(value, nullptr, 10);
    // Limits what a file can make the columns hold to four times the number of groups, counted
    // over both; further entries are skipped. Repeats and unknown ids are still counted here,
    // since they are only removed by the normalising at the end.
    if (left.size() + right.size() >= static_cast<size_t>(kMyTabCatalogueGroups) * 4) return;
    place(isLeft ? left : right, position, static_cast<int32_t>(id));
  });
  if (!found) return std::nullopt;
  std::vector<int32_t> out(left);
  out.push_back(-1);
  out.insert(out.end(), right.begin(), right.end());
  out.push_back(0);
  return NormalizeMyTabArrangement(out);
}

namespace {
// The description file beside the library: the file name its attach was given (the library's own module
// file, or the driver-folder name a host gives when it runs the library's code in its own process, where the
// code's module is the host's), else the code's module.
std::optional<std::vector<int32_t>> DefaultBesideLibrary() {
  WCHAR path[MAX_PATH];
  const UiLibraryState& library = GetUiLibraryState();
  const BOOL named = library.szFile[0]
                         ? BuildPathBesideFile(library.szFile, WSTR("TRAXQELD.VDF"), path, MAX_PATH)
                         : BuildPathBesideModule(GetCommonLibraryModule(), WSTR("TRAXQELD.VDF"), path, MAX_PATH);
  if (!named) return std::nullopt;
  VdfFile* file = OpenVdfFile(path);
  if (!file) return std::nullopt;
  // The result owns its values, so the file can be closed before it is returned.
  auto result = ReadMyTabDefaultFromFile(file);
  CloseVdfFile(file);
  return result;
}
}  // namespace

// This leaves the current buffer unchanged when there is no file or no section, which for a new
// record means the empty arrangement.
void ReadDefaultMyTabArrangement(MyTabState* state) {
  if (auto v = DefaultBesideLibrary()) SetMyTabArrangement(state, *v);
}

void LoadMyTabArrangement(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  MyTabState* state = ui ? ui->pMyTabState : nullptr;
  if (!state || !state->pArrangement) return;
  // Three sources are tried in order: the shared arrangement, if management is open and shared;
  // the user's own registry value; the default in the description file. An empty but stored
  // arrangement counts as found, so a user who removed every group does not get the default back.
  std::optional<std::vector<uint8_t>> stored = LoadMyTabManagement(sheet, 0);
  if (!stored) stored = ReadMyTabUserValue(GetSheetPrinterHandle(sheet), kMyTabValueData);
  if (stored) {
    SetMyTabArrangement(state, ArrangementFromBytes(*stored));
    return;
  }
  ReadDefaultMyTabArrangement(state);
}

void SaveMyTabArrangement(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  MyTabState* state = ui ? ui->pMyTabState : nullptr;
  if (!state || !state->pArrangement) return;
  const std::vector<uint8_t> bytes = ArrangementToBytes(CurrentMyTabArrangement(state));
  // The user's value must be written before the management step, because SaveMyTabManagement reads
  // it back from the registry to make the shared copy.
  WriteMyTabUserValue(GetSheetPrinterHandle(sheet), bytes, kMyTabValueData);
  SaveMyTabManagement(sheet, 0);
}

// ---- Stores ----

namespace {
// The printer's per-user key under HKEY_CURRENT_USER; readers never create it.
bool OpenMyTabKey(HANDLE printer, bool create, HKEY* key) {
  // On success the caller owns the key and must close it; on failure there is nothing to close.
  // The access is either write or read, never both, so a key opened for one cannot serve the
  // other.
  if (NoPrinter(printer)) return false;
  WCHAR path[kPrinterUserKeyChars] = {};
  if (!BuildPrinterUserKeyPath(printer, path)) return false;
  if (create)
    return RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, key, nullptr) == ERROR_SUCCESS;
  return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key) == ERROR_SUCCESS;
}
constexpr DWORD kMaxStoredBytes = 64 * 1024;
}  // namespace

std::optional<std::vector<uint8_t>> ReadMyTabUserValue(HANDLE printer, int which) {
  HKEY key = nullptr;
  if (!OpenMyTabKey(printer, false, &key)) return std::nullopt;
  const WCHAR* name = which == kMyTabValueInfo ? kMyTabInfo : kMyTabData;
  DWORD type = 0, size = 0;
  std::optional<std::vector<uint8_t>> result;
  // The first query only fetches the size. A value that is empty or larger than 64 KB is treated
  // as if it were absent, which also bounds the allocation.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0 &&
      size <= kMaxStoredBytes) {
    std::vector<uint8_t> data(size);
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      // The second query reports the bytes it really delivered, which can be fewer than before if
      // the value changed in between.
      data.resize(std::min<size_t>(size, data.size()));
      result = std::move(data);
    }
  }
  RegCloseKey(key);
  return result;
}

void WriteMyTabUserValue(HANDLE printer, std::span<const uint8_t> data, int which) {
  if (data.empty()) return;
  HKEY key = nullptr;
  if (!OpenMyTabKey(printer, true, &key)) return;
  RegSetValueExW(key, which == kMyTabValueInfo ? kMyTabInfo : kMyTabData, 0, REG_BINARY, data.data(),
                 static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

// Returns 0 and leaves *out untouched when nothing is stored, so callers set their own default
// first. A value shorter than four bytes fills only the leading bytes of a zeroed number.
int ReadMyTabInfo(LPCPROPSHEETPAGEW sheet, int32_t* out) {
  if (!out) return 0;
  auto v = ReadMyTabUserValue(GetSheetPrinterHandle(sheet), kMyTabValueInfo);
  if (!v) return 0;
  int32_t value = 0;
  std::memcpy(&value, v->data(), std::min<size_t>(4, v->size()));
  *out = value;
  return 1;
}

std::optional<std::vector<uint8_t>> ReadSharedMyTabArrangement(HANDLE printer) {
  if (NoPrinter(printer)) return std::nullopt;
  DWORD type = 0, needed = 0;
  // The result is deliberately not tested: with no buffer the call reports an error even for a
  // value that exists, and only the needed size tells whether there is one.
  GetPrinterDataW(printer, const_cast<LPWSTR>(kMyTabData), &type, nullptr, 0, &needed);
  if (needed == 0 || needed > kMaxStoredBytes) return std::nullopt;
  std::vector<uint8_t> data(needed);
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(kMyTabData), &type, data.data(), needed, &needed) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(std::min<size_t>(needed, data.size()));
  return data;
}

void WriteSharedMyTabArrangement(HANDLE printer, std::span<const uint8_t> data) {
  if (NoPrinter(printer) || data.empty()) return;
  // A printer the user may not administer refuses the write; the shared copy then stays as it was.
  SetPrinterDataW(printer, const_cast<LPWSTR>(kMyTabData), REG_BINARY, const_cast<uint8_t*>(data.data()),
                  static_cast<DWORD>(data.size()));
}

// ---- Management and editing ----

void MergeMyTabManagement(DeviceDescription* d, DevOption* o) {
  // Combines two things: the printer's open setting replaces the description's value for those
  // audiences whose file flag is 1, and the edit setting is then handed out according to sharing.
  // The library's description is changed in place, so LoadMyTabEditSwitches sees the result only
  // if it runs afterwards.
  if (!d || !o) return;
  if (d->MyTab_Management == 1) {
    if (d->MyTabFileOpen == 1) d->MyTab_Open = o->MT_MngOpen;
    if (d->MyTabFileOpenUser == 1) d->MyTab_Open_User = o->MT_MngOpen;
    if (d->MyTabFileOpenClient == 1) d->MyTab_Open_Client = o->MT_MngOpen;
  }
  // A shared arrangement is opened for users and clients whatever the file flags say, but only the
  // administrator's switch receives the edit right. With open 1, share 1 and edit 2, an ordinary
  // user ends up with open 1 and edit 0, which IsMyTabEditAllowed refuses.
  if (o->MT_MngShare) {
    d->MyTab_Open_User = o->MT_MngOpen;
    d->MyTab_Open_Client = o->MT_MngOpen;
    d->MyTab_Edit = o->MT_MngEdit;
    d->MyTab_Edit_User = 0;
    d->MyTab_Edit_Client = 0;
  } else {
    d->MyTab_Edit = d->MyTab_Edit_User = d->MyTab_Edit_Client = o->MT_MngEdit;
  }
}

// Has two separate jobs. With load 0 it returns the shared arrangement, if sharing is on. With
// another value it merges the flags and restores the guide setting, and then returns nothing, so
// an empty result does not signal a failure.
std::optional<std::vector<uint8_t>> LoadMyTabManagement(LPCPROPSHEETPAGEW sheet, int load) {
  DevOption* o = GetSheetDevOption(sheet);
  if (!o || o->MT_MngOpen != 1) return std::nullopt;
  if (load == 0) {
    if (o->MT_MngShare) return ReadSharedMyTabArrangement(GetSheetPrinterHandle(sheet));
    return std::nullopt;
  }
  MergeMyTabManagement(LibraryDeviceDescription(), o);
  if (!o->MT_MngShare) {
    // The stored number is the inverse of the guide flag. A missing value leaves info at 0 and so
    // turns the guide on, while a stored 1 turns it off.
    int32_t info = 0;
    ReadMyTabInfo(sheet, &info);
    o->MT_MngGuide = info == 0 ? 1 : 0;
  }
  return std::nullopt;
}

// With save 1 the flags are merged, and an unshared printer stores only the guide state for the
// user. In the shared case both modes go on to publish an arrangement through the printer data.
void SaveMyTabManagement(LPCPROPSHEETPAGEW sheet, int save) {
  DevOption* o = GetSheetDevOption(sheet);
  if (!o || o->MT_MngOpen != 1) return;
  HANDLE printer = GetSheetPrinterHandle(sheet);
  if (save == 1) {
    MergeMyTabManagement(LibraryDeviceDescription(), o);
    if (!o->MT_MngShare) {
      const int32_t info = o->MT_MngGuide == 0 ? 1 : 0;
      WriteMyTabUserValue(printer, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&info), 4),
                          kMyTabValueInfo);
      return;
    }
  }
  if (!o->MT_MngShare) return;
  std::vector<uint8_t> bytes;
  // What is published is the user's stored arrangement, not the sheet's buffer, with the file
  // default as a substitute. The bytes are parsed and rebuilt so that only a normalised
  // arrangement reaches the other users. With neither source the shared copy is left as it is.
  if (auto user = ReadMyTabUserValue(printer, kMyTabValueData))
    bytes = ArrangementToBytes(ArrangementFromBytes(*user));
  else if (auto def = DefaultBesideLibrary())
    bytes = ArrangementToBytes(*def);
  else
    return;
  WriteSharedMyTabArrangement(printer, bytes);
}

// The three bytes are the open switch, the edit switch and the audience: 0 for an administrator, 1
// for a user, 2 for a client. They are fetched once per record, so later changes to the
// description do not reach a sheet that already has them.
int LoadMyTabEditSwitches(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  MyTabState* state = ui ? ui->pMyTabState : nullptr;
  if (!state) return 0;
  if (state->pEditSwitches) return 1;
  auto* sw = new (std::nothrow) uint8_t[3]();
  if (!sw) return 1;
  const DeviceDescription* d = LibraryDeviceDescription();
  HANDLE printer = GetSheetPrinterHandle(sheet);
  WCHAR name[260] = {};
  const bool havePrinter = !NoPrinter(printer);
  // The connection test comes first, so a connected printer gets the client switches even when the
  // user may administer it. CanAdministerSharedMyTab is the exception that can still allow editing
  // there.
  if (havePrinter && IsPrinterConnection(printer)) {
    sw[0] = d ? d->MyTab_Open_Client : 0, sw[1] = d ? d->MyTab_Edit_Client : 0, sw[2] = 2;
  } else if (havePrinter && GetPrinterName(printer, name, 260) && CanAdministerPrinter(name)) {
    sw[0] = d ? d->MyTab_Open : 0, sw[1] = d ? d->MyTab_Edit : 0, sw[2] = 0;
  } else {
    sw[0] = d ? d->MyTab_Open_User : 0, sw[1] = d ? d->MyTab_Edit_User : 0, sw[2] = 1;
  }
  state->pEditSwitches = sw;
  return 1;
}

// Covers an administrator working through a printer connection, whose client edit switch is 0
// under sharing. Management, sharing and the edit flag must all be on, and the user must be able
// to administer the printer; for a printer that is not a connection the answer is 0 and the
// ordinary switches decide.
int CanAdministerSharedMyTab(LPCPROPSHEETPAGEW sheet) {
  const DeviceDescription* d = LibraryDeviceDescription();
  const DevOption* o = GetSheetDevOption(sheet);
  if (!d || !o || d->MyTab_Management != 1 || !o->MT_MngShare || !o->MT_MngEdit) return 0;
  HANDLE printer = GetSheetPrinterHandle(sheet);
  if (NoPrinter(printer)) return 0;
  WCHAR name[260] = {};
  if (!GetPrinterName(printer, name, 260) || !CanAdministerPrinter(name)) return 0;
  return IsPrinterConnection(printer) ? 1 : 0;
}

int IsMyTabEditAllowed(LPCPROPSHEETPAGEW sheet) {
  if (CanAdministerSharedMyTab(sheet)) return 1;
  const SheetUiState* ui = GetSheetUiState(sheet);
  const MyTabState* state = ui ? ui->pMyTabState : nullptr;
  if (!state || !state->pEditSwitches) return 1;
  // The edit switch has to match the level of the open switch: open 1 accepts edit 1 or 2, open 2
  // accepts only edit 2, and open 0 refuses whatever the edit switch holds. So open 1 with edit 1
  // allows editing, while open 2 with edit 1 does not.
  const uint8_t open = state->pEditSwitches[0], edit = state->pEditSwitches[1];
  if (open == 1) return edit == 1 || edit == 2;
  if (open == 2) return edit == 2;
  return open > 2 ? 1 : 0;
}

// ---- Settings documents ----

namespace {
const WCHAR kMngSection[] = WSTR("MyTab_Management");
const WCHAR kArrSection[] = WSTR("MyTab_Arrangement");

// Keys are numbered with at least two digits: column left and n 3 give MyTab_Left03. Widening char
// by char is enough because the text is plain ASCII.
WString ColumnKey(bool left, int n) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), left ? "MyTab_Left%.2d" : "MyTab_Right%.2d", n);
  return WString(buf, buf + std::strlen(buf));
}
// The pointer is valid only while the string lives. Passing a temporary from ColumnKey works
// because it lasts until the end of the whole call expression; keeping the pointer beyond that
// would leave it dangling.
LPCWSTR W(const WString& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }
}  // namespace

int ExportMyTabSettings(HANDLE printer, LPCWSTR printerName, LPCWSTR fileName, const DevOption* o) {
  if (!printerName || !fileName || !o) return 0;
  const DeviceDescription* d = LibraryDeviceDescription();
  // A model without My Tab management has nothing to export, which counts as success and leaves
  // the file untouched.
  if (!d || d->MyTab_Management == 0) return 1;
  // An existing file is read and extended, so the sections written by other exports are kept; a
  // new document is made only when it cannot be read.
  SettingsDocument* doc = ReadSettingsFile(fileName);
  if (!doc) doc = CreateSettingsDocument();
  if (!doc) return 0;
  SetSettingsNumber(doc, kMngSection, WSTR("Type"), 2);
  SetSettingsNumber(doc, kMngSection, WSTR("MT_MngOpen"), o->MT_MngOpen);
  SetSettingsNumber(doc, kMngSection, WSTR("MT_MngShare"), o->MT_MngShare);
  SetSettingsNumber(doc, kMngSection, WSTR("MT_MngEdit"), o->MT_MngEdit);
  SetSettingsNumber(doc, kMngSection, WSTR("MT_MngGuide"), o->MT_MngGuide);
  // Writing over the old section would not be enough: if it had five left keys and the new
  // arrangement has three, keys 04 and 05 would remain and be imported again.
  DeleteSettingsSection(doc, kArrSection);
  std::optional<std::vector<uint8_t>> stored =
      o->MT_MngShare ? ReadSharedMyTabArrangement(printer) : ReadMyTabUserValue(printer, kMyTabValueData);
  SetSettingsNumber(doc, kArrSection, WSTR("Is_MyTab_Arrangement"), stored ? 1 : 0);
  if (stored) {
    const std::vector<int32_t> a = ArrangementFromBytes(*stored);
    bool left = true;
    int n = 0;
    // Numbering starts at 1 in each column. The values 1031, 1035, -1, 1230, 0 become
    // MyTab_Left01=1031, MyTab_Left02=1035 and MyTab_Right01=1230.
    for (int32_t v : a) {
      if (v == 0) break;
      if (v == -1) {
        left = false;
        n = 0;
        continue;
      }
      SetSettingsNumber(doc, kArrSection, W(ColumnKey(left, ++n)), v);
    }
  }
  const BOOL written = WriteSettingsFile(doc, fileName);
  FreeSettingsDocument(doc);
  return written ? 1 : 0;
}

int ImportMyTabSettings(HANDLE printer, LPCWSTR printerName, LPCWSTR fileName, DevOption* o) {
  if (!printerName || !fileName || !o) return 0;
  const DeviceDescription* d = LibraryDeviceDescription();
  if (!d || d->MyTab_Management == 0) return 1;
  SettingsDocument* doc = ReadSettingsFile(fileName);
  if (!doc) return 0;
  auto given = [&](LPCWSTR section, LPCWSTR key) { return FindSettingsValue(doc, section, key) != nullptr; };
  // A missing key and a value that cannot be read as a number both give 0, which the column loop
  // below takes as the end of a column.
  auto number = [&](LPCWSTR section, LPCWSTR key) {
    int32_t v = 0;
    if (!given(section, key) || !GetSettingsNumber(doc, section, key, &v)) v = 0;
    return v;
  };
  // As with every other section of an import, a key the file leaves out keeps the printer's value.
  auto keep = [&](LPCWSTR key, uint8_t& field) {
    if (given(kMngSection, key)) field = static_cast<uint8_t>(number(kMngSection, key));
  };
  keep(WSTR("MT_MngOpen"), o->MT_MngOpen);
  // Sharing has to be imported before the arrangement, because the flag just read decides whether
  // the list goes to the shared store or to the user's.
  keep(WSTR("MT_MngShare"), o->MT_MngShare);
  keep(WSTR("MT_MngEdit"), o->MT_MngEdit);
  if (given(kMngSection, WSTR("MT_MngGuide"))) {
    o->MT_MngGuide = static_cast<uint8_t>(number(kMngSection, WSTR("MT_MngGuide")));
    // The guide state is also kept per user as an inverse number, the form LoadMyTabManagement
    // reads back, so the flag in the record alone would not be enough.
    const int32_t info = o->MT_MngGuide == 0 ? 1 : 0;
    WriteMyTabUserValue(printer, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&info), 4), kMyTabValueInfo);
  }
  if (number(kArrSection, WSTR("Is_MyTab_Arrangement")) != 0) {
    std::vector<int32_t> list;
    // Left must be read before right, since the -1 added after the first pass is the column break.
    // Keys are read from 01 up to the first gap: with 01 and 03 present, only 01 is taken.
    for (bool left : {true, false}) {
      for (int n = 1; n <= kMyTabMaxColumnKeys; ++n) {
        const int32_t v = number(kArrSection, W(ColumnKey(left, n)));
        if (v == 0) break;
        list.push_back(v);
      }
      list.push_back(left ? -1 : 0);
    }
    const std::vector<uint8_t> bytes = ArrangementToBytes(NormalizeMyTabArrangement(list));
    if (o->MT_MngShare)
      WriteSharedMyTabArrangement(printer, bytes);
    else
      WriteMyTabUserValue(printer, bytes, kMyTabValueData);
  }
  FreeSettingsDocument(doc);
  return 1;
}
