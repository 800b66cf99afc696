// Strings packed into one block when the program is built: every string reads back as given, a string equal to
// the one before it shares that one's place, and the block holds nothing else.
#include "packed_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Pairs as the step table gives them (a section and the table it fills, often the same text), empty strings,
// a prefix of the string before it, and equal strings apart from each other.
constexpr std::array<const char*, 10> kStrings = {
    "Property_0",        "Property_0",      "",          "",  "Dlg_ColorAdjust",
    "Dlg_ColorAdjust#2", "Dlg_ColorAdjust", "Property_", "0", "Property_0",
};
constexpr auto kBlock = packed_texts::Pack<packed_texts::BlockSize(kStrings)>(kStrings);

// Read while the program is built, as the tables that use the block are.
static_assert(packed_texts::Same(kBlock[9], "Property_0") && packed_texts::Same(kBlock[7], "Property_"));

TEST(PackedTexts, EveryStringReadsBackAndRepeatsShareOnePlace) {
  size_t bytes = 0;
  for (size_t i = 0; i < kStrings.size(); ++i) {
    EXPECT_STREQ(kBlock[i], kStrings[i]) << i;
    const bool repeat = i > 0 && std::strcmp(kStrings[i], kStrings[i - 1]) == 0;
    if (i > 0) {
      EXPECT_EQ(kBlock.at[i] == kBlock.at[i - 1], repeat) << i;
    }
    if (!repeat) bytes += std::strlen(kStrings[i]) + 1;
  }
  EXPECT_EQ(sizeof(kBlock.text), bytes);
  // No string runs into the next one: each ends where it ends.
  for (size_t i = 0; i < kStrings.size(); ++i) EXPECT_EQ(kBlock.text[kBlock.at[i] + std::strlen(kStrings[i])], 0);
}

}  // namespace
