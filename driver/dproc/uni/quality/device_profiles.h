// The colour profiles a device holds, as three device lists of ColorProfileEntry records (RGB source,
// simulation, destination) in the sheet's state. Devices with the web API answer a file-information query
// (WebProfileAnswer); the others answer the device-dependent library's SNMP query (ProfileInfo). Both are
// brought into the ProfileInfo shape, and one conversion makes the device lists.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_query_rows.h"
#include "oemdev.h"

// The web API's answer of the colour-profile file information (20 entries of 268 bytes after a 4-byte head).
inline constexpr size_t kWebProfileAnswerBytes = 5364;
inline constexpr int kWebProfileEntries = 20;
inline constexpr size_t kWebProfileEntryBytes = 268;
struct WebProfileAnswer {
  uint8_t bytes[kWebProfileAnswerBytes];
};
static_assert(sizeof(WebProfileAnswer) == 4 + kWebProfileEntries * kWebProfileEntryBytes);

// Colour-space codes of a device profile (kept in ColorProfileEntry::dwReserved of the device lists).
inline constexpr uint32_t kProfileSpaceRgb = 6;
inline constexpr uint32_t kProfileSpaceCmyk = 10;

// A ProfileInfo list (one LocalAlloc block) from a web answer: entries whose status is "On"; "Scnr"/"Mntr"
// with "RGB" join the RGB-source class, "Prtr" with "CMYK" the simulation and destination classes. Texts are
// read within their fields and terminated; at most 20 entries are read. Null when it cannot be allocated.
ProfileInfo* BuildProfileListFromWebAnswer(const WebProfileAnswer* answer);
void FreeWebProfileList(ProfileInfo* list);
// The Prof_Location keyword of a web location text ("DownloadRam" gives "Prof_Memory"), empty when none.
const char* MapWebProfileLocation(const char* webLocation);
// The id of the first Prof_Location row whose keyword equals keyword (with case): 1 and *id, else 0.
int FindProfileLocationId(const char* keyword, int32_t* id);

// Replaces the device lists of the sheet with the device's answer (nothing changes without one). The
// description's ColorProfileSource picks the web API ("Nuvex") or SNMP.
void ReadDeviceProfileLists(HWND page, LPCPROPSHEETPAGEW sheet);
// The device lists from a ProfileInfo list: each class's block replaced; rows whose location is not one of
// the description's Prof_Location keywords are dropped.
void StoreDeviceProfileLists(LPCPROPSHEETPAGEW sheet, const ProfileInfo* list);
// Frees the three device lists of the sheet.
void FreeDeviceProfileLists(LPCPROPSHEETPAGEW sheet);
