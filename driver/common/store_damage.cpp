// Reports of values a list reader left out.
#include "store_damage.h"

// Sends a debug line for each left-out value and, when a StoreDamage is given, collects its name
// there for FormatStoreDamage to join into one text.
void NoteStoreDamage(StoreDamage* damage, LPCWSTR where, LPCWSTR name, LPCWSTR why) {
  WCHAR line[256];
  if (platform::FormatW(line, WSTR("TRAXQEL: %s: %s left out (%s)\n"), where ? where : WSTR(""), name,
                        why ? why : WSTR("")) > 0)
    OutputDebugStringW(line);
  if (!damage) return;
  // Names stop at kStoreDamageNames but count goes on: after 20 values there are 16 names, and
  // FormatStoreDamage returns 16.
  if (damage->count < kStoreDamageNames) StringCchCopyW(damage->names[damage->count], 40, name);
  ++damage->count;
}

uint32_t FormatStoreDamage(const StoreDamage& damage, WCHAR* text, size_t cch) {
  if (!text || cch == 0) return 0;
  text[0] = 0;
  const uint32_t shown = damage.count < kStoreDamageNames ? damage.count : kStoreDamageNames;
  for (uint32_t i = 0; i < shown; ++i) {
    if (i) StringCchCatW(text, cch, WSTR(", "));
    StringCchCatW(text, cch, damage.names[i]);
  }
  return shown;
}
