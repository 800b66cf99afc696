// What `tn47host COMMAND --help` prints: the command's usage and summary, then its options one line each, read
// from its usage line, with what each does, and the settings that apply to every command.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command.h"

namespace tn47host {

// The options of a usage line, one entry each as written there ("--printer NAME", "-O|--option FEATURE=CHOICE...",
// "-o JOB.prn"), in their order, without repeats.
std::vector<std::string> UsageOptions(const std::string& usage);

// The help of a command (fullName: "print", "settings set"); its actions' one-line usages when it has actions.
void PrintCommandHelp(std::ostream& out, const std::string& fullName, const Command& command,
                      const std::vector<Command>& actions = {});

// The known command names nearest to a name.
std::vector<std::string> NearestCommands(const std::string& name);

// The settings actions (`settings show`, `settings set`, ...).
const std::vector<Command>& SettingsActions();

}  // namespace tn47host
