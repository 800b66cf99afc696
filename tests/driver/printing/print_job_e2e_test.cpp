// Whole jobs through the host, read as text: what the printer receives, in which order.
#include "print_job_fixture.h"

using namespace jobtest;

namespace {

// Position of needle at or after from; fails the test when it is not there.
size_t After(const std::string& job, const std::string& needle, size_t from) {
  const size_t at = job.find(needle, from);
  EXPECT_NE(at, std::string::npos) << "missing after " << from << ": " << needle;
  return at == std::string::npos ? from : at;
}

TEST_F(PrintJobTest, SimplexJobWithSeparatorAndFrontCoverInStreamOrder) {
  UseSeparatorAndFrontCover();
  const std::string job = Print(SampleDocument(3));
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(job.rfind("\x1b%-12345X", 0), 0u) << job.substr(0, 40);  // the PJL start block comes first
  size_t at = After(job, "@PJL", 0);
  at = After(job, "%!PS-Adobe-3.0\n", at);
  EXPECT_EQ(job.find("@PJL", at), job.find("@PJL", job.find("%%EOF\n")));  // no PJL inside the PostScript
  at = After(job, "%%BeginSetup\n", at);
  at = After(job, "<< /Collate ", at);  // a feature command of the setup
  at = After(job, "do_HeaderPage\r\n", at);
  at = After(job, "<< /NumCopies 1 >> setpagedevice\r\n", at);
  at = After(job, "%% Add Front cover page operator _GXR-PS_Begin_\n", at);
  at = After(job, "showpage\n", at);
  at = After(job, "%% Add Front cover page operator _GXR-PS_End_\n", at);
  at = After(job, "%%EndSetup\n", at);
  for (int k = 1; k <= 3; ++k) at = After(job, "%%Page: " + std::to_string(k) + " ", at);
  at = After(job, "%%EOF\n", at);
  at = After(job, "@PJL", at);  // the end block
  EXPECT_EQ(job.find("%%Page: 4 "), std::string::npos);
}

TEST_F(PrintJobTest, SeparatorOwnerWithParenthesesAndBackslashStaysOneString) {
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("o(b)r\\ien"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("o(b)r\\ien")));
  dev_.CoverPrinter.bSeparator = 1;
  dev_.CoverPrinter.nSeparatorMode = 2;
  const std::string job = Print(SampleDocument(1));
  EXPECT_NE(job.find("(o\\(b\\)r\\\\ien)\r\n"), std::string::npos);
}

TEST_F(PrintJobTest, CapturedFormCarriesNoPjlAndCommentsOutEveryPageEnd) {
  dev_.bCreateForm = 1;
  dev_.bOverlay = 0;
  auto device = host_.EnablePDEV(u"TN47 Printer", &dev_);
  ASSERT_NE(device, nullptr);
  // The UI plug-in's part: the form file with its 224-byte header, handed over by escape at the job start.
  const fs::path path = tmp() / "FORM.OVL";
  const std::u16string wpath = path.u16string();
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(wpath.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string header(224, '\0');
  std::memcpy(&header[0], "QLV2", 4);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(file, header.data(), 224, &put, nullptr));
  const std::string text = SampleDocument(2);
  tn47host::PsDocument doc;
  std::string error;
  ASSERT_TRUE(tn47host::ParsePsDocument(text, &doc, &error)) << error;
  ASSERT_TRUE(tn47host::WritePsJob(host_, *device, doc, u"Form", &error, [&](tn47host::HostDevice& d) {
    uint64_t handle = reinterpret_cast<uintptr_t>(file);
    EXPECT_EQ(host_.Escape(d, 0x40001, 8, &handle, 0, nullptr), 1u);
  })) << error;
  host_.DisablePDEV(*device);
  const std::string form = ReadText(path).substr(224);
  EXPECT_EQ(form.find("@PJL"), std::string::npos);
  EXPECT_EQ(form.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  size_t ends = 0;
  for (size_t at = form.find("LH\n"); at != std::string::npos; at = form.find("LH\n", at + 3)) {
    EXPECT_EQ(form.substr(at - 2, 2), "%%") << at;
    ++ends;
  }
  EXPECT_EQ(ends, 2u);
  EXPECT_NE(form.find("%%BeginProlog\nfalse{\r\n"), std::string::npos);
  EXPECT_NE(form.find("}if\r\n%%%%EOF\n"), std::string::npos) << form.substr(form.size() - 300);
}

}  // namespace
