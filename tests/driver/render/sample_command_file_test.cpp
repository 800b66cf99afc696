// The sample model's TRAXQELM.VDF as the plug-in reads it.
#include <regex>

#include "command_tables.h"
#include "render_fixture.h"

using namespace rendertest;

namespace {

// Loads the sample model's command tables once for the whole suite and checks them through the
// lookup functions, which take a section but no handle because the tables are shared by the
// process. The tests only read the tables, so their order does not matter. They look entries up by
// name or walk section, entry and item by index, and check that the texts agree with each other
// and have the expected form.
class SampleCommandFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Drops whatever another suite in this process left loaded, so the checks see this file's
    // tables only.
    FreeCommandTables();
    auto path = U16(tn47test::DriverDir() / "TRAXQELM.VDF");
    // W only borrows the buffer of path, so the string has to outlive this call.
    LoadCommandVdfFrom(W(path));
  }
  static void TearDownTestSuite() { FreeCommandTables(); }
};

TEST_F(SampleCommandFile, HoldsTheFourTablesAndTheEncryptionDefaults) {
  for (int s = 0; s < kCommandSections; ++s)
    EXPECT_GT(CommandEntryCount(static_cast<CommandSection>(s)), 0u)
        << CommandSectionName(static_cast<CommandSection>(s));
  const CommandEntry* trailer = FindCommandEntry(CommandSection::PJL_EndCommand, "Trailer");
  ASSERT_NE(trailer, nullptr);
  EXPECT_NE(FindCommandItemText(CommandSection::PJL_EndCommand, trailer, "EndJob"), nullptr);
  const CommandEntry* nonUi1 = FindCommandEntry(CommandSection::PJL_StartCommand, "NonUI1");
  ASSERT_NE(nonUi1, nullptr);
  // Looked up by index, not by name: StartJob has to be the first item of NonUI1.
  EXPECT_STREQ(CommandItemName(CommandSection::PJL_StartCommand, nonUi1, 0), "StartJob");
  EXPECT_EQ(PjlEncKeyId(), 1);
  EXPECT_EQ(PjlModelId(), 0);
}

// Macro entries start with their line count (at most three characters) and hold exactly that many lines;
// every BeginPage text that names a macro names one that exists.
TEST_F(SampleCommandFile, MacrosAreCountedAndReferencedByName) {
  const CommandEntry* macros = GetCommandTable(CommandSection::Macro);
  for (size_t i = 0, n = CommandEntryCount(CommandSection::Macro); i < n; ++i) {
    const char* count = CommandItemText(CommandSection::Macro, &macros[i], 0);
    // Fatal, because strlen and atoi read the text next.
    ASSERT_NE(count, nullptr) << macros[i].szName;
    EXPECT_LE(std::strlen(count), 3u) << macros[i].szName;
    // The count is itself item 0, hence the + 1: an entry that starts with "3" must have 4 items.
    EXPECT_EQ(static_cast<size_t>(std::atoi(count)) + 1, CommandItemCount(CommandSection::Macro, &macros[i]))
        << macros[i].szName;
  }
  const CommandEntry* bp = GetCommandTable(CommandSection::BeginPage);
  for (size_t i = 0, n = CommandEntryCount(CommandSection::BeginPage); i < n; ++i)
    for (size_t k = 0, m = CommandItemCount(CommandSection::BeginPage, &bp[i]); k < m; ++k) {
      const char* text = CommandItemText(CommandSection::BeginPage, &bp[i], k);
      if (std::strncmp(text, "Macro", 5) == 0) {
        // The whole text is the key, so a BeginPage item that starts with "Macro" can hold nothing
        // but the entry's name.
        EXPECT_NE(FindCommandEntry(CommandSection::Macro, text), nullptr) << text;
      }
    }
}

// PJL texts are quoted command strings; every placeholder has the full form with a length of at most three
// characters.
TEST_F(SampleCommandFile, PjlTextsAreQuotedWithWellFormedPlaceholders) {
  // Both commas after the length are required even when the parts behind them are empty:
  // %s{(Name),64,,} matches, %s{(Name),64} does not.
  const std::regex placeholder(R"(%s\{(API)?\([A-Za-z_0-9]{1,31}\),[0-9]{1,3},(UTF8)?,(DES|AES)?\})");
  for (CommandSection s : {CommandSection::PJL_StartCommand, CommandSection::PJL_EndCommand}) {
    const CommandEntry* t = GetCommandTable(s);
    for (size_t i = 0, n = CommandEntryCount(s); i < n; ++i)
      for (size_t k = 0, m = CommandItemCount(s, &t[i]); k < m; ++k) {
        std::string text = CommandItemText(s, &t[i], k);
        EXPECT_EQ(text.front(), '"') << t[i].szName;
        for (size_t at = text.find("%s{"); at != std::string::npos; at = text.find("%s{", at + 1)) {
          // Without a closing brace the piece runs on to the end of the text and then fails the
          // match.
          std::string rest = text.substr(at, text.find('}', at) - at + 1);
          EXPECT_TRUE(std::regex_match(rest, placeholder)) << rest;
        }
      }
  }
}

}  // namespace
