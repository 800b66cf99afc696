// The built-in notes: for each mark, the settings, description switches, environment and dialog lists that
// make its note apply or not; the transparency-interleave note and its side effects; the device-password
// note over machines with phases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "easyset_records.h"
#include "in_tray_table.h"
#include "marks_fixture.h"

using namespace markstest;

namespace {

// Builds a page of list boxes, a check box and note marks, puts description, job settings and
// environment into a chosen state, runs BuildBuiltInNotes, and compares each mark's text with tips
// looked up by slot number. These ids are the marks the page carries, so a case for a new mark
// needs its id here as well. The case table reuses one page and one mark table for all its rows,
// so Reset must run before each set-up. The password test at the end stands apart: it installs its
// own feature text and makes its own page for mark 3283.
constexpr int kMarks[] = {1108, 1113, 1119, 1153, 1192, 1219, 1399, 1425, 1530, 1548, 1927, 1929, 1995,
                          2216, 2217, 2218, 2219, 2220, 2221, 2222, 2223, 2224, 2262, 2264, 2501, 2523,
                          2547, 2563, 3159, 3160, 3179, 3205, 3208, 3221, 1154, 1297, 2260, 1110};

// Members the case lambdas touch have to be public. The lambdas are written inside a test class
// derived from this one but take a plain BuiltInNotesTest reference, and C++ gives no protected
// access through a reference to the base.
class BuiltInNotesTest : public MarksTest {
 public:
  // The case table's set-up functions reach these through a reference to the fixture.
  using MarksTest::dev_;
  using MarksTest::devOption_;
  using MarksTest::ui;

 protected:
  // The snapshots are taken after the base set-up, so Reset returns to the state the base fixture
  // leaves rather than to zeroed structures.
  void SetUp() override {
    MarksTest::SetUp();
    savedDesc_ = *LibraryDeviceDescription();
    savedDev_ = dev_;
    std::vector<ControlSpec> controls = {{u"LISTBOX", 1547, WS_VISIBLE, 0, 0, 60, 40, u""},
                                         {u"LISTBOX", 1681, WS_VISIBLE, 0, 50, 60, 40, u""},
                                         {u"LISTBOX", kEasySetListBox, WS_VISIBLE, 0, 100, 60, 40, u""},
                                         {u"BUTTON", 1218, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 150, 60, 10, u"Mail"}};
    page_hwnd_ = PageWith(controls, std::vector<int>(std::begin(kMarks), std::end(kMarks)), 100);
  }
  // The description belongs to the library, not to the fixture, so edits left in it would reach
  // the tests that follow.
  void TearDown() override {
    *LibraryDeviceDescription() = savedDesc_;
    MarksTest::TearDown();
  }

 public:
  // Undoes what a set-up function may change, so that the order of the cases does not matter.
  // State added to a new case has to be restored here too. The lock on a feature row is not
  // covered; the table loop clears that itself.
  void Reset() {
    *LibraryDeviceDescription() = savedDesc_;
    dev_ = savedDev_;
    // The cases for mark 2222 switch this to 0 themselves, and all others run with 1.
    devOption_.Vantora = 1;
    std::memset(ui()->szDeviceAddress, 0, sizeof(ui()->szDeviceAddress));
    ui()->WmkListMode = 0;
    ui()->pEasySetList = nullptr;
    ui()->pOverlaySelection = nullptr;
    GetConstraintCheckState().env = ConstraintEnvironment{};
    nEditEasySetSel = -1;
    // The list boxes are emptied before the vectors below are cleared, because their item data
    // holds addresses of elements in those vectors.
    for (int id : {1547, 1681, static_cast<int>(kEasySetListBox)}) SendMessageW(List(id), LB_RESETCONTENT, 0, 0);
    // The case with the disabled mail box turns this control off, and the window outlives the
    // case.
    EnableWindow(GetDlgItem(page_hwnd_, 1218), TRUE);
    ResetNoteMarkTable();
    presets_.clear();
    presetPointers_.clear();
    watermarks_.clear();
  }
  HWND List(int id) { return GetDlgItem(page_hwnd_, id); }
  DeviceDescription& Desc() { return *LibraryDeviceDescription(); }
  ConstraintEnvironment& Env() { return GetConstraintCheckState().env; }

  // Entries of the Edit Easy Set list: private or shared presets (the item data points at a pointer to the
  // preset), and one entry without a preset when asked.
  void Presets(int privates, int shared, bool factoryFirst = false) {
    // Both vectors get their full size before an address is taken, since growing them later would
    // move the elements and leave the list box with dangling item data. Private presets come
    // first: with Presets(20, 2), rows 0 to 19 are private and rows 20 and 21 are shared.
    presets_.resize(static_cast<size_t>(privates + shared));
    presetPointers_.resize(presets_.size());
    for (size_t i = 0; i < presets_.size(); ++i) {
      presets_[i] = EasySetItem{};
      presets_[i].isPrivate = i < static_cast<size_t>(privates) ? 1 : 0;
      presetPointers_[i] = &presets_[i];
    }
    // The factory flag goes on the first shared preset, whose index equals the number of private
    // ones. Presets(20, 1, true) therefore marks row 20.
    if (factoryFirst && shared > 0) presets_[static_cast<size_t>(privates)].header.factory = 1;
    for (size_t i = 0; i < presets_.size(); ++i) {
      LRESULT n = SendMessageW(List(kEasySetListBox), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WSTR("p")));
      // The item data is the address of the pointer, not of the preset, so a reader has to
      // dereference twice. presetPointers_ exists to give that extra level a stable address.
      SendMessageW(List(kEasySetListBox), LB_SETITEMDATA, static_cast<WPARAM>(n),
                   reinterpret_cast<LPARAM>(&presetPointers_[i]));
    }
  }
  // The sheet's own preset list.
  void SheetPresets(int privates, int shared) {
    // Presets is used here only to fill the records. The list box is emptied again so that the
    // counts can come only from the linked chain.
    Presets(privates, shared);
    SendMessageW(List(kEasySetListBox), LB_RESETCONTENT, 0, 0);
    sheetList_ = EasySetList{};
    for (size_t i = 0; i < presets_.size(); ++i) {
      // Chains the vector's elements in order and ends with null. With SheetPresets(0, 0) the loop
      // does not run, so the sheet has a list whose head is null, which differs from having no
      // list at all.
      presets_[i].next = i + 1 < presets_.size() ? &presets_[i + 1] : nullptr;
      if (!sheetList_.head) sheetList_.head = &presets_[i];
    }
    ui()->pEasySetList = &sheetList_;
  }
  // Entries of the watermark list; shared flags given in order; -1 adds an entry without a record.
  void Watermarks(std::vector<int> shared, int selection) {
    // Sized once up front, because the list box keeps addresses of the elements.
    watermarks_.resize(shared.size());
    for (size_t i = 0; i < shared.size(); ++i) {
      LRESULT n = SendMessageW(List(1681), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WSTR("w")));
      watermarks_[i] = WatermarkListItem{};
      // An entry given as -1 still uses up a vector element, but its item data stays 0, so nothing
      // in the list box leads to that element.
      watermarks_[i].bShared = shared[i] < 0 ? 0 : shared[i];
      SendMessageW(List(1681), LB_SETITEMDATA, static_cast<WPARAM>(n),
                   shared[i] < 0 ? 0 : reinterpret_cast<LPARAM>(&watermarks_[i]));
    }
    // A selection of -1 makes LB_SETCURSEL clear the selection, which is how the case without a
    // selection is made.
    SendMessageW(List(1681), LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  }
  static std::vector<int> Repeat(int value, int n) { return std::vector<int>(static_cast<size_t>(n), value); }
  static std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

 protected:
  // Cuts the last two characters, where a heading tip carries its line break, because the table
  // loop adds its own break between heading and lines. A shorter tip is returned whole.
  std::u16string Heading(int h) {
    std::u16string t = Tip(h);
    return t.size() >= 2 ? t.substr(0, t.size() - 2) : t;
  }
  // The expected text of plain lines.
  std::u16string Lines(const std::vector<int>& slots) {
    // The separator depends on the text gathered so far, so there is no break before the first
    // line or after the last. Slots {155, 158} give tip 155, a break and tip 158; an empty list
    // gives an empty string, which stands for no note.
    std::u16string s;
    for (int n : slots) s += (s.empty() ? u"" : u"\r\n") + Tip(n);
    return s;
  }

 public:
  HWND page_hwnd_ = nullptr;

 protected:
  DeviceDescription savedDesc_{};
  OEMDEV savedDev_{};
  // Owns the presets that presetPointers_, the list box and sheetList_ refer to, so it may only be
  // resized after those have been reset.
  std::vector<EasySetItem> presets_;
  std::vector<EasySetItem*> presetPointers_;
  EasySetList sheetList_{};
  std::vector<WatermarkListItem> watermarks_;
};

// One row of the table: the mark to look at, the state to build, and the tip slots expected in
// order. A heading of 0 means the note has no heading line.
struct NoteCase {
  const char* name;
  int mark;
  std::function<void(BuiltInNotesTest&)> setup;
  std::vector<int> slots;  // empty: no note
  int heading = 0;
};

// Most conditions come as a pair of rows that differ in one setting, so a failure points at the
// setting that decides.
TEST_F(BuiltInNotesTest, EachMarkWhenItsConditionHoldsAndWhenNot) {
  // The id of the automatic tray is looked up by name so that the cases do not depend on its
  // number. The table ends at a row with an empty tray name.
  int16_t autoTray = 0;
  for (const InTrayRow* t = InTrayTable; t->szTray[0]; ++t)
    if (std::strcmp(t->szTray, "InTrayAuto") == 0) autoTray = t->nTrayId;
  const std::vector<NoteCase> cases = {
      {"tray setting, other tray",
       1108,
       [&](auto& t) {
         t.Desc().PaperSourceTraySetting = 1;
         // Adding one only serves to get a value that is not the automatic tray.
         t.dev_.nDefaultSource = autoTray + 1;
       },
       {40}},
      {"tray setting, auto tray",
       1108,
       [&](auto& t) {
         t.Desc().PaperSourceTraySetting = 1;
         t.dev_.nDefaultSource = autoTray;
       },
       {}},
      {"tray setting off",
       1108,
       [&](auto& t) {
         t.Desc().PaperSourceTraySetting = 0;
         t.dev_.nDefaultSource = autoTray + 1;
       },
       {}},
      {"booklet",
       1113,
       [](auto& t) {
         t.Desc().BookletPrint = 1;
         t.dev_.nDuplex = 4;
       },
       {154}},
      {"no booklet",
       1113,
       [](auto& t) {
         t.Desc().BookletPrint = 1;
         t.dev_.nDuplex = 2;
       },
       {}},
      {"colour match", 1119, [](auto& t) { t.dev_.nColorMatch = 1; }, {251}},
      {"ICM", 1119, [](auto& t) { t.dev_.nColorMatch = 7; }, {}},
      {"custom colour", 1119, [](auto& t) { t.dev_.nColorMatch = 8; }, {}},
      {"back cover of a booklet",
       1153,
       [](auto& t) {
         t.Desc().BCoverPrint = 1;
         t.dev_.nDuplex = 3;
         t.dev_.bFrontCover = 1;
         t.dev_.bBackCover = 1;
       },
       {131}},
      {"no back cover",
       1153,
       [](auto& t) {
         t.Desc().BCoverPrint = 1;
         t.dev_.nDuplex = 3;
         t.dev_.bFrontCover = 1;
         // Everything else matches the case before, so the back cover alone decides.
         t.dev_.bBackCover = 0;
       },
       {}},
      {"overlay download manager",
       1192,
       [](auto& t) {
         t.Desc().PrinterOverlay_DLMgr = 1;
         t.Desc().Overlay_DlgType = 0;
       },
       {205}},
      {"soft overlays",
       1192,
       [](auto& t) {
         t.Desc().PrinterOverlay_DLMgr = 1;
         t.Desc().Overlay_DlgType = 1;
       },
       {}},
      {"grey overlay, none chosen",
       1219,
       [](auto& t) {
         t.Desc().BookletPrint = 0;
         t.dev_.nColorMode = 1;
       },
       {155, 158}},
      {"colour overlay chosen",
       1219,
       [](auto& t) {
         // Static because the sheet keeps only the pointer, and the notes are built after this
         // function has returned.
         static OverlaySelection sel{0, 1};
         t.Desc().BookletPrint = 0;
         t.Desc().Overlay_DlgType = 0;
         t.dev_.nColorMode = 0;
         t.ui()->pOverlaySelection = &sel;
       },
       {}},
      {"booklet overlay chosen, grey",
       1219,
       [](auto& t) {
         static OverlaySelection sel{1, 0};
         t.Desc().BookletPrint = 1;
         t.Desc().Overlay_DlgType = 1;
         t.dev_.nColorMode = 1;
         t.dev_.nDuplex = 3;
         t.ui()->pOverlaySelection = &sel;
       },
       {156, 157}},
      {"booklet none chosen, mono",
       1219,
       [](auto& t) {
         t.Desc().BookletPrint = 1;
         t.dev_.nColorMode = 1;
         t.dev_.nDuplex = 3;
         t.Env().bMonoDriver = 1;
       },
       {158}},
      {"one-sided back shift", 1399, [](auto& t) { t.dev_.nDuplex = 1; }, {91}},
      {"same binding",
       1399,
       [](auto& t) {
         t.dev_.nDuplex = 2;
         t.dev_.bBindingSame = 1;
       },
       {90}},
      {"two-sided",
       1399,
       [](auto& t) {
         t.dev_.nDuplex = 2;
         t.dev_.bBindingSame = 0;
       },
       {}},
      {"one-sided image shift", 1425, [](auto& t) { t.dev_.nDuplex = 1; }, {101}},
      {"two-sided image shift", 1425, [](auto& t) { t.dev_.nDuplex = 2; }, {}},
      {"profile download manager", 1530, [](auto& t) { t.Desc().ColorSetting_DLMgr = 1; }, {205}},
      {"no profile download", 1530, [](auto& t) { t.Desc().ColorSetting_DLMgr = 0; }, {}},
      {"ten custom papers",
       1548,
       [](auto& t) {
         for (int i = 0; i < 10; ++i) SendMessageW(t.List(1547), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WSTR("c")));
       },
       {292}},
      {"nine custom papers",
       1548,
       [](auto& t) {
         // Together with the case before, this pins the limit: the tenth entry brings the note,
         // the ninth does not.
         for (int i = 0; i < 9; ++i) SendMessageW(t.List(1547), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WSTR("c")));
       },
       {}},
      {"user's private preset",
       1927,
       [](auto& t) {
         t.Presets(1, 1);
         nEditEasySetSel = 0;
       },
       {20}},
      {"user's shared preset",
       1927,
       [](auto& t) {
         t.Presets(1, 1);
         // Row 1 is the shared preset, and a user without administrator rights gets no note for
         // it, unlike for the private one in row 0.
         nEditEasySetSel = 1;
       },
       {}},
      {"administrator, 30 shared",
       1927,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         // The selected preset is private and the shared side already holds 30, so the note is
         // about the shared side.
         t.Presets(1, 30);
         nEditEasySetSel = 0;
       },
       {22}},
      {"administrator, 20 private",
       1927,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.Presets(20, 2);
         // Row 21 is the second shared preset, since the 20 private ones fill rows 0 to 19. For a
         // shared preset it is the full private side that counts.
         nEditEasySetSel = 21;
       },
       {21}},
      {"administrator, factory preset",
       1927,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.Presets(20, 1, true);
         // The private side is just as full as in the case before, but row 20 is the factory
         // preset, and that one gets no note.
         nEditEasySetSel = 20;
       },
       {}},
      {"no selection",
       1927,
       [](auto& t) {
         t.Presets(1, 1);
         nEditEasySetSel = -1;
       },
       {}},
      {"20 private presets",
       1929,
       [](auto& t) {
         t.Presets(20, 0);
         nEditEasySetSel = 0;
       },
       {4}},
      {"19 private presets",
       1929,
       [](auto& t) {
         // The list has 22 entries but only 19 private ones, which shows that shared presets are
         // not counted towards the 20.
         t.Presets(19, 3);
         nEditEasySetSel = 0;
       },
       {}},
      {"20 private, no selection", 1929, [](auto& t) { t.Presets(20, 0); }, {}},
      {"save preset, user", 1995, [](auto& t) { t.SheetPresets(0, 0); }, {20}},
      {"save preset, 30 shared",
       1995,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         // Both sides are full here, and only the line for the shared side appears. The next case
         // lowers the shared count to 29 to bring out the private line.
         t.SheetPresets(20, 30);
       },
       {22}},
      {"save preset, 20 private",
       1995,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.SheetPresets(20, 29);
       },
       {21}},
      {"save preset, room left",
       1995,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.SheetPresets(19, 29);
       },
       {}},
      {"grey without booklet",
       2216,
       [](auto& t) {
         t.Desc().BookletPrint = 0;
         t.dev_.nColorMode = 1;
       },
       {152}},
      {"grey booklet switch",
       2216,
       [](auto& t) {
         t.Desc().BookletPrint = 1;
         t.dev_.nColorMode = 1;
         t.dev_.nDuplex = 1;
       },
       {153}},
      {"booklet",
       2216,
       [](auto& t) {
         t.Desc().BookletPrint = 1;
         t.dev_.nDuplex = 3;
       },
       {154}},
      {"colour",
       2216,
       [](auto& t) {
         t.Desc().BookletPrint = 0;
         t.dev_.nColorMode = 0;
       },
       {}},
      {"full watermark lists",
       2217,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.Watermarks(t.Join(Repeat(1, 30), Repeat(0, 20)), 0);
       },
       {182}},
      {"full private list", 2217, [](auto& t) { t.Watermarks(t.Join(Repeat(1, 3), Repeat(0, 20)), 0); }, {183}},
      {"entries without a record", 2217, [](auto& t) { t.Watermarks(t.Join(Repeat(-1, 3), Repeat(0, 19)), 0); }, {}},
      {"private watermark, shared mode",
       2218,
       [](auto& t) {
         t.ui()->WmkListMode = 0x20;
         t.Watermarks({0, 1}, 0);
       },
       {184}},
      {"shared watermark",
       2218,
       [](auto& t) {
         t.ui()->WmkListMode = 0x20;
         t.Watermarks({0, 1}, 1);
       },
       {185}},
      {"selection without a record",
       2218,
       [](auto& t) {
         t.ui()->WmkListMode = 0x20;
         t.Watermarks({-1, 1}, 0);
       },
       {}},
      {"sharing, user", 2219, [](auto& t) { t.Watermarks({0}, 0); }, {20}},
      {"sharing, shared at the list position",
       2219,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.ui()->WmkListMode = 0x20;
         t.Watermarks({0, 1}, 0);
         t.dev_.wWmkListPos = 1;
       },
       {186}},
      {"sharing, private at the list position",
       2219,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.ui()->WmkListMode = 0x20;
         t.Watermarks(Repeat(0, 20), 0);
         t.dev_.wWmkListPos = 0;
       },
       {}},
      {"sharing, 30 shared",
       2219,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.Watermarks(Repeat(1, 30), 0);
       },
       {22}},
      {"sharing, no selection",
       2219,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         // The same 30 shared entries as in the case before, so the missing selection alone
         // suppresses the note.
         t.Watermarks(Repeat(1, 30), -1);
       },
       {}},
      {"two colours",
       2220,
       [](auto& t) {
         t.Desc().TwoColorAvailable = 1;
         t.dev_.nColorMode = 0;
       },
       {250}},
      {"two-colour mode",
       2220,
       [](auto& t) {
         t.Desc().TwoColorAvailable = 1;
         t.dev_.nColorMode = 2;
       },
       {}},
      {"smoothing",
       2221,
       [](auto& t) {
         t.dev_.ColorAdjustMFP.nMatchSettings = 1;
         t.dev_.ColorAdjustMFP.nMatchType = 0;
       },
       {270}},
      {"smoothing, other type",
       2221,
       [](auto& t) {
         t.dev_.ColorAdjustMFP.nMatchSettings = 1;
         t.dev_.ColorAdjustMFP.nMatchType = 1;
       },
       {}},
      {"no address", 2222, [](auto& t) { t.devOption_.Vantora = 0; }, {282}},
      {"address known",
       2222,
       [](auto& t) {
         t.devOption_.Vantora = 0;
         // The address only has to be non-empty to suppress the note.
         std::strcpy(t.ui()->szDeviceAddress, "10.0.0.7");
       },
       {}},
      {"booklet shift",
       2223,
       [](auto& t) {
         t.Desc().BookletPrint = 1;
         t.dev_.nDuplex = 3;
       },
       {73}},
      {"booklet edge",
       2224,
       [](auto& t) {
         t.Desc().BookletPrint = 1;
         t.dev_.nDuplex = 4;
       },
       {74}},
      {"no booklet edge",
       2224,
       [](auto& t) {
         t.Desc().BookletPrint = 1;
         t.dev_.nDuplex = 2;
       },
       {}},
      {"always", 2262, [](auto&) {}, {303}},
      {"always", 2264, [](auto&) {}, {302}},
      {"mail notification", 2501, [](auto& t) { t.Desc().EmailNotify = 1; }, {301}},
      {"mail box disabled",
       2501,
       [](auto& t) {
         t.Desc().EmailNotify = 1;
         EnableWindow(GetDlgItem(t.page_hwnd_, 1218), FALSE);
       },
       {}},
      {"connection", 2523, [](auto& t) { t.Env().bConnection = 1; }, {311}},
      {"local printer", 2523, [](auto&) {}, {}},
      {"private watermark",
       2547,
       [](auto& t) {
         t.ui()->WmkListMode = 0x60 & 0x20;
         t.Watermarks({0}, 0);
       },
       {151}},
      {"private watermark, administrator",
       2547,
       [](auto& t) {
         t.Env().bAdministrator = 1;
         t.ui()->WmkListMode = 0x20;
         t.Watermarks({0}, 0);
       },
       {}},
      {"not locked", 2563, [](auto&) {}, {171}},
      {"locked", 2563, [](auto&) { FeatureTable[FindFeatureRowByControl(FeatureTable, 2555)].bLocked = 1; }, {170}},
      {"trapping in grey",
       3159,
       [](auto& t) {
         t.Desc().AutoTrapping = 1;
         t.dev_.nColorMode = 1;
       },
       {254},
       2},
      {"trapping in colour",
       3159,
       [](auto& t) {
         t.Desc().AutoTrapping = 1;
         t.dev_.nColorMode = 0;
       },
       {}},
      {"black overprint in grey",
       3160,
       [](auto& t) {
         t.Desc().BlackOverPrint = 1;
         t.dev_.nColorMode = 1;
       },
       {254},
       2},
      {"copy protection off",
       3179,
       [](auto& t) {
         t.Desc().CopyProtect = 2;
         t.dev_.nCSE_CopyProtectOp = 0;
       },
       {230},
       1},
      {"password copy",
       3179,
       [](auto& t) {
         t.Desc().CopyProtect = 2;
         t.dev_.nCSE_CopyProtectOp = 2;
       },
       {}},
      {"repeatable stamp",
       3205,
       [](auto& t) {
         t.Desc().CopyProtect = 2;
         t.dev_.nCSE_CopyProtectOp = 4;
       },
       {231},
       2},
      {"repeatable stamp",
       3221,
       [](auto& t) {
         t.Desc().CopyProtect = 2;
         t.dev_.nCSE_CopyProtectOp = 4;
       },
       {231},
       2},
      {"driver copy protection",
       3208,
       [](auto& t) {
         t.Desc().CopyProtect = 256;
         t.dev_.nCSE_CopyProtectOp = 4;
       },
       {}},
      {"no built-in note", 1110, [](auto& t) { t.dev_.nDuplex = 1; }, {}},
  };
  for (const NoteCase& c : cases) {
    Reset();
    c.setup(*this);
    Map(page_hwnd_);
    // Looked up so that the lock the "locked" case sets on this row can be released after the
    // checks; otherwise it would carry over into the cases that follow.
    const int chapter = FindFeatureRowByControl(FeatureTable, 2555);
    EXPECT_EQ(BuildBuiltInNotes(page_hwnd_, NoteMarkTable), 1);
    std::u16string expected = Lines(c.slots);
    if (c.heading) expected = Heading(c.heading) + u"\r\n" + expected;
    // The mark is printed with the name because several names, such as "booklet" and "always",
    // occur more than once.
    EXPECT_EQ(Text(c.mark), expected) << c.mark << " " << c.name;
    EXPECT_EQ(Mark(c.mark).bShown, c.slots.empty() ? 0 : 1) << c.mark << " " << c.name;
    if (chapter >= 0) FeatureTable[chapter].bLocked = 0;
  }
}

TEST_F(BuiltInNotesTest, ResolutionNoteFormatsBothValues) {
  Reset();
  Desc().FontCheckState1 = 600;
  Desc().FontCheckState2 = 1200;
  Desc().BookletPrint = 1;
  dev_.nDuplex = 3;  // the formatted line replaces the booklet line
  BuildBuiltInNotes(page_hwnd_, NoteMarkTable);
  EXPECT_EQ(Text(2216), u"Resolution: 600 x 1200 dpi");
  Reset();
  Desc().FontCheckState1 = 600;
  Desc().FontCheckState2 = 0;
  Desc().BookletPrint = 1;
  dev_.nDuplex = 3;
  BuildBuiltInNotes(page_hwnd_, NoteMarkTable);
  EXPECT_EQ(Text(2216), Tip(154));
}

// Building this note also writes to the job: it clears bOHP and OhpInterleaveEnable. Later steps
// therefore have to set bOHP again before they build.
TEST_F(BuiltInNotesTest, TransparencyInterleaveTurnsItselfOff) {
  Reset();
  // The current tray's media is the sample model's transparency, keyword "OHP".
  OptionItemB* media = Desc().MediaTypeList;
  ASSERT_NE(media, nullptr);
  // Stays -1 if no media row has the keyword, which the assertion below turns into a clear
  // failure. The media list ends at an empty keyword.
  int32_t ohp = -1;
  for (OptionItemB* m = media; m->szKeyword[0]; ++m)
    if (std::strcmp(m->szKeyword, "OHP") == 0) ohp = m->nValue;
  ASSERT_GE(ohp, 0);
  Desc().OHP_Interleave = 1;
  Desc().MediaTypeDetail = 0;
  // Makes the first tray entry the current tray, so that the media type written to it on the next
  // line is the one the note looks at.
  dev_.nDefaultSource = dev_.PTInfoEach[0].nValue;
  dev_.PTInfoEach[0].nPaperType2 = static_cast<decltype(dev_.PTInfoEach[0].nPaperType2)>(ohp);
  // Three uncollated copies bring the note; further down, collation alone is switched on and the
  // note goes away.
  dev_.nCopies = 3;
  dev_.bCollate = 0;
  dev_.bOHP = 1;
  Map(page_hwnd_);
  BuildBuiltInNotes(page_hwnd_, NoteMarkTable);
  EXPECT_EQ(Text(1154), Tip(132));
  EXPECT_EQ(OhpInterleaveEnable, 0);
  EXPECT_EQ(dev_.bOHP, 0);
  // Collated copies: no note, and the Cover Page may enable the control while its row is not locked.
  ResetNoteMarkTable();
  dev_.bCollate = 1;
  // The first build cleared this flag, so without setting it again the check that it survives
  // would fail.
  dev_.bOHP = 1;
  BuildBuiltInNotes(page_hwnd_, NoteMarkTable);
  EXPECT_EQ(Text(1154), u"");
  EXPECT_EQ(OhpInterleaveEnable, 1);
  EXPECT_EQ(dev_.bOHP, 1);
  // With the row locked the control stays disabled even though the copies are collated. The lock
  // is taken off again at the end because the feature row is not part of the saved state.
  R("OHP_Interleave").bLocked = 1;
  BuildBuiltInNotes(page_hwnd_, NoteMarkTable);
  EXPECT_EQ(OhpInterleaveEnable, 0);
  R("OHP_Interleave").bLocked = 0;
}

// Mark 3283 over machines with phases.
TEST_F(MarksTest, DevicePasswordNoteNamesTheMachinesThatSupportIt) {
  // In this data VERSION_4_2 is what earns a machine its line. The C45 lists two versions and 4_2
  // is the second, so it is named with Phase 2 through MSG_331, and the spaces around the versions
  // do not matter. The C55 has 4_2 as its only version and is named without a phase through
  // MSG_330. The C65 has only 3_0 and is left out.
  Install(uilibtest::FeatureSettings("NVXDriverUserPassword = Enable\n") +
          "[DeviceOption] options r28\noption OpMachine\noption OpMachinePhase\n"
          "[OpMachine] options r148\n"
          "option TN47-2C45\n  name = \"TN47-2 C45\"\n"
          "option TN47-2C55\n  name = \"TN47-2 C55\"\n"
          "option TN47-2C65\n  name = \"TN47-2 C65\"\n"
          "[OpMachinePhase] options r148\n"
          "option Phase1\n  name = \"Phase 1\"\n"
          "option Phase2\n  name = \"Phase 2\"\n"
          "option Phase3\n  name = \"Phase 3\"\n"
          "[MachineInfo] machine\n"
          "machine TN47-2C45\n  NVXVersion = \" VERSION_3_1 , VERSION_4_2\"\n"
          "machine TN47-2C55\n  NVXVersion = VERSION_4_2\n"
          "machine TN47-2C65\n  NVXVersion = VERSION_3_0\n"
          "[ToolChipStr] strings\n"
          "MSG_1 = \"Device information password:\\\\n\"\n"
          "MSG_330 = \"%s supports it.\"\n"
          "MSG_331 = \"%s in %s supports it.\"\n");
  HWND page = PageWith({}, {3283}, 100);
  BuildBuiltInNotes(page, NoteMarkTable);
  EXPECT_EQ(Text(3283),
            u"Device information password:\r\nTN47-2 C45 in Phase 2 supports it.\r\nTN47-2 C55 supports it.");
  EXPECT_EQ(Mark(3283).nTextFlags, 1);
  // The selected machine supports the password itself: no note.
  ResetNoteMarkTable();
  // The machines and their versions are unchanged, so this flag alone removes the note.
  ui()->bDevInfoPasswordSupported = 1;
  BuildBuiltInNotes(page, NoteMarkTable);
  EXPECT_EQ(Text(3283), u"");
}

}  // namespace
