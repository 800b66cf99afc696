// The middle-server login dialog as the print start asks it (Popup_MiddleServerAuthenticDlg): the questions of
// the stored ControlInfo, the answers of InterimUITmp, and what OK, CANCEL, Verify and "Public user" do.
#include "middle_server_dialog.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/modal_hooks.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "dialog_utils.h"
#include "interim_answers.h"
#include "key_material.h"
#include "middle_server_cache.h"
#include "nvx_client.h"
#include "printer_fixture.h"
#include "printer_records.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

namespace step = automation::step;

// Clears the whole field before copying, so the text is always terminated and no bytes of an
// earlier value remain behind it. Text longer than size - 1 is cut; size must be at least 1,
// because size - 1 would wrap on 0.
void Put(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The text of a combo box's selected entry ("" without one).
std::u16string Selected(HWND combo) {
  // CB_GETCURSEL answers CB_ERR, which is negative, when nothing is selected, so the result has to
  // be tested as a signed value before it is used as an index.
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return u"";
  // CB_GETLBTEXT takes no buffer length, so every entry read here must fit into 320 characters
  // with its terminator.
  WCHAR text[320] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
  return reinterpret_cast<const char16_t*>(text);
}

// Each test fills setting_ through Question, saves it with Store, queues the user's steps with
// ScriptNextDialog and then calls Popup. The script has to be queued first, because Popup returns
// only once the dialog is closed. Afterwards the test looks at the return value, at dev_, at the
// answers in Tmp and at the recorded message boxes.
class MiddleServerDialog : public tn47test::OfficePrinterTest {
 protected:
  static void SetUpTestSuite() { devtest::UiLibraryOnce::Attach(); }
  static void TearDownTestSuite() { devtest::UiLibraryOnce::Detach(); }
  // A failed key load ends SetUp at the assertion and the test body is not run, but TearDown still
  // is. setting_ is then still null, so TearDown must not use it.
  void SetUp() override {
    OfficePrinterTest::SetUp();
    const std::u16string keys = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
    ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(keys.c_str())));
    setting_ = std::make_unique<MiddleServerSetting>();
    std::memset(setting_.get(), 0, sizeof(MiddleServerSetting));
    Put(setting_->identifier, sizeof(setting_->identifier), "form-1");
    std::memset(&dev_, 0, sizeof(dev_));
    // Starts as 1 so that both changes can be seen: OK as a public user leaves 0, while Cancel has
    // to bring back the 1.
    dev_.nUserType = 1;
    devOption_ = DefaultDevOption();
    // The tests count the message boxes of their own dialog, so nothing may be left over from the
    // test before.
    automation::ResetDialogAutomation();
  }
  void TearDown() override {
    automation::ResetDialogAutomation();
    ResetKeyMaterial();
    OfficePrinterTest::TearDown();
  }
  // Appends at the current count, so the order of the calls is the order of the answers: the first
  // call belongs to answers[0]. State 1 makes the question optional and 3 required. The returned
  // reference lets the caller set the fields of its type; the index is not checked against the
  // size of items.
  MiddleServerItem& Question(uint8_t type, const std::string& key, uint8_t state) {
    MiddleServerItem& item = setting_->items[setting_->count++];
    item.type = type;
    Put(item.key, sizeof(item.key), key);
    Put(item.caption, sizeof(item.caption), "Q " + key);
    item.inputState = state;
    return item;
  }
  // The questions stored as the cache keeps them, with their default answers as the next login's.
  void Store() {
    // The questions and the renewal flag carry the same revision, 7, which the first test finds
    // again in the stored answers.
    WriteControlInfo(printer_, 7, setting_.get());
    WriteRenewalFlag(printer_, 7);
    // A failed assertion leaves only this helper, not the test that called it; the test is marked
    // as failed and goes on.
    ASSERT_TRUE(StoreDefaultInterimAnswers(printer_, setting_.get()));
  }
  // The arguments point at the fixture's dev_ and devOption_, so a test sees what the dialog
  // changes there, even from a step while it is open. The results met here are 1 for OK, 2 for
  // Cancel or no dialog, and 5 when memory runs out.
  int Popup() {
    HANDLE printer = printer_;
    AuthPopupArgs args{&dev_, &devOption_, &printer, &com_, nullptr};
    return Popup_MiddleServerAuthenticDlg(&args);
  }
  InterimUI Tmp() {
    InterimUI record{};
    // EXPECT is used because an ASSERT cannot return from a function with a result.
    EXPECT_TRUE(ReadInterimUITmp(printer_, reinterpret_cast<BYTE*>(&record)));
    return record;
  }
  // Both offsets count from the start of a.value. A number's text, for example, has an area of 17
  // bytes at 0 and its length at 18, the next even position; a list's has 33 bytes and its length
  // at 34.
  std::string Clear(const InterimAnswer& a, size_t offset, uint32_t area, size_t lengthAt) {
    char clear[512] = {};
    DecryptInterimField(printer_, a.value, offset, area, lengthAt, clear, sizeof(clear));
    return clear;
  }
  // Copies the record without emptying it, so calling it repeatedly gives the same boxes and the
  // count grows over all dialogs of one test.
  std::vector<std::u16string> Warnings() {
    std::vector<std::u16string> out;
    for (const auto& box : automation::MessageBoxes()) out.push_back(box.text);
    return out;
  }

  std::unique_ptr<MiddleServerSetting> setting_;
  OEMDEV dev_;
  DevOption devOption_;
  NVXCom com_{};
};

TEST_F(MiddleServerDialog, ARequiredTextWithoutAFieldNeedsPublicUser) {
  MiddleServerItem& text = Question(1, "name", 3);
  text.textFlags[0] = 3;  // neither plain nor masked: no input field
  Store();
  // Starts as false, so the test also fails if the step that sets it never runs.
  bool stayed = false;
  // The first OK is refused because the required question has no answer. After Public user is
  // ticked the same OK closes the dialog, which gives the result 1.
  automation::ScriptNextDialog({step::Click(IDOK), step::Do([&](HWND d) {
                                  stayed = platform::modal::IsModalDialogRunning(d);
                                  EXPECT_EQ(GetDlgItem(d, kMsFirstText), nullptr);
                                }),
                                step::Click(kMsPublicUser), step::Click(IDOK)});
  EXPECT_EQ(Popup(), 1);
  EXPECT_TRUE(stayed) << "OK with the unanswerable question keeps the dialog";
  // Must be fatal, because the next line reads the first entry.
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_NE(Warnings()[0].find(u"\n[Q name]"), std::u16string::npos) << "the warning names the question";
  EXPECT_EQ(dev_.nUserType, 0);
  const InterimUI tmp = Tmp();
  // A question without a field still takes its place in the stored answers.
  EXPECT_EQ(tmp.count, 1);
  EXPECT_EQ(tmp.renewal, 7u);
  EXPECT_STREQ(tmp.identifier, "form-1");
}

TEST_F(MiddleServerDialog, AnEmptyOptionalNumberBlocksOkAndVerifyButAnEmptyOptionalDateDoesNot) {
  Question(2, "count", 1).numberInputMode = 1;
  MiddleServerItem& date = Question(4, "when", 1);
  date.dateFormat = 2;
  date.dateNoDefault = 1;
  Store();
  // Verify is offered: the device's answers are cached and it authenticates through the middle server.
  com_.configCached = com_.capabilityCached = 1;
  devtest::Select(&devOption_, "DevUserAuthentication", "DevUserAuthentic_InterSV");
  bool openAfterVerify = false, openAfterOk = false, verifyEnabled = false;
  // The same empty number is tried on both buttons: Verify adds the first warning, OK the second.
  // With "12" entered the last OK adds none and closes the dialog.
  automation::ScriptNextDialog(
      {step::SetText(kMsFirstNumber, u""),
       step::Do([&](HWND d) { verifyEnabled = IsWindowEnabled(GetDlgItem(d, kMsVerify)); }), step::Click(kMsVerify),
       step::Do([&](HWND d) { openAfterVerify = platform::modal::IsModalDialogRunning(d); }), step::Click(IDOK),
       step::Do([&](HWND d) { openAfterOk = platform::modal::IsModalDialogRunning(d); }),
       step::SetText(kMsFirstNumber, u"12"), step::Click(IDOK)});
  EXPECT_EQ(Popup(), 1);
  EXPECT_TRUE(verifyEnabled);
  EXPECT_TRUE(openAfterVerify);
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(Warnings().size(), 2u) << "one warning each, and Verify asked no device";
  const InterimUI tmp = Tmp();
  // Only the last text typed is stored; the two refused attempts leave no trace in the answer.
  EXPECT_EQ(Clear(tmp.answers[0], 0, 17, 18), "12");
  EXPECT_EQ(Clear(tmp.answers[1], kInterimDateSlots[0], 17, kInterimDateLengths[0]), "") << "the date stays empty";
  EXPECT_EQ(tmp.answers[1].value[0], 2) << "its format is kept";
}

TEST_F(MiddleServerDialog, PublicUserSkipsTheChecksAndStillStoresTheAnswers) {
  Question(2, "count", 3).numberInputMode = 1;
  Store();
  bool disabled = false;
  // "x1" is no number and would be refused for an ordinary user. It is typed before Public user is
  // clicked, because that click disables the field.
  automation::ScriptNextDialog({step::SetText(kMsFirstNumber, u"x1"), step::Click(kMsPublicUser),
                                step::Do([&](HWND d) { disabled = !IsWindowEnabled(GetDlgItem(d, kMsFirstNumber)); }),
                                step::Click(IDOK)});
  EXPECT_EQ(Popup(), 1);
  EXPECT_TRUE(disabled) << "a public user sees the questions but cannot edit them";
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(Clear(Tmp().answers[0], 0, 17, 18), "x1");
  EXPECT_EQ(dev_.nUserType, 0);
}

TEST_F(MiddleServerDialog, AListWhoseDefaultIsNoChoiceStartsBlankAndTheHalfHourWestRoundTrips) {
  MiddleServerItem& list = Question(6, "dept", 1);
  // "gone" is the name of neither choice, "a" or "b", which is what makes the list start with its
  // blank entry.
  Put(list.listDefault, sizeof(list.listDefault), "gone");
  list.listChoices.count = 2;
  Put(list.listChoices.entries[0].name, 32, "a");
  Put(list.listChoices.entries[0].text, 136, "Alpha");
  Put(list.listChoices.entries[1].name, 32, "b");
  Put(list.listChoices.entries[1].text, 136, "Beta");
  MiddleServerItem& date = Question(4, "when", 1);
  date.dateFormat = 4;
  // Starts at +9 hours, so the -00:30 found later can only come from the choice made in the
  // dialog.
  Put(date.dateZoneHours, 8, "9");
  Store();
  std::u16string firstShown, zoneShown;
  automation::ScriptNextDialog({step::Do([&](HWND d) {
                                  HWND combo = GetDlgItem(d, kMsFirstList);
                                  firstShown = Selected(combo);
                                  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 0) << "the blank entry";
                                  // A date question has six fields in a row; number 5 is its time
                                  // zone list.
                                  automation::ChooseComboText(GetDlgItem(d, kMsFirstDate + 5), u"-00:30");
                                }),
                                step::Click(IDOK)});
  EXPECT_EQ(Popup(), 1);
  EXPECT_EQ(firstShown, u"(none)") << "the blank entry is selected";
  const InterimUI tmp = Tmp();
  EXPECT_EQ(Clear(tmp.answers[0], 0, 33, 34), "") << "the blank entry counts as no choice";
  // Zero hours have no sign of their own, so the stored text is "-0" and the minutes stay a plain
  // "30". Without the minus the zone would read as +00:30.
  EXPECT_EQ(Clear(tmp.answers[1], kInterimDateSlots[5], 17, kInterimDateLengths[5]), "-0");
  EXPECT_EQ(Clear(tmp.answers[1], kInterimDateSlots[6], 17, kInterimDateLengths[6]), "30");
  // Nothing is stored in between, so the second dialog starts from the answers the first OK saved.
  automation::ScriptNextDialog(
      {step::Do([&](HWND d) { zoneShown = Selected(GetDlgItem(d, kMsFirstDate + 5)); }), step::Click(IDCANCEL)});
  EXPECT_EQ(Popup(), 2);
  EXPECT_EQ(zoneShown, u"-00:30") << "the stored -0 and 30 select the half hour west of UTC again";
}

TEST_F(MiddleServerDialog, MoreThanTenQuestionsShowNoDialog) {
  // Eleven is one more than the ten questions that are kept. The result is the same 2 as after
  // Cancel, so only the unused script shows that no dialog was opened.
  for (int i = 0; i < 11; ++i) Question(3, "q" + std::to_string(i), 1);
  Store();
  automation::ScriptNextDialog({step::Click(IDOK)});
  EXPECT_EQ(Popup(), 2);
  EXPECT_TRUE(automation::DropNextDialogScript()) << "no dialog opened";
}

TEST_F(MiddleServerDialog, WithoutStoredQuestionsThePublicUserIsForcedAndCancelPutsTheTypeBack) {
  // 9 is neither of the two expected types, so a step that did not run cannot pass for a 0.
  uint8_t typeInside = 9;
  bool publicLocked = false;
  automation::ScriptNextDialog({step::Do([&](HWND d) {
                                  // Read while the dialog is open: the type is already 0 before
                                  // any button is pressed, so Cancel has something to undo.
                                  typeInside = dev_.nUserType;
                                  publicLocked = !IsWindowEnabled(GetDlgItem(d, kMsPublicUser)) &&
                                                 IsDlgButtonChecked(d, kMsPublicUser) == BST_CHECKED;
                                }),
                                step::Click(IDCANCEL)});
  EXPECT_EQ(Popup(), 2);
  EXPECT_EQ(typeInside, 0);
  EXPECT_TRUE(publicLocked);
  EXPECT_EQ(dev_.nUserType, 1) << "Cancel brings the recorded user back";
  ASSERT_EQ(automation::MessageBoxes().size(), 1u);
  WCHAR expected[320] = {};
  // The expected text is looked up by its number, so the comparison does not depend on the
  // wording.
  GetMessageText(439, expected, 320);
  EXPECT_EQ(automation::MessageBoxes()[0].text, std::u16string(reinterpret_cast<const char16_t*>(expected)));
}

TEST_F(MiddleServerDialog, NoRoomForThePopupStateGivesFive) {
  Question(3, "ok", 1);
  Store();
  // Set after Store, so that the allocation that fails belongs to Popup and not to saving the
  // questions.
  platform::FailNthAllocation(1);
  const int result = Popup();
  // Lifted before the check, so that the test framework and TearDown allocate normally whatever
  // the result is.
  platform::ResetAllocationFailures();
  EXPECT_EQ(result, 5);
}

}  // namespace
