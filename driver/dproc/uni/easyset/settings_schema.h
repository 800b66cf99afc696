// The settings file schema: which sections and keys a preset item and a settings-transfer file hold, and
// the working record (SettingsRecord) through which a whole document is written or read.
//
// A preset item holds [DriverInfo], [EasySetName], [OEMDEV], the ten [InterSheet%d] lists, [Overlay] and
// the watermark sections. A settings-transfer file adds [ExcelJobCtrl] and the printer-level sections
// [DeviceOption], [SourceTraySetting], [AcquistionSetting], [InitialSetting], [Vantora] and [CustomPaper].
//
// Every exchange goes through its keys in order; a key that fails is remembered and the others still
// travel (result 0, last error of the last failure). Only a failed list allocation stops an exchange.
// Counts read from a document are bounded before they size anything.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "easyset_records.h"
#include "oemdev.h"
#include "oemdev_keys.h"
#include "per_page_list.h"
#include "printer_records.h"
#include "settings_document.h"
#include "wmk_info.h"

inline constexpr int kPerPageListCount = 10;
// The most rows a list read from a document may have (watermarks, watermark order, forms, page entries).
inline constexpr uint32_t kMaxDocumentListRows = 1000;
inline constexpr size_t kOverlayPathChars = 520;

#define PRINTER_DATA_NUVEX_DRV_USER_PASS WSTR("NuvexDrvUserPass")
inline constexpr DWORD kNuvexDrvUserPassSize = 76;
inline constexpr int kNuvexPassMaxBytes = 73;
inline constexpr size_t kHexTextChars = 147;  // 146 digits and the terminator

#pragma pack(push, 1)

// A form kept on the device.
struct DeviceFormRef {
  char szFname[41];
  char szFormName[64];
  uint32_t dwSrcType;  // location id
};

// One overlay form of the record's list: a file path, or a form on the device.
union OverlayFormEntry {
  WCHAR szPath[kOverlayPathChars];
  DeviceFormRef device;
};

#pragma pack(pop)

static_assert(sizeof(OverlayFormEntry) == 1040);

// The record through which a whole document is written or read. Created zeroed by the caller (or by
// LoadSettingsRecord). Every list it points to is allocated with GlobalAlloc and owned by the record once
// read (FreeSettingsRecordLists); oemDev and fixedSettings are not owned.
struct SettingsRecord {
  EasySetHeader header;  // [DriverInfo] and [EasySetName]; its restore flags steer the reading of a preset
  OEMDEV* oemDev;
  InterSheetList* perPageLists[kPerPageListCount];
  OverlayFormEntry* forms;
  uint32_t formCount;
  WmkInfo* sharedWatermarks;  // [Watermark_Public]
  uint32_t sharedWatermarkCount;
  WmkInfo* privateWatermarks;  // [Watermark_Private]
  uint32_t privateWatermarkCount;
  WMOrder* watermarkOrder;
  uint32_t watermarkOrderCount;
  // The printer-resident colour profiles; no section carries them.
  ColorProfileEntry* rgbSourceProfiles;
  uint32_t rgbSourceProfileCount;
  ColorProfileEntry* simulationProfiles;
  uint32_t simulationProfileCount;
  ColorProfileEntry* destinationProfiles;
  uint32_t destinationProfileCount;
  DevOption devOption;
  CustomPaperData customPaper;
  int32_t excelJobCtrl;
  const DDFixSettingList* fixedSettings;  // handed to the [OEMDEV] reading of a preset item
};

// The default name and comment of a preset seeded at installation.
struct EasySetDefaultNames {
  LPCWSTR name;
  LPCWSTR comment;
};

int ExchangeDriverInfoKeys(int direction, SettingsDocument* doc, const EasySetDefaultNames* defaultNames,
                           EasySetHeader* header, int* tookDefault);
int ExchangeInterSheetKeys(int direction, SettingsDocument* doc, SettingsRecord* record, const uint8_t* restore);
int ExchangeOverlayKeys(int direction, SettingsDocument* doc, SettingsRecord* record, const uint8_t* restore);
// which: 1 the shared list, 0 the private list.
int ExchangeWatermarkKeys(int which, int direction, SettingsDocument* doc, SettingsRecord* record,
                          const uint8_t* restore);
int ExchangeWatermarkOrderKeys(int direction, SettingsDocument* doc, SettingsRecord* record, const uint8_t* restore);
int ExchangeExcelJobCtrlKeys(int direction, SettingsDocument* doc, SettingsRecord* record);
int ExchangeDeviceOptionKeys(int direction, SettingsDocument* doc, SettingsRecord* record);
int ExchangeSourceTrayKeys(int direction, SettingsDocument* doc, SettingsRecord* record);
// With a printer, the stored device web-API password travels too (printer data NuvexDrvUserPass).
int ExchangeAcquisitionKeys(int direction, SettingsDocument* doc, HANDLE printer, SettingsRecord* record);
int ExchangeInitialSettingKeys(int direction, SettingsDocument* doc, SettingsRecord* record);
int ExchangeVantoraKeys(int direction, SettingsDocument* doc, SettingsRecord* record);
int ExchangeCustomPaperKeys(int direction, SettingsDocument* doc, SettingsRecord* record);
// The sections of a preset item.
int ExchangeEasySetItemKeys(int direction, SettingsDocument* doc, SettingsRecord* record);
// The sections of a settings-transfer file.
int ExchangeSettingsFileKeys(int direction, SettingsDocument* doc, HANDLE printer, SettingsRecord* record);

// A preset file's document written again from what a preset holds: its driver information (with newName and
// newComment when given), its [OEMDEV] keys and its lists, every group read whatever the preset restores, and
// nothing else of the file (sections and keys of its own). *header gets the preset's header. Null, with
// ERROR_INVALID_DATA, for a document a stored preset would be refused for (its [OEMDEV] cut short, a number
// outside its field).
SettingsDocument* RenderEasySetDocument(SettingsDocument* doc, LPCWSTR newName, LPCWSTR newComment,
                                        EasySetHeader* header);

// Reads a preset item (header and text) into a new record whose [OEMDEV] keys go straight into dev;
// forces the monochrome values on a monochrome driver. Null on failure (dev keeps what was read).
SettingsRecord* LoadSettingsRecord(HANDLE printer, const EasySetItem* item, OEMDEV* dev);
// Frees what the record's pointers own and clears them; not the record itself.
void FreeSettingsRecordLists(SettingsRecord* record);
// A zeroed record (GlobalAlloc) and its release with its lists.
SettingsRecord* AllocateSettingsRecord();
void FreeSettingsRecord(SettingsRecord* record);

// count bytes as upper-case hexadecimal digits and a terminator into out (kHexTextChars characters).
int EncodeHexUpper(const uint8_t* bytes, int count, WCHAR* out);
// Hexadecimal digits (either case, an even number, at most 146) into out (73 bytes); the number of bytes,
// 0 on any fault.
int DecodeHex(LPCWSTR text, uint8_t* out);
