// The printer's and the user's watermark lists and the user's watermark order.
#include "watermark_lists.h"

#include <cstring>

#include "user_auth_store.h"
#include "watermark_names.h"

namespace {

constexpr size_t kKeyPathUnits = 520;

// A zeroed block of count records (count is capped by the caller, so the size cannot overflow).
template <class T>
T* AllocRecords(size_t count) {
  return static_cast<T*>(LocalAlloc(LPTR, count * sizeof(T)));
}

void NoteDamagedRecord(const WCHAR* where, const WCHAR* value, DWORD size) {
  WCHAR text[200];
  if (platform::FormatW(text, WSTR("TRAXQEL: the watermark %s of %s is %u bytes long, not 449: left out\n"), value,
                        where, static_cast<unsigned>(size)) > 0)
    OutputDebugStringW(text);
}

// Reads the records 1 .. count of a list through read(name, record, &size) -> status, keeping the intact ones.
template <class Read>
uint32_t ReadRecords(uint32_t count, uint32_t cap, const WCHAR* where, Read read, WmkInfo** list) {
  if (count > cap) count = cap;
  WmkInfo* records = AllocRecords<WmkInfo>(static_cast<size_t>(count) + 1);
  if (!records) return 0;
  uint32_t kept = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    WCHAR name[32];
    platform::FormatW(name, WSTR("WaterMark%u"), i);
    alignas(8) WmkInfo record{};
    DWORD size = sizeof(record);
    const DWORD status = read(name, &record, &size);
    if (status != ERROR_SUCCESS || size != sizeof(record)) {
      NoteDamagedRecord(where, name, status == ERROR_SUCCESS || status == ERROR_MORE_DATA ? size : 0);
      continue;
    }
    TerminateWatermarkFields(&record);
    std::memcpy(reinterpret_cast<BYTE*>(records) + static_cast<size_t>(kept++) * sizeof(WmkInfo), &record,
                sizeof(record));
  }
  *list = records;
  return kept;
}

bool UserKeyPath(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR suffix, WCHAR* path) {
  if (!printerName || !driverName || !*driverName) return false;
  return BuildUserKeyPathForNames(driverName, printerName, suffix, path, kKeyPathUnits) != FALSE;
}

bool TitlesEqual(const WCHAR (&a)[32], const WCHAR (&b)[32]) {
  for (size_t i = 0; i < 32; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

void FreeLists(WmkInfo* printerList, WmkInfo* userList, WatermarkOrderRow* order) {
  if (printerList) LocalFree(printerList);
  if (userList) LocalFree(userList);
  if (order) LocalFree(order);
}

}  // namespace

void CopyWatermarkAt(const WmkInfo* list, size_t i, WmkInfo* out) {
  std::memcpy(out, reinterpret_cast<const BYTE*>(list) + i * sizeof(WmkInfo), sizeof(WmkInfo));
}

void TerminateWatermarkFields(WmkInfo* watermark) {
  if (!watermark) return;
  watermark->szKey[31] = 0;
  watermark->szWmkTitle[31] = 0;
  watermark->szWmkStr[128] = 0;
  watermark->szFontName[31] = 0;
}

uint32_t ReadPrinterWatermarkList(HANDLE printer, WmkInfo** list) {
  if (!list) return 0;
  *list = nullptr;
  if (!printer) return 0;
  DWORD count = 0, type = 0, needed = 0;
  if (GetPrinterDataW(printer, WSTR("WMInfoCnt"), &type, reinterpret_cast<BYTE*>(&count), sizeof(count), &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof(count))
    return 0;
  auto read = [printer](const WCHAR* name, WmkInfo* record, DWORD* size) {
    DWORD valueType = 0, got = 0;
    const DWORD status =
        GetPrinterDataW(printer, name, &valueType, reinterpret_cast<BYTE*>(record), sizeof(*record), &got);
    *size = got;
    return status;
  };
  return ReadRecords(count, kMaxPrinterWatermarks, WSTR("the printer"), read, list);
}

uint32_t ReadUserWatermarkList(LPCWSTR printerName, LPCWSTR driverName, WmkInfo** list) {
  if (!list) return 0;
  *list = nullptr;
  WCHAR path[kKeyPathUnits];
  if (!UserKeyPath(printerName, driverName, nullptr, path)) return 0;
  HKEY key = nullptr;
  if (OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0, type = 0, size = sizeof(count);
  uint32_t kept = 0;
  if (RegQueryValueExW(key, WSTR("WMInfoCnt"), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
          ERROR_SUCCESS &&
      size == sizeof(count)) {
    auto read = [key](const WCHAR* name, WmkInfo* record, DWORD* got) {
      DWORD valueType = 0;
      *got = sizeof(*record);
      return static_cast<DWORD>(
          RegQueryValueExW(key, name, nullptr, &valueType, reinterpret_cast<BYTE*>(record), got));
    };
    kept = ReadRecords(count, kMaxUserWatermarks, WSTR("the user"), read, list);
  }
  RegCloseKey(key);
  return kept;
}

uint32_t BuildWatermarkOrder(LPCWSTR printerName, LPCWSTR driverName, uint32_t printerCount, const WmkInfo* printerList,
                             uint32_t userCount, const WmkInfo* userList, WatermarkOrderRow** order) {
  if (!order) return 0;
  *order = nullptr;
  if (!printerList) printerCount = 0;
  if (!userList) userCount = 0;
  size_t n = static_cast<size_t>(printerCount) + userCount;
  if (n > kMaxWatermarkOrder) n = kMaxWatermarkOrder;
  if (n == 0) return 0;
  WatermarkOrderRow* rows = AllocRecords<WatermarkOrderRow>(n);
  if (!rows) return 0;
  size_t taken = 0;
  auto holds = [](const WatermarkOrderRow& row, const WmkInfo* list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      alignas(8) WmkInfo w;
      CopyWatermarkAt(list, i, &w);
      if (IsSameWatermarkName(&row, &w)) return true;
    }
    return false;
  };
  WCHAR path[kKeyPathUnits];
  HKEY key = nullptr;
  if (UserKeyPath(printerName, driverName, WSTR("WMOrder"), path) &&
      OpenUserRegistryKey(path, FALSE, &key) == ERROR_SUCCESS) {
    for (uint32_t i = 0; taken < n && i < 100; ++i) {
      WCHAR name[16];
      platform::FormatW(name, WSTR("WMOrder%02u"), i);
      WatermarkOrderRow row{};
      DWORD type = 0, size = sizeof(row);
      if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&row), &size) != ERROR_SUCCESS) break;
      row.szKey[31] = 0;
      row.szName[31] = 0;
      if (row.bPublic == 1 ? holds(row, printerList, printerCount) : holds(row, userList, userCount))
        rows[taken++] = row;
    }
    RegCloseKey(key);
  }
  // What the stored order does not name follows it: the printer's watermarks, then the user's.
  auto taken_already = [&](const WmkInfo& w, uint32_t bPublic) {
    for (size_t i = 0; i < taken; ++i)
      if (rows[i].bPublic == bPublic && IsSameWatermarkName(&rows[i], &w)) return true;
    return false;
  };
  for (uint32_t i = 0; i < printerCount + userCount && taken < n; ++i) {
    const uint32_t bPublic = i < printerCount ? 1 : 0;
    alignas(8) WmkInfo w;
    CopyWatermarkAt(bPublic ? printerList : userList, bPublic ? i : i - printerCount, &w);
    if (!taken_already(w, bPublic)) CopyWatermarkName(&rows[taken++], &w, bPublic);
  }
  if (taken == 0) {
    LocalFree(rows);
    return 0;
  }
  *order = rows;
  return static_cast<uint32_t>(taken);
}

int AddUserWatermark(HANDLE printer, LPCWSTR printerName, LPCWSTR driverName, const WmkInfo* watermark) {
  WCHAR path[kKeyPathUnits], orderPath[kKeyPathUnits];
  if (!watermark || !watermark->szWmkStr[0] || !UserKeyPath(printerName, driverName, nullptr, path) ||
      !UserKeyPath(printerName, driverName, WSTR("WMOrder"), orderPath)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  WmkInfo record = *watermark;
  TerminateWatermarkFields(&record);
  WmkInfo* printerList = nullptr;
  WmkInfo* userList = nullptr;
  WatermarkOrderRow* order = nullptr;
  const uint32_t printerCount = ReadPrinterWatermarkList(printer, &printerList);
  const uint32_t userCount = ReadUserWatermarkList(printerName, driverName, &userList);
  const uint32_t orderCount =
      BuildWatermarkOrder(printerName, driverName, printerCount, printerList, userCount, userList, &order);
  DWORD error = ERROR_SUCCESS;
  for (uint32_t i = 0; i < userCount; ++i) {
    alignas(8) WmkInfo w;
    CopyWatermarkAt(userList, i, &w);
    if (TitlesEqual(w.szWmkTitle, record.szWmkTitle) && strncmp(w.szKey, record.szKey, 32) == 0)
      error = ERROR_ALREADY_EXISTS;
  }
  if (!error && (userCount >= kMaxUserWatermarks || orderCount >= kMaxWatermarkOrder)) error = ERROR_TOO_MANY_NAMES;
  HKEY key = nullptr, orderKey = nullptr;
  if (!error) error = static_cast<DWORD>(OpenUserRegistryKey(path, TRUE, &key));
  if (!error) error = static_cast<DWORD>(OpenUserRegistryKey(orderPath, TRUE, &orderKey));
  // The order as the user sees it now, then the new row; then the record and the count that makes it part of
  // the list, last, so that an interrupted add leaves at most a row that names nothing.
  for (uint32_t i = 0; !error && i <= orderCount; ++i) {
    WatermarkOrderRow row{};
    if (i < orderCount)
      row = order[i];
    else
      CopyWatermarkName(&row, &record, 0);
    WCHAR name[16];
    platform::FormatW(name, WSTR("WMOrder%02u"), i);
    error = static_cast<DWORD>(
        RegSetValueExW(orderKey, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&row), sizeof(row)));
  }
  if (!error) {
    // The records as read (a damaged one left out) are stored again, so that the count names only intact ones.
    for (uint32_t i = 0; !error && i <= userCount; ++i) {
      WCHAR name[32];
      platform::FormatW(name, WSTR("WaterMark%u"), i + 1);
      alignas(8) WmkInfo w = record;
      if (i < userCount) CopyWatermarkAt(userList, i, &w);
      error = static_cast<DWORD>(
          RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&w), sizeof(w)));
    }
    const DWORD count = userCount + 1;
    if (!error)
      error = static_cast<DWORD>(
          RegSetValueExW(key, WSTR("WMInfoCnt"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count)));
  }
  if (key) RegCloseKey(key);
  if (orderKey) RegCloseKey(orderKey);
  FreeLists(printerList, userList, order);
  if (error) {
    SetLastError(error);
    return -1;
  }
  return static_cast<int>(orderCount);
}
