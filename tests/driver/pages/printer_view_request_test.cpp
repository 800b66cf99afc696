// The printer view's request record: the bytes TRAXQELD reads, filled from the sheet and its pending values.
#include <cstring>
#include <vector>

#include "../constraints/check_fixture.h"
#include "preview_pane.h"

using namespace checktest;

namespace {

// Turns the packed request into a plain byte vector, so the tests check positions in the record
// and not member names. A test first sets device settings and pending slots through the fixture,
// then calls Build, then reads flags with At, pointers with PtrAt and the remaining bytes with
// ExpectZeroElsewhere. The order matters, because Build takes a snapshot and later changes to the
// settings do not reach it.
class PrinterViewRequestTest : public CheckTest {
 protected:
  std::vector<uint8_t> Build(uint8_t mode, LPCPROPSHEETPAGEW page) {
    PrinterViewRequest r;
    // Cleared first, so that a byte the builder leaves untouched compares as zero and not as stack
    // garbage.
    std::memset(&r, 0, sizeof(r));
    BuildPrinterViewRequest(mode, page, &r);
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof(r));
  }
  // Copies the bytes because the fields sit at odd offsets such as 69, where a read through an
  // int32_t pointer would be misaligned. The caller keeps offset + 4 within the vector.
  static int32_t At(const std::vector<uint8_t>& b, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
  }
  static void* PtrAt(const std::vector<uint8_t>& b, size_t offset) {
    void* v = nullptr;
    std::memcpy(&v, b.data() + offset, sizeof(v));
    return v;
  }
  // Every byte from `from` is zero except the int32 fields at the given offsets (whose values are checked
  // by the caller) and the tray keyword.
  static void ExpectZeroElsewhere(const std::vector<uint8_t>& b, size_t from, std::vector<size_t> fields,
                                  size_t keywordLength) {
    for (size_t i = from; i < b.size(); ++i) {
      // The keyword starts at byte 17 and its length leaves out the terminator: with length 7,
      // bytes 17 to 23 are exempt and byte 24 must be zero.
      bool inField = i >= 17 && i < 17 + keywordLength;
      for (size_t f : fields) inField = inField || (i >= f && i < f + 4);
      if (!inField) {
        EXPECT_EQ(b[i], 0) << "byte " << i;
      }
    }
  }
  // The slot holds raw bytes, so the two bytes of the tray number are copied in and the rest of
  // the value stays as it was.
  void SetTrayPending(int16_t tray) {
    ui()->PrinterViewPending[kPvPendInTray].bActive = 1;
    std::memcpy(ui()->PrinterViewPending[kPvPendInTray].value, &tray, 2);
  }
};

TEST_F(PrinterViewRequestTest, CurrentSettingsFillTheTrayBinsFoldingAndTrim) {
  Dev()->nDefaultSource = 258;
  Dev()->nOutBin = 273;
  Dev()->bCenterStapleFold = 1;
  Dev()->bTrim = 1;
  Dev()->bFolding = 1;
  Dev()->nFoldingMode = 5;
  const auto b = Build(kPrinterViewCurrentSettings, &page_);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(PtrAt(b, 1), DeviceOptionList());
  EXPECT_EQ(PtrAt(b, 9), DevOpt());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 17)), "InTray2");
  EXPECT_EQ(b[17 + 7], 0);
  // Bin 273 raises 69, centre staple fold 97, folding mode 5 raises 117 and folding itself 173,
  // which leaves 125 for trim.
  for (size_t offset : {69u, 97u, 117u, 125u, 173u}) EXPECT_EQ(At(b, offset), 1) << offset;
  ExpectZeroElsewhere(b, 17, {69, 97, 117, 125, 173}, 7);
}

TEST_F(PrinterViewRequestTest, FieldsWithoutAFlagOrAModeStayZero) {
  struct Case {
    const char* name;
    uint8_t mode;
    int16_t outBin;
    uint8_t folding, foldingMode;
    std::vector<size_t> setFields;  // int32 fields expected 1 (offsets from 17)
  };
  const Case cases[] = {
      {"device configuration fills the first 17 bytes only", kPrinterViewDeviceConfiguration, 273, 1, 5, {}},
      {"folding off: no mode flag, 0 at 173", kPrinterViewCurrentSettings, 0, 0, 5, {}},
      {"a bin outside the table sets none", kPrinterViewCurrentSettings, 300, 0, 0, {}},
      {"bin 258 is the first flag", kPrinterViewCurrentSettings, 258, 0, 0, {49}},
      {"bin 281 is the last flag", kPrinterViewCurrentSettings, 281, 0, 0, {93}},
      {"folding mode 1 after mode 14", kPrinterViewCurrentSettings, 0, 1, 1, {141, 173}},
      {"a folding mode outside 1-15 sets the folding word only", kPrinterViewCurrentSettings, 0, 1, 16, {173}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dev()->nDefaultSource = 9999;  // no InTray row: the keyword stays empty
    // The device settings outlive an iteration, so each case writes them again; otherwise a flag
    // from the previous case would show up here.
    Dev()->nOutBin = c.outBin;
    Dev()->bCenterStapleFold = 0;
    Dev()->bTrim = 0;
    Dev()->bFolding = c.folding;
    Dev()->nFoldingMode = c.foldingMode;
    const auto b = Build(c.mode, &page_);
    EXPECT_EQ(b[0], c.mode);
    EXPECT_NE(PtrAt(b, 9), nullptr);
    for (size_t f : c.setFields) EXPECT_EQ(At(b, f), 1) << f;
    // Keyword length 0 makes byte 17 itself count, which proves that the keyword is empty.
    ExpectZeroElsewhere(b, 17, c.setFields, 0);
  }
}

TEST_F(PrinterViewRequestTest, ActivePendingSlotsGiveTheOldValues) {
  Dev()->nDefaultSource = 258;
  Dev()->nOutBin = 273;
  Dev()->bFolding = 0;
  // Tray 257 is pending while the device already holds 258, so InTray1 below can come only from
  // the slot.
  SetTrayPending(257);
  int16_t oldBin = 258;
  ui()->PrinterViewPending[kPvPendOutBin].bActive = 1;
  std::memcpy(ui()->PrinterViewPending[kPvPendOutBin].value, &oldBin, 2);
  // The first number marks the slot active and the braces hold its value bytes; folding is on here
  // although the device has it off.
  ui()->PrinterViewPending[kPvPendFolding] = {1, {1, 0, 0, 0}};
  ui()->PrinterViewPending[kPvPendFoldingMode] = {1, {3, 0, 0, 0}};
  ui()->PrinterViewPending[kPvPendCenterStapleFold] = {1, {1, 0, 0, 0}};
  const auto b = Build(kPrinterViewCurrentSettings, &page_);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 17)), "InTray1");
  EXPECT_EQ(At(b, 49), 1) << "the old bin 258";
  EXPECT_EQ(At(b, 69), 0) << "not the new bin 273";
  EXPECT_EQ(At(b, 97), 1);
  EXPECT_EQ(At(b, 109), 1) << "folding mode 3";
  EXPECT_EQ(At(b, 173), 1);
}

TEST_F(PrinterViewRequestTest, ASheetWithoutDevOptionGivesAnAllZeroRecord) {
  PROPSHEETPAGEW standalone{};
  StandaloneSheetContext& ctx = GetStandaloneSheetContext();
  standalone.lParam = reinterpret_cast<LPARAM>(&ctx);
  ASSERT_EQ(GetSheetDevOption(&standalone), nullptr);
  // Covers a page whose sheet has no device options and a null page; both must return without
  // filling in even the mode byte.
  for (const auto& b : {Build(kPrinterViewCurrentSettings, &standalone), Build(kPrinterViewCurrentSettings, nullptr)})
    for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
}

}  // namespace
