// Option lists and labels built from the description file.
#include "desc_lists.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <type_traits>
#include <vector>

#include "shared_utils.h"
#include "static_option_tables.h"

namespace {

// The built-in keyword tables' rows, for the tables the compiler makes below (the library's own definitions of
// them are in builder_tables.cpp).
namespace rows {
// The row file is expanded a second time with constexpr because constant evaluation has to see the
// initialisers. The extern tables declared in the header are defined in another source file, so
// they can't be read at compile time here.
#define BUILDER_TABLE constexpr
#include "builder_table_rows.inc"
#undef BUILDER_TABLE
}  // namespace rows

// ---- Rows ----

// Zeros an object, padding too: by the compiler for the tables it makes, else at run time.
template <typename T>
constexpr void Zero(T& object) {
  // memset can't run in constant evaluation, and assigning T{} need not clear padding at run time,
  // so each case has its own way. Arrays are cleared element by element at compile time because an
  // array can't be assigned.
  if (!std::is_constant_evaluated())
    std::memset(static_cast<void*>(&object), 0, sizeof(object));
  else if constexpr (std::is_array_v<T>)
    for (auto& element : object) Zero(element);
  else
    object = T{};
}

// A bounded copy the compiler can run: at most n - 1 units, then a terminator.
template <typename C, typename S>
constexpr void CopyUnits(C* dst, size_t n, const S* src) {
  // n must be at least 1, since the terminator is written even when nothing is copied. With n = 32
  // at most 31 units are copied and the terminator lands in dst[31] at the latest. Units after the
  // terminator are left alone, so callers start from a zeroed destination.
  size_t i = 0;
  for (; i + 1 < n && src[i]; ++i) dst[i] = static_cast<C>(src[i]);
  dst[i] = 0;
}

// A built-in row (what WriteRow writes for a keyword and name that fit), made where the compiler can make it.
template <typename Row>
constexpr void BuiltInRow(Row& row, const char* keyword, int32_t value, const WCHAR* name) {
  Zero(row);
  // The base row size is written whatever the type of Row is. BuiltInStampRows overwrites it
  // afterwards for its larger rows.
  row.nSize = kOptionItemSizeA;
  CopyUnits(row.szKeyword, sizeof(row.szKeyword), keyword);
  row.nValue = value;
  row.nIconId = kOptionIconId;
  if (name) CopyUnits(row.szDisplayName, 48, name);
}

// The run-time counterpart of BuiltInRow. It clears the row before it copies, so keyword and name
// must not point into that same row; LoadDestinationProfileNames works from a saved copy for this
// reason. A null name leaves the display name empty, and texts that are too long are cut.
template <typename Row>
void WriteRow(Row& row, const char* keyword, int32_t value, const WCHAR* name) {
  std::memset(&row, 0, sizeof(row));
  row.nSize = kOptionItemSizeA;
  StringCchCopyA(row.szKeyword, sizeof(row.szKeyword), keyword);
  row.nValue = value;
  row.nIconId = kOptionIconId;
  if (name) StringCchCopyW(row.szDisplayName, 48, name);
}

template <typename Row, size_t N>
constexpr void ClearList(Row (&list)[N]) {
  Zero(list);
}

// A readable built-in name: the keyword after its object prefix (Text_, Img_, Graph_); the keywords are ASCII.
constexpr void NameFromKeyword(const char* keyword, WCHAR (&name)[48]) {
  const char* p = keyword;
  for (const char* prefix : {"Text_", "Img_", "Graph_"}) {
    size_t n = 0;
    while (prefix[n] && keyword[n] == prefix[n]) ++n;
    // Reaching the end of the prefix means that all of it matched, and the name then starts behind
    // it: "Text_Halftone" would give "Halftone". The prefixes differ in their first letter, so at
    // most one can match, and a keyword with none of them is used whole.
    if (!prefix[n]) p = keyword + n;
  }
  CopyUnits(name, 48, p);
}

template <size_t N>
constexpr void BuiltInFromKeywords(OptionItem (&list)[N], const KeywordValue* keys) {
  ClearList(list);
  // Filling stops one row before the end of the array. The last row stays zero, and its empty
  // keyword is what tells a reader that the list has ended.
  for (size_t i = 0; keys[i].keyword && i + 1 < N; ++i) {
    WCHAR name[48] = {};
    NameFromKeyword(keys[i].keyword, name);
    BuiltInRow(list[i], keys[i].keyword, keys[i].value, name);
  }
}

constexpr const char* KeywordOf(const ColorKeywordRow& row, ColorObject object) {
  return object == ColorObject::kImage ? row.image : object == ColorObject::kGraphics ? row.graphics : row.text;
}

template <size_t N>
constexpr void BuiltInFromMap(OptionItem (&list)[N], const ColorKeywordRow* map, ColorObject object) {
  ClearList(list);
  size_t n = 0;
  for (; map->value != -1 && n + 1 < N; ++map) {
    const char* keyword = KeywordOf(*map, object);
    // A map row without a keyword for this object is left out, and n does not advance. Otherwise
    // the empty keyword would stand in the middle of the list and look like its end.
    if (!keyword[0]) continue;
    WCHAR name[48] = {};
    NameFromKeyword(keyword, name);
    BuiltInRow(list[n++], keyword, map->value, name);
  }
}

// ---- Records of an option section ----

struct OptionRecordView {
  // The offset lets a callback read a longer record that begins with this head, as
  // LoadBuiltinWatermarks does.
  DWORD offset;
  VdfOptionHead head;
  char keyword[128];  // cut to 127 characters
  WCHAR name[48];     // cut to 47 units; empty when the record has none
};

// Walks the records of an option section in index order; false when the section is missing.
bool ForEachOptionRecord(VdfFile* file, const char* section, const std::function<bool(const OptionRecordView&)>& fn) {
  VdfSection sec;
  if (!file || !OpenVdfSection(file, section, &sec)) return false;
  std::vector<DWORD> index;
  // An index that can't be read counts as a section without records: the result is still true, so
  // callers report the section as found.
  if (!ReadVdfSectionIndex(file, sec, &index)) return true;
  for (DWORD offset : index) {
    OptionRecordView r{};
    r.offset = offset;
    // An unreadable record is passed over without calling fn. Positions counted inside a callback
    // therefore number the readable records, not the slots of the index.
    if (!VdfRangeInFile(file, offset, sizeof(r.head)) || !ReadVdfRecord(file, offset, sizeof(r.head), &r.head))
      continue;
    ReadVdfStringTruncated(file, r.head.dwKeyword, r.keyword, sizeof(r.keyword));
    ReadVdfWideStringTruncated(file, r.head.dwDisplayName, r.name, 48);
    // A callback ends the walk by returning false. That does not change the result, which tells
    // only whether the section exists.
    if (!fn(r)) break;
  }
  return true;
}

// Keyword of a record cut to the 31 characters a row holds.
void RowKeyword(const char* keyword, char (&out)[32]) { StringCchCopyA(out, 32, keyword); }

// A fixed keyword list: records whose keyword the list holds, at most maxRows of them.
template <size_t N>
bool BuildFixedList(VdfFile* file, const char* section, const KeywordValue* keys, size_t maxRows, OptionItem (&list)[N],
                    bool clearAlways) {
  // With clearAlways the list is emptied even when the file or section is missing. Without it, a
  // missing section leaves the present rows, such as the built-in ones, in place.
  if (clearAlways) ClearList(list);
  if (!file || FindVdfSection(file, section) == 0) return false;
  ClearList(list);
  size_t n = 0;
  // The end row is kept free whatever the caller asks for, so passing SIZE_MAX means as many rows
  // as the array can take beside it.
  const size_t limit = std::min(maxRows, N - 1);
  ForEachOptionRecord(file, section, [&](const OptionRecordView& r) {
    if (n >= limit) return false;
    // The lookup uses the record's keyword of up to 127 characters, before it is cut to 31 for the
    // row. Cutting it first could make a long keyword miss its table entry.
    std::optional<int32_t> value = FindKeywordValue(keys, r.keyword);
    // An unknown keyword takes no row and does not count against the limit. If the section holds
    // A, X and B and the table knows A and B, the list becomes A, B.
    if (!value) return true;
    char keyword[32];
    RowKeyword(r.keyword, keyword);
    WriteRow(list[n++], keyword, *value, r.name);
    return true;
  });
  return true;
}

// Every record becomes a row, valued by the callback; at most N - 1 rows (the end row stays). The list is
// cleared when the section exists.
template <size_t N>
bool BuildValuedList(VdfFile* file, const char* section, OptionItem (&list)[N],
                     const std::function<int32_t(size_t position, const char* keyword)>& valueOf) {
  if (!file || FindVdfSection(file, section) == 0) return false;
  ClearList(list);
  size_t n = 0;
  ForEachOptionRecord(file, section, [&](const OptionRecordView& r) {
    // The check is made before writing, so that the last row stays zero. For an array of 4 rows,
    // the fourth record ends the walk with n at 3.
    if (n + 1 >= N) return false;
    char keyword[32];
    RowKeyword(r.keyword, keyword);
    // The callback gets the row's index and the uncut keyword. Unlike in BuildFixedList, a keyword
    // that no table knows still gets its row, with whatever value the callback falls back on.
    WriteRow(list[n], keyword, valueOf(n, r.keyword), r.name);
    ++n;
    return true;
  });
  return true;
}

// ---- Built-in content ----

constexpr const WCHAR* kNupStyleNames[] = {WSTR("Left to Right"),         WSTR("Right to Left"),
                                           WSTR("Top to Bottom"),         WSTR("Bottom to Top"),
                                           WSTR("Rows from Upper Left"),  WSTR("Columns from Upper Left"),
                                           WSTR("Rows from Upper Right"), WSTR("Columns from Upper Right")};
// Parallel to kNupStyleNames: one index links key, name and the row's value. FillLists also cuts
// the three order lists out by index (0 and 1, 2 and 3, 4 to 7), so moving an entry changes both
// the values and the lists.
constexpr const char* kNupStyleKeys[] = {"LeftToRight",    "RightToLeft",     "TopToBottom",     "BottomToTop",
                                         "UpperLeft_Rows", "UpperLeft_Colum", "UpperRight_Rows", "UpperRight_Colum"};

constexpr void Caption(CaptionRow& row, const char* key, const WCHAR* text) {
  CopyUnits(row.szKey, 32, key);
  CopyUnits(row.szText, 48, text);
}

constexpr void ResetLabels(DescLabels& l) {
  // This also clears the pOptions pointers and the version lines. After a reset,
  // ApplyPerPagePrintTypeLists and LoadVersionTabTexts have to run again to fill them.
  Zero(l);
  const struct {
    const char* key;
    const WCHAR* text;
  } columns[] = {{"PerPageListNum", WSTR("No.")},
                 {"PerPageListPrintType", WSTR("Print Type")},
                 {"PerPageListTabPaper", WSTR("Tab Paper")},
                 {"PerPageListPaperSrc", WSTR("Paper Source")},
                 {"PerPageListStaple", WSTR("Staple")},
                 {"PerPageListHolePunch", WSTR("Punch")},
                 {"PerPageListStapleEnd", WSTR("Staple End")},
                 {"PerPageListCaption", WSTR("Caption")},
                 {"PerPageListCapPos", WSTR("Caption Position")}};
  // ApplyDialogLabels finds a caption by an exact match of these keys. A key changed here would
  // keep its built-in text, because the description's text would no longer reach it.
  for (size_t i = 0; i < std::size(columns); ++i) Caption(l.perPageColumns[i], columns[i].key, columns[i].text);
  const struct {
    const char* key;
    const WCHAR* text;
    // Kinds 1, 2 and 3 tell ApplyPerPagePrintTypeLists which option list of the device description
    // belongs to the row. Rows of kind 0 get no list.
    int32_t kind;
  } types[] = {{"PerPageListPrintType", WSTR("Print Type"), 1},  {"PerPageListTabPaper", WSTR("Tab Paper"), 0},
               {"PerPageListPaperSrc", WSTR("Paper Source"), 2}, {"PerPageListStaple", WSTR("Staple"), 3},
               {"PerPageListStapleEnd", WSTR("Staple End"), 0},  {"PerPageListHolePunch", WSTR("Punch"), 0},
               {"PerPageListCaption", WSTR("Caption"), 0},       {"PPSListInsertPage", WSTR("Insert Page"), 0}};
  for (size_t i = 0; i < std::size(types); ++i) {
    CopyUnits(l.perPagePrintTypes[i].szKey, 32, types[i].key);
    CopyUnits(l.perPagePrintTypes[i].szName, 48, types[i].text);
    l.perPagePrintTypes[i].nKind = types[i].kind;
  }
  Caption(l.perPageView[0], "PPList_PrintTypeStart", WSTR("Start"));
  Caption(l.perPageView[1], "PPList_PrintTypeEnd", WSTR("End"));
  Caption(l.perPageView[2], "PPView_PrintType", WSTR("Print Type"));
  Caption(l.perPageView[3], "PPView_TabPosition", WSTR("Tab Position"));
  Caption(l.perPageView[4], "PPView_PageNumber", WSTR("Page Number"));
  Caption(l.tabPaperView[0], "TabPaperViewTopSpace", WSTR("Top Space"));
  CopyUnits(l.tabPositionNum, 48, WSTR("Tab Position"));
  Caption(l.ovlFormColumns[0], "OvlForm_FileNameList", WSTR("File Name"));
  Caption(l.ovlFormColumns[1], "OvlForm_FormNameList", WSTR("Overlay Name"));
  Caption(l.ovlFormColumns[2], "OvlForm_LocationList", WSTR("Location"));
  Caption(l.profileKinds[0], "Prof_RGBColor", WSTR("RGB Color"));
  Caption(l.profileKinds[1], "Prof_Simulation", WSTR("Simulation"));
  Caption(l.profileKinds[2], "Prof_Destination", WSTR("Destination"));
  Caption(l.profileColumns[0], "Prof_FileNameList", WSTR("File Name"));
  Caption(l.profileColumns[1], "Prof_ProfNameList", WSTR("Profile Name"));
  Caption(l.profileColumns[2], "Prof_LocationList", WSTR("Location"));
  CopyUnits(l.createOvlFormTitle, 48, WSTR("Create New Overlay Form File"));
  CopyUnits(l.importOvlFormTitle, 48, WSTR("Import Overlay Form File"));
  const struct {
    const char* key;
    const WCHAR* text;
  } info[] = {{"OvlInfo_FormName", WSTR("Overlay Name:")},   {"OvlInfo_FileName", WSTR("File Name:")},
              {"OvlInfo_Folder", WSTR("Folder:")},           {"OvlInfo_Paper", WSTR("Paper Size:")},
              {"OvlInfo_Orientation", WSTR("Orientation:")}, {"OvlInfo_Color", WSTR("Color:")},
              {"OvlInfo_Resolution", WSTR("Resolution:")},   {"OvlInfo_FirstPage", WSTR("FirstPage")},
              {"OvlInfo_OtherPages", WSTR("OtherPages")}};
  for (size_t i = 0; i < std::size(info); ++i) Caption(l.overlayInfo[i], info[i].key, info[i].text);
  CopyUnits(l.printerFontNotUse, 48, WSTR("<Not use>"));
  CopyUnits(l.versionLabel, 48, WSTR("Version"));
}

template <size_t N>
constexpr void BuiltInStampRows(OptionItem146 (&rows)[N], const StampKeywordRow* keys) {
  ClearList(rows);
  for (size_t i = 0; keys[i].keyword && i + 1 < N; ++i) {
    WCHAR name[48] = {};
    NameFromKeyword(keys[i].keyword, name);
    BuiltInRow(rows[i], keys[i].keyword, keys[i].value, name);
    // BuiltInRow stored the base size. Code that steps through a table by nSize, as
    // LoadOptionRecordNames does, needs the true size of this wider row.
    rows[i].nSize = sizeof(OptionItem146);
    rows[i].bDeviceSlot = keys[i].deviceSlot ? 1 : 0;
  }
}

// The built-in rows over zeroed lists.
constexpr void FillLists(DescLists& d) {
  // A new watermark until the description says otherwise: Arial, regular, 72 points, red, no frame,
  // transparent.
  WmkInfo& t = d.templateWatermark;
  CopyUnits(t.szFontName, 32, WSTR("Arial"));
  t.nStyle = 1;
  t.wSize = 72;
  // Red is the lowest byte of the value, as in a Windows COLORREF.
  t.crColor = 0x000000FF;
  t.wFrame = 1;
  t.bBkGrnd = 1;
  BuiltInFromKeywords(d.bindingEdgePortrait, rows::kBindingEdgePortraitList);
  BuiltInFromKeywords(d.bindingEdgeLandscape, rows::kBindingEdgeLandscapeList);
  BuiltInFromKeywords(d.pureBlack, rows::kPureBlackList);
  BuiltInFromKeywords(d.overlaySwitch, rows::kOverlaySwitchList);
  BuiltInFromKeywords(d.printWithBlack, rows::kPrintWithBlackList);
  BuiltInFromKeywords(d.blackOverPrint, rows::kBlackOverPrintList);
  BuiltInFromKeywords(d.simulationProf, rows::kSimulationProfileList);
  for (size_t i = 0; i < std::size(rows::kColorSettingMap); ++i) {
    WCHAR name[48] = {};
    NameFromKeyword(rows::kColorSettingMap[i].keyword, name);
    // The last element of colorSetting is kept as the end row, so map rows beyond that capacity
    // are dropped.
    if (i + 1 < std::size(d.colorSetting))
      BuiltInRow(d.colorSetting[i], rows::kColorSettingMap[i].keyword, rows::kColorSettingMap[i].value, name);
  }
  struct {
    ObjectColorLists* lists;
    ColorObject object;
    const KeywordValue* destination;
  } kinds[] = {{&d.text, ColorObject::kText, rows::kTextDestinationList},
               {&d.image, ColorObject::kImage, rows::kImageDestinationList},
               {&d.graphics, ColorObject::kGraphics, rows::kGraphicsDestinationList}};
  for (auto& k : kinds) {
    BuiltInFromMap(k.lists->profile, rows::kProfileKeywordMap, k.object);
    // The short list repeats the head of the full one, so it has to be copied after the profile
    // list is filled. LoadColorSection renews it in the same way.
    for (int i = 0; i < 2; ++i) k.lists->profileShort[i] = k.lists->profile[i];
    BuiltInFromMap(k.lists->colorMatch, rows::kColorMatchKeywordMap, k.object);
    BuiltInFromMap(k.lists->gray, rows::kGrayKeywordMap, k.object);
    BuiltInFromMap(k.lists->screen, rows::kScreenKeywordMap, k.object);
    BuiltInFromKeywords(k.lists->destination, k.destination);
  }
  // A row's value is its index in the key table, which makes "UpperLeft_Rows" 4.
  for (size_t i = 0; i < std::size(kNupStyleKeys); ++i)
    BuiltInRow(d.nupStyle[i], kNupStyleKeys[i], static_cast<int32_t>(i), kNupStyleNames[i]);
  for (int i = 0; i < 2; ++i) BuiltInRow(d.nupOrderLeftRight[i], kNupStyleKeys[i], i, kNupStyleNames[i]);
  for (int i = 0; i < 2; ++i) BuiltInRow(d.nupOrderTopBottom[i], kNupStyleKeys[2 + i], 2 + i, kNupStyleNames[2 + i]);
  // The values keep the numbering of the full style list and do not restart at 0: the first corner
  // row has value 4, exactly as the same style has in nupStyle.
  for (int i = 0; i < 4; ++i) BuiltInRow(d.nupOrderCorner[i], kNupStyleKeys[4 + i], 4 + i, kNupStyleNames[4 + i]);
  CopyUnits(d.watermarkNoneName, 48, WSTR("<None>"));
  CopyUnits(d.overlayNoneName, 48, WSTR("<None>"));
  BuiltInRow(d.copyProtectStrings.head, "CPE_CopyProtect", 0, nullptr);
  BuiltInStampRows(d.copyProtectStrings.rows, rows::kCopyProtectStringRows);
  BuiltInRow(d.copySecurityStrings.head, "CSE_StringOFF", 0, nullptr);
  BuiltInStampRows(d.copySecurityStrings.rows, rows::kCopySecurityStringRows);
  // The second copies are taken from finished rows. LoadCopyProtectEditLists renews them once the
  // description's names are in.
  for (int i = 0; i < kCopyProtectListRows; ++i) {
    d.copyProtectStrings2[i] = d.copyProtectStrings.rows[i];
    d.copySecurityStrings2[i] = d.copySecurityStrings.rows[i];
  }
}

static_assert(std::is_trivially_default_constructible_v<DescLists>);
struct Tables {
  DescLists lists;
  DescLabels labels;
};
constexpr Tables MakeBuiltInTables() {
  // FillLists writes just the rows that have content, so the zeroing here is what gives each list
  // its end row.
  Tables t{};
  FillLists(t.lists);
  ResetLabels(t.labels);
  return t;
}

// The lists and labels with their built-in rows, made by the compiler: they are the library's constant data, so
// loading the library runs nothing for them. The tables the library works on are a copy of them, which the
// description loader writes.
constexpr Tables kBuiltInTables = MakeBuiltInTables();

// The lists as FillLists leaves zeroed lists: a copy of the built-in ones, so that the rows the compiler read them
// from are not data of the library (tables of pointers its loader would write).
void ResetLists(DescLists& d) { std::memcpy(static_cast<void*>(&d), &kBuiltInTables.lists, sizeof(d)); }
// The initialiser is a constant, so the working tables hold their built-in rows before any code of
// the library runs. From then on, loaders and resets change this copy.
Tables g_tables = kBuiltInTables;
// Serves to tell the first TablesOnce call from later ones. It does not guard the tables'
// contents.
std::atomic<bool> g_tablesTaken{false};

// Destination lists loaded before the tables were taken. The device library's attach loads the three
// destination-profile lists (two rows each) and most processes read no list after it: the loaded rows wait here
// and go into the tables when they are taken.
struct PendingDestinations {
  // Guards made, set and rows. Once made is true, the waiting rows are no longer used and loaders
  // write to the tables directly, without this lock.
  std::mutex lock;
  bool made = false;  // the tables are taken, with these rows in them
  bool set[3] = {};   // by object: text, image, graphics
  OptionItem rows[3][2];
};
// Written as the device library attaches, and zero until then. Not constinit: its std::mutex is
// constant-initialised where the thread library allows it, and made as the library loads where it does not.
PendingDestinations g_pendingDestinations{};
PendingDestinations& Pending() { return g_pendingDestinations; }

// The destination list of an object (0 text, 1 image, 2 graphics) in tables t.
template <typename T>
constexpr auto& DestinationsOf(T& t, int object) {
  // The result is a reference to the whole array and not a pointer, so sizeof on it gives the size
  // of the list. The check of the row counts below depends on that.
  return object == 0   ? t.lists.text.destination
         : object == 1 ? t.lists.image.destination
                       : t.lists.graphics.destination;
}

// The built-in rows of the three destination lists, apart from the tables (~55 KB, which most processes never
// take): the device library's attach loads these lists without taking the tables.
struct BuiltInDestinations {
  OptionItem rows[3][2];
};
constexpr BuiltInDestinations MakeBuiltInDestinations() {
  BuiltInDestinations d{};
  for (int object = 0; object < 3; ++object)
    for (int i = 0; i < 2; ++i) d.rows[object][i] = DestinationsOf(kBuiltInTables, object)[i];
  return d;
}
constexpr BuiltInDestinations kBuiltInDestinations = MakeBuiltInDestinations();
// Ties the waiting rows to the tables' lists: both have to be two rows long, because TakeTables
// copies by the size of the waiting rows and a longer list would keep old rows at its end.
static_assert(sizeof(kBuiltInDestinations.rows[0]) == sizeof(DestinationsOf(kBuiltInTables, 0)));

Tables* TakeTables() {
  Tables* tables = &g_tables;
  PendingDestinations& pending = Pending();
  // LoadDestinationProfileNames holds this lock until it returns while it fills waiting rows, so
  // the tables can't be taken with a half-written list. The mutex is not recursive: code that
  // holds it must not call TablesOnce for the first time.
  std::lock_guard<std::mutex> hold(pending.lock);
  // An object without waiting rows keeps the destination rows that the tables already have.
  for (int object = 0; object < 3; ++object)
    if (pending.set[object])
      std::memcpy(DestinationsOf(*tables, object), pending.rows[object], sizeof(pending.rows[object]));
  pending.made = true;
  return tables;
}

// builtNow: set true for the first call (the tables hold their built-in rows still, as if built then).
Tables& TablesOnce(bool* builtNow = nullptr) {
  // A function-local static runs TakeTables once, and other threads that arrive meanwhile wait
  // until it has returned. The waiting rows are thus in place before anyone gets the tables.
  static Tables* const tables = TakeTables();
  bool now = false;
  // The plain load spares later calls a write to shared memory. If several threads find the flag
  // still false, the exchange hands the old value false to one of them, and that caller alone sees
  // builtNow as true.
  if (!g_tablesTaken.load(std::memory_order_acquire)) now = !g_tablesTaken.exchange(true, std::memory_order_acq_rel);
  if (builtNow) *builtNow = now;
  return *tables;
}

// The lists and object kind of one of the twelve colour sections. The name is held in the row and the keyword map
// follows from which, so that the table holds no pointer and needs no relocation at load.
struct ColorSection {
  // The longest name, "Graph_RGBColorMatch", has 19 characters and fills the array together with
  // its terminator. A longer name needs a larger array.
  char name[20];
  ColorObject object;
  int which;  // 0 profile, 1 colour matching, 2 grey, 3 screen
  const ColorKeywordRow* Map() const {
    return which == 0   ? kProfileKeywordMap
           : which == 1 ? kColorMatchKeywordMap
           : which == 2 ? kGrayKeywordMap
                        : kScreenKeywordMap;
  }
};
constexpr ColorSection kColorSections[] = {
    {"Text_RGBProf", ColorObject::kText, 0},      {"Text_RGBColorMatch", ColorObject::kText, 1},
    {"Text_RGBGray", ColorObject::kText, 2},      {"Text_Halftone", ColorObject::kText, 3},
    {"Img_RGBProf", ColorObject::kImage, 0},      {"Img_RGBColorMatch", ColorObject::kImage, 1},
    {"Img_RGBGray", ColorObject::kImage, 2},      {"Img_Halftone", ColorObject::kImage, 3},
    {"Graph_RGBProf", ColorObject::kGraphics, 0}, {"Graph_RGBColorMatch", ColorObject::kGraphics, 1},
    {"Graph_RGBGray", ColorObject::kGraphics, 2}, {"Graph_Halftone", ColorObject::kGraphics, 3},
};

ObjectColorLists& ListsOf(ColorObject object) {
  DescLists& d = TablesOnce().lists;
  return object == ColorObject::kText ? d.text : object == ColorObject::kImage ? d.image : d.graphics;
}

int LoadColorSection(VdfFile* file, const ColorSection& s) {
  ObjectColorLists& lists = ListsOf(s.object);
  // A keyword that is not in the map keeps its row and gets value 0.
  auto valueOf = [&](size_t, const char* keyword) {
    return FindColorKeywordValue(s.Map(), s.object, keyword).value_or(0);
  };
  bool found = false;
  switch (s.which) {
    case 0:
      found = BuildValuedList(file, s.name, lists.profile, valueOf);
      if (found) {
        ClearList(lists.profileShort);
        // The short list takes up to two rows and stops at the end row, so a section with a single
        // record gives a short list of one row.
        for (int i = 0; i < 2 && lists.profile[i].szKeyword[0]; ++i) lists.profileShort[i] = lists.profile[i];
      } else if (s.object == ColorObject::kGraphics) {
        // Without its section, the graphics object loses its profile rows. Text and image keep the
        // rows they had. The result is 0 in both cases.
        ClearList(lists.profile);
        ClearList(lists.profileShort);
      }
      break;
    case 1:
      found = BuildValuedList(file, s.name, lists.colorMatch, valueOf);
      break;
    case 2:
      found = BuildValuedList(file, s.name, lists.gray, valueOf);
      break;
    default:
      if (s.object == ColorObject::kGraphics) {
        found = BuildValuedList(file, s.name, lists.screen, valueOf);
      } else {
        // Text and image screens have room for 4 rows.
        OptionItem screen[4];
        // BuildValuedList takes its limit from the array type, so the four-row copy caps the list
        // at three rows and an end row. It is filled from the present rows first, because a
        // missing section leaves it untouched and the copy back must then change nothing.
        std::memcpy(screen, lists.screen, sizeof(screen));
        found = BuildValuedList(file, s.name, screen, valueOf);
        std::memcpy(lists.screen, screen, sizeof(screen));
      }
      break;
  }
  return found ? 1 : 0;
}

bool LabelTextUsable(const DlgDispStringRow& row) { return row.szText[0] != 0; }

// Sets the caption row whose key equals the keyword exactly.
template <size_t N>
void SetCaptionByKey(CaptionRow (&rows)[N], const char* keyword, const WCHAR* text) {
  // Unused caption rows have an empty key and are passed over, so an empty keyword can't write a
  // text into them.
  for (auto& row : rows)
    if (row.szKey[0] && std::strcmp(row.szKey, keyword) == 0) StringCchCopyW(row.szText, 48, text);
}

template <size_t N>
void SetTextIfKey(const char* keyword, const char* key, WCHAR (&dst)[N], const WCHAR* text) {
  if (std::strcmp(keyword, key) == 0) StringCchCopyW(dst, N, text);
}

}  // namespace

DescLists& GetDescLists() { return TablesOnce().lists; }

namespace {
// The function that takes the labels a loader left waiting, null when none wait.
std::atomic<void (*)()> g_takeWaitingLabels{nullptr};
}  // namespace

DescLabels& GetDescLabels() {
  // The acquire load pairs with the release store in SetDescLabelsWaiting, so take sees what its
  // loader wrote before registering it. The pointer is not cleared here: take runs on each call
  // until another value is stored, and it must use DescLabelsAsTheyStand, since GetDescLabels
  // would call it again.
  if (void (*take)() = g_takeWaitingLabels.load(std::memory_order_acquire)) take();
  return TablesOnce().labels;
}
DescLabels& DescLabelsAsTheyStand() { return TablesOnce().labels; }
void SetDescLabelsWaiting(void (*take)()) { g_takeWaitingLabels.store(take, std::memory_order_release); }

void ResetDescLists() {
  // Dropped first, so that labels waiting from an earlier description are not written over the
  // built-in ones by the next GetDescLabels.
  SetDescLabelsWaiting(nullptr);
  {
    // The flags have to be cleared before TablesOnce, which would otherwise move loaded rows into
    // the tables and make the early return below leave them there. The block ends the lock before
    // that call, because TakeTables locks the same mutex.
    PendingDestinations& pending = Pending();
    std::lock_guard<std::mutex> hold(pending.lock);
    std::fill(std::begin(pending.set), std::end(pending.set), false);
  }
  bool builtNow = false;
  Tables& tables = TablesOnce(&builtNow);
  // Tables built by this call hold the built-in rows already: clearing them again would touch every page of
  // the lists, most of which no built-in row reaches.
  if (builtNow) return;
  // The tables were in use before this call, so both parts are put back whole. Pointers that
  // callers hold into them stay valid, but the contents change under them.
  ResetLists(tables.lists);
  ResetLabels(tables.labels);
}

// ---- Section lists ----

void LoadBindingEdgeNames(VdfFile* file) {
  DescLists& d = GetDescLists();
  // Both edge lists are cleared in any case, so a description without one of these sections leaves
  // that list empty and not with its built-in rows.
  BuildFixedList(file, "BindingEdge_PRN_Portrait", kBindingEdgePortraitList, 4, d.bindingEdgePortrait, true);
  BuildFixedList(file, "BindingEdge_PRN_Landscape", kBindingEdgeLandscapeList, 4, d.bindingEdgeLandscape, true);
}

int LoadPureBlackNames(VdfFile* file) {
  return BuildFixedList(file, "ColAdj_PureBlack", kPureBlackList, 3, GetDescLists().pureBlack, false) ? 1 : 0;
}

int LoadDescList(VdfFile* file, const char* section) {
  if (!file || !section) return 0;
  DescLists& d = GetDescLists();
  auto is = [&](const char* name) { return VdfNameEquals(section, name); };
  // For lists that have no keyword table: the value is the row's position, so the first readable
  // record gets 0 and the second 1.
  auto byPosition = [](size_t position, const char*) { return static_cast<int32_t>(position); };
  if (is("BindingEdge_PRN_Portrait"))
    return BuildFixedList(file, section, kBindingEdgePortraitList, 4, d.bindingEdgePortrait, true);
  if (is("BindingEdge_PRN_Landscape"))
    return BuildFixedList(file, section, kBindingEdgeLandscapeList, 4, d.bindingEdgeLandscape, true);
  if (is("ColAdj_PureBlack")) return LoadPureBlackNames(file);
  // With false as the last argument, the built-in rows survive when the section is missing. This
  // holds for the fixed lists from here to SimulationProf.
  if (is("Overlay_Switch")) return BuildFixedList(file, section, kOverlaySwitchList, 4, d.overlaySwitch, false);
  if (is("PrintWithBlack_op")) return BuildFixedList(file, section, kPrintWithBlackList, 3, d.printWithBlack, false);
  if (is("BlackOverPrint_op")) return BuildFixedList(file, section, kBlackOverPrintList, 2, d.blackOverPrint, false);
  if (is("SimulationProf"))
    return BuildFixedList(file, section, kSimulationProfileList, SIZE_MAX, d.simulationProf, false);
  if (is("RGBProf")) return BuildValuedList(file, section, d.rgbProf, byPosition);
  if (is("DestinationProf")) return BuildValuedList(file, section, d.destinationProf, byPosition);
  if (is("Simu_CMYKGray")) return BuildValuedList(file, section, d.simuCmykGray, byPosition);
  if (is("ColorSetting"))
    return BuildValuedList(file, section, d.colorSetting,
                           [](size_t, const char* keyword) { return FindColorSettingValue(keyword).value_or(0); });
  for (const ColorSection& s : kColorSections)
    if (is(s.name)) return LoadColorSection(file, s);
  return 0;
}

int LoadDestinationProfileNames(VdfFile* file, int objectKind) {
  const char* section = nullptr;
  ColorObject object;
  switch (objectKind) {
    case kDestText:
      section = "Text_Destination", object = ColorObject::kText;
      break;
    case kDestImage:
      section = "Img_Destination", object = ColorObject::kImage;
      break;
    case kDestGraphics:
      section = "Graph_Destination", object = ColorObject::kGraphics;
      break;
    default:
      return 0;
  }
  // Checked before any list is touched, so a missing section leaves the rows as they were and
  // starts no waiting list.
  if (!file || FindVdfSection(file, section) == 0) return 0;
  // The list's rows now (the tables' when taken, else the waiting or built-in ones) give the section's rows their
  // keywords and values.
  const int index = object == ColorObject::kText ? 0 : object == ColorObject::kImage ? 1 : 2;
  PendingDestinations& pending = Pending();
  std::unique_lock<std::mutex> hold(pending.lock);
  // While the tables are not taken, the lock stays held to the end of the function, and the rows
  // are built in place here. Nothing on that path may take the tables, since TakeTables would wait
  // for the same lock.
  OptionItem* list = pending.rows[index];
  if (pending.made) {
    // The tables are in use, so the list in them is the one to change, and the lock over the
    // waiting rows is no longer needed.
    hold.unlock();
    list = ListsOf(object).destination;
  } else if (!pending.set[index]) {
    // The first load for an object starts from the built-in rows. A later one starts from what the
    // previous load left, so a keyword that was dropped then does not come back until
    // ResetDescLists clears the flag.
    std::memcpy(list, kBuiltInDestinations.rows[index], sizeof(pending.rows[index]));
    pending.set[index] = true;
  }
  OptionItem saved[2];
  // The list is rebuilt in place, so its old keywords, values and names have to be saved before it
  // is cleared.
  std::memcpy(saved, list, sizeof(saved));
  std::memset(static_cast<void*>(list), 0, sizeof(saved));
  size_t i = 0;
  ForEachOptionRecord(file, section, [&](const OptionRecordView& r) {
    if (i >= 2) return false;
    for (const OptionItem& s : saved) {
      if (!s.szKeyword[0] || !VdfNameEquals(s.szKeyword, r.keyword)) continue;
      // Keyword and value come from the saved row and the name from the record. A record without a
      // name keeps the name that the row had.
      WriteRow(list[i], s.szKeyword, s.nValue, r.name[0] ? r.name : s.szDisplayName);
      break;
    }
    // Counts records and not matches: a row stands at the position of its record, and a third
    // record ends the walk.
    ++i;
    return true;
  });
  return 1;
}

// ---- Staple and punch positions ----

const StaplePunchPosition kStaplePositions[6] = {
    {"OneStapleLeftTop", {0, 0, 0, 0, 1, 110, 4, 110, 0, 0, 0, 0}},
    {"OneStapleRightTop", {1, 111, 3, 111, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"TwoStaplesLeft", {0, 0, 0, 0, 1, 112, 6, 112, 1, 112, 7, 113}},
    {"TwoStaplesRight", {1, 113, 5, 114, 0, 0, 0, 0, 1, 113, 7, 113}},
    {"TwoStaplesTop", {1, 114, 5, 114, 1, 114, 6, 112, 0, 0, 0, 0}},
    {"TwoStaplesCenter", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// ApplyPositions compares these keywords with the device's punch list case-sensitively and copies
// the twelve numbers of a row unchanged, so both the spelling and the order of the numbers count.
const StaplePunchPosition kPunchPositions[9] = {
    {"TwoHolesLeft", {0, 0, 0, 0, 1, 112, 5, 121, 1, 112, 6, 124}},
    {"TwoHolesRight", {1, 113, 4, 118, 0, 0, 0, 0, 1, 113, 6, 124}},
    {"TwoHolesTop", {1, 114, 4, 118, 1, 114, 5, 121, 0, 0, 0, 0}},
    {"ThreeHolesLeft", {0, 0, 0, 0, 1, 112, 8, 122, 1, 112, 9, 125}},
    {"ThreeHolesRight", {1, 113, 7, 119, 0, 0, 0, 0, 1, 113, 9, 125}},
    {"ThreeHolesTop", {1, 114, 7, 119, 1, 114, 8, 122, 0, 0, 0, 0}},
    {"FourHolesLeft", {0, 0, 0, 0, 1, 112, 11, 123, 1, 112, 12, 126}},
    {"FourHolesRight", {1, 113, 10, 120, 0, 0, 0, 0, 1, 113, 12, 126}},
    {"FourHolesTop", {1, 114, 10, 120, 1, 114, 11, 123, 0, 0, 0, 0}},
};

namespace {

template <size_t N>
void ApplyPositions(const StaplePunchPosition (&table)[N], OptionItemE* list) {
  // The device list may be null and otherwise has to end with an empty keyword. The break leaves
  // the inner loop only: the first row with the keyword gets the position, and the search goes on
  // with the next table entry.
  for (const StaplePunchPosition& p : table)
    for (OptionItemE* row = list; row && row->szKeyword[0]; ++row)
      if (std::strncmp(row->szKeyword, p.keyword, sizeof(row->szKeyword)) == 0) {
        std::memcpy(row->nPosition, p.data, sizeof(p.data));
        break;
      }
}

}  // namespace

void ApplyStaplePunchPositions(DeviceDescription* desc) {
  // With any other BindingEdge value, the positions already in the lists stay as they are.
  if (!desc || desc->BindingEdge != 0) return;
  ApplyPositions(kStaplePositions, desc->StapleList);
  ApplyPositions(kPunchPositions, desc->HolePunchList);
}

// ---- N-up ----

int LoadNupNames(VdfFile* file) {
  NupOptionItem* table = NupOptionTable();
  return LoadOptionDispStrings(file, "Nup", table, static_cast<int>(sizeof(NupOptionItem)), kNupOptionRows);
}

int LoadNupStyleNames(VdfFile* file) {
  DescLists& d = GetDescLists();
  int found = LoadOptionDispStrings(file, "NupStyle", d.nupStyle);
  // The order lists repeat styles of nupStyle, so the loaded names are carried over by keyword.
  // For example, the name of "UpperLeft_Rows", built in as row 4 of nupStyle, goes to the first
  // row of nupOrderCorner. If the section is missing, this copies the present names again.
  for (const OptionItem& style : d.nupStyle) {
    if (!style.szKeyword[0]) break;
    for (OptionItem* list : {d.nupOrderLeftRight, d.nupOrderTopBottom, d.nupOrderCorner})
      for (OptionItem* row = list; row->szKeyword[0]; ++row)
        if (std::strcmp(row->szKeyword, style.szKeyword) == 0)
          std::memcpy(row->szDisplayName, style.szDisplayName, sizeof(row->szDisplayName));
  }
  return found;
}

// ---- Labels ----

void ApplyDialogLabels(const char* tableName, const DlgDispStringRow* table, size_t rowCount) {
  if (!tableName || !table) return;
  // GetDescLabels would first run a waiting take function, and would call it again without end if
  // that function were the one applying these labels.
  DescLabels& l = DescLabelsAsTheyStand();
  auto is = [&](const char* name) { return std::strcmp(tableName, name) == 0; };
  const bool textOnlyTable =
      is("Dlg_PerPageSetting") || is("Dlg_TabPaperSettings") || is("Dlg_ManageOvlForm") || is("Dlg_ManageProfile");
  for (size_t r = 0; r < rowCount; ++r) {
    const DlgDispStringRow& row = table[r];
    // A row ends the table only when both its id and its keyword are empty, so a row with id 0 and
    // a keyword is still read. rowCount bounds a table that has no such end row.
    if (row.nCtrlId[0] == 0 && row.szKeyword[0] == '\0') break;
    // An empty text is skipped so that it can't blank a label. In the four tables named above,
    // only rows with control id -1 are used as captions, and rows for other ids are passed over.
    if (!LabelTextUsable(row) || (textOnlyTable && row.nCtrlId[0] != -1)) continue;
    char keyword[33];
    // All 32 characters of the row may be in use, leaving no terminator. The extra byte gives the
    // string compares below an end in any case.
    std::memcpy(keyword, row.szKeyword, 32);
    keyword[32] = '\0';
    WCHAR text[48];
    std::memcpy(text, row.szText, sizeof(text));
    // The text is copied at its full 48 units, so the last one is overwritten to make sure that it
    // is terminated.
    text[47] = 0;
    if (is("Dlg_PerPageSetting")) {
      SetCaptionByKey(l.perPageColumns, keyword, text);
      // Columns and print types share keys such as "PerPageListStaple", so one table row can set
      // the text in both.
      for (auto& type : l.perPagePrintTypes)
        if (type.szKey[0] && std::strcmp(type.szKey, keyword) == 0) StringCchCopyW(type.szName, 48, text);
      SetCaptionByKey(l.perPageView, keyword, text);
    } else if (is("Dlg_TabPaperSettings")) {
      SetCaptionByKey(l.tabPaperView, keyword, text);
      SetTextIfKey(keyword, "PPView_TabPositionNUM", l.tabPositionNum, text);
    } else if (is("Dlg_ManageOvlForm")) {
      SetCaptionByKey(l.ovlFormColumns, keyword, text);
    } else if (is("Dlg_ManageProfile")) {
      SetCaptionByKey(l.profileKinds, keyword, text);
      SetCaptionByKey(l.profileColumns, keyword, text);
    } else if (is("Dlg_CreateOvlForm")) {
      SetTextIfKey(keyword, "Dlg_CreateOvlForm", l.createOvlFormTitle, text);
    } else if (is("Dlg_ImportOvlForm")) {
      SetTextIfKey(keyword, "Dlg_ImportOvlForm", l.importOvlFormTitle, text);
    } else if (is("Dlg_OverlayInfo")) {
      SetCaptionByKey(l.overlayInfo, keyword, text);
    } else if (is("Dlg_FontSetting")) {
      SetTextIfKey(keyword, "PrinterFontNotUse", l.printerFontNotUse, text);
    } else if (is("Dlg_VersionInfo")) {
      SetTextIfKey(keyword, "Version_Driver", l.versionLabel, text);
    }
  }
}

void ApplyPerPagePrintTypeLists(const DeviceDescription* desc) {
  if (!desc) return;
  for (PerPagePrintTypeRow& row : DescLabelsAsTheyStand().perPagePrintTypes) {
    // The row stores a pointer and no copy, so the description's lists have to stay alive for as
    // long as the labels are used, or this has to run again with the new description.
    if (row.nKind == 1) row.pOptions = desc->PerPageListPrintTypeList;
    if (row.nKind == 2) row.pOptions = desc->PerPageListPaperSrcList;
    if (row.nKind == 3) row.pOptions = desc->PerPageListStapleList;
  }
}

int LoadOverlayNoneName(VdfFile* file) {
  if (!file) return 0;
  WCHAR* name = GetDescLists().overlayNoneName;
  return ForEachVdfStringItem(file, "Overlay",
                              [&](DWORD, const VdfStringItem& item) {
                                WCHAR text[kVdfMaxString];
                                // The key of the item is not looked at: each readable text
                                // replaces the name, so with several items the last one stays. The
                                // name is cut to 47 units.
                                if (ReadVdfWideString(file, item.dwValue, text, kVdfMaxString))
                                  StringCchCopyW(name, 48, text);
                                return true;
                              })
             ? 1
             : 0;
}

int LoadOptionRecordNames(VdfFile* file, const char* section) {
  auto* rows = static_cast<uint8_t*>(FindStaticOptionTable(section));
  if (!file || !rows) return 0;
  // The first row's nSize is taken as the step for the whole table, so all rows of a table have to
  // be of one type.
  const int rowSize = reinterpret_cast<const OptionItemHead*>(rows)->nSize;
  const int nameUnits = OptionRowNameUnits(rowSize);
  // A row type without room for a name has nothing to load. The result is then 0, the same as for
  // a missing section.
  if (nameUnits == 0) return 0;
  return ForEachOptionRecord(file, section,
                             [&](const OptionRecordView& r) {
                               for (uint8_t* row = rows; reinterpret_cast<OptionItemHead*>(row)->szKeyword[0];
                                    row += rowSize) {
                                 auto* head = reinterpret_cast<OptionItemHead*>(row);
                                 // The compare is case-sensitive, and the search does not stop at
                                 // a match, so each row with this keyword gets the name.
                                 if (std::strncmp(head->szKeyword, r.keyword, sizeof(head->szKeyword)) != 0) continue;
                                 auto* name = reinterpret_cast<WCHAR*>(row + sizeof(OptionItemHead));
                                 // The whole field is cleared first, so no tail of a longer former
                                 // name is left behind. A record without a name therefore empties
                                 // the row's name.
                                 std::memset(name, 0, static_cast<size_t>(nameUnits) * sizeof(WCHAR));
                                 StringCchCopyW(name, static_cast<size_t>(nameUnits), r.name);
                               }
                               return true;
                             })
             ? 1
             : 0;
}

int LoadVersionTabTexts(VdfFile* file) {
  if (!file) return 0;
  DescLabels& l = DescLabelsAsTheyStand();
  return ForEachVdfStringItem(file, "Dlg_VersionInfo",
                              [&](DWORD, const VdfStringItem& item) {
                                char key[128];
                                // An item whose key can't be read is skipped, and true lets the
                                // walk go on to the next one.
                                if (!ReadVdfString(file, item.dwKey, key, sizeof(key))) return true;
                                static const char* const kLines[] = {"Copyright1", "Copyright2", "Copyright3"};
                                for (int i = 0; i < 3; ++i) {
                                  if (std::strlen(key) < 10 || _strnicmp(key, kLines[i], 10) != 0) continue;
                                  // The old line goes as soon as the key matches, so a text that
                                  // can't be read leaves the line empty. A readable one is cut to
                                  // 90 units.
                                  std::memset(l.versionLines[i], 0, sizeof(l.versionLines[i]));
                                  WCHAR text[kVdfMaxString];
                                  if (ReadVdfWideString(file, item.dwValue, text, kVdfMaxString))
                                    StringCchCopyW(l.versionLines[i], 91, text);
                                }
                                return true;
                              })
             ? 1
             : 0;
}

// ---- Watermarks ----

int LoadWatermarkFonts(VdfFile* file) {
  DescLists& d = GetDescLists();
  if (!file || FindVdfSection(file, "WM_Font") == 0) return 0;
  std::memset(d.watermarkFonts, 0, sizeof(d.watermarkFonts));
  char defaultKeyword[128] = {};
  // The buffer starts empty, and the test in the callback treats an empty default as none, so the
  // template then keeps the font it has.
  ReadVdfDefaultKeyword(file, "WM_Font", defaultKeyword, sizeof(defaultKeyword));
  int i = 0;
  ForEachOptionRecord(file, "WM_Font", [&](const OptionRecordView& r) {
    if (i >= kWatermarkFonts) return false;
    // Fonts stand in record order, and a record without a name still takes its place as an empty
    // entry.
    StringCchCopyW(d.watermarkFonts[i], 32, r.name);
    // The font of the section's default record becomes the face of new watermarks.
    // LoadCopyProtectEditLists later takes it from the template. A default that lies beyond the
    // first kWatermarkFonts readable records is not reached.
    if (defaultKeyword[0] && std::strcmp(r.keyword, defaultKeyword) == 0)
      StringCchCopyW(d.templateWatermark.szFontName, 32, r.name);
    ++i;
    return true;
  });
  return 1;
}

int LoadBuiltinWatermarks(VdfFile* file, const DeviceDescription* desc, const WmkInfo& defaultWatermark) {
  DescLists& d = GetDescLists();
  // Without a device description, the device is treated as having no colour.
  const bool gray = !desc || desc->ColorDevice == 0;
  int found = 0;
  if (file && FindVdfSection(file, "Watermark") != 0) {
    found = 1;
    std::memset(d.builtinWatermarks, 0, sizeof(d.builtinWatermarks));
    d.builtinWatermarkCount = 0;
    int entries = 0;
    ForEachOptionRecord(file, "Watermark", [&](const OptionRecordView& r) {
      // Counts the "no watermark" record and unreadable ones too, while builtinWatermarkCount
      // counts just the stored ones. The count can therefore never pass the number of entries, and
      // the array index below stays in range.
      if (entries++ >= kBuiltinWatermarks) return false;
      VdfWatermarkRecord rec{};
      // The walk has checked the head of the record alone. The whole 80 bytes need their own
      // check, since a record may begin near the end of the file.
      if (!VdfRangeInFile(file, r.offset, sizeof(rec)) || !ReadVdfRecord(file, r.offset, sizeof(rec), &rec))
        return true;
      // This record is not stored as a watermark: its title becomes the display name of the "none"
      // choice. If the title can't be read, the present name stays.
      if (VdfNameEquals(r.keyword, kWatermarkNoneKeyword)) {
        WCHAR text[48] = {};
        if (ReadVdfWideStringTruncated(file, rec.dwTitle, text, 48)) StringCchCopyW(d.watermarkNoneName, 48, text);
        return true;
      }
      WmkInfo& w = d.builtinWatermarks[d.builtinWatermarkCount++];
      StringCchCopyA(w.szKey, 32, r.keyword);
      // The buffers are zeroed and later copied whole, so a text that is missing becomes an empty
      // field. Sizes include the terminator: 31 units for title and font, 128 for the printed
      // text.
      WCHAR title[32] = {}, str[129] = {}, font[32] = {};
      ReadVdfWideStringTruncated(file, rec.dwTitle, title, 32);
      ReadVdfWideStringTruncated(file, rec.dwString, str, 129);
      ReadVdfWideStringTruncated(file, rec.dwFontName, font, 32);
      std::memcpy(w.szWmkTitle, title, sizeof(title));
      std::memcpy(w.szWmkStr, str, sizeof(str));
      std::memcpy(w.szFontName, font, sizeof(font));
      w.nStyle = static_cast<int16_t>(rec.nStyle);
      w.wSize = rec.wSize;
      w.crColor = gray ? kGrayWatermarkColor : rec.crColor;
      // The record holds the angle as 16 unsigned bits, and the cast brings negative angles back:
      // 65491 becomes -45.
      w.nAngle = static_cast<int16_t>(rec.nAngle);
      w.ptWmkPos.x = rec.ptWmkPosX;
      w.ptWmkPos.y = rec.ptWmkPosY;
      w.wFrame = rec.wFrame;
      w.bBkGrnd = rec.bBkGrnd;
      w.bFstPg = rec.bFstPg;
      w.bMultiStamp = rec.bMultiStamp;
      return true;
    });
  }
  // The red of the built-in template can't be shown without colour. On a colour device, the
  // template's colour is left as it is.
  if (gray) d.templateWatermark.crColor = kGrayWatermarkColor;
  // These three switches follow the caller's default watermark even when the section is missing.
  d.templateWatermark.bBkGrnd = defaultWatermark.bBkGrnd;
  d.templateWatermark.bFstPg = defaultWatermark.bFstPg;
  d.templateWatermark.bMultiStamp = defaultWatermark.bMultiStamp;
  return found;
}

// ---- Copy protection ----

namespace {

OptionItem146* DriverStringRows() {
  static OptionItem146 rows[10];
  static bool built = false;
  // The rows are built at the first call, and later calls return the same ones. At most nine are
  // filled, so the tenth remains as the end row.
  if (!built) {
    BuiltInStampRows(rows, kCopyProtectDriverStringRows);
    built = true;
  }
  return rows;
}

void CopyTable(const OptionTableRef& src, const OptionTableRef& dst) {
  // Tables with different row sizes are left alone, because a copy by bytes would put fields into
  // the wrong places.
  if (!src.rows || !dst.rows || src.rowSize != dst.rowSize || src.rowSize <= 0) return;
  const size_t n = std::min(src.count, dst.count);
  std::memcpy(dst.rows, src.rows, n * static_cast<size_t>(src.rowSize));
  // A shorter source needs an end row of its own. With 3 rows copied into a table of 10, row 3 is
  // zeroed, and rows 4 to 9 keep their old bytes behind that end.
  if (n < dst.count)
    std::memset(static_cast<uint8_t*>(dst.rows) + n * src.rowSize, 0, static_cast<size_t>(src.rowSize));
}

void Names(VdfFile* file, const char* section, const OptionTableRef& t) {
  // A table that the caller left null is skipped, so a caller can pass just the tables it has.
  // Order and Texts do the same.
  if (t.rows) LoadOptionDispStrings(file, section, t.rows, t.rowSize, t.count);
}

void Order(VdfFile* file, const char* section, const OptionTableRef& t) {
  if (t.rows) ReorderOptionDispStrings(file, section, t.rows, t.rowSize, t.count);
}

void Texts(VdfFile* file, const char* section, const DlgTableRef& t) {
  if (t.rows) LoadDlgDispStrings(file, section, t.rows, t.count);
}

}  // namespace

const OptionItem146* CopyProtectDriverStringList() { return DriverStringRows(); }

void LoadCopyProtectEditLists(VdfFile* file, const DeviceDescription* desc, OEMDEV* defaultOemdev,
                              const CopyProtectEditTables& t) {
  if (!desc) return;
  DescLists& d = GetDescLists();
  const int rowSize = static_cast<int>(sizeof(OptionItem146));
  const OptionTableRef strings{d.copyProtectStrings.rows, rowSize, kCopyProtectListRows};
  if (desc->CopyProtect == 256) {
    // The driver's rows go in before the description is read, because the CPDE sections are then
    // applied to the driver's keywords and not to those of the device.
    CopyTable({DriverStringRows(), rowSize, 10}, strings);
    CopyTable(t.driverTextSize, t.textSize);
    CopyTable(t.driverTextAngle, t.textAngle);
    CopyTable(t.driverEffect, t.effect);
    CopyTable(t.driverPlacement, t.placement);
    CopyTable(t.driverPattern, t.pattern);
    CopyTable(t.driverColor, t.color);
    // The copy-protect font is the template watermark's face, so LoadWatermarkFonts has to run
    // earlier for the description's default font to arrive here.
    if (defaultOemdev)
      std::memcpy(defaultOemdev->szCPFontName, d.templateWatermark.szFontName, sizeof(defaultOemdev->szCPFontName));
    Order(file, "CPDE_String", strings);
    // The restore before every showing takes the driver's names, not the device strings' built-in ones.
    std::memcpy(d.copyProtectStrings2, d.copyProtectStrings.rows, sizeof(d.copyProtectStrings2));
    Names(file, "CPDE_TextSize", t.textSize);
    Names(file, "CPDE_TextAngle", t.textAngle);
    Names(file, "CPDE_Effect", t.effect);
    Names(file, "CPDE_Placement", t.placement);
    Order(file, "CPDE_Pattern", t.pattern);
    Names(file, "CPDE_Color", t.color);
    return;
  }
  Texts(file, "Dlg_CPE_CP_ColorSetting", t.cpColorSetting);
  Texts(file, "Dlg_CPE_SS_ColorSetting", t.ssColorSetting);
  if (desc->CopyProtect == 2) Texts(file, "Dlg_CSE_CP_ColorSetting", t.cseCpColorSetting);
  // One string section is read per description. With CopyProtect 2, it goes to the copy-security
  // strings, and the copy-protect strings keep the rows they have.
  if (desc->CopyProtect == 2)
    Names(file, "CSE_String", {d.copySecurityStrings.rows, rowSize, kCopyProtectListRows});
  else if (desc->CopyProtect_DlgType == 3)
    Order(file, "CPE_StringTYPE3_op", strings);
  else
    Names(file, "CPE_String", strings);
  // Both second copies are renewed, whichever list was loaded, and this has to follow the string
  // sections above. Taken earlier, the copies would hold the names from before the load.
  std::memcpy(d.copyProtectStrings2, d.copyProtectStrings.rows, sizeof(d.copyProtectStrings2));
  std::memcpy(d.copySecurityStrings2, d.copySecurityStrings.rows, sizeof(d.copySecurityStrings2));
  Names(file, "CPE_TextSize", t.textSize);
  Names(file, "CPE_TextAngle", t.textAngle);
  Names(file, "CPE_CP_Effect", t.effect);
  Names(file, "CPE_CP_Placement", t.placement);
  Order(file, "CPE_CP_Pattern", t.pattern);
  Names(file, "CPE_CP_Color", t.color);
  Names(file, "CPE_SS_Placement", t.ssPlacement);
  Names(file, "CPE_SS_Color", t.ssColor);
  Order(file, "CopyProtect_op", t.copyProtectOp);
  Names(file, "CSE_TextSize", t.cseTextSize);
  Names(file, "CSE_TextAngle", t.cseTextAngle);
  Names(file, "CSE_CP_Color", t.cseColor);
  Names(file, "CSE_CP_Placement", t.csePlacement);
  Order(file, "CSE_CP_Pattern", t.csePattern);
  Names(file, "CSE_CP_Effect", t.cseEffect);
}

void LoadCopyProtectDialogTables(VdfFile* file, const DeviceDescription* desc, DlgTableRef edit, DlgTableRef second,
                                 DlgTableRef third, const DlgDispStringRow* driverEdit, size_t driverEditCount) {
  if (!desc) return;
  if (desc->CopyProtect == 256) {
    if (edit.rows && driverEdit) {
      size_t n = 0;
      // Bounded by both tables. For driver rows with ids 5, 6 and 0, three rows are copied: the
      // row with id 0 goes along, so that the target gets its end as well.
      while (n < driverEditCount && n < edit.count) {
        edit.rows[n] = driverEdit[n];
        // Tests the row just copied and advances n in the same step.
        if (driverEdit[n++].nCtrlId[0] == 0) break;
      }
    }
    // The texts are loaded after the driver's rows are in place, since copying the rows later
    // would overwrite them.
    if (edit.rows) LoadDlgDispStrings(file, "Dlg_CopyProtectDrvEdit", edit.rows, edit.count);
    return;
  }
  if (edit.rows) LoadDlgDispStrings(file, "Dlg_CopyProtectEdit", edit.rows, edit.count);
  // The first two tables are filled from the same section, while the third has a section of its
  // own.
  if (second.rows) LoadDlgDispStrings(file, "Dlg_CopyProtectEdit", second.rows, second.count);
  if (third.rows) LoadDlgDispStrings(file, "Dlg_CopyProtect2Edit", third.rows, third.count);
}
