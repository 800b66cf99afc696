// tn47host options and print --option: the document pages' features by name, listed with their current choices
// and chosen for one job through the pages' rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control_table.h"
#include "feature_page.h"
#include "feature_table.h"
#include "my_tab_model.h"
#include "rule_index.h"
#include "test_support.h"
#include "tn47host_runner.h"

namespace {

// A feature's marks in one word list: "locked", "greyed", "hidden" as they apply, in that order.
std::string Marks(bool locked, bool greyed, bool hidden) {
  std::string marks;
  for (const auto& [on, word] : {std::pair{locked, "locked"}, std::pair{greyed, "greyed"}, std::pair{hidden, "hidden"}})
    if (on) marks += std::string(marks.empty() ? "" : " ") + word;
  return marks;
}

class TnHostOptions : public tn47hosttest::ToolSessionTest {
 protected:
  void SetUp() override {
    ToolSessionTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n"
                                      "%%Page: 1 1\n72 72 100 100 rectfill showpage\n"
                                      "%%Page: 2 2\n200 200 100 100 rectfill showpage\n%%EOF\n";
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The job's bytes without the value of its job id line, which names the moment it was made.
  std::string JobWithoutId(const std::string& file) {
    std::string job = tn47test::ReadText(tmp() / file);
    const size_t at = job.find("@PJL SET DRIVERJOBID=");
    if (at != std::string::npos) job.erase(at, job.find('\r', at) - at);
    return job;
  }
};

TEST_F(TnHostOptions, ListsEachDocumentFeatureWithItsChoicesAndTheCurrentOne) {
  std::string out;
  ASSERT_EQ(Run("options", &out), 0) << out;
  const std::vector<std::string> lines = Lines(out);
  // One line of each document page, as the sample model's defaults and installed options give them.
  for (const char* expected : {
           "Orientation/Orientation: *Portrait Landscape",                                // Basics
           "Copies/Copies: *1 (a whole number)",                                          //
           "JobOffset/Job Offset: *Off On  [locked]  [greyed]",                           // no finisher installed
           "DoubleSides/Print Type: Simplex *Duplex Booklet Booklet_Noreduction",         // Layout
           "Nup_op/Pages: *2up 4up 6up 9up 16up 2x2 3x3 4x4  [greyed]",                   // N-up is off
           "Staple_op/Staple_op: *Staple_Off Staple_1 Staple_2 Staple_Center  [greyed]",  // Finish
           "Resolution/Resolution: *Res600 Res1200",                                      // Quality
           "FrontCover/Front Cover: *Off On",                                             // Cover Page
           "EmailNotify/Email Notification: *Off On",                                     // Other
       })
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << out;
  // Every line is KEYWORD/Name: and marks exactly one choice as the current one.
  for (const std::string& line : lines) {
    EXPECT_NE(line.find('/'), std::string::npos) << line;
    EXPECT_LT(line.find('/'), line.find(": ")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '*'), 1) << line;
  }

  // Every feature row of the UI library's feature table that a document page shows with choices is listed.
  {
    std::string error;
    ASSERT_TRUE(tn47host::StartUiFrameworkInProcess(tn47test::DriverDir().u16string(), &error)) << error;
    std::set<std::string> documentFeatures;
    for (const FeatureRow* r = FeatureTable; r && r->szFeature[0]; ++r) {
      if (r->bDeviceOption) continue;
      const bool choices =
          r->nControlKind == kControlRadio || r->nControlKind == kControlCheck ||
          ((r->nControlKind == kControlCombo || r->nControlKind == kControlList) && GetOptionRowAt(r->pOptionList, 0));
      bool onDocumentPage = false;
      for (int32_t id : r->nPageId)
        for (const DocumentPageRow* p = DocumentPageTable(); id && p->nTemplateId; ++p)
          onDocumentPage = onDocumentPage || p->nTemplateId == id;
      if (choices && onDocumentPage) documentFeatures.insert(platform::WideToUtf8(std::u16string(r->szFeature)));
    }
    tn47host::StopUiFrameworkInProcess();
    ASSERT_GT(documentFeatures.size(), 40u);
    for (const std::string& keyword : documentFeatures) {
      bool listed = false;
      for (const std::string& line : lines) listed = listed || line.rfind(keyword + "/", 0) == 0;
      // The binding edge is listed under the keyword the sheet's orientation selects; the sample's Basics template
      // leaves out the second paper option's check box; the colour-mode buttons are the twin of the SelectColor
      // list, which holds the value.
      if (keyword.rfind("BindingEdge", 0) == 0 || keyword == "PaperOption2" || keyword == "SelectColor_RB") continue;
      EXPECT_TRUE(listed) << keyword << "\n" << out;
    }
  }

  // The current choice follows the stored settings; --json gives the same for scripts.
  ASSERT_EQ(Run("settings set nDuplex=1 nCopies=3", &out), 0) << out;
  out.clear();
  ASSERT_EQ(Run("options", &out), 0) << out;
  EXPECT_NE(out.find("DoubleSides/Print Type: *Simplex Duplex Booklet Booklet_Noreduction\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Copies/Copies: *3 (a whole number)\n"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("options --json", &out), 0) << out;
  const size_t duplex = out.find(
      "{\"keyword\": \"DoubleSides\", \"name\": \"Print Type\", \"page\": \"Layout\", \"kind\": \"choice\", "
      "\"current\": \"Simplex\", \"locked\": false, \"greyed\": false, \"hidden\": false, \"field\": \"nDuplex\", "
      "\"choices\": "
      "[{\"keyword\": \"Simplex\", "
      "\"name\": \"1-Sided\"");
  ASSERT_NE(duplex, std::string::npos) << out;
  EXPECT_LT(out.find("{\"keyword\": \"Booklet_Noreduction\"", duplex), out.find('\n', duplex)) << out;
}

// A feature whose control its page greys until another choice is made is marked greyed, as the page shows it;
// locked is the rules' and the printer's fixed settings' own mark. Whatever options calls greyed, the pages and
// print --option cannot choose now, and they say why.
TEST_F(TnHostOptions, MarksTheFeaturesWhosePageGreysTheirControl) {
  // Each listed feature's marks ("" for none, else those of "locked", "greyed" and "hidden", in that order, one
  // blank apart), from the text and from the JSON, which must agree.
  auto marks = [&]() {
    std::map<std::string, std::string> text, json;
    std::string out;
    EXPECT_EQ(Run("options", &out), 0) << out;
    for (const std::string& line : Lines(out)) {
      text[line.substr(0, line.find('/'))] =
          Marks(line.find("  [locked]") != std::string::npos, line.find("  [greyed]") != std::string::npos,
                line.find("  [hidden]") != std::string::npos);
    }
    out.clear();
    EXPECT_EQ(Run("options --json", &out), 0) << out;
    for (const std::string& line : Lines(out)) {
      const size_t at = line.find("{\"keyword\": \"");
      if (at == std::string::npos) continue;
      const std::string keyword = line.substr(at + 13, line.find('"', at + 13) - at - 13);
      const bool locked = line.find("\"locked\": true") != std::string::npos;
      const bool greyed = line.find("\"greyed\": true") != std::string::npos;
      const bool hidden = line.find("\"hidden\": true") != std::string::npos;
      EXPECT_TRUE(greyed || line.find("\"greyed\": false") != std::string::npos) << line;
      EXPECT_TRUE(hidden || line.find("\"hidden\": false") != std::string::npos) << line;
      json[keyword] = Marks(locked, greyed, hidden);
    }
    EXPECT_EQ(text, json);
    return text;
  };
  struct Case {
    const char* feature;
    const char* fresh;  // on a fresh printer without a finisher
    const char* after;  // Zoom manual, a finisher installed and stapling on with a position
  } cases[] = {
      {"ZoomValue", "greyed", ""},                      // the zoom factor waits for a manual zoom
      {"Zoom", "", ""},                                 //
      {"Staple_op", "greyed", ""},                      // the staple position waits for stapling
      {"Staple", "", ""},                               //
      {"JobOffset", "locked greyed", "locked greyed"},  // a fixed setting keeps it off; its check box greyed with it
      {"DoubleSides", "", ""},                          //
      {"MediaType", "hidden", "hidden"},                // the Basics page of the sample model hides it: not greyed
  };
  std::map<std::string, std::string> fresh = marks();
  for (const Case& c : cases) EXPECT_EQ(fresh[c.feature], c.fresh) << c.feature;

  // What options marks greyed the pages do not take, and print --option says so.
  std::string out;
  EXPECT_EQ(Run("page --id 100 ZoomValue=50", &out), 3) << out;
  EXPECT_NE(out.find("ZoomValue=50: refused"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(Run("print in.ps -o job.prn -O ZoomValue=50", &out), 2) << out;
  EXPECT_NE(out.find("ZoomValue=50: the Basics page cannot choose it now; ZoomValue is greyed on the Basics page in "
                     "the current settings (it depends on another choice)"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("refused by the model's rules"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(Run("print in.ps -o job.prn -O MediaType=Plain", &out), 2) << out;
  EXPECT_NE(out.find(": the Basics page cannot choose it now; it does not show MediaType in the current settings"),
            std::string::npos)
      << out;
  // An earlier choice of the same list enables it.
  out.clear();
  EXPECT_EQ(Run("print in.ps -o job.prn -O Zoom=ZoomManual -O ZoomValue=50", &out), 0) << out;
  EXPECT_NE(out.find("ZoomValue=50: applied (nScale=50)"), std::string::npos) << out;

  // The choices the greyed controls wait for, made on their pages and stored.
  tn47hosttest::SetFinisherInstalled(true);
  ASSERT_EQ(Run("page --id 100 --save Zoom=ZoomManual", &out), 0) << out;
  ASSERT_EQ(Run("page --id 109 --save Staple=On Staple_op=Staple_1", &out), 0) << out;
  std::map<std::string, std::string> after = marks();
  for (const Case& c : cases) EXPECT_EQ(after[c.feature], c.after) << c.feature;
}

// A choice by name gives the job its fields give: by keyword, by the Linux printing name, in any case.
TEST_F(TnHostOptions, OptionGivesTheSameJobAsTheFieldsItSets) {
  struct Case {
    const char* options;
    const char* fields;
  } cases[] = {
      {"-O DoubleSides=Simplex", "--set nDuplex=1"},
      {"--option doublesides=SIMPLEX", "--set nDuplex=1"},
      {"--option=Orientation=landscape", "--set nOrientation=2"},
      {"-Ocopies=3", "--set nCopies=3"},
      {"-O Copies=3 -O Collate=On", "--set nCopies=3 bCollate=1"},
      {"-O sides=one-sided", "--set nDuplex=1"},
      {"-O media=A3", "--set nPaperSize=8"},
      {"-O PaperSize=a5", "--set nPaperSize=11"},
      {"-O DoubleSides=1-sided", "--set nDuplex=1"},  // a choice by its display name
      // The orientation is chosen first whatever the order: the short edge of a landscape sheet is its left one.
      {"-O sides=two-sided-short-edge -O number-up=4 -O orientation-requested=landscape -O media=A3",
       "--set nOrientation=2 nDuplex=2 nBinding=4 bNup=1 nNup=2 nPaperSize=8"},
      {"-O sides=two-sided-long-edge", "--set nDuplex=2 nBinding=0"},
      {"-O number-up=1", "--set bNup=0"},
      {"-O Nup=on -O Nup_op=9UP", "--set bNup=1 nNup=4"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(Run(std::string("print in.ps -o by-name.prn ") + c.options, &out), 0) << c.options << "\n" << out;
    ASSERT_EQ(Run(std::string("print in.ps -o by-field.prn ") + c.fields, &out), 0) << c.fields << "\n" << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << c.fields << "\n" << out;
    EXPECT_EQ(JobWithoutId("by-name.prn"), JobWithoutId("by-field.prn")) << c.options << " vs " << c.fields;
  }
}

// What the rules change or refuse is said, and a name or choice the printer does not know gets the nearest ones.
TEST_F(TnHostOptions, SaysWhatTheRulesDidAndSuggestsNearNames) {
  {  // Booklet printing turns N-up off: said, and the job is the one of those fields.
    std::string out;
    ASSERT_EQ(Run("print in.ps -o by-name.prn -O Nup=On -O DoubleSides=Booklet", &out), 0) << out;
    EXPECT_NE(out.find("DoubleSides=Booklet: applied (nDuplex=3)"), std::string::npos) << out;
    EXPECT_NE(out.find("the rules said: To use this feature, the following settings will be changed"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("the rules also changed bNup: 1 -> 0"), std::string::npos) << out;
    ASSERT_EQ(Run("print in.ps -o by-field.prn --set nDuplex=3", &out), 0) << out;
    EXPECT_EQ(JobWithoutId("by-name.prn"), JobWithoutId("by-field.prn"));
  }
  struct Case {
    const char* options;
    const char* message;
  } cases[] = {
      {"-O duplex=on", "no feature \"duplex\" on this printer; did you mean DoubleSides=Duplex?"},
      {"-O DoubleSide=Duplex", "no feature \"DoubleSide\" on this printer; did you mean DoubleSides?"},
      {"-O orientaton=landscape", "did you mean Orientation"},
      {"-O DoubleSides=Duplx", "DoubleSides has no choice \"Duplx\"; did you mean Duplex?"},
      {"-O Copies=two", "Copies takes a whole number"},
      {"-O sides=both", "sides takes one-sided, two-sided-long-edge or two-sided-short-edge"},
      {"-O number-up=5", "number-up takes 1, 2, 4, 6, 9, 16"},
      {"-O orientation-requested=5", "the pages offer no reversed orientations"},
      {"-O media=A7", "no paper of that name"},
      {"-O page-ranges=1-2", "it offers no page ranges"},
      {"-O JobOffset=On", "JobOffset is locked on the Basics page"},
      {"-O Duplex", "-O needs FEATURE=CHOICE"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(std::string("print in.ps -o job.prn ") + c.options, &out), 2) << c.options << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.options << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn")) << c.options;
  }
}

// Stapling chosen by name is what the Finish page makes of the clicks, whichever command makes them. The page
// leaves the position at Staple_Off when only the check box is clicked, so the job is refused as the page's
// OK is refused by `page --save`; with a position, the job is the one of the fields the page and its rules set
// (the finisher's tray among them).
TEST_F(TnHostOptions, StaplingByNameIsWhatTheFinishPageMakesOfIt) {
  tn47hosttest::SetFinisherInstalled(true);
  std::string page, out;
  EXPECT_EQ(Run("page --id 109 --save Staple=On", &page), 3) << page;
  EXPECT_NE(page.find("Staple=On: applied\n"), std::string::npos) << page;
  EXPECT_NE(page.find("nStapleMode=0 refused; allowed: the staple positions of the model (3, 5, 8)"), std::string::npos)
      << page;
  EXPECT_EQ(Run("print in.ps -o job.prn -O Staple=On", &out), 2) << out;
  EXPECT_NE(out.find("nStapleMode=0 refused; allowed: the staple positions of the model (3, 5, 8)"), std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn"));

  out.clear();
  ASSERT_EQ(Run("page --id 109 Staple=On Staple_op=Staple_1", &page), 0) << page;
  EXPECT_NE(page.find("changed nOutBin: 1 -> 271"), std::string::npos) << page;
  ASSERT_EQ(Run("print in.ps -o by-name.prn -O Staple=On -O Staple_op=Staple_1", &out), 0) << out;
  EXPECT_NE(out.find("the rules also changed nOutBin: 1 -> 271"), std::string::npos) << out;
  ASSERT_EQ(Run("print in.ps -o by-field.prn --set bStaple=1 nStapleMode=3 nOutBin=271", &out), 0) << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  EXPECT_EQ(JobWithoutId("by-name.prn"), JobWithoutId("by-field.prn"));
  EXPECT_NE(JobWithoutId("by-name.prn").find("/Staple 3"), std::string::npos);
}

// `page` with a feature its template lacks says which page has it, or the nearest names.
TEST_F(TnHostOptions, PageSaysWhereAFeatureIsChosen) {
  struct Case {
    const char* args;
    const char* hint;
  } cases[] = {
      {"page DoubleSides=Simplex",
       "page 100 has no control that chooses DoubleSides=Simplex; DoubleSides is on the "
       "Layout page (--id 101)"},
      {"page Duplex=Simplex", "did you mean DoubleSides=Duplex (--id 101)?"},
      {"page --id 101 DoubleSide=Simplex", "did you mean DoubleSides?"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), 2) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.hint), std::string::npos) << c.args << "\n" << out;
  }
}

}  // namespace
