// Subcommands of tn47host. Each lives in its own file (cmd_<name>.cpp) and registers itself with
// TN47HOST_COMMAND; main.cpp dispatches on the first argument.
#pragma once

#include <string>
#include <vector>

namespace tn47host {

// args: the arguments after the subcommand's name. Returns the process exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  const char* name;
  const char* usage;    // one line: arguments
  const char* summary;  // one line: what it does
  CommandFn run;
};

bool RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

// The folder of the built deliverables and description files: the value of --driver-dir when given
// (removed from args), else TN47_DRIVER_DIR, else the driver folder of the build the tool belongs to.
std::string TakeDriverDir(std::vector<std::string>& args);
// Takes "--name VALUE" or "--name=VALUE" out of args; empty when absent.
std::string TakeOption(std::vector<std::string>& args, const std::string& name);
// A file name in a folder, joined as text: a separator added unless the folder is empty or ends with one (what
// the path class gives for these names, without parsing the path into its components).
std::string InFolder(const std::string& folder, const char* name);

}  // namespace tn47host

#define TN47HOST_COMMAND(id, name, usage, summary, fn) \
  static const bool tn47host_registered_##id = ::tn47host::RegisterCommand({name, usage, summary, fn})
