// The host's own procedure set: the short operator names and the page matrices that the plug-in's injected
// PostScript relies on, and the guards around the document's own code, written in the prolog of every job
// the host makes.
#pragma once

#include <string>

namespace tn47host {

// The device context's page: its physical size and printable offset in device pixels (in the orientation
// of the device context: landscape is wider than high), its resolution and its orientation.
struct HostPage {
  long physWidth = 0;
  long physHeight = 0;
  long offsetX = 0;
  long offsetY = 0;
  int dpi = 600;
  bool landscape = false;
};

// The procset resource. mysetup maps device pixels (origin at the printable area's top left, y down) to the
// default user space of the paper (turned by 90 degrees for landscape); docsetup maps them to the document's
// page (the device context's page, upright); LH ends a page. The document's showpage is disarmed while its
// own code runs (the host ends its pages), and its setpagedevice leaves out the keys the user's choices hold
// (paper, sides, copies, collation, resolution, media, finishing). tn47$pagestart and tn47$pageend frame a
// page's code and take off what it leaves on the operand and dictionary stacks.
std::string HostProcset(const HostPage& page);

// The paper of the device context as a setpagedevice line (points, upright).
std::string HostPageSize(const HostPage& page);

}  // namespace tn47host
