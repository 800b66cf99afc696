// The authentication dialogs of a document sheet and of the print-start prompt: Authentication / Department
// Setting (2171), Authentication Server Setting (2178), User Setting (131), and the Initialize page (161) with
// its three sub-dialogs, on the sample model in the pages' headless sheet.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <platform/modal_hooks.h>

#include <cstring>
#include <string>
#include <vector>

#include "../pages/document_page_fixture.h"
#include "auth_dialog.h"
#include "auth_server_dialog.h"
#include "edit_fields.h"
#include "initialize_page.h"
#include "key_material.h"
#include "modal_dialogs.h"
#include "nvx_client.h"
#include "oemdev_builder.h"
#include "sheet_defaults.h"
#include "ui_encryption.h"
#include "user_auth_store.h"
#include "user_setting_dialog.h"

namespace {

namespace step = automation::step;

// Drives the authentication, server, user and Initialize dialogs by script and checks what they
// enable, show and write to the OEMDEV. The first tests call the state, validation and server-row
// functions directly with tables of cases; the rest run real dialog procedures in the
// AuthDialogsTest fixture. A script is queued before its dialog opens, because the opening call
// returns once the dialog has closed. Control states are therefore captured by Do steps inside the
// dialog and compared afterwards, along with the OEMDEV. Tests that change the default OEMDEV save
// it first and put it back.
std::u16string TextOf(HWND w) {
  WCHAR text[320] = {};
  GetWindowTextW(w, text, 320);
  return reinterpret_cast<const char16_t*>(text);
}

// ---- What the dialogs enable ----

TEST(AuthControlStates, ByKindAccountTrackAndUserType) {
  struct Case {
    int kind;
    bool track;
    uint8_t type;
    bool radios, user, server, department, verify;
  } cases[] = {
      {0, true, 1, false, false, false, true, true},     // no authentication: only the department
      {0, false, 1, false, false, false, false, false},  // nothing to verify
      {1, false, 0, true, false, false, false, true},    // the device: a public user types nothing
      {1, true, 1, true, true, false, true, true},
      {1, true, 0, true, false, false, false, true},  // a public user has no department either
      {2, false, 1, true, true, true, false, true},   // an authentication server: the server button
      {3, true, 1, true, true, true, true, true},     // the middle server
  };
  // Account track counts just for a recorded user (type 1): kind 1 with track gives a department
  // for type 1 and none for type 0. Verify is off only in the row with neither authentication nor
  // track.
  for (const Case& c : cases) {
    const AuthControlStates s = ComputeAuthControlStates(c.kind, c.track, c.type, true, true, true);
    // The cast prints the type as a number, since a uint8_t would be streamed as a character. Kind
    // 1 with track and type 1 reads 111 in a failure.
    EXPECT_EQ(s.radios, c.radios) << c.kind << c.track << int(c.type);
    EXPECT_EQ(s.user, c.user) << c.kind << c.track << int(c.type);
    EXPECT_EQ(s.serverShown, c.server) << c.kind << c.track << int(c.type);
    EXPECT_EQ(s.department, c.department) << c.kind << c.track << int(c.type);
    EXPECT_EQ(s.verify, c.verify) << c.kind << c.track << int(c.type);
  }
  // The last three arguments are turned off one at a time, so each line shows what that argument
  // alone takes away: the server button, the use of Verify, and Verify's being shown.
  EXPECT_FALSE(ComputeAuthControlStates(2, true, 1, false, true, true).serverShown) << "the switch hides it";
  EXPECT_FALSE(ComputeAuthControlStates(1, true, 1, true, true, false).verify) << "no cached device answers";
  EXPECT_FALSE(ComputeAuthControlStates(1, true, 1, true, false, true).verifyShown);
  // The stored type is not the kind's own number: kinds 0, 1, 2 and 3 give 1, 3, 2 and 0.
  const uint8_t types[] = {AuthTypeOfKind(0), AuthTypeOfKind(1), AuthTypeOfKind(2), AuthTypeOfKind(3)};
  EXPECT_EQ(std::vector<uint8_t>(types, types + 4), (std::vector<uint8_t>{1, 3, 2, 0}));
}

TEST(UserSettingStates, LockBitsAndTheJobNameMode) {
  struct Case {
    int32_t flags;
    bool passwordAtOpen;
    uint8_t mode;
    bool jobPart, jobEdit, password;
  } cases[] = {
      {0, true, 1, true, true, true},       {0, true, 0, true, false, true},  // Auto: no name to type
      {0x08, true, 1, false, false, true},                                    // asked for a password
      {0x10, true, 1, false, false, false},                                   // everything locked
      {0, false, 1, true, true, false},                                       // the check disabled the password
  };
  // The two lock bits differ in reach: 0x08 locks the job name and leaves the password open, 0x10
  // locks both. Mode 0 disables just the name's edit field, not the part around it.
  for (const Case& c : cases) {
    const UserSettingStates s = ComputeUserSettingStates(c.flags, c.passwordAtOpen, c.mode);
    EXPECT_EQ(s.jobNamePart, c.jobPart) << c.flags;
    EXPECT_EQ(s.jobNameEdit, c.jobEdit) << c.flags;
    EXPECT_EQ(s.passwordPart, c.password) << c.flags;
  }
}

TEST(InitializeChecks, AccountNumbersAndAddresses) {
  // An empty number passes; otherwise it takes exactly four digits, from 0002 up to 9999.
  struct Number {
    const char16_t* text;
    bool ok;
  } numbers[] = {{u"", true},     {u"0002", true},  {u"9999", true},  {u"0001", false},
                 {u"123", false}, {u"0000", false}, {u"12a4", false}, {u"12345", false}};
  for (const Number& n : numbers)
    EXPECT_EQ(IsAccountNumberValid(reinterpret_cast<LPCWSTR>(n.text)), n.ok)
        << std::string(n.text, n.text + std::char_traits<char16_t>::length(n.text));
  // An address needs one @ with text on both sides. The empty text passes here, and it is the
  // e-mail dialog that refuses it while notification is on.
  struct Address {
    const char16_t* text;
    bool ok;
  } addresses[] = {{u"a@b", true},   {u"", true},       {u"@ab", false}, {u"ab@", false},
                   {u"a@@b", false}, {u"a@b@c", false}, {u"ab", false}};
  for (const Address& a : addresses)
    EXPECT_EQ(IsEmailAddressValid(reinterpret_cast<LPCWSTR>(a.text)), a.ok)
        << std::string(a.text, a.text + std::char_traits<char16_t>::length(a.text));
}

// ---- Server rows ----

TEST(ServerRows, TheDevicesServersAreMarkedInOrder) {
  NVXAuthCapability cap{};
  // Server numbers count from 1 and rows from 0, so servers 2 and 5 should mark rows 1 and 4.
  cap.serverCount = 2;
  cap.servers[0].number = 2;
  std::strcpy(cap.servers[0].name, "north");
  cap.servers[1].number = 5;
  std::strcpy(cap.servers[1].name, "south");
  MarkedOptionItem rows[kServerRows];
  BuildServerRows(&cap, rows);
  WCHAR text[49];
  for (int i = 0; i < kServerRows; ++i) {
    const int32_t number = rows[i].nValue;  // packed rows: read, never bound
    const int registered = rows[i].bRegistered;
    EXPECT_EQ(number, i + 1);
    EXPECT_EQ(registered, i == 1 || i == 4 ? 1 : 0) << i;
  }
  // The asterisk in front of the name is what marks a registered server in the list text.
  ASSERT_TRUE(ServerRowText(rows[1], text));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"*north");
  ASSERT_TRUE(ServerRowText(rows[4], text));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"*south");

  // A list out of order is walked once: only its first entry finds its row.
  std::swap(cap.servers[0], cap.servers[1]);
  // The list now reads 5, 2. The rows go upwards, so the walk waits for 5 until row 4, and by then
  // the row for 2 has been passed.
  BuildServerRows(&cap, rows);
  int marked = 0;
  for (const MarkedOptionItem& r : rows) marked += r.bRegistered;
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(int{rows[4].bRegistered}, 1);

  // A marked server without a name is not offered; counts beyond 20 are held to 20.
  cap.serverCount = 400;
  cap.servers[0].number = 1;
  cap.servers[0].name[0] = 0;
  // The list now starts with a nameless server 1. Its row is still marked, so a caller has to go
  // by the result of ServerRowText, not by the mark alone, to know whether there is something to
  // show.
  BuildServerRows(&cap, rows);
  EXPECT_EQ(int{rows[0].bRegistered}, 1);
  EXPECT_FALSE(ServerRowText(rows[0], text));
  // Each opening starts from the description's rows: nothing stays marked without a device list.
  BuildServerRows(nullptr, rows);
  for (const MarkedOptionItem& r : rows) EXPECT_EQ(int{r.bRegistered}, 0);
}

// ---- The dialogs in a sheet ----

class AuthDialogsTest : public pagestest::DocumentPageTest {
 protected:
  // The description and printer come first, because the steps after them build on the started
  // sheet. A failed key load is fatal, and gtest then skips the test body.
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    RawOnlyPrinter();
    // The model's edit-field definitions and the key material of the stored passwords, as the library has them.
    LoadEditFieldDefs(ModelFile());
    const std::u16string keys = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
    ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(keys.c_str())));
    // Drops scripts and recorded message boxes left from earlier, so a test counts just its own.
    automation::ResetDialogAutomation();
  }
  // Undoes SetUp in reverse, with the base class last.
  void TearDown() override {
    automation::ResetDialogAutomation();
    ResetKeyMaterial();
    FreeEditFieldDefs();
    DocumentPageTest::TearDown();
  }
  LPARAM Sheet() { return reinterpret_cast<LPARAM>(&page_); }
  // Queues the steps, then opens the dialog and returns its result. The steps must end by closing
  // the dialog, or the call would not come back. A param of 0 stands for the sheet's own page, so
  // a real parameter of 0 cannot be passed.
  INT_PTR Run(int templateId, DLGPROC proc, std::vector<automation::DialogStep> steps, LPARAM param = 0) {
    automation::ScriptNextDialog(std::move(steps));
    return MyDialogBox(GetDialogResourceModule(), nullptr, templateId, proc, param ? param : Sheet());
  }
  // Option[i] holds the index of the chosen value in the i-th option's value list, and both lists
  // end at an empty keyword. A misspelt option or value changes nothing in the loop and is caught
  // by the check after it.
  void SelectOption(const char* option, const char* value) {
    const DeviceOptionItem* list = DeviceOptionList();
    for (int i = 0; list && list[i].szKeyword[0]; ++i) {
      if (std::strcmp(list[i].szKeyword, option)) continue;
      for (int j = 0; list[i].pValues[j].szKeyword[0]; ++j)
        if (!std::strcmp(list[i].pValues[j].szKeyword, value)) DevOpt()->Option[i] = j;
    }
    ASSERT_TRUE(IsDeviceOptionSet(DevOpt(), DeviceOptionList(), option, value)) << option << " " << value;
  }
  // Encrypts text into the area and writes the stored length through the pointer; the two belong
  // together, as decryption needs both. A failure here is fatal to this helper alone: the calling
  // test goes on, already marked as failed.
  void StorePassword(char* area, size_t size, int16_t* length, const char* text) {
    ASSERT_TRUE(EncryptPasswordToArea(printer_, text, area, size, length));
  }
  void ReadOnly() { Doc()->pOemUIPSParam->dwFlags |= DM_NOPERMISSION; }
};

TEST_F(AuthDialogsTest, OpeningWritesTheAuthTypeOfTheKind) {
  struct Case {
    const char* value;
    uint8_t authType;
  } cases[] = {{"DevUserAuthentic_Dis", 1},
               {"DevUserAuthentic_Engin", 3},
               {"DevUserAuthentic_GeneralSV", 2},
               {"DevUserAuthentic_InterSV", 0}};
  for (const Case& c : cases) {
    SelectOption("DevUserAuthentication", c.value);
    // Closing with Cancel shows that the type is written on opening and is not taken back with the
    // dialog's other changes.
    Run(2171, AuthenticationDlgProc, {step::Click(IDCANCEL)});
    // 99 is none of the four types, so a read that leaves the variable alone would be noticed.
    uint8_t type = 99;
    ASSERT_TRUE(ReadAuthType(printer_, &type));
    EXPECT_EQ(type, c.authType) << c.value;
  }
}

TEST_F(AuthDialogsTest, NoAuthenticationWithAccountTrackLeavesOnlyTheDepartment) {
  SelectOption("DevUserAuthentication", "DevUserAuthentic_Dis");
  SelectOption("DevAccountTrack", "DevAccountTrack_Ena");
  Dev()->nUserType = 1;
  std::vector<bool> enabled;
  Run(2171, AuthenticationDlgProc,
      {step::Do([&](HWND d) {
         // In order: the first user-type radio, user name, user password, department name and
         // department password. They are read inside the dialog, as the windows are gone once it
         // closes.
         for (int id : {1871, 1874, 2028, 1870, 2029}) enabled.push_back(IsWindowEnabled(GetDlgItem(d, id)));
       }),
       step::Click(IDCANCEL)});
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(AuthDialogsTest, WithoutPublicUsersTheRadiosGoAndTheUserFieldsMoveUp) {
  SelectOption("DevUserAuthentication", "DevUserAuthentic_Engin");
  Desc()->PublicUserAuthentication = 0;
  // Starts as a public user, which this description no longer allows, so the dialog itself has to
  // change the type to 1.
  Dev()->nUserType = 0;
  RECT radio{}, label{};
  bool radiosShown = true;
  uint8_t typeInside = 9;
  Run(2171, AuthenticationDlgProc,
      {step::Do([&](HWND d) {
         radiosShown = IsWindowVisible(GetDlgItem(d, 1871)) || IsWindowVisible(GetDlgItem(d, 1872));
         GetWindowRect(GetDlgItem(d, 1871), &radio);
         // Both rectangles are in screen coordinates, so their tops can be compared directly.
         GetWindowRect(GetDlgItem(d, 1873), &label);
         typeInside = Dev()->nUserType;
       }),
       step::Click(IDCANCEL)});
  EXPECT_FALSE(radiosShown);
  EXPECT_EQ(label.top, radio.top) << "the user-name label takes the first radio's place";
  EXPECT_EQ(typeInside, 1) << "a recorded user";
  EXPECT_EQ(Dev()->nUserType, 0) << "Cancel puts the copy back";
}

TEST_F(AuthDialogsTest, AReadOnlySheetDisablesEverythingVerifyIncluded) {
  SelectOption("DevUserAuthentication", "DevUserAuthentic_Engin");
  Dev()->nUserType = 1;
  NVXCom com{};
  // With the device's answers cached Verify would otherwise be available, which leaves the
  // read-only flag as the reason for its being disabled.
  com.configCached = com.capabilityCached = 1;
  ui()->pNVXCom = &com;
  // Has to be set before the dialog opens for the opening to see it.
  ReadOnly();
  std::vector<int> enabled;
  Run(2171, AuthenticationDlgProc,
      {step::Do([&](HWND d) {
         for (int id : {2172, 1871, 1872, 1874, 2028, 1870, 2029, 2177})
           if (IsWindowEnabled(GetDlgItem(d, id))) enabled.push_back(id);
       }),
       step::Click(IDCANCEL)});
  // com is local to this test, so the sheet must not keep its address.
  ui()->pNVXCom = nullptr;
  EXPECT_TRUE(enabled.empty()) << enabled.size();
}

// A user-type click the rules refuse (a prohibition of the clicked type) warns, and the dialog keeps the
// earlier type in the OEMDEV, in its radio buttons and in the fields it enables.
TEST_F(AuthDialogsTest, ARefusedUserTypeClickKeepsTheTypeAndItsButtons) {
  SelectOption("DevUserAuthentication", "DevUserAuthentic_Engin");
  SelectOption("DevAccountTrack", "DevAccountTrack_Ena");
  struct Case {
    uint8_t before;
    int click;
    const char* prohibited;
  } cases[] = {{0, 1872, "RecipientUser"}, {1, 1871, "PublicUser"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    automation::ResetDialogAutomation();
    // The rule prohibits the very type about to be clicked. In the first case the type is 0 and
    // 1872 is refused, so the public radio stays checked and the user and department fields stay
    // disabled; the second case is the reverse.
    Rules(std::string("rule prohibit\n  target UserAuthentication_RB ") + c.prohibited +
          "\n  value UserAuthentication_RB " + c.prohibited +
          "\n  if PaperSize = A4\n  expr 0 end\n"
          "  action prohibit-message 33\n");
    Dev()->nUserType = c.before;
    uint8_t typeAfter = 9;
    bool publicChecked = false, recordChecked = false, userField = false, department = false;
    Run(2171, AuthenticationDlgProc,
        {step::Click(c.click), step::Do([&](HWND d) {
           // Read after the refused click but before Cancel, because Cancel would restore the old
           // type anyway and hide a wrong one.
           typeAfter = Dev()->nUserType;
           publicChecked = IsDlgButtonChecked(d, 1871) == BST_CHECKED;
           recordChecked = IsDlgButtonChecked(d, 1872) == BST_CHECKED;
           userField = IsWindowEnabled(GetDlgItem(d, 1874));
           department = IsWindowEnabled(GetDlgItem(d, 1870));
         }),
         step::Click(IDCANCEL)});
    EXPECT_EQ(automation::MessageBoxes().size(), 1u) << "the prohibition is shown";
    EXPECT_EQ(typeAfter, c.before);
    EXPECT_EQ(publicChecked, c.before == 0);
    EXPECT_EQ(recordChecked, c.before == 1);
    EXPECT_EQ(userField, c.before == 1) << "the user fields follow the kept type";
    EXPECT_EQ(department, c.before == 1);
  }
}

TEST_F(AuthDialogsTest, OkStoresTheCredentialsEncrypted) {
  SelectOption("DevUserAuthentication", "DevUserAuthentic_Engin");
  SelectOption("DevAccountTrack", "DevAccountTrack_Ena");
  // Begins as a public user, for whom the name and password fields are disabled; the click on 1872
  // therefore comes before the typing.
  Dev()->nUserType = 0;
  EXPECT_EQ(Run(2171, AuthenticationDlgProc,
                {step::Click(1872), step::SetText(1874, u"alice"), step::SetText(2028, u"pw-1"),
                 step::SetText(1870, u"Sales"), step::SetText(2029, u"d-2"), step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(Dev()->nUserType, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Dev()->szUserName)), u"alice");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Dev()->szDepartmentName)), u"Sales");
  char clear[81] = {};
  // The result is the length of the clear text, 4 for pw-1.
  ASSERT_EQ(DecryptPasswordFromArea(printer_, Dev()->szUserPass, sizeof(Dev()->szUserPass), Dev()->nUserPassLen, clear,
                                    sizeof(clear)),
            4);
  EXPECT_STREQ(clear, "pw-1");
  // Built with the area's full size, so the search does not stop at a zero byte within the
  // encrypted data.
  const std::string stored(Dev()->szUserPass, sizeof(Dev()->szUserPass));
  EXPECT_EQ(stored.find("pw-1"), std::string::npos) << "stored only encrypted";
}

TEST_F(AuthDialogsTest, APromptStartsWithEmptyPasswordsAndAsksOutsideTheSheet) {
  SelectOption("DevUserAuthentication", "DevUserAuthentic_Engin");
  Dev()->nUserType = 1;
  // Three letters and the terminator make 4 units of 2 bytes, hence 8.
  std::memcpy(Dev()->szUserName, u"bob", 8);
  StorePassword(Dev()->szUserPass, sizeof(Dev()->szUserPass), &Dev()->nUserPassLen, "old-pw");
  // The prompt gets copies through its arguments, so what it stores lands in dev and leaves the
  // sheet's OEMDEV as it was.
  OEMDEV dev = *Dev();
  DevOption devOption = *DevOpt();
  HANDLE printer = printer_;
  AuthPopupArgs args{&dev, &devOption, &printer, nullptr, nullptr};
  std::u16string shown = u"?", caption;
  automation::ScriptNextDialog({step::Do([&](HWND d) {
                                  shown = TextOf(GetDlgItem(d, 2028));
                                  caption = TextOf(d);
                                }),
                                step::Click(IDOK)});
  // The prompt answers 1 for OK and 2 for Cancel, the values of IDOK and IDCANCEL.
  EXPECT_EQ(Popup_UserAuthenticDlg(&args), 1);
  EXPECT_EQ(shown, u"");
  EXPECT_NE(caption.find(u"Authentication / Department Setting"), std::u16string::npos);
  EXPECT_EQ(dev.nUserPassLen, 0) << "OK with the empty field stores an empty password";
  automation::ScriptNextDialog({step::Click(IDCANCEL)});
  EXPECT_EQ(Popup_UserAuthenticDlg(&args), 2);
}

// The edit definitions keep a typed password short; the store itself still refuses one that its area cannot
// hold under the active cipher, names the limit, and leaves the area as it was.
TEST_F(AuthDialogsTest, APasswordLongerThanItsAreaHoldsIsRefused) {
  // A bare parent and edit field stand in for the dialog, so the length limits of the edit
  // definitions do not come into play.
  HWND parent =
      CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, WSTR("EDIT"), WSTR(""), WS_CHILD | ES_PASSWORD, 0, 0, 80, 20, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(2028)), nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // The limit is asked for the same 81 bytes as the area below; the two sizes must change
  // together.
  const int limit = MaxUiPasswordLength(81);
  // Tests both sides of the limit: the longest password that fits, and one character more.
  for (int length : {limit, limit + 1}) {
    automation::ResetDialogAutomation();
    const std::u16string password(static_cast<size_t>(length), u'p');
    SendMessageW(edit, EM_LIMITTEXT, 200, 0);
    SetWindowTextW(edit, reinterpret_cast<LPCWSTR>(password.c_str()));
    char area[81];
    // The fill pattern and the length of -1 are values that show afterwards whether a refused
    // password touched anything.
    std::memset(area, 0x5A, sizeof(area));
    int16_t stored = -1;
    const bool ok = StorePasswordFromControl(parent, 2028, printer_, area, sizeof(area), &stored, 80);
    EXPECT_EQ(ok, length == limit) << length;
    if (ok) {
      EXPECT_GT(stored, 0);
      continue;
    }
    EXPECT_EQ(stored, -1) << "nothing stored";
    EXPECT_EQ(area[0], 0x5A);
    const auto boxes = automation::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string digits = std::to_string(limit);
    EXPECT_NE(boxes[0].text.find(std::u16string(digits.begin(), digits.end())), std::u16string::npos)
        << "the message names the limit";
  }
  // Destroying the parent takes the child edit field with it.
  DestroyWindow(parent);
}

TEST_F(AuthDialogsTest, TheServerDialogWithoutTheMiddleServerLeavesOnlyTheListAndKeepsANumberItLacks) {
  SelectOption("DevUserAuthentication", "DevUserAuthentic_GeneralSV");
  Desc()->AuthenticationServerSetting = 1;
  Desc()->TreeDomainName = Desc()->ExpenseCode = Desc()->ExpenseCodePassword = 1;
  // The rows are numbered 1 to 20, so 0 matches none of them and the list opens without a
  // selection.
  Dev()->nServerSetting = 0;
  std::vector<bool> enabled;
  LRESULT selected = 99, count = 0;
  EXPECT_EQ(Run(2178, AuthServerDlgProc,
                {step::Do([&](HWND d) {
                   for (int id : {2180, 2182, 2184, 2186}) enabled.push_back(IsWindowEnabled(GetDlgItem(d, id)));
                   selected = SendDlgItemMessageW(d, 2180, CB_GETCURSEL, 0, 0);
                   count = SendDlgItemMessageW(d, 2180, CB_GETCOUNT, 0, 0);
                 }),
                 step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(Dev()->nServerSetting, 0) << "OK keeps the number when nothing is chosen";

  // The middle server enables the three fields; the chosen server is stored.
  SelectOption("DevUserAuthentication", "DevUserAuthentic_InterSV");
  // The next script appends to the same vector, so the results of the first run have to go.
  enabled.clear();
  Run(2178, AuthServerDlgProc,
      {step::Do([&](HWND d) {
         for (int id : {2182, 2184, 2186}) enabled.push_back(IsWindowEnabled(GetDlgItem(d, id)));
         // Item 4 is the fifth row, so the number stored on OK is 5.
         automation::ChooseComboItem(GetDlgItem(d, 2180), 4);
       }),
       step::Click(IDOK)});
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(Dev()->nServerSetting, 5);
}

TEST_F(AuthDialogsTest, TheServerDialogOpenedFromTheAuthenticationDialogLeavesItsCancelIntact) {
  SelectOption("DevUserAuthentication", "DevUserAuthentic_GeneralSV");
  Desc()->AuthenticationServerSetting = 1;
  Dev()->nUserType = 1;
  Dev()->nServerSetting = 3;
  std::memcpy(Dev()->szUserName, u"before", 14);
  // This script is tied to template 2178, while Run scripts the dialog that opens first. The click
  // on 2174 opens the server dialog, whose OK picks item 0, server 1. The outer Cancel must still
  // bring back 3 and the old name.
  automation::ScriptDialog(
      2178, {step::Do([](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 2180), 0); }), step::Click(IDOK)});
  EXPECT_EQ(Run(2171, AuthenticationDlgProc, {step::SetText(1874, u"after"), step::Click(2174), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(Dev()->nServerSetting, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Dev()->szUserName)), u"before");
}

// ---- User Setting ----

TEST_F(AuthDialogsTest, SecurePrintRefusesAnEmptyPassword) {
  Dev()->nOutputMethod = 3;
  Dev()->nSecurePassLen = 0;
  bool stayed = false;
  // The first OK meets an empty password, and the step after it sees the dialog still running.
  // Without that refusal the dialog would end before the password is typed.
  EXPECT_EQ(Run(131, UserSettingDlgProc,
                {step::Click(IDOK), step::Do([&](HWND d) { stayed = platform::modal::IsModalDialogRunning(d); }),
                 step::SetText(2027, u"1234"), step::Click(IDOK)}),
            IDOK);
  EXPECT_TRUE(stayed);
  EXPECT_GT(Dev()->nSecurePassLen, 0);
}

TEST_F(AuthDialogsTest, OpenedForAPasswordOnlyThePasswordPartTakesInput) {
  // Must be set before opening, as it decides which parts take input.
  ui()->PageFlags = kUserSettingLockJobName;
  std::vector<bool> enabled;
  Run(131, UserSettingDlgProc,
      {step::Do([&](HWND d) {
         // The first three belong to the job name part; 2027 is the password field and 1418 its
         // hide box.
         for (int id : {1414, 1416, 1417, 2027, 1418}) enabled.push_back(IsWindowEnabled(GetDlgItem(d, id)));
       }),
       step::Click(IDCANCEL)});
  ui()->PageFlags = 0;
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(AuthDialogsTest, AStoredPasswordIsNeverShownInTheClear) {
  StorePassword(Dev()->szSecurePass, sizeof(Dev()->szSecurePass), &Dev()->nSecurePassLen, "5678");
  // The byte says not to hide, yet a password is stored: the two disagree on purpose, and the
  // stored password has to win.
  Dev()->bHidePassword = 0;
  // The starting values differ from the expected ones, so a step that never ran cannot pass for a
  // right answer.
  WCHAR maskInside = 0, maskAfterUncheck = 1;
  std::u16string fieldAfterUncheck = u"?";
  bool checked = false;
  Run(131, UserSettingDlgProc,
      {step::Do([&](HWND d) {
         checked = IsDlgButtonChecked(d, 1418) == BST_CHECKED;
         maskInside = static_cast<WCHAR>(SendDlgItemMessageW(d, 2027, EM_GETPASSWORDCHAR, 0, 0));
       }),
       step::Click(1418), step::Do([&](HWND d) {
         fieldAfterUncheck = TextOf(GetDlgItem(d, 2027));
         maskAfterUncheck = static_cast<WCHAR>(SendDlgItemMessageW(d, 2027, EM_GETPASSWORDCHAR, 0, 0));
       }),
       step::Click(IDCANCEL)});
  EXPECT_TRUE(checked) << "the box shows checked over a stored password";
  EXPECT_EQ(maskInside, u'*');
  EXPECT_EQ(fieldAfterUncheck, u"") << "showing the characters starts from an empty field";
  EXPECT_EQ(maskAfterUncheck, 0);
  EXPECT_EQ(Dev()->bHidePassword, 0) << "Cancel restores the byte";
  EXPECT_GT(Dev()->nSecurePassLen, 0) << "and the stored password";
}

TEST_F(AuthDialogsTest, DefaultCopiesTheDefaultsEncryptedPassword) {
  OEMDEV& def = DefaultOEMDEV();
  // DefaultOEMDEV returns a reference to shared data, so the change would otherwise reach later
  // tests.
  const OEMDEV saved = def;
  StorePassword(def.szSecurePass, sizeof(def.szSecurePass), &def.nSecurePassLen, "2468");
  def.bHidePassword = 1;
  std::u16string shown;
  Run(131, UserSettingDlgProc,
      {step::Click(1032), step::Do([&](HWND d) { shown = TextOf(GetDlgItem(d, 2027)); }), step::Click(IDOK)});
  // Taken before the defaults are restored, as the restore overwrites the length that the check
  // below compares with.
  const int16_t length = def.nSecurePassLen;
  def = saved;
  EXPECT_EQ(shown, u"2468");
  EXPECT_EQ(Dev()->nSecurePassLen, length);
  char clear[73] = {};
  DecryptPasswordFromArea(printer_, Dev()->szSecurePass, sizeof(Dev()->szSecurePass), Dev()->nSecurePassLen, clear,
                          sizeof(clear));
  EXPECT_STREQ(clear, "2468");
}

// ---- The Initialize page ----

TEST_F(AuthDialogsTest, TheInitializePageRefusesToLeaveWithABadAccountNumber) {
  Dev()->bAccountTracking = 1;
  HWND page = OpenPage(161, Prc_DocInitializeProc);
  struct Case {
    const char16_t* text;
    bool stays;
  } cases[] = {{u"0001", true}, {u"123", true}, {u"0002", false}, {u"9999", false}, {u"", false}};
  // The page stays open through the cases. A refused number keeps it from being left and shows one
  // message, but the typed text is in the OEMDEV all the same, so the stored number alone does not
  // prove that it was accepted.
  for (const Case& c : cases) {
    automation::ResetDialogAutomation();
    SetWindowTextW(Item(page, 1875), reinterpret_cast<LPCWSTR>(c.text));
    EXPECT_EQ(Leave(page) != 0, c.stays);
    EXPECT_EQ(automation::MessageBoxes().size(), c.stays ? 1u : 0u);
    EXPECT_EQ(std::string(Dev()->szAccountNumber),
              std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
  }
}

TEST_F(AuthDialogsTest, WithoutUserAuthenticationTheAttestationGoesButAccountTrackStays) {
  Desc()->UserAuthentication = 0;
  HWND page = OpenPage(161, Prc_DocInitializeProc);
  EXPECT_FALSE(IsWindowVisible(Item(page, 1866)));
  EXPECT_FALSE(IsWindowVisible(Item(page, 1867)));
  EXPECT_TRUE(IsWindowVisible(Item(page, 1229)));
  EXPECT_TRUE(IsWindowVisible(Item(page, 1875)));
}

TEST_F(AuthDialogsTest, CancelInASubDialogRestoresTheWholeCopy) {
  Dev()->bUserAuthentication = 1;
  Dev()->nUserType = 0;
  HWND page = OpenPage(161, Prc_DocInitializeProc);
  uint8_t typeInside = 9;
  automation::ScriptNextDialog({step::Click(1872), step::Do([&](HWND) { typeInside = Dev()->nUserType; }),
                                step::SetText(1874, u"bob"), step::Click(IDCANCEL)});
  // Button 1867 opens the sub-dialog, which takes the script queued just above; the order matters
  // because the dialog runs within this call.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1867, BN_CLICKED), 0);
  automation::Pump();
  EXPECT_EQ(typeInside, 1) << "the radio button changes the OEMDEV at once";
  EXPECT_EQ(Dev()->nUserType, 0);
  EXPECT_EQ(Dev()->szUserName[0], 0);
}

// The Attestation and Department dialogs edit a name and password pair alike: opened they show the stored pair,
// OK stores what was typed (the password encrypted), Default takes the default OEMDEV's pair. The passwords are
// digits, which both fields take.
TEST_F(AuthDialogsTest, TheInitializeCredentialDialogsShowStoreAndDefaultTheirPair) {
  // Points into an OEMDEV rather than copying from it, so a pair taken before a dialog runs shows
  // what the dialog stored. It must not outlive that OEMDEV.
  struct Pair {
    WCHAR* name;
    size_t nameUnits;
    char* area;
    size_t areaSize;
    int16_t* length;
  };
  struct Case {
    const char* what;
    int templateId;
    DLGPROC proc;
    int nameId, passwordId;
    // A plain function pointer, which the lambdas in the table can convert to because they capture
    // nothing.
    Pair (*of)(OEMDEV&);
  } cases[] = {
      {"attestation", 158, AttestationDlgProc, 1874, 2028,
       [](OEMDEV& d) {
         return Pair{d.szUserName, 81, d.szUserPass, sizeof(d.szUserPass), &d.nUserPassLen};
       }},
      {"department", 160, DepartmentDlgProc, 1870, 2029,
       [](OEMDEV& d) {
         return Pair{d.szDepartmentName, 13, d.szDepartmentPass, sizeof(d.szDepartmentPass), &d.nDepartmentPassLen};
       }},
  };
  const auto setName = [](const Pair& p, const char16_t* text) {
    // Clears the whole field first, which removes the rest of a longer earlier name and supplies
    // the terminator that the copy leaves out.
    std::memset(p.name, 0, p.nameUnits * sizeof(WCHAR));
    std::memcpy(p.name, text, std::char_traits<char16_t>::length(text) * sizeof(WCHAR));
  };
  const auto nameOf = [](const Pair& p) { return std::u16string(reinterpret_cast<const char16_t*>(p.name)); };
  // Reads the length through the pointer at the time of the call, so it matches whatever was
  // stored last.
  const auto clearOf = [&](const Pair& p) {
    char clear[81] = {};
    DecryptPasswordFromArea(printer_, p.area, p.areaSize, *p.length, clear, sizeof(clear));
    return std::string(clear);
  };
  OEMDEV& def = DefaultOEMDEV();
  const OEMDEV savedDefault = def;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pair dev = c.of(*Dev()), dflt = c.of(def);
    Dev()->nUserType = 1;
    // The sheet's pair and the default pair differ in name and password, so the values shown tell
    // which one the dialog read.
    setName(dev, u"Old");
    StorePassword(dev.area, dev.areaSize, dev.length, "4711");
    setName(dflt, u"Dflt");
    StorePassword(dflt.area, dflt.areaSize, dflt.length, "9876");

    std::u16string shownName, shownPassword;
    EXPECT_EQ(Run(c.templateId, c.proc,
                  {step::Do([&](HWND d) {
                     shownName = TextOf(GetDlgItem(d, c.nameId));
                     shownPassword = TextOf(GetDlgItem(d, c.passwordId));
                   }),
                   step::SetText(c.nameId, u"New"), step::SetText(c.passwordId, u"5812"), step::Click(IDOK)}),
              IDOK);
    EXPECT_EQ(shownName, u"Old");
    EXPECT_EQ(shownPassword, u"4711");
    EXPECT_EQ(nameOf(dev), u"New");
    EXPECT_EQ(clearOf(dev), "5812");
    EXPECT_EQ(std::string(dev.area, dev.areaSize).find("5812"), std::string::npos) << "stored only encrypted";

    // The sheet now holds New and 5812 from the first run, so Dflt and 9876 can come only from the
    // Default button.
    EXPECT_EQ(Run(c.templateId, c.proc,
                  {step::Click(1032), step::Do([&](HWND d) {
                     shownName = TextOf(GetDlgItem(d, c.nameId));
                     shownPassword = TextOf(GetDlgItem(d, c.passwordId));
                   }),
                   step::Click(IDOK)}),
              IDOK);
    EXPECT_EQ(shownName, u"Dflt");
    EXPECT_EQ(shownPassword, u"9876");
    EXPECT_EQ(nameOf(dev), u"Dflt");
    EXPECT_EQ(clearOf(dev), "9876");
  }
  // Puts back the shared defaults that both cases overwrote.
  def = savedDefault;
}

TEST_F(AuthDialogsTest, TheEmailAddressIsCheckedOnOk) {
  Dev()->bEmailNotify = 1;
  struct Case {
    const char16_t* text;
    bool ok;
  } cases[] = {{u"a@b", true}, {u"@ab", false}, {u"a@@b", false}, {u"", false}};
  for (const Case& c : cases) {
    // Clears the message count, and also the Cancel step left over when OK has already closed the
    // dialog.
    automation::ResetDialogAutomation();
    // The closing Cancel is for refused addresses: the dialog is still open after OK, and without
    // that step it would not end. The result then tells the two outcomes apart.
    const INT_PTR r =
        Run(159, EmailSettingDlgProc, {step::SetText(1880, c.text), step::Click(IDOK), step::Click(IDCANCEL)});
    EXPECT_EQ(r == IDOK, c.ok);
    EXPECT_EQ(automation::MessageBoxes().size(), c.ok ? 0u : 1u);
  }
  Dev()->bEmailNotify = 0;
  EXPECT_EQ(Run(159, EmailSettingDlgProc, {step::SetText(1880, u""), step::Click(IDOK)}), IDOK)
      << "an empty address is refused only with notification on";
}

}  // namespace
