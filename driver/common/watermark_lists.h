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

#include "wmk_info.h"

inline constexpr uint32_t kMaxPrinterWatermarks = 30;
inline constexpr uint32_t kMaxUserWatermarks = 20;
inline constexpr uint32_t kMaxWatermarkOrder = 50;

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
