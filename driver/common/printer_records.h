// Printer-level records: the DevOption record (installed device options, tray media, printer-wide
// switches), the DevDMode device block, the named custom papers, the features fixed for the printer,
// and the in-memory list of installable device options. They are stored as printer data and are the
// same for every user and document.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_description.h"
#include "option_rows.h"
#include "vdf_file.h"

// Printer data values.
#define PRINTER_DATA_DEV_OPTION WSTR("DevOption")
#define PRINTER_DATA_DEFAULT_DEV_OPTION WSTR("DefaultDevOption")
#define PRINTER_DATA_CUSTOM_PAPER_DATA WSTR("CustomPaperData")
#define PRINTER_DATA_DD_FIX_SETTING WSTR("DD-FixSetting")
#define PRINTER_DATA_LD_COL WSTR("LDCol")

inline constexpr int kDevOptionTrayRows = 10;
inline constexpr int kDevOptionSlots = 64;
inline constexpr int kCustomPaperEntries = 10;
inline constexpr int kDDFixSettingEntries = 4;

#pragma pack(push, 1)

// Media loaded in one installable input tray.
struct DevOptionTrayRow {
  char szTrayKey[32];
  int32_t nTrayId;
  int16_t nPaperSize;  // settings key "PaperSize%d" ([SourceTraySetting])
  int16_t nPaperDir;
  int16_t nPaperType;
  int16_t nPaperWeight;
  int16_t nPaperColor;
  uint8_t nPaperPrePunched;
  uint8_t reserved;
};

struct DevOption {
  DevOptionTrayRow TrayRows[kDevOptionTrayRows];
  int16_t nEncryptionKey;
  char szEncPassPhrase[74];  // encrypted as a stored string
  int16_t nEncPassPhraseLen;
  uint8_t Vantora;
  uint8_t reserved559;
  int16_t AutoAcquisition;
  uint8_t CustomAcquisition;
  uint8_t reserved563;
  WCHAR IPAddress[64];
  int32_t OptionCount;              // selections in use, at most 64
  int32_t Option[kDevOptionSlots];  // selection i: index into the value list of installed option i
  int16_t EMFSpool;
  int16_t DisplayConstMsg;
  int16_t UseServerForm;
  int16_t FirstSheetAll;
  int16_t HardSecurityMode;
  int16_t bVerifyBeforePrint;
  int16_t bPopupAuthDialog;
  int16_t ConfirmFaxNumber;
  int16_t nFixSecurePrint;
  uint8_t reserved970[2];
  uint8_t MT_MngOpen;
  uint8_t MT_MngShare;
  uint8_t MT_MngEdit;
  uint8_t MT_MngGuide;
};

// Halftone information of the device, as the host driver's device block holds it.
struct CIECHROMA {
  LONG x;
  LONG y;
  LONG Y;
};

struct COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LONG RedGamma;
  LONG GreenGamma;
  LONG BlueGamma;
  LONG MagentaInCyanDye;
  LONG YellowInCyanDye;
  LONG CyanInMagentaDye;
  LONG YellowInMagentaDye;
  LONG CyanInYellowDye;
  LONG MagentaInYellowDye;
};

struct DEVHTINFO {
  DWORD HTFlags;
  DWORD HTPatternSize;
  DWORD DevPelsDPI;
  COLORINFO ColorInfo;
};

// The per-printer device block handed to the host driver.
struct DevDMode {
  DEVHTINFO HalftoneInfo;
  DevOption Options;
  uint8_t reserved[144];
};

// One named custom paper; sizes in 0.001 mm.
struct CustomPaperEntry {
  WCHAR szName[20];
  int32_t nWidth;
  int32_t nLength;
  int32_t nImageLeft;  // imageable area edges, coordinates from the top left
  int32_t nImageTop;
  int32_t nImageRight;
  int32_t nImageBottom;
  int16_t nPaperId;  // 512-522
  int16_t nUnit;     // unit in which the size is shown
};

struct CustomPaperData {
  int16_t nCount;  // entries in use, 0-10
  CustomPaperEntry Entries[kCustomPaperEntries];
};

struct DDFixSettingEntry {
  char szKeyword[32];
  char szValue[32];
};

// Features fixed for the printer.
struct DDFixSettingList {
  int32_t nCount;  // entries in use, at most 4
  DDFixSettingEntry Entries[kDDFixSettingEntries];
};

// One installable device option and its value list. The list ends with a row whose keyword is empty.
struct DeviceOptionItem {
  int32_t nSize;       // 152
  char szKeyword[32];  // OpHDD, OpMachine, OpInTray1 ...
  int32_t nIndex;      // position in the DeviceOption section: its selection slot in DevOption
  WCHAR szDisplayName[52];
  OptionItem* pValues;  // 144-byte rows; nValue is the row's position; ends with an empty keyword
};

#pragma pack(pop)

static_assert(sizeof(DevOptionTrayRow) == 48);
static_assert(offsetof(DevOptionTrayRow, nPaperSize) == 36);
static_assert(offsetof(DevOptionTrayRow, nPaperPrePunched) == 46);
static_assert(sizeof(DevOption) == 976);
static_assert(offsetof(DevOption, nEncryptionKey) == 480);
static_assert(offsetof(DevOption, szEncPassPhrase) == 482);
static_assert(offsetof(DevOption, nEncPassPhraseLen) == 556);
static_assert(offsetof(DevOption, Vantora) == 558);
static_assert(offsetof(DevOption, AutoAcquisition) == 560);
static_assert(offsetof(DevOption, CustomAcquisition) == 562);
static_assert(offsetof(DevOption, IPAddress) == 564);
static_assert(offsetof(DevOption, OptionCount) == 692);
static_assert(offsetof(DevOption, Option) == 696);
static_assert(offsetof(DevOption, EMFSpool) == 952);
static_assert(offsetof(DevOption, HardSecurityMode) == 960);
static_assert(offsetof(DevOption, ConfirmFaxNumber) == 966);
static_assert(offsetof(DevOption, nFixSecurePrint) == 968);
static_assert(offsetof(DevOption, MT_MngOpen) == 972);
static_assert(offsetof(DevOption, MT_MngGuide) == 975);
static_assert(sizeof(DEVHTINFO) == 132);
static_assert(offsetof(DEVHTINFO, ColorInfo) == 12);
static_assert(sizeof(DevDMode) == 1252);
static_assert(offsetof(DevDMode, Options) == 132);
static_assert(offsetof(DevDMode, reserved) == 1108);
static_assert(sizeof(CustomPaperEntry) == 68);
static_assert(offsetof(CustomPaperEntry, nPaperId) == 64);
static_assert(sizeof(CustomPaperData) == 682);
static_assert(offsetof(CustomPaperData, Entries) == 2);
static_assert(sizeof(DDFixSettingList) == 260);
static_assert(sizeof(DeviceOptionItem) == 152);
static_assert(offsetof(DeviceOptionItem, nIndex) == 36);
static_assert(offsetof(DeviceOptionItem, szDisplayName) == 40);
static_assert(offsetof(DeviceOptionItem, pValues) == 144);

// ---- Defaults of this library ----

// The compiled-in DevOption template.
const DevOption& GetDevOptionTemplate();
// The process-wide default DevOption and installed-options list (the template and no list until
// BuildDefaultDevOption runs).
const DevOption& DefaultDevOption();
const DeviceOptionItem* DeviceOptionList();
// Builds both from the open description file: the template, the media and printer-wide defaults,
// then the installed-options list with each option's default selection. A null file leaves the
// template and no list.
void BuildDefaultDevOption(VdfFile* file, const DeviceDescription* desc, const char* defaultPaperKeyword);
// Frees the process-wide list.
void FreeDefaultDevOption();

// Tray paper and media, and the defaults of AutoAcquisition, EMFSpool, EncryptionKey and
// ConfirmFaxNumber, into out. A missing section keeps what out holds.
void LoadMediaDefaults(VdfFile* file, const char* defaultPaperKeyword, DevOption* out);

// The installed-options list of section DeviceOption. Sets out->OptionCount (at most 64) and each
// selection slot to its option's default value when out is given. Null when the section is
// missing (count 0) or any option's value section is missing.
DeviceOptionItem* BuildDeviceOptionList(VdfFile* file, const DeviceDescription* desc, DevOption* out = nullptr);
// The value list of one option: one row per record of the section named by the option keyword, in
// section order, leaving out the values the device does not offer. Null when the section is missing.
OptionItem* BuildDeviceOptionValues(VdfFile* file, const DeviceDescription* desc, const char* optionKeyword,
                                    int32_t* defaultSelection);
void FreeDeviceOptionList(DeviceOptionItem* list);

// True when the option with that keyword has the value with that keyword selected (both exact,
// case-sensitive). A row outside the 64 slots or a selection outside the value list answers false.
BOOL IsDeviceOptionSet(const DevOption* devOption, const DeviceOptionItem* list, const char* option, const char* value);
// Secure print forced on this printer, by the description's fixed-secure-print mode.
BOOL IsFixSecurePrintOn(const DeviceDescription* desc, const DevOption* devOption, const DeviceOptionItem* list);
// The device-collate value stored as printer data LDCol.
DWORD ComputeLDCol(const DeviceDescription* desc, const DeviceOptionItem* list, const void* notRead,
                   const DevOption* devOption);

// True when one of the list's first count entries has that keyword (ASCII, case-insensitive, whole).
BOOL IsKeywordInList(const DDFixSettingList* list, const char* keyword);

// The default device block: halftone information and the default DevOption. out holds 1252 bytes.
void ResetDevDMode(void* out);

// ---- Printer data (the printer handle comes from the caller) ----

// Reads a DevOption value ("DevOption" or "DefaultDevOption"). A shorter value is completed with
// zeros; a larger one is refused. On failure out is unchanged and the last error says why:
// ERROR_FILE_NOT_FOUND when the printer has no such value, otherwise the spooler's error
// (ERROR_MORE_DATA for a larger value, ERROR_INVALID_HANDLE for a closed or null printer handle).
BOOL ReadDevOptionData(HANDLE hPrinter, LPCWSTR valueName, DevOption* out);
BOOL WriteDevOptionData(HANDLE hPrinter, LPCWSTR valueName, const DevOption* in);
// Zeroes the 682-byte buffer and reads "CustomPaperData" into it; 1 when the read succeeded. The
// count is brought into 0..10.
BOOL ReadCustomPaperData(HANDLE hPrinter, void* buffer);
BOOL WriteCustomPaperData(HANDLE hPrinter, const CustomPaperData* in);
// Zeroes out and reads "DD-FixSetting"; 1 only when exactly 260 bytes were read (count brought into
// 0..4), otherwise count 0 and 0.
BOOL GetDDFixSetting(HANDLE hPrinter, DDFixSettingList* out);
BOOL SetDDFixSetting(HANDLE hPrinter, const DDFixSettingList* in);
// "LDCol" as a DWORD.
BOOL ReadLDCol(HANDLE hPrinter, DWORD* out);
BOOL WriteLDCol(HANDLE hPrinter, DWORD value);

// The default DevOption copied into out (nothing for null); the default private DEVMODE part reset in out
// (0 for null, else 1). The user-interface library exports them as Prc_ResetDevOption and Prc_ResetDevDMode.
void WINAPI CopyDefaultDevOption(void* out);
int WINAPI ResetDevDModeRecord(void* out);
