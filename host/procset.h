// The host's own procedure set: the short operator names and the page matrix that the plug-in's injected
// PostScript relies on, written in the prolog of every job the host makes.
#pragma once

#include <string>

namespace tn47host {

// The procset resource for a device of the given physical page and printable offset (device pixels) at
// the given resolution. mysetup maps device pixels (origin at the printable area's top left, y down) to
// the default user space; LH ends a page.
std::string HostProcset(long physWidth, long physHeight, long offsetX, long offsetY, int dpi);

}  // namespace tn47host
