// The resource compiler on source text: image inputs, string blocks, and the errors it stops with.
#include "rc_compile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace {

using tn47rc::Compile;
using tn47rc::CompileError;
using tn47rc::Resource;

uint32_t Rd16(const std::vector<uint8_t>& b, size_t o) { return b[o] | (b[o + 1] << 8); }
uint32_t Rd32(const std::vector<uint8_t>& b, size_t o) { return Rd16(b, o) | (Rd16(b, o + 2) << 16); }

const Resource* FindRes(const tn47rc::CompileResult& r, uint16_t type, uint16_t id) {
  for (const Resource& x : r.resources)
    if (x.type_name.empty() && x.type_id == type && x.name.empty() && x.name_id == id) return &x;
  return nullptr;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
// A 2 x 2 DIB of the given depth (4 bits: 16 colours), bottom-up.
std::vector<uint8_t> Dib(int bits, int height) {
  std::vector<uint8_t> d;
  Put32(d, 40);
  Put32(d, 2);
  Put32(d, static_cast<uint32_t>(height));
  Put16(d, 1);
  Put16(d, static_cast<uint32_t>(bits));
  for (int i = 0; i < 6; ++i) Put32(d, 0);
  if (bits <= 8)
    for (int i = 0; i < (1 << bits); ++i) Put32(d, static_cast<uint32_t>(i * 0x010101));
  size_t stride = ((2 * static_cast<size_t>(bits) + 31) / 32) * 4;
  d.insert(d.end(), stride * static_cast<size_t>(height), 0x11);
  return d;
}

TEST(RcCompile, BmpAndIcoFilesBecomeResources) {
  tn47test::TempDir dir;
  std::vector<uint8_t> dib = Dib(4, 2);
  std::vector<uint8_t> bmp{'B', 'M'};
  Put32(bmp, static_cast<uint32_t>(14 + dib.size()));
  Put32(bmp, 0);
  Put32(bmp, 14 + 40 + 64);
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  std::ofstream(dir.path() / "a.bmp", std::ios::binary).write(reinterpret_cast<char*>(bmp.data()), bmp.size());

  // An icon file with two images: 2 x 2 at 4 bits and at 32 bits (XOR rows + AND rows, height doubled).
  std::vector<uint8_t> img4 = Dib(4, 4), img32 = Dib(32, 4);
  img4.insert(img4.end(), 2 * 4, 0);  // AND mask rows
  img32.insert(img32.end(), 2 * 4, 0);
  std::vector<uint8_t> ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, 2);
  uint32_t at = 6 + 2 * 16;
  for (auto* im : {&img4, &img32}) {
    ico.push_back(2);
    ico.push_back(2);
    ico.push_back(im == &img4 ? 16 : 0);
    ico.push_back(0);
    Put16(ico, 1);
    Put16(ico, im == &img4 ? 4 : 32);
    Put32(ico, static_cast<uint32_t>(im->size()));
    Put32(ico, at);
    at += static_cast<uint32_t>(im->size());
  }
  ico.insert(ico.end(), img4.begin(), img4.end());
  ico.insert(ico.end(), img32.begin(), img32.end());
  std::ofstream(dir.path() / "b.ico", std::ios::binary).write(reinterpret_cast<char*>(ico.data()), ico.size());

  auto r = Compile("BITMAP 5 \"a.bmp\"\nICON 9 \"b.ico\"\nICON 10 \"b.ico\"\n", dir.path(), "t.rc");
  const Resource* b = FindRes(r, 2, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->data, dib);  // the file without its file header
  const Resource* g = FindRes(r, 14, 9);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->data.size(), 6u + 2 * 14);
  EXPECT_EQ(Rd16(g->data, 4), 2u);
  EXPECT_EQ(Rd16(g->data, 6 + 6), 4u);  // wBitCount of the first entry
  EXPECT_EQ(Rd32(g->data, 6 + 8), img4.size());
  EXPECT_EQ(Rd16(g->data, 6 + 12), 1u);  // nId: the images are RT_ICON 1 and 2 ...
  EXPECT_EQ(Rd16(g->data, 20 + 12), 2u);
  const Resource* g2 = FindRes(r, 14, 10);
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(Rd16(g2->data, 6 + 12), 3u);  // ... and the second group's 3 and 4
  ASSERT_NE(FindRes(r, 3, 2), nullptr);
  EXPECT_EQ(FindRes(r, 3, 2)->data, img32);
  ASSERT_EQ(r.dependencies.size(), 3u);
}

TEST(RcCompile, StringBlocksAndLanguages) {
  auto r = Compile("STRINGTABLE 31 \"a\" 32 \"bc\" END LANGUAGE 0x411 STRINGTABLE 31 \"x\" END", ".", "t.rc");
  const Resource* blk2 = nullptr;
  int count = 0;
  for (const Resource& x : r.resources)
    if (x.type_id == 6) {
      ++count;
      if (x.name_id == 2 && x.language == 0) blk2 = &x;
    }
  EXPECT_EQ(count, 3);  // block 2 and 3 in the neutral language, block 2 in Japanese
  ASSERT_NE(blk2, nullptr);
  // 15 empty strings, then "a" as its length and one unit.
  ASSERT_EQ(blk2->data.size(), 15u * 2 + 4);
  EXPECT_EQ(Rd16(blk2->data, 30), 1u);
  EXPECT_EQ(Rd16(blk2->data, 32), static_cast<uint32_t>(u'a'));
}

TEST(RcCompile, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"DIALOG 1\n STYLE WS_NOSUCH\nEND", "t.rc:2: unknown style name WS_NOSUCH"},
      {"DIALOG 1\n STYLE DS_SETFONT\nEND", "DS_SETFONT without FONT"},
      {"STRINGTABLE\n 1 \"open\nEND", "t.rc:2: unterminated string"},
      {"RCDATA 1 DATA \"00\"\nRCDATA 1 DATA \"01\"", "t.rc:2: duplicate resource"},
      {"STRINGTABLE 1 \"a\" 1 \"b\" END", "duplicate string 1"},
      {"BITMAP 1 PIXELS 2 1 COLOR \"x\" \"#000000\" \"xxx\" END", "row 0 is not 2 wide"},
      {"BITMAP 1 PIXELS 1 1 \"y\" END", "colour 'y' not in the palette"},
      {"BITMAP 1 \"missing.bmp\"", "cannot read"},
      {"MENU 1\n POPUP \"x\"\n END\nEND", "t.rc:2: empty POPUP"},
      {"DIALOG 1\n CONTROL 70000 BUTTON \"\" 0 0 1 1\nEND", "control id must fit in 16 bits"},
      {"RCDATA 0 DATA \"00\"", "resource ordinal 0"},
      {"WHATEVER", "unknown statement WHATEVER"},
      {"VERSIONINFO 1\n BLOCK \"0411\" END\nEND", "t.rc:2: BLOCK names language and code page"},
      {"VERSIONINFO 1\n FILEVERSION 1 2 3\nEND", "expected a number"},
      {"VERSIONINFO 1\n COMMENTS \"x\"\nEND", "t.rc:2: unknown VERSIONINFO statement COMMENTS"},
  };
  for (const Case& c : cases) {
    try {
      Compile(c.text, ".", "t.rc");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const CompileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

// The version resource: nodes of {wLength, wValueLength, wType, key, padding, value, children}, each
// starting on a 4-byte boundary, with wLength covering the node and its children.
TEST(RcCompile, VersionInfoLayout) {
  auto r = Compile(
      "VERSIONINFO 1 FILEVERSION 1 2 3 4 PRODUCTVERSION 5 6 7 8 FILETYPE 2\n"
      " BLOCK \"041104B0\" VALUE \"FileVersion\" \"1.2\" VALUE \"InternalName\" \"X\" END\nEND",
      ".", "t.rc");
  const Resource* v = FindRes(r, 16, 1);
  ASSERT_NE(v, nullptr);
  const std::vector<uint8_t>& b = v->data;
  EXPECT_EQ(Rd16(b, 0), b.size());
  EXPECT_EQ(Rd16(b, 2), 52u);  // the fixed file information
  std::u16string key;
  for (size_t o = 6; Rd16(b, o); o += 2) key += static_cast<char16_t>(Rd16(b, o));
  EXPECT_EQ(key, u"VS_VERSION_INFO");
  EXPECT_EQ(Rd32(b, 40), 0xFEEF04BDu);
  EXPECT_EQ(Rd32(b, 48), 0x00010002u);  // file version 1.2
  EXPECT_EQ(Rd32(b, 52), 0x00030004u);  // .3.4
  EXPECT_EQ(Rd32(b, 56), 0x00050006u);  // product version
  EXPECT_EQ(Rd32(b, 76), 2u);           // file type, at offset 36 of the fixed information
  // Walk the children: StringFileInfo (one table, two strings), then VarFileInfo with the translation.
  auto key_at = [&](size_t o) {
    std::u16string k;
    for (size_t p = o + 6; Rd16(b, p); p += 2) k += static_cast<char16_t>(Rd16(b, p));
    return k;
  };
  size_t sfi = 92;
  ASSERT_EQ(key_at(sfi), u"StringFileInfo");
  size_t table = sfi + 36;  // 6 + 30 bytes of key, already on a 4-byte boundary
  EXPECT_EQ(key_at(table), u"041104B0");
  size_t first = table + 24;
  EXPECT_EQ(key_at(first), u"FileVersion");
  EXPECT_EQ(Rd16(b, first + 2), 4u);  // "1.2" and its NUL, in characters
  size_t vfi = sfi + Rd16(b, sfi);
  vfi = (vfi + 3) & ~size_t{3};
  ASSERT_EQ(key_at(vfi), u"VarFileInfo");
  size_t var = vfi + 32;
  EXPECT_EQ(key_at(var), u"Translation");
  EXPECT_EQ(Rd32(b, var + 32), 0x04B00411u);  // language, then code page
  EXPECT_EQ(vfi + Rd16(b, vfi), b.size());
}

// Several sources make one table: each starts in the neutral language, a name given twice is refused
// whichever source holds it, and an error names the file it is in.
TEST(RcCompile, SourcesShareOneTable) {
  using tn47rc::CompileSources;
  auto r =
      CompileSources({{"LANGUAGE 0x411 RCDATA 1 DATA \"01\"", ".", "a.rc"}, {"RCDATA 2 DATA \"02\"", ".", "b.rc"}});
  ASSERT_EQ(r.resources.size(), 2u);
  EXPECT_EQ(r.resources[0].language, 0x411);
  EXPECT_EQ(r.resources[1].language, 0);
  try {
    CompileSources({{"RCDATA 1 DATA \"01\"", ".", "a.rc"}, {"\nRCDATA 1 DATA \"02\"", ".", "b.rc"}});
    ADD_FAILURE() << "a duplicate across sources was accepted";
  } catch (const CompileError& e) {
    EXPECT_NE(std::string(e.what()).find("b.rc:2: duplicate resource"), std::string::npos) << e.what();
  }
}

TEST(RcCompile, MalformedImageFilesAreRefused) {
  tn47test::TempDir dir;
  std::vector<uint8_t> bmp{'B', 'M'};
  Put32(bmp, 100);
  Put32(bmp, 0);
  Put32(bmp, 54);
  std::vector<uint8_t> dib = Dib(24, 2);
  dib[16] = 1;  // BI_RLE8
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  std::ofstream(dir.path() / "rle.bmp", std::ios::binary).write(reinterpret_cast<char*>(bmp.data()), bmp.size());
  std::vector<uint8_t> ico{0, 0, 1, 0, 1, 0};  // one entry announced, none there
  std::ofstream(dir.path() / "short.ico", std::ios::binary).write(reinterpret_cast<char*>(ico.data()), ico.size());
  EXPECT_THROW(Compile("BITMAP 1 \"rle.bmp\"", dir.path(), "t.rc"), CompileError);
  EXPECT_THROW(Compile("ICON 1 \"short.ico\"", dir.path(), "t.rc"), CompileError);
  EXPECT_THROW(Compile("CURSOR 1 \"short.ico\"", dir.path(), "t.rc"), CompileError);  // not a cursor file
}

}  // namespace

namespace {

// The resource file of a named resource of a named type and a string block (ordinal type and name; string
// blocks come after the other resources): the empty first entry, then each header with its parts DWORD-aligned and each
// resource's bytes padded to 4.
TEST(RcCompile, ResourceFileEntries) {
  auto r = Compile("LANGUAGE 0x411 STRINGTABLE 17 \"ab\" END RESOURCE \"AVI\" \"Clip\" DATA \"01 02 03\"", ".", "t.rc");
  const std::vector<uint8_t> res = tn47rc::ResFile(r);
  std::vector<uint8_t> want;
  // Empty entry: data size 0, header size 32, type and name ordinal 0.
  for (uint32_t v : {0u, 32u, 0x0000ffffu, 0x0000ffffu, 0u, 0u, 0u, 0u}) Put32(want, v);
  // "AVI" / "CLIP": texts with their NULs (8 + 10 bytes, padded to 20), data 3 bytes padded to 4.
  Put32(want, 3);
  Put32(want, 8 + 20 + 16);
  for (char c : std::string("AVI")) Put16(want, static_cast<uint8_t>(c));
  Put16(want, 0);
  for (char c : std::string("CLIP")) Put16(want, static_cast<uint8_t>(c));
  Put16(want, 0);
  Put16(want, 0);  // padding of the name to a DWORD
  Put32(want, 0);
  Put16(want, 0x1030);
  Put16(want, 0x0411);
  Put32(want, 0);
  Put32(want, 0);
  for (uint8_t b : {1, 2, 3, 0}) want.push_back(b);
  // RT_STRING block 2 (ids 16..31): 16 counts, one text of 2 characters = 36 bytes.
  for (uint32_t v : {36u, 32u, 0x0006ffffu, 0x0002ffffu, 0u}) Put32(want, v);
  Put16(want, 0x1030);
  Put16(want, 0x0411);
  Put32(want, 0);
  Put32(want, 0);
  Put16(want, 0);
  Put16(want, 2);
  Put16(want, 'a');
  Put16(want, 'b');
  for (int i = 0; i < 14; ++i) Put16(want, 0);
  ASSERT_EQ(res.size(), want.size());
  for (size_t i = 0; i < res.size(); ++i) EXPECT_EQ(res[i], want[i]) << "byte " << i;
}

}  // namespace
