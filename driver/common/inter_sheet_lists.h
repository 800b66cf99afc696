// Inter-sheet lists: up to ten named per-page setting lists per printer and user, kept below the per-user
// root under "Software\<company>\<driver>\<printer>\InterSheetList<n>". The page entries (574 bytes each)
// and the tab-paper settings (36 bytes) are opaque here.
#pragma once

#include <platform/win32.h>

#include <cstdint>

inline constexpr DWORD kInterSheetEntrySize = 574;
inline constexpr DWORD kInterSheetTabSize = 36;
inline constexpr int kInterSheetNameUnits = 17;
// The most page entries a stored list may claim; a larger stored count is cut to it.
inline constexpr uint32_t kInterSheetMaxEntries = 9999;

// Allocated with GlobalAlloc; owned by the caller until FreeInterSheetList.
struct InterSheetList {
  WCHAR szName[kInterSheetNameUnits];
  uint32_t nCount;
  BYTE* pEntries;  // nCount entries of kInterSheetEntrySize bytes, or null
  BYTE TabSettings[kInterSheetTabSize];
};

// The printer name as a key name: leading backslashes dropped, a client-side-rendering name "CSR|server\key"
// resolved to "server\<its Printer Driver value>". out holds 260 units. Returns a Win32 error code.
DWORD NormalizePrinterKeyName(LPCWSTR printerName, WCHAR* out);
// Opens (create FALSE: only an existing key) or creates the key of list `number`; null on any error.
HKEY OpenInterSheetListKey(LPCWSTR printerName, LPCWSTR driverName, int number, BOOL create);
// A new list from the store: empty (count 0) when there is no key; null only when memory runs out.
InterSheetList* LoadInterSheetList(LPCWSTR printerName, LPCWSTR driverName, int number);
// Writes name, entries, count and tab settings; TRUE when every value was written.
BOOL SaveInterSheetList(LPCWSTR printerName, LPCWSTR driverName, int number, const InterSheetList* list);
InterSheetList* CloneInterSheetList(const InterSheetList* list);
void FreeInterSheetList(InterSheetList* list);
