// The feature table: built from the control table once per process, searched by every page and check.
#include "feature_table.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>

#include "color_detail_tables.h"
#include "desc_lists.h"
#include "device_description.h"
#include "device_library_binding.h"
#include "feature_field_map.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "static_option_tables.h"
#include "vdf_file.h"

ProcessFeatureTable FeatureTable;

namespace {
// Changes counted from zero (the epoch is one more, never 0): zeroed data, where an initial 1 would put the counter
// in the library's initialised data and its first change would copy that page.
std::atomic<uint64_t> g_keywordChanges{0};
void KeywordsChanged() { g_keywordChanges.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

uint64_t FeatureKeywordsEpoch() { return g_keywordChanges.load(std::memory_order_relaxed) + 1; }
namespace {

SpecialFeatureRowIndexes g_specialRows{};
int32_t g_paperSizeTwice = 0;
int32_t g_bindingEdgeRow = 0;

SpecialFeatureRowIndexes g_specialPresent{};  // 1 in each member whose feature the table holds
bool g_bindingEdgeRowFound = false;           // g_bindingEdgeRow was looked up
bool g_bindingEdgeRowExists = false;          // ... and the table has a row of control 1046
// The keyword selected last for the binding-edge feature (one of the three canonical texts), null while none
// was: a table built from the control table gives its binding-edge row this keyword instead of the row's own.
// Kept here, not written into the control table, so that selecting it writes no page of that table.
std::atomic<const char*> g_bindingEdgeKeyword{nullptr};

struct SpecialFeature {
  const char* keyword;
  size_t length;
  int32_t SpecialFeatureRowIndexes::*slot;
};
#define SPECIAL(keyword, slot) \
  { keyword, sizeof(keyword) - 1, &SpecialFeatureRowIndexes::slot }
constexpr SpecialFeature kSpecialFeatures[] = {
    SPECIAL("Staple_op", nStapleOpRow),
    SPECIAL("HolePunch_op", nHolePunchOpRow),
    SPECIAL("PaperSize", nPaperSizeRow),
    SPECIAL("UserPaper_Width", nUserPaperWidthRow),
    SPECIAL("UserPaper_Length", nUserPaperLengthRow),
    SPECIAL("OutPaperSize", nOutPaperSizeRow),
    SPECIAL("OutUserPaper_Width", nOutUserPaperWidthRow),
    SPECIAL("OutUserPaper_Length", nOutUserPaperLengthRow),
    SPECIAL("ColAdj_Smoothing", nColAdjSmoothingRow),
    SPECIAL("HeaderFooter", nHeaderFooterRow),
    SPECIAL("Resolution", nResolutionRow),
};
#undef SPECIAL
// Bit n set when a special feature's keyword has n characters.
constexpr uint64_t kSpecialFeatureLengths = [] {
  uint64_t lengths = 0;
  for (const SpecialFeature& s : kSpecialFeatures) lengths |= uint64_t{1} << s.length;
  return lengths;
}();

const char kBindingEdgePortrait[] = "BindingEdge_PRN_Portrait";
const char kBindingEdgeLandscape[] = "BindingEdge_PRN_Landscape";
const char kBindingEdgeMfp[] = "BindingEdge_MFP";

WCHAR AsciiLower(WCHAR c) { return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + ('a' - 'A')) : c; }

// A control row's feature keyword and its length: names of another length are told apart before any
// comparison (a table build compares each row with some fifty names).
struct RowFeature {
  explicit RowFeature(const ControlRow& row) : text(row.szFeature), length(std::strlen(row.szFeature)) {}
  template <size_t N>
  bool Is(const char (&keyword)[N]) const {
    return length == N - 1 && VdfNameEquals(text, keyword);
  }
  bool Is(const char* keyword, size_t keywordLength) const {
    return length == keywordLength && VdfNameEquals(text, keyword);
  }
  const char* text;
  size_t length;
};

bool IsDeviceOptionKeyword(const RowFeature& f) { return f.Is("OptionSetting"); }
bool IsDeviceOptionKeyword(const ControlRow& row) { return IsDeviceOptionKeyword(RowFeature(row)); }

// Leaves out the numbering rows of devices without the separate numbering dialog, and the two numbering
// rows that never show.
bool IsLeftOut(const RowFeature& f, const DeviceDescription* desc) {
  if (f.Is("NME_Color") || f.Is("NME_Density")) return true;
  bool numberDialog = desc && desc->HeaderFooterNumberNum;
  return !numberDialog && (f.Is("NME_Type") || f.Is("NME_PagetoPrint") || f.Is("NME_StartNumber"));
}

// The features that take a list of the device description, and where the description keeps it.
struct DescriptionListName {
  char keyword[18];  // held in the row: the table needs no relocation at load and stays read-only data
  size_t length;
  size_t offset;  // of the list's pointer in the description
};
#define DESC_LIST(keyword, field) \
  { keyword, sizeof(keyword) - 1, offsetof(DeviceDescription, field) }
constexpr DescriptionListName kDescriptionLists[] = {
    DESC_LIST("PaperSize", PaperSizeList),
    DESC_LIST("OutPaperSize", OutPaperSizeList),
    DESC_LIST("InTray", InTrayList),
    DESC_LIST("FCoverTray", FCoverTrayList),
    DESC_LIST("BCoverTray", BCoverTrayList),
    DESC_LIST("SeparatePageTray", SeparatePageTrayList),
    DESC_LIST("OHPIntTray", OHPIntTrayList),
    DESC_LIST("PIFrontCover_op", PIFrontCoverList),
    DESC_LIST("PIBackCover_op", PIBackCoverList),
    DESC_LIST("MediaType", MediaTypeList),
    DESC_LIST("Resolution", ResolutionList),
    DESC_LIST("Combination_op", CombinationList),
    DESC_LIST("Staple_op", StapleList),
    DESC_LIST("HolePunch_op", HolePunchList),
    DESC_LIST("Folding_op", FoldingList),
    DESC_LIST("OutputTray", OutputTrayList),
    DESC_LIST("OutputOrder", OutputOrderList),
    DESC_LIST("Collate", CollateList),
    DESC_LIST("OHP_Interleave_op", OHPInterleaveList),
    DESC_LIST("PaperArrangement", PaperArrangementList),
    DESC_LIST("JobRetention", JobRetentionList),
    // The per-tray media types share the MediaType list.
    DESC_LIST("MediaType_Tray1", MediaTypeList),
    DESC_LIST("MediaType_Tray2", MediaTypeList),
    DESC_LIST("MediaType_Tray3", MediaTypeList),
    DESC_LIST("MediaType_Tray4", MediaTypeList),
    DESC_LIST("MediaType_LCT", MediaTypeList),
    DESC_LIST("MediaType_Manual", MediaTypeList),
};
#undef DESC_LIST

// The entries of kDescriptionLists by keyword length: those of length n are kByLength[n], ... kByLength[n + 1]
// - 1 of kDescriptionListsByLength (a table build asks for every control row, most of which take none).
constexpr size_t kLongestListKeyword = 32;
constexpr auto kDescriptionListsByLength = [] {
  std::array<uint8_t, std::size(kDescriptionLists)> order{};
  size_t k = 0;
  for (size_t n = 0; n <= kLongestListKeyword; ++n)
    for (size_t i = 0; i < std::size(kDescriptionLists); ++i)
      if (kDescriptionLists[i].length == n) order[k++] = static_cast<uint8_t>(i);
  if (k != std::size(kDescriptionLists)) throw "a keyword longer than a control row's feature";
  return order;
}();
constexpr auto kByLength = [] {
  std::array<uint8_t, kLongestListKeyword + 2> start{};
  size_t k = 0;
  for (size_t n = 0; n <= kLongestListKeyword + 1; ++n) {
    start[n] = static_cast<uint8_t>(k);
    while (k < std::size(kDescriptionLists) && kDescriptionLists[kDescriptionListsByLength[k]].length == n) ++k;
  }
  return start;
}();

// The device description's own list for the features that take it; null for the others.
void* DescriptionList(const DeviceDescription* desc, const RowFeature& f) {
  if (!desc) return nullptr;
  if (f.length > kLongestListKeyword) return reinterpret_cast<void*>(-1);
  for (size_t k = kByLength[f.length]; k < kByLength[f.length + 1]; ++k)
    if (const DescriptionListName& l = kDescriptionLists[kDescriptionListsByLength[k]]; f.Is(l.keyword, l.length)) {
      void* list = nullptr;
      std::memcpy(&list, reinterpret_cast<const char*>(desc) + l.offset, sizeof(list));
      return list;
    }
  return reinterpret_cast<void*>(-1);  // not one of them
}

bool OfferPaperSizeTwice(const DeviceDescription* desc) {
  if (!desc || !desc->OutPaperSizeList) return false;
  for (const OutPaperSizeItem* row = desc->OutPaperSizeList; row->szKeyword[0]; ++row)
    if (VdfNameEquals(row->szKeyword, "PaperSizeTwice")) return true;
  return false;
}

// The option list of a feature row made from a control row.
void* OptionListFor(const ControlRow& row, const RowFeature& f, const DeviceDescription* desc) {
  if (row.bFromDeviceLib) {
    auto itemTable = DeviceLibrary().DDProc_FeatureNameItemTable;
    if (!itemTable) return nullptr;
    WCHAR feature[32];
    CopyKeywordToField(feature, row.szFeature, sizeof(row.szFeature));
    return itemTable(feature);
  }
  void* list = DescriptionList(desc, f);
  if (list != reinterpret_cast<void*>(-1)) return list;
  // The colour detail features list the rows their combos show, so rules name those options and the
  // combos draw the rules' marks.
  if (void* own = FindColorAdjustOptionList(row.szFeature)) return own;
  return FindStaticOptionTable(row.szFeature);
}

void CopyIds(int32_t (&to)[kControlIdSlots], const int32_t (&from)[kControlIdSlots]) {
  std::memcpy(to, from, sizeof(to));
}

void FillFromControlRow(FeatureRow& f, const ControlRow& c) {
  f.nControlId = c.nControlId;
  CopyIds(f.nRelatedId, c.nRelatedId);
  CopyIds(f.nPageId, c.nPageId);
  f.nControlKind = c.nControlKind;
  f.bFromDeviceLib = c.bFromDeviceLib;
  f.nNoteMarkId = GetNoteMarkIdForRow(&c);
  f.nForcedValue = -1;
}

// The row of control 1046, looked up once per table.
int BindingEdgeRow(const FeatureRow* table) {
  if (!g_bindingEdgeRowFound && table) {
    g_bindingEdgeRowFound = true;
    int row = FindFeatureRowByControl(table, kBindingEdgeControlId);
    g_bindingEdgeRowExists = row >= 0;
    g_bindingEdgeRow = row >= 0 ? row : 0;
  }
  return g_bindingEdgeRowExists ? g_bindingEdgeRow : -1;
}

// The first control row of control 1046 (the table's rows never move), null when there is none.
const ControlRow* BindingEdgeControlRow() {
  static const ControlRow* const row = [] {
    for (const ControlRow* c = ControlTable; c->szFeature[0]; ++c)
      if (c->nControlId == kBindingEdgeControlId) return c;
    return static_cast<const ControlRow*>(nullptr);
  }();
  return row;
}

void* BindingEdgeList(const char* keyword) {
  DescLists& lists = GetDescLists();
  // One of the canonical texts themselves is known by its address.
  const bool canonical =
      keyword == kBindingEdgePortrait || keyword == kBindingEdgeLandscape || keyword == kBindingEdgeMfp;
  if (canonical ? keyword == kBindingEdgePortrait : VdfNameEquals(keyword, kBindingEdgePortrait))
    return lists.bindingEdgePortrait;
  if (canonical ? keyword == kBindingEdgeLandscape : VdfNameEquals(keyword, kBindingEdgeLandscape))
    return lists.bindingEdgeLandscape;
  const DeviceDescription* desc = LibraryDeviceDescription();
  return desc ? desc->BindingEdgeList : nullptr;
}

bool IsFourEdgeDevice() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return desc && desc->BindingEdge;
}

bool ShowsOnPage(const FeatureRow& row, int32_t pageId) {
  if (pageId == 0) return true;
  for (int32_t id : row.nPageId) {
    if (id == 0) break;
    if (id == pageId) return true;
  }
  return false;
}

}  // namespace

void CopyKeywordToField(WCHAR (&field)[32], const char* keyword, size_t keywordMax) {
  field[0] = 0;
  if (!keyword) return;
  size_t n = 0;
  const size_t most = keywordMax < 31 ? keywordMax : 31;
  // ASCII is the same in every ANSI code page: copied as it is read.
  for (; n < most && keyword[n] && static_cast<unsigned char>(keyword[n]) < 0x80; ++n)
    field[n] = static_cast<WCHAR>(keyword[n]);
  if (n == most || !keyword[n]) {
    field[n] = 0;
    return;
  }
  while (n < most && keyword[n]) ++n;
  field[0] = 0;  // as before the copy: a text no length of which converts leaves the field empty
  // A cut in the middle of a double-byte character converts nothing: give up the last byte and retry.
  for (int len = static_cast<int>(n); len > 0; --len) {
    int written = MultiByteToWideChar(CP_ACP, 0, keyword, len, field, 31);
    if (written > 0) {
      field[written] = 0;
      return;
    }
  }
}

bool FeatureKeywordEquals(const WCHAR* field, const char* keyword) {
  if (!field || !keyword) return false;
  for (int i = 0; i < 32; ++i) {
    WCHAR a = AsciiLower(field[i]);
    WCHAR b = AsciiLower(static_cast<unsigned char>(keyword[i]));
    if (a != b) return false;
    if (a == 0) return true;
  }
  // 32 equal units without an end: a keyword longer than the field never equals it.
  return false;
}

bool FeatureKeywordEqualsW(const WCHAR* field, const WCHAR* keyword) {
  if (!field || !keyword) return false;
  for (int i = 0; i < 32; ++i) {
    WCHAR a = AsciiLower(field[i]);
    WCHAR b = AsciiLower(keyword[i]);
    if (a != b) return false;
    if (a == 0) return true;
  }
  return false;
}

int HasSpecialFeatureRow(int32_t SpecialFeatureRowIndexes::*which) {
  FeatureTable.Get();
  return which && g_specialPresent.*which ? 1 : 0;
}

SpecialFeatureRowIndexes& SpecialFeatureRows() {
  FeatureTable.Get();
  return g_specialRows;
}

int32_t PaperSizeTwiceOffered() {
  FeatureTable.Get();
  return g_paperSizeTwice;
}

int32_t BindingEdgeRowIndex() {
  FeatureTable.Get();
  return g_bindingEdgeRow;
}

void ResetCachedFeatureRows() {
  g_specialRows = {};
  g_specialPresent = {};
  g_bindingEdgeRow = 0;
  g_bindingEdgeRowFound = false;
  g_bindingEdgeRowExists = false;
}

int32_t GetNoteMarkIdForRow(const ControlRow* row) {
  // A row without a mark has none whatever the device has (most rows: no name is compared for them).
  if (!row || !row->nNoteMarkId) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (desc) {
    const char* f = row->szFeature;
    auto is = [f](const char* k) { return VdfNameEquals(f, k); };
    // The description's switch first: a device that has the feature needs no comparison of names.
    if ((!desc->PaperOption1 && is("PaperOption1")) || (!desc->PaperOption2 && is("PaperOption2")) ||
        (!desc->OHP_Interleave && (is("OHP_Interleave") || is("OHP_Interleave_op") || is("OHPIntTray"))) ||
        (!desc->TonerSave && is("TonerSave")) || (!desc->ColorSeparation && is("ColorSeparation")))
      return 0;
  }
  return row->nNoteMarkId;
}

// Builds the table: a row per control row, one per installed device option in place of the
// OptionSetting row, the numbering rows left out where the device has no numbering dialog.
FeatureRow* BuildFeatureTable(const ControlRow* controlTable, const DeviceOptionItem* deviceOptions) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  int optionCount = 0;
  if (deviceOptions)
    while (deviceOptions[optionCount].szKeyword[0]) ++optionCount;

  size_t count = 0;
  if (controlTable)
    for (const ControlRow* c = controlTable; c->szFeature[0]; ++c) count += IsDeviceOptionKeyword(*c) ? optionCount : 1;

  KeywordsChanged();
  auto* table = static_cast<FeatureRow*>(LocalAlloc(LPTR, (count + 1) * sizeof(FeatureRow)));
  if (!table) return nullptr;

  // The control table's binding-edge row under the keyword selected for it.
  const char* selected = controlTable == ControlTable ? g_bindingEdgeKeyword.load(std::memory_order_acquire) : nullptr;
  const ControlRow* bindingEdge = selected ? BindingEdgeControlRow() : nullptr;
  ControlRow selectedRow{};
  if (bindingEdge) {
    selectedRow = *bindingEdge;
    std::memset(selectedRow.szFeature, 0, sizeof(selectedRow.szFeature));
    std::strcpy(selectedRow.szFeature, selected);
  }

  size_t n = 0;
  for (const ControlRow* row = controlTable; row && row->szFeature[0]; ++row) {
    const ControlRow* c = row == bindingEdge ? &selectedRow : row;
    const RowFeature feature(*c);
    if (IsDeviceOptionKeyword(feature)) {
      for (int i = 0; i < optionCount; ++i) {
        FeatureRow& f = table[n++];
        FillFromControlRow(f, *c);
        CopyKeywordToField(f.szFeature, deviceOptions[i].szKeyword, sizeof(deviceOptions[i].szKeyword));
        f.bDeviceOption = 1;
        f.pOptionList = deviceOptions[i].pValues;
      }
      continue;
    }
    if (IsLeftOut(feature, desc)) continue;
    FeatureRow& f = table[n];
    FillFromControlRow(f, *c);
    CopyKeywordToField(f.szFeature, c->szFeature, sizeof(c->szFeature));
    CopyKeywordToField(f.szOption, c->szOption, sizeof(c->szOption));
    f.pOptionList = OptionListFor(*c, feature, desc);
    if (feature.Is("PaperSize")) g_paperSizeTwice = OfferPaperSizeTwice(desc) ? 1 : 0;
    if (feature.length < 64 && (kSpecialFeatureLengths >> feature.length & 1))
      for (const SpecialFeature& s : kSpecialFeatures)
        if (feature.Is(s.keyword, s.length)) {
          g_specialRows.*s.slot = static_cast<int32_t>(n);
          g_specialPresent.*s.slot = 1;
        }
    ++n;
  }
  PlanFeatureFields(table, deviceOptions);
  return table;
}

namespace {

std::mutex g_tableLock;  // the process table's changes and its build at the first reader

// The binding-edge feature row of a table under one of the canonical keywords: that keyword's option list, and
// the keyword itself where the row carries another.
void SetBindingEdgeFeatureRow(FeatureRow* table, const char* canonical) {
  const int row = BindingEdgeRow(table);
  if (row < 0) return;  // without a binding-edge row nothing else changes (row 0 is another feature's)
  FeatureRow& f = table[row];
  f.pOptionList = BindingEdgeList(canonical);
  const size_t n = std::strlen(canonical);  // ASCII, shorter than the field: written unit by unit, then an end
  bool same = f.szFeature[n] == 0;
  for (size_t i = 0; i < n && same; ++i) same = f.szFeature[i] == static_cast<WCHAR>(canonical[i]);
  if (!same) {
    WCHAR before[32];
    std::memcpy(before, f.szFeature, sizeof(before));
    CopyKeywordToField(f.szFeature, canonical, sizeof(kBindingEdgeLandscape));
    if (std::memcmp(before, f.szFeature, sizeof(before)) != 0) KeywordsChanged();
  }
}

}  // namespace

ProcessFeatureTable& ProcessFeatureTable::operator=(FeatureRow* table) {
  Exchange(table);
  return *this;
}

FeatureRow* ProcessFeatureTable::Exchange(FeatureRow* table) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  FeatureRow* old = table_;
  table_ = table;
  waiting_.store(false, std::memory_order_release);
  return old;
}

void ProcessFeatureTable::BuildWaiting() const {
  std::lock_guard<std::mutex> lock(g_tableLock);
  if (!waiting_.load(std::memory_order_relaxed)) return;
  // What the attach would have built: the table, then the binding-edge row under the keyword selected since.
  FeatureRow* table = BuildFeatureTable(ControlTable, DeviceOptionList());
  if (table)
    if (const char* keyword = g_bindingEdgeKeyword.load(std::memory_order_acquire))
      SetBindingEdgeFeatureRow(table, keyword);
  table_ = table;
  waiting_.store(false, std::memory_order_release);
}

void FreeFeatureTable() {
  KeywordsChanged();
  if (FeatureRow* table = FeatureTable.Exchange(nullptr)) LocalFree(table);
  ResetCachedFeatureRows();
}

void ForgetBindingEdgeKeyword() { g_bindingEdgeKeyword.store(nullptr, std::memory_order_release); }

void BuildFeatureTableLater() {
  FreeFeatureTable();
  FeatureTable.SetWaiting();
}

int SetBindingEdgeRowKeyword(const char* keyword) {
  // Written in the canonical spelling, whatever the caller's letter case (every check passes one of the
  // canonical texts themselves).
  const char* canonical = nullptr;
  if (keyword == kBindingEdgePortrait || keyword == kBindingEdgeLandscape || keyword == kBindingEdgeMfp)
    canonical = keyword;
  else if (keyword)
    canonical = VdfNameEquals(keyword, kBindingEdgePortrait)    ? kBindingEdgePortrait
                : VdfNameEquals(keyword, kBindingEdgeLandscape) ? kBindingEdgeLandscape
                : VdfNameEquals(keyword, kBindingEdgeMfp)       ? kBindingEdgeMfp
                                                                : nullptr;
  if (!canonical) return 0;
  // Under the table's lock: a table being built at its first reader on another thread takes this keyword or is
  // built before it and switched here.
  std::lock_guard<std::mutex> lock(g_tableLock);
  g_bindingEdgeKeyword.store(canonical, std::memory_order_release);
  if (!FeatureTable.Waiting())
    if (FeatureRow* table = FeatureTable.Peek()) SetBindingEdgeFeatureRow(table, canonical);
  return 1;
}

int SelectBindingEdgeRow(const OEMDEV* oemdev) {
  if (!oemdev) return 0;
  if (IsFourEdgeDevice())
    SetBindingEdgeRowKeyword(IsPrintedSheetLandscape(oemdev) == 1 ? kBindingEdgeLandscape : kBindingEdgePortrait);
  else
    SetBindingEdgeRowKeyword(kBindingEdgeMfp);
  return 1;
}

int FindFeatureRowByControl(const FeatureRow* table, int32_t controlId) {
  if (!table) return -1;
  for (int i = 0; table[i].szFeature[0]; ++i)
    if (table[i].nControlId == controlId) return i;
  return -1;
}

WString FoldedFeatureKeyword(const WCHAR* field) {
  WString key;
  for (int i = 0; i < 32; ++i) {
    if (!field[i]) return key;
    key.push_back(AsciiLower(field[i]));
  }
  return WSTR("\n");
}

int FindFeatureRowByKeyword(const FeatureRow* table, const WCHAR* feature, const WCHAR* option) {
  if (!table || !table[0].szFeature[0] || !feature) return -1;
  for (int i = 0; table[i].szFeature[0]; ++i) {
    const FeatureRow& r = table[i];
    if (!FeatureKeywordEqualsW(r.szFeature, feature)) continue;
    if (!option || !option[0] || !r.szOption[0] || FeatureKeywordEqualsW(r.szOption, option)) return i;
  }
  // On four-edge devices the binding-edge row answers to every keyword it may carry.
  if (IsFourEdgeDevice()) {
    WCHAR portrait[32], landscape[32], ps[32];
    CopyKeywordToField(portrait, kBindingEdgePortrait, sizeof(kBindingEdgePortrait));
    CopyKeywordToField(landscape, kBindingEdgeLandscape, sizeof(kBindingEdgeLandscape));
    CopyKeywordToField(ps, "BindingEdge_PS", 15);
    if (FeatureKeywordEqualsW(portrait, feature) || FeatureKeywordEqualsW(landscape, feature) ||
        FeatureKeywordEqualsW(ps, feature))
      return BindingEdgeRow(table);
  }
  return -1;
}

int IsFeatureControlLocked(int32_t pageId, int32_t controlId, const FeatureRow* table) {
  if (!table) return 0;
  for (int i = 0; table[i].szFeature[0]; ++i)
    if (table[i].nControlId == controlId && ShowsOnPage(table[i], pageId)) return table[i].bLocked;
  return 0;
}

int EnableUnlessLocked(HWND dialog, int32_t pageId, int32_t controlId, const FeatureRow* table, BOOL enable) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!enable) {
    if (control) EnableWindow(control, FALSE);
    return 0;
  }
  int locked = IsFeatureControlLocked(pageId, controlId, table);
  // The control's own visible style: while a dialog is being set up the dialog itself is not shown yet, so
  // IsWindowVisible would answer false for every control.
  const bool shown = control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
  if (control) EnableWindow(control, !locked && shown);
  return locked ? 0 : 1;
}
