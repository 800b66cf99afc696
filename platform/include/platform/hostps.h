// Platform layer: the host PostScript driver's rendering side, as a rendering plug-in sees it.
//
// The plug-in interfaces of the host (IPrintOemPS2, IPrintOemDriverPS, and the UI plug-in's), their records
// (DEVOBJ, OEMDMPARAM, ...) and the graphics engine's records and DDI function types are declared in
// platform/printer_plugins.h, which the Windows build shares; it is included here after the stand-in's
// declarations it builds on. Here besides: the escapes and the job stream's injection points of the platform's
// GDI header, and the engine's palettes.
#pragma once

#include "platform/com.h"
#include "platform/hostui.h"
#include "platform/printtypes.h"
#include "platform/types.h"

// GDI records the DDI function types name; a plug-in only forwards them.
struct COLORADJUSTMENT;
struct TRIVERTEX;
struct LOGCOLORSPACEW;

// Escapes the engine passes through DrvEscape.
#define QUERYESCSUPPORT 8
#define PASSTHROUGH 19
#define POSTSCRIPT_DATA 37
#define POSTSCRIPT_IGNORE 38
#define POSTSCRIPT_PASSTHROUGH 4115
#define POSTSCRIPT_IDENTIFY 4117
#define SPCLPASSTHROUGH2 4568

// ---- Injection points of the host's job stream (Command) ----

#define PSINJECT_BEGINSTREAM 1
#define PSINJECT_PSADOBE 2
#define PSINJECT_PAGESATEND 3
#define PSINJECT_PAGES 4
#define PSINJECT_DOCNEEDEDRES 5
#define PSINJECT_DOCSUPPLIEDRES 6
#define PSINJECT_PAGEORDER 7
#define PSINJECT_ORIENTATION 8
#define PSINJECT_BOUNDINGBOX 9
#define PSINJECT_DOCUMENTPROCESSCOLORS 10
#define PSINJECT_COMMENTS 11
#define PSINJECT_BEGINDEFAULTS 12
#define PSINJECT_ENDDEFAULTS 13
#define PSINJECT_BEGINPROLOG 14
#define PSINJECT_ENDPROLOG 15
#define PSINJECT_BEGINSETUP 16
#define PSINJECT_ENDSETUP 17
#define PSINJECT_TRAILER 18
#define PSINJECT_EOF 19
#define PSINJECT_ENDSTREAM 20
#define PSINJECT_DOCUMENTPROCESSCOLORSATEND 21
#define PSINJECT_PAGENUMBER 100
#define PSINJECT_BEGINPAGESETUP 101
#define PSINJECT_ENDPAGESETUP 102
#define PSINJECT_PAGETRAILER 103
#define PSINJECT_PLATECOLOR 104
#define PSINJECT_SHOWPAGE 105
#define PSINJECT_PAGEBBOX 106
#define PSINJECT_ENDPAGECOMMENTS 107
#define PSINJECT_VMSAVE 200
#define PSINJECT_VMRESTORE 201

#include "platform/printer_plugins.h"

// ---- Engine palettes ----

// The engine's palette object as the host stand-in keeps it: a tag, the mode and the colours.
struct EnginePalette {
  uint32_t tag;  // kEnginePaletteTag while alive
  ULONG iMode;
  ULONG cColors;
};
inline constexpr uint32_t kEnginePaletteTag = 0x4C415045;  // "EPAL"

// Creates an engine palette (PAL_RGB needs no colours). Null for an unknown mode.
inline HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                 FLONG flBlue) {
  (void)pulColors, (void)flRed, (void)flGreen, (void)flBlue;
  if (iMode != PAL_RGB && iMode != PAL_INDEXED) return nullptr;
  return reinterpret_cast<HPALETTE>(new EnginePalette{kEnginePaletteTag, iMode, cColors});
}

// Deletes a palette made by EngCreatePalette; FALSE for anything else.
inline BOOL EngDeletePalette(HPALETTE hpal) {
  auto* p = reinterpret_cast<EnginePalette*>(hpal);
  if (!p || p->tag != kEnginePaletteTag) return FALSE;
  p->tag = 0;
  delete p;
  return TRUE;
}
