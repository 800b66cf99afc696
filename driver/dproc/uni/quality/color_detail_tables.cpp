// The option tables of the colour detail panes.
#include "color_detail_tables.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "vdf_file.h"

namespace {

#define ROW(keyword, value)                                    \
  {                                                            \
    kOptionItemSizeA, keyword, value, 0, kOptionIconId, {}, {} \
  }
#define PROFILE(keyword, value) \
  { static_cast<int32_t>(sizeof(ProfileOptionItem)), keyword, value, 0, kOptionIconId, {}, {}, {}, {}, {}, 0 }
#define SLOT(keyword, value) \
  { static_cast<int32_t>(sizeof(ProfileOptionItem)), keyword, value, 0, kOptionIconId, {}, {}, {}, {}, {}, 1 }

// Every table, built when the program is built; the library works on a copy (the loader names the rows).
struct ColorDetailTables {
  OptionItem objects[4];
  OptionItem matchTypes[5];
  OptionItem screens[5];
  OptionItem smoothing[6];
  OptionItem matchBalance[4];
  OptionItem screenSmooth[4];
  OptionItem cmykGray[4];
  ProfileOptionItem rgbSource[17];
  ProfileOptionItem destination[12];
  ProfileOptionItem simulation[17];
};

constexpr ColorDetailTables kBuiltIn = {
    {ROW("CM_ObjectText", 0), ROW("CM_ObjectPhoto", 1), ROW("CM_ObjectFigure", 2), {}},
    {ROW("CM_TypeAuto", 0), ROW("CM_TypeVivid", 1), ROW("CM_TypePhoto", 2), ROW("CM_TypeColor", 3), {}},
    {ROW("OT_ScreenAuto", 0), ROW("OT_ScreenGrad", 1), ROW("OT_ScreenReso", 2), ROW("OT_ScreenHiReso", 3), {}},
    {ROW("OT_SmoothAuto", 0),
     ROW("OT_Smooth_OFF", 1),
     ROW("OT_SmoothDark", 2),
     ROW("OT_SmoothMedium", 3),
     ROW("OT_SmoothLight", 4),
     {}},
    {ROW("Each_MB_Auto", 1), ROW("Each_MB_Text", 2), ROW("Each_MB_Photo", 3), {}},
    {ROW("Each_SS_Auto", 1), ROW("Each_SS_Text", 2), ROW("Each_SS_Photo", 3), {}},
    {ROW("ColAdj_Simu_4Color", 0), ROW("ColAdj_Simu_BandG", 1), ROW("ColAdj_Simu_BlackOnly", 2), {}},
    {PROFILE("ColAdj_DeviceRGB", 0),
     PROFILE("ColAdj_sRGB", 1),
     PROFILE("ColAdj_AppleRGB", 129),
     PROFILE("ColAdj_AdobeRGB1998", 128),
     PROFILE("ColAdj_ColorMatchRGB", 131),
     PROFILE("ColAdj_BlueAdjust", 141),
     SLOT("ColAdj_RGBProf_DL01", 256),
     SLOT("ColAdj_RGBProf_DL02", 257),
     SLOT("ColAdj_RGBProf_DL03", 258),
     SLOT("ColAdj_RGBProf_DL04", 259),
     SLOT("ColAdj_RGBProf_DL05", 260),
     SLOT("ColAdj_RGBProf_DL06", 261),
     SLOT("ColAdj_RGBProf_DL07", 262),
     SLOT("ColAdj_RGBProf_DL08", 263),
     SLOT("ColAdj_RGBProf_DL09", 264),
     SLOT("ColAdj_RGBProf_DL10", 265),
     {}},
    {PROFILE("ColAdj_DestAuto", 0),
     SLOT("ColAdj_DestProf_DL01", 128),
     SLOT("ColAdj_DestProf_DL02", 129),
     SLOT("ColAdj_DestProf_DL03", 130),
     SLOT("ColAdj_DestProf_DL04", 131),
     SLOT("ColAdj_DestProf_DL05", 132),
     SLOT("ColAdj_DestProf_DL06", 133),
     SLOT("ColAdj_DestProf_DL07", 134),
     SLOT("ColAdj_DestProf_DL08", 135),
     SLOT("ColAdj_DestProf_DL09", 136),
     SLOT("ColAdj_DestProf_DL10", 137),
     {}},
    {PROFILE("ColAdj_Simu_None", 0),
     PROFILE("ColAdj_Simu_SWOP", 1),
     PROFILE("ColAdj_Simu_Euroscale", 2),
     PROFILE("ColAdj_Simu_CommercialPress", 3),
     PROFILE("ColAdj_Simu_TOYO", 4),
     PROFILE("ColAdj_Simu_DIC", 5),
     SLOT("ColAdj_SimuProf_DL01", 128),
     SLOT("ColAdj_SimuProf_DL02", 129),
     SLOT("ColAdj_SimuProf_DL03", 130),
     SLOT("ColAdj_SimuProf_DL04", 131),
     SLOT("ColAdj_SimuProf_DL05", 132),
     SLOT("ColAdj_SimuProf_DL06", 133),
     SLOT("ColAdj_SimuProf_DL07", 134),
     SLOT("ColAdj_SimuProf_DL08", 135),
     SLOT("ColAdj_SimuProf_DL09", 136),
     SLOT("ColAdj_SimuProf_DL10", 137),
     {}},
};

ColorDetailTables& Tables() {
  static ColorDetailTables tables = kBuiltIn;
  return tables;
}

// A table by its section; no pointers (the rows are named by their place in ColorDetailTables).
struct NamedTable {
  char section[32];
  uint16_t offset;  // in ColorDetailTables
  uint16_t count;   // rows including the end row
  uint16_t rowSize;
  void* Rows() const { return reinterpret_cast<char*>(&Tables()) + offset; }
};
#define TABLE(section, member)                                                           \
  {                                                                                      \
    section, offsetof(ColorDetailTables, member), std::size(ColorDetailTables{}.member), \
        sizeof(ColorDetailTables{}.member[0])                                            \
  }

constexpr NamedTable kTables[] = {
    TABLE("ColAdj_EachObject", objects),
    TABLE("ColAdj_ColorMatchType", matchTypes),
    TABLE("ColAdj_Screen", screens),
    TABLE("ColAdj_Smoothing", smoothing),
    TABLE("ColAdj_MatchBalance", matchBalance),
    TABLE("ColAdj_ScreenSmooth", screenSmooth),
    TABLE("ColAdj_Simu_CMYKGray", cmykGray),
    TABLE("ColAdj_RGBProf", rgbSource),
    TABLE("ColAdj_DestinationProf", destination),
    TABLE("ColAdj_SimulationProf", simulation),
};
#undef TABLE

constexpr char kPrefix[] = "ColAdj_";
constexpr size_t kPrefixChars = sizeof(kPrefix) - 1;
constexpr auto kSectionLengths = [] {
  std::array<size_t, std::size(kTables)> lengths{};
  for (size_t i = 0; i < std::size(kTables); ++i) lengths[i] = std::char_traits<char>::length(kTables[i].section);
  return lengths;
}();
static_assert([] {
  for (const NamedTable& t : kTables)
    if (std::char_traits<char>::compare(t.section, kPrefix, kPrefixChars) != 0) return false;
  return true;
}());

}  // namespace

OptionItem* ColorAdjustObjectRows() { return Tables().objects; }
OptionItem* ColorMatchTypeRows() { return Tables().matchTypes; }
OptionItem* ColorScreenRows() { return Tables().screens; }
OptionItem* ColorSmoothingRows() { return Tables().smoothing; }
OptionItem* EachMatchBalanceRows() { return Tables().matchBalance; }
OptionItem* EachScreenSmoothRows() { return Tables().screenSmooth; }
OptionItem* SimulationCmykGrayRows() { return Tables().cmykGray; }
ProfileOptionItem* RgbSourceProfileRows() { return Tables().rgbSource; }
ProfileOptionItem* DestinationProfileRows() { return Tables().destination; }
ProfileOptionItem* SimulationProfileRows() { return Tables().simulation; }

void* FindColorAdjustOptionList(const char* section) {
  if (!section) return nullptr;
  // The loader and the feature table ask for every section and feature they have. The names here are
  // ASCII: for an ASCII name the code page's case-blind comparison is the ASCII one, done without
  // converting both names; a name with other bytes keeps the code page's comparison.
  // Every name begins "ColAdj_": a name whose first characters are ASCII and not those (most names asked for)
  // is none of them in any code page (ASCII bytes are characters of their own in each), and is answered before
  // the rest of it is read.
  for (size_t i = 0; i < kPrefixChars; ++i) {
    const auto c = static_cast<unsigned char>(section[i]);
    if (c >= 0x80) break;
    if (c == 0 || (c | 0x20) != (static_cast<unsigned char>(kPrefix[i]) | 0x20)) return nullptr;
  }
  bool ascii = true;
  size_t length = 0;
  for (; section[length]; ++length) ascii = ascii && static_cast<unsigned char>(section[length]) < 0x80;
  if (!ascii) {
    for (const NamedTable& t : kTables)
      if (lstrcmpiA(section, t.section) == 0) return t.Rows();
    return nullptr;
  }
  if (length <= kPrefixChars) return nullptr;
  for (size_t i = 0; i < std::size(kTables); ++i)
    if (kSectionLengths[i] == length && VdfNameEqualsWhole(section, kTables[i].section)) return kTables[i].Rows();
  return nullptr;
}

void ResetColorAdjustTableNames() {
  for (const NamedTable& t : kTables)
    for (size_t i = 0; i < t.count; ++i) {
      auto* head = static_cast<uint8_t*>(t.Rows()) + i * t.rowSize;
      std::memset(head + offsetof(OptionItem, szDisplayName), 0, sizeof(OptionItem::szDisplayName));
    }
}
