// The user-interface library's start-up loader: one pass over TRAXQELD.VDF beside the library builds
// everything the pages, the UI plug-in's sheets and the device library's dialogs read afterwards (the
// device description, the default OEMDEV and device options, dialog texts, option names, limits, message
// pools, company name, outside-tool settings), plus the version texts of TRAXQELM.VDF and TRAXQEL_.VDF.
//
// The loader is one table of steps, in the order they run. A step either calls a loader function or reads
// one section into one named table: a dialog text table (kind T), the display names of an option table
// (N), the same with the rows put into the section's order (O) or a pair of limits (R). A step whose table
// does not exist in this library yet fills nothing; LoadDeviceVdf records each step's outcome.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_description.h"
#include "disp_strings.h"
#include "vdf_file.h"

// ---- Values filled by the loader (each keeps its built-in value when the file does not give one) ----

inline constexpr int kVersionTextUnits = 32;

struct UiVersionTexts {
  WCHAR basic[kVersionTextUnits];       // Version / Ver_Basic
  WCHAR uiSetup[kVersionTextUnits];     // Version / Ver_UISetup
  WCHAR localize[kVersionTextUnits];    // Version / Ver_Localize
  WCHAR command[kVersionTextUnits];     // TRAXQELM.VDF, Version / Ver_Command
  WCHAR driver[kVersionTextUnits];      // TRAXQEL_.VDF, Version / Ver_driver ("1.2.6" built in)
  WCHAR constraint[kVersionTextUnits];  // TRAXQELC.VDF header, when its version name is Ver_Cst
};
UiVersionTexts& GetUiVersionTexts();

inline constexpr int kOutsideToolTextBytes = 256;

struct OutsideToolSettings {
  uint8_t webShopSwitch;                        // consumables web shop on (1 built in)
  char webShopUrl[kOutsideToolTextBytes];       // ConsumSetting / URL
  char downloadManager[kOutsideToolTextBytes];  // DLManagerSetting / DLFileName, a bare file name
};
const OutsideToolSettings& GetOutsideToolSettings();

// The record a new entry of a per-page list starts from: its font face and tab settings.
const WCHAR* PerPageDefaultFontFace();
const int32_t* PerPageDefaultTabSettings();  // nine values
inline constexpr int kPerPageTabSettings = 9;

// A pair of limits read from a numeric-range section (kind R steps); each section keeps its own pair.
struct RangeLimitPair {
  const char* section;
  int32_t minimum;
  int32_t maximum;
  int32_t bRead;  // 1 once the section was read
};
// The pair of that section (ASCII, without regard to case), null for a section no step reads.
const RangeLimitPair* FindRangeLimit(const char* section);

// ---- The step table ----

enum class LoadStepKind : char {
  kCall = 'F',     // a loader function
  kDialog = 'T',   // LoadDlgDispStrings
  kNames = 'N',    // LoadOptionDispStrings
  kReorder = 'O',  // ReorderOptionDispStrings
  kRange = 'R',    // ReadVdfRangePair
  kSpecial = 'S',  // a reader of its own over the section
};

struct LoadContext;

struct LoadStep {
  int number;  // the step's place in the loader's order (1-28)
  LoadStepKind kind;
  const char* section;        // the section read (for kCall: what the function loads)
  const char* table;          // the table it fills: a dialog or option table's name, "" for a call
  int rowSize;                // option tables: the row size the step reads with (0: the table's own)
  uint32_t flags;             // LoadStepFlag
  void (*run)(LoadContext&);  // kCall and kSpecial
};

enum LoadStepFlag : uint32_t {
  kFromSecondRow = 1u << 0,    // N: the table's first row is left out
  kTimesTen = 1u << 1,         // R: both limits are stored multiplied by 10
  kIfColorAdjust = 1u << 2,    // only when the description's Dlg_ColorAdjust is not 0
  kIfDateTimeType1 = 1u << 3,  // only when DateTimePage_DlgType is 1
  kIfDateTimeOther = 1u << 4,  // only when DateTimePage_DlgType is not 1
  kIfColorSetting3 = 1u << 5,  // only when Dlg_ColorSetting is 3
};

// The steps in the loader's order.
const LoadStep* DescriptionLoadSteps(size_t* count);

// What a step did at the last load.
enum class LoadStepOutcome : uint8_t {
  kNotRun,  // the loader stopped before it, or its condition did not hold
  kDone,    // ran (a section step: its section was found)
  kSectionMissing,
  kNoTable,  // the table it fills does not exist in this library
};
LoadStepOutcome GetLoadStepOutcome(size_t step);

// ---- Entry points ----

// Reads TRAXQELD.VDF beside the library whose file name is given and builds everything it describes.
// Without the file (or when no description can be built from it) the built-in description of
// LoadDeviceDescription, the default OEMDEV and the device options are installed instead, so nothing
// later meets a null description.
void LoadDeviceVdf(LPCWSTR libraryFile);
// The same for a module (its file name).
void LoadDeviceVdf(HMODULE module);
// Frees what LoadDeviceVdf allocated and puts the filled values back to their built-in content.
void FreeVdfTables();

// Three version texts of section Version (Ver_Basic, Ver_UISetup, Ver_Localize).
void LoadVersionSection(VdfFile* file);
// The command file's (TRAXQELM.VDF) and the driver file's (TRAXQEL_.VDF) version text, beside the library.
// A file that cannot be opened changes nothing.
void LoadCommandVersion(LPCWSTR libraryFile);
void LoadDriverVersion(LPCWSTR libraryFile);
// Fills the constraint-file version text from the rule file's header: when its version name is "Ver_Cst"
// (without regard to case), its ANSI text, cut to 31 units; else the text is emptied.
void LoadConstraintVersion(const void* constraintHeader);

// An 8-bit text of at most 259 characters (out holds 260), a UTF-16 text of at most 31 units (out holds 32);
// read unit by unit up to a terminator or a read error. Both zero the buffer first.
void ReadVdfAnsiText(VdfFile* file, DWORD offset, char (&out)[260]);
void ReadVdfWideText(VdfFile* file, DWORD offset, WCHAR (&out)[32]);

// The outside-tool settings (Mervo, ConsumSetting, DLManagerSetting, RegistryKeySetting).
void LoadOutsideToolSettings(VdfFile* file);
// The font face and default tab settings of a new per-page entry, from the description and the paper id.
void SetPerPageDefaults(const DeviceDescription* desc, int32_t defaultPaperId);

// The device-dependent library's media-type lists built at step 24 (null before the load).
struct MediaTypeLists;
MediaTypeLists* UiMediaTypeLists();
