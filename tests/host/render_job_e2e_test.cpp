// Jobs through the host: counting read back by the UI plug-in's escape, suppression, the spool file and the
// overlay-form capture.
#include "host_fixture.h"
#include "oemdev_template.h"

using namespace hosttest;

namespace {

OEMDEV Settings(void (*change)(OEMDEV&)) {
  OEMDEV dev;
  std::memcpy(&dev, &GetOEMDEVTemplate(), sizeof(dev));
  dev.nPaperSize = 9;
  dev.nOutPaperSize = 357;
  dev.nMediaType = 0;
  dev.bCreateForm = 0;
  if (change) change(dev);
  return dev;
}

TEST_F(HostTest, TwoUpDuplexCountsReadThroughTheEscape) {
  LoadPlugin();
  OEMDEV dev = Settings([](OEMDEV& d) { d.bNup = 1, d.nNup = 1, d.nDuplex = 2; });
  auto d = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(host_.StartDoc(*d, WSTR("Two-up")));
  const uint32_t sides[] = {1, 1, 2, 2}, sheets[] = {1, 1, 1, 1}, front[] = {1, 1, 0, 0};
  for (int page = 0; page < 4; ++page) {
    ASSERT_TRUE(host_.StartPage(*d));
    std::vector<BYTE> pdev = Pdev(*d);
    EXPECT_EQ(U32At(pdev, kPdevSideCount), sides[page]) << "page " << page + 1;
    EXPECT_EQ(U32At(pdev, kPdevSheetCount), sheets[page]) << "page " << page + 1;
    EXPECT_EQ(U32At(pdev, kPdevFrontSide), front[page]) << "page " << page + 1;
    host_.TextOut(*d);
    host_.SendPage(*d);
  }
  std::vector<BYTE> small(sizeof(OEMDEV) - 1);
  EXPECT_EQ(host_.Escape(*d, kGetOemdev, 0, nullptr, static_cast<ULONG>(small.size()), small.data()), 0u);
  std::vector<BYTE> whole(sizeof(OEMDEV));
  EXPECT_EQ(host_.Escape(*d, kGetOemdev, 0, nullptr, static_cast<ULONG>(whole.size()), whole.data()), 1u);
  // The device context's settings: what the plug-in's DevMode made of the job's.
  EXPECT_EQ(std::memcmp(whole.data(), d->Oemdev(), sizeof(OEMDEV)), 0);
  host_.EndDoc(*d);
  // Every byte of the host went through the plug-in into the job, in order.
  EXPECT_EQ(ReadFileBytes(host_.SpoolFile(*d)), d->hostOutput);
  EXPECT_NE(d->hostOutput.find("%%Page: 4 4\n"), std::string::npos);
  EXPECT_EQ(d->HostCalls(INDEX_DrvTextOut), 4);
  host_.DisablePDEV(*d);
}

TEST_F(HostTest, SuppressedJobDrawsNothingButStillCountsPages) {
  LoadPlugin();
  OEMDEV dev = Settings(nullptr);
  auto d = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(d, nullptr);
  host_.StartDoc(*d, WSTR("Cancelled"));
  EXPECT_EQ(host_.Escape(*d, kSuppressOutput, 0, nullptr, 0, nullptr), 1u);
  host_.StartPage(*d);
  EXPECT_TRUE(host_.BitBlt(*d));
  EXPECT_TRUE(host_.TextOut(*d));
  host_.SendPage(*d);
  host_.EndDoc(*d);
  EXPECT_EQ(d->HostCalls(INDEX_DrvBitBlt), 0);
  EXPECT_EQ(d->HostCalls(INDEX_DrvTextOut), 0);
  EXPECT_EQ(d->HostCalls(INDEX_DrvStartPage), 1);
  EXPECT_EQ(d->HostCalls(INDEX_DrvSendPage), 1);
  EXPECT_EQ(ReadFileBytes(host_.SpoolFile(*d)).find("fill"), std::string::npos);
  host_.DisablePDEV(*d);
}

TEST_F(HostTest, ResetMovesTheStartedDocumentToTheNewContext) {
  LoadPlugin();
  OEMDEV dev = Settings([](OEMDEV& d) { d.bNup = 1, d.nNup = 2, d.nDuplex = 1; });
  auto a = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(a, nullptr);
  host_.StartDoc(*a, WSTR("Reset"));
  for (int i = 0; i < 5; ++i) host_.StartPage(*a);
  auto b = host_.EnablePDEV(u"TN47 Printer", &dev);
  host_.ResetPDEV(*a, *b);
  std::vector<BYTE> pdev = Pdev(*b);
  EXPECT_EQ(U32At(pdev, 700), 1u);  // document started
  EXPECT_EQ(U32At(pdev, 696), 5u);  // pages of the document
  EXPECT_EQ(U32At(pdev, 724), 5u);  // page position continues with the same settings
  EXPECT_EQ(U32At(pdev, 692), 0u);  // no layout change
  EXPECT_EQ(U32At(pdev, 720), a->jobId);
  host_.DisablePDEV(*a);
  host_.EndDoc(*b);
  host_.DisablePDEV(*b);
}

// The page boundaries reach the spooler: the queue counts the job's pages, and a job deleted from the queue
// (here through another handle, as another process would) is noticed at the next page, which fails with
// ERROR_PRINT_CANCELLED and leaves the device marked so the job writer stops.
TEST_F(HostTest, PagesReachTheQueueAndADeletedJobStopsAtTheNextPage) {
  LoadPlugin();
  OEMDEV dev = Settings(nullptr);
  auto d = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(host_.StartDoc(*d, WSTR("Counted")));
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(host_.StartPage(*d));
    ASSERT_TRUE(host_.SendPage(*d));
  }
  const DWORD job = d->jobId;
  host_.EndDoc(*d);
  EXPECT_FALSE(d->cancelled);
  HANDLE queue = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(WSTR("TN47 Printer")), &queue, nullptr));
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetJobW(queue, job, 1, info.data(), static_cast<DWORD>(info.size()), &needed));
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1W*>(info.data())->TotalPages, 3u);
  host_.DisablePDEV(*d);

  auto e = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(host_.StartDoc(*e, WSTR("Deleted")));
  ASSERT_TRUE(host_.StartPage(*e));
  ASSERT_TRUE(SetJobW(queue, e->jobId, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_FALSE(host_.SendPage(*e));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  EXPECT_TRUE(e->cancelled);
  EXPECT_FALSE(host_.StartPage(*e));
  host_.EndDoc(*e);
  host_.DisablePDEV(*e);
  ClosePrinter(queue);
}

// A reset in the middle of a document keeps the job's printer handle: what the plug-in writes through the new
// context goes into the same job, and the pages after the reset are counted in it.
TEST_F(HostTest, ResetKeepsWritingIntoTheSameJob) {
  LoadPlugin();
  OEMDEV dev = Settings(nullptr);
  auto a = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(host_.StartDoc(*a, WSTR("Reset")));
  ASSERT_TRUE(host_.StartPage(*a));
  ASSERT_TRUE(host_.SendPage(*a));
  auto b = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(b, nullptr);
  host_.ResetPDEV(*a, *b);
  host_.DisablePDEV(*a);
  ASSERT_TRUE(host_.StartPage(*b));
  EXPECT_EQ(host_.Write(*b, "%after-reset\n"), 13u);
  ASSERT_TRUE(host_.SendPage(*b));
  host_.EndDoc(*b);
  EXPECT_NE(ReadFileBytes(host_.SpoolFile(*b)).find("%after-reset"), std::string::npos);
  HANDLE queue = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(WSTR("TN47 Printer")), &queue, nullptr));
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetJobW(queue, b->jobId, 1, info.data(), static_cast<DWORD>(info.size()), &needed));
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1W*>(info.data())->TotalPages, 2u);
  ClosePrinter(queue);
  host_.DisablePDEV(*b);
}

// Journaling: a printer without a local key (a connection) is never journaled; a watermark job on any
// other printer is.
TEST_F(HostTest, JournalingFollowsConnectionAndWatermark) {
  LoadPlugin();
  struct Case {
    bool localKey;
    bool watermark;
    bool printer;
    bool dontJournal;
  } cases[] = {{false, true, true, true}, {false, false, true, true},  {true, true, true, false},
               {true, false, true, true}, {false, true, false, false}, {false, false, false, true}};
  for (const Case& c : cases) {
    LPCWSTR local = WSTR("System\\CurrentControlSet\\Control\\Print\\Printers\\TN47 Printer");
    if (c.localKey) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, local, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
    } else {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, local);  // a connection: the local Printers key has no entry
    }
    static bool wmk;
    wmk = c.watermark;
    OEMDEV dev = Settings([](OEMDEV& d) { d.bWmk = wmk; });
    auto d = host_.EnablePDEV(c.printer ? u"TN47 Printer" : u"", &dev);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ((d->devInfo.flGraphicsCaps & GCAPS_DONTJOURNAL) != 0, c.dontJournal)
        << c.localKey << c.watermark << c.printer;
    EXPECT_EQ(d->devInfo.flGraphicsCaps2 & GCAPS2_JPEGSRC, 0u);
    host_.DisablePDEV(*d);
  }
}

// ---- Overlay-form capture ----

TEST_F(HostTest, CaptureWithoutAFileSwallowsTheJob) {
  LoadPlugin();
  OEMDEV dev = Settings([](OEMDEV& d) { d.bCreateForm = 1; });
  auto d = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(d, nullptr);
  host_.StartDoc(*d, WSTR("Form"));
  EXPECT_EQ(host_.Write(*d, std::string(4096, 'x')), 4096u);
  host_.EndDoc(*d);
  EXPECT_EQ(ReadFileBytes(host_.SpoolFile(*d)), "");
  host_.DisablePDEV(*d);
}

TEST_F(HostTest, CaptureIntoAFormFileKeepsItsPageSizeCurrent) {
  LoadPlugin();
  OEMDEV dev = Settings([](OEMDEV& d) {
    d.bCreateForm = 1;
    d.nOutPaperSize = 9;
    d.sizOutPaper = {2100, 2970};
    d.nPaperSize = 11;  // A5
    d.sizPaper = {1480, 2100};
  });
  auto d = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(d, nullptr);
  // The UI plug-in's part: the 224-byte header, the file positioned after it, the handle by escape.
  std::string header(224, '\0');
  std::memcpy(&header[0], "QLV2", 4);
  header[4] = 2;
  header[6] = static_cast<char>(224);
  const auto path = tmp() / "FORM.OVL";
  auto wpath = U16(path);
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(wpath.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(file, header.data(), 224, &put, nullptr));
  host_.StartDoc(*d, WSTR("Form"));
  uint64_t handle = reinterpret_cast<uintptr_t>(file);
  ASSERT_EQ(host_.Escape(*d, kSetCaptureFile, 8, &handle, 0, nullptr), 1u);
  EXPECT_EQ(U32At(Pdev(*d), kPdevCaptureFile), static_cast<uint32_t>(handle));

  EXPECT_EQ(host_.Write(*d, "first\n"), 6u);
  std::string bytes = ReadFileBytes(path.string());
  ASSERT_EQ(bytes.size(), 230u);
  int32_t width, length;
  std::memcpy(&width, &bytes[80], 4);
  std::memcpy(&length, &bytes[84], 4);
  EXPECT_EQ(width, 2100);
  EXPECT_EQ(length, 2970);
  EXPECT_EQ(bytes.substr(0, 4), "QLV2");
  EXPECT_EQ(bytes.substr(224), "first\n");

  // Output size 357 takes the document paper; the next buffer brings the header up to date.
  d->Oemdev()->nOutPaperSize = 357;
  EXPECT_EQ(host_.Write(*d, "second\n"), 7u);
  host_.EndDoc(*d);
  EXPECT_FALSE(CloseHandle(file));  // closed by the plug-in at the end of the document
  bytes = ReadFileBytes(path.string());
  std::memcpy(&width, &bytes[80], 4);
  std::memcpy(&length, &bytes[84], 4);
  EXPECT_EQ(width, 1480);
  EXPECT_EQ(length, 2100);
  EXPECT_EQ(bytes.substr(224, 6), "first\n");
  EXPECT_EQ(bytes.substr(230, 7), "second\n");
  EXPECT_EQ(ReadFileBytes(host_.SpoolFile(*d)), "");
  EXPECT_EQ(d->hostOutput.empty(), false);
  host_.DisablePDEV(*d);
}

}  // namespace
