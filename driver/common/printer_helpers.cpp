// Printer, driver and system helpers.
#include "printer_helpers.h"

#include <cstring>
#include <new>
#include <vector>

#include "disp_strings.h"
#include "oemdev_builder.h"
#include "shared_utils.h"
#include "user_auth_store.h"

namespace {

// A spooler record of the given level; empty on failure. Each question is a look-up in the system's store, so
// the record is first asked for in a buffer that holds it in most cases, and asked again only when it did not
// fit.
std::vector<uint8_t> ReadPrinterInfo(HANDLE printer, DWORD level) {
  std::vector<uint8_t> buffer;
  DWORD needed = 0;
  try {
    // Levels 1 and 4 start with 1 KB, other levels with 16 KB; the printer record of level 2
    // carries many strings behind its fixed part.
    buffer.resize(level == 1 || level == 4 ? 1024 : 16384);
    if (GetPrinterW(printer, level, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) return buffer;
    // An error other than a short buffer would not be cured by a larger one, so it ends here with
    // an empty vector, as does a failed allocation.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return {};
    buffer.assign(needed, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // The second answer is final: if the record has grown since its size was reported, the call
  // fails again and the caller sees an empty vector.
  if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) buffer.clear();
  return buffer;
}

// Borrowed pointers into the sheet's context, nothing here is freed. oemdev and printer stay null
// when the document has no pOemUIPSParam, so test oemdev before using it.
struct SheetHost {
  DocSheetContext* doc = nullptr;
  OEMDEV* oemdev = nullptr;
  HANDLE printer = nullptr;
};

SheetHost HostOf(SheetContext* ctx) {
  SheetHost h;
  h.doc = SheetDocContextOf(ctx);
  if (h.doc && h.doc->pOemUIPSParam) {
    h.oemdev = static_cast<OEMDEV*>(h.doc->pOemUIPSParam->pOEMDM);
    h.printer = h.doc->pOemUIPSParam->hPrinter;
  }
  return h;
}

// Whether EMF spooling features are usable, and whether the printer takes RAW data only.
void SpoolFacts(SheetContext* ctx, const SheetHost& h, int* emf, int* raw) {
  *raw = IsPrinterRawOnly(h.printer);
  *emf = GetOsVersionKind() <= 0 ? 1 : IsHostEmfFeaturesOn(ctx);
}

}  // namespace

namespace {

// Head of this thread's chain of living scopes, linked through outer_; null when there is none.
thread_local PrinterNamesScope* t_namesScope = nullptr;

// Calls use with the printer's name as PRINTER_INFO_1 holds it; false when the spooler call fails.
template <typename F>
bool WithPrinterName(HANDLE printer, F&& use) {
  // The name handed to use points into this local buffer, so use must copy it and not keep the
  // pointer.
  std::vector<uint8_t> info = ReadPrinterInfo(printer, 1);
  if (info.empty()) return false;
  const auto* p1 = reinterpret_cast<const PRINTER_INFO_1W*>(info.data());
  use(p1->pName ? p1->pName : WSTR(""));
  return true;
}

// Calls use with the driver's name as DRIVER_INFO_1 holds it; false when the spooler call fails.
template <typename F>
bool WithDriverName(HANDLE printer, F&& use) {
  // A driver's record with its name fits this buffer: one question instead of asking for the size first
  // (every question reads the printer's row). A longer record is asked for again in a block of its size.
  alignas(DRIVER_INFO_1W) uint8_t local[sizeof(DRIVER_INFO_1W) + (MAX_PATH + 1) * sizeof(WCHAR)];
  std::vector<uint8_t> info;
  DWORD needed = 0;
  const uint8_t* data = local;
  if (!GetPrinterDriverW(printer, nullptr, 1, local, sizeof(local), &needed)) {
    // A size that fits the local buffer means the call failed for another reason, and asking again
    // would not help. needed starts at 0, so a failure that leaves it untouched also ends here.
    if (needed <= sizeof(local)) return false;
    try {
      info.resize(needed);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!GetPrinterDriverW(printer, nullptr, 1, info.data(), needed, &needed)) return false;
    data = info.data();
  }
  const auto* d1 = reinterpret_cast<const DRIVER_INFO_1W*>(data);
  use(d1->pName ? d1->pName : WSTR(""));
  return true;
}

}  // namespace

// The scope enters the chain last, after both names are read. Were it entered first and a string
// assignment threw, the destructor would not run and the thread would keep a pointer to a dead
// object.
PrinterNamesScope::PrinterNamesScope(HANDLE printer) : printer_(printer), outer_(t_namesScope) {
  haveName_ = WithPrinterName(printer, [this](const WCHAR* name) { name_ = name; });
  haveDriver_ = WithDriverName(printer, [this](const WCHAR* name) { driver_ = name; });
  t_namesScope = this;
}

// Puts back the scope that was current at construction, so scopes must end in reverse order and on
// the thread that made them; local variables give both.
PrinterNamesScope::~PrinterNamesScope() { t_namesScope = outer_; }

// Compares handle values and looks at the innermost scope without walking outer_. A nested scope
// for another handle therefore hides the outer one until it ends, and a second handle to the same
// printer finds no match.
const PrinterNamesScope* PrinterNamesScope::For(HANDLE printer) {
  const PrinterNamesScope* scope = t_namesScope;
  return scope && scope->printer_ == printer ? scope : nullptr;
}

// A name that had to be cut still returns 1. On failure the units before the last keep what they
// held, so the text is meaningful only after a result of 1.
int GetPrinterName(HANDLE printer, WCHAR* buffer, DWORD capacity) {
  if (!buffer || capacity == 0) return 0;
  auto copy = [&](const WCHAR* name) { StringCchCopyW(buffer, capacity, name); };
  if (const PrinterNamesScope* scope = PrinterNamesScope::For(printer))
    if (const WString* name = scope->PrinterName()) {
      copy(name->c_str());
      return 1;
    }
  if (!WithPrinterName(printer, copy)) {
    buffer[capacity - 1] = 0;
    return 0;
  }
  return 1;
}

// The whole 260 units are cleared whatever the name's length, so a smaller buffer would be
// overrun. On failure the caller is left with an empty string.
int GetPrinterDriverName(HANDLE printer, WCHAR* buffer) {
  if (!buffer) return 0;
  std::memset(buffer, 0, MAX_PATH * sizeof(WCHAR));
  auto copy = [&](const WCHAR* name) { StringCchCopyW(buffer, MAX_PATH, name); };
  if (const PrinterNamesScope* scope = PrinterNamesScope::For(printer))
    if (const WString* name = scope->DriverName()) {
      copy(name->c_str());
      return 1;
    }
  return WithDriverName(printer, copy) ? 1 : 0;
}

int IsPrinterConnection(HANDLE printer) {
  std::vector<uint8_t> info = ReadPrinterInfo(printer, 2);
  if (info.empty()) return 0;
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  WCHAR name[MAX_PATH] = {};
  StringCchCopyW(name, MAX_PATH, p2->pPrinterName ? p2->pPrinterName : WSTR(""));
  // A backslash separates registry keys and cannot be part of a key's name, so the printer's name
  // is looked up with commas: \\srv\Laser becomes ,,srv,Laser.
  for (WCHAR* c = name; *c; ++c)
    if (*c == WSTR('\\')) *c = WSTR(',');
  WCHAR key[2 * MAX_PATH];
  if (platform::FormatW(key, WSTR("System\\CurrentControlSet\\Control\\Print\\Printers\\%s"),
                        static_cast<const WCHAR*>(name)) < 0)
    return 0;
  HKEY hkey = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hkey);
  if (status == ERROR_SUCCESS) {
    RegCloseKey(hkey);
    return 0;
  }
  // Only a key that is really missing counts as a connection; other errors, such as denied access,
  // answer 0.
  return status == ERROR_FILE_NOT_FOUND ? 1 : 0;
}

int IsPrinterRawOnly(HANDLE printer) {
  std::vector<uint8_t> info = ReadPrinterInfo(printer, 2);
  if (info.empty()) return 0;
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  return (p2->Attributes & PRINTER_ATTRIBUTE_RAW_ONLY) ? 1 : 0;
}

// The kinds rise with the version, so callers can compare them: 5.1 gives 2, 6.1 gives 4.
// SpoolFacts tests for <= 0, which takes in both NT 4.0 and the -1 of a failed query.
int GetOsVersionKind() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return -1;
  if (info.dwMajorVersion >= 6) return 4;
  if (info.dwMajorVersion == 4) return 0;
  if (info.dwMajorVersion == 5) {
    if (info.dwMinorVersion == 0) return 1;
    if (info.dwMinorVersion == 1) return 2;
    if (info.dwMinorVersion == 2) return 3;
    return 4;
  }
  return -1;
}

int IsApplicationDocSheet(LPCPROPSHEETPAGEW page) {
  SheetContext* ctx = GetSheetContext(page);
  if (!ctx) return 0;
  if (!ctx->bHosted) return 1;
  if (!SheetDocContextOf(ctx)) return 0;
  DWORD flags = GetSheetHostFlags(page);
  // The answer is 0 only for DM_USER_DEFAULT without DM_ADVANCED. Both flags together, or neither,
  // give 1.
  return (flags & DM_ADVANCED) || !(flags & DM_USER_DEFAULT) ? 1 : 0;
}

int IsHostEmfFeaturesOn(SheetContext* ctx) {
  DocSheetContext* doc = SheetDocContextOf(ctx);
  // Without an option list nothing says the feature is off, so it counts as on.
  if (!doc || !doc->pOemCUIPParam || !doc->pOemCUIPParam->pDrvOptItems) return 1;
  const OPTITEM* items = doc->pOemCUIPParam->pDrvOptItems;
  for (DWORD i = 0; i < doc->pOemCUIPParam->cDrvOptItems; ++i) {
    const OPTITEM& item = items[i];
    // pName holds either a string pointer or a resource id. The id test must come first, since a
    // pointer whose low 16 bits happen to be 0x01A3 (419) would match too.
    if (item.pName && IsHostResourceId(item.pName) && (reinterpret_cast<ULONG_PTR>(item.pName) & 0xFFFF) == 419 &&
        item.Sel == 1)
      return 0;
  }
  return 1;
}

int FixNupForEmfSpool(SheetContext* ctx) {
  SheetHost h = HostOf(ctx);
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!h.oemdev) return 0;
  int emf = 0, raw = 0;
  SpoolFacts(ctx, h, &emf, &raw);
  // Values outside 7 to 9 are left alone. An 8 is kept when the description has Poster, EMF is
  // usable and the printer is not RAW-only; if one of these fails it is replaced.
  if (h.oemdev->nNup < 7 || h.oemdev->nNup > 9) return 0;
  bool poster = desc && desc->Poster;
  if (poster && emf && !raw) return 0;
  h.oemdev->nNup = DefaultOEMDEV().nNup;
  return 1;
}

int FixBookletForEmfSpool(SheetContext* ctx) {
  SheetHost h = HostOf(ctx);
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!h.oemdev || !desc || !desc->BookletPrint) return 0;
  int emf = 0, raw = 0;
  SpoolFacts(ctx, h, &emf, &raw);
  if ((emf && !raw) || (h.oemdev->nDuplex != 3 && h.oemdev->nDuplex != 4)) return 0;
  h.oemdev->nDuplex = DefaultOEMDEV().nDuplex;
  if (DefaultOEMDEV().nDuplex == 1) {
    // h.doc and pOemUIPSParam are not null here, because HostOf sets oemdev only through them. The
    // public DEVMODE must follow the private one, or it would still ask for duplex after the reset
    // to 1.
    DEVMODEW* dm = h.doc->pOemUIPSParam->pPublicDM;
    if (!dm && h.doc->pOemCUIPParam) dm = h.doc->pOemCUIPParam->pPublicDM;
    if (dm) dm->dmDuplex = DMDUP_SIMPLEX;
  }
  return 1;
}

DWORD GetExcelJobCtrl(HANDLE printer) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  DWORD fallback = desc ? static_cast<DWORD>(desc->ExcelJobCtrlDefault) : 0;
  WCHAR path[kPrinterUserKeyChars];
  if (!BuildPrinterUserKeyPath(printer, path)) return fallback;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD type = 0, value = 0, size = sizeof(value);
  LSTATUS status = RegQueryValueExW(key, WSTR("ExcelJobCtrl"), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  // The type is tested as well as the size: a REG_SZ holding "1" with its terminator also takes 4
  // bytes and would be read as a wrong number.
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return fallback;
  return value;
}

int SetExcelJobCtrl(HANDLE printer, DWORD value) {
  WCHAR path[kPrinterUserKeyChars];
  if (!BuildPrinterUserKeyPath(printer, path)) return 0;
  HKEY key = nullptr;
  // The key is made when missing: the sheet no longer stores the default when it opens, so the user's first
  // apply may be the first value under it.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  LSTATUS status =
      RegSetValueExW(key, WSTR("ExcelJobCtrl"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 1 : 0;
}

// Offsets count units, not slots: slot 2 is passed as 640. The call blocks until the user closes
// the box, and the button pressed is not reported.
int ShowPoolMessageBox(HWND owner, int captionOffset, int textOffset) {
  const WCHAR* caption = GetPoolTextAtOffset(kMessageStr, captionOffset);
  const WCHAR* text = GetPoolTextAtOffset(kMessageStr, textOffset);
  if (!caption[0] || !text[0]) return 0;
  MessageBoxW(owner, text, caption, MB_ICONWARNING);
  return 1;
}

// The locale gives the code as decimal text, such as "81", which is turned into the number 81.
int GetLocaleCountryCode() {
  WCHAR data[16] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, data, 16) <= 0) return 0;
  return _wtoi(data);
}

int IsUsMeasureLocale() {
  WCHAR data[4] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, data, 4) <= 0) return 0;
  return _wtoi(data) == 1 ? 1 : 0;
}

int32_t GetVdfDefaultPaperId(VdfFile* file) {
  if (!file) return -1;
  VdfPaperRecord record{};
  if (!ReadVdfDefaultRecord(file, "PaperSize", sizeof(record), &record)) return -1;
  // An id of 0 or less is folded into -1, so callers need a single test for a negative id.
  return record.nId > 0 ? record.nId : -1;
}

size_t GetDefaultPaperKeyword(const DeviceDescription* desc, VdfFile* file, char* out, size_t cbOut) {
  if (!out || cbOut == 0) return 0;
  out[0] = '\0';
  const PaperSizeItem* list = desc ? desc->PaperSizeList : nullptr;
  int32_t id = -1;
  // The search has two steps: country to paper id, then id to keyword. The first row naming the
  // country wins, and the file's default is asked only when no row does. A failed country of 0
  // matches nothing, because 0 ends a row's country list.
  const int country = GetLocaleCountryCode();
  for (const PaperSizeItem* row = list; row && row->szKeyword[0] && id < 0; ++row)
    for (int i = 0; i < 47 && row->nCountry[i] != 0; ++i)
      if (row->nCountry[i] == country) {
        id = row->nValue;
        break;
      }
  if (id < 0) id = GetVdfDefaultPaperId(file);
  if (id < 0) return 0;
  // An id taken from the file may have no row in the list; out then stays empty and the result is
  // 0.
  for (const PaperSizeItem* row = list; row && row->szKeyword[0]; ++row)
    if (row->nValue == id) {
      // The 33rd byte stays 0, so a keyword filling all 32 bytes is still terminated before it is
      // copied as a string.
      char keyword[33] = {};
      std::memcpy(keyword, row->szKeyword, 32);
      StringCchCopyA(out, cbOut, keyword);
      // This is the length of what fitted: "Letter" with cbOut 3 leaves "Le" and returns 2.
      return std::strlen(out);
    }
  return 0;
}
