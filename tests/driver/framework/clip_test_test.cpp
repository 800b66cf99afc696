// The text-fit diagnostic: the switch (printer data and the three keys), the judgement, the line forms and
// the measuring of control texts and list entries with the controls' fonts.
#include "clip_test.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <algorithm>
#include <string>

#include "framework_fixture.h"
#include "printer_fixture.h"

namespace {

using frameworktest::TestDialog;

// The tests set up printer data, key states or dialog controls, call the diagnostic and compare
// the debug text that the platform layer captured. ClipTestLog turns the capture on around each
// test, and ClipTestControls adds real controls measured with their own fonts. ClipTestSwitch
// works on a printer instead and checks how the mode is decided. The log tests pass the mode in
// directly, so they need neither printer data nor keys. Captured text piles up until it is
// cleared, which is why loops clear it before each case.
std::u16string Captured() { return platform::CapturedDebugText(); }

class ClipTestLog : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetDebugCapture(true); }
  void TearDown() override {
    platform::SetDebugCapture(false);
    platform::ResetKeyStates();
  }
};

// Derives from the printer fixture and not from ClipTestLog, so a test here that looks at the
// output has to turn the capture on and off itself.
class ClipTestSwitch : public tn47test::OfficePrinterTest {
 protected:
  void TearDown() override {
    platform::ResetKeyStates();
    OfficePrinterTest::TearDown();
  }
  // A failed ASSERT in here returns only from this helper; the calling test is marked as failed
  // but runs on.
  void SetValue(DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ClipTest"), type,
                              static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
};

TEST_F(ClipTestSwitch, PrinterValueOnlyWhileTheThreeLeftKeysAreDown) {
  DWORD three = 3;
  SetValue(REG_DWORD, &three, 4);
  // The printer value stays 3 for the whole table, so a 0 can only come from the keys: with any
  // one of the three up, the value does not count.
  struct Case {
    bool shift, control, alt;
    DWORD mode;
  } cases[] = {
      {true, true, true, 3},  {false, true, true, 0},   {true, false, true, 0},
      {true, true, false, 0}, {false, false, false, 0},
  };
  for (const Case& c : cases) {
    platform::SetKeyState(VK_LSHIFT, c.shift);
    platform::SetKeyState(VK_LCONTROL, c.control);
    platform::SetKeyState(VK_LMENU, c.alt);
    EXPECT_EQ(IsClipTestEnabled(0, printer_), c.mode) << c.shift << c.control << c.alt;
  }
  // The right-hand keys do not count.
  platform::ResetKeyStates();
  for (int vk : {VK_RSHIFT, VK_RCONTROL, VK_RMENU}) platform::SetKeyState(vk, true);
  EXPECT_EQ(IsClipTestEnabled(0, printer_), 0u);
  // All three held: the value, or 0 when it cannot be read as four bytes.
  for (int vk : {VK_LSHIFT, VK_LCONTROL, VK_LMENU}) platform::SetKeyState(vk, true);
  // Replaces the four-byte value under the same name. Read carelessly, these bytes would give 1,
  // so the expected 0 shows that the size matters.
  const BYTE two[2] = {1, 0};
  SetValue(REG_BINARY, two, 2);
  EXPECT_EQ(IsClipTestEnabled(0, printer_), 0u);
  // The left keys are still down here, so the two zeros that follow come from the absent value and
  // from the null printer, not from the keys.
  ASSERT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"ClipTest")), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(IsClipTestEnabled(0, printer_), 0u);
  EXPECT_EQ(IsClipTestEnabled(0, nullptr), 0u);
}

TEST_F(ClipTestSwitch, SwitchedOnButKeysUpWritesNothing) {
  DWORD one = 1;
  SetValue(REG_DWORD, &one, 4);
  platform::SetDebugCapture(true);
  // The caption is far wider than the button, so modes 1 to 4 would all write a line for it. Empty
  // output therefore comes from mode 0 and not from a text that fits.
  TestDialog dlg({{u"BUTTON", 1, WS_VISIBLE, 0, 0, 10, 10, u"Far too long for this button"}}, u"MS Shell Dlg",
                 WS_VISIBLE);
  DWORD mode = IsClipTestEnabled(0, printer_);
  EXPECT_EQ(mode, 0u);
  ClipTestControlText(dlg.hwnd(), 1, kClipPushButton, 0, mode);
  EXPECT_EQ(Captured(), u"");
  platform::SetDebugCapture(false);
}

TEST_F(ClipTestLog, ModesSelectLinesAndForms) {
  // Control 100 wide, margin 10: usable 90, display 85.
  struct Case {
    // Modes 1 and 3 report every text, 2 and 4 only those that do not fit, and 3 and 4 append the
    // measurements; 7 acts like 1, and 0 writes nothing. A text exactly as wide as the display
    // width still fits: 85 is Ok, 86 is not.
    DWORD mode;
    int textWidth;
    const char16_t* line;
  } cases[] = {
      {1, 85, u"Ok      \"Text\"\n"},
      {1, 86, u"Check!! \"Text\"\n"},
      {7, 85, u"Ok      \"Text\"\n"},
      {2, 85, u""},
      {2, 86, u"Check!! \"Text\"\n"},
      {3, 85, u"Ok      \"Text\"        #[DisplayWidth: 85, CharWidth: 85, Ctrl: 100, Mrgn: 10, MrgnAdd: 0]#\n"},
      {3, 86, u"Check!! \"Text\"        #[DisplayWidth: 85, CharWidth: 86, Ctrl: 100, Mrgn: 10, MrgnAdd: 0]#\n"},
      {4, 85, u""},
      {4, 86, u"Check!! \"Text\"        #[DisplayWidth: 85, CharWidth: 86, Ctrl: 100, Mrgn: 10, MrgnAdd: 0]#\n"},
      {0, 86, u""},
  };
  for (const Case& c : cases) {
    platform::ClearCapturedDebugText();
    LogClipFitResult(kClipPushButton, nullptr, 100, c.textWidth, 10, 0, u"Text", c.mode);
    EXPECT_EQ(Captured(), c.line) << c.mode << " " << c.textWidth;
  }
  // Entries carry their label.
  platform::ClearCapturedDebugText();
  // For entries both margins are taken off first: 120 - 23 - 5 = 92, and 95 % of that, truncated,
  // is 87. So 80 fits and 90 does not. The verdict column is two characters wider than for control
  // texts.
  LogClipFitResult(kClipComboItem, u"Paper Size", 120, 80, 23, 5, u"A4", 1);
  LogClipFitResult(kClipListItem, u"Forms", 120, 90, 23, 5, u"Letter", 3);
  EXPECT_EQ(
      Captured(),
      u"Ok        Paper Size -- \"A4\"\n"
      u"Check!!   Forms -- \"Letter\"        #[DisplayWidth: 87, CharWidth: 90, Ctrl: 120, Mrgn: 23, MrgnAdd: 5]#\n");
}

TEST_F(ClipTestLog, DisplayWidthKeepsFourPixels) {
  struct Case {
    // The display width is 95 % of the usable width, but at least 4 pixels below it. For 60 the 5
    // % rule gives 57 and spares 3, so 56 is used. A margin larger than the control goes negative:
    // 10 - 18 = -8, and four less is -12.
    int control, margin, extra, display;
  } cases[] = {
      {60, 0, 0, 56},     // 5 % would leave 3 pixels
      {80, 0, 0, 76},     // 5 % is exactly 4 pixels
      {100, 10, 0, 85},   // 95 % of 90 truncated
      {200, 23, 7, 161},  // entries: both margins
      {10, 18, 0, -12},
  };
  for (const Case& c : cases) {
    platform::ClearCapturedDebugText();
    // Mode 3 prints the measurements whatever the verdict, so the text width of 0 plays no part.
    LogClipFitResult(kClipStatic, nullptr, c.control, 0, c.margin, c.extra, u"x", 3);
    std::u16string expect = u"DisplayWidth: " + std::u16string(platform::Utf8ToWide(std::to_string(c.display))) + u",";
    EXPECT_NE(Captured().find(expect), std::u16string::npos) << c.control << " " << platform::WideToUtf8(Captured());
  }
}

// The controls' own fonts and widths, through a shown dialog.
class ClipTestControls : public ClipTestLog {
 protected:
  static int TextWidth(HWND control, const std::u16string& text) {
    HDC dc = GetDC(control);
    // The width depends on the font, so the control's own font is selected for measuring; the old
    // one goes back before the device context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
  }
  static void SetWidth(HWND control, int width) {
    RECT rc{};
    GetWindowRect(control, &rc);
    // SWP_NOMOVE makes the zero position irrelevant; only the outer width changes. That is the
    // width the diagnostic reports as Ctrl.
    SetWindowPos(control, nullptr, 0, 0, width, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  // The control width whose display width (95 % of width - margin, at least 4 pixels spare) is `display`.
  static int WidthForDisplay(int display, int margin) {
    // Truncation makes the formula awkward to invert, so the widths are tried upwards and the
    // smallest match is taken. Display 85 with margin 10: width 99 gives 89 * 95 / 100 = 84, width
    // 100 gives 85. No match below 2000 yields -1.
    for (int w = margin; w < 2000; ++w) {
      int usable = w - margin;
      int d = usable * 95 / 100;
      if (usable - d < 4) d = usable - 4;
      if (d == display) return w;
    }
    return -1;
  }
};

TEST_F(ClipTestControls, ButtonCaptionAtTheEdgeOfTheDisplayWidth) {
  TestDialog dlg({{u"BUTTON", 1, WS_VISIBLE, 0, 0, 100, 14, u"Print &all pages"}}, u"MS Shell Dlg", WS_VISIBLE);
  HWND button = dlg.item(1);
  // The caption is measured without its mnemonic mark, since the & is not drawn and must not count
  // towards the width.
  int text = TextWidth(button, u"Print all pages");
  ASSERT_GT(text, 20);
  int exact = WidthForDisplay(text, 10);
  ASSERT_GT(exact, 0);
  SetWidth(button, exact);
  ClipTestControlText(dlg.hwnd(), 1, kClipPushButton, 0, 1);
  EXPECT_EQ(Captured(), u"Ok      \"Print all pages\"\n");
  // One pixel less room than the caption needs.
  platform::ClearCapturedDebugText();
  SetWidth(button, WidthForDisplay(text - 1, 10));
  ClipTestControlText(dlg.hwnd(), 1, kClipPushButton, 0, 1);
  EXPECT_EQ(Captured(), u"Check!! \"Print all pages\"\n");
}

TEST_F(ClipTestControls, MnemonicMarksAndHiddenControls) {
  TestDialog dlg({{u"STATIC", 1, WS_VISIBLE, 0, 0, 100, 10, u"Save && &Close"},
                  {u"BUTTON", 2, BS_CHECKBOX, 0, 20, 100, 10, u"Hidden"},
                  {u"BUTTON", 3, WS_VISIBLE | BS_GROUPBOX, 0, 40, 100, 40, u"&&&x"}},
                 u"MS Shell Dlg", WS_VISIBLE);
  int width = TextWidth(dlg.item(1), u"Save & Close");
  int control = 0;
  {
    RECT rc{};
    GetWindowRect(dlg.item(1), &rc);
    control = rc.right - rc.left;
  }
  ClipTestControlText(dlg.hwnd(), 1, kClipStatic, 0, 3);
  ClipTestControlText(dlg.hwnd(), 2, kClipCheckBox, 0, 3);  // hidden: no line
  ClipTestControlText(dlg.hwnd(), 3, kClipGroupBox, 0, 3);
  ClipTestControlText(dlg.hwnd(), 99, kClipGroupBox, 0, 3);  // missing: no line
  std::u16string log = Captured();
  std::u16string first = log.substr(0, log.find(u'\n') + 1);
  // Plain 95 % is the right expectation only for a control wider than 60 pixels, where the 4-pixel
  // minimum no longer matters: 61 gives 57 and spares 4, while 60 would spare 3.
  std::u16string expected = std::u16string(u"\"Save & Close\"        #[DisplayWidth: ") +
                            platform::Utf8ToWide(std::to_string(control * 95 / 100)) + u", CharWidth: " +
                            platform::Utf8ToWide(std::to_string(width)) + u", Ctrl: " +
                            platform::Utf8ToWide(std::to_string(control)) + u", Mrgn: 0, MrgnAdd: 0]#\n";
  // Both verdicts fill eight characters, so cutting them off keeps the check independent of
  // whether the text fits in the font at hand.
  EXPECT_EQ(first.substr(8), expected);
  EXPECT_EQ(log.find(u"Hidden"), std::u16string::npos);
  EXPECT_NE(log.find(u"\"&x\""), std::u16string::npos);
  EXPECT_NE(log.find(u"Mrgn: 18,"), std::u16string::npos);
  // Two line ends for four calls: the hidden control and the missing id wrote nothing at all.
  EXPECT_EQ(std::count(log.begin(), log.end(), u'\n'), 2);
}

TEST_F(ClipTestControls, EntriesOfComboAndListBoxes) {
  TestDialog dlg({{u"COMBOBOX", 1, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 80, 60, u""},
                  {u"LISTBOX", 2, WS_VISIBLE, 0, 70, 80, 40, u""},
                  {u"LISTBOX", 3, 0, 0, 120, 80, 40, u""}},
                 u"MS Shell Dlg", WS_VISIBLE);
  std::u16string longEntry(300, u'w');
  SendDlgItemMessageW(dlg.hwnd(), 1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
  SendDlgItemMessageW(dlg.hwnd(), 1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longEntry.c_str()));
  SendDlgItemMessageW(dlg.hwnd(), 2, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Letter"));
  SendDlgItemMessageW(dlg.hwnd(), 3, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Hidden list"));
  ClipTestComboItems(dlg.hwnd(), 1, u"Paper", 4, 1);
  ClipTestListItems(dlg.hwnd(), 2, u"Forms", 0, 3);
  // Mode 1 would report the entry whether it fits or not, so its absence from the log shows that a
  // hidden list box is skipped.
  ClipTestListItems(dlg.hwnd(), 3, u"Hidden", 0, 1);
  std::u16string log = Captured();
  // The first line is exactly 24 characters long, so this also checks that the entries are
  // reported in list order.
  EXPECT_EQ(log.substr(0, 24), u"Ok        Paper -- \"A4\"\n");
  // Entries longer than 255 characters are measured and shown cut to 255.
  std::u16string cut = u"Check!!   Paper -- \"" + std::u16string(255, u'w') + u"\"\n";
  EXPECT_NE(log.find(cut), std::u16string::npos);
  int listWidth = 0;
  {
    RECT rc{};
    GetWindowRect(dlg.item(2), &rc);
    listWidth = rc.right - rc.left;
  }
  // The search text starts with three spaces because both verdicts are padded by at least that
  // many, so it matches either one.
  std::u16string forms = u"   Forms -- \"Letter\"        #[DisplayWidth: ";
  size_t at = log.find(forms);
  ASSERT_NE(at, std::u16string::npos);
  std::u16string tail = log.substr(at);
  EXPECT_NE(tail.find(u"Ctrl: " + platform::Utf8ToWide(std::to_string(listWidth)) + u", Mrgn: 23, MrgnAdd: 0]#\n"),
            std::u16string::npos);
  // The word stands in both the label and the entry of the third list, so neither may have been
  // written.
  EXPECT_EQ(log.find(u"Hidden"), std::u16string::npos);
}

TEST_F(ClipTestLog, Banners) {
  // Start is followed by one more space than Finish, which keeps the closing stars of a pair of
  // banners in line.
  LogClipTestBanner(u"Layout Tab", TRUE);
  LogClipTestBanner(u"Stamp/Composition Tab", FALSE);
  EXPECT_EQ(Captured(),
            u"********** Layout Tab Start  ********************\n"
            u"********** Stamp/Composition Tab Finish ********************\n");
}

}  // namespace
