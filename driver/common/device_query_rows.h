// The rows a caller hands the device-dependent library to fill with what a device answers: one per installed
// option and one per input tray. The caller owns them; the library writes only the answer fields.
#pragma once

#include <cstdint>

struct OptionRequestRow {
  char szOption[32];  // in, e.g. "OpHDD"
  char szValue[32];   // out; empty = unknown
};
static_assert(sizeof(OptionRequestRow) == 64);

struct InputTrayStatusRow {
  char szTray[32];  // in, e.g. "InTray2"
  char szPaperSize[32];
  char szOrientation[32];
  char szMediaType[32];
  char szWeight[32];
  char szColor[32];
  char szPrePunched[32];
  int32_t bValid;
};
static_assert(sizeof(InputTrayStatusRow) == 228);

// The supplies: the library's static item table (ended by a row of kind kMrkEnd) and the rows a caller hands
// it, one per item by name, for the device's answers.
enum MrkSupKind : int32_t { kMrkNoValue = 0, kMrkPercent = 1, kMrkState = 2, kMrkHidden = 3, kMrkEnd = 999 };

struct MrkSupItem {
  char szName[32];
  int32_t nKind;
  int32_t bIndent;    // the consumables display indents the label by four blanks
  int32_t bInverted;  // a level of 0 means full (waste containers)
  char szSuffix[32];
  int32_t crBar;  // COLORREF of percentage rows
};

struct MrkSupRow {
  char szName[32];  // in, "Consumable1" ... "Consumable12"
  int32_t nKind;    // out
  int32_t nValue;   // out: percentage 0-100 or state 0-5
  int32_t crBar;    // out, percentage rows only
};
static_assert(sizeof(MrkSupRow) == 44);

// The lists the device-dependent library allocates for the overlay form and colour profile queries (one
// local-memory block each, freed by its paired export) and that the user-interface library reads.
struct OverlayInfoRow {
  char szDisplayName[128];
  char szFormName[128];
  char szLocation[32];
};
static_assert(sizeof(OverlayInfoRow) == 288);

struct OverlayInfo {
  uint32_t nCount;
  OverlayInfoRow* pRows;
};

struct ProfileInfoRow {
  char szProfileName[128];
  char szDownloadName[128];
  char szLocation[32];
  int32_t nColorSpace;  // 6 "Prof_RGB", 10 "Prof_CMYK"
};
static_assert(sizeof(ProfileInfoRow) == 292);

struct ProfileInfoList {
  uint32_t nCount;
  ProfileInfoRow* pRows;
};

struct ProfileInfo {
  ProfileInfoList lists[3];
};
