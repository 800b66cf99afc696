// The image table of a resource library: one readable line per bitmap id or id range (size, depth, kind),
// plus icon groups, cursor groups and clips. The generator turns it into image files of our own drawing
// and a resource source that names them (the table's format is in README.md).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tn47rc {

enum class ImageKind {
  Picture,  // blitted as it is: its range's colour with its id
  Overlay,  // blitted with SRCAND: white ground, frame and id in its range's colour
  Image,    // the image of a pair: black outside the shape, so SRCINVERT leaves the ground alone
  Mask,     // the mask of a pair: white outside the shape, black inside (SRCAND)
};

struct BitmapEntry {
  uint16_t id = 0;
  int width = 0, height = 0;
  int bits = 4;  // 1, 4 or 8 (with a palette)
  ImageKind kind = ImageKind::Picture;
  uint16_t mask = 0;    // Image: the id of its mask
  int cells = 1;        // a strip of square cells (width x width) stacked top to bottom
  uint32_t colour = 0;  // 0x00RRGGBB of its table line
  int line = 0;
  // Image and mask: the shape's rectangle inside each cell (shape_w 0: the cell less a one-pixel border).
  int shape_x = 0, shape_y = 0, shape_w = 0, shape_h = 0;
};

struct IconEntry {
  uint16_t id = 0;
  std::vector<int> sizes;  // square images of the group
  bool cursor = false;
  uint32_t colour = 0;
};

struct ClipEntry {
  uint16_t id = 0;
  std::string type;  // the resource type, e.g. "AVI"
};

struct ImageTable {
  std::vector<BitmapEntry> bitmaps;
  std::vector<IconEntry> icons;
  std::vector<ClipEntry> clips;
};

class ImageTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the table text; "file:line: message" on a malformed line, an id listed twice, a mask that is
// not a mask of the same size, or a strip whose height is not its cell count times its width.
ImageTable ParseImageTable(std::string_view text, const std::string& file_name);

// How the bitmaps are drawn: Labelled shows each id on its range's colour (for review by eye); Solid makes
// every bitmap but a mask one colour of its own id (SolidColourOf) and every mask all black, so that a mask
// blitted with SRCAND and then its image with SRCINVERT leave exactly the image's colour, and a test finds
// each mark in a picture by colour and rectangle.
enum class ImageStyle { Labelled, Solid };

// The colour of an id in the solid style (0x00RRGGBB): every channel in 0x40..0xBE, so no id is black or
// white, and no two ids alike. SolidIdOf gives the id back, -1 for a colour no id has.
uint32_t SolidColourOf(uint16_t id);
int SolidIdOf(uint32_t rgb);

// Our own pictures, as the files a resource source names.
std::vector<uint8_t> BmpFileFor(const BitmapEntry& entry, ImageStyle style = ImageStyle::Labelled);
std::vector<uint8_t> IcoFileFor(const IconEntry& entry);
std::vector<uint8_t> AviClip(uint16_t id);

// Writes every image file into dir and the resource source (LANGUAGE language) that names them;
// returns the path of that source (always rewritten). Image files whose bytes are unchanged are left alone.
std::filesystem::path WriteImageResources(const ImageTable& table, const std::filesystem::path& dir,
                                          const std::string& source_name, uint16_t language,
                                          ImageStyle style = ImageStyle::Labelled);

}  // namespace tn47rc
