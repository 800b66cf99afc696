// What a reader of a stored list left out: the values missing within the list's count, or of another type or
// size than the list's format. Every reader keeps the intact records in their order and names the others
// here (and in one debug line each), so that one damaged value costs only itself.
#pragma once

#include <platform/win32.h>

#include <cstdint>

inline constexpr int kStoreDamageNames = 16;

struct StoreDamage {
  uint32_t count;                      // values left out
  WCHAR names[kStoreDamageNames][40];  // the first kStoreDamageNames of their names, e.g. "WaterMark2"
};

// Records a value left out: a debug line "TRAXQEL: <where>: <name> left out (<why>)" and its name (damage may
// be null: the line only).
void NoteStoreDamage(StoreDamage* damage, LPCWSTR where, LPCWSTR name, LPCWSTR why);
// The names joined with ", " into text (cch units, always terminated); the number of names.
uint32_t FormatStoreDamage(const StoreDamage& damage, WCHAR* text, size_t cch);
