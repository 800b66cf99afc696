// The record layouts the tools know.
#include "vdf_layout.h"

namespace vdf {

namespace {

// Every option record starts with the keyword, a display name and the value.
std::vector<Field> Head(std::vector<Field> tail) {
  std::vector<Field> f = {
      {"keyword", FieldType::Astr, 0, 4},
      {"name", FieldType::Wstr, 8, 4},
      {"value", FieldType::I32, 12, 4},
  };
  f.insert(f.end(), tail.begin(), tail.end());
  return f;
}

std::vector<Layout> MakeLayouts() {
  return {
      // Plain option records with a text kept with the option (most feature lists).
      {"r148", 1, 148, Head({{"text", FieldType::Chars, 20, 128}})},
      // Option records with a flag (InTray: tray present) or a value (Collate), and a text.
      {"r156", 2, 156, Head({{"flag", FieldType::I32, 24, 4}, {"text", FieldType::Chars, 28, 128}})},
      // Resolution: dpi, resolution code and bits per pixel.
      {"r36", 3, 36,
       Head({{"xdpi", FieldType::I32, 20, 4},
             {"ydpi", FieldType::I32, 24, 4},
             {"code", FieldType::I32, 28, 4},
             {"bits", FieldType::I32, 32, 4}})},
      // Small records: three int32 after the head (tab-paper data, device options, Mervo's switch).
      {"r28", 4, 28, Head({{"data", FieldType::I32s, 16, 12}})},
      // Watermarks.
      {"watermark", 5, 80,
       Head({{"title", FieldType::Wstr, 20, 4},
             {"text", FieldType::Wstr, 32, 4},
             {"font", FieldType::Wstr, 44, 4},
             {"style", FieldType::U16, 48, 2},
             {"size", FieldType::U16, 52, 2},
             {"color", FieldType::U32, 56, 4},
             {"angle", FieldType::U16, 60, 2},
             {"x", FieldType::I32, 64, 4},
             {"y", FieldType::I32, 68, 4},
             {"frame", FieldType::U16, 72, 2},
             {"background", FieldType::U8, 76, 1},
             {"firstpage", FieldType::U8, 77, 1},
             {"multistamp", FieldType::U8, 78, 1}})},
      // Output paper sizes.
      {"outpaper",
       6,
       320,
       {{"keyword", FieldType::Astr, 0, 4},
        {"name", FieldType::Wstr, 8, 4},
        {"id", FieldType::I32, 16, 4},
        {"name2", FieldType::Wstr, 308, 4},
        {"extra", FieldType::I32s, 312, 8}}},
      // Paper sizes (0.1 mm). For "UserPaper" width/length are the minimum, maxwidth/maxlength the
      // maximum. area is the printable-area table (6 entries of 5 int32).
      {"paper",
       7,
       884,
       {{"keyword", FieldType::Astr, 0, 4},
        {"name", FieldType::Wstr, 8, 4},
        {"id", FieldType::I32, 16, 4},
        {"width", FieldType::I32, 24, 4},
        {"length", FieldType::I32, 28, 4},
        {"maxwidth", FieldType::I32, 32, 4},
        {"maxlength", FieldType::I32, 36, 4},
        {"margins", FieldType::I32s, 136, 16},
        {"area", FieldType::I32s, 152, 120},
        {"areavalues", FieldType::I32s, 272, 16},
        {"marginflag", FieldType::I32, 288, 4},
        {"areaflag", FieldType::I32, 292, 4},
        {"areavaluesflag", FieldType::I32, 296, 4},
        {"name2", FieldType::Wstr, 308, 4},
        {"text", FieldType::Chars, 312, 128},
        {"autobinding", FieldType::I32, 440, 4},
        {"printposition", FieldType::I32, 444, 4},
        {"doubleof", FieldType::Chars, 448, 32},
        {"half", FieldType::I32s, 480, 12},
        {"halftext", FieldType::Chars, 492, 128},
        {"countries", FieldType::I32s, 696, 188}}},
  };
}

}  // namespace

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = MakeLayouts();
  return layouts;
}

const Layout* FindLayout(const std::string& name) {
  for (const auto& l : Layouts())
    if (name == l.name) return &l;
  return nullptr;
}

const Layout* FindLayoutById(uint32_t id) {
  for (const auto& l : Layouts())
    if (id == l.id) return &l;
  return nullptr;
}

const Field* FindField(const Layout& layout, const std::string& name) {
  for (const auto& f : layout.fields)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace vdf
