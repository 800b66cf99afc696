// A description file held in memory finds its sections through an index made at opening; read in place it
// walks the section chain. Both must give the same offset for every name: the sections of the real
// description under several spellings, and chains cut short, pointing back or holding repeated names.
#include <gtest/gtest.h>
#include <platform/process_shares.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "vdf_fixture.h"

using vdftest::Mode;
using vdftest::OpenedBytes;
using vdftest::Put32;

namespace {

// The names of the sections along the chain, read from the bytes as the file states them.
std::vector<std::string> ChainNames(const std::vector<uint8_t>& b) {
  std::vector<std::string> names;
  const uint32_t end = vdftest::Get32(b, 4);
  for (uint32_t at = 8; at + sizeof(VdfSectionHeader) <= b.size();) {
    names.emplace_back(reinterpret_cast<const char*>(b.data() + at),
                       strnlen(reinterpret_cast<const char*>(b.data() + at), 32));
    const uint32_t next = vdftest::Get32(b, at + 48);
    if (next >= end || next <= at) break;
    at = next;
  }
  return names;
}

// Every spelling of every name, plus names no section has, is looked up in both modes.
void ExpectModesAgree(const std::vector<uint8_t>& bytes, std::vector<std::string> extra = {}) {
  OpenedBytes memory(bytes, Mode::InMemory), place(bytes, Mode::InPlace);
  ASSERT_NE(memory.get(), nullptr);
  ASSERT_NE(place.get(), nullptr);
  std::vector<std::string> names = ChainNames(bytes);
  names.insert(names.end(), extra.begin(), extra.end());
  for (const std::string& name : names) {
    std::string upper = name, lower = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& n : {name, upper, lower, name + "X", name.substr(0, name.size() / 2)})
      EXPECT_EQ(FindVdfSection(memory.get(), n.c_str()), FindVdfSection(place.get(), n.c_str())) << '"' << n << '"';
  }
}

TEST(VdfSectionIndex, TheRealDescriptionAnswersAsTheChainWalk) {
  std::ifstream in(tn47test::DriverDir() / "TRAXQELD.VDF", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  ASSERT_GT(ChainNames(bytes).size(), 100u);
  ExpectModesAgree(bytes, {"", "NoSuchSection", std::string(32, 'A'), std::string(33, 'A')});
}

TEST(VdfSectionIndex, MalformedChainsAnswerAsTheChainWalk) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const std::vector<uint32_t>&)> spoil;
  };
  const Case cases[] = {
      {"as built", [](auto&, auto&) {}},
      {"the end offset at the third header", [](auto& b, auto& at) { Put32(b, 4, at[2]); }},
      {"the end offset at the first header", [](auto& b, auto&) { Put32(b, 4, 8); }},
      {"the second header points back to the first", [](auto& b, auto& at) { Put32(b, at[1] + 48, at[0]); }},
      {"the second header points to itself", [](auto& b, auto& at) { Put32(b, at[1] + 48, at[1]); }},
      {"the chain runs past the end of the file",
       [](auto& b, auto& at) {
         Put32(b, 4, 0xFFFFFFFFu);
         Put32(b, at[3] + 48, static_cast<uint32_t>(b.size() - 20));
       }},
      {"the file is cut inside the third header", [](auto& b, auto& at) { b.resize(at[2] + 30); }},
      {"a name fills its whole field", [](auto& b, auto& at) { std::memset(b.data() + at[1], 'Q', 32); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vdf::Document d;
    d.Range("First", 0, 0, 0);
    d.Range("Twice", 1, 10, 5);
    d.Range("twice", 2, 20, 6);
    d.Range("Last", 0, 0, 0);
    std::vector<uint32_t> at;
    std::vector<uint8_t> bytes = d.Build(&at);
    ASSERT_EQ(at.size(), 4u);
    c.spoil(bytes, at);
    ExpectModesAgree(bytes, {std::string(32, 'Q'), std::string(33, 'Q'), "TWICE"});
  }
}

// Only the ASCII letters are folded: names that differ in a character just outside A-Z or a-z, or in a byte
// above 127, name different sections, whatever their length against the eight-character steps of the search.
TEST(VdfSectionIndex, OnlyLettersFoldWhereverTheyStand) {
  const std::vector<std::string> names = {"Sec@",
                                          "Sec`",
                                          "Sec[",
                                          "Sec{",
                                          "SECZ",
                                          "secz",
                                          "Sec\xc0",
                                          "Sec\xe0",
                                          "Long_Name_@_at9",
                                          "Long_Name_`_at9",
                                          "Long_Name_[_at9",
                                          "LONG_NAME_Z_AT9",
                                          "Name_of_16_chrs",
                                          "NAME_OF_16_CHRS",
                                          std::string(30, 'k') + "@",
                                          std::string(30, 'k') + "`"};
  vdf::Document d;
  for (size_t i = 0; i < names.size(); ++i) d.Range(names[i].c_str(), static_cast<int32_t>(i), 0, 0);
  std::vector<uint32_t> at;
  const std::vector<uint8_t> bytes = d.Build(&at);
  ASSERT_EQ(at.size(), names.size());
  ExpectModesAgree(bytes, {"sec@", "SEC`", "Sec\xe1", "long_name_@_AT9", std::string(30, 'K') + "@"});
  OpenedBytes memory(bytes, Mode::InMemory);
  ASSERT_NE(memory.get(), nullptr);
  // Each spelling finds its own section, and a case-folded spelling of a letter-only difference the first.
  const struct {
    std::string name;
    size_t section;
  } finds[] = {{"Sec@", 0},
               {"Sec`", 1},
               {"Sec[", 2},
               {"Sec{", 3},
               {"secZ", 4},
               {"Sec\xe0", 7},
               {"long_name_`_at9", 9},
               {"Long_Name_z_at9", 11},
               {"name_of_16_chrs", 12},
               {std::string(30, 'K') + "`", 15}};
  for (const auto& f : finds) EXPECT_EQ(FindVdfSection(memory.get(), f.name.c_str()), at[f.section]) << f.name;
}

// Every library of a process opens the same description file: the files share one index, which lives while any
// of them is open, and a file put in its place (or another file) gets its own.
TEST(VdfSectionIndex, OpenFilesOfOneFileShareOneIndex) {
  tn47test::TempDir dir;
  const auto path = dir.path() / "TRAXQELD.VDF";
  auto write = [&](const vdf::Document& doc) {
    const std::vector<uint8_t> bytes = doc.Build();
    const auto next = dir.path() / "next.tmp";
    std::ofstream(next, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::rename(next, path);
  };
  const std::u16string wide = path.u16string();
  auto open = [&] { return vdftest::VdfPtr(OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()))); };
  vdf::Document one;
  one.Range("Alpha", 1, 2, 1);
  one.Range("Beta", 1, 2, 1);
  write(one);
  vdftest::VdfPtr a = open(), b = open();
  ASSERT_TRUE(a && b && a->pSectionIndex);
  EXPECT_EQ(a->pSectionIndex, b->pSectionIndex);
  EXPECT_EQ(ProcessShareUsers(a->pSectionIndex), 2u);
  const DWORD beta = FindVdfSection(a.get(), "beta");
  ASSERT_NE(beta, 0u);
  a.reset();  // the file that made it closes first
  EXPECT_EQ(FindVdfSection(b.get(), "BETA"), beta);
  // Another layout put in its place while the first is open: an index of its own, its own answers.
  vdf::Document two;
  two.Range("Gamma", 1, 2, 1);
  two.Range("Beta", 1, 2, 1);
  two.Range("Delta", 1, 2, 1);
  write(two);
  vdftest::VdfPtr c = open();
  ASSERT_TRUE(c && c->pSectionIndex);
  EXPECT_NE(c->pSectionIndex, b->pSectionIndex);
  EXPECT_NE(FindVdfSection(c.get(), "Delta"), 0u);
  EXPECT_EQ(FindVdfSection(c.get(), "Alpha"), 0u);
  EXPECT_EQ(FindVdfSection(b.get(), "Delta"), 0u);
  EXPECT_EQ(FindVdfSection(b.get(), "BETA"), beta);
  const void* held = b->pSectionIndex;
  b.reset();
  EXPECT_EQ(ProcessShareUsers(held), 0u);
}

}  // namespace
