// The label tables: text-only rows (control id -1) whose keywords are those of the labels the pages read
// (desc_lists.h), with the built-in texts of those labels; row 0 holds the dialog's caption.
#include "ui_dialog_tables.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>

#include "desc_lists.h"
#include "stamp_layout_tables.h"

namespace {

constexpr size_t kLabelRows = 32;

// A label table of Build: its rows are placed in the row store when Build first writes the table, right
// after the rows of the table written before it (Build writes each table whole before the next), so the
// rows of all tables lie together over a few pages of the store's zeroed memory instead of one stretch of
// 32 rows each; one zero row ends every table.
struct LabelTable {
  DlgDispStringRow* rows = nullptr;
  size_t n = 0;  // rows written
};

// The label tables, each named below by its place.
constexpr size_t kLabelTables = 70;
LabelTable g_labels[kLabelTables];

constexpr LabelTable& g_property0 = g_labels[0];
constexpr LabelTable& g_perPageSetting = g_labels[1];
constexpr LabelTable& g_tabPaperSettings = g_labels[2];
constexpr LabelTable& g_manageOvlForm = g_labels[3];
constexpr LabelTable& g_manageProfile = g_labels[4];
constexpr LabelTable& g_createOvlForm = g_labels[5];
constexpr LabelTable& g_importOvlForm = g_labels[6];
constexpr LabelTable& g_overlayInfo = g_labels[7];
constexpr LabelTable& g_fontSetting = g_labels[8];
constexpr LabelTable& g_versionInfo = g_labels[9];
constexpr LabelTable& g_property12 = g_labels[10];
constexpr LabelTable& g_myTabRightMenu = g_labels[11];
constexpr LabelTable& g_property1 = g_labels[12];
constexpr LabelTable& g_userPaper = g_labels[13];
constexpr LabelTable& g_mediaType = g_labels[14];
constexpr LabelTable& g_mediaTypeAuto = g_labels[15];
constexpr LabelTable& g_property6 = g_labels[16];
constexpr LabelTable& g_icm = g_labels[17];
constexpr LabelTable& g_colorAdjustT1 = g_labels[18];
constexpr LabelTable& g_dateTimeFormat = g_labels[19];
constexpr LabelTable& g_distributionNumEdit = g_labels[20];
constexpr LabelTable& g_copyProtectEdit = g_labels[21];
constexpr LabelTable& g_copyProtectSimple = g_labels[22];
constexpr LabelTable& g_copyProtect2Edit = g_labels[23];
constexpr LabelTable& g_copyProtectDrvEdit = g_labels[24];
constexpr LabelTable& g_cpColorSetting = g_labels[25];
constexpr LabelTable& g_ssColorSetting = g_labels[26];
constexpr LabelTable& g_cseCpColorSetting = g_labels[27];
constexpr LabelTable& g_property2 = g_labels[28];
constexpr LabelTable& g_setNupStyle = g_labels[29];
constexpr LabelTable& g_setBookletStyle = g_labels[30];
constexpr LabelTable& g_setBindShift = g_labels[31];
constexpr LabelTable& g_setImgShiftPrn = g_labels[32];
constexpr LabelTable& g_printPosition = g_labels[33];
constexpr LabelTable& g_tabImageShift = g_labels[34];
// The printer pages and their dialogs.
constexpr LabelTable& g_property10 = g_labels[35];
constexpr LabelTable& g_property11 = g_labels[36];
constexpr LabelTable& g_myTabManagement = g_labels[37];
constexpr LabelTable& g_customPaper = g_labels[38];
constexpr LabelTable& g_consumables = g_labels[39];
constexpr LabelTable& g_acquisitionSetting = g_labels[40];
// The preset dialogs.
constexpr LabelTable& g_saveEasySet = g_labels[41];
constexpr LabelTable& g_saveEasySet2 = g_labels[42];
constexpr LabelTable& g_editEasySet = g_labels[43];
constexpr LabelTable& g_easySetOpt = g_labels[44];
constexpr LabelTable& g_importEasySet = g_labels[45];
constexpr LabelTable& g_exportEasySet = g_labels[46];
// The Cover Page, Other and Version pages and My Tab.
constexpr LabelTable& g_property3 = g_labels[47];
constexpr LabelTable& g_property4 = g_labels[48];
constexpr LabelTable& g_dlgWatermark = g_labels[49];
constexpr LabelTable& g_propertyOther = g_labels[50];
constexpr LabelTable& g_propVersion = g_labels[51];
constexpr LabelTable& g_propertyMT1 = g_labels[52];
constexpr LabelTable& g_myTabSetting = g_labels[53];
constexpr LabelTable& g_myTabWaiting = g_labels[54];
// The authentication dialogs and the Initialize page.
constexpr LabelTable& g_interimAuth = g_labels[55];
constexpr LabelTable& g_interimDateCaptions = g_labels[56];
constexpr LabelTable& g_userSetting = g_labels[57];
constexpr LabelTable& g_authSetting = g_labels[58];
constexpr LabelTable& g_authServerSetting = g_labels[59];
constexpr LabelTable& g_property13 = g_labels[60];
constexpr LabelTable& g_userAuthSetting = g_labels[61];
constexpr LabelTable& g_accountTrackSetting = g_labels[62];
constexpr LabelTable& g_emailAddressSetting = g_labels[63];

// The Color Adjust host and its five colour detail panes (one section, six tables).
constexpr LabelTable& g_colorAdjustHost = g_labels[64];
constexpr LabelTable& g_colorMatchPane = g_labels[65];
constexpr LabelTable& g_colorBalancePane = g_labels[66];
constexpr LabelTable& g_colorOthersPane = g_labels[67];
constexpr LabelTable& g_eachObjectPane = g_labels[68];
constexpr LabelTable& g_colorProfilePane = g_labels[69];

// The tables with rows of their own (the larger Stamp/Composition layouts' dialogs, stamp_layout_tables.h), by
// their place in the text tables.
struct OwnRows {
  uint16_t offset;  // in StampLayoutTexts
  uint16_t count;
  DlgDispStringRow* Rows() const {
    return reinterpret_cast<DlgDispStringRow*>(reinterpret_cast<char*>(&GetStampLayoutTexts()) + offset);
  }
};
#define OWN(member) \
  { offsetof(StampLayoutTexts, member), std::size(StampLayoutTexts{}.member) }
constexpr OwnRows kOwnRows[] = {
    OWN(headerFooterEdit), OWN(dateTimePageEdit), OWN(dateTimePageEdit2), OWN(pageNumStartNum),
    OWN(numberingEdit),    OWN(devOverlayInfo),   OWN(devOvlDevFile),
};
#undef OWN

// Every table by name: a label table of Build, or a table with rows of its own. The rows hold no pointers
// (the name is in the row, the table is named by its place in g_labels or kOwnRows): the list is read-only
// data of the library, with no page written when it loads.
struct NamedTable {
  char name[32];
  uint8_t label;  // 1 + the table's place in g_labels; 0 for rows of its own
  uint8_t own;    // the place in kOwnRows of rows of its own
  LabelTable* Label() const { return label ? &g_labels[label - 1] : nullptr; }
};

constexpr uint8_t Label(const LabelTable& t) { return static_cast<uint8_t>(1 + (&t - g_labels)); }

constexpr NamedTable kNamed[] = {
    {"Property_0", Label(g_property0), 0},
    {"Dlg_PerPageSetting", Label(g_perPageSetting), 0},
    {"Dlg_TabPaperSettings", Label(g_tabPaperSettings), 0},
    {"Dlg_ManageOvlForm", Label(g_manageOvlForm), 0},
    {"Dlg_ManageProfile", Label(g_manageProfile), 0},
    {"Dlg_CreateOvlForm", Label(g_createOvlForm), 0},
    {"Dlg_ImportOvlForm", Label(g_importOvlForm), 0},
    {"Dlg_OverlayInfo", Label(g_overlayInfo), 0},
    {"Dlg_FontSetting", Label(g_fontSetting), 0},
    {"Dlg_VersionInfo", Label(g_versionInfo), 0},
    {"Property_12", Label(g_property12), 0},
    {"MyTab_Right_Menu", Label(g_myTabRightMenu), 0},
    {"Property_1", Label(g_property1), 0},
    {"Dlg_UserPaper", Label(g_userPaper), 0},
    {"Dlg_MediaType", Label(g_mediaType), 0},
    {"Dlg_MediaTypeAuto", Label(g_mediaTypeAuto), 0},
    {"Property_6", Label(g_property6), 0},
    {"Dlg_ICM", Label(g_icm), 0},
    {"Dlg_ColorAdjust_T1", Label(g_colorAdjustT1), 0},
    {"Dlg_DateTimeFormat", Label(g_dateTimeFormat), 0},
    {"Dlg_DistributionNumEdit", Label(g_distributionNumEdit), 0},
    {"Dlg_CopyProtectEdit", Label(g_copyProtectEdit), 0},
    {"Dlg_CopyProtectEdit#2", Label(g_copyProtectSimple), 0},
    {"Dlg_CopyProtect2Edit", Label(g_copyProtect2Edit), 0},
    {"Dlg_CopyProtectDrvEdit", Label(g_copyProtectDrvEdit), 0},
    {"Dlg_CPE_CP_ColorSetting", Label(g_cpColorSetting), 0},
    {"Dlg_CPE_SS_ColorSetting", Label(g_ssColorSetting), 0},
    {"Dlg_CSE_CP_ColorSetting", Label(g_cseCpColorSetting), 0},
    {"Property_2", Label(g_property2), 0},
    {"Dlg_SetNupStyle", Label(g_setNupStyle), 0},
    {"Dlg_SetBookletStyle", Label(g_setBookletStyle), 0},
    {"Dlg_SetBindShift", Label(g_setBindShift), 0},
    {"Dlg_SetImgShiftPrn", Label(g_setImgShiftPrn), 0},
    {"Dlg_PrintPosition", Label(g_printPosition), 0},
    {"Dlg_TABImageShift", Label(g_tabImageShift), 0},
    {"Property_10", Label(g_property10), 0},
    {"Property_11", Label(g_property11), 0},
    {"Dlg_MyTab_Management", Label(g_myTabManagement), 0},
    {"Dlg_CustomPaper", Label(g_customPaper), 0},
    {"Dlg_Consumables", Label(g_consumables), 0},
    {"Dlg_AcquisitionSetting", Label(g_acquisitionSetting), 0},
    {"Dlg_SaveEasySet", Label(g_saveEasySet), 0},
    {"Dlg_SaveEasySet2", Label(g_saveEasySet2), 0},
    {"Dlg_EditEasySet", Label(g_editEasySet), 0},
    {"Dlg_EasySetOpt", Label(g_easySetOpt), 0},
    {"Dlg_ImportEasySet", Label(g_importEasySet), 0},
    {"Dlg_ExportEasySet", Label(g_exportEasySet), 0},
    {"Dlg_ColorAdjust", Label(g_colorAdjustHost), 0},
    {"Dlg_ColorAdjust#2", Label(g_colorMatchPane), 0},
    {"Dlg_ColorAdjust#3", Label(g_colorBalancePane), 0},
    {"Dlg_ColorAdjust#4", Label(g_colorOthersPane), 0},
    {"Dlg_ColorAdjust#5", Label(g_eachObjectPane), 0},
    {"Dlg_ColorAdjust#6", Label(g_colorProfilePane), 0},
    {"Property_3", Label(g_property3), 0},
    {"Property_4", Label(g_property4), 0},
    {"Dlg_Watermark", Label(g_dlgWatermark), 0},
    {"Property_Other", Label(g_propertyOther), 0},
    {"Prop_Version", Label(g_propVersion), 0},
    {"Property_MT1", Label(g_propertyMT1), 0},
    {"Dlg_MyTab_Setting", Label(g_myTabSetting), 0},
    {"PgBar_MyTab_Waiting", Label(g_myTabWaiting), 0},
    // The larger Stamp/Composition layouts' dialogs (stamp_layout_tables.h).
    {"Dlg_HeaderFooterEdit", 0, 0},
    {"Dlg_DateTimePageEdit", 0, 1},
    {"Dlg_DateTimePageEdit#2", 0, 2},
    {"Dlg_PageNumStartNum", 0, 3},
    {"Dlg_NumberingEdit", 0, 4},
    {"Dlg_DevOverlayInfo", 0, 5},
    {"Dlg_DevOvlDevFile", 0, 6},
    {"Dlg_InterimAuthenticSetting", Label(g_interimAuth), 0},
    {"Dlg_InterimAuthenticSetting#2", Label(g_interimDateCaptions), 0},
    {"Dlg_UserSetting", Label(g_userSetting), 0},
    {"Dlg_AuthenticationSetting", Label(g_authSetting), 0},
    {"Dlg_AuthenticationSVSetting", Label(g_authServerSetting), 0},
    {"Property_13", Label(g_property13), 0},
    {"Dlg_UserAuthenticationSetting", Label(g_userAuthSetting), 0},
    {"Dlg_AccountTrackSetting", Label(g_accountTrackSetting), 0},
    {"Dlg_EmailAddressSetting", Label(g_emailAddressSetting), 0},
};

// The tables as they are looked up (filled by Build from kNamed).
DialogTextTable g_tables[std::size(kNamed)] = {};

// The row store of the label tables (at most kLabelRows rows each): blocks of rows filled as Build needs them,
// a table never across two blocks, and what Build has placed in each.
constexpr size_t kBlockRows = 256;
constexpr size_t kBlocks =
    (kLabelTables * kLabelRows + kBlockRows - kLabelRows - 1) / (kBlockRows - kLabelRows + 1) + 1;
static_assert(kBlocks * (kBlockRows - kLabelRows + 1) >= kLabelTables * kLabelRows, "room for every table");
struct RowBlock {
  DlgDispStringRow rows[kBlockRows];
  size_t used = 0;  // rows of the tables Build finished in the block
};
RowBlock g_blocks[kBlocks];
size_t g_block = 0;            // the block Build writes in
LabelTable* g_open = nullptr;  // the table Build writes now

// Ends the table Build writes with its zero end row.
void CloseOpenTable() {
  if (g_open) {
    g_open->rows[g_open->n] = DlgDispStringRow{};
    g_blocks[g_block].used += g_open->n + 1;
  }
  g_open = nullptr;
}

// The rows of a label table, placed after the finished tables when Build first writes it.
DlgDispStringRow* RowsOf(LabelTable& t) {
  if (!t.rows) {
    CloseOpenTable();
    if (g_blocks[g_block].used + kLabelRows > kBlockRows) ++g_block;
    RowBlock& block = g_blocks[g_block];
    // Each row is written whole when a table takes it (Add, CloseOpenTable); the rows no table took are never
    // read.
    t.rows = block.rows + block.used;
    t.n = 0;
    g_open = &t;
  }
  // Writing a finished table again would run into the rows of the tables after it.
  assert(&t == g_open);
  return t.rows;
}

// A row as written in a table's list: its texts held in the row (no pointers), so the lists are read-only data
// that loading the library neither relocates nor writes.
struct TextRow {
  int32_t id;
  char key[32];
  WCHAR text[48];
};

// Appends a text-only row; rows past the table's room are left out (the end row always stays).
// The label tables Build writes now (indexed by place in g_labels); all of them when null.
const bool* g_writing = nullptr;

void Add(LabelTable& t, size_t& n, const char* key, const WCHAR* text) {
  if (g_writing && !g_writing[&t - g_labels]) return;
  if (!key || !key[0] || n + 1 >= kLabelRows) return;
  DlgDispStringRow* table = RowsOf(t);
  const size_t keyLength = ::strnlen(key, sizeof(table->szKeyword) - 1);
  // A key already in the table is not added again. A row's keyword equals the key when it ends where the key
  // ends and matches it before that; a key longer than the field equals no row (a row keeps at most the field's
  // characters). The end check turns away most rows before a comparison.
  if (key[keyLength] == '\0')
    for (size_t i = 0; i < n; ++i)
      if (table[i].szKeyword[0] == key[0] && table[i].szKeyword[keyLength] == '\0' &&
          std::memcmp(table[i].szKeyword, key, keyLength) == 0)
        return;
  DlgDispStringRow& row = table[n++];
  row = DlgDispStringRow{};
  row.nCtrlId[0] = -1;
  // The row is zero where nothing is written: the copies leave the rest of each field as it is.
  size_t units = 0;
  if (text)
    while (units < 47 && text[units]) ++units;
  // Never end on the first half of a surrogate pair whose second half is cut off.
  if (units == 47 && text[units] && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
  if (units) std::memcpy(row.szText, text, units * sizeof(WCHAR));
  row.szText[units] = 0;
  std::memcpy(row.szKeyword, key, keyLength);
  row.szKeyword[keyLength] = 0;
  t.n = n;
}

// Appends a row shown by one control.
void AddControl(LabelTable& table, size_t& n, int32_t controlId, const char* key, const WCHAR* text) {
  const size_t row = n;
  Add(table, n, key, text);
  if (n > row) table.rows[row].nCtrlId[0] = controlId;
}

template <size_t N>
void AddCaptions(LabelTable& table, size_t& n, const CaptionRow (&rows)[N]) {
  for (const CaptionRow& r : rows) Add(table, n, r.szKey, r.szText);
}

void Fill(LabelTable& table, std::initializer_list<TextRow> rows) {
  if (g_writing && !g_writing[&table - g_labels]) return;  // a table not written now: its rows are not read
  size_t n = 0;
  for (const TextRow& r : rows) AddControl(table, n, r.id, r.key, r.text);
}

// The date and share-number dialogs: caption row first, then the controls.
void BuildDateAndShareTables() {
  Fill(g_dateTimeFormat, {{2083, "Dlg_DateTimeFormat", WSTR("Date/Time Format")},
                          {2084, "DateFormat", WSTR("Date Format:")},
                          {2086, "TimeFormat", WSTR("Print Time")},
                          {2088, "DateTimePreview", WSTR("Preview:")}});
  Fill(g_distributionNumEdit, {{183, "Dlg_DistributionNumEdit", WSTR("Share Number")},
                               {2165, "StartNumber", WSTR("Start Number:")},
                               {2166, "StartNumberRange", WSTR("[1...99999999]")},
                               {2167, "StartNumber8DigitFix", WSTR("Eight digits")},
                               {2168, "StartNumberRequireDigit", WSTR("Digits as needed")},
                               {2088, "StartNumberPreview", WSTR("Preview:")}});
}

// The copy-protect dialogs: caption row first, then the controls.
void BuildCopyProtectTables() {
  Fill(g_copyProtectEdit, {{2124, "Dlg_CopyProtectEdit", WSTR("Copy Protect")},
                           {2126, "CPE_PrintItem", WSTR("Print Items")},
                           {2127, "CPE_Type", WSTR("Print Items")},
                           {2128, "CPE_String", WSTR("String")},
                           {2130, "CPE_DateTime", WSTR("Date/Time")},
                           {2131, "CPE_DateTimeFormat", WSTR("")},
                           {2133, "CPE_DateTimeEdit", WSTR("...")},
                           {2134, "CPE_SerialNumber", WSTR("Serial Number")},
                           {2135, "CPE_DistributionNumber", WSTR("Share Number")},
                           {2136, "CPE_StartNumber", WSTR("")},
                           {2138, "CPE_DistributionNumEdit", WSTR("...")},
                           {2139, "CPE_JobNumber", WSTR("Job Number")},
                           {2140, "CPE_TextSetting", WSTR("Text Settings")},
                           {2141, "CPE_TextSize", WSTR("Text Size:")},
                           {2143, "CPE_TextAngle", WSTR("Text Angle:")},
                           {2145, "CPE_CompositeMethod", WSTR("Composition")},
                           {2147, "CPE_CopyProtect", WSTR("Copy Protect Pattern")},
                           {2148, "CPE_Stamp", WSTR("Stamp")},
                           {2149, "CPE_CopyProtectSetting", WSTR("Copy Protect Pattern")},
                           {2150, "CPE_CP_Effect", WSTR("Effect:")},
                           {2152, "CPE_CP_Placement", WSTR("Placement:")},
                           {2154, "CPE_CP_Pattern", WSTR("Pattern:")},
                           {2156, "CPE_CP_Color", WSTR("Color:")},
                           {2158, "CPE_CP_ColorSetting", WSTR("...")},
                           {2159, "CPE_StampSetting", WSTR("Stamp")},
                           {2160, "CPE_SS_Placement", WSTR("Placement:")},
                           {2162, "CPE_SS_Color", WSTR("Color:")},
                           {2164, "CPE_SS_ColorSetting", WSTR("...")},
                           {2581, "CPE_RefreshOption", WSTR("Refresh")},
                           {1032, "CPE_Printitem_Default", WSTR("Default")}});
  Fill(g_copyProtectSimple, {{198, "Dlg_CopyProtectEdit", WSTR("Copy Protect")},
                             {2154, "CPE_CP_Pattern", WSTR("Pattern:")},
                             {2367, "CPE_String", WSTR("String:")}});
  Fill(g_copyProtect2Edit, {{215, "Dlg_CopyProtect2Edit", WSTR("Copy Security")},
                            {3172, "CopyProtect_op", WSTR("Copy Guard Type:")},
                            {3173, "CSE_Password", WSTR("Password:")},
                            {3171, "CSE_PasswordRange", WSTR("")},
                            {213, "CSE_Type", WSTR("Print Items")},
                            {3180, "CSE_String", WSTR("String")},
                            {3182, "CSE_DateTime", WSTR("Date/Time")},
                            {3183, "CSE_DateTimeFormat", WSTR("")},
                            {3185, "CSE_DateTimeEdit", WSTR("...")},
                            {3186, "CSE_SerialNumber", WSTR("Serial Number")},
                            {3188, "CSE_DistributionNumber", WSTR("Share Number")},
                            {3189, "CSE_StartNumber", WSTR("")},
                            {3191, "CSE_DistributionNumEdit", WSTR("...")},
                            {3192, "CSE_JobNumber", WSTR("Job Number")},
                            {3193, "CSE_RefreshOption", WSTR("Refresh")},
                            {214, "CSE_Detail", WSTR("Details")},
                            {3196, "CSE_TextSize", WSTR("Text Size:")},
                            {3194, "CSE_TextAngle", WSTR("Text Angle:")},
                            {3199, "CSE_CP_Color", WSTR("Color:")},
                            {3201, "CSE_CP_ColorSetting", WSTR("...")},
                            {3203, "CSE_CP_Placement", WSTR("Placement:")},
                            {3206, "CSE_CP_Pattern", WSTR("Pattern:")},
                            {3209, "CSE_CP_Effect", WSTR("Effect:")}});
  // The driver's copy protection replaces the edit table by these rows up to the end row.
  Fill(g_copyProtectDrvEdit, {{3270, "Dlg_CopyProtectDrvEdit", WSTR("Copy Protect")},
                              {2150, "CPDE_EffectLabel", WSTR("Effect:")},
                              {2152, "CPDE_PlacementLabel", WSTR("Placement:")},
                              {2154, "CPDE_PatternLabel", WSTR("Pattern:")},
                              {2156, "CPDE_ColorLabel", WSTR("Color:")},
                              {2141, "CPDE_TextSizeLabel", WSTR("Text Size:")}});
  Fill(g_cpColorSetting, {{2090, "Dlg_CPE_CP_ColorSetting", WSTR("Color Adjustment")},
                          {2091, "CPE_CP_Color", WSTR("Color:")},
                          {2093, "CPE_CP_Density", WSTR("Density")},
                          {2097, "CPE_CP_Density_Light", WSTR("")},
                          {2568, "CPE_CP_Density_0", WSTR("0")},
                          {2098, "CPE_CP_Density_Dark", WSTR("")},
                          {2120, "CPE_CP_Contrast_Min", WSTR("-2")},
                          {2569, "CPE_CP_Contrast_0", WSTR("0")},
                          {2121, "CPE_CP_Contrast_Max", WSTR("+2")},
                          {2099, "CPE_CP_Contrast", WSTR("Contrast")}});
  Fill(g_ssColorSetting, {{2103, "Dlg_CPE_SS_ColorSetting", WSTR("Color Adjustment")},
                          {2104, "CPE_SS_Color", WSTR("Color:")},
                          {2106, "CPE_SS_Density", WSTR("Density")},
                          {2111, "CPE_SS_Density_Light", WSTR("")},
                          {2570, "CPE_SS_Density_0", WSTR("0")},
                          {2112, "CPE_SS_Density_Dark", WSTR("")}});
  Fill(g_cseCpColorSetting, {{216, "Dlg_CSE_CP_ColorSetting", WSTR("Color Adjustment")},
                             {3211, "CSE_CP_Color", WSTR("Color:")},
                             {3214, "CSE_CP_Density", WSTR("Density")},
                             {3219, "CSE_CP_Density_Light", WSTR("")},
                             {3218, "CSE_CP_Density_0", WSTR("0")},
                             {3220, "CSE_CP_Density_Dark", WSTR("")},
                             {3226, "CSE_CP_Contrast_Min", WSTR("-2")},
                             {3227, "CSE_CP_Contrast_0", WSTR("0")},
                             {3228, "CSE_CP_Contrast_Max", WSTR("+2")},
                             {3222, "CSE_CP_Contrast", WSTR("Contrast")}});
}

// The preset dialogs: caption row first; the Edit dialog's and the file dialogs' text-only rows (counts,
// button texts of the setting-list toggle, column titles, file filters) are read by keyword.
void AddRestoreRows(LabelTable& table, size_t& n) {
  AddControl(table, n, 1919, "EasyRestoreItems", WSTR("Restore Items"));
  AddControl(table, n, 1920, "EasyRestorePaperSize", WSTR("Document Size and Orientation"));
  AddControl(table, n, 1921, "EasyRestoreCopies", WSTR("Copies"));
  AddControl(table, n, 1922, "EasyRestorePaperType", WSTR("Paper Type Setting List"));
  AddControl(table, n, 1923, "EasyRestoreOverlay", WSTR("Overlay Form List"));
  AddControl(table, n, 1924, "EasyRestorePerPage", WSTR("Per Page Setting List"));
  AddControl(table, n, 1925, "EasyRestoreWatermark", WSTR("Watermark List"));
  AddControl(table, n, 1926, "EasyRestoreShareWmk", WSTR("Share Watermarks Too"));
  AddControl(table, n, 1034, "EasySelectAll", WSTR("Select All"));
  AddControl(table, n, 1032, "EasyDefault", WSTR("Default"));
}

void AddPresetFieldRows(LabelTable& table, size_t& n) {
  AddControl(table, n, 1900, "EasyName", WSTR("Name:"));
  AddControl(table, n, 1902, "EasyIcon", WSTR("Icon"));
  AddControl(table, n, 1904, "EasySharing", WSTR("Sharing"));
  AddControl(table, n, 1905, "EasyComment", WSTR("Comment:"));
}

void BuildEasySetTables() {
  size_t n = 0;
  AddControl(g_saveEasySet, n, 167, "Dlg_SaveEasySet", WSTR("Save Easy Set"));
  AddPresetFieldRows(g_saveEasySet, n);
  n = 0;
  AddControl(g_saveEasySet2, n, 220, "Dlg_SaveEasySet2", WSTR("Save Easy Set"));
  AddPresetFieldRows(g_saveEasySet2, n);
  AddRestoreRows(g_saveEasySet2, n);
  n = 0;
  AddControl(g_editEasySet, n, 168, "Dlg_EditEasySet", WSTR("Edit Easy Set"));
  AddControl(g_editEasySet, n, 1917, "EditEasy_List", WSTR("Easy Set List:"));
  AddControl(g_editEasySet, n, 1908, "EditEasy_Up", WSTR("Up"));
  AddControl(g_editEasySet, n, 1909, "EditEasy_Down", WSTR("Down"));
  AddControl(g_editEasySet, n, 1910, "EditEasy_Delete", WSTR("Delete"));
  AddControl(g_editEasySet, n, 1911, "EditEasy_Import", WSTR("Import..."));
  AddControl(g_editEasySet, n, 1912, "EditEasy_Export", WSTR("Export..."));
  AddPresetFieldRows(g_editEasySet, n);
  AddControl(g_editEasySet, n, 1913, "EditEasy_Option", WSTR("Option..."));
  Add(g_editEasySet, n, "EditEasy_Num", WSTR("Left: %d"));
  Add(g_editEasySet, n, "EditEasy_ShowSetting", WSTR("Show Settings >>"));
  Add(g_editEasySet, n, "EditEasy_HideSetting", WSTR("Hide Settings <<"));
  Add(g_editEasySet, n, "EditEasy_Control", WSTR("Setting"));
  Add(g_editEasySet, n, "EditEasy_Value1", WSTR("Value"));
  Add(g_editEasySet, n, "EditEasy_Value2", WSTR("Detail"));
  n = 0;
  AddControl(g_easySetOpt, n, 170, "Dlg_EasySetOpt", WSTR("Easy Set Option Setting"));
  AddRestoreRows(g_easySetOpt, n);
  n = 0;
  Add(g_importEasySet, n, "Dlg_ImportEasySet", WSTR("Import Easy Set"));
  AddControl(g_importEasySet, n, 1900, "EasyName", WSTR("Name:"));
  AddControl(g_importEasySet, n, 1905, "EasyComment", WSTR("Comment:"));
  Add(g_importEasySet, n, "ImportEasyFile_Filter", WSTR("Easy Set Files (*.ZEP)|*.ZEP|"));
  n = 0;
  Add(g_exportEasySet, n, "Dlg_ExportEasySet", WSTR("Export Easy Set"));
  AddControl(g_exportEasySet, n, 1900, "EasyName", WSTR("Name:"));
  AddControl(g_exportEasySet, n, 1905, "EasyComment", WSTR("Comment:"));
  Add(g_exportEasySet, n, "ExportEasyFile_Filter", WSTR("Easy Set Files (*.ZEP)|*.ZEP|"));
}

// False until the tables are first built: till then no row was written.
bool g_tablesWritten = false;

// Every table empty again, and the row store with no table placed.
void ClearTables() {
  if (g_tablesWritten) {
    for (size_t b = 0; b <= g_block; ++b) {
      std::memset(g_blocks[b].rows, 0, g_blocks[b].used * sizeof(DlgDispStringRow));
      g_blocks[b].used = 0;
    }
    for (const NamedTable& t : kNamed)
      if (t.label)
        *t.Label() = LabelTable{};
      else
        std::memset(kOwnRows[t.own].Rows(), 0, kOwnRows[t.own].count * sizeof(DlgDispStringRow));
  }
  g_block = 0;
  g_open = nullptr;
  g_tablesWritten = true;
}

// The common rows of every document page (Property_0).
void BuildPropertyZero() {
  size_t n = 0;
  // The common rows of every document page: rows 0-5 are the view toggle's captions (row 0 the one it
  // starts with), then the Printer Info button, the preset selector and the common buttons.
  AddControl(g_property0, n, 1130, "ViewPrinter", WSTR("Printer View"));
  AddControl(g_property0, n, 1130, "ViewPaper", WSTR("Paper View"));
  AddControl(g_property0, n, 1130, "ViewCover", WSTR("Cover View"));
  AddControl(g_property0, n, 1130, "ViewOverlay", WSTR("Overlay View"));
  AddControl(g_property0, n, 1130, "ViewWatermark", WSTR("Watermark View"));
  AddControl(g_property0, n, 1130, "ViewQuality", WSTR("Quality View"));
  AddControl(g_property0, n, 1201, "PrinterInfoBT", WSTR("Printer Info"));
  AddControl(g_property0, n, 1131, "EasySet", WSTR("Favorites:"));
  Add(g_property0, n, "EasySetDefaults", WSTR("Default"));
  Add(g_property0, n, "EasySetUntitled", WSTR("Untitled"));
  AddControl(g_property0, n, 1133, "SaveEasySet", WSTR("Save..."));
  AddControl(g_property0, n, 1134, "EditEasySet", WSTR("Edit..."));
  AddControl(g_property0, n, 1032, "Default", WSTR("Default"));
}

// The tables a reset for the loader builds (kBuiltAtReset), written by a function of their own: a reset then runs
// none of the code that writes the tables it leaves for their first reader, which is most of this file's code.
// Each function writes its tables in one fixed order, so a table is placed the same at every build.
void BuildAtReset() {
  (void)DescLabelsAsTheyStand();  // made here first, as when one function wrote both sets
  BuildPropertyZero();
}

// Writes the built-in rows of the label tables g_writing names that are not built at every reset, each table
// placed after the tables placed before it.
void BuildLater() {
  // The labels as they stand: the built-in ones until the loader's labels are taken, which happens only once
  // these tables are built (the labels are taken back from them). Only the label tables read them.
  const DescLabels& l = DescLabelsAsTheyStand();
  BuildCopyProtectTables();
  size_t n = 0;
  // The Finish page: its tab caption (the row of its template id) and its controls.
  AddControl(g_property12, n, 109, "Prop_Finisher", WSTR("Finish"));
  AddControl(g_property12, n, 1026, "Staple", WSTR("Staple"));
  AddControl(g_property12, n, 1029, "HolePunch", WSTR("Punch"));
  AddControl(g_property12, n, 1780, "CenterStaple", WSTR("Center Staple and Fold"));
  AddControl(g_property12, n, 1781, "CenterErase", WSTR("Center Erase"));
  AddControl(g_property12, n, 1177, "OutputTray", WSTR("Output Tray:"));
  AddControl(g_property12, n, 1142, "OutputOrder", WSTR("Output Order:"));

  // The Basics page: its tab caption, a row for each of its My Tab groups (the group's id first), its other
  // controls, and the copies range label's format.
  n = 0;
  AddControl(g_property1, n, 100, "Prop_Basic", WSTR("Basics"));
  AddControl(g_property1, n, 1063, "Orientation", WSTR("Orientation"));
  AddControl(g_property1, n, 1001, "PaperSize", WSTR("Original Document Size:"));
  AddControl(g_property1, n, 1036, "OutPaperSize", WSTR("Output Paper Size:"));
  AddControl(g_property1, n, 1178, "Zoom", WSTR("Zoom (%d-%d)"));
  AddControl(g_property1, n, 1008, "InTray", WSTR("Paper Input Tray:"));
  AddControl(g_property1, n, 1005, "MediaType", WSTR("Paper Type:"));
  AddControl(g_property1, n, 1898, "AutoPaperSetting", WSTR("Auto Paper Setting..."));
  AddControl(g_property1, n, 1136, "OutputMethod", WSTR("Output Method:"));
  AddControl(g_property1, n, 2170, "Authentication", WSTR("Authentication/Department..."));
  AddControl(g_property1, n, 1064, "Copies", WSTR("Copies:"));
  AddControl(g_property1, n, 1014, "Collate", WSTR("Collate"));
  AddControl(g_property1, n, 1018, "JobOffset", WSTR("Divide"));
  AddControl(g_property1, n, 1193, "PaperOption1", WSTR("Paper Option1"));
  AddControl(g_property1, n, 1287, "PaperSetting", WSTR("Paper Setting..."));
  AddControl(g_property1, n, 1020, "Portrait", WSTR("Portrait"));
  AddControl(g_property1, n, 1023, "Landscape", WSTR("Landscape"));
  AddControl(g_property1, n, 1227, "ZoomAuto", WSTR("Auto"));
  AddControl(g_property1, n, 1228, "ZoomManual", WSTR("Manual"));
  AddControl(g_property1, n, 1285, "UserSetting", WSTR("User Setting..."));
  Add(g_property1, n, "CopiesRange", WSTR("[%d...%d]"));

  // The User Defined Paper dialog.
  n = 0;
  AddControl(g_userPaper, n, 151, "Dlg_UserPaper", WSTR("User Defined Paper"));
  AddControl(g_userPaper, n, 1379, "UserPaper_Width", WSTR("Width:"));
  AddControl(g_userPaper, n, 1380, "UserPaper_Length", WSTR("Length:"));
  AddControl(g_userPaper, n, 1409, "UserPaper_Unit", WSTR("Unit"));
  AddControl(g_userPaper, n, 1240, "UserPaper_mm", WSTR("mm"));
  AddControl(g_userPaper, n, 1241, "UserPaper_inch", WSTR("inch"));

  // The two Paper Setting dialogs; the tray lists' column headers are text-only rows by column keyword.
  for (LabelTable* t : {&g_mediaType, &g_mediaTypeAuto}) {
    LabelTable& table = *t;
    n = 0;
    if (t == &g_mediaType)
      AddControl(table, n, 130, "Dlg_MediaType", WSTR("Paper Setting"));
    else
      AddControl(table, n, 164, "Dlg_MediaTypeAuto", WSTR("Paper Settings - auto tray"));
    AddControl(table, n, 1845, "MediaType_DevStatus", WSTR("Device Status:"));
    AddControl(table, n, 1005, "MediaType_Paper", WSTR("Paper Select:"));
    AddControl(table, n, 1084, "MediaType_Weight", WSTR("Basic Weight:"));
    AddControl(table, n, 1089, "MediaType_Color", WSTR("Paper Color:"));
    AddControl(table, n, 1097, "MediaType_Hole", WSTR("Opening:"));
    if (t == &g_mediaType) {
      AddControl(table, n, 1846, "MediaType_Info", WSTR("Media Type Info"));
      AddControl(table, n, 1899, "MediaType_Copy", WSTR("DevStatus Copy"));
    }
    Add(table, n, "MediaTypeList_Tray", WSTR("Tray"));
    Add(table, n, "MediaTypeList_Size", WSTR("Size"));
    Add(table, n, "MediaTypeList_Orient", WSTR("Orientation"));
    Add(table, n, "MediaTypeList_Type", WSTR("Type"));
    Add(table, n, "MediaTypeList_Weight", WSTR("Weight"));
    Add(table, n, "MediaTypeList_Color", WSTR("Color"));
    Add(table, n, "MediaTypeList_Hole", WSTR("Hole"));
  }

  // The My Tab right-click menu, by keyword (MRM_Help and MRM_MyTab by position).
  n = 0;
  Add(g_myTabRightMenu, n, "MRM_Help", WSTR("Help"));
  Add(g_myTabRightMenu, n, "MRM_MyTab", WSTR("My Tab"));
  AddControl(g_myTabRightMenu, n, 902, "MRM_AddLeft", WSTR("Add to Left"));
  AddControl(g_myTabRightMenu, n, 903, "MRM_AddRight", WSTR("Add to Right"));
  AddControl(g_myTabRightMenu, n, 904, "MRM_Up", WSTR("Move Up"));
  AddControl(g_myTabRightMenu, n, 905, "MRM_Down", WSTR("Move Down"));
  AddControl(g_myTabRightMenu, n, 906, "MRM_Delete", WSTR("Delete"));

  n = 0;
  Add(g_perPageSetting, n, "Dlg_PerPageSetting", WSTR("Per Page Setting"));
  AddCaptions(g_perPageSetting, n, l.perPageColumns);
  for (const PerPagePrintTypeRow& r : l.perPagePrintTypes) Add(g_perPageSetting, n, r.szKey, r.szName);
  AddCaptions(g_perPageSetting, n, l.perPageView);

  n = 0;
  Add(g_tabPaperSettings, n, "Dlg_TabPaperSettings", WSTR("Tab Paper Settings"));
  AddCaptions(g_tabPaperSettings, n, l.tabPaperView);
  Add(g_tabPaperSettings, n, "PPView_TabPositionNUM", l.tabPositionNum);

  n = 0;
  Add(g_manageOvlForm, n, "Dlg_ManageOvlForm", WSTR("Manage Overlay Form Files"));
  AddCaptions(g_manageOvlForm, n, l.ovlFormColumns);
  // The management dialog's controls.
  AddControl(g_manageOvlForm, n, 1562, "OvlForm_Available", WSTR("Available Form files"));
  AddControl(g_manageOvlForm, n, 1567, "OvlForm_DrvList", WSTR("Driver Form List"));
  AddControl(g_manageOvlForm, n, 1564, "OvlForm_Add", WSTR("Add Sel =>"));
  AddControl(g_manageOvlForm, n, 1565, "OvlForm_AddAll", WSTR("Add All =>"));
  AddControl(g_manageOvlForm, n, 1566, "OvlForm_Remove", WSTR("<= Remove"));
  AddControl(g_manageOvlForm, n, 1569, "OvlForm_New", WSTR("New"));
  AddControl(g_manageOvlForm, n, 1570, "OvlForm_Edit", WSTR("Edit"));
  AddControl(g_manageOvlForm, n, 1571, "OvlForm_FileName", WSTR("File Name"));
  AddControl(g_manageOvlForm, n, 1573, "OvlForm_FormName", WSTR("Overlay Form Name"));
  AddControl(g_manageOvlForm, n, 1617, "OvlForm_Location", WSTR("Location"));

  n = 0;
  Add(g_manageProfile, n, "Dlg_ManageProfile", WSTR("Manage Profiles"));
  AddCaptions(g_manageProfile, n, l.profileKinds);
  AddCaptions(g_manageProfile, n, l.profileColumns);

  n = 0;
  Add(g_createOvlForm, n, "Dlg_CreateOvlForm", l.createOvlFormTitle);
  n = 0;
  Add(g_importOvlForm, n, "Dlg_ImportOvlForm", l.importOvlFormTitle);
  n = 0;
  Add(g_overlayInfo, n, "Dlg_OverlayInfo", WSTR("Overlay Information"));
  AddCaptions(g_overlayInfo, n, l.overlayInfo);
  // The Overlay Information dialog's controls.
  AddControl(g_overlayInfo, n, 2122, "Ovl_SelectForm", WSTR("Select FormFile"));
  AddControl(g_overlayInfo, n, 1435, "OvlInfo_Info", WSTR("Overlay Information"));
  AddControl(g_overlayInfo, n, 1277, "Ovl_Browse", WSTR("Import"));
  AddControl(g_overlayInfo, n, 1278, "Ovl_Del", WSTR("Delete"));
  AddControl(g_overlayInfo, n, 2123, "Ovl_PrintMethod", WSTR("FormFilePrint Setting"));
  AddControl(g_overlayInfo, n, 1271, "Ovl_Pages", WSTR("Pages"));
  AddControl(g_overlayInfo, n, 1274, "Ovl_Placement", WSTR("Placement"));
  AddControl(g_overlayInfo, n, 1143, "Ovl_ManageForm", WSTR("&Manage Form File"));
  AddControl(g_overlayInfo, n, 1210, "Ovl_Download", WSTR("Do&wnload Manager"));
  AddControl(g_overlayInfo, n, 1032, "Ovl_Default", WSTR("Default"));
  AddControl(g_overlayInfo, n, 3168, "Ovl_OtherPages", WSTR("Enable after 2-Page"));
  n = 0;
  Add(g_fontSetting, n, "Dlg_FontSetting", WSTR("Font Settings"));
  Add(g_fontSetting, n, "PrinterFontNotUse", l.printerFontNotUse);
  AddControl(g_fontSetting, n, 1490, "FontDownload", WSTR("TrueType Font:"));
  AddControl(g_fontSetting, n, 1492, "FontSubstitute", WSTR("Substitute with Printer Font"));
  AddControl(g_fontSetting, n, 1493, "FontSubTable", WSTR("Font Substitution Table"));
  AddControl(g_fontSetting, n, 1494, "TrueTypeFontList", WSTR("TrueType Font"));
  AddControl(g_fontSetting, n, 1495, "PrinterFontList", WSTR("Printer Font"));
  AddControl(g_fontSetting, n, 1497, "EditFontSubTable", WSTR("Edit"));
  AddControl(g_fontSetting, n, 1498, "TrueTypeFont", WSTR("TrueType Font:"));
  AddControl(g_fontSetting, n, 1500, "PrinterFont", WSTR("Printer Font:"));

  // The Quality page: its tab caption (the row of its template id) and its controls.
  n = 0;
  AddControl(g_property6, n, 105, "Prop_Quality", WSTR("Quality"));
  AddControl(g_property6, n, 1292, "SelectColor_RB", WSTR("Color Mode"));
  AddControl(g_property6, n, 1060, "FullColor", WSTR("Color"));
  AddControl(g_property6, n, 1061, "Grayscale", WSTR("Grayscale"));
  AddControl(g_property6, n, 1832, "SelectColor", WSTR("Select Color:"));
  AddControl(g_property6, n, 1834, "TwoColors", WSTR("Two Colors:"));
  AddControl(g_property6, n, 1295, "ColorAdjustment", WSTR("Color Adjustment..."));
  AddControl(g_property6, n, 1019, "ColorSetting", WSTR("Color Setting:"));
  AddControl(g_property6, n, 1007, "Color_Detail", WSTR("Setting..."));
  AddControl(g_property6, n, 1165, "Resolution", WSTR("Resolution:"));
  AddControl(g_property6, n, 1304, "Pattern", WSTR("Pattern:"));
  AddControl(g_property6, n, 1299, "ImageCompression", WSTR("Compression:"));
  AddControl(g_property6, n, 1298, "GlossyMode", WSTR("Luster Mode"));
  AddControl(g_property6, n, 2347, "EdgeType", WSTR("Edge Strength"));
  AddControl(g_property6, n, 1009, "TonerSave", WSTR("Toner Save"));
  AddControl(g_property6, n, 2355, "PrintWithBlack", WSTR("Print Black"));
  AddControl(g_property6, n, 3156, "AutoTrapping", WSTR("Auto Trapping"));
  AddControl(g_property6, n, 3157, "BlackOverPrint", WSTR("Black Overprint"));
  AddControl(g_property6, n, 3158, "BlackOverPrint_op", WSTR(""));
  AddControl(g_property6, n, 2256, "Point4Character", WSTR("Point 4 Character"));
  AddControl(g_property6, n, 2258, "DiminBarcode", WSTR("Dimin Barcode"));
  AddControl(g_property6, n, 1310, "ColorSeparation", WSTR("Color Separation"));
  AddControl(g_property6, n, 1301, "FontSetting", WSTR("Font Setting..."));

  // The Layout page: its tab caption, a row for each of its My Tab groups (the group's id first) and its
  // other controls.
  n = 0;
  AddControl(g_property2, n, 101, "Prop_Layout", WSTR("Layout"));
  AddControl(g_property2, n, 1779, "Nup", WSTR("Pages per Sheet"));
  AddControl(g_property2, n, 1296, "Combination", WSTR("Consolidating"));
  AddControl(g_property2, n, 1289, "Rotate180", WSTR("Rotate 180"));
  AddControl(g_property2, n, 1290, "SaveBlankPaper", WSTR("Save Blank Paper"));
  AddControl(g_property2, n, 1294, "Chapter", WSTR("Chapter Division"));
  AddControl(g_property2, n, 1204, "PrintPosition", WSTR("Print Position Setting..."));
  AddControl(g_property2, n, 1065, "DoubleSides", WSTR("Double Sides:"));
  AddControl(g_property2, n, 1230, "AdhesiveBind", WSTR("Adhesive Binding"));
  AddControl(g_property2, n, 1128, "BookletSetting", WSTR("Booklet Setting..."));
  AddControl(g_property2, n, 1049, "BindingEdge", WSTR("Binding Edge:"));
  AddControl(g_property2, n, 1288, "BindingShift", WSTR("Binding Margin"));
  AddControl(g_property2, n, 1291, "ImageShift", WSTR("Image Shift"));
  AddControl(g_property2, n, 2306, "TABImageShift", WSTR("Tab Image Shift"));
  AddControl(g_property2, n, 1124, "NupStyle", WSTR("Style..."));
  AddControl(g_property2, n, 1035, "ChapterExample", WSTR("Example. 2,4,6-10 (Comma, Hyphen)"));
  AddControl(g_property2, n, 1052, "BindShiftSetting", WSTR("Margin Setting..."));
  AddControl(g_property2, n, 1212, "ImgShiftSetting", WSTR("Shift Setting..."));
  AddControl(g_property2, n, 2307, "TABImageShiftSetting", WSTR("TAB ImageShift Setting..."));

  // The Layout page's setting dialogs: caption and controls.
  n = 0;
  AddControl(g_setNupStyle, n, 116, "Dlg_SetNupStyle", WSTR("Style Setting"));
  AddControl(g_setNupStyle, n, 1022, "Nup_Pages", WSTR("Pages per Sheet:"));
  AddControl(g_setNupStyle, n, 1404, "NupStyle_Order", WSTR("Page Layout:"));
  AddControl(g_setNupStyle, n, 1837, "BorderLine", WSTR("Border Line"));
  AddControl(g_setNupStyle, n, 1580, "PosterMarginLine", WSTR("Paste Border"));
  n = 0;
  AddControl(g_setBookletStyle, n, 134, "Dlg_SetBookletStyle", WSTR("Booklet Setting"));
  AddControl(g_setBookletStyle, n, 1586, "BookletBinding", WSTR("Direction Opening:"));
  AddControl(g_setBookletStyle, n, 1406, "BookletBorder", WSTR("Border Line"));
  n = 0;
  AddControl(g_setBindShift, n, 117, "Dlg_SetBindShift", WSTR("Binding Margin Setting"));
  AddControl(g_setBindShift, n, 1410, "BindShift_Mode", WSTR("Shift Mode"));
  AddControl(g_setBindShift, n, 1242, "BindShift_Parallel", WSTR("Parallel"));
  AddControl(g_setBindShift, n, 1243, "BindShift_Stretch", WSTR("Stretch"));
  AddControl(g_setBindShift, n, 1343, "BindShift_Front", WSTR("Front Side:"));
  AddControl(g_setBindShift, n, 1345, "BindShift_Back", WSTR("Back Side:"));
  AddControl(g_setBindShift, n, 1423, "BindShift_Same", WSTR("Same as Front Side"));
  AddControl(g_setBindShift, n, 1409, "BindShift_Unit", WSTR("Unit"));
  n = 0;
  AddControl(g_setImgShiftPrn, n, 135, "Dlg_SetImgShiftPrn", WSTR("Image Shift Setting"));
  AddControl(g_setImgShiftPrn, n, 1262, "ImgShift_Front", WSTR("Front Side ["));
  AddControl(g_setImgShiftPrn, n, 1263, "ImgShift_Back", WSTR("Back Side ["));
  AddControl(g_setImgShiftPrn, n, 1257, "ImgShift_FrontH", WSTR("Horizontal:"));
  AddControl(g_setImgShiftPrn, n, 1261, "ImgShift_FrontV", WSTR("Vertical:"));
  AddControl(g_setImgShiftPrn, n, 1264, "ImgShift_BackH", WSTR("Horizontal:"));
  AddControl(g_setImgShiftPrn, n, 1268, "ImgShift_BackV", WSTR("Vertical:"));
  AddControl(g_setImgShiftPrn, n, 1409, "ImgShiftPrn_Unit", WSTR("Unit"));
  n = 0;
  AddControl(g_printPosition, n, 163, "Dlg_PrintPosition", WSTR("Print Position Settings"));
  AddControl(g_printPosition, n, 1895, "PrintPosition", WSTR("Print Position"));
  AddControl(g_printPosition, n, 1892, "PrintPosition_Top", WSTR("Top Edge"));
  AddControl(g_printPosition, n, 1893, "PrintPosition_Center", WSTR("Center"));
  AddControl(g_printPosition, n, 1894, "PrintPosition_Back", WSTR("Back Edge"));
  n = 0;
  AddControl(g_tabImageShift, n, 2322, "Dlg_TABImageShift", WSTR("Tab Image Shift Setting"));
  AddControl(g_tabImageShift, n, 2324, "TABImageShift_Width", WSTR("Spin &Width:"));

  // The ICM Setting dialog: its caption and controls.
  n = 0;
  AddControl(g_icm, n, 129, "Dlg_ICM", WSTR("ICM Setting"));
  AddControl(g_icm, n, 1381, "ICM_Method", WSTR("ICM Method"));
  AddControl(g_icm, n, 1355, "ICM_Host", WSTR("ICM Handled by Host System"));
  AddControl(g_icm, n, 1356, "ICM_Printer", WSTR("ICM Handled by Printer"));
  AddControl(g_icm, n, 1357, "ICM_PrinterCalib", WSTR("ICM Handled by Printer using Printer Calibration"));
  AddControl(g_icm, n, 1382, "ICM_Intent", WSTR("ICM Intent"));
  AddControl(g_icm, n, 1358, "ICM_Pictures", WSTR("Pictures"));
  AddControl(g_icm, n, 1359, "ICM_Graphics", WSTR("Graphics"));
  AddControl(g_icm, n, 1360, "ICM_Proof", WSTR("Proof"));
  AddControl(g_icm, n, 1361, "ICM_Match", WSTR("Match"));

  // The Color Adjustment dialog: its caption and the three values' labels.
  n = 0;
  AddControl(g_colorAdjustT1, n, 197, "Dlg_ColorAdjust_T1", WSTR("Color Adjustment"));
  AddControl(g_colorAdjustT1, n, 2357, "Dnst_Density", WSTR("Density"));
  AddControl(g_colorAdjustT1, n, 1452, "ColAdj_Brightness", WSTR("Brightness"));
  AddControl(g_colorAdjustT1, n, 1458, "ColAdj_Contrast", WSTR("Contrast"));
  BuildDateAndShareTables();
  BuildEasySetTables();
  // The Configure page: its tab caption and controls.
  n = 0;
  AddControl(g_property10, n, 102, "Prop_Configure", WSTR("Configure"));
  AddControl(g_property10, n, 1329, "DeviceOption", WSTR("Device Option"));
  AddControl(g_property10, n, 1079, "OptionSetting", WSTR("Setting:"));
  AddControl(g_property10, n, 1062, "RefreshOption", WSTR("Refresh(G)"));
  AddControl(g_property10, n, 1858, "AcquisitionSetting", WSTR("Acquisition Setting..."));
  AddControl(g_property10, n, 1840, "Vantora", WSTR("Web Connection:"));
  AddControl(g_property10, n, 1842, "StartUp", WSTR("Start Up(E)"));

  // The Settings page.
  n = 0;
  AddControl(g_property11, n, 107, "Prop_Settings", WSTR("Settings"));
  AddControl(g_property11, n, 2266, "EMFSpool", WSTR("Use EMF Spooling"));
  AddControl(g_property11, n, 1083, "UserData", WSTR("User Data"));
  AddControl(g_property11, n, 1106, "DisplayConstMsg", WSTR("Display Constraint Message"));
  AddControl(g_property11, n, 1238, "UseServerForm", WSTR("Use Print Server Properties Form"));
  AddControl(g_property11, n, 1864, "FirstSheetAll", WSTR("Setting of First Sheet Succeeded to All Sheet"));
  AddControl(g_property11, n, 1863, "HardSecurityMode", WSTR("Hardening Security Mode"));
  AddControl(g_property11, n, 860, "MT_Management", WSTR("My Tab Setting..."));
  AddControl(g_property11, n, 1232, "SetCustomPaper", WSTR("Custom Paper Setting..."));

  // The My Tab Setting dialog.
  n = 0;
  AddControl(g_myTabManagement, n, 861, "Dlg_MyTab_Management", WSTR("My Tab Setting"));
  AddControl(g_myTabManagement, n, 862, "MT_MngOpen", WSTR("Show My Tab"));
  AddControl(g_myTabManagement, n, 863, "MT_MngShare", WSTR("Share the arrangement"));
  AddControl(g_myTabManagement, n, 864, "MT_MngEdit", WSTR("Forbit to edit"));
  AddControl(g_myTabManagement, n, 865, "MT_MngGuide", WSTR("Show the guide"));

  // The Custom Paper Setting dialog.
  n = 0;
  AddControl(g_customPaper, n, 115, "Dlg_CustomPaper", WSTR("Custom Paper Setting"));
  AddControl(g_customPaper, n, 1546, "CustomPaperList", WSTR("Custom Paper List:"));
  AddControl(g_customPaper, n, 1549, "Paper_Add", WSTR("Add"));
  AddControl(g_customPaper, n, 1550, "Paper_Del", WSTR("Delete"));
  AddControl(g_customPaper, n, 1551, "Paper_Setting", WSTR("Paper Setting"));
  AddControl(g_customPaper, n, 1552, "Paper_Name", WSTR("Name:"));
  AddControl(g_customPaper, n, 1554, "Paper_Width", WSTR("Width:"));
  AddControl(g_customPaper, n, 1558, "Paper_Length", WSTR("Length:"));
  AddControl(g_customPaper, n, 1409, "Paper_Unit", WSTR("Unit"));
  AddControl(g_customPaper, n, 1240, "Paper_MM", WSTR("mm"));
  AddControl(g_customPaper, n, 1241, "Paper_Inch", WSTR("inch"));

  // The Consumables dialog: the caption, the twelve supply labels, then the status words (text only).
  n = 0;
  AddControl(g_consumables, n, 152, "Dlg_Consumables", WSTR("Consumables"));
  static constexpr char kConsumableKeys[12][13] = {"Consumable1", "Consumable2",  "Consumable3",  "Consumable4",
                                                   "Consumable5", "Consumable6",  "Consumable7",  "Consumable8",
                                                   "Consumable9", "Consumable10", "Consumable11", "Consumable12"};
  for (int k = 1; k <= 12; ++k) AddControl(g_consumables, n, 1784 + 4 * (k - 1), kConsumableKeys[k - 1], WSTR(""));
  AddControl(g_consumables, n, 1783, "Mervo", WSTR("Order on-line"));
  AddControl(g_consumables, n, 1782, "RefreshConsum", WSTR("Refresh"));
  AddControl(g_consumables, n, 2, "CloseConsumDlg", WSTR("Close"));
  Add(g_consumables, n, "ConsumReady", WSTR("Ready"));
  Add(g_consumables, n, "ConsumNearFull", WSTR("Near Full"));
  Add(g_consumables, n, "ConsumFull", WSTR("Full"));
  Add(g_consumables, n, "ConsumNearEmpty", WSTR("Near Empty"));
  Add(g_consumables, n, "ConsumEmpty", WSTR("Empty"));

  // The Acquisition Setting dialog.
  n = 0;
  AddControl(g_acquisitionSetting, n, 154, "Dlg_AcquisitionSetting", WSTR("Acquisition Setting"));
  AddControl(g_acquisitionSetting, n, 1851, "AutoAcquisition", WSTR("Auto Acquisition"));
  AddControl(g_acquisitionSetting, n, 1853, "DestCustomize", WSTR("Acquisition Destination Customize"));
  AddControl(g_acquisitionSetting, n, 1852, "DestPrinterPort", WSTR("Printer Port"));
  AddControl(g_acquisitionSetting, n, 1855, "DestPrinterName", WSTR("Device specified by IPAddress or PrinterName"));
  AddControl(g_acquisitionSetting, n, 3281, "NVXDrvUserPassword", WSTR("Device Information Password"));

  // The Color Adjust host (its rows 147-162 title the tabs) and the colour detail panes.
  Fill(g_colorAdjustHost, {{146, "Dlg_ColorAdjust", WSTR("Color Adjust")},
                           {147, "ColAdj_ColMatching", WSTR("Color Matching")},
                           {148, "ColAdj_ColBalance", WSTR("Color Balance")},
                           {189, "ColAdj_IccProf", WSTR("ICC Profile")},
                           {149, "ColAdj_ColOther", WSTR("Others")},
                           {162, "ColAdj_ColEach", WSTR("Figure")},
                           {1740, "ColAdj_AllObject", WSTR("All Objects")},
                           {1741, "ColAdj_EachObject", WSTR("Each Object")},
                           {1528, "ColAdj_ManageProfile", WSTR("Manage Profiles...")},
                           {1393, "ColAdj_Profile_Download", WSTR("Download Manager")}});
  Fill(g_colorMatchPane, {{147, "ColAdj_ColMatching", WSTR("Color Matching")},
                          {1742, "ColAdj_ColorMatchType", WSTR("Matching Type:")},
                          {1452, "ColAdj_Brightness", WSTR("Brightness")},
                          {1458, "ColAdj_Contrast", WSTR("Contrast")},
                          {1470, "ColAdj_Saturation", WSTR("Chroma")}});
  Fill(g_colorBalancePane, {{148, "ColAdj_ColBalance", WSTR("Color Balance")},
                            {1754, "ColAdj_Cyan", WSTR("Cyan")},
                            {1759, "ColAdj_Magenta", WSTR("Magenta")},
                            {1766, "ColAdj_Yellow", WSTR("Yellow")},
                            {1481, "ColAdj_Black", WSTR("Black")}});
  Fill(g_colorOthersPane, {{149, "ColAdj_ColOther", WSTR("Others")},
                           {1776, "ColAdj_PureBlack", WSTR("Gray Compensation:")},
                           {1746, "ColAdj_Screen", WSTR("Screen:")},
                           {1750, "ColAdj_Smoothing", WSTR("Smoothing:")}});
  Fill(g_eachObjectPane, {{162, "Dummy", WSTR("")},
                          {1883, "ColAdj_MatchBalance", WSTR("Matching / Balance:")},
                          {1885, "ColAdj_ScreenSmooth", WSTR("Screen / Smoothing:")}});
  Fill(g_colorProfilePane, {{189, "ColAdj_IccProf", WSTR("ICC Profile")},
                            {2267, "ColAdj_RGBProf", WSTR("RGB Source:")},
                            {2269, "ColAdj_DestinationProf", WSTR("Destination:")},
                            {2272, "ColAdj_SimulationProf", WSTR("Simulation:")},
                            {2274, "ColAdj_MatchPaperColor", WSTR("Match Paper Color")},
                            {2275, "ColAdj_Simu_CMYKGray", WSTR("CMYK Gray:")}});

  n = 0;
  Add(g_versionInfo, n, "Dlg_VersionInfo", WSTR("Version Information"));
  Add(g_versionInfo, n, "Version_Driver", l.versionLabel);
  // The labels of the version lines come from the description only: a line whose row it lacks is left out.
  Add(g_versionInfo, n, "Version_Core", WSTR(""));
  Add(g_versionInfo, n, "Version_Sub", WSTR(""));
  Add(g_versionInfo, n, "Version_VDF", WSTR(""));
  AddControl(g_versionInfo, n, 2265, "Close", WSTR("Close"));
  n = 0;
  AddControl(g_propVersion, n, 106, "Prop_Version", WSTR("Version"));
  Add(g_propVersion, n, "Version_Core", WSTR(""));
  Add(g_propVersion, n, "Version_Sub", WSTR(""));
  Add(g_propVersion, n, "Version_VDF", WSTR(""));

  // The Cover Page: its tab caption, a row for each of its My Tab groups (the group's id first), the tray
  // labels.
  Fill(g_property3, {{112, "Prop_CoverPage", WSTR("Cover Page")},
                     {1148, "FrontCover", WSTR("Front Cover")},
                     {1150, "BackCover", WSTR("Back Cover")},
                     {1149, "SeparatePage", WSTR("Separator Page")},
                     {1214, "OHP_Interleave", WSTR("OHP Interleave")},
                     {1308, "FCoverTray", WSTR("Paper Source:")},
                     {1315, "BCoverTray", WSTR("Paper Source:")},
                     {1156, "SeparatePageTray", WSTR("Paper Source:")},
                     {1321, "OHPIntTray", WSTR("Paper Source:")}});
  // The Stamp/Composition page: its tab caption, its switches and buttons, the texts of its two-form list.
  Fill(g_property4, {{190, "Prop_WatermarksForms", WSTR("Stamp/Composition")},
                     {1208, "Watermark", WSTR("Watermark")},
                     {1255, "WM_EditNewAdd", WSTR("Edit / NewAdd...")},
                     {1205, "Overlay", WSTR("Overlay")},
                     {1276, "CreateNewOverlay", WSTR("Create New Overlay")},
                     {1279, "OverlayInformation", WSTR("Overlay Information...")},
                     {1164, "CopyProtect", WSTR("Copy Protect")},
                     {1166, "CopyProtectSetting", WSTR("Copy Protect Setting..")},
                     {1202, "HeaderFooter", WSTR("Header / Footer")},
                     {1162, "HeaderFooterSetting", WSTR("Header / Footer Setting...")},
                     {2113, "DateTime", WSTR("Date/Time")},
                     {2114, "PageNumber", WSTR("PageNumber")},
                     {2115, "DateTimeSetting", WSTR("Date/Time Setting...")},
                     {2338, "Numbering", WSTR("Numbering")},
                     {2339, "NumberingSetting", WSTR("Numbering Setting...")},
                     {-1, "FirstPage", WSTR("FirstPage")},
                     {-1, "OtherPages", WSTR("OtherPages")}});
  // The Watermark Setting dialog.
  Fill(g_dlgWatermark, {{111, "Dlg_Watermark", WSTR("Watermark Setting")},
                        {1450, "WM_Current", WSTR("Watermark List")},
                        {1679, "WM_Up", WSTR("Up")},
                        {1680, "WM_Down", WSTR("Down")},
                        {1682, "WM_Name", WSTR("Name:")},
                        {1683, "WM_String", WSTR("String:")},
                        {1602, "WM_Add", WSTR("New Add")},
                        {1684, "WM_Delete", WSTR("Delete")},
                        {1441, "WM_Position", WSTR("Position")},
                        {1442, "WM_Pos_X", WSTR("X:")},
                        {1446, "WM_Pos_Y", WSTR("Y:")},
                        {1342, "WM_Pos_Center", WSTR("Center")},
                        {1383, "WM_Angle", WSTR("Angle:")},
                        {1384, "WM_AngleDegree", WSTR("degree")},
                        {1685, "WM_Font", WSTR("Font:")},
                        {1686, "WM_Style", WSTR("Style:")},
                        {1687, "WM_Color", WSTR("Color:")},
                        {1688, "WM_Size", WSTR("Size:")},
                        {1690, "WM_SizePointRange", WSTR("[7...600]")},
                        {1691, "WM_Box", WSTR("Frame:")},
                        {1385, "WM_TextDensity", WSTR("Text Density")},
                        {1694, "WM_DensityLight", WSTR("Light")},
                        {1695, "WM_DensityThick", WSTR("Thick")},
                        {1581, "WM_Sharing", WSTR("Sharing")},
                        {1056, "WM_Transparent", WSTR("Transparent")},
                        {1054, "WM_FirstPage", WSTR("First Page Only")},
                        {1234, "WM_Repeat", WSTR("Repeat")}});
  // The Other page, the same way.
  Fill(g_propertyOther, {{187, "Prop_Other", WSTR("Other")},
                         {2263, "ExcelJobCtrl", WSTR("MS-&Excel Job Control")},
                         {2261, "PPTJobCtrl", WSTR("MS-PowerPoint Job Control")},
                         {1218, "EmailNotify", WSTR("Email Notification")},
                         {2527, "RectOutMode", WSTR("Rect Out Mode Control")},
                         {2592, "2ColorGradation", WSTR("2 Color Gradation")},
                         {2597, "ChkBlankRatio", WSTR("Check Blank Ratio")},
                         {1865, "VersionInfo", WSTR("Version...")}});
  // My Tab: the page and its child (the first row's text names My Tab), the edit dialog, the waiting dialog.
  Fill(g_propertyMT1, {{800, "Prop_MyTab1", WSTR("My Tab")},
                       {811, "MyTabEdit", WSTR("Edit...")},
                       {813, "MyTabMoreInfo", WSTR("More Information")},
                       {814, "MyTabNoGuide", WSTR("Do not show again")}});
  Fill(g_myTabSetting, {{820, "Dlg_MyTab_Setting", WSTR("Edit My Tab")},
                        {821, "MyTabItems", WSTR("Items:")},
                        {823, "MyTabLeft", WSTR("Left")},
                        {825, "MyTabRight", WSTR("Right")},
                        {827, "MyTabToLeft", WSTR("to left")},
                        {828, "MyTabToRight", WSTR("to right")},
                        {829, "MyTabDelete", WSTR("delete")},
                        {830, "MyTabUp", WSTR("up")},
                        {831, "MyTabDown", WSTR("down")},
                        {838, "MyTabAcross", WSTR("move across")}});
  Fill(g_myTabWaiting, {{840, "PgBar_MyTab_Waiting", WSTR("My Tab")}, {841, "MyTabWaiting", WSTR("Please wait...")}});

  // The middle-server dialog (built in memory: its caption row is text only) and the date-time captions.
  n = 0;
  Add(g_interimAuth, n, "Dlg_InterimAuthenticSetting", WSTR("Authentication"));
  AddControl(g_interimAuth, n, 999, "InterimPublicUser", WSTR("Public user"));
  AddControl(g_interimAuth, n, 2177, "InterimVerify", WSTR("Verify"));
  AddControl(g_interimAuth, n, 1, "InterimAuthentic_OK", WSTR("OK"));
  AddControl(g_interimAuth, n, 2, "InterimAuthentic_Cancel", WSTR("CANCEL"));
  n = 0;
  Add(g_interimDateCaptions, n, "InterimDATCDateY", WSTR("Year"));
  Add(g_interimDateCaptions, n, "InterimDATCDateM", WSTR("Month"));
  Add(g_interimDateCaptions, n, "InterimDATCDateD", WSTR("Day"));
  Add(g_interimDateCaptions, n, "InterimDATCTimeH", WSTR("Hour"));
  Add(g_interimDateCaptions, n, "InterimDATCTimeM", WSTR("Minute"));
  Add(g_interimDateCaptions, n, "InterimDATCTimeZone", WSTR("Time zone"));
  Add(g_interimDateCaptions, n, "InterimDATCSlush", WSTR("/"));
  Add(g_interimDateCaptions, n, "InterimDATCColon", WSTR(":"));
  Fill(g_userSetting, {{131, "Dlg_UserSetting", WSTR("User Setting")},
                       {1085, "UserName", WSTR("User Name:")},
                       {1413, "JobName", WSTR("Job Name")},
                       {1414, "JobNameAuto", WSTR("Auto")},
                       {1416, "JobNameCustom", WSTR("Custom")},
                       {1420, "Password", WSTR("Password")},
                       {1422, "PasswordDigits", WSTR("8 digits")},
                       {1418, "HidePassword", WSTR("Hide Password")}});
  Fill(g_authSetting, {{2171, "Dlg_AuthenticationSetting", WSTR("Authentication / Department Setting")},
                       {2172, "UserAuthentication_M", WSTR("User Authentication")},
                       {1871, "PublicUser", WSTR("Public User")},
                       {1872, "RecipientUser", WSTR("Record User")},
                       {1873, "RecipientUserName", WSTR("User Name:")},
                       {2173, "RecipientPassword", WSTR("Password:")},
                       {2174, "AuthenticationSVSetting", WSTR("Authentication Server Setting...")},
                       {2175, "AccountTrack_M", WSTR("Department")},
                       {1876, "DepartmentName", WSTR("Department Name:")},
                       {2176, "DepartmentPassword", WSTR("Password:")},
                       {2177, "Verify", WSTR("Verify")}});
  Fill(g_authServerSetting, {{2178, "Dlg_AuthenticationSVSetting", WSTR("Authentication Server Setting")},
                             {2179, "ServerSetting", WSTR("Server:")},
                             {2181, "TreeDomainName", WSTR("Tree / Domain Name:")},
                             {2183, "ExpenseCode", WSTR("Expense Code:")},
                             {2185, "ExpenseCodePassword", WSTR("Expense Code Password:")}});
  Fill(g_property13, {{161, "Prop_Initialize", WSTR("Initialize")},
                      {1866, "UserAuthentication", WSTR("Attestation")},
                      {1867, "UserAuthenticationSetting", WSTR("User Attestation Setting...")},
                      {1229, "AccountTrack", WSTR("Department Administration")},
                      {1220, "AccountTrackSetting", WSTR("Department Administrator Setting...")},
                      {1868, "DepartmentPassword", WSTR("Account Number:")},
                      {1869, "DepartmentPasswordRange", WSTR("[0002...9999]")},
                      {1218, "EmailNotify", WSTR("Email Notification")},
                      {1233, "EmailNotificationSetting", WSTR("Email Notification Setting...")},
                      {1865, "DriverVersion", WSTR("Driver Version")}});
  Fill(g_userAuthSetting, {{158, "Dlg_UserAuthenticationSetting", WSTR("Attestation Setting")},
                           {1871, "PublicUser", WSTR("Public User")},
                           {1872, "RecipientUser", WSTR("Record User")},
                           {1873, "RecipientUserName", WSTR("User Name:")},
                           {1340, "RecipientPassword", WSTR("Password:")}});
  Fill(g_accountTrackSetting, {{160, "Dlg_AccountTrackSetting", WSTR("Department Setting")},
                               {1876, "DepartmentName", WSTR("Department Name:")},
                               {1340, "DepartmentPassword", WSTR("Password:")}});
  Fill(g_emailAddressSetting,
       {{159, "Dlg_EmailAddressSetting", WSTR("Email Setting")}, {1879, "EmailAddress", WSTR("Email Address:")}});
}

// Places the tables Build did not write among those it wrote now (each gets its end row) and names their rows,
// and those of the tables with rows of their own when ownRows.
void PublishTables(const std::array<bool, kLabelTables>& written, bool ownRows) {
  for (const NamedTable& t : kNamed)
    if (t.label && !t.Label()->rows && written[t.label - 1]) RowsOf(*t.Label());
  CloseOpenTable();
  for (size_t i = 0; i < std::size(kNamed); ++i) {
    const NamedTable& t = kNamed[i];
    if (t.label ? !written[t.label - 1] : !ownRows) continue;
    g_tables[i] = t.label ? DialogTextTable{t.name, t.Label()->rows, t.Label()->n + 1}
                          : DialogTextTable{t.name, kOwnRows[t.own].Rows(), kOwnRows[t.own].count};
  }
}

// ---- Tables built at their first reader ----
//
// The description loader names most tables' texts while it runs, but a process that shows no dialog reads none
// of those tables. A reset for the loader (ResetDialogTextTablesFor) builds now only the tables of
// kBuiltAtReset; the others, and the tables with rows of their own (their built-in rows are fixed texts, and
// their storage is taken only when they are first built), wait, with the texts the loader named for them
// (section and table, in the loader's order), until the first look-up of any of them builds them all: their
// built-in rows, then those texts read from the file the loader gave, which the loader keeps open until then.
// What a reader finds is therefore what the eager build finds: the file's bytes as they were when the loader
// ran (a file replaced since is not read), and the texts applied in the same order onto the same built-in rows.

// Built at every reset: the tables the loader itself reads while it runs (the preset names). The copy-protect
// dialogs' tables wait too: the loader names their texts through FillDialogTextTable (copy_protect_tables.h),
// except with the driver's copy protection, which reads them at once. A table missing here is still right, only
// built with all the others at the first look-up. The
// tables whose built-in rows take the description labels wait too: the loader leaves the labels it takes back
// from them to their first reader (desc_lists.h), which looks these tables up first, so that they are built while
// the labels are still the built-in ones, as at the reset.
constexpr const char* kBuiltAtReset[] = {"Property_0"};

constexpr size_t NamedPlace(const char* name) {
  for (size_t i = 0; i < std::size(kNamed); ++i) {
    size_t k = 0;
    while (kNamed[i].name[k] && kNamed[i].name[k] == name[k]) ++k;
    if (kNamed[i].name[k] == name[k]) return i;
  }
  throw "no table of that name";
}

// The label tables built at every reset, by place in g_labels.
constexpr std::array<bool, kLabelTables> kBuiltAtResetLabels = [] {
  std::array<bool, kLabelTables> built{};
  for (const char* name : kBuiltAtReset) {
    const NamedTable& t = kNamed[NamedPlace(name)];
    if (!t.label) throw "tables with rows of their own are built with the later ones";
    built[t.label - 1] = true;
  }
  return built;
}();
// The others, built later. Every build places the tables of kBuiltAtReset first and these after them, whether
// it builds them at once (ResetDialogTextTables) or these at their first reader: a table has the same rows at
// every build.
constexpr std::array<bool, kLabelTables> kBuiltLaterLabels = [] {
  std::array<bool, kLabelTables> later{};
  for (size_t i = 0; i < kLabelTables; ++i) later[i] = !kBuiltAtResetLabels[i];
  return later;
}();

// Writes and names the label tables of one of the two sets (with the function that writes that set), and names
// the tables with rows of their own when ownRows.
void BuildPart(void (*build)(), const std::array<bool, kLabelTables>& part, bool ownRows) {
  g_writing = part.data();
  build();
  g_writing = nullptr;
  PublishTables(part, ownRows);
}

// A text the loader named for a table not built yet.
struct WaitingText {
  char section[33];
  uint8_t table;  // place in kNamed
};
constexpr size_t kMostWaitingTexts = 128;  // the loader names about 60; past this the tables are built at once

std::mutex g_waitLock;
std::atomic<bool> g_anyWaiting{false};
std::atomic<bool> g_waiting[std::size(kNamed)] = {};  // per table of kNamed
// The texts the loader names in every attach: a text is written whole when named, and only the texts named
// (g_waitingTextCount) are read.
WaitingText g_waitingTexts[kMostWaitingTexts];
WaitingText* WaitingTexts() { return g_waitingTexts; }
size_t g_waitingTextCount = 0;
VdfFile* g_waitFile = nullptr;  // the loader's file (the loader keeps it open while the tables wait)

// Forgets the waiting tables (they are built anew by the caller) and the file they wait with.
void ForgetWaiting() {
  std::lock_guard<std::mutex> lock(g_waitLock);
  for (auto& w : g_waiting) w.store(false, std::memory_order_relaxed);
  g_waitingTextCount = 0;
  g_waitFile = nullptr;
  g_anyWaiting.store(false, std::memory_order_release);
}

// Builds the waiting tables and applies the texts named for them, in order.
void BuildWaiting() {
  std::lock_guard<std::mutex> lock(g_waitLock);
  if (!g_anyWaiting.load(std::memory_order_relaxed)) return;
  BuildPart(BuildLater, kBuiltLaterLabels, true);
  BuildStampLayoutTextTables();
  for (size_t k = 0; k < g_waitingTextCount; ++k) {
    const WaitingText& w = WaitingTexts()[k];
    const DialogTextTable& t = g_tables[w.table];
    LoadDlgDispStrings(g_waitFile, w.section, t.rows, t.count);
  }
  g_waitingTextCount = 0;
  g_waitFile = nullptr;
  for (auto& w : g_waiting) w.store(false, std::memory_order_release);
  g_anyWaiting.store(false, std::memory_order_release);
}

bool g_built = false;

void BuildAll() {
  ForgetWaiting();
  ClearTables();
  BuildPart(BuildAtReset, kBuiltAtResetLabels, true);
  BuildPart(BuildLater, kBuiltLaterLabels, true);
  BuildStampLayoutTextTables();
}

void BuildOnce() {
  if (g_built) return;
  BuildAll();
  g_built = true;
}

// The place in kNamed of the table of that name (exact name), or -1.
// FNV-1a over the first n characters of a name.
constexpr uint32_t NameHash(const char* name, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
  return h;
}

// The names' places by NameHash in an open-addressed table, with each name's length, made when the library is
// built (the loader looks up a table for every dialog section it reads). A name listed twice is found at its
// first place, as a walk of the list would find it.
struct NamedSlots {
  static constexpr size_t kSize = 256;
  static_assert(kSize >= 2 * std::size(kNamed));
  uint8_t place[kSize] = {};  // 1 + the place in kNamed; 0 for an empty slot
  uint8_t length[std::size(kNamed)] = {};
  constexpr NamedSlots() {
    for (size_t i = 0; i < std::size(kNamed); ++i) {
      size_t n = 0;
      while (kNamed[i].name[n]) ++n;
      length[i] = static_cast<uint8_t>(n);
      size_t at = NameHash(kNamed[i].name, n) & (kSize - 1);
      while (place[at]) at = (at + 1) & (kSize - 1);
      place[at] = static_cast<uint8_t>(i + 1);
    }
  }
};
constexpr NamedSlots kNamedSlots;
static_assert(std::size(kNamed) < 0xFF);

long FindNamed(const char* name) {
  const size_t length = ::strnlen(name, sizeof(kNamed[0].name));
  if (length >= sizeof(kNamed[0].name)) return -1;  // longer than any name
  for (size_t at = NameHash(name, length) & (NamedSlots::kSize - 1);; at = (at + 1) & (NamedSlots::kSize - 1)) {
    const size_t place = kNamedSlots.place[at];
    if (!place) return -1;
    if (kNamedSlots.length[place - 1] == length && std::memcmp(kNamed[place - 1].name, name, length) == 0)
      return static_cast<long>(place - 1);
  }
}

}  // namespace

const DialogTextTable* FindDialogTextTable(const char* name) {
  if (!name) return nullptr;
  BuildOnce();
  const long i = FindNamed(name);
  if (i < 0) return nullptr;
  if (g_anyWaiting.load(std::memory_order_acquire) && g_waiting[i].load(std::memory_order_acquire)) BuildWaiting();
  return &g_tables[i];
}

const DialogTextTable* DialogTextTables(size_t* count) {
  BuildOnce();
  if (g_anyWaiting.load(std::memory_order_acquire)) BuildWaiting();
  if (count) *count = std::size(g_tables);
  return g_tables;
}

void ResetDialogTextTables() {
  BuildAll();
  g_built = true;
}

void ResetDialogTextTablesFor(VdfFile* file) {
  ForgetWaiting();
  ClearTables();
  BuildPart(BuildAtReset, kBuiltAtResetLabels, false);
  bool any = false;
  for (size_t i = 0; i < std::size(kNamed); ++i) {
    // The tables with rows of their own wait with the later label tables.
    const bool waits = !kNamed[i].label || kBuiltLaterLabels[kNamed[i].label - 1];
    g_waiting[i].store(waits, std::memory_order_relaxed);
    if (waits) g_tables[i] = DialogTextTable{kNamed[i].name, nullptr, 0};
    any = any || waits;
  }
  g_waitFile = file;
  g_anyWaiting.store(any, std::memory_order_release);
  g_built = true;
}

int FillDialogTextTable(VdfFile* file, const char* section, const char* table) {
  if (!section || !table) return -1;
  BuildOnce();
  const long i = FindNamed(table);
  if (i < 0) return -1;
  if (g_anyWaiting.load(std::memory_order_acquire) && g_waiting[i].load(std::memory_order_acquire)) {
    // Named for later when the texts come from the file the tables wait with, held in memory (read later from
    // any thread without moving a file position), and there is room to keep it.
    if (file && file == g_waitFile && file->pBuffer && g_waitingTextCount < kMostWaitingTexts &&
        std::strlen(section) <= 32) {
      VdfSection found;
      if (!OpenVdfSection(file, section, &found)) return 0;  // a missing section changes nothing
      WaitingText& w = WaitingTexts()[g_waitingTextCount++];
      std::memset(w.section, 0, sizeof(w.section));
      std::memcpy(w.section, section, std::strlen(section));
      w.table = static_cast<uint8_t>(i);
      return 1;
    }
    BuildWaiting();
  }
  const DialogTextTable& t = g_tables[i];
  return LoadDlgDispStrings(file, section, t.rows, t.count);
}

bool DialogTextsNeedFile(const VdfFile* file) {
  std::lock_guard<std::mutex> lock(g_waitLock);
  if (!file || file != g_waitFile) return false;
  if (g_anyWaiting.load(std::memory_order_relaxed) && g_waitingTextCount > 0) return true;
  // Nothing waits to be read from it: the caller may close it, so no later text is named for it either.
  g_waitFile = nullptr;
  return false;
}
