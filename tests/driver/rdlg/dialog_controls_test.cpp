// The controls inside the templates of TRAXQELS, checked against the tables the pages and the constraint
// engine find them by: every control-table row finds its control (of a class that fits its kind), its note
// mark and its related controls in each template it names; the dialogs with a hint row carry the message
// area and no other does; every edit-field definition's control is an edit wherever it is; the My Tab items
// are controls of their source pages; and no two controls of a template lie on each other.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "control_table.h"
#include "template_reader.h"
#include "test_support.h"

namespace {

using tn47test::Control;
using tn47test::Template;

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kComboBox = 0x85;

class DialogControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::u16string path = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(module_, nullptr);
    EnumResourceNamesW(module_, RT_DIALOG, Collect, 0);
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    templates_.clear();
  }
  static BOOL CALLBACK Collect(HMODULE m, LPCWSTR, LPWSTR name, LONG_PTR) {
    if (!IS_INTRESOURCE(name)) return TRUE;
    WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    HRSRC r = FindResourceW(m, name, RT_DIALOG);
    templates_[id] = tn47test::Parse(static_cast<const BYTE*>(LockResource(LoadResource(m, r))), SizeofResource(m, r));
    return TRUE;
  }
  static const Control* Find(WORD dialog, int id) {
    auto t = templates_.find(dialog);
    if (t == templates_.end()) return nullptr;
    for (const Control& c : t->second.controls)
      if (c.id == id) return &c;
    return nullptr;
  }
  static bool IsButtonStyle(const Control& c, std::initializer_list<DWORD> kinds) {
    if (c.class_ordinal != kButton) return false;
    for (DWORD k : kinds)
      if ((c.style & BS_TYPEMASK) == k) return true;
    return false;
  }
  static HMODULE module_;
  static std::map<WORD, Template> templates_;
};
HMODULE DialogControls::module_ = nullptr;
std::map<WORD, Template> DialogControls::templates_;

// Rows of the control table that a page itself keeps out of a template, with the reason.
struct Exception {
  int page, control;
  const char* reason;
};
const Exception kExceptions[] = {
    {100, 1194, "the Basics page holds paper option 2 in its table, but not in its template"},
    {100, 1196, "the note mark of paper option 2 goes with it"},
    {2090, 2157, "the colour dialog's own combo is 2092; 2157 is the composition page's, named for the check"},
    {2090, 2156, "a related control of the composition page's colour combo, not of the colour dialog"},
    {2090, 2158, "the composition page's button that opens the colour dialog"},
    {2103, 2162, "a related control of the composition page's stamp colour combo, not of the colour dialog"},
    {2171, 1340, "the password label of the authentication dialog is 2173 (1340 is that of 158 and 160)"},
    // The colour adjustment host 146 shows its settings in the panes 147, 149 and 162 inside its tab area.
    {146, 1453, "brightness lives in pane 147"},
    {146, 1459, "contrast lives in pane 147"},
    {146, 1478, "chroma lives in pane 147"},
    {146, 1744, "the matching type lives in pane 147"},
    {146, 1777, "gray compensation lives in pane 149"},
    {146, 1748, "the screen lives in pane 149"},
    {146, 1752, "smoothing lives in pane 149"},
    {146, 1886, "the figure object's matching lives in pane 162"},
    {146, 1888, "the figure object's screen lives in pane 162"},
    {2145, 2091, "the colour label of the colour dialog 2090; the composition page labels its combo with 2156"},
    {192, 2091, "the colour label of the colour dialog 2090; the composition page labels its combo with 2156"},
    {2145, 2104, "the colour label of the colour dialog 2103; the composition page labels its combo with 2162"},
    {162, 1886, "pane 162 names its matching combo 1887 (label 1883)"},
    {162, 1888, "pane 162 names its screen combo 1889 (label 1885)"},
};

bool Excepted(int page, int control) {
  for (const Exception& e : kExceptions)
    if (e.page == page && e.control == control) return true;
  return false;
}

TEST_F(DialogControls, EveryControlTableRowFindsItsControls) {
  ASSERT_EQ(templates_.size(), 154u);
  int checked = 0;
  for (int i = 0; i < kControlTableRows; ++i) {
    const ControlRow& row = ControlTable[i];
    for (int p = 0; p < kControlIdSlots && row.nPageId[p]; ++p) {
      int page = row.nPageId[p];
      if (!templates_.count(static_cast<WORD>(page))) continue;
      SCOPED_TRACE(std::string(row.szFeature) + " on " + std::to_string(page));
      if (Excepted(page, row.nControlId)) {
        EXPECT_EQ(Find(static_cast<WORD>(page), row.nControlId), nullptr) << "an exception that no longer holds";
        continue;
      }
      const Control* c = Find(static_cast<WORD>(page), row.nControlId);
      EXPECT_NE(c, nullptr) << "control " << row.nControlId;
      if (!c) continue;
      ++checked;
      switch (row.nControlKind) {
        case kControlCombo:
          EXPECT_EQ(c->class_ordinal, kComboBox) << row.nControlId;
          break;
        case kControlList:
          EXPECT_TRUE(c->class_ordinal == kListBox || c->class_name == u"SysListView32") << row.nControlId;
          break;
        case kControlRadio:
          EXPECT_TRUE(IsButtonStyle(*c, {BS_AUTORADIOBUTTON, BS_RADIOBUTTON})) << row.nControlId;
          break;
        case kControlEdit:
          EXPECT_EQ(c->class_ordinal, kEdit) << row.nControlId;
          break;
        case kControlCheck:
          EXPECT_TRUE(IsButtonStyle(*c, {BS_AUTOCHECKBOX, BS_CHECKBOX, BS_AUTO3STATE, BS_3STATE})) << row.nControlId;
          break;
        case kControlButton:
          EXPECT_TRUE(IsButtonStyle(*c, {BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_OWNERDRAW})) << row.nControlId;
          break;
        default:
          ADD_FAILURE() << "kind " << row.nControlKind;
      }
      if (row.nNoteMarkId && !Excepted(page, row.nNoteMarkId)) {
        const Control* mark = Find(static_cast<WORD>(page), row.nNoteMarkId);
        EXPECT_NE(mark, nullptr) << "note mark " << row.nNoteMarkId;
        if (mark) {
          EXPECT_TRUE(IsButtonStyle(*mark, {BS_OWNERDRAW})) << "note mark " << row.nNoteMarkId;
        }
      }
      for (int r = 0; r < kControlIdSlots && row.nRelatedId[r]; ++r)
        if (!Excepted(page, row.nRelatedId[r])) {
          EXPECT_NE(Find(static_cast<WORD>(page), row.nRelatedId[r]), nullptr) << "related " << row.nRelatedId[r];
        }
    }
  }
  EXPECT_GT(checked, 300);
}

// The dialogs with a row in the hint table carry the message area: the stop icon 1015 drawn by its owner and
// the read-only multi-line edit 1016. The others have none (the hint is keyed by the dialog id alone).
TEST_F(DialogControls, MessageAreaExactlyInTheDialogsWithAHintRow) {
  const std::set<WORD> hint_rows = {200, 201, 202, 203, 204,  205, 206, 207, 208,  100, 101, 109, 112, 104, 105,
                                    161, 102, 107, 131, 2171, 163, 127, 126, 2524, 158, 160, 159, 115, 168, 187};
  ASSERT_EQ(hint_rows.size(), 30u);
  for (const auto& [id, t] : templates_) {
    SCOPED_TRACE(id);
    const Control* stop = Find(id, 1015);
    const Control* text = Find(id, 1016);
    if (!hint_rows.count(id)) {
      EXPECT_EQ(stop, nullptr);
      EXPECT_EQ(text, nullptr);
      continue;
    }
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(stop->class_ordinal, kStatic);
    EXPECT_EQ(stop->style & SS_TYPEMASK, static_cast<DWORD>(SS_OWNERDRAW));
    EXPECT_EQ(text->class_ordinal, kEdit);
    EXPECT_EQ(text->style & (ES_MULTILINE | ES_READONLY), static_cast<DWORD>(ES_MULTILINE | ES_READONLY));
  }
}

// Every control an edit-field definition is keyed by is in at least one template, and an edit wherever it is.
TEST_F(DialogControls, EditFieldControlsAreEdits) {
  const int kEditFields[] = {1553, 1555, 1559, 1011, 1424, 1417, 2027, 1421, 1419, 1362, 1365, 1258, 1269,
                             1265, 1363, 1874, 2028, 1870, 2029, 1626, 1614, 1146, 1678, 1901, 1906, 1857,
                             2188, 1543, 1545, 1572, 1574, 2319, 2325, 2095, 2109, 3174, 3216, 3282};
  ASSERT_EQ(std::size(kEditFields), 38u);
  for (int id : kEditFields) {
    SCOPED_TRACE(id);
    int found = 0;
    for (const auto& [dialog, t] : templates_) {
      const Control* c = Find(dialog, id);
      if (!c) continue;
      ++found;
      EXPECT_EQ(c->class_ordinal, kEdit) << "in " << dialog;
    }
    EXPECT_GT(found, 0);
  }
}

// The My Tab items, page by page (group id first): every id is a control of its source page, and the
// source pages are plain templates the My Tab page can read.
TEST_F(DialogControls, MyTabItemsAreControlsOfTheirSourcePages) {
  const std::map<WORD, std::vector<std::vector<int>>> catalogue = {
      {100,
       {{1063, 1211, 1020, 1023},
        {1001, 1000},
        {1036, 1141, 1040},
        {1178, 1115, 1227, 1228, 1033, 1206, 1067},
        {1008, 1006, 1110},
        {1005, 1003, 1108},
        {1898},
        {1136, 1138, 1140, 1285},
        {2170, 2504},
        {1064, 1011, 1012, 1126, 2260},
        {1014, 1111, 1203},
        {1018, 2242, 1145},
        {1193, 1195},
        {1287}}},
      {101,
       {{1779, 1112, 1025, 1124, 1125},
        {1296, 2210, 1031},
        {1289},
        {1290, 2279},
        {1294, 2211, 1035, 1147},
        {1204},
        {1065, 1286, 1113},
        {1230, 2209},
        {1128},
        {1049, 1046, 2223},
        {1288, 1052, 2224},
        {1291, 2212, 1212},
        {2306, 2307}}},
      {112,
       {{1148, 1217, 1305, 1308, 1151, 1311},
        {1150, 1152, 1314, 1315, 1153, 1316},
        {1149, 1158, 1317, 1156, 1160, 1327},
        {1214, 1154, 1320, 1321, 1155, 1322}}},
      {190,
       {{1208, 2216, 1280, 2215, 1255},
        {1164, 1166, 2191},
        {3103, 3105, 3104, 1326, 3106, 3107},
        {1276, 2533},
        {1205, 1219, 1326, 1279}}},
      {105,
       {{1292, 1060, 1061},
        {1832, 2280, 1833},
        {1834, 1835, 2220},
        {2355, 2356, 2354},
        {1295},
        {1019, 1117, 1028, 1007, 1119},
        {1165, 1297, 1013},
        {3156, 3159},
        {3157, 3160, 3158},
        {1304, 1307},
        {1299, 2544, 1300},
        {1298, 2213},
        {1310, 1168},
        {1009, 1167},
        {2347, 2346, 2348},
        {1301}}},
      {187, {{2263, 2264}, {2261, 2262}, {1218, 1880, 2501}, {2527, 2528}, {2592, 2591}, {2597, 2596, 2598}, {1865}}},
  };
  size_t groups = 0;
  for (const auto& [page, list] : catalogue) {
    groups += list.size();
    for (const auto& group : list)
      for (int id : group)
        EXPECT_NE(Find(page, id), nullptr) << "item " << id << " of group " << group[0] << " on " << page;
  }
  EXPECT_EQ(groups, 59u);
  // The seven document pages (My Tab reads the six source pages and is one itself) are plain templates:
  // Parse refuses an extended one.
  for (WORD page : {100, 101, 112, 190, 105, 187, 800}) {
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(page), RT_DIALOG);
    ASSERT_NE(r, nullptr) << page;
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(module_, r)));
    EXPECT_FALSE(p[0] == 1 && p[1] == 0 && p[2] == 0xFF && p[3] == 0xFF) << page;
  }
}

// No two controls of a template cover each other. Group boxes, etched frames and tab controls enclose others; a
// drop-down combo box covers only its field (the rest of its height is the list it opens).
TEST_F(DialogControls, NoControlsOverlap) {
  auto encloses = [](const Control& c) {
    return (c.class_ordinal == kButton && (c.style & BS_TYPEMASK) == BS_GROUPBOX) ||
           (c.class_ordinal == kStatic && (c.style & SS_TYPEMASK) == SS_ETCHEDFRAME) ||
           c.class_name == u"SysTabControl32";
  };
  for (const auto& [id, t] : templates_) {
    SCOPED_TRACE(id);
    std::vector<RECT> seen;
    std::vector<WORD> ids;
    for (const Control& c : t.controls) {
      if (encloses(c) || !(c.style & WS_VISIBLE)) continue;
      LONG cy = c.cy;
      if (c.class_ordinal == kComboBox && (c.style & 3) != CBS_SIMPLE) cy = std::min<LONG>(cy, 12);
      RECT r{c.x, c.y, c.x + c.cx, c.y + cy};
      for (size_t k = 0; k < seen.size(); ++k) {
        const RECT& o = seen[k];
        bool overlap = r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom;
        EXPECT_FALSE(overlap) << "controls " << ids[k] << " and " << c.id;
      }
      seen.push_back(r);
      ids.push_back(c.id);
    }
  }
}

}  // namespace
