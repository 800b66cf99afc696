// Stand-in for the font-list library "@*Sub*(INDFNTRNM).DLL": the printer-resident fonts the Font Setting
// dialog offers for substitution, as UTF-16 names with one flag byte each (the byte's meaning is the
// library's own; here bit 0 marks a serif face, bit 1 a fixed-pitch face, bit 7 a symbol set).
//
// Built variants for tests: FONTLIST_COUNT reports more fonts than the table holds (the others are named
// "Printer Font N"), FONTLIST_NO_TERM leaves TermXLFontData out, FONTLIST_FULL_NAMES fills every 64-byte name
// buffer without a terminator.
#include <platform/win32.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Font {
  const char16_t* name;
  uint8_t flag;
};

const Font kFonts[] = {
    {u"Courier", 0x03},      {u"Helvetica", 0x00}, {u"Helvetica-Narrow", 0x00}, {u"Times-Roman", 0x01},
    {u"Palatino", 0x01},     {u"Bookman", 0x01},   {u"AvantGarde", 0x00},       {u"NewCenturySchlbk", 0x01},
    {u"ZapfChancery", 0x01}, {u"Symbol", 0x80},    {u"ZapfDingbats", 0x80},     {u"Optima", 0x00},
};
constexpr int kTableFonts = static_cast<int>(sizeof(kFonts) / sizeof(kFonts[0]));

#ifdef FONTLIST_COUNT
constexpr int kReported = FONTLIST_COUNT;
#else
constexpr int kReported = kTableFonts;
#endif

int g_initialised = 0;

}  // namespace

DRIVER_EXPORT int WINAPI InitXLFontData(int reserved) {
  (void)reserved;
  g_initialised = 1;
  return 1;
}

DRIVER_EXPORT uint16_t WINAPI GetXLFontCount() { return g_initialised ? static_cast<uint16_t>(kReported) : 0; }

// Fills name (size bytes) and *flag for the font at index; 0 for an index past the count or a null buffer.
DRIVER_EXPORT int WINAPI GetXLFontData(uint16_t index, uint8_t* flag, char16_t* name, uint16_t size, int reserved) {
  (void)reserved;
  if (!g_initialised || !name || index >= kReported || size < 2) return 0;
  const size_t units = size / 2;
  std::u16string text;
  uint8_t f = 0;
  if (index < kTableFonts) {
    text = kFonts[index].name;
    f = kFonts[index].flag;
  } else {
    text = u"Printer Font ";
    for (char c : std::to_string(index + 1)) text += static_cast<char16_t>(c);
  }
#ifdef FONTLIST_FULL_NAMES
  while (text.size() < units) text += u'X';
  std::memcpy(name, text.data(), units * 2);
#else
  std::memset(name, 0, units * 2);
  std::memcpy(name, text.data(), (text.size() < units ? text.size() : units - 1) * 2);
#endif
  if (flag) *flag = f;
  return 1;
}

#ifndef FONTLIST_NO_TERM
DRIVER_EXPORT int WINAPI TermXLFontData() {
  g_initialised = 0;
  return 1;
}
#endif
