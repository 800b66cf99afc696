// Machine model, firmware phase and device web-API version lookups.
#include "machine_versions.h"

#include <cstring>

#include "shared_utils.h"

namespace {

// Derives a web-API version number from a DevOption's selections, the installed options and the
// description's machine table. The selected machine keyword finds a comma-separated text, which is
// parsed into a temporary linked list; the selected phase's index among its option's values then
// picks the node. Names become numbers through the version table, and a failed lookup on the way
// turns into null, -1 or 0 rather than an error. No state is kept here between calls, and the
// parsed list is freed before the version is returned.
struct NvxVersionRow {
  const char* name;
  double version;
};
// SupportsDeviceInfoPassword compares these numbers with ==, so a value changed here must be
// written with the same literal there. Names match whole and without regard to case.
const NvxVersionRow kNvxVersionTable[] = {
    {"VERSION_INVALIDATE", 0}, {"VERSION_3_0", 3.0},   {"VERSION_3_1", 3.1}, {"VERSION_3_3", 3.3},
    {"VERSION_4_0", 4.0},      {"VERSION_51_1", 51.1}, {"VERSION_4_2", 4.2},
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The list ends at the item with an empty keyword. position is written only on a hit, so the
// caller must set it beforehand.
const DeviceOptionItem* FindDeviceOption(const DeviceOptionItem* options, const char* keyword, int* position) {
  if (!options) return nullptr;
  for (int i = 0; options[i].szKeyword[0]; ++i)
    if (CompareKeywordNoCase(options[i].szKeyword, keyword) == 0) {
      if (position) *position = i;
      return &options[i];
    }
  return nullptr;
}

int CountValues(const DeviceOptionItem* option) { return option ? OptionListCount(option->pValues) : 0; }

// The value the DevOption selects for the option of that keyword.
const char* SelectedValueKeyword(const DevOption* devOption, const DeviceOptionItem* options, const char* keyword) {
  if (!devOption || !options) return nullptr;
  int position = -1;
  const DeviceOptionItem* option = FindDeviceOption(options, keyword, &position);
  // The option's position in the list is also its index in DevOption's Option array, so an option
  // beyond the last slot has no stored selection.
  if (!option || position >= kDevOptionSlots) return nullptr;
  int32_t selection = devOption->Option[position];
  if (selection < 0 || selection >= CountValues(option)) return nullptr;
  return option->pValues[selection].szKeyword;
}

double VersionOfToken(const char* token) {
  for (const NvxVersionRow& row : kNvxVersionTable)
    if (CompareKeywordNoCase(row.name, token) == 0) return row.version;
  return 0;
}

}  // namespace

int CompareKeywordNoCase(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    char x = Lower(*a), y = Lower(*b);
    // Compared as unsigned, so bytes above 0x7F sort after the ASCII letters whatever the
    // signedness of char.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    if (!x) return 0;
  }
}

int CountMachineOptions() { return CountValues(FindDeviceOption(DeviceOptionList(), "OpMachine", nullptr)); }

int CountMachinePhaseOptions() { return CountValues(FindDeviceOption(DeviceOptionList(), "OpMachinePhase", nullptr)); }

const WCHAR* GetMachineOptionText(int i) {
  const DeviceOptionItem* option = FindDeviceOption(DeviceOptionList(), "OpMachine", nullptr);
  if (!option || i < 0 || i >= CountValues(option)) return nullptr;
  return option->pValues[i].szDisplayName;
}

const char* GetSelectedMachineKeyword(const DevOption* devOption, const DeviceOptionItem* options) {
  return SelectedValueKeyword(devOption, options, "OpMachine");
}

const char* GetSelectedMachinePhaseKeyword(const DevOption* devOption, const DeviceOptionItem* options) {
  return SelectedValueKeyword(devOption, options, "OpMachinePhase");
}

int FindMachinePhaseIndex(const DeviceOptionItem* options, const char* phaseKeyword) {
  if (!phaseKeyword) return -1;
  const DeviceOptionItem* option = FindDeviceOption(options, "OpMachinePhase", nullptr);
  int n = CountValues(option);
  for (int i = 0; i < n; ++i)
    if (CompareKeywordNoCase(option->pValues[i].szKeyword, phaseKeyword) == 0) return i;
  return -1;
}

// A row of the right name without the item does not end the search; a later row of the same name
// can still supply it. The result points into the description and is not the caller's to free.
const char* GetMachineNvxVersionText(const DeviceDescription* desc, const char* machineKeyword) {
  if (!desc || !desc->MachineInfoList || !machineKeyword) return nullptr;
  for (int r = 0; r < desc->MachineInfoCount; ++r) {
    const MachineInfoRow& row = desc->MachineInfoList[r];
    if (CompareKeywordNoCase(row.szName, machineKeyword) != 0 || !row.pValues) continue;
    for (int v = 0; v < row.nValueCount; ++v)
      if (CompareKeywordNoCase(row.pValues[v].szName, "NVXVersion") == 0) return row.pValues[v].szValue;
  }
  return nullptr;
}

// Splits the text at commas into nodes; each token loses its surrounding spaces and takes the version of
// its name in the version table (0 for an unknown name).
NvxVersionNode* ParseNvxVersionList(const char* text) {
  if (!text) return nullptr;
  NvxVersionNode* first = nullptr;
  NvxVersionNode** link = &first;
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    size_t rest = std::strlen(p);
    // One zeroed block holds the node and its token. The rest of the text bounds the token's
    // length, and the zero fill supplies the terminator and a null pNext.
    auto* node = static_cast<NvxVersionNode*>(LocalAlloc(LPTR, sizeof(NvxVersionNode) + rest + 1));
    // When memory runs out, the nodes made so far are returned as a shorter list.
    if (!node) break;
    node->pszToken = reinterpret_cast<char*>(node + 1);
    size_t n = 0;
    while (p[n] && p[n] != ',') ++n;
    // An empty token still makes a node of version 0, so ",VERSION_4_2" keeps 4.2 at index 1; a
    // trailing comma adds none.
    std::memcpy(node->pszToken, p, n);
    // p moves on before the trimming below, which lowers n.
    p += n;
    if (*p == ',') ++p;
    while (n > 0 && node->pszToken[n - 1] == ' ') node->pszToken[--n] = 0;
    node->dVersion = VersionOfToken(node->pszToken);
    *link = node;
    link = &node->pNext;
  }
  return first;
}

void FreeNvxVersionList(NvxVersionNode* first) {
  while (first) {
    NvxVersionNode* next = first->pNext;
    LocalFree(first);
    first = next;
  }
}

double GetMachineNvxVersion(const DeviceDescription* desc, const DeviceOptionItem* options, const char* machineKeyword,
                            const char* phaseKeyword) {
  int phase = phaseKeyword ? FindMachinePhaseIndex(options, phaseKeyword) : -1;
  NvxVersionNode* list = ParseNvxVersionList(GetMachineNvxVersionText(desc, machineKeyword));
  if (!list) return 0;
  double version = list->dVersion;
  // A single entry serves every phase, and an unknown phase takes the first entry. With
  // "VERSION_3_3,VERSION_4_2", phase index 1 gives 4.2, index 2 runs off the list and gives 0, and
  // no phase gives 3.3.
  if (list->pNext && phase >= 0) {
    const NvxVersionNode* node = list;
    for (int i = 0; node && i < phase; ++i) node = node->pNext;
    version = node ? node->dVersion : 0;
  }
  FreeNvxVersionList(list);
  return version;
}

double GetCurrentNvxVersion(const DevOption* devOption) {
  const DeviceOptionItem* options = DeviceOptionList();
  return GetMachineNvxVersion(LibraryDeviceDescription(), options, GetSelectedMachineKeyword(devOption, options),
                              GetSelectedMachinePhaseKeyword(devOption, options));
}

int SupportsDeviceInfoPassword(double version) {
  for (double without : {0.0, 3.0, 3.1, 3.3, 4.0, 51.1})
    if (version == without) return 0;
  return 1;
}
