// The private DEVMODE part as readable "field = value" lines, one per named field (array rows by
// index), in layout order; reserved bytes are shown only when they are not zero.
#pragma once

#include <string>

#include "oemdev.h"

std::string DumpOEMDEV(const OEMDEV& dev);
