// The option-list readers of the device description.
#include "option_lists.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "description_build.h"

namespace {

using Desc = DeviceDescription;

// Copies a fixed 8-bit field of the record: at most 128 bytes, no terminator added when it is full.
template <size_t N>
void CopyText(char (&dst)[N], const char* src, size_t srcSize) {
  // Only the bytes before the first NUL are copied and nothing is written after them. The zeros
  // behind a short text come from the zeroed row, so the destination must already be clear when
  // this is called.
  size_t n = strnlen(src, srcSize < N ? srcSize : N);
  std::memcpy(dst, src, n);
}

// Copies a text into a field and terminates it, cutting it to the field.
template <size_t N>
void CopyTerminated(char (&dst)[N], const char* src, size_t srcSize) {
  // The search for the NUL stops at srcSize, so a source field filled to its last byte is read
  // without running past it.
  size_t n = strnlen(src, srcSize);
  if (n > N - 1) n = N - 1;
  std::memcpy(dst, src, n);
  // Bytes behind the terminator keep their old content, so a field that is being reused has to be
  // cleared by the caller first, as ReadAllInTray and ReadMediaTypeTrayList do.
  dst[n] = '\0';
}

// The keyword and display name of a row. A keyword that does not fit the 32-byte field is refused
// (the row keeps an empty keyword, which ends the list); a display name is cut to its field.
template <size_t K, size_t W>
void ReadKeywordAndName(VdfFile* file, const VdfOptionHead& head, char (&keyword)[K], WCHAR (&name)[W]) {
  // The result is not checked: a row with a refused keyword still gets its name and value, but its
  // empty keyword also hides the rows behind it from a reader that stops there.
  ReadVdfString(file, head.dwKeyword, keyword, K);
  ReadVdfWideStringTruncated(file, head.dwDisplayName, name, W);
}

// The head both paper lists share: keyword, the two display names (each kept twice, as the rows carry
// them), the paper id as value, and the option icon.
template <typename Row, typename Rec>
void ReadPaperRowHead(VdfFile* file, const Rec& rec, Row& row) {
  ReadVdfString(file, rec.dwKeyword, row.szKeyword, sizeof(row.szKeyword));
  // The 48 is a literal, not taken from the array as in ReadKeywordAndName, so it has to change
  // together with the name fields of both paper row types.
  ReadVdfWideStringTruncated(file, rec.dwDisplayName, row.szName1, 48);
  // The copy is the whole field, sized by its source, so szName2 must be at least as large as
  // szName1. The same holds for szName4 and szName3 below.
  std::memcpy(row.szName2, row.szName1, sizeof(row.szName1));
  ReadVdfWideStringTruncated(file, rec.dwDisplayName2, row.szName3, 48);
  std::memcpy(row.szName4, row.szName3, sizeof(row.szName3));
  // The paper id of the record becomes the row's value, so later lookups by value work on paper
  // ids and not on list positions.
  row.nValue = rec.nId;
  row.nIconId = kOptionIconId;
}

// Reads a section's records (recordSize bytes each, display order) into a new zeroed row array of
// count + 1 rows; fill(row, record bytes) fills each row. Null when the section is missing, its
// index does not lie in the file, or the rows cannot be allocated.
template <typename Row, typename Fill>
Row* ReadRows(VdfFile* file, const char* section, DWORD recordSize, Fill fill, int* countOut = nullptr) {
  VdfSection s;
  std::vector<DWORD> index;
  // The rows are allocated for the index's count: a count the file cannot hold records for is refused first.
  if (!OpenVdfSection(file, section, &s) || !ReadVdfSectionIndex(file, s, &index, recordSize)) return nullptr;
  // The extra row stays zero and its empty keyword ends the list. An index without entries
  // therefore still gives a one-row list, which differs from the null of a missing section.
  auto* rows = static_cast<Row*>(DescriptionCalloc(index.size() + 1, sizeof(Row)));
  if (!rows) return nullptr;
  // The buffer is sized for the paper record, so recordSize must not exceed
  // sizeof(VdfPaperRecord). A larger record type needs a larger buffer here.
  alignas(8) uint8_t record[sizeof(VdfPaperRecord)];
  for (size_t i = 0; i < index.size(); ++i) {
    // A record that lies whole in a file held whole is read where it lies (fill reads only its recordSize
    // bytes); any other is read into a zeroed copy, which keeps zero what the file does not hold.
    if (file->pBuffer && uint64_t(index[i]) + recordSize <= file->nBufferSize) {
      // The sum in the test is made in 64 bits: an offset of 0xFFFFFFF0 plus 884 would wrap to 868
      // in 32 bits and pass. The pointer handed on can have any alignment, so a fill must copy
      // fields out with memcpy and never cast it to a record type.
      fill(rows[i], file->pBuffer + index[i], i);
      continue;
    }
    // Cleared for each record, since the buffer is shared by all turns of the loop and a short
    // read would otherwise leave bytes of the previous record in this row.
    std::memset(record, 0, sizeof(record));
    ReadVdfRecord(file, index[i], recordSize, record);
    fill(rows[i], record, i);
  }
  // The count is written only on success. Callers therefore test the returned pointer before they
  // use the count to reach the end row.
  if (countOut) *countOut = static_cast<int>(index.size());
  return rows;
}

// Copies the head out byte by byte, because a record read in place may start at an address that is
// not aligned for its 32-bit fields.
VdfOptionHead HeadOf(const uint8_t* record) {
  VdfOptionHead h;
  std::memcpy(&h, record, sizeof(h));
  return h;
}

// No bound is checked here: offset + 4 must lie within the record size that was given to ReadRows.
int32_t Int32At(const uint8_t* record, size_t offset) {
  int32_t v;
  std::memcpy(&v, record + offset, 4);
  return v;
}

// The common 148-byte list: keyword, name, value and (for rows with a text) the text at 20.
template <typename Row>
Row* Read148(VdfFile* file, const char* section, int32_t size, bool icon, bool endSized = false) {
  // Shared by the sections whose value can be taken straight from the file. The Row type selects
  // the layout, and the size argument must be the constant that belongs to that type, because
  // nothing ties the two together.
  int n = 0;
  Row* rows = ReadRows<Row>(
      file, section, 148,
      [&](Row& row, const uint8_t* rec, size_t) {
        VdfOptionHead head = HeadOf(rec);
        row.nSize = size;
        ReadKeywordAndName(file, head, row.szKeyword, row.szDisplayName);
        row.nValue = head.nValue;
        // With icon false the row has icon id 0; ReadNamedOptionList asks for that for Combination
        // and Folding.
        row.nIconId = icon ? kOptionIconId : 0;
        // Decided at compile time: a row type without szText, such as OptionItem, skips the copy.
        // The text runs from 20 to the end of the record, 20 + 128 = 148, so it cannot reach into
        // the next one.
        if constexpr (requires { row.szText; }) CopyText(row.szText, reinterpret_cast<const char*>(rec + 20), 128);
      },
      &n);
  if (rows && endSized) rows[n].nSize = size;
  return rows;
}

// Lists whose rows take only the 16-byte head; value(keyword) gives nValue.
template <typename ValueOf>
OptionItem* ReadHeadList(VdfFile* file, const char* section, ValueOf value) {
  // The value stored in the file's head is not used by these lists; the number comes from the
  // callback alone.
  return ReadRows<OptionItem>(file, section, sizeof(VdfOptionHead), [&](OptionItem& row, const uint8_t* rec, size_t) {
    VdfOptionHead head = HeadOf(rec);
    row.nSize = kOptionItemSizeA;
    ReadKeywordAndName(file, head, row.szKeyword, row.szDisplayName);
    row.nIconId = kOptionIconId;
    // Has to come after the keyword is read, because the callback works on the row's own copy. A
    // refused keyword reaches it as an empty text.
    row.nValue = value(row.szKeyword);
  });
}

template <typename Row>
void FreeList(Row*& list) {
  // Freeing null does nothing, so a list that was never read can be passed, and the null stored
  // afterwards makes a second call harmless.
  std::free(list);
  list = nullptr;
}

}  // namespace

// The list pointer is overwritten without freeing what it held, so a rebuild has to go through
// FreeOptionLists first. This applies to the other list readers as well.
void ReadPaperSizeList(VdfFile* file, Desc* d) {
  if (!d) return;
  int n = 0;
  d->PaperSizeList = ReadRows<PaperSizeItem>(
      file, "PaperSize", sizeof(VdfPaperRecord),
      [&](PaperSizeItem& row, const uint8_t* raw, size_t) {
        // The record is copied into an aligned local before its fields are used, as raw may point
        // straight into the file buffer.
        VdfPaperRecord rec;
        std::memcpy(&rec, raw, sizeof(rec));
        row.nSize = kPaperSizeItemSize;
        ReadPaperRowHead(file, rec, row);
        row.nWidth = rec.nWidth;
        row.nLength = rec.nLength;
        if (VdfNameEquals(row.szKeyword, "UserPaper")) {
          // For this row the record's plain width and length are the lower limits of the custom
          // size, and the separate maximum fields are the upper ones. The row itself keeps only
          // the lower pair, as its nWidth and nLength.
          d->UserPaperRowMinWidth = rec.nWidth;
          d->UserPaperRowMaxWidth = rec.nMaxWidth;
          d->UserPaperRowMinLength = rec.nLength;
          d->UserPaperRowMaxLength = rec.nMaxLength;
          // Each block is taken over only when its flag is set; otherwise the description keeps
          // the values it had before this call.
          if (rec.bMarginValid) std::memcpy(d->UserPaperRowMargins, rec.nMargin, sizeof(rec.nMargin));
          if (rec.bAreaTableValid) std::memcpy(d->UserPaperRowAreaTable, rec.areaTable, sizeof(rec.areaTable));
          if (rec.bAreaValuesValid) std::memcpy(d->UserPaperRowAreaValues, rec.nAreaValues, sizeof(rec.nAreaValues));
        }
        // The flags are stored even when they are 0, so a reader of the row can tell margins that
        // are really zero from margins the file does not give.
        row.bMarginValid = rec.bMarginValid;
        row.bAreaTableValid = rec.bAreaTableValid;
        row.bAreaValuesValid = rec.bAreaValuesValid;
        if (rec.bMarginValid) {
          // The order in the record is left, top, right, bottom.
          row.nMarginLeft = rec.nMargin[0];
          row.nMarginTop = rec.nMargin[1];
          row.nMarginRight = rec.nMargin[2];
          row.nMarginBottom = rec.nMargin[3];
        }
        if (rec.bAreaTableValid) std::memcpy(row.AreaTable, rec.areaTable, sizeof(rec.areaTable));
        if (rec.bAreaValuesValid) std::memcpy(row.AreaValues, rec.nAreaValues, sizeof(rec.nAreaValues));
        row.nAutoBinding = rec.nAutoBinding;
        row.bPrintPositionPaper = rec.bPrintPositionPaper;
        CopyTerminated(row.szDoubleOf, rec.szDoubleOf, sizeof(rec.szDoubleOf));
        row.nHalfValue = rec.nHalfValue;
        row.nHalfWidth = rec.nHalfWidth;
        row.nHalfLength = rec.nHalfLength;
        CopyTerminated(row.szHalfText, rec.szHalfText, sizeof(rec.szHalfText));
        std::memcpy(row.nCountry, rec.nCountry, sizeof(rec.nCountry));
        // The half-size data counts only as a whole: one missing part, for example a half width of
        // 0 beside four filled fields, gives 0. A half value of 0 is therefore treated as absent.
        row.bHalfSizeComplete =
            (row.szDoubleOf[0] && row.nHalfValue && row.nHalfWidth && row.nHalfLength && row.szHalfText[0]) ? 1 : 0;
      },
      &n);
  // The end row carries its size too, while its keyword stays empty and still ends the list. The
  // count is valid here because the pointer is not null.
  if (d->PaperSizeList) d->PaperSizeList[n].nSize = kPaperSizeItemSize;
}

void ReadOutPaperSizeList(VdfFile* file, Desc* d) {
  if (!d) return;
  int n = 0;
  d->OutPaperSizeList = ReadRows<OutPaperSizeItem>(
      file, "OutPaperSize", sizeof(VdfRecord320),
      [&](OutPaperSizeItem& row, const uint8_t* raw, size_t) {
        // Only the fields that ReadPaperRowHead uses leave this record; the output paper row takes
        // no dimensions or margins from it.
        VdfRecord320 rec;
        std::memcpy(&rec, raw, sizeof(rec));
        row.nSize = kOutPaperSizeItemSize;
        ReadPaperRowHead(file, rec, row);
      },
      &n);
  if (d->OutPaperSizeList) d->OutPaperSizeList[n].nSize = kOutPaperSizeItemSize;
}

void ReadMediaTypeList(VdfFile* file, Desc* d) {
  if (!d) return;
  int n = 0;
  d->MediaTypeList = ReadRows<OptionItemB>(
      file, "MediaType", sizeof(VdfRecord156),
      [&](OptionItemB& row, const uint8_t* rec, size_t) {
        VdfOptionHead head = HeadOf(rec);
        row.nSize = kOptionItemSizeB;
        ReadKeywordAndName(file, head, row.szKeyword, row.szDisplayName);
        row.nValue = head.nValue;
        row.nIconId = kOptionIconId;
        // The text starts at 28 in this record, not at 20 as in the 148-byte one, and again fills
        // it to the end: 28 + 128 = 156.
        CopyText(row.szText, reinterpret_cast<const char*>(rec + 28), 128);
      },
      &n);
  if (d->MediaTypeList) d->MediaTypeList[n].nSize = kOptionItemSizeB;
}

void ReadInTrayList(VdfFile* file, Desc* d) {
  if (!d) return;
  int n = 0;
  d->InTrayList = ReadRows<OptionItemC>(
      file, "InTray", sizeof(VdfRecord156),
      [&](OptionItemC& row, const uint8_t* rec, size_t) {
        VdfOptionHead head = HeadOf(rec);
        row.nSize = kOptionItemSizeC;
        // A tray whose flag is 0 leaves its row empty: the list ends there for every consumer.
        if (Int32At(rec, 24) != 0) {
          // The flag is the int32 at 24, directly before the text at 28. The tray's value and icon
          // are held back along with its keyword, so a skipped tray shows no half-filled head.
          ReadKeywordAndName(file, head, row.szKeyword, row.szDisplayName);
          row.nValue = head.nValue;
          row.nIconId = kOptionIconId;
        }
        CopyText(row.szText, reinterpret_cast<const char*>(rec + 28), 128);
      },
      &n);
  // The count includes trays whose flag is 0, so this is the row behind the last record and not
  // necessarily the first row with an empty keyword.
  if (d->InTrayList) d->InTrayList[n].nSize = kOptionItemSizeC;
}

void ReadAllInTray(VdfFile* file, Desc* d) {
  if (!d) return;
  // Each build starts from the built-in ids, so rows the file does not name keep them.
  ResetInTrayTable();
  VdfSection s;
  std::vector<DWORD> index;
  // Without the section the table stays at the built-in ids set just above. The result goes into
  // the process-wide InTrayTable and not into the description, so it is shared by every
  // description in the process.
  if (!OpenVdfSection(file, "ALL_InTray", &s) || !ReadVdfSectionIndex(file, s, &index)) return;
  for (DWORD offset : index) {
    // Zeroed for each record, so a record the file holds only in part gives zeros and not values
    // of the tray before it.
    VdfRecord156 rec{};
    ReadVdfRecord(file, offset, sizeof(rec), &rec);
    char keyword[kVdfMaxString];
    if (!ReadVdfString(file, rec.head.dwKeyword, keyword, sizeof(keyword))) continue;
    // The walk ends at the first unnamed row or at the table's size. A tray the table does not
    // name is ignored; the file can change rows but not add any.
    for (int i = 0; i < kInTrayTableRows && InTrayTable[i].szTray[0]; ++i) {
      if (!VdfNameEquals(InTrayTable[i].szTray, keyword)) continue;
      // Cleared first because CopyTerminated leaves the bytes behind the terminator as they were,
      // and a longer built-in text would remain there.
      std::memset(InTrayTable[i].szTrayText, 0, sizeof(InTrayTable[i].szTrayText));
      CopyTerminated(InTrayTable[i].szTrayText, rec.szText, sizeof(rec.szText));
      // The id is kept in 16 bits, so a file value of 65537 would be stored as 1.
      InTrayTable[i].nTrayId = static_cast<int16_t>(rec.head.nValue);
      // One record changes one row at most. When two records name the same tray, the later one
      // replaces the values of the earlier.
      break;
    }
  }
}

void ReadMediaTypeTrayList(VdfFile* file, Desc* d) {
  if (!d) return;
  VdfSection s;
  if (!OpenVdfSection(file, "MediaTypeList_Tray", &s)) return;
  // The rows are made from InTrayList, so ReadInTrayList has to run before this method for the
  // trays to appear here.
  const int n = OptionListCount(d->InTrayList);
  auto* rows = static_cast<MediaTypeTrayItem*>(DescriptionCalloc(n + 1, sizeof(MediaTypeTrayItem)));
  if (!rows) return;
  for (int i = 0; i < n; ++i) {
    // Only the common head is taken over, which gives each row the tray's keyword as the text to
    // match below. The size copied with it belongs to the tray row type and is replaced at once.
    std::memcpy(&rows[i], &d->InTrayList[i], sizeof(OptionItemHead));
    rows[i].nSize = kMediaTypeTrayItemSize;
  }
  rows[n].nSize = kMediaTypeTrayItemSize;
  // Set before the strings are applied, so the list exists even when no string matches; such rows
  // keep the tray's own keyword and name.
  d->MediaTypeTrayList = rows;
  ForEachVdfStringItem(file, "MediaTypeList_Tray", [&](DWORD, const VdfStringItem& item) {
    char key[kVdfMaxString];
    if (!ReadVdfString(file, item.dwKey, key, sizeof(key)) || !key[0]) return true;
    const size_t keyLen = std::strlen(key);
    for (int i = 0; i < n; ++i) {
      const size_t k = std::strlen(rows[i].szKeyword);
      // The key must end in the tray keyword and have something in front of it. For the key
      // "PlainTray1" and the keyword "Tray1" the lengths are 10 and 5, so the comparison starts at
      // key + 5. A key equal to the keyword is not a match.
      if (k == 0 || k >= keyLen || !VdfNameEquals(key + keyLen - k, rows[i].szKeyword)) continue;
      // The row takes the whole key, cut to its 32-byte field.
      std::memset(rows[i].szKeyword, 0, sizeof(rows[i].szKeyword));
      // This also replaces the text that later keys are matched against. After "PlainTray1" is
      // stored, "ThickTray1" no longer fits the row, since both are 10 characters long, so the
      // first key for a tray wins.
      CopyTerminated(rows[i].szKeyword, key, keyLen);
      ReadVdfWideStringTruncated(file, item.dwValue, rows[i].szDisplayName, 32);
      break;
    }
    return true;
  });
}

void ReadResolutionList(VdfFile* file, Desc* d) {
  if (!d) return;
  int n = 0;
  d->ResolutionList = ReadRows<ResolutionItem>(
      file, "Resolution", sizeof(VdfRecord36),
      [&](ResolutionItem& row, const uint8_t* raw, size_t i) {
        VdfRecord36 rec;
        std::memcpy(&rec, raw, sizeof(rec));
        row.nSize = kResolutionItemSize;
        ReadKeywordAndName(file, rec.head, row.szKeyword, row.szDisplayName);
        // The value is the row's position in display order, counted from 0, and not the number in
        // the record's head. Reordering the section therefore changes the values.
        row.nValue = static_cast<int32_t>(i);
        row.nIconId = kOptionIconId;
        row.xDpi = static_cast<int16_t>(rec.nXDpi);
        row.yDpi = static_cast<int16_t>(rec.nYDpi);
        row.nResolutionCode = static_cast<int16_t>(rec.nResolutionCode);
        // Only 1 and 24 bits per pixel pass through; anything else, such as 8 or 0, becomes 24.
        row.nBitsPerPixel =
            static_cast<int16_t>((rec.nBitsPerPixel == 1 || rec.nBitsPerPixel == 24) ? rec.nBitsPerPixel : 24);
      },
      &n);
  if (d->ResolutionList) d->ResolutionList[n].nSize = kResolutionItemSize;
}

bool ReadNamedOptionList(VdfFile* file, Desc* d, const char* section) {
  // False means that there is nothing this method can read under that name, so the caller may try
  // another reader. It does not report a failed read.
  if (!d || !section) return false;
  auto is = [&](const char* name) { return VdfNameEquals(section, name); };
  if (is("OutputTray"))
    d->OutputTrayList = Read148<OptionItemD>(file, section, kOptionItemSizeD, true);
  else if (is("MediaWeight"))
    d->MediaWeightList = Read148<OptionItemF>(file, section, kOptionItemSizeF, true);
  else if (is("MediaColor"))
    d->MediaColorList = Read148<OptionItemB>(file, section, kOptionItemSizeB, true);
  else if (is("Combination"))
    d->CombinationList = Read148<OptionItemB>(file, section, kOptionItemSizeB, false);
  else if (is("Folding"))
    d->FoldingList = Read148<OptionItemD>(file, section, kOptionItemSizeD, false);
  else if (is("HolePunch"))
    d->HolePunchList = Read148<OptionItemE>(file, section, kOptionItemSizeE, true);
  else if (is("OutputOrder"))
    d->OutputOrderList = Read148<OptionItemB>(file, section, kOptionItemSizeB, true);
  else if (is("PerPageListPrintType"))
    d->PerPageListPrintTypeList = Read148<OptionItemB>(file, section, kOptionItemSizeB, true);
  else if (is("MediaPrePunched"))
    d->MediaPrePunchedList = Read148<OptionItemB>(file, section, kOptionItemSizeB, true);
  else if (is("Staple"))
    d->StapleList = Read148<OptionItemE>(file, section, kOptionItemSizeE, true);
  else if (is("PerPageListStaple"))
    d->PerPageListStapleList = Read148<OptionItemB>(file, section, kOptionItemSizeB, true);
  else if (is("OutputMethod"))
    d->OutputMethodList = Read148<OptionItemD>(file, section, kOptionItemSizeD, true);
  else if (is("JobRetention")) {
    d->JobRetentionList = nullptr;
    int n = 0;
    // Read on its own and not through Read148, because its end row needs both a size and an icon
    // id. The records are 148 bytes long, but only their heads are used.
    d->JobRetentionList = ReadRows<OptionItem>(
        file, section, 148,
        [&](OptionItem& row, const uint8_t* rec, size_t) {
          VdfOptionHead head = HeadOf(rec);
          row.nSize = kOptionItemSizeA;
          ReadKeywordAndName(file, head, row.szKeyword, row.szDisplayName);
          row.nValue = head.nValue;
          row.nIconId = kOptionIconId;
        },
        &n);
    if (d->JobRetentionList) {
      d->JobRetentionList[n].nSize = kOptionItemSizeA;
      // The end row differs from a real one only by its empty keyword and missing value, so
      // neither the icon nor the size can serve as the end mark.
      d->JobRetentionList[n].nIconId = kOptionIconId;
    }
  } else if (is("OvlForm_Location"))
    d->OvlFormLocationList = Read148<OptionItemD>(file, section, kOptionItemSizeD, true);
  else if (is("Prof_Location"))
    d->ProfLocationList = Read148<OptionItemD>(file, section, kOptionItemSizeD, true);
  else if (is("OHP_Interleave"))
    d->OHPInterleaveList = Read148<OptionItemD>(file, section, kOptionItemSizeD, true);
  else if (is("PaperArrangement"))
    d->PaperArrangementList = Read148<OptionItemD>(file, section, kOptionItemSizeD, true);
  else
    return false;
  // Reached for each known section name, even when the section is missing from the file and its
  // list is null. Callers have to look at the list itself to learn whether it was read.
  return true;
}

void ReadTrayList(VdfFile* file, Desc* d, const char* section, int listNumber) {
  if (!d || !section) return;
  OptionItem** field = nullptr;
  // The list numbers are single bits but are compared as whole values: 3 selects nothing and
  // returns without reading, so each list needs its own call.
  switch (listNumber) {
    case 1:
      field = &d->FCoverTrayList;
      break;
    case 2:
      field = &d->BCoverTrayList;
      break;
    case 4:
      field = &d->SeparatePageTrayList;
      break;
    case 8:
      field = &d->OHPIntTrayList;
      break;
    case 16:
      field = &d->PIFrontCoverList;
      break;
    case 32:
      field = &d->PIBackCoverList;
      break;
    case 64:
      field = &d->PerPageListPaperSrcList;
      break;
    default:
      return;
  }
  // The column follows from the section name while the target field follows from listNumber. The
  // two must belong together, or a list is filled with ids looked up for another one.
  const int column = TrayColumnOfSection(section);  // once for the list's rows
  *field = ReadHeadList(file, section, [&](const char* keyword) { return FindTrayIdInColumn(column, keyword); });
}

void ReadTabPaperSizeList(VdfFile* file, Desc* d) {
  if (!d) return;
  int n = 0;
  d->TabPaperSizeList = ReadRows<TabPaperItem>(
      file, "TabPaperPaperSize", sizeof(VdfRecord28),
      [&](TabPaperItem& row, const uint8_t* raw, size_t) {
        VdfRecord28 rec;
        std::memcpy(&rec, raw, sizeof(rec));
        row.nSize = kTabPaperItemSize;
        ReadKeywordAndName(file, rec.head, row.szKeyword, row.szDisplayName);
        row.nValue = rec.head.nValue;
        row.nIconId = kOptionIconId;
        // The size is that of the record's array, so nTabData in the row must be at least as
        // large.
        std::memcpy(row.nTabData, rec.nData, sizeof(rec.nData));
      },
      &n);
  if (d->TabPaperSizeList) d->TabPaperSizeList[n].nSize = kTabPaperItemSize;
}

void ReadCollateList(VdfFile* file, Desc* d) {
  if (!d) return;
  int n = 0;
  d->CollateList = ReadRows<CollateItem>(
      file, "Collate", sizeof(VdfRecord156),
      [&](CollateItem& row, const uint8_t* raw, size_t) {
        VdfRecord156 rec;
        std::memcpy(&rec, raw, sizeof(rec));
        row.nSize = kCollateItemSize;
        // This row gets no display name; only the keyword is read from the file's strings.
        ReadVdfString(file, rec.head.dwKeyword, row.szKeyword, sizeof(row.szKeyword));
        row.nValue = rec.head.nValue;
        row.nIconId = kOptionIconId;
        row.nCollateFlag = rec.nFlag;
        // The record's 128-byte text holds two commands at fixed places, the first in bytes 0 to
        // 63 and the second from 64 on. Both halves are copied raw, without stopping at a NUL or
        // adding one.
        std::memcpy(row.szCommand1, rec.szText, 64);
        std::memcpy(row.szCommand2, rec.szText + 64, 64);
      },
      &n);
  if (d->CollateList) d->CollateList[n].nSize = kCollateItemSize;
}

void ReadNmeDensityList(VdfFile* file, Desc* d) {
  if (!d) return;
  // The number comes from the keyword, so a row whose keyword was refused is given 2 like any
  // other unknown one.
  d->NmeDensityList = ReadHeadList(file, "NME_Density", [](const char* keyword) -> int32_t {
    if (VdfNameEquals(keyword, "NME_Density_Dark")) return 3;
    if (VdfNameEquals(keyword, "NME_Density_Light")) return 1;
    return 2;  // NME_Density_Normal and any other keyword
  });
}

namespace {
// The value of the keyword's last digit character, 0 when it has none.
int32_t LastDigit(const char* keyword) {
  int32_t v = 0;
  // Each digit replaces the one before it, so a keyword ending in "12" gives 2 and not 12. Digits
  // anywhere in the keyword count, not only those at its end.
  for (const char* p = keyword; *p; ++p)
    if (*p >= '0' && *p <= '9') v = *p - '0';
  return v;
}
}  // namespace

void ReadSmoothingOpList(VdfFile* file, Desc* d) {
  // The level is taken from the digit in the keyword; a number stored in the record's head has no
  // effect.
  if (d) d->SmoothingOpList = ReadHeadList(file, "Smoothing_op", LastDigit);
}

void ReadThinningOpList(VdfFile* file, Desc* d) {
  if (d) d->ThinningOpList = ReadHeadList(file, "Thinning_op", LastDigit);
}

void ReadBindingEdgeList(VdfFile* file, Desc* d) {
  if (!d) return;
  // Every library takes a row's value from the binding table (14 automatic, 15-17 the fixed edges): the default
  // settings of a model without four binding edges take their binding from this list, and a value of 0 there
  // would be a four-edge position the model does not have.
  d->BindingEdgeList = ReadHeadList(file, "BindingEdge_MFP", FindBindingValue);
}

void ReadDoubleSidesList(VdfFile* file, Desc* d) {
  // Unlike the lists around it that derive a number from the keyword, this one keeps the value
  // given in the file.
  if (d) d->DoubleSidesList = Read148<OptionItem>(file, "DoubleSides", kOptionItemSizeA, true);
}

void ReadSelectColorList(VdfFile* file, Desc* d) {
  if (!d) return;
  d->SelectColorList = Read148<OptionItem>(file, "SelectColor", kOptionItemSizeA, true);
  // Cleared before the search, so a description that is built again does not keep the 1 of an
  // earlier file without the option.
  d->TwoColorAvailable = 0;
  for (int i = 0, n = OptionListCount(d->SelectColorList); i < n; ++i)
    if (VdfNameEquals(d->SelectColorList[i].szKeyword, "2Color")) d->TwoColorAvailable = 1;
}

// Each list is a separate allocation, including MediaTypeTrayList, whose rows are copies of the
// tray heads, so the order here does not matter. A list field added to the description needs its
// own line here. InTrayTable is not touched, as it does not belong to a description.
void FreeOptionLists(Desc* d) {
  if (!d) return;
  FreeList(d->PaperSizeList);
  FreeList(d->OutPaperSizeList);
  FreeList(d->MediaTypeList);
  FreeList(d->InTrayList);
  FreeList(d->OutputTrayList);
  FreeList(d->MediaWeightList);
  FreeList(d->MediaColorList);
  FreeList(d->ResolutionList);
  FreeList(d->CombinationList);
  FreeList(d->FoldingList);
  FreeList(d->HolePunchList);
  FreeList(d->OutputOrderList);
  FreeList(d->PerPageListPrintTypeList);
  FreeList(d->MediaPrePunchedList);
  FreeList(d->StapleList);
  FreeList(d->PerPageListStapleList);
  FreeList(d->OutputMethodList);
  FreeList(d->JobRetentionList);
  FreeList(d->OvlFormLocationList);
  FreeList(d->ProfLocationList);
  FreeList(d->FCoverTrayList);
  FreeList(d->BCoverTrayList);
  FreeList(d->SeparatePageTrayList);
  FreeList(d->OHPIntTrayList);
  FreeList(d->PIFrontCoverList);
  FreeList(d->PIBackCoverList);
  FreeList(d->PerPageListPaperSrcList);
  FreeList(d->TabPaperSizeList);
  FreeList(d->CollateList);
  FreeList(d->OHPInterleaveList);
  FreeList(d->PaperArrangementList);
  FreeList(d->MediaTypeTrayList);
  FreeList(d->NmeDensityList);
  FreeList(d->SmoothingOpList);
  FreeList(d->ThinningOpList);
  FreeList(d->BindingEdgeList);
  FreeList(d->DoubleSidesList);
  FreeList(d->SelectColorList);
}
