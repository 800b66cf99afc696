// The private DEVMODE part as readable "field = value" lines, one per named field (array rows by
// index), in layout order; reserved bytes are shown only when they are not zero.
#pragma once

#include <ostream>
#include <string>

#include "oemdev.h"

std::string DumpOEMDEV(const OEMDEV& dev);

// Builds the default OEMDEV of the description file at vdfPath, as a library does at load, and writes
// it under a heading as "field = value" lines. Returns 0, or 1 when the file cannot be opened.
int PrintDefaultOEMDEV(std::ostream& out, const std::string& vdfPath);
