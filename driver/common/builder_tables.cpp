// The built-in keyword tables of the default builder and the option-list builders.
#include "builder_tables.h"

#include <cstring>

namespace {

#define PROFILE_ROW(v, name) {v, "Text_" name, "Img_" name, "Graph_" name}

// Keyword comparison over at most n characters, ASCII case-insensitive.
bool EqualsUpTo(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
  return true;
}

// Made by the compiler: the cover lists below are constant data, with nothing run or written at loading.
constexpr OptionItem MakeRow(const char* keyword, int32_t value) {
  OptionItem row{};
  row.nSize = kOptionItemSizeA;
  for (size_t i = 0; i + 1 < sizeof row.szKeyword && keyword[i]; ++i) row.szKeyword[i] = keyword[i];
  row.nValue = value;
  row.nIconId = kOptionIconId;
  return row;
}

// Cover lists: rows, then the end row.
constexpr OptionItem g_frontCoverDriver[] = {MakeRow("Blank_FCover", 1), MakeRow("Print_S_FCover", 2),
                                   MakeRow("Print_D_FCover", 3), OptionItem{}};
constexpr OptionItem g_frontCoverDevice[] = {MakeRow("Blank_FCover_PJL", 4), MakeRow("Print_FCover_PJL", 5), OptionItem{}};
constexpr OptionItem g_backCoverDriver[] = {MakeRow("Blank_BCover", 1), MakeRow("Print_S_BCover", 2),
                                  MakeRow("Print_D_BCover", 3), OptionItem{}};
constexpr OptionItem g_backCoverDevice[] = {MakeRow("Blank_BCover_PJL", 4), MakeRow("Print_BCover_PJL", 5), OptionItem{}};

const OptionItem* g_frontCoverList = g_frontCoverDevice;
const OptionItem* g_backCoverList = g_backCoverDevice;

}  // namespace

const ColorKeywordRow kProfileKeywordMap[] = {
    PROFILE_ROW(0, "DeviceRGB"),      PROFILE_ROW(1, "sRGB"),          PROFILE_ROW(128, "AdobeRGB1998"),
    PROFILE_ROW(129, "AppleRGB"),     PROFILE_ROW(130, "CIERGB"),      PROFILE_ROW(131, "ColorMatchRGB"),
    PROFILE_ROW(132, "NTSC1953"),     PROFILE_ROW(133, "PAL"),         PROFILE_ROW(134, "SMPTE_C"),
    PROFILE_ROW(135, "sRGB_MS"),      PROFILE_ROW(136, "WideGamutRGB"), PROFILE_ROW(137, "SMPTE_240M"),
    PROFILE_ROW(138, "EFIRGB"),       PROFILE_ROW(139, "sRGB_Standard"), PROFILE_ROW(140, "ProPhotoRGB"),
    PROFILE_ROW(141, "BlueAdjust"),   {-1, "", "", ""},
};

const ColorKeywordRow kColorMatchKeywordMap[] = {
    PROFILE_ROW(0, "Vivid"), PROFILE_ROW(1, "Photographic"), PROFILE_ROW(2, "Proof"), PROFILE_ROW(3, "Match"),
    {-1, "", "", ""},
};

const ColorKeywordRow kGrayKeywordMap[] = {
    PROFILE_ROW(0, "4Color"), PROFILE_ROW(1, "BandG"), PROFILE_ROW(2, "BlackOnly"), {-1, "", "", ""},
};

// Values 3 and 4 exist only in the graphics column.
const ColorKeywordRow kScreenKeywordMap[] = {
    PROFILE_ROW(0, "UltraDetail"), PROFILE_ROW(1, "Detail"), PROFILE_ROW(2, "Smooth"),
    {3, "", "", "Graph_HalftoneText"}, {4, "", "", "Graph_HalftoneImage"}, {-1, "", "", ""},
};

#undef PROFILE_ROW

const ColorSettingRow kColorSettingMap[10] = {
    {0, "Color_Auto"}, {1, "Color_Doc"}, {2, "Color_Photo"}, {3, "Color_Presen"}, {4, "Color_DTP"},
    {5, "Color_Web"},  {6, "Color_CAD"}, {7, "Color_ICM"},   {8, "Color_Custom"}, {9, "Color_Disable"},
};

const KeywordValue kBindingEdgePortraitList[] = {
    {"LongEdgeLeft", 0}, {"LongEdgeRight", 1}, {"ShortEdgeTop", 6}, {"ShortEdgeBottom", 7}, {nullptr, 0}};
const KeywordValue kBindingEdgeLandscapeList[] = {
    {"LongEdgeTop", 2}, {"LongEdgeBottom", 3}, {"ShortEdgeLeft", 4}, {"ShortEdgeRight", 5}, {nullptr, 0}};
const KeywordValue kPureBlackList[] = {{"OT_Auto", 0}, {"OT_PureBlack_OFF", 1}, {"OT_PureBlack_ON", 2}, {nullptr, 0}};
const KeywordValue kOverlaySwitchList[] = {
    {"Ovl_Nosetting", 0}, {"Ovl_Host_Create", 1}, {"Ovl_Host_Print", 2}, {"Ovl_Device_Print", 3}, {nullptr, 0}};
const KeywordValue kPrintWithBlackList[] = {
    {"PrnBk_TextAndGraphics", 0}, {"PrnBk_All", 1}, {"PrnBk_Text", 2}, {nullptr, 0}};
const KeywordValue kBlackOverPrintList[] = {
    {"BlackOverPrintText", 0}, {"BlackOverPrintTextAndGraphics", 1}, {nullptr, 0}};
const KeywordValue kSimulationProfileList[] = {
    {"Simu_None", 0}, {"Simu_SWOP", 1},       {"Simu_Euroscale", 2},   {"Simu_CommercialPress", 3},
    {"Simu_TOYO", 4}, {"Simu_DIC", 5},        {"Simu_JapanColor", 6},  {nullptr, 0}};
const KeywordValue kEdgeTypeList[] = {{"EdgeB", 0}, {"EdgeC", 1}, {"EdgeD", 2}, {nullptr, 0}};
const KeywordValue kTextDestinationList[] = {{"Text_DestAuto", 0}, {nullptr, 0}};
const KeywordValue kImageDestinationList[] = {{"Img_DestAuto", 0}, {nullptr, 0}};
const KeywordValue kGraphicsDestinationList[] = {{"Graph_DestAuto", 0}, {nullptr, 0}};

const StampKeywordRow kCopyProtectStringRows[] = {
    {"CPE_InvalidCopy", 1, false},     {"CPE_COPY", 2, false},            {"CPE_Invalid", 3, false},
    {"CPE_InternalUse", 4, false},     {"CPE_Confidential", 5, false},    {"CPE_DRAFT", 6, false},
    {"CPE_TopSecret", 7, false},       {"CPE_IllegalCopy", 8, false},     {"CPE_MachineSetting1", 1, true},
    {"CPE_MachineSetting2", 2, true},  {"CPE_MachineSetting3", 3, true},  {"CPE_MachineSetting4", 4, true},
    {"CPE_MachineSetting5", 5, true},  {"CPE_MachineSetting6", 6, true},  {"CPE_MachineSetting7", 7, true},
    {"CPE_MachineSetting8", 8, true},  {nullptr, 0, false}};
const StampKeywordRow kCopyProtectDriverStringRows[] = {
    {"CPDE_String1", 1, false}, {"CPDE_String2", 2, false}, {"CPDE_String3", 3, false},
    {"CPDE_String4", 4, false}, {"CPDE_String5", 5, false}, {"CPDE_String6", 6, false},
    {"CPDE_String7", 7, false}, {"CPDE_String8", 8, false}, {"CPDE_Custom", 100, false},
    {nullptr, 0, false}};
const StampKeywordRow kCopySecurityStringRows[] = {
    {"CSE_InvalidCopy", 1, false},       {"CSE_COPY", 2, false},              {"CSE_Invalid", 3, false},
    {"CSE_InternalUse", 4, false},       {"CSE_Confidential", 5, false},      {"CSE_DRAFT", 6, false},
    {"CSE_TopSecret", 7, false},         {"CSE_IllegalCopy", 8, false},       {"CSE_MachineSetting1", 101, true},
    {"CSE_MachineSetting2", 102, true},  {"CSE_MachineSetting3", 103, true},  {"CSE_MachineSetting4", 104, true},
    {"CSE_MachineSetting5", 105, true},  {"CSE_MachineSetting6", 106, true},  {"CSE_MachineSetting7", 107, true},
    {"CSE_MachineSetting8", 108, true},  {nullptr, 0, false}};

std::optional<int32_t> FindKeywordValue(const KeywordValue* list, const char* keyword) {
  if (!list || !keyword) return std::nullopt;
  // The simulation list is compared over at most 127 characters; the others are whole-word.
  const bool limited = (list == kSimulationProfileList);
  for (; list->keyword; ++list)
    if (limited ? EqualsUpTo(list->keyword, keyword, 127) : VdfNameEquals(list->keyword, keyword))
      return list->value;
  return std::nullopt;
}

const char* ColorKeywordOf(const ColorKeywordRow& row, ColorObject object) {
  switch (object) {
    case ColorObject::kText: return row.text;
    case ColorObject::kImage: return row.image;
    case ColorObject::kGraphics: return row.graphics;
  }
  return row.text;
}

std::optional<int32_t> FindColorKeywordValue(const ColorKeywordRow* map, ColorObject object, const char* keyword) {
  if (!map || !keyword || keyword[0] == '\0') return std::nullopt;
  for (; map->value != -1; ++map) {
    const char* k = ColorKeywordOf(*map, object);
    if (k[0] != '\0' && VdfNameEquals(k, keyword)) return map->value;
  }
  return std::nullopt;
}

std::optional<int32_t> FindColorSettingValue(const char* keyword) {
  if (!keyword) return std::nullopt;
  for (const ColorSettingRow& row : kColorSettingMap)
    if (VdfNameEquals(row.keyword, keyword)) return row.value;
  return std::nullopt;
}

const StampKeywordRow* FindStampRow(const StampKeywordRow* rows, const char* keyword) {
  if (!rows || !keyword) return nullptr;
  for (; rows->keyword; ++rows)
    if (VdfNameEquals(rows->keyword, keyword)) return rows;
  return nullptr;
}

const OptionItem* FrontCoverOptionList() { return g_frontCoverList; }
const OptionItem* BackCoverOptionList() { return g_backCoverList; }

void SelectCoverOptionLists(bool frontByDriver, bool backByDriver) {
  g_frontCoverList = frontByDriver ? g_frontCoverDriver : g_frontCoverDevice;
  g_backCoverList = backByDriver ? g_backCoverDriver : g_backCoverDevice;
}
