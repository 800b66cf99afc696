// The `settings` command: one word shared by several actions (show, set, export, import), each in the
// file of its own area. An action registers itself with TN47HOST_SETTINGS_ACTION; `tn47host settings ACTION
// ARGS...` runs it with its arguments, the action's name first.
#pragma once

#include "command.h"

namespace tn47host {

bool RegisterSettingsAction(const Command& action);

}  // namespace tn47host

#define TN47HOST_SETTINGS_ACTION(id, name, usage, summary, fn) \
  static const bool tn47host_settings_##id = ::tn47host::RegisterSettingsAction({name, usage, summary, fn})
