// Paper, custom-paper and media lookups.
//
// Which paper an id names and how large it is, what the output paper of a job is, which papers a printer
// offers (the device's papers, the printer's named custom papers and, when allowed, the print server's
// forms), how large the page area is when two pages share a sheet, and the media lists offered to the
// device-dependent library's media dialog. Answers come from the device description's paper rows, the
// OEMDEV and the printer data "CustomPaperData".
//
// Paper ids: a device paper has the id of its PaperSizeItem row; 256 is the custom size (the OEMDEV's user
// size); 512-522 are the printer's named custom papers; 0x1000 + n is the n-th form (from 1) of the print
// server in EnumForms order, counting every form whether it is listed or not. Output ids 356 and 357 mean
// the input paper itself, 358 the paper of double the input size. Sizes are in 0.1 mm except in
// CustomPaperData and spooler forms, which use 0.001 mm.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_description.h"
#include "oemdev.h"
#include "option_rows.h"
#include "printer_records.h"
#include "vdf_file.h"

inline constexpr int32_t kCustomSizePaperId = 256;
inline constexpr int32_t kFirstCustomPaperId = 512;
inline constexpr int32_t kLastCustomPaperId = 522;
inline constexpr int32_t kServerFormIdBase = 0x1000;
inline constexpr int32_t kOutPaperSameA = 356;
inline constexpr int32_t kOutPaperSameB = 357;
inline constexpr int32_t kOutPaperDouble = 358;

// 256, 512-522 or a spooler form id: a paper whose size lives in the OEMDEV rather than in a paper row.
bool IsUserSizedPaperId(int32_t id);
bool IsServerFormPaperId(int32_t id);

// (v x 100 + 127) / 254 and (v x 1000 + 127) / 254, integer division.
int32_t ConvertTenthMmToHundredthInch(int32_t v);
int32_t ConvertTenthMmToThousandthInch(int32_t v);

// ---- Named custom papers (records come from printer data and settings documents: always bounded) ----

// The record's count brought into 0..10; 0 for a null record.
int CustomPaperCount(const CustomPaperData* data);
// The entry's name (at most 19 units, also when the stored name has no terminator) into out (cch units).
void CopyCustomPaperName(const CustomPaperEntry& entry, WCHAR* out, size_t cch);

// ---- Paper rows by id ----

// The row of the id, or null (the row list ends at the first row with an empty keyword).
const PaperSizeItem* FindPaperSizeItem(const DeviceDescription* desc, int32_t id);
// 256, 512-522 and forms unchanged; otherwise the id of the first row whose double-size link names the
// given paper's keyword; 0 when the paper is unknown or nothing links to it.
int32_t FindDoubledPaperId(const DeviceDescription* desc, int32_t id);
// 356/357 give the paper id; 358 the doubled paper (or the paper itself when none); others as they are.
int32_t ResolveOutputPaperId(const DeviceDescription* desc, int32_t paperId, int32_t outPaperId);
// Width and length of the printed sheet into out; 0 when the output is a device paper without a row.
int GetOutputPaperDimensions(const DeviceDescription* desc, const OEMDEV* dev, int32_t out[2]);

// Size and margins of a paper on the input side or, with output set, the output side (library's own
// description). Sized papers take the description's default margins. 0 for an unknown device paper (size
// and margins then 0) or a null record.
int GetPaperSizeAndMargins(const DEVMODEW* dm, const OEMDEV* dev, const void* reserved, int32_t id, int output,
                           int32_t size[2], int32_t margins[4]);
// The zoom percent that fits the input paper's printable area onto the output's; 100 when the output is the
// double size, when a size is unknown or when either printable extent is not positive.
int CalcZoomToFit(const DEVMODEW* dm, const OEMDEV* dev, const void* reserved, int ignored);

#pragma pack(push, 1)
// The page area of one half of a sheet (0.1 mm), followed by the paper row's layout data.
struct PageArea {
  int32_t nWidth;
  int32_t nLength;
  int32_t nMarginLeft;
  int32_t nMarginTop;
  int32_t nMarginRight;
  int32_t nMarginBottom;
  PaperAreaEntry AreaTable[6];
  int32_t nLayoutValues[5];  // the row's four area values and the int32 that follows them
};
#pragma pack(pop)
static_assert(sizeof(PageArea) == 164);

// Two pages on one sheet: 1 when an area was produced (out may be null to ask only).
int GetHalfSheetPageArea(const DeviceDescription* desc, int32_t id, int output, const OEMDEV* dev, PageArea* out);
// The half-sheet area when booklet (without the device's own booklet), combination or bMusenToji applies.
int GetFinishingPageArea(const DeviceDescription* desc, const OEMDEV* dev, PageArea* out);

// ---- The paper list of a printer: device rows, then custom papers, then accepted server forms ----
// Over the library's own description. Without a printer handle the list holds the device rows only: the
// OEMDEV's handle slot is never taken for a handle. Server forms are listed only when the DevDMode's
// UseServerForm is set.

int CountPaperList(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer);
// The id at the index; nPaperSize for an index outside the list.
int32_t GetPaperListId(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer, int index);
// The display name at the index into out (cch units, cut and terminated); 0 for an index outside the list.
int GetPaperListName(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer, int index, WCHAR* out, int cch);
// The size at the index in 0.1 mm (custom papers and forms truncated); 0 for an index outside the list.
int GetPaperListSize(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer, int index, int32_t out[2]);
// The index of the id, -1 when absent.
int FindPaperListIndex(const OEMDEV* dev, const DevDMode* devDMode, HANDLE printer, int32_t id);

// ---- Custom papers and forms ----

// Whether a spooler form may be offered: inside the custom-size ranges (or the exact size of a device
// paper), upright when the device allows only upright custom sizes, and named unlike every device paper
// and custom paper. *fits (when given) is 1 for a form in the normal or long range.
int IsCustomFormAcceptable(const CustomPaperData* data, const FORM_INFO_1W* form, int32_t* fits);

#pragma pack(push, 1)
// One paper of a sheet's paper lists.
struct PaperOptionRow {
  int32_t nSize;  // 188
  char szKeyword[32];
  int32_t nValue;
  int32_t nReserved;
  int16_t nIconId;
  WCHAR szDisplayName[48];
  uint8_t pad[2];
  int32_t nId;
  int32_t nWidth;  // 0.1 mm
  int32_t nLength;
  int32_t nWidthUm;  // 0.001 mm, custom papers only
  int32_t nLengthUm;
  int32_t nMarginLeft;  // 0.1 mm
  int32_t nMarginTop;
  int32_t nMarginRight;
  int32_t nMarginBottom;
  int32_t nUnit;             // custom papers
  int32_t bFitsCustomRange;  // forms
};
#pragma pack(pop)
static_assert(sizeof(PaperOptionRow) == 188);
static_assert(offsetof(PaperOptionRow, szDisplayName) == 46);
static_assert(offsetof(PaperOptionRow, nId) == 144);
static_assert(offsetof(PaperOptionRow, bFitsCustomRange) == 184);

inline constexpr int32_t kPaperOptionRowSize = 188;
inline constexpr int16_t kCustomPaperIconId = 32515;

// The sheet's PaperSize list: device papers, custom papers, then (with a printer name) the server's forms
// that IsCustomFormAcceptable accepts and that are user forms unless allForms is set. Returns the row count;
// the list (LocalFree) ends with a zeroed row. 0 rows and a null list when memory runs out.
int BuildPaperSizeOptionList(LPCWSTR printerName, const CustomPaperData* data, int allForms, PaperOptionRow** out,
                             LPCPROPSHEETPAGEW sheet);
// The OutPaperSize list: the device's output sizes, the custom papers, then the PaperSize list's forms that fit
// the custom ranges. Same conventions as above.
int BuildOutPaperSizeOptionList(const CustomPaperData* data, const PaperOptionRow* paperList, PaperOptionRow** out);

// ---- Media lists of the device-dependent library's media dialog ----

struct MediaTypeLists {
  OptionItem* sizes;
  OptionItem* orientations;
  OptionItem* types;
  OptionItem* weights;
  OptionItem* colors;
  OptionItem* prePunched;
};

// The six lists (each ended by a row with an empty keyword), or null when anything fails.
MediaTypeLists* BuildMediaTypeLists(VdfFile* file);
void FreeMediaTypeLists(MediaTypeLists* lists);
// The text of the string item with that key in the section, at most 47 units, into out; 1 when not empty.
int ReadMediaListText(VdfFile* file, const char* section, const char* key, WCHAR out[48]);
