// The Configure and Settings pages in a headless printer sheet, with their Acquisition Setting and My Tab Setting
// dialogs: which options are listed, Start Up's address, what Apply stores (the middle-server reset, the device
// information password), the Acquisition Setting dialog's refusals and Cancel, and the Settings page's switches.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "configure_acquisition.h"
#include "configure_page.h"
#include "custom_paper_dialog.h"
#include "edit_fields.h"
#include "key_material.h"
#include "middle_server_cache.h"
#include "modal_dialogs.h"
#include "printer_pages_fixture.h"
#include "settings_page.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

using namespace printerpagestest;

namespace {

// Dialog control ids that the helpers and tests below share; ids used elsewhere stay as plain
// numbers beside the step that needs them.
constexpr int kOptionList = 1078, kOptionValue = 1081, kStartUp = 1842, kAcquisitionSetting = 1858;

// The tests name options and values by their keywords, while the DevOption holds bare positions.
// The helpers translate between the two through the model's option list, so that no test depends
// on the order of the model's options.
class ConfigurePageTest : public PrinterPageTest {
 protected:
  // Declaring Open here hides the two-argument one of the base class, which is why tests of other
  // layouts have to write PrinterPageTest::Open.
  HWND Open() { return PrinterPageTest::Open(102, Prc_PrnDeviceOptionProc); }
  const DeviceOptionItem* Option(const char* keyword) {
    // The list ends at the first item with an empty keyword. The keyword has to match in case as
    // well.
    for (const DeviceOptionItem* o = DeviceOptionList(); o && o->szKeyword[0]; ++o)
      if (std::strcmp(o->szKeyword, keyword) == 0) return o;
    // ADD_FAILURE does not leave the function, so a keyword the model lacks also gives null;
    // callers check it before they use the result.
    ADD_FAILURE() << keyword;
    return nullptr;
  }
  // Writes straight into the DevOption and sends no message, so an open page is not told. A failed
  // ASSERT in here ends this helper and not the test that called it.
  void Select(const char* option, const char* value) {
    const DeviceOptionItem* o = Option(option);
    ASSERT_NE(o, nullptr);
    // The number stored is the value's place in pValues, counted from 0, and not its nValue: with
    // "EnaOpHDD" as the second value of OpHDD the option becomes 1.
    int position = 0;
    for (const OptionItem* v = o->pValues; v && v->szKeyword[0]; ++v, ++position)
      if (std::strcmp(v->szKeyword, value) == 0) {
        Options()->Option[o->nIndex] = position;
        return;
      }
    ADD_FAILURE() << value;
  }
  // The fixture clears the recorded shell calls once in SetUp, so a test that clicks several times
  // compares the count before and after each click.
  size_t ShellCallCount() { return platform::modal::ShellCalls().size(); }
  // Puts the address where the page looks for the device's address and presses the button, so no
  // device has to be found first. The area is zeroed because strncpy sets no terminator when the
  // address fills all the bytes it may write.
  void StartUp(HWND page, const char* address) {
    std::memset(State()->szDeviceAddress, 0, sizeof(State()->szDeviceAddress));
    std::strncpy(State()->szDeviceAddress, address, sizeof(State()->szDeviceAddress) - 1);
    SendMessageW(page, WM_COMMAND, kStartUp, 0);
  }
};

TEST_F(ConfigurePageTest, OnlyOptionsWithAChoiceAreListed) {
  HWND page = Open();
  size_t choices = 0;
  // Counts the options with at least two values, independently of the page. The first value is
  // tested before the second because an empty first row already ends the values, and nothing after
  // it may be read.
  for (const DeviceOptionItem* o = DeviceOptionList(); o && o->szKeyword[0]; ++o)
    if (o->pValues && o->pValues[0].szKeyword[0] && o->pValues[1].szKeyword[0]) ++choices;
  // Without this an empty list box would satisfy the comparison below on a model without choices.
  ASSERT_GT(choices, 0u);
  EXPECT_EQ(static_cast<size_t>(SendMessageW(Item(page, kOptionList), LB_GETCOUNT, 0, 0)), choices);
  EXPECT_GT(SendMessageW(Item(page, kOptionValue), CB_GETCOUNT, 0, 0), 0) << "the first option's values";
  // The second Open overwrites sheet_, so the first sheet has to go now. The null keeps TearDown
  // from destroying the same window again.
  DestroyWindow(sheet_);
  sheet_ = nullptr;

  // Every option left with one value: nothing to list, nothing to choose.
  for (DeviceOptionItem* o = const_cast<DeviceOptionItem*>(DeviceOptionList()); o && o->szKeyword[0]; ++o)
    if (o->pValues && o->pValues[0].szKeyword[0]) o->pValues[1].szKeyword[0] = 0;
  // Opened only after the lists were cut, so that the page builds its list box and combo box from
  // the shortened values.
  page = Open();
  EXPECT_EQ(SendMessageW(Item(page, kOptionList), LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(Item(page, kOptionValue), CB_GETCOUNT, 0, 0), 0);
}

// Every layout of the page shows each listed option's value whole: past the list's tab stop, which the page sets
// from the longest option name, the value's name ends inside the list; and the chosen value and web connection
// fit their combo boxes' fields (the field lies left of the drop-down button, past the edge).
TEST_F(ConfigurePageTest, EveryLayoutShowsTheOptionValuesWhole) {
  // All three templates run on the same page procedure, so a layout that is too narrow shows up
  // here and not in the code of the page.
  for (int layout : {102, 156, 207}) {
    SCOPED_TRACE(layout);
    HWND page = PrinterPageTest::Open(layout, Prc_PrnDeviceOptionProc);
    HWND list = Item(page, kOptionList);
    HDC dc = GetDC(list);
    // A fresh DC carries the system font. The list's own font has to be selected, or the widths
    // measured below would be those of other glyphs.
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    auto width = [dc](const std::u16string& text) {
      SIZE size{};
      GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
      return static_cast<int>(size.cx);
    };
    // The rows are collected first because the tab stop depends on the longest name of them all;
    // no value can be checked before the last name is measured.
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    int longestName = 0;
    for (const std::u16string& item : automation::ListItems(list)) {
      const size_t tab = item.find(u'\t');
      ASSERT_NE(tab, std::u16string::npos) << platform::WideToUtf8(item);
      rows.push_back({item.substr(0, tab), item.substr(tab + 1)});
      longestName = std::max(longestName, width(rows.back().first));
    }
    ASSERT_FALSE(rows.empty());
    // The horizontal dialog base unit in pixels. The lower bound of 2 keeps the division below
    // from dividing by zero.
    const int base = std::max(2, static_cast<int>(LOWORD(GetDialogBaseUnits())));
    // Tab stops are counted in quarters of the base unit, so the pixels go to units, gain a gap of
    // 10 units and come back. With a base of 8 and a longest name of 100 pixels: 100 * 4 / 8 = 50,
    // plus 10 is 60, and 60 * 8 / 4 = 120 pixels. The integer divisions round down on the way, so
    // their order matters: a base of 7 gives 57, 67 and then 117.
    const int stop = (longestName * 4 / base + 10) * base / 4;
    RECT client{};
    // The client area leaves out the border and a scroll bar, so its right edge is where text
    // stops being visible. With a stop at 120, a value 60 pixels wide needs 182.
    GetClientRect(list, &client);
    for (const auto& [name, value] : rows) {
      EXPECT_LE(2 + stop + width(value), client.right) << platform::WideToUtf8(name + u" " + value);
    }
    // The value combo is measured as the page fills it on opening, before any option is chosen in
    // the list.
    for (int combo : {kOptionValue, 1841}) {
      HWND box = Item(page, combo);
      RECT field{};
      GetClientRect(box, &field);
      for (int i = 0; i < static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0)); ++i) {
        // CB_GETLBTEXT is told no buffer size, so an entry and its terminator have to fit into
        // these 128 characters.
        WCHAR text[128] = {};
        SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        const std::u16string shown(reinterpret_cast<const char16_t*>(text));
        // The drop-down button is taken to be as wide as a vertical scroll bar. In a box 120
        // pixels wide with a button of 17, 120 - 4 - 17 leaves 99, so a text may be 95 pixels wide
        // at most.
        EXPECT_LE(width(shown) + 4, field.right - 4 - GetSystemMetrics(SM_CXVSCROLL))
            << combo << " " << platform::WideToUtf8(shown);
      }
    }
    // The DC belongs to the list box and is given back while that window still exists.
    ReleaseDC(list, dc);
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

// A value the rules refuse is put back in the DevOption and the combo box, and the sheet still hears of the
// change: the check may have changed other options on its way.
TEST_F(ConfigurePageTest, ARefusedValueChangeIsPutBackAndStillTellsTheSheet) {
  // The starting point is allowed by the rule below: the hard disk is installed and the memory
  // card is not. The card's state makes the rule's condition true, so removing the disk is what it
  // refuses.
  Select("OpHDD", "EnaOpHDD");
  Select("OpMemoryCard1", "DisOpMemoryCard1");
  Rules(
      "rule prohibit\n  target OpHDD DisOpHDD\n  value OpHDD DisOpHDD\n  if OpMemoryCard1 = DisOpMemoryCard1\n"
      "  expr 0 end\n  action prohibit-message 33\n");
  HWND page = Open();
  const DeviceOptionItem* hdd = Option("OpHDD");
  ASSERT_NE(hdd, nullptr);
  HWND list = Item(page, kOptionList);
  int row = -1;
  // Options without a choice are not listed, so a row's number is not the option's index. The page
  // keeps the index as the row's item data, and the row is found by that.
  for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i)
    if (SendMessageW(list, LB_GETITEMDATA, i, 0) == hdd->nIndex) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  ASSERT_TRUE(automation::ChooseListItem(list, row));
  HWND combo = Item(page, kOptionValue);
  ASSERT_EQ(automation::ComboSelectionText(combo), u"Installed");
  // The log starts after the option was chosen in the list, so the one message expected below
  // belongs to the change of value.
  automation::MessageLog changed(sheet_, {PSM_CHANGED});
  // Chosen through the combo box and not with Select, because it is the page's own handling of the
  // change that asks the rules and puts the value back.
  ASSERT_TRUE(automation::ChooseComboText(combo, u"Not Installed"));
  EXPECT_EQ(automation::MessageBoxes().size(), 1u) << "the prohibition is shown";
  EXPECT_EQ(Options()->Option[hdd->nIndex], 1) << "EnaOpHDD stays";
  EXPECT_EQ(automation::ComboSelectionText(combo), u"Installed");
  EXPECT_EQ(changed.entries().size(), 1u) << "the sheet hears of the refused change";
}

TEST_F(ConfigurePageTest, StartUpOpensOnlyAPlainDeviceAddress) {
  HWND page = Open();
  struct Case {
    const char* address;
    const char16_t* url;
  } cases[] = {{"192.0.2.5", u"http://192.0.2.5/"},
               {"fe80::1%12", u"http://[fe80::1]/"},
               {"printer7", u"http://printer7/"},
               {"a/b?x", nullptr},
               {"x@evil.example", nullptr}};
  for (const Case& c : cases) {
    const size_t before = ShellCallCount();
    StartUp(page, c.address);
    if (!c.url) {
      EXPECT_EQ(ShellCallCount(), before) << c.address;
      continue;
    }
    ASSERT_EQ(ShellCallCount(), before + 1) << c.address;
    EXPECT_EQ(platform::modal::ShellCalls().back().file, std::u16string(c.url));
  }
  // Another web connection than the device's own page: the button does nothing.
  Options()->Vantora = 1;
  // This address opened a page in the loop above, so a count that stays the same now is due to the
  // other web connection alone.
  const size_t before = ShellCallCount();
  StartUp(page, "192.0.2.5");
  EXPECT_EQ(ShellCallCount(), before);
}

// Without automatic acquisition the page's activation asks the device nothing but still finds its address, so
// Start Up opens the device's page.
TEST_F(ConfigurePageTest, WithoutAutomaticAcquisitionTheAddressIsStillResolved) {
  // With this setting the destination is the one typed into IPAddress. The 11 characters copied
  // below are the 10 of the address and its terminator.
  Options()->AutoAcquisition = 0;
  Options()->CustomAcquisition = 2;
  std::memcpy(Options()->IPAddress, u"192.0.2.44", 11 * sizeof(char16_t));
  // Emptied before the page opens, so that an address found afterwards can only come from the
  // activation.
  std::memset(State()->szDeviceAddress, 0, sizeof(State()->szDeviceAddress));
  HWND page = Open();
  EXPECT_STREQ(State()->szDeviceAddress, "192.0.2.44");
  EXPECT_EQ(State()->bDeviceAnswered, 0) << "nothing was asked";
  const size_t before = ShellCallCount();
  SendMessageW(page, WM_COMMAND, kStartUp, 0);
  ASSERT_EQ(ShellCallCount(), before + 1);
  EXPECT_EQ(platform::modal::ShellCalls().back().file, u"http://192.0.2.44/");
}

TEST_F(ConfigurePageTest, ApplyResetsTheMiddleServerStateOnlyWhenItsUseChanged) {
  // Set before the page opens, because the page compares the use of the middle server at its
  // activation with the use at Apply.
  Select("DevUserAuthentication", "DevUserAuthentic_Dis");
  // The answers, the update flag 2 and the reset flag 1 all differ from what the reset leaves: no
  // answers, 1 and 0. A reset that skips one of them is noticed.
  BYTE interim[kInterimUISize] = {1, 2, 3};
  ASSERT_TRUE(WriteInterimUI(prn_, interim));
  ASSERT_TRUE(WriteUpdateFlag(prn_, 2));
  WriteResetFlag(prn_, 1);
  HWND page = Open();
  // Changed behind the open page. The Apply that follows has to read the DevOption again to see
  // that the middle server came into use.
  Select("DevUserAuthentication", "DevUserAuthentic_InterSV");
  Notify(page, PSN_APPLY);
  BYTE read[kInterimUISize] = {};
  EXPECT_FALSE(ReadInterimUI(prn_, read)) << "the user's answers are gone";
  EXPECT_EQ(ReadUpdateFlag(prn_), 1);
  int32_t reset = -1;
  EXPECT_TRUE(ReadResetFlag(prn_, &reset));
  EXPECT_EQ(reset, 0);
  uint8_t authType = 0;
  EXPECT_TRUE(ReadAuthType(prn_, &authType));
  EXPECT_EQ(authType, 4);

  // Activated again with the middle server chosen, an apply that keeps it leaves the answers.
  ASSERT_TRUE(WriteInterimUI(prn_, interim));
  // The activation makes the middle server the new starting point. Without it the page would still
  // compare with the disabled state it opened with and reset the answers again.
  Notify(page, PSN_SETACTIVE);
  Notify(page, PSN_APPLY);
  EXPECT_TRUE(ReadInterimUI(prn_, read));
  // And switching away from it resets them again.
  Notify(page, PSN_SETACTIVE);
  // A change counts in both directions; here the middle server goes out of use, and the answers
  // written above have to disappear.
  Select("DevUserAuthentication", "DevUserAuthentic_Engin");
  Notify(page, PSN_APPLY);
  EXPECT_FALSE(ReadInterimUI(prn_, read));
}

TEST_F(ConfigurePageTest, AnEmptiedDevicePasswordIsStoredEmpty) {
  // The password is stored encrypted, which needs the model's key material; it is loaded before
  // the page opens and dropped again at the end.
  ASSERT_TRUE(LoadKeyMaterialFile(
      reinterpret_cast<LPCWSTR>((tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string().c_str())));
  HWND page = Open();
  std::memcpy(State()->szNuvexPasswordW, u"secret", 7 * sizeof(char16_t));
  Notify(page, PSN_APPLY);
  std::vector<BYTE> stored = PrinterData(WSTR("NuvexDrvUserPass"));
  // The stored record is 74 bytes for the encrypted text and a 16-bit length in the last two, 76
  // in all.
  ASSERT_EQ(stored.size(), 76u);
  int16_t length = 0;
  std::memcpy(&length, stored.data() + 74, 2);
  EXPECT_GT(length, 0);
  EXPECT_NE(std::memcmp(stored.data(), "secret", 6), 0) << "kept encrypted";

  // The whole buffer is cleared, not just its first character, so nothing of "secret" is left for
  // the second Apply to pick up.
  std::memset(State()->szNuvexPasswordW, 0, sizeof(State()->szNuvexPasswordW));
  Notify(page, PSN_SETACTIVE);
  Notify(page, PSN_APPLY);
  stored = PrinterData(WSTR("NuvexDrvUserPass"));
  ASSERT_EQ(stored.size(), 76u);
  // The value has to remain, with all 76 bytes zero and so a length of 0 as well. A value that was
  // deleted or left untouched would fail here.
  EXPECT_EQ(stored, std::vector<BYTE>(76, 0)) << "the old password does not stay";
  ResetKeyMaterial();
}

// The device's "UserDefined" key turns the page's switch on and shows the device's phrase in the key edit; the
// sheet hears of it only when the phrase (or the switch) differs from what the printer keeps.
TEST_F(ConfigurePageTest, AUserDefinedDeviceKeyTurnsTheSwitchOnAndShowsTheDevicesPhrase) {
  ASSERT_TRUE(LoadKeyMaterialFile(
      reinterpret_cast<LPCWSTR>((tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string().c_str())));
  Desc()->EncryptionKey = 1;
  // The first case differs in switch and phrase, the second in the phrase alone, the third in
  // nothing, so only that one leaves the sheet untold.
  struct Case {
    int16_t switchBefore;
    const char* stored;
    bool changed;
  } cases[] = {{0, "", true}, {1, "Other-Phrase", true}, {1, "Device-Phrase", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Options()->nEncryptionKey = c.switchBefore;
    std::memset(Options()->szEncPassPhrase, 0, sizeof(Options()->szEncPassPhrase));
    Options()->nEncPassPhraseLen = 0;
    if (c.stored[0]) {
      // The DevOption keeps the phrase encrypted, together with its length. For the case without a
      // phrase the zeroed area and the length 0 set above are what the page finds.
      ASSERT_TRUE(EncryptPasswordToArea(prn_, c.stored, Options()->szEncPassPhrase, sizeof(Options()->szEncPassPhrase),
                                        &Options()->nEncPassPhraseLen));
    }
    HWND page = PrinterPageTest::Open(156, Prc_PrnDeviceOptionProc);
    NVXEncryptionAnswer answer{};
    std::strcpy(answer.keyKind, "UserDefined");
    std::strcpy(answer.passPhrase, "Device-Phrase");
    // Filled by hand as if the device had just answered. The request merely points to the answer,
    // so both have to live until the calls below are done.
    AcquisitionRequest request{};
    request.encryptionRead = 1;
    request.answer = &answer;
    // Started after the page is open, so messages sent while it was being set up do not count as a
    // change.
    automation::MessageLog changed(sheet_, {PSM_CHANGED});
    // This comes first because ShowKeyPhrase is not given the request: it can show only what this
    // call left behind.
    ApplyEncryptionAnswer(page, Record(), &request);
    ShowKeyPhrase(page, Record());  // as Refresh and the Acquisition Setting dialog show a device's answer
    EXPECT_EQ(Options()->nEncryptionKey, 1);
    EXPECT_EQ(IsDlgButtonChecked(page, 2187), BST_CHECKED);
    EXPECT_EQ(TextOf(Item(page, 2188)), u"Device-Phrase");
    // Checks whether the sheet was told and not how often, since the first case changes two things
    // at once.
    EXPECT_EQ(!changed.entries().empty(), c.changed);
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
  ResetKeyMaterial();
}

TEST_F(ConfigurePageTest, AcquisitionSettingRefusesANamedDeviceWithoutAName) {
  HWND page = Open();
  // The script is handed over before the command that opens the dialog. It chooses the named
  // device, empties the name and confirms, which is refused; then it chooses the port's device and
  // confirms again, which closes the dialog.
  automation::ScriptNextDialog({automation::step::Click(1855), automation::step::SetText(1857, u""),
                                automation::step::Click(IDOK), automation::step::Do([](HWND dialog) {
                                  EXPECT_TRUE(platform::modal::IsModalDialogRunning(dialog)) << "stays open";
                                }),
                                automation::step::Click(1852), automation::step::Click(IDOK)});
  SendMessageW(page, WM_COMMAND, kAcquisitionSetting, 0);
  automation::Pump();
  const auto boxes = automation::MessageBoxes();
  // Exactly one message: the first OK was refused, the second was not.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"printer name"), std::u16string::npos);
  EXPECT_EQ(Options()->CustomAcquisition, 0) << "the port's device needs no name";
}

TEST_F(ConfigurePageTest, AcquisitionSettingCancelAfterDefaultPutsEverythingBack) {
  Options()->CustomAcquisition = 2;
  std::memcpy(Options()->IPAddress, u"10.0.0.9", 9 * sizeof(char16_t));
  std::memcpy(State()->szNuvexPasswordW, u"pw", 3 * sizeof(char16_t));
  HWND page = Open();
  // Filled in while the dialog exists, since its controls are gone once the command returns.
  std::u16string shownAfterDefault, passwordAfterDefault;
  // The two texts are read between Default and Cancel. Without them the test would also pass if
  // Default changed nothing and Cancel had nothing to put back.
  automation::ScriptNextDialog({automation::step::Click(1032), automation::step::Do([&](HWND dialog) {
                                  shownAfterDefault = TextOf(GetDlgItem(dialog, 1857));
                                  passwordAfterDefault = TextOf(GetDlgItem(dialog, 3282));
                                }),
                                automation::step::Click(IDCANCEL)});
  SendMessageW(page, WM_COMMAND, kAcquisitionSetting, 0);
  automation::Pump();
  EXPECT_EQ(shownAfterDefault, u"") << "the built-in default has no destination";
  EXPECT_EQ(passwordAfterDefault, u"");
  // The destination lives in the DevOption and the password in the sheet's state, so Cancel has to
  // restore both places.
  EXPECT_EQ(Options()->CustomAcquisition, 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Options()->IPAddress)), u"10.0.0.9");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(State()->szNuvexPasswordW)), u"pw");
}

// Adds nothing to the fixture; it gives the Settings tests a suite name of their own, and they
// pass template and procedure to Open themselves.
class SettingsPageTest : public PrinterPageTest {};

TEST_F(SettingsPageTest, LeavingWritesOnlyTheSwitchesOfTheLayout) {
  // Both start at 1 because a box that a template lacks reads as unchecked: a page that wrote
  // every switch regardless of its layout would turn them to 0.
  Options()->bVerifyBeforePrint = 1;
  Options()->bPopupAuthDialog = 1;
  HWND page = Open(107, Prc_PrnSettingsProc);
  EXPECT_FALSE(IsWindowVisible(Item(page, 2266))) << "the plug-in's sheet hides EMF spooling";
  EXPECT_FALSE(IsWindowVisible(Item(page, 1232))) << "and Custom Paper Setting";
  // Box 1238 stands for UseServerForm. The click changes the box; the DevOption is checked after
  // PSN_KILLACTIVE, when the page writes it.
  SendMessageW(Item(page, 1238), BM_CLICK, 0, 0);
  Notify(page, PSN_KILLACTIVE);
  EXPECT_EQ(Options()->UseServerForm, 1);
  EXPECT_EQ(Options()->bVerifyBeforePrint, 1) << "template 107 has no box for it";
  EXPECT_EQ(Options()->bPopupAuthDialog, 1);
  DestroyWindow(sheet_);
  sheet_ = nullptr;

  // This layout does have the box, so the same switch now takes the full way: shown checked from
  // 1, clicked off, and written as 0 on leaving.
  page = Open(157, Prc_PrnSettingsProc);
  EXPECT_EQ(IsDlgButtonChecked(page, 2190), BST_CHECKED);
  SendMessageW(Item(page, 2190), BM_CLICK, 0, 0);
  Notify(page, PSN_KILLACTIVE);
  EXPECT_EQ(Options()->bPopupAuthDialog, 0) << "a layout with the box writes it";
}

TEST_F(SettingsPageTest, AReadOnlySheetLocksEverySwitch) {
  Desc()->FirstSheetAll = 1;
  Desc()->HardSecurityModeAvailable = 1;
  // This flag makes the sheet read-only. It is added to the flags already there, and before Open,
  // so that the page finds it when it sets up its controls.
  Doc()->pOemUIPSParam->dwFlags |= 1;
  HWND page = Open(107, Prc_PrnSettingsProc);
  for (int id : {1106, 1238, 1864, 1863, 860}) EXPECT_FALSE(IsWindowEnabled(Item(page, id))) << id;
}

TEST_F(SettingsPageTest, MyTabSettingKeepsItsRuleAndStoresTheFlags) {
  // These two settings of the model make the My Tab button 860 appear; without it there would be
  // no dialog to test.
  Desc()->MyTab_Management = 1;
  Desc()->MyTab_Open = 1;
  Options()->MT_MngOpen = 1;
  Options()->MT_MngEdit = 1;
  HWND page = Open(107, Prc_PrnSettingsProc);
  ASSERT_TRUE(IsWindowVisible(Item(page, 860)));
  // Both start as the opposite of what is expected, so steps that never ran cannot pass.
  bool guideWithShare = true, shareWithoutMyTab = true;
  // 862 is My Tab, 863 sharing and 865 the guide. Sharing is switched on, which locks the guide;
  // My Tab off locks sharing; My Tab on again and OK store open, share and edit as 1. The sharing
  // chosen first thus survives My Tab going off and on.
  automation::ScriptNextDialog(
      {automation::step::Click(863),
       automation::step::Do([&](HWND dialog) { guideWithShare = IsWindowEnabled(GetDlgItem(dialog, 865)); }),
       automation::step::Click(862),
       automation::step::Do([&](HWND dialog) { shareWithoutMyTab = IsWindowEnabled(GetDlgItem(dialog, 863)); }),
       automation::step::Click(862), automation::step::Click(IDOK)});
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(860, BN_CLICKED), 0);
  automation::Pump();
  EXPECT_FALSE(guideWithShare) << "sharing the arrangement disables the guide";
  EXPECT_FALSE(shareWithoutMyTab) << "without My Tab the others are off";
  EXPECT_EQ(Options()->MT_MngOpen, 1);
  EXPECT_EQ(Options()->MT_MngShare, 1);
  EXPECT_EQ(Options()->MT_MngEdit, 1);

  // "only" for an administrator hides the button.
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  Desc()->MyTab_Open = 2;
  page = Open(107, Prc_PrnSettingsProc);
  EXPECT_FALSE(IsWindowVisible(Item(page, 860)));
}

}  // namespace

namespace {

// The Custom Paper Setting dialog opened as the Settings page opens it, over the sheet's printer.
class CustomPaperTest : public PrinterPageTest {
 protected:
  // Returns the dialog's own result, IDOK or that of Cancel. MyDialogBox comes back when the
  // dialog has ended, so the steps have to finish with one that closes it.
  INT_PTR Run(std::vector<automation::DialogStep> steps) {
    HWND page = Open(107, Prc_PrnSettingsProc);
    automation::ScriptNextDialog(std::move(steps));
    const INT_PTR result = MyDialogBox(resources_, page, 115, CustomPaperDlgProc, reinterpret_cast<LPARAM>(&record_));
    automation::Pump();
    return result;
  }
  // Captures id and text by value, because the step runs later, when the arguments of this call no
  // longer exist. The text goes in as typing, so the edit's own checks take part.
  static automation::DialogStep Type(int id, const std::u16string& text) {
    return automation::step::Do([id, text](HWND dialog) { automation::TypeText(GetDlgItem(dialog, id), text); });
  }
  // Reads through the fixture's full-access handle, whichever handle the sheet's context holds.
  // The data starts zeroed, so a printer without papers gives a count of 0.
  CustomPaperData Stored() {
    CustomPaperData data{};
    ReadCustomPaperData(prn_, &data);
    return data;
  }
  // Replaces the printer's papers with count A4 sheets named A, B, C and so on, with sizes in
  // 0.001 mm and ids from 512: the third is C with id 514. It writes the printer data alone and
  // adds no server forms.
  void StorePapers(int count) {
    CustomPaperData data{};
    data.nCount = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
      CustomPaperEntry& p = data.Entries[i];
      p.szName[0] = static_cast<WCHAR>(u'A' + i);
      p.nWidth = 210000;
      p.nLength = 297000;
      p.nImageRight = 210000;
      p.nImageBottom = 297000;
      p.nPaperId = static_cast<int16_t>(512 + i);
    }
    ASSERT_TRUE(WriteCustomPaperData(prn_, &data));
  }
};

TEST_F(CustomPaperTest, ANewPaperNamedLikeADevicePaperIsRefusedThenBecomesAServerForm) {
  bool openAfterRefusal = false;
  // The names are compared without regard to case, so "a4" collides with the model's A4. The
  // dialog has to stay open for the second name to be typed at all.
  const INT_PTR result =
      Run({automation::step::Click(1549), Type(1553, u"a4"), automation::step::Click(IDOK),
           automation::step::Do([&](HWND dialog) { openAfterRefusal = platform::modal::IsModalDialogRunning(dialog); }),
           Type(1553, u"A"), automation::step::Click(IDOK)});
  const auto boxes = automation::MessageBoxes();
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(openAfterRefusal);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].text.find(u"\"a4\""), std::u16string::npos) << "MessageStr 240 with the name";
  const CustomPaperData stored = Stored();
  ASSERT_EQ(stored.nCount, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(stored.Entries[0].szName)), u"A");
  // Copied out first, because the gtest macros take their arguments by reference and these fields
  // are packed.
  const int32_t paperId = stored.Entries[0].nPaperId, width = stored.Entries[0].nWidth,
                length = stored.Entries[0].nLength;
  EXPECT_EQ(paperId, 512);
  DWORD needed = 0;
  // The first call has no buffer and just reports the size needed; the second fetches the form.
  GetFormW(prn_, WSTR("A"), 1, nullptr, 0, &needed);
  std::vector<BYTE> form(needed);
  ASSERT_TRUE(GetFormW(prn_, WSTR("A"), 1, form.data(), needed, &needed)) << "the server form of the paper";
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(form.data());
  EXPECT_EQ(info->Size.cx, width) << "in 0.001 mm";
  EXPECT_EQ(info->Size.cy, length);
  EXPECT_GT(width, 0) << "the size of the default paper";
}

TEST_F(CustomPaperTest, TenPapersLockAddAndTheLastDeletedFocusesAdd) {
  StorePapers(10);
  // Preset to the wrong answers, so a script that did not run fails the test.
  bool addEnabled = true, markShown = false;
  Run({automation::step::Do([&](HWND dialog) {
         addEnabled = IsWindowEnabled(GetDlgItem(dialog, 1549));
         markShown = IsWindowVisible(GetDlgItem(dialog, 1548));
       }),
       automation::step::Click(IDCANCEL)});
  EXPECT_FALSE(addEnabled);
  EXPECT_TRUE(markShown);

  StorePapers(1);
  HWND focus = nullptr, add = nullptr;
  // Deleting asks for confirmation, and the answer has to be waiting before the click on 1550.
  automation::QueueMessageBoxAnswer(IDYES);
  Run({automation::step::Click(1550), automation::step::Do([&](HWND dialog) {
         // Taken while the dialog is open, because the focus moves away when it closes.
         focus = GetFocus();
         add = GetDlgItem(dialog, 1549);
       }),
       automation::step::Click(IDCANCEL)});
  EXPECT_EQ(focus, add);
  EXPECT_EQ(Stored().nCount, 1) << "Cancel stores nothing";
}

// Switching the display to inches and back shows the size in each unit and stores the size as it was: the shown
// inches are never read back as a typed size.
TEST_F(CustomPaperTest, MillimetresToInchesAndBackKeepTheStoredSize) {
  StorePapers(1);
  {
    // Width and image area change together, so the printable area still covers the whole sheet.
    // The length would drift like the width if the inches were read back: 210300 shows as 8.280
    // inches, which is 210312.
    CustomPaperData data = Stored();
    data.Entries[0].nWidth = data.Entries[0].nImageRight = 148400;  // 5.843 inches shown, 148.412 mm read back
    data.Entries[0].nLength = data.Entries[0].nImageBottom = 210300;
    data.Entries[0].nUnit = 0;
    ASSERT_TRUE(WriteCustomPaperData(prn_, &data));
  }
  std::u16string inchWidth, mmWidth, listed;
  // The paper is chosen first, so that the size edits show its size before the unit is switched.
  const INT_PTR result = Run({automation::step::Do([](HWND d) { automation::ChooseListItem(GetDlgItem(d, 1547), 0); }),
                              automation::step::Click(1241),
                              automation::step::Do([&](HWND d) { inchWidth = TextOf(GetDlgItem(d, 1555)); }),
                              automation::step::Click(1240), automation::step::Do([&](HWND d) {
                                mmWidth = TextOf(GetDlgItem(d, 1555));
                                listed = automation::ListItems(GetDlgItem(d, 1547)).at(0);
                              }),
                              automation::step::Click(IDOK)});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(inchWidth, u"5.843");
  EXPECT_EQ(mmWidth, u"148.4");
  EXPECT_NE(listed.find(u"148.4 x 210.3mm"), std::u16string::npos) << std::string(listed.begin(), listed.end());
  const CustomPaperData stored = Stored();
  const int32_t width = stored.Entries[0].nWidth, length = stored.Entries[0].nLength;  // packed: read, never bound
  const int16_t unit = stored.Entries[0].nUnit;
  EXPECT_EQ(width, 148400);
  EXPECT_EQ(length, 210300);
  EXPECT_EQ(unit, 0);
}

// Sizes typed key by key with the model's edit definitions: a number on its way to a valid size ("1" of "100")
// is not refused while typing, one above the maximum is; a size below the minimum is refused when confirmed.
TEST_F(CustomPaperTest, TypedSizesAreCheckedAgainstTheMinimumOnlyWhenConfirmed) {
  // Loaded before the lookup below, which uses the result without a check, and freed after the
  // dialog is done with them.
  LoadEditFieldDefs(ModelFile());
  const int32_t minimum = FindEditFieldDef(1555)->nMinValue, maximum = FindEditFieldDef(1555)->nMaxValue;
  // The limits count in 0.1 mm. On the way to "100" the edit holds "1" and "10", which are 10 and
  // 100 in that unit, so a minimum above 100 makes both of them too small.
  ASSERT_GT(minimum, 100) << "a minimum of more than the first digit typed";
  size_t boxesWhileTyping = 99, boxesAbove = 0;
  bool openBelow = false;
  // Turns the maximum into whole millimetres and goes one further: a limit of 3200, for example,
  // gives 321 mm.
  const std::string aboveDigits = std::to_string(maximum / 10 + 1);  // whole millimetres
  const std::u16string above(aboveDigits.begin(), aboveDigits.end());
  const INT_PTR result = Run(
      {automation::step::Click(1549), automation::step::Click(1240), Type(1553, u"A"), Type(1555, u"100"),
       Type(1559, u"150"), automation::step::Do([&](HWND) { boxesWhileTyping = automation::MessageBoxes().size(); }),
       Type(1555, above), automation::step::Do([&](HWND) { boxesAbove = automation::MessageBoxes().size(); }),
       Type(1555, u"50"), automation::step::Click(IDOK),
       automation::step::Do([&](HWND d) { openBelow = platform::modal::IsModalDialogRunning(d); }), Type(1555, u"100"),
       automation::step::Click(IDOK)});
  FreeEditFieldDefs();
  EXPECT_EQ(result, IDOK);
  // The boxes are counted from the start of the test, so with 0 here the ones counted next come
  // from the size above the maximum.
  EXPECT_EQ(boxesWhileTyping, 0u);
  EXPECT_GT(boxesAbove, 0u) << "a size above the maximum is refused at once";
  EXPECT_TRUE(openBelow) << "a size below the minimum keeps the dialog open";
  const CustomPaperData stored = Stored();
  ASSERT_EQ(stored.nCount, 1);
  const int32_t width = stored.Entries[0].nWidth, length = stored.Entries[0].nLength;
  EXPECT_EQ(width, 100000);
  EXPECT_EQ(length, 150000);
}

TEST_F(CustomPaperTest, AWriteThePrinterRefusesKeepsTheDialogAndTheOldForms) {
  StorePapers(1);
  // The server form that belongs to the stored paper is added by hand, because StorePapers does
  // not create it.
  FORM_INFO_1W old{};
  old.pName = const_cast<LPWSTR>(WSTR("A"));
  old.Size = {210000, 297000};
  old.ImageableArea = {0, 0, 210000, 297000};
  ASSERT_TRUE(AddFormW(prn_, 1, reinterpret_cast<LPBYTE>(&old)));
  // Opened without asking for any access rights, unlike the fixture's handle, so the printer
  // refuses changes through it.
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("Office"), &user, nullptr));
  ctx_->hPrinter = user;  // a user who may not change the printer
  bool stillOpen = false;
  // Renaming the paper would replace form A by form B, so a dialog that touched the forms before
  // its write succeeded would lose A.
  Run({Type(1553, u"B"), automation::step::Click(IDOK),
       automation::step::Do([&](HWND dialog) { stillOpen = platform::modal::IsModalDialogRunning(dialog); }),
       automation::step::Click(IDCANCEL)});
  // The context gets the fixture's handle back before the other one is closed, so it never holds a
  // closed handle.
  ctx_->hPrinter = prn_;
  ClosePrinter(user);
  EXPECT_TRUE(stillOpen);
  DWORD needed = 0;
  // Asked without a buffer, an existing form answers with the size error, and that is enough to
  // show it is there.
  EXPECT_TRUE(GetFormW(prn_, WSTR("A"), 1, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
      << "the old form stays";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Stored().Entries[0].szName)), u"A");
}

}  // namespace
