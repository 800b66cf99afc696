// The standard output and error streams of the tool's commands, set up at their first use.
//
// <iostream> gives every file that includes it an object that sets up cin, cout, cerr and clog, and the C++
// locale they need, as the program starts: about 50K instructions and the pages they touch in every run, before
// main. A print writes its one line through the C library's stdout and needs none of it, so no file of the tool
// includes <iostream>: a command that writes through a stream asks for it here, which sets the streams up the
// first time. They write straight to the C library's stdout and stderr, as std::cout and std::cerr do while kept
// in step with stdio, so what a command writes either way comes out in the order it was written.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace tn47host {

std::ostream& Out();  // to stdout
std::ostream& Err();  // to stderr

// Text from outside (a device's or server's answer, a name or comment from a preset, watermark, form or store)
// as a command shows it within one of its lines: every control character, line feeds and tabs included, as
// \xNN, so that the text can neither break the line nor make one of its own. (The streams escape the other
// control characters of whatever is written, but pass line feeds and tabs, which the commands' own lines need.)
std::string Shown(std::string_view text);

}  // namespace tn47host
