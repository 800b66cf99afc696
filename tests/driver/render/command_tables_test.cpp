// The command description file: tables, limits, the section chain and PJL_Encryption.
#include "command_tables.h"

#include "cmdfile.h"
#include "feature_commands.h"
#include "placeholders.h"
#include "render_fixture.h"

using namespace rendertest;

namespace {

class CommandTablesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeCommandTables();
    ResetPjlEncryption();
  }
  void Load(const std::vector<uint8_t>& bytes) {
    auto path = dir_.path() / "TRAXQELM.VDF";
    WriteBytes(path, bytes);
    FreeCommandTables();
    LoadCommandVdfFrom(W(U16(path)));
  }
  tn47test::TempDir dir_;
};

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

TEST_F(CommandTablesTest, LongTextsAreCutToTheirTablesField) {
  vdf::CommandFile f;
  const std::string text(600, 'x');
  for (const char* s : {"BeginPage", "Macro", "PJL_StartCommand", "PJL_EndCommand"})
    vdf::AddCommandEntry(f.Section(s), "E", {{"Long", text}, {"Short", "ok"}});
  Load(f.Build());
  struct Case {
    CommandSection section;
    size_t kept;
  } cases[] = {{CommandSection::BeginPage, 511},
               {CommandSection::Macro, 255},
               {CommandSection::PJL_StartCommand, 600},
               {CommandSection::PJL_EndCommand, 600}};
  for (const Case& c : cases) {
    const CommandEntry* e = FindCommandEntry(c.section, "E");
    ASSERT_NE(e, nullptr) << CommandSectionName(c.section);
    EXPECT_EQ(std::string(FindCommandItemText(c.section, e, "Long")), std::string(c.kept, 'x'))
        << CommandSectionName(c.section);
    EXPECT_STREQ(FindCommandItemText(c.section, e, "Short"), "ok");
    EXPECT_EQ(CommandItemCount(c.section, e), 2u);
  }
}

// Where an entry's items end for each reader: the first item whose record name and text are all zero bytes
// ends the array for every reader; before it, an item with an empty name (and a text, or other bytes after
// the name's zero) is still an item to the accessors, while the per-page finders stop at an empty name (item
// lookups) or at an empty name and text (BeginPage lookups). Texts end at their first zero byte.
TEST_F(CommandTablesTest, ItemArraysEndWhereEachReaderStops) {
  vdf::CommandFile f;
  const std::vector<std::pair<std::string, std::string>> items = {
      {"A", "a"},
      {"", "no name"},
      {std::string("\0junk", 5), ""},
      {"C", std::string("c\0d", 3)},
      {"", std::string(3, '\0')},
      {"After", "z"},
  };
  for (const char* s : {"BeginPage", "PJL_StartCommand"}) vdf::AddCommandEntry(f.Section(s), "E", items);
  Load(f.Build());
  for (CommandSection s : {CommandSection::BeginPage, CommandSection::PJL_StartCommand}) {
    const CommandEntry* e = FindCommandEntry(s, "E");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(CommandItemCount(s, e), 4u);
    const char* names[] = {"A", "", "", "C"};
    const char* texts[] = {"a", "no name", "", "c"};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_STREQ(CommandItemName(s, e, i), names[i]) << i;
      EXPECT_STREQ(CommandItemText(s, e, i), texts[i]) << i;
    }
    EXPECT_EQ(CommandItemName(s, e, 4), nullptr);
    EXPECT_STREQ(FindCommandItemText(s, e, "C"), "c");
    EXPECT_STREQ(FindCommandItemText(s, e, ""), "no name");
    EXPECT_EQ(FindCommandItemText(s, e, "After"), nullptr);

    EXPECT_EQ(FindBeginPageItem(e->pItems, "A"), 0);
    EXPECT_EQ(FindBeginPageItem(e->pItems, "C"), -1);  // stopped at the third item
    EXPECT_EQ(FindCommandItem(e->pItems, "A"), 0u);
    EXPECT_EQ(FindCommandItem(e->pItems, "C"), 1u);  // stopped at the second item
    EXPECT_STREQ(e->pItems[1].szText, "no name");
  }
}

TEST_F(CommandTablesTest, SectionNamesIgnoreCaseButNotPrefixes) {
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("BeginPageX"), "Wrong", {{"I", "prefix"}});
  vdf::AddCommandEntry(f.Section("beginpage"), "BP_Collate", {{"ON", "<< /Collate true >> setpagedevice"}});
  Load(f.Build());
  ASSERT_EQ(CommandEntryCount(CommandSection::BeginPage), 1u);
  const CommandEntry* e = FindCommandEntry(CommandSection::BeginPage, "BP_Collate");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(FindCommandItemText(CommandSection::BeginPage, e, "ON"), "<< /Collate true >> setpagedevice");
}

TEST_F(CommandTablesTest, OnlyPjlStartGivesThreeEmptyTables) {
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("PJL_StartCommand"), "JobStart", {{"Default", "@PJL JOB\r\n"}});
  vdf::AddCommandEntry(f.Section("PJL_StartCommand"), "Empty");
  Load(f.Build());
  for (CommandSection s : {CommandSection::BeginPage, CommandSection::Macro, CommandSection::PJL_EndCommand}) {
    ASSERT_NE(GetCommandTable(s), nullptr);
    EXPECT_EQ(CommandEntryCount(s), 0u);
  }
  EXPECT_EQ(CommandEntryCount(CommandSection::PJL_StartCommand), 2u);
  const CommandEntry* empty = FindCommandEntry(CommandSection::PJL_StartCommand, "Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CommandItemCount(CommandSection::PJL_StartCommand, empty), 0u);
}

TEST_F(CommandTablesTest, NoFileLeavesEveryTableAbsentAndLoadsOnce) {
  FreeCommandTables();
  auto missing = U16(dir_.path() / "NONE.VDF");
  LoadCommandVdfFrom(W(missing));
  for (int s = 0; s < kCommandSections; ++s) EXPECT_EQ(GetCommandTable(static_cast<CommandSection>(s)), nullptr);
  // A file appearing later is not read again in the same process.
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("Macro"), "M", {{"1", "1"}});
  WriteBytes(dir_.path() / "NONE.VDF", f.Build());
  LoadCommandVdfFrom(W(missing));
  EXPECT_EQ(GetCommandTable(CommandSection::Macro), nullptr);
}

TEST_F(CommandTablesTest, NamesKeepThirtyOneCharacters) {
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("BeginPage"), std::string(31, 'E'), {{std::string(31, 'I'), "t"}});
  std::vector<uint8_t> bytes = f.Build();
  // Fill the terminator bytes so both names run over their 32-byte fields.
  for (size_t i = 0; i + 31 < bytes.size(); ++i)
    if (std::memcmp(&bytes[i], std::string(31, 'E').data(), 31) == 0 ||
        std::memcmp(&bytes[i], std::string(31, 'I').data(), 31) == 0)
      bytes[i + 31] = 'Z';
  Load(bytes);
  const CommandEntry* e = FindCommandEntry(CommandSection::BeginPage, std::string(31, 'E').c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(CommandItemName(CommandSection::BeginPage, e, 0), std::string(31, 'I').c_str());
}

// Counts and offsets come from the file: more than 512 entries are cut, and counts or chains that point
// outside the file or loop end the walk instead of reading or allocating past the file.
TEST_F(CommandTablesTest, CountsAndChainsAreBoundedByTheFileAndTheTable) {
  vdf::CommandFile f;
  auto& bp = f.Section("BeginPage");
  for (int i = 0; i < 600; ++i) vdf::AddCommandEntry(bp, "E" + std::to_string(i), {{"I", "t"}});
  Load(f.Build());
  EXPECT_EQ(CommandEntryCount(CommandSection::BeginPage), 512u);
  EXPECT_NE(FindCommandEntry(CommandSection::BeginPage, "E511"), nullptr);
  EXPECT_EQ(FindCommandEntry(CommandSection::BeginPage, "E512"), nullptr);

  vdf::CommandFile g;
  vdf::AddCommandEntry(g.Section("BeginPage"), "Loop", {{"A", "a"}});
  vdf::AddCommandEntry(g.Section("Macro"), "Huge", {{"B", "b"}});
  std::vector<uint8_t> bytes = g.Build();
  // Section BeginPage: header at 8, body at 48, index at 56, entry record at 60, item at 100.
  const size_t entry = Get32(bytes, 56);
  const size_t item = Get32(bytes, entry + 36);
  const uint32_t big = 0xFFFFFFF0u;
  std::memcpy(&bytes[entry + 32], &big, 4);  // item count far beyond the file
  uint32_t self = static_cast<uint32_t>(item);
  std::memcpy(&bytes[item + 40], &self, 4);  // the item chain points back at itself
  std::memcpy(&bytes[item + 32], &big, 4);   // text length beyond the file
  // Section Macro: an entry count beyond the file.
  const size_t macro = Get32(bytes, 8 + 36);
  std::memcpy(&bytes[macro + 40], &big, 4);
  Load(bytes);
  const CommandEntry* loop = FindCommandEntry(CommandSection::BeginPage, "Loop");
  ASSERT_NE(loop, nullptr);
  EXPECT_GE(CommandItemCount(CommandSection::BeginPage, loop), 1u);
  EXPECT_STREQ(CommandItemName(CommandSection::BeginPage, loop, 0), "A");
  EXPECT_STREQ(CommandItemText(CommandSection::BeginPage, loop, 0), "a");
  ASSERT_NE(GetCommandTable(CommandSection::Macro), nullptr);
  EXPECT_LE(CommandEntryCount(CommandSection::Macro), 1u);
}

// Items of all entries together are bounded by the records the file can hold: 300 entries whose every item
// chain loops and claims the largest count cost the file's size in items, not entries times that.
TEST_F(CommandTablesTest, ItemsOfAllEntriesTogetherFitTheFile) {
  vdf::CommandFile f;
  auto& bp = f.Section("BeginPage");
  for (int i = 0; i < 300; ++i) vdf::AddCommandEntry(bp, "E" + std::to_string(i), {{"I", "t"}});
  std::vector<uint8_t> bytes = f.Build();
  const size_t index = Get32(bytes, 8 + 40 + 4);  // the first section's header at 8, its body (count, index) at 48
  const uint32_t big = 0xFFFFFFF0u;
  for (size_t e = 0; e < 300; ++e) {
    const size_t entry = Get32(bytes, index + 4 * e);
    const size_t item = Get32(bytes, entry + 36);
    const uint32_t self = static_cast<uint32_t>(item);
    std::memcpy(&bytes[entry + 32], &big, 4);  // item count far beyond the file
    std::memcpy(&bytes[item + 40], &self, 4);  // the chain points back at itself
  }
  Load(bytes);
  ASSERT_EQ(CommandEntryCount(CommandSection::BeginPage), 300u);
  size_t total = 0;
  const CommandEntry* table = GetCommandTable(CommandSection::BeginPage);
  for (size_t e = 0; e < 300; ++e) total += CommandItemCount(CommandSection::BeginPage, &table[e]);
  EXPECT_LE(total, bytes.size() / 44);
  EXPECT_STREQ(CommandItemName(CommandSection::BeginPage, &table[0], 0), "I");
}

TEST_F(CommandTablesTest, SectionChainThatLoopsFindsNothing) {
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("Macro"), "M", {{"1", "1"}});
  std::vector<uint8_t> bytes = f.Build();
  uint32_t self = 8;
  std::memcpy(&bytes[8 + 36], &self, 4);
  auto path = dir_.path() / "LOOP.VDF";
  WriteBytes(path, bytes);
  auto p = U16(path);
  VdfFile* file = OpenVdfFile(W(p));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FindCommandSection(file, "BeginPage"), 0u);
  EXPECT_EQ(FindCommandSection(file, "MACRO"), 8u);
  CloseVdfFile(file);
}

TEST_F(CommandTablesTest, PjlEncryptionSetsKeyIdsAndRefusesCountsPastTheFile) {
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("PJL_StartCommand"), "J", {{"x", "y"}});
  f.Encryption({{"enckeyid", "7"}, {"ModelID", "3"}, {"Other", "9"}});
  Load(f.Build());
  EXPECT_EQ(PjlEncKeyId(), 7);
  EXPECT_EQ(PjlModelId(), 3);

  vdf::CommandFile g;
  g.Encryption({{"EncKeyID", "5"}});
  std::vector<uint8_t> bytes = g.Build();
  // header 8, body 48 {0, index}, index 56 -> block 60 {count, first}.
  const uint32_t big = 0x10000000u;
  std::memcpy(&bytes[60], &big, 4);
  ResetPjlEncryption();
  Load(bytes);
  EXPECT_EQ(PjlEncKeyId(), 1);
  EXPECT_EQ(PjlModelId(), 0);
}

TEST(CommandFileSource, RoundTripsThroughSourceAndFile) {
  const std::string source =
      "[BeginPage]\n"
      "entry BP_Collate\n"
      "item ON = << /Collate true >> setpagedevice\n"
      "item OFF \"<< /Collate false >> setpagedevice\\r\\n\\x01\"\n"
      "\n"
      "[PJL_Encryption]\n"
      "EncKeyID = 2\n"
      "\n"
      "[Version] strings\n"
      "Ver_Command = \"1.2.6 \\\"b\\\"\"\n";
  vdf::CommandFile f = vdf::ParseCommandSource(source);
  vdf::CommandFile back = vdf::ReadCommandFile(f.Build());
  EXPECT_EQ(vdf::FormatCommandSource(back), source);
  EXPECT_EQ(back.sections()[0].entries[0].items[1].text, "<< /Collate false >> setpagedevice\r\n\x01");
  EXPECT_THROW(vdf::ParseCommandSource("item X \"y\"\n"), vdf::Error);
  EXPECT_THROW(vdf::ParseCommandSource("[Macro]\nentry M\nitem X \"\\x4\"\n"), vdf::Error);
  EXPECT_EQ(back.sections()[2].values[0].second, "1.2.6 \"b\"");
  EXPECT_THROW(vdf::ParseCommandSource("[Version] strings\nVer_Command = 1.2.6\n"), vdf::Error);
  EXPECT_THROW(vdf::ParseCommandSource("[Version] lists\n"), vdf::Error);
}

// The sample command file carries its version text, and its command tables still load beside it.
TEST(CommandFileSource, SampleModelHasItsVersionAndTables) {
  const std::string source = tn47test::ReadText(tn47test::SourceDir() / "model/tn47-2/TRAXQELM.vdfsrc");
  vdf::CommandFile f = vdf::ParseCommandSource(source);
  bool found = false;
  for (const auto& s : f.sections())
    if (s.strings && s.name == "Version")
      for (const auto& [key, text] : s.values) found = found || (key == "Ver_Command" && !text.empty());
  EXPECT_TRUE(found);
  EXPECT_EQ(vdf::FormatCommandSource(vdf::ReadCommandFile(f.Build())), vdf::FormatCommandSource(f));
}

}  // namespace
