// A Windows error code in words, for the tool's messages: never a bare number.
#pragma once

#include <platform/win32.h>

#include <string>

namespace tn47host {

// "access denied (a machine administrator's right)"; an unknown code as "system error N".
std::string ErrorWords(DWORD code);

// Why a printer could not be opened, with where the store is: "no printer "X" in the store PATH (add one with:
// tn47host printer add; tn47host printer list lists them)" for an unknown name, else the cause in words.
std::string CannotOpenPrinter(const std::string& name, DWORD code);

}  // namespace tn47host
