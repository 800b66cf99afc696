// The language code written into the headers of settings documents.
#include <cctype>
#include <cstring>

#include "dialog_utils.h"
#include "shared_utils.h"

// Searched in this order, by exact id.
const UiLanguageRow UiLanguageTable[kUiLanguageRows] = {
    {0x0009, "EN"}, {0x0409, "EN-US"}, {0x0809, "EN-GB"}, {0x000c, "FR"},    {0x0007, "DE"},    {0x0010, "IT"},
    {0x000a, "ES"}, {0x0011, "JA"},    {0x0804, "ZH-CN"}, {0x0404, "ZH-TW"}, {0x0012, "KO"},    {0x0005, "CS"},
    {0x000d, "HE"}, {0x000e, "HU"},    {0x0015, "PL"},    {0x0016, "PT"},    {0x0416, "PT-BR"}, {0x0816, "PT-PT"},
    {0x0019, "RU"}, {0x001b, "SK"},    {0x0001, "AR"},    {0x0006, "DA"},    {0x001d, "SV"},    {0x000b, "FI"},
    {0x0014, "NO"}, {0x0013, "NL"},    {0x0018, "RO"},    {0x001f, "TR"},    {0x0008, "EL"},    {0x0027, "LT"},
    {0x0025, "ET"}, {0x0026, "LV"},    {0x0024, "SL"},    {0x0022, "UK"},    {0x001a, "HR"},    {0x003e, "MS"},
    {0x0021, "ID"}, {0x001e, "TH"},    {0x002a, "VI"},    {0x0020, "UR"},    {0x0039, "HI"},    {0x0050, "MN"},
    {0x0036, "AF"}, {0x0003, "CA"},    {0x0029, "FA"},    {0x0023, "BE"},    {0x0002, "BG"},    {0x003a, "MT"},
    {0x000f, "IS"},
};

namespace {
// One buffer serves every call, so a caller that needs the code beyond the next call must copy it.
WCHAR g_languageCode[64];
}

// An id without a row of its own does not fall back to its primary language: 0x0409 gives "EN-US",
// while 0x0407 has no row and gives its four hex digits, "0407". Without a device description the
// id is 0, which has no row either. The result is never null.
const WCHAR* GetUiLanguageCode() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  int32_t id = desc ? desc->Country : 0;
  char code[16] = {};
  const char* found = nullptr;
  for (const UiLanguageRow& row : UiLanguageTable)
    if (row.languageId == id) {
      found = row.code;
      break;
    }
  if (found)
    StringCchCopyA(code, sizeof(code), found);
  else
    platform::FormatBoundedA(code, sizeof(code), "%04X", {static_cast<unsigned>(id)});
  // Clearing the whole buffer removes a longer earlier code and supplies the terminator the loop
  // below does not write.
  std::memset(g_languageCode, 0, sizeof(g_languageCode));
  // The cast to unsigned char keeps the argument in the range toupper accepts.
  for (size_t i = 0; code[i] && i + 1 < 64; ++i)
    g_languageCode[i] = static_cast<WCHAR>(std::toupper(static_cast<unsigned char>(code[i])));
  return g_languageCode;
}
