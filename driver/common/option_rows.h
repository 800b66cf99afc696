// Rows of the option lists of the device description.
//
// Every list is an array of rows of one kind, with one zeroed row more than the section's record
// count: an empty keyword ends the list. Rows are packed with their sizes and offsets fixed, since
// other libraries of the package walk them by their nSize.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

constexpr int16_t kOptionIconId = 32515;

#pragma pack(push, 1)

// The head every row begins with.
struct OptionItemHead {
  int32_t nSize;          // the row's size in bytes (its kind)
  char szKeyword[32];     // empty in the end row
  int32_t nValue;         // the option's numeric id
  int32_t nDisabledMark;  // non-zero while a prohibition rule forbids the option
  int16_t nIconId;        // 32515, 0 in Combination and Folding rows
};
static_assert(sizeof(OptionItemHead) == 46);

// Kind A: 144 bytes.
struct OptionItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[48];
  uint8_t pad[2];
};
static_assert(sizeof(OptionItem) == 144);
static_assert(offsetof(OptionItem, nValue) == 36);
static_assert(offsetof(OptionItem, nIconId) == 44);
static_assert(offsetof(OptionItem, szDisplayName) == 46);
using OptionItemA = OptionItem;

// A 145-byte row: a kind-A row and whether the device has registered the setting it names (the header/footer
// choices and the authentication servers); a registered row shows the device's name with a "*" before it.
struct MarkedOptionItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[48];
  uint8_t pad[2];
  uint8_t bRegistered;
};
static_assert(sizeof(MarkedOptionItem) == 145);
static_assert(offsetof(MarkedOptionItem, bRegistered) == 144);

// Kind B: 240 bytes.
struct OptionItemB {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[32];
  char szText[128];
  uint8_t pad[2];
};
static_assert(sizeof(OptionItemB) == 240);
static_assert(offsetof(OptionItemB, szText) == 110);

// Kind C: 256 bytes (B's fields and a reserved tail).
struct OptionItemC {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[32];
  char szText[128];
  uint8_t reserved[18];
};
static_assert(sizeof(OptionItemC) == 256);
static_assert(offsetof(OptionItemC, szText) == 110);

// Kind D: 272 bytes.
struct OptionItemD {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[48];
  char szText[128];
  uint8_t pad[2];
};
static_assert(sizeof(OptionItemD) == 272);
static_assert(offsetof(OptionItemD, szText) == 142);

// Kind E: 288 bytes; nPosition holds staple and punch positions filled later.
struct OptionItemE {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[32];
  char szText[128];
  uint8_t pad[2];
  int32_t nPosition[12];
};
static_assert(sizeof(OptionItemE) == 288);
static_assert(offsetof(OptionItemE, nPosition) == 240);

// Kind F: 1648 bytes.
struct OptionItemF {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[32];
  uint8_t reserved[1408];
  char szText[128];
  uint8_t pad[2];
};
static_assert(sizeof(OptionItemF) == 1648);
static_assert(offsetof(OptionItemF, szText) == 1518);

// One entry of a paper's printable-area table.
struct PaperAreaEntry {
  uint8_t a[8];
  uint8_t b[8];
  int32_t n;
};
static_assert(sizeof(PaperAreaEntry) == 20);

// Row of PaperSizeList (1268 bytes); sizes in 0.1 mm.
struct PaperSizeItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;  // paper id
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szName1[48];
  WCHAR szName2[48];
  WCHAR szName3[48];  // second display name
  WCHAR szName4[48];
  uint8_t pad[2];
  int32_t nWidth;
  int32_t nLength;
  int32_t nMarginLeft;
  int32_t nMarginTop;
  int32_t nMarginRight;
  int32_t nMarginBottom;
  PaperAreaEntry AreaTable[6];
  int32_t AreaValues[4];
  int32_t bMarginValid;
  int32_t bAreaTableValid;
  int32_t bAreaValuesValid;
  int32_t nAutoBinding;
  int32_t bPrintPositionPaper;
  int32_t bHalfSizeComplete;
  char szDoubleOf[32];
  int32_t nHalfValue;
  int32_t nHalfWidth;
  int32_t nHalfLength;
  char szHalfText[128];
  int32_t nCountry[47];  // countries whose default paper this is; the first 0 ends the list
  uint8_t reserved[292];
};
static_assert(sizeof(PaperSizeItem) == 1268);
static_assert(offsetof(PaperSizeItem, szName1) == 46);
static_assert(offsetof(PaperSizeItem, nWidth) == 432);
static_assert(offsetof(PaperSizeItem, AreaTable) == 456);
static_assert(offsetof(PaperSizeItem, bMarginValid) == 592);
static_assert(offsetof(PaperSizeItem, szDoubleOf) == 616);
static_assert(offsetof(PaperSizeItem, szHalfText) == 660);
static_assert(offsetof(PaperSizeItem, nCountry) == 788);

// Row of OutPaperSizeList (440 bytes).
struct OutPaperSizeItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;  // 356/357 same size as the input paper, 358 double size
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szName1[48];
  WCHAR szName2[48];
  WCHAR szName3[48];
  WCHAR szName4[48];
  uint8_t reserved[10];
};
static_assert(sizeof(OutPaperSizeItem) == 440);

// Row of ResolutionList (120 bytes); nValue is the row's position.
struct ResolutionItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[32];
  int16_t xDpi;
  int16_t yDpi;
  int16_t nResolutionCode;
  int16_t nBitsPerPixel;  // 1 or 24
  uint8_t pad[2];
};
static_assert(sizeof(ResolutionItem) == 120);
static_assert(offsetof(ResolutionItem, xDpi) == 110);

// Row of TabPaperSizeList (156 bytes).
struct TabPaperItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[48];
  uint8_t pad[2];
  int32_t nTabData[3];
};
static_assert(sizeof(TabPaperItem) == 156);
static_assert(offsetof(TabPaperItem, nTabData) == 144);

// Row of CollateList (180 bytes), without a display name.
struct CollateItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  uint8_t pad[2];
  int32_t nCollateFlag;
  char szCommand1[64];
  char szCommand2[64];
};
static_assert(sizeof(CollateItem) == 180);
static_assert(offsetof(CollateItem, nCollateFlag) == 48);

// Row of MediaTypeTrayList (112 bytes): an InTray row's head and a display name.
struct MediaTypeTrayItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[32];
  uint8_t pad[2];
};
static_assert(sizeof(MediaTypeTrayItem) == 112);

#pragma pack(pop)

// Row sizes of the kinds.
constexpr int32_t kOptionItemSizeA = 144, kOptionItemSizeB = 240, kOptionItemSizeC = 256, kOptionItemSizeD = 272,
                  kOptionItemSizeE = 288, kOptionItemSizeF = 1648;
constexpr int32_t kPaperSizeItemSize = 1268, kOutPaperSizeItemSize = 440, kResolutionItemSize = 120,
                  kTabPaperItemSize = 156, kCollateItemSize = 180, kMediaTypeTrayItemSize = 112;

// Number of rows before the end row (0 for a null list).
template <typename Row>
int OptionListCount(const Row* list) {
  int n = 0;
  if (list)
    while (list[n].szKeyword[0] != '\0') ++n;
  return n;
}

static_assert(sizeof(OptionItem) == kOptionItemSizeA && sizeof(OptionItemB) == kOptionItemSizeB &&
              sizeof(OptionItemC) == kOptionItemSizeC && sizeof(OptionItemD) == kOptionItemSizeD &&
              sizeof(OptionItemE) == kOptionItemSizeE && sizeof(OptionItemF) == kOptionItemSizeF);
static_assert(sizeof(PaperSizeItem) == kPaperSizeItemSize && sizeof(OutPaperSizeItem) == kOutPaperSizeItemSize &&
              sizeof(ResolutionItem) == kResolutionItemSize && sizeof(TabPaperItem) == kTabPaperItemSize &&
              sizeof(CollateItem) == kCollateItemSize && sizeof(MediaTypeTrayItem) == kMediaTypeTrayItemSize);
