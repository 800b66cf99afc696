// The N-up procedure set.
//
// The variables live in userdict, the procedures in nupdict. The host calls definenup with its six operands
// (angle, one value it does not use, page width and height, columns, rows) after the nine the page setup
// pushed (first column and row, frame type, image shift, binding shift, the rate divisor, the binding scale),
// then startnup; LH is nupshowpage until finalpage ends the sheet. $m is the host's page matrix: cell
// counters and steps are in the space it turns the page into, so a turned (landscape) page steps along its
// own axes. Only short names the host's procset defines are used.
#include "nup_procset.h"

#include "oem_pdev.h"
#include "ps_emit.h"
#include "render_state.h"

namespace {

// Makes the host's dictionary that holds definenup current, takes definenup out of it and opens nupdict.
constexpr char kFrameHead[] =
    "userdict {dup type /dicttype eq {dup /definenup known {begin exit}{pop} ifelse}\r\n"
    "{pop dup type /dicttype ne {pop} if} ifelse} forall\r\n"
    "/definenup where {\r\n"
    "dup /definenup undef begin\r\n"
    "userdict /nupdict 10 dict put nupdict begin\r\n";

// The resource up to nupshowpage's advance.
constexpr char kSetHead[] =
    "%%BeginResource: file Pscript_Nup 5.0 0\r\n"
    "userdict begin\r\n"
    "/realshowpage 0 d /$m matrix d\r\n"
    "/nx_nup 0 d /ny_nup 0 d /pagew_nup 0 d /pageh_nup 0 d /paperw_nup 0 d /paperh_nup 0 d\r\n"
    "/nups 0 d /pgx_nup 0 d /pgy_nup 0 d /papermarg_nup 1 d /pagemarg_nup 10 d /framenup true d\r\n"
    "/nupv 15 array d /xoffset 0 d /yoffset 0 d /borderlinetype 0 d /nupangle 0 d\r\n"
    "/isx 0 d /isy 0 d /bsx 0 d /bsy 0 d /divrate 0 d /bsarate 0 d\r\n"
    "end\r\n"
    // definenup: 15 operands into nupv; LH ends pages in cells until finalpage.
    "/definenup {nupv astore pop userdict /realshowpage nupdict /realshowpage get put\r\n"
    "userdict /LH {nupshowpage} put userdict /pgx_nup 0 put userdict /pgy_nup 0 put} bd\r\n"
    // startnup: the variables, the turn, the scale that fits the grid, the centred grid, the first cell.
    "/startnup {pop pop nupv aload pop userdict begin\r\n"
    "/ny_nup ~ d /nx_nup ~ d /pageh_nup ~ d /pagew_nup ~ d pop /nupangle ~ d /bsarate ~ d /divrate ~ d\r\n"
    "/bsy ~ d /bsx ~ d /isy ~ d /isx ~ d /borderlinetype ~ d /pgy_nup ~ d /pgx_nup ~ d end\r\n"
    "nupangle rotate clippath pathbbox N 3 -1 roll sub 3 1 roll ~ sub ~\r\n"
    "papermarg_nup sub ny_nup div pagemarg_nup sub pageh_nup div\r\n"
    "~ papermarg_nup sub nx_nup div pagemarg_nup sub pagew_nup div 2 copy gt {~} if pop\r\n"
    "userdict /nups 3 -1 roll put nups @ +S\r\n"
    "userdict /paperw_nup pagew_nup pagemarg_nup nups V add put\r\n"
    "userdict /paperh_nup pageh_nup pagemarg_nup nups V add put\r\n"
    "clippath pathbbox N nupdict begin /nury ~ d /nurx ~ d /nlly ~ d /nllx ~ d\r\n"
    "/nox pagemarg_nup nups V nurx nllx sub add paperw_nup nx_nup mul sub 2 V d\r\n"
    "/noy pagemarg_nup nups V nury nlly sub add paperh_nup ny_nup mul sub 2 V d\r\n"
    "$m 0 get 0 eq {/np $m 2 get $m 3 get add d /nq $m 0 get $m 1 get add d}\r\n"
    "{/np $m 0 get $m 1 get add d /nq $m 2 get $m 3 get add d} ?\r\n"
    "userdict /xoffset np 0 gt {nllx nox add} {nurx nox sub} ? $m 4 get sub put\r\n"
    "userdict /yoffset nq 0 gt {nlly noy add} {nury noy sub} ? $m 5 get sub put end xoffset yoffset T\r\n"
    "paperw_nup paperh_nup $m matrix invertmatrix dtransform abs userdict /paperh_nup 3 -1 roll put\r\n"
    "abs userdict /paperw_nup 3 -1 roll put\r\n"
    "pagew_nup pageh_nup $m matrix invertmatrix dtransform abs userdict /pageh_nup 3 -1 roll put\r\n"
    "abs userdict /pagew_nup 3 -1 roll put\r\n"
    "$m 0 get abs $m 1 get abs lt\r\n"
    "{nx_nup ny_nup userdict /nx_nup 3 -1 roll put userdict /ny_nup 3 -1 roll put} if\r\n"
    "borderlinetype 0 gt {0.48 nups V Lw userdict /framenup true put} {userdict /framenup false put} ?\r\n"
    "$m concat pgx_nup paperw_nup mul bsarate mul pgy_nup paperh_nup mul bsarate mul T\r\n"
    "$m matrix invertmatrix concat N startpage} bd\r\n"
    "/reinitnup {startnup} bd\r\n"
    // startpage: the page's clip at its shift, of the page's size.
    "/startpage {: nupbssetxy isy add ~ isx add ~ nupbsscale $m transform\r\n"
    "pagew_nup bsarate mul pageh_nup bsarate mul $m dtransform rc} bd\r\n"
    "/realshowpage /LH ld d\r\n"
    // nupshowpage: ends the page in its cell, frames the cell and moves to the next one.
    "/nupshowpage {; $m concat\r\n"
    "framenup {: nupimageshift pagemarg_nup 2 V nups V @ $m matrix invertmatrix dtransform\r\n"
    "abs neg ~ abs neg ~ paperw_nup bsarate mul paperh_nup bsarate mul\r\n"
    "borderlinetype 1 eq {rs} {borderlinetype 2 eq {nupborderline} {pop pop pop pop} ?} ? ;} if\r\n";

// nupshowpage's advance to the next cell and the step to it, one block per variant.
constexpr char kAdvanceA[] =
    "/pgx_nup pgx_nup 1 add store pgx_nup nx_nup ge {/pgx_nup 0 store /pgy_nup pgy_nup 1 add store\r\n"
    "pgy_nup ny_nup ge {/pgy_nup 0 store 1 nx_nup sub paperw_nup mul 1 ny_nup sub paperh_nup mul}\r\n"
    "{1 nx_nup sub paperw_nup mul paperh_nup} ?} {paperw_nup 0} ?\r\n";
constexpr char kAdvanceB[] =
    "/pgy_nup pgy_nup 1 add store pgy_nup ny_nup ge {/pgy_nup 0 store /pgx_nup pgx_nup 1 add store\r\n"
    "pgx_nup nx_nup ge {/pgx_nup 0 store 1 nx_nup sub paperw_nup mul 1 ny_nup sub paperh_nup mul}\r\n"
    "{paperw_nup 1 ny_nup sub paperh_nup mul} ?} {0 paperh_nup} ?\r\n";
constexpr char kAdvanceC[] =
    "/pgx_nup pgx_nup 1 sub store pgx_nup 0 lt {/pgx_nup nx_nup 1 sub store /pgy_nup pgy_nup 1 add store\r\n"
    "pgy_nup ny_nup ge {/pgy_nup 0 store nx_nup 1 sub paperw_nup mul 1 ny_nup sub paperh_nup mul}\r\n"
    "{nx_nup 1 sub paperw_nup mul paperh_nup} ?} {paperw_nup neg 0} ?\r\n";
constexpr char kAdvanceD[] =
    "/pgy_nup pgy_nup 1 add store pgy_nup ny_nup ge {/pgy_nup 0 store /pgx_nup pgx_nup 1 sub store\r\n"
    "pgx_nup 0 lt {/pgx_nup nx_nup 1 sub store\r\n"
    "nx_nup 1 sub paperw_nup mul 1 ny_nup sub paperh_nup mul}\r\n"
    "{paperw_nup neg 1 ny_nup sub paperh_nup mul} ?} {0 paperh_nup} ?\r\n";
constexpr char kAdvanceE[] =
    "/pgy_nup pgy_nup 1 sub store pgy_nup 0 lt {/pgy_nup ny_nup 1 sub store /pgx_nup pgx_nup 1 add store\r\n"
    "pgx_nup nx_nup ge {/pgx_nup 0 store 1 nx_nup sub paperw_nup mul ny_nup 1 sub paperh_nup mul}\r\n"
    "{paperw_nup ny_nup 1 sub paperh_nup mul} ?} {0 paperh_nup neg} ?\r\n";

// The rest of the resource after the advance.
constexpr char kSetTail[] =
    "bsarate mul ~ bsarate mul ~ T $m matrix invertmatrix concat startpage} bd\r\n"
    // finalpage: the sheet is done.
    "/finalpage {; realshowpage userdict /LH nupdict /realshowpage get put} bd\r\n"
    "/nupbsscale {nups V divrate V ~ nups V divrate V ~} bd\r\n"
    "/nupbssetxy {nupangle -90 eq nupangle 0 eq or {bsx bsy}\r\n"
    "{nupangle 90 eq nupangle 180 eq or {bsx neg bsy neg} {0 0} ?} ?} bd\r\n"
    "/nupimageshift {nupbssetxy isy add ~ isx add ~ nupbsscale T} bd\r\n"
    // nupborderline: the edges of the cell that face other cells.
    "/nupborderline {nupdict begin /rh ~ d /rw ~ d /oy ~ d /ox ~ d\r\n"
    "pgx_nup 0 gt {ox oy M 0 rh - K} if pgx_nup nx_nup 1 sub lt {ox rw add oy M 0 rh - K} if\r\n"
    "pgy_nup 0 gt {ox oy M rw 0 - K} if pgy_nup ny_nup 1 sub lt {ox oy rh add M rw 0 - K} if end} bd\r\n"
    "%%EndResource\r\n";

// Closes the dictionaries the head opened and leaves nupdict current.
constexpr char kFrameTail[] =
    "end\r\n"
    "end\r\n"
    "end\r\n"
    "nupdict begin\r\n"
    "} if\r\n";

}  // namespace

NupAdvance NupAdvanceOf(uint32_t pageLayout, uint32_t orientation) {
  switch (pageLayout) {
    case 5:
      return NupAdvance::B;
    case 1:
    case 6:
      return NupAdvance::C;
    case 7:
      return NupAdvance::D;
    case 3:
      return orientation == 1 ? NupAdvance::C : NupAdvance::E;
    default:
      return NupAdvance::A;
  }
}

int EmitNupProcedureSet(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!pdev) return 1;
  PsWriteLines(devobj, driver, kFrameHead);
  PsWriteLines(devobj, driver, kSetHead);
  switch (NupAdvanceOf(pdev->nPageLayout, pdev->nOrientation)) {
    case NupAdvance::A:
      PsWriteLines(devobj, driver, kAdvanceA);
      break;
    case NupAdvance::B:
      PsWriteLines(devobj, driver, kAdvanceB);
      break;
    case NupAdvance::C:
      PsWriteLines(devobj, driver, kAdvanceC);
      break;
    case NupAdvance::D:
      PsWriteLines(devobj, driver, kAdvanceD);
      break;
    case NupAdvance::E:
      PsWriteLines(devobj, driver, kAdvanceE);
      break;
  }
  PsWriteLines(devobj, driver, kSetTail);
  PsWriteLines(devobj, driver, kFrameTail);
  return 1;
}
