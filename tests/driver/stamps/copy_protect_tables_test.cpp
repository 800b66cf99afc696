// The copy-protect option tables: the device stamp names merged into the string tables, the string, pattern
// and copy-guard combos, the stored password's text; and the Date/Time format and Share Number dialogs.
#include "copy_protect_fixture.h"
#include "date_time_format_dialog.h"
#include "owner_draw.h"
#include "share_number_dialog.h"
#include "shared_utils.h"
#include "ui_encryption.h"

using namespace copytest;

namespace {

// Checks the option tables through combos on a bare page, and the date/time and share number
// dialogs through scripted runs. For the string combo the order is merge, fill, select, read: the
// merge rewrites a shared table from its pristine copy, the fill shows that table, and select and
// read move a value between the settings record and the combo. The copy-guard rows are drawn into
// memory pictures and compared with the cells of their image strip. Stamps builds the device lists
// for the merge, one entry per pair, each marked valid.
DevStampList Stamps(std::initializer_list<std::pair<uint32_t, const char*>> entries) {
  DevStampList l{};
  for (const auto& [slot, name] : entries) {
    // Entries are packed from index 0 whatever slot number they carry, so slot 3 can be entry 1.
    // The count isn't checked against the array, so callers must pass no more pairs than it holds.
    DevStampEntry& e = l.entries[l.count++];
    e.number = slot;
    e.valid = 1;
    std::strncpy(e.name, name, sizeof(e.name));
  }
  return l;
}

class CopyProtectTablesTest : public CopyProtectTest {
 protected:
  // A page holding the string and pattern combos.
  HWND ComboPage() {
    // One page carries the string combo 2129, the pattern combo 2155 and the copy-guard combo
    // 3175, so each fill function finds its control by number.
    return Page({{u"COMBOBOX", 2129, CBS_DROPDOWNLIST | WS_VSCROLL, 0, 0, 100, 80, u""},
                 {u"COMBOBOX", 2155, CBS_DROPDOWNLIST | WS_VSCROLL, 0, 20, 100, 80, u""},
                 {u"COMBOBOX", 3175, CBS_DROPDOWNLIST | WS_VSCROLL, 0, 40, 100, 80, u""}},
                0);
  }
  std::vector<std::u16string> StringItems(const DevStampList* list) {
    // The merge must come before the fill, which shows the table as it stands. A null list is
    // allowed and gives the names without any device.
    MergeDeviceStampNames(list, CopyProtectStringTable(), PristineCopyProtectStrings());
    HWND page = ComboPage();
    FillStampCombo(page, &page_);
    return automation::ComboItems(GetDlgItem(page, 2129));
  }
  // The range excludes its end, and the names are copied, so a later merge into the table does not
  // change what was returned.
  std::vector<std::u16string> Names(int from, int to) {
    std::vector<std::u16string> v;
    for (int i = from; i < to; ++i) v.push_back(CopyProtectStringTable()[i].szDisplayName);
    return v;
  }
};

TEST_F(CopyProtectTablesTest, DeviceNamesMergeIntoTheStringList) {
  // Rows 0 to 7 are the fixed strings and rows 8 to 15 the device slots. They are read before the
  // first merge, while the table still holds the names from the model.
  const std::vector<std::u16string> fixed = Names(0, 8), slots = Names(8, 16);
  // Builds the expected list from one name per slot: a dash or a missing entry keeps the slot's
  // own name, an empty name drops the row, and another name appears with a star. A, dash, C gives
  // the fixed strings, *A, slot 2, *C and slots 4 to 8.
  auto expect = [&](std::vector<std::u16string> device) {
    std::vector<std::u16string> v = fixed;
    for (size_t i = 0; i < 8; ++i)
      if (i < device.size() && device[i] != u"-") {
        // An empty device name removes the row altogether, so the list becomes one item shorter
        // than the sixteen rows.
        if (!device[i].empty()) v.push_back(u"*" + device[i]);
      } else {
        v.push_back(slots[i]);
      }
    return v;
  };
  char longName[43];
  // The whole field is filled, so reading the name has to stop at the field's limit; the display
  // name then keeps 31 characters of it.
  std::memset(longName, 'x', sizeof(longName));  // no terminator in the field
  struct Case {
    const char* what;
    DevStampList list;
    std::vector<std::u16string> expected;
  };
  DevStampList tooMany = Stamps({{1, "A"}});
  tooMany.count = 40;  // taken as 8: the other seven entries are empty
  DevStampList negative = Stamps({{1, "A"}});
  // A negative count has to be taken as an empty list, although entry 0 holds a valid name.
  negative.count = -3;
  DevStampList unregistered = Stamps({{2, "B"}});
  // The entry keeps its slot and its name; clearing the valid mark is enough to have it ignored.
  unregistered.entries[0].valid = 0;
  DevStampList unterminated{};
  unterminated.count = 1;
  unterminated.entries[0] = {4, 1, {}};
  std::memcpy(unterminated.entries[0].name, longName, sizeof(longName));
  const Case cases[] = {
      {"slots 1 and 3", Stamps({{1, "A"}, {3, "C"}}), expect({u"A", u"-", u"C"})},
      {"empty name left out", Stamps({{2, ""}}), expect({u"-", u""})},
      {"slot 9 and 0 ignored", Stamps({{9, "Z"}, {0, "Y"}}), expect({})},
      {"count above 8", tooMany, expect({u"A"})},
      {"negative count", negative, expect({})},
      {"not registered", unregistered, expect({})},
      {"42 bytes, 31 characters", unterminated, expect({u"-", u"-", u"-", std::u16string(31, u'x')})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one table and nothing is reset between them, so each expected list also
    // depends on the merge starting afresh.
    EXPECT_EQ(StringItems(&c.list), c.expected);
  }
  // A new merge starts from the pristine names: nothing of the first list is left.
  DevStampList first = Stamps({{1, "A"}});
  StringItems(&first);
  EXPECT_EQ(StringItems(nullptr), expect({}));
  // Row 8 is slot 1, which the first list had registered; the mark must go along with the name.
  EXPECT_EQ(CopyProtectStringTable()[8].bRegistered, 0);
}

TEST_F(CopyProtectTablesTest, SelectAndReadTheStringAndPattern) {
  DevStampList list = Stamps({{3, "C"}});
  MergeDeviceStampNames(&list, CopyProtectStringTable(), PristineCopyProtectStrings());
  HWND page = ComboPage();
  FillStampCombo(page, &page_);
  HWND combo = GetDlgItem(page, 2129);
  // A device slot and a fixed row both have value 3: the stamp type decides.
  Dev()->nStampType = 1, Dev()->nRecordStamp = 3, Dev()->nFixedStamp = 5;
  // With type 1 the slot number 3 is looked up among the device rows, and the fixed string 5 has
  // no influence.
  SelectStampCombo(page, &page_);
  EXPECT_EQ(automation::ComboSelectionText(combo), u"*C");
  Dev()->nStampType = 0, Dev()->nFixedStamp = 3;
  SelectStampCombo(page, &page_);
  // With type 0 the same number 3 means the third fixed row, which is index 2.
  EXPECT_EQ(automation::ComboSelection(combo), 2);
  // No row has the value 42, so the selection is cleared and the previous one does not stay
  // visible.
  Dev()->nFixedStamp = 42;
  SelectStampCombo(page, &page_);
  EXPECT_EQ(automation::ComboSelection(combo), -1);
  EXPECT_EQ(ReadStampCombo(page, &page_), 0) << "no selection stores nothing";
  // Reading a slot sets the type and keeps the fixed string.
  Dev()->nFixedStamp = 5;
  // Index 10 is counted from eight fixed strings at 0 to 7, slot 1 at 8 and slot 2 at 9.
  SendMessageW(combo, CB_SETCURSEL, 10, 0);  // the fixed strings, slot 1, slot 2, then "*C"
  ASSERT_EQ(automation::ComboSelectionText(combo), u"*C");
  EXPECT_EQ(ReadStampCombo(page, &page_), 1);
  EXPECT_EQ(Dev()->nStampType, 1);
  EXPECT_EQ(Dev()->nRecordStamp, 3);
  EXPECT_EQ(Dev()->nFixedStamp, 5);

  FillPatternCombo(page, &page_);
  Dev()->nBackPattern = 2;
  SelectPatternCombo(page, &page_);
  EXPECT_EQ(automation::ComboSelection(GetDlgItem(page, 2155)), 1);
  // Index 2 is read back as pattern 3, just as pattern 2 was selected at index 1: the combo works
  // with the rows' values, not with positions.
  SendDlgItemMessageW(page, 2155, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(ReadPatternCombo(page, &page_), 1);
  EXPECT_EQ(Dev()->nBackPattern, 3);
}

TEST_F(CopyProtectTablesTest, CopyGuardKindsFollowTheDescriptionOrder) {
  // The sample's section is renamed so that the added one supplies the kinds. It lists value 2
  // before value 1, so sorting by value would show up in the list.
  Variant("[CopyProtect_op] options r148\n", "[CopyProtect_op_old] options r148\n",
          "\n[CopyProtect_op] options r148\noption CP_PasswordCopy\n  name = \"Password\"\n  value = 2\n"
          "option CP_CopyGuard\n  name = \"Guard\"\n  value = 1\n");
  HWND page = ComboPage();
  FillCopyGuardKindCombo(page, &page_);
  EXPECT_EQ(automation::ComboItems(GetDlgItem(page, 3175)), (std::vector<std::u16string>{u"Password", u"Guard"}));
  Dev()->nCSE_CopyProtectOp = 1;
  SelectCopyGuardKindCombo(page, &page_);
  EXPECT_EQ(automation::ComboSelectionText(GetDlgItem(page, 3175)), u"Guard");
  // This model has no kind with value 4. Nothing is selected, reading returns 0, and the stored 4
  // must survive.
  Dev()->nCSE_CopyProtectOp = 4;
  SelectCopyGuardKindCombo(page, &page_);
  EXPECT_EQ(ReadCopyGuardKindCombo(page, &page_), 0);
  EXPECT_EQ(Dev()->nCSE_CopyProtectOp, 4);
  // A page without the combo returns 1, unlike a combo without a selection, which returns 0. A
  // caller can therefore treat the missing control as success.
  HWND other = Page({}, 0);
  EXPECT_EQ(ReadCopyGuardKindCombo(other, &page_), 1) << "a dialog without the combo changes nothing";
}

// A row of a combo as its item data, drawn.
std::string DrawnRow(const OptionItem* row, const std::function<void(const DRAWITEMSTRUCT*)>& draw) {
  DRAWITEMSTRUCT item{};
  item.itemData = reinterpret_cast<ULONG_PTR>(row);
  return DrawnItem(item, draw);
}

// The copy-guard kinds draw cell value - 1 of the image library's strip 11142, a marked row cell value + 3;
// the library's strips hold every cell their rows draw, each its own picture.
TEST_F(CopyProtectTablesTest, CopyGuardRowsDrawTheirCellOfTheStrip) {
  const std::u16string path = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELR.DLL").string());
  HMODULE images = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(images, nullptr);
  // The strips are loaded from this module, so it has to be set before the first row is drawn.
  SetImageResourceModule(images);
  OptionItem row{};
  row.nSize = kOptionItemSizeA;
  std::strcpy(row.szKeyword, "CP_Kind");
  // Draws the cells of a strip directly, with the same background and label as a real row, to get
  // reference pictures for comparing whole rows byte by byte.
  auto stripCells = [&](int image, int count) {
    std::vector<std::string> cells;
    for (int i = 0; i < count; ++i)
      cells.push_back(DrawnRow(&row, [&](const DRAWITEMSTRUCT* item) {
        FillItemBackground(item, 0);
        DrawBitmapStripItem(item, image, image + 1, i, row.szDisplayName);
      }));
    // All pairs are compared, 28 for eight cells. If two cells looked alike, a row drawing the
    // wrong one of them could not be noticed below.
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        EXPECT_TRUE(cells[i] != cells[j]) << "strip " << image << ": cells " << i << " and " << j;
    return cells;
  };
  // The text-angle strip of the print items pages draws cells 0-2 as well.
  stripCells(11100, 3);
  const std::vector<std::string> cells = stripCells(11142, 8);
  // Value 4 unmarked draws cell 3, and value 3 marked draws cell 6. Value 0 would give cell -1 and
  // value 5 marked would give cell 8, both outside the eight cells, so they fall back to cell 0.
  struct Case {
    int32_t value;
    int32_t mark;
    int cell;
  } cases[] = {{1, 0, 0}, {2, 0, 1}, {4, 0, 3}, {1, 1, 4}, {3, 1, 6}, {4, 1, 7}, {0, 0, 0}, {5, 1, 0}};
  for (const Case& c : cases) {
    row.nValue = c.value;
    row.nDisabledMark = c.mark;
    EXPECT_TRUE(DrawnRow(&row, DrawCopyGuardKindItem) == cells[c.cell]) << "value " << c.value << " mark " << c.mark;
  }
  // The module is unset before it is freed, so later drawing does not use an unloaded library.
  SetImageResourceModule(nullptr);
  FreeLibrary(images);
}

TEST_F(CopyProtectTablesTest, StoredPasswordTextIsNeverTheCiphertext) {
  char area[73] = {};
  int16_t length = 0;
  ASSERT_TRUE(EncryptPasswordToArea(nullptr, "abcd", area, sizeof(area), &length));
  WCHAR text[73];
  DecryptCopyPasswordText(nullptr, area, length, text);
  EXPECT_EQ(std::u16string(text), u"abcd");
  // The lengths lie on both sides of what the 73-byte area can hold: nothing, negative, one too
  // many and far too many. Each must give an empty text.
  for (int16_t bad : {int16_t{0}, int16_t{-1}, int16_t{74}, int16_t{400}}) {
    // The buffer is refilled before each call, so the text of an earlier call can't pass for a
    // result.
    std::fill(std::begin(text), std::end(text), u'?');
    DecryptCopyPasswordText(nullptr, area, bad, text);
    EXPECT_EQ(std::u16string(text), u"") << bad;
  }
}

// ---- Date/Time format ----

TEST_F(CopyProtectTablesTest, DateTimeFormatEditsTheChosenTarget) {
  // The member pointers let one body check both directions: the format that is edited in one case
  // is the one that must stay untouched in the other.
  struct Case {
    uint8_t target;
    DateTimeFormatInfo OEMDEV::*edited;
    DateTimeFormatInfo OEMDEV::*kept;
  };
  for (const Case& c :
       {Case{1, &OEMDEV::CP_DateTime, &OEMDEV::DPE_DateTime}, Case{2, &OEMDEV::DPE_DateTime, &OEMDEV::CP_DateTime}}) {
    SCOPED_TRACE(c.target);
    ui()->DateTimeFormatTarget = c.target;
    // The third member is the time format. It starts at 1 because OK needs a time row even while
    // the time itself is switched off.
    Dev()->*c.edited = {0, 0, 1};
    Dev()->*c.kept = {0, 0, 1};
    std::u16string timeOffPreview, timeOnPreview;
    bool timeComboEnabled = true;
    std::vector<std::u16string> dates;
    EXPECT_EQ(Run(2083, DateTimeFormatDlgProc,
                  {step::Do([&](HWND d) {
                     timeComboEnabled = Enabled(d, 2087);
                     timeOffPreview = TextOf(d, 2089);
                     dates = automation::ComboItems(GetDlgItem(d, 2085));
                     automation::ChooseComboItem(GetDlgItem(d, 2085), 1);
                     // The time combo is disabled until this box is on, so the box has to be set
                     // before a time is chosen.
                     automation::SetCheck(GetDlgItem(d, 2086), BST_CHECKED);
                     automation::ChooseComboItem(GetDlgItem(d, 2087), 1);
                     timeOnPreview = TextOf(d, 2089);
                   }),
                   step::Click(IDOK)}),
              IDOK);
    EXPECT_FALSE(timeComboEnabled);
    ASSERT_EQ(dates.size(), 5u);
    // The preview is the rows' names without their first and last characters.
    auto inner = [](const std::u16string& s) { return s.substr(1, s.size() - 2); };
    EXPECT_EQ(timeOffPreview, inner(dates[0]));
    const std::u16string time = GetCopyProtectTables().timeFormat[1].szDisplayName;
    // With the time on, the preview joins the trimmed date and the trimmed time with one space.
    EXPECT_EQ(timeOnPreview, inner(dates[1]) + u" " + inner(time));
    // The second date row was chosen, at index 1, and its value is 3; the second time row has the
    // value 2.
    EXPECT_EQ((Dev()->*c.edited).wDateFormat, 3) << "table order, not value order";
    EXPECT_EQ((Dev()->*c.edited).bTimeFormat, 1);
    EXPECT_EQ((Dev()->*c.edited).wTimeFormat, 2);
    EXPECT_EQ((Dev()->*c.kept).wDateFormat, 0);
    EXPECT_EQ((Dev()->*c.kept).bTimeFormat, 0);
  }
}

TEST_F(CopyProtectTablesTest, DateTimeFormatWithoutTimeRowStaysUntilOneIsChosen) {
  ui()->DateTimeFormatTarget = 1;
  // A time format of 0 matches no row, so the time combo opens without a selection.
  Dev()->CP_DateTime = {2, 0, 0};
  const OEMDEV before = *Dev();
  bool stayed = false;
  // The step after the first OK runs because the dialog stayed open. It picks another date, which
  // gives Cancel a change to undo.
  EXPECT_EQ(Run(2083, DateTimeFormatDlgProc,
                {step::Click(IDOK), step::Do([&](HWND d) {
                   stayed = true;
                   automation::ChooseComboItem(GetDlgItem(d, 2085), 4);
                 }),
                 step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_TRUE(stayed) << "OK without a time format keeps the dialog";
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0) << "Cancel restores all";
  // The time format needs the box on to be chosen; the box may then be cleared again.
  EXPECT_EQ(Run(2083, DateTimeFormatDlgProc,
                {step::Click(IDOK), step::Click(2086),
                 step::Do([&](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 2087), 0); }), step::Click(2086),
                 step::Click(IDOK)}),
            IDOK);
  // The chosen time format is stored although the box was cleared again, so the two members are
  // independent: the format 1 is remembered while the time is off.
  EXPECT_EQ(Dev()->CP_DateTime.wTimeFormat, 1);
  EXPECT_EQ(Dev()->CP_DateTime.bTimeFormat, 0);
}

// ---- Share Number ----

TEST_F(CopyProtectTablesTest, ShareNumberPreviewAndRange) {
  struct Case {
    uint32_t number, digit;
    const char16_t* preview;
  };
  // Digit 0 fills up with zeros to eight places and digit 1 shows the plain number. 99999999
  // already takes all eight places, so nothing is added.
  for (const Case& c : {Case{42, 0, u"00000042"}, Case{42, 1, u"42"}, Case{99999999, 0, u"99999999"}}) {
    WCHAR out[24];
    FormatShareNumber(c.number, c.digit, out, 24);
    EXPECT_EQ(std::u16string(out), c.preview);
  }
  ui()->ShareNumberTarget = 1;
  Dev()->dwStartNumber = 42, Dev()->bDigit = 0;
  // The header/footer pair gets values of its own, so writing to the wrong target would show.
  Dev()->dwHFE_StartNumber = 7, Dev()->bHFE_Digit = 0;
  std::u16string opened, afterDigit;
  HWND focusAfterZero = nullptr, edit = nullptr;
  EXPECT_EQ(Run(183, ShareNumberDlgProc,
                {step::Do([&](HWND d) {
                   opened = TextOf(d, 2169);
                   // The preview has to follow the digit choice at once, before OK.
                   automation::Click(GetDlgItem(d, 2168));
                   afterDigit = TextOf(d, 2169);
                   edit = GetDlgItem(d, 2109);
                   // 0 is below the accepted range: the first OK is refused and the focus returns
                   // to the edit. The second OK accepts 99999999, the largest number of eight
                   // digits.
                   automation::TypeText(edit, u"0");
                 }),
                 step::Click(IDOK), step::Do([&](HWND) { focusAfterZero = GetFocus(); }),
                 step::SetText(2109, u"99999999"), step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(opened, u"00000042");
  EXPECT_EQ(afterDigit, u"42");
  EXPECT_EQ(focusAfterZero, edit) << "0 keeps OK on the number";
  EXPECT_EQ(Dev()->dwStartNumber, 99999999);
  EXPECT_EQ(Dev()->bDigit, 1);
  EXPECT_EQ(Dev()->dwHFE_StartNumber, 7) << "target 1 leaves the header/footer number";
  EXPECT_EQ(Dev()->bHFE_Digit, 0);
}

TEST_F(CopyProtectTablesTest, ShareNumberCancelRestoresBoth) {
  // Target 2 makes the dialog edit the header/footer number, so both fields checked below belong
  // to that pair.
  ui()->ShareNumberTarget = 2;
  Dev()->dwHFE_StartNumber = 12, Dev()->bHFE_Digit = 0;
  // The number and the digit choice are both changed before Cancel, so a restore that covered one
  // of them would fail.
  EXPECT_EQ(Run(183, ShareNumberDlgProc, {step::SetText(2109, u"77"), step::Click(2168), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(Dev()->dwHFE_StartNumber, 12);
  EXPECT_EQ(Dev()->bHFE_Digit, 0);
}

}  // namespace
