// Colour option tables and dialog string tables of the device-dependent library.
#include "colour_tables.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ddproc_startup.h"
#include "ddproc_text.h"
#include "sheet_context.h"

namespace {

using ddproc::EqualsNoCase;

constexpr int kMaxRoom = 16;
constexpr int16_t kOptionIcon = 32515;

// The rows and the specs below hold their texts in place and name their lists by number: no address for the
// loader to relocate, so they stay read-only data instead of pages written as the library loads.
struct BuiltIn {
  char keyword[24];  // without the object prefix where the table has one
  int32_t id;
  WCHAR name[24];  // empty: the row's display name comes from the description
};

constexpr BuiltIn kSources[] = {{"DeviceRGB", 0, {}},      {"sRGB", 1, {}},
                                {"AdobeRGB1998", 128, {}}, {"AppleRGB", 129, {}},
                                {"CIERGB", 130, {}},       {"ColorMatchRGB", 131, {}},
                                {"NTSC1953", 132, {}},     {"PAL", 133, {}},
                                {"SMPTE_C", 134, {}},      {"sRGB_MS", 135, {}},
                                {"WideGamutRGB", 136, {}}, {"SMPTE_240M", 137, {}},
                                {"EFIRGB", 138, {}},       {"sRGB_Standard", 139, {}},
                                {"ProPhotoRGB", 140, {}},  {"BlueAdjust", 141, {}}};
constexpr BuiltIn kIntents[] = {{"Vivid", 0, {}}, {"Photographic", 1, {}}, {"Proof", 2, {}}, {"Match", 3, {}}};
constexpr BuiltIn kGreys[] = {{"4Color", 0, {}}, {"BandG", 1, {}}, {"BlackOnly", 2, {}}};
constexpr BuiltIn kHalftones[] = {{"UltraDetail", 0, {}}, {"Detail", 1, {}}, {"Smooth", 2, {}}};
constexpr BuiltIn kGraphicsHalftones[] = {{"HalftoneText", 3, WSTR("Same as Text Setting")},
                                          {"HalftoneImage", 4, WSTR("Same as Image Setting")},
                                          {"UltraDetail", 0, WSTR("UltraDetail")},
                                          {"Detail", 1, WSTR("Detail")},
                                          {"Smooth", 2, WSTR("Smooth")}};
constexpr BuiltIn kRgbSource[] = {{"DeviceRGB", 0, {}}, {"sRGB", 1, {}}};
constexpr BuiltIn kSimulations[] = {
    {"Simu_None", 0, {}}, {"Simu_SWOP", 1, {}}, {"Simu_Euroscale", 2, {}}, {"Simu_CommercialPress", 3, {}},
    {"Simu_TOYO", 4, {}}, {"Simu_DIC", 5, {}},  {"Simu_JapanColor", 6, {}}};
constexpr BuiltIn kDestinations[] = {{"Dest_Auto", 0, {}}};
constexpr BuiltIn kCmykGreys[] = {{"Simu_4Color", 0, {}}, {"Simu_BandG", 1, {}}, {"Simu_BlackOnly", 2, {}}};

// A built-in list (and the id list of its keywords).
struct BuiltInList {
  const BuiltIn* rows;
  int count;
  template <size_t N>
  constexpr BuiltInList(const BuiltIn (&r)[N]) : rows(r), count(static_cast<int>(N)) {}
};

// The built-in lists by number.
enum class ListId : uint8_t {
  RgbSource,
  Sources,
  Intents,
  Greys,
  Halftones,
  GraphicsHalftones,
  Simulations,
  Destinations,
  CmykGreys
};
constexpr BuiltInList ListOf(ListId id) {
  switch (id) {
    case ListId::RgbSource:
      return kRgbSource;
    case ListId::Sources:
      return kSources;
    case ListId::Intents:
      return kIntents;
    case ListId::Greys:
      return kGreys;
    case ListId::Halftones:
      return kHalftones;
    case ListId::GraphicsHalftones:
      return kGraphicsHalftones;
    case ListId::Simulations:
      return kSimulations;
    case ListId::Destinations:
      return kDestinations;
    case ListId::CmykGreys:
      return kCmykGreys;
  }
  return kDestinations;
}

enum class IdRule { Position, FromList, FromListDropOthers };

struct TableSpec {
  char section[24];
  char prefix[8];
  ListId list;  // built-in rows (and the id list)
  int room;
  IdRule rule;
  int builtInCount;  // rows of the built-in list that the table starts with
  constexpr BuiltInList rows() const { return ListOf(list); }
};

using L = ListId;
constexpr TableSpec kSpecs[static_cast<int>(ColourTable::Count)] = {
    {"RGBProf", "", L::RgbSource, 2, IdRule::Position, 2},
    {"Text_RGBProf", "Text_", L::Sources, 2, IdRule::FromList, 2},
    {"Text_RGBProf", "Text_", L::Sources, 16, IdRule::FromList, 16},
    {"Img_RGBProf", "Img_", L::Sources, 2, IdRule::FromList, 2},
    {"Img_RGBProf", "Img_", L::Sources, 16, IdRule::FromList, 16},
    {"Graph_RGBProf", "Graph_", L::Sources, 2, IdRule::FromList, 2},
    {"Graph_RGBProf", "Graph_", L::Sources, 16, IdRule::FromList, 16},
    {"Text_RGBColorMatch", "Text_", L::Intents, 4, IdRule::FromList, 4},
    {"Img_RGBColorMatch", "Img_", L::Intents, 4, IdRule::FromList, 4},
    {"Graph_RGBColorMatch", "Graph_", L::Intents, 4, IdRule::FromList, 4},
    {"Text_RGBGray", "Text_", L::Greys, 3, IdRule::FromList, 3},
    {"Img_RGBGray", "Img_", L::Greys, 3, IdRule::FromList, 3},
    {"Graph_RGBGray", "Graph_", L::Greys, 3, IdRule::FromList, 3},
    {"Text_Halftone", "Text_", L::Halftones, 3, IdRule::FromList, 3},
    {"Img_Halftone", "Img_", L::Halftones, 3, IdRule::FromList, 3},
    {"Graph_Halftone", "Graph_", L::GraphicsHalftones, 5, IdRule::FromList, 5},
    {"SimulationProf", "", L::Simulations, 7, IdRule::FromListDropOthers, 7},
    {"DestinationProf", "", L::Destinations, 1, IdRule::Position, 1},
    {"Simu_CMYKGray", "", L::CmykGreys, 3, IdRule::Position, 3},
};

// The tables lie one after another, each with its room and its end row: the rows span a third of the pages
// that tables of the largest room would.
constexpr int kTableCount = static_cast<int>(ColourTable::Count);
struct TableStarts {
  int at[kTableCount + 1];
};
constexpr TableStarts MakeTableStarts() {
  TableStarts s{};
  for (int t = 0; t < kTableCount; ++t) s.at[t + 1] = s.at[t] + kSpecs[t].room + 1;
  return s;
}
constexpr TableStarts kStarts = MakeTableStarts();
static_assert([] {
  for (const TableSpec& s : kSpecs)
    if (s.room > kMaxRoom || s.builtInCount > s.room || s.builtInCount > s.rows().count) return false;
  return true;
}());

// Every table of the library: built when first used (at attach).
struct DeviceTables {
  OptionItem rows[kStarts.at[kTableCount]];
  DlgDispStringRow property0[18];
  DlgDispStringRow colorSetting[40];
  DlgDispStringRow paperSource[17];
  MediaListColumn columns[8];
};
DeviceTables& Tables() {
  static DeviceTables tables;
  return tables;
}

OptionItem* TableRows(int t) { return Tables().rows + kStarts.at[t]; }
// Rows of the table, its end row included.
size_t TableSpan(int t) { return static_cast<size_t>(kSpecs[t].room + 1); }

void SetRow(OptionItem* row, const char* prefix, const char* keyword, int32_t id, const WCHAR* name) {
  std::memset(row, 0, sizeof(*row));
  row->nSize = sizeof(OptionItem);
  size_t n = 0;
  for (const char* part : {prefix, keyword})
    for (; *part && n + 1 < sizeof(row->szKeyword); ++part) row->szKeyword[n++] = *part;
  row->nValue = id;
  row->nIconId = kOptionIcon;
  for (int i = 0; name && name[i] && i < 47; ++i) row->szDisplayName[i] = name[i];
}

void ClearTable(int t) { std::memset(TableRows(t), 0, sizeof(OptionItem) * TableSpan(t)); }

void ResetTable(int t) {
  const TableSpec& s = kSpecs[t];
  ClearTable(t);
  for (int i = 0; i < s.builtInCount; ++i) {
    const BuiltIn& b = s.rows().rows[i];
    SetRow(&TableRows(t)[i], s.prefix, b.keyword, b.id, b.name);
  }
}

// The rest of text after a prefix, letters compared without regard to case; null when it does not start so.
const char* AfterPrefixNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text) {
    char x = *text, y = *prefix;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return nullptr;
  }
  return text;
}

// The id of a keyword in the table's built-in list (per object prefix); found false when absent.
int32_t IdInList(const TableSpec& s, const char* keyword, bool* found) {
  if (const char* rest = AfterPrefixNoCase(keyword, s.prefix)) {
    const BuiltInList list = s.rows();
    for (int i = 0; i < list.count; ++i)
      if (EqualsNoCase(list.rows[i].keyword, rest)) {
        *found = true;
        return list.rows[i].id;
      }
  }
  *found = false;
  return 0;
}

// Refills one table from its section; false when the section is missing (table untouched).
bool FillTable(VdfFile* file, int t) {
  const TableSpec& s = kSpecs[t];
  VdfSection section;
  if (!OpenVdfSection(file, s.section, &section)) return false;
  std::vector<DWORD> offsets;
  ClearTable(t);
  if (!ReadVdfSectionIndex(file, section, &offsets)) return true;
  int rows = 0;
  for (size_t i = 0; i < offsets.size() && rows < s.room; ++i) {
    VdfOptionHead head{};
    if (!ReadVdfRecord(file, offsets[i], sizeof(head), &head)) continue;
    char keyword[32] = {};
    WCHAR name[48] = {};
    ReadVdfStringTruncated(file, head.dwKeyword, keyword, sizeof(keyword));
    ReadVdfWideStringTruncated(file, head.dwDisplayName, name, 48);
    bool found = false;
    int32_t id = 0;
    switch (s.rule) {
      case IdRule::Position:
        id = static_cast<int32_t>(i);
        break;
      case IdRule::FromList:
        id = IdInList(s, keyword, &found);
        break;
      case IdRule::FromListDropOthers:
        id = IdInList(s, keyword, &found);
        if (!found) continue;
        break;
    }
    SetRow(&TableRows(t)[rows++], "", keyword, id, name);
  }
  return true;
}

struct TableInit {
  std::initializer_list<int32_t> ids;
  const char* keyword;
};

void FillRows(DlgDispStringRow* table, size_t room, std::initializer_list<TableInit> rows) {
  std::memset(table, 0, sizeof(DlgDispStringRow) * room);
  size_t r = 0;
  for (const TableInit& init : rows) {
    if (r + 1 >= room) break;
    int k = 0;
    for (int32_t id : init.ids)
      if (k < 15) table[r].nCtrlId[k++] = id;
    std::strncpy(table[r].szKeyword, init.keyword, sizeof(table[r].szKeyword) - 1);
    ++r;
  }
}

void FillBuiltInColourTables() {
  for (int t = 0; t < static_cast<int>(ColourTable::Count); ++t) ResetTable(t);
}
void FillBuiltInDialogStringTables();

// Fills the colour tables from their sections of file in the loader's order; a table whose section is missing
// keeps its rows (builtInsMade) or is given its built-in rows, but for the graphics source tables, which are
// emptied.
void FillColourTablesFrom(VdfFile* file, bool builtInsMade) {
  using C = ColourTable;
  // Both forms of a source table come from one section.
  const std::initializer_list<std::initializer_list<C>> order = {
      {C::RgbSource},        {C::TextSourceShort, C::TextSource},
      {C::TextIntent},       {C::TextGrey},
      {C::TextHalftone},     {C::ImageSourceShort, C::ImageSource},
      {C::ImageIntent},      {C::ImageGrey},
      {C::ImageHalftone},    {C::GraphicsSourceShort, C::GraphicsSource},
      {C::GraphicsIntent},   {C::GraphicsGrey},
      {C::GraphicsHalftone}, {C::Simulation},
      {C::Destination},      {C::CmykGrey}};
  bool walked[kTableCount] = {};
  for (const auto& group : order) {
    for (C t : group) {
      const int i = static_cast<int>(t);
      walked[i] = true;
      if (FillTable(file, i)) continue;
      if (t == C::GraphicsSource || t == C::GraphicsSourceShort)
        ClearTable(i);
      else if (!builtInsMade)
        ResetTable(i);
    }
  }
  for (int i = 0; i < kTableCount; ++i)
    if (!walked[i] && !builtInsMade) ResetTable(i);
}

// The built-in tables exist before any loader runs and before any reader reads them: they are made at the
// first use of any of them, not at loading (a program that never reaches them does not build them). The colour
// tables' first use may be their load (loadFrom set): then each table is made from its section alone, and only
// one whose section is missing gets its built-in rows. True for the one call that made them.
bool EnsureColourRows(VdfFile* loadFrom = nullptr, bool load = false) {
  bool now = false;
  static const bool built = ((load ? FillColourTablesFrom(loadFrom, false) : FillBuiltInColourTables()), now = true);
  (void)built;
  return now;
}
bool EnsureDialogRows() {
  bool now = false;
  static const bool built = (FillBuiltInDialogStringTables(), now = true);
  (void)built;
  return now;
}

}  // namespace

const OptionItem* GetColourTable(ColourTable table) {
  ReadWaitingDialogTables();
  EnsureColourRows();
  return TableRows(static_cast<int>(table));
}
int ColourTableRoom(ColourTable table) { return kSpecs[static_cast<int>(table)].room; }
int ColourTableRows(ColourTable table) {
  ReadWaitingDialogTables();
  EnsureColourRows();
  int n = 0;
  const int t = static_cast<int>(table);
  while (n < kSpecs[t].room && TableRows(t)[n].szKeyword[0]) ++n;
  return n;
}

void ResetColourTables() {
  ReadWaitingDialogTables();  // a waiting load is not to overwrite the reset later
  if (!EnsureColourRows()) FillBuiltInColourTables();
}

void LoadColourTables(VdfFile* file) {
  ReadWaitingDialogTables();
  if (!EnsureColourRows(file, true)) FillColourTablesFrom(file, true);
}

namespace {
const OptionItem* SourceList(LPCPROPSHEETPAGEW page, ColourTable full, ColourTable shortForm) {
  if (!page) return GetColourTable(full);
  SheetContext* ctx = GetSheetContext(page);
  return (ctx && !ctx->bHosted) ? GetColourTable(shortForm) : GetColourTable(full);
}
}  // namespace

const OptionItem* GetImageSourceList(LPCPROPSHEETPAGEW page) {
  return SourceList(page, ColourTable::ImageSource, ColourTable::ImageSourceShort);
}
const OptionItem* GetTextSourceList(LPCPROPSHEETPAGEW page) {
  return SourceList(page, ColourTable::TextSource, ColourTable::TextSourceShort);
}
const OptionItem* GetGraphicsSourceList(LPCPROPSHEETPAGEW page) {
  return SourceList(page, ColourTable::GraphicsSource, ColourTable::GraphicsSourceShort);
}

// ---- Dialog string tables ----

DlgDispStringRow* DeviceProperty0Table() {
  ReadWaitingDialogTables();
  EnsureDialogRows();
  return Tables().property0;
}
DlgDispStringRow* ColorSettingStringTable() {
  ReadWaitingDialogTables();
  EnsureDialogRows();
  return Tables().colorSetting;
}
DlgDispStringRow* PaperSourceTrayStringTable() {
  ReadWaitingDialogTables();
  EnsureDialogRows();
  return Tables().paperSource;
}
const MediaListColumn* MediaListColumns() {
  ReadWaitingDialogTables();
  EnsureDialogRows();
  return Tables().columns;
}

void ResetDialogStringTables() {
  ReadWaitingDialogTables();
  if (!EnsureDialogRows()) FillBuiltInDialogStringTables();
}

namespace {

void FillBuiltInDialogStringTables() {
  FillRows(Tables().property0, std::size(Tables().property0),
           {{{1130}, "ViewPrinter"},
            {{1130}, "ViewPaper"},
            {{1130}, "ViewCover"},
            {{1130}, "ViewOverlay"},
            {{1130}, "ViewWatermark"},
            {{1130}, "ViewQuality"},
            {{1201}, "PrinterInfoBT"},
            {{1131}, "EasySet"},
            {{-1}, "EasySetDefaults"},
            {{-1}, "EasySetUntitled"},
            {{1133}, "SaveEasySet"},
            {{1134}, "EditEasySet"},
            {{1}, "OK"},
            {{2}, "Cancel"},
            {{1032}, "Default"},
            {{9}, "Help"}});
  FillRows(Tables().colorSetting, std::size(Tables().colorSetting),
           {{{122, 123, 124, 125, 128, 2505, 2506, 2507, 2508, 2529, 2530, 2589, 2590}, "Caption"},
            {{1632}, "RGBProf"},
            {{1506}, "Text"},
            {{1507}, "Text_RGBProf"},
            {{1465}, "Text_RGBColorMatch"},
            {{1466}, "Text_RGBGray"},
            {{1467}, "Text_Halftone"},
            {{1589}, "Text_Destination"},
            {{1501}, "Image"},
            {{1502}, "Img_RGBProf"},
            {{1468}, "Img_RGBColorMatch"},
            {{1469}, "Img_RGBGray"},
            {{1471}, "Img_Halftone"},
            {{1597}, "Img_Destination"},
            {{1473}, "Graphics"},
            {{1475}, "Graph_MatchText"},
            {{1477}, "Graph_MatchImage"},
            {{1511}, "Graph_RGBProf"},
            {{1514}, "Graph_RGBColorMatch"},
            {{1517}, "Graph_RGBGray"},
            {{1520}, "Graph_Halftone"},
            {{1582}, "Graph_Destination"},
            {{1523}, "PSProfile"},
            {{1398}, "SimulationProf"},
            {{1526}, "MatchPaperColor"},
            {{1625}, "Simu_CMYKGray"},
            {{1630}, "PSProfile2"},
            {{1408}, "DestinationProf"},
            {{1393}, "Profile_Download"},
            {{1528}, "ManageProfile"},
            {{2510}, "Text_Edge"},
            {{2509}, "Img_Edge"},
            {{2511}, "Graph_Edge"}});
  FillRows(Tables().paperSource, std::size(Tables().paperSource),
           {{{155}, "Caption"},
            {{1845}, "MediaType_Info"},
            {{-1}, "MediaTypeList_Tray"},
            {{-1}, "MediaTypeList_Size"},
            {{-1}, "MediaTypeList_Orient"},
            {{-1}, "MediaTypeList_Type"},
            {{-1}, "MediaTypeList_Weight"},
            {{-1}, "MediaTypeList_Color"},
            {{-1}, "MediaTypeList_Hole"},
            {{1859}, "MediaType_Size"},
            {{1861}, "MediaType_Orientation"},
            {{1005}, "MediaType_Paper"},
            {{1084}, "MediaType_Weight"},
            {{1089}, "MediaType_Color"},
            {{1097}, "MediaType_Hole"}});
  std::memset(Tables().columns, 0, sizeof(Tables().columns));
  const std::pair<const WCHAR*, const char*> columns[] = {
      {WSTR("Tray"), "MediaTypeList_Tray"},          {WSTR("Size"), "MediaTypeList_Size"},
      {WSTR("Orientation"), "MediaTypeList_Orient"}, {WSTR("Type"), "MediaTypeList_Type"},
      {WSTR("Weight"), "MediaTypeList_Weight"},      {WSTR("Color"), "MediaTypeList_Color"},
      {WSTR("Hole"), "MediaTypeList_Hole"}};
  for (size_t i = 0; i < std::size(columns); ++i) {
    for (int k = 0; columns[i].first[k] && k < 47; ++k) Tables().columns[i].szCaption[k] = columns[i].first[k];
    std::strncpy(Tables().columns[i].szKeyword, columns[i].second, sizeof(Tables().columns[i].szKeyword) - 1);
  }
}

}  // namespace

void LoadDialogStringTables(VdfFile* file) {
  ReadWaitingDialogTables();
  EnsureDialogRows();
  LoadDlgDispStrings(file, "Property_0", Tables().property0);
  LoadDlgDispStrings(file, "Dlg_ColorSetting", Tables().colorSetting);
}

void LoadMediaListStrings(VdfFile* file) {
  ReadWaitingDialogTables();
  EnsureDialogRows();
  LoadDlgDispStrings(file, "Dlg_PaperSourceTraySetting", Tables().paperSource);
  for (const DlgDispStringRow& row : Tables().paperSource) {
    if (row.nCtrlId[0] == 0) break;
    if (row.nCtrlId[0] != -1 || !row.szText[0]) continue;
    for (MediaListColumn& column : Tables().columns)
      if (column.szKeyword[0] && std::strcmp(column.szKeyword, row.szKeyword) == 0)
        std::memcpy(column.szCaption, row.szText, sizeof(column.szCaption));
  }
}
