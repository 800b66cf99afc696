// The OEMDEV field list at run time: one entry per row of the layout table (oemdev_layout.inc), used by
// the field dump, the settings-document keys and the layout checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "oemdev.h"

enum class OemdevFieldKind : uint8_t { kU8, kI8, kI16, kU16, kI32, kU32, kSlot, kChar, kWChar, kReserved };

struct OemdevField {
  uint16_t offset;  // of row 0 for repeated rows
  uint16_t size;    // of one row's field
  uint16_t count;   // 1, or the number of rows
  uint16_t stride;  // distance between rows (size when count is 1)
  OemdevFieldKind kind;
  bool keyed;        // also a key of the [OEMDEV] section of a settings document
  const char* name;  // "nPaperSize", "PTInfoEach[%d].szKey", "SubTTFontName[%d]", "reserved52"
};

// Every row of the layout table, in table order.
std::span<const OemdevField> OemdevFields();

// Name of row i of a field ("PTInfoEach[3].szKey"); the plain name for single fields.
std::string OemdevFieldName(const OemdevField& f, int row);
