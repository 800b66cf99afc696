// Paper, custom-paper and media lookups.
#include "paper_lookups.h"

#include <cstring>
#include <new>
#include <vector>

#include "printable_width.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

// The spooler's forms of a printer, in EnumForms order; empty when they cannot be read.
class FormList {
 public:
  // EnumFormsW runs twice: the first call, with no buffer, only reports the bytes needed, and the
  // second fills a buffer of that size. Every early return leaves count_ at 0, so a null handle,
  // no forms, lack of memory and a failed read all look like an empty list.
  explicit FormList(HANDLE printer) {
    if (!printer) return;
    DWORD needed = 0, returned = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &returned);
    if (needed == 0) return;
    try {
      buffer_.resize(needed);
    } catch (const std::bad_alloc&) {
      return;
    }
    if (!EnumFormsW(printer, 1, buffer_.data(), needed, &needed, &returned)) return;
    count_ = static_cast<int>(returned);
    // The count is believed only if that many records fit in the buffer, which keeps operator[]
    // inside it for every index below count().
    if (static_cast<size_t>(count_) * sizeof(FORM_INFO_1W) > buffer_.size()) count_ = 0;
  }
  int count() const { return count_; }
  // No range check here: i must lie in 0..count() - 1.
  const FORM_INFO_1W& operator[](int i) const { return reinterpret_cast<const FORM_INFO_1W*>(buffer_.data())[i]; }

 private:
  // Holds the FORM_INFO_1W records and also the name strings their pName fields point to. A moved
  // FormList keeps this block and its pointers; a copied one would have records whose pName still
  // points into the source's block.
  std::vector<BYTE> buffer_;
  int count_ = 0;
};

// One entry of a printer's paper list.
struct PaperListEntry {
  // The kind tells which one of the three pointers below is set; the other two are null. An entry
  // owns nothing, so it is good only while the PaperList that made it lives.
  enum Kind { kDevice, kCustom, kForm } kind;
  int32_t id;
  const PaperSizeItem* row;       // kDevice
  const CustomPaperEntry* entry;  // kCustom
  const FORM_INFO_1W* form;       // kForm
};

// The paper list of a printer, read once per call.
class PaperList {
 public:
  // Appends in a fixed order: device rows, custom papers, forms. Callers address papers by
  // position, so changing this order changes what an index means. The early returns just leave a
  // shorter list.
  PaperList(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer) : forms_(nullptr) {
    const DeviceDescription* desc = LibraryDeviceDescription();
    if (desc && desc->PaperSizeList)
      for (const PaperSizeItem* row = desc->PaperSizeList; row->szKeyword[0] != '\0'; ++row)
        entries_.push_back({PaperListEntry::kDevice, row->nValue, row, nullptr, nullptr});
    (void)dev;
    // Custom papers and forms belong to a printer: without the caller's handle there are none.
    if (!printer) return;
    const bool haveCustom = ReadCustomPaperData(printer, &custom_) != FALSE;
    // A failed read may leave anything in the record, so it is cleared; the count is then 0 and
    // the loop below adds nothing.
    if (!haveCustom) std::memset(&custom_, 0, sizeof(custom_));
    const int customCount = CustomPaperCount(&custom_);
    for (int i = 0; i < customCount; ++i)
      entries_.push_back({PaperListEntry::kCustom, custom_.Entries[i].nPaperId, nullptr, &custom_.Entries[i], nullptr});
    if (!devDMode || !devDMode->Options.UseServerForm) return;
    // The forms must be in the member before the loop takes their addresses, since entries_ keeps
    // those pointers.
    forms_ = FormList(printer);
    // The id comes from the position among all the forms, not among the accepted ones: if the
    // first two are refused, the third (n = 2) still gets 0x1000 + 2 + 1 = 0x1003.
    // BuildPaperSizeOptionList numbers forms the same way, so ids from both agree.
    for (int n = 0; n < forms_.count(); ++n)
      if (IsCustomFormAcceptable(haveCustom ? &custom_ : nullptr, &forms_[n], nullptr))
        entries_.push_back({PaperListEntry::kForm, kServerFormIdBase + n + 1, nullptr, nullptr, &forms_[n]});
  }
  int size() const { return static_cast<int>(entries_.size()); }
  const PaperListEntry* at(int index) const {
    return index >= 0 && index < size() ? &entries_[static_cast<size_t>(index)] : nullptr;
  }

 private:
  // entries_ points into custom_ and into the buffer of forms_. A copy of a PaperList would keep
  // pointing into the original, so use the object where it was built.
  CustomPaperData custom_{};
  FormList forms_;
  std::vector<PaperListEntry> entries_;
};

// Drops the remainder: 210099 becomes 2100. Used for custom papers and for the sizes
// GetPaperListSize gives.
int32_t ToDeviceUnitsTruncated(int32_t um) { return um / 100; }
// Any remainder counts as a full unit: 210001 becomes 2101. The sum is made in 64 bits because
// adding 99 could overflow near INT32_MAX. The form rows of BuildPaperSizeOptionList use this, so
// they can be 0.1 mm larger than GetPaperListSize reports for the same form.
int32_t ToDeviceUnitsRoundedUp(int32_t um) { return static_cast<int32_t>((static_cast<int64_t>(um) + 99) / 100); }

// Sizes are in 0.001 mm and limits in 0.1 mm. The limits are scaled up rather than the sizes down,
// so nothing is rounded: with maxW 3200 a width of 320000 passes and 320001 does not. Both ends
// are included.
bool InsideUm(int64_t cx, int64_t cy, int32_t minW, int32_t maxW, int32_t minL, int32_t maxL) {
  return cx >= int64_t{minW} * 100 && cx <= int64_t{maxW} * 100 && cy >= int64_t{minL} * 100 &&
         cy <= int64_t{maxL} * 100;
}

// Bounded UTF-16 copy: at most cch - 1 units of src (which holds at most srcMax units), terminated.
void CopyWide(WCHAR* out, size_t cch, const WCHAR* src, size_t srcMax) {
  // With no room even for a terminator nothing is written; in every other case out ends up
  // terminated, and a null src gives an empty string.
  if (!out || cch == 0) return;
  // The bounds are tested before src[n] is read, so a source array without a terminator is not
  // read past srcMax. Callers pass SIZE_MAX for strings known to be terminated.
  size_t n = 0;
  if (src)
    while (n + 1 < cch && n < srcMax && src[n] != 0) {
      out[n] = src[n];
      ++n;
    }
  out[n] = 0;
}

// Exact comparison, case included. An index at or beyond an array's limit counts as a terminator,
// so a name filling its whole array equals the same name stored with a terminator. Neither pointer
// may be null.
bool WideEquals(const WCHAR* a, size_t aMax, const WCHAR* b, size_t bMax) {
  size_t i = 0;
  for (;; ++i) {
    const WCHAR ca = i < aMax ? a[i] : 0;
    const WCHAR cb = i < bMax ? b[i] : 0;
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// Keeps at most 31 characters; the clearing supplies the terminator and leaves no stray bytes
// behind it.
void CopyKeyword(char (&dst)[32], const char* src) {
  std::memset(dst, 0, sizeof(dst));
  for (size_t i = 0; i + 1 < sizeof(dst) && src[i] != '\0'; ++i) dst[i] = src[i];
}

// The row of id 256 lends its margins and layout data to papers that have no row of their own.
const PaperSizeItem* UserSizeRow(const DeviceDescription* desc) { return FindPaperSizeItem(desc, kCustomSizePaperId); }

void DefaultMargins(const DeviceDescription* desc, int32_t margins[4]) {
  for (int i = 0; i < 4; ++i) margins[i] = desc ? desc->UserPaperRowMargins[i] : 0;
}

// Fills an area from a paper row's margins and layout data.
void AreaFromRow(const PaperSizeItem& row, int32_t width, int32_t length, PageArea* out) {
  // A null out is allowed, so that a caller can ask only whether an area exists.
  if (!out) return;
  out->nWidth = width;
  out->nLength = length;
  out->nMarginLeft = row.nMarginLeft;
  out->nMarginTop = row.nMarginTop;
  out->nMarginRight = row.nMarginRight;
  out->nMarginBottom = row.nMarginBottom;
  std::memcpy(out->AreaTable, row.AreaTable, sizeof(out->AreaTable));
  for (int i = 0; i < 4; ++i) out->nLayoutValues[i] = row.AreaValues[i];
  // The fifth layout value is the row's bMarginValid, not an area value.
  out->nLayoutValues[4] = row.bMarginValid;
}

// A custom paper's row (keyword given), sizes truncated to 0.1 mm.
void CustomPaperRow(const CustomPaperEntry& e, const char* keyword, PaperOptionRow* row) {
  // Fields not set below stay 0, among them bFitsCustomRange, which only form rows use.
  std::memset(row, 0, sizeof(*row));
  row->nSize = kPaperOptionRowSize;
  CopyKeyword(row->szKeyword, keyword);
  row->nValue = e.nPaperId;
  row->nIconId = kCustomPaperIconId;
  CopyCustomPaperName(e, row->szDisplayName, 48);
  row->nId = e.nPaperId;
  row->nWidth = ToDeviceUnitsTruncated(e.nWidth);
  row->nLength = ToDeviceUnitsTruncated(e.nLength);
  row->nWidthUm = e.nWidth;
  row->nLengthUm = e.nLength;
  row->nMarginLeft = e.nImageLeft / 100;
  row->nMarginTop = e.nImageTop / 100;
  // nImageRight and nImageBottom are edges measured from the left and top, so the margin is the
  // size minus the edge: width 210000 with right edge 205000 gives 5000 / 100 = 50, that is 5 mm.
  // The subtraction is in 64 bits because the stored values are not checked.
  row->nMarginRight = static_cast<int32_t>((int64_t{e.nWidth} - e.nImageRight) / 100);
  row->nMarginBottom = static_cast<int32_t>((int64_t{e.nLength} - e.nImageBottom) / 100);
  row->nUnit = e.nUnit;
}

// Copies rows into a new LocalAlloc list ended by a zeroed row.
int HandOut(const std::vector<PaperOptionRow>& rows, PaperOptionRow** out) {
  *out = nullptr;
  // One row more than given. LPTR memory comes zeroed, so the last row is already the end marker
  // with its empty keyword.
  const SIZE_T bytes = (rows.size() + 1) * sizeof(PaperOptionRow);
  auto* list = static_cast<PaperOptionRow*>(LocalAlloc(LPTR, bytes));
  // Here *out is still null, so a caller can tell lack of memory from an empty list, which is a
  // block holding just the end row.
  if (!list) return 0;
  if (!rows.empty()) std::memcpy(list, rows.data(), rows.size() * sizeof(PaperOptionRow));
  *out = list;
  return static_cast<int>(rows.size());
}

// Appends an option row with keyword, value and a display name of at most 47 units.
bool AddMediaRow(std::vector<OptionItem>& rows, const char* keyword, int32_t value, const WCHAR* name, size_t nameMax) {
  OptionItem row;
  // Clears padding and unset fields too, as the row is later copied as raw bytes.
  std::memset(&row, 0, sizeof(row));
  row.nSize = kOptionItemSizeA;
  CopyKeyword(row.szKeyword, keyword);
  row.nValue = value;
  row.nIconId = kOptionIconId;
  CopyWide(row.szDisplayName, 48, name, nameMax);
  // Lack of memory becomes a false return, which lets BuildMediaTypeLists stop and free what it
  // has instead of being left by an exception.
  try {
    rows.push_back(row);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Appends the row of a text-section entry when the section has a text for it.
bool AddUnknownRow(std::vector<OptionItem>& rows, VdfFile* file, const char* section, const char* key, int32_t value) {
  WCHAR text[48];
  // A missing text is not a failure: the list simply goes without this row. False is returned only
  // when memory runs out.
  if (!ReadMediaListText(file, section, key, text)) return true;
  return AddMediaRow(rows, key, value, text, 48);
}

// A template because the device lists have different row types; the name limit is taken from the
// row type's own array.
template <typename Row>
bool AddDeviceRows(std::vector<OptionItem>& rows, const Row* list) {
  // A device without this list contributes no rows, which counts as success.
  if (!list) return true;
  for (; list->szKeyword[0] != '\0'; ++list)
    if (!AddMediaRow(rows, list->szKeyword, list->nValue, list->szDisplayName,
                     sizeof(list->szDisplayName) / sizeof(WCHAR)))
      return false;
  return true;
}

// A copy of rows ended by a zeroed row, from new[]; null when memory runs out.
OptionItem* FinishList(const std::vector<OptionItem>& rows) {
  // Allocated with new[] because FreeMediaTypeLists releases it with delete[]; the lists from
  // HandOut come from LocalAlloc and must not be mixed with these.
  auto* list = new (std::nothrow) OptionItem[rows.size() + 1];
  if (!list) return nullptr;
  if (!rows.empty()) std::memcpy(list, rows.data(), rows.size() * sizeof(OptionItem));
  std::memset(&list[rows.size()], 0, sizeof(OptionItem));
  return list;
}

}  // namespace

// Forms count from 1, so 0x1000 itself is no form id. The upper limit leaves ids for 0xFFFF -
// 0x1000 = 61439 forms.
bool IsServerFormPaperId(int32_t id) { return id > kServerFormIdBase && id <= 0xFFFF; }

bool IsUserSizedPaperId(int32_t id) {
  return id == kCustomSizePaperId || (id >= kFirstCustomPaperId && id <= kLastCustomPaperId) || IsServerFormPaperId(id);
}

// An inch is 254 tenths of a millimetre, and adding 127, half the divisor, rounds to nearest for
// values from 0 up: 2100 gives 210127 / 254 = 827.
int32_t ConvertTenthMmToHundredthInch(int32_t v) { return (v * 100 + 127) / 254; }
// The same rounding at ten times the resolution: 2100 gives 2100127 / 254 = 8268. The product is
// made in 32 bits, which holds for v up to 2147483.
int32_t ConvertTenthMmToThousandthInch(int32_t v) { return (v * 1000 + 127) / 254; }

// Loops over Entries in this file take their limit from here, since a stored count may be negative
// or larger than the array.
int CustomPaperCount(const CustomPaperData* data) {
  if (!data) return 0;
  const int n = data->nCount;
  return n < 0 ? 0 : (n > kCustomPaperEntries ? kCustomPaperEntries : n);
}

void CopyCustomPaperName(const CustomPaperEntry& entry, WCHAR* out, size_t cch) {
  // All 20 stored units are copied but at most 19 are read, so a name that fills the field loses
  // its last unit instead of running on into the next one.
  WCHAR name[20];
  std::memcpy(name, entry.szName, sizeof(name));
  // A stored name holds at most 19 units and its terminator.
  CopyWide(out, cch, name, 19);
}

// ---- Paper rows by id ----

const PaperSizeItem* FindPaperSizeItem(const DeviceDescription* desc, int32_t id) {
  if (!desc || !desc->PaperSizeList) return nullptr;
  // The first row with the id wins if several share it.
  for (const PaperSizeItem* row = desc->PaperSizeList; row->szKeyword[0] != '\0'; ++row)
    if (row->nValue == id) return row;
  return nullptr;
}

int32_t FindDoubledPaperId(const DeviceDescription* desc, int32_t id) {
  // Sized papers have no row to link from, so their id comes back unchanged;
  // GetOutputPaperDimensions does the doubling for them.
  if (IsUserSizedPaperId(id)) return id;
  const PaperSizeItem* paper = FindPaperSizeItem(desc, id);
  if (!paper) return 0;
  for (const PaperSizeItem* row = desc->PaperSizeList; row->szKeyword[0] != '\0'; ++row) {
    // The same flag GetHalfSheetPageArea asks for: a row without half-size data is not taken as a
    // doubled sheet.
    if (!row->bHalfSizeComplete) continue;
    char link[33];
    // The link is copied out so that it can be given a terminator at index 32 before it is
    // compared as a string. For example, a row whose link reads "A4" is the double of the paper
    // with keyword "A4", and that row's nValue is returned.
    std::memcpy(link, row->szDoubleOf, sizeof(row->szDoubleOf));
    link[32] = '\0';
    if (VdfNameEquals(link, paper->szKeyword)) return row->nValue;
  }
  return 0;
}

int32_t ResolveOutputPaperId(const DeviceDescription* desc, int32_t paperId, int32_t outPaperId) {
  if (outPaperId == kOutPaperSameA || outPaperId == kOutPaperSameB) return paperId;
  if (outPaperId == kOutPaperDouble) {
    const int32_t doubled = FindDoubledPaperId(desc, paperId);
    // 0 means no doubled paper was found; the job then stays on its input paper.
    return doubled != 0 ? doubled : paperId;
  }
  return outPaperId;
}

int GetOutputPaperDimensions(const DeviceDescription* desc, const OEMDEV* dev, int32_t out[2]) {
  if (!dev || !out) return 0;
  const int32_t resolved = ResolveOutputPaperId(desc, dev->nPaperSize, dev->nOutPaperSize);
  int32_t w, l;
  if (resolved == kCustomSizePaperId) {
    // Id 256 can come from either side. If the output itself asks for 256 the output's user size
    // applies; otherwise the id was taken over from the input, and so is the size.
    const Size16& s = dev->nOutPaperSize == kCustomSizePaperId ? dev->sizOutUserDefPaperMM : dev->sizInUserDefPaperMM;
    w = s.cx;
    l = s.cy;
  } else if (IsUserSizedPaperId(resolved)) {
    // The same choice for named custom papers and forms: the output's own size if its id was used
    // as it stands, the input's if the id was resolved from the input paper.
    const Size16& s = resolved == dev->nOutPaperSize ? dev->sizOutPaper : dev->sizServerPaper;
    w = s.cx;
    l = s.cy;
  } else {
    const PaperSizeItem* row = FindPaperSizeItem(desc, resolved);
    // out is left untouched here, so callers must look at the return value first.
    if (!row) return 0;
    out[0] = row->nWidth;
    out[1] = row->nLength;
    return 1;
  }
  // Only sized papers get this far; a doubled device paper has already returned the size of its
  // own row. Two sheets side by side make the old length the new width: 1000 x 1500 becomes 1500 x
  // 2000.
  if (dev->nOutPaperSize == kOutPaperDouble) {
    out[0] = l;
    out[1] = 2 * w;
  } else {
    out[0] = w;
    out[1] = l;
  }
  return 1;
}

int GetPaperSizeAndMargins(const DEVMODEW* /*dm*/, const OEMDEV* dev, const void* /*reserved*/, int32_t id, int output,
                           int32_t size[2], int32_t margins[4]) {
  if (!dev || !size || !margins) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (IsUserSizedPaperId(id)) {
    // output selects the side, and id 256 selects the user-defined size instead of the size kept
    // for named custom papers and forms.
    const Size16& s = id == kCustomSizePaperId ? (output ? dev->sizOutUserDefPaperMM : dev->sizInUserDefPaperMM)
                                               : (output ? dev->sizOutPaper : dev->sizServerPaper);
    size[0] = s.cx;
    size[1] = s.cy;
    DefaultMargins(desc, margins);
    return 1;
  }
  const PaperSizeItem* row = FindPaperSizeItem(desc, id);
  if (!row) {
    // The results are cleared as well as reported as failed, so no stale size is left in the
    // caller's arrays.
    size[0] = size[1] = 0;
    for (int i = 0; i < 4; ++i) margins[i] = 0;
    return 0;
  }
  size[0] = row->nWidth;
  size[1] = row->nLength;
  margins[0] = row->nMarginLeft;
  margins[1] = row->nMarginTop;
  margins[2] = row->nMarginRight;
  margins[3] = row->nMarginBottom;
  return 1;
}

// Compares the printable areas, paper minus margins, of input and output. Every case that yields
// no usable ratio answers 100, meaning no scaling.
int CalcZoomToFit(const DEVMODEW* dm, const OEMDEV* dev, const void* reserved, int /*ignored*/) {
  if (!dev) return 100;
  int32_t inSize[2], inMargins[4];
  if (!GetPaperSizeAndMargins(dm, dev, reserved, dev->nPaperSize, 0, inSize, inMargins)) return 100;
  if (dev->nOutPaperSize == kOutPaperDouble) return 100;
  int32_t outSize[2], outMargins[4];
  PageArea area;
  const DeviceDescription* desc = LibraryDeviceDescription();
  // Tried before the test for "same as input": with two pages on a sheet each page gets only half
  // of it, so scaling is needed even when the output paper is the input paper.
  if (GetFinishingPageArea(desc, dev, &area)) {
    outSize[0] = area.nWidth;
    outSize[1] = area.nLength;
    outMargins[0] = area.nMarginLeft;
    outMargins[1] = area.nMarginTop;
    outMargins[2] = area.nMarginRight;
    outMargins[3] = area.nMarginBottom;
  } else if (dev->nOutPaperSize == kOutPaperSameA || dev->nOutPaperSize == kOutPaperSameB) {
    return 100;
  } else if (!GetPaperSizeAndMargins(dm, dev, reserved, dev->nOutPaperSize, 1, outSize, outMargins)) {
    return 100;
  }
  // Printable extents are worked out in 64 bits and must fit an int before they go to MulDiv.
  const int64_t inW = int64_t{inSize[0]} - inMargins[0] - inMargins[2];
  const int64_t inL = int64_t{inSize[1]} - inMargins[1] - inMargins[3];
  const int64_t outW = int64_t{outSize[0]} - outMargins[0] - outMargins[2];
  const int64_t outL = int64_t{outSize[1]} - outMargins[1] - outMargins[3];
  // A paper whose margins leave no printable area has no ratio (MulDiv would answer -1).
  if (inW <= 0 || inL <= 0 || outW <= 0 || outL <= 0 || inW > INT32_MAX || inL > INT32_MAX || outW > INT32_MAX ||
      outL > INT32_MAX)
    return 100;
  // MulDiv rounds to nearest, and the smaller ratio is used so that both directions fit. A
  // printable input of 2000 x 2870 on 1385 x 2000 gives 69 by width and 70 by length, so 69.
  const int byWidth = MulDiv(static_cast<int>(outW), 100, static_cast<int>(inW));
  const int byLength = MulDiv(static_cast<int>(outL), 100, static_cast<int>(inL));
  return byWidth < byLength ? byWidth : byLength;
}

int GetHalfSheetPageArea(const DeviceDescription* desc, int32_t id, int output, const OEMDEV* dev, PageArea* out) {
  if (!dev) return 0;
  if (IsUserSizedPaperId(id)) {
    const PaperSizeItem* row = UserSizeRow(desc);
    if (!row) return 0;
    // With output set the sheet is the chosen output paper, otherwise the job's sizPaper;
    // GetFinishingPageArea decides which.
    const Size16& sheet = output ? dev->sizOutPaper : dev->sizPaper;
    // The sheet is cut across its length and each half is turned: 2100 x 2970 gives a page of 1485
    // x 2100.
    AreaFromRow(*row, sheet.cy / 2, sheet.cx, out);
    return 1;
  }
  const PaperSizeItem* row = FindPaperSizeItem(desc, id);
  // A device paper brings its own half size, and without one no area can be given.
  if (!row || !row->bHalfSizeComplete) return 0;
  AreaFromRow(*row, row->nHalfWidth, row->nHalfLength, out);
  return 1;
}

int GetFinishingPageArea(const DeviceDescription* desc, const OEMDEV* dev, PageArea* out) {
  if (!dev) return 0;
  // nDuplex 3 and 4 count as booklet here, unless the device description has BookletPrint set.
  const bool booklet = (dev->nDuplex == 3 || dev->nDuplex == 4) && !(desc && desc->BookletPrint);
  if (!booklet && !dev->bLayout && !dev->bMusenToji) return 0;
  const int32_t outId = dev->nOutPaperSize;
  // 0 for output ids 356 to 358, whose paper follows from the input; 1 when the output names a
  // paper of its own. This picks the size record used for sized papers.
  const int explicitOutput = (outId < kOutPaperSameA || outId > kOutPaperDouble) ? 1 : 0;
  return GetHalfSheetPageArea(desc, ResolveOutputPaperId(desc, dev->nPaperSize, outId), explicitOutput, dev, out);
}

// ---- The paper list of a printer ----

int CountPaperList(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer) {
  // Each of these list functions builds a new list and, given a handle, reads the printer again.
  // An index therefore holds only between calls with the same arguments and while the printer's
  // papers and forms stay the same.
  return PaperList(dev, devDMode, printer).size();
}

int32_t GetPaperListId(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer, int index) {
  PaperList list(dev, devDMode, printer);
  if (const PaperListEntry* e = list.at(index)) return e->id;
  // An index outside the list falls back to the job's current paper, or 0 without an OEMDEV, so
  // this result alone does not show that the index was valid.
  return dev ? dev->nPaperSize : 0;
}

int GetPaperListName(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer, int index, WCHAR* out, int cch) {
  if (!out || cch <= 0) return 0;
  PaperList list(dev, devDMode, printer);
  const PaperListEntry* e = list.at(index);
  if (!e) {
    out[0] = 0;
    return 0;
  }
  switch (e->kind) {
    case PaperListEntry::kDevice:
      CopyWide(out, static_cast<size_t>(cch), e->row->szName1, 48);
      break;
    case PaperListEntry::kCustom:
      CopyCustomPaperName(*e->entry, out, static_cast<size_t>(cch));
      break;
    case PaperListEntry::kForm:
      // A spooler name is a terminated string, so only the room in out limits the copy.
      CopyWide(out, static_cast<size_t>(cch), e->form->pName, SIZE_MAX);
      break;
  }
  return 1;
}

int GetPaperListSize(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer, int index, int32_t out[2]) {
  if (!out) return 0;
  PaperList list(dev, devDMode, printer);
  const PaperListEntry* e = list.at(index);
  if (!e) return 0;
  switch (e->kind) {
    case PaperListEntry::kDevice:
      // The size of the custom-size paper is what the user entered, kept in the OEMDEV; the row's
      // own size serves only when there is no OEMDEV.
      if (e->id == kCustomSizePaperId && dev) {
        out[0] = dev->sizInUserDefPaperMM.cx;
        out[1] = dev->sizInUserDefPaperMM.cy;
      } else {
        out[0] = e->row->nWidth;
        out[1] = e->row->nLength;
      }
      break;
    case PaperListEntry::kCustom:
      out[0] = ToDeviceUnitsTruncated(e->entry->nWidth);
      out[1] = ToDeviceUnitsTruncated(e->entry->nLength);
      break;
    case PaperListEntry::kForm:
      out[0] = ToDeviceUnitsTruncated(e->form->Size.cx);
      out[1] = ToDeviceUnitsTruncated(e->form->Size.cy);
      break;
  }
  return 1;
}

int FindPaperListIndex(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer, int32_t id) {
  PaperList list(dev, devDMode, printer);
  for (int i = 0; i < list.size(); ++i)
    if (list.at(i)->id == id) return i;
  // -1 is outside the list, so passing it on to the other list functions takes their path for a
  // bad index.
  return -1;
}

// ---- Custom papers and forms ----

int IsCustomFormAcceptable(const CustomPaperData* data, const FORM_INFO_1W* form, int32_t* fits) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!form || !desc) return 0;
  // Form sizes are in 0.001 mm; 64 bits leave room for scaling the device's limits by 100.
  const int64_t cx = form->Size.cx, cy = form->Size.cy;
  bool normal = false, longRange = false, large = false;
  // The overall limits come first: outside them none of the three ranges can apply, whatever its
  // own limits say. The long and large ranges also need their feature switched on in the
  // description.
  if (InsideUm(cx, cy, desc->UserPaperRowMinWidth, desc->UserPaperRowMaxWidth, desc->UserPaperRowMinLength,
               desc->UserPaperRowMaxLength)) {
    normal = InsideUm(cx, cy, desc->UserPaperWidthMin, desc->UserPaperWidthMax, desc->UserPaperLengthMin,
                      desc->UserPaperLengthMax);
    longRange = desc->UseLongLengthPaper && InsideUm(cx, cy, desc->LongPaperWidthMin, desc->LongPaperWidthMax,
                                                     desc->LongPaperLengthMin, desc->LongPaperLengthMax);
    large = desc->UseLargeCustomPaper && InsideUm(cx, cy, desc->LargePaperWidthMin, desc->LargePaperWidthMax,
                                                  desc->LargePaperLengthMin, desc->LargePaperLengthMax);
  }
  bool devicePaperSize = false;
  // A second chance for a form outside the normal range: the exact size of a device paper. A row
  // of 2100 x 2970 matches 210000 x 297000 and nothing 0.001 mm off.
  if (!normal && desc->PaperSizeList)
    for (const PaperSizeItem* row = desc->PaperSizeList; row->szKeyword[0] != '\0'; ++row)
      if (int64_t{row->nWidth} * 100 == cx && int64_t{row->nLength} * 100 == cy) {
        devicePaperSize = true;
        break;
      }
  // Refuses forms wider than long, even one with the exact size of a device paper; a square form
  // passes.
  if (desc->Paper_L_LargerThan_W && cy < cx) return 0;
  if (!normal && !longRange && !large && !devicePaperSize) return 0;
  // A form without a name cannot clash with one, so the name tests are skipped.
  if (form->pName) {
    if (desc->PaperSizeList)
      for (const PaperSizeItem* row = desc->PaperSizeList; row->szKeyword[0] != '\0'; ++row)
        if (WideEquals(form->pName, SIZE_MAX, row->szName1, 48)) return 0;
    const int count = CustomPaperCount(data);
    for (int i = 0; i < count; ++i) {
      WCHAR name[20];
      CopyCustomPaperName(data->Entries[i], name, 20);
      if (WideEquals(form->pName, SIZE_MAX, name, 20)) return 0;
    }
  }
  // A form accepted only by the large range or by a device paper's size gets 0, and
  // BuildOutPaperSizeOptionList then leaves it out. fits is not written when the form is refused,
  // so callers should set it beforehand.
  if (fits) *fits = (normal || longRange) ? 1 : 0;
  return 1;
}

int BuildPaperSizeOptionList(LPCWSTR printerName, const CustomPaperData* data, int allForms, PaperOptionRow** out,
                             LPCPROPSHEETPAGEW sheet) {
  if (!out) return 0;
  *out = nullptr;
  DeviceDescription* desc = LibraryDeviceDescription();
  std::vector<PaperOptionRow> rows;
  try {
    if (desc && desc->PaperSizeList)
      for (const PaperSizeItem* p = desc->PaperSizeList; p->szKeyword[0] != '\0'; ++p) {
        PaperOptionRow row;
        std::memset(&row, 0, sizeof(row));
        row.nSize = kPaperOptionRowSize;
        CopyKeyword(row.szKeyword, p->szKeyword);
        row.nValue = p->nValue;
        row.nReserved = p->nDisabledMark;
        row.nIconId = p->nIconId;
        CopyWide(row.szDisplayName, 48, p->szName1, 48);
        row.nId = p->nValue;
        row.nWidth = p->nWidth;
        row.nLength = p->nLength;
        row.nMarginLeft = p->nMarginLeft;
        row.nMarginTop = p->nMarginTop;
        row.nMarginRight = p->nMarginRight;
        row.nMarginBottom = p->nMarginBottom;
        rows.push_back(row);
      }
    const int customCount = CustomPaperCount(data);
    for (int i = 0; i < customCount; ++i) {
      PaperOptionRow row;
      CustomPaperRow(data->Entries[i], "CustomPaper", &row);
      rows.push_back(row);
    }
    HANDLE printer = nullptr;
    // Without a printer name, or if the printer cannot be opened, the list still holds the device
    // and custom papers.
    if (printerName && desc && OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) {
      if (desc->CustomPaperType == 3)
        if (const DevOption* devOption = sheet ? GetSheetDevOption(sheet) : nullptr) ReadPrintableWidth(devOption);
      // Read after the ReadPrintableWidth call, so that any change the call makes to
      // PrintableWidth counts. Scaled to 0.001 mm to compare with form widths: 9000 becomes
      // 900000.
      const int64_t printableUm = int64_t{desc->PrintableWidth} * 100;
      FormList forms(printer);
      for (int n = 0; n < forms.count(); ++n) {
        const FORM_INFO_1W& form = forms[n];
        int32_t fits = 0;
        // Unless all forms are wanted, only those with FORM_USER flags are kept; built-in and
        // printer forms are skipped. Skipped forms still use up their number n.
        if (!allForms && form.Flags != FORM_USER) continue;
        if (!IsCustomFormAcceptable(data, &form, &fits)) continue;
        // A form wider than the machine can print is offered only when its imageable area is the
        // printable strip from the left edge.
        if (desc->CustomPaperType == 3 && form.Size.cx > printableUm &&
            !(form.ImageableArea.left == 0 && form.ImageableArea.right < form.Size.cx))
          continue;
        PaperOptionRow row;
        std::memset(&row, 0, sizeof(row));
        row.nSize = kPaperOptionRowSize;
        CopyKeyword(row.szKeyword, "ServerPaper");
        row.nValue = kServerFormIdBase + n + 1;
        row.nIconId = kCustomPaperIconId;
        // The name is copied into the row, because the buffer it lives in goes away with forms.
        CopyWide(row.szDisplayName, 48, form.pName, SIZE_MAX);
        row.nId = row.nValue;
        row.nWidth = ToDeviceUnitsRoundedUp(form.Size.cx);
        row.nLength = ToDeviceUnitsRoundedUp(form.Size.cy);
        int32_t margins[4];
        DefaultMargins(desc, margins);
        row.nMarginLeft = margins[0];
        row.nMarginTop = margins[1];
        row.nMarginRight = margins[2];
        row.nMarginBottom = margins[3];
        row.bFitsCustomRange = fits;
        rows.push_back(row);
      }
      ClosePrinter(printer);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return HandOut(rows, out);
}

int BuildOutPaperSizeOptionList(const CustomPaperData* data, const PaperOptionRow* paperList, PaperOptionRow** out) {
  if (!out) return 0;
  *out = nullptr;
  const DeviceDescription* desc = LibraryDeviceDescription();
  std::vector<PaperOptionRow> rows;
  try {
    // These rows get no sizes or margins; the fields stay 0, so a size has to be looked up by the
    // id.
    if (desc && desc->OutPaperSizeList)
      for (const OutPaperSizeItem* p = desc->OutPaperSizeList; p->szKeyword[0] != '\0'; ++p) {
        PaperOptionRow row;
        std::memset(&row, 0, sizeof(row));
        row.nSize = kPaperOptionRowSize;
        CopyKeyword(row.szKeyword, p->szKeyword);
        row.nValue = p->nValue;
        row.nIconId = p->nIconId;
        CopyWide(row.szDisplayName, 48, p->szName1, 48);
        row.nId = p->nValue;
        rows.push_back(row);
      }
    const int customCount = CustomPaperCount(data);
    for (int i = 0; i < customCount; ++i) {
      PaperOptionRow row;
      // Same papers and ids as in the input list, told apart by the keyword.
      CustomPaperRow(data->Entries[i], "OutCustomPaper", &row);
      rows.push_back(row);
    }
    // paperList must end with an empty keyword, as the lists from BuildPaperSizeOptionList do;
    // null just means no forms. Form rows are copied whole and keep the keyword "ServerPaper".
    if (paperList)
      for (const PaperOptionRow* p = paperList; p->szKeyword[0] != '\0'; ++p)
        if (IsServerFormPaperId(p->nId) && p->bFitsCustomRange == 1) rows.push_back(*p);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return HandOut(rows, out);
}

// ---- Media lists ----

int ReadMediaListText(VdfFile* file, const char* section, const char* key, WCHAR out[48]) {
  if (!out) return 0;
  // Set first, so that out is an empty string on every failure after this.
  out[0] = 0;
  if (!file || !section || !key) return 0;
  int found = 0;
  // The callback returns true to pass over items whose key cannot be read or differs, and false at
  // the first match. A match with an empty or unreadable text also ends the search, and the result
  // is then 0.
  ForEachVdfStringItem(file, section, [&](DWORD, const VdfStringItem& item) {
    char itemKey[kVdfMaxString];
    if (!ReadVdfString(file, item.dwKey, itemKey, sizeof(itemKey))) return true;
    if (!VdfNameEquals(itemKey, key)) return true;
    // Read into a local array so that a failed read cannot leave part of a text in out.
    WCHAR text[48] = {};
    if (ReadVdfWideStringTruncated(file, item.dwValue, text, 48) && text[0] != 0) {
      std::memcpy(out, text, sizeof(text));
      found = 1;
    }
    return false;
  });
  return found;
}

MediaTypeLists* BuildMediaTypeLists(VdfFile* file) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!file || !desc) return nullptr;
  // The braces make all six pointers null, so FreeMediaTypeLists can be called at any point from
  // here on.
  auto* lists = new (std::nothrow) MediaTypeLists{};
  if (!lists) return nullptr;
  std::vector<OptionItem> sizes, orientations, types, weights, colors, holes;
  // Once ok turns false the remaining steps are skipped by the && chain, and everything is
  // released in one place at the end.
  bool ok = true;
  if (desc->OutPaperSizeList)
    for (const OutPaperSizeItem* p = desc->OutPaperSizeList; ok && p->szKeyword[0] != '\0'; ++p) {
      // Rows with these three keywords are left out of the media sizes; the others keep their
      // order and values.
      if (VdfNameEquals(p->szKeyword, "UsePaperSize") || VdfNameEquals(p->szKeyword, "PaperSizeTwice") ||
          VdfNameEquals(p->szKeyword, "OutPaperAuto"))
        continue;
      ok = AddMediaRow(sizes, p->szKeyword, p->nValue, p->szName1, 48);
    }
  // The unknown row comes after the device's rows and has the value -1 in every list but the last,
  // where it is 255.
  ok = ok && AddUnknownRow(sizes, file, "MediaTypeList_Size", "MediaTypeList_Size_Unknown", -1);
  ok = ok && AddUnknownRow(orientations, file, "MediaTypeList_Orient", "MediaTypeList_Portrait", 1);
  ok = ok && AddUnknownRow(orientations, file, "MediaTypeList_Orient", "MediaTypeList_Landscape", 2);
  ok = ok && AddUnknownRow(orientations, file, "MediaTypeList_Orient", "MediaTypeList_Orient_Unknown", -1);
  ok = ok && AddDeviceRows(types, desc->MediaTypeList);
  ok = ok && AddUnknownRow(types, file, "MediaTypeList_Type", "MediaTypeList_Type_Unknown", -1);
  ok = ok && AddDeviceRows(weights, desc->MediaWeightList);
  ok = ok && AddUnknownRow(weights, file, "MediaTypeList_Weight", "MediaTypeList_Weight_Unknown", -1);
  ok = ok && AddDeviceRows(colors, desc->MediaColorList);
  ok = ok && AddUnknownRow(colors, file, "MediaTypeList_Color", "MediaTypeList_Color_Unknown", -1);
  ok = ok && AddDeviceRows(holes, desc->MediaPrePunchedList);
  ok = ok && AddUnknownRow(holes, file, "MediaTypeList_Hole", "MediaTypeList_Hole_Unknown", 255);
  if (ok) {
    lists->sizes = FinishList(sizes);
    lists->orientations = FinishList(orientations);
    lists->types = FinishList(types);
    lists->weights = FinishList(weights);
    lists->colors = FinishList(colors);
    lists->prePunched = FinishList(holes);
    // All six lists must exist; if one allocation failed, the others are given back too.
    ok = lists->sizes && lists->orientations && lists->types && lists->weights && lists->colors && lists->prePunched;
  }
  if (!ok) {
    FreeMediaTypeLists(lists);
    return nullptr;
  }
  return lists;
}

void FreeMediaTypeLists(MediaTypeLists* lists) {
  if (!lists) return;
  // Accepts a half-built set: delete[] on a null pointer does nothing. The lists must come from
  // new[], as FinishList makes them.
  delete[] lists->sizes;
  delete[] lists->orientations;
  delete[] lists->types;
  delete[] lists->weights;
  delete[] lists->colors;
  delete[] lists->prePunched;
  delete lists;
}
