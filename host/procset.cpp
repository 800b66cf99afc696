// The host's procedure set.
#include "procset.h"

#include <cstdio>

namespace tn47host {

namespace {

// Short names of the host's procset, as the injected code uses them. They are defined in userdict so that
// code injected anywhere in the job finds them.
const char kShortNames[] =
    "%%BeginResource: procset TN47HostProcs 1.0 0\n"
    "userdict begin\n"
    "/d {def} bind def\n"
    "/bd {bind def} bind def\n"
    "/~ {exch} bd\n"
    "/` {begin} bd\n"
    "/E {end} bd\n"
    "/@ {dup} bd\n"
    "/? {ifelse} bd\n"
    "/+S {scale} bd\n"
    "/T {translate} bd\n"
    "/V {div} bd\n"
    "/: {gsave} bd\n"
    "/; {grestore} bd\n"
    "/N {newpath} bd\n"
    "/M {moveto} bd\n"
    "/K {stroke} bd\n"
    "/F {fill} bd\n"
    "/Lw {setlinewidth} bd\n"
    "/rs {rectstroke} bd\n"
    "/rc {rectclip} bd\n"
    "/LH {showpage} bd\n";

// The guards around the document's code. They are defined after LH, which stays bound to the operator, and
// before the document's prolog, so that a procedure the document binds finds these, not the operators.
// tn47$doc is true while the document's own code runs; tn47$stream marks a document without pages, whose
// showpages end its pages.
const char kDocumentGuards[] =
    "/tn47$showpage /showpage load def\n"
    "/tn47$setpagedevice /setpagedevice load def\n"
    "/tn47$doc false def\n"
    "/tn47$stream false def\n"
    "/tn47$shown false def\n"
    "/tn47$held << /PageSize true /ImagingBBox true /Orientation true /Duplex true /Tumble true /NumCopies true\n"
    " /Collate true /HWResolution true /MediaType true /MediaColor true /MediaWeight true /MediaPosition true\n"
    " /ManualFeed true /InputAttributes true /OutputType true /Staple true /StapleDetails true /Jog true\n"
    " /BindingEdge true /Booklet true >> def\n"
    "/showpage {userdict /tn47$doc get\n"
    " {userdict /tn47$stream get {tn47$showpage userdict /tn47$shown true put} if} {tn47$showpage} ifelse} bd\n"
    "/setpagedevice {userdict /tn47$doc get {\n"
    " dup length dict copy userdict /tn47$held get {pop 1 index exch undef} forall\n"
    " dup length 0 gt {matrix currentmatrix exch tn47$setpagedevice setmatrix} {pop} ifelse\n"
    " } {tn47$setpagedevice} ifelse} bd\n"
    "/tn47$pagestart {count userdict /tn47$ops 3 -1 roll put countdictstack userdict /tn47$dicts 3 -1 roll put\n"
    " userdict /tn47$doc true put} bd\n"
    "/tn47$pageend {userdict /tn47$doc false put\n"
    " count userdict /tn47$ops get sub dup 0 gt {{pop} repeat} {pop} ifelse\n"
    " countdictstack userdict /tn47$dicts get sub dup 0 gt {{end} repeat} {pop} ifelse} bd\n";

}  // namespace

std::string HostProcset(const HostPage& page) {
  std::string out = kShortNames;
  out += kDocumentGuards;
  char line[200];
  const double unit = 72.0 / page.dpi;
  // The document's page is the device context's page, upright.
  std::snprintf(line, sizeof(line), "/docsetup [%.6f 0 0 %.6f %.4f %.4f] def\n", unit, -unit, page.offsetX * unit,
                (page.physHeight - page.offsetY) * unit);
  const std::string docsetup = line;
  if (page.landscape) {
    // The paper stays upright: a landscape page runs up the paper, its top along the paper's left edge.
    std::snprintf(line, sizeof(line), "/mysetup [0 %.6f %.6f 0 %.4f %.4f] def\n", unit, unit, page.offsetY * unit,
                  page.offsetX * unit);
    out += line;
  } else {
    out += "/mysetup" + docsetup.substr(9);
  }
  out += docsetup;
  out += "end\n%%EndResource\n";
  return out;
}

std::string HostPageSize(const HostPage& page) {
  const double unit = 72.0 / page.dpi;
  const long width = page.landscape ? page.physHeight : page.physWidth;
  const long height = page.landscape ? page.physWidth : page.physHeight;
  char line[120];
  std::snprintf(line, sizeof(line), "<< /PageSize [%.2f %.2f] >> setpagedevice\n", width * unit, height * unit);
  return line;
}

}  // namespace tn47host
