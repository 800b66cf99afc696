// Overlay forms in the job: a captured form file replayed on a page inside a save/restore frame (run as a
// counted part of the job's file under stopped, so that an error or a quit in it ends the form and not the
// job; a form that failed once is left out of the job's later pages), the matrix
// (/ovlsetup) in which a replayed form draws, and the command that calls a form stored in the device.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "form_file.h"

// Body bytes read and written at a time when a form file is replayed.
inline constexpr size_t kOverlayBodyChunk = 64 * 1024;

// The procedure that runs a form: given the body's byte count, it reads that many bytes of the job's file as
// the form under stopped, with quit turned into stop, and throws away what the form left on the operand stack.
// It answers true when the form failed, after a message on the interpreter's output; a form that failed
// before (its flag in globaldict, which the page's restore leaves) is skipped unread.
inline constexpr char kOverlayFormRunner[] =
    "userdict /tn47ovlrun {\r\n"
    " currentfile exch () /SubFileDecode filter userdict /tn47ovlf 3 -1 roll put\r\n"
    " globaldict userdict /tn47ovlflag get known {userdict /tn47ovlf get flushfile false} {\r\n"
    "  userdict /tn47ovldepth count put\r\n"
    "  << /quit {stop} >> begin\r\n"
    "  userdict /tn47ovlf get cvx stopped userdict exch /tn47ovlerr exch put\r\n"
    "  userdict /tn47ovlf get flushfile\r\n"
    "  count userdict /tn47ovldepth get 2 sub sub dup 0 gt {{pop} repeat} {pop} ifelse\r\n"
    "  userdict /tn47ovlerr get dup {\r\n"
    "   (%%[ Warning: the overlay form failed: ) print\r\n"
    "   $error /newerror get {$error /errorname get 64 string cvs} {(stop or quit)} ifelse print\r\n"
    "   (; it is left out of the rest of the job ]%%) = flush $error /newerror false put\r\n"
    "  } if\r\n"
    " } ifelse\r\n"
    "} bind put\r\n";

// Writes the soft overlay form registered at formIndex (0-based) of the job owner's list, or nothing when
// soft overlays are off, the job is being captured as a form, or the form cannot be read (the debug output
// then says why). 1 written, 0 nothing written.
int EmbedSoftOverlayForm(DEVOBJ* devobj, IPrintOemDriverPS* driver, int16_t formIndex);
// Writes the /ovlsetup matrix of the sheet; flag 1 for a portrait printed sheet. 1 written, 0 nothing (no
// paper row for the job's paper).
int EmitOverlaySetup(DEVOBJ* devobj, IPrintOemDriverPS* driver, int flag);
// Writes the command that calls the device's stored form named by szOvlFname_PS. 1 when a command was
// written.
int EmitPrinterOverlay(DEVOBJ* devobj, IPrintOemDriverPS* driver);
