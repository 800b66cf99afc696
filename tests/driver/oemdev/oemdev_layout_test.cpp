// The OEMDEV field list covers the 7520 bytes exactly once, and the template and checksum keep their
// documented bytes.
#include "oemdev_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oemdev.h"
#include "oemdev_template.h"

namespace {

// Copies the bytes out because some offsets are odd, such as 161 and 3397, where reading through a
// cast pointer would be unaligned. The caller must keep off plus sizeof(T) within the record.
template <typename T>
T At(const OEMDEV& d, size_t off) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&d) + off, sizeof v);
  return v;
}

TEST(OemdevLayout, FieldsTileTheRecordWithReservedGapsOnly) {
  // Holds, for each byte, the index of the field that claimed it, or -1 while unclaimed. Overlaps
  // fail while the table is filled, and gaps fail in the pass after it.
  std::vector<int> owner(kOemdevSize, -1);
  int index = 0;
  for (const OemdevField& f : OemdevFields()) {
    // A stride below the size would make a field's rows overlap each other.
    ASSERT_GE(f.stride, f.size) << f.name;
    for (int row = 0; row < f.count; ++row) {
      for (int b = 0; b < f.size; ++b) {
        // Row 9 of a field at offset 208 with stride 43 starts at 208 + 387 = 595. The range check
        // must come before owner[at] is read, and its failure leaves the test before that happens.
        const int at = f.offset + row * f.stride + b;
        ASSERT_LT(at, static_cast<int>(kOemdevSize)) << f.name;
        // The message is evaluated only on failure, when owner[at] is a valid field index and not
        // -1.
        ASSERT_EQ(owner[at], -1) << "byte " << at << " claimed by " << f.name << " and "
                                 << OemdevFields()[owner[at]].name;
        owner[at] = index;
      }
    }
    ++index;
  }
  for (size_t at = 0; at < kOemdevSize; ++at) ASSERT_NE(owner[at], -1) << "byte " << at << " belongs to no field";
  // Every gap between named fields is one of the reserved rows, and those carry no settings key.
  for (const OemdevField& f : OemdevFields())
    if (f.kind == OemdevFieldKind::kReserved) {
      EXPECT_FALSE(f.keyed) << f.name;
      // The name carries the offset, so a reserved row moved to offset 40 would have to be called
      // "reserved40".
      EXPECT_EQ(std::string(f.name), "reserved" + std::to_string(f.offset));
    }
}

TEST(OemdevLayout, RepeatedRowsAreNamedByIndex) {
  int found = 0;
  for (const OemdevField& f : OemdevFields()) {
    // The stored name is the pattern with a literal %d. OemdevFieldName puts the row number in.
    if (std::string(f.name) == "PTInfoEach[%d].nPaperColor") {
      EXPECT_EQ(+f.count, 10);
      EXPECT_EQ(+f.stride, 43);
      EXPECT_EQ(OemdevFieldName(f, 9), "PTInfoEach[9].nPaperColor");
      EXPECT_EQ(+f.offset + 9 * f.stride, 208 + 9 * 43);
      ++found;
    }
    if (std::string(f.name) == "SubTTFontNameNumber[%d]") {
      EXPECT_EQ(+f.count, 27);
      EXPECT_EQ(OemdevFieldName(f, 26), "SubTTFontNameNumber[26]");
      ++found;
    }
  }
  // Without this count the test would pass if neither name matched, as the checks above sit inside
  // the ifs. A duplicated field would also fail here.
  EXPECT_EQ(found, 2);
}

TEST(OemdevTemplate, HeaderAndDocumentedTemplateBytes) {
  const OEMDEV& t = GetOEMDEVTemplate();
  EXPECT_EQ(At<uint32_t>(t, 0), 7520u);
  // Compares four characters without a terminator, because the next dword starts right after them
  // at offset 8.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&t) + 4, "SPLX", 4), 0);
  EXPECT_EQ(At<uint32_t>(t, 8), 1u);
  EXPECT_EQ(At<uint32_t>(t, 12), 7520u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&t) + 16, "TN47-2");
  EXPECT_STREQ(reinterpret_cast<const char*>(&t) + 32, "PS");
  struct Case {
    size_t offset;
    int size;
    int64_t value;
  } cases[] = {
      {64, 1, 1},
      {66, 2, 9},
      {68, 2, 2100},
      {70, 2, 2970},
      {72, 2, 43},
      {74, 2, 43},
      {76, 2, 43},
      {78, 2, 43},
      {88, 4, 827},
      {92, 4, 1169},
      {96, 2, 357},
      {118, 2, 100},
      {120, 2, 7},
      {122, 2, 257},
      {161, 2, 256},
      {204, 2, 256},
      {206 + 9 * 43, 2, 257},
      {598, 2, 1},
      {736, 1, 1},
      {1110, 2, 1},
      {2404, 1, 2},
      {2494, 2, 32767},
      {2502, 2, 257},
      {2932, 2, 72},
      {2934, 4, 255},
      {3286, 2, -1},
      {3392, 2, -1},
      {3456, 2, 600},
      {3458, 2, 600},
      {3460, 2, 848},
      {3462, 2, 24},
      {3465, 1, 4},
      {4900, 1, 95},
      {6660, 2, 9},
      {6779, 1, 75},
      {7398, 2, 2100},
      {7400, 2, 2970},
      {7403, 1, 128},
      {7512, 4, 0},
      // Zero template bytes between documented values stay zero.
      {44, 4, 0},
      {56, 4, 0},
      {60, 4, 0},
      {3397, 4, 0},
      {7516, 4, 0},
  };
  // Single bytes are read unsigned, so 128 at offset 7403 does not turn into -128. Two and four
  // byte values are read signed, so 0xFFFF at offset 3286 compares as -1.
  for (const Case& c : cases) {
    int64_t v = 0;
    switch (c.size) {
      case 1:
        v = At<uint8_t>(t, c.offset);
        break;
      case 2:
        v = At<int16_t>(t, c.offset);
        break;
      case 4:
        v = At<int32_t>(t, c.offset);
        break;
    }
    EXPECT_EQ(v, c.value) << "offset " << c.offset;
  }
  // Unary plus turns the array into a pointer, and comparing that with a u16string compares the
  // text up to its terminator.
  EXPECT_EQ(+t.CharRGBSc.szProfileName, std::u16string(u"sRGB"));
  EXPECT_EQ(+t.GraphRGBSc.szProfileName, std::u16string(u"sRGB"));
}

TEST(OemdevTemplate, FontSubstitutionRows) {
  const OEMDEV& t = GetOEMDEVTemplate();
  EXPECT_EQ(+t.SubFontEntryNum, 9);
  EXPECT_STREQ(t.SubTTFontName[0], "Arial");
  // The number is the sum of the name's character codes: 65 + 114 + 105 + 97 + 108 = 489 for
  // "Arial".
  EXPECT_EQ(+t.SubTTFontNameNumber[0], 489);
  EXPECT_EQ(+t.bySubPrnFontIndex[1], 11);
  EXPECT_STREQ(t.SubPrnFontName[1], "Courier");
  EXPECT_STREQ(t.SubTTFontName[8], "\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9");
  EXPECT_EQ(+t.bySubPrnFontIndex[8], 32);
  EXPECT_STREQ(t.SubPrnFontName[5], "HGGothic-Bold");
  // The Japanese names are summed as unsigned bytes.
  int sum = 0;
  // The loop variable must be unsigned: 0x82 has to add 130, not -126. The thirteen bytes give
  // 1383, while signed characters would give -153.
  for (unsigned char c : std::string("\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E")) sum += c;
  EXPECT_EQ(+t.SubTTFontNameNumber[5], sum);
  // The nine used rows are 0 to 8. The other rows of the 27 must stay empty, with a zero sum.
  for (int row = 9; row < 27; ++row) {
    EXPECT_EQ(+t.SubTTFontName[row][0], '\0');
    EXPECT_EQ(+t.SubTTFontNameNumber[row], 0);
  }
}

TEST(OemdevChecksum, SumsTheFirst7512BytesAsWrappingDwords) {
  OEMDEV d;
  std::memset(&d, 0, sizeof d);
  std::memset(&d, 0xFF, kOemdevChecksumBytes);
  // The 7512 bytes are 1878 dwords of 0xFFFFFFFF, each worth -1 modulo 2^32, so the sum is -1878,
  // or 0xFFFFF8AA.
  EXPECT_EQ(CalcOEMDEVChecksum(&d), 0xFFFFF8AAu);
  // The checksum field and the four bytes after it are not covered.
  std::memset(reinterpret_cast<uint8_t*>(&d) + 7512, 0x5A, 8);
  EXPECT_EQ(CalcOEMDEVChecksum(&d), 0xFFFFF8AAu);
  // Little-endian words: one byte at offset 7511 counts as 0xXX000000.
  std::memset(&d, 0, sizeof d);
  // Byte 7511 is the top byte of the last covered dword, and byte 0 the low byte of the first, so
  // both ends of the range are tested at once.
  reinterpret_cast<uint8_t*>(&d)[7511] = 0x01;
  reinterpret_cast<uint8_t*>(&d)[0] = 0x02;
  EXPECT_EQ(CalcOEMDEVChecksum(&d), 0x01000002u);
  EXPECT_EQ(CalcOEMDEVChecksum(nullptr), 0u);
  // Every word counts once, wherever it lies (bytes that differ everywhere, summed word by word here).
  auto* bytes = reinterpret_cast<uint8_t*>(&d);
  // Within 256 bytes the values all differ, since 37 is odd. Adding i >> 8 keeps the next block
  // from repeating them: byte 0 is 11 and byte 256 is 12.
  for (size_t i = 0; i < sizeof d; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11 + (i >> 8));
  uint32_t expected = 0;
  // Words are assembled by shifts, so the expected sum is little-endian whatever the host's byte
  // order.
  for (size_t i = 0; i < kOemdevChecksumBytes; i += 4)
    expected +=
        uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 | uint32_t{bytes[i + 3]} << 24;
  EXPECT_EQ(CalcOEMDEVChecksum(&d), expected);
}

TEST(OemdevMono, GrayscaleValuesOverTheRecord) {
  OEMDEV d = GetOEMDEVTemplate();
  EXPECT_EQ(ApplyMonoDefaults(&d), 1);
  EXPECT_EQ(+d.DevOvlInfo.DevOvlSurface.nDevOvlColor, 2);
  EXPECT_EQ(+d.DevOvlInfo.DevOvlBack.nDevOvlColor, 2);
  EXPECT_EQ(+d.nColorMode, 1);
  EXPECT_EQ(+d.nCPE_CP_Color, 1);
  EXPECT_EQ(+d.nCPE_SS_Color, 1);
  EXPECT_EQ(+d.DateTimePageNo.nDT_Color, 1);
  EXPECT_EQ(+d.DateTimePageNo.nPN_PrintNumColor, 1);
  EXPECT_EQ(+d.nHFE_TextColor, 1);
  // Nothing else changes.
  OEMDEV expect = GetOEMDEVTemplate();
  // Only three fields are changed in the expected copy, so the other five colour fields checked
  // above must already hold 1 in the template. The comparison spans the whole record, reserved
  // bytes included.
  expect.DevOvlInfo.DevOvlSurface.nDevOvlColor = 2;
  expect.DevOvlInfo.DevOvlBack.nDevOvlColor = 2;
  expect.nColorMode = 1;
  EXPECT_EQ(std::memcmp(&d, &expect, sizeof d), 0);
}

}  // namespace
