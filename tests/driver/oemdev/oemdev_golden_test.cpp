// The default OEMDEV and installed-options list of the sample model, compared with reviewed text
// files. Run with TN47_UPDATE_GOLDEN=1 to rewrite them after an intended change, and review the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "oemdev_builder.h"
#include "oemdev_dump.h"
#include "oemdev_fixture.h"
#include "printer_records.h"

namespace {

using oemdevtest::OpenedModel;

// The path starts at SourceDir(), so an update run writes the same file that a later comparison
// reads.
std::filesystem::path GoldenPath(const char* name) {
  return tn47test::SourceDir() / "tests" / "driver" / "oemdev" / "golden" / name;
}

// The ASSERT macros and GTEST_SKIP return from the function they stand in, so this must be void,
// and they end only this helper. The calling test goes on with its next statement, which is how
// FreeDefaultDevOption still runs after a mismatch.
void CompareWithGolden(const std::string& text, const char* name) {
  const auto path = GoldenPath(name);
  const char* update = std::getenv("TN47_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    // Binary mode here and in the read below keeps line ends as the dump wrote them. The temporary
    // stream closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
    GTEST_SKIP() << "rewrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with TN47_UPDATE_GOLDEN=1 once)";
  std::stringstream golden;
  golden << in.rdbuf();
  // Line by line, so that a failure names the field.
  std::istringstream want(golden.str()), got(text);
  std::string w, g;
  int line = 0;
  while (true) {
    const bool hw = static_cast<bool>(std::getline(want, w));
    const bool hg = static_cast<bool>(std::getline(got, g));
    ++line;
    if (!hw && !hg) break;
    ASSERT_EQ(g, w) << name << " line " << line;
  }
}

std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; *s; ++s) out += (*s < 0x80) ? static_cast<char>(*s) : '?';
  return out;
}

// The installed options, their values and the default selections as text.
std::string DumpDeviceOptions(const DeviceOptionItem* list, const DevOption& d) {
  std::ostringstream out;
  out << "OptionCount = " << d.OptionCount << "\n";
  // The list ends at a row with an empty keyword, and a null list prints no rows. The selection is
  // looked up by the row's own nIndex, not by its position in the list.
  for (const DeviceOptionItem* row = list; row && row->szKeyword[0]; ++row) {
    out << "option " << row->nIndex << " " << row->szKeyword << " \"" << Narrow(row->szDisplayName) << "\" selected "
        << d.Option[row->nIndex] << "\n";
    for (const OptionItem* v = row->pValues; v && v->szKeyword[0]; ++v)
      out << "  value " << v->nValue << " " << v->szKeyword << " \"" << Narrow(v->szDisplayName) << "\"\n";
  }
  for (int i = 0; i < kDevOptionTrayRows; ++i) {
    const DevOptionTrayRow& r = d.TrayRows[i];
    // The int cast prints the field as a number even if its type is a character type.
    out << "tray " << i << " paper " << r.nPaperSize << " dir " << r.nPaperDir << " type " << r.nPaperType << " weight "
        << r.nPaperWeight << " color " << r.nPaperColor << " prepunched " << int(r.nPaperPrePunched) << "\n";
  }
  out << "nEncryptionKey = " << d.nEncryptionKey << "\nAutoAcquisition = " << d.AutoAcquisition
      << "\nEMFSpool = " << d.EMFSpool << "\nDisplayConstMsg = " << d.DisplayConstMsg
      << "\nConfirmFaxNumber = " << d.ConfirmFaxNumber << "\n";
  return out.str();
}

class SampleModel : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = std::make_unique<OpenedModel>((tn47test::DriverDir() / "TRAXQELD.VDF").string());
    ASSERT_NE(model_->file, nullptr) << "the sample model is compiled into the driver folder";
    // Checked after file, because OpenedModel leaves desc null when the file did not open. A fatal
    // failure in SetUp keeps the test body from running.
    ASSERT_NE(model_->desc, nullptr);
  }
  std::unique_ptr<OpenedModel> model_;
};

TEST_F(SampleModel, DefaultOemdevMatchesTheReviewedDump) {
  BuildDefaultOEMDEV(model_->file, model_->desc, nullptr);
  const OEMDEV& d = DefaultOEMDEV();
  // A few values the sample model's description states directly.
  EXPECT_EQ(+d.nPaperSize, 9);
  // Unary plus hands the macro a copied value instead of a reference to a record field, which may
  // not be aligned.
  EXPECT_EQ(+d.rcMargin.left, 42);
  EXPECT_EQ(+d.nDefaultSource, 7);
  EXPECT_EQ(+d.sizInUserDefPaperIN.cx, 8268);  // 0.001 inch on this MFP
  EXPECT_EQ(+d.nBinding, 0);                   // four binding edges, portrait: LongEdgeLeft
  EXPECT_EQ(+d.nBackPattern, 2);               // CSE_CP_Pattern wins over CPE_CP_Pattern
  EXPECT_EQ(+d.nFrontCoverMode, 1);            // covers printed by the driver
  EXPECT_STREQ(d.PTInfoEach[0].szKey, "InTray1");
  EXPECT_STREQ(d.PTInfoEach[5].szKey, "InTrayManual");
  // Six rows are filled, 0 to 5, so the key at index 6 must be empty.
  EXPECT_EQ(d.PTInfoEach[6].szKey[0], '\0');
  CompareWithGolden(DumpOEMDEV(d), "sample_default_oemdev.txt");
}

TEST_F(SampleModel, InstalledOptionsMatchTheReviewedList) {
  BuildDefaultDevOption(model_->file, model_->desc, nullptr);
  const DevOption& d = DefaultDevOption();
  const DeviceOptionItem* list = DeviceOptionList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsDeviceOptionSet(&d, list, "OpHDD", "EnaOpHDD"));
  EXPECT_TRUE(IsDeviceOptionSet(&d, list, "OpMachine", "TN47-2C45"));
  EXPECT_FALSE(IsDeviceOptionSet(&d, list, "OpOutTray1", "EnaOpOutTray1"));
  CompareWithGolden(DumpDeviceOptions(list, d), "sample_device_options.txt");
  // Released last, since d and list are read up to the dump above.
  FreeDefaultDevOption();
}

}  // namespace
