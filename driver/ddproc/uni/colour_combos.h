// The combo boxes, check boxes and Same-as radios of the Color Setting dialogs: which list each combo
// shows, how it is filled from the colour tables and the sheet's printer-resident profile lists, how it
// selects the value held in the sheet's OEMDEV, how the selection is stored back, and how the owner-drawn
// items are painted. Every control is addressed by id; a control the shown template lacks is absent and
// every routine here then does nothing (a store reads it as 0 where a rule says so).
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "colour_tables.h"
#include "oemdev.h"

namespace colour_ids {
inline constexpr int kCommonSource = 1634;
inline constexpr int kImageSource = 1504, kImageIntent = 1354, kImageGrey = 1335, kImageDest = 1599,
                     kImageHalftone = 1332, kImageEdge = 2509;
inline constexpr int kTextSource = 1509, kTextIntent = 1353, kTextGrey = 1334, kTextDest = 1592, kTextHalftone = 1330,
                     kTextEdge = 2510;
inline constexpr int kGraphSource = 1513, kGraphIntent = 1516, kGraphGrey = 1519, kGraphDest = 1584,
                     kGraphHalftone = 1522, kGraphEdge = 2511;
inline constexpr int kSameAsImage = 1477, kSameAsText = 1475;
inline constexpr int kSimulation = 1524, kMatchPaper = 1526, kCmykGrey = 1627, kDestination = 1525;
inline constexpr int kManageProfiles = 1528, kManageProfilesMark = 1529, kDownloadManager = 1393;
inline constexpr int kDefault = 1032, kHelp = 9;
}  // namespace colour_ids

// Item data of the entries that stand for printer-resident profiles.
inline constexpr int kResidentRgbBase = 256;
inline constexpr int kResidentProfileBase = 128;  // simulation and destination
// Entries a resident list holds at most (the sheet's block of 12).
inline constexpr uint32_t kResidentProfileRoom = 12;

enum class ColourControlKind {
  OptionList,          // intent, grey treatment, halftone: no match leaves no selection
  OptionListFallback,  // CMYK grey and the common RGB source: no match selects and stores the first entry
  RgbSource,           // 1504, 1509, 1513
  Simulation,          // 1524
  Destination,         // 1525, 1599, 1592, 1584
  CheckBox,            // 1526, 2509, 2510, 2511
  SameAs,              // 1477, 1475
};

// One control of the vocabulary: its kind, the list it shows, and the OEMDEV fields it writes (the id or
// mode field of idWidth bytes and, for profile combos, the ColorProfileEntry beside it).
struct ColourControl {
  int id;
  ColourControlKind kind;
  ColourTable table;  // the full form for the RGB sources
  size_t field;
  int idWidth;   // 1 (uint8) or 2 (int16); 0 for the Same-as radios
  size_t entry;  // offset of the ColorProfileEntry, or kNoEntry
};
inline constexpr size_t kNoEntry = static_cast<size_t>(-1);

// The control of the vocabulary with that id, or null.
const ColourControl* FindColourControl(int id);

// What a routine needs: the dialog, its page record (context) and the sheet's OEMDEV (may be null), and
// whether the procedure is that of a hosted template (resident RGB sources, stored entries).
struct ColourDialogScope {
  HWND dialog;
  LPCPROPSHEETPAGEW page;
  OEMDEV* dev;
  bool hosted;
};

// The display text of a list row: its text from the description, else its keyword without the object
// prefix (Img_, Text_, Graph_). Written within outUnits, terminated.
void ColourRowText(const OptionItem* row, WCHAR* out, size_t outUnits);
// The rows a combo shows: the RGB sources in the context's form, every other list as it stands.
const OptionItem* ColourComboRows(const ColourControl& control, LPCPROPSHEETPAGEW page);

// ---- Filling ----
// Empties the combo and adds its list's rows (and, by kind, the resident profiles). Absent: nothing.
void FillColourCombo(const ColourDialogScope& scope, const ColourControl& control);
// Appends one entry per printer-resident RGB source profile (item data 256 + index); a profile whose
// display text cannot be built is left out.
void AppendResidentRgbProfiles(HWND combo, LPCPROPSHEETPAGEW page);

// ---- Selecting the OEMDEV value (a fallback may be stored) ----
void SelectColourControl(const ColourDialogScope& scope, const ColourControl& control);
void SelectRgbSource(const ColourDialogScope& scope, const ColourControl& control);
void SelectSimulationProfile(const ColourDialogScope& scope, const ColourControl& control);
void SelectDestinationProfile(const ColourDialogScope& scope, const ColourControl& control);

// ---- Storing the control's state into the OEMDEV ----
// A combo without a selection leaves its fields as they are (a destination combo then stores automatic).
void StoreColourControl(const ColourDialogScope& scope, const ColourControl& control);
void StoreRgbSource(const ColourDialogScope& scope, const ColourControl& control);
void StoreSimulationProfile(const ColourDialogScope& scope, const ColourControl& control);
void StoreDestinationProfile(const ColourDialogScope& scope, const ColourControl& control);
// How a template's Same-as store differs from the hosted rule.
enum class SameAsRule {
  Hosted,        // the graphics fields and GraphRGBSc
  IdsOnly,       // stand-alone: the graphics source id without its entry
  CommonSource,  // 125 and 2508: the graphics source id and entry stay
};
// nColorGraphics from the radios; the graphics fields from the image (1477) or the text (1475) controls.
void StoreGraphicsSameAs(const ColourDialogScope& scope, SameAsRule rule);

// The fields a control writes, as byte ranges of the OEMDEV (for remembering and putting back). Returns
// how many were written (at most 6).
int ColourControlFields(const ColourControl& control, size_t offsets[6], size_t sizes[6]);

// ---- Owner-drawn items (WM_DRAWITEM of the owner-drawn combos) ----
// The item by its item data, the background and the focus rectangle as the owner-draw helpers draw them.
void DrawOptionListItem(const DRAWITEMSTRUCT* item, const OptionItem* rows);
void DrawRgbSourceItem(const DRAWITEMSTRUCT* item, const OptionItem* rows, LPCPROPSHEETPAGEW page);
void DrawSimulationItem(const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW page);
void DrawDestinationItem(const DRAWITEMSTRUCT* item, const OptionItem* rows, LPCPROPSHEETPAGEW page);
// The painter of the control's kind; false when the control is no combo of the vocabulary.
bool DrawColourComboItem(const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW page);
