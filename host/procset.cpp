// The host's procedure set.
#include "procset.h"

#include <cstdio>

namespace tn47host {

namespace {

// Short names of the host's procset, as the injected code uses them. They are defined in userdict so that
// code injected anywhere in the job finds them. T is translate, except inside the paint procedure of a
// pattern (its dictionary current), where the watermark's fill pattern uses it as the mask's polarity true.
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
    "/T {currentdict /PatternType known {true} {translate} ifelse} bd\n"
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
    "/ld {load} bd\n"
    "/I {lineto} bd\n"
    "/- {rlineto} bd\n"
    "/-rc {rcurveto} bd\n"
    "/C {closepath} bd\n"
    "/L {fill} bd\n"
    "/Lc {setlinecap} bd\n"
    "/Lj {setlinejoin} bd\n"
    "/LH {showpage} bd\n"
    // A replayed overlay form asks for the colour state to be refreshed first; there is none to refresh here.
    "/colspRefresh {} bd\n";

// The guards around the document's code. They are defined after LH, which stays bound to the operator, and
// before the document's prolog, so that a procedure the document binds finds these, not the operators.
// tn47$doc is true while the document's own code runs; tn47$stream marks a document without pages, whose
// showpages end its pages. What a page leaves on the stacks is taken off at its end; what the page-end
// injection leaves on the operand stack (a watermark's outlines leave two operands a glyph) is taken off when
// the next page starts, so that nothing piles up over a long job. A replayed overlay form (insideform true)
// carries the page start and end of the job it was captured from: there they keep to the form's own stacks
// and leave the save level and the leftovers of the page that replays it alone; the form's document code
// changes no page device there (a setpagedevice would start a new page under the form).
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
    "/setpagedevice {userdict /tn47$doc get {tn47$inform {pop} {\n"
    " dup length dict copy userdict /tn47$held get {pop 1 index exch undef} forall\n"
    " dup length 0 gt {matrix currentmatrix exch tn47$setpagedevice setmatrix} {pop} ifelse\n"
    " } ifelse} {tn47$setpagedevice} ifelse} bd\n"
    "/tn47$inform {userdict /insideform known {userdict /insideform get} {false} ifelse} bd\n"
    "/tn47$pagestart {userdict /tn47$rest known tn47$inform not and\n"
    " {count userdict /tn47$rest get sub dup 0 gt {{pop} repeat} {pop} ifelse} if\n"
    " count userdict /tn47$ops 3 -1 roll put countdictstack userdict /tn47$dicts 3 -1 roll put\n"
    " userdict /tn47$doc true put} bd\n"
    "/tn47$pageend {userdict /tn47$doc false put\n"
    " count userdict /tn47$ops get sub dup 0 gt {{pop} repeat} {pop} ifelse\n"
    " countdictstack userdict /tn47$dicts get sub dup 0 gt {{end} repeat} {pop} ifelse\n"
    " tn47$inform not {\n"
    " userdict /tn47$shown get userdict /tn47$base get userdict /pagesave get restore\n"
    " userdict /tn47$base 3 -1 roll put userdict /tn47$shown 3 -1 roll put\n"
    " count userdict /tn47$rest 3 -1 roll put} if} bd\n"
    // The host's and the plug-in's code between two pieces of the document runs with the document's
    // dictionaries and operands put aside: a document's definitions (grops' N, the PDF converter's d) never
    // capture the short names the injected code calls, and an injection finds an empty operand stack. The
    // document's dictionaries are those opened above the host's own stack since the host last handed over
    // (tn47$base, kept across the page's restore); tn47$hostin ends them and keeps them with the operands,
    // tn47$hostout takes off what the host's code left on the operand stack, notes the host's stack and opens
    // the document's dictionaries again in their order, its operands on top. Inside a replayed form both
    // leave the stacks to the form's own page start and end.
    "/tn47$base countdictstack def\n"
    "/tn47$dstk [] def\n"
    "/tn47$ostk [] def\n"
    "/tn47$hostin {tn47$inform not {\n"
    " count array astore userdict /tn47$ostk 3 -1 roll put\n"
    " countdictstack userdict /tn47$base get sub dup 0 gt {\n"
    "  countdictstack array dictstack dup length 2 index sub 3 -1 roll getinterval\n"
    "  dup length {end} repeat} {pop []} ifelse\n"
    " userdict /tn47$dstk 3 -1 roll put} if} bd\n"
    "/tn47$hostout {tn47$inform not {\n"
    " clear countdictstack userdict /tn47$base 3 -1 roll put\n"
    " userdict /tn47$dstk get {begin} forall userdict /tn47$dstk [] put\n"
    " userdict /tn47$ostk get aload pop userdict /tn47$ostk [] put} if} bd\n";

// The host's own N-up: a plain grid, row by row from the top left of the (turned) sheet, each page centred
// in its cell and clipped to its printable area. The sheet ends at finalpage. Its procedures call each
// other through the dictionary, so that a plug-in's replacements never mix with them.
const char kNupProcedures[] =
    "userdict /tn47$nupdict 32 dict put\n"
    "tn47$nupdict begin\n"
    "/realshowpage /LH load def\n"
    "/tn47$ang 0 def /tn47$pw 1 def /tn47$ph 1 def /tn47$nx 1 def /tn47$ny 1 def /tn47$cell 0 def\n"
    "/tn47$cw 1 def /tn47$ch 1 def /tn47$s 1 def /tn47$grid matrix def\n"
    "/definenup {tn47$nupdict begin /tn47$ny exch def /tn47$nx exch def /tn47$ph exch def /tn47$pw exch def\n"
    " pop /tn47$ang exch def /tn47$cell 0 def end userdict /LH {nupshowpage} put} bind def\n"
    "/startnup {pop pop tn47$nupdict begin tn47$ang rotate clippath pathbbox newpath\n"
    " /tn47$ury exch def /tn47$urx exch def /tn47$lly exch def /tn47$llx exch def\n"
    " /tn47$cw tn47$urx tn47$llx sub tn47$nx div def /tn47$ch tn47$ury tn47$lly sub tn47$ny div def\n"
    " /tn47$s tn47$cw tn47$pw div tn47$ch tn47$ph div 2 copy gt {exch} if pop def\n"
    " tn47$llx tn47$lly translate /tn47$grid matrix currentmatrix def end\n"
    " tn47$nupdict /startpage get exec} bind def\n"
    "/reinitnup {tn47$nupdict /startnup get exec} bind def\n"
    "/startpage {gsave tn47$nupdict begin tn47$grid setmatrix\n"
    " tn47$cell tn47$nx mod tn47$cw mul tn47$cw tn47$pw tn47$s mul sub 2 div add\n"
    " tn47$cell tn47$nx idiv tn47$ch mul tn47$ch tn47$ph tn47$s mul sub 2 div add translate\n"
    " tn47$s dup scale 0 0 tn47$pw tn47$ph rectclip end} bind def\n"
    "/nupshowpage {grestore tn47$nupdict /tn47$cell tn47$nupdict /tn47$cell get 1 add put\n"
    " tn47$nupdict /startpage get exec} bind def\n"
    "/finalpage {grestore tn47$nupdict /realshowpage get exec userdict /LH tn47$nupdict /realshowpage get put}\n"
    " bind def\n";

}  // namespace

std::string HostProcset(const HostPage& page) {
  std::string out = kShortNames;
  out += kDocumentGuards;
  char line[200];
  const double unit = 72.0 / page.dpi;
  const bool turnedDevice = page.landscape && page.nup <= 1;
  // The device context's page, upright, in points.
  std::snprintf(line, sizeof(line), "[%.6f 0 0 %.6f %.4f %.4f] def\n", unit, -unit, page.offsetX * unit,
                (page.physHeight - page.offsetY) * unit);
  const std::string upright = line;
  if (turnedDevice) {
    // The paper stays upright: a landscape page runs up the paper, its top along the paper's left edge.
    std::snprintf(line, sizeof(line), "/mysetup [0 %.6f %.6f 0 %.4f %.4f] def\n", unit, unit, page.offsetY * unit,
                  page.offsetX * unit);
    out += line;
  } else {
    out += "/mysetup " + upright;
  }
  if (page.landscape && !turnedDevice) {
    // N-up keeps the sheet's portrait device; the document draws on its landscape page, which $m turns.
    std::snprintf(line, sizeof(line), "/docsetup [%.6f 0 0 %.6f %.4f %.4f] def\n", unit, -unit, page.offsetY * unit,
                  (page.physWidth - page.offsetX) * unit);
    out += line;
  } else {
    out += "/docsetup " + upright;
  }
  out += kNupProcedures;
  if (page.landscape && !turnedDevice) {
    // The landscape page's pixels in the portrait page's: its top along the left edge, its left edge at the
    // bottom of the printable area.
    std::snprintf(line, sizeof(line), "/$m [0 -1 1 0 0 %ld] def\n", page.physHeight - 2 * page.offsetY);
    out += line;
  } else {
    out += "/$m [1 0 0 1 0 0] def\n";
  }
  out += "end\nend\n";
  // An N-up job keeps the N-up dictionary open under userdict, where the document's definitions go.
  if (page.nup > 1) out += "tn47$nupdict begin userdict begin\n";
  out += "%%EndResource\n";
  return out;
}

std::string HostPageSize(const HostPage& page) {
  const double unit = 72.0 / page.dpi;
  const bool turnedDevice = page.landscape && page.nup <= 1;
  const long width = turnedDevice ? page.physHeight : page.physWidth;
  const long height = turnedDevice ? page.physWidth : page.physHeight;
  char line[200];
  // A job captured as an overlay form carries this line outside the parts the capture turns off: replayed on
  // another job's page (insideform true) it must not start a new page there.
  std::snprintf(line, sizeof(line),
                "userdict /insideform known {userdict /insideform get} {false} ifelse not\n"
                "{<< /PageSize [%.2f %.2f] >> setpagedevice} if\n",
                width * unit, height * unit);
  return line;
}

NupGrid HostNupGrid(int pagesPerSheet) {
  switch (pagesPerSheet) {
    case 2:
      return {90, 2, 1};
    case 4:
      return {0, 2, 2};
    case 6:
      return {90, 3, 2};
    case 9:
      return {0, 3, 3};
    case 16:
      return {0, 4, 4};
    default:
      return {0, 1, 1};
  }
}

std::string HostSheetStart(const HostPage& page) {
  const NupGrid grid = HostNupGrid(page.nup);
  const long width = page.physWidth - 2 * page.offsetX;
  const long height = page.physHeight - 2 * page.offsetY;
  char line[160];
  std::snprintf(line, sizeof(line), "mysetup concat 0 0 %ld %ld rectclip\n%d 0 %ld %ld %d %d definenup\n0 0 startnup\n",
                width, height, grid.angle, width, height, grid.columns, grid.rows);
  return line;
}

}  // namespace tn47host
