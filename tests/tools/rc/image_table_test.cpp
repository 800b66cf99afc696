// The image table and its pictures: which ids a line makes, the lines it refuses, and the files the
// generator writes (BMP depth and palette, a pair's mask and image, the clip's RIFF form).
#include "image_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "rc_compile.h"
#include "test_support.h"

namespace {

using tn47rc::BitmapEntry;
using tn47rc::ImageKind;
using tn47rc::ImageTableError;
using tn47rc::ParseImageTable;

uint32_t Rd16(const std::vector<uint8_t>& b, size_t o) { return b[o] | (b[o + 1] << 8); }
uint32_t Rd32(const std::vector<uint8_t>& b, size_t o) { return Rd16(b, o) | (Rd16(b, o + 2) << 16); }

// The pixel at (x, y) of a BMP file counted from the top, as a palette colour 0x00RRGGBB.
uint32_t PixelOf(const std::vector<uint8_t>& f, int x, int y) {
  int w = static_cast<int>(Rd32(f, 18)), h = static_cast<int>(Rd32(f, 22)), bits = static_cast<int>(Rd16(f, 28));
  size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  uint8_t byte = f[Rd32(f, 10) + stride * (h - 1 - y) + (x * bits) / 8];
  int index = (byte >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1);
  return Rd32(f, 54 + 4 * index) & 0xFFFFFF;
}

const BitmapEntry* Find(const tn47rc::ImageTable& t, int id) {
  for (const BitmapEntry& s : t.bitmaps)
    if (s.id == id) return &s;
  return nullptr;
}

TEST(ImageTable, LinesMakeEveryIdOfTheirRange) {
  auto t = ParseImageTable(
      "# comment\n"
      "204 204 200 8 picture\n"
      "9956-9959 21 27 4 pairs   # image, then mask\n"
      "9982-9985 92 130 4 mask-pairs\n"
      "480-481 16 1280 4 pairs cells 80\n"
      "1063 16 16 1 mask\n"
      "1064-1065 16 16 4 image:1063\n"
      "icon 473-474 16\n"
      "cursor 10032 32\n"
      "clip 11141 AVI\n",
      "t.txt");
  EXPECT_EQ(t.bitmaps.size(), 1u + 4 + 4 + 2 + 1 + 2);
  struct Case {
    int id;
    ImageKind kind;
    int mask, bits, cells;
  } cases[] = {
      {204, ImageKind::Picture, 0, 8, 1},   {9956, ImageKind::Image, 9957, 4, 1}, {9957, ImageKind::Mask, 0, 1, 1},
      {9983, ImageKind::Image, 9982, 4, 1}, {9982, ImageKind::Mask, 0, 1, 1},     {480, ImageKind::Image, 481, 4, 80},
      {481, ImageKind::Mask, 0, 1, 80},     {1065, ImageKind::Image, 1063, 4, 1},
  };
  for (const Case& c : cases) {
    const BitmapEntry* s = Find(t, c.id);
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_EQ(s->kind, c.kind) << c.id;
    EXPECT_EQ(s->mask, c.mask) << c.id;
    EXPECT_EQ(s->bits, c.bits) << c.id;
    EXPECT_EQ(s->cells, c.cells) << c.id;
  }
  ASSERT_EQ(t.icons.size(), 3u);
  EXPECT_EQ(t.icons[1].id, 474);
  EXPECT_EQ(t.icons[1].sizes, std::vector<int>{16});
  EXPECT_TRUE(t.icons[2].cursor);
  ASSERT_EQ(t.clips.size(), 1u);
  EXPECT_EQ(t.clips[0].type, "AVI");
}

TEST(ImageTable, MalformedLinesNameTheirLine) {
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"1 2 3 3 picture", "t.txt:1: bits per pixel are 1, 4 or 8"},
      {"\n5-3 1 1 4 picture", "t.txt:2: id range 5-3 runs backwards"},
      {"1 2 2 4 sketch", "unknown kind sketch"},
      {"1-3 2 2 4 pairs", "even number of ids"},
      {"1 16 40 4 picture cells 3", "a strip of 3 cells is 16 x 48"},
      {"1 2 2 4 picture\n1 2 2 4 picture", "t.txt:2: bitmap 1 listed twice"},
      {"1 2 2 4 image:2", "the mask 2 of 1 is not a mask of the table"},
      {"1 8 8 4 image:2\n2 4 4 1 mask", "the mask 2 does not cover 1"},
      {"1 2 2 4", "expected IDS WIDTH HEIGHT BITS KIND"},
      {"1 0 2 4 picture", "number 0 not in 1..4096"},
      {"70000 2 2 4 picture", "not in 1..65535"},
      {"cursor 5 16 32", "a cursor has one size"},
      {"clip 7", "clip ID TYPE"},
      {"1 20 20 4 picture shape 1 1 4 4", "only images and masks have a shape"},
      {"1 20 20 1 mask shape 10 0 11 4", "the shape does not lie inside the cell"},
      {"1 20 20 1 mask shape 1 1 4", "expected IDS WIDTH HEIGHT BITS KIND"},
  };
  for (const Case& c : cases) {
    try {
      ParseImageTable(c.text, "t.txt");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ImageTableError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

// A BMP as the resource compiler takes it: the bits right after the palette, the depth asked for, bottom-up
// rows; the mask's corner is white and its middle black, the image's corner black.
TEST(ImageTable, PicturesAreBmpFilesOfTheirDepthAndShape) {
  auto t = ParseImageTable("10-11 15 45 4 pairs cells 3\n20 144 135 8 picture\n", "t.txt");
  for (const BitmapEntry& s : t.bitmaps) {
    SCOPED_TRACE(s.id);
    std::vector<uint8_t> f = tn47rc::BmpFileFor(s);
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(Rd32(f, 2), f.size());
    EXPECT_EQ(Rd32(f, 10), 54u + (4u << s.bits));  // a full palette
    EXPECT_EQ(static_cast<int>(Rd32(f, 18)), s.width);
    EXPECT_EQ(static_cast<int>(Rd32(f, 22)), s.height);
    EXPECT_EQ(static_cast<int>(Rd16(f, 28)), s.bits);
    size_t stride = ((static_cast<size_t>(s.width) * s.bits + 31) / 32) * 4;
    EXPECT_EQ(f.size(), Rd32(f, 10) + stride * s.height);
  }
  auto pixel = PixelOf;
  std::vector<uint8_t> image = tn47rc::BmpFileFor(*Find(t, 10)), mask = tn47rc::BmpFileFor(*Find(t, 11));
  for (int cell = 0; cell < 3; ++cell) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(pixel(mask, 0, cell * 15), 0xFFFFFFu);  // outside: white mask, black image
    EXPECT_EQ(pixel(image, 0, cell * 15), 0u);
    EXPECT_EQ(pixel(mask, 7, cell * 15 + 7), 0u);  // inside: black mask, coloured image
    EXPECT_NE(pixel(image, 1, cell * 15 + 1), 0u);
  }
}

// The solid style: every pixel of an image, picture or overlay is its id's colour (whatever its depth, a
// 1-bit overlay too), every pixel of a mask black; the colour gives its id back and no id is black or white.
TEST(ImageTable, SolidStyleMakesEveryBitmapOneColourOfItsId) {
  auto t = ParseImageTable(
      "10-11 15 45 4 pairs cells 3\n20 144 135 8 picture\n297 5 88 1 overlay\n"
      "30 16 16 1 mask\n31-32 16 16 4 image:30\n",
      "t.txt");
  for (const BitmapEntry& s : t.bitmaps) {
    SCOPED_TRACE(s.id);
    std::vector<uint8_t> f = tn47rc::BmpFileFor(s, tn47rc::ImageStyle::Solid);
    EXPECT_EQ(static_cast<int>(Rd16(f, 28)), s.bits);
    const uint32_t want = s.kind == ImageKind::Mask ? 0u : tn47rc::SolidColourOf(s.id);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) ASSERT_EQ(PixelOf(f, x, y), want) << x << "," << y;
  }
  for (uint32_t id = 1; id <= 0xFFFF; ++id) {
    const uint32_t c = tn47rc::SolidColourOf(static_cast<uint16_t>(id));
    ASSERT_EQ(tn47rc::SolidIdOf(c), static_cast<int>(id));
    ASSERT_NE(c, 0u);
    ASSERT_NE(c, 0xFFFFFFu);
  }
  for (uint32_t other : {0x000000u, 0xFFFFFFu, 0x3F4040u, 0x414040u, 0xC04040u})
    EXPECT_EQ(tn47rc::SolidIdOf(other), -1);
}

// A shape of its own: the pair changes only that rectangle of the bitmap.
TEST(ImageTable, AShapePlacesTheImageAndItsMask) {
  auto t = ParseImageTable("30 40 30 4 image:31 shape 10 5 12 6\n31 40 30 1 mask shape 10 5 12 6\n", "t.txt");
  auto pixel = [](const std::vector<uint8_t>& f, int x, int y) {
    int w = static_cast<int>(Rd32(f, 18)), h = static_cast<int>(Rd32(f, 22)), bits = static_cast<int>(Rd16(f, 28));
    size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    uint8_t byte = f[Rd32(f, 10) + stride * (h - 1 - y) + (x * bits) / 8];
    int index = (byte >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1);
    return Rd32(f, 54 + 4 * index) & 0xFFFFFF;
  };
  std::vector<uint8_t> image = tn47rc::BmpFileFor(*Find(t, 30)), mask = tn47rc::BmpFileFor(*Find(t, 31));
  const struct {
    int x, y;
    bool inside;
  } probes[] = {{10, 5, true}, {21, 10, true}, {9, 5, false}, {22, 5, false}, {10, 11, false}, {1, 1, false}};
  for (const auto& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(pixel(mask, p.x, p.y), p.inside ? 0u : 0xFFFFFFu);
    EXPECT_EQ(pixel(image, p.x, p.y) != 0u, p.inside);
  }
}

TEST(ImageTable, ClipIsARiffAviWithAnIndex) {
  std::vector<uint8_t> avi = tn47rc::AviClip(11141);
  ASSERT_GE(avi.size(), 12u);
  EXPECT_EQ(std::string(avi.begin(), avi.begin() + 4), "RIFF");
  EXPECT_EQ(Rd32(avi, 4), avi.size() - 8);
  EXPECT_EQ(std::string(avi.begin() + 8, avi.begin() + 12), "AVI ");
  std::string all(avi.begin(), avi.end());
  for (const char* tag : {"hdrl", "avih", "strl", "strh", "vids", "strf", "movi", "00db", "idx1"})
    EXPECT_NE(all.find(tag), std::string::npos) << tag;
}

// The generator's files compile: the resource source names every picture it wrote.
TEST(ImageTable, GeneratedSourceCompiles) {
  tn47test::TempDir dir;
  auto t = ParseImageTable("5-6 16 16 4 pairs\nicon 7 16 32\ncursor 8 32\nclip 9 AVI\n", "t.txt");
  auto rc = tn47rc::WriteImageResources(t, dir.path(), "t.txt", 0x0411);
  std::ifstream in(rc);
  std::stringstream text;
  text << in.rdbuf();
  auto r = tn47rc::Compile(text.str(), dir.path(), rc.string());
  int bitmaps = 0, icons = 0, cursors = 0, clips = 0;
  for (const tn47rc::Resource& x : r.resources) {
    EXPECT_EQ(x.language, 0x0411);
    bitmaps += x.type_id == 2;
    icons += x.type_id == 14;
    cursors += x.type_id == 12;
    clips += x.type_name == u"AVI";
  }
  EXPECT_EQ(bitmaps, 2);
  EXPECT_EQ(icons, 1);
  EXPECT_EQ(cursors, 1);
  EXPECT_EQ(clips, 1);
}

}  // namespace
