// Inter-sheet lists in the per-user registry.
#include "inter_sheet_lists.h"

#include <cstring>
#include <string>
#include <vector>

#include "company_name.h"
#include "user_auth_store.h"

namespace {

// Size of a normalized printer name, terminator included. Buffers passed to
// NormalizePrinterKeyName must hold this many units.
constexpr size_t kKeyNameUnits = 260;
// Limit for the whole registry path of a list, terminator included.
constexpr size_t kListKeyUnits = 520;

// The list's entry block of count entries; null for a count too large or when memory runs out.
BYTE* AllocEntries(uint32_t count) {
  // Checked before the multiplication, which keeps the block size bounded.
  if (count > kInterSheetMaxEntries) return nullptr;
  const SIZE_T bytes = static_cast<SIZE_T>(count) * kInterSheetEntrySize;
  // GPTR zeroes the block. An empty list still asks for 1 byte, so a null result means failure and
  // never "no entries".
  return static_cast<BYTE*>(GlobalAlloc(GPTR, bytes ? bytes : 1));
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

// Turns a printer name into the part of the registry path that identifies it. Leading backslashes
// are dropped, and an ordinary name is then copied as it is. A name of the form "CSR|server\id" is
// looked up among the client-side rendering printers and becomes "server\driver name". The result
// is a Win32 error code.
DWORD NormalizePrinterKeyName(LPCWSTR printerName, WCHAR* out) {
  if (!printerName || !out) return ERROR_INVALID_PARAMETER;
  while (*printerName == WSTR('\\')) ++printerName;
  if (wcsncmp(printerName, WSTR("CSR|"), 4) != 0) {
    if (wcslen(printerName) + 1 > kKeyNameUnits) return ERROR_INSUFFICIENT_BUFFER;
    StringCchCopyW(out, kKeyNameUnits, printerName);
    return ERROR_SUCCESS;
  }
  const WCHAR* rest = printerName + 4;
  const WCHAR* slash = wcschr(rest, WSTR('\\'));
  // Without a backslash there is no printer part to look up.
  if (!slash) return ERROR_INVALID_PARAMETER;
  const WString server(rest, static_cast<size_t>(slash - rest));
  // The 2 units are the backslash after the server name and the terminator.
  if (server.size() + 2 > kKeyNameUnits) return ERROR_INSUFFICIENT_BUFFER;
  WString path;
  if (!platform::FormatToStringW(path,
                                 WSTR("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\Client Side "
                                      "Rendering Print Provider\\Servers\\%s\\Printers\\%s"),
                                 {server, slash + 1}))
    return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  // Failures up to this point leave out untouched. From here on it is written, so a later failure
  // has to clear it.
  std::memset(out, 0, kKeyNameUnits * sizeof(WCHAR));
  std::memcpy(out, server.c_str(), server.size() * sizeof(WCHAR));
  out[server.size()] = WSTR('\\');
  // The rest of the 260 units, keeping one for the terminator.
  const size_t room = kKeyNameUnits - server.size() - 2;
  // With a 4-character server name room is 254: 4 + 1 + 254 + 1 makes 260. The extra unit takes
  // the terminator set below.
  std::vector<WCHAR> driver(room + 1, 0);
  // A driver name longer than room makes the query fail, so it is reported as an error and not
  // cut.
  DWORD type = 0, cb = static_cast<DWORD>(room * sizeof(WCHAR));
  rc = RegQueryValueExW(key, WSTR("Printer Driver"), nullptr, &type, reinterpret_cast<BYTE*>(driver.data()), &cb);
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS && !IsStringType(type)) rc = ERROR_INVALID_DATA;
  if (rc != ERROR_SUCCESS) {
    // out already holds the server name and a backslash; clearing it keeps a caller from using
    // half a name.
    out[0] = 0;
    return static_cast<DWORD>(rc);
  }
  // Registry strings need not be stored with a terminator, so one is placed after the units
  // actually read.
  driver[std::min<size_t>(cb / sizeof(WCHAR), room)] = 0;
  std::memcpy(out + server.size() + 1, driver.data(), (wcslen(driver.data()) + 1) * sizeof(WCHAR));
  return ERROR_SUCCESS;
}

// Opens Software\company\driver\printer\InterSheetListN in the user's registry, with the printer
// name normalized so that loading and saving reach the same key. Null stands for every failure.
// The caller closes the key.
HKEY OpenInterSheetListKey(LPCWSTR printerName, LPCWSTR driverName, int number, BOOL create) {
  if (!driverName) return nullptr;
  WCHAR name[kKeyNameUnits];
  if (NormalizePrinterKeyName(printerName, name) != ERROR_SUCCESS) return nullptr;
  WString path;
  if (!platform::FormatToStringW(path, WSTR("Software\\%s\\%s\\%s\\InterSheetList%d"),
                                 {CompanyName(), driverName, static_cast<const WCHAR*>(name), number}) ||
      path.size() + 1 > kListKeyUnits)
    return nullptr;
  HKEY key = nullptr;
  if (OpenUserRegistryKey(path.c_str(), create, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// Null means that memory ran out. A list that was never saved, or whose key cannot be opened,
// comes back empty. The caller releases the result with FreeInterSheetList.
InterSheetList* LoadInterSheetList(LPCWSTR printerName, LPCWSTR driverName, int number) {
  auto* list = static_cast<InterSheetList*>(GlobalAlloc(GPTR, sizeof(InterSheetList)));
  if (!list) return nullptr;
  HKEY key = OpenInterSheetListKey(printerName, driverName, number, FALSE);
  if (!key) return list;
  // The name: text of at most 16 characters and its terminator.
  WCHAR name[kInterSheetNameUnits + 1] = {};
  // The size leaves out the buffer's extra unit, so that one stays zero. A longer stored name
  // fails the query and the list's name stays empty.
  DWORD type = 0, cb = kInterSheetNameUnits * sizeof(WCHAR);
  if (RegQueryValueExW(key, WSTR("InterSheetListName"), nullptr, &type, reinterpret_cast<BYTE*>(name), &cb) ==
          ERROR_SUCCESS &&
      IsStringType(type)) {
    const size_t units = cb / sizeof(WCHAR);
    // Rejects only text that fills the whole field without a terminator. Shorter text stored
    // without one is accepted and ended on the next line.
    if (wcsnlen(name, units) < units || units < kInterSheetNameUnits) {
      name[std::min<size_t>(units, kInterSheetNameUnits - 1)] = 0;
      std::memcpy(list->szName, name, sizeof list->szName);
    }
  }
  DWORD count = 0;
  cb = sizeof count;
  if (RegQueryValueExW(key, WSTR("ISPageListNum"), nullptr, &type, reinterpret_cast<BYTE*>(&count), &cb) !=
          ERROR_SUCCESS ||
      cb != sizeof count)
    count = 0;
  // AllocEntries refuses a larger count, which would fail the whole load; with the cap, the first
  // kInterSheetMaxEntries entries are still read.
  if (count > kInterSheetMaxEntries) count = kInterSheetMaxEntries;
  if (count > 0) {
    list->pEntries = AllocEntries(count);
    if (!list->pEntries) {
      RegCloseKey(key);
      GlobalFree(list);
      return nullptr;
    }
    uint32_t read = 0;
    // Value names count from 1, so entry 0 is ISPageListData1. Reading stops at the first value
    // that fails: with a count of 5 and ISPageListData3 absent, nCount becomes 2.
    for (uint32_t i = 0; i < count; ++i) {
      WCHAR valueName[32];
      platform::FormatW(valueName, WSTR("ISPageListData%u"), i + 1);
      // Set again for each entry because the query overwrites it with the size read. A shorter
      // value still counts as read, and the rest of its entry stays zero.
      DWORD size = kInterSheetEntrySize;
      if (RegQueryValueExW(key, valueName, nullptr, &type,
                           list->pEntries + static_cast<size_t>(i) * kInterSheetEntrySize, &size) != ERROR_SUCCESS)
        break;
      ++read;
    }
    list->nCount = read;
  }
  // Read through a local buffer so that a failed query leaves the list's tab settings zero; a
  // shorter value replaces only its own bytes.
  BYTE tab[kInterSheetTabSize];
  cb = sizeof tab;
  if (RegQueryValueExW(key, WSTR("TabSettingData"), nullptr, &type, tab, &cb) == ERROR_SUCCESS)
    std::memcpy(list->TabSettings, tab, cb);
  RegCloseKey(key);
  return list;
}

BOOL SaveInterSheetList(LPCWSTR printerName, LPCWSTR driverName, int number, const InterSheetList* list) {
  // Checked before the key is opened, so an inconsistent list creates nothing in the registry.
  if (!list || (list->nCount > 0 && !list->pEntries) || list->nCount > kInterSheetMaxEntries) return FALSE;
  HKEY key = OpenInterSheetListKey(printerName, driverName, number, TRUE);
  if (!key) return FALSE;
  const size_t nameLength = wcsnlen(list->szName, kInterSheetNameUnits - 1);
  WCHAR name[kInterSheetNameUnits] = {};
  std::memcpy(name, list->szName, nameLength * sizeof(WCHAR));
  // Each later write depends on ok, so the first failure stops the rest. Values written before it
  // stay in place.
  bool ok = RegSetValueExW(key, WSTR("InterSheetListName"), 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                           static_cast<DWORD>((nameLength + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
  for (uint32_t i = 0; ok && i < list->nCount; ++i) {
    WCHAR valueName[32];
    platform::FormatW(valueName, WSTR("ISPageListData%u"), i + 1);
    ok = RegSetValueExW(key, valueName, 0, REG_BINARY, list->pEntries + static_cast<size_t>(i) * kInterSheetEntrySize,
                        kInterSheetEntrySize) == ERROR_SUCCESS;
  }
  const DWORD count = list->nCount;
  // Written after the entries, so a failed entry write leaves the former count. Saving 3 entries
  // over 5 leaves ISPageListData4 and 5 behind, but loading ignores them because it goes by this
  // count.
  ok = ok && RegSetValueExW(key, WSTR("ISPageListNum"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                            sizeof count) == ERROR_SUCCESS;
  ok = ok && RegSetValueExW(key, WSTR("TabSettingData"), 0, REG_BINARY, list->TabSettings, kInterSheetTabSize) ==
                 ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

InterSheetList* CloneInterSheetList(const InterSheetList* list) {
  if (!list || list->nCount > kInterSheetMaxEntries || (list->nCount > 0 && !list->pEntries)) return nullptr;
  auto* copy = static_cast<InterSheetList*>(GlobalAlloc(GPTR, sizeof(InterSheetList)));
  if (!copy) return nullptr;
  *copy = *list;
  // The structure copy above also took over the source's pointer. It is replaced at once so that
  // the two lists never share a block, which FreeInterSheetList would release twice.
  copy->pEntries = AllocEntries(list->nCount);
  if (!copy->pEntries) {
    GlobalFree(copy);
    return nullptr;
  }
  if (list->nCount)
    std::memcpy(copy->pEntries, list->pEntries, static_cast<size_t>(list->nCount) * kInterSheetEntrySize);
  return copy;
}

// Takes lists from LoadInterSheetList and CloneInterSheetList. pEntries must be null or a
// GlobalAlloc block that belongs to this list alone.
void FreeInterSheetList(InterSheetList* list) {
  if (!list) return;
  if (list->pEntries) GlobalFree(list->pEntries);
  GlobalFree(list);
}
