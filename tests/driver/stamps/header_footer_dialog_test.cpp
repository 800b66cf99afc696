// The Header/Footer Detail dialog on a document sheet: the device setting's details in their states, OK with
// a choice the table lacks, the description's position switches, a monochrome driver, Cancel after the
// Share Number dialog, Default, and a Reflect the device does not answer.
#include "header_footer_dialog.h"

#include <platform/store_control.h>

#include <cstring>

#include "share_number_dialog.h"
#include "stamp_layout_fixture.h"

using namespace layouttest;

namespace {

// Ids of the dialog's controls that are used in more than one place. The others stand as numbers
// in the tests that need them.
constexpr int kChoice = 2244, kDetails = 2245, kPrintHeader = 2247, kPrintFooter = 2248, kStart = 2250, kPages = 2253,
              kColor = 2255, kHeaderPos = 2565, kFooterPos = 2567, kReflect = 2582;

// Fixture for template 185. DeviceAnswer puts a known setting into the sheet's choices, Open plays
// a script on the dialog, and Details reads its list while the dialog is still open.
class HeaderFooterDialog : public LayoutTest {
 protected:
  // One registered setting on the device: header text, date and time in the header, serial number in the footer.
  void DeviceAnswer(const char* state = "On") {
    // Starts from zero so that the fields not written here are empty, which the details show as
    // OFF.
    std::memset(Ui()->HeaderFooterList, 0, sizeof(Ui()->HeaderFooterList));
    DevHeaderFooterEntry& e = HfList()->entries[0];
    PUT(e.state, state);
    PUT(e.name, "Dept");
    PUT(e.dateFormat, "Date3");
    PUT(e.timeFormat, "Time2");
    PUT(e.headerText, "Hello");
    PUT(e.footerText, "Bye");
    PUT(e.headerDateTime, "On");
    PUT(e.footerSerialNum, "On");
    HfList()->count = 1;
    Ui()->bHeaderFooterRead = 1;
    // Merging at once means the choices and records are ready before the dialog opens.
    MergeDeviceHeaderFooterChoices(nullptr, &page_);
  }
  INT_PTR Open(std::vector<automation::DialogStep> steps) { return Run(185, HeaderFooterDlgProc, std::move(steps)); }
  // The details list as rows of {item, header, footer}.
  static std::vector<std::vector<std::u16string>> Details(HWND d) {
    std::vector<std::vector<std::u16string>> rows;
    HWND list = GetDlgItem(d, kDetails);
    for (int r = 0; r < ListView_GetItemCount(list); ++r)
      rows.push_back({automation::ListViewText(list, r, 0), automation::ListViewText(list, r, 1),
                      automation::ListViewText(list, r, 2)});
    return rows;
  }
};

TEST_F(HeaderFooterDialog, DetailsFollowTheDeviceAnswer) {
  using Rows = std::vector<std::vector<std::u16string>>;
  // Three states are told apart: an answer never read shows Unknown, a read answer without entries
  // shows blanks, and a registered setting shows its texts and ON or OFF. Date3 with Time2 appears
  // as MM/DD/YY HH:MM where the date switch is on.
  struct Case {
    const char* what;
    std::function<void()> setUp;
    Rows expected;
  } cases[] = {
      {"not read yet", [&] { Ui()->bHeaderFooterRead = 0; },
       Rows{{u"String", u"Unknown", u"Unknown"},
            {u"Date/Time", u"Unknown", u"Unknown"},
            {u"Serial Number", u"Unknown", u"Unknown"},
            {u"Job Number", u"Unknown", u"Unknown"},
            {u"User Name", u"Unknown", u"Unknown"}}},
      {"read, no entries",
       [&] {
         // Fills in the full answer first and then sets the count to 0, so the blanks come from
         // the count and not from an entry that was never there. The second merge is needed
         // because DeviceAnswer has already merged with a count of 1.
         DeviceAnswer();
         HfList()->count = 0;
         MergeDeviceHeaderFooterChoices(nullptr, &page_);
       },
       Rows{{u"String", u"", u""},
            {u"Date/Time", u"", u""},
            {u"Serial Number", u"", u""},
            {u"Job Number", u"", u""},
            {u"User Name", u"", u""}}},
      {"registered setting", [&] { DeviceAnswer(); },
       Rows{{u"String", u"Hello", u"Bye"},
            {u"Date/Time", u"MM/DD/YY HH:MM", u"OFF"},
            {u"Serial Number", u"OFF", u"ON"},
            {u"Job Number", u"OFF", u"OFF"},
            {u"User Name", u"OFF", u"OFF"}}},
  };
  // Setting 1 is the first choice, the row DeviceAnswer registers.
  Dev()->nHFE_DevSetting = 1;
  for (const Case& c : cases) {
    c.setUp();
    Rows shown;
    // The details are copied out inside the script, because the controls no longer exist once Open
    // returns.
    EXPECT_EQ(Open({step::Do([&](HWND d) { shown = Details(d); }), step::Click(IDCANCEL)}), IDCANCEL);
    EXPECT_EQ(shown, c.expected) << c.what;
  }
}

TEST_F(HeaderFooterDialog, AChoiceWithoutRowShowsRecordZeroAndOkStays) {
  DeviceAnswer();
  // No choice has this value, so the combo box has nothing to select.
  Dev()->nHFE_DevSetting = 25;
  int selection = 0, focus = 0;
  std::u16string header;
  // The step after OK still finds the dialog open, and the result is Cancel's: OK was refused and
  // moved the focus to the choice.
  EXPECT_EQ(Open({step::Do([&](HWND d) {
                    selection = Selection(d, kChoice);
                    header = automation::ListViewText(GetDlgItem(d, kDetails), 0, 1);
                    Picture(d, "header_footer_185.png");
                  }),
                  step::Click(IDOK), step::Do([&](HWND d) { focus = FocusId(d); }), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(selection, -1);
  EXPECT_EQ(header, u"Hello") << "record 0";
  EXPECT_EQ(focus, kChoice);
  EXPECT_EQ(Dev()->nHFE_DevSetting, 25);

  // Choosing the registered row and OK stores it; the row is drawn with its mark.
  std::u16string item;
  EXPECT_EQ(Open({step::Do([&](HWND d) {
                    automation::ChooseComboItem(GetDlgItem(d, kChoice), 0);
                    item = automation::ComboSelectionText(GetDlgItem(d, kChoice));
                  }),
                  step::Click(IDOK)}),
            IDOK);
  // The first row stands for the value 1, so the row's index is not what gets stored.
  EXPECT_EQ(Dev()->nHFE_DevSetting, 1);
  EXPECT_EQ(item, u"Dept");
}

TEST_F(HeaderFooterDialog, PositionSwitchesAndMonochromeDriver) {
  // A header position of 0 hides the three header position controls, while 1 for the footer keeps
  // its three visible. The two differ so that a mix-up of header and footer would show.
  Desc()->HeaderPosition = 0;
  Desc()->FooterPosition = 1;
  RawOnlyPrinter();
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Mono Printer"), WSTR("TN47-2 PS Mono"), WSTR("LPT2:")));
  HANDLE mono = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(WSTR("Mono Printer"), &mono, &all));
  // The dialog sees the monochrome printer through this handle, so the switch has to be made
  // before Open.
  Doc()->pOemUIPSParam->hPrinter = mono;
  std::vector<bool> shown, enabled;
  Open({step::Do([&](HWND d) {
          for (int id : {2564, 2565, 2571, 2566, 2567, 2572}) shown.push_back(Visible(d, id));
          for (int id : {2254, 2255, 2252, 2253}) enabled.push_back(Enabled(d, id));
        }),
        step::Click(IDCANCEL)});
  // The fixture's own handle goes back before the other is closed, so the sheet never holds a
  // closed handle.
  Doc()->pOemUIPSParam->hPrinter = printer_;
  ClosePrinter(mono);
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false, true, true, true}));
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, true})) << "text colour off for a monochrome driver";
}

TEST_F(HeaderFooterDialog, CancelAfterShareNumberRestoresTheStartNumber) {
  Dev()->dwHFE_StartNumber = 5;
  Dev()->bHFE_Digit = 0;
  Dev()->nHFE_DevSetting = 1;
  // A copy of the whole record, so the comparison at the end catches a change in any field and not
  // just in the start number.
  const OEMDEV before = *Dev();
  std::u16string shownBefore, shownAfter;
  // Registered ahead of Open because the Share Number dialog opens from inside the outer script,
  // at the click on 2251.
  automation::ScriptDialog(183, {step::SetText(2109, u"42"), step::Click(IDOK)});
  EXPECT_EQ(Open({step::Do([&](HWND d) { shownBefore = TextOf(d, kStart); }), step::Click(2251),
                  step::Do([&](HWND d) { shownAfter = TextOf(d, kStart); }), step::Click(IDCANCEL)}),
            IDCANCEL);
  // With bHFE_Digit at 0 the number is padded to eight digits, so 5 reads 00000005.
  EXPECT_EQ(shownBefore, u"00000005");
  EXPECT_EQ(shownAfter, u"00000042");
  // The outer dialog showed 42 after the inner OK, yet Cancel leaves the record with its 5.
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
  EXPECT_EQ(ui()->ShareNumberTarget, 2) << "the Share Number dialog edited the header/footer number";
}

// The fields Default takes from the sheet's defaults, as the dialog shows them and OK stores them.
struct HeaderFooterFields {
  int16_t choice;
  uint8_t header, footer;
  int32_t start;
  uint8_t digit, pages;
  int16_t color;
  uint8_t headerPos, footerPos;
  // The values must be listed in the order of the members above, because the aggregate is filled
  // by position.
  static HeaderFooterFields Of(const OEMDEV& d) {
    return {d.nHFE_DevSetting,  d.bHFE_PrintHeader, d.bHFE_PrintFooter, d.dwHFE_StartNumber, d.bHFE_Digit,
            d.nHFE_PagetoPrint, d.nHFE_TextColor,   d.nHFE_HeaderPos,   d.nHFE_FooterPos};
  }
  // Compares member by member, so a field added to the struct joins the comparison by itself.
  bool operator==(const HeaderFooterFields&) const = default;
};

TEST_F(HeaderFooterDialog, DefaultShowsTheSheetsDefaultsAndOkStoresThem) {
  // Both position boxes are switched on, since the test reads their selection as well.
  Desc()->HeaderPosition = 1;
  Desc()->FooterPosition = 1;
  const OEMDEV& def = *LoadSheetDefaultOEMDEV(&page_);
  // Every field away from its default.
  Dev()->nHFE_DevSetting = static_cast<int16_t>(def.nHFE_DevSetting == 2 ? 3 : 2);
  Dev()->bHFE_PrintHeader = !def.bHFE_PrintHeader;
  Dev()->bHFE_PrintFooter = !def.bHFE_PrintFooter;
  // Any nonzero offset would do; it makes the start number's text differ before and after Default.
  Dev()->dwHFE_StartNumber = def.dwHFE_StartNumber + 41;
  Dev()->bHFE_Digit = !def.bHFE_Digit;
  Dev()->nHFE_PagetoPrint = def.nHFE_PagetoPrint == 0 ? 1 : 0;
  Dev()->nHFE_TextColor = static_cast<int16_t>(def.nHFE_TextColor == 1 ? 2 : 1);
  Dev()->nHFE_HeaderPos = def.nHFE_HeaderPos == 1 ? 2 : 1;
  Dev()->nHFE_FooterPos = def.nHFE_FooterPos == 1 ? 3 : 1;
  // Without a difference to begin with, the final comparison would pass even if Default did
  // nothing.
  ASSERT_NE(HeaderFooterFields::Of(*Dev()), HeaderFooterFields::Of(def));
  std::vector<int> selected;
  std::vector<bool> checks;
  std::u16string start, startBefore;
  int focus = 0;
  EXPECT_EQ(Open({step::Do([&](HWND d) { startBefore = TextOf(d, kStart); }), step::Click(1032), step::Do([&](HWND d) {
                    focus = FocusId(d);
                    for (int id : {kChoice, kPages, kColor, kHeaderPos, kFooterPos}) {
                      // Goes from the selected index to the item's data, a pointer to the option's
                      // row, and takes its value. The check is therefore on the stored value and
                      // not on the position in the box.
                      auto* row = reinterpret_cast<const OptionItemHead*>(SendDlgItemMessageW(
                          d, id, CB_GETITEMDATA, SendDlgItemMessageW(d, id, CB_GETCURSEL, 0, 0), 0));
                      // With nothing selected the message returns CB_ERR, which must not be
                      // followed as a pointer; -1 is recorded instead.
                      selected.push_back(row && reinterpret_cast<LRESULT>(row) != CB_ERR ? row->nValue : -1);
                    }
                    checks = {Checked(d, kPrintHeader), Checked(d, kPrintFooter)};
                    start = TextOf(d, kStart);
                  }),
                  step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(focus, 1032);
  EXPECT_EQ(selected, (std::vector<int>{def.nHFE_DevSetting, def.nHFE_PagetoPrint, def.nHFE_TextColor,
                                        def.nHFE_HeaderPos, def.nHFE_FooterPos}));
  EXPECT_EQ(checks, (std::vector<bool>{def.bHFE_PrintHeader != 0, def.bHFE_PrintFooter != 0}));
  // Shows that Default changed the field, before the next check compares it with the expected
  // text.
  EXPECT_NE(start, startBefore);
  WCHAR expected[24] = {};
  FormatShareNumber(def.dwHFE_StartNumber, def.bHFE_Digit, expected, 24);
  EXPECT_EQ(start, uilibtest::Wide(expected));
  // The dialog's selections were checked above; this shows that OK wrote the same values to the
  // record.
  EXPECT_EQ(HeaderFooterFields::Of(*Dev()), HeaderFooterFields::Of(def));
}

// Reflect when the device cannot be reached: the reader's warning, and the dialog as it was: the device's
// names in the choices, its details, the selection and the settings.
TEST_F(HeaderFooterDialog, AReflectTheDeviceDoesNotAnswerChangesNothing) {
  DeviceAnswer();
  Dev()->nHFE_DevSetting = 1;
  // Taken after the setting is chosen, so the record is expected to come out of OK byte for byte
  // the same.
  const OEMDEV before = *Dev();
  bool shown = false;
  std::u16string itemBefore, itemAfter;
  std::vector<std::vector<std::u16string>> detailsBefore, detailsAfter;
  int selection = -1;
  // The contents are read before and after the click on Reflect in one run of the dialog. OK
  // afterwards shows that the failed read does not block closing.
  EXPECT_EQ(Open({step::Do([&](HWND d) {
                    shown = Visible(d, kReflect);
                    itemBefore = automation::ComboItems(GetDlgItem(d, kChoice)).at(0);
                    detailsBefore = Details(d);
                  }),
                  step::Click(kReflect), step::Do([&](HWND d) {
                    itemAfter = automation::ComboItems(GetDlgItem(d, kChoice)).at(0);
                    detailsAfter = Details(d);
                    selection = Selection(d, kChoice);
                  }),
                  step::Click(IDOK)}),
            IDOK);
  EXPECT_TRUE(shown) << "the sample model's device has the web API";
  // Exactly one box is expected, and its icon bits must be those of a warning; the other style
  // bits are masked out.
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(itemBefore, u"Dept");
  EXPECT_EQ(itemAfter, itemBefore);
  EXPECT_EQ(detailsAfter, detailsBefore);
  // Two empty lists would also be equal, so one known text is checked as well.
  EXPECT_EQ(detailsAfter[0][1], u"Hello");
  EXPECT_EQ(selection, 0);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

}  // namespace
