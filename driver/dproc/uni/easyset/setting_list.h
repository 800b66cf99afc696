// The setting list of the Edit Easy Set dialog: a preset's settings as read-only rows, grouped like the
// document pages (tab control 1915, list view 1916). Each group's rows come from a pure function of the
// description, the entry's OEMDEV and SettingsRecord and the context kind; filling the list view is a thin
// layer over them.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "oemdev.h"
#include "settings_schema.h"

inline constexpr int kSettingTabControl = 1915;
inline constexpr int kSettingListView = 1916;
// Names and texts are cut at this many characters.
inline constexpr size_t kSettingTextChars = 259;

// Group ids carried by the tabs.
enum SettingGroup : int32_t {
  kGroupBasic = 1,
  kGroupLayout = 2,
  kGroupCoverPage = 4,
  kGroupWatermarks = 5,
  kGroupQuality = 6,
};

// One row of the list view.
struct SettingRow {
  WString name;
  int indent = 0;
  int picture = 0;  // 0 none, 1 check box off, 2 check box on
  WString value1;
  WString value2;
  bool separator = false;
};

// What a group's rows are made from besides the description.
struct SettingRowInputs {
  const OEMDEV* dev = nullptr;
  const SettingsRecord* record = nullptr;
  LPCPROPSHEETPAGEW sheet = nullptr;  // paper names and sizes; null: names only
  bool standalone = false;            // the stand-alone context (not hosted by the host driver's sheet)
};

// ---- show-setting names (section Easy_ShowSetting of the description beside this library) ----
void LoadShowSettingNames();
void FreeShowSettingNames();
// The display name of a key, compared without regard to case; empty when none.
void GetShowSettingName(const char* key, WCHAR* out);
WString ShowSettingName(const char* key);
// For tests: the table from a description file of a given path (replaces the loaded one).
void LoadShowSettingNamesFrom(LPCWSTR vdfPath);

// The text of the first row of a dialog table whose keyword matches, '&' marks removed ("&&" gives "&").
void GetDlgDispCaption(const char* table, const char* keyword, WCHAR* out);

// ---- rows ----
std::vector<SettingRow> BasicSettingRows(const SettingRowInputs& in);
std::vector<SettingRow> LayoutSettingRows(const SettingRowInputs& in);
std::vector<SettingRow> CoverPageSettingRows(const SettingRowInputs& in);
std::vector<SettingRow> WatermarkSettingRows(const SettingRowInputs& in);
std::vector<SettingRow> QualitySettingRows(const SettingRowInputs& in);
std::vector<SettingRow> SettingRowsForGroup(int32_t group, const SettingRowInputs& in);
// The separator texts: 60 dashes in each column that holds text on some row.
void FillSeparatorRows(std::vector<SettingRow>& rows);

// Paper texts of the Basic group: the input paper and the output paper with their sizes where needed.
void FormatPaperTexts(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev, WCHAR* input, WCHAR* output);
// The size suffix of a paper in 0.1 mm: " (WxLmm)" or, in inches, with s = 100 or 1000 (MFP figures).
WString PaperSizeSuffix(int32_t width, int32_t length, bool inches, bool mfpFigures);

// ---- the list view ----
void InitSettingListTabs(HWND tab);
void InitSettingListColumns(HWND listView);
// Fills the list view of the dialog with the rows of the selected tab's group (nothing without a record).
void FillSettingListForTab(HWND dialog, LPCPROPSHEETPAGEW sheet, const SettingsRecord* record, const OEMDEV* dev);
