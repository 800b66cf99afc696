// The shared parts of the DeviceCapabilities answers.
#include "device_capabilities.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "shared_utils.h"
#include "vdf_file.h"

namespace {

// Folds just the ASCII letters A to Z, so the result does not depend on a locale and bytes above
// 127 are compared as they stand.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares n characters without stopping at a terminator, so n must lie within both texts. With n
// of 0 the answer is true.
bool EqualsNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The item's key and value as terminated texts (the stored fields need not be terminated).
struct ItemText {
  // One byte more than the 32 and 128 copied, and zeroed first, so that a stored field filled to
  // its last character still ends in a null.
  char name[33] = {};
  char value[129] = {};
  explicit ItemText(const MachineInfoValue& v) {
    std::memcpy(name, v.szName, 32);
    std::memcpy(value, v.szValue, 128);
  }
};

}  // namespace

std::vector<std::pair<int32_t, int32_t>> DistinctResolutionPairs(const DeviceDescription* desc) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  if (!desc) return pairs;
  for (const ResolutionItem* r = desc->ResolutionList; r && r->szKeyword[0]; ++r) {
    const std::pair<int32_t, int32_t> p{r->xDpi, r->yDpi};
    // Both numbers must agree for a duplicate: 600x600, 1200x600, 600x600 gives two pairs, while
    // 1200x600 and 600x1200 stay apart.
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  }
  return pairs;
}

const char* SelectedMachineKeyword(const DeviceOptionItem* list, const DevOption& devOption) {
  for (const DeviceOptionItem* item = list; item && item->szKeyword[0]; ++item) {
    if (!VdfNameEquals(item->szKeyword, "OpMachine")) continue;
    // The first OpMachine item settles the answer: with a slot outside Option or no value list the
    // result is null, and later items are not tried.
    if (item->nIndex < 0 || item->nIndex >= kDevOptionSlots || !item->pValues) return nullptr;
    const int32_t selection = devOption.Option[item->nIndex];
    // The values end at an empty keyword, and counting them bounds the selection. With three
    // values, 0 to 2 give a keyword, while -1 and 3 give null.
    int count = 0;
    while (item->pValues[count].szKeyword[0]) ++count;
    return (selection >= 0 && selection < count) ? item->pValues[selection].szKeyword : nullptr;
  }
  return nullptr;
}

void ForEachSelectedMachineEntry(const DeviceDescription* desc, const DeviceOptionItem* list,
                                 const DevOption* devOption, const std::function<bool(const MachineInfoRow&)>& visit) {
  if (!desc || !list || !devOption || !desc->MachineInfoList) return;
  const char* machine = SelectedMachineKeyword(list, *devOption);
  if (!machine) return;
  const size_t machineLength = strnlen(machine, 32);
  for (int32_t r = 0; r < desc->MachineInfoCount; ++r) {
    const MachineInfoRow& row = desc->MachineInfoList[r];
    const size_t nameLength = strnlen(row.szName, sizeof(row.szName));
    if (nameLength == 0 || !row.pValues) continue;
    // The shorter length decides, so a row "AB" matches a selected "AB20" and the other way round.
    // An empty row name would match any machine, which is why it is skipped above.
    if (!EqualsNoCaseN(row.szName, machine, std::min(nameLength, machineLength))) continue;
    if (visit(row)) return;
  }
}

int32_t PrintRateUnitCode(const char* text) {
  if (VdfNameEquals(text, "CPS")) return 2;
  if (VdfNameEquals(text, "LPM")) return 3;
  if (VdfNameEquals(text, "IPM")) return 4;
  if (VdfNameEquals(text, "PPM")) return 1;
  return 0;
}

void ReadMachinePrintRate(const DeviceDescription* desc, const DeviceOptionItem* list, const DevOption* devOption,
                          int32_t* rate, int32_t* unit) {
  int32_t r = desc ? desc->PrintRate : 0;
  int32_t u = desc && desc->PrintRateUnit >= 2 && desc->PrintRateUnit <= 4 ? desc->PrintRateUnit : 1;
  ForEachSelectedMachineEntry(desc, list, devOption, [&](const MachineInfoRow& row) {
    bool set = false;
    // The whole entry is read before the walk may stop, so rate and unit can come from the same
    // entry; of two equal keys the later wins.
    for (int32_t v = 0; v < row.nValueCount; ++v) {
      const ItemText item(row.pValues[v]);
      if (VdfNameEquals(item.name, "PrintRate")) {
        // Decimal text wraps instead of trapping: a long digit string is harmless.
        r = ParseDecimalText(item.value);
        set = true;
      } else if (VdfNameEquals(item.name, "PrintRateUnit")) {
        // An unknown unit text gives 0 and keeps the unit found so far, yet the entry still counts
        // as the one that ends the walk.
        if (const int32_t code = PrintRateUnitCode(item.value)) u = code;
        set = true;
      }
    }
    return set;
  });
  if (rate) *rate = r;
  if (unit) *unit = u;
}

int32_t ReadMachinePrintRatePpm(const DeviceDescription* desc, const DeviceOptionItem* list,
                                const DevOption* devOption) {
  int32_t ppm = desc ? desc->PrintRatePPM : 0;
  ForEachSelectedMachineEntry(desc, list, devOption, [&](const MachineInfoRow& row) {
    for (int32_t v = 0; v < row.nValueCount; ++v) {
      const ItemText item(row.pValues[v]);
      // The first matching item ends both loops, unlike in ReadMachinePrintRate, where a later
      // item of the entry replaces an earlier one.
      if (EqualsNoCaseN(item.name, "PrintRatePPM", 12)) {
        ppm = ParseDecimalText(item.value);
        return true;
      }
    }
    return false;
  });
  return ppm;
}
