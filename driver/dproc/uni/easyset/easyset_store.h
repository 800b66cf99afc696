// Where presets live and how a sheet's preset list is built from them.
//
// Shared presets are printer data of the printer, private presets and the user's display order live under
// HKEY_CURRENT_USER "Software\<company>\<driver>\<printer>", and the factory item "Default" comes from printer
// data DefaultEasySet (or, without it, from the printer's default settings). Both preset stores hold one byte
// stream of records {EasySetHeader, text} cut into chunks of 16384 bytes: "EasySetData%04d" (REG_BINARY, from
// 0001) and their number "EasySetDataCnt" (REG_DWORD). The order is "EasySetOrder%02d" = "<0|1>,<name>"
// (REG_SZ, from 01, 1 for a private preset) and "EasySetOrderCnt".
//
// A save stopped part way leaves the old or the new list, never a mix: the private presets and the order are
// written in one registry transaction; the shared stream, which printer data cannot transact, is first written
// whole as "EasySetDataPending", then chunked, and the pending copy is removed last. A reader that finds the
// pending copy takes the stream from it.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "easyset_records.h"
#include "oemdev.h"
#include "settings_document.h"

inline constexpr DWORD kEasySetChunkBytes = 16384;
// The most chunks a store is read with or written to (64 MB): far above any list of presets.
inline constexpr uint32_t kMaxEasySetChunks = 4096;
inline constexpr int kMaxEasySetOrderEntries = 50;

#define PRINTER_DATA_DEFAULT_EASYSET WSTR("DefaultEasySet")
#define EASYSET_PENDING_VALUE WSTR("EasySetDataPending")

// One row of the user's display order.
struct EasySetOrderEntry {
  WCHAR name[kEasySetNameChars];
  int32_t isPrivate;
};

struct EasySetOrder {
  int32_t count;
  EasySetOrderEntry rows[kMaxEasySetOrderEntries];
};

// ---- Items ----

// The header every item made here starts with: magic, versionnum 1, name and comment (cut), the printer's
// driver name as model, version "1.2.6", system "Windows NT x64", the UI language, the default restore
// vector, factory 0, no icon.
void FillEasySetHeader(EasySetHeader* header, LPCWSTR name, LPCWSTR comment, LPCWSTR driverName);

// A preset holding the settings of dev and the lists that go with them: the sheet's lists when a sheet is
// given, else the built-in watermarks and ten empty per-page lists. restore null: the default vector.
EasySetItem* CreateEasySetItemFromSheet(LPCWSTR name, LPCWSTR comment, const uint8_t* restore, uint16_t factory,
                                        uint16_t hasIcon, int32_t iconIndex, HANDLE printer, LPCWSTR printerName,
                                        const OEMDEV* dev, LPCPROPSHEETPAGEW sheet);
// The most a preset file may hold (50 times a real one); a larger file is refused with ERROR_FILE_TOO_LARGE.
inline constexpr uint64_t kPresetFileMaxBytes = 1u << 20;
// A preset from a preset file; newName (31 characters) and newComment (255) replace the file's when given.
EasySetItem* CreateEasySetItemFromFile(LPCWSTR path, LPCWSTR newName, LPCWSTR newComment);
// A preset from a document's header and whole text.
EasySetItem* CreateEasySetItemFromDocument(SettingsDocument* doc);
// A new item whose text carries the item's current header (after a rename); the old item is freed only when
// the new one was made.
EasySetItem* RewriteEasySetItemHeader(EasySetItem* item);
// The factory item from printer data DefaultEasySet, under the factory display name; null when the value is
// absent, empty or unreadable.
EasySetItem* CreateDefaultEasySetItem(HANDLE printer);
// Reads [DriverInfo] and [EasySetName] of a preset file into header (may be null); 1 when they were read.
int ReadEasySetFileHeader(LPCWSTR path, EasySetHeader* header);

// ---- Lists ----

EasySetList* AllocateEasySetList();
void FreeEasySetList(EasySetList* list);
// The list a sheet of the printer shows: the factory item, the shared, then the private presets, arranged by
// the user's display order. Null when the factory item cannot be made or memory runs out.
EasySetList* BuildEasySetListForPrinter(HANDLE printer, LPCWSTR printerName, LPCWSTR driverName);
// The same for a sheet, whose current item is then selected (and checked against the sheet's settings).
EasySetList* BuildEasySetList(LPCPROPSHEETPAGEW sheet);

// Appends the stored presets (shared: isPrivate 0, private: 1). A missing store appends nothing; a damaged
// record ends its store there. The private reader never creates the per-user key.
void LoadSharedEasySets(HANDLE printer, EasySetList* list);
void LoadPrivateEasySets(LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName, EasySetList* list);
void ReadEasySetOrder(LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName, EasySetOrder* order);
// Rearranges the list: the items the order names, in its order, then the rest in their old order.
void ApplyEasySetOrder(const EasySetOrder* order, EasySetList* list);

// ---- Writing back (1 done, 0 failed) ----

// The shared presets of the list; the handle must administer the printer.
int WriteSharedEasySets(const EasySetList* list, HANDLE printer);
int WriteSharedEasySetsAsAdmin(const EasySetList* list, LPCWSTR printerName);
// The private presets alone, the order alone, and both in one transaction.
int WritePrivateEasySets(const EasySetList* list, LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName);
int WriteEasySetOrder(const EasySetList* list, LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName);
int WritePrivateEasySetsAndOrder(const EasySetList* list, LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName);
// Stores an edited list: the private presets and the order in one per-user transaction, then, with shared set
// (an administrator), the shared presets. The per-user key and the printer data cannot share a transaction:
// when the shared write fails, the per-user preset values are put back as they were and the shared store gets
// its former stream again, so that a failed save leaves both stores as it found them. 1 stored, 0 not.
int WriteEditedEasySets(const EasySetList* list, LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName, bool shared);

// The stream of records a chunked store holds, as a new[] buffer (null and 0 bytes for an empty stream).
// Exposed for the seeding and for tests.
uint8_t* BuildEasySetStream(const EasySetList* list, int privateItems, size_t* bytes);
// Writes a stream as the printer's shared store (through the pending copy).
int WriteSharedEasySetChunks(HANDLE printer, const uint8_t* data, size_t bytes);
