// Shared utilities: decimal text, pop-up block, user-paper limits, N-up class, page records,
// code-page conversion, DIB palettes and the shell.
#include "shared_utils.h"

#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

TEST(ParseDecimalText, LeadingSpacesSignDigitsAndWrap) {
  // Only spaces are skipped, so a leading tab gives 0, and reading stops at the first character
  // that is not a digit. Large values wrap at 32 bits instead of being limited: 4294967297 is 2^32
  // + 1 and gives 1, and 2147483648 becomes INT_MIN.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"  +12a", 12},
               {"-7", -7},
               {"\t12", 0},
               {"", 0},
               {"abc", 0},
               {"+", 0},
               {"007", 7},
               {"12 34", 12},
               {"2147483647", INT_MAX},
               {"2147483648", INT_MIN},
               {"-2147483648", INT_MIN},
               {"4294967297", 1},
               {"-4294967295", 1},
               {"99999999999999999999", static_cast<int32_t>(1661992959u)}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalText(c.text), c.value) << c.text;
  EXPECT_EQ(ParseDecimalText(nullptr), 0);
}

// Tag, version and count must all fit. A count of 1 is the smallest accepted, and the last case
// differs from the right tag by one in its lowest byte.
TEST(GetPpopBlock, AcceptsOnlyTheTaggedVersion1BlockWithAMode) {
  struct Case {
    uint32_t tag, version, count;
    bool accepted;
  } cases[] = {{kPopupParamTag, 1, 4, true},
               {kPopupParamTag, 1, 1, true},
               {kPopupParamTag, 1, 0, false},
               {kPopupParamTag, 2, 4, false},
               {0x504F5051, 1, 4, false}};
  for (const Case& c : cases) {
    PopupParamBlockHead block{};
    block.tag = c.tag;
    block.version = c.version;
    block.count = c.count;
    EXPECT_EQ(GetPpopBlock(&block) != nullptr, c.accepted) << c.tag << " " << c.version << " " << c.count;
  }
  PopupParamBlockHead ppop{};
  // Writes the tag as four characters in memory order, which shows that the constant agrees with
  // the text on a little-endian machine.
  std::memcpy(&ppop.tag, "PPOP", 4);
  ppop.version = 1;
  ppop.count = 4;
  // The result is the caller's own block and no copy, so it stays valid only as long as that block
  // does.
  EXPECT_EQ(GetPpopBlock(&ppop), &ppop);
  EXPECT_EQ(GetPpopBlock(nullptr), nullptr);
}

namespace {

// The description comes from calloc, so it must go back through free and not delete.
struct DescFree {
  void operator()(DeviceDescription* d) const { std::free(d); }
};

// The ranges overlap on purpose, and the row limits cut into them: the normal minimum width 900
// lies below the row's 950, and the long maximum length 12000 above its 9000. The switches for
// long-length and large paper stay 0 until a test sets them.
std::unique_ptr<DeviceDescription, DescFree> PaperDescription() {
  auto* d = static_cast<DeviceDescription*>(std::calloc(1, sizeof(DeviceDescription)));
  d->UserPaperWidthMin = 900, d->UserPaperWidthMax = 3200, d->UserPaperLengthMin = 1400, d->UserPaperLengthMax = 4800;
  d->LongPaperWidthMin = 1000, d->LongPaperWidthMax = 3300, d->LongPaperLengthMin = 4000, d->LongPaperLengthMax = 12000;
  d->LargePaperWidthMin = 3000, d->LargePaperWidthMax = 3300, d->LargePaperLengthMin = 4000,
  d->LargePaperLengthMax = 4900;
  d->UserPaperRowMinWidth = 950, d->UserPaperRowMaxWidth = 3300, d->UserPaperRowMinLength = 1300;
  d->UserPaperRowMaxLength = 9000;
  return std::unique_ptr<DeviceDescription, DescFree>(d);
}

}  // namespace

TEST(UserPaper, LimitsWidenByTheRangesInUseAndStayInsideTheUserPaperRow) {
  auto d = PaperDescription();
  Size32 mn{}, mx{};
  GetUserPaperLimits(d.get(), &mn, &mx);
  EXPECT_EQ(mn.cx, 950);  // the row's minimum is larger
  EXPECT_EQ(mn.cy, 1400);
  // Only the normal range counts here, and its 3200 lies within the row's 3300.
  EXPECT_EQ(mx.cx, 3200);
  EXPECT_EQ(mx.cy, 4800);  // long-length range ignored while off
  d->UseLongLengthPaper = 1;
  GetUserPaperLimits(d.get(), &mn, &mx);
  // With long-length paper on, the larger of 3200 and 3300 is used, which the row just allows.
  EXPECT_EQ(mx.cx, 3300);
  EXPECT_EQ(mx.cy, 9000);  // the long maximum 12000 is held by the row's 9000
  // Either result may be left out by passing null.
  GetUserPaperLimits(d.get(), nullptr, &mx);

  // The next function takes no description and reads the one registered with the library.
  SetLibraryDeviceDescription(d.get());
  d->UseLongLengthPaper = 0;
  d->UseLargeCustomPaper = 1;
  GetExtendedUserPaperLimits(&mn, &mx);
  // Now the large range widens the normal one: 3200 grows to 3300 and, below, 4800 to 4900.
  EXPECT_EQ(mx.cx, 3300);
  EXPECT_EQ(mx.cy, 4900);
  // Cleared before d releases the description at the end of the test.
  SetLibraryDeviceDescription(nullptr);
}

TEST(UserPaper, ClassifiesByRange) {
  auto d = PaperDescription();
  struct Case {
    // Kinds are 1 for normal, 2 for long-length, 3 for large and 0 for none. 3300 x 4900 is too
    // wide for the normal range, so with both switches on it is 2, with only large on 3, and with
    // both off 0. The last case, 950 x 1400, lies exactly on two lower limits and is accepted, so
    // limits are inclusive.
    int32_t longOn, largeOn, w, l, kind;
  } cases[] = {
      {1, 1, 2000, 4500, 2},  // inside normal and long-length: long wins
      {0, 1, 2000, 4500, 1},     {1, 1, 3300, 4900, 2}, {0, 1, 3300, 4900, 3},  // outside normal, inside large
      {0, 0, 3300, 4900, 0},     {1, 1, 940, 2000, 0},                          // below the row's minimum width
      {1, 1, 2000, 9001, 0},                                                    // above the row's maximum length
      {0, 0, 900 + 50, 1400, 1},
  };
  for (const Case& c : cases) {
    d->UseLongLengthPaper = c.longOn;
    d->UseLargeCustomPaper = c.largeOn;
    EXPECT_EQ(ClassifyUserPaperSize(d.get(), c.w, c.l), c.kind) << c.w << "x" << c.l;
  }
}

TEST(Nup, RotationKindBySheetAndVersion) {
  struct Case {
    DWORD major;
    uint8_t orientation, bNup, nNup;
    // For paper 256 the user-defined size decides instead of sizPaper: 1500 x 1500 is square, so
    // landscape 2-up gives 0 although 2100 x 2970 would give 1.
    int16_t paper, cx, cy, udCx, udCy;
    int kind;
  } cases[] = {
      {6, 1, 1, 1, 9, 2100, 2970, 0, 0, 0},          // 2-up portrait
      {6, 2, 1, 1, 9, 2100, 2970, 0, 0, 1},          // 2-up landscape
      {6, 2, 1, 1, 9, 2000, 2000, 0, 0, 0},          // 2-up landscape on square paper
      {4, 2, 1, 1, 9, 2000, 2000, 0, 0, 1},          // ... except on NT 4.0
      {6, 2, 1, 1, 256, 2100, 2970, 1500, 1500, 0},  // square custom paper
      {6, 2, 1, 4, 9, 2100, 2970, 0, 0, 2},         {6, 1, 1, 5, 9, 2100, 2970, 0, 0, 2},
      {6, 1, 1, 8, 9, 2100, 2970, 0, 0, -1},  // poster counts as none
      {6, 1, 0, 2, 9, 2100, 2970, 0, 0, -1},  // N-up off
  };
  auto dm = std::make_unique<OEMDEV>();
  for (const Case& c : cases) {
    // Major version 4 is paired with minor 0 to make NT 4.0, the others with minor 1.
    ASSERT_TRUE(platform::SetOsVersion(c.major, c.major == 4 ? 0 : 1, 1000));
    // The same OEMDEV serves all cases, so it is cleared to keep values of the previous one out.
    std::memset(dm.get(), 0, sizeof(OEMDEV));
    dm->nOrientation = c.orientation;
    dm->bNup = c.bNup;
    dm->nNup = c.nNup;
    dm->nPaperSize = c.paper;
    dm->sizPaper = {c.cx, c.cy};
    dm->sizInUserDefPaperMM = {c.udCx, c.udCy};
    EXPECT_EQ(GetNupRotationKind(dm.get()), c.kind) << int(c.nNup) << " " << c.major;
  }
  // The version is shared by the whole process, so it is set back to 6.1.
  ASSERT_TRUE(platform::SetOsVersion(6, 1, 7601));
}

TEST(Nup, TableByVersionAndSheet) {
  auto doc = std::make_unique<DocSheetContext>();
  InitDocSheetContext(doc.get());
  PROPSHEETPAGEW hosted{}, standalone{};
  hosted.lParam = reinterpret_cast<LPARAM>(doc.get());
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  ASSERT_TRUE(platform::SetOsVersion(4, 0, 1381));
  // On version 4.0 a hosted sheet gets the built-in table, while the stand-alone page gets the
  // ordinary one. From the check on 6.1 below, the hosted sheet gets the ordinary one too.
  EXPECT_EQ(GetNupOptionTable(&hosted), NupOptionTableBuiltIn());
  EXPECT_EQ(GetNupOptionTable(&standalone), NupOptionTable());
  ASSERT_TRUE(platform::SetOsVersion(6, 1, 7601));
  EXPECT_EQ(GetNupOptionTable(&hosted), NupOptionTable());
  EXPECT_EQ(GetNupOptionTable(nullptr), nullptr);
  const NupOptionItem* t = NupOptionTable();
  EXPECT_STREQ(t[5].szKeyword, "2x2");
  // The braces copy the field into a temporary and would not compile if the conversion could lose
  // bits.
  EXPECT_EQ(int32_t{t[5].nValue}, 7);
  EXPECT_EQ(uint16_t{t[4].nHostStringId}, 64870);
  EXPECT_EQ(t[8].szKeyword[0], '\0');
}

TEST(GetDialogUserData, WindowsWithoutAPageRecordShareAZeroedStandAloneRecord) {
  PROPSHEETPAGEW* page = GetDialogUserData(nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(reinterpret_cast<StandaloneSheetContext*>(page->lParam), &GetStandaloneSheetContext());
  EXPECT_EQ(GetSheetPrinterHandle(page), nullptr);
  // The record is spoiled on purpose. The next call has to clear the flags and link the
  // stand-alone context again.
  page->dwFlags = 0x55;
  page->lParam = 0;
  PROPSHEETPAGEW* again = GetDialogUserData(nullptr);
  // The same record is handed out each time, so nothing a caller stores in it survives the next
  // call for such a window.
  EXPECT_EQ(again, page);
  EXPECT_EQ(again->dwFlags, 0u);
  EXPECT_EQ(reinterpret_cast<StandaloneSheetContext*>(again->lParam), &GetStandaloneSheetContext());
}

TEST(ConvertCp1252ToUtf8, WritesUtf8WithinTheBuffer) {
  char out[16];
  std::memset(out, 'x', sizeof(out));
  // Split in two because "\x80A" would be read as one long hex escape. The input is two bytes; the
  // euro sign takes three in UTF-8, so the output has four and a terminator.
  const char euro[] =
      "\x80"
      "A";
  EXPECT_EQ(ConvertCp1252ToUtf8(2, out, 16, euro), 1);
  EXPECT_STREQ(out,
               "\xE2\x82\xAC"
               "A");
  // 4 bytes and the terminator need 5.
  EXPECT_EQ(ConvertCp1252ToUtf8(2, out, 4, euro), 0);
  EXPECT_EQ(ConvertCp1252ToUtf8(2, out, 5, euro), 1);
  std::strcpy(out, "before");
  // A count of 0 succeeds without writing anything, not even a terminator, so the old text stays.
  EXPECT_EQ(ConvertCp1252ToUtf8(0, out, 16, ""), 1);
  EXPECT_STREQ(out, "before");
  EXPECT_EQ(ConvertCp1252ToUtf8(2, nullptr, 16, euro), 0);
  EXPECT_EQ(ConvertCp1252ToUtf8(2, out, 0, euro), 0);
}

TEST(CreateDibPalette, TakesTheColourTableOfPalettedDepths) {
  struct Case {
    WORD bits;
    UINT entries;
  } cases[] = {{1, 2}, {4, 16}, {8, 256}};
  for (const Case& c : cases) {
    // Room for 256 colours at every depth, so the number of palette entries has to come from the
    // bit count: 1, 4 and 8 bits give 2, 16 and 256.
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biBitCount = c.bits;
    auto* colors = reinterpret_cast<RGBQUAD*>(dib.data() + sizeof(BITMAPINFOHEADER));
    // RGBQUAD starts with blue, so entry 1 has blue 1, green 254 and red 7. The palette entry
    // starts with red, so the channels have to be swapped, and the reserved 99 must not end up in
    // peFlags.
    for (int i = 0; i < 256; ++i) colors[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 99};
    HPALETTE pal = CreateDibPalette(h);
    ASSERT_NE(pal, nullptr) << c.bits;
    PALETTEENTRY e[256] = {};
    EXPECT_EQ(GetPaletteEntries(pal, 0, 256, e), c.entries);
    EXPECT_EQ(e[1].peRed, 7);
    EXPECT_EQ(e[1].peGreen, 254);
    EXPECT_EQ(e[1].peBlue, 1);
    EXPECT_EQ(e[1].peFlags, 0);
    DeleteObject(pal);
  }
}

TEST(ShellOpen, OpensWebAddressesAndFilesOfTheDriverFolderOnly) {
  automation::ResetDialogAutomation();
  WCHAR own[MAX_PATH];
  // A file directly beside the module may be opened. The two paths below lead into a subfolder and
  // out through "..", and both are refused.
  ASSERT_TRUE(BuildPathBesideModule(GetCommonLibraryModule(), WSTR("readme.txt"), own, MAX_PATH));
  WCHAR sub[MAX_PATH];
  ASSERT_TRUE(BuildPathBesideModule(GetCommonLibraryModule(), WSTR("sub/readme.txt"), sub, MAX_PATH));
  WCHAR up[MAX_PATH];
  ASSERT_TRUE(BuildPathBesideModule(GetCommonLibraryModule(), WSTR("../texts2/readme.txt"), up, MAX_PATH));
  // The scheme is compared without regard to case. Other schemes, an address with a space and
  // absolute paths outside the driver folder are refused.
  struct Case {
    const WCHAR* target;
    BOOL opened;
  } cases[] = {
      {WSTR("https://example.com/consumables?id=1"), TRUE},
      {WSTR("HTTP://example.com/"), TRUE},
      {own, TRUE},
      {WSTR("ftp://example.com/"), FALSE},
      {WSTR("file:///etc/passwd"), FALSE},
      {WSTR("http://example.com/a b"), FALSE},
      {WSTR("C:\\WINDOWS\\system32\\calc.exe"), FALSE},
      {WSTR("/bin/sh"), FALSE},
      {sub, FALSE},
      {up, FALSE},
  };
  for (const Case& c : cases) {
    // A marker value, so that the access-denied code is known to come from this call.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(ShellOpen(nullptr, c.target), c.opened) << platform::WideToUtf8(c.target);
    if (!c.opened) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
  }
  auto calls = automation::ShellCalls();
  // Only the three accepted targets reach the shell; a refused one leaves no call behind.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, u"https://example.com/consumables?id=1");
  EXPECT_EQ(calls[0].parameters, u"");
  EXPECT_EQ(calls[0].show, SW_SHOW);
  EXPECT_EQ(calls[2].file, std::u16string(own));
}
