// The compiled-in OEMDEV template, expanded from the template column of the layout table.
#include "oemdev_template.h"

#include <cstring>

#include "oemdev_layout.h"

namespace {

// Writes a number little-endian into the field's bytes.
void PutNumber(uint8_t* rec, uint32_t offset, uint32_t size, long long value) {
  for (uint32_t i = 0; i < size; ++i)
    rec[offset + i] = static_cast<uint8_t>(static_cast<unsigned long long>(value) >> (8 * i));
}

void PutTemplate(uint8_t* rec, uint32_t offset, uint32_t size, OemdevFieldKind kind, int value) {
  if (value == 0) return;
  if (kind == OemdevFieldKind::kChar || kind == OemdevFieldKind::kWChar) return;  // no numeric texts
  PutNumber(rec, offset, size, value);
}

// ASCII template texts; wide fields take one UTF-16LE unit per character.
void PutTemplate(uint8_t* rec, uint32_t offset, uint32_t size, OemdevFieldKind kind, const char* text) {
  const size_t n = std::strlen(text);
  if (kind == OemdevFieldKind::kWChar) {
    for (size_t i = 0; i < n && 2 * (i + 1) < size; ++i) {
      rec[offset + 2 * i] = static_cast<uint8_t>(text[i]);
      rec[offset + 2 * i + 1] = 0;
    }
  } else {
    // The signature fills its four bytes without a terminator; every other text keeps one.
    const size_t room = (size == 4) ? 4 : size - 1;
    std::memcpy(rec + offset, text, n < room ? n : room);
  }
}

void BuildTemplate(OEMDEV& t) {
  std::memset(&t, 0, sizeof t);
  auto* rec = reinterpret_cast<uint8_t*>(&t);
  using K = OemdevFieldKind;
#define OEMDEV_FIELD(off, sz, kind, m, key, tmpl) PutTemplate(rec, off, sz, K::kind, tmpl);
#define OEMDEV_ROWS(off, stride, count, sz, kind, arr, m, key, tmpl) \
  for (int i = 0; i < (count); ++i) PutTemplate(rec, (off) + i * (stride), sz, K::kind, tmpl);
#define OEMDEV_RESERVED(off, sz, m, tmpl) PutTemplate(rec, off, sz, K::kU8, tmpl);
#include "oemdev_layout.inc"
#undef OEMDEV_FIELD
#undef OEMDEV_ROWS
#undef OEMDEV_RESERVED
  WriteDefaultFontSubstitution(&t);
  t.dwChecksum = 0;
}

// The names are held in the row (no address for the loader to relocate: the table stays read-only data).
struct FontRow {
  char trueType[32];  // code page 932 bytes for the Japanese faces
  uint8_t printerIndex;
  char printerFont[32];
};

// TrueType faces and the printer fonts that replace them.
constexpr FontRow kFontRows[] = {
    {"Arial", 5, "Arial"},
    {"Courier New", 11, "Courier"},
    {"Times New Roman", 23, "Times New Roman"},
    {"Symbol", 20, "Symbol"},
    {"Wingdings", 26, "Wingdings"},
    {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", 29, "HGGothic-Bold"},
    {"\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", 30, "HGPGothic-Bold"},
    {"\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", 31, "HGMincho-Light"},
    {"\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9", 32, "HGPMincho-Light"},
};

}  // namespace

const OEMDEV& GetOEMDEVTemplate() {
  // Made at the first call, which a print does not make: kept after the zeroed data written at attach.
  static const OEMDEV tmpl = [] {
    OEMDEV t;
    BuildTemplate(t);
    return t;
  }();
  return tmpl;
}

void WriteOEMDEVTemplate(OEMDEV* dev) {
  if (dev) BuildTemplate(*dev);
}

void WriteDefaultFontSubstitution(OEMDEV* dev) {
  std::memset(dev->SubTTFontName, 0, sizeof dev->SubTTFontName);
  std::memset(dev->bySubPrnFontIndex, 0, sizeof dev->bySubPrnFontIndex);
  std::memset(dev->SubPrnFontName, 0, sizeof dev->SubPrnFontName);
  std::memset(dev->SubTTFontNameNumber, 0, sizeof dev->SubTTFontNameNumber);
  int row = 0;
  for (const FontRow& f : kFontRows) {
    CopyAnsiField(dev->SubTTFontName[row], sizeof dev->SubTTFontName[row], f.trueType);
    dev->bySubPrnFontIndex[row] = f.printerIndex;
    CopyAnsiField(dev->SubPrnFontName[row], sizeof dev->SubPrnFontName[row], f.printerFont);
    int32_t sum = 0;
    for (char c : dev->SubTTFontName[row]) sum += static_cast<uint8_t>(c);
    dev->SubTTFontNameNumber[row] = sum;
    ++row;
  }
  dev->SubFontEntryNum = static_cast<uint16_t>(row);
}

void CopyAnsiField(char* dst, size_t size, const char* src) {
  if (!dst || size == 0) return;
  std::memset(dst, 0, size);
  if (!src) return;
  for (size_t i = 0; i + 1 < size && src[i] != '\0'; ++i) dst[i] = src[i];
}

void CopyWideField(WCHAR* dst, size_t count, const WCHAR* src) {
  if (!dst || count == 0) return;
  std::memset(dst, 0, count * sizeof(WCHAR));
  if (!src) return;
  for (size_t i = 0; i + 1 < count && src[i] != 0; ++i) dst[i] = src[i];
}
