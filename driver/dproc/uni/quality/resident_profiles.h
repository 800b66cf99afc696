// The printer-resident colour profile lists of a printer and user: RGB source, simulation and destination
// profiles, each below HKEY_CURRENT_USER "Software\<company>\<driver>\<printer>\Printer Resident\<list>" as a
// count (REG_DWORD) and 0-based entries of 172 bytes (REG_BINARY).
//
// A list holds at most 12 entries: a stored count above 12 reads 12. A reader hands the caller a zeroed
// block of 12 entries (2064 bytes, LocalAlloc; the caller frees it, also when nothing was read) and sets the
// count only when the count value reads. An entry that is missing or not 172 bytes stays zero and is reported
// (StoreDamage). A writer writes the count and the entries in one registry transaction; entries above the new
// count stay stored and are never read.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "store_damage.h"

inline constexpr uint32_t kResidentProfileSlots = 12;
inline constexpr size_t kResidentProfileBlockSize = 2064;

enum ProfileClass : int { kRgbSourceProfiles = 0, kSimulationProfiles = 1, kDestinationProfiles = 2 };

void ReadResidentRgbSourceProfiles(HANDLE printer, ColorProfileEntry** block, uint32_t* count);
void ReadResidentSimulationProfiles(HANDLE printer, ColorProfileEntry** block, uint32_t* count);
void ReadResidentDestinationProfiles(HANDLE printer, ColorProfileEntry** block, uint32_t* count);
LONG WriteResidentRgbSourceProfiles(HANDLE printer, const ColorProfileEntry* entries, uint32_t count);
LONG WriteResidentSimulationProfiles(HANDLE printer, const ColorProfileEntry* entries, uint32_t count);
LONG WriteResidentDestinationProfiles(HANDLE printer, const ColorProfileEntry* entries, uint32_t count);

// The same for a class, with the report of the entries left at zero.
void ReadResidentProfiles(HANDLE printer, ProfileClass which, ColorProfileEntry** block, uint32_t* count,
                          StoreDamage* damage);
LONG WriteResidentProfiles(HANDLE printer, ProfileClass which, const ColorProfileEntry* entries, uint32_t count);
