// Overlay forms in the job: a captured form file replayed on a page inside a save/restore frame, the matrix
// (/ovlsetup) in which a replayed form draws, and the command that calls a form stored in the device.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

// Body bytes read and written at a time when a form file is replayed.
inline constexpr size_t kOverlayBodyChunk = 64 * 1024;
// The page-status line that ends a captured job's first page; the replay stops before it.
inline constexpr char kFormFirstPageEnd[] = "(%%[Page: 1";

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
