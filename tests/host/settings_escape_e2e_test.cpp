// The settings-transfer escapes reach TRAXQELU's exports, shown with a stand-in library that records its
// calls, placed beside a copy of the rendering plug-in.
#include "host_fixture.h"

using namespace hosttest;

namespace {

constexpr ULONG kExport = 10000, kPersonalInfo = 10002, kErrorMsg = 10004;

class SettingsEscapeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const auto fixture = tn47test::DriverDir().parent_path() / "test-fixtures" / "render" / "TRAXQELU.DLL";
    ASSERT_TRUE(std::filesystem::exists(fixture)) << fixture;
    std::filesystem::copy_file(tn47test::DriverDir() / "TRAXQELG.DLL", tmp() / "TRAXQELG.DLL");
    std::filesystem::copy_file(fixture, tmp() / "TRAXQELU.DLL");
    // Hold the stand-in so that its log lives across the plug-in's load and free of it.
    auto stub = U16(tmp() / "TRAXQELU.DLL");
    stub_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(stub.c_str()));
    ASSERT_NE(stub_, nullptr);
    // The detour through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(stub_, "FixtureCallLog")));
    ASSERT_NE(log_, nullptr);
    ASSERT_TRUE(host_.LoadFromFolder(U16(tmp()))) << host_.error();
    device_ = host_.EnablePDEV(u"TN47 Printer");
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT stops SetUp early, so the device may still be null here.
    if (device_) host_.DisablePDEV(*device_);
    HostTest::TearDown();
  }
  HMODULE stub_ = nullptr;
  const char* (*log_)() = nullptr;
  std::unique_ptr<tn47host::HostDevice> device_;
};

TEST_F(SettingsEscapeTest, ExportNeedsTheWholeInputAndReadsEachHalfBounded) {
  // Two halves of 4096 bytes: the file path at 0, the printer name at 4096. The copies leave out
  // the terminators; the zero fill supplies them.
  std::vector<char> in(8192, 0);
  std::memcpy(in.data(), "C:\\settings.dat", 15);
  std::memcpy(in.data() + 4096, "TN47 Printer", 12);
  int result = -1;
  // One input byte too few, then one output byte too few for the int: both return 0, and the empty
  // log shows the library was not reached.
  EXPECT_EQ(host_.Escape(*device_, kExport, 8191, in.data(), 4, &result), 0u);
  EXPECT_EQ(host_.Escape(*device_, kExport, 8192, in.data(), 3, &result), 0u);
  EXPECT_STREQ(log_(), "");
  EXPECT_EQ(host_.Escape(*device_, kExport, 8192, in.data(), 4, &result), 1u);
  EXPECT_EQ(result, 7);
  EXPECT_STREQ(log_(), "Export(TN47 Printer,C:\\settings.dat);");

  // Neither half terminated: each name stops at the end of its own half.
  std::vector<char> full(8192, 'a');
  std::memset(full.data() + 4096, 'b', 4096);
  EXPECT_EQ(host_.Escape(*device_, 10001, 8192, full.data(), 4, &result), 1u);
  // Of each 4096-byte half 4095 characters arrive, and no 'b' runs into the path.
  const std::string expected = "Import(" + std::string(4095, 'b') + "," + std::string(4095, 'a') + ");";
  // The log accumulates, so the earlier Export entry is cut off by its length.
  EXPECT_EQ(std::string(log_()).substr(std::string("Export(TN47 Printer,C:\\settings.dat);").size()), expected);
}

TEST_F(SettingsEscapeTest, QuestionsAndTheErrorText) {
  struct Case {
    uint32_t asked;
    ULONG answer;
  } cases[] = {{kExport, 1}, {kPersonalInfo, 0}, {0x55550000u | kExport, 1}, {kErrorMsg, 1}};
  for (const Case& c : cases) {
    uint32_t in = c.asked;
    EXPECT_EQ(host_.Escape(*device_, QUERYESCSUPPORT, 4, &in, 0, nullptr), c.answer) << std::hex << c.asked;
  }
  std::vector<char> in(8192, 0);
  int result = 0;
  EXPECT_EQ(host_.Escape(*device_, kPersonalInfo, 8192, in.data(), 4, &result), 0u);  // no such export
  int code = 12;
  char text[10];
  std::memset(text, '#', sizeof(text));
  EXPECT_EQ(host_.Escape(*device_, kErrorMsg, 4, &code, sizeof(text), text), 1u);
  // Ten bytes hold nine characters and the terminator, which must overwrite a '#'.
  EXPECT_EQ(std::string(text), "The setti");
  EXPECT_EQ(host_.Escape(*device_, kErrorMsg, 3, &code, sizeof(text), text), 0u);
  // A single entry: the 3-byte input was turned down before the library.
  EXPECT_STREQ(log_(), "ErrorMsg(12);");
  EXPECT_EQ(device_->HostCalls(INDEX_DrvEscape), 0);
}

}  // namespace
