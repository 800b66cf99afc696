// Preset stores: the chunked shared and private streams, the display order and the factory item.
#include "easyset_store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "company_name.h"
#include "dialog_utils.h"
#include "form_lists.h"
#include "inter_sheet_lists.h"
#include "oemdev_builder.h"
#include "per_page_defaults.h"
#include "printer_helpers.h"
#include "settings_schema.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "sheet_lists.h"
#include "user_auth_store.h"
#include "watermark_lists.h"

namespace {

// Capacity in WCHAR units, not bytes. It sizes the path arrays here and is passed on to
// BuildUserKeyPathForNames, so both sides agree on the limit.
constexpr size_t kUserKeyUnits = 520;
// The two count names begin with the same prefixes as the numbered values, so the prefix test in
// IsPresetValueName picks them up as well and a snapshot holds counts and values together.
constexpr LPCWSTR kDataCount = WSTR("EasySetDataCnt");
constexpr LPCWSTR kOrderCount = WSTR("EasySetOrderCnt");
// Order values are numbered with two digits; a stored count beyond that names values that cannot exist.
constexpr uint32_t kMaxOrderValues = 99;

// Numbers start at 1 and are padded to four digits: 7 gives EasySetData0007. Readers and writers
// both build names here, so a changed format would leave chunks already stored under names that
// are no longer looked up.
void ChunkName(uint32_t n, WCHAR (&name)[24]) { platform::FormatBoundedW(name, 24, WSTR("EasySetData%04u"), {n}); }
// Padded to two digits, so 7 gives EasySetOrder07. kMaxOrderValues depends on this width.
void OrderName(uint32_t n, WCHAR (&name)[24]) { platform::FormatBoundedW(name, 24, WSTR("EasySetOrder%02u"), {n}); }

// Takes the printer name first, whereas BuildUserKeyPathForNames wants the driver name first; keep
// the swap when editing. Reading, writing and restoring the private store all go through this
// path, so they meet at the same key.
bool UserKeyPath(LPCWSTR printerName, LPCWSTR driverName, WCHAR (&path)[kUserKeyUnits]) {
  return BuildUserKeyPathForNames(driverName, printerName, nullptr, path, kUserKeyUnits) != FALSE;
}

// ---- The stream ----

// Appends the records of a stream to the list; stops at the first record that is cut, malformed or cannot be
// kept.
void AppendStreamRecords(const std::vector<uint8_t>& stream, int32_t isPrivate, EasySetList* list) {
  // Offset of the next record. It grows only by sizes already checked against the stream, so
  // stream.size() - at cannot wrap below zero.
  size_t at = 0;
  while (stream.size() - at >= sizeof(EasySetHeader)) {
    EasySetHeader header;
    // The header is copied out because a record may start at an offset that does not suit the
    // struct's alignment.
    std::memcpy(&header, stream.data() + at, sizeof header);
    const size_t textBytes = header.textBytes;
    // The text must fit in what is left after the header and have an even byte count, as it holds
    // two-byte characters. A header announcing 101 bytes, or more than remain, ends the reading;
    // records appended before it stay in the list.
    if (textBytes > stream.size() - at - sizeof header || (textBytes & 1) || !IsValidEasySetHeader(&header)) return;
    EasySetItem* item = CreateEasySetItem(&header, reinterpret_cast<const WCHAR*>(stream.data() + at + sizeof header),
                                          static_cast<uint32_t>(textBytes));
    if (!item) return;
    // The list takes over the item only when the append succeeds. Until then it belongs to this
    // function, which must free it.
    if (!AppendEasySet(list, item, isPrivate)) {
      FreeEasySetItem(item);
      return;
    }
    at += sizeof header + textBytes;
  }
}

// Reads the chunks of a store through read(name, buffer, capacity, &got) into stream. The stored count is
// trusted only as far as chunks exist: the buffer grows with the chunks actually read.
template <typename Read>
bool ReadChunkStream(Read read, std::vector<uint8_t>& stream) {
  // False means that no usable count was found or that memory ran out before anything was read.
  // The callers here ignore the result and work with whatever the stream holds, so an absent store
  // simply reads as an empty one. The chunks are appended, so the stream must be empty on entry.
  DWORD count = 0, got = 0;
  if (!read(kDataCount, reinterpret_cast<BYTE*>(&count), sizeof count, &got) || got != sizeof count) return false;
  if (count > kMaxEasySetChunks) count = kMaxEasySetChunks;
  try {
    std::vector<uint8_t> chunk(kEasySetChunkBytes);
    for (uint32_t n = 1; n <= count; ++n) {
      WCHAR name[24];
      ChunkName(n, name);
      got = 0;
      // A missing chunk ends the stream, since records run across chunk borders and what follows a
      // gap could not be joined to what came before. With a count of 5 and chunk 3 unreadable,
      // chunks 1 and 2 are kept, and AppendStreamRecords drops a record cut at their end.
      if (!read(name, chunk.data(), kEasySetChunkBytes, &got)) break;
      // Only the bytes actually read are added, because the last chunk is usually shorter than the
      // buffer.
      stream.insert(stream.end(), chunk.begin(), chunk.begin() + got);
    }
  } catch (const std::bad_alloc&) {
    return !stream.empty();
  }
  return true;
}

// The shared store's pending copy, when a save left one: the whole new stream.
bool ReadPendingStream(HANDLE printer, std::vector<uint8_t>& stream) {
  // The result separates two cases that both leave the stream empty: true with no bytes is a
  // pending empty list, which overrides the chunks, while false tells the caller to read the
  // chunks instead.
  DWORD type = 0, needed = 0;
  // A call without a buffer asks for the size only. ERROR_MORE_DATA is the normal answer for a
  // value with content, and ERROR_SUCCESS can come with a size of zero.
  const DWORD probe = GetPrinterDataW(printer, EASYSET_PENDING_VALUE, &type, nullptr, 0, &needed);
  if (probe != ERROR_SUCCESS && probe != ERROR_MORE_DATA) return false;
  if (needed == 0) return true;  // an empty list was being saved
  // The same ceiling that WriteSharedEasySetChunks puts on a stream, checked before that much
  // memory is requested.
  if (needed > static_cast<DWORD>(kMaxEasySetChunks) * kEasySetChunkBytes) return false;
  try {
    stream.resize(needed);
  } catch (const std::bad_alloc&) {
    return false;
  }
  DWORD got = 0;
  // A size that differs from the probe means the value changed between the two calls, so the copy
  // is dropped rather than used with a wrong length.
  if (GetPrinterDataW(printer, EASYSET_PENDING_VALUE, &type, stream.data(), needed, &got) != ERROR_SUCCESS ||
      got != needed) {
    stream.clear();
    return false;
  }
  return true;
}

// The shared store's stream as a reader sees it: the pending copy when a save left one (true), else the
// chunks (false).
bool ReadSharedStream(HANDLE printer, std::vector<uint8_t>& stream) {
  stream.clear();
  // The source is returned along with the bytes because equal streams can come from different
  // states. WriteEditedEasySets compares both to find out whether a failed save left a pending
  // copy behind.
  if (ReadPendingStream(printer, stream)) return true;
  stream.clear();
  ReadChunkStream(
      [&](LPCWSTR name, BYTE* buffer, DWORD capacity, DWORD* got) {
        DWORD type = 0;
        return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, buffer, capacity, got) == ERROR_SUCCESS;
      },
      stream);
  return false;
}

// One per-user value as stored.
struct StoredValue {
  WString name;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

// The values a preset write touches: the private chunks and their count, the order values and their count.
bool IsPresetValueName(const WCHAR* name) {
  // A name shorter than the prefix fails at its terminator, so the comparison does not run past
  // its end. The match is case-sensitive.
  auto startsWith = [name](const WCHAR* prefix) {
    const WCHAR* n = name;
    for (; *prefix; ++prefix, ++n)
      if (*n != *prefix) return false;
    return true;
  };
  return startsWith(WSTR("EasySetData")) || startsWith(WSTR("EasySetOrder"));
}

// The preset values of an open per-user key; false when the key cannot be read whole.
bool ReadPresetValues(HKEY key, std::vector<StoredValue>& values) {
  // The buffers are sized from the longest name and longest data in the key. Any value that fails
  // to read, for instance one that has grown since, makes the whole call fail, because a partial
  // snapshot would lose values when it is put back.
  DWORD count = 0, longestName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  try {
    // The reported length leaves out the terminator, hence the extra unit.
    std::vector<WCHAR> name(static_cast<size_t>(longestName) + 1);
    // At least one byte is allocated, so that data.data() is a real pointer even when all values
    // are empty.
    std::vector<uint8_t> data(longestData ? longestData : 1);
    for (DWORD i = 0; i < count; ++i) {
      // Both sizes are input and output of RegEnumValueW: capacity before the call, actual length
      // after it. They must be set afresh for each value, or a short value would shrink the room
      // for the next one.
      DWORD nameUnits = static_cast<DWORD>(name.size()), type = 0, bytes = static_cast<DWORD>(data.size());
      if (RegEnumValueW(key, i, name.data(), &nameUnits, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
        return false;
      name[std::min<size_t>(nameUnits, name.size() - 1)] = 0;
      if (!IsPresetValueName(name.data())) continue;
      values.push_back(
          StoredValue{WString(name.data()), type, std::vector<uint8_t>(data.begin(), data.begin() + bytes)});
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The item marked isDefault belongs to neither store. BuildEasySetListForPrinter creates it anew
// for each list, so writing it out would make it appear twice at the next load.
bool ItemSelected(const EasySetItem* item, int privateItems) {
  return !item->isDefault && (privateItems ? item->isPrivate != 0 : item->isPrivate == 0);
}

// ---- Writing chunks ----

// Writes the chunks, the count and removes stale chunks through the given writers.
template <typename Set, typename Delete>
bool WriteChunks(Set set, Delete del, const uint8_t* data, size_t bytes) {
  // The order is chunks, then count, then removal of leftovers. With two and a half chunks of
  // data, numbers 1 and 2 are full, number 3 holds the half, the count becomes 3 and deletion
  // starts at EasySetData0004. With no data the count is 0 and deletion starts at EasySetData0001,
  // which empties the store.
  uint32_t n = 0;
  for (size_t at = 0; at < bytes; at += kEasySetChunkBytes) {
    const DWORD part = static_cast<DWORD>(bytes - at < kEasySetChunkBytes ? bytes - at : kEasySetChunkBytes);
    WCHAR name[24];
    ChunkName(++n, name);
    if (!set(name, REG_BINARY, data + at, part)) return false;
  }
  DWORD count = n;
  if (!set(kDataCount, REG_DWORD, reinterpret_cast<const uint8_t*>(&count), sizeof count)) return false;
  // Chunks are numbered without gaps, so the first failed delete is taken as the end of the old
  // ones and not as an error. Readers stop at the count, so a leftover chunk is not read.
  for (uint32_t stale = n + 1;; ++stale) {
    WCHAR name[24];
    ChunkName(stale, name);
    if (!del(name)) break;
  }
  return true;
}

// The order values of a list into a key; false on the first failed write.
bool WriteOrderValues(HKEY key, const EasySetList* list) {
  uint32_t n = 0;
  // The factory item is included here, unlike in the streams, because its place in the list is the
  // user's choice too. A null list writes no entries and a count of 0.
  for (const EasySetItem* item = list ? list->head : nullptr; item && n < kMaxEasySetOrderEntries; item = item->next) {
    WCHAR text[48];
    WCHAR name[kEasySetNameChars] = {};
    std::memcpy(name, item->header.name, sizeof name);
    // The name goes through a local copy that is always terminated, as the formatting below needs
    // an end to the string.
    name[kEasySetNameChars - 1] = 0;
    // A private preset called Draft is stored as "1,Draft", a shared one as "0,Draft". The flag is
    // needed because both stores may hold the same name.
    platform::FormatBoundedW(text, 48, WSTR("%d,%s"), {item->isPrivate ? 1 : 0, name});
    WCHAR value[24];
    OrderName(++n, value);
    const DWORD size = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));
    if (RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) != ERROR_SUCCESS) return false;
  }
  // Entries left from a longer list are removed up to the last two-digit number. The first missing
  // one ends the loop, as the numbers have no gaps.
  for (uint32_t stale = n + 1; stale <= kMaxOrderValues; ++stale) {
    WCHAR value[24];
    OrderName(stale, value);
    if (RegDeleteValueW(key, value) != ERROR_SUCCESS) break;
  }
  DWORD count = n;
  return RegSetValueExW(key, kOrderCount, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count) ==
         ERROR_SUCCESS;
}

bool WritePrivateChunks(HKEY key, const EasySetList* list) {
  size_t bytes = 0;
  uint8_t* stream = BuildEasySetStream(list, 1, &bytes);
  // A null stream with a nonzero size is a failed allocation. A null stream with size 0 is an
  // empty list and must go on, so that the old chunks are removed.
  if (bytes && !stream) return false;
  const bool ok =
      WriteChunks([&](LPCWSTR name, DWORD type, const uint8_t* data,
                      DWORD size) { return RegSetValueExW(key, name, 0, type, data, size) == ERROR_SUCCESS; },
                  [&](LPCWSTR name) { return RegDeleteValueW(key, name) == ERROR_SUCCESS; }, stream, bytes);
  delete[] stream;
  return ok;
}

// Runs write on the per-user key inside one registry transaction.
template <typename Write>
int InUserTransaction(LPCWSTR printerName, LPCWSTR driverName, Write write) {
  // Every change made through the key handed to write takes effect at the commit or not at all.
  // The callbacks may therefore stop halfway and return false without cleaning up.
  WCHAR path[kUserKeyUnits];
  if (!UserKeyPath(printerName, driverName, path)) return 0;
  HANDLE tx = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  // CreateTransaction reports failure with INVALID_HANDLE_VALUE; null is refused as well.
  if (!tx || tx == INVALID_HANDLE_VALUE) return 0;
  HKEY key = nullptr;
  bool ok = RegCreateKeyTransactedW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                    nullptr, &key, nullptr, tx, nullptr) == ERROR_SUCCESS;
  // Each step runs only if the one before it succeeded, so key is valid when write gets it, and
  // one failure leads to the rollback.
  ok = ok && write(key);
  ok = ok && CommitTransaction(tx);
  if (!ok) RollbackTransaction(tx);
  if (key) RegCloseKey(key);
  CloseHandle(tx);
  // The last error is cleared on failure as well, so callers have only the return value to go by.
  SetLastError(ERROR_SUCCESS);
  return ok ? 1 : 0;
}

// ---- Items ----

EasySetItem* ItemFromDocument(const SettingsDocument* doc, const EasySetHeader& header) {
  DWORD bytes = 0;
  // The text is freed here whether or not an item could be made from it. The document stays with
  // the caller.
  WCHAR* text = SerializeSettingsDocument(doc, &bytes);
  if (!text) return nullptr;
  EasySetItem* item = CreateEasySetItem(&header, text, bytes);
  FreeSettingsText(text);
  return item;
}

// A watermark list from a LocalAlloc'ed sheet list into a new GlobalAlloc'ed one for a record.
template <typename Row>
Row* CopyRows(const Row* rows, uint32_t count) {
  // Null stands both for nothing to copy and for a failed allocation, so a caller that needs the
  // difference must check the count first, as FillBuiltInWatermarks does.
  if (!rows || !count) return nullptr;
  auto* copy = static_cast<Row*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(count) * sizeof(Row)));
  if (copy) std::memcpy(copy, rows, static_cast<size_t>(count) * sizeof(Row));
  return copy;
}

// The form rows of a sheet's form list.
bool FillFormRows(const SheetUiState* ui, SettingsRecord* record) {
  if (!ui->OverlayFormList) return true;
  // Two passes over the list: the first counts the rows, the second fills an array of exactly that
  // size. Both must apply the same filter. Of five device forms with two marked bInDriverList, two
  // rows are allocated and two are filled.
  uint32_t n = 0;
  if (ui->nOverlayFormListKind == 0) {
    const auto* list = static_cast<const DeviceFormList*>(ui->OverlayFormList);
    for (const DeviceFormNode* node = list->pHead; node; node = node->pNext) n += node->bInDriverList ? 1 : 0;
  } else {
    const auto* list = static_cast<const FormFileList*>(ui->OverlayFormList);
    for (const FormFileNode* node = list->pHead; node; node = node->pNext) ++n;
  }
  // An empty list is a success and leaves the record without form rows; only a failed allocation
  // returns false.
  if (!n) return true;
  record->forms = static_cast<OverlayFormEntry*>(
      GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(n) * sizeof(OverlayFormEntry)));
  if (!record->forms) return false;
  uint32_t i = 0;
  if (ui->nOverlayFormListKind == 0) {
    const auto* list = static_cast<const DeviceFormList*>(ui->OverlayFormList);
    for (const DeviceFormNode* node = list->pHead; node && i < n; node = node->pNext) {
      if (!node->bInDriverList) continue;
      DeviceFormRef& ref = record->forms[i++].device;
      // Fixed byte counts are copied, not strings. The allocation is zeroed, so whatever part of
      // the entry is not written stays zero.
      std::memcpy(ref.szFname, node->szFname, 40);
      std::memcpy(ref.szFormName, node->szFormName, 63);
      ref.dwSrcType = static_cast<uint32_t>(node->nLocation);
    }
  } else {
    const auto* list = static_cast<const FormFileList*>(ui->OverlayFormList);
    for (const FormFileNode* node = list->pHead; node && i < n; node = node->pNext)
      StringCchCopyW(record->forms[i++].szPath, kOverlayPathChars, node->pszPath);
  }
  record->formCount = i;
  return true;
}

// The built-in watermarks up to the first row without a title.
bool FillBuiltInWatermarks(SettingsRecord* record) {
  // Without a table the count stays 0 and the function succeeds with no rows. Otherwise at most 30
  // rows are looked at, and the row without a title is not counted: titles in rows 0 to 8 and none
  // in row 9 give 9.
  const WmkInfo* table = BuiltInWatermarks();
  uint32_t n = 0;
  for (; table && n < 30; ++n) {
    // Each row is read through an aligned local copy rather than in place in the table.
    alignas(8) WmkInfo w;
    CopyWatermarkAt(table, n, &w);
    if (!w.szWmkTitle[0]) break;
  }
  if (!n) return true;
  record->sharedWatermarks = CopyRows(table, n);
  record->sharedWatermarkCount = record->sharedWatermarks ? n : 0;
  return record->sharedWatermarks != nullptr;
}

}  // namespace

// ---- Items ----

void FillEasySetHeader(EasySetHeader* header, LPCWSTR name, LPCWSTR comment, LPCWSTR driverName) {
  InitEasySetHeader(header, name, comment);
  if (!header) return;
  // The copies are bounded by the field sizes, so a driver name of more than 31 characters is cut.
  // A null driver name leaves the field as InitEasySetHeader set it.
  if (driverName) StringCchCopyW(header->model, 32, driverName);
  StringCchCopyW(header->version, 16, WSTR("1.2.6"));
  StringCchCopyW(header->system, 32, WSTR("Windows NT x64"));
  StringCchCopyW(header->language, 8, GetUiLanguageCode());
}

// Builds a settings record, writes it into a document and turns the document into an item. With a
// sheet state the lists are the user's current ones; without a sheet, or without a state for it,
// they are the built-in watermarks and default per-page lists. Null is returned if any step fails.
EasySetItem* CreateEasySetItemFromSheet(LPCWSTR name, LPCWSTR comment, const uint8_t* restore, uint16_t factory,
                                        uint16_t hasIcon, int32_t iconIndex, HANDLE printer, LPCWSTR printerName,
                                        const OEMDEV* dev, LPCPROPSHEETPAGEW sheet) {
  (void)printerName;
  if (!dev) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer, driver);
  SettingsRecord* record = AllocateSettingsRecord();
  if (!record) return nullptr;
  FillEasySetHeader(&record->header, name, comment, driver);
  // Without flags from the caller, the ones from InitEasySetHeader stay.
  if (restore) std::memcpy(record->header.restore, restore, kEasySetRestoreFlags);
  record->header.factory = factory;
  record->header.hasIcon = hasIcon;
  record->header.iconIndex = iconIndex;
  // The record points at this local copy, so the caller's settings stay untouched by the exchange.
  // The copy has to live until the record is done with.
  OEMDEV copy = *dev;
  record->oemDev = &copy;
  // The sheet's own lists are lent to the record for the writing and taken back before it is freed.
  const SheetUiState* ui = sheet ? GetSheetUiState(sheet) : nullptr;
  bool ok = true;
  if (ui) {
    for (int d = 0; d < kPerPageListCount; ++d) record->perPageLists[d] = ui->pPerPageLists[d];
    // The form rows are the exception among the sheet's lists: they are allocated for the record,
    // so they are not taken back below but left to it.
    ok = FillFormRows(ui, record);
    record->sharedWatermarks = ui->pSharedWmkList;
    record->sharedWatermarkCount = ui->pSharedWmkList ? ui->nSharedWmkCount : 0;
    record->privateWatermarks = ui->pPrivateWmkList;
    record->privateWatermarkCount = ui->pPrivateWmkList ? ui->nPrivateWmkCount : 0;
    record->watermarkOrder = ui->pWmkOrder;
    record->watermarkOrderCount = ui->pWmkOrder ? ui->nWmkOrderCount : 0;
  } else {
    ok = FillBuiltInWatermarks(record);
    for (int d = 0; ok && d < kPerPageListCount; ++d) {
      // These lists belong to the record and go with it. If one allocation fails the loop ends and
      // no document is made.
      record->perPageLists[d] = AllocatePerPageList(0);
      ok = record->perPageLists[d] != nullptr;
      // The defaults are chosen by a number that starts at 1, while the array starts at 0:
      // perPageLists[0] gets the defaults of list 1.
      if (ok) SetPerPageListDefaults(record->perPageLists[d], d + 1);
    }
  }
  EasySetItem* item = nullptr;
  SettingsDocument* doc = ok ? CreateSettingsDocument() : nullptr;
  if (doc) {
    ExchangeEasySetItemKeys(kSettingsWrite, doc, record);
    item = ItemFromDocument(doc, record->header);
    FreeSettingsDocument(doc);
  }
  // Without this step, freeing the record would reach lists the sheet still uses. It must run on
  // failure too, which is why the code above does not return early once the lists are lent.
  if (ui) {
    for (InterSheetList*& list : record->perPageLists) list = nullptr;
    record->sharedWatermarks = record->privateWatermarks = nullptr;
    record->watermarkOrder = nullptr;
  }
  FreeSettingsRecord(record);
  return item;
}

// The document stays with the caller; the item is built from its text and the header read from it.
EasySetItem* CreateEasySetItemFromDocument(SettingsDocument* doc) {
  if (!doc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EasySetHeader header;
  InitEasySetHeader(&header, nullptr, nullptr);
  if (!ExchangeDriverInfoKeys(kSettingsRead, doc, nullptr, &header, nullptr)) return nullptr;
  // These fields are set after the read so that they replace whatever the document supplied. An
  // item made this way is never marked as factory, has no icon and starts with the default restore
  // flags.
  std::memcpy(header.magic, "VQES", 4);
  std::memcpy(header.restore, kDefaultEasySetRestore, kEasySetRestoreFlags);
  header.factory = header.hasIcon = 0;
  header.iconIndex = 0;
  return ItemFromDocument(doc, header);
}

// The result holds a freshly rendered document and the header that RenderEasySetDocument fills in,
// not the file's own text. The caller owns the item; null means the file could not be opened, was
// too large, or could not be read or rendered.
EasySetItem* CreateEasySetItemFromFile(LPCWSTR path, LPCWSTR newName, LPCWSTR newComment) {
  // A preset file is about 19 KB. A far larger one (a preset padded with sections of its own) would be stored
  // whole and read again at every document sheet's opening: it is refused.
  {
    HANDLE file =
        path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
             : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    const bool sized = GetFileSizeEx(file, &size) != FALSE;
    CloseHandle(file);
    if (!sized) return nullptr;
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kPresetFileMaxBytes) {
      SetLastError(ERROR_FILE_TOO_LARGE);
      return nullptr;
    }
  }
  SettingsDocument* doc = ReadSettingsFile(path);
  if (!doc) return nullptr;
  // What is stored is the preset the file holds, written again: sections and keys of the file's own (a
  // padding, anything a preset does not read) would be stored and read again at every sheet's opening.
  EasySetHeader header;
  SettingsDocument* rendered = RenderEasySetDocument(doc, newName, newComment, &header);
  // Saved before the source document is freed, since freeing may change the last error the caller
  // is to see.
  const DWORD error = GetLastError();
  FreeSettingsDocument(doc);
  if (!rendered) {
    SetLastError(error);
    return nullptr;
  }
  EasySetItem* item = ItemFromDocument(rendered, header);
  FreeSettingsDocument(rendered);
  return item;
}

// On success the old item is freed and only the returned one may be used; on null the old one is
// untouched and still belongs to the caller. The flags isDefault and isPrivate are carried over,
// but the list links are not.
EasySetItem* RewriteEasySetItemHeader(EasySetItem* item) {
  if (!item) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SettingsDocument* doc = ParseSettingsDocument(item->text, item->header.textBytes / sizeof(WCHAR));
  if (!doc) return nullptr;
  // The header is written into the document's text as well as kept in the item, so that the two
  // copies agree.
  EasySetHeader header = item->header;
  EasySetItem* rewritten = nullptr;
  if (ExchangeDriverInfoKeys(kSettingsWrite, doc, nullptr, &header, nullptr)) rewritten = ItemFromDocument(doc, header);
  FreeSettingsDocument(doc);
  if (!rewritten) return nullptr;
  rewritten->isDefault = item->isDefault;
  rewritten->isPrivate = item->isPrivate;
  FreeEasySetItem(item);
  return rewritten;
}

// Null is an ordinary result when the printer has no stored factory text;
// BuildEasySetListForPrinter then builds the item from default settings.
EasySetItem* CreateDefaultEasySetItem(HANDLE printer) {
  DWORD type = 0, needed = 0;
  // Only ERROR_MORE_DATA proves there is content to fetch. Sizes below one character or above the
  // settings file limit are refused before memory is allocated.
  if (GetPrinterDataW(printer, PRINTER_DATA_DEFAULT_EASYSET, &type, nullptr, 0, &needed) != ERROR_MORE_DATA ||
      needed < sizeof(WCHAR) || needed > kSettingsFileMaxBytes)
    return nullptr;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(needed);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  DWORD got = 0;
  if (GetPrinterDataW(printer, PRINTER_DATA_DEFAULT_EASYSET, &type, bytes.data(), needed, &got) != ERROR_SUCCESS)
    return nullptr;
  // Whole characters only: an odd last byte is dropped, so 101 bytes give 50 characters.
  std::vector<WCHAR> text(got / sizeof(WCHAR));
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(WCHAR));
  SettingsDocument* doc = ParseSettingsDocument(text.data(), text.size());
  if (!doc) return nullptr;
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer, driver);
  EasySetHeader header;
  // The stored text's own name and comment give way to the factory display name and no comment.
  FillEasySetHeader(&header, EasySetDefaultName(), WSTR(""), driver);
  header.factory = 1;
  EasySetItem* item = nullptr;
  if (ExchangeDriverInfoKeys(kSettingsWrite, doc, nullptr, &header, nullptr)) item = ItemFromDocument(doc, header);
  FreeSettingsDocument(doc);
  return item;
}

// Reads into a local header first, so the caller's header is changed only on success. It may be
// null when only the result matters.
int ReadEasySetFileHeader(LPCWSTR path, EasySetHeader* header) {
  SettingsDocument* doc = ReadSettingsFile(path);
  if (!doc) return 0;
  EasySetHeader read;
  InitEasySetHeader(&read, nullptr, nullptr);
  const int ok = ExchangeDriverInfoKeys(kSettingsRead, doc, nullptr, &read, nullptr);
  FreeSettingsDocument(doc);
  if (ok && header) *header = read;
  return ok;
}

// ---- Lists ----

EasySetList* AllocateEasySetList() {
  auto* list = new (std::nothrow) EasySetList{};
  if (!list) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return list;
}

void FreeEasySetList(EasySetList* list) {
  if (!list) return;
  FreeEasySetItems(list);
  delete list;
}

void LoadSharedEasySets(HANDLE printer, EasySetList* list) {
  if (!list) return;
  std::vector<uint8_t> stream;
  if (!ReadPendingStream(printer, stream)) {
    stream.clear();
    ReadChunkStream(
        [&](LPCWSTR name, BYTE* buffer, DWORD capacity, DWORD* got) {
          DWORD type = 0;
          return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, buffer, capacity, got) == ERROR_SUCCESS;
        },
        stream);
  }
  // Records are added behind what the list already holds. The caller's list may therefore end up
  // with fewer presets than were stored, without any error being reported.
  AppendStreamRecords(stream, 0, list);
  SetLastError(ERROR_SUCCESS);
}

void LoadPrivateEasySets(LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName, EasySetList* list) {
  (void)company;
  WCHAR path[kUserKeyUnits];
  HKEY key = nullptr;
  if (!list || !UserKeyPath(printerName, driverName, path) ||
      RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  std::vector<uint8_t> stream;
  ReadChunkStream(
      [&](LPCWSTR name, BYTE* buffer, DWORD capacity, DWORD* got) {
        DWORD type = 0;
        *got = capacity;
        // For RegQueryValueExW the size is input as well as output, so got must hold the capacity
        // before the call. GetPrinterDataW takes the two separately.
        return RegQueryValueExW(key, name, nullptr, &type, buffer, got) == ERROR_SUCCESS;
      },
      stream);
  RegCloseKey(key);
  AppendStreamRecords(stream, 1, list);
  SetLastError(ERROR_SUCCESS);
}

void ReadEasySetOrder(LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName, EasySetOrder* order) {
  (void)company;
  if (!order) return;
  // Set before anything can fail, so a missing key or count leaves an empty order, which keeps the
  // list as it was loaded.
  order->count = 0;
  WCHAR path[kUserKeyUnits];
  HKEY key = nullptr;
  if (!UserKeyPath(printerName, driverName, path) ||
      RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  DWORD count = 0, size = sizeof count, type = 0;
  if (RegQueryValueExW(key, kOrderCount, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS ||
      size != sizeof count)
    count = 0;
  if (count > kMaxOrderValues) count = kMaxOrderValues;
  for (uint32_t n = 1; n <= count && order->count < kMaxEasySetOrderEntries; ++n) {
    WCHAR value[24];
    OrderName(n, value);
    WCHAR text[96] = {};
    // One character is held back, so text stored without a terminator still ends inside the zeroed
    // buffer. A longer value fails the query and is skipped.
    size = sizeof(text) - sizeof(WCHAR);
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) continue;
    text[95] = 0;
    // The first comma divides flag and name, so a name may contain commas itself: "0,A,B" gives
    // flag 0 and the name "A,B". A value without a comma is skipped and takes up no row.
    WCHAR* comma = text;
    while (*comma && *comma != WSTR(',')) ++comma;
    if (!*comma) continue;
    *comma = 0;
    int32_t flag = 0;
    // The limit stops the loop before flag can overflow: it is at most 999999 when another digit
    // is added, which gives at most 9999999. Text without leading digits counts as 0.
    for (const WCHAR* d = text; *d >= WSTR('0') && *d <= WSTR('9') && flag < 1000000; ++d)
      flag = flag * 10 + (*d - WSTR('0'));
    EasySetOrderEntry& row = order->rows[order->count++];
    std::memset(&row, 0, sizeof row);
    StringCchCopyW(row.name, kEasySetNameChars, comma + 1);
    row.isPrivate = flag != 0 ? 1 : 0;
  }
  RegCloseKey(key);
  SetLastError(ERROR_SUCCESS);
}

// Moves the items named by the order, one by one, to a second chain, then appends the rest in
// their present sequence. List F, A, B, C with the order B, A becomes B, A, F, C. Presets added
// since the order was saved thus stay visible at the end, and rows whose preset is gone have no
// effect.
void ApplyEasySetOrder(const EasySetOrder* order, EasySetList* list) {
  if (!order || !list) return;
  EasySetItem* head = nullptr;
  EasySetItem* tail = nullptr;
  // Takes an item out of the list and puts it at the end of the new chain. The old neighbours must
  // be joined before the item's own links are overwritten.
  auto unlinkAppend = [&](EasySetItem* item) {
    if (item->prev)
      item->prev->next = item->next;
    else
      list->head = item->next;
    if (item->next)
      item->next->prev = item->prev;
    else
      list->tail = item->prev;
    item->prev = tail;
    item->next = nullptr;
    if (tail)
      tail->next = item;
    else
      head = item;
    tail = item;
  };
  for (int32_t r = 0; r < order->count && r < kMaxEasySetOrderEntries; ++r) {
    const EasySetOrderEntry& row = order->rows[r];
    // Only items not yet moved are searched, so a repeated row cannot place the same item twice.
    // Leaving the loop right after the move matters, because item->next no longer leads through
    // the old list.
    for (EasySetItem* item = list->head; item; item = item->next) {
      if ((item->isPrivate ? 1 : 0) == row.isPrivate && wcsncmp(item->header.name, row.name, kEasySetNameChars) == 0) {
        unlinkAppend(item);
        break;
      }
    }
  }
  while (list->head) unlinkAppend(list->head);
  // By now the old list is empty, and the new chain holds all its items.
  list->head = head;
  list->tail = tail;
}

// Puts the factory item first, then the shared and the private presets, and finally applies the
// user's order. That order has to come last, since it can only place items already loaded. The
// caller frees the list; null means that it could not be built at all.
EasySetList* BuildEasySetListForPrinter(HANDLE printer, LPCWSTR printerName, LPCWSTR driverName) {
  EasySetList* list = AllocateEasySetList();
  if (!list) return nullptr;
  EasySetItem* factory = CreateDefaultEasySetItem(printer);
  if (!factory) {
    OEMDEV defaults;
    // The printer's own defaults are preferred, with the built-in ones as the fallback when they
    // cannot be read.
    if (!ReadDefaultOEMDEV(printer, &defaults)) defaults = DefaultOEMDEV();
    factory = CreateEasySetItemFromSheet(EasySetDefaultName(), WSTR(""), kDefaultEasySetRestore, 1, 0, 0, printer,
                                         printerName, &defaults, nullptr);
  }
  if (!factory) {
    FreeEasySetList(list);
    return nullptr;
  }
  // This mark keeps the item out of both stores when the list is written back; see ItemSelected.
  factory->isDefault = 1;
  if (!AppendEasySet(list, factory, 0)) {
    FreeEasySetItem(factory);
    FreeEasySetList(list);
    return nullptr;
  }
  LoadSharedEasySets(printer, list);
  LoadPrivateEasySets(CompanyName(), printerName, driverName, list);
  auto* order = new (std::nothrow) EasySetOrder{};
  if (!order) {
    FreeEasySetList(list);
    return nullptr;
  }
  ReadEasySetOrder(CompanyName(), printerName, driverName, order);
  ApplyEasySetOrder(order, list);
  delete order;
  return list;
}

EasySetList* BuildEasySetList(LPCPROPSHEETPAGEW sheet) {
  HANDLE printer = GetSheetPrinterHandle(sheet);
  if (!printer || printer == INVALID_HANDLE_VALUE) return nullptr;
  WCHAR printerName[MAX_PATH] = {}, driver[260] = {};
  // Both names are required because together they locate the private store and the order.
  if (!GetPrinterName(printer, printerName, MAX_PATH) || !GetPrinterDriverName(printer, driver)) return nullptr;
  EasySetList* list = BuildEasySetListForPrinter(printer, printerName, driver);
  if (list) SelectCurrentEasySet(sheet, list, 1);
  return list;
}

// ---- Writing back ----

uint8_t* BuildEasySetStream(const EasySetList* list, int privateItems, size_t* bytes) {
  *bytes = 0;
  // The size is summed first with the same filter as the copying loop below. Two selected items
  // with 100 and 60 bytes of text give two headers plus 160 bytes.
  size_t total = 0;
  for (const EasySetItem* i = list ? list->head : nullptr; i; i = i->next)
    if (ItemSelected(i, privateItems)) total += sizeof(EasySetHeader) + i->header.textBytes;
  // Nothing selected: null with a size of 0, which callers treat as an empty list.
  if (!total) return nullptr;
  auto* stream = new (std::nothrow) uint8_t[total];
  if (!stream) {
    // The size is still reported here although no buffer is returned. That combination is how
    // callers tell failure from an empty list, and without it a shortage of memory would erase the
    // store.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    *bytes = total;
    return nullptr;
  }
  size_t at = 0;
  for (const EasySetItem* i = list->head; i; i = i->next) {
    if (!ItemSelected(i, privateItems)) continue;
    std::memcpy(stream + at, &i->header, sizeof(EasySetHeader));
    at += sizeof(EasySetHeader);
    if (i->header.textBytes) std::memcpy(stream + at, i->text, i->header.textBytes);
    at += i->header.textBytes;
  }
  *bytes = total;
  return stream;
}

// The pending value acts as a journal: it is written first, the chunks are replaced next, and it
// is deleted last. Readers prefer it for as long as it exists, so they never combine old and new
// chunks. Moving the deletion forward would break that.
int WriteSharedEasySetChunks(HANDLE printer, const uint8_t* data, size_t bytes) {
  // A stream above this limit would be ignored by ReadPendingStream and cut by ReadChunkStream, so
  // it is refused before anything is written.
  if (bytes > static_cast<size_t>(kMaxEasySetChunks) * kEasySetChunkBytes || (bytes && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The whole stream first: from here on a reader sees the new list, however far the chunks got.
  static const uint8_t kNothing = 0;
  // An empty list is stored as a value of length zero, which ReadPendingStream recognises. The
  // call still gets a valid pointer, as data may be null then.
  if (SetPrinterDataW(printer, EASYSET_PENDING_VALUE, REG_BINARY, const_cast<uint8_t*>(bytes ? data : &kNothing),
                      static_cast<DWORD>(bytes)) != ERROR_SUCCESS)
    return 0;
  const bool ok = WriteChunks(
      [&](LPCWSTR name, DWORD type, const uint8_t* part, DWORD size) {
        return SetPrinterDataW(printer, const_cast<LPWSTR>(name), type, const_cast<uint8_t*>(part), size) ==
               ERROR_SUCCESS;
      },
      [&](LPCWSTR name) { return DeletePrinterDataW(printer, const_cast<LPWSTR>(name)) == ERROR_SUCCESS; }, data,
      bytes);
  // A failed step keeps the pending copy, so that readers still see one whole list (the new one).
  if (!ok || DeletePrinterDataW(printer, EASYSET_PENDING_VALUE) != ERROR_SUCCESS) return 0;
  SetLastError(ERROR_SUCCESS);
  return 1;
}

int WriteSharedEasySets(const EasySetList* list, HANDLE printer) {
  size_t bytes = 0;
  uint8_t* stream = BuildEasySetStream(list, 0, &bytes);
  if (bytes && !stream) return 0;
  const int ok = WriteSharedEasySetChunks(printer, stream, bytes);
  delete[] stream;
  return ok;
}

// For callers without a handle of their own. If the user may not administer the printer, opening
// it fails and nothing is written.
int WriteSharedEasySetsAsAdmin(const EasySetList* list, LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return 0;
  const int ok = WriteSharedEasySets(list, printer);
  ClosePrinter(printer);
  return ok;
}

int WritePrivateEasySets(const EasySetList* list, LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName) {
  (void)company;
  return InUserTransaction(printerName, driverName, [&](HKEY key) { return WritePrivateChunks(key, list); });
}

int WriteEasySetOrder(const EasySetList* list, LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName) {
  (void)company;
  return InUserTransaction(printerName, driverName, [&](HKEY key) { return WriteOrderValues(key, list); });
}

int WritePrivateEasySetsAndOrder(const EasySetList* list, LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName) {
  (void)company;
  // Chunks and order share one transaction, so the stored order cannot refer to a set of private
  // presets that was not saved.
  return InUserTransaction(printerName, driverName,
                           [&](HKEY key) { return WritePrivateChunks(key, list) && WriteOrderValues(key, list); });
}

namespace {

// The per-user preset values as they are now: false when the key exists but cannot be read whole.
bool SnapshotPresetValues(LPCWSTR printerName, LPCWSTR driverName, std::vector<StoredValue>& values) {
  // An absent key is a success with no values, and restoring such a snapshot removes whatever has
  // been written since. Any other failure must stop the save, because there would be nothing
  // reliable to return to.
  WCHAR path[kUserKeyUnits];
  if (!UserKeyPath(printerName, driverName, path)) return false;
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return true;  // nothing stored yet
  if (opened != ERROR_SUCCESS) return false;
  const bool ok = ReadPresetValues(key, values);
  RegCloseKey(key);
  return ok;
}

// Puts the per-user preset values back as the snapshot holds them: the values there now are read first, then
// removed and the snapshot's written in one transaction.
int RestorePresetValues(LPCWSTR printerName, LPCWSTR driverName, const std::vector<StoredValue>& values) {
  std::vector<StoredValue> now;
  if (!SnapshotPresetValues(printerName, driverName, now)) return 0;
  return InUserTransaction(printerName, driverName, [&](HKEY key) {
    // The present values are removed first because a save may have added some the snapshot does
    // not have. If it held two chunks and there are now three, writing the snapshot alone would
    // leave EasySetData0003 behind.
    for (const StoredValue& v : now) {
      // A value that has disappeared since it was read is already in the wanted state and does not
      // count as a failure.
      const LSTATUS deleted = RegDeleteValueW(key, v.name.c_str());
      if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return false;
    }
    for (const StoredValue& v : values)
      if (RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.empty() ? nullptr : v.data.data(),
                         static_cast<DWORD>(v.data.size())) != ERROR_SUCCESS)
        return false;
    return true;
  });
}

}  // namespace

int WriteEditedEasySets(const EasySetList* list, LPCWSTR company, LPCWSTR printerName, LPCWSTR driverName,
                        bool shared) {
  // Without shared changes one registry transaction covers everything. With them, printer data
  // lies outside that transaction, so the code below undoes a half-finished save itself.
  if (!shared) return WritePrivateEasySetsAndOrder(list, company, printerName, driverName);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  // Opened before anything is written, so a user without administer access gets 0 with the private
  // store unchanged.
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return 0;
  int stored = 0;
  try {
    // What a failed save puts back: without a whole copy of the per-user values nothing is written.
    std::vector<StoredValue> privateBefore;
    std::vector<uint8_t> sharedBefore;
    if (SnapshotPresetValues(printerName, driverName, privateBefore)) {
      const bool pendingBefore = ReadSharedStream(printer, sharedBefore);
      // The private part goes first: if it fails, its transaction is rolled back and the shared
      // store has not been touched.
      stored = WritePrivateEasySetsAndOrder(list, company, printerName, driverName);
      if (stored && !WriteSharedEasySets(list, printer)) {
        stored = 0;
        // The shared store may hold the new stream (its pending copy) or parts of it: its former stream again.
        std::vector<uint8_t> sharedNow;
        // If the shared write failed before it changed anything, stream and source are the same as
        // before and the store is left alone. Otherwise the former stream goes through the same
        // chunk writer, pending copy included.
        const bool pendingNow = ReadSharedStream(printer, sharedNow);
        if (sharedNow != sharedBefore || pendingNow != pendingBefore)
          WriteSharedEasySetChunks(printer, sharedBefore.data(), sharedBefore.size());
        // The private values were already committed, so rolling back is no longer possible and the
        // snapshot has to be written back.
        RestorePresetValues(printerName, driverName, privateBefore);
      }
    }
  } catch (const std::bad_alloc&) {
    stored = 0;
  }
  ClosePrinter(printer);
  return stored;
}
