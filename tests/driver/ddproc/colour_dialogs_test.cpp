// What every Color Setting dialog does alike, with the stand-in user-interface library answering the
// constraint engine: the opening sequence, Cancel, refused changes, the Download Manager button, the
// read-only sheet, the refresh after profile management, and the end of the binding at WM_DESTROY.
#include "colour_dialogs.h"

#include "colour_dialog_fixture.h"

namespace {

using namespace colourtest;
using namespace colour_ids;

class ColourDialogs : public ColourDialogTest {};

std::vector<std::vector<std::string>> CallsOf(const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> out;
  for (const uilib_stand_in::Call& c : uilib_stand_in::Calls())
    for (const std::string& n : names)
      if (c.name == n) {
        std::vector<std::string> row{c.name};
        row.insert(row.end(), c.args.begin(), c.args.end());
        out.push_back(row);
      }
  return out;
}

// The page-initialisation pass (control 0) comes before the hints, with the template's hint key.
TEST_F(ColourDialogs, OpeningRunsTheConstraintPassThenTheHintsOfTheTemplatesKey) {
  for (const auto& [id, key] :
       std::vector<std::pair<int, std::string>>{{124, "124"}, {2507, "124"}, {2529, "125"}, {2505, "128"}}) {
    SCOPED_TRACE(id);
    uilib_stand_in::Reset();
    Sheet s;
    Open(id, s, {});
    const auto calls = CallsOf({"DoConstraints", "DispHintControl"});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"DoConstraints", "0", "<ptr>", "<null>", "0", "-1"}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"DispHintControl", "<ptr>", "<ptr>", key}));
  }
}

// Cancel gives back the OEMDEV as the opening constraint pass left it, whatever was accepted since.
TEST_F(ColourDialogs, CancelReturnsToTheStateAfterTheOpeningPass) {
  Sheet s;
  s.dev.nImageRGBColor = 1;
  s.dev.ColorImage = {1, 1, 1, 0};
  s.dev.nColorGraphics = 1;
  uilib_stand_in::Script().DoConstraints = [&](int, HWND, HWND, UINT control, int) {
    if (control == 0 && s.dev.nSimCMYKGray == 0) s.dev.nSimCMYKGray = 2;  // the engine forces a value at open
    return 199;
  };
  OEMDEV afterOpening{}, beforeCancel{};
  const INT_PTR result = Open(124, s,
                              {automation::step::Do([&](HWND d) {
                                 afterOpening = s.dev;
                                 ASSERT_TRUE(automation::ChooseComboItem(GetDlgItem(d, kImageIntent), 2));
                                 ASSERT_TRUE(automation::ChooseComboItem(GetDlgItem(d, kImageSource), 3));
                                 automation::Click(GetDlgItem(d, kMatchPaper));
                                 automation::Click(GetDlgItem(d, kSameAsText));
                                 beforeCancel = s.dev;
                               }),
                               automation::step::Click(IDCANCEL)});
  EXPECT_EQ(result, 2);
  EXPECT_EQ(afterOpening.nSimCMYKGray, 2);
  EXPECT_NE(std::memcmp(&beforeCancel, &afterOpening, sizeof(OEMDEV)), 0);
  EXPECT_EQ(beforeCancel.nImageRGBColor, 256);
  EXPECT_EQ(std::memcmp(&s.dev, &afterOpening, sizeof(OEMDEV)), 0);
}

// A change the engine refuses (100, 101) leaves the control and every field it writes as before; any
// other answer keeps the change.
TEST_F(ColourDialogs, ARefusedChangePutsTheControlAndItsFieldsBack) {
  struct Case {
    int control;
    int pick;  // combo entry; -1 for a click
  } controls[] = {{kImageSource, 3}, {kSimulation, 4}, {kImageHalftone, 2}, {kMatchPaper, -1}, {kSameAsImage, -1}};
  for (int answer : {101, 100, 199}) {
    for (const Case& c : controls) {
      SCOPED_TRACE(testing::Message() << "answer " << answer << " control " << c.control);
      uilib_stand_in::Reset();
      uilib_stand_in::Script().DoConstraints = [&](int, HWND, HWND, UINT control, int) {
        return static_cast<int>(control) == c.control ? answer : 199;
      };
      Sheet s;
      s.dev.nImageRGBColor = 1;
      s.dev.ImageRGBSc = Profile(u"sRGB", u"");
      s.dev.nSimProfileMode = 1;
      s.dev.SimProfile = Profile(u"US Web Coated", u"");
      s.dev.nGraphicsRGBColor = 0;
      s.dev.ColorGraphics = {2, 2, 2, 0};
      OEMDEV before{}, after{};
      LRESULT selectionBefore = -2, selectionAfter = -2;
      UINT checkedBefore = 9, checkedAfter = 9;
      Open(124, s, {automation::step::Do([&](HWND d) {
             before = s.dev;
             HWND control = GetDlgItem(d, c.control);
             selectionBefore = Selection(control);
             checkedBefore = IsDlgButtonChecked(d, c.control);
             if (c.pick >= 0)
               ASSERT_TRUE(automation::ChooseComboItem(control, c.pick));
             else
               automation::Click(control);
             after = s.dev;
             selectionAfter = Selection(control);
             checkedAfter = IsDlgButtonChecked(d, c.control);
           })});
      const bool refused = answer != 199;
      EXPECT_EQ(std::memcmp(&before, &after, sizeof(OEMDEV)) == 0, refused);
      if (c.pick >= 0) {
        EXPECT_EQ(selectionAfter, refused ? selectionBefore : c.pick);
      } else {
        EXPECT_EQ(checkedAfter == checkedBefore, refused);
      }
    }
  }
}

// The Download Manager button: hidden with the switch off (installed or not), shown disabled when the
// program is missing, and untouched without the user-interface library.
TEST_F(ColourDialogs, DownloadManagerFollowsTheSwitchAndTheInstalledProgram) {
  struct Case {
    int32_t sw;
    int installed;
    bool library;
    bool visible, enabled;
  } cases[] = {
      {0, 1, true, false, false},
      {1, 0, true, true, false},
      {1, 1, true, true, true},
      {1, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "switch " << c.sw << " installed " << c.installed << " library " << c.library);
    uilib_stand_in::Reset();
    PlatformClearModuleSwitches();
    if (!c.library) WithoutUiLibrary();
    uilib_stand_in::Script().IsInstalledDLManager = [&] { return c.installed; };
    Desc()->ColorSetting_DLMgr = c.sw;
    for (int id : {124, 2589}) {
      Sheet s;
      bool visible = false, enabled = false;
      Open(id, s, {automation::step::Do([&](HWND d) {
             HWND button = GetDlgItem(d, kDownloadManager);
             visible = GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE;
             enabled = IsWindowEnabled(button);
           })});
      EXPECT_EQ(visible, c.visible) << id;
      EXPECT_EQ(enabled, c.enabled) << id;
    }
  }
}

// A sheet that may not change settings: the read-only list disabled, OK, Cancel, Help and the note marks
// not; the 123 procedure of colour-setting type 3 disables only its combos, the radios and Default.
TEST_F(ColourDialogs, AReadOnlySheetDisablesTheReadOnlyList) {
  struct Case {
    int id;
    int32_t type;
    std::vector<int> disabled, enabled;
  } cases[] = {
      {124,
       2,
       {1504, 1354, 1332, 1509, 1330, 1477, 1475, 1524, 1526, 1627, 1032, 1528, 1393, 1502, 1501, 1523},
       {1, 2, 9, 1503, 1529, 1069}},
      {123, 1, {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477, 1475, 1032, 1502, 1501, 1473}, {1, 2, 9, 1503}},
      {123,
       3,
       {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477, 1475, 1032},
       {1, 2, 9, 1503, 1502, 1501, 1473, 1465}},
  };
  WithoutUiLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " type " << c.type);
    Desc()->Dlg_ColorSetting = c.type;
    Sheet s;
    s.DenyChanges();
    Open(c.id, s, {automation::step::Do([&](HWND d) {
           for (int id : c.disabled) {
             ASSERT_NE(GetDlgItem(d, id), nullptr) << id;
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, id))) << id;
           }
           for (int id : c.enabled) {
             ASSERT_NE(GetDlgItem(d, id), nullptr) << id;
             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, id))) << id;
           }
         })});
  }
}

// After profile management the hosted templates show the resident lists as they are now; 124 then takes
// the graphics settings again from the radios.
TEST_F(ColourDialogs, TheRefreshMessageRefillsTheCombosFromTheSheetsLists) {
  WithoutUiLibrary();
  for (int id : {124, 2505, 125}) {
    SCOPED_TRACE(id);
    Sheet s;
    s.dev.nColorGraphics = 1;
    s.dev.nImageRGBColor = 257;
    s.dev.ImageRGBSc = s.rgb[1];
    s.dev.nGraphicsRGBColor = 0;
    LRESULT answer = -1;
    std::vector<LRESULT> data;
    OEMDEV after{};
    Open(id, s, {automation::step::Do([&](HWND d) {
           s.rgb.insert(s.rgb.begin(), Profile(u"New", u"new.icc", 1));  // scan.icc is now number 2
           s.Attach();
           int32_t handled = 0;
           answer = DispatchDeviceDialog(id, d, kColourProfilesChanged, 0, 0, &handled);
           EXPECT_EQ(handled, id != 125);
           if (HWND source = GetDlgItem(d, kImageSource)) data = ItemData(source);
           after = s.dev;
         })});
    if (id == 125) {
      EXPECT_EQ(answer, 0);  // stand-alone: not handled
      continue;
    }
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(data, (std::vector<LRESULT>{0, 1, 133, 256, 257, 258}));
    if (id == 124) {
      // The stored entry 257 (now "studio.icc") is selected again and the graphics follow the image.
      EXPECT_EQ(after.nGraphicsRGBColor, 257);
      EXPECT_EQ(Text(after.GraphRGBSc.szDownloadName, 41), u"studio.icc");
    } else {
      EXPECT_EQ(after.nGraphicsRGBColor, 0);
    }
  }
}

// Activation: hosted templates with a refill show the resident lists as they are now, stand-alone ones
// select their controls again from the OEMDEV; 2505 leaves the message to the shell.
TEST_F(ColourDialogs, ActivationRefillsOrSelectsAgainByTemplate) {
  struct Case {
    int id;
    bool handled;
    std::vector<LRESULT> sources;  // 1504 after the activation (empty: the template has none)
    LRESULT intent;                // 1354's selection after the activation
  } cases[] = {
      {124, true, {0, 1, 133, 256}, 2},
      {125, true, {}, 2},
      {2505, false, {0, 1, 133, 256, 257}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    uilib_stand_in::Reset();
    Sheet s;
    int32_t handled = 0;
    std::vector<LRESULT> sources;
    LRESULT intent = -2;
    int passes = 0;
    Open(c.id, s, {automation::step::Do([&](HWND d) {
           s.rgb.resize(1);  // profile management took one away
           s.Attach();
           s.dev.ColorImage.nColorChg = 2;
           const int before = uilib_stand_in::CountOf("DoConstraints");
           DispatchDeviceDialog(c.id, d, WM_ACTIVATE, WA_ACTIVE, 0, &handled);
           passes = uilib_stand_in::CountOf("DoConstraints") - before;
           if (HWND source = GetDlgItem(d, kImageSource)) sources = ItemData(source);
           intent = Selection(GetDlgItem(d, kImageIntent));
         })});
    EXPECT_EQ(handled, c.handled ? 1 : 0);
    EXPECT_EQ(passes, c.handled ? 1 : 0);
    EXPECT_EQ(sources, c.sources);
    EXPECT_EQ(intent, c.intent);
  }
}

// WM_DESTROY frees the library and clears the binding: a later change reaches no bound operation, and
// the controls still edit the OEMDEV.
TEST_F(ColourDialogs, NoBoundOperationIsCalledAfterTheDialogIsGone) {
  Sheet s;
  Open(124, s, {});
  EXPECT_EQ(GetColorDialogBinding().uiLibrary, nullptr);
  EXPECT_EQ(GetColorDialogBinding().doConstraints, nullptr);
  const int passes = uilib_stand_in::CountOf("DoConstraints");
  const int hints = uilib_stand_in::CountOf("DispHintControl");
  ASSERT_GT(passes, 0);

  HWND d = Create(124);
  SetWindowLongPtrW(d, DWLP_USER, reinterpret_cast<LPARAM>(s.Page()));
  HWND intent = GetDlgItem(d, kImageIntent);
  FillColourCombo({d, s.Page(), &s.dev, true}, *FindColourControl(kImageIntent));
  SendMessageW(intent, CB_SETCURSEL, 2, 0);
  int32_t handled = 0;
  DispatchDeviceDialog(124, d, WM_COMMAND, MAKEWPARAM(kImageIntent, CBN_SELENDOK), reinterpret_cast<LPARAM>(intent),
                       &handled);
  DispatchDeviceDialog(124, d, WM_ACTIVATE, WA_ACTIVE, 0, &handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(s.dev.ColorImage.nColorChg, 2);
  EXPECT_EQ(uilib_stand_in::CountOf("DoConstraints"), passes);
  EXPECT_EQ(uilib_stand_in::CountOf("DispHintControl"), hints);
  DestroyWindow(d);
}

// Default without a context touches nothing and only moves the focus; OK and Cancel then only end the
// dialog.
TEST_F(ColourDialogs, WithoutAContextNothingIsReadOrWritten) {
  WithoutUiLibrary();
  g_hookId = 124;
  automation::ClearDialogScripts();
  int focused = 0;
  int32_t handled = -1;
  automation::ScriptDialog(124, {automation::step::Do([&](HWND d) {
                                   int32_t h = 0;
                                   DispatchDeviceDialog(124, d, WM_COMMAND, MAKEWPARAM(kDefault, BN_CLICKED), 0, &h);
                                   handled = h;
                                   focused = GetDlgCtrlID(GetFocus());
                                 }),
                                 automation::step::Click(IDOK)});
  const INT_PTR result = DialogBoxParamW(Dialogs(), MAKEINTRESOURCEW(124), nullptr, &HookedProc, 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(focused, kDefault);
}

}  // namespace
