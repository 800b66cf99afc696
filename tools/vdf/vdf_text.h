// The readable source of a description file (format described in model/README.md).
#pragma once

#include <string>

#include "vdf_writer.h"

namespace vdf {

// Parses a source text; throws Error with "file:line: message" on a mistake.
Document ParseSource(const std::string& text, const std::string& fileName = "<source>");
// Writes a document as source text in canonical form (ParseSource gives it back unchanged).
std::string FormatSource(const Document& doc);

}  // namespace vdf
