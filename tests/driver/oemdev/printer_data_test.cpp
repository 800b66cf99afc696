// Printer-level records read from and written to printer data through the spooler. Any application
// with access to the printer can write these values, so sizes and counts are checked on read.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <vector>

#include "oemdev.h"
#include "oemdev_builder.h"
#include "oemdev_fixture.h"
#include "printer_fixture.h"
#include "printer_records.h"

namespace {

// The base fixture supplies printer_, the open handle the tests use. Tests write either through
// the record functions or through PutRaw, which skips them and so can store sizes and counts of
// any kind, then read back through the record functions.
class PrinterDataTest : public tn47test::OfficePrinterTest {
 protected:
  // Stores raw bytes under a value name, as another application could.
  void PutRaw(LPCWSTR name, const std::vector<uint8_t>& bytes) {
    // A failure here ends only PutRaw, not the test that called it. The const_cast is needed
    // because SetPrinterDataW takes a non-const pointer, though it only reads the data.
    ASSERT_EQ(
        SetPrinterDataW(printer_, name, REG_BINARY, const_cast<LPBYTE>(bytes.data()), static_cast<DWORD>(bytes.size())),
        static_cast<DWORD>(ERROR_SUCCESS));
  }
};

TEST_F(PrinterDataTest, DevOptionRoundTripShortAndLongValues) {
  DevOption in = GetDevOptionTemplate();
  in.OptionCount = 3;
  in.Option[2] = 1;
  in.IPAddress[0] = u'x';
  ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &in));
  DevOption out{};
  ASSERT_TRUE(ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &out));
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
  // The same record goes under a second value name, to show that the read and write functions work
  // for both.
  ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEFAULT_DEV_OPTION, &in));
  EXPECT_TRUE(ReadDevOptionData(printer_, PRINTER_DATA_DEFAULT_DEV_OPTION, &out));

  // A shorter value (an older record) is completed with zeros.
  std::vector<uint8_t> shorter(reinterpret_cast<const uint8_t*>(&in), reinterpret_cast<const uint8_t*>(&in) + 700);
  PutRaw(PRINTER_DATA_DEV_OPTION, shorter);
  // The fill differs from zero, so the zeros found after byte 700 must have been written by the
  // read.
  std::memset(&out, 0xAB, sizeof out);
  ASSERT_TRUE(ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &out));
  EXPECT_EQ(std::memcmp(&out, &in, 700), 0);
  const auto* tail = reinterpret_cast<const uint8_t*>(&out);
  for (size_t i = 700; i < sizeof out; ++i) ASSERT_EQ(tail[i], 0) << "byte " << i;

  // A larger one is refused and the caller's record stays as it was.
  PutRaw(PRINTER_DATA_DEV_OPTION, std::vector<uint8_t>(977, 0x11));
  DevOption keep = GetDevOptionTemplate();
  // Resets out to known content, so that the comparison after the refused read shows any byte it
  // touched.
  out = keep;
  EXPECT_FALSE(ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &out));
  EXPECT_EQ(std::memcmp(&out, &keep, sizeof out), 0);
  EXPECT_FALSE(ReadDevOptionData(printer_, WSTR("NoSuchValue"), &out));
}

TEST_F(PrinterDataTest, CustomPaperCountIsKeptWithinTheTenEntries) {
  struct Case {
    int16_t stored;
    int16_t read;
  } cases[] = {{0, 0}, {3, 3}, {10, 10}, {11, 10}, {32767, 10}, {-1, 0}, {-32768, 0}};
  // Counts below 0 read as 0 and counts above 10 as 10, so a caller may loop up to nCount without
  // leaving Entries. For example, 11 and 32767 both read as 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    CustomPaperData in{};
    in.nCount = c.stored;
    in.Entries[0].szName[0] = u'P';
    in.Entries[0].nPaperId = 512;
    ASSERT_TRUE(WriteCustomPaperData(printer_, &in));
    // The four bytes past the 682-byte record are a guard: they keep 0xCC unless the read writes
    // too far.
    uint8_t buffer[682 + 4];
    std::memset(buffer, 0xCC, sizeof buffer);
    ASSERT_TRUE(ReadCustomPaperData(printer_, buffer));
    CustomPaperData out;
    std::memcpy(&out, buffer, sizeof out);
    EXPECT_EQ(+out.nCount, c.read);
    // Only the count is limited. The first entry is still returned when the count reads as 0.
    EXPECT_EQ(+out.Entries[0].nPaperId, 512);
    for (int i = 682; i < 686; ++i) ASSERT_EQ(buffer[i], 0xCC) << "written past the record";
  }
}

TEST_F(PrinterDataTest, MissingOrOversizedCustomPaperDataReadsAsNoPapers) {
  uint8_t buffer[682];
  std::memset(buffer, 0xCC, sizeof buffer);
  // Nothing is stored yet. On failure this function clears the whole buffer, so a caller that
  // ignores the result sees a count of 0. ReadDevOptionData differs: it leaves the caller's record
  // alone when the value is too large.
  EXPECT_FALSE(ReadCustomPaperData(printer_, buffer));
  for (uint8_t b : buffer) ASSERT_EQ(b, 0);
  PutRaw(PRINTER_DATA_CUSTOM_PAPER_DATA, std::vector<uint8_t>(2000, 0x05));
  // Filled again because the first read left zeros, which would hide a second read that clears
  // nothing.
  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_FALSE(ReadCustomPaperData(printer_, buffer));
  for (uint8_t b : buffer) ASSERT_EQ(b, 0);
}

TEST_F(PrinterDataTest, FixedSettingsOnlyFromExactly260Bytes) {
  DDFixSettingList in{};
  in.nCount = 2;
  std::strcpy(in.Entries[0].szKeyword, "SelectColor");
  std::strcpy(in.Entries[0].szValue, "Mono");
  std::strcpy(in.Entries[1].szKeyword, "Staple");
  ASSERT_TRUE(SetDDFixSetting(printer_, &in));
  DDFixSettingList out;
  ASSERT_TRUE(GetDDFixSetting(printer_, &out));
  EXPECT_EQ(out.nCount, 2);
  // Keywords match without regard to case: "SelectColor" was stored.
  EXPECT_TRUE(IsKeywordInList(&out, "SELECTCOLOR"));
  EXPECT_FALSE(IsKeywordInList(&out, "Punch"));

  struct Case {
    size_t size;
    int32_t count;
    BOOL ok;
    int32_t readCount;
  } cases[] = {{260, 9, TRUE, 4}, {260, -3, TRUE, 0}, {259, 2, FALSE, 0}, {261, 2, FALSE, 0}, {4, 1, FALSE, 0}};
  // A wrong size, even by one byte, is refused and gives a count of 0. With the right size the
  // count is held between 0 and 4: 9 reads as 4 and -3 as 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> raw(c.size, 0);
    std::memcpy(raw.data(), &c.count, 4);
    // The first keyword starts right after the four-byte count, and 7 bytes include the
    // terminator. The size test keeps this copy out of the four-byte case, whose vector has no
    // room for it.
    if (c.size >= 36) std::memcpy(raw.data() + 4, "Staple", 7);
    PutRaw(PRINTER_DATA_DD_FIX_SETTING, raw);
    std::memset(&out, 0xCC, sizeof out);
    EXPECT_EQ(GetDDFixSetting(printer_, &out), c.ok);
    EXPECT_EQ(out.nCount, c.readCount);
    // The search must stop at nCount. With a stored count of -3 the bytes of "Staple" are present,
    // yet the keyword is not found.
    EXPECT_EQ(IsKeywordInList(&out, "Staple"), c.readCount > 0 ? TRUE : FALSE);
  }
}

TEST_F(PrinterDataTest, LDColAsADword) {
  DWORD v = 7;
  EXPECT_FALSE(ReadLDCol(printer_, &v));
  // A failed read leaves the caller's value as it was.
  EXPECT_EQ(v, 7u);
  ASSERT_TRUE(WriteLDCol(printer_, 1));
  ASSERT_TRUE(ReadLDCol(printer_, &v));
  EXPECT_EQ(v, 1u);
  // Sets a marker first, so the check below cannot pass on an error code left by an earlier call.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteLDCol(nullptr, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Selections stored by any application are checked against the installed-options list.
TEST_F(PrinterDataTest, InstalledOptionsFromPrinterData) {
  vdf::Document doc;
  auto& dev = doc.Options("DeviceOption", "r28");
  // The order of the Add calls fixes the slots used below: the hard disk is Option[0] and the
  // memory card Option[1]. In each value list 0 is the Dis entry and 1 the Ena entry.
  dev.Add("OpHDD", u"Hard Disk");
  dev.Add("OpMemoryCard1", u"Memory Card");
  auto& hdd = doc.Options("OpHDD", "r148");
  hdd.Add("DisOpHDD", u"Off");
  hdd.Add("EnaOpHDD", u"On");
  auto& card = doc.Options("OpMemoryCard1", "r148");
  card.Add("DisOpMemoryCard1", u"Off");
  card.Add("EnaOpMemoryCard1COK", u"On");
  doc.Options("Collate", "r156").Add("Collate_On", u"On", 1).Set("flag", 1);
  oemdevtest::OpenedModel m(doc);
  ASSERT_NE(m.desc, nullptr);
  DevOption d = GetDevOptionTemplate();
  DeviceOptionItem* list = BuildDeviceOptionList(m.file, m.desc, &d);
  ASSERT_NE(list, nullptr);
  // Building the list also sets OptionCount in d. Collate is not listed under DeviceOption and so
  // is not counted.
  EXPECT_EQ(d.OptionCount, 2);

  struct Case {
    const char* what;
    int32_t count, hdd, card;
    BOOL hddSet;
    DWORD ldcol;
  } cases[] = {
      {"disk installed", 2, 1, 0, TRUE, 1},
      {"memory card installed", 2, 0, 1, FALSE, 1},
      {"nothing installed", 2, 0, 0, FALSE, 0},
      {"selection outside the value list", 2, 2, -1, FALSE, 0},
      {"count beyond the slots", 100000, 1, 0, TRUE, 1},
      {"count below zero", -1, 1, 1, TRUE, 0},
  };
  // The last two cases show who uses the count. With -1, IsDeviceOptionSet still finds the disk by
  // its keyword, while ComputeLDCol looks at no option and gives 0. With 100000, both must stay
  // within the real slots. A selection of 2 or -1 matches no value, so it counts as not installed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DevOption stored = d;
    stored.OptionCount = c.count;
    stored.Option[0] = c.hdd;
    stored.Option[1] = c.card;
    ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &stored));
    DevOption read{};
    ASSERT_TRUE(ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &read));
    EXPECT_EQ(IsDeviceOptionSet(&read, list, "OpHDD", "EnaOpHDD"), c.hddSet);
    EXPECT_EQ(ComputeLDCol(m.desc, list, nullptr, &read), c.ldcol);
  }
  // Freed while m is still open, since the list was built from m's file and description.
  FreeDeviceOptionList(list);
}

TEST_F(PrinterDataTest, MonoDriverByTheEndOfTheDriverName) {
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Mono"), WSTR("TN47-2 PS Mono"), WSTR("LPT2:")));
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Lower"), WSTR("TN47-2 PS mono"), WSTR("LPT3:")));
  EXPECT_TRUE(IsMonoDriver(nullptr, WSTR("TN47 Mono")));
  // The match on the ending is case-sensitive, so a driver name ending in "mono" does not count.
  EXPECT_FALSE(IsMonoDriver(nullptr, WSTR("TN47 Lower")));
  EXPECT_FALSE(IsMonoDriver(nullptr, WSTR("TN47 Office")));
  EXPECT_FALSE(IsMonoDriver(printer_, nullptr));
  EXPECT_FALSE(IsMonoDriver(nullptr, WSTR("No Such Printer")));
  EXPECT_FALSE(IsMonoDriver(nullptr, nullptr));
  HANDLE mono = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Mono"), &mono, nullptr));
  // When a handle is given it decides the answer, and the name is not used.
  EXPECT_TRUE(IsMonoDriver(mono, WSTR("ignored when a handle is given")));
  // The caller's handle stays open.
  DWORD needed = 0;
  // The call has no buffer and is expected to fail, but it reports the needed size only if the
  // handle is still open.
  GetPrinterW(mono, 2, nullptr, 0, &needed);
  EXPECT_GT(needed, 0u);
  ClosePrinter(mono);

  // Taking a default for a printer: the monochrome values are laid over the copy of a mono driver only.
  BuildDefaultOEMDEV(nullptr, nullptr, nullptr);
  struct Case {
    LPCWSTR printer;
    int colorMode, overlayColor, textColor;
  } cases[] = {{WSTR("TN47 Mono"), 1, 2, 1}, {WSTR("TN47 Office"), 0, 0, 1}, {WSTR("TN47 Lower"), 0, 0, 1}};
  for (const Case& c : cases) {
    // Takes a copy, so ApplyMonoDefaults changes only this printer's record. The text colour is 1
    // in every case because the default already holds 1.
    OEMDEV d = DefaultOEMDEV();
    if (IsMonoDriver(nullptr, c.printer)) ApplyMonoDefaults(&d);
    EXPECT_EQ(d.nColorMode, c.colorMode);
    EXPECT_EQ(d.DevOvlInfo.DevOvlSurface.nDevOvlColor, c.overlayColor);
    EXPECT_EQ(d.DevOvlInfo.DevOvlBack.nDevOvlColor, c.overlayColor);
    EXPECT_EQ(+d.nHFE_TextColor, c.textColor);
  }
  EXPECT_EQ(DefaultOEMDEV().nColorMode, 0);  // the process-wide default itself is never changed
}

}  // namespace
