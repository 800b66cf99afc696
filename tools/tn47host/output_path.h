// Where a command's output file goes: what stands at the name decides how it is written.
//
// A regular file or a missing name is written through a temporary beside it, renamed over it once whole. A
// character device (such as /dev/null) or a FIFO is written into as it is, never replaced: renaming a file over
// it would turn a device node or a pipe someone reads into a plain file. A symbolic link is followed to what it
// names, which is then written as above (the link stays). A folder, a block device, a socket or a link to
// nothing is refused with the reason.
#pragma once

#include <string>

namespace tn47host {

struct OutputPath {
  std::string path;     // the name to write: the output's own, or what its link names
  bool stream = false;  // a character device or a FIFO: written into, never renamed over
};

// What stands at output, resolved as above; false with the reason ("cannot write "..."": ...) in *error.
bool ResolveOutputPath(const std::string& output, OutputPath* target, std::string* error);

}  // namespace tn47host
