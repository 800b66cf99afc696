// Forced changes, refusals and their messages on headless pages, the user's answers scripted.
#include <automation/automation.h>
#include <gtest/gtest.h>

#include <cstring>

#include "rule_engine_fixture.h"

using namespace enginetest;

namespace {

constexpr int kMessageUnits = kConstraintMessageUnits;

std::u16string Text(HWND page, int id) {
  WCHAR buf[64] = {};
  GetDlgItemTextW(page, id, buf, 64);
  return buf;
}

class ForcedChangesTest : public EngineTest {
 protected:
  // Collects the forced changes of a control change on the page.
  int Collect(HWND page, UINT control, WCHAR (&message)[kMessageUnits], int display = 1) {
    std::memset(message, 0, sizeof(message));
    forced_.assign(static_cast<size_t>(IndexedRuleCount()), 0);
    return CollectForcedChanges(page, control, 0, forced_.data(), message, kMessageUnits, display, control != 0);
  }
  // Fills a combo or list box with the rows of a list as item data.
  static void Fill(HWND control, const void* list, bool combo) {
    for (int32_t i = 0;; ++i) {
      const OptionItemHead* r = GetOptionRowAt(list, i);
      if (!r) break;
      std::u16string name = uilibtest::Wide(r->szKeyword);
      LRESULT at =
          SendMessageW(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      SendMessageW(control, combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at),
                   reinterpret_cast<LPARAM>(r));
    }
  }
  std::vector<int32_t> forced_;
};

const char* kFinishingRules =
    "rule change\n  target OutputTray\n  value OutputTray OutTray_Finisher\n  if Staple = On\n  expr 0 end\n"
    "  action change-message 20\n"
    "rule change\n  target OutputTray\n  value OutputTray OutTray_Finisher\n  if Staple = On\n  if HolePunch = Off\n"
    "  expr 0 1 and end\n  action change-message 20\n"
    "rule change\n  target DoubleSides\n  value DoubleSides Simplex\n  if Staple = On\n  expr 0 end\n"
    "  action change-message 21\n";

TEST_F(ForcedChangesTest, ChangeMessagesQuestionAndAnswers) {
  Rules(kFinishingRules);
  HWND page = Page({{u"BUTTON", 1026, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 50, 10, u"Staple"}}, 109);
  Set("Staple", 1);
  Set("HolePunch", 0);
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Center"));
  Set("DoubleSides", OptionValue("DoubleSides", "Duplex"));
  WCHAR message[kMessageUnits];
  ASSERT_EQ(Collect(page, 1026, message), 1);
  // Slot 20 once although two rules carry it; the heading (slot 1) leads the first line only.
  const std::u16string expected =
      Pool(kChgMessageStr, 1) + Pool(kChgMessageStr, 20) + u"\r\n" + Pool(kChgMessageStr, 21);
  EXPECT_EQ(uilibtest::Wide(message), expected);
  EXPECT_EQ(R("OutputTray").nForcedValue, OptionValue("OutputTray", "OutTray_Finisher"));
  EXPECT_EQ(R("DoubleSides").nForcedValue, OptionValue("DoubleSides", "Simplex"));
  EXPECT_EQ(forced_, (std::vector<int32_t>{1, 1, 1}));

  // No: 0; Yes: 1. Caption ChgMessageStr 0, a question with Yes and No.
  automation::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(AskForcedChanges(page, message), 0);
  automation::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(AskForcedChanges(page, message), 1);
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, Pool(kChgMessageStr, 0));
  EXPECT_EQ(boxes[0].text, expected);
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));

  // Without DisplayConstMsg the values are still forced, but nothing is collected.
  R("OutputTray").nForcedValue = -1;
  EXPECT_EQ(Collect(page, 1026, message, 0), 0);
  EXPECT_EQ(message[0], 0);
  EXPECT_EQ(R("OutputTray").nForcedValue, OptionValue("OutputTray", "OutTray_Finisher"));
}

TEST_F(ForcedChangesTest, AValueAlreadySetAsksNothing) {
  Rules(kFinishingRules);
  HWND page = Page({}, 109);
  Set("Staple", 1);
  Set("HolePunch", 1);
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Finisher"));
  Set("DoubleSides", OptionValue("DoubleSides", "Simplex"));
  R("OutputTray").nForcedValue = 5;  // left from an earlier check
  WCHAR message[kMessageUnits];
  EXPECT_EQ(Collect(page, 1026, message), 0);
  EXPECT_EQ(message[0], 0);
  EXPECT_EQ(R("OutputTray").nForcedValue, -1);
  EXPECT_EQ(forced_, (std::vector<int32_t>{0, 0, 0}));
  // A change of a control whose feature no rule tests forces nothing either.
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Center"));
  EXPECT_EQ(Collect(Page({}, 100), 1011, message), 0);
  EXPECT_EQ(forced_, (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(ForcedChangesTest, AfterAChangeOnlyRulesOnTheChangedFeatureForce) {
  // A change check evaluates the change rules with a condition on the changed feature, its keyword in any
  // letter case and at any place among the conditions; the page's initialisation evaluates every rule.
  Rules(
      "rule change\n  target OutputTray\n  value OutputTray OutTray_Finisher\n  if STAPLE = On\n  expr 0 end\n"
      "rule change\n  target DoubleSides\n  value DoubleSides Simplex\n  if HolePunch = Off\n  if staple = On\n"
      "  expr 0 1 and end\n"
      "rule change\n  target Collate\n  value Collate Collate_Off\n  if HolePunch = Off\n  expr 0 end\n");
  HWND page = Page({{u"BUTTON", 1026, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 50, 10, u"Staple"}}, 109);
  Set("Staple", 1);
  Set("HolePunch", 0);
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Center"));
  Set("DoubleSides", OptionValue("DoubleSides", "Duplex"));
  Set("Collate", OptionValue("Collate", "Collate_On"));
  WCHAR message[kMessageUnits];
  Collect(page, 1026, message);
  EXPECT_EQ(forced_, (std::vector<int32_t>{1, 1, 0}));
  Collect(page, 0, message);
  EXPECT_EQ(forced_, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(ForcedChangesTest, ForcedValuesReachTheControls) {
  HWND page = Page({{u"COMBOBOX", 1179, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 80, 60, u""},
                    {u"LISTBOX", 1028, WS_VISIBLE, 0, 20, 80, 40, u""},
                    {u"BUTTON", 1020, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 60, 50, 10, u"Portrait"},
                    {u"BUTTON", 1023, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 70, 50, 10, u"Landscape"},
                    {u"EDIT", 1011, WS_VISIBLE, 0, 80, 50, 10, u"1"},
                    {u"EDIT", 1555, WS_VISIBLE, 0, 90, 50, 10, u"210"},
                    {u"BUTTON", 1289, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 100, 50, 10, u"Rotate"}},
                   100);
  HWND tray = GetDlgItem(page, 1179);
  Fill(tray, R("OutputTray").pOptionList, true);
  SendMessageW(tray, CB_SETCURSEL, 0, 0);
  const int32_t finisher = OptionValue("OutputTray", "OutTray_Finisher");

  struct Case {
    const char* feature;
    const char* option;  // the radio row
    int32_t value;
    std::function<void()> check;
  } cases[] = {
      {"OutputTray", nullptr, finisher,
       [&] {
         LRESULT sel = SendMessageW(tray, CB_GETCURSEL, 0, 0);
         EXPECT_EQ(reinterpret_cast<const OptionItemHead*>(SendMessageW(tray, CB_GETITEMDATA, sel, 0))->nValue,
                   finisher);
       }},
      // A value the combo does not list: the field changes, the selection stays.
      {"OutputTray", nullptr, 777,
       [&] {
         EXPECT_EQ(reinterpret_cast<const OptionItemHead*>(
                       SendMessageW(tray, CB_GETITEMDATA, SendMessageW(tray, CB_GETCURSEL, 0, 0), 0))
                       ->nValue,
                   finisher);
       }},
      {"Orientation", "Portrait", 2,
       [&] {
         EXPECT_EQ(IsDlgButtonChecked(page, 1023), BST_CHECKED);  // the other row's button
         EXPECT_EQ(IsDlgButtonChecked(page, 1020), BST_UNCHECKED);
       }},
      {"Orientation", "Landscape", 1,
       [&] {
         EXPECT_EQ(IsDlgButtonChecked(page, 1020), BST_CHECKED);
         EXPECT_EQ(IsDlgButtonChecked(page, 1023), BST_UNCHECKED);
       }},
      {"Copies", nullptr, 12,
       [&] {
         EXPECT_EQ(Text(page, 1011), u"12");
         EXPECT_TRUE(ui()->PageFlags & 0x80);
       }},
      {"Rotate180", nullptr, 1, [&] { EXPECT_EQ(IsDlgButtonChecked(page, 1289), BST_CHECKED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    ui()->PageFlags = 0;
    const int row = Row(c.feature, c.option);
    FeatureTable[row].nForcedValue = c.value;
    int32_t flag = 1;
    EXPECT_EQ(ApplyForcedValue(page, row, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(FeatureTable[row].nForcedValue, -1);
    EXPECT_EQ(ReadFeatureValue(FeatureTable[row].pValue, &FeatureTable[row]), c.value);
    c.check();
  }

  // A list box: the item whose option has the value.
  OptionItem colours[3] = {};
  for (int i = 0; i < 2; ++i) {
    colours[i].nSize = sizeof(OptionItem);
    std::strcpy(colours[i].szKeyword, i ? "Vivid" : "Normal");
    colours[i].nValue = 10 + i;
  }
  Fill(GetDlgItem(page, 1028), colours, false);
  FeatureRow& setting = R("ColorSetting");
  setting.nForcedValue = 11;
  int32_t flag = 1;
  EXPECT_EQ(ApplyForcedValue(page, Row("ColorSetting"), &flag), 1);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, 1028), LB_GETCURSEL, 0, 0), 1);

  // A numeric paper width: flagged, but its text is left to its dialog.
  FeatureRow& width = R("Paper_Width");
  ui()->PageFlags = 0;
  width.nForcedValue = 2970;
  EXPECT_EQ(ApplyForcedValue(page, Row("Paper_Width"), &flag), 1);
  EXPECT_EQ(Text(page, 1555), u"210");
  EXPECT_TRUE(ui()->PageFlags & 0x80);

  // A kind it does not show (a push button) clears the forced value and answers 0.
  FeatureRow& button = R("UserSetting");
  HWND withButton = Page({{u"BUTTON", 1285, WS_VISIBLE, 0, 0, 50, 10, u"User"}}, 100);
  button.nForcedValue = 1;
  flag = 1;
  EXPECT_EQ(ApplyForcedValue(withButton, Row("UserSetting"), &flag), 0);
  EXPECT_EQ(button.nForcedValue, -1);
  EXPECT_EQ(flag, 0);
}

TEST_F(ForcedChangesTest, RefusalWarnsWithTheProhibitionMessage) {
  Rules(
      "rule prohibit\n  target DoubleSides\n  value DoubleSides Duplex\n  if MediaType = OHP\n  expr 0 end\n"
      "  action prohibit-message 30\n"
      "rule prohibit\n  target DoubleSides\n  value DoubleSides Duplex\n  if MediaType = OHP\n"
      "  if Copies > 0\n  expr 0 1 or end\n  action prohibit-message 30\n  action prohibit-message 2\n"
      "rule prohibit\n  target DoubleSides\n  value DoubleSides Simplex\n  if MediaType = OHP\n  expr 0 end\n"
      "  action prohibit-message 71\n"
      "rule prohibit\n  target DoubleSides\n  if MediaType = OHP\n  expr 0 end\n  action prohibit-message 146\n");
  HWND page = Page({}, 101);
  Set("MediaType", OptionValue("MediaType", "OHP"));
  const int32_t duplex = OptionValue("DoubleSides", "Duplex");
  Set("DoubleSides", duplex);
  WCHAR message[kMessageUnits] = {};
  ASSERT_EQ(CheckProhibitionRules(page, 1286, 0, message, kMessageUnits), 1);
  // Rules whose forbidden value is not the current one, and a rule without an option, add nothing.
  const std::u16string expected =
      Pool(kCstMessageStr, 1) + Pool(kCstMessageStr, 30) + u"\r\n" + Pool(kCstMessageStr, 2);
  EXPECT_EQ(uilibtest::Wide(message), expected);

  const int row = Row("DoubleSides");
  const int32_t index = OptionIndex("DoubleSides", "Duplex");
  auto* option = const_cast<OptionItemHead*>(GetOptionRowAt(FeatureTable[row].pOptionList, index));
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(WarnProhibitedChoice(page, 1286, row, index, message), 0);  // not marked: nothing refused
  option->nDisabledMark = 1;
  EXPECT_EQ(WarnProhibitedChoice(page, 1286, row, index, message), kConstraintRefused);
  EXPECT_EQ(WarnProhibitedChoice(Page({}, 100), 1011, row, index, message), 0);  // another changed row
  EXPECT_EQ(WarnProhibitedChoice(Page({}, 999), 1286, row, index, message), 0xFFFF);
  option->nDisabledMark = 0;
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kCstMessageStr, 0));
  EXPECT_EQ(boxes[0].text, expected);
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING));

  // The Per Page Setting dialog's page list is never tested; no rule holds: 0.
  EXPECT_EQ(CheckProhibitionRules(page, 1539, 0, message, kMessageUnits), 0);
  Set("MediaType", OptionValue("MediaType", "Plain"));
  std::memset(message, 0, sizeof(message));
  EXPECT_EQ(CheckProhibitionRules(page, 1286, 0, message, kMessageUnits), 1);  // rule 2 holds through Copies
  EXPECT_EQ(uilibtest::Wide(message),
            Pool(kCstMessageStr, 1) + Pool(kCstMessageStr, 30) + u"\r\n" + Pool(kCstMessageStr, 2));
}

TEST_F(ForcedChangesTest, UserPaperWordsInRefusalsAndPairs) {
  Rules(
      "rule prohibit\n  target PaperSize\n  value PaperSize UserPaper\n  if Copies > 0\n  expr 0 end\n"
      "  action prohibit-message 71\n");
  HWND page = Page({}, 100);
  Set("Copies", 1);
  WCHAR message[kMessageUnits] = {};
  // A user paper of another class: the rule holds, but forbids nothing to name (no message).
  dev_.nPaperSize = 256;
  dev_.sizInUserDefPaperMM.cx = 2000;
  dev_.sizInUserDefPaperMM.cy = 6000;
  EXPECT_EQ(CheckProhibitionRules(page, 1000, 0, message, kMessageUnits), 1);
  EXPECT_EQ(message[0], 0);
  dev_.sizInUserDefPaperMM.cy = 2800;
  EXPECT_EQ(CheckProhibitionRules(page, 1000, 0, message, kMessageUnits), 1);
  EXPECT_EQ(uilibtest::Wide(message), Pool(kCstMessageStr, 1) + Pool(kCstMessageStr, 71));

  const int paper = Row("PaperSize");
  struct Case {
    int row;
    int32_t a, b;
    int pair;
  } cases[] = {
      {paper, 256, 0x1003, 1},
      {paper, 512, 522, 1},
      {paper, 256, 9, 0},
      {paper, 0x1001, 0xFFFC, 0},
      {paper, 0xFFFF, 256, 0},
      {paper, 523, 256, 0},
      {Row("OutPaperSize"), 256, 256, 1},
      {Row("Copies"), 256, 256, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUserPaperPair(c.row, c.a, c.b), c.pair) << c.a << " " << c.b;
}

TEST_F(ForcedChangesTest, PaperSettingDialogReadsTheSavedMediaType) {
  Rules(
      "rule change\n  target Rotate180\n  value Rotate180 On\n  if MediaType = Envelope\n  expr 0 end\n"
      "rule change\n  target Rotate180\n  value Rotate180 On\n  if InTray = InTray2\n  expr 0 end\n");
  const std::vector<ControlSpec> dialog = {{u"SysListView32", 1848, WS_VISIBLE, 0, 0, 80, 40, u""}};
  HWND page = Page(dialog, 130);
  Map(page);
  Set("Rotate180", 0);
  Set("MediaType", OptionValue("MediaType", "Plain"));
  Set("InTray", OptionValue("InTray", "InTray2"));
  PaperSettingSaved.nDefaultSource = static_cast<int16_t>(OptionValue("InTray", "InTray1"));
  PaperSettingSaved.nMediaType = static_cast<int16_t>(OptionValue("MediaType", "Envelope"));
  WCHAR message[kMessageUnits];
  // An input tray change forces nothing, whatever holds.
  EXPECT_EQ(Collect(page, 1006, message), 0);
  EXPECT_EQ(R("Rotate180").nForcedValue, -1);
  // A media change while another tray is shown: the media conditions read the page's saved media type, and
  // the field keeps its own value afterwards.
  Collect(page, 1003, message);
  EXPECT_EQ(forced_[0], 1);
  EXPECT_EQ(Get("MediaType"), OptionValue("MediaType", "Plain"));
  // At the dialog's initialisation too.
  R("Rotate180").nForcedValue = -1;
  Collect(page, 0, message);
  EXPECT_EQ(forced_[0], 1);
  EXPECT_EQ(Get("MediaType"), OptionValue("MediaType", "Plain"));
  // Elsewhere the media type is the page's own.
  HWND basics = Page({}, 100);
  Map(basics);
  Collect(basics, 1003, message);
  EXPECT_EQ(forced_[0], 0);
}

TEST_F(ForcedChangesTest, BuiltInChangeListsWriteAndShow) {
  HWND page = Page({{u"BUTTON", 1009, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 50, 10, u"Toner save"},
                    {u"COMBOBOX", 1047, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 20, 80, 60, u""}},
                   105);
  HWND staples = GetDlgItem(page, 1047);
  Fill(staples, R("Staple_op").pOptionList, true);
  FeatureRow& toner = R("TonerSave");
  FeatureRow& staple = R("Staple_op");
  FeatureRow& colour = R("WM_Color");
  const int32_t two = OptionValue("Staple_op", "Staple_2");
  const int32_t colourBefore = ReadFeatureValue(colour.pValue, &colour);
  Set("TonerSave", 0);
  const BuiltInChange changes[] = {
      {1009, toner.pValue, toner.nWidthCode, 1, Row("TonerSave")},
      {1047, staple.pValue, staple.nWidthCode, two, Row("Staple_op")},
      {1276, colour.pValue, 10, colourBefore + 1, Row("WM_Color")},  // a read-only field is never written
      {4242, toner.pValue, toner.nWidthCode, 0, Row("TonerSave")},   // not a listed control: passed over
      {0, nullptr, 0, 0, 0},
  };
  ApplyBuiltInChanges(page, 1026, changes);
  EXPECT_EQ(Get("TonerSave"), 1);
  EXPECT_EQ(IsDlgButtonChecked(page, 1009), BST_CHECKED);
  EXPECT_EQ(Get("Staple_op"), two);
  const LRESULT sel = SendMessageW(staples, CB_GETCURSEL, 0, 0);
  ASSERT_NE(sel, CB_ERR);
  EXPECT_EQ(reinterpret_cast<const OptionItemHead*>(SendMessageW(staples, CB_GETITEMDATA, sel, 0))->nValue, two);
  EXPECT_EQ(ReadFeatureValue(colour.pValue, &colour), colourBefore);

  // Row 0 (a feature the table lacks reads as row 0) ends the list before anything is written through it;
  // so does the copy-protect colour combo unless the device's copy protection is the driver's.
  const BuiltInChange absent[] = {{1009, toner.pValue, toner.nWidthCode, 0, 0},
                                  {1009, toner.pValue, toner.nWidthCode, 0, Row("TonerSave")},
                                  {0, nullptr, 0, 0, 0}};
  ApplyBuiltInChanges(page, 1026, absent);
  EXPECT_EQ(Get("TonerSave"), 1);
  ASSERT_NE(LibraryDeviceDescription()->CopyProtect, 256);
  const BuiltInChange copyProtect[] = {{2157, toner.pValue, toner.nWidthCode, 0, Row("TonerSave")},
                                       {1009, toner.pValue, toner.nWidthCode, 0, Row("TonerSave")},
                                       {0, nullptr, 0, 0, 0}};
  ApplyBuiltInChanges(page, 1026, copyProtect);
  EXPECT_EQ(Get("TonerSave"), 1);
}

TEST(AppendMessageLine, NeverWritesPastTheCapacity) {
  struct Case {
    const char16_t* before;
    const char16_t* text;
    int capacity;
    const char16_t* after;
  } cases[] = {
      {u"", u"abc", 8, u"abc"},       {u"ab", u"cd", 8, u"ab\r\ncd"}, {u"ab", u"cdef", 6, u"ab\r\nc"},
      {u"ab", u"cd", 4, u"ab\r"},     {u"ab", u"cd", 3, u"ab"},       {u"", u"abc", 1, u""},
      {u"abcdefgh", u"x", 4, u"abc"},  // an unterminated buffer is cut at capacity - 1
  };
  for (const Case& c : cases) {
    WCHAR buffer[16];
    for (WCHAR& u : buffer) u = '#';
    const size_t n = std::char_traits<char16_t>::length(c.before);
    std::memcpy(buffer, c.before, n * sizeof(WCHAR));
    if (static_cast<int>(n) < c.capacity) buffer[n] = 0;
    const WCHAR past = buffer[c.capacity];
    AppendMessageLine(buffer, c.capacity, reinterpret_cast<const WCHAR*>(c.text));
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.after)) << c.capacity;
    EXPECT_EQ(buffer[c.capacity], past) << c.capacity;  // nothing past the capacity
  }
  WCHAR text[] = u"a\\nb\\\\nc\\n";
  ExpandNewlineEscapes(text);
  EXPECT_EQ(std::u16string(text), u"a \nb\\ \nc \n");
}

}  // namespace
