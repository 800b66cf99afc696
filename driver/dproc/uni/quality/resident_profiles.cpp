// The printer-resident colour profile lists and their store.
#include "resident_profiles.h"

#include <cstring>

#include "printer_helpers.h"
#include "user_auth_store.h"

namespace {

// Keeps three lists of fixed-size colour profile records in the current user's registry, one
// subkey per list. Each public wrapper names a class and passes on to the shared reader or writer,
// which takes its value names from one table and its key path from the printer and driver names.
// Reading fills a freshly allocated block and tolerates missing entries one by one, while writing
// is all or nothing under a transaction. Both limit the count to the slots of the block, which 12
// entries of 172 bytes fill exactly (2064).
static_assert(sizeof(ColorProfileEntry) == 172);
static_assert(kResidentProfileSlots * sizeof(ColorProfileEntry) <= kResidentProfileBlockSize);

struct ClassNames {
  LPCWSTR subkey;
  LPCWSTR countValue;
  LPCWSTR entryFormat;
};

// Indexed by ProfileClass, so the rows must stay in the order of the enum. The format takes the
// 0-based entry index: the first RGB source entry is RGBSc0 and the twelfth RGBSc11.
const ClassNames kClasses[3] = {
    {WSTR("Printer Resident\\RGB Source Profiles"), WSTR("RGBScNum"), WSTR("RGBSc%u")},
    {WSTR("Printer Resident\\Simulation Profiles"), WSTR("ICCSmNum"), WSTR("ICCSm%u")},
    {WSTR("Printer Resident\\Destination Profiles"), WSTR("DESTiNum"), WSTR("DESTi%u")},
};

bool KeyPath(HANDLE printer, ProfileClass which, WCHAR* path, size_t cch) {
  WCHAR name[MAX_PATH] = {}, driver[260] = {};
  // An empty driver name counts as a failure, so no path is built with that part blank.
  if (!GetPrinterName(printer, name, MAX_PATH) || !GetPrinterDriverName(printer, driver) || !driver[0]) return false;
  return BuildUserKeyPathForNames(driver, name, kClasses[which].subkey, path, cch) != FALSE;
}

// Terminates both names inside their fields.
void TerminateNames(ColorProfileEntry* e) {
  e->szProfileName[40] = 0;
  e->szDownloadName[40] = 0;
}

}  // namespace

void ReadResidentProfiles(HANDLE printer, ProfileClass which, ColorProfileEntry** block, uint32_t* count,
                          StoreDamage* damage) {
  // A class outside the table returns before *block is set, so the caller should start with a null
  // block and a zero count.
  if (!block || !count || which < 0 || which > 2) return;
  *block = static_cast<ColorProfileEntry*>(LocalAlloc(LPTR, kResidentProfileBlockSize));
  if (!*block) return;
  WCHAR path[600];
  HKEY key = nullptr;
  // From here on the block belongs to the caller even on an early return; *count is left as it
  // was.
  if (!KeyPath(printer, which, path, 600) || RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  DWORD stored = 0, type = 0, size = sizeof(stored);
  if (RegQueryValueExW(key, kClasses[which].countValue, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) ==
          ERROR_SUCCESS &&
      size == sizeof(stored)) {
    // Limits the loop to the block: a stored 20 gives 12, so the copy below cannot run past the
    // last slot.
    const uint32_t n = stored > kResidentProfileSlots ? kResidentProfileSlots : stored;
    *count = n;
    for (uint32_t i = 0; i < n; ++i) {
      WCHAR name[24];
      platform::FormatW(name, kClasses[which].entryFormat, i);
      // Read into a local first, so that a value of the wrong type or length never reaches the
      // caller's block.
      ColorProfileEntry entry{};
      DWORD entryType = 0, entrySize = sizeof(entry);
      const LONG status = RegQueryValueExW(key, name, nullptr, &entryType, reinterpret_cast<BYTE*>(&entry), &entrySize);
      if (status != ERROR_SUCCESS || entryType != REG_BINARY || entrySize != sizeof(entry)) {
        // ERROR_MORE_DATA means that the value exists but is longer than an entry, so it is
        // reported as a wrong size and not as missing.
        NoteStoreDamage(damage, WSTR("the resident profiles"), name,
                        status != ERROR_SUCCESS && status != ERROR_MORE_DATA ? WSTR("missing")
                                                                             : WSTR("not 172 bytes of REG_BINARY"));
        continue;  // the entry stays zero
      }
      TerminateNames(&entry);
      (*block)[i] = entry;
    }
  }
  RegCloseKey(key);
}

// Null entries are accepted only with a count of 0, which empties the list by storing that count
// alone.
LONG WriteResidentProfiles(HANDLE printer, ProfileClass which, const ColorProfileEntry* entries, uint32_t count) {
  if (which < 0 || which > 2 || (count && !entries)) return ERROR_INVALID_PARAMETER;
  if (count > kResidentProfileSlots) count = kResidentProfileSlots;
  WCHAR path[600];
  if (!KeyPath(printer, which, path, 600)) return ERROR_INVALID_PARAMETER;
  HANDLE tx = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  if (!tx || tx == INVALID_HANDLE_VALUE) return static_cast<LONG>(GetLastError());
  HKEY key = nullptr;
  // Opening the key through the transaction is what makes the value writes below part of it; a
  // plain RegCreateKeyExW would let them take effect one at a time.
  LONG status =
      RegCreateKeyTransactedW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr, tx, nullptr);
  const DWORD n = count;
  if (status == ERROR_SUCCESS)
    status =
        RegSetValueExW(key, kClasses[which].countValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof(n));
  // The first failed write ends the loop and its status leads to the rollback, so the previous
  // list stays whole.
  for (uint32_t i = 0; status == ERROR_SUCCESS && i < count; ++i) {
    WCHAR name[24];
    platform::FormatW(name, kClasses[which].entryFormat, i);
    status =
        RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&entries[i]), sizeof(ColorProfileEntry));
  }
  // Only the commit makes the new count and entries visible together; a failed commit also goes
  // through the rollback.
  if (status == ERROR_SUCCESS && !CommitTransaction(tx)) status = static_cast<LONG>(GetLastError());
  if (status != ERROR_SUCCESS) RollbackTransaction(tx);
  if (key) RegCloseKey(key);
  CloseHandle(tx);
  return status;
}

// The three plain readers pass a null damage report; a caller that wants to know which entries
// were left at zero calls ReadResidentProfiles itself.
void ReadResidentRgbSourceProfiles(HANDLE printer, ColorProfileEntry** block, uint32_t* count) {
  ReadResidentProfiles(printer, kRgbSourceProfiles, block, count, nullptr);
}
void ReadResidentSimulationProfiles(HANDLE printer, ColorProfileEntry** block, uint32_t* count) {
  ReadResidentProfiles(printer, kSimulationProfiles, block, count, nullptr);
}
void ReadResidentDestinationProfiles(HANDLE printer, ColorProfileEntry** block, uint32_t* count) {
  ReadResidentProfiles(printer, kDestinationProfiles, block, count, nullptr);
}
LONG WriteResidentRgbSourceProfiles(HANDLE printer, const ColorProfileEntry* entries, uint32_t count) {
  return WriteResidentProfiles(printer, kRgbSourceProfiles, entries, count);
}
LONG WriteResidentSimulationProfiles(HANDLE printer, const ColorProfileEntry* entries, uint32_t count) {
  return WriteResidentProfiles(printer, kSimulationProfiles, entries, count);
}
LONG WriteResidentDestinationProfiles(HANDLE printer, const ColorProfileEntry* entries, uint32_t count) {
  return WriteResidentProfiles(printer, kDestinationProfiles, entries, count);
}
