// The settings file schema: section by section exchange between a SettingsRecord and a document.
#include "settings_schema.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "easyset_model.h"
#include "printer_helpers.h"
#include "settings_fields.h"

namespace {

using T = OemDevKeyType;

// One flag per restore group, all set, for callers that want the whole document whatever a
// preset's own flags say. The array size comes from kEasySetRestoreFlags, so if that constant grew
// past eight, the added flags would be zero here and their groups would be skipped on reading.
constexpr uint8_t kAllRestored[kEasySetRestoreFlags] = {1, 1, 1, 1, 1, 1, 1, 1};

// Turns the failures an exchange has remembered into the 1 or 0 of the exchange functions. The
// last error is set again here because keys that travelled after the failing one may have changed
// it.
int Result(const SectionExchange& x) {
  if (x.Failed()) {
    SetLastError(x.LastFailure());
    return 0;
  }
  return 1;
}

// Reading with a restore vector whose flag for the group is clear leaves the group alone.
bool Skipped(int direction, const uint8_t* restore, size_t flag) {
  // A null restore vector means that no group is held back. Writing is never skipped, so a
  // document gets every group, including those whose flag is clear.
  return direction == kSettingsRead && restore && restore[flag] == 0;
}

// The rows start zeroed, so a field that no key fills holds 0 or an empty text. GMEM_FIXED makes
// the returned handle the pointer itself, which is what lets FreeRows hand the row pointer
// straight to GlobalFree.
template <typename Row>
Row* AllocateRows(uint32_t count) {
  auto* rows = static_cast<Row*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(count) * sizeof(Row)));
  if (!rows) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return rows;
}

// Takes the pointer by reference so that the record's own member becomes null. The count beside it
// is not touched here; the caller has to zero it, or a later loop would trust a count without
// rows.
template <typename Row>
void FreeRows(Row*& rows) {
  if (rows) GlobalFree(rows);
  rows = nullptr;
}

// Exchanges a list count. Writing: the record's count. Reading: the document's, brought into 0..max.
uint32_t ExchangeCount(SectionExchange& x, LPCWSTR key, uint32_t count, uint32_t max) {
  // The number travels through a local copy, so reading does not change the caller's count; the
  // caller decides what to do with the bounded result. The bound is applied to reading only.
  int32_t value = static_cast<int32_t>(count);
  x.Number(key, &value, T::I32);
  if (x.Writing()) return count;
  // The negative case has to come before the unsigned comparison: -1 cast to uint32_t is
  // 4294967295 and would come out as max instead of 0. With max 1000, a document's -3 gives 0, 250
  // stays 250 and 5000 gives 1000.
  if (value < 0) return 0;
  return static_cast<uint32_t>(value) > max ? max : static_cast<uint32_t>(value);
}

// Exchanges the row count of one of the record's lists under key and answers it in count. Writing a list that
// has no rows writes 0. Reading replaces the list with that many zeroed rows; false when they cannot be had.
template <typename Row>
bool ExchangeRowCount(SectionExchange& x, int direction, LPCWSTR key, Row*& rows, uint32_t& stored, uint32_t& count) {
  // A null list with a stale count is announced as 0 rows, so the document never promises rows
  // that the caller's loop will not write.
  count = direction == kSettingsWrite && !rows ? 0 : stored;
  count = ExchangeCount(x, key, count, kMaxDocumentListRows);
  if (direction == kSettingsRead) {
    // The old rows go and the stored count is zeroed before the new allocation. If that allocation
    // fails, the record is left with a null list and a count of 0, which FreeSettingsRecordLists
    // can still take.
    FreeRows(rows);
    stored = 0;
    if (count > 0) {
      rows = AllocateRows<Row>(count);
      if (!rows) return false;
      stored = count;
    }
  }
  return true;
}

// Exchanges one watermark under keys numbered from 1, while the lists count from 0. The fields
// travel as void pointers, so nothing checks the type and capacity given with each key: they must
// match the member's width and its array length. Wide capacities are in characters. Each name from
// Key is used up by the call it is nested in before the next one is built, as the exchange has a
// single key_ buffer.
void ExchangeWmkInfo(SectionExchange& x, uint32_t u, WmkInfo& w) {
  x.Ansi(x.Key(WSTR("WMInfo%u.szKey"), u), w.szKey, sizeof w.szKey);
  x.Wide(x.Key(WSTR("WMInfo%u.szWmkTitle"), u), w.szWmkTitle, 32);
  x.Wide(x.Key(WSTR("WMInfo%u.szWmkStr"), u), w.szWmkStr, 129);
  x.Wide(x.Key(WSTR("WMInfo%u.szFontName"), u), w.szFontName, 32);
  x.Number(x.Key(WSTR("WMInfo%u.nStyle"), u), &w.nStyle, T::I16);
  x.Number(x.Key(WSTR("WMInfo%u.wSize"), u), &w.wSize, T::U16);
  x.Number(x.Key(WSTR("WMInfo%u.crColor"), u), &w.crColor, T::I32);
  x.Number(x.Key(WSTR("WMInfo%u.nAngle"), u), &w.nAngle, T::I16);
  x.Number(x.Key(WSTR("WMInfo%u.ptWmkPos.x"), u), &w.ptWmkPos.x, T::I32);
  x.Number(x.Key(WSTR("WMInfo%u.ptWmkPos.y"), u), &w.ptWmkPos.y, T::I32);
  x.Number(x.Key(WSTR("WMInfo%u.ptStrPOS.x"), u), &w.ptStrPOS.x, T::I32);
  x.Number(x.Key(WSTR("WMInfo%u.ptStrPOS.y"), u), &w.ptStrPOS.y, T::I32);
  x.Number(x.Key(WSTR("WMInfo%u.wFrame"), u), &w.wFrame, T::U16);
  x.Number(x.Key(WSTR("WMInfo%u.bBkGrnd"), u), &w.bBkGrnd, T::U8);
  x.Number(x.Key(WSTR("WMInfo%u.bFstPg"), u), &w.bFstPg, T::U8);
  x.Number(x.Key(WSTR("WMInfo%u.bMultiStamp"), u), &w.bMultiStamp, T::U8);
}

// Exchanges one page entry of a list; d counts from 1 within its [InterSheet%d] section. The
// TabText part of a key name exists only in the document, as those fields lie directly in the
// entry.
void ExchangePerPageEntry(SectionExchange& x, uint32_t d, PerPageEntry& e) {
  x.Wide(x.Key(WSTR("ISPerPage%u.szPageNumber"), d), e.szPageNumber, 33);
  x.Number(x.Key(WSTR("ISPerPage%u.nPrintType"), d), &e.nPrintType, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.nPaperSource"), d), &e.nPaperSource, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.nStaple"), d), &e.nStaple, T::I16);
  x.Number(x.Key(WSTR("ISPerPage%u.nHolePunch"), d), &e.nHolePunch, T::I16);
  x.Number(x.Key(WSTR("ISPerPage%u.fgStapleEnd"), d), &e.fgStapleEnd, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.fgUseTabPaper"), d), &e.fgUseTabPaper, T::I32);
  x.Wide(x.Key(WSTR("ISPerPage%u.TabText.szText"), d), e.szText, 193);
  x.Number(x.Key(WSTR("ISPerPage%u.TabText.nTabPos"), d), &e.nTabPos, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.TabText.nOrient"), d), &e.nOrient, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.TabText.nPositionV"), d), &e.nPositionV, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.TabText.nPositionH"), d), &e.nPositionH, T::I32);
  x.Wide(x.Key(WSTR("ISPerPage%u.TabText.szFontName"), d), e.szFontName, 32);
  x.Number(x.Key(WSTR("ISPerPage%u.TabText.nStyle"), d), &e.nStyle, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.TabText.dwSize"), d), &e.dwSize, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.TabText.nRealTabPos"), d), &e.nRealTabPos, T::I32);
  x.Number(x.Key(WSTR("ISPerPage%u.nIndex"), d), &e.nIndex, T::I32);
}

// These keys carry no number because a list has just one tab paper block and each list has a
// section of its own.
void ExchangeTabPaper(SectionExchange& x, PerPageTabPaper& t) {
  x.Number(WSTR("TabPaper.nPaperSize"), &t.nPaperSize, T::I32);
  x.Number(WSTR("TabPaper.sizPaper.cx"), &t.sizPaperCx, T::I32);
  x.Number(WSTR("TabPaper.sizPaper.cy"), &t.sizPaperCy, T::I32);
  x.Number(WSTR("TabPaper.ofsHorzTab"), &t.ofsHorzTab, T::I32);
  x.Number(WSTR("TabPaper.nNumberOfTab"), &t.nNumberOfTab, T::I32);
  x.Number(WSTR("TabPaper.nSpaceAbove"), &t.nSpaceAbove, T::I32);
  x.Number(WSTR("TabPaper.nSpaceBelow"), &t.nSpaceBelow, T::I32);
  x.Number(WSTR("TabPaper.nGap"), &t.nGap, T::I32);
  x.Number(WSTR("TabPaper.nTextPosition"), &t.nTextPosition, T::I32);
}

// The 76-byte printer data record of the device web-API password; 76 zero bytes when it cannot be read.
void ReadNuvexPass(HANDLE printer, uint8_t (&data)[kNuvexDrvUserPassSize]) {
  // Cleared first so that each early exit and a failed query leave 76 zero bytes, whose count at
  // offset 74 reads as 0.
  std::memset(data, 0, sizeof data);
  if (!printer || printer == INVALID_HANDLE_VALUE) return;
  DWORD type = 0, needed = 0;
  uint8_t buffer[kNuvexDrvUserPassSize] = {};
  // The query fills a buffer of its own, which is copied only on success, so a failed call cannot
  // leave part of its data in the result. A stored value longer than 76 bytes fails with
  // ERROR_MORE_DATA and counts as unreadable; a shorter one is padded with zeros.
  DWORD rc = GetPrinterDataW(printer, PRINTER_DATA_NUVEX_DRV_USER_PASS, &type, buffer, sizeof buffer, &needed);
  if (rc == ERROR_SUCCESS) std::memcpy(data, buffer, sizeof data);
}

}  // namespace

// Writes two digits per byte, high half first: 0x3F becomes "3F". The largest count is 73, since
// 73 * 2 + 1 = 147 = kHexTextChars. A count of 0 gives an empty text and is the one case where
// bytes may be null.
int EncodeHexUpper(const uint8_t* bytes, int count, WCHAR* out) {
  // The sign is tested before the cast to size_t, where a negative count would turn into a huge
  // one.
  if (!out || count < 0 || static_cast<size_t>(count) * 2 + 1 > kHexTextChars || (count > 0 && !bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < count; ++i) {
    out[2 * i] = static_cast<WCHAR>(kDigits[bytes[i] >> 4]);
    out[2 * i + 1] = static_cast<WCHAR>(kDigits[bytes[i] & 0x0F]);
  }
  out[2 * count] = 0;
  return 1;
}

// Checks the whole text before it writes anything, so out is unchanged whenever the answer is 0.
// An empty text also answers 0, so callers cannot tell it from a malformed one by the result. No
// last error is set.
int DecodeHex(LPCWSTR text, uint8_t* out) {
  if (!out || !text || !text[0]) return 0;
  size_t length = 0;
  while (text[length] && length <= kHexTextChars - 1) ++length;
  // At most 146 digits are taken, which is 73 bytes. An odd number of digits would leave half a
  // byte at the end and is refused.
  if (length > kHexTextChars - 1 || length % 2 != 0) return 0;
  auto nibble = [](WCHAR c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // A separate pass over all digits keeps a bad one near the end from leaving a half-decoded
  // result in out. In the next pass "3f" becomes (3 << 4) | 15 = 63.
  for (size_t i = 0; i < length; ++i)
    if (nibble(text[i]) < 0) return 0;
  for (size_t i = 0; i < length; i += 2)
    out[i / 2] = static_cast<uint8_t>((nibble(text[i]) << 4) | nibble(text[i + 1]));
  return static_cast<int>(length / 2);
}

// Exchanges two sections with an exchange object for each, then folds the second into the first so
// that one result covers both. The defaults matter only on reading, and each fills its field only
// when that field is still empty after the keys have travelled. The header's magic and restore
// flags are not touched here.
int ExchangeDriverInfoKeys(int direction, SettingsDocument* doc, const EasySetDefaultNames* defaultNames,
                           EasySetHeader* header, int* tookDefault) {
  if (!doc || !header) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (tookDefault) *tookDefault = 0;
  SectionExchange info(direction, doc, WSTR("DriverInfo"));
  info.Wide(WSTR("model"), header->model, 32);
  info.Wide(WSTR("version"), header->version, 16);
  info.Number(WSTR("versionnum"), &header->versionnum, T::I32);
  info.Wide(WSTR("system"), header->system, 32);
  info.Wide(WSTR("language"), header->language, 8);
  SectionExchange names(direction, doc, WSTR("EasySetName"));
  names.Wide(WSTR("name"), header->name, 32);
  names.Wide(WSTR("comment"), header->comment, 256);
  // Without the merge a failed name or comment would go unreported, because only info is turned
  // into the result.
  info.Merge(names);
  if (direction == kSettingsRead && defaultNames) {
    // Name and comment are decided separately, but tookDefault is shared: 1 means that at least
    // one of them came from the defaults.
    if (!header->name[0] && defaultNames->name && defaultNames->name[0]) {
      StringCchCopyW(header->name, 32, defaultNames->name);
      if (tookDefault) *tookDefault = 1;
    }
    if (!header->comment[0] && defaultNames->comment && defaultNames->comment[0]) {
      StringCchCopyW(header->comment, 256, defaultNames->comment);
      if (tookDefault) *tookDefault = 1;
    }
  }
  return Result(info);
}

// Reading replaces all ten lists, also those the document has no section for, which end up as
// newly allocated lists. A failed allocation returns at once: the lists before it are already
// replaced and those after it still hold their old content.
int ExchangeInterSheetKeys(int direction, SettingsDocument* doc, SettingsRecord* record, const uint8_t* restore) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Skipped(direction, restore, kRestorePerPageLists)) return 1;
  // This exchange moves no key of its own, hence the null section; it only gathers the outcomes of
  // the ten section exchanges.
  SectionExchange all(direction, doc, nullptr);
  for (int d = 1; d <= kPerPageListCount; ++d) {
    WCHAR section[16];
    // Sections are numbered from 1 to 10 and the array from 0 to 9. The longest name,
    // "InterSheet10", needs 13 characters with its terminator and fits the 16.
    platform::FormatBoundedW(section, 16, WSTR("InterSheet%d"), {d});
    InterSheetList*& list = record->perPageLists[d - 1];
    if (direction == kSettingsWrite && !list) continue;  // a missing list has no section
    if (direction == kSettingsRead) {
      // The old list is released before its slot takes the new one. The slot is a reference into
      // the record, so the new list belongs to the record from here on and goes with
      // FreeSettingsRecordLists.
      FreeInterSheetList(list);
      list = AllocatePerPageList(0);
      if (!list) return 0;
    }
    SectionExchange x(direction, doc, section);
    x.Wide(WSTR("InterSheetListName"), list->szName, kInterSheetNameUnits);
    // As with the other lists, a list without an entry block is written with a count of 0 whatever
    // nCount says, so the loop below never indexes a null block.
    uint32_t count = direction == kSettingsWrite && !list->pEntries ? 0 : list->nCount;
    count = ExchangeCount(x, WSTR("ISPerPageNum"), count, kMaxDocumentListRows);
    if (direction == kSettingsRead && count > 0) {
      list->pEntries = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * kInterSheetEntrySize));
      if (!list->pEntries) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      // nCount is set only once the block exists, so a list whose allocation failed never claims
      // entries it does not have.
      list->nCount = count;
    }
    for (uint32_t e = 0; e < count; ++e) ExchangePerPageEntry(x, e + 1, PerPageEntries(list)[e]);
    ExchangeTabPaper(x, *PerPageTabs(list));
    all.Merge(x);
  }
  return Result(all);
}

// Exchanges the overlay forms in one of two shapes, a file path or a form on the device.
// OverlayFormEntry is a union without a tag, so EasySetFormsOnDevice alone decides which member is
// valid, and the rows must have been filled under the same answer.
int ExchangeOverlayKeys(int direction, SettingsDocument* doc, SettingsRecord* record, const uint8_t* restore) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Skipped(direction, restore, kRestoreOverlayForms)) return 1;
  SectionExchange x(direction, doc, WSTR("Overlay"));
  uint32_t count;
  if (!ExchangeRowCount(x, direction, WSTR("FormListNum"), record->forms, record->formCount, count)) return 0;
  // Asked once before the loop, so that every row of the list travels in the same shape.
  const bool onDevice = EasySetFormsOnDevice();
  for (uint32_t u = 1; u <= count && record->forms; ++u) {
    OverlayFormEntry& form = record->forms[u - 1];
    if (onDevice) {
      x.Ansi(x.Key(WSTR("Form%u.szFname"), u), form.device.szFname, sizeof form.device.szFname);
      x.Ansi(x.Key(WSTR("Form%u.szFormName"), u), form.device.szFormName, sizeof form.device.szFormName);
      x.Number(x.Key(WSTR("Form%u.dwSrcType"), u), &form.device.dwSrcType, T::I32);
    } else {
      x.Wide(x.Key(WSTR("Form%u.szPath"), u), form.szPath, kOverlayPathChars);
    }
  }
  return Result(x);
}

// The private list depends on kRestoreWatermarks alone, the shared list on that flag and
// kRestoreSharedWatermarks together. With the first set and the second clear, reading replaces the
// private list and leaves the shared one as it was.
int ExchangeWatermarkKeys(int which, int direction, SettingsDocument* doc, SettingsRecord* record,
                          const uint8_t* restore) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Skipped(direction, restore, kRestoreWatermarks)) return 1;
  if (which && Skipped(direction, restore, kRestoreSharedWatermarks)) return 1;
  // References to the record's own pointer and count, so that ExchangeRowCount replaces the chosen
  // list in place. The two must be chosen by the same test, or one list would get the other's
  // count.
  WmkInfo*& list = which ? record->sharedWatermarks : record->privateWatermarks;
  uint32_t& stored = which ? record->sharedWatermarkCount : record->privateWatermarkCount;
  SectionExchange x(direction, doc, which ? WSTR("Watermark_Public") : WSTR("Watermark_Private"));
  uint32_t count;
  if (!ExchangeRowCount(x, direction, WSTR("WMInfoCnt"), list, stored, count)) return 0;
  for (uint32_t u = 1; u <= count && list; ++u) ExchangeWmkInfo(x, u, list[u - 1]);
  return Result(x);
}

// The order list follows kRestoreWatermarks like the private list; kRestoreSharedWatermarks has no
// influence on it. Reading replaces the order even when the shared watermarks themselves are left
// alone.
int ExchangeWatermarkOrderKeys(int direction, SettingsDocument* doc, SettingsRecord* record, const uint8_t* restore) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Skipped(direction, restore, kRestoreWatermarks)) return 1;
  SectionExchange x(direction, doc, WSTR("Watermark_Order"));
  uint32_t count;
  if (!ExchangeRowCount(x, direction, WSTR("WMOrderCnt"), record->watermarkOrder, record->watermarkOrderCount, count))
    return 0;
  for (uint32_t u = 1; u <= count && record->watermarkOrder; ++u) {
    WMOrder& row = record->watermarkOrder[u - 1];
    x.Ansi(x.Key(WSTR("WMOrder%u.szKey"), u), row.szKey, sizeof row.szKey);
    x.Number(x.Key(WSTR("WMOrder%u.bPublic"), u), &row.bPublic, T::I32);
    x.Wide(x.Key(WSTR("WMOrder%u.szName"), u), row.szName, 32);
  }
  return Result(x);
}

// Has no restore vector because only the settings-transfer exchange uses it; a preset item does
// not carry this section.
int ExchangeExcelJobCtrlKeys(int direction, SettingsDocument* doc, SettingsRecord* record) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SectionExchange x(direction, doc, WSTR("ExcelJobCtrl"));
  x.Number(WSTR("ExcelJobCtrl"), &record->excelJobCtrl, T::I32);
  return Result(x);
}

int ExchangeDeviceOptionKeys(int direction, SettingsDocument* doc, SettingsRecord* record) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SectionExchange x(direction, doc, WSTR("DeviceOption"));
  DevOption& dev = record->devOption;
  // The record holds at most 64 selections, whatever its count or the document's says.
  uint32_t count = dev.OptionCount < 0 ? 0 : static_cast<uint32_t>(dev.OptionCount);
  // Bounds what is written: an OptionCount of 70 is written as 64 and -1 as 0. The record's own
  // count is left as it is on writing.
  if (count > kDevOptionSlots) count = kDevOptionSlots;
  // The same limit bounds the document's count on reading, which keeps the loop below within
  // Option.
  count = ExchangeCount(x, WSTR("OptionCount"), count, kDevOptionSlots);
  if (direction == kSettingsRead) dev.OptionCount = static_cast<int32_t>(count);
  // On reading, the slots past count keep the values they had before; they are not cleared.
  for (uint32_t u = 1; u <= count; ++u) x.Number(x.Key(WSTR("Option%u"), u), &dev.Option[u - 1], T::I32);
  return Result(x);
}

// The number of tray rows is fixed, so no count key is written and every row travels each time.
// PaperPrePunched is a one-byte field, unlike the two-byte ones beside it.
int ExchangeSourceTrayKeys(int direction, SettingsDocument* doc, SettingsRecord* record) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SectionExchange x(direction, doc, WSTR("SourceTraySetting"));
  for (uint32_t d = 1; d <= kDevOptionTrayRows; ++d) {
    DevOptionTrayRow& row = record->devOption.TrayRows[d - 1];
    x.Number(x.Key(WSTR("PaperSize%u"), d), &row.nPaperSize, T::I16);
    x.Number(x.Key(WSTR("PaperDir%u"), d), &row.nPaperDir, T::I16);
    x.Number(x.Key(WSTR("PaperType%u"), d), &row.nPaperType, T::I16);
    x.Number(x.Key(WSTR("PaperWeight%u"), d), &row.nPaperWeight, T::I16);
    x.Number(x.Key(WSTR("PaperColor%u"), d), &row.nPaperColor, T::I16);
    x.Number(x.Key(WSTR("PaperPrePunched%u"), d), &row.nPaperPrePunched, T::U8);
  }
  return Result(x);
}

// The first three keys go between document and record like any other. The password does not pass
// through the record: it moves directly between the document, as hexadecimal text, and the
// printer's data. Writing to the printer therefore happens during the read itself, and freeing the
// record afterwards does not undo it.
int ExchangeAcquisitionKeys(int direction, SettingsDocument* doc, HANDLE printer, SettingsRecord* record) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SectionExchange x(direction, doc, WSTR("AcquistionSetting"));
  DevOption& dev = record->devOption;
  x.Number(WSTR("AutoAcquisition"), &dev.AutoAcquisition, T::I16);
  x.Number(WSTR("CustomAcquisition"), &dev.CustomAcquisition, T::U8);
  x.Wide(WSTR("IPAddress"), dev.IPAddress, 64);
  uint8_t pass[kNuvexDrvUserPassSize];
  WCHAR hex[kHexTextChars] = {};
  if (direction == kSettingsWrite) {
    // The password travels as it is stored (encrypted); a count outside 0..73 writes no key.
    ReadNuvexPass(printer, pass);
    int16_t count;
    // The 76 bytes end in a two-byte count at offset 74. It is copied out with memcpy because the
    // byte array gives no guarantee of alignment for an int16_t.
    std::memcpy(&count, pass + 74, 2);
    if (count >= 0 && count <= kNuvexPassMaxBytes) {
      // The digits must be ready before they are stored, and the short circuit keeps a failed
      // encoding from reaching the document. Either failure is remembered, and the three keys
      // above have already travelled.
      if (!EncodeHexUpper(pass, count, hex) ||
          !SetSettingsString(doc, WSTR("AcquistionSetting"), WSTR("NuvexDrvUserPass"), hex))
        x.Fail();
    }
    return Result(x);
  }
  if (!GetSettingsString(doc, WSTR("AcquistionSetting"), WSTR("NuvexDrvUserPass"), hex, kHexTextChars)) x.Fail();
  std::memset(pass, 0, sizeof pass);
  // DecodeHex writes at most 73 bytes, so the count at offsets 74 and 75 is never overwritten by
  // digits.
  int decoded = DecodeHex(hex, pass);
  // Rebuilds the layout that the writing side takes apart: 16 digits decode to 8 bytes at the
  // start, and the count 8 goes to offset 74. An absent and a malformed value both decode to 0 and
  // leave all 76 bytes zero.
  if (decoded > 0) {
    int16_t count = static_cast<int16_t>(decoded);
    std::memcpy(pass + 74, &count, 2);
  } else {
    std::memset(pass, 0, sizeof pass);
  }
  // The stored password is replaced by the document's, also by none when the document has none.
  if (printer && printer != INVALID_HANDLE_VALUE) {
    DWORD rc = SetPrinterDataW(printer, PRINTER_DATA_NUVEX_DRV_USER_PASS, REG_BINARY, pass, sizeof pass);
    if (rc != ERROR_SUCCESS) {
      // SetPrinterDataW returns its error code and does not promise to set the last error, so the
      // code is put there before the failure is recorded.
      SetLastError(rc);
      x.Fail();
    }
  }
  SecureZeroMemory(pass, sizeof pass);
  return Result(x);
}

// All five are two-byte signed fields. A document number outside -32768..32767 is cut to the
// field, and only a SettingsNumberCheck living on the thread would notice it.
int ExchangeInitialSettingKeys(int direction, SettingsDocument* doc, SettingsRecord* record) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SectionExchange x(direction, doc, WSTR("InitialSetting"));
  DevOption& dev = record->devOption;
  x.Number(WSTR("EMFSpool"), &dev.EMFSpool, T::I16);
  x.Number(WSTR("DisplayConstMsg"), &dev.DisplayConstMsg, T::I16);
  x.Number(WSTR("UseServerForm"), &dev.UseServerForm, T::I16);
  x.Number(WSTR("FirstSheetAll"), &dev.FirstSheetAll, T::I16);
  x.Number(WSTR("HardSecurityMode"), &dev.HardSecurityMode, T::I16);
  return Result(x);
}

int ExchangeVantoraKeys(int direction, SettingsDocument* doc, SettingsRecord* record) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SectionExchange x(direction, doc, WSTR("Vantora"));
  x.Number(WSTR("Vantora"), &record->devOption.Vantora, T::U8);
  return Result(x);
}

// Does not use ExchangeCount because nCount is a 16-bit field and has to travel as one. On
// reading, the entries past the count keep what they held before.
int ExchangeCustomPaperKeys(int direction, SettingsDocument* doc, SettingsRecord* record) {
  if (!doc || !record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SectionExchange x(direction, doc, WSTR("CustomPaper"));
  CustomPaperData& papers = record->customPaper;
  // At most the ten papers the record holds.
  int16_t count = papers.nCount < 0 ? 0 : papers.nCount > kCustomPaperEntries ? kCustomPaperEntries : papers.nCount;
  x.Number(WSTR("PaperCount"), &count, T::I16);
  if (direction == kSettingsRead) {
    // The read has replaced the bounded value, so the limits are applied again before the count
    // sizes the loop. Cutting to 16 bits comes first: 40000 arrives as -25536 and becomes 0, 70000
    // arrives as 4464 and becomes kCustomPaperEntries.
    if (count < 0) count = 0;
    if (count > kCustomPaperEntries) count = kCustomPaperEntries;
    papers.nCount = count;
  }
  for (uint32_t d = 1; d <= static_cast<uint32_t>(count); ++d) {
    CustomPaperEntry& e = papers.Entries[d - 1];
    x.Wide(x.Key(WSTR("name%u"), d), e.szName, 20);
    x.Number(x.Key(WSTR("width%u"), d), &e.nWidth, T::I32);
    x.Number(x.Key(WSTR("length%u"), d), &e.nLength, T::I32);
    x.Number(x.Key(WSTR("image%u.left"), d), &e.nImageLeft, T::I32);
    x.Number(x.Key(WSTR("image%u.top"), d), &e.nImageTop, T::I32);
    x.Number(x.Key(WSTR("image%u.right"), d), &e.nImageRight, T::I32);
    x.Number(x.Key(WSTR("image%u.bottom"), d), &e.nImageBottom, T::I32);
    x.Number(x.Key(WSTR("paper%u"), d), &e.nPaperId, T::I16);
    x.Number(x.Key(WSTR("unit%u"), d), &e.nUnit, T::I16);
  }
  return Result(x);
}

// Runs the sections of a preset in a fixed order, and on writing that order is also the order in
// the document. When reading, the header's restore flags must be set before the call, as they come
// from the record and not from any key.
int ExchangeEasySetItemKeys(int direction, SettingsDocument* doc, SettingsRecord* record) {
  if (!doc || !record || !record->oemDev) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const uint8_t* restore = record->header.restore;
  int ok = 1;
  DWORD error = ERROR_SUCCESS;
  // Keeps a failed section from stopping the ones after it. The last error is picked up right
  // after the failing call, before the next section can change it; with several failures the last
  // one is reported.
  auto step = [&](int result) {
    if (!result) {
      ok = 0;
      error = GetLastError();
    }
  };
  step(ExchangeDriverInfoKeys(direction, doc, nullptr, &record->header, nullptr));
  step(ExchangeOemDevKeys(direction, doc, 0, record->oemDev, restore, record->fixedSettings));
  step(ExchangeInterSheetKeys(direction, doc, record, restore));
  step(ExchangeOverlayKeys(direction, doc, record, restore));
  step(ExchangeWatermarkKeys(0, direction, doc, record, restore));
  step(ExchangeWatermarkKeys(1, direction, doc, record, restore));
  step(ExchangeWatermarkOrderKeys(direction, doc, record, restore));
  if (!ok) SetLastError(error);
  return ok;
}

// Uses kAllRestored, so the restore flags in the record's header have no effect on a settings
// file. No SettingsNumberCheck is set up here: a caller that wants numbers outside their fields
// refused has to keep one alive around the call.
int ExchangeSettingsFileKeys(int direction, SettingsDocument* doc, HANDLE printer, SettingsRecord* record) {
  if (!doc || !record || !record->oemDev) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const uint8_t* restore = kAllRestored;
  int ok = 1;
  DWORD error = ERROR_SUCCESS;
  auto step = [&](int result) {
    if (!result) {
      ok = 0;
      error = GetLastError();
    }
  };
  step(ExchangeDriverInfoKeys(direction, doc, nullptr, &record->header, nullptr));
  // Has to come before the reset of bPPTRmvWhiteBkg, which would otherwise be open to being
  // overwritten by this read.
  step(ExchangeOemDevKeys(direction, doc, 1, record->oemDev, restore, nullptr));
  // A settings file never brings the white-background removal along.
  if (direction == kSettingsRead) record->oemDev->bPPTRmvWhiteBkg = 0;
  step(ExchangeExcelJobCtrlKeys(direction, doc, record));
  step(ExchangeInterSheetKeys(direction, doc, record, restore));
  step(ExchangeOverlayKeys(direction, doc, record, restore));
  step(ExchangeWatermarkKeys(0, direction, doc, record, restore));
  step(ExchangeWatermarkKeys(1, direction, doc, record, restore));
  step(ExchangeWatermarkOrderKeys(direction, doc, record, restore));
  step(ExchangeDeviceOptionKeys(direction, doc, record));
  step(ExchangeSourceTrayKeys(direction, doc, record));
  // The only section that uses the printer handle. With a null or invalid handle a read leaves the
  // printer's data alone, and a write finds a count of 0.
  step(ExchangeAcquisitionKeys(direction, doc, printer, record));
  step(ExchangeInitialSettingKeys(direction, doc, record));
  step(ExchangeVantoraKeys(direction, doc, record));
  step(ExchangeCustomPaperKeys(direction, doc, record));
  if (!ok) SetLastError(error);
  return ok;
}

// Each pointer is nulled and its count zeroed together, so a second call finds nothing left to
// free and a later exchange sees empty lists.
void FreeSettingsRecordLists(SettingsRecord* record) {
  if (!record) return;
  for (InterSheetList*& list : record->perPageLists) {
    FreeInterSheetList(list);
    list = nullptr;
  }
  FreeRows(record->forms);
  record->formCount = 0;
  FreeRows(record->sharedWatermarks);
  record->sharedWatermarkCount = 0;
  FreeRows(record->privateWatermarks);
  record->privateWatermarkCount = 0;
  FreeRows(record->watermarkOrder);
  record->watermarkOrderCount = 0;
  // The three profile lists are not filled by any exchange here, but they belong to the record and
  // are freed with the rest.
  FreeRows(record->rgbSourceProfiles);
  record->rgbSourceProfileCount = 0;
  FreeRows(record->simulationProfiles);
  record->simulationProfileCount = 0;
  FreeRows(record->destinationProfiles);
  record->destinationProfileCount = 0;
}

// The zeroing is required, not just tidy: reading frees the list pointers it finds before it
// replaces them, so a new record has to start with null ones.
SettingsRecord* AllocateSettingsRecord() {
  auto* record = static_cast<SettingsRecord*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(SettingsRecord)));
  if (!record) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return record;
}

// Accepts null, which RenderEasySetDocument relies on when the record itself could not be
// allocated. The OEMDEV behind oemDev stays with whoever supplied it.
void FreeSettingsRecord(SettingsRecord* record) {
  if (!record) return;
  FreeSettingsRecordLists(record);
  GlobalFree(record);
}

namespace {

// True when the [OEMDEV] section holds the last key of the key table.
bool HasLastOemDevKey(const SettingsDocument* doc) {
  size_t count = 0;
  const OemDevKey* keys = OemDevKeys(&count);
  // Without a key table there is no last key to miss, so the document passes.
  if (!keys || !count) return true;
  WCHAR name[96] = {};
  // The table's names are char strings and the lookup wants WCHAR, so each character is widened on
  // its own. Stopping at 95 characters leaves the terminator that the zeroed buffer provides.
  for (size_t i = 0; i + 1 < 96 && keys[count - 1].name[i]; ++i) name[i] = static_cast<WCHAR>(keys[count - 1].name[i]);
  return FindSettingsValue(doc, OEMDEV_SECTION, name) != nullptr;
}

// Removes from rendered every key its source document lacks, but for the header's sections (written whole): a
// preset that gives only some settings (as the factory presets do) keeps giving only those.
bool KeepKeysOf(const SettingsDocument* source, SettingsDocument* rendered) {
  // The keys are gathered first and deleted afterwards, because deleting during the walk would
  // take away the line whose next pointer is needed. They are kept as WString copies, since the
  // originals live in the lines being deleted.
  std::vector<std::pair<WString, WString>> absent;
  for (const SettingsSection* section = rendered->firstSection; section; section = section->next) {
    const WString name = section->name;
    if (name == WSTR("DriverInfo") || name == WSTR("EasySetName")) continue;
    for (const SettingsLine* line = section->firstLine; line; line = line->next)
      if (line->kind == kSettingsLineKey && !FindSettingsValue(source, section->name, line->key))
        absent.emplace_back(name, line->key);
  }
  for (const auto& [section, key] : absent)
    if (!DeleteSettingsKey(rendered, section.c_str(), key.c_str())) return false;
  // A section left without keys goes too.
  std::vector<WString> empty;
  // A second walk is needed because only the deletions above show which sections have become
  // empty. If the source has no [Overlay], for example, all keys rendered for it are gone by now
  // and the section follows. A section with an empty name is kept.
  for (const SettingsSection* section = rendered->firstSection; section; section = section->next) {
    bool keys = false;
    for (const SettingsLine* line = section->firstLine; line && !keys; line = line->next)
      keys = line->kind == kSettingsLineKey;
    if (!keys && section->name[0]) empty.emplace_back(section->name);
  }
  for (const WString& section : empty)
    if (!DeleteSettingsSection(rendered, section.c_str())) return false;
  return true;
}

}  // namespace

// Works in three stages: the document is read into a temporary record, the record is written into
// a new document, and KeepKeysOf then removes the keys the source did not have. The source
// document is only read. The caller gets the new document and has to free it with
// FreeSettingsDocument.
SettingsDocument* RenderEasySetDocument(SettingsDocument* doc, LPCWSTR newName, LPCWSTR newComment,
                                        EasySetHeader* header) {
  if (!doc || !header) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SettingsRecord* record = AllocateSettingsRecord();
  OEMDEV* dev = record ? new (std::nothrow) OEMDEV() : nullptr;
  // Covers both failures, as dev stays null when the record could not be allocated.
  if (!dev) {
    FreeSettingsRecord(record);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->oemDev = dev;
  InitEasySetHeader(&record->header, nullptr, nullptr);
  // Every group is read, whatever the preset restores: the preset keeps what it holds.
  SettingsNumberCheck numbers;
  // Unlike ExchangeEasySetItemKeys, this chain stops at the first section that fails, since
  // nothing is rendered from an incomplete read.
  int ok = ExchangeDriverInfoKeys(kSettingsRead, doc, nullptr, &record->header, nullptr) &&
           ExchangeOemDevKeys(kSettingsRead, doc, 0, dev, kAllRestored, nullptr) &&
           ExchangeInterSheetKeys(kSettingsRead, doc, record, kAllRestored) &&
           ExchangeOverlayKeys(kSettingsRead, doc, record, kAllRestored) &&
           ExchangeWatermarkKeys(0, kSettingsRead, doc, record, kAllRestored) &&
           ExchangeWatermarkKeys(1, kSettingsRead, doc, record, kAllRestored) &&
           ExchangeWatermarkOrderKeys(kSettingsRead, doc, record, kAllRestored);
  DWORD error = GetLastError();
  // A refused number counts only when the sections themselves succeeded, so the error of a failed
  // exchange is not replaced by ERROR_INVALID_DATA.
  if (ok && numbers.Failed()) {
    ok = 0;
    error = ERROR_INVALID_DATA;
  }
  SettingsDocument* rendered = nullptr;
  if (ok) {
    if (newName) {
      // The whole field is cleared because the copy writes only up to its terminator, and the
      // header is handed to the caller as a block: the end of a longer old name would remain
      // behind a shorter new one. A null newName keeps the name that was read; an empty one clears
      // it.
      std::memset(record->header.name, 0, sizeof record->header.name);
      StringCchCopyW(record->header.name, kEasySetNameChars, newName);
    }
    if (newComment) {
      std::memset(record->header.comment, 0, sizeof record->header.comment);
      StringCchCopyW(record->header.comment, 256, newComment);
    }
    // Four raw bytes without a terminator. No key carries the magic, so it reaches the caller only
    // through *header.
    std::memcpy(record->header.magic, "VQES", 4);
    rendered = CreateSettingsDocument();
    if (rendered && (!ExchangeEasySetItemKeys(kSettingsWrite, rendered, record) || !KeepKeysOf(doc, rendered))) {
      // Fetched before the document is freed, as freeing may change the last error.
      error = GetLastError();
      FreeSettingsDocument(rendered);
      rendered = nullptr;
    } else if (!rendered) {
      error = GetLastError();
    }
    // The caller's header is written only on success; on failure it keeps its content.
    if (rendered) *header = record->header;
  }
  FreeSettingsRecord(record);
  // The record does not own its OEMDEV, so this one, made with new, is deleted separately.
  delete dev;
  if (!rendered) SetLastError(error);
  return rendered;
}

// The caller keeps ownership of dev, and the returned record points to it, so dev must outlive the
// record's use. The record itself is released with FreeSettingsRecord. On failure dev may already
// have been changed.
SettingsRecord* LoadSettingsRecord(HANDLE printer, const EasySetItem* item, OEMDEV* dev) {
  if (!item || !dev || (item->header.textBytes > 0 && !item->text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SettingsRecord* record = AllocateSettingsRecord();
  if (!record) return nullptr;
  // The header is copied before the exchange because its restore flags decide which groups are
  // read. The [DriverInfo] and [EasySetName] keys of the text are then read over the copy.
  record->header = item->header;
  record->oemDev = dev;
  // textBytes counts bytes while the parser takes characters, so 200 bytes are passed as 100.
  SettingsDocument* doc = ParseSettingsDocument(item->text, item->header.textBytes / sizeof(WCHAR));
  if (!doc) {
    DWORD error = GetLastError();
    FreeSettingsRecord(record);
    SetLastError(error);
    return nullptr;
  }
  // Sees only the numbers that are actually read: a list group skipped by its restore flag is not
  // checked, so a bad number there does not refuse the preset.
  SettingsNumberCheck numbers;
  int ok = ExchangeEasySetItemKeys(kSettingsRead, doc, record);
  DWORD error = GetLastError();
  // A key the text lacks reads as 0: a text cut short would zero every setting after the cut. Presets are
  // written whole in one fixed key order, so one whose [OEMDEV] lacks the last key, or that holds a number
  // outside its field, is refused as a whole.
  if (ok && (numbers.Failed() || !HasLastOemDevKey(doc))) {
    ok = 0;
    error = ERROR_INVALID_DATA;
  }
  // A monochrome driver never takes colour settings from a preset.
  WCHAR name[260] = {};
  // Has to follow the exchange, which would otherwise overwrite the monochrome values. It also
  // runs when the preset is refused, and it is left out when the printer's name cannot be had.
  if (GetPrinterName(printer, name, 260) && IsMonoDriver(printer, name)) ApplyMonoDefaults(dev);
  // The document is no longer needed on either path, because the exchanged texts were copied into
  // the record's own arrays.
  FreeSettingsDocument(doc);
  if (!ok) {
    FreeSettingsRecord(record);
    SetLastError(error);
    return nullptr;
  }
  return record;
}
