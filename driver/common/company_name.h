// The company name: the company word of every per-user and printer registry path. Built in as
// "VERADO PELSTRA"; the description file's RegistryKeySetting / VendorName replaces it when the library
// loads its description. One value per library.
#pragma once

#include <platform/win32.h>

#include "vdf_file.h"

inline constexpr int kCompanyNameUnits = 256;

// The current company name (always terminated).
const WCHAR* CompanyName();
// Reads section RegistryKeySetting: a VendorName entry (the later one wins) replaces the name, converted
// from the ANSI code page and cut to 255 units. 1 when the section exists.
int LoadCompanyName(VdfFile* file);
// Back to the built-in name.
void ResetCompanyName();

// Copies the company name into out: count units cleared, at most count - 1 copied (the user-interface
// library exports it as GetCompanyName).
void WINAPI CopyCompanyName(WCHAR* out, unsigned int count);
