// The machine's printable width.
#include "printable_width.h"

#include <cstring>

#include "shared_utils.h"

namespace {

// Turns the stored option selection into a model keyword, then uses that keyword to pick rows of
// the description's machine table. The comparisons fold only ASCII letters, so the locale has no
// influence, and lengths are measured with a limit before characters are compared. The description
// is written only after a value has matched, so a failed call leaves the previous width in place.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive equality over the first n characters of two buffers of at least n characters.
bool EqualsNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Stops at max, so a fixed-size field that is full and has no terminator is not read past its end.
size_t BoundedLength(const char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return n;
}

// The keyword of the value selected for option "OpMachine", or null.
const char* SelectedMachineKeyword(const DeviceOptionItem* options, const DevOption* devOption) {
  for (const DeviceOptionItem* item = options; item->szKeyword[0] != '\0'; ++item) {
    if (!VdfNameEquals(item->szKeyword, "OpMachine")) continue;
    if (item->nIndex < 0 || item->nIndex >= kDevOptionSlots || !item->pValues) return nullptr;
    const int32_t selection = devOption->Option[item->nIndex];
    const int count = OptionListCount(item->pValues);
    // The stored selection indexes pValues directly: with a count of 3, only 0 to 2 pass.
    if (selection < 0 || selection >= count) return nullptr;
    return item->pValues[selection].szKeyword;
  }
  return nullptr;
}

}  // namespace

int ReadPrintableWidth(DeviceDescription* desc, const DeviceOptionItem* options, const DevOption* devOption) {
  if (!desc || !options || !devOption || !desc->MachineInfoList) return 0;
  const char* model = SelectedMachineKeyword(options, devOption);
  if (!model) return 0;
  const size_t modelLength = BoundedLength(model, 32);
  static const char kKey[] = "PrintableWidth";
  const size_t keyLength = sizeof(kKey) - 1;
  for (int32_t r = 0; r < desc->MachineInfoCount; ++r) {
    const MachineInfoRow& row = desc->MachineInfoList[r];
    const size_t nameLength = BoundedLength(row.szName, sizeof(row.szName));
    // The end row has an empty name; an empty name would agree with every model over zero characters.
    if (nameLength == 0) continue;
    // Either name may be the longer one: a row "AB" agrees with model "AB20" over 2 characters,
    // and so does a row "AB20X" over 4.
    const size_t shorter = nameLength < modelLength ? nameLength : modelLength;
    if (!EqualsNoCase(row.szName, model, shorter) || !row.pValues) continue;
    for (int32_t v = 0; v < row.nValueCount; ++v) {
      const MachineInfoValue& value = row.pValues[v];
      // Guarantees the 14 characters that the prefix comparison below reads.
      if (BoundedLength(value.szName, sizeof(value.szName)) < keyLength) continue;
      if (!EqualsNoCase(value.szName, kKey, keyLength)) continue;
      // The extra byte leaves room for a terminator when the text fills szValue completely.
      char text[sizeof(value.szValue) + 1];
      std::memcpy(text, value.szValue, sizeof(value.szValue));
      text[sizeof(value.szValue)] = '\0';
      desc->PrintableWidth = ParseDecimalText(text);
      return 1;
    }
  }
  return 0;
}

int ReadPrintableWidth(const DevOption* devOption) {
  return ReadPrintableWidth(LibraryDeviceDescription(), DeviceOptionList(), devOption);
}
