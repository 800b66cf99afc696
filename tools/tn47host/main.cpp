// tn47host: the command-line entry point to the driver on this machine.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "command.h"
#include "console.h"
#include "platform/memory.h"

namespace tn47host {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

bool RegisterCommand(const Command& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<Command>& Commands() { return Registry(); }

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
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return (self.parent_path().parent_path().parent_path() / "driver").string();
  return "build/driver";
}

// Takes "--name VALUE" or "--name=VALUE" out of args; empty when absent.
std::string InFolder(const std::string& folder, const char* name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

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
  out << "usage: tn47host COMMAND [ARGS]\n\ncommands:\n";
  for (const auto& c : tn47host::Commands()) out << "  " << c.name << " " << c.usage << "\n      " << c.summary << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(tn47host::Err());
  std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    Usage(tn47host::Out());
    return 0;
  }
  for (const auto& c : tn47host::Commands())
    if (name == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
  tn47host::Err() << "tn47host: unknown command \"" << name << "\"\n";
  return Usage(tn47host::Err());
}
