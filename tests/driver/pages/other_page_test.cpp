// The Other page and the version information in headless sheets of their own on the sample model: the
// e-mail address when the page is left and while it is typed, the blank-page check under EMF spooling, the
// Excel default in the shell's process, the version texts of page 106 and dialog 186, and the blank-page
// question.
#include "other_page.h"

#include <automation/pictures.h>
#include <platform/modal_hooks.h>
#include <platform/sysinfo.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "company_name.h"
#include "description_loading.h"
#include "document_page_fixture.h"
#include "printer_helpers.h"
#include "ui_dialog_tables.h"
#include "version_info.h"

using namespace checktest;

namespace {

class OtherPageTest : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    NameRows("ChkBlankRatio_op", "ChkBlankRatio_op", true);
    // The version texts as the start-up reads them from the description.
    for (const char* name : {"Prop_Version", "Dlg_VersionInfo"}) {
      const DialogTextTable* t = FindDialogTextTable(name);
      ASSERT_NE(t, nullptr);
      LoadDlgDispStrings(ModelFile(), name, t->rows, t->count);
    }
    LoadVersionTabTexts(ModelFile());
    LoadVersionSection(ModelFile());
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    platform::ResetSystemFacts();
    platform::SetAnsiCodePage(1252);
    DocumentPageTest::TearDown();
  }
  HWND Open() { return OpenPage(187, Prc_DocOtherProc); }
  bool Enabled(HWND page, int id) { return IsWindowEnabled(Item(page, id)) != FALSE; }
  bool Visible(HWND page, int id) { return IsWindowVisible(Item(page, id)) != FALSE; }
  // The user's ExcelJobCtrl value of the sheet's printer, its key made when missing.
  bool SetUserExcelJobCtrl(DWORD value) {
    WCHAR driver[MAX_PATH] = {}, printer[MAX_PATH] = {};
    if (!GetPrinterDriverName(printer_, driver) || !GetPrinterName(printer_, printer, MAX_PATH)) return false;
    const std::u16string path = u"Software\\" + std::u16string(CompanyName()) + u"\\" + std::u16string(driver) + u"\\" +
                                std::u16string(printer);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    const bool ok = RegSetValueExW(key, u"ExcelJobCtrl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                   sizeof(value)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }
  std::u16string Address() { return reinterpret_cast<const char16_t*>(Dev()->szEmailAddress); }
};

TEST_F(OtherPageTest, AddressesAreCheckedWhenThePageIsLeft) {
  struct Case {
    const char16_t* address;
    bool notify;
    std::vector<int> slots;  // the message's text slots; empty: the page may be left
  };
  const Case cases[] = {
      {u"a@b", true, {}},     {u"@ab", true, {221}}, {u"ab@", true, {221}},
      {u"a@@b", true, {221}}, {u"ab", true, {221}},  {u"ab", false, {221}},
      {u"", true, {3, 110}},  {u"", false, {}},      {u"user@example.org", false, {}},
  };
  ASSERT_TRUE(Desc()->EmailNotify);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address)));
    Dev()->bEmailNotify = c.notify ? 1 : 0;
    HWND page = Open();
    // The edit is disabled while the notification is off: the text is set as a stored one would be.
    SetDlgItemTextW(page, 1880, reinterpret_cast<const WCHAR*>(c.address));
    const size_t before = Boxes().size();
    EXPECT_EQ(Leave(page), c.slots.empty() ? 0 : 1);
    EXPECT_EQ(Address(), c.address);
    const auto boxes = Boxes();
    if (c.slots.empty()) {
      EXPECT_EQ(boxes.size(), before);
    } else {
      ASSERT_EQ(boxes.size(), before + 1);
      EXPECT_TRUE(Holds(boxes.back().caption, kMessageStr, {1}));
      EXPECT_TRUE(Holds(boxes.back().text, kMessageStr, {c.slots[0]}));
      if (c.slots.size() > 1) {
        EXPECT_NE(boxes.back().text.find(u"Enter the e-mail address for the notification."), std::u16string::npos);
      }
      automation::Pump();
      if (c.notify) {
        EXPECT_EQ(GetFocus(), Item(page, 1880));
      }
    }
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(OtherPageTest, ATypedAddressIsCutToWhatTheCodePageCarries) {
  platform::SetAnsiCodePage(932);
  Dev()->bEmailNotify = 1;
  struct Case {
    std::u16string typed;
    size_t bytes;
  };
  // 130 single bytes; 127 single bytes and two double-byte characters (the first starts at byte 128).
  const Case cases[] = {{std::u16string(130, u'a'), 128}, {std::u16string(127, u'a') + u"\u3042\u3044", 127}};
  for (const Case& c : cases) {
    HWND page = Open();
    ASSERT_TRUE(automation::TypeText(Item(page, 1880), c.typed));
    automation::Pump();
    const std::u16string shown = automation::Text(Item(page, 1880));
    char bytes[512] = {};
    const int n = WideCharToMultiByte(932, 0, reinterpret_cast<const WCHAR*>(shown.c_str()), -1, bytes, sizeof(bytes),
                                      nullptr, nullptr);
    EXPECT_EQ(static_cast<size_t>(n - 1), c.bytes);
    EXPECT_EQ(Address(), shown);
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(OtherPageTest, EmfSpoolingTurnsTheBlankPageCheckOff) {
  ASSERT_TRUE(Desc()->ChkBlankRatio);
  Dev()->bChkBlankRatio = 1;
  DevOpt()->EMFSpool = 1;
  HWND page = Open();
  EXPECT_EQ(Dev()->bChkBlankRatio, 0);
  EXPECT_TRUE(Visible(page, 2596));
  EXPECT_FALSE(Enabled(page, 2597));
  EXPECT_FALSE(Enabled(page, 2598));
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  // Without it the ratio follows the check box, and the list offers the two ratios.
  DevOpt()->EMFSpool = 0;
  Dev()->bChkBlankRatio = 1, Dev()->nChkBlankRatio = 50;
  page = Open();
  EXPECT_FALSE(Visible(page, 2596));
  EXPECT_TRUE(Enabled(page, 2598));
  EXPECT_EQ(automation::ComboItems(Item(page, 2598)), (std::vector<std::u16string>{u"75%", u"50%"}));
  EXPECT_EQ(SelectedValue(page, 2598), 50);
  // The model keeps the two controls hidden (its availability rules); their handlers still answer.
  SendMessageW(Item(page, 2598), CB_SETCURSEL, 0, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(2598, CBN_SELENDOK), reinterpret_cast<LPARAM>(Item(page, 2598)));
  EXPECT_EQ(Dev()->nChkBlankRatio, 75);
  CheckDlgButton(page, 2597, BST_UNCHECKED);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(2597, BN_CLICKED), reinterpret_cast<LPARAM>(Item(page, 2597)));
  EXPECT_EQ(Dev()->bChkBlankRatio, 0);
  EXPECT_FALSE(Enabled(page, 2598));
  // The job-control boxes show their state and stay disabled.
  EXPECT_FALSE(Enabled(page, 2263));
  EXPECT_FALSE(Enabled(page, 2261));
}

TEST_F(OtherPageTest, DefaultRestoresTheExcelControlOnlyInTheShell) {
  RawOnlyPrinter();  // a printer of the sheet whose data the test writes
  const DWORD off = 0;
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(WSTR("DefaultExcelJobCtrl")), REG_DWORD,
                            reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&off)), sizeof(off)),
            static_cast<DWORD>(ERROR_SUCCESS));
  for (const char16_t* program : {u"C:\\Program Files\\Office\\EXCEL.EXE", u"C:\\Windows\\Explorer.EXE"}) {
    platform::SetProcessFileName(reinterpret_cast<const WCHAR*>(program));
    GetSheetUiState(&page_)->nExcelJobCtrl = 1;
    HWND page = Open();
    ASSERT_TRUE(automation::Click(Item(page, 1032)));
    automation::Pump();
    const bool shell = std::u16string(program).find(u"Explorer") != std::u16string::npos;
    EXPECT_EQ(IsExplorerProcess(), shell ? 1 : 0);
    EXPECT_EQ(GetSheetUiState(&page_)->nExcelJobCtrl, shell ? 0 : 1);
    EXPECT_EQ(automation::CheckState(Item(page, 2263)), shell ? static_cast<UINT>(BST_UNCHECKED) : BST_CHECKED);
    // The user's value takes the sheet's at apply, not before.
    ASSERT_TRUE(SetUserExcelJobCtrl(1));
    EXPECT_EQ(GetExcelJobCtrl(printer_), 1u);
    PSHNOTIFY apply{};
    apply.hdr.hwndFrom = sheet_;
    apply.hdr.code = PSN_APPLY;
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply));
    EXPECT_EQ(GetExcelJobCtrl(printer_), shell ? 0u : 1u);
    DestroyWindow(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(OtherPageTest, VersionTextsOnThePageAndInTheDialog) {
  HWND page = OpenPage(106, Prc_DocVersionProc);
  EXPECT_EQ(automation::Text(Item(page, 1170)), u"Version 1.2.6");
  const std::u16string lines = automation::Text(Item(page, 2227));
  EXPECT_EQ(lines.find(u"Core\t: 2.04.28-0.09\r\nSub\t: 1.1.2\r\nVDF\t: 1.2.6.0.1.2.6.1.2.6 EN."), 0u)
      << std::string(lines.begin(), lines.end());
  EXPECT_EQ(automation::Text(Item(page, 1171)), u"TN47-2 PostScript printer driver");
  const auto pictures = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(pictures);
  EXPECT_TRUE(automation::SaveWindowPicture(sheet_, pictures / "version_page.png"));
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  // The Other page's Version... button opens dialog 186 with the same texts; Close ends it.
  page = Open();
  std::u16string shown;
  automation::ScriptNextDialog(
      {[&](HWND d) { shown = automation::Text(GetDlgItem(d, 1170)); }, automation::step::Click(2265)});
  ASSERT_TRUE(automation::Click(Item(page, 1865)));
  automation::Pump();
  EXPECT_FALSE(automation::DropNextDialogScript());
  EXPECT_EQ(shown, u"Version 1.2.6");
}

TEST_F(OtherPageTest, VersionLinesDropAMissingRowAndStayWithinTheirLength) {
  DlgDispStringRow rows[4] = {};
  auto set = [](DlgDispStringRow& r, const char* key, const char16_t* text) {
    r.nCtrlId[0] = -1;
    std::strcpy(r.szKeyword, key);
    std::memcpy(r.szText, text, std::char_traits<char16_t>::length(text) * 2);
  };
  set(rows[0], "Version_Core", u"Core");
  set(rows[1], "Version_VDF", u"Files");
  int longest = 0;
  const std::u16string two = BuildVersionLines(rows, 4, &longest);
  EXPECT_EQ(two.substr(0, 22), u"Core\t: 2.04.28-0.09\r\nF");
  EXPECT_EQ(two.find(u"1.1.2"), std::u16string::npos);
  EXPECT_EQ(longest, 5);
  // Long labels and long file versions: never more than 319 characters.
  UiVersionTexts& v = GetUiVersionTexts();
  const UiVersionTexts saved = v;
  for (WCHAR* field : {v.basic, v.uiSetup, v.localize, v.command, v.constraint}) {
    for (int i = 0; i < kVersionTextUnits - 1; ++i) field[i] = '9';
    field[kVersionTextUnits - 1] = 0;
  }
  const std::u16string label(47, u'L');
  set(rows[0], "Version_Core", label.c_str());
  set(rows[1], "Version_VDF", label.c_str());
  set(rows[2], "Version_Sub", label.c_str());
  EXPECT_EQ(BuildVersionLines(rows, 4, &longest).size(), 319u);
  v = saved;
}

TEST_F(OtherPageTest, TheBlankPageQuestionAnswersWithItsButtons) {
  struct Case {
    std::vector<automation::DialogStep> steps;
    int result;
  };
  std::vector<Case> cases;
  cases.push_back({{automation::step::Click(6)}, 6});
  cases.push_back({{automation::step::Click(7)}, 7});
  cases.push_back({{}, 7});  // no script: the user presses Esc
  for (Case& c : cases) {
    automation::ScriptDialog(3229, c.steps);
    EXPECT_EQ(Popup_ChkBlankRatioDlg(nullptr), c.result);
    automation::ClearDialogScripts();
  }
  EXPECT_TRUE(platform::modal::ModalErrors().empty());
}

}  // namespace
