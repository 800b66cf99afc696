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

}  // namespace

std::string HostProcset(long physWidth, long physHeight, long offsetX, long offsetY, int dpi) {
  (void)physWidth;
  std::string out = kShortNames;
  char line[200];
  const double unit = 72.0 / dpi;
  std::snprintf(line, sizeof(line), "/mysetup [%.6f 0 0 %.6f %.4f %.4f] def\n", unit, -unit, offsetX * unit,
                (physHeight - offsetY) * unit);
  out += line;
  out += "end\n%%EndResource\n";
  return out;
}

}  // namespace tn47host
