// Display texts of colour profile entries.
#include "profile_display_name.h"

#include "device_description.h"
#include "shared_utils.h"

namespace {

// Composes the list text of a colour profile entry from its two name fields and a location name
// looked up in the library's device description. Both names first go through CopyNameField, so the
// formatter gets terminated strings, and an empty profile name selects the format without
// parentheses. Without a description or a matching row the text is still built, with an empty
// location.
constexpr size_t kLocationBufferUnits = 260;
constexpr size_t kProfileNameUnits = 41;

// A copy of a fixed 41-unit name field, terminated even when the field is full.
void CopyNameField(const WCHAR (&field)[kProfileNameUnits], WCHAR (&out)[kProfileNameUnits]) {
  size_t n = 0;
  for (; n + 1 < kProfileNameUnits && field[n]; ++n) out[n] = field[n];
  out[n] = 0;
}

}  // namespace

int FormatProfileDisplayName(const ColorProfileEntry* entry, WCHAR* out, size_t outUnits) {
  if (!entry || !out || outUnits == 0) return 0;
  // LPTR zeroes the buffer, so the location reads as an empty string when no row matches.
  auto* location = static_cast<WCHAR*>(LocalAlloc(LPTR, kLocationBufferUnits * sizeof(WCHAR)));
  if (!location) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  for (const OptionItemD* row = desc ? desc->ProfLocationList : nullptr; row && row->szKeyword[0]; ++row) {
    if (row->nValue != entry->dwSrcType) continue;
    size_t n = 0;
    // Of the two limits 48 is the smaller, so it is the one that cuts the location.
    for (; n < kProfileLocationNameUnits && n < 48 && row->szDisplayName[n]; ++n) location[n] = row->szDisplayName[n];
    location[n] = 0;
    break;
  }
  WCHAR download[kProfileNameUnits], profile[kProfileNameUnits];
  CopyNameField(entry->szDownloadName, download);
  CopyNameField(entry->szProfileName, profile);
  if (profile[0])
    platform::FormatW(out, outUnits, WSTR("%s (%s) %s"), static_cast<const WCHAR*>(download),
                      static_cast<const WCHAR*>(profile), static_cast<const WCHAR*>(location));
  else
    platform::FormatW(out, outUnits, WSTR("%s %s"), static_cast<const WCHAR*>(download),
                      static_cast<const WCHAR*>(location));
  LocalFree(location);
  return 1;
}
