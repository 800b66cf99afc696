// The printer's and the user's watermark lists and the user's watermark order.
#include "watermark_lists.h"

#include <cstring>

#include "desc_lists.h"
#include "font_lookup.h"
#include "oemdev.h"
#include "sheet_context.h"
#include "user_auth_store.h"
#include "watermark_names.h"

namespace {

// Loads, saves and merges watermark lists held in two places: printer data for the shared list,
// per-user registry keys for the private list and the display order. Readers hand back
// LocalAlloc'd blocks of packed records, which pass through aligned locals one at a time. Both
// lists must be loaded before the order, because stored order rows are checked against them and
// records without a row are appended. A shared write is covered by one pending value that readers
// prefer, a private save by a registry transaction, and AddUserWatermark by the sequence of its
// writes.
constexpr size_t kKeyPathUnits = 520;
// While this value exists and passes its checks, ReadPrinterWatermarks ignores the count and the
// numbered values, so a writer may change those one by one.
constexpr LPCWSTR kPendingValue = WSTR("WMInfoPending");

// A zeroed block of count records (count is capped by the caller, so the size cannot overflow).
template <class T>
T* AllocRecords(size_t count) {
  // LPTR gives fixed, zeroed memory, so the handle is the pointer itself and LocalFree releases
  // it. A count of 0 still gets one record, so null can only mean that the allocation failed.
  return static_cast<T*>(LocalAlloc(LPTR, (count ? count : 1) * sizeof(T)));
}

// Records lie sizeof(WmkInfo) bytes apart, an odd 449, so most of them start misaligned. Going
// through bytes and memcpy avoids a misaligned access; the caller keeps i inside the block.
void PutRecord(WmkInfo* list, size_t i, const WmkInfo& record) {
  std::memcpy(reinterpret_cast<BYTE*>(list) + i * sizeof(WmkInfo), &record, sizeof(record));
}

// Reads "WaterMark1" .. "WaterMark<count>" through read(name, record, &type, &size) -> status, keeping the
// intact records (REG_BINARY of exactly 449 bytes) in order and reporting the others.
template <class Read>
uint32_t ReadRecords(uint32_t count, const WCHAR* where, Read read, WmkInfo** list, StoreDamage* damage) {
  // The stored count bounds both the allocation and the loop, so a damaged count of 4,000,000,000
  // costs 1000 lookups at most.
  if (count > kMaxStoredWatermarks) count = kMaxStoredWatermarks;
  // Once this succeeds *list is set even when no record is kept, so a return of 0 can still come
  // with a block the caller must free.
  WmkInfo* records = AllocRecords<WmkInfo>(static_cast<size_t>(count) + 1);
  if (!records) return 0;
  uint32_t kept = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    WCHAR name[32];
    platform::FormatW(name, WSTR("WaterMark%u"), i);
    alignas(8) WmkInfo record{};
    DWORD size = sizeof(record), type = 0;
    const DWORD status = read(name, &record, &type, &size);
    // ERROR_MORE_DATA means the value exists but is longer than a record. It is let through here
    // so that the next check reports it as malformed rather than missing.
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
      NoteStoreDamage(damage, where, name, WSTR("missing"));
      continue;
    }
    // A 448-byte value reads successfully and is caught by its size; a 450-byte one is caught by
    // its status. When both type and size are wrong, the type is what gets reported.
    if (status != ERROR_SUCCESS || type != REG_BINARY || size != sizeof(record)) {
      NoteStoreDamage(damage, where, name, type != REG_BINARY ? WSTR("not REG_BINARY") : WSTR("not 449 bytes"));
      continue;
    }
    TerminateWatermarkFields(&record);
    // kept falls behind i once an entry is skipped: with WaterMark1 and WaterMark3 intact and
    // WaterMark2 damaged, WaterMark3 lands at index 1. Positions in the list therefore need not
    // match the numbers in the value names.
    PutRecord(records, kept++, record);
  }
  *list = records;
  return kept;
}

// The shared list written whole as one value, when a writer left it: *list as ReadRecords gives it.
bool ReadPendingList(HANDLE printer, WmkInfo** list, uint32_t* count) {
  DWORD type = 0, needed = 0;
  // A first call without a buffer asks only for the type and size. Anything but a REG_BINARY value
  // with room for the 4-byte count makes the caller fall back to the numbered values.
  const DWORD probe = GetPrinterDataW(printer, const_cast<LPWSTR>(kPendingValue), &type, nullptr, 0, &needed);
  if ((probe != ERROR_MORE_DATA && probe != ERROR_SUCCESS) || type != REG_BINARY || needed < 4) return false;
  // The largest valid value is 4 + 1000 * 449 = 449004 bytes. A longer one is refused before
  // memory is allocated for it.
  const size_t most = 4 + static_cast<size_t>(kMaxStoredWatermarks) * sizeof(WmkInfo);
  if (needed > most) return false;
  BYTE* bytes = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!bytes) return false;
  DWORD got = 0;
  uint32_t n = 0;
  // The value may be replaced between the two calls, so the second must deliver exactly the size
  // the first announced.
  bool ok = GetPrinterDataW(printer, const_cast<LPWSTR>(kPendingValue), &type, bytes, needed, &got) == ERROR_SUCCESS &&
            got == needed;
  if (ok) {
    std::memcpy(&n, bytes, 4);
    // The count inside must account for every byte: n = 2 needs exactly 4 + 2 * 449 = 902. The
    // limit on n is tested first, which keeps the product small.
    ok = n <= kMaxStoredWatermarks && static_cast<size_t>(got) == 4 + static_cast<size_t>(n) * sizeof(WmkInfo);
  }
  // n = 0 is a valid pending list and still gets a block. The function then returns true with no
  // records, so an emptied shared list is not replaced by the old numbered entries.
  WmkInfo* records = ok ? AllocRecords<WmkInfo>(static_cast<size_t>(n) + 1) : nullptr;
  if (records) {
    for (uint32_t i = 0; i < n; ++i) {
      alignas(8) WmkInfo record;
      std::memcpy(&record, bytes + 4 + static_cast<size_t>(i) * sizeof(WmkInfo), sizeof(record));
      TerminateWatermarkFields(&record);
      PutRecord(records, i, record);
    }
  }
  LocalFree(bytes);
  if (!records) return false;
  *list = records;
  *count = n;
  return true;
}

// Gives the per-user printer key when suffix is null, or a key below it when suffix is "WMOrder".
// An empty driver name is refused, while an empty printer name is passed on. path must hold
// kKeyPathUnits characters.
bool UserKeyPath(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR suffix, WCHAR* path) {
  if (!printerName || !driverName || !*driverName) return false;
  return BuildUserKeyPathForNames(driverName, printerName, suffix, path, kKeyPathUnits) != FALSE;
}

// Compares up to the first terminator, so leftover characters after it do not matter. Two titles
// that fill all 32 units without a terminator are equal when every unit matches.
bool TitlesEqual(const WCHAR (&a)[32], const WCHAR (&b)[32]) {
  for (size_t i = 0; i < 32; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

// Takes null for any list that was never allocated, so AddUserWatermark can call it once at its
// end whatever failed before.
void FreeLists(WmkInfo* printerList, WmkInfo* userList, WatermarkOrderRow* order) {
  if (printerList) LocalFree(printerList);
  if (userList) LocalFree(userList);
  if (order) LocalFree(order);
}

// A text into a field, cut to the field's size less its terminator (the built-in texts are far shorter).
template <typename Char, size_t N>
constexpr void CopyText(Char (&field)[N], const Char* text) {
  // No terminator is written here: the field must already be zeroed, as MakeBuiltIn's w{} makes
  // it. The bound i + 1 < N leaves the last element untouched.
  for (size_t i = 0; i + 1 < N && text[i]; ++i) field[i] = text[i];
}

// Made as the program is built: the table is read-only data, written by no process.
constexpr WmkInfo MakeBuiltIn(const char* key, const WCHAR* title, const WCHAR* text, int16_t style, uint16_t size,
                              int16_t angle, int32_t x, int32_t y, uint16_t frame) {
  WmkInfo w{};
  CopyText(w.szKey, key);
  CopyText(w.szWmkTitle, title);
  CopyText(w.szWmkStr, text);
  // The closing row with the empty title gets no face name; the named watermarks all get this one.
  if (*title) CopyText(w.szFontName, WSTR("Arial"));
  w.nStyle = style;
  w.wSize = size;
  w.crColor = 0x0000FF;
  w.nAngle = angle;
  w.ptWmkPos = {x, y};
  w.ptStrPOS = {0, 0};
  w.wFrame = frame;
  w.bBkGrnd = 1;
  return w;
}

}  // namespace

// There is no bounds check: i must be below the count the list was read with. Callers use the
// aligned copy to reach the fields and to pass a record to other functions.
void CopyWatermarkAt(const WmkInfo* list, size_t i, WmkInfo* out) {
  std::memcpy(out, reinterpret_cast<const BYTE*>(list) + i * sizeof(WmkInfo), sizeof(WmkInfo));
}

// Overwrites only the last element of each field, so a text that fills its whole field loses its
// final character and shorter ones are unchanged. szWmkStr has 129 elements, hence index 128.
void TerminateWatermarkFields(WmkInfo* watermark) {
  if (!watermark) return;
  watermark->szKey[31] = 0;
  watermark->szWmkTitle[31] = 0;
  watermark->szWmkStr[128] = 0;
  watermark->szFontName[31] = 0;
}

// The table is static and constant, so the pointer stays valid and must not be freed. Its last row
// lies at index kBuiltInWatermarkCount, just past the range that SeedDefaultWatermarks writes.
const WmkInfo* BuiltInWatermarks() {
  static constexpr WmkInfo table[kBuiltInWatermarkCount + 1] = {
      MakeBuiltIn("WM_001", WSTR("CONFIDENTIAL"), WSTR("Confidential"), 1, 200, 0, 0, 0, 2),
      MakeBuiltIn("WM_002", WSTR("TOP SECRET"), WSTR("Top Secret"), 3, 48, 0, 28, -36, 3),
      MakeBuiltIn("WM_003", WSTR("COPY"), WSTR("Copy"), 3, 48, 0, 28, -36, 3),
      MakeBuiltIn("WM_004", WSTR("DO NOT COPY"), WSTR("Do Not Copy"), 3, 48, -45, 50, -50, 3),
      MakeBuiltIn("WM_005", WSTR("DRAFT"), WSTR("Draft"), 1, 114, 45, 0, 0, 1),
      MakeBuiltIn("WM_006", WSTR("FINAL"), WSTR("Final"), 1, 88, 45, 0, 0, 1),
      MakeBuiltIn("", WSTR(""), WSTR(""), 1, 72, 0, 0, 0, 1),
  };
  return table;
}

// A stored count below six has its entries replaced, not completed: with a count of 2, WaterMark1
// and WaterMark2 are overwritten too and the count becomes 6. A count that cannot be read is
// treated the same way.
void SeedDefaultWatermarks(HANDLE printer) {
  if (!printer) return;
  DWORD count = 0, type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("WMInfoCnt")), &type, reinterpret_cast<BYTE*>(&count),
                      sizeof(count), &needed) == ERROR_SUCCESS &&
      needed == sizeof(count) && count >= kBuiltInWatermarkCount)
    return;
  // The entries first and the count last, so that a seeding stopped part way never counts a missing entry.
  const WmkInfo* table = BuiltInWatermarks();
  for (uint32_t i = 0; i < kBuiltInWatermarkCount; ++i) {
    WCHAR name[32];
    platform::FormatW(name, WSTR("WaterMark%u"), i + 1);
    alignas(8) WmkInfo w;
    CopyWatermarkAt(table, i, &w);
    if (SetPrinterDataW(printer, name, REG_BINARY, reinterpret_cast<BYTE*>(&w), sizeof(w)) != ERROR_SUCCESS) return;
  }
  DWORD six = kBuiltInWatermarkCount;
  SetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("WMInfoCnt")), REG_DWORD, reinterpret_cast<BYTE*>(&six),
                  sizeof(six));
}

// Looks for a pending list first and returns it without reading "WMInfoCnt". The count returned
// may reach kMaxStoredWatermarks; ReadPrinterWatermarkList applies the smaller limit.
uint32_t ReadPrinterWatermarks(HANDLE printer, WmkInfo** list, StoreDamage* damage) {
  if (!list) return 0;
  *list = nullptr;
  if (!printer) return 0;
  uint32_t pending = 0;
  if (ReadPendingList(printer, list, &pending)) return pending;
  DWORD count = 0, type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("WMInfoCnt")), &type, reinterpret_cast<BYTE*>(&count),
                      sizeof(count), &needed) != ERROR_SUCCESS ||
      needed != sizeof(count))
    return 0;
  // Adapts the printer-data call to what ReadRecords expects. got receives the size of the stored
  // value, which may exceed the record when the status is ERROR_MORE_DATA.
  auto read = [printer](const WCHAR* name, WmkInfo* record, DWORD* valueType, DWORD* size) {
    DWORD got = 0;
    const DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(name), valueType, reinterpret_cast<BYTE*>(record),
                                         sizeof(*record), &got);
    *size = got;
    return status;
  };
  return ReadRecords(count, WSTR("the shared watermarks"), read, list, damage);
}

// A return of 0 does not always mean that nothing changed. Once the pending value is stored, a
// later failure leaves it in place and readers already get the new list from it; calling again
// with the same records repeats every step.
int WritePrinterWatermarksToHandle(HANDLE printer, const WmkInfo* records, uint32_t count) {
  if (!printer || (count && !records) || count > kMaxStoredWatermarks) return 0;
  // The old count must be read before it is overwritten below, since it tells how far the old
  // entries reach. If it cannot be read, no tail is emptied.
  DWORD oldCount = 0, type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("WMInfoCnt")), &type, reinterpret_cast<BYTE*>(&oldCount),
                      sizeof(oldCount), &needed) != ERROR_SUCCESS ||
      needed != sizeof(oldCount))
    oldCount = 0;
  if (oldCount > kMaxStoredWatermarks) oldCount = kMaxStoredWatermarks;
  // 1. The new list whole, as one value: from here on readers take it.
  const size_t bytes = 4 + static_cast<size_t>(count) * sizeof(WmkInfo);
  BYTE* pending = static_cast<BYTE*>(LocalAlloc(LPTR, bytes));
  if (!pending) return 0;
  std::memcpy(pending, &count, 4);
  // records may be null when count is 0, so the copy is skipped then and the pending value is just
  // the 4-byte count.
  if (count) std::memcpy(pending + 4, records, static_cast<size_t>(count) * sizeof(WmkInfo));
  const DWORD status =
      SetPrinterDataW(printer, const_cast<LPWSTR>(kPendingValue), REG_BINARY, pending, static_cast<DWORD>(bytes));
  LocalFree(pending);
  if (status != ERROR_SUCCESS) return 0;
  // 2. The entries, the count and the emptied old tail in the stored format.
  for (uint32_t i = 0; i < count; ++i) {
    WCHAR name[32];
    platform::FormatW(name, WSTR("WaterMark%u"), i + 1);
    alignas(8) WmkInfo w;
    CopyWatermarkAt(records, i, &w);
    if (SetPrinterDataW(printer, name, REG_BINARY, reinterpret_cast<BYTE*>(&w), sizeof(w)) != ERROR_SUCCESS) return 0;
  }
  DWORD newCount = count;
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("WMInfoCnt")), REG_DWORD, reinterpret_cast<BYTE*>(&newCount),
                      sizeof(newCount)) != ERROR_SUCCESS)
    return 0;
  // Going from five entries to three empties WaterMark4 and WaterMark5. This comes after the new
  // count is stored, so the count never covers an emptied entry.
  for (uint32_t i = count + 1; i <= oldCount; ++i) {
    WCHAR name[32];
    platform::FormatW(name, WSTR("WaterMark%u"), i);
    if (SetPrinterDataW(printer, name, REG_BINARY, nullptr, 0) != ERROR_SUCCESS) return 0;
  }
  // 3. The stored values now say the same: the whole copy goes.
  return DeletePrinterDataW(printer, const_cast<LPWSTR>(kPendingValue)) == ERROR_SUCCESS ? 1 : 0;
}

// Administer access is requested when the printer is opened, so a caller without that right fails
// here, before any value is written.
int WritePrinterWatermarks(LPCWSTR printerName, const WmkInfo* records, uint32_t count) {
  if (!printerName) return 0;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults) || !printer) return 0;
  const int ok = WritePrinterWatermarksToHandle(printer, records, count);
  ClosePrinter(printer);
  return ok;
}

uint32_t ReadWatermarkRecordsFromKey(HKEY key, WmkInfo** list, StoreDamage* damage) {
  if (!list) return 0;
  *list = nullptr;
  if (!key) return 0;
  DWORD count = 0, type = 0, size = sizeof(count);
  if (RegQueryValueExW(key, WSTR("WMInfoCnt"), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
          ERROR_SUCCESS ||
      size != sizeof(count))
    return 0;
  // RegQueryValueExW uses the size as input and output, so it is set to the full record before
  // each query.
  auto read = [key](const WCHAR* name, WmkInfo* record, DWORD* valueType, DWORD* got) {
    *got = sizeof(*record);
    return static_cast<DWORD>(RegQueryValueExW(key, name, nullptr, valueType, reinterpret_cast<BYTE*>(record), got));
  };
  return ReadRecords(count, WSTR("the private watermarks"), read, list, damage);
}

// This function does not undo a partial write: after a failure some old values are gone and some
// new ones are present. SaveUserWatermarkLists calls it inside a transaction and rolls that back
// on a 0.
int WriteWatermarkRecordsToKey(HKEY key, const WmkInfo* records, uint32_t count) {
  if (!key || (count && !records)) return 0;
  DWORD oldCount = 0, type = 0, size = sizeof(oldCount);
  if (RegQueryValueExW(key, WSTR("WMInfoCnt"), nullptr, &type, reinterpret_cast<BYTE*>(&oldCount), &size) ==
          ERROR_SUCCESS &&
      size == sizeof(oldCount)) {
    // Numbered values are deleted only as far as the old count reaches, at most 1000. Without a
    // readable old count nothing is deleted and the new entries overwrite those with the same
    // numbers.
    const uint32_t last = oldCount > kMaxStoredWatermarks ? kMaxStoredWatermarks : oldCount;
    for (uint32_t i = 1; i <= last; ++i) {
      WCHAR name[32];
      platform::FormatW(name, WSTR("WaterMark%u"), i);
      RegDeleteValueW(key, name);
    }
    RegDeleteValueW(key, WSTR("WMInfoCnt"));
  }
  for (uint32_t i = 0; i < count; ++i) {
    WCHAR name[32];
    platform::FormatW(name, WSTR("WaterMark%u"), i + 1);
    alignas(8) WmkInfo w;
    CopyWatermarkAt(records, i, &w);
    if (RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&w), sizeof(w)) != ERROR_SUCCESS)
      return 0;
  }
  const DWORD n = count;
  return RegSetValueExW(key, WSTR("WMInfoCnt"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof(n)) ==
                 ERROR_SUCCESS
             ? 1
             : 0;
}

// Builds the order in two passes: stored rows that still match a record, then records not yet
// placed. With printer watermarks A and B, user watermark C and stored rows C, X, A, where X no
// longer exists, the result is C, A, B.
uint32_t ReadWatermarkOrderFromKey(HKEY orderKey, uint32_t printerCount, const WmkInfo* printerList, uint32_t userCount,
                                   const WmkInfo* userList, uint32_t cap, WatermarkOrderRow** order,
                                   StoreDamage* damage) {
  if (!order) return 0;
  *order = nullptr;
  if (!printerList) printerCount = 0;
  if (!userList) userCount = 0;
  // The sum is taken in size_t so that it cannot wrap before it is cut to cap. n is both the size
  // of the block and the limit for both passes.
  size_t n = static_cast<size_t>(printerCount) + userCount;
  if (n > cap) n = cap;
  if (n == 0) return 0;
  WatermarkOrderRow* rows = AllocRecords<WatermarkOrderRow>(n);
  if (!rows) return 0;
  size_t taken = 0;
  // Tells whether a row still names a record of the given list. Each record is copied out first
  // because the comparison needs an aligned one.
  auto holds = [](const WatermarkOrderRow& row, const WmkInfo* list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      alignas(8) WmkInfo w;
      CopyWatermarkAt(list, i, &w);
      if (IsSameWatermarkName(&row, &w)) return true;
    }
    return false;
  };
  if (orderKey) {
    for (uint32_t i = 0; taken < n && i < kMaxStoredWatermarks; ++i) {
      WCHAR name[16];
      platform::FormatW(name, WSTR("WMOrder%02u"), i);
      WatermarkOrderRow row{};
      DWORD type = 0, size = sizeof(row);
      const LONG status = RegQueryValueExW(orderKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&row), &size);
      // Rows are numbered without gaps, so the first missing number ends the stored order. A row
      // that is present but malformed is only reported and skipped, and the rows after it still
      // count.
      if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) break;
      if (status != ERROR_SUCCESS || type != REG_BINARY || size != sizeof(row)) {
        NoteStoreDamage(damage, WSTR("the watermark order"), name,
                        type != REG_BINARY ? WSTR("not REG_BINARY") : WSTR("not 100 bytes"));
        continue;
      }
      // The names come from the registry and may fill their fields, so they are terminated before
      // being compared with the records.
      row.szKey[31] = 0;
      row.szName[31] = 0;
      // bPublic selects the list to search, so a private row is not kept alive by a shared
      // watermark of the same name.
      if (row.bPublic == 1 ? holds(row, printerList, printerCount) : holds(row, userList, userCount))
        rows[taken++] = row;
    }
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
    // One index runs over both lists: with three printer watermarks, i = 3 is the user's record 0.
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

// Deletion stops at the first number that cannot be deleted, normally the end of the old rows.
// Clearing them first matters when the new order is shorter: otherwise the reader would run on
// into old rows.
int WriteWatermarkOrderToKey(HKEY orderKey, const WatermarkOrderRow* rows, uint32_t count) {
  if (!orderKey || (count && !rows)) return 0;
  for (uint32_t i = 0; i < kMaxStoredWatermarks; ++i) {
    WCHAR name[16];
    platform::FormatW(name, WSTR("WMOrder%02u"), i);
    if (RegDeleteValueW(orderKey, name) != ERROR_SUCCESS) break;
  }
  for (uint32_t i = 0; i < count; ++i) {
    WCHAR name[16];
    platform::FormatW(name, WSTR("WMOrder%02u"), i);
    WatermarkOrderRow row;
    std::memcpy(&row, reinterpret_cast<const BYTE*>(rows) + static_cast<size_t>(i) * sizeof(row), sizeof(row));
    if (RegSetValueExW(orderKey, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&row), sizeof(row)) !=
        ERROR_SUCCESS)
      return 0;
  }
  return 1;
}

// Both keys are opened through the transaction, so record and order changes become visible
// together at the commit. Any failed step clears ok, which skips the remaining steps and leads to
// the rollback.
int SaveUserWatermarkLists(LPCWSTR printerName, LPCWSTR driverName, const WmkInfo* records, uint32_t count,
                           BOOL saveRecords, const WatermarkOrderRow* rows, uint32_t rowCount, BOOL saveOrder) {
  WCHAR path[kKeyPathUnits];
  if (!UserKeyPath(printerName, driverName, nullptr, path)) return 0;
  HANDLE tx = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  // CreateTransaction reports failure with INVALID_HANDLE_VALUE, not null.
  if (!tx || tx == INVALID_HANDLE_VALUE) return 0;
  HKEY key = nullptr, orderKey = nullptr;
  int ok = RegCreateKeyTransactedW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                   nullptr, &key, nullptr, tx, nullptr) == ERROR_SUCCESS;
  if (ok && saveRecords) ok = WriteWatermarkRecordsToKey(key, records, count);
  if (ok && saveOrder)
    ok = RegCreateKeyTransactedW(key, WSTR("WMOrder"), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                 nullptr, &orderKey, nullptr, tx, nullptr) == ERROR_SUCCESS &&
         WriteWatermarkOrderToKey(orderKey, rows, rowCount);
  if (ok) ok = CommitTransaction(tx) ? 1 : 0;
  if (!ok) RollbackTransaction(tx);
  if (orderKey) RegCloseKey(orderKey);
  if (key) RegCloseKey(key);
  CloseHandle(tx);
  return ok;
}

// Tests the face on a display device context. If the name is empty, the face is not found or no
// context can be created, the field is replaced by the template's face, or by Arial when the
// template has none.
void ResolveWatermarkFont(WmkInfo* watermark) {
  if (!watermark) return;
  HDC dc = CreateDCW(WSTR("DISPLAY"), nullptr, nullptr, nullptr);
  bool found = false;
  if (dc) {
    WCHAR face[32];
    std::memcpy(face, watermark->szFontName, sizeof(face));
    face[31] = 0;
    LOGFONTW logFont{};
    found = face[0] && FindFontByFaceName(dc, 0, face, 0, &logFont) != 0;
    DeleteDC(dc);
  }
  if (found) return;
  // Clearing the whole field first removes what a longer old name would leave behind the new one,
  // which matters to the whole-field comparison in SelectWatermarkListPos.
  std::memset(watermark->szFontName, 0, sizeof(watermark->szFontName));
  const WCHAR* fallback = GetDescLists().templateWatermark.szFontName;
  StringCchCopyW(watermark->szFontName, 32, fallback[0] ? fallback : WSTR("Arial"));
}

// Tries first to find the job's own record in the lists, wherever it now stands in the order. Only
// without such a match does it trust the stored position and load the record that row names. With
// no order loaded, dev is left unchanged.
void SelectWatermarkListPos(SheetContext* context, OEMDEV* dev) {
  if (!context || !dev) return;
  // GetSheetUiState takes a property page, so a temporary one is filled with just the context
  // pointer.
  PROPSHEETPAGEW page{};
  page.lParam = reinterpret_cast<LPARAM>(context);
  SheetUiState* ui = GetSheetUiState(&page);
  if (!ui || !ui->pWmkOrder || ui->nWmkOrderCount == 0) return;
  auto listOf = [ui](uint32_t bPublic, uint32_t* count) -> const WmkInfo* {
    *count = bPublic ? ui->nSharedWmkCount : ui->nPrivateWmkCount;
    return bPublic ? ui->pSharedWmkList : ui->pPrivateWmkList;
  };
  // bBkGrnd is not compared: records that differ only there count as the same, and the list's
  // value then replaces the job's.
  auto same = [](const WmkInfo& a, const WmkInfo& b) {
    return std::memcmp(a.szKey, b.szKey, sizeof(a.szKey)) == 0 &&
           std::memcmp(a.szWmkTitle, b.szWmkTitle, sizeof(a.szWmkTitle)) == 0 &&
           std::memcmp(a.szWmkStr, b.szWmkStr, sizeof(a.szWmkStr)) == 0 &&
           std::memcmp(a.szFontName, b.szFontName, sizeof(a.szFontName)) == 0 && a.nStyle == b.nStyle &&
           a.wSize == b.wSize && a.crColor == b.crColor && a.nAngle == b.nAngle && a.ptWmkPos.x == b.ptWmkPos.x &&
           a.ptWmkPos.y == b.ptWmkPos.y && a.ptStrPOS.x == b.ptStrPOS.x && a.ptStrPOS.y == b.ptStrPOS.y &&
           a.wFrame == b.wFrame;
  };
  if (dev->bWmk) {
    alignas(8) WmkInfo current;
    std::memcpy(&current, &dev->WmkInfo, sizeof(current));
    TerminateWatermarkFields(&current);
    // Both sides get the same font substitution before they are compared. Otherwise a record whose
    // face is not on this screen would differ from its own list entry once one of them had been
    // resolved.
    ResolveWatermarkFont(&current);
    for (uint32_t r = 0; r < ui->nWmkOrderCount; ++r) {
      const WatermarkOrderRow row = ui->pWmkOrder[r];
      uint32_t count = 0;
      const WmkInfo* list = listOf(row.bPublic, &count);
      for (uint32_t i = 0; list && i < count; ++i) {
        alignas(8) WmkInfo candidate;
        CopyWatermarkAt(list, i, &candidate);
        if (!IsSameWatermarkName(&row, &candidate)) continue;
        ResolveWatermarkFont(&candidate);
        // Several records may share a name, so a mismatch goes on to the next record instead of
        // giving up on the row.
        if (!same(current, candidate)) continue;
        dev->wWmkListPos = static_cast<uint16_t>(r);
        std::memcpy(&dev->WmkInfo, &candidate, sizeof(candidate));
        return;
      }
    }
  }
  // A position past the end, such as 7 in an order of five rows, falls back to the first row.
  const uint32_t p = dev->wWmkListPos < ui->nWmkOrderCount ? dev->wWmkListPos : 0;
  const WatermarkOrderRow row = ui->pWmkOrder[p];
  uint32_t count = 0;
  const WmkInfo* list = listOf(row.bPublic, &count);
  for (uint32_t i = 0; list && i < count; ++i) {
    alignas(8) WmkInfo candidate;
    CopyWatermarkAt(list, i, &candidate);
    if (!IsSameWatermarkName(&row, &candidate)) continue;
    dev->wWmkListPos = static_cast<uint16_t>(p);
    ResolveWatermarkFont(&candidate);
    std::memcpy(&dev->WmkInfo, &candidate, sizeof(candidate));
    return;
  }
}

// Only the returned count is cut: with 40 intact records the block holds all 40 and the caller is
// told 30. LocalFree still releases the whole block.
uint32_t ReadPrinterWatermarkList(HANDLE printer, WmkInfo** list) {
  const uint32_t kept = ReadPrinterWatermarks(printer, list);
  return kept > kMaxPrinterWatermarks ? kMaxPrinterWatermarks : kept;
}

uint32_t ReadUserWatermarkList(LPCWSTR printerName, LPCWSTR driverName, WmkInfo** list) {
  if (!list) return 0;
  *list = nullptr;
  WCHAR path[kKeyPathUnits];
  if (!UserKeyPath(printerName, driverName, nullptr, path)) return 0;
  HKEY key = nullptr;
  if (OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS) return 0;
  const uint32_t kept = ReadWatermarkRecordsFromKey(key, list);
  RegCloseKey(key);
  return kept > kMaxUserWatermarks ? kMaxUserWatermarks : kept;
}

// A missing order key is not an error. The null key makes ReadWatermarkOrderFromKey list the
// printer's watermarks and then the user's.
uint32_t BuildWatermarkOrder(LPCWSTR printerName, LPCWSTR driverName, uint32_t printerCount, const WmkInfo* printerList,
                             uint32_t userCount, const WmkInfo* userList, WatermarkOrderRow** order) {
  if (!order) return 0;
  *order = nullptr;
  WCHAR path[kKeyPathUnits];
  HKEY key = nullptr;
  if (!UserKeyPath(printerName, driverName, WSTR("WMOrder"), path) ||
      OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS)
    key = nullptr;
  const uint32_t n =
      ReadWatermarkOrderFromKey(key, printerCount, printerList, userCount, userList, kMaxWatermarkOrder, order);
  if (key) RegCloseKey(key);
  return n;
}

uint32_t ReadUserWatermarksAndOrder(LPCWSTR printerName, LPCWSTR driverName, uint32_t printerCount,
                                    const WmkInfo* printerList, WmkInfo** userList, uint32_t* userCount,
                                    WatermarkOrderRow** order) {
  // Whichever outputs were supplied are cleared before the argument check, so a caller can free or
  // read them after an early return.
  if (userList) *userList = nullptr;
  if (userCount) *userCount = 0;
  if (order) *order = nullptr;
  if (!userList || !userCount || !order) return 0;
  WCHAR path[kKeyPathUnits], orderPath[kKeyPathUnits];
  HKEY key = nullptr, orderKey = nullptr;
  if (!UserKeyPath(printerName, driverName, nullptr, path) || OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS)
    key = nullptr;
  if (key) {
    const uint32_t kept = ReadWatermarkRecordsFromKey(key, userList);
    *userCount = kept > kMaxUserWatermarks ? kMaxUserWatermarks : kept;
    // The order's key below the user's key: without the user's key there is none. Its whole path must still
    // fit, as when it is opened by that path.
    if (!UserKeyPath(printerName, driverName, WSTR("WMOrder"), orderPath) ||
        RegOpenKeyExW(key, WSTR("WMOrder"), 0, KEY_ALL_ACCESS, &orderKey) != ERROR_SUCCESS)
      orderKey = nullptr;
    RegCloseKey(key);
  }
  const uint32_t n =
      ReadWatermarkOrderFromKey(orderKey, printerCount, printerList, *userCount, *userList, kMaxWatermarkOrder, order);
  if (orderKey) RegCloseKey(orderKey);
  return n;
}

// Works without a transaction, so the sequence of the writes is what keeps the stored data
// readable if one fails. The lists and the order are read afresh here, not taken from the caller.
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
    // A duplicate needs both the same title and the same key; a record with an equal title but
    // another key is accepted. Only the user's own list is searched.
    if (TitlesEqual(w.szWmkTitle, record.szWmkTitle) && strncmp(w.szKey, record.szKey, 32) == 0)
      error = ERROR_ALREADY_EXISTS;
  }
  // Both limits are tested before anything is written. With 30 printer and 19 user watermarks the
  // new row is the 50th and still fits.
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
      error =
          static_cast<DWORD>(RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&w), sizeof(w)));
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
    // The error is set after the keys are closed and the lists freed, so those calls cannot
    // overwrite it.
    SetLastError(error);
    return -1;
  }
  return static_cast<int>(orderCount);
}
