// The [OEMDEV] section of presets and settings-transfer files: one key per carried field of the private
// DEVMODE part, written and read in one fixed order with the field's type.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "oemdev.h"
#include "printer_records.h"
#include "settings_document.h"

#define OEMDEV_SECTION WSTR("OEMDEV")

inline constexpr int kSettingsWrite = 1;
inline constexpr int kSettingsRead = 0;

enum class OemDevKeyType : uint8_t { U8, I8, U16, I16, I32, Char, Wide };

// When a key travels.
enum class OemDevKeyGate : uint8_t {
  Always,
  Preset,        // only in presets
  SettingsFile,  // only in settings-transfer files
  Restore0,      // always written; read only with restore flag 0 (paper size and orientation)
  Restore1,      // ... flag 1 (copies)
  Restore2,      // ... flag 2 (paper type list)
  Type2,         // written and read only on models with the second colour-adjustment type
  FixedColor,    // always written; not read when the printer's fixed settings name SelectColor
};

// The rows hold no pointers (the name is in the row): the table is read-only data of the library, with no
// page written when it loads.
struct OemDevKey {
  char name[48];
  uint32_t offset;
  OemDevKeyType type;
  uint32_t capacity;  // characters (Wide) or bytes (Char) with the terminator; 0 for numbers
  OemDevKeyGate gate;
};

// The whole table, in order (554 keys).
const OemDevKey* OemDevKeys(size_t* count);

// Writes (direction 1) the [OEMDEV] section from dev, or reads (0) dev from it. forSettingsFile selects
// the settings-file key set (nOutputMethod) over the preset one (bPassthruOff). restore: the eight
// restore flags, required when reading. fixedSettings: the printer's fixed features or null (reading).
// Writing never changes dev. Returns 1 when every key was handled, 0 when one failed (the others are
// still handled; the last error is that of the last failure).
int ExchangeOemDevKeys(int direction, SettingsDocument* doc, int forSettingsFile, OEMDEV* dev, const uint8_t* restore,
                       const DDFixSettingList* fixedSettings);
