// Presets seeded at a printer's first initialisation.
#include "easyset_seed.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "dialog_utils.h"
#include "easyset_store.h"
#include "oemdev_builder.h"
#include "oemdev_keys.h"
#include "printer_helpers.h"
#include "settings_schema.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sheet_lists.h"
#include "watermark_lists.h"

namespace {

// Turns the preset files listed in a VDF file into the printer's shared presets. SetEasySetPreset
// opens the printer, SetEasySetPresetByHandle finds the folder, and SeedEasySetPresets filters the
// listed files, has CreateSeedEasySetItem build an item from each and gathers them in one list
// that is written at the end. The entry marked as default is also stored as a whole OEMDEV by
// StoreFirstPresetDevMode. A flag in the printer's data is set last, so a run that failed earlier
// is repeated by the next call.
constexpr uint8_t kEveryGroup[kEasySetRestoreFlags] = {1, 1, 1, 1, 1, 1, 1, 1};
constexpr size_t kFolderUnits = MAX_PATH;

bool SameAnsiNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

// Reads a document's [OEMDEV] over dev: keys the document leaves out keep dev's values.
int ReadOemDevOver(SettingsDocument* doc, OEMDEV* dev, const uint8_t* restore) {
  // The gaps are filled in the caller's document itself: dev is written out as text, and the keys
  // doc lacks are added to doc before it is read back. With keys A and B in dev and only B in doc,
  // A comes from dev and B from doc.
  SettingsDocument* base = CreateSettingsDocument();
  if (!base) return 0;
  int ok = ExchangeOemDevKeys(kSettingsWrite, base, 0, dev, kEveryGroup, nullptr);
  if (const SettingsSection* section = FindSettingsSection(base, OEMDEV_SECTION))
    for (const SettingsLine* l = section->firstLine; ok && l; l = l->next)
      if (l->kind == kSettingsLineKey && !FindSettingsValue(doc, OEMDEV_SECTION, l->key))
        ok = SetSettingsValue(doc, OEMDEV_SECTION, l->key, l->value);
  FreeSettingsDocument(base);
  return ok && ExchangeOemDevKeys(kSettingsRead, doc, 0, dev, restore, nullptr);
}

// Unescapes a localised comment: "\n" is CR LF while fewer than 254 units are kept, "\\" one backslash, "\r"
// nothing, a backslash before anything else is dropped.
void UnescapeComment(const WCHAR* in, WCHAR (&out)[256]) {
  std::memset(out, 0, sizeof out);
  size_t n = 0;
  // n stops at 255, which leaves the last unit zero as the terminator. The four input units a,
  // backslash, n, b also give four: a, CR, LF, b.
  for (const WCHAR* p = in; *p && n < 255; ++p) {
    if (*p != WSTR('\\')) {
      out[n++] = *p;
      continue;
    }
    const WCHAR e = *++p;
    // A lone backslash at the end must stop the loop here, or the next ++p would step past the
    // terminator.
    if (!e) break;
    if (e == WSTR('n')) {
      if (n < 254) {
        out[n++] = WSTR('\r');
        out[n++] = WSTR('\n');
      }
    } else if (e == WSTR('r')) {
      // dropped
    } else {
      out[n++] = e;
    }
  }
}

// The driver accepts a preset file made for model: the same name, or on a monochrome driver the colour
// model whose name lacks " Mono".
bool ModelSuits(const WCHAR* model, const WCHAR* driver, bool mono) {
  if (!mono) return wcscmp(model, driver) == 0;
  // The five units of " Mono" are left out of the comparison: for the driver "ABC Mono" n is 8 and
  // the first three units are compared, so files for "ABC" and for "ABC Mono" both pass.
  const size_t n = wcslen(driver);
  if (n < 5) return wcscmp(model, driver) == 0;
  return wcsncmp(model, driver, n - 5) == 0;
}

// True when the path is a regular file (its last part no link).
bool IsRegularFile(LPCWSTR path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so the attribute test
  // below can see and refuse it.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT));
  CloseHandle(file);
  return ok;
}

}  // namespace

// The name is appended to the preset folder, so a leading separator, a colon and a parent step are
// refused. Subfolders are allowed: sub\a passes, sub\..\a does not, and a part such as "..a" is an
// ordinary name.
bool IsSafePresetFileName(LPCWSTR name) {
  if (!name || !name[0] || name[0] == WSTR('\\') || name[0] == WSTR('/')) return false;
  for (const WCHAR* p = name; *p; ++p)
    if (*p == WSTR(':')) return false;
  // No part may be "..".
  const WCHAR* part = name;
  for (const WCHAR* p = name;; ++p) {
    if (*p == WSTR('\\') || *p == WSTR('/') || !*p) {
      if (p - part == 2 && part[0] == WSTR('.') && part[1] == WSTR('.')) return false;
      if (!*p) break;
      part = p + 1;
    }
  }
  return true;
}

// ---- The locale table ----

void LoadPresetLocale(VdfFile* file, PresetLocaleRow* row) {
  if (!file || !row) return;
  char section[300];
  std::snprintf(section, sizeof section, "EasySetName_%s", row->tag);
  // The fixed prefix takes 12 characters, so a tag of 19 still fits the limit, while one of 20
  // leaves the row without texts.
  if (std::strlen(section) > 31) return;  // no section name is that long
  ForEachVdfStringItem(file, section, [&](DWORD, const VdfStringItem& item) {
    char key[32] = {};
    if (!ReadVdfStringTruncated(file, item.dwKey, key, sizeof key)) return true;
    if (VdfNameEquals(key, "name")) {
      WCHAR name[kEasySetNameChars] = {};
      ReadVdfWideStringTruncated(file, item.dwValue, name, kEasySetNameChars);
      std::memcpy(row->name, name, sizeof name);
    } else if (VdfNameEquals(key, "comment")) {
      WCHAR raw[kVdfMaxString] = {};
      ReadVdfWideStringTruncated(file, item.dwValue, raw, kVdfMaxString);
      UnescapeComment(raw, row->comment);
    }
    return true;
  });
}

PresetLocaleTable* LoadPresetLocaleTable(VdfFile* file) {
  auto* table = new (std::nothrow) PresetLocaleTable{};
  if (!table) return nullptr;
  const DWORD section = file ? FindVdfSection(file, "EasySet") : 0;
  VdfSectionBody body{};
  // A missing file or section, or one without items, gives an empty table; null means only that
  // memory ran out.
  if (!section || !ReadVdfSectionBody(file, section + sizeof(VdfSectionHeader), &body) || body.dwCount == 0)
    return table;
  const uint32_t count = body.dwCount > 1000 ? 1000 : body.dwCount;
  table->rows = new (std::nothrow) PresetLocaleRow[count]();
  if (!table->rows) {
    delete table;
    return nullptr;
  }
  ForEachVdfStringItem(file, "EasySet", [&](DWORD, const VdfStringItem& item) {
    if (table->count >= count) return false;
    PresetLocaleRow& row = table->rows[table->count++];
    ReadVdfStringTruncated(file, item.dwKey, row.tag, sizeof row.tag);
    LoadPresetLocale(file, &row);
    return true;
  });
  return table;
}

void FreePresetLocaleTable(PresetLocaleTable* table) {
  if (!table) return;
  delete[] table->rows;
  delete table;
}

// ---- Localising ----

void LocaliseCurrentWatermark(OEMDEV* dev) {
  if (!dev) return;
  alignas(8) WmkInfo current;
  std::memcpy(&current, &dev->WmkInfo, sizeof current);
  if (!current.szKey[0]) return;
  const WmkInfo* table = BuiltInWatermarks();
  for (size_t i = 0; table && i < 20; ++i) {
    alignas(8) WmkInfo row;
    CopyWatermarkAt(table, i, &row);
    if (!row.szKey[0]) break;
    if (!SameAnsiNoCase(row.szKey, current.szKey, 31)) continue;
    // Only the title, the text and the font name come from the built-in table; the other fields
    // keep what the preset set.
    std::memset(current.szWmkTitle, 0, sizeof current.szWmkTitle);
    std::memcpy(current.szWmkTitle, row.szWmkTitle, 31 * sizeof(WCHAR));
    std::memset(current.szWmkStr, 0, sizeof current.szWmkStr);
    std::memcpy(current.szWmkStr, row.szWmkStr, 128 * sizeof(WCHAR));
    std::memset(current.szFontName, 0, sizeof current.szFontName);
    std::memcpy(current.szFontName, row.szFontName, 31 * sizeof(WCHAR));
    std::memcpy(&dev->WmkInfo, &current, sizeof current);
    return;
  }
}

// Keeps the entries whose SubTTFontName also occurs in the default table and takes their printer
// font, index and number from there; the rest are dropped. The result is built in zeroed local
// arrays, so the survivors close up: of three entries with the second unknown, the third moves to
// place 1, the count becomes 2 and the places behind are cleared.
void LocaliseFontSubstitution(OEMDEV* dev) {
  if (!dev) return;
  const OEMDEV& defaults = DefaultOEMDEV();
  constexpr size_t kEntries = 27;
  char ttNames[kEntries][32] = {};
  uint8_t indexes[kEntries] = {};
  char prnNames[kEntries][32] = {};
  int32_t numbers[kEntries] = {};
  uint16_t count = 0, defaultCount = 0;
  std::memcpy(&count, &dev->SubFontEntryNum, 2);
  std::memcpy(&defaultCount, &defaults.SubFontEntryNum, 2);
  if (count > kEntries) count = kEntries;
  if (defaultCount > kEntries) defaultCount = kEntries;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    for (size_t d = 0; d < defaultCount; ++d) {
      if (!dev->SubTTFontName[i][0] || !SameAnsiNoCase(dev->SubTTFontName[i], defaults.SubTTFontName[d], 31)) continue;
      std::memcpy(ttNames[kept], dev->SubTTFontName[i], 31);
      indexes[kept] = defaults.bySubPrnFontIndex[d];
      std::memcpy(prnNames[kept], defaults.SubPrnFontName[d], 31);
      std::memcpy(&numbers[kept], &defaults.SubTTFontNameNumber[d], 4);
      ++kept;
      // The first match wins; without the break, a name listed twice in the defaults would be kept
      // twice and could overrun the local arrays.
      break;
    }
  }
  std::memcpy(dev->SubTTFontName, ttNames, sizeof ttNames);
  std::memcpy(dev->bySubPrnFontIndex, indexes, sizeof indexes);
  std::memcpy(dev->SubPrnFontName, prnNames, sizeof prnNames);
  std::memcpy(dev->SubTTFontNameNumber, numbers, sizeof numbers);
  const uint16_t keptCount = static_cast<uint16_t>(kept);
  std::memcpy(&dev->SubFontEntryNum, &keptCount, 2);
}

// ---- Items ----

EasySetItem* CreateSeedEasySetItem(LPCWSTR path, const PresetLocaleTable* table, const char* tag) {
  SettingsDocument* doc = ReadSettingsFile(path);
  if (!doc) return nullptr;
  const PresetLocaleRow* row = nullptr;
  for (uint32_t i = 0; table && tag && i < table->count && !row; ++i)
    if (SameAnsiNoCase(table->rows[i].tag, tag, sizeof table->rows[i].tag)) row = &table->rows[i];
  EasySetHeader header;
  InitEasySetHeader(&header, nullptr, nullptr);
  const EasySetDefaultNames names{row ? row->name : nullptr, row ? row->comment : nullptr};
  int localised = 0;
  EasySetItem* item = nullptr;
  OEMDEV dev = DefaultOEMDEV();
  if (ExchangeDriverInfoKeys(kSettingsRead, doc, &names, &header, &localised) &&
      ReadOemDevOver(doc, &dev, kEveryGroup)) {
    // What the file says about restore groups, factory state and icon is discarded, so seeded
    // presets start alike; SeedEasySetPresets sets factory again on the finished item.
    std::memcpy(header.restore, kDefaultEasySetRestore, kEasySetRestoreFlags);
    header.factory = header.hasIcon = 0;
    header.iconIndex = 0;
    // The header exchange above sets localised. The watermark and font names must then be changed
    // in dev before dev is written out below, or the preset text would keep the file's own.
    if (localised) {
      std::memset(header.language, 0, sizeof header.language);
      StringCchCopyW(header.language, 8, GetUiLanguageCode());
      LocaliseCurrentWatermark(&dev);
      LocaliseFontSubstitution(&dev);
    }
    // Only the header and the settings travel into the preset.
    SettingsDocument* out = CreateSettingsDocument();
    if (out && ExchangeDriverInfoKeys(kSettingsWrite, out, nullptr, &header, nullptr) &&
        ExchangeOemDevKeys(kSettingsWrite, out, 0, &dev, kEveryGroup, nullptr))
      item = CreateEasySetItemFromDocument(out);
    FreeSettingsDocument(out);
  }
  FreeSettingsDocument(doc);
  return item;
}

int StoreFirstPresetDevMode(HANDLE printer, const EasySetItem* item) {
  if (!item) return 0;
  SettingsDocument* doc = ParseSettingsDocument(item->text, item->header.textBytes / sizeof(WCHAR));
  if (!doc) return 0;
  OEMDEV dev = DefaultOEMDEV();
  // The item's own restore flags apply here, unlike in CreateSeedEasySetItem, which reads with
  // every group on. The seeding loop has cleared them by then.
  const int read = ReadOemDevOver(doc, &dev, item->header.restore);
  FreeSettingsDocument(doc);
  if (!read) return 0;
  dev.nEasySetState = kEasySetStateShared;
  WCHAR name[kEasySetNameChars] = {};
  std::memcpy(name, item->header.name, sizeof name);
  name[kEasySetNameChars - 1] = 0;
  std::memcpy(dev.szEasySetName, name, sizeof name);
  // A whole record with its checksum, so that every reader can take it as it stands.
  dev.dwChecksum = CalcOEMDEVChecksum(&dev);
  return SetPrinterDataW(printer, PRINTER_DATA_EASYSET_FIRST_OEMDEV, REG_BINARY, reinterpret_cast<BYTE*>(&dev),
                         sizeof dev) == ERROR_SUCCESS;
}

// ---- Seeding ----

int SeedEasySetPresets(HANDLE printer, LPCWSTR folder) {
  // Only a stored, full-sized, non-zero DWORD counts as done; a missing value or a zero lets
  // seeding go on. A printer already seeded is reported as success.
  DWORD done = 0, type = 0, got = 0;
  if (GetPrinterDataW(printer, PRINTER_DATA_SET_EASYSET_PRESET, &type, reinterpret_cast<BYTE*>(&done), sizeof done,
                      &got) == ERROR_SUCCESS &&
      got == sizeof done && done)
    return 1;
  WCHAR driver[260] = {}, printerName[MAX_PATH] = {};
  if (!GetPrinterDriverName(printer, driver) || !driver[0]) return 0;
  GetPrinterName(printer, printerName, MAX_PATH);
  const bool mono = IsMonoDriver(printer, printerName) != FALSE;
  EasySetList* list = AllocateEasySetList();
  if (!list) return 0;
  WString base(folder ? folder : WSTR(""));
  if (!base.empty() && base.back() != WSTR('\\') && base.back() != WSTR('/')) base += WSTR('\\');
  VdfFile* file = OpenVdfFile((base + WSTR("TRAXQELD.VDF")).c_str());
  if (!file) {
    FreeEasySetList(list);
    return 0;
  }
  PresetLocaleTable* table = LoadPresetLocaleTable(file);
  // dwDefault is compared with the offset of each item in the walk below, and the item that
  // matches is the default preset; 0 means none is marked.
  DWORD defaultItem = 0;
  if (const DWORD section = FindVdfSection(file, "EasySet")) {
    VdfSectionBody body{};
    if (ReadVdfSectionBody(file, section + sizeof(VdfSectionHeader), &body)) defaultItem = body.dwDefault;
  }
  ForEachVdfStringItem(file, "EasySet", [&](DWORD offset, const VdfStringItem& item) {
    char tag[260] = {};
    WCHAR name[kVdfMaxPath] = {};
    if (!ReadVdfStringTruncated(file, item.dwKey, tag, sizeof tag) ||
        !ReadVdfWideString(file, item.dwValue, name, kVdfMaxPath) || !IsSafePresetFileName(name))
      return true;
    const WString path = base + name;
    EasySetHeader header;
    if (!IsRegularFile(path.c_str()) || !ReadEasySetFileHeader(path.c_str(), &header)) return true;
    // One unit longer than the header fields, which may be filled to the end without a terminator:
    // 8 plus 1 and 32 plus 1.
    WCHAR language[9] = {}, model[33] = {};
    std::memcpy(language, header.language, sizeof header.language);
    std::memcpy(model, header.model, sizeof header.model);
    if (header.versionnum != kEasySetVersionNum || (language[0] && _wcsicmp(language, GetUiLanguageCode()) != 0) ||
        !ModelSuits(model, driver, mono))
      return true;
    EasySetItem* seeded = CreateSeedEasySetItem(path.c_str(), table, tag);
    if (!seeded) return true;
    seeded->isDefault = 0;
    std::memcpy(seeded->header.restore, kDefaultEasySetRestore, kEasySetRestoreFlags);
    seeded->header.factory = 1;
    WCHAR presetName[kEasySetNameChars] = {};
    std::memcpy(presetName, seeded->header.name, sizeof presetName);
    presetName[kEasySetNameChars - 1] = 0;
    // The first preset of a name wins and later ones are freed. After a successful append the list
    // owns the item, so it may be freed here only when the append did not happen.
    if (FindEasySet(list, presetName, 0) || !AppendEasySet(list, seeded, 0)) {
      FreeEasySetItem(seeded);
      return true;
    }
    // Stands after the duplicate test, so a default entry that was dropped is not stored. A
    // failure here does not change the result.
    if (defaultItem && offset == defaultItem) StoreFirstPresetDevMode(printer, seeded);
    return true;
  });
  int result = 0;
  // Runs even when no file was suitable and the list is empty. The flag follows the presets
  // because the other order could mark a printer as seeded without them.
  if (WriteSharedEasySets(list, printer)) {
    DWORD one = 1;
    result = SetPrinterDataW(printer, PRINTER_DATA_SET_EASYSET_PRESET, REG_DWORD, reinterpret_cast<BYTE*>(&one),
                             sizeof one) == ERROR_SUCCESS;
  }
  FreeEasySetList(list);
  FreePresetLocaleTable(table);
  CloseVdfFile(file);
  return result;
}

// The handle stays open and belongs to the caller; it needs administer access because seeding
// writes printer data.
DRIVER_EXPORT int WINAPI SetEasySetPresetByHandle(HANDLE printer) {
  WCHAR folder[kFolderUnits] = {};
  if (!BuildPathBesideModule(GetCommonLibraryModule(), WSTR(""), folder, kFolderUnits)) return 0;
  return SeedEasySetPresets(printer, folder);
}

DRIVER_EXPORT int WINAPI SetEasySetPreset(LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return 0;
  const int result = SetEasySetPresetByHandle(printer);
  ClosePrinter(printer);
  return result;
}
