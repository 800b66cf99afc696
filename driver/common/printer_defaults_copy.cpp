// The printer-level defaults copied into a caller's buffer (the user-interface library exports them).
#include <cstring>

#include "printer_records.h"

void WINAPI CopyDefaultDevOption(void* out) {
  if (!out) return;
  const DevOption& d = DefaultDevOption();
  std::memcpy(out, &d, sizeof d);
}

int WINAPI ResetDevDModeRecord(void* out) {
  if (!out) return 0;
  ResetDevDMode(out);
  return 1;
}
