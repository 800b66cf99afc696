// Description files (TRAXQELD.VDF, TRAXQEL_.VDF): the container and its reader.
//
// A description file is a chain of named sections starting at offset 8, each holding string items,
// fixed-size option records, range records or name/value entries. Everything is reached through
// little-endian uint32 offsets from the start of the file. An open file is held whole in memory when
// possible (a read-only view of the file, which every library of the process shares while the file is
// unchanged; a copy where the file cannot be mapped); otherwise every read goes to the file ("read in place").
//
// Every read is bounded: offsets, counts and record sizes taken from the file are checked against
// the file size before they drive a read or an allocation, strings are copied only into
// destinations whose size the caller states, and a section chain that does not move forward ends
// the search. A malformed file reads as missing sections.
#pragma once

#include <platform/win32.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "vdf_os_file.h"

// Strings in a description file are at most 319 units long (320 with the terminator).
constexpr DWORD kVdfMaxString = 320;
constexpr DWORD kVdfMaxPath = 260;

#pragma pack(push, 1)

// File header at offset 0.
struct VdfFileHeader {
  uint32_t dwReserved;   // not read
  uint32_t dwEndOffset;  // every section header lies below it
};
static_assert(sizeof(VdfFileHeader) == 8);

// Section header; the first one is at offset 8, the others are chained through dwNext.
struct VdfSectionHeader {
  char szName[32];
  uint32_t dwFirstItem;  // first VdfStringItem of a string section
  uint8_t reserved[12];
  uint32_t dwNext;  // next section header; at or above the end offset ends the chain
};
static_assert(sizeof(VdfSectionHeader) == 52);
static_assert(offsetof(VdfSectionHeader, dwFirstItem) == 32);
static_assert(offsetof(VdfSectionHeader, dwNext) == 48);

// Body right after the header (section offset + 52).
struct VdfSectionBody {
  uint32_t dwCount;    // record count
  uint32_t dwDefault;  // offset of the default record
  uint32_t dwIndex;    // offset of dwCount uint32 record offsets, in display order
};
static_assert(sizeof(VdfSectionBody) == 12);

// Offset of a range record (or a pair) from its section header: right after the header and body.
constexpr DWORD kVdfRangeRecordDelta = 64;

// One item of a string section.
struct VdfStringItem {
  uint32_t dwKey;        // 8-bit key
  uint32_t dwAnsiValue;  // 8-bit value (not read by the driver; the writer fills it)
  uint32_t dwValue;      // UTF-16 value
  uint32_t dwNext;       // next item
};
static_assert(sizeof(VdfStringItem) == 16);

// The 16-byte head every option record begins with.
struct VdfOptionHead {
  uint32_t dwKeyword;      // 8-bit keyword
  uint32_t dwReserved;     // not read
  uint32_t dwDisplayName;  // UTF-16 display name
  int32_t nValue;          // the option's numeric id
};
static_assert(sizeof(VdfOptionHead) == 16);

// 148-byte option record: head, 4 unused bytes, a text kept with the option.
struct VdfRecord148 {
  VdfOptionHead head;
  uint8_t reserved[4];
  char szText[128];
};
static_assert(sizeof(VdfRecord148) == 148);
static_assert(offsetof(VdfRecord148, szText) == 20);

// 156-byte option record: head, 8 unused bytes, a flag or value, a text.
struct VdfRecord156 {
  VdfOptionHead head;
  uint8_t reserved[8];
  int32_t nFlag;  // validity flag (InTray), value (Collate)
  char szText[128];
};
static_assert(sizeof(VdfRecord156) == 156);
static_assert(offsetof(VdfRecord156, nFlag) == 24);
static_assert(offsetof(VdfRecord156, szText) == 28);

// 36-byte record of section Resolution.
struct VdfRecord36 {
  VdfOptionHead head;
  uint8_t reserved[4];
  int32_t nXDpi;
  int32_t nYDpi;
  int32_t nResolutionCode;
  int32_t nBitsPerPixel;
};
static_assert(sizeof(VdfRecord36) == 36);
static_assert(offsetof(VdfRecord36, nXDpi) == 20);
static_assert(offsetof(VdfRecord36, nBitsPerPixel) == 32);

// 28-byte record (TabPaperPaperSize, DeviceOption and other small sections): head and three int32.
struct VdfRecord28 {
  VdfOptionHead head;
  int32_t nData[3];
};
static_assert(sizeof(VdfRecord28) == 28);
static_assert(offsetof(VdfRecord28, nData) == 16);

// 80-byte record (Watermark and others); its tail is read by the default builders field by field.
struct VdfRecord80 {
  VdfOptionHead head;
  uint8_t data[64];
};
static_assert(sizeof(VdfRecord80) == 80);

// 320-byte record of section OutPaperSize.
struct VdfRecord320 {
  uint32_t dwKeyword;
  uint32_t dwReserved;
  uint32_t dwDisplayName;
  uint8_t reserved1[4];
  int32_t nId;  // the output paper id
  uint8_t reserved2[288];
  uint32_t dwDisplayName2;
  int32_t nUnused[2];
};
static_assert(sizeof(VdfRecord320) == 320);
static_assert(offsetof(VdfRecord320, nId) == 16);
static_assert(offsetof(VdfRecord320, dwDisplayName2) == 308);

// One entry of the printable-area table of a paper record.
struct VdfAreaEntry {
  uint8_t a[8];
  uint8_t b[8];
  int32_t n;
};
static_assert(sizeof(VdfAreaEntry) == 20);

// 884-byte record of section PaperSize; sizes in 0.1 mm.
struct VdfPaperRecord {
  uint32_t dwKeyword;
  uint32_t dwReserved;
  uint32_t dwDisplayName;
  uint8_t reserved1[4];
  int32_t nId;
  uint8_t reserved2[4];
  int32_t nWidth;      // "UserPaper": minimum width
  int32_t nLength;     // "UserPaper": minimum length
  int32_t nMaxWidth;   // "UserPaper" only
  int32_t nMaxLength;  // "UserPaper" only
  int32_t nTableACount;
  uint8_t tableA[72];
  uint8_t reserved3[8];
  int32_t nFlagB;
  int32_t nValuesB[2];
  int32_t nMargin[4];  // left, top, right, bottom
  VdfAreaEntry areaTable[6];
  int32_t nAreaValues[4];
  int32_t bMarginValid;
  int32_t bAreaTableValid;
  int32_t bAreaValuesValid;
  uint8_t reserved4[8];
  uint32_t dwDisplayName2;
  char szText[128];
  int32_t nAutoBinding;
  int32_t bPrintPositionPaper;
  char szDoubleOf[32];
  int32_t nHalfValue;
  int32_t nHalfWidth;
  int32_t nHalfLength;
  char szHalfText[128];
  int32_t nTableECount;
  uint8_t tableE[72];
  int32_t nCountry[47];
};
static_assert(sizeof(VdfPaperRecord) == 884);
static_assert(offsetof(VdfPaperRecord, nId) == 16);
static_assert(offsetof(VdfPaperRecord, nWidth) == 24);
static_assert(offsetof(VdfPaperRecord, nMaxLength) == 36);
static_assert(offsetof(VdfPaperRecord, nTableACount) == 40);
static_assert(offsetof(VdfPaperRecord, nFlagB) == 124);
static_assert(offsetof(VdfPaperRecord, nMargin) == 136);
static_assert(offsetof(VdfPaperRecord, areaTable) == 152);
static_assert(offsetof(VdfPaperRecord, nAreaValues) == 272);
static_assert(offsetof(VdfPaperRecord, bMarginValid) == 288);
static_assert(offsetof(VdfPaperRecord, bAreaValuesValid) == 296);
static_assert(offsetof(VdfPaperRecord, dwDisplayName2) == 308);
static_assert(offsetof(VdfPaperRecord, szText) == 312);
static_assert(offsetof(VdfPaperRecord, nAutoBinding) == 440);
static_assert(offsetof(VdfPaperRecord, szDoubleOf) == 448);
static_assert(offsetof(VdfPaperRecord, nHalfValue) == 480);
static_assert(offsetof(VdfPaperRecord, szHalfText) == 492);
static_assert(offsetof(VdfPaperRecord, nTableECount) == 620);
static_assert(offsetof(VdfPaperRecord, nCountry) == 696);

// 48-byte range record at section offset + 64.
struct VdfRangeRecord {
  uint8_t reserved[36];
  int32_t nMin;
  int32_t nMax;
  int32_t nDefault;
};
static_assert(sizeof(VdfRangeRecord) == 48);
static_assert(offsetof(VdfRangeRecord, nMin) == 36);

// Entry list of a name/value section, pointed to by the first index entry.
struct VdfEntryList {
  uint32_t dwCount;
  uint32_t dwReserved;
  uint32_t dwEntries;
};
static_assert(sizeof(VdfEntryList) == 12);

// 64-byte name/value entry (FeatureSetting, DevInfo, PaperSizeFigure, UI_Encryption...).
struct FeatureSettingEntry {
  char szName[32];
  char szValue[32];
};
static_assert(sizeof(FeatureSettingEntry) == 64);

// 288-byte name/value entry (ConsumSetting, DLManagerSetting, RegistryKeySetting).
struct SettingEntry288 {
  char szName[32];
  char szValue[256];
};
static_assert(sizeof(SettingEntry288) == 288);

// 40-byte record of section MachineInfo, and its 160-byte values.
struct VdfMachineRecord {
  char szName[32];
  uint32_t dwValueCount;
  uint32_t dwValues;
};
static_assert(sizeof(VdfMachineRecord) == 40);

struct VdfMachineValue {
  char szName[32];
  char szValue[128];
};
static_assert(sizeof(VdfMachineValue) == 160);

#pragma pack(pop)

// An open description file. One definition serves every library of the package.
struct VdfFile {
  HANDLE hFile;               // open for reading with read sharing until closed; none for a shared view
  WCHAR szPath[kVdfMaxPath];  // the path given at opening (at most 260 units kept)
  const BYTE* pBuffer;        // whole content (read-only), or null when read in place
  DWORD nBufferSize;          // file size at opening (0 when unknown)
  BOOL bSizeKnown;            // nBufferSize is the real file size (bounds checks use it)
  void* pSectionIndex;        // the section chain by name, made when the file is loaded whole
  BOOL bMapped;               // pBuffer is a view of the file shared by the process, not a copy of its own
  BOOL bIdentified;           // identity names the file as it was opened and loaded (VdfFileIdentity)
  VdfOsIdentity identity;
  void* pSharedView;   // pBuffer is the view the process keeps for the path (hFile is then not open)
  void* pListCharges;  // what the lists read so far claim of the file (VdfListFitsInFile)
};

// The largest description file opened (32 MB, hundreds of times the size of a real one). A larger file
// fails to open with ERROR_FILE_TOO_LARGE, as if it were missing.
constexpr uint64_t kVdfMaxFileSize = 32ull * 1024 * 1024;

// Opening and closing.
VdfFile* OpenVdfFile(LPCWSTR path);
// Opens the file but never loads it into memory: every read goes to the file.
VdfFile* OpenVdfFileInPlace(LPCWSTR path);
void CloseVdfFile(VdfFile* file);

// Raw read: bytes copied (0..count); 0 at or beyond the end or when the position cannot be set;
// -1 when a file read fails.
int32_t ReadVdfAt(VdfFile* file, void* dst, DWORD count, DWORD offset);

// True when [offset, offset + size) lies inside the file (always true when the size is unknown).
bool VdfRangeInFile(const VdfFile* file, DWORD offset, uint64_t size);
// True when count records of recordSize bytes from offset lie inside the file; when the file's size
// is unknown, when count is at most kVdfUnknownSizeCountLimit. Check this before a count from the
// file drives a loop or an allocation.
constexpr uint64_t kVdfUnknownSizeCountLimit = 4096;
bool VdfCountInFile(const VdfFile* file, DWORD offset, uint64_t count, uint64_t recordSize);

// The identity of the open file (see vdf_os_file.h) into out, which must have room for a VdfOsIdentity; false
// when the file cannot be named (its size is unknown or changed since it was read, or it cannot be asked).
struct VdfOsIdentity;
bool VdfFileIdentity(VdfFile* file, VdfOsIdentity* out);

// Offset of the first section with that name (ASCII, case-insensitive, whole word), 0 when absent.
DWORD FindVdfSection(VdfFile* file, const char* name);

BOOL ReadVdfSectionHeader(VdfFile* file, DWORD offset, VdfSectionHeader* out);
BOOL ReadVdfSectionBody(VdfFile* file, DWORD offset, VdfSectionBody* out);
// Fails only on a read error; at or past the end it succeeds and leaves dst untouched.
BOOL ReadVdfRecord(VdfFile* file, DWORD offset, DWORD size, void* dst);
BOOL ReadVdfUint32(VdfFile* file, DWORD offset, DWORD* dst);
// Fixed-size records: succeed when at least one byte was read.
BOOL ReadVdfRecord320(VdfFile* file, DWORD offset, void* dst);
BOOL ReadVdfRecord156(VdfFile* file, DWORD offset, void* dst);
BOOL ReadVdfRecord148(VdfFile* file, DWORD offset, void* dst);
BOOL ReadVdfRecord36(VdfFile* file, DWORD offset, void* dst);

// 8-bit string with its NUL into dst of cbDst bytes. Fails (dst untouched) on a read error, when no
// NUL comes within 320 bytes, or when the string and its NUL do not fit cbDst. An empty string
// succeeds and writes a single NUL.
BOOL ReadVdfString(VdfFile* file, DWORD offset, char* dst, size_t cbDst);
// As ReadVdfString, but a string longer than the field is cut to cbDst - 1 characters and
// terminated (for callers that keep a prefix).
BOOL ReadVdfStringTruncated(VdfFile* file, DWORD offset, char* dst, size_t cbDst);
// UTF-16 string with its terminator into dst of cchDst units. An empty string fails and leaves
// dst untouched; no terminator within 320 units or a string longer than the field fails likewise.
BOOL ReadVdfWideString(VdfFile* file, DWORD offset, WCHAR* dst, size_t cchDst);
// As ReadVdfWideString, but cut to cchDst - 1 units and terminated when longer than the field.
BOOL ReadVdfWideStringTruncated(VdfFile* file, DWORD offset, WCHAR* dst, size_t cchDst);

// Range record at offset: out = {maximum, minimum, default}.
BOOL ReadVdfRange(VdfFile* file, DWORD offset, int32_t out[3]);
// Keyword of the section's default record into dst (zeroed first); at most cbDst - 2 characters.
BOOL ReadVdfDefaultKeyword(VdfFile* file, const char* section, char* dst, size_t cbDst);

// ---- Helpers shared by the section readers ----

// ASCII case-insensitive whole-word equality (over the longer of the two strings). Most calls compare
// names that differ at once: the first characters are compared here, before the call.
bool VdfNameEqualsWhole(const char* a, const char* b);
inline bool VdfNameEquals(const char* a, const char* b) {
  if (a && b) {
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x != y && (x | 0x20) != (y | 0x20)) return false;
  }
  return VdfNameEqualsWhole(a, b);
}
// A hash of the name's first maxLen characters (up to its NUL) with ASCII letters folded: names that
// VdfNameEquals finds equal (and no longer than maxLen) have equal hashes, so a search compares names only
// where the hashes agree.
uint32_t VdfNameHash(const char* name, size_t maxLen);
bool VdfNameEqualsW(const WCHAR* a, const WCHAR* b);

// A located section: its header offset, header and body.
struct VdfSection {
  DWORD offset = 0;
  VdfSectionHeader header{};
  VdfSectionBody body{};
};
// Finds the section and reads its header and body; false when absent or unreadable.
bool OpenVdfSection(VdfFile* file, const char* name, VdfSection* out);
// The smallest record a section's index names: an option record's head (a string item is as large).
constexpr uint64_t kVdfMinListRecordSize = 16;
// Whether a section's list of count records of recordSize bytes (their size in the file) can be what the file
// holds. A section has no extent of its own, so the file's size bounds it: the list's records must fit in the
// file, and so must the records of every list read from this open file so far, together (each section counted
// once, at the largest record size asked for it). A list that fails is refused: its count was crafted, and
// rows allocated for it (a million index entries naming one record) would cost a thousand times the file.
bool VdfListFitsInFile(VdfFile* file, const VdfSection& section, uint64_t count, uint64_t recordSize);
// The record offsets of the section's index, in display order. The count is checked against the
// file size first; a count whose index would run past the end of the file, or whose records of recordSize
// bytes could not be in the file (VdfListFitsInFile), gives false (no rows).
bool ReadVdfSectionIndex(VdfFile* file, const VdfSection& section, std::vector<DWORD>* offsets,
                         uint64_t recordSize = kVdfMinListRecordSize);

// Walks the entries of a name/value section (64-byte entries, or 288-byte with wide = true) in file
// order; name and value are always terminated. False when the section is absent.
bool ForEachVdfSettingEntry(VdfFile* file, const char* section,
                            const std::function<void(const char* name, const char* value)>& fn, bool wide288 = false);

// Walks the string items of a string section: at most record-count items along the item chain,
// ending early on a chain that does not move forward or leaves the file. fn gets the item's offset
// and record; return false from fn to stop. False when the section is absent.
bool ForEachVdfStringItem(VdfFile* file, const char* section,
                          const std::function<bool(DWORD offset, const VdfStringItem& item)>& fn);
// The same walk with fn called in place (the readers that walk hundreds of items).
template <typename Fn>
bool ForEachVdfStringItemWith(VdfFile* file, const char* section, Fn&& fn) {
  VdfSection s;
  if (!OpenVdfSection(file, section, &s)) return false;
  uint64_t count = s.body.dwCount;
  if (file->bSizeKnown)
    count = std::min<uint64_t>(count, file->nBufferSize / sizeof(VdfStringItem));
  else
    count = std::min<uint64_t>(count, kVdfUnknownSizeCountLimit);
  DWORD offset = s.header.dwFirstItem;
  for (uint64_t i = 0; i < count; ++i) {
    VdfStringItem item;
    if (file->pBuffer) {
      // A file held whole: an item lies in it or ends the walk (as the bounded read below finds).
      if (uint64_t(offset) + sizeof(item) > file->nBufferSize) break;
      std::memcpy(&item, file->pBuffer + offset, sizeof(item));
    } else {
      if (!VdfRangeInFile(file, offset, sizeof(VdfStringItem))) break;
      item = VdfStringItem{};
      if (ReadVdfAt(file, &item, sizeof(item), offset) != static_cast<int32_t>(sizeof(item))) break;
    }
    if (!fn(offset, static_cast<const VdfStringItem&>(item))) break;
    offset = item.dwNext;
  }
  return true;
}
