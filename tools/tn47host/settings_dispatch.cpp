// `tn47host settings ACTION ...`: dispatches to the registered actions.
#include "settings_dispatch.h"

#include "command_help.h"
#include "console.h"

namespace tn47host {

namespace {

// Keeps the list of settings actions and runs the one named by the first argument, or prints the
// usage and returns 2. The list is a local static, created on first use, because actions register
// from static initializers in other source files, whose order is not fixed.
std::vector<Command>& Actions() {
  static std::vector<Command> actions;
  return actions;
}

int RunSettings(const std::vector<std::string>& args) {
  if (!args.empty()) {
    for (const Command& a : Actions())
      if (args[0] == a.name) return a.run(args);
    tn47host::Err() << "tn47host settings: unknown action \"" << args[0] << "\"\n";
  }
  tn47host::Err() << "usage: tn47host settings ACTION [ARGS]\n\nactions:\n";
  for (const Command& a : Actions())
    tn47host::Err() << "  " << a.name << " " << a.usage << "\n      " << a.summary << "\n";
  return 2;
}

}  // namespace

const std::vector<Command>& SettingsActions() { return Actions(); }

// The result is always true; it exists so that the registration macro can initialize a static
// constant with this call.
bool RegisterSettingsAction(const Command& action) {
  Actions().push_back(action);
  return true;
}

}  // namespace tn47host

TN47HOST_COMMAND(settings, "settings", "ACTION [ARGS]",
                 "show, change, export or import a printer's settings (tn47host settings for the actions)",
                 tn47host::RunSettings);
