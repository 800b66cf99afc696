// Record keeping of the modal loops, for the layer's own files.
#pragma once

#include "platform/modal_hooks.h"

namespace platform::modal {

void RecordMessageBox(const MessageBoxRecord& box);
void RecordHelpCall(HelpCall call);
void RecordShellCall(ShellCall call);

}  // namespace platform::modal
