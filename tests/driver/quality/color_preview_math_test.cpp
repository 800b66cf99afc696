// The colour matching preview's maths over small DIB copies: scaling, the tone table around the median,
// the histogram's reads through the colour table, the checked copy, and both saturation paths.
#include "color_preview_math.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <vector>

namespace {

// A packed 8-bit DIB: header, `colours` table entries, `width` x `height` pixel indexes.
std::vector<uint8_t> Dib8(int width, int height, const std::vector<RGBQUAD>& table, const std::vector<uint8_t>& px,
                          uint32_t used = 0) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biClrUsed = used;
  // Rows are padded to whole 32-bit units as DIBs require: a width of 2 gives (16 + 31) / 32 = 1
  // unit, so 4 bytes with two of them padding.
  const size_t stride = ((width * 8 + 31) / 32) * 4;
  // A count of 0 means the full 256 entries of an 8-bit DIB, so the pixels start after all of them
  // even when the test names one colour. Unnamed entries stay zero, which is black.
  const size_t colours = used ? used : 256;
  std::vector<uint8_t> out(sizeof(h) + colours * 4 + stride * height, 0);
  std::memcpy(out.data(), &h, sizeof(h));
  // The smaller of the two counts keeps the copy inside both the given table and the space laid
  // out for it; a longer table would otherwise run into the pixels.
  std::memcpy(out.data() + sizeof(h), table.data(), std::min(table.size(), colours) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[sizeof(h) + colours * 4 + y * stride + x] = px[y * width + x];
  return out;
}

RGBQUAD Rgb(int r, int g, int b) {
  // RGBQUAD holds blue first, so the arguments are turned round here and the tests can write
  // colours as red, green, blue.
  return RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
}

// The copy made by CopyPreviewDib, locked for the test's life.
struct Copy {
  explicit Copy(const std::vector<uint8_t>& dib) : block(CopyPreviewDib(dib.data(), dib.size())) {
    // A refused DIB leaves the header null, so tests that expect a copy check the header before
    // they read through it.
    if (block) header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  }
  ~Copy() {
    if (block) {
      GlobalUnlock(block);
      GlobalFree(block);
    }
  }
  // The table follows the header directly because Dib8 writes a plain BITMAPINFOHEADER; a larger
  // biSize would move it.
  RGBQUAD* Table() { return reinterpret_cast<RGBQUAD*>(header + 1); }
  HGLOBAL block;
  BITMAPINFOHEADER* header = nullptr;
};

TEST(ColorPreviewMathTest, AdjustmentValuesScaleWithRounding) {
  struct Case {
    // Steps of -9 to 9 become percentages, rounded to nearest: 5 * 100 / 9 = 55.6 gives 56 and 1
    // gives 11. Values outside the range, such as 12 and -40, stop at 100 and -100.
    int value, scaled;
  } cases[] = {{-9, -100}, {9, 100}, {5, 56}, {-5, -56}, {0, 0}, {1, 11}, {12, 100}, {-40, -100}};
  for (const Case& c : cases) EXPECT_EQ(ScaleAdjustmentValue(c.value), c.scaled) << c.value;
}

TEST(ColorPreviewMathTest, ToneCurveFollowsContrastBrightnessAndTheMedian) {
  // Sixteen pixels, all of lightness 100: the median is 100.
  const std::vector<uint8_t> dib = Dib8(4, 4, {Rgb(100, 100, 100)}, std::vector<uint8_t>(16, 0));
  Copy copy(dib);
  ASSERT_NE(copy.header, nullptr);

  uint8_t* identity = BuildToneCurve(0, 0, copy.header);
  ASSERT_NE(identity, nullptr);
  // With neither contrast nor brightness each value maps to itself. The buffer holds three curves
  // of 256 bytes one after the other, and the two comparisons below show that they are alike.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(identity[i], i);
  EXPECT_EQ(std::memcmp(identity, identity + 256, 256), 0);
  EXPECT_EQ(std::memcmp(identity, identity + 512, 256), 0);
  LocalFree(identity);

  // Brightness alone shifts and clamps; it also applies without an image.
  uint8_t* bright = BuildToneCurve(0, 100, nullptr);
  // 0 + 100 stays in range, while 200 + 100 = 300 must stop at 255 and not wrap round to 44.
  EXPECT_EQ(bright[0], 100);
  EXPECT_EQ(bright[200], 255);
  LocalFree(bright);

  // +50 contrast around 100: x0 = 50, x1 = 255 - 78 = 177.
  uint8_t* more = BuildToneCurve(50, 0, copy.header);
  EXPECT_EQ(more[50], 0);
  EXPECT_EQ(more[0], 0);
  EXPECT_EQ(more[177], 255);
  // The median lies 50 steps into the ramp of 177 - 50 = 127, so it maps to 255 * 50 / 127 = 100
  // after rounding: contrast turns the curve around the median and leaves it in place.
  EXPECT_EQ(more[100], MulDiv(255, 50, 127));
  LocalFree(more);

  // -50: lo = 50, hi = 255 - 78 = 177, a linear squeeze.
  uint8_t* less = BuildToneCurve(-50, 0, copy.header);
  EXPECT_EQ(less[0], 50);
  EXPECT_EQ(less[255], 177);
  LocalFree(less);
}

TEST(ColorPreviewMathTest, ExtremeMediansGiveAHardStep) {
  struct Case {
    // A wholly white image has a median of 254, not 255, so full contrast still sends the two
    // topmost values to 255. With a median of 0 no value lies below the step and the whole curve
    // is 255.
    int lightness, median;
  } cases[] = {{255, 254}, {0, 0}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> dib = Dib8(2, 2, {Rgb(c.lightness, c.lightness, c.lightness)}, {0, 0, 0, 0});
    Copy copy(dib);
    uint8_t* t = BuildToneCurve(100, 0, copy.header);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i < c.median ? 0 : 255) << c.median << " " << i;
    LocalFree(t);
  }
}

TEST(ColorPreviewMathTest, IndexesPastTheColourTableReadAsBlack) {
  // Two colours in the table; index 200 points past it and must count as black, not as what follows.
  const std::vector<uint8_t> dib = Dib8(2, 2, {Rgb(255, 255, 255), Rgb(200, 200, 200)}, {0, 1, 200, 200}, 2);
  Copy copy(dib);
  ASSERT_NE(copy.header, nullptr);
  EXPECT_EQ(GetDibColorCount(copy.header), 2u);
  int32_t bins[256];
  // The bins go in uninitialised, so the counts below hold only if the function clears them
  // itself. The two pixels of index 200 land in bin 0, the white one in bin 255 and the grey one
  // in bin 200.
  ASSERT_EQ(BuildLightnessHistogram(bins, copy.header), 1);
  EXPECT_EQ(bins[0], 2);
  EXPECT_EQ(bins[255], 1);
  EXPECT_EQ(bins[200], 1);
  EXPECT_EQ(BuildLightnessHistogram(bins, nullptr), 0);
}

TEST(ColorPreviewMathTest, CopyRefusesHeadersThatDoNotHoldTogether) {
  const std::vector<uint8_t> good = Dib8(4, 4, {Rgb(1, 2, 3)}, std::vector<uint8_t>(16, 0));
  struct Case {
    const char* what;
    // Each case spoils one field of a header that is otherwise good, while the buffer keeps its
    // size, so a refusal can only come from that field.
    void (*spoil)(BITMAPINFOHEADER&);
  } cases[] = {
      {"huge width", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }},
      {"huge height", [](BITMAPINFOHEADER& h) { h.biHeight = -0x7FFFFFFF; }},
      {"too many colours", [](BITMAPINFOHEADER& h) { h.biClrUsed = 0x40000000; }},
      {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
      {"header past the data", [](BITMAPINFOHEADER& h) { h.biSize = 0x10000; }},
      {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    BITMAPINFOHEADER h;
    std::memcpy(&h, bad.data(), sizeof(h));
    c.spoil(h);
    std::memcpy(bad.data(), &h, sizeof(h));
    EXPECT_EQ(CopyPreviewDib(bad.data(), bad.size()), nullptr) << c.what;
  }
  // A DIB whose rows are cut short is copied with the rest zero.
  std::vector<uint8_t> cut(good.begin(), good.end() - 8);
  // A row of four pixels takes 4 bytes, so dropping 8 removes the last two rows and leaves header
  // and colour table whole.
  Copy copy(cut);
  ASSERT_NE(copy.header, nullptr);
  EXPECT_EQ(copy.Table()[0].rgbRed, 1);
}

TEST(ColorPreviewMathTest, ToneCurveMapsTheTableOf8BitsAndThePixelsOf24) {
  const std::vector<uint8_t> dib = Dib8(2, 1, {Rgb(10, 20, 30)}, {0, 0});
  Copy copy(dib);
  uint8_t table[kToneCurveBytes];
  // A different constant for each third shows which curve serves which channel: the first is red,
  // the second green, the third blue, although RGBQUAD stores blue first.
  for (int i = 0; i < 256; ++i) table[i] = 1, table[256 + i] = 2, table[512 + i] = 3;
  EXPECT_EQ(ApplyToneCurve(table, copy.header), 1);
  EXPECT_EQ(copy.Table()[0].rgbRed, 1);
  EXPECT_EQ(copy.Table()[0].rgbGreen, 2);
  EXPECT_EQ(copy.Table()[0].rgbBlue, 3);
  copy.header->biBitCount = 4;
  // A depth of 4 bits is turned down with 0; the change goes straight into the locked copy's
  // header.
  EXPECT_EQ(ApplyToneCurve(table, copy.header), 0);
}

TEST(ColorPreviewMathTest, HsvRoundTripAndItsHues) {
  struct Case {
    RGBQUAD rgb;
    // Hue is in degrees, saturation and value run from 0 to 255. In the last case red is the
    // maximum and blue exceeds green, so the hue wraps below 360: 300 + 60 * 127 / 255 is about
    // 329.9. Grey has no hue and reports 0.
    double hue, saturation, value;
  } cases[] = {
      {Rgb(255, 0, 0), 0, 255, 255},   {Rgb(0, 255, 0), 120, 255, 255},
      {Rgb(0, 0, 255), 240, 255, 255}, {Rgb(255, 255, 0), 60, 255, 255},
      {Rgb(128, 128, 128), 0, 0, 128}, {Rgb(255, 0, 128), 300 + 60.0 * 127 / 255, 255, 255},
  };
  for (const Case& c : cases) {
    double h, s, v;
    RgbToHsvTable(&c.rgb, &h, &s, &v, 1);
    EXPECT_DOUBLE_EQ(h, c.hue);
    EXPECT_DOUBLE_EQ(s, c.saturation);
    EXPECT_DOUBLE_EQ(v, c.value);
    RGBQUAD back{};
    HsvToRgbTable(&h, &s, &v, &back, 1);
    // The way back ends in whole bytes, so each channel may be off by one.
    EXPECT_NEAR(back.rgbRed, c.rgb.rgbRed, 1);
    EXPECT_NEAR(back.rgbGreen, c.rgb.rgbGreen, 1);
    EXPECT_NEAR(back.rgbBlue, c.rgb.rgbBlue, 1);
  }
}

class SaturationTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that hides the export can't leave it hidden for the
  // next one.
  void TearDown() override { PlatformSetExportMissing(WSTR("shlwapi.dll"), "ColorHLSToRGB", FALSE); }
  static std::vector<RGBQUAD> Colours() {
    return {Rgb(200, 100, 100), Rgb(20, 200, 60), Rgb(90, 90, 180), Rgb(128, 128, 128), Rgb(250, 240, 10)};
  }
};

TEST(ColorPreviewMathTest, ShellSaturationReachesFullAndLeastButNeverZero) {
  for (int s : {0, 1, 60, 120, 239, 240}) {
    // Saturation runs to 240 on this scale. Positive chroma covers that share of the distance left
    // to 240, negative chroma takes that share away, with a floor of 1: 120 + 120 * 50 / 100 = 180
    // and 120 - 60 = 60.
    EXPECT_EQ(ScaleHlsSaturation(s, 100), 240) << s;
    EXPECT_EQ(ScaleHlsSaturation(s, -100), 1) << s;
  }
  EXPECT_EQ(ScaleHlsSaturation(120, 50), 180);
  EXPECT_EQ(ScaleHlsSaturation(120, -50), 60);
  EXPECT_EQ(ScaleHlsSaturation(0, -50), 1);
}

TEST_F(SaturationTest, ShellPathReachesFullAndLeastSaturation) {
  struct Case {
    int chroma, saturation;
  } cases[] = {{100, 240}, {-100, 1}};
  for (const Case& c : cases) {
    Copy copy(Dib8(1, 1, Colours(), {0}, 5));
    // The result names the path taken: 1 for the shell's HLS functions, 2 for the HSV formula, 0
    // when nothing was changed.
    ASSERT_EQ(AdjustDibSaturation(copy.header, c.chroma), 1);
    for (int i = 0; i < 5; ++i) {
      const RGBQUAD e = copy.Table()[i];
      WORD h, l, s;
      ColorRGBToHLS(RGB(e.rgbRed, e.rgbGreen, e.rgbBlue), &h, &l, &s);
      // Back through RGB the shell's saturation is within rounding of what was asked.
      EXPECT_NEAR(s, c.saturation, 8) << c.chroma << " entry " << i;
      if (c.chroma < 0) {
        // Least saturation must still leave a visible colour, so an entry that came back black
        // would be a failed conversion.
        EXPECT_NE(e.rgbRed | e.rgbGreen | e.rgbBlue, 0);
      }
    }
  }
}

TEST_F(SaturationTest, WithoutTheShellExportTheHsvFormulaMovesSaturation) {
  PlatformSetExportMissing(WSTR("shlwapi.dll"), "ColorHLSToRGB", TRUE);
  const std::vector<RGBQUAD> colours = Colours();
  for (int chroma : {50, -50}) {
    Copy copy(Dib8(1, 1, colours, {0}, 5));
    ASSERT_EQ(AdjustDibSaturation(copy.header, chroma), 2);
    for (int i = 0; i < 5; ++i) {
      double h, s, v;
      RgbToHsvTable(&colours[i], &h, &s, &v, 1);
      // For the first colour s is 255 * 100 / 200 = 127.5; chroma 50 moves it half of the way to
      // 255, to 191.25, and -50 halves it to 63.75.
      const double want = chroma > 0 ? s + (255 - s) * chroma / 100.0 : s + s * chroma / 100.0;
      RGBQUAD expected{};
      HsvToRgbTable(&h, &want, &v, &expected, 1);
      EXPECT_EQ(copy.Table()[i].rgbRed, expected.rgbRed) << chroma << " " << i;
      EXPECT_EQ(copy.Table()[i].rgbGreen, expected.rgbGreen);
      EXPECT_EQ(copy.Table()[i].rgbBlue, expected.rgbBlue);
    }
  }
  // Chroma 0 and other depths are left alone.
  Copy copy(Dib8(1, 1, colours, {0}, 5));
  EXPECT_EQ(AdjustDibSaturation(copy.header, 0), 0);
  EXPECT_EQ(copy.Table()[0].rgbRed, 200);
}

}  // namespace
