// tn47host: the command-line entry point to the driver on this machine.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "command.h"
#include "command_help.h"
#include "console.h"
#include "platform/memory.h"

namespace tn47host {

// Runs the command named by the first argument and hands it the remaining ones. Commands enter one
// shared list through RegisterCommand; the list is a function-local static, built on its first
// use, so registration may happen during static initialization, before main and in whatever order
// the source files are initialized. main answers help, version and verbose requests itself before
// it calls a command's run. TakeDriverDir and TakeOption erase what they read from the argument
// vector, so whoever parses it next sees only the rest.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

// Returns a value so that a call can initialize a namespace-scope variable. Duplicate names are
// not checked: main runs the one registered first.
bool RegisterCommand(const Command& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<Command>& Commands() { return Registry(); }

// The first --driver-dir wins, then a non-empty TN47_DRIVER_DIR, then a path derived from the
// executable. A bare --driver-dir in last place has no value to take and stays in args.
std::string TakeDriverDir(std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--driver-dir" && i + 1 < args.size()) {
      std::string dir = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return dir;
    }
    if (args[i].rfind("--driver-dir=", 0) == 0) {
      std::string dir = args[i].substr(13);
      args.erase(args.begin() + static_cast<long>(i));
      return dir;
    }
  }
  if (const char* env = std::getenv("TN47_DRIVER_DIR"); env && *env) return env;
  // build/tools/tn47host/tn47host -> build/driver
  std::error_code ec;
  // The error_code overload does not throw, so an unreadable link falls through to the relative
  // path at the end.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return (self.parent_path().parent_path().parent_path() / "driver").string();
  return "build/driver";
}

// Takes "--name VALUE" or "--name=VALUE" out of args; empty when absent.
std::string InFolder(const std::string& folder, const char* name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Takes the first match only; a repeated option stays in args for the next call. "--name=" and an
// absent option both give an empty string, so a caller cannot tell them apart.
std::string TakeOption(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      std::string v = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return v;
    }
  }
  return {};
}

}  // namespace tn47host

namespace {

int Usage(std::ostream& out) {
  out << "usage: tn47host COMMAND [ARGS]   (tn47host COMMAND --help for one command's options)\n\ncommands:\n";
  for (const auto& c : tn47host::Commands()) out << "  " << c.name << " " << c.usage << "\n      " << c.summary << "\n";
  out << "\n  --version      the tool's version and the driver folder it uses\n";
  return 2;
}

// The store a command opens, as the platform names it (TN47_SYSTEM_DB, else ./.tn47/system.db), without opening
// it: a command that never opens the store creates none.
std::string StoreWords() {
  std::error_code ec;
  if (const char* db = std::getenv("TN47_SYSTEM_DB"); db && *db)
    return "store " + std::filesystem::absolute(db, ec).string() + " (TN47_SYSTEM_DB)";
  return "store " + (std::filesystem::current_path(ec) / ".tn47" / "system.db").string() +
         " (the default: ./.tn47/system.db; TN47_SYSTEM_DB names another)";
}

// --help anywhere among a command's arguments (or -h first) asks for its help, not for the command.
bool AsksForHelp(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "-h") return true;
  return std::find(args.begin(), args.end(), "--help") != args.end();
}

// For "settings", a first argument that names an action gives that action's help; anything else,
// "--help" included, gives the command's help with its list of actions.
int Help(const tn47host::Command& c, const std::vector<std::string>& args) {
  const std::vector<tn47host::Command>& actions = tn47host::SettingsActions();
  if (std::string(c.name) == "settings") {
    for (const tn47host::Command& a : actions)
      if (!args.empty() && args[0] == a.name) {
        tn47host::PrintCommandHelp(tn47host::Out(), std::string("settings ") + a.name, a);
        return 0;
      }
    tn47host::PrintCommandHelp(tn47host::Out(), c.name, c, actions);
    return 0;
  }
  tn47host::PrintCommandHelp(tn47host::Out(), c.name, c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(tn47host::Err());
  std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    // Help that was asked for goes to Out with status 0, so the 2 that Usage returns is dropped
    // here.
    Usage(tn47host::Out());
    return 0;
  }
  if (name == "--version") {
    std::vector<std::string> rest(argv + 2, argv + argc);
    tn47host::Out() << "tn47host " << TN47HOST_VERSION << "\ndriver folder: " << tn47host::TakeDriverDir(rest) << "\n";
    return 0;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto& c : tn47host::Commands()) {
    if (name != c.name) continue;
    if (AsksForHelp(args)) return Help(c, args);
    // --verbose says where things are before the command runs: the store and the driver folder it uses.
    if (const auto v = std::find(args.begin(), args.end(), "--verbose"); v != args.end()) {
      args.erase(v);
      // TakeDriverDir erases the option it finds, so it works on a copy; the command still needs
      // --driver-dir in its own args.
      std::vector<std::string> copy = args;
      tn47host::Err() << "tn47host " << name << ": " << StoreWords() << "; driver folder "
                      << tn47host::TakeDriverDir(copy) << "\n";
    }
    return c.run(args);
  }
  // A short hint, not the whole list.
  const std::vector<std::string> near = tn47host::NearestCommands(name);
  tn47host::Err() << "tn47host: unknown command \"" << name << "\"";
  // Two near names a and b read "; did you mean a or b?"; with none, the hint and its question
  // mark are both left out.
  for (size_t i = 0; i < near.size(); ++i) tn47host::Err() << (i ? " or " : "; did you mean ") << near[i];
  tn47host::Err() << (near.empty() ? "" : "?") << " (tn47host --help lists the commands)\n";
  return 2;
}
