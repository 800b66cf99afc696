// The watermark lists outside the DEVMODE: the printer's shared watermarks (printer data "WMInfoCnt" and
// "WaterMark%d"), the user's own watermarks (the same value names under the per-user printer key) and the
// order in which the user sees them (values "WMOrder%02d" of its "WMOrder" subkey). The readers serve the
// rendering plug-in's refresh of the job's watermark; the writer adds a user watermark in the same format.
//
// The user's values are read through the per-user root of the thread (its impersonation token first), never a
// bare HKEY_CURRENT_USER: in the spooler that is the service's own hive.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "store_damage.h"
#include "wmk_info.h"

struct SheetContext;
struct OEMDEV;

inline constexpr uint32_t kMaxPrinterWatermarks = 30;
inline constexpr uint32_t kMaxUserWatermarks = 20;
inline constexpr uint32_t kMaxWatermarkOrder = 50;
// The most records a stored list is read with, whatever its count says.
inline constexpr uint32_t kMaxStoredWatermarks = 1000;
// The number of built-in watermarks seeded into a printer's shared list.
inline constexpr uint32_t kBuiltInWatermarkCount = 6;
// The point sizes a watermark's text may have: the watermark dialog's size field and the command line alike.
inline constexpr int kWmkMinPointSize = 7;
inline constexpr int kWmkMaxPointSize = 600;

// ---- The store: the shared list (printer data), the private list and the order (per-user key) ----
//
// Stored lists keep their format: "WMInfoCnt" (REG_DWORD) and "WaterMark%d" (1 to count, REG_BINARY of 449
// bytes) in the printer's data and in the per-user printer key, "WMOrder%02d" (from 00, REG_BINARY of 100
// bytes) in its "WMOrder" subkey. Readers keep every intact record in order and report the others
// (StoreDamage). A new shared list is first written whole as the one value "WMInfoPending" (count, then the
// records) and removed when the list values are written; a reader that finds it reads the list from it, so
// a writer stopped part way leaves the old list or the new one, never a mix. The per-user values are written
// in one registry transaction.

// The six built-in watermarks, then a row with an empty title that holds the values of a new watermark.
const WmkInfo* BuiltInWatermarks();
// Writes the built-in watermarks as "WaterMark1" .. "WaterMark6" and "WMInfoCnt" 6 unless "WMInfoCnt" reads
// as 6 or more (entries after the sixth keep their values). The handle needs the right to administer.
void SeedDefaultWatermarks(HANDLE printer);
// The shared list: *list gets max(count, 1) zeroed records (count capped at kMaxStoredWatermarks; LocalAlloc,
// the caller frees it) and the number of intact records is returned; 0 with *list null when "WMInfoCnt" does
// not read and no pending list exists.
uint32_t ReadPrinterWatermarks(HANDLE printer, WmkInfo** list, StoreDamage* damage = nullptr);
// Writes the shared list through a handle opened with PRINTER_ACCESS_ADMINISTER (see above); the old
// entries after the new count stay as empty REG_BINARY values. 1 written, 0 failed.
int WritePrinterWatermarksToHandle(HANDLE printer, const WmkInfo* records, uint32_t count);
// The same for a printer name: 0 when the printer does not open for administering (nothing is changed).
int WritePrinterWatermarks(LPCWSTR printerName, const WmkInfo* records, uint32_t count);
// The private list from an open per-user printer key, as ReadPrinterWatermarks.
uint32_t ReadWatermarkRecordsFromKey(HKEY key, WmkInfo** list, StoreDamage* damage = nullptr);
// Replaces the private list in an open key (in the caller's transaction): the old entries and count deleted,
// the new entries, "WMInfoCnt" last. 1 written, 0 failed.
int WriteWatermarkRecordsToKey(HKEY key, const WmkInfo* records, uint32_t count);
// The order rows from an open "WMOrder" key (null: none stored) against both lists (see BuildWatermarkOrder);
// at most shared + private rows, and at most cap rows.
uint32_t ReadWatermarkOrderFromKey(HKEY orderKey, uint32_t sharedCount, const WmkInfo* shared, uint32_t privateCount,
                                   const WmkInfo* privateList, uint32_t cap, WatermarkOrderRow** order,
                                   StoreDamage* damage = nullptr);
// Replaces the stored rows in an open "WMOrder" key (in the caller's transaction). 1 written, 0 failed.
int WriteWatermarkOrderToKey(HKEY orderKey, const WatermarkOrderRow* rows, uint32_t count);
// Saves the private list and the order below "Software\<company>\<driver>\<printer>" of HKEY_CURRENT_USER
// in one transaction; saveRecords / saveOrder FALSE leave that part as stored. 1 written, 0 failed.
int SaveUserWatermarkLists(LPCWSTR printerName, LPCWSTR driverName, const WmkInfo* records, uint32_t count,
                           BOOL saveRecords, const WatermarkOrderRow* rows, uint32_t rowCount, BOOL saveOrder);

// Keeps the face of a record when the screen has it, else puts the model's default watermark face there.
void ResolveWatermarkFont(WmkInfo* watermark);
// Points the sheet's OEMDEV at the watermark its record and position name in the sheet's lists.
void SelectWatermarkListPos(SheetContext* context, OEMDEV* dev);

// The printer's watermarks: *list gets count + 1 zeroed records (LocalAlloc; free with LocalFree) holding the
// intact records of "WaterMark1" .. "WaterMark<count>" in their order, count capped at 30 before anything is
// sized. A record that is missing or not exactly 449 bytes is left out with a debug note. Returns the
// records kept; 0 with *list null when "WMInfoCnt" is missing or memory runs out.
uint32_t ReadPrinterWatermarkList(HANDLE printer, WmkInfo** list);
// The user's watermarks below "Software\<company>\<driver>\<printer>" (printer name without its leading
// backslashes), the same way, capped at 20. 0 with *list null when the key cannot be opened.
uint32_t ReadUserWatermarkList(LPCWSTR printerName, LPCWSTR driverName, WmkInfo** list);
// The order the user sees (printer count + user count entries at most, capped at 50): the user's stored rows
// that still name a watermark of their list, then every printer watermark not yet taken, then every user
// watermark not yet taken. *order is LocalAlloc'd (null with 0 entries).
uint32_t BuildWatermarkOrder(LPCWSTR printerName, LPCWSTR driverName, uint32_t printerCount, const WmkInfo* printerList,
                             uint32_t userCount, const WmkInfo* userList, WatermarkOrderRow** order);

// The user's watermarks and the order, as ReadUserWatermarkList and then BuildWatermarkOrder give them, from
// one opening of the per-user printer key (the order's "WMOrder" key is opened below it). *userList and *order
// as those give them (the caller frees both); returns the order's entries.
uint32_t ReadUserWatermarksAndOrder(LPCWSTR printerName, LPCWSTR driverName, uint32_t printerCount,
                                    const WmkInfo* printerList, WmkInfo** userList, uint32_t* userCount,
                                    WatermarkOrderRow** order);

// Adds a watermark to the user's list and its row at the end of the user's order (the order as the user
// sees it now is stored first, so that no watermark moves). Returns its position in the order, or -1 with
// the last error: ERROR_INVALID_PARAMETER (no text or names), ERROR_ALREADY_EXISTS (the user has one of that
// title), ERROR_TOO_MANY_NAMES (the user's list or the order is full), or the registry's error.
int AddUserWatermark(HANDLE printer, LPCWSTR printerName, LPCWSTR driverName, const WmkInfo* watermark);

// Record i of a list, copied out: list records lie 449 bytes apart, so their text fields are not aligned
// for reading in place.
void CopyWatermarkAt(const WmkInfo* list, size_t i, WmkInfo* out);

// Terminates every text field of a record read from outside inside its own field.
void TerminateWatermarkFields(WmkInfo* watermark);
