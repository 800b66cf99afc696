// The compiled-in template of the private DEVMODE part, from which every default record is built.
#pragma once

#include <platform/win32.h>

#include <cstddef>

#include "oemdev.h"

// The template: the header and the template value of every field of the layout table, the built-in
// font substitution rows and dwChecksum 0. Built once, never changed.
const OEMDEV& GetOEMDEVTemplate();
// Writes the template into a record (its every byte), without keeping a copy.
void WriteOEMDEVTemplate(OEMDEV* dev);

// Clears the 27 font substitution rows and writes the nine built-in ones with their name sums.
void WriteDefaultFontSubstitution(OEMDEV* dev);

// Bounded copies into fixed fields: at most size - 1 characters, the rest of the field zero.
void CopyAnsiField(char* dst, size_t size, const char* src);
void CopyWideField(WCHAR* dst, size_t count, const WCHAR* src);
