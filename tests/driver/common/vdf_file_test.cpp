// The description-file container reader: section search, bounded reads and the typed readers, each
// case run against a file held in memory and against the same file read in place.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "vdf_checksum.h"
#include "vdf_fixture.h"

using vdftest::Get32;
using vdftest::Mode;
using vdftest::OpenedBytes;
using vdftest::Put32;
using vdftest::VdfPtr;

namespace {

// Bytes of a file holding an 8-bit or UTF-16 string at offset 8 (after a file header).
std::vector<uint8_t> WithString(const std::string& s, bool terminated = true) {
  std::vector<uint8_t> b(8 + s.size() + (terminated ? 1 : 0), 0);
  if (!s.empty()) std::memcpy(b.data() + 8, s.data(), s.size());
  Put32(b, 4, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<uint8_t> WithWide(const std::u16string& s) {
  std::vector<uint8_t> b(8, 0);
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

class VdfContainer : public ::testing::TestWithParam<Mode> {};

TEST_P(VdfContainer, EdgeCases) {
  const Mode mode = GetParam();
  struct Case {
    const char* what;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a name matches whole words only, without regard to case",
       [&] {
         vdf::Document d;
         d.Range("NupStyle", 1, 2, 1);
         OpenedBytes f(d.Build(), mode);
         EXPECT_EQ(FindVdfSection(f.get(), "Nup"), 0u);
         EXPECT_EQ(FindVdfSection(f.get(), "NupStyle"), 8u);
         EXPECT_EQ(FindVdfSection(f.get(), "NUPSTYLE"), 8u);
       }},
      {"the first of two sections with the same name wins",
       [&] {
         vdf::Document d;
         d.Range("Other", 0, 0, 0);
         d.Range("Dup", 1, 10, 5);
         d.Range("Dup", 2, 20, 6);
         std::vector<uint32_t> at;
         OpenedBytes f(d.Build(&at), mode);
         EXPECT_EQ(FindVdfSection(f.get(), "Dup"), at[1]);
       }},
      {"a header at or above the end offset is absent, and the chain ends there",
       [&] {
         vdf::Document d;
         d.Range("A", 0, 0, 0);
         d.Range("B", 0, 0, 0);
         d.Range("C", 0, 0, 0);
         std::vector<uint32_t> at;
         std::vector<uint8_t> bytes = d.Build(&at);
         Put32(bytes, 4, at[1]);  // end offset at B's header
         OpenedBytes f(bytes, mode);
         EXPECT_EQ(FindVdfSection(f.get(), "A"), at[0]);
         EXPECT_EQ(FindVdfSection(f.get(), "B"), 0u);
         EXPECT_EQ(FindVdfSection(f.get(), "C"), 0u);
         Put32(bytes, 4, 8);  // even the first header lies at the end offset
         OpenedBytes g(bytes, mode);
         EXPECT_EQ(FindVdfSection(g.get(), "A"), 0u);
       }},
      {"ReadVdfAt stops at the end of the file",
       [&] {
         std::vector<uint8_t> bytes = WithString("abcdef");
         OpenedBytes f(bytes, mode);
         char buf[16] = {};
         EXPECT_EQ(ReadVdfAt(f.get(), buf, 4, static_cast<DWORD>(bytes.size())), 0);
         EXPECT_EQ(ReadVdfAt(f.get(), buf, 10, static_cast<DWORD>(bytes.size() - 3)), 3);
         EXPECT_STREQ(buf, "ef");
         EXPECT_EQ(ReadVdfAt(f.get(), buf, 4, 0xFFFFFFFFu), 0);
       }},
      {"an empty 8-bit string is read as a single NUL; an empty UTF-16 string fails",
       [&] {
         OpenedBytes f(WithString(""), mode);
         char dst[8];
         std::memset(dst, 'x', sizeof dst);
         EXPECT_TRUE(ReadVdfString(f.get(), 8, dst, sizeof dst));
         EXPECT_EQ(dst[0], '\0');
         EXPECT_EQ(dst[1], 'x');
         WCHAR wdst[4] = {u'q', u'q', u'q', 0};
         EXPECT_FALSE(ReadVdfWideString(f.get(), 8, wdst, 4));
         EXPECT_EQ(wdst[0], u'q');
       }},
      {"319 characters are read whole; 320 without a NUL fail and leave the destination",
       [&] {
         std::string s319(319, 'k');
         OpenedBytes f(WithString(s319), mode);
         char dst[320];
         EXPECT_TRUE(ReadVdfString(f.get(), 8, dst, sizeof dst));
         EXPECT_EQ(std::string(dst), s319);
         OpenedBytes g(WithString(std::string(320, 'k') + "tail"), mode);
         std::memset(dst, 'z', sizeof dst);
         EXPECT_FALSE(ReadVdfString(g.get(), 8, dst, sizeof dst));
         EXPECT_EQ(dst[0], 'z');
         std::u16string w319(319, u'w');
         OpenedBytes h(WithWide(w319), mode);
         WCHAR wdst[320];
         EXPECT_TRUE(ReadVdfWideString(h.get(), 8, wdst, 320));
         EXPECT_EQ(std::u16string(wdst), w319);
         OpenedBytes k(WithWide(std::u16string(320, u'w')), mode);
         wdst[0] = u'!';
         EXPECT_FALSE(ReadVdfWideString(k.get(), 8, wdst, 320));
         EXPECT_EQ(wdst[0], u'!');
       }},
      {"a UTF-16 string ends at its first zero unit, never at a zero byte of another unit, at any length and "
       "at odd offsets",
       [&] {
         // Units with a zero byte, and units that a zero unit before them would borrow from.
         const char16_t units[] = {0x0100, 0x0001, 0x8000, 0xFF00, 0x00FF, u'A', 0x0180, 0xFFFF};
         for (size_t length = 0; length <= 11; ++length) {
           for (size_t pad : {0u, 1u}) {
             std::u16string text;
             for (size_t i = 0; i < length; ++i) text.push_back(units[(i + length) % std::size(units)]);
             std::vector<uint8_t> bytes = WithWide(text);
             bytes.insert(bytes.begin() + 8, pad, 0x41);
             for (char16_t c : {char16_t{0x0001}, char16_t{0x0100}}) {  // units after the end
               bytes.push_back(static_cast<uint8_t>(c & 0xFF));
               bytes.push_back(static_cast<uint8_t>(c >> 8));
             }
             OpenedBytes f(bytes, mode);
             WCHAR dst[32] = {};
             const BOOL read = ReadVdfWideString(f.get(), static_cast<DWORD>(8 + pad), dst, std::size(dst));
             SCOPED_TRACE(testing::Message() << "length " << length << ", offset " << 8 + pad);
             EXPECT_EQ(read != FALSE, length > 0);
             if (length > 0) {
               EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dst)), text);
             }
           }
         }
       }},
      {"a string at the very end of the file ends there",
       [&] {
         OpenedBytes f(WithString("tail", /*terminated=*/false), mode);
         char dst[16];
         EXPECT_TRUE(ReadVdfString(f.get(), 8, dst, sizeof dst));
         EXPECT_STREQ(dst, "tail");
       }},
      {"a default keyword of 30 characters fits a 32-byte field, 31 are refused",
       [&] {
         for (size_t len : {30u, 31u}) {
           vdf::Document d;
           auto& s = d.Options("Kw", "r148");
           s.Add("first");
           s.Add(std::string(len, 'K'));
           s.Default(std::string(len, 'K'));
           OpenedBytes f(d.Build(), mode);
           char dst[32];
           std::memset(dst, 'x', sizeof dst);
           BOOL ok = ReadVdfDefaultKeyword(f.get(), "Kw", dst, sizeof dst);
           if (len == 30) {
             EXPECT_TRUE(ok);
             EXPECT_EQ(std::string(dst), std::string(30, 'K'));
           } else {
             EXPECT_FALSE(ok);
             EXPECT_EQ(std::string(dst, 32), std::string(32, '\0'));
           }
         }
       }},
      {"a section whose body the end of the file cuts reads what the file holds, zero for the rest; a body "
       "wholly past the end is no section",
       [&] {
         vdf::Document d;
         d.Range("First", 0, 0, 0);
         d.Range("Last", 5, 50, 25);
         std::vector<uint32_t> at;
         const std::vector<uint8_t> bytes = d.Build(&at);
         const size_t bodyAt = at[1] + sizeof(VdfSectionHeader);
         for (size_t keep : {12u, 11u, 5u, 1u, 0u}) {
           SCOPED_TRACE(testing::Message() << keep << " bytes of the body in the file");
           OpenedBytes f(std::vector<uint8_t>(bytes.begin(), bytes.begin() + bodyAt + keep), mode);
           VdfSection s;
           EXPECT_EQ(OpenVdfSection(f.get(), "Last", &s), keep > 0);
           if (keep == 0) continue;
           VdfSectionBody expected{};
           std::memcpy(&expected, bytes.data() + bodyAt, keep);
           EXPECT_EQ(s.offset, at[1]);
           EXPECT_EQ(std::memcmp(&s.body, &expected, sizeof expected), 0);
           EXPECT_EQ(std::memcmp(&s.header, bytes.data() + at[1], sizeof s.header), 0);
         }
       }},
      {"a record the end of the file cuts is read as far as the file goes, the rest of the destination left",
       [&] {
         // The file ends with 'f' at the end of a page: a read past it would leave the mapping.
         std::vector<uint8_t> bytes = WithString(std::string(4096 - 8 - 16, '-') + "0123456789abcdef");
         bytes.pop_back();
         ASSERT_EQ(bytes.size(), 4096u);
         OpenedBytes f(bytes, mode);
         const DWORD size = static_cast<DWORD>(bytes.size());
         struct Read {
           DWORD offset;
           DWORD count;
           const char* expected;  // the 8-byte destination after the read
         };
         for (const Read& r : {Read{size - 8, 8, "89abcdef"}, Read{size - 3, 8, "defxxxxx"}, Read{size, 8, "xxxxxxxx"},
                               Read{size - 9, 8, "789abcde"}, Read{0xFFFFFFFCu, 8, "xxxxxxxx"}}) {
           SCOPED_TRACE(testing::Message() << "offset " << r.offset);
           char dst[8];
           std::memset(dst, 'x', sizeof dst);
           EXPECT_TRUE(ReadVdfRecord(f.get(), r.offset, r.count, dst));
           EXPECT_EQ(std::string(dst, sizeof dst), r.expected);
         }
       }},
      {"a default keyword ending with the file is read; one with no NUL within 320 bytes is refused",
       [&] {
         vdf::Document d;
         auto& s = d.Options("Kw", "r148");
         s.Add("first");
         s.Default("first");
         std::vector<uint32_t> at;
         std::vector<uint8_t> bytes = d.Build(&at);
         const uint32_t record = Get32(bytes, at[0] + 56);
         for (const auto& [keyword, readable] : {std::pair<std::string, bool>{"atend", true},
                                                 {std::string(319, 'k'), true},
                                                 {std::string(320, 'k'), false}}) {
           SCOPED_TRACE(keyword.size());
           std::vector<uint8_t> b = bytes;
           Put32(b, record, static_cast<uint32_t>(b.size()));  // the keyword goes last, without its NUL
           b.insert(b.end(), keyword.begin(), keyword.end());
           OpenedBytes f(b, mode);
           char dst[400];
           std::memset(dst, 'x', sizeof dst);
           EXPECT_EQ(ReadVdfDefaultKeyword(f.get(), "Kw", dst, sizeof dst) != FALSE, readable);
           if (readable) {
             EXPECT_EQ(std::string(dst), keyword);
           }
         }
       }},
      {"ReadVdfRange gives maximum, minimum, default",
       [&] {
         vdf::Document d;
         d.Range("Zoom", 25, 400, 100);
         OpenedBytes f(d.Build(), mode);
         int32_t r[3] = {};
         ASSERT_TRUE(ReadVdfRange(f.get(), FindVdfSection(f.get(), "Zoom") + kVdfRangeRecordDelta, r));
         EXPECT_EQ(r[0], 400);
         EXPECT_EQ(r[1], 25);
         EXPECT_EQ(r[2], 100);
         int32_t untouched[3] = {7, 7, 7};
         EXPECT_FALSE(ReadVdfRange(f.get(), 0xFFFFFF00u, untouched));
         EXPECT_EQ(untouched[0], 7);
       }},
      {"a zero-length file opens; every read gives nothing and every section is absent",
       [&] {
         OpenedBytes f({}, mode);
         ASSERT_NE(f.get(), nullptr);
         EXPECT_EQ(f.get()->nBufferSize, 0u);
         if (mode == Mode::InMemory) {
           EXPECT_NE(f.get()->pBuffer, nullptr);
         }
         char buf[8] = {};
         EXPECT_EQ(ReadVdfAt(f.get(), buf, 8, 0), 0);
         EXPECT_EQ(FindVdfSection(f.get(), "FeatureSetting"), 0u);
         VdfSectionHeader h;
         EXPECT_FALSE(ReadVdfSectionHeader(f.get(), 8, &h));
         DWORD v = 0x1234;
         EXPECT_TRUE(ReadVdfUint32(f.get(), 0, &v));  // succeeds at the end, destination untouched
         EXPECT_EQ(v, 0x1234u);
       }},
      {"a section chain that does not move forward ends the search",
       [&] {
         vdf::Document d;
         d.Range("A", 0, 0, 0);
         d.Range("B", 0, 0, 0);
         std::vector<uint32_t> at;
         std::vector<uint8_t> bytes = d.Build(&at);
         Put32(bytes, 4, 0x7FFFFFFF);      // an end offset the chain never reaches
         Put32(bytes, at[1] + 48, at[0]);  // B points back to A
         OpenedBytes f(bytes, mode);
         EXPECT_EQ(FindVdfSection(f.get(), "Missing"), 0u);
         Put32(bytes, at[1] + 48, 0);  // B's next offset is 0
         OpenedBytes g(bytes, mode);
         EXPECT_EQ(FindVdfSection(g.get(), "Missing"), 0u);
         EXPECT_EQ(FindVdfSection(g.get(), "B"), at[1]);
       }},
      {"strings longer than the caller's field are refused or cut, never written past it",
       [&] {
         OpenedBytes f(WithString(std::string(40, 'L')), mode);
         char field[32];
         std::memset(field, 'x', sizeof field);
         EXPECT_FALSE(ReadVdfString(f.get(), 8, field, sizeof field));
         EXPECT_EQ(field[0], 'x');
         EXPECT_TRUE(ReadVdfStringTruncated(f.get(), 8, field, sizeof field));
         EXPECT_EQ(std::string(field), std::string(31, 'L'));
         OpenedBytes g(WithWide(std::u16string(60, u'N')), mode);
         WCHAR name[48];
         name[0] = u'x';
         EXPECT_FALSE(ReadVdfWideString(g.get(), 8, name, 48));
         EXPECT_EQ(name[0], u'x');
         EXPECT_TRUE(ReadVdfWideStringTruncated(g.get(), 8, name, 48));
         EXPECT_EQ(std::u16string(name), std::u16string(47, u'N'));
       }},
      {"an index or entry count beyond the file size reads as no rows",
       [&] {
         vdf::Document d;
         d.Values("FeatureSetting", {{"Staple", "Enable"}});
         auto& m = d.Options("MediaType", "r156");
         m.Add("Plain", u"Plain", 1);
         std::vector<uint32_t> at;
         std::vector<uint8_t> bytes = d.Build(&at);
         Put32(bytes, at[1] + 52, 0xFFFFFFF0u);  // MediaType record count
         uint32_t list = Get32(bytes, Get32(bytes, at[0] + 60));
         Put32(bytes, list, 0xFFFFFFF0u);  // FeatureSetting entry count
         OpenedBytes f(bytes, mode);
         VdfSection s;
         ASSERT_TRUE(OpenVdfSection(f.get(), "MediaType", &s));
         std::vector<DWORD> index;
         EXPECT_FALSE(ReadVdfSectionIndex(f.get(), s, &index));
         int seen = 0;
         EXPECT_TRUE(ForEachVdfSettingEntry(f.get(), "FeatureSetting", [&](const char*, const char*) { ++seen; }));
         EXPECT_GE(seen, 1);
         EXPECT_LE(seen, static_cast<int>(bytes.size() / 64));
       }},
      {"a setting entry's name and value filling their fields end with the field, in both entry widths",
       [&] {
         for (const bool wide : {false, true}) {
           SCOPED_TRACE(wide ? "288-byte entries" : "64-byte entries");
           vdf::Document d;
           const std::vector<std::pair<std::string, std::string>> values = {{"Full", "x"}, {"Staple", "Enable"}};
           if (wide)
             d.Values288("DLManagerSetting", values);
           else
             d.Values("DLManagerSetting", values);
           std::vector<uint32_t> at;
           std::vector<uint8_t> bytes = d.Build(&at);
           const uint32_t list = Get32(bytes, Get32(bytes, at[0] + 60));
           const uint32_t entries = Get32(bytes, list + 8);
           const size_t valueChars = wide ? 256 : 32;
           std::memset(bytes.data() + entries, 'N', 32);  // no terminator in either field
           std::memset(bytes.data() + entries + 32, 'V', valueChars);
           OpenedBytes f(bytes, mode);
           std::vector<std::pair<std::string, std::string>> seen;
           EXPECT_TRUE(ForEachVdfSettingEntry(
               f.get(), "DLManagerSetting", [&](const char* n, const char* v) { seen.emplace_back(n, v); }, wide));
           const std::vector<std::pair<std::string, std::string>> expected = {
               {std::string(32, 'N'), std::string(valueChars, 'V')}, {"Staple", "Enable"}};
           EXPECT_EQ(seen, expected);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, VdfContainer, ::testing::Values(Mode::InMemory, Mode::InPlace),
                         [](const auto& info) { return std::string(vdftest::ModeName(info.param)); });

TEST(VdfFileOpen, MissingFileGivesNullAndTheModesAgree) {
  EXPECT_EQ(OpenVdfFile(WSTR("/nonexistent/folder/TRAXQELD.VDF")), nullptr);
  vdf::Document d;
  d.Values("DevInfo", {{"PrintRate", "45"}});
  std::vector<uint8_t> bytes = d.Build();
  OpenedBytes mem(bytes, Mode::InMemory), place(bytes, Mode::InPlace);
  ASSERT_NE(mem.get()->pBuffer, nullptr);
  EXPECT_EQ(place.get()->pBuffer, nullptr);
  EXPECT_EQ(mem.get()->nBufferSize, bytes.size());
  EXPECT_EQ(place.get()->nBufferSize, bytes.size());
  // Reading in place gives the same bytes.
  std::vector<uint8_t> all(bytes.size() + 16);
  EXPECT_EQ(ReadVdfAt(place.get(), all.data(), static_cast<DWORD>(all.size()), 0), static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), all.begin()));
}

// Every library of a process opens the same descriptions: an unchanged file is one shared image, and a file
// changed between two openings is read as it is now (a reader that still has the old one open keeps reading
// the old one when the file was replaced).
TEST(VdfFileOpen, OpeningsShareTheImageOfAnUnchangedFileAndReadAChangedOneAnew) {
  tn47test::TempDir dir;
  const auto path = dir.path() / "TRAXQELD.VDF";
  const std::u16string wide = path.u16string();
  auto open = [&] { return VdfPtr(OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()))); };
  auto write = [&](const std::vector<uint8_t>& bytes, const std::filesystem::path& to) {
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  auto text = [](VdfFile* f, const char* section) {
    std::u16string found;
    ForEachVdfStringItem(f, section, [&](DWORD, const VdfStringItem& item) {
      WCHAR t[kVdfMaxString] = {};
      ReadVdfWideString(f, item.dwValue, t, kVdfMaxString);
      found = reinterpret_cast<const char16_t*>(t);
      return false;
    });
    return found;
  };
  auto doc = [](const char* section, const char16_t* value) {
    vdf::Document d;
    d.Strings(section, {{"Key", value}});
    return d.Build();
  };
  struct Case {
    const char* what;
    const char* section;
    const char16_t* value;
    bool replace;  // renamed over the old file (another file), rather than rewritten in place
  } cases[] = {
      {"rewritten, same size", "Alpha", u"second", false},
      {"rewritten, longer", "Alpha", u"a longer third text", false},
      {"rewritten, other section", "Gamma", u"fourth", false},
      {"replaced, same size", "Gamma", u"fifth!", true},
      {"replaced, shorter", "Delta", u"6", true},
  };
  write(doc("Alpha", u"first!"), path);
  VdfPtr held = open();
  ASSERT_NE(held, nullptr);
  {
    VdfPtr again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(held->bMapped);
    EXPECT_EQ(again->pBuffer, held->pBuffer);  // one image for both readers
    EXPECT_EQ(text(again.get(), "Alpha"), u"first!");
  }
  held.reset();
  std::u16string heldText = u"first!";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.replace) {
      held = open();  // a reader of the file before it is replaced
      write(doc(c.section, c.value), dir.path() / "new.vdf");
      std::filesystem::rename(dir.path() / "new.vdf", path);
    } else {
      write(doc(c.section, c.value), path);
    }
    VdfPtr now = open();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(text(now.get(), c.section), c.value);
    if (held) {
      EXPECT_NE(held->pBuffer, now->pBuffer);
      EXPECT_EQ(text(held.get(), "Gamma"), heldText);  // the old file, whole, for the reader that has it
      held.reset();
    }
    heldText = c.value;
  }
}

// A later opening of a file another reader still holds takes the view kept for its path, without opening the file
// again, while the path names the same unchanged file. Whatever happened to the file in between is noticed: the
// opening then reads the file as it is now (or fails as for any missing file), and the holder keeps its own.
TEST(VdfFileOpen, LaterOpeningsTakeTheHeldViewOnlyWhileThePathNamesTheSameFile) {
  tn47test::TempDir dir;
  const auto path = dir.path() / "TRAXQELD.VDF";
  const std::u16string wide = path.u16string();
  auto open = [&] { return VdfPtr(OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()))); };
  auto write = [](const std::vector<uint8_t>& bytes, const std::filesystem::path& to) {
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  auto doc = [](const char16_t* value) {
    vdf::Document d;
    d.Strings("Alpha", {{"Key", value}});
    return d.Build();
  };
  auto text = [](VdfFile* f) {
    std::u16string found;
    ForEachVdfStringItem(f, "Alpha", [&](DWORD, const VdfStringItem& item) {
      WCHAR t[kVdfMaxString] = {};
      ReadVdfWideString(f, item.dwValue, t, kVdfMaxString);
      found = reinterpret_cast<const char16_t*>(t);
      return false;
    });
    return found;
  };
  const std::vector<uint8_t> first = doc(u"first!");
  struct Case {
    const char* what;
    std::function<void()> change;  // nothing: the file stays as it is
    const char16_t* now;           // what a new opening reads; null: the opening fails as for any missing file
    size_t size;                   // the size a new opening finds (0: that of the text's document)
  } cases[] = {
      {"unchanged", nullptr, u"first!", 0},
      {"replaced by a file of the same size",
       [&] {
         write(doc(u"other!"), dir.path() / "new.vdf");
         std::filesystem::rename(dir.path() / "new.vdf", path);
       },
       u"other!", 0},
      {"rewritten longer", [&] { write(doc(u"a longer text"), path); }, u"a longer text", 0},
      {"cut short", [&] { std::filesystem::resize_file(path, 20); }, u"", 20},
      {"removed", [&] { std::filesystem::remove(path); }, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(first, path);
    VdfPtr held = open();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(text(held.get()), u"first!");
    if (c.change) c.change();
    VdfPtr now = open();
    if (!c.now) {
      EXPECT_EQ(now, nullptr);
      continue;
    }
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->nBufferSize, c.size ? c.size : doc(c.now).size());
    EXPECT_EQ(text(now.get()), c.now);
    EXPECT_EQ(now->pBuffer == held->pBuffer, !c.change);
    EXPECT_EQ(now->hFile == INVALID_HANDLE_VALUE, !c.change);  // the kept view: the file is not opened again
    EXPECT_EQ(now->pSectionIndex == held->pSectionIndex, !c.change);
    if (c.change && c.size == 0 && std::string(c.what).rfind("replaced", 0) == 0) {
      EXPECT_EQ(text(held.get()), u"first!");
    }
    // The holder closes first: the view lives on for the later reader, and a third opening reads as it does.
    held.reset();
    EXPECT_EQ(text(now.get()), c.now);
    VdfPtr third = open();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(text(third.get()), c.now);
    EXPECT_EQ(third->pBuffer, now->pBuffer);  // the file is unchanged since: one image
  }
}

// A file far larger than any description is not read at all, in either mode; a large one below the limit is.
TEST(VdfFileOpen, OversizedFileIsRefused) {
  tn47test::TempDir dir;
  const auto path = dir.path() / "TRAXQELD.VDF";
  { std::ofstream(path) << "x"; }
  std::filesystem::resize_file(path, kVdfMaxFileSize + 1);
  const std::u16string wide = path.u16string();
  for (auto open : {OpenVdfFile, OpenVdfFileInPlace}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(open(reinterpret_cast<LPCWSTR>(wide.c_str())), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  }
  std::filesystem::resize_file(path, 1024 * 1024);
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()));
  ASSERT_NE(file, nullptr);
  CloseVdfFile(file);
}

// A file loaded whole is checked against its checksum trailer: a file whose bytes changed under it is refused
// (any byte, the trailer's own included); a matching one reads as the same file without the trailer does, and
// a file without a trailer reads as before.
TEST(VdfFileOpen, ChecksumTrailerRefusesAChangedFile) {
  vdf::Document d;
  d.Strings("Version", {{"Ver_driver", u"9.9"}});
  const std::vector<uint8_t> plain = d.Build();
  std::vector<uint8_t> summed = plain;
  AppendVdfChecksum(summed);
  ASSERT_EQ(summed.size(), plain.size() + kVdfChecksumTrailerSize);
  for (const auto& bytes : {plain, summed}) {
    OpenedBytes f(bytes, Mode::InMemory);
    ASSERT_NE(f.get(), nullptr);
    EXPECT_NE(FindVdfSection(f.get(), "Version"), 0u);
  }
  for (size_t at : {size_t{0}, plain.size() / 2, plain.size() - 1, plain.size() + 3, summed.size() - 1}) {
    std::vector<uint8_t> changed = summed;
    changed[at] ^= 0x01;
    SetLastError(0xdeadbeef);
    OpenedBytes f(changed, Mode::InMemory);
    if (at == plain.size() + 3) {  // a changed tag: no trailer, read as a file without one
      EXPECT_NE(f.get(), nullptr);
      continue;
    }
    EXPECT_EQ(f.get(), nullptr) << at;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << at;
  }
  std::vector<uint8_t> cut = summed;  // a trailer over fewer bytes than precede it
  cut.insert(cut.begin() + static_cast<long>(plain.size()), 0);
  EXPECT_EQ(OpenedBytes(cut, Mode::InMemory).get(), nullptr);
}

}  // namespace

// Names compare with ASCII letters folded and nothing else: characters that differ only in the bit that
// separates an ASCII letter's cases but are no letters ('@' and '`', '[' and '{', bytes above 0x7F) differ.
TEST(VdfNameEquals, FoldsAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"PaperSize", "papersize", true},
      {"PAPERSIZE", "PaperSize", true},
      {"PaperSize", "PaperSiz", false},
      {"PaperSize", "PaperSizeX", false},
      {"", "", true},
      {nullptr, "", true},
      {"", nullptr, true},
      {nullptr, "a", false},
      {"a", nullptr, false},
      {"@x", "`x", false},
      {"[x", "{x", false},
      {"x@", "x`", false},
      {"\xC1x", "\xE1x", false},
      {"\xC1x", "\xC1X", true},
      {"^", "~", false},
      {"1", "\x11", false},
      {"Z", "z", true},
      {"z", "Z", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VdfNameEquals(c.a, c.b), c.equal) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
}
