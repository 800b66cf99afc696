// The default private DEVMODE part of this library and the values built with it.
//
// Each code library builds its default OEMDEV once at load, right after its device description: the
// compiled-in template overwritten with the default option of each feature section of TRAXQELD.VDF.
// Every later default (sheet defaults, document reset, the UI plug-in's DEVMODE default) is a copy.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <optional>

#include "device_description.h"
#include "oemdev.h"
#include "vdf_file.h"

// The process-wide default record (the template until BuildDefaultOEMDEV runs).
OEMDEV& DefaultOEMDEV();

// Overwrites the default record: the template, then every feature section's default. A null file
// leaves the whole template; a missing section leaves the template values of its fields. A null
// keyword takes the PaperSize section's default paper.
void BuildDefaultOEMDEV(VdfFile* file, DeviceDescription* desc, const char* defaultPaperKeyword);

// Process-wide values set by the builder besides the record.
struct PerPageListDefaults {
  int32_t nStaple;      // PerPageListStaple default value
  int32_t nPaperSrc;    // PerPageListPaperSrc default, as a tray id
  int32_t nPrintType;   // PerPageListPrintType default value
  int32_t nInsertPage;  // PPSInsertPage range default
};
const PerPageListDefaults& GetPerPageListDefaults();
// Default job-retention count; 0 until the description gives one above 0.
int32_t GetDefaultRetentionCount();

// ---- Section readers of the builder ----

// The default record of an option section (28, 36, 80, 148, 156, 320 or 884 bytes); false when the
// section is missing or its default record does not lie inside the file. *recordOffset gets its offset.
bool ReadVdfDefaultRecord(VdfFile* file, const char* section, DWORD size, void* dst, DWORD* recordOffset = nullptr);
// Numeric value (int32 at 12) of the section's default record.
std::optional<int32_t> ReadSectionDefaultValue(VdfFile* file, const char* section);
// Default of a range section.
std::optional<int32_t> ReadSectionRangeDefault(VdfFile* file, const char* section);
// Keyword of the section's default record (at most 126 characters); false when none.
bool ReadSectionDefaultKeyword(VdfFile* file, const char* section, char (&keyword)[128]);
// Position, in display order, of the section's record whose keyword equals its default keyword.
std::optional<int32_t> ReadSectionDefaultPosition(VdfFile* file, const char* section);

// Value of the row of an option list whose keyword matches (ASCII, case-insensitive, whole word).
template <typename Row>
std::optional<int32_t> FindOptionValue(const Row* list, const char* keyword) {
  if (!list || !keyword || keyword[0] == '\0') return std::nullopt;
  for (; list->szKeyword[0] != '\0'; ++list)
    if (VdfNameEquals(list->szKeyword, keyword)) return list->nValue;
  return std::nullopt;
}
