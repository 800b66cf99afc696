// The thirteen Color Setting templates, each opened through the hook on a document sheet without the
// user-interface library (so that no rule forces other fields): what OK writes when the user changes
// every control, what Default copies, and the few behaviours in which the templates differ.
#include "colour_templates.h"

#include <automation/pictures.h>

#include <set>

#include "colour_dialog_fixture.h"

namespace {

using namespace colourtest;
using namespace colour_ids;

// The colour fields of the OEMDEV by name.
struct Field {
  // The spelling made by the macros below. The expected sets hold the same strings, so renaming a
  // member means changing those sets too.
  const char* name;
  size_t offset, size;
};
// The member expression itself becomes the name, so FIELD(SimProfile) gives "SimProfile" with its
// offset and full size. A whole profile entry thus counts as one field, however many of its bytes
// differ.
#define FIELD(f) \
  { #f, offsetof(OEMDEV, f), sizeof(OEMDEV::f) }
// For a member inside a nested struct, with the size fixed at one byte. If such a member grew
// wider, its remaining bytes would be reported as "outside".
#define BYTE_FIELD(f) \
  { #f, offsetof(OEMDEV, f), 1 }
// A field that is missing here can never be reported by name: a change to it shows up as
// "outside", which none of the expected sets contains, so the test fails.
const Field kFields[] = {
    BYTE_FIELD(ColorImage.nColorChg),
    BYTE_FIELD(ColorImage.nScreen),
    BYTE_FIELD(ColorImage.nMkBlack),
    BYTE_FIELD(ColorImage.nDestProfile),
    BYTE_FIELD(ColorChar.nColorChg),
    BYTE_FIELD(ColorChar.nScreen),
    BYTE_FIELD(ColorChar.nMkBlack),
    BYTE_FIELD(ColorChar.nDestProfile),
    BYTE_FIELD(ColorGraphics.nColorChg),
    BYTE_FIELD(ColorGraphics.nScreen),
    BYTE_FIELD(ColorGraphics.nMkBlack),
    BYTE_FIELD(ColorGraphics.nDestProfile),
    FIELD(nColorGraphics),
    FIELD(nSimProfileMode),
    FIELD(SimProfile),
    FIELD(nDestProfileMode),
    FIELD(DestProfile),
    FIELD(dwProfSrcType),
    FIELD(nCommonRGBColor),
    FIELD(nImageRGBColor),
    FIELD(nCharRGBColor),
    FIELD(nGraphicsRGBColor),
    FIELD(CharRGBSc),
    FIELD(ImageRGBSc),
    FIELD(GraphRGBSc),
    FIELD(nCharDestColor),
    FIELD(nImageDestColor),
    FIELD(nGraphDestColor),
    FIELD(CharDestSc),
    FIELD(ImageDestSc),
    FIELD(GraphDestSc),
    FIELD(bImageEdgeEnhance),
    FIELD(bCharEdgeEnhance),
    FIELD(bGraphEdgeEnhance),
    FIELD(bMatchPaperColor),
    FIELD(nSimCMYKGray),
};
#undef FIELD
#undef BYTE_FIELD

using Names = std::set<std::string>;

// The names of the fields in which two OEMDEVs differ; a difference outside the colour fields is reported
// as "outside".
Names Differences(const OEMDEV& a, const OEMDEV& b) {
  Names out;
  // One flag for each byte of the OEMDEV. A field's bytes are marked whether or not they differ,
  // so the last loop looks only at bytes that no field claims.
  std::vector<bool> covered(sizeof(OEMDEV), false);
  const auto* x = reinterpret_cast<const uint8_t*>(&a);
  const auto* y = reinterpret_cast<const uint8_t*>(&b);
  for (const Field& f : kFields) {
    for (size_t i = 0; i < f.size; ++i) covered[f.offset + i] = true;
    if (std::memcmp(x + f.offset, y + f.offset, f.size) != 0) out.insert(f.name);
  }
  // The names form a set, so many differing bytes still give a single "outside". Padding between
  // members is compared as well, since this works on raw bytes.
  for (size_t i = 0; i < sizeof(OEMDEV); ++i)
    if (!covered[i] && x[i] != y[i]) out.insert("outside");
  return out;
}

// Union of the sets; a name that occurs in several parts is kept once, so overlapping groups can
// be joined freely.
Names Join(std::initializer_list<Names> parts) {
  Names out;
  for (const Names& p : parts) out.insert(p.begin(), p.end());
  return out;
}

// Groups of fields, as the templates' lists name them.
const Names kImageSource{"nImageRGBColor", "ImageRGBSc"}, kTextSource{"nCharRGBColor", "CharRGBSc"},
    kGraphSource{"nGraphicsRGBColor", "GraphRGBSc"};
// The three bytes that OK may write for an object. The fourth byte, nDestProfile, is left out
// because no OK set contains it.
const Names kImageBytes{"ColorImage.nColorChg", "ColorImage.nScreen", "ColorImage.nMkBlack"},
    kTextBytes{"ColorChar.nColorChg", "ColorChar.nScreen", "ColorChar.nMkBlack"},
    kGraphBytes{"ColorGraphics.nColorChg", "ColorGraphics.nScreen", "ColorGraphics.nMkBlack"};
// All four bytes, as the Default sets use them. These are built from the sets above and must stay
// below them, because objects in one source file are initialized in order of definition.
const Names kAllImageBytes = Join({kImageBytes, {"ColorImage.nDestProfile"}}),
            kAllTextBytes = Join({kTextBytes, {"ColorChar.nDestProfile"}}),
            kAllGraphBytes = Join({kGraphBytes, {"ColorGraphics.nDestProfile"}});
const Names kDests{"nImageDestColor", "ImageDestSc", "nCharDestColor", "CharDestSc", "nGraphDestColor", "GraphDestSc"};
const Names kEdges{"bImageEdgeEnhance", "bCharEdgeEnhance", "bGraphEdgeEnhance"};
const Names kProfiles{"nSimProfileMode", "SimProfile", "bMatchPaperColor", "nSimCMYKGray"};
const Names kDestination{"nDestProfileMode", "DestProfile"};
// What choosing a Same-as radio changes where the graphics object follows image or text
// completely: the choice itself, the source id with its profile entry, and three of the object's
// bytes.
const Names kSameAsHosted{"nColorGraphics",          "nGraphicsRGBColor",     "GraphRGBSc",
                          "ColorGraphics.nColorChg", "ColorGraphics.nScreen", "ColorGraphics.nMkBlack"};

class ColourTemplateDialogs : public ColourDialogTest {
 protected:
  // The library is switched off for every test of this fixture; the test that counts constraint
  // passes has to undo this for itself.
  void SetUp() override {
    ColourDialogTest::SetUp();
    WithoutUiLibrary();
  }
  // The sheet's colour fields at values of the lists (first rows, text Same-as, nothing checked), the
  // graphics fields of the Same-as templates at values no image or text control gives.
  void StartValues(Sheet& sheet) {
    OEMDEV& d = sheet.dev;
    for (ObjectColorInfo* o : {&d.ColorImage, &d.ColorChar, &d.ColorGraphics}) *o = {0, 0, 0, 0};
    d.nColorGraphics = 0;
    // Neither 77 here nor the 9s below match a value that Same-as would copy from image or text.
    // Each copied field therefore really changes and shows up in Differences; a start value equal
    // to the copied one would hide the store.
    d.nGraphicsRGBColor = 77;
    d.GraphRGBSc = Profile(u"graphics", u"g.icc", 3);
    // The fourth byte starts at 0 as for the other objects, since OK is expected to leave it
    // alone.
    d.ColorGraphics = {9, 9, 9, 0};
  }
};

// Changes every control the user can change: another entry in each combo, each check box clicked, the
// other Same-as radio.
void ChangeEverything(HWND dialog) {
  // Visits the direct children of the dialog in window order. Each change goes through the control
  // as a user's would, so the dialog's own handling runs while the walk is still going on.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    const ColourControl* c = FindColourControl(id);
    // Skips controls that are not colour controls, such as OK and Cancel, which would close the
    // dialog, and disabled ones, which a user could not change either.
    if (!c || !IsWindowEnabled(child)) continue;
    switch (c->kind) {
      case ColourControlKind::CheckBox:
        automation::Click(child);
        break;
      case ColourControlKind::SameAs:
        // Clicking a radio that is already checked would change nothing, so only the other one is
        // clicked.
        if (IsDlgButtonChecked(dialog, id) != BST_CHECKED) automation::Click(child);
        break;
      default: {
        const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
        const LRESULT now = SendMessageW(child, CB_GETCURSEL, 0, 0);
        // The last entry (a resident profile where there are any), or the one before when it is chosen.
        const LRESULT pick = now == count - 1 ? count - 2 : count - 1;
        EXPECT_TRUE(automation::ChooseComboItem(child, static_cast<int>(pick))) << id;
      }
    }
  }
  // "Same as settings for Image" last, so that it is the radio checked at OK.
  if (HWND image = GetDlgItem(dialog, kSameAsImage)) automation::Click(image);
}

// One run of a template with the exact sets of fields it may touch. A field too many fails the
// test just as a missing one does.
struct TemplateCase {
  int id;
  bool type3;  // template 123: the row of colour-setting type 3
  Names okStores;
  Names defaultCopies;
};

// The named sets below are the parts that several templates share; changing one of them changes
// the expectation of every row that uses it.
std::vector<TemplateCase> Cases() {
  const Names source122 = Join({kImageSource, kTextSource, kImageBytes, kTextBytes});
  // Default copies the Same-as choice but none of the graphics object's own fields, whereas OK in
  // these templates writes those as well.
  const Names default124 =
      Join({kImageSource, kTextSource, kAllImageBytes, kAllTextBytes, {"nColorGraphics"}, kProfiles});
  // Like the full Same-as set but without GraphRGBSc: template 123 stores source ids only, so no
  // profile entry follows.
  const Names sameAsIds{"nColorGraphics", "nGraphicsRGBColor", "ColorGraphics.nColorChg", "ColorGraphics.nScreen",
                        "ColorGraphics.nMkBlack"};
  // With one common source there is no separate graphics source to write, so only the choice and
  // the three bytes remain.
  const Names sameAsCommon{"nColorGraphics", "ColorGraphics.nColorChg", "ColorGraphics.nScreen",
                           "ColorGraphics.nMkBlack"};
  const Names ok128 =
      Join({kImageSource, kTextSource, kGraphSource, kImageBytes, kTextBytes, kGraphBytes, kDests, kProfiles});
  const Names default128 =
      Join({kImageSource, kTextSource, kGraphSource, kAllImageBytes, kAllTextBytes, kAllGraphBytes, kDests, kProfiles});
  // OK writes the ids alone here, while Default in the same template also copies the profile
  // entries.
  const Names ids123{"nImageRGBColor", "nCharRGBColor"};
  const Names default123 = Join({kImageSource, kTextSource, kAllImageBytes, kAllTextBytes, {"nColorGraphics"}});
  // Template 125 has no image gray treatment, so ColorImage.nMkBlack is absent.
  // ColorGraphics.nMkBlack is still expected through Same-as: the missing value reads as 0 and
  // replaces the starting 9. Template 2508 adds the image byte in its own row.
  const Names ok125 =
      Join({{"nCommonRGBColor", "ColorImage.nColorChg", "ColorImage.nScreen"}, kTextBytes, sameAsCommon});
  const Names default125 = Join({{"nCommonRGBColor"}, kAllImageBytes, kAllTextBytes, {"nColorGraphics"}});
  // Templates 2529 and 2530 store only these three bytes at OK, yet their Default copies all
  // twelve object bytes.
  const Names halftones{"ColorImage.nScreen", "ColorChar.nScreen", "ColorGraphics.nScreen"};
  const Names sources3 = Join({kImageSource, kTextSource, kGraphSource});
  const Names bytes3 = Join({kAllImageBytes, kAllTextBytes, kAllGraphBytes});
  // Template 123 has two rows with equal expectations, one for each way the colour-setting type
  // can route it. In 2506 Default copies just one destination entry, GraphDestSc, and in 2590 it
  // copies the three source profile entries that OK never writes.
  return {
      {122, false, Join({source122, kSameAsHosted, kProfiles, kDestination}), Join({default124, kDestination})},
      {123, false, Join({ids123, kImageBytes, kTextBytes, sameAsIds}), default123},
      {123, true, Join({ids123, kImageBytes, kTextBytes, sameAsIds}), default123},
      {124, false,
       Join({kImageSource,
             kTextSource,
             {"ColorImage.nColorChg", "ColorImage.nScreen"},
             kTextBytes,
             kSameAsHosted,
             kProfiles}),
       default124},
      {125, false, ok125, default125},
      {128, false, ok128, default128},
      {2505, false, Join({ok128, kEdges}), Join({default128, kEdges})},
      {2506, false,
       Join({{"nImageRGBColor", "nCharRGBColor", "nGraphicsRGBColor"}, kImageBytes, kTextBytes, kGraphBytes, kEdges}),
       Join({sources3, bytes3, kEdges, {"GraphDestSc"}})},
      {2507, false, Join({source122, kSameAsHosted, kProfiles}), default124},
      {2508, false, Join({ok125, {"ColorImage.nMkBlack"}}), default125},
      {2529, false, halftones, bytes3},
      {2530, false, halftones, bytes3},
      {2589, false, Join({sources3, kImageBytes, kTextBytes, kGraphBytes, kProfiles}),
       Join({sources3, bytes3, {"ImageDestSc", "CharDestSc", "GraphDestSc"}, kProfiles})},
      {2590, false, Join({{"nCommonRGBColor"}, kImageBytes, kTextBytes, kGraphBytes}),
       Join({{"nCommonRGBColor", "ImageRGBSc", "CharRGBSc", "GraphRGBSc"}, bytes3})},
  };
}

// Only for failure messages. Names come out in sorted order, so the changed and expected lines can
// be compared side by side.
std::string Describe(const Names& n) {
  std::string s;
  for (const std::string& x : n) s += x + " ";
  return s;
}

// The pictures go beside the driver folder rather than into a temporary one, so they remain after
// the test. Creating a directory that already exists is not an error.
std::filesystem::path Pictures() {
  const auto dir = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(dir);
  return dir;
}
std::string PictureName(const TemplateCase& c) {
  // Template 123 is opened twice and needs two names, or the second picture would overwrite the
  // first: colour_setting_123_other.png and colour_setting_123_type3.png, against plain
  // colour_setting_124.png.
  return "colour_setting_" + std::to_string(c.id) + (c.id == 123 ? (c.type3 ? "_type3" : "_other") : "") + ".png";
}

// The hook routes the template with the colour-setting type that picks its row.
void PickRow(DeviceDescription* desc, const TemplateCase& c) { desc->Dlg_ColorSetting = c.type3 ? 3 : 1; }

TEST_F(ColourTemplateDialogs, OkStoresExactlyTheTemplatesFields) {
  for (const TemplateCase& c : Cases()) {
    SCOPED_TRACE(testing::Message() << "template " << c.id << (c.type3 ? " (type 3)" : ""));
    PickRow(Desc(), c);
    // A new sheet for each case, so that what one template stored cannot count as a change in the
    // next.
    Sheet s;
    StartValues(s);
    OEMDEV opened{};
    const INT_PTR result = Open(c.id, s,
                                {automation::step::Do([&](HWND d) {
                                   opened = s.dev;  // after the selection's fallbacks
                                   ChangeEverything(d);
                                   // Taken before the click on OK, while the window still exists,
                                   // so the picture shows the changed controls.
                                   automation::SaveWindowPicture(d, Pictures() / PictureName(c));
                                 }),
                                 automation::step::Click(IDOK)});
    EXPECT_EQ(result, 1);
    // Compares with the state captured inside the open dialog, so fields that opening itself
    // corrected are not counted as stored by OK.
    const Names changed = Differences(opened, s.dev);
    EXPECT_EQ(changed, c.okStores) << "changed: " << Describe(changed) << "\nexpected: " << Describe(c.okStores);
  }
}

TEST_F(ColourTemplateDialogs, DefaultCopiesExactlyTheTemplatesFields) {
  // Defaults that every list holds; the sheet starts from other values of the lists, with resident
  // profiles chosen where the template has them.
  OEMDEV& def = DefaultOEMDEV();
  // Default values and sheet values must differ in every field that Default may copy, or the copy
  // would go unnoticed. Here the bytes are 1, 1, 1, 5 against 2, 2, 2, 7 in the sheet.
  for (ObjectColorInfo* o : {&def.ColorImage, &def.ColorChar, &def.ColorGraphics}) *o = {1, 1, 1, 5};
  def.nColorGraphics = 1;
  def.nCommonRGBColor = def.nImageRGBColor = def.nCharRGBColor = def.nGraphicsRGBColor = 1;
  for (ColorProfileEntry* e : {&def.ImageRGBSc, &def.CharRGBSc, &def.GraphRGBSc}) *e = Profile(u"sRGB", u"");
  def.nImageDestColor = def.nCharDestColor = def.nGraphDestColor = def.nDestProfileMode = 0;
  for (ColorProfileEntry* e : {&def.ImageDestSc, &def.CharDestSc, &def.GraphDestSc, &def.DestProfile}) *e = {};
  def.nSimProfileMode = 1;
  def.SimProfile = Profile(u"US Web Coated", u"");
  def.bImageEdgeEnhance = def.bCharEdgeEnhance = def.bGraphEdgeEnhance = def.bMatchPaperColor = 1;
  def.nSimCMYKGray = 1;
  for (const TemplateCase& c : Cases()) {
    SCOPED_TRACE(testing::Message() << "template " << c.id << (c.type3 ? " (type 3)" : ""));
    PickRow(Desc(), c);
    Sheet s;
    OEMDEV& d = s.dev;
    for (ObjectColorInfo* o : {&d.ColorImage, &d.ColorChar, &d.ColorGraphics}) *o = {2, 2, 2, 7};
    d.nColorGraphics = 0;
    d.nCommonRGBColor = 0;
    // Id and profile entry are set as a pair: 257 with the second RGB profile, and below 128 with
    // the second destination profile and 129 with the second simulation profile.
    d.nImageRGBColor = d.nCharRGBColor = d.nGraphicsRGBColor = 257;
    for (ColorProfileEntry* e : {&d.ImageRGBSc, &d.CharRGBSc, &d.GraphRGBSc}) *e = s.rgb[1];
    d.nImageDestColor = d.nCharDestColor = d.nGraphDestColor = d.nDestProfileMode = 128;
    for (ColorProfileEntry* e : {&d.ImageDestSc, &d.CharDestSc, &d.GraphDestSc, &d.DestProfile}) *e = s.dest[1];
    d.nSimProfileMode = 129;
    d.SimProfile = s.sim[1];
    d.nSimCMYKGray = 2;
    OEMDEV before{};
    // The comparison has to run between Default and Cancel, because Cancel puts the sheet's old
    // values back.
    Open(c.id, s,
         {automation::step::Do([&](HWND) { before = s.dev; }), automation::step::Click(kDefault),
          automation::step::Do([&](HWND) {
            const Names changed = Differences(before, s.dev);
            EXPECT_EQ(changed, c.defaultCopies)
                << "changed: " << Describe(changed) << "\nexpected: " << Describe(c.defaultCopies);
            // The set comparison shows only which fields changed; this checks that each of them
            // now holds exactly the default's bytes.
            for (const Field& f : kFields)
              if (c.defaultCopies.count(f.name)) {
                EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&s.dev) + f.offset,
                                      reinterpret_cast<const uint8_t*>(&def) + f.offset, f.size),
                          0)
                    << f.name;
              }
          }),
          automation::step::Click(IDCANCEL)});
  }
}

// The controls of each template in the built dialog library are those its row stores.
TEST_F(ColourTemplateDialogs, EachTemplateHoldsTheControlsOfItsRow) {
  // Runs over the real template table, so a row added there is checked without a change to this
  // test.
  for (const ColourTemplate& row : ColourTemplates()) {
    SCOPED_TRACE(row.templateId);
    HWND dialog = Create(row.templateId);
    std::set<int> shown, stored;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (FindColourControl(GetDlgCtrlID(child))) shown.insert(GetDlgCtrlID(child));
    for (int id : row.order) {
      stored.insert(id);
      // The radio pair has a single step in the row's order, so the text radio is added here;
      // otherwise it would count as a control without a store.
      if (id == kSameAsStep) stored.insert(kSameAsText);
    }
    // Works in both directions: a control that the row forgets fails, and so does a row entry
    // without a control in the dialog.
    EXPECT_EQ(shown, stored);
    for (int id : {IDOK, IDCANCEL, kHelp, kDefault}) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
    const bool buttons = GetDlgItem(dialog, kDownloadManager) != nullptr;
    // Download Manager and Manage Profiles come together: one flag of the row stands for both
    // buttons.
    EXPECT_EQ(buttons, row.downloadManager);
    EXPECT_EQ(GetDlgItem(dialog, kManageProfiles) != nullptr, row.downloadManager);
    DestroyWindow(dialog);
  }
}

// 2505 stores an edge check box only at OK; 2506 runs the change protocol at the click.
TEST_F(ColourTemplateDialogs, EdgeCheckBoxesAreRoutedIn2506ButNotIn2505) {
  PlatformClearModuleSwitches();  // the stand-in library counts the constraint passes
  for (int id : {2505, 2506}) {
    SCOPED_TRACE(id);
    Sheet s;
    s.dev.bImageEdgeEnhance = 0;
    // Neither -1 nor the 0xFF below is an expected result, so a step that never ran fails the test
    // instead of passing as "no pass, not stored".
    int passes = -1;
    uint8_t atClick = 0xFF;
    Open(id, s,
         {automation::step::Do([&](HWND d) {
            // Reset directly before the click, so that passes made while the dialog opened are not
            // counted.
            uilib_stand_in::Reset();
            automation::Click(GetDlgItem(d, kImageEdge));
            passes = uilib_stand_in::CountOf("DoConstraints");
            atClick = s.dev.bImageEdgeEnhance;
          }),
          automation::step::Click(IDOK)});
    // In 2505 the click causes no pass and the field stays 0 until OK; in 2506 it causes one pass
    // and the field is 1 at once. After OK both hold 1.
    EXPECT_EQ(passes, id == 2505 ? 0 : 1);
    EXPECT_EQ(atClick, id == 2505 ? 0 : 1);
    EXPECT_EQ(s.dev.bImageEdgeEnhance, 1);
  }
}

// ColorSetting_MngProf off takes Manage Profiles and its mark away in 2505 only.
TEST_F(ColourTemplateDialogs, TheManageProfilesSwitchActsIn2505Only) {
  Desc()->ColorSetting_MngProf = 0;
  for (int id : {2505, 128, 2589}) {
    SCOPED_TRACE(id);
    Sheet s;
    bool visible = true, enabled = true, markVisible = true;
    Open(id, s, {automation::step::Do([&](HWND d) {
           // Reads the control's own style bit. IsWindowVisible would also depend on whether the
           // parent window is shown.
           visible = GetWindowLongPtrW(GetDlgItem(d, kManageProfiles), GWL_STYLE) & WS_VISIBLE;
           enabled = IsWindowEnabled(GetDlgItem(d, kManageProfiles));
           markVisible = GetWindowLongPtrW(GetDlgItem(d, kManageProfilesMark), GWL_STYLE) & WS_VISIBLE;
         })});
    EXPECT_EQ(visible, id != 2505);
    EXPECT_EQ(enabled, id != 2505);
    EXPECT_EQ(markVisible, id != 2505);
  }
}

// "Same as settings for Image" in the templates with one common source keeps the graphics source; 125 has
// no image gray treatment, which reads as 0.
TEST_F(ColourTemplateDialogs, SameAsImageWithACommonSourceKeepsTheGraphicsSource) {
  for (int id : {125, 2508}) {
    SCOPED_TRACE(id);
    Sheet s;
    // Image source 1 and graphics source 133 differ, so a copied source would be seen in the check
    // below.
    s.dev.nImageRGBColor = 1;
    s.dev.nGraphicsRGBColor = 133;
    s.dev.ColorImage = {1, 2, 1, 0};
    s.dev.ColorGraphics = {0, 0, 2, 0};
    Open(id, s, {automation::step::Click(kSameAsImage)});  // routed at once; Cancel then puts it back
    Open(id, s, {automation::step::Click(kSameAsImage), automation::step::Click(IDOK)});
    EXPECT_EQ(s.dev.nColorGraphics, 1);
    EXPECT_EQ(s.dev.nGraphicsRGBColor, 133);
    EXPECT_EQ(s.dev.ColorGraphics.nColorChg, 1);
    EXPECT_EQ(s.dev.ColorGraphics.nScreen, 2);
    // The graphics byte starts at 2, so both results prove a write: 0 in template 125, and the
    // image's 1 in 2508.
    EXPECT_EQ(s.dev.ColorGraphics.nMkBlack, id == 125 ? 0 : 1);
  }
}

TEST_F(ColourTemplateDialogs, HelpButtonGivesTheTemplatesContext) {
  // The context does not follow from the template number: 2505 gives 6633 and its neighbour 2506
  // gives 6632, so each pair is spelled out.
  for (const auto& [id, context] : std::vector<std::pair<int, DWORD>>{{122, 6633},
                                                                      {123, 6632},
                                                                      {125, 6632},
                                                                      {2505, 6633},
                                                                      {2506, 6632},
                                                                      {2529, 6633},
                                                                      {2530, 6632},
                                                                      {2590, 6632}}) {
    SCOPED_TRACE(id);
    Sheet s;
    automation::ResetDialogAutomation();
    Open(id, s, {automation::step::Click(kHelp)});
    const auto calls = automation::HelpCalls();
    ASSERT_FALSE(calls.empty());
    // Only the last help call counts, and its data must be the context number of the template.
    EXPECT_EQ(calls.back().data, context);
  }
}

}  // namespace
