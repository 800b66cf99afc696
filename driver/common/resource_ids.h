// Ids of the resources the code libraries load from the two resource libraries: dialog templates and
// icons of TRAXQELS, strings and bitmaps of TRAXQELR. Each resource library is loaded from the folder of
// the library that uses it.
#pragma once

#include <platform/win32.h>

// ---- TRAXQELS: property pages of the UI plug-in ----
inline constexpr WORD IDD_PAGE_MYTAB = 800;
inline constexpr WORD IDD_PAGE_BASICS = 100;
inline constexpr WORD IDD_PAGE_LAYOUT = 101;
inline constexpr WORD IDD_PAGE_COVER = 112;
inline constexpr WORD IDD_PAGE_OVERLAY = 190;
inline constexpr WORD IDD_PAGE_QUALITY = 105;
inline constexpr WORD IDD_PAGE_OTHER = 187;
inline constexpr WORD IDD_PAGE_CONFIGURE = 102;
inline constexpr WORD IDD_PAGE_SETTINGS = 107;
inline constexpr WORD IDI_PAGE_MYTAB = 920;  // the My Tab page icon

// ---- TRAXQELS: modal sub-dialogs ----
inline constexpr WORD IDD_DLG_PAGE_RECORD = 170;  // creation parameter begins with the page parameter
inline constexpr WORD IDD_DLG_199 = 199;
inline constexpr WORD IDD_DLG_2171 = 2171;
inline constexpr WORD IDD_DLG_2178 = 2178;
inline constexpr WORD IDD_DLG_3229 = 3229;  // creation parameter without a sheet
// The Color Setting dialogs, chosen by the colour-setting kind.
inline constexpr WORD kColorSettingTemplates[] = {122,  123,  124,  125,  128,  2505, 2506,
                                                  2507, 2508, 2529, 2530, 2589, 2590};

// ---- TRAXQELR: strings (read with LoadStringW, at most 260 characters) ----
inline constexpr UINT IDS_PASSTHROUGH_ITEM = 9058;  // "PostScript Pass through"
inline constexpr UINT IDS_ENABLE = 9059;
inline constexpr UINT IDS_DISABLE = 9060;
inline constexpr UINT IDS_HOST_DUPLEX_UNIT = 9008;  // name prefix of the host's duplex-unit item
// Names of the host driver's installable-option items.
inline constexpr UINT IDS_HOST_INSTALLED_MEMORY = 9002;
inline constexpr UINT IDS_HOST_OPTIONAL_DUPLEXER = 9004;
inline constexpr UINT IDS_HOST_MANUAL_FEEDER = 9005;
inline constexpr UINT IDS_HOST_HARD_DISK = 9006;
inline constexpr UINT IDS_HOST_MEMORY_CARD1 = 9062;
inline constexpr UINT IDS_HOST_PAPER_CASSETTE1 = 9950;
inline constexpr UINT IDS_HOST_PAPER_CASSETTE2 = 9951;
inline constexpr UINT IDS_HOST_PAPER_CASSETTE3 = 9952;
inline constexpr UINT IDS_HOST_PAPER_CASSETTE4 = 9953;
inline constexpr UINT IDS_HOST_PAPER_CASSETTE5 = 9955;

// ---- TRAXQELR: bitmaps, each an image with its mask ----
struct ImageMaskIds {
  WORD image;
  WORD mask;
};
inline constexpr ImageMaskIds kNoteMarkBitmaps[] = {{198, 199}, {202, 203}, {403, 404}, {405, 406}};
inline constexpr ImageMaskIds kStopIconBitmap = {410, 411};  // the message area's stop icon
// Three 15 x 15 images stacked from top to bottom, each a third of the bitmap's height.
inline constexpr ImageMaskIds kSmallStateBitmaps = {10034, 10035};
