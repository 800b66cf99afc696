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

namespace tn47host {

std::ostream& Out();  // to stdout
std::ostream& Err();  // to stderr

}  // namespace tn47host
