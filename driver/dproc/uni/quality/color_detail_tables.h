// The option tables of the colour detail panes and their host: the object list, the matching types,
// screen, smoothing, the figure object's two choices, the CMYK gray simulation (144-byte rows) and the
// three profile tables (241-byte ProfileOptionItem rows). Their display names are filled by the library's
// start-up loader, section by section (FindColorAdjustOptionList is its look-up).
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "option_rows.h"

#pragma pack(push, 1)
// A profile choice: the option row, the keywords of the same choice for the text, image and graphics
// objects, and the download-slot flag. Rows with the flag set stand for resident profiles and are never
// listed.
struct ProfileOptionItem {
  int32_t nSize;  // 241
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[48];
  uint8_t pad[2];
  char szTextKeyword[32];
  char szImageKeyword[32];
  char szGraphicsKeyword[32];
  uint8_t bDownloadSlot;
};
#pragma pack(pop)
static_assert(sizeof(ProfileOptionItem) == 241);
static_assert(offsetof(ProfileOptionItem, nValue) == 36);
static_assert(offsetof(ProfileOptionItem, nDisabledMark) == 40);
static_assert(offsetof(ProfileOptionItem, nIconId) == 44);
static_assert(offsetof(ProfileOptionItem, szDisplayName) == 46);
static_assert(offsetof(ProfileOptionItem, szTextKeyword) == 144);
static_assert(offsetof(ProfileOptionItem, szImageKeyword) == 176);
static_assert(offsetof(ProfileOptionItem, szGraphicsKeyword) == 208);
static_assert(offsetof(ProfileOptionItem, bDownloadSlot) == 240);

// The tables, each ended by a row with an empty keyword.
OptionItem* ColorAdjustObjectRows();          // "ColAdj_EachObject": text 0, photo 1, figure 2
OptionItem* ColorMatchTypeRows();             // "ColAdj_ColorMatchType"
OptionItem* ColorScreenRows();                // "ColAdj_Screen"
OptionItem* ColorSmoothingRows();             // "ColAdj_Smoothing"
OptionItem* EachMatchBalanceRows();           // "ColAdj_MatchBalance"
OptionItem* EachScreenSmoothRows();           // "ColAdj_ScreenSmooth"
OptionItem* SimulationCmykGrayRows();         // "ColAdj_Simu_CMYKGray"
ProfileOptionItem* RgbSourceProfileRows();    // "ColAdj_RGBProf"
ProfileOptionItem* DestinationProfileRows();  // "ColAdj_DestinationProf"
ProfileOptionItem* SimulationProfileRows();   // "ColAdj_SimulationProf"

// The table of a section (ASCII, without regard to case), null for a section these tables do not hold.
void* FindColorAdjustOptionList(const char* section);
// Empties every display name (before the description is read again).
void ResetColorAdjustTableNames();
