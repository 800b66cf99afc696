// What every fuzz target shares: a private scratch folder for the process (system store, root of the
// drive letters, the file an input is written to), set up before the first input.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tn47fuzz {

// Creates the scratch folder and points the platform at it (TN47_SYSTEM_DB, TN47_ROOT). Call from
// LLVMFuzzerInitialize; later calls do nothing.
void Initialize();

// The scratch folder (a Linux path, no trailing slash).
const std::string& ScratchDir();

// Writes the bytes to the scratch file of that name (replacing it) and gives its path as UTF-16.
std::u16string WriteScratchFile(const char* name, const uint8_t* data, size_t size);

inline LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// Aborts (a finding) with the message when the condition is false: the harness's own checks of what a
// reader promises beyond not crashing.
void Check(bool condition, const char* what);

}  // namespace tn47fuzz
