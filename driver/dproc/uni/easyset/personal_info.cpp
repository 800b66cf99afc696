// Personal-information import and its INI line reader.
#include "personal_info.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "edit_fields.h"
#include "settings_transfer.h"
#include "shared_utils.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

// Imports the PersonalInfo section of an INI file into a user's DEVMODE for one printer.
// SPRINST_PersonalInfoImport first notes which keys exist, then fetches the DEVMODE, checks and
// stores value after value, and renews the checksum before the two saves. The user password comes
// through the line reader, from ReadIniLines to ReadPersonalInfoUserKey; the other values come
// from GetPrivateProfileStringW. A refused value is skipped and remembered in the result, while
// the remaining ones are still handled.
constexpr LPCWSTR kSection = WSTR("PersonalInfo");
// Also the size SplitIniKeyValue assumes for both of its output buffers, so a caller must not pass
// smaller ones.
constexpr size_t kWorkUnits = 260;
constexpr UINT kWindows1252 = 1252;

bool IsBlank(WCHAR c) { return c == WSTR(' ') || c == WSTR('\t'); }

bool SameNoCase(LPCWSTR a, LPCWSTR b) { return _wcsicmp(a, b) == 0; }

// A buffer of UTF-16 or 8-bit text wiped when it goes.
template <typename T>
struct WipedBuffer {
  std::unique_ptr<T[]> p;
  size_t n;
  // The empty parentheses zero the array. A failed allocation leaves p null instead of throwing,
  // so users test get() first.
  explicit WipedBuffer(size_t count) : p(new (std::nothrow) T[count]()), n(count) {}
  ~WipedBuffer() {
    if (p) SecureZeroMemory(p.get(), n * sizeof(T));
  }
  T* get() { return p.get(); }
};

// Keys of the section.
enum Key { kUserName, kUserKey, kSectionName, kSectionKey, kServer, kTree, kExpense, kExpensePass, kKeyCount };
constexpr LPCWSTR kKeyNames[kKeyCount] = {WSTR("VQUserName"),   WSTR("VQUserKey"),          WSTR("VQSectionName"),
                                          WSTR("VQSectionKey"), WSTR("ServerSetting"),      WSTR("TreeDomainName"),
                                          WSTR("ExpenseCode"),  WSTR("ExpenseCodePassword")};

// A value within its rule: at most maxChars characters and accepted by the edit field's definition.
bool Passes(const char* rule, LPCWSTR value, int maxChars) {
  return static_cast<int>(wcslen(value)) <= maxChars && ValidateTextByEditFieldDef(rule, value, maxChars) == 1;
}

// Encrypts a value into a password area; false when it is refused (too long for the area under the cipher,
// or not representable in code page 1252).
bool StorePassword(HANDLE printer, LPCWSTR value, char* area, size_t areaSize, int16_t* length) {
  WipedBuffer<char> clear(kWorkUnits * 2);
  if (!clear.get()) return false;
  BOOL lost = FALSE;
  // The length -1 includes the terminator, so even an empty value gives n = 1. The lost flag
  // reports a character replaced by the default one; storing that text would set a different
  // password from the one in the file.
  const int n = WideCharToMultiByte(kWindows1252, 0, value, -1, clear.get(), static_cast<int>(clear.n), nullptr, &lost);
  if (n <= 0 || lost) return false;
  // Through aligned copies: the packed record's fields may lie anywhere.
  char areaCopy[81] = {};
  int16_t stored = 0;
  const bool ok = EncryptPasswordToArea(printer, clear.get(), areaCopy, areaSize, &stored) != FALSE;
  if (ok) {
    // Both outputs are written only on success, so a refused value leaves the earlier password and
    // its length in place. areaSize must not exceed the 81 bytes of areaCopy.
    std::memcpy(area, areaCopy, areaSize);
    std::memcpy(length, &stored, sizeof stored);
  }
  SecureZeroMemory(areaCopy, sizeof areaCopy);
  return ok;
}

template <size_t N>
void StoreWide(WCHAR (&field)[N], LPCWSTR value) {
  // The whole zero-filled copy goes into the field, so nothing of a longer old value remains: "Al"
  // over "Albert" leaves only zeros after the "l". Going through the copy also avoids relying on
  // the alignment of the packed field.
  WCHAR copy[N] = {};
  StringCchCopyW(copy, N, value);
  std::memcpy(field, copy, sizeof copy);
}

// True when the path names a regular file (no link as its last part) of at most the cap.
bool IsReadableRegularFile(LPCWSTR path) {
  // The reparse flag opens a link itself and not its target, which is what lets the attribute test
  // below see and refuse it.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  const bool ok =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      GetFileSizeEx(file, &size) && size.QuadPart <= kPersonalInfoFileMaxBytes;
  CloseHandle(file);
  return ok;
}

}  // namespace

// ---- The line reader ----

IniLine::IniLine(const WCHAR* text, size_t length) {
  // The line owns a terminated copy of the text, because the file buffer it comes from is wiped
  // when ReadIniLines returns. A failed allocation shows as a null text_, which AddIniLine finds
  // through Valid().
  text_ = new (std::nothrow) WCHAR[length + 1];
  if (!text_) return;
  if (length) std::memcpy(text_, text, length * sizeof(WCHAR));
  text_[length] = 0;
  length_ = length;
}

IniLine::~IniLine() {
  if (!text_) return;
  // A line may hold a password, so its text and terminator are wiped before the memory is given
  // back.
  SecureZeroMemory(text_, (length_ + 1) * sizeof(WCHAR));
  delete[] text_;
}

IniLineList::~IniLineList() {
  for (IniLine* line = head; line;) {
    // The successor is fetched first, since line is gone after the delete.
    IniLine* next = line->next;
    delete line;
    line = next;
  }
}

int AddIniLine(IniLineList* list, const WCHAR* text, size_t length) {
  if (!list || (length && !text)) return 0;
  auto* line = new (std::nothrow) IniLine(text, length);
  if (!line) return 0;
  if (!line->Valid()) {
    delete line;
    return 0;
  }
  // Appending at the tail keeps the file's order, on which the section searches depend: they take
  // the lines after a header as its content.
  if (list->tail)
    list->tail->next = line;
  else
    list->head = line;
  list->tail = line;
  return 1;
}

int ReadIniLines(IniLineList* list, LPCWSTR path) {
  if (!list || !path) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) || !GetFileSizeEx(file, &size) ||
      size.QuadPart < 0 || size.QuadPart > kPersonalInfoFileMaxBytes) {
    CloseHandle(file);
    return 0;
  }
  const DWORD bytes = static_cast<DWORD>(size.QuadPart);
  // The extra element keeps both arrays non-empty for an empty file and leaves a zero after the
  // text.
  WipedBuffer<char> raw(bytes + 1);
  WipedBuffer<WCHAR> text(bytes + 1);
  DWORD got = 0;
  // A short read counts as a failure, so a partly read file is never split into lines.
  const bool read =
      raw.get() && text.get() && (bytes == 0 || (ReadFile(file, raw.get(), bytes, &got, nullptr) && got == bytes));
  CloseHandle(file);
  if (!read) return 0;
  int chars = 0;
  if (bytes) {
    // Code page 1252 gives one UTF-16 unit per byte, so room for bytes units is enough. The call
    // fails on a length of 0, which is why an empty file skips it and ends up as one empty line.
    chars =
        MultiByteToWideChar(kWindows1252, 0, raw.get(), static_cast<int>(bytes), text.get(), static_cast<int>(bytes));
    if (chars <= 0) return 0;
  }
  // Lines end at CR LF only; the text after the last one is the last line.
  size_t start = 0;
  const WCHAR* t = text.get();
  for (size_t i = 0; i + 1 < static_cast<size_t>(chars); ++i) {
    // For "A\r\nB" the match at i = 1 adds "A" and sets start to 3, and the call after the loop
    // adds "B". A lone CR or LF stays inside its line. When adding fails, the lines added so far
    // remain in the list, which frees them.
    if (t[i] == WSTR('\r') && t[i + 1] == WSTR('\n')) {
      if (!AddIniLine(list, t + start, i - start)) return 0;
      start = i + 2;
      ++i;
    }
  }
  return AddIniLine(list, t + start, static_cast<size_t>(chars) - start);
}

int IsIniSectionLine(const IniLine* line, LPCWSTR name) {
  if (!line || !line->Text()) return 0;
  const WCHAR* p = line->Text();
  while (IsBlank(*p)) ++p;
  if (*p != WSTR('[')) return 0;
  const WCHAR* close = p + 1;
  while (*close && *close != WSTR(']')) ++close;
  if (*close != WSTR(']')) return 0;
  const size_t length = static_cast<size_t>(close - (p + 1));
  // A null name asks whether this is any section header with a non-empty name, so "[]" does not
  // count. With a name, case is ignored but blanks inside the brackets are not: "[ PersonalInfo ]"
  // does not match. Text after the bracket is ignored.
  if (!name) return length > 0;
  return length == wcslen(name) && _wcsnicmp(p + 1, name, length) == 0;
}

int SplitIniKeyValue(const IniLine* line, WCHAR* key, WCHAR* value) {
  if (!line || !line->Text() || !key || !value) return 0;
  key[0] = value[0] = 0;
  const WCHAR* p = line->Text();
  while (IsBlank(*p)) ++p;
  // The first equals sign divides the line, so later ones belong to the value.
  const WCHAR* eq = p;
  while (*eq && *eq != WSTR('=')) ++eq;
  if (*eq != WSTR('=')) return 0;
  const WCHAR* keyEnd = eq;
  while (keyEnd > p && IsBlank(keyEnd[-1])) --keyEnd;
  size_t n = static_cast<size_t>(keyEnd - p);
  // Overlong keys and values are cut to 259 units, not refused.
  if (n > kWorkUnits - 1) n = kWorkUnits - 1;
  std::memcpy(key, p, n * sizeof(WCHAR));
  key[n] = 0;
  const WCHAR* v = eq + 1;
  while (IsBlank(*v)) ++v;
  const WCHAR* end = v + wcslen(v);
  while (end > v && IsBlank(end[-1])) --end;
  // Blanks are trimmed before the quotes come off, so those inside the quotes survive: = "a b "
  // gives a, blank, b, blank. Only one pair is removed, and a single quote mark standing alone is
  // kept because the length must be at least 2.
  if (end - v >= 2 && *v == WSTR('"') && end[-1] == WSTR('"')) {
    ++v;
    --end;
  }
  n = static_cast<size_t>(end - v);
  if (n > kWorkUnits - 1) n = kWorkUnits - 1;
  std::memcpy(value, v, n * sizeof(WCHAR));
  value[n] = 0;
  return 1;
}

const IniLine* FindIniKey(const IniLineList* list, const IniLine* section, LPCWSTR key, WCHAR* value, size_t size) {
  if (!list || !section || !key) return nullptr;
  WCHAR k[kWorkUnits], v[kWorkUnits];
  for (const IniLine* line = section->next; line; line = line->next) {
    // The next header ends the search, so a key of the same name in a later section is not found.
    if (IsIniSectionLine(line, nullptr)) return nullptr;
    // Lines without an equals sign are passed over here, whereas ReadPersonalInfoUserKey stops at
    // them.
    if (!SplitIniKeyValue(line, k, v) || !SameNoCase(k, key)) continue;
    if (value && size) StringCchCopyW(value, size, v);
    SecureZeroMemory(v, sizeof v);
    return line;
  }
  return nullptr;
}

size_t ReadPersonalInfoUserKey(const IniLineList* list, WCHAR* value, size_t size) {
  if (!value || !size) return 0;
  value[0] = 0;
  const IniLine* section = list ? list->head : nullptr;
  while (section && !IsIniSectionLine(section, kSection)) section = section->next;
  if (!section) return 0;
  WCHAR k[kWorkUnits], v[kWorkUnits];
  size_t length = 0;
  for (const IniLine* line = section->next; line; line = line->next) {
    if (IsIniSectionLine(line, nullptr)) break;
    const WCHAR* p = line->Text();
    while (IsBlank(*p)) ++p;
    // A comment line ends the search, as does an empty line or one without an equals sign. A
    // VQUserKey placed after such a line is therefore not found, and the function returns 0 with
    // an empty value.
    if (*p == WSTR(';')) break;
    if (!SplitIniKeyValue(line, k, v)) break;
    if (!SameNoCase(k, kKeyNames[kUserKey])) continue;
    StringCchCopyW(value, size, v);
    // Measured on the copy, so the result is the length after any cut to size.
    length = wcslen(value);
    break;
  }
  SecureZeroMemory(v, sizeof v);
  return length;
}

// ---- The export ----

DRIVER_EXPORT int WINAPI SPRINST_PersonalInfoImport(const char* printerNameA, const char* fileNameA) {
  WCHAR printerName[260], fileName[260];
  AnsiNameToWide(printerNameA, printerName);
  AnsiNameToWide(fileNameA, fileName);
  // Only a regular file of a plausible size is read at all (a FIFO or a device would never end).
  if (!IsReadableRegularFile(fileName)) return kSprinstFileNotRead;
  // 2. The keys the section holds.
  bool present[kKeyCount] = {};
  {
    std::unique_ptr<WCHAR[]> names;
    for (DWORD size = 260;; size += 260) {
      if (size > kFixSettingKeyListMax) return kSprinstOutOfMemory;
      names.reset(new (std::nothrow) WCHAR[size]);
      if (!names) return kSprinstOutOfMemory;
      // With a null key the call returns the key names, each terminated, with an empty string at
      // the end. A return of size - 2 means the list was cut: 258 for 260 units leads to another
      // try with 520.
      if (GetPrivateProfileStringW(kSection, nullptr, WSTR(""), names.get(), size, fileName) < size - 2) break;
    }
    for (const WCHAR* k = names.get(); *k; k += wcslen(k) + 1)
      for (int i = 0; i < kKeyCount; ++i)
        if (SameNoCase(k, kKeyNames[i])) present[i] = true;
  }
  // 3. The printer and the user's DEVMODE.
  HANDLE printer = nullptr;
  if (!printerName[0] || !OpenPrinterW(printerName, &printer, nullptr)) return kSprinstNoPrinter;
  struct Closer {
    HANDLE h;
    ~Closer() { ClosePrinter(h); }
  } closer{printer};
  BYTE* dm = nullptr;
  OEMDEV* dev = nullptr;
  if (const int r = GetTransferDevmode(printer, printerName, &dm, &dev)) return r;
  std::unique_ptr<BYTE[]> dmOwner(dm);
  // Locals are destroyed in reverse order, so the wipe runs before dmOwner frees the block.
  // Declared before dmOwner, it would run after the block is gone.
  struct DevWipe {
    OEMDEV* d;
    ~DevWipe() { SecureZeroMemory(d, sizeof(OEMDEV)); }
  } devWipe{dev};
  // 4. Work buffers, wiped when the import ends.
  WipedBuffer<WCHAR> value(kWorkUnits);
  if (!value.get()) return kSprinstOutOfMemory;
  int result = kSprinstDone;
  const DeviceDescription* desc = LibraryDeviceDescription();
  // The returned pointer is the one shared buffer, so it holds only until the next read. Clearing
  // it first keeps an earlier value from being taken for this key's.
  auto read = [&](Key key) {
    value.get()[0] = 0;
    GetPrivateProfileStringW(kSection, kKeyNames[key], WSTR(""), value.get(), static_cast<DWORD>(kWorkUnits), fileName);
    return value.get();
  };
  // 5. The user name; "Public" (exactly) is the anonymous user.
  if (present[kUserName] && read(kUserName)[0]) {
    if (!Passes("RecipientUserName", value.get(), 80)) {
      result = kSprinstValueRefused;
    } else if (wcscmp(value.get(), WSTR("Public")) == 0) {
      // Only the type changes, and szUserName keeps its old text. The comparison respects case, so
      // "public" is stored as an ordinary name with type 1.
      dev->nUserType = 0;
    } else {
      dev->nUserType = 1;
      StoreWide(dev->szUserName, value.get());
    }
  }
  // 6. The user password, read as Windows-1252 text by the line reader.
  int16_t userPassLength = 0;
  // Starting from the stored length lets step 7 count an existing password when the new one is
  // empty or refused.
  std::memcpy(&userPassLength, &dev->nUserPassLen, 2);
  if (present[kUserKey]) {
    IniLineList lines;
    value.get()[0] = 0;
    // A file that can't be read here leaves value empty, which is handled like an empty password:
    // nothing is stored and the result stays unchanged.
    if (ReadIniLines(&lines, fileName)) ReadPersonalInfoUserKey(&lines, value.get(), kWorkUnits);
    if (value.get()[0]) {
      if (Passes("RecipientPassword", value.get(), 64) &&
          StorePassword(printer, value.get(), dev->szUserPass, sizeof dev->szUserPass, &dev->nUserPassLen))
        std::memcpy(&userPassLength, &dev->nUserPassLen, 2);
      else
        result = kSprinstValueRefused;
    }
  }
  // 7. User authentication follows from the user and the password.
  if (present[kUserName]) {
    WCHAR name[81] = {};
    std::memcpy(name, dev->szUserName, sizeof name);
    // The test uses what the record holds now, not what the file said. A named user with a
    // password length above 0 gets 1, and one without a password gets 0. If the file has no
    // VQUserKey, a named user's flag is left alone.
    if (dev->nUserType == 0)
      dev->bUserAuthentication = 1;
    else if (present[kUserKey])
      dev->bUserAuthentication = name[0] && userPassLength > 0 ? 1 : 0;
  }
  // 8-10. The department, its password, and account tracking from both.
  if (present[kSectionName] && read(kSectionName)[0]) {
    if (Passes("DepartmentName", value.get(), 12))
      StoreWide(dev->szDepartmentName, value.get());
    else
      result = kSprinstValueRefused;
  }
  if (present[kSectionKey] && read(kSectionKey)[0]) {
    if (!Passes("DepartmentPassword", value.get(), 8) ||
        !StorePassword(printer, value.get(), dev->szDepartmentPass, sizeof dev->szDepartmentPass,
                       &dev->nDepartmentPassLen))
      result = kSprinstValueRefused;
  }
  // The flag changes only when the file has both keys, even if one is empty or was refused; the
  // name and length then come from the record.
  if (present[kSectionName] && present[kSectionKey]) {
    WCHAR name[13] = {};
    std::memcpy(name, dev->szDepartmentName, sizeof name);
    int16_t length = 0;
    std::memcpy(&length, &dev->nDepartmentPassLen, 2);
    dev->bAccountTracking = name[0] && length > 0 ? 1 : 0;
  }
  // 11. The authentication server, 1 to 20.
  if (present[kServer] && read(kServer)[0]) {
    const WCHAR* p = value.get();
    int32_t number = 0;
    bool digits = *p != 0;
    for (; *p && digits; ++p) {
      digits = *p >= WSTR('0') && *p <= WSTR('9');
      // The sum stops growing once it reaches 1000, so a long row of digits can't overflow:
      // "99999" stops at 9999 and is refused. Leading zeros are accepted, so "0007" gives 7, while
      // "5a" is refused.
      if (digits && number < 1000) number = number * 10 + (*p - WSTR('0'));
    }
    if (digits && number >= 1 && number <= 20) {
      const int16_t server = static_cast<int16_t>(number);
      std::memcpy(&dev->nServerSetting, &server, 2);
    } else {
      result = kSprinstValueRefused;
    }
  }
  // 12. Values of features the model may switch off.
  if (desc && desc->TreeDomainName && present[kTree] && read(kTree)[0]) {
    if (Passes("TreeDomainName", value.get(), 80))
      StoreWide(dev->szTreeDomainName, value.get());
    else
      result = kSprinstValueRefused;
  }
  if (desc && desc->ExpenseCode && present[kExpense] && read(kExpense)[0]) {
    if (Passes("ExpenseCode", value.get(), 8))
      StoreWide(dev->szExpenseCode, value.get());
    else
      result = kSprinstValueRefused;
  }
  if (desc && desc->ExpenseCodePassword && present[kExpensePass] && read(kExpensePass)[0]) {
    if (!Passes("ExpenseCodePassword", value.get(), 8) ||
        !StorePassword(printer, value.get(), dev->szExpenseCodePass, sizeof dev->szExpenseCodePass,
                       &dev->nExpenseCodePassLen))
      result = kSprinstValueRefused;
  }
  // 13. The checksum, the per-user store and the user's DEVMODE.
  dev->dwChecksum = CalcOEMDEVChecksum(dev);
  // If this save fails, the DEVMODE is not stored either; if the second one fails, the first is
  // not undone. Either failure replaces an earlier refused result.
  if (!SaveUserAuthSettings(printer, dev)) return kSprinstDevmodeNotStored;
  if (!StoreTransferDevmode(printer, reinterpret_cast<DEVMODEW*>(dm), false)) return kSprinstDevmodeNotStored;
  // A refused result still means that the accepted values have been saved.
  return result;
}
