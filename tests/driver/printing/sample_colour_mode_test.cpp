// The sample model's colour modes: the page setup of a job writes the colour model of the mode the job
// asks for (nColorMode 0 full colour, 1 grayscale, 2 two colours), the same mode its job ticket names.
#include "feature_commands.h"
#include "printing_fixture.h"

using namespace printtest;

namespace {

// The sample model's own command file in place of a test's.
class SampleColourModeTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    FreeCommandTables();
    LoadCommandVdfFrom(W((tn47test::DriverDir() / "TRAXQELM.VDF").u16string()));
  }
};

TEST_F(SampleColourModeTest, PageSetupWritesTheColourModelOfTheMode) {
  struct Case {
    uint8_t mode;
    const char* written;
    const char* notWritten;
  } cases[] = {
      {0, "/ProcessColorModel /DeviceCMYK", "/DeviceGray"},
      {1, "/ProcessColorModel /DeviceGray", "/DeviceCMYK"},
      {2, "/TwoColorMode true", "/DeviceGray"},
  };
  for (const Case& c : cases) {
    dev_.nColorMode = c.mode;
    host_.Clear();
    EmitFeatureCommands(&devobj_, &host_);
    const std::string written = host_.All();
    EXPECT_NE(written.find(c.written), std::string::npos) << int(c.mode) << ": " << written;
    EXPECT_EQ(written.find(c.notWritten), std::string::npos) << int(c.mode) << ": " << written;
  }
}

}  // namespace
