// The overlay form lists and their store.
#include "form_lists.h"

#include <cstring>
#include <vector>

#include "user_auth_store.h"

namespace {

// Keeps a printer's form lists as linked lists in memory and as numbered values under one registry
// key. A load goes from the printer and driver names to the key path, then to the capped count,
// then value by value into nodes. A save runs the other way: it turns the nodes into texts and
// hands them to one writer shared by both kinds. Both kinds use the same value names, so one key
// holds one kind or the other. Adding and removing change memory only until the list is saved, and
// the caller owns the list until the matching free call.
constexpr LPCWSTR kWhere = WSTR("the overlay form list");

// Both lists are doubly linked through pPrev/pNext with head and tail pointers.
template <typename List, typename Node>
void LinkAtTail(List* list, Node* node) {
  // The node's pNext is not set here: both callers pass a node fresh from zeroed memory, so it is
  // already null.
  node->pPrev = list->pTail;
  if (list->pTail)
    list->pTail->pNext = node;
  else
    list->pHead = node;
  list->pTail = node;
}

template <typename List, typename Node>
void Unlink(List* list, Node* node) {
  // A missing neighbour means the node is the head or the tail, so the list's own pointer moves
  // instead. The node must be in this list; it is not freed and keeps its old links.
  if (node->pPrev)
    node->pPrev->pNext = node->pNext;
  else
    list->pHead = node->pNext;
  if (node->pNext)
    node->pNext->pPrev = node->pPrev;
  else
    list->pTail = node->pPrev;
}

bool FormKeyPath(LPCWSTR printerName, LPCWSTR driverName, WCHAR* path) {
  // The driver name must not be empty, while an empty printer name is passed on. The buffer must
  // hold kFormKeyPathUnits units.
  if (!printerName || !driverName || !*driverName) return false;
  return BuildUserKeyPathForNames(driverName, printerName, nullptr, path, kFormKeyPathUnits) != FALSE;
}

HKEY OpenFormKey(const WCHAR* path, bool create) {
  HKEY key = nullptr;
  // Creating also opens a key that already exists, and is the only way here to get write access.
  // The caller closes the key.
  const LONG status = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                             : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  return status == ERROR_SUCCESS ? key : nullptr;
}

// A new, empty list of either kind with the printer's form key open; null when the key cannot be had. A key
// that does not exist yet is not made here (a list that is only read stores nothing): the list starts empty
// without a key, and its first save makes it.
template <typename List>
List* NewListOverFormKey(LPCWSTR printerName, LPCWSTR driverName) {
  // LPTR zeroes the block, so head, tail and key start out null without further setup.
  auto* list = static_cast<List*>(LocalAlloc(LPTR, sizeof(List)));
  if (!list) return nullptr;
  if (!FormKeyPath(printerName, driverName, list->szKeyPath)) {
    LocalFree(list);
    return nullptr;
  }
  // Read access is enough because saves never write through this handle; they open the key again
  // by path inside their transaction.
  const LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, list->szKeyPath, 0, KEY_READ, &list->hKey);
  if (status != ERROR_SUCCESS) {
    list->hKey = nullptr;
    // Only a missing key counts as an empty list. Any other failure gives null, so that a store
    // that could not be opened is not taken for an empty one.
    if (status != ERROR_FILE_NOT_FOUND) {
      LocalFree(list);
      return nullptr;
    }
  }
  return list;
}

// "FormCount" of an open key, capped at kMaxStoredForms; false when it does not read as a REG_DWORD.
bool ReadFormCount(HKEY key, uint32_t* count) {
  DWORD value = 0, type = 0, size = sizeof(value);
  // A null key, as in a list loaded before its key exists, makes the query fail, so the callers
  // read no values. A stored count of 1500 comes back as 1000.
  if (RegQueryValueExW(key, WSTR("FormCount"), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value))
    return false;
  *count = value > kMaxStoredForms ? kMaxStoredForms : value;
  return true;
}

// "Form<n>" as text of at most cch - 1 units (terminated); false, reported, when missing or not REG_SZ.
bool ReadFormValue(HKEY key, uint32_t n, WCHAR* text, DWORD cch, StoreDamage* damage) {
  WCHAR name[24];
  platform::FormatW(name, WSTR("Form%u"), n);
  std::memset(text, 0, cch * sizeof(WCHAR));
  // One unit is held back, so a value stored without its terminator still ends inside the buffer.
  // With cch 261 the query may fill 520 bytes, which is 260 units.
  DWORD type = 0, size = (cch - 1) * sizeof(WCHAR);
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
    NoteStoreDamage(damage, kWhere, name, WSTR("missing"));
    return false;
  }
  // ERROR_MORE_DATA gets this far because the type is known even then: an oversized value of
  // another type is reported as not REG_SZ, not as too long.
  if (type != REG_SZ || status != ERROR_SUCCESS) {
    NoteStoreDamage(damage, kWhere, name, type != REG_SZ ? WSTR("not REG_SZ") : WSTR("too long"));
    // The failed query may have left part of the data behind; the caller gets an empty text
    // instead.
    std::memset(text, 0, cch * sizeof(WCHAR));
    return false;
  }
  text[cch - 1] = 0;
  return true;
}

// Whether the store already holds exactly these texts: "FormCount" equal to their number and "Form1" ..
// "Form<count>" equal to them (no key and no count for an empty list). A page that saves an unchanged list on
// opening then writes nothing, so opening a sheet and cancelling it leaves the store as it was.
bool StoreHoldsFormValues(const WCHAR* path, const std::vector<std::vector<WCHAR>>& texts) {
  const uint32_t count = static_cast<uint32_t>(texts.size());
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND && count == 0;
  DWORD stored = 0, type = 0, size = sizeof(stored);
  const LONG status = RegQueryValueExW(key, WSTR("FormCount"), nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size);
  // The key can exist without a count, since SetFormInitialDir creates it too; that matches an
  // empty list only. The stored count is compared uncapped, unlike in ReadFormCount, so 1500 never
  // equals a list cut to 1000.
  bool same = status == ERROR_FILE_NOT_FOUND
                  ? count == 0
                  : status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(stored) && stored == count;
  for (uint32_t n = 1; same && n <= count; ++n) {
    WCHAR name[24];
    platform::FormatW(name, WSTR("Form%u"), n);
    const std::vector<WCHAR>& text = texts[n - 1];
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    // The query is offered exactly the expected size, terminator included: "ab" is 3 units, 6
    // bytes. A longer stored value fails with ERROR_MORE_DATA and a shorter one differs in
    // valueBytes, so both count as a change.
    std::vector<WCHAR> value(text.size() + 1, 0);
    DWORD valueType = 0, valueBytes = bytes;
    same = RegQueryValueExW(key, name, nullptr, &valueType, reinterpret_cast<BYTE*>(value.data()), &valueBytes) ==
               ERROR_SUCCESS &&
           valueType == REG_SZ && valueBytes == bytes && std::memcmp(value.data(), text.data(), bytes) == 0;
  }
  RegCloseKey(key);
  return same;
}

// Writes the texts as "Form1" .. "Form<count>", then "FormCount", then deletes the values after the new count
// up to the old one; all in one transaction on the key path. 1 done, 0 failed (nothing changed). A store that
// holds the same list already is left untouched. textOf is asked once for each text, in order.
template <class Text>
int SaveFormValues(const WCHAR* path, uint32_t count, Text textOf) {
  // The texts are copied because textOf may hand out the same buffer each time, as the one in
  // SaveDeviceFormList does. They are also needed twice, for the comparison and for the writing.
  std::vector<std::vector<WCHAR>> texts;
  texts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const WCHAR* text = textOf(i);
    texts.emplace_back(text, text + lstrlenW(text) + 1);  // with its terminator
  }
  if (StoreHoldsFormValues(path, texts)) return 1;
  HANDLE tx = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  if (!tx || tx == INVALID_HANDLE_VALUE) return 0;
  HKEY key = nullptr;
  int ok = RegCreateKeyTransactedW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                   nullptr, &key, nullptr, tx, nullptr) == ERROR_SUCCESS;
  uint32_t oldCount = 0;
  // The old count must be read before "FormCount" is overwritten below, as it tells which values
  // are left over. An unreadable count means nothing is deleted.
  if (ok && !ReadFormCount(key, &oldCount)) oldCount = 0;
  for (uint32_t n = 1; ok && n <= count; ++n) {
    WCHAR name[24];
    platform::FormatW(name, WSTR("Form%u"), n);
    const std::vector<WCHAR>& text = texts[n - 1];
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    ok = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), bytes) == ERROR_SUCCESS;
  }
  const DWORD newCount = count;
  if (ok)
    ok = RegSetValueExW(key, WSTR("FormCount"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&newCount),
                        sizeof(newCount)) == ERROR_SUCCESS;
  // Going from 5 forms to 3 deletes "Form4" and "Form5". The result is ignored, so a value that is
  // already gone does not fail the save.
  for (uint32_t n = count + 1; ok && n <= oldCount; ++n) {
    WCHAR name[24];
    platform::FormatW(name, WSTR("Form%u"), n);
    RegDeleteValueW(key, name);
  }
  // Nothing written above takes effect before this commit; after a failure at any step the
  // rollback drops it all.
  if (ok) ok = CommitTransaction(tx) ? 1 : 0;
  if (!ok) RollbackTransaction(tx);
  if (key) RegCloseKey(key);
  CloseHandle(tx);
  return ok;
}

void WideToAnsi(const WCHAR* text, char* out, size_t size) {
  std::memset(out, 0, size);
  if (!text || !*text) return;
  // Converted whole, then cut so that the field keeps its terminator and never ends on the first byte of a
  // double-byte character.
  char buffer[1040] = {};
  // Names split from a stored value have at most 259 units, so even at three bytes a unit (777
  // bytes) they fit the buffer whole before the cut to the field size.
  WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof(buffer) - 1, nullptr, nullptr);
  buffer[sizeof(buffer) - 1] = 0;
  CopyMultiByteBounded(CP_ACP, out, size, buffer);
}

}  // namespace

int ReadFormFileHeader(LPCWSTR path, FormFileHeader* header) {
  if (!header || !path) return 0;
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BYTE bytes[kFormFileHeaderSizeV2] = {};
  DWORD got = 0;
  // ReadFile also succeeds on a file that is too short, so the byte count has to be checked as
  // well.
  int ok = ReadFile(file, bytes, kFormFileHeaderSizeV1, &got, nullptr) && got == kFormFileHeaderSizeV1 &&
           std::memcmp(bytes, kFormFileMagic, 4) == 0;
  uint16_t version = 0;
  if (ok) {
    std::memcpy(&version, bytes + 4, sizeof(version));
    if (version == kFormFileVersion2) {
      got = 0;
      // This read goes on where the first one stopped, so the bytes land right behind the version
      // 1 part.
      ok =
          ReadFile(file, bytes + kFormFileHeaderSizeV1, kFormFileHeaderSizeV2 - kFormFileHeaderSizeV1, &got, nullptr) &&
          got == kFormFileHeaderSizeV2 - kFormFileHeaderSizeV1;
    } else if (version != kFormFileVersion1) {
      ok = 0;
    }
  }
  CloseHandle(file);
  if (!ok) return 0;
  // The caller's header is written only here, after all checks, so a failed call leaves it as it
  // was. For version 1 the rest of the zeroed buffer is copied along.
  std::memcpy(header, bytes, sizeof(bytes));
  // The names are read within their fields.
  header->szFormName[63] = 0;
  header->szFormNameW[63] = 0;
  return 1;
}

void FormFileDisplayName(const FormFileHeader& header, WCHAR* out, size_t cch) {
  if (!out || cch == 0) return;
  out[0] = 0;
  // The 64-byte field goes into a zeroed buffer of 65, so the conversion finds a terminator even
  // when the field is full.
  char ansi[65] = {};
  std::memcpy(ansi, header.szFormName, 64);
  if (ansi[0]) {
    WCHAR wide[65] = {};
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 64);
    wide[64] = 0;
    StringCchCopyW(out, cch, wide);
    return;
  }
  WCHAR wide[65] = {};
  std::memcpy(wide, header.szFormNameW, sizeof(header.szFormNameW));
  StringCchCopyW(out, cch, wide);
}

FormFileList* LoadFormFileList(LPCWSTR, LPCWSTR printerName, LPCWSTR driverName, StoreDamage* damage) {
  auto* list = NewListOverFormKey<FormFileList>(printerName, driverName);
  if (!list) return nullptr;
  uint32_t count = 0;
  if (ReadFormCount(list->hKey, &count)) {
    for (uint32_t n = 1; n <= count; ++n) {
      WCHAR path[521];
      // An empty path is skipped without a report. A path whose file cannot be read as a form file
      // gets no node either, so the next save that writes the list leaves it out.
      if (ReadFormValue(list->hKey, n, path, 521, damage) && path[0]) AddFormFileToList(path, list);
    }
  }
  return list;
}

int SaveFormFileList(FormFileList* list) {
  if (!list) return 0;
  uint32_t count = 0;
  for (FormFileNode* n = list->pHead; n; n = n->pNext) ++count;
  FormFileNode* cursor = list->pHead;
  uint32_t at = 0;
  // SaveFormValues asks for 0, 1, 2 and so on, so the cursor moves one node per call and the list
  // is walked once. It cannot go back to an earlier index.
  const int saved = SaveFormValues(list->szKeyPath, count, [&](uint32_t i) -> const WCHAR* {
    while (cursor && at < i) {
      cursor = cursor->pNext;
      ++at;
    }
    return cursor ? cursor->pszPath : WSTR("");
  });
  // A list read before its key existed reads the key its save made from now on.
  if (saved && !list->hKey) list->hKey = OpenFormKey(list->szKeyPath, false);
  return saved;
}

int FreeFormFileList(FormFileList* list) {
  if (!list) return 1;
  if (list->hKey) RegCloseKey(list->hKey);
  // The next pointer is taken before the node is freed. The path needs no call of its own, as it
  // lies in the node's block.
  for (FormFileNode* n = list->pHead; n;) {
    FormFileNode* next = n->pNext;
    LocalFree(n);
    n = next;
  }
  LocalFree(list);
  return 1;
}

FormFileNode* AddFormFileToList(LPCWSTR path, FormFileList* list) {
  if (!path || !list) return nullptr;
  FormFileHeader header{};
  if (!ReadFormFileHeader(path, &header)) return nullptr;
  const size_t chars = static_cast<size_t>(lstrlenW(path));
  // Node and path share one block, so a single LocalFree releases both; a path of 10 characters
  // adds 22 bytes. Unlike AddDeviceForm, this does not look for duplicates, so the same path can
  // be listed twice.
  auto* node = static_cast<FormFileNode*>(LocalAlloc(LPTR, sizeof(FormFileNode) + (chars + 1) * sizeof(WCHAR)));
  if (!node) return nullptr;
  node->pszPath = reinterpret_cast<WCHAR*>(node + 1);
  std::memcpy(node->pszPath, path, (chars + 1) * sizeof(WCHAR));
  node->header = header;
  LinkAtTail(list, node);
  return node;
}

int RemoveFormFileFromList(FormFileList* list, FormFileNode* node) {
  if (!list || !node) return 0;
  Unlink(list, node);
  LocalFree(node);
  return 1;
}

void GetFormInitialDir(LPCWSTR, LPCWSTR printerName, LPCWSTR driverName, WCHAR* folder, size_t cch) {
  if (!folder || cch == 0) return;
  folder[0] = 0;
  WCHAR path[kFormKeyPathUnits];
  if (FormKeyPath(printerName, driverName, path)) {
    if (HKEY key = OpenFormKey(path, false)) {
      WCHAR text[261] = {};
      DWORD type = 0, size = 260 * sizeof(WCHAR);
      const LONG status =
          RegQueryValueExW(key, WSTR("FormInitialDir"), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
      RegCloseKey(key);
      // A REG_EXPAND_SZ text is returned with its variables unexpanded. A value too long for the
      // buffer fails the query and falls through to the drive root.
      if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        text[260] = 0;
        StringCchCopyW(folder, cch, text);
        return;
      }
    }
  }
  WCHAR windows[MAX_PATH] = {};
  // "C:\Windows" is cut after three units to "C:\"; the length check makes sure there are three to
  // keep.
  if (GetWindowsDirectoryW(windows, MAX_PATH) >= 3) {
    windows[3] = 0;
    StringCchCopyW(folder, cch, windows);
  } else {
    StringCchCopyW(folder, cch, WSTR("C:\\"));
  }
}

void SetFormInitialDir(LPCWSTR, LPCWSTR printerName, LPCWSTR driverName, LPCWSTR folder) {
  WCHAR path[kFormKeyPathUnits];
  if (!folder || !FormKeyPath(printerName, driverName, path)) return;
  // Creates the printer's key if needed, even when no form list has been saved yet. A failure is
  // not reported.
  if (HKEY key = OpenFormKey(path, true)) {
    RegSetValueExW(key, WSTR("FormInitialDir"), 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                   static_cast<DWORD>((lstrlenW(folder) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
  }
}

void SplitDeviceFormValue(LPCWSTR value, WCHAR* fileName, WCHAR* formName, int32_t* location) {
  fileName[0] = 0;
  formName[0] = 0;
  *location = 0;
  if (!value) return;
  const int length = lstrlenW(value);
  // In "a.frm,My form,2" the commas are at 5 and 13, so the form name is the 13 - 5 - 1 = 7 units
  // between them and the location is 2. Further commas stay in the form name: "a,b,c,7" gives
  // "b,c".
  int first = -1, last = -1;
  for (int i = 0; i < length; ++i) {
    if (value[i] != WSTR(',')) continue;
    if (first < 0) first = i;
    last = i;
  }
  auto copy = [](WCHAR* out, const WCHAR* from, int n) {
    // Both output buffers must hold 260 units: up to 259 of text and the terminator.
    if (n > 259) n = 259;
    if (n < 0) n = 0;
    std::memcpy(out, from, static_cast<size_t>(n) * sizeof(WCHAR));
    out[n] = 0;
  };
  if (first < 0) {
    copy(fileName, value, length);
    return;
  }
  copy(fileName, value, first);
  // With a single comma, all that follows it is the form name, even a number, and the location
  // stays 0.
  if (last == first) {
    copy(formName, value + first + 1, length - first - 1);
    return;
  }
  copy(formName, value + first + 1, last - first - 1);
  // The location: a decimal number (an optional sign, then digits) after the last comma; else 0.
  const WCHAR* p = value + last + 1;
  bool negative = false;
  if (*p == WSTR('-') || *p == WSTR('+')) negative = *p++ == WSTR('-');
  int64_t n = 0;
  while (*p >= WSTR('0') && *p <= WSTR('9') && n <= 0x7fffffff) n = n * 10 + (*p++ - WSTR('0'));
  // The digit loop stops as soon as the value passes 0x7fffffff, so the 64-bit number cannot
  // overflow; 9999999999 ends up as 2147483647.
  if (n > 0x7fffffff) n = 0x7fffffff;
  *location = static_cast<int32_t>(negative ? -n : n);
}

DeviceFormList* LoadDeviceFormList(LPCWSTR, LPCWSTR printerName, LPCWSTR driverName, StoreDamage* damage) {
  auto* list = NewListOverFormKey<DeviceFormList>(printerName, driverName);
  if (!list) return nullptr;
  uint32_t count = 0;
  if (ReadFormCount(list->hKey, &count)) {
    for (uint32_t n = 1; n <= count; ++n) {
      WCHAR text[261];
      if (!ReadFormValue(list->hKey, n, text, 261, damage)) continue;
      WCHAR file[260], form[260];
      int32_t location = 0;
      SplitDeviceFormValue(text, file, form, &location);
      char fileA[41];
      WideToAnsi(file, fileA, sizeof(fileA));
      // Names are compared after the cut to 40 bytes, and the first of two entries with the same
      // name and location wins.
      if (FindDeviceForm(list, fileA, location)) continue;
      DeviceFormNode* node = AddDeviceForm(list, fileA, location);
      if (!node) continue;
      // AddDeviceForm leaves this flag 0. Stored entries are by definition in the driver list, and
      // without the flag the next save would drop them.
      node->bInDriverList = 1;
      WideToAnsi(form, node->szFormName, sizeof(node->szFormName));
    }
  }
  return list;
}

int SaveDeviceFormList(DeviceFormList* list) {
  if (!list) return 0;
  uint32_t count = 0;
  // This must count the same nodes that the cursor below picks, since the count decides how many
  // texts are asked for.
  for (DeviceFormNode* n = list->pHead; n; n = n->pNext)
    if (n->bInDriverList) ++count;
  DeviceFormNode* cursor = list->pHead;
  WCHAR text[261];
  const int saved = SaveFormValues(list->szKeyPath, count, [&](uint32_t) -> const WCHAR* {
    while (cursor && !cursor->bInDriverList) cursor = cursor->pNext;
    text[0] = 0;
    if (!cursor) return text;
    // The fields are copied into larger zeroed buffers so that "%s" stops even when a field is
    // filled to its last byte.
    char fileA[42] = {}, formA[65] = {};
    std::memcpy(fileA, cursor->szFname, 41);
    std::memcpy(formA, cursor->szFormName, 64);
    char ansi[160];
    // The longest result is 41 + 64 bytes of names, two commas and 11 characters of number, 118 in
    // all, which fits the buffer.
    platform::FormatA(ansi, "%s,%s,%d", fileA, formA, static_cast<int>(cursor->nLocation));
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, text, 260);
    text[260] = 0;
    cursor = cursor->pNext;
    return text;
  });
  // After a first save that made the key, the list gets its read handle. Saving an empty list over
  // a missing key makes none, so the handle may stay null.
  if (saved && !list->hKey) list->hKey = OpenFormKey(list->szKeyPath, false);
  return saved;
}

int FreeDeviceFormList(DeviceFormList* list) {
  if (!list) return 1;
  if (list->hKey) RegCloseKey(list->hKey);
  for (DeviceFormNode* n = list->pHead; n;) {
    DeviceFormNode* next = n->pNext;
    LocalFree(n);
    n = next;
  }
  LocalFree(list);
  return 1;
}

DeviceFormNode* FindDeviceForm(DeviceFormList* list, LPCSTR fileName, int32_t location) {
  if (!list || !fileName) return nullptr;
  for (DeviceFormNode* n = list->pHead; n; n = n->pNext) {
    char name[42] = {};
    std::memcpy(name, n->szFname, 41);
    // Location and name together identify a form: the same file name at two locations is two
    // entries. Case is ignored in the name.
    if (n->nLocation == location && lstrcmpiA(name, fileName) == 0) return n;
  }
  return nullptr;
}

DeviceFormNode* AddDeviceForm(DeviceFormList* list, LPCSTR fileName, int32_t location) {
  // Null means a duplicate as well as a failed allocation, so a caller that wants the existing
  // node has to use FindDeviceForm.
  if (!list || !fileName || FindDeviceForm(list, fileName, location)) return nullptr;
  auto* node = static_cast<DeviceFormNode*>(LocalAlloc(LPTR, sizeof(DeviceFormNode)));
  if (!node) return nullptr;
  // At most 40 bytes go into the zeroed 41-byte field, so the last byte stays as the terminator.
  std::strncpy(node->szFname, fileName, 40);
  node->nLocation = location;
  LinkAtTail(list, node);
  return node;
}

int RemoveDeviceForm(DeviceFormList* list, DeviceFormNode* node) {
  if (!list || !node) return 0;
  // The node must belong to this list, and the caller's pointer to it is invalid afterwards. The
  // store changes only with the next save.
  Unlink(list, node);
  LocalFree(node);
  return 1;
}
