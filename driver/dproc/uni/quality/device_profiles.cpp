// Reading the device's colour profiles into the sheet's device lists.
#include "device_profiles.h"

#include <cstring>
#include <vector>

#include "device_library_binding.h"
#include "device_readers.h"
#include "printer_address.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

// Field offsets and widths of a web answer entry.
constexpr size_t kStatusAt = 4, kStatusBytes = 32;
// Each field begins where the one before it ends: 4 + 32 = 36, 36 + 64 = 100, 100 + 64 = 164, 164
// + 32 = 196, 196 + 32 = 228. Changing one width shifts every later offset.
constexpr size_t kNameAt = 36, kNameBytes = 64;
constexpr size_t kFileAt = 100, kFileBytes = 64;
constexpr size_t kPlaceAt = 164, kPlaceBytes = 32;
constexpr size_t kClassAt = 196, kClassBytes = 32;
constexpr size_t kSpaceAt = 228, kSpaceBytes = 40;
constexpr uint32_t kEntryUnits = 40;  // file and profile names of an entry

// Pairs the location name used in the web answer with the keyword that FindProfileLocationId later
// looks up in the device description.
struct LocationRow {
  char keyword[32];
  char web[32];
};
const LocationRow kProfileLocationMap[] = {
    {"Prof_HDD", "DownloadHdd"}, {"Prof_Flash", "DownloadFlashRom"}, {"Prof_Memory", "DownloadRam"}};

// A field as a terminated text of at most its own width.
void ReadField(const uint8_t* entry, size_t at, size_t width, char* out, size_t outBytes) {
  size_t n = 0;
  // Stops at the field's width, at the last free byte of the output or at a zero byte, whichever
  // comes first, so a field filled to its full width without a terminator still gives a terminated
  // text.
  while (n < width && n + 1 < outBytes && entry[at + n]) {
    out[n] = static_cast<char>(entry[at + n]);
    ++n;
  }
  out[n] = 0;
}

// A field equals a text, terminator included (so "On" matches "On" and nothing longer).
bool FieldIs(const uint8_t* entry, size_t at, size_t width, const char* text) {
  // Counting the terminator makes "RGB" a four-byte comparison, and the width test keeps it inside
  // the field.
  const size_t n = std::strlen(text) + 1;
  return n <= width && std::memcmp(entry + at, text, n) == 0;
}

void CopyBounded(char* out, size_t outBytes, const char* text) {
  size_t n = 0;
  while (n + 1 < outBytes && text[n]) out[n] = text[n], ++n;
  out[n] = 0;
}

// The result is an array of three lists indexed by profile class, or null when the sheet has no UI
// state.
ResidentProfileList* DeviceLists(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui ? ui->DeviceProfiles : nullptr;
}

ProfileInfo* ReadFromWebApi(HWND page, LPCPROPSHEETPAGEW sheet) {
  // The zero fill matters: if the read leaves the buffer untouched, the count is 0 and an empty
  // list is built.
  auto* answer = static_cast<WebProfileAnswer*>(LocalAlloc(LPTR, sizeof(WebProfileAnswer)));
  if (!answer) return nullptr;
  SheetUiState* ui = GetSheetUiState(sheet);
  ReadDeviceColorProfiles(page, GetSheetPrinterHandle(sheet), ui ? ui->pNVXCom : nullptr, GetSheetDevOption(sheet),
                          GetSheetOEMDEV(sheet), ui, reinterpret_cast<DevProfileList*>(answer));
  ProfileInfo* list = BuildProfileListFromWebAnswer(answer);
  LocalFree(answer);
  return list;
}

}  // namespace

// ReadFromWebApi hands one type to a reader that expects the other, so the sizes must agree.
static_assert(sizeof(WebProfileAnswer) == sizeof(DevProfileList));

ProfileInfo* BuildProfileListFromWebAnswer(const WebProfileAnswer* answer) {
  if (!answer) return nullptr;
  uint16_t count = 0;
  std::memcpy(&count, answer->bytes, sizeof(count));
  // The count comes from the device; capping it keeps the loop within the entries the answer can
  // hold.
  const int n = count >= kWebProfileEntries ? kWebProfileEntries : count;
  std::vector<int> members[3];
  for (int i = 0; i < n; ++i) {
    const uint8_t* entry = answer->bytes + 4 + static_cast<size_t>(i) * kWebProfileEntryBytes;
    if (!FieldIs(entry, kStatusAt, kStatusBytes, "On")) continue;
    const bool monitor = FieldIs(entry, kClassAt, kClassBytes, "Scnr") || FieldIs(entry, kClassAt, kClassBytes, "Mntr");
    if (monitor && FieldIs(entry, kSpaceAt, kSpaceBytes, "RGB")) {
      members[0].push_back(i);
    } else if (FieldIs(entry, kClassAt, kClassBytes, "Prtr") && FieldIs(entry, kSpaceAt, kSpaceBytes, "CMYK")) {
      // A CMYK printer profile serves both as simulation and as destination, so it takes two rows.
      // Two RGB and three CMYK profiles give 2 + 3 + 3 = 8 rows.
      members[1].push_back(i);
      members[2].push_back(i);
    }
  }
  const size_t rows = members[0].size() + members[1].size() + members[2].size();
  // Header and rows share one block, so a single LocalFree releases everything. With no matching
  // profile the result is still a list, with three zero counts.
  auto* list = static_cast<ProfileInfo*>(LocalAlloc(LPTR, sizeof(ProfileInfo) + rows * sizeof(ProfileInfoRow)));
  if (!list) return nullptr;
  auto* next = reinterpret_cast<ProfileInfoRow*>(list + 1);
  for (int k = 0; k < 3; ++k) {
    list->lists[k].nCount = static_cast<uint32_t>(members[k].size());
    // Set for an empty class too, where it points at the next class's rows or the end of the
    // block; only nCount tells whether there is anything to read.
    list->lists[k].pRows = next;
    for (int i : members[k]) {
      const uint8_t* entry = answer->bytes + 4 + static_cast<size_t>(i) * kWebProfileEntryBytes;
      ReadField(entry, kNameAt, kNameBytes, next->szProfileName, sizeof(next->szProfileName));
      ReadField(entry, kFileAt, kFileBytes, next->szDownloadName, sizeof(next->szDownloadName));
      char place[kPlaceBytes + 1];
      ReadField(entry, kPlaceAt, kPlaceBytes, place, sizeof(place));
      // An unknown location becomes an empty text, which makes StoreDeviceProfileLists leave the
      // row out.
      CopyBounded(next->szLocation, sizeof(next->szLocation), MapWebProfileLocation(place));
      next->nColorSpace = k == 0 ? static_cast<int32_t>(kProfileSpaceRgb) : static_cast<int32_t>(kProfileSpaceCmyk);
      ++next;
    }
  }
  return list;
}

// Meant for lists from BuildProfileListFromWebAnswer; those obtained from the device library go
// back through its own release function.
void FreeWebProfileList(ProfileInfo* list) {
  if (list) LocalFree(list);
}

// The match is exact and case-sensitive: "DownloadHdd" gives "Prof_HDD". The result is never null
// and must not be freed.
const char* MapWebProfileLocation(const char* webLocation) {
  if (!webLocation) return "";
  for (const LocationRow& row : kProfileLocationMap)
    if (std::strcmp(row.web, webLocation) == 0) return row.keyword;
  return "";
}

int FindProfileLocationId(const char* keyword, int32_t* id) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!keyword || !desc || !desc->ProfLocationList) return 0;
  // The table ends at the first row with an empty keyword. When nothing matches, *id is left as it
  // was.
  for (const OptionItemD* row = desc->ProfLocationList; row->szKeyword[0]; ++row) {
    if (std::strncmp(row->szKeyword, keyword, sizeof(row->szKeyword)) != 0) continue;
    if (id) *id = row->nValue;
    return 1;
  }
  return 0;
}

// Copies what it needs, so the source list stays the caller's to free. A null source keeps the
// sheet's present lists, while a class that is empty in the source empties the sheet's.
void StoreDeviceProfileLists(LPCPROPSHEETPAGEW sheet, const ProfileInfo* list) {
  ResidentProfileList* lists = DeviceLists(sheet);
  if (!lists || !list) return;
  for (int k = 0; k < 3; ++k) {
    ResidentProfileList& out = lists[k];
    if (out.pEntries) LocalFree(out.pEntries);
    out.pEntries = nullptr;
    out.nCount = 0;
    const ProfileInfoList& in = list->lists[k];
    if (in.nCount == 0 || !in.pRows) continue;
    // Room for every source row; rows skipped below leave unused entries at the end.
    out.pEntries = static_cast<ColorProfileEntry*>(LocalAlloc(LPTR, in.nCount * sizeof(ColorProfileEntry)));
    if (!out.pEntries) continue;  // the class stays empty
    for (uint32_t i = 0; i < in.nCount; ++i) {
      const ProfileInfoRow& row = in.pRows[i];
      // The extra byte terminates a location that fills its whole field.
      char location[sizeof(row.szLocation) + 1] = {};
      std::memcpy(location, row.szLocation, sizeof(row.szLocation));
      int32_t id = 0;
      if (!location[0] || !FindProfileLocationId(location, &id)) continue;
      // The names are terminated within their fields, converted and cut to the entry's 40 characters.
      char name[sizeof(row.szProfileName)] = {}, file[sizeof(row.szDownloadName)] = {};
      std::memcpy(name, row.szProfileName, sizeof(name) - 1);
      std::memcpy(file, row.szDownloadName, sizeof(file) - 1);
      WCHAR wideName[128] = {}, wideFile[128] = {};
      MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, 128);
      MultiByteToWideChar(CP_ACP, 0, file, -1, wideFile, 128);
      wideName[127] = wideFile[127] = 0;
      // The count grows only for rows that are kept, so entries stay contiguous: five rows with
      // two skipped give entries 0 to 2.
      ColorProfileEntry& entry = out.pEntries[out.nCount++];
      StringCchCopyNW(entry.szDownloadName, kEntryUnits + 1, wideFile, kEntryUnits);
      StringCchCopyNW(entry.szProfileName, kEntryUnits + 1, wideName, kEntryUnits);
      entry.dwSrcType = id;
      // Keeps the row's colour space with the entry.
      entry.dwReserved = static_cast<uint32_t>(row.nColorSpace);
    }
  }
}

void FreeDeviceProfileLists(LPCPROPSHEETPAGEW sheet) {
  ResidentProfileList* lists = DeviceLists(sheet);
  if (!lists) return;
  for (int k = 0; k < 3; ++k) {
    if (lists[k].pEntries) LocalFree(lists[k].pEntries);
    // Clearing pointer and count lets this run twice, or a later store follow, without freeing the
    // same block again.
    lists[k].pEntries = nullptr;
    lists[k].nCount = 0;
  }
}

// Takes the profiles from the web interface or from the device library, depending on the
// description. Every early return comes before the store, so a failed read leaves the earlier
// lists in place.
void ReadDeviceProfileLists(HWND page, LPCPROPSHEETPAGEW sheet) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!desc || !GetSheetUiState(sheet)) return;
  if (desc->ColorProfileSource == 1) {
    ProfileInfo* list = ReadFromWebApi(page, sheet);
    if (!list) return;
    StoreDeviceProfileLists(sheet, list);
    FreeWebProfileList(list);
    return;
  }
  using IsModelOkFn = BOOL(WINAPI*)(LPCSTR);
  using ProfileRequestFn = ProfileInfo*(WINAPI*)(LPCSTR);
  using FreeFn = void(WINAPI*)(void*);
  const DeviceLibraryBinding& lib = DeviceLibrary();
  auto isModelOk = reinterpret_cast<IsModelOkFn>(reinterpret_cast<void*>(lib.MIB_IsModelOK));
  auto request = reinterpret_cast<ProfileRequestFn>(reinterpret_cast<void*>(lib.MIB_ProfileRequest));
  auto release = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(lib.MIB_FreeProfileInfo));
  // All three are needed: a list that was requested could not be given back without the release
  // function.
  if (!isModelOk || !request || !release) return;
  const HANDLE handle = GetSheetPrinterHandle(sheet);
  if (!handle || handle == INVALID_HANDLE_VALUE) return;
  WCHAR printer[MAX_PATH + 1] = {};
  if (!GetPrinterName(handle, printer, MAX_PATH)) return;
  char address[64] = {};
  if (!GetPrinterNetworkAddress(printer, address, nullptr) || !address[0]) return;
  // The address must pass the library's model check before profiles are requested from it.
  if (!isModelOk(address)) return;
  ProfileInfo* list = request(address);
  if (!list) return;
  StoreDeviceProfileLists(sheet, list);
  // The list came from the library and is returned to it; the sheet already holds its own copies.
  release(list);
}
