// The watermark lists by printer name, and the seeding exports.
#include "watermark_store.h"

#include "user_auth_store.h"
#include "watermark_lists.h"

namespace {

// Counted in WCHARs, not bytes. UserKeyPath takes its buffer as a bare pointer and passes this
// size on, so every array given to it must have this many units.
constexpr size_t kKeyPathUnits = 520;

bool UserKeyPath(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR suffix, WCHAR* path) {
  // An empty driver name is refused like a null one, but an empty printer name goes through.
  if (!printerName || !driverName || !*driverName) return false;
  return BuildUserKeyPathForNames(driverName, printerName, suffix, path, kKeyPathUnits) != FALSE;
}

// Takes over the open handle and closes it. The result is that of ClosePrinter, so it tells
// nothing about the seeding.
int SeedPrinter(HANDLE printer) {
  SeedDefaultWatermarks(printer);
  return ClosePrinter(printer);
}

}  // namespace

DRIVER_EXPORT int WINAPI Prc_RegDefWMarkA(LPCSTR printerName) {
  // Full access includes the right to administer the printer: for an account without it the open
  // fails, and the export returns 0 with nothing seeded.
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterA(const_cast<LPSTR>(printerName), &printer, &defaults) || !printer) return 0;
  return SeedPrinter(printer);
}

DRIVER_EXPORT int WINAPI Prc_RegDefWMarkW(LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults) || !printer) return 0;
  return SeedPrinter(printer);
}

uint32_t ReadUserWatermarks(LPCWSTR, LPCWSTR printerName, LPCWSTR driverName, WmkInfo** list, StoreDamage* damage) {
  if (!list) return 0;
  *list = nullptr;
  WCHAR path[kKeyPathUnits];
  HKEY key = nullptr;
  // With no key to open, the result is 0 with *list still null and damage untouched.
  if (!UserKeyPath(printerName, driverName, nullptr, path) ||
      RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  const uint32_t kept = ReadWatermarkRecordsFromKey(key, list, damage);
  RegCloseKey(key);
  return kept;
}

int WriteUserWatermarks(LPCWSTR, LPCWSTR printerName, LPCWSTR driverName, const WmkInfo* records, uint32_t count) {
  // The flag after each count says whether that part is written, so a count of 0 with TRUE differs
  // from a part left alone.
  return SaveUserWatermarkLists(printerName, driverName, records, count, TRUE, nullptr, 0, FALSE);
}

uint32_t ReadWatermarkOrder(LPCWSTR, LPCWSTR printerName, LPCWSTR driverName, uint32_t sharedCount,
                            const WmkInfo* shared, uint32_t privateCount, const WmkInfo* privateList,
                            WatermarkOrderRow** order, StoreDamage* damage) {
  if (!order) return 0;
  *order = nullptr;
  WCHAR path[kKeyPathUnits];
  HKEY key = nullptr;
  // A missing order key is no failure: the reader gets a null key and still builds rows from both
  // lists.
  if (!UserKeyPath(printerName, driverName, WSTR("WMOrder"), path) ||
      RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    key = nullptr;
  const uint32_t n = ReadWatermarkOrderFromKey(key, sharedCount, shared, privateCount, privateList,
                                               kMaxStoredWatermarks, order, damage);
  if (key) RegCloseKey(key);
  return n;
}

int WriteWatermarkOrder(LPCWSTR, LPCWSTR printerName, LPCWSTR driverName, const WatermarkOrderRow* rows,
                        uint32_t count) {
  return SaveUserWatermarkLists(printerName, driverName, nullptr, 0, FALSE, rows, count, TRUE);
}
