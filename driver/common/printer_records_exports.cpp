// Exports of the user-interface library that hand out the printer-level defaults.
#include <cstring>

#include "printer_records.h"

DRIVER_EXPORT void WINAPI Prc_ResetDevOption(void* out) {
  if (!out) return;
  const DevOption& d = DefaultDevOption();
  std::memcpy(out, &d, sizeof d);
}

DRIVER_EXPORT int WINAPI Prc_ResetDevDMode(void* out) {
  if (!out) return 0;
  ResetDevDMode(out);
  return 1;
}
