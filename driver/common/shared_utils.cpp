// Shared utilities of the common library.
#include "shared_utils.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "printer_helpers.h"
#include "resource_ids.h"

namespace {

// Keeps the library's shared state (its device description, the handle of the image resources, the
// two N-up tables) and the helpers that work on it or on plain arguments. The loader sets the
// description; the extended paper limits and the device-option lookups read it or lists beside it,
// and path helpers locate files from this module's own folder. The resource handle is obtained at
// first use and released explicitly, while the N-up tables are built once and then handed out as
// writable pointers. The last part copies installed device options into the host driver's property
// items and tells the host of each change.
DeviceDescription* g_libraryDescription = nullptr;  // set as the library attaches
HMODULE g_imageResources = nullptr;
// Remembers that a load was attempted, so a missing file is not looked for at every call;
// ReleaseImageResourceModule clears it.
bool g_imageResourcesTried = false;
bool g_imageResourcesOwned = false;  // loaded here (not handed in by SetImageResourceModule)

// Does nothing when called; its address lies inside this module, which is how
// GetCommonLibraryModule finds the module it was linked into.
void CommonLibraryAnchor() {}

NupOptionItem MakeNupRow(const char* keyword, int32_t value, const WCHAR* name, uint16_t hostId) {
  NupOptionItem row{};
  row.nSize = sizeof(NupOptionItem);
  StringCchCopyA(row.szKeyword, 32, keyword);
  row.nValue = value;
  row.nIconId = kOptionIconId;
  StringCchCopyW(row.szDisplayName, 48, name);
  row.nHostStringId = hostId;
  return row;
}

struct NupTables {
  NupOptionItem first[kNupOptionRows];
  NupOptionItem builtIn[kNupOptionRows];
};

// Built at the first use, which every attach makes (the option tables name the first table).
NupTables g_nupTables;

// Fills both copies with the same rows. The ninth row is all zero, and its empty keyword marks the
// end for code that walks the table. The values jump from 5 to 7, so a row's index cannot be
// derived from its value.
NupTables& BuildNupTables() {
  NupTables& t = g_nupTables;
  const NupOptionItem rows[kNupOptionRows] = {
      MakeNupRow("2up", 1, WSTR("2up"), 64866),
      MakeNupRow("4up", 2, WSTR("4up"), 64867),
      MakeNupRow("6up", 3, WSTR("6up"), 64868),
      MakeNupRow("9up", 4, WSTR("9up"), 64869),
      MakeNupRow("16up", 5, WSTR("16up"), 64870),
      MakeNupRow("2x2", 7, WSTR("2 x 2"), 0),
      MakeNupRow("3x3", 8, WSTR("3 x 3"), 0),
      MakeNupRow("4x4", 9, WSTR("4 x 4"), 0),
      NupOptionItem{},
  };
  std::memcpy(t.first, rows, sizeof(rows));
  std::memcpy(t.builtIn, rows, sizeof(rows));
  return t;
}

// The static reference makes the build run once. A second build would overwrite whatever was
// changed in the tables through the returned pointers.
NupTables& Nup() {
  static NupTables& tables = BuildNupTables();
  return tables;
}

void ToBackslashes(WCHAR* s) {
  for (; *s; ++s)
    if (*s == WSTR('/')) *s = WSTR('\\');
}

bool StartsWithNoCase(const WCHAR* s, const WCHAR* prefix) {
  size_t n = wcslen(prefix);
  return wcsnlen(s, n) == n && _wcsnicmp(s, prefix, n) == 0;
}

}  // namespace

// ---- Module, folder, description ----

HMODULE GetCommonLibraryModule() {
  HMODULE module = nullptr;
  // The flag for an unchanged reference count means that the caller must not free the returned
  // handle.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CommonLibraryAnchor), &module);
  return module;
}

BOOL BuildPathBesideModule(HMODULE module, LPCWSTR fileName, WCHAR* out, size_t cch) {
  if (!fileName || !out || cch == 0) return FALSE;
  WCHAR self[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, self, MAX_PATH);
  // A full buffer means that the path was cut, so it is refused rather than split at the wrong
  // place.
  if (n == 0 || n >= MAX_PATH) return FALSE;
  return BuildPathBesideFile(self, fileName, out, cch);
}

BOOL BuildPathBesideFile(LPCWSTR self, LPCWSTR fileName, WCHAR* out, size_t cch) {
  if (!self || !fileName || !out || cch == 0) return FALSE;
  WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR];
  if (_wsplitpath_s(self, drive, _MAX_DRIVE, dir, _MAX_DIR, nullptr, 0, nullptr, 0) != 0) return FALSE;
  // The split folder keeps its closing backslash, so the parts join without a separator:
  // "C:\drv\a.dll" and "b.dll" give "C:" + "\drv\" + "b.dll".
  if (FAILED(StringCchCopyW(out, cch, drive)) || FAILED(StringCchCatW(out, cch, dir)) ||
      FAILED(StringCchCatW(out, cch, fileName))) {
    // A path that did not fit is cleared, so no truncated name is left for the caller to open.
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL ReplacePathTail(LPCWSTR path, LPCWSTR fileName, WCHAR (&out)[MAX_PATH]) {
  out[0] = 0;
  if (!path || !fileName) return FALSE;
  const size_t length = static_cast<size_t>(lstrlenW(path)), tail = static_cast<size_t>(lstrlenW(fileName));
  // The result is exactly as long as path, so this one check also leaves room for the terminator.
  // With a path of 15 characters, "C:\drv\AAAA.DLL", and the name "BBBB.DLL" of 8, the first 7 are
  // kept and the result is "C:\drv\BBBB.DLL".
  if (length < tail || length >= MAX_PATH) return FALSE;
  std::memcpy(out, path, (length - tail) * sizeof(WCHAR));
  std::memcpy(out + (length - tail), fileName, (tail + 1) * sizeof(WCHAR));
  return TRUE;
}

DeviceDescription* LibraryDeviceDescription() { return g_libraryDescription; }
void SetLibraryDeviceDescription(DeviceDescription* desc) { g_libraryDescription = desc; }

HMODULE GetImageResourceModule() {
  if (!g_imageResources && !g_imageResourcesTried) {
    g_imageResourcesTried = true;
    WCHAR path[MAX_PATH];
    if (BuildPathBesideModule(GetCommonLibraryModule(), WSTR("TRAXQELR.DLL"), path, MAX_PATH))
      g_imageResources = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Set only for a handle loaded here; ReleaseImageResourceModule must not free one that belongs
    // to the caller.
    g_imageResourcesOwned = g_imageResources != nullptr;
  }
  return g_imageResources;
}

void SetImageResourceModule(HMODULE module) {
  // Has to come first: it frees a library loaded here while the owned flag still describes the old
  // handle, and leaves that flag false for the new one.
  ReleaseImageResourceModule();
  g_imageResources = module;
  // Handing in null therefore also stops the search for the file, until the next release.
  g_imageResourcesTried = true;
}

void ReleaseImageResourceModule() {
  if (g_imageResources && g_imageResourcesOwned) FreeLibrary(g_imageResources);
  g_imageResources = nullptr;
  g_imageResourcesTried = false;
  g_imageResourcesOwned = false;
}

// ---- Text ----

int32_t ParseDecimalText(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic gives overflow a defined result, where signed overflow would be undefined:
  // "4294967295" comes back as -1. Negation is done in the same type, so "-12x" gives -12.
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int ConvertCp1252ToUtf8(int inLen, char* out, int outSize, const char* in) {
  if (!out || outSize <= 0) return 0;
  if (inLen <= 0 || !in) return 1;
  // The lengths are passed explicitly, so the input needs no terminator and neither conversion
  // adds one; the terminator is written at the end.
  int wide = MultiByteToWideChar(1252, MB_PRECOMPOSED, in, inLen, nullptr, 0);
  if (wide <= 0) return 0;
  std::vector<WCHAR> buffer;
  try {
    buffer.resize(static_cast<size_t>(wide));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (MultiByteToWideChar(1252, MB_PRECOMPOSED, in, inLen, buffer.data(), wide) != wide) return 0;
  int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
  // Checked before anything is written, with one byte kept for the terminator. Characters outside
  // ASCII grow: a single "é" takes two bytes in UTF-8 and so needs an outSize of at least 3.
  if (bytes <= 0 || bytes > outSize - 1) return 0;
  if (WideCharToMultiByte(CP_UTF8, 0, buffer.data(), wide, out, bytes, nullptr, nullptr) != bytes) return 0;
  out[bytes] = '\0';
  return 1;
}

// ---- Pop-up block ----

PopupParamBlockHead* GetPpopBlock(void* block) {
  auto* head = static_cast<PopupParamBlockHead*>(block);
  // The tag is tested before the other fields are believed, but block must already point to at
  // least a whole head. count tells the caller which of the pointers after the head may be used.
  if (!head || head->tag != kPopupParamTag || head->version != 1 || head->count == 0) return nullptr;
  return head;
}

// ---- User paper ----

namespace {

struct PaperSpan {
  int32_t minW, maxW, minL, maxL;
};

// Takes the outer bounds of both ranges, not their exact union. Widths 900..3200 with lengths
// 1480..4572, widened by 2100..3300 with 4573..12000, become 900..3300 and 1480..12000. A size of
// 1000 x 10000 then lies within the limits though neither range holds it; ClassifyUserPaperSize
// tests the ranges one by one and returns 0 for it.
void Widen(PaperSpan& s, int32_t minW, int32_t maxW, int32_t minL, int32_t maxL) {
  s.minW = std::min(s.minW, minW);
  s.maxW = std::max(s.maxW, maxW);
  s.minL = std::min(s.minL, minL);
  s.maxL = std::max(s.maxL, maxL);
}

// Intersects the span with the row's bounds: the larger of the two minimums and the smaller of the
// two maximums win.
void LimitsFromSpan(const DeviceDescription* d, const PaperSpan& s, Size32* minimum, Size32* maximum) {
  if (minimum) {
    minimum->cx = std::max(s.minW, d->UserPaperRowMinWidth);
    minimum->cy = std::max(s.minL, d->UserPaperRowMinLength);
  }
  if (maximum) {
    maximum->cx = std::min(s.maxW, d->UserPaperRowMaxWidth);
    maximum->cy = std::min(s.maxL, d->UserPaperRowMaxLength);
  }
}

PaperSpan NormalSpan(const DeviceDescription* d) {
  return {d->UserPaperWidthMin, d->UserPaperWidthMax, d->UserPaperLengthMin, d->UserPaperLengthMax};
}

bool Inside(int32_t w, int32_t l, int32_t minW, int32_t maxW, int32_t minL, int32_t maxL) {
  return w >= minW && w <= maxW && l >= minL && l <= maxL;
}

}  // namespace

void GetUserPaperLimits(const DeviceDescription* desc, Size32* minimum, Size32* maximum) {
  // Without a description both outs stay as they were, so callers should preset them.
  if (!desc) return;
  PaperSpan s = NormalSpan(desc);
  if (desc->UseLongLengthPaper)
    Widen(s, desc->LongPaperWidthMin, desc->LongPaperWidthMax, desc->LongPaperLengthMin, desc->LongPaperLengthMax);
  LimitsFromSpan(desc, s, minimum, maximum);
}

void GetExtendedUserPaperLimits(Size32* minimum, Size32* maximum) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!desc) return;
  PaperSpan s = NormalSpan(desc);
  if (desc->UseLongLengthPaper)
    Widen(s, desc->LongPaperWidthMin, desc->LongPaperWidthMax, desc->LongPaperLengthMin, desc->LongPaperLengthMax);
  if (desc->UseLargeCustomPaper)
    Widen(s, desc->LargePaperWidthMin, desc->LargePaperWidthMax, desc->LargePaperLengthMin, desc->LargePaperLengthMax);
  LimitsFromSpan(desc, s, minimum, maximum);
}

int ClassifyUserPaperSize(const DeviceDescription* d, int32_t w, int32_t l) {
  if (!d) return 0;
  // The row's bounds apply to every class, so a size outside them is refused even when one of the
  // ranges below would accept it.
  if (!Inside(w, l, d->UserPaperRowMinWidth, d->UserPaperRowMaxWidth, d->UserPaperRowMinLength,
              d->UserPaperRowMaxLength))
    return 0;
  // The order decides where ranges overlap: long-length wins over normal, and normal wins over
  // large.
  if (d->UseLongLengthPaper &&
      Inside(w, l, d->LongPaperWidthMin, d->LongPaperWidthMax, d->LongPaperLengthMin, d->LongPaperLengthMax))
    return 2;
  if (Inside(w, l, d->UserPaperWidthMin, d->UserPaperWidthMax, d->UserPaperLengthMin, d->UserPaperLengthMax)) return 1;
  if (d->UseLargeCustomPaper &&
      Inside(w, l, d->LargePaperWidthMin, d->LargePaperWidthMax, d->LargePaperLengthMin, d->LargePaperLengthMax))
    return 3;
  return 0;
}

// ---- N-up ----

NupOptionItem* NupOptionTable() { return Nup().first; }
NupOptionItem* NupOptionTableBuiltIn() { return Nup().builtIn; }

NupOptionItem* GetNupOptionTable(LPCPROPSHEETPAGEW page) {
  if (!page) return nullptr;
  SheetContext* ctx = GetSheetContext(page);
  if (GetOsVersionKind() == 0 && ctx && ctx->bHosted) return Nup().builtIn;
  return Nup().first;
}

int GetNupRotationKind(const OEMDEV* dm) {
  if (!dm) return -1;
  bool upright = dm->nOrientation == 1;
  // Square paper counts as upright, whatever the orientation field says, except on version kind 0.
  if (GetOsVersionKind() != 0) {
    if (dm->nPaperSize == 256 && dm->sizInUserDefPaperMM.cx == dm->sizInUserDefPaperMM.cy) upright = true;
    if (dm->sizPaper.cx == dm->sizPaper.cy) upright = true;
  }
  int code = dm->bNup ? dm->nNup : 0;
  // The 2 x 2, 3 x 3 and 4 x 4 choices (7 to 9) count as no N-up here and end in -1. Code 1 (2up)
  // gives 0 upright and 1 otherwise; codes 2 to 5 give 2 in both orientations.
  if (code >= 7 && code <= 9) code = 0;
  if (code == 1) return upright ? 0 : 1;
  if (code >= 2 && code <= 5) return 2;
  return -1;
}

// ---- Page record ----

PROPSHEETPAGEW* GetDialogUserData(HWND window) {
  auto* page = reinterpret_cast<PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
  if (page) return page;
  // Static, so the pointer outlives the call, but windows without a record of their own all share
  // it: anything a caller stores in it is lost at the next such call.
  static PROPSHEETPAGEW shared;
  std::memset(&shared, 0, sizeof(shared));
  shared.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  return &shared;
}

// ---- GDI and shell ----

HPALETTE CreateDibPalette(const BITMAPINFOHEADER* header) {
  if (!header) return nullptr;
  int entries = 0;
  switch (header->biBitCount) {
    case 1:
      entries = 2;
      break;
    case 4:
      entries = 16;
      break;
    case 8:
      entries = 256;
      break;
    default:
      entries = 0;
      break;
  }
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(std::max(entries, 1)));
  auto* pal = reinterpret_cast<LOGPALETTE*>(block.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = static_cast<WORD>(entries);
  // The colour table follows the header at biSize bytes, which also holds for headers longer than
  // BITMAPINFOHEADER. The colours are copied by field because RGBQUAD stores blue first and
  // PALETTEENTRY red first.
  const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + header->biSize);
  for (int i = 0; i < entries; ++i) {
    pal->palPalEntry[i].peRed = colors[i].rgbRed;
    pal->palPalEntry[i].peGreen = colors[i].rgbGreen;
    pal->palPalEntry[i].peBlue = colors[i].rgbBlue;
    pal->palPalEntry[i].peFlags = 0;
  }
  return CreatePalette(pal);
}

namespace {

// An http or https address without blanks or control characters.
bool IsWebAddress(LPCWSTR target) {
  if (!StartsWithNoCase(target, WSTR("http://")) && !StartsWithNoCase(target, WSTR("https://"))) return false;
  for (const WCHAR* p = target; *p; ++p)
    if (*p <= WSTR(' ') || *p == 0x7F) return false;
  return true;
}

// A file that lies directly in the folder of this library.
bool IsFileOfDriverFolder(LPCWSTR target) {
  WCHAR full[MAX_PATH], own[MAX_PATH];
  DWORD n = GetFullPathNameW(target, MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;
  // An empty file name yields the folder itself with its closing backslash, which the prefix
  // comparison below relies on.
  if (!BuildPathBesideModule(GetCommonLibraryModule(), WSTR(""), own, MAX_PATH)) return false;
  WCHAR ownFull[MAX_PATH];
  n = GetFullPathNameW(own, MAX_PATH, ownFull, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;
  ToBackslashes(full);
  ToBackslashes(ownFull);
  size_t folder = wcslen(ownFull);
  if (folder == 0 || ownFull[folder - 1] != WSTR('\\')) return false;
  // Since the prefix ends in a backslash, a folder "C:\drv\" does not match "C:\drvother\a.chm".
  // The comparison ignores case, as Windows file names do.
  if (wcslen(full) <= folder || _wcsnicmp(full, ownFull, folder) != 0) return false;
  const WCHAR* name = full + folder;
  // What remains must be a bare name: "C:\drv\a.chm" passes, "C:\drv\sub\a.chm" does not.
  return wcschr(name, WSTR('\\')) == nullptr && wcscmp(name, WSTR(".")) != 0 && wcscmp(name, WSTR("..")) != 0;
}

}  // namespace

BOOL ShellOpen(HWND owner, LPCWSTR target) {
  if (!target || !target[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWebAddress(target) && !IsFileOfDriverFolder(target)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A null directory opens in the current directory.
  HINSTANCE result = ShellExecuteW(owner, WSTR("open"), target, nullptr, nullptr, SW_SHOW);
  // ShellExecuteW reports success by a value above 32; the smaller ones are error codes, not
  // handles.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

// ---- Host printer-property items ----

namespace {

// The host's installable-option items by their loaded names, and the device option each stands for.
struct InstallableItem {
  UINT stringId;
  const char* option;
};
// Searched in this order, and the first name that is a prefix of the host item's name wins; keep a
// longer name ahead of a shorter one that it begins with.
constexpr InstallableItem kInstallableItems[] = {
    {IDS_HOST_INSTALLED_MEMORY, "OpMemory"},
    {IDS_HOST_PAPER_CASSETTE1, "OpInTray1"},
    {IDS_HOST_PAPER_CASSETTE2, "OpInTray2"},
    {IDS_HOST_PAPER_CASSETTE3, "OpInTray3"},
    {IDS_HOST_PAPER_CASSETTE4, "OpInTray4"},
    {IDS_HOST_PAPER_CASSETTE5, "OpInTray5"},
    {IDS_HOST_OPTIONAL_DUPLEXER, "OpDuplex"},
    {IDS_HOST_MANUAL_FEEDER, "OpManualFeed"},
    {IDS_HOST_HARD_DISK, "OpHDD"},
    {IDS_HOST_MEMORY_CARD1, "OpMemoryCard1"},
};
constexpr int kMemoryTableSize = 10;  // "OpMemory" selections 0..9

const DeviceOptionItem* FindDeviceOption(const char* keyword) {
  for (const DeviceOptionItem* row = DeviceOptionList(); row && row->szKeyword[0]; ++row)
    if (VdfNameEquals(row->szKeyword, keyword)) return row;
  return nullptr;
}

// The selection of an installed option, when it lies inside the DevOption and the option's value list.
bool OptionSelection(const DevOption* devOption, const DeviceOptionItem* option, int32_t* sel) {
  // Both the slot number and the stored selection are checked before use, because the caller
  // indexes pValues with the result. On false, sel is left alone.
  if (!devOption || !option || option->nIndex < 0 || option->nIndex >= kDevOptionSlots) return false;
  int32_t s = devOption->Option[option->nIndex];
  if (s < 0 || s >= OptionListCount(option->pValues)) return false;
  *sel = s;
  return true;
}

// The host's pName holds either a string pointer or a resource id in the pointer's value, so it
// must be classified before it is dereferenced. IsNameId handles the other form.
bool IsStringName(const OPTITEM& item) { return item.pName && !IsHostResourceId(item.pName) && item.pName[0]; }

bool IsNameId(const OPTITEM& item, WORD id) {
  return item.pName && IsHostResourceId(item.pName) && (reinterpret_cast<ULONG_PTR>(item.pName) & 0xFFFF) == id;
}

void NotifyPrinterItem(DocSheetContext* doc, OPTITEM& item) {
  if (doc->pDriverUI) doc->pDriverUI->DrvUpdateUISetting(doc->pOemCUIPParam->poemuiobj, &item, 0, OEMCUIP_PRNPROP);
}

}  // namespace

void SyncPpdInstallableOptions(LPCPROPSHEETPAGEW page, const DevOption* devOption) {
  DocSheetContext* doc = GetSheetDocContext(page);
  if (!doc || !doc->pOemCUIPParam || !devOption) return;
  OPTITEM* items = doc->pOemCUIPParam->pDrvOptItems;
  DWORD count = items ? doc->pOemCUIPParam->cDrvOptItems : 0;

  // Zeroed, so a name that could not be loaded stays empty; the length test below skips it, as an
  // empty prefix would match every item.
  WCHAR names[std::size(kInstallableItems)][260] = {};
  HMODULE resources = GetImageResourceModule();
  for (size_t i = 0; i < std::size(kInstallableItems); ++i)
    if (resources) LoadStringW(resources, kInstallableItems[i].stringId, names[i], 260);

  for (DWORD k = 0; k < count; ++k) {
    OPTITEM& item = items[k];
    if (item.Level != 2 || !IsStringName(item)) continue;
    size_t match = std::size(kInstallableItems);
    for (size_t i = 0; i < std::size(kInstallableItems); ++i) {
      size_t len = wcslen(names[i]);
      if (len && wcsnlen(item.pName, len) == len && wcsncmp(item.pName, names[i], len) == 0) {
        match = i;
        break;
      }
    }
    if (match == std::size(kInstallableItems)) continue;
    const DeviceOptionItem* option = FindDeviceOption(kInstallableItems[match].option);
    int32_t sel = 0;
    if (!OptionSelection(devOption, option, &sel)) continue;

    if (kInstallableItems[match].stringId == IDS_HOST_INSTALLED_MEMORY) {
      if (sel >= kMemoryTableSize) continue;
      item.Flags |= OPTIF_CHANGED;
      item.Sel = sel;
      NotifyPrinterItem(doc, item);
      item.Flags |= OPTIF_HIDE;
      // Derived from the memory selection: 0 gives 11534, 1 to 8 give 12582 and 9 gives 0. The
      // value goes to the host's available-memory item, from which SaveFreeMemPrinterData later
      // reads it.
      const LONG freeMem = sel == 0 ? 11534 : sel <= 8 ? 12582 : 0;
      for (DWORD j = 0; j < count; ++j) {
        if (!IsNameId(items[j], kHostAvailableMemoryNameId)) continue;
        items[j].Flags |= OPTIF_CHANGED;
        items[j].Sel = freeMem;
        NotifyPrinterItem(doc, items[j]);
      }
    } else {
      const char* valueKeyword = option->pValues[sel].szKeyword;
      // Turns the option's keyword into the host's two-way selection: one that begins with "Ena",
      // in any case, gives 1, any other 0.
      item.Sel = _strnicmp(valueKeyword, "Ena", 3) == 0 ? 1 : 0;
      // The item is shown while the host is notified and hidden again afterwards.
      item.Flags &= ~static_cast<DWORD>(OPTIF_HIDE);
      item.Flags |= OPTIF_CHANGED;
      NotifyPrinterItem(doc, item);
      item.Flags |= OPTIF_HIDE;
    }
  }
}

void SaveFreeMemPrinterData(LPCPROPSHEETPAGEW page) {
  DocSheetContext* doc = GetSheetDocContext(page);
  if (!doc || !doc->pOemCUIPParam) return;
  OPTITEM* items = doc->pOemCUIPParam->pDrvOptItems;
  DWORD count = items ? doc->pOemCUIPParam->cDrvOptItems : 0;
  HANDLE printer = GetSheetPrinterHandle(page);
  for (DWORD k = 0; k < count; ++k) {
    if (!IsNameId(items[k], kHostAvailableMemoryNameId)) continue;
    // Stores whatever Sel holds at this moment, so a value set by SyncPpdInstallableOptions is
    // saved only if that ran before.
    DWORD value = static_cast<DWORD>(items[k].Sel);
    SetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("FreeMem")), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                    sizeof(value));
  }
}
