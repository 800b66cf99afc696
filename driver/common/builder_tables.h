// Built-in keyword tables that the default builder looks section defaults up in: the 80-byte
// Watermark record, the colour keyword maps, the colour-setting map, the fixed keyword lists, the
// copy-protect string tables, the binding-edge lists and the cover option lists. The display-text
// builders of the option lists use the same tables.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "option_rows.h"
#include "vdf_file.h"

#pragma pack(push, 1)

// 80-byte record of section Watermark: the option head, then offsets of three UTF-16 texts and the
// watermark's values.
struct VdfWatermarkRecord {
  VdfOptionHead head;  // keyword offset at 0
  uint8_t reserved1[4];
  uint32_t dwTitle;  // UTF-16 title (20)
  uint8_t reserved2[8];
  uint32_t dwString;  // UTF-16 text printed (32)
  uint8_t reserved3[8];
  uint32_t dwFontName;  // UTF-16 face name (44)
  uint16_t nStyle;      // 48
  uint8_t reserved4[2];
  uint16_t wSize;  // 52
  uint8_t reserved5[2];
  uint32_t crColor;  // 56
  uint16_t nAngle;   // 60
  uint8_t reserved6[2];
  int32_t ptWmkPosX;  // 64
  int32_t ptWmkPosY;  // 68
  uint16_t wFrame;    // 72
  uint8_t reserved7[2];
  uint8_t bBkGrnd;      // 76
  uint8_t bFstPg;       // 77
  uint8_t bMultiStamp;  // 78
  uint8_t reserved8;
};

#pragma pack(pop)

static_assert(sizeof(VdfWatermarkRecord) == 80);
static_assert(offsetof(VdfWatermarkRecord, dwTitle) == 20);
static_assert(offsetof(VdfWatermarkRecord, dwString) == 32);
static_assert(offsetof(VdfWatermarkRecord, dwFontName) == 44);
static_assert(offsetof(VdfWatermarkRecord, nStyle) == 48);
static_assert(offsetof(VdfWatermarkRecord, wSize) == 52);
static_assert(offsetof(VdfWatermarkRecord, crColor) == 56);
static_assert(offsetof(VdfWatermarkRecord, nAngle) == 60);
static_assert(offsetof(VdfWatermarkRecord, ptWmkPosX) == 64);
static_assert(offsetof(VdfWatermarkRecord, wFrame) == 72);
static_assert(offsetof(VdfWatermarkRecord, bBkGrnd) == 76);
static_assert(offsetof(VdfWatermarkRecord, bMultiStamp) == 78);

// Colour of the built-in watermarks and of the template watermark on a device without colour.
inline constexpr uint32_t kGrayWatermarkColor = 0x808080;
// Keyword of the Watermark record that stands for "no watermark".
inline constexpr char kWatermarkNoneKeyword[] = "WM_None";

// A row of a keyword table: keyword and value.
struct KeywordValue {
  const char* keyword;
  int32_t value;
};

// A row of a colour keyword map: the value and its keyword in the text, image and graphics lists.
// A map ends with value -1.
struct ColorKeywordRow {
  int32_t value;
  char text[32];
  char image[32];
  char graphics[32];
};
static_assert(sizeof(ColorKeywordRow) == 100);

// Object kind of a colour list: which column of a colour keyword map it uses.
enum class ColorObject { kText, kImage, kGraphics };

extern const ColorKeywordRow kProfileKeywordMap[];
extern const ColorKeywordRow kColorMatchKeywordMap[];
extern const ColorKeywordRow kGrayKeywordMap[];
extern const ColorKeywordRow kScreenKeywordMap[];

// A row of the colour-setting map.
struct ColorSettingRow {
  int32_t value;
  char keyword[32];
};
static_assert(sizeof(ColorSettingRow) == 36);
extern const ColorSettingRow kColorSettingMap[10];

// Fixed keyword lists; each ends with a null keyword.
extern const KeywordValue kBindingEdgePortraitList[];   // BindingEdge_PRN_Portrait
extern const KeywordValue kBindingEdgeLandscapeList[];  // BindingEdge_PRN_Landscape
extern const KeywordValue kPureBlackList[];             // ColAdj_PureBlack
extern const KeywordValue kOverlaySwitchList[];         // Overlay_Switch
extern const KeywordValue kPrintWithBlackList[];        // PrintWithBlack_op
extern const KeywordValue kBlackOverPrintList[];        // BlackOverPrint_op
extern const KeywordValue kSimulationProfileList[];     // SimulationProf (compared over at most 127 characters)
extern const KeywordValue kEdgeTypeList[];              // EdgeType_op
extern const KeywordValue kTextDestinationList[];       // Text_Destination
extern const KeywordValue kImageDestinationList[];      // Img_Destination
extern const KeywordValue kGraphicsDestinationList[];   // Graph_Destination

// A row of the copy-protect string tables: keyword, value, and whether it stands for a stamp
// registered on the device (the record-stamp rows).
struct StampKeywordRow {
  const char* keyword;
  int32_t value;
  bool deviceSlot;
};
extern const StampKeywordRow kCopyProtectStringRows[];        // CPE_String, CPE_StringTYPE3_op
extern const StampKeywordRow kCopyProtectDriverStringRows[];  // CPDE_String
extern const StampKeywordRow kCopySecurityStringRows[];       // CSE_String

// Lookups by keyword (ASCII, case-insensitive, whole word); nullopt when the keyword is not listed.
std::optional<int32_t> FindKeywordValue(const KeywordValue* list, const char* keyword);
std::optional<int32_t> FindColorKeywordValue(const ColorKeywordRow* map, ColorObject object, const char* keyword);
std::optional<int32_t> FindColorSettingValue(const char* keyword);
const StampKeywordRow* FindStampRow(const StampKeywordRow* rows, const char* keyword);
// Keyword of a colour map row in the column of the object kind.
const char* ColorKeywordOf(const ColorKeywordRow& row, ColorObject object);

// The option lists that serve features FrontCover_op and BackCover_op: the driver's own cover lists
// when covers are printed by the driver, the device's (PJL) cover lists otherwise.
const OptionItem* FrontCoverOptionList();
const OptionItem* BackCoverOptionList();
// Chooses the two lists by the front-cover and back-cover switches.
void SelectCoverOptionLists(bool frontByDriver, bool backByDriver);
