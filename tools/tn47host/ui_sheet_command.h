// tn47host ui document|printer: the property sheets through the host and the UI plug-in.
#pragma once

#include <string>
#include <vector>

namespace tn47host {

// args: the arguments after "document" or "printer". Returns the exit code.
int RunSheetCommand(bool document, std::vector<std::string> args);

}  // namespace tn47host
