// The option tables of the colour detail panes.
#include "color_detail_tables.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "vdf_file.h"

namespace {

#define ROW(keyword, value) {kOptionItemSizeA, keyword, value, 0, kOptionIconId, {}, {}}
#define PROFILE(keyword, value) \
  {static_cast<int32_t>(sizeof(ProfileOptionItem)), keyword, value, 0, kOptionIconId, {}, {}, {}, {}, {}, 0}
#define SLOT(keyword, value) \
  {static_cast<int32_t>(sizeof(ProfileOptionItem)), keyword, value, 0, kOptionIconId, {}, {}, {}, {}, {}, 1}

OptionItem g_objects[] = {ROW("CM_ObjectText", 0), ROW("CM_ObjectPhoto", 1), ROW("CM_ObjectFigure", 2), {}};
OptionItem g_matchTypes[] = {ROW("CM_TypeAuto", 0), ROW("CM_TypeVivid", 1), ROW("CM_TypePhoto", 2),
                             ROW("CM_TypeColor", 3), {}};
OptionItem g_screens[] = {ROW("OT_ScreenAuto", 0), ROW("OT_ScreenGrad", 1), ROW("OT_ScreenReso", 2),
                          ROW("OT_ScreenHiReso", 3), {}};
OptionItem g_smoothing[] = {ROW("OT_SmoothAuto", 0),   ROW("OT_Smooth_OFF", 1),  ROW("OT_SmoothDark", 2),
                            ROW("OT_SmoothMedium", 3), ROW("OT_SmoothLight", 4), {}};
OptionItem g_matchBalance[] = {ROW("Each_MB_Auto", 1), ROW("Each_MB_Text", 2), ROW("Each_MB_Photo", 3), {}};
OptionItem g_screenSmooth[] = {ROW("Each_SS_Auto", 1), ROW("Each_SS_Text", 2), ROW("Each_SS_Photo", 3), {}};
OptionItem g_cmykGray[] = {ROW("ColAdj_Simu_4Color", 0), ROW("ColAdj_Simu_BandG", 1), ROW("ColAdj_Simu_BlackOnly", 2),
                           {}};

ProfileOptionItem g_rgbSource[] = {
    PROFILE("ColAdj_DeviceRGB", 0),       PROFILE("ColAdj_sRGB", 1),          PROFILE("ColAdj_AppleRGB", 129),
    PROFILE("ColAdj_AdobeRGB1998", 128),  PROFILE("ColAdj_ColorMatchRGB", 131), PROFILE("ColAdj_BlueAdjust", 141),
    SLOT("ColAdj_RGBProf_DL01", 256),     SLOT("ColAdj_RGBProf_DL02", 257),  SLOT("ColAdj_RGBProf_DL03", 258),
    SLOT("ColAdj_RGBProf_DL04", 259),     SLOT("ColAdj_RGBProf_DL05", 260),  SLOT("ColAdj_RGBProf_DL06", 261),
    SLOT("ColAdj_RGBProf_DL07", 262),     SLOT("ColAdj_RGBProf_DL08", 263),  SLOT("ColAdj_RGBProf_DL09", 264),
    SLOT("ColAdj_RGBProf_DL10", 265),     {}};
ProfileOptionItem g_destination[] = {
    PROFILE("ColAdj_DestAuto", 0),     SLOT("ColAdj_DestProf_DL01", 128), SLOT("ColAdj_DestProf_DL02", 129),
    SLOT("ColAdj_DestProf_DL03", 130), SLOT("ColAdj_DestProf_DL04", 131), SLOT("ColAdj_DestProf_DL05", 132),
    SLOT("ColAdj_DestProf_DL06", 133), SLOT("ColAdj_DestProf_DL07", 134), SLOT("ColAdj_DestProf_DL08", 135),
    SLOT("ColAdj_DestProf_DL09", 136), SLOT("ColAdj_DestProf_DL10", 137), {}};
ProfileOptionItem g_simulation[] = {
    PROFILE("ColAdj_Simu_None", 0),    PROFILE("ColAdj_Simu_SWOP", 1),    PROFILE("ColAdj_Simu_Euroscale", 2),
    PROFILE("ColAdj_Simu_CommercialPress", 3), PROFILE("ColAdj_Simu_TOYO", 4), PROFILE("ColAdj_Simu_DIC", 5),
    SLOT("ColAdj_SimuProf_DL01", 128), SLOT("ColAdj_SimuProf_DL02", 129), SLOT("ColAdj_SimuProf_DL03", 130),
    SLOT("ColAdj_SimuProf_DL04", 131), SLOT("ColAdj_SimuProf_DL05", 132), SLOT("ColAdj_SimuProf_DL06", 133),
    SLOT("ColAdj_SimuProf_DL07", 134), SLOT("ColAdj_SimuProf_DL08", 135), SLOT("ColAdj_SimuProf_DL09", 136),
    SLOT("ColAdj_SimuProf_DL10", 137), {}};

struct NamedTable {
  const char* section;
  void* rows;
  size_t count;  // rows including the end row
  size_t rowSize;
};

constexpr NamedTable kTables[] = {
    {"ColAdj_EachObject", g_objects, std::size(g_objects), sizeof(OptionItem)},
    {"ColAdj_ColorMatchType", g_matchTypes, std::size(g_matchTypes), sizeof(OptionItem)},
    {"ColAdj_Screen", g_screens, std::size(g_screens), sizeof(OptionItem)},
    {"ColAdj_Smoothing", g_smoothing, std::size(g_smoothing), sizeof(OptionItem)},
    {"ColAdj_MatchBalance", g_matchBalance, std::size(g_matchBalance), sizeof(OptionItem)},
    {"ColAdj_ScreenSmooth", g_screenSmooth, std::size(g_screenSmooth), sizeof(OptionItem)},
    {"ColAdj_Simu_CMYKGray", g_cmykGray, std::size(g_cmykGray), sizeof(OptionItem)},
    {"ColAdj_RGBProf", g_rgbSource, std::size(g_rgbSource), sizeof(ProfileOptionItem)},
    {"ColAdj_DestinationProf", g_destination, std::size(g_destination), sizeof(ProfileOptionItem)},
    {"ColAdj_SimulationProf", g_simulation, std::size(g_simulation), sizeof(ProfileOptionItem)},
};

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

OptionItem* ColorAdjustObjectRows() { return g_objects; }
OptionItem* ColorMatchTypeRows() { return g_matchTypes; }
OptionItem* ColorScreenRows() { return g_screens; }
OptionItem* ColorSmoothingRows() { return g_smoothing; }
OptionItem* EachMatchBalanceRows() { return g_matchBalance; }
OptionItem* EachScreenSmoothRows() { return g_screenSmooth; }
OptionItem* SimulationCmykGrayRows() { return g_cmykGray; }
ProfileOptionItem* RgbSourceProfileRows() { return g_rgbSource; }
ProfileOptionItem* DestinationProfileRows() { return g_destination; }
ProfileOptionItem* SimulationProfileRows() { return g_simulation; }

void* FindColorAdjustOptionList(const char* section) {
  if (!section) return nullptr;
  // The loader and the feature table ask for every section and feature they have. The names here are
  // ASCII: for an ASCII name the code page's case-blind comparison is the ASCII one, done without
  // converting both names; a name with other bytes keeps the code page's comparison.
  bool ascii = true;
  size_t length = 0;
  for (; section[length]; ++length) ascii = ascii && static_cast<unsigned char>(section[length]) < 0x80;
  if (!ascii) {
    for (const NamedTable& t : kTables)
      if (lstrcmpiA(section, t.section) == 0) return t.rows;
    return nullptr;
  }
  // Every name begins "ColAdj_": an ASCII name without it is none of them (most names asked for).
  if (length <= kPrefixChars) return nullptr;
  for (size_t i = 0; i < kPrefixChars; ++i)
    if ((static_cast<unsigned char>(section[i]) | 0x20) != (static_cast<unsigned char>(kPrefix[i]) | 0x20)) return nullptr;
  for (size_t i = 0; i < std::size(kTables); ++i)
    if (kSectionLengths[i] == length && VdfNameEqualsWhole(section, kTables[i].section)) return kTables[i].rows;
  return nullptr;
}

void ResetColorAdjustTableNames() {
  for (const NamedTable& t : kTables)
    for (size_t i = 0; i < t.count; ++i) {
      auto* head = reinterpret_cast<uint8_t*>(t.rows) + i * t.rowSize;
      std::memset(head + offsetof(OptionItem, szDisplayName), 0, sizeof(OptionItem::szDisplayName));
    }
}
