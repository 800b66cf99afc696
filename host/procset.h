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
  // Pages per sheet (1, 2, 4, 6, 9 or 16). With several, the device context keeps the sheet's portrait
  // size and a landscape page is turned into its cell by the page matrix $m.
  int nup = 1;
};

// The procset resource. mysetup maps device pixels (origin at the printable area's top left, y down) to the
// default user space of the paper (turned by 90 degrees for landscape); docsetup maps them to the document's
// page (the device context's page, upright; with N-up the page as the document draws it); LH ends a page.
// The N-up dictionary tn47$nupdict (in userdict) holds definenup, startnup, reinitnup, startpage,
// nupshowpage, finalpage, realshowpage and the page matrix $m: a plain grid of cells, replaced by a
// plug-in's own procedures when it loads them. In an N-up job it stays on the dictionary stack under
// userdict, so that the host's calls find it (or what replaced it). The document's showpage is disarmed while its
// own code runs (the host ends its pages), and its setpagedevice leaves out the keys the user's choices hold
// (paper, sides, copies, collation, resolution, media, finishing). tn47$pagestart and tn47$pageend frame a
// page's code and take off what it leaves on the operand and dictionary stacks. tn47$hostin and tn47$hostout
// frame the host's and the plug-in's code between two pieces of the document: the document's dictionaries and
// operands are put aside there and made current again in their order afterwards.
std::string HostProcset(const HostPage& page);

// The paper of the device context as a setpagedevice line (points, upright).
std::string HostPageSize(const HostPage& page);

// The host's N-up layout of a pages-per-sheet count: the turn of the cells (90 for 2 and 6, else 0) and
// the columns and rows of the grid in the turned sheet.
struct NupGrid {
  int angle = 0;
  int columns = 1;
  int rows = 1;
};
NupGrid HostNupGrid(int pagesPerSheet);

// What the host writes at the first page of an N-up sheet, after its page-setup injection's first line:
// its page space (mysetup, the printable area), then definenup with its six operands (angle, 0, the page's
// printable width and height in device pixels, columns, rows) and startnup.
std::string HostSheetStart(const HostPage& page);

}  // namespace tn47host
