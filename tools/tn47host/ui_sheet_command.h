// tn47host ui document|printer|initialize: the property sheets through the host and the UI plug-in.
#pragma once

#include <string>
#include <vector>

namespace tn47host {

// args: the arguments after "document", "printer" or "initialize". Returns the exit code. initializePage: the
// document sheet with the Initialize page added after the plug-in's pages (`ui initialize`).
int RunSheetCommand(bool document, std::vector<std::string> args, bool initializePage = false);

// The prompts of a print's start: the script (the `ui` script language) plays the user of the next modal
// dialog that opens, its steps acting on that dialog (and on the dialogs its steps open) until its ok or
// cancel. False with a message when the file cannot be read or has a bad line.
bool ScriptNextPrompt(const std::string& scriptFile, std::string* error);
// After the run: the error of a step that failed ("" when none), and the script forgotten.
std::string FinishPromptScript();

}  // namespace tn47host
