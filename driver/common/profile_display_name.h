// The text under which a colour profile entry is shown in the profile lists of the colour dialogs.
#pragma once

#include <platform/win32.h>

#include <cstddef>

#include "oemdev.h"

// Longest location name that goes into a display text, and the room every caller gives the text.
inline constexpr size_t kProfileLocationNameUnits = 111;
inline constexpr size_t kProfileDisplayNameUnits = 264;

// "download (profile) location", or "download location" when the entry has no profile name. The location
// is the display name of the device description's Prof_Location row whose id is the entry's dwSrcType
// (empty when no row has it). Names are read within their 41-unit fields and the location is cut to 111
// characters, so the whole text fits 264 units; at most outUnits units are written, always terminated.
// 0 when the working buffer cannot be had, the entry or out is null or outUnits is 0 (out untouched).
int FormatProfileDisplayName(const ColorProfileEntry* entry, WCHAR* out, size_t outUnits);
