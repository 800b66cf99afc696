// Option lists and labels built from the description file.
//
// For some lists the description file decides which options exist, in which order and with which value;
// for some dialogs it gives labels that are not control texts (column headers, captions of sub-windows,
// the label of the empty entry of a list). Each builder reads one section, or the text-only rows of one
// dialog table, and writes one process-wide table that a page shows. All of them run once, at start-up;
// every list keeps its built-in rows when its section is missing, except where noted.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "builder_tables.h"
#include "device_description.h"
#include "disp_strings.h"
#include "oemdev.h"
#include "option_rows.h"
#include "vdf_file.h"
#include "wmk_info.h"

#pragma pack(push, 1)
// A 146-byte option row of the copy-protect string and pattern tables: an option row, then whether the row
// stands for a stamp slot of the device and whether the device reports a stamp there (its name is then the
// device's).
struct OptionItem146 {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nDisabledMark;
  int16_t nIconId;
  WCHAR szDisplayName[48];
  uint8_t pad[2];
  uint8_t bDeviceSlot;
  uint8_t bRegistered;
};
#pragma pack(pop)
static_assert(sizeof(OptionItem146) == 146);
static_assert(offsetof(OptionItem146, bDeviceSlot) == 144 && offsetof(OptionItem146, bRegistered) == 145);

// A caption row: a text and its key; a table ends at a row with an empty key.
struct CaptionRow {
  WCHAR szText[48];
  char szKey[32];
};

// A print type of the per-page list and the option list it offers.
struct PerPagePrintTypeRow {
  WCHAR szName[48];
  char szKey[32];
  int32_t nKind;         // 1 print type, 2 paper source, 3 staple, 0 others
  const void* pOptions;  // the description's option list for kinds 1-3
};

// The destination-profile list of one object kind.
enum DestinationObject { kDestText = 1, kDestImage = 2, kDestGraphics = 4 };

// The colour lists of one object kind (text, image, graphics).
struct ObjectColorLists {
  OptionItem profile[17];
  OptionItem profileShort[3];
  OptionItem colorMatch[5];
  OptionItem gray[4];
  OptionItem screen[6];  // 4 rows for text and image
  OptionItem destination[2];
};

inline constexpr int kBuiltinWatermarks = 20;
inline constexpr int kWatermarkFonts = 32;
inline constexpr int kCopyProtectListRows = 17;  // 16 rows and the end row

// A string list of the copy-protect dialogs: a 144-byte head row, then 146-byte rows.
#pragma pack(push, 1)
struct CopyProtectStringList {
  OptionItem head;
  OptionItem146 rows[kCopyProtectListRows];
};
#pragma pack(pop)

struct DescLists {
  // Fixed keyword lists.
  OptionItem bindingEdgePortrait[5];
  OptionItem bindingEdgeLandscape[5];
  OptionItem pureBlack[4];
  OptionItem overlaySwitch[5];
  OptionItem printWithBlack[4];
  OptionItem blackOverPrint[3];
  OptionItem simulationProf[8];
  // Lists valued by position.
  OptionItem rgbProf[3];
  OptionItem destinationProf[2];
  OptionItem simuCmykGray[4];
  // Colour setting and the colour lists of the three object kinds.
  OptionItem colorSetting[10];
  ObjectColorLists text, image, graphics;
  // N-up style table and the three order lists of the N-up style dialog.
  OptionItem nupStyle[9];
  OptionItem nupOrderLeftRight[3];
  OptionItem nupOrderTopBottom[3];
  OptionItem nupOrderCorner[5];
  // Watermarks.
  WmkInfo builtinWatermarks[kBuiltinWatermarks];
  int builtinWatermarkCount;
  WCHAR watermarkNoneName[48];
  WmkInfo templateWatermark;  // the watermark a new entry starts from
  WCHAR watermarkFonts[kWatermarkFonts][32];
  // Overlay list's empty entry.
  WCHAR overlayNoneName[48];
  // Copy-protect string lists and their second copies.
  CopyProtectStringList copyProtectStrings;
  CopyProtectStringList copySecurityStrings;
  OptionItem146 copyProtectStrings2[kCopyProtectListRows];
  OptionItem146 copySecurityStrings2[kCopyProtectListRows];
};

struct DescLabels {
  CaptionRow perPageColumns[10];
  PerPagePrintTypeRow perPagePrintTypes[9];
  CaptionRow perPageView[6];  // PPList_PrintTypeStart, PPList_PrintTypeEnd, PPView_PrintType, ...
  CaptionRow tabPaperView[2];
  WCHAR tabPositionNum[48];
  CaptionRow ovlFormColumns[4];
  CaptionRow profileKinds[4];
  CaptionRow profileColumns[4];
  WCHAR createOvlFormTitle[48];
  WCHAR importOvlFormTitle[48];
  CaptionRow overlayInfo[10];
  WCHAR printerFontNotUse[48];
  WCHAR versionLabel[48];
  WCHAR versionLines[3][91];  // the notice lines of the version page
};

// The process-wide lists and labels of this library.
DescLists& GetDescLists();
// The labels, with those a loader left to be taken at their first reader taken first (SetDescLabelsWaiting).
DescLabels& GetDescLabels();
// The labels as they stand, without taking the waiting ones: for the builders of the dialog text tables whose
// built-in rows take the labels, which taking the waiting labels reads.
DescLabels& DescLabelsAsTheyStand();
// A loader that leaves labels to be taken at their first reader names the function that takes them: every
// GetDescLabels calls it while it is named (it names none once it has taken them). Null names none.
void SetDescLabelsWaiting(void (*take)());
// Back to the built-in rows and texts; labels still waiting to be taken are dropped.
void ResetDescLists();

// Builds the list a section names: the fixed-keyword lists, the lists valued by position, ColorSetting
// and the twelve colour sections. 1 when the section exists; 0 when it is missing or not one of them.
int LoadDescList(VdfFile* file, const char* section);
// Both binding-edge lists; each is emptied first, so a missing section leaves it empty.
void LoadBindingEdgeNames(VdfFile* file);
int LoadPureBlackNames(VdfFile* file);
// The destination-profile list of an object kind (1 text, 2 image, 4 graphics); 1 when the section was read.
int LoadDestinationProfileNames(VdfFile* file, int objectKind);

// Staple and punch position data into the description's StapleList and HolePunchList rows (devices
// without four-edge binding only).
void ApplyStaplePunchPositions(DeviceDescription* desc);
// A row of the staple and punch position tables.
// The keyword is held in the row (no pointer for the loader to relocate).
struct StaplePunchPosition {
  char keyword[20];
  int32_t data[12];
};
extern const StaplePunchPosition kStaplePositions[6];
extern const StaplePunchPosition kPunchPositions[9];

// Names of section Nup into the N-up option table; names of NupStyle into the style table and the three
// order lists.
int LoadNupNames(VdfFile* file);
int LoadNupStyleNames(VdfFile* file);

// Labels from a dialog table that was read: the text-only rows of Dlg_PerPageSetting, Dlg_TabPaperSettings,
// Dlg_ManageOvlForm and Dlg_ManageProfile, and the single labels of Dlg_CreateOvlForm,
// Dlg_ImportOvlForm, Dlg_OverlayInfo, Dlg_FontSetting and Dlg_VersionInfo. Other tables give nothing.
void ApplyDialogLabels(const char* tableName, const DlgDispStringRow* table, size_t rowCount);
// The per-page print types of kinds 1-3 take the description's option lists.
void ApplyPerPagePrintTypeLists(const DeviceDescription* desc);
// The text of section Overlay's items names the overlay list's empty entry (the last one wins).
int LoadOverlayNoneName(VdfFile* file);
// Names of a built-in option table (by the section's name) from the option records of the description's
// section of that name, matched by keyword.
int LoadOptionRecordNames(VdfFile* file, const char* section);
// The three notice lines of the version page.
int LoadVersionTabTexts(VdfFile* file);
// The watermark font list and the template's face name.
int LoadWatermarkFonts(VdfFile* file);
// The built-in watermarks of section Watermark; then the template's colour and flags.
int LoadBuiltinWatermarks(VdfFile* file, const DeviceDescription* desc, const WmkInfo& defaultWatermark);

// A dialog text table given with its row count.
struct DlgTableRef {
  DlgDispStringRow* rows;
  size_t count;
};
// An option table given with its row size and row count; null rows are skipped.
struct OptionTableRef {
  void* rows;
  int rowSize;
  size_t count;
};

// The option tables of the copy-protect and copy-security dialogs that the edit lists fill; they belong
// to the stamp pages, which hand them over with their built-in rows.
struct CopyProtectEditTables {
  // Lists shown with the driver's and the device's copy protection.
  OptionTableRef textSize, textAngle, effect, placement, pattern, color;
  // The driver's own built-in lists copied over the six above with the driver's copy protection.
  OptionTableRef driverTextSize, driverTextAngle, driverEffect, driverPlacement, driverPattern, driverColor;
  // The device's copy protection only.
  OptionTableRef ssPlacement, ssColor, copyProtectOp;
  OptionTableRef cseTextSize, cseTextAngle, cseColor, csePlacement, csePattern, cseEffect;
  DlgTableRef cpColorSetting, ssColorSetting, cseCpColorSetting;
};

// The copy-protect edit lists. With the driver's copy protection (CopyProtect 256) the driver's built-in
// lists replace the string list and the six lists, the template watermark's face name becomes the default
// OEMDEV's copy-protect face name, and the CPDE_ sections fill them. Otherwise the colour-setting tables,
// the copy-security list (CopyProtect 2, CSE_String) or the copy-protect list (CPE_StringTYPE3_op
// reordering for dialog type 3, else CPE_String), their second tables, and the CPE_, CSE_ and
// CopyProtect_op lists.
void LoadCopyProtectEditLists(VdfFile* file, const DeviceDescription* desc, OEMDEV* defaultOemdev,
                              const CopyProtectEditTables& tables);
// The driver's built-in copy-protect string list (9 rows and the end row).
const OptionItem146* CopyProtectDriverStringList();

// After Dlg_CopyProtect was read: with the driver's copy protection (CopyProtect 256) the driver edit
// table (up to and including its first row with control id 0) replaces the edit table, which then takes
// Dlg_CopyProtectDrvEdit; otherwise the edit table and the second table take Dlg_CopyProtectEdit and the
// third table Dlg_CopyProtect2Edit. Tables are given with their row counts.
void LoadCopyProtectDialogTables(VdfFile* file, const DeviceDescription* desc, DlgTableRef edit, DlgTableRef second,
                                 DlgTableRef third, const DlgDispStringRow* driverEdit, size_t driverEditCount);
