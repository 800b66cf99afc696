// The watermark lists of a printer by name, as the pages, the presets and the settings transfer use them,
// and the seeding of the built-in watermarks at printer installation. The records and their store are the
// common library's (watermark_lists.h); the per-user lists live below HKEY_CURRENT_USER.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "store_damage.h"
#include "wmk_info.h"

// Seeds the printer's shared list with the built-in watermarks (printer initialisation). Non-zero when the
// printer opened (the ClosePrinter result), 0 when it did not.
DRIVER_EXPORT int WINAPI Prc_RegDefWMarkA(LPCSTR printerName);
DRIVER_EXPORT int WINAPI Prc_RegDefWMarkW(LPCWSTR printerName);

// The private list of the printer and driver (the company name is the library's own; the argument is not
// read). *list: LocalAlloc'd, count + 1 zeroed records at least; the number of intact records.
uint32_t ReadUserWatermarks(LPCWSTR companyName, LPCWSTR printerName, LPCWSTR driverName, WmkInfo** list,
                            StoreDamage* damage = nullptr);
// Replaces the private list in one transaction. 1 written, 0 failed.
int WriteUserWatermarks(LPCWSTR companyName, LPCWSTR printerName, LPCWSTR driverName, const WmkInfo* records,
                        uint32_t count);
// The display order against both lists (rows that name nothing dropped, unnamed watermarks appended, shared
// first). *order LocalAlloc'd (null with 0 rows).
uint32_t ReadWatermarkOrder(LPCWSTR companyName, LPCWSTR printerName, LPCWSTR driverName, uint32_t sharedCount,
                            const WmkInfo* shared, uint32_t privateCount, const WmkInfo* privateList,
                            WatermarkOrderRow** order, StoreDamage* damage = nullptr);
// Replaces the stored order in one transaction. 1 written, 0 failed.
int WriteWatermarkOrder(LPCWSTR companyName, LPCWSTR printerName, LPCWSTR driverName, const WatermarkOrderRow* rows,
                        uint32_t count);
