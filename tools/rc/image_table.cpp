#include "image_table.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace tn47rc {
namespace {

// ---- parsing ------------------------------------------------------------------------------------------

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

struct Parser {
  std::string file;
  int line = 0;

  [[noreturn]] void Fail(const std::string& msg) const {
    throw ImageTableError(file + ":" + std::to_string(line) + ": " + msg);
  }
  int Number(const std::string& s, int lo, int hi) const {
    size_t used = 0;
    long v = 0;
    try {
      v = std::stol(s, &used, 10);
    } catch (const std::logic_error&) {
      Fail("bad number " + s);
    }
    if (used != s.size() || v < lo || v > hi)
      Fail("number " + s + " not in " + std::to_string(lo) + ".." + std::to_string(hi));
    return static_cast<int>(v);
  }
  // "204" or "205-212".
  std::pair<int, int> Ids(const std::string& s) const {
    size_t dash = s.find('-');
    int first = Number(s.substr(0, dash), 1, 65535);
    int last = dash == std::string::npos ? first : Number(s.substr(dash + 1), 1, 65535);
    if (last < first) Fail("id range " + s + " runs backwards");
    return {first, last};
  }
};

// A colour of the range: hues spread by the golden ratio over the first id, so neighbouring ranges differ.
uint32_t RangeColour(int first_id) {
  double h = std::fmod(first_id * 0.6180339887, 1.0) * 6.0, s = 0.55, v = 0.92;
  int i = static_cast<int>(h);
  double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r, g, b;
  switch (i % 6) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  auto c = [](double x) { return static_cast<uint32_t>(std::lround(x * 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// ---- drawing ------------------------------------------------------------------------------------------

// Palette indexes every depth shares; the 1-bit palette folds them onto black and white.
enum : uint8_t { kBlack = 0, kWhite = 1, kColour = 2, kDark = 3, kLight = 4, kRamp = 5 };

const char* const kDigits[10][5] = {{"111", "101", "101", "101", "111"}, {"010", "110", "010", "010", "111"},
                                    {"111", "001", "111", "100", "111"}, {"111", "001", "111", "001", "111"},
                                    {"101", "101", "111", "001", "001"}, {"111", "100", "111", "001", "111"},
                                    {"111", "100", "111", "101", "111"}, {"111", "001", "010", "010", "010"},
                                    {"111", "101", "111", "101", "111"}, {"111", "101", "111", "001", "111"}};

struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
  Canvas(int width, int height, uint8_t fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
    if (x1 <= x0 || y1 <= y0) return;
    Fill(x0, y0, x1, y0 + 1, c);
    Fill(x0, y1 - 1, x1, y1, c);
    Fill(x0, y0, x0 + 1, y1, c);
    Fill(x1 - 1, y0, x1, y1, c);
  }
  // Lines of digits, 3 x 5 pixels each with one pixel between, wrapped to the area and centred in it;
  // what does not fit is left out.
  void Text(int x0, int y0, int x1, int y1, const std::vector<std::string>& lines, uint8_t c) {
    // Digits touch when that keeps the first line whole (a three-digit id on a small badge).
    int first = lines.empty() ? 0 : static_cast<int>(lines[0].size());
    int pitch = (first * 4 - 1 > x1 - x0 && first * 3 <= x1 - x0) ? 3 : 4;
    int per_row = (x1 - x0 + pitch - 3) / pitch, rows = (y1 - y0 + 1) / 6;
    if (per_row < 1 || rows < 1) return;
    std::vector<std::string> chunks;
    for (const std::string& l : lines)
      for (size_t i = 0; i < l.size(); i += static_cast<size_t>(per_row))
        chunks.push_back(l.substr(i, static_cast<size_t>(per_row)));
    if (static_cast<int>(chunks.size()) > rows) chunks.resize(static_cast<size_t>(rows));
    int block_h = static_cast<int>(chunks.size()) * 6 - 1;
    int y = y0 + (y1 - y0 - block_h) / 2;
    for (const std::string& s : chunks) {
      int line_w = static_cast<int>(s.size()) * pitch - (pitch - 3);
      int x = x0 + (x1 - x0 - line_w) / 2;
      for (char d : s) {
        for (int r = 0; r < 5; ++r)
          for (int k = 0; k < 3; ++k)
            if (kDigits[d - '0'][r][k] == '1') Set(x + k, y + r, c);
        x += pitch;
      }
      y += 6;
    }
  }
};

std::vector<uint32_t> Palette(int bits, uint32_t colour) {
  auto mix = [](uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int sh : {16, 8, 0}) {
      double ca = (a >> sh) & 0xff, cb = (b >> sh) & 0xff;
      out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << sh;
    }
    return out;
  };
  if (bits == 1) return {0x000000, 0xFFFFFF};
  std::vector<uint32_t> pal(static_cast<size_t>(1) << bits, 0);
  pal[kBlack] = 0x000000;
  pal[kWhite] = 0xFFFFFF;
  pal[kColour] = colour;
  pal[kDark] = mix(colour, 0, 0.45);
  pal[kLight] = mix(colour, 0xFFFFFF, 0.5);
  // 4 bits: greys; 8 bits: a ramp from light through the colour to dark.
  for (size_t i = kRamp; i < pal.size(); ++i) {
    double t = static_cast<double>(i - kRamp) / static_cast<double>(pal.size() - kRamp - 1);
    pal[i] = bits == 4 ? mix(0x303030, 0xE0E0E0, t)
                       : (t < 0.5 ? mix(pal[kLight], colour, t * 2) : mix(colour, pal[kDark], (t - 0.5) * 2));
  }
  return pal;
}

uint8_t Fold1(uint8_t c) { return (c == kWhite || c == kColour || c == kLight) ? 1 : 0; }

// Fills a shape with the range's colour: flat at 4 bits, a vertical ramp at 8 bits (so it shows its depth).
void FillColour(Canvas& cv, int bits, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    uint8_t c = kColour;
    if (bits == 8 && y1 - y0 > 1) c = static_cast<uint8_t>(kRamp + (250 * (y - y0)) / (y1 - y0 - 1) / 2);
    cv.Fill(x0, y, x1, y + 1, c);
  }
}

Canvas Draw(const BitmapEntry& s) {
  bool strip = s.cells > 1;
  int cell_h = strip ? s.width : s.height;
  Canvas cv(s.width, s.height, kBlack);
  switch (s.kind) {
    case ImageKind::Picture:
      FillColour(cv, s.bits, 0, 0, s.width, s.height);
      for (int c = 0; c < s.cells; ++c) {
        cv.Frame(0, c * cell_h, s.width, (c + 1) * cell_h, kDark);
        std::vector<std::string> text{std::to_string(s.id)};
        if (strip) text.push_back(std::to_string(c));
        cv.Text(2, c * cell_h + 2, s.width - 2, (c + 1) * cell_h - 2, text, kBlack);
      }
      break;
    case ImageKind::Overlay:
      cv.Fill(0, 0, s.width, s.height, kWhite);
      cv.Frame(0, 0, s.width, s.height, kColour);
      cv.Text(2, 2, s.width - 2, s.height - 2, {std::to_string(s.id)}, kDark);
      break;
    case ImageKind::Image:
    case ImageKind::Mask:
      if (s.kind == ImageKind::Mask) cv.Fill(0, 0, s.width, s.height, kWhite);
      for (int c = 0; c < s.cells; ++c) {
        int x0 = 1, x1 = s.width - 1, y0 = c * cell_h + 1, y1 = (c + 1) * cell_h - 1;
        if (s.shape_w > 0) {
          x0 = s.shape_x, x1 = s.shape_x + s.shape_w;
          y0 = c * cell_h + s.shape_y, y1 = y0 + s.shape_h;
        }
        if (s.kind == ImageKind::Mask) {
          cv.Fill(x0, y0, x1, y1, kBlack);
          continue;
        }
        FillColour(cv, s.bits, x0, y0, x1, y1);
        std::vector<std::string> text{std::to_string(s.id)};
        if (strip) text.push_back(std::to_string(c));
        cv.Text(x0, y0, x1, y1, text, kBlack);
      }
      break;
  }
  if (s.bits == 1)
    for (uint8_t& p : cv.px) p = Fold1(p);
  return cv;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xff));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
void Fourcc(std::vector<uint8_t>& b, const char* f) { b.insert(b.end(), f, f + 4); }

void InfoHeader(std::vector<uint8_t>& b, int w, int h, int bits, uint32_t image_size) {
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, 0);  // BI_RGB
  Put32(b, image_size);
  Put32(b, 2835);  // 72 DPI
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
}

// Bottom-up rows of palette indexes packed at the depth, each row padded to 4 bytes.
std::vector<uint8_t> PackRows(const Canvas& cv, int bits) {
  size_t stride = ((static_cast<size_t>(cv.w) * bits + 31) / 32) * 4;
  std::vector<uint8_t> out(stride * cv.h, 0);
  for (int y = 0; y < cv.h; ++y) {
    uint8_t* row = &out[stride * (cv.h - 1 - y)];
    for (int x = 0; x < cv.w; ++x) {
      uint8_t c = cv.px[static_cast<size_t>(y) * cv.w + x];
      int bit = x * bits;
      row[bit / 8] |= static_cast<uint8_t>(c << (8 - bits - bit % 8));
    }
  }
  return out;
}

// A square icon or cursor image: 32-bit colour, a transparent outer ring, its id in black.
std::vector<uint8_t> IconDib(int size, uint16_t id, uint32_t colour) {
  Canvas cv(size, size, kColour);
  cv.Frame(1, 1, size - 1, size - 1, kDark);
  cv.Text(2, 2, size - 2, size - 2, {std::to_string(id)}, kBlack);
  std::vector<uint32_t> pal = Palette(4, colour);
  std::vector<uint8_t> b;
  size_t mask_stride = ((static_cast<size_t>(size) + 31) / 32) * 4;
  InfoHeader(b, size, size * 2, 32, static_cast<uint32_t>(size * size * 4 + mask_stride * size));
  auto outer = [size](int x, int y) { return x == 0 || y == 0 || x == size - 1 || y == size - 1; };
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x)
      Put32(b, outer(x, y) ? 0 : (0xFF000000u | pal[cv.px[static_cast<size_t>(y) * size + x]]));
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(mask_stride, 0);
    for (int x = 0; x < size; ++x)
      if (outer(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

void WriteIfChanged(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  {
    std::ifstream in(p, std::ios::binary);
    if (in) {
      std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == bytes) return;
    }
  }
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw ImageTableError("cannot write " + p.string());
}

}  // namespace

ImageTable ParseImageTable(std::string_view text, const std::string& file_name) {
  ImageTable t;
  Parser p{file_name};
  std::set<int> bitmap_ids, icon_ids, clip_ids;
  std::istringstream in{std::string(text)};
  for (std::string raw; std::getline(in, raw);) {
    ++p.line;
    std::vector<std::string> w = Words(raw.substr(0, raw.find('#')));
    if (w.empty()) continue;
    if (w[0] == "icon" || w[0] == "cursor") {
      if (w.size() < 3) p.Fail(w[0] + " needs ids and at least one size");
      auto [first, last] = p.Ids(w[1]);
      for (int id = first; id <= last; ++id) {
        IconEntry s;
        s.id = static_cast<uint16_t>(id);
        s.cursor = w[0] == "cursor";
        s.colour = RangeColour(first);
        for (size_t i = 2; i < w.size(); ++i) s.sizes.push_back(p.Number(w[i], 8, 64));
        if (s.cursor && s.sizes.size() != 1) p.Fail("a cursor has one size");
        if (!icon_ids.insert(id * 2 + s.cursor).second)
          p.Fail((s.cursor ? "cursor " : "icon ") + std::to_string(id) + " listed twice");
        t.icons.push_back(std::move(s));
      }
      continue;
    }
    if (w[0] == "clip") {
      if (w.size() != 3) p.Fail("clip ID TYPE");
      ClipEntry c;
      c.id = static_cast<uint16_t>(p.Number(w[1], 1, 65535));
      c.type = w[2];
      if (!clip_ids.insert(c.id).second) p.Fail("clip " + w[1] + " listed twice");
      t.clips.push_back(c);
      continue;
    }
    // An image or mask may end with "shape X Y W H": where its shape lies in each cell.
    int shape[4] = {0, 0, 0, 0};
    if (w.size() >= 10 && w[w.size() - 5] == "shape") {
      for (int k = 0; k < 4; ++k) shape[k] = p.Number(w[w.size() - 4 + k], 0, 8192);
      w.resize(w.size() - 5);
    }
    if (w.size() != 5 && w.size() != 7) p.Fail("expected IDS WIDTH HEIGHT BITS KIND [cells N] [shape X Y W H]");
    auto [first, last] = p.Ids(w[0]);
    BitmapEntry base;
    base.width = p.Number(w[1], 1, 4096);
    base.height = p.Number(w[2], 1, 8192);
    base.bits = p.Number(w[3], 1, 8);
    if (base.bits != 1 && base.bits != 4 && base.bits != 8) p.Fail("bits per pixel are 1, 4 or 8");
    base.colour = RangeColour(first);
    base.line = p.line;
    if (w.size() == 7) {
      if (w[5] != "cells") p.Fail("expected cells N");
      base.cells = p.Number(w[6], 2, 1024);
      if (base.width * base.cells != base.height)
        p.Fail("a strip of " + w[6] + " cells is " + w[1] + " x " + std::to_string(base.width * base.cells));
    }
    const std::string& kind = w[4];
    if (shape[2] > 0) {
      if (kind != "mask" && kind.rfind("image:", 0) != 0 && kind != "pairs" && kind != "mask-pairs")
        p.Fail("only images and masks have a shape");
      if (shape[2] < 1 || shape[3] < 1 || shape[0] + shape[2] > base.width ||
          shape[1] + shape[3] > (base.cells > 1 ? base.width : base.height))
        p.Fail("the shape does not lie inside the cell");
      base.shape_x = shape[0], base.shape_y = shape[1], base.shape_w = shape[2], base.shape_h = shape[3];
    }
    std::vector<BitmapEntry> made;
    auto add = [&](int id, ImageKind k, int mask, int bits) {
      BitmapEntry s = base;
      s.id = static_cast<uint16_t>(id);
      s.kind = k;
      s.mask = static_cast<uint16_t>(mask);
      s.bits = bits;
      made.push_back(s);
    };
    if (kind == "pairs" || kind == "mask-pairs") {
      if ((last - first + 1) % 2) p.Fail("a range of pairs holds an even number of ids");
      bool image_first = kind == "pairs";
      for (int id = first; id < last; id += 2) {
        int image = image_first ? id : id + 1, mask = image_first ? id + 1 : id;
        add(image, ImageKind::Image, mask, base.bits);
        add(mask, ImageKind::Mask, 0, 1);
      }
    } else {
      ImageKind k = ImageKind::Picture;
      int mask = 0;
      if (kind == "picture")
        k = ImageKind::Picture;
      else if (kind == "overlay")
        k = ImageKind::Overlay;
      else if (kind == "mask")
        k = ImageKind::Mask;
      else if (kind.rfind("image:", 0) == 0) {
        k = ImageKind::Image;
        mask = p.Number(kind.substr(6), 1, 65535);
      } else
        p.Fail("unknown kind " + kind);
      for (int id = first; id <= last; ++id) add(id, k, mask, base.bits);
    }
    for (BitmapEntry& s : made) {
      if (!bitmap_ids.insert(s.id).second) p.Fail("bitmap " + std::to_string(s.id) + " listed twice");
      t.bitmaps.push_back(s);
    }
  }
  // Every image's mask is a mask of its size and cells.
  std::map<int, const BitmapEntry*> by_id;
  for (const BitmapEntry& s : t.bitmaps) by_id[s.id] = &s;
  for (const BitmapEntry& s : t.bitmaps) {
    if (s.kind != ImageKind::Image) continue;
    p.line = s.line;
    auto it = by_id.find(s.mask);
    if (it == by_id.end() || it->second->kind != ImageKind::Mask)
      p.Fail("the mask " + std::to_string(s.mask) + " of " + std::to_string(s.id) + " is not a mask of the table");
    const BitmapEntry& m = *it->second;
    if (m.width < s.width || m.height < s.height || m.cells != s.cells)
      p.Fail("the mask " + std::to_string(s.mask) + " does not cover " + std::to_string(s.id));
  }
  return t;
}

uint32_t SolidColourOf(uint16_t id) {
  auto channel = [](uint32_t k) { return 0x40 + 2 * (k & 0x3F); };
  return (channel(id >> 12) << 16) | (channel(id >> 6) << 8) | channel(id);
}

int SolidIdOf(uint32_t rgb) {
  int id = 0;
  for (int shift : {16, 8, 0}) {
    const uint32_t c = (rgb >> shift) & 0xFF;
    if (c < 0x40 || c > 0xBE || c % 2) return -1;
    id = id * 64 + static_cast<int>((c - 0x40) / 2);
  }
  return id <= 0xFFFF ? id : -1;
}

std::vector<uint8_t> BmpFileFor(const BitmapEntry& entry, ImageStyle style) {
  Canvas cv = Draw(entry);
  std::vector<uint32_t> pal = Palette(entry.bits, entry.colour);
  if (style == ImageStyle::Solid) {
    // Every pixel index 0: black in a mask's table, the id's colour in everyone else's.
    std::fill(cv.px.begin(), cv.px.end(), uint8_t{0});
    if (entry.kind != ImageKind::Mask) pal[0] = SolidColourOf(entry.id);
  }
  std::vector<uint8_t> bits = PackRows(cv, entry.bits);
  std::vector<uint8_t> b;
  uint32_t offset = 14 + 40 + static_cast<uint32_t>(pal.size() * 4);
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + static_cast<uint32_t>(bits.size()));
  Put32(b, 0);
  Put32(b, offset);
  InfoHeader(b, entry.width, entry.height, entry.bits, static_cast<uint32_t>(bits.size()));
  for (uint32_t c : pal) Put32(b, c);  // RGBQUAD: blue, green, red, 0 = 0x00RRGGBB little-endian
  b.insert(b.end(), bits.begin(), bits.end());
  return b;
}

std::vector<uint8_t> IcoFileFor(const IconEntry& entry) {
  std::vector<std::vector<uint8_t>> images;
  for (int size : entry.sizes) images.push_back(IconDib(size, entry.id, entry.colour));
  std::vector<uint8_t> b;
  Put16(b, 0);
  Put16(b, entry.cursor ? 2 : 1);
  Put16(b, static_cast<uint32_t>(images.size()));
  uint32_t at = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    int size = entry.sizes[i];
    b.push_back(static_cast<uint8_t>(size));
    b.push_back(static_cast<uint8_t>(size));
    b.push_back(0);
    b.push_back(0);
    Put16(b, entry.cursor ? static_cast<uint32_t>(size / 2) : 1);   // cursor: hot spot x
    Put16(b, entry.cursor ? static_cast<uint32_t>(size / 2) : 32);  // cursor: hot spot y
    Put32(b, static_cast<uint32_t>(images[i].size()));
    Put32(b, at);
    at += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& im : images) b.insert(b.end(), im.begin(), im.end());
  return b;
}

// A short RIFF AVI: eight uncompressed 32 x 32 frames of a bar that moves across the id, ten a second.
std::vector<uint8_t> AviClip(uint16_t id) {
  constexpr int kSide = 32, kFrames = 8;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint32_t> pal = Palette(8, RangeColour(id));
  for (int f = 0; f < kFrames; ++f) {
    Canvas cv(kSide, kSide, kWhite);
    cv.Frame(0, 0, kSide, kSide, kDark);
    cv.Fill(1 + f * 4, 1, 1 + f * 4 + 4, kSide - 1, kColour);
    cv.Text(2, 2, kSide - 2, kSide - 2, {std::to_string(id)}, kBlack);
    std::vector<uint8_t> rgb;
    for (int y = kSide - 1; y >= 0; --y)
      for (int x = 0; x < kSide; ++x) {
        uint32_t c = pal[cv.px[static_cast<size_t>(y) * kSide + x]];
        rgb.push_back(static_cast<uint8_t>(c & 0xff));
        rgb.push_back(static_cast<uint8_t>((c >> 8) & 0xff));
        rgb.push_back(static_cast<uint8_t>((c >> 16) & 0xff));
      }
    frames.push_back(std::move(rgb));
  }
  const uint32_t frame_size = kSide * kSide * 3;
  auto chunk = [](std::vector<uint8_t>& out, const char* id4, const std::vector<uint8_t>& body) {
    Fourcc(out, id4);
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2) out.push_back(0);
  };
  auto list = [&](std::vector<uint8_t>& out, const char* kind, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> b;
    Fourcc(b, kind);
    b.insert(b.end(), body.begin(), body.end());
    chunk(out, "LIST", b);
  };
  std::vector<uint8_t> avih;
  for (uint32_t v : {100000u, frame_size * 10, 0u, 0x10u /* AVIF_HASINDEX */, static_cast<uint32_t>(kFrames), 0u, 1u,
                     frame_size, static_cast<uint32_t>(kSide), static_cast<uint32_t>(kSide), 0u, 0u, 0u, 0u})
    Put32(avih, v);
  std::vector<uint8_t> strh;
  Fourcc(strh, "vids");
  Fourcc(strh, "DIB ");
  for (uint32_t v : {0u, 0u, 0u, 1u, 10u, 0u, static_cast<uint32_t>(kFrames), frame_size, 0xFFFFFFFFu, 0u})
    Put32(strh, v);
  for (uint32_t v : {0u, 0u, static_cast<uint32_t>(kSide), static_cast<uint32_t>(kSide)}) Put16(strh, v);
  std::vector<uint8_t> strf;
  InfoHeader(strf, kSide, kSide, 24, frame_size);
  std::vector<uint8_t> strl, hdrl, movi, idx;
  chunk(strl, "strh", strh);
  chunk(strl, "strf", strf);
  chunk(hdrl, "avih", avih);
  list(hdrl, "strl", strl);
  uint32_t offset = 4;  // chunk offsets count from the 'movi' type
  for (const auto& fr : frames) {
    chunk(movi, "00db", fr);
    Fourcc(idx, "00db");
    Put32(idx, 0x10);  // AVIIF_KEYFRAME
    Put32(idx, offset);
    Put32(idx, frame_size);
    offset += 8 + frame_size;
  }
  std::vector<uint8_t> body;
  Fourcc(body, "AVI ");
  list(body, "hdrl", hdrl);
  list(body, "movi", movi);
  chunk(body, "idx1", idx);
  std::vector<uint8_t> riff;
  Fourcc(riff, "RIFF");
  Put32(riff, static_cast<uint32_t>(body.size()));
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

std::filesystem::path WriteImageResources(const ImageTable& table, const std::filesystem::path& dir,
                                          const std::string& source_name, uint16_t language, ImageStyle style) {
  std::filesystem::create_directories(dir);
  std::ostringstream rc;
  char lang[16];
  std::snprintf(lang, sizeof lang, "0x%04X", language);
  rc << "// Generated from " << source_name << (style == ImageStyle::Solid ? " (solid colours)" : "")
     << ". Do not edit.\nLANGUAGE " << lang << "\n\n";
  for (const BitmapEntry& s : table.bitmaps) {
    std::string name = std::to_string(s.id) + ".bmp";
    WriteIfChanged(dir / name, BmpFileFor(s, style));
    rc << "BITMAP " << s.id << " \"" << name << "\"\n";
  }
  for (const IconEntry& s : table.icons) {
    std::string name = (s.cursor ? "cursor" : "icon") + std::to_string(s.id) + (s.cursor ? ".cur" : ".ico");
    WriteIfChanged(dir / name, IcoFileFor(s));
    rc << (s.cursor ? "CURSOR " : "ICON ") << s.id << " \"" << name << "\"\n";
  }
  for (const ClipEntry& c : table.clips) {
    std::string name = "clip" + std::to_string(c.id) + ".avi";
    WriteIfChanged(dir / name, AviClip(c.id));
    rc << "RESOURCE \"" << c.type << "\" " << c.id << " \"" << name << "\"\n";
  }
  std::string text = rc.str();
  // Always rewritten, so the build sees the step done.
  std::filesystem::path out = dir / "images.rc";
  std::ofstream o(out, std::ios::binary | std::ios::trunc);
  o << text;
  if (!o) throw ImageTableError("cannot write " + out.string());
  return out;
}

}  // namespace tn47rc
