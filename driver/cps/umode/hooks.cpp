// The 27 drawing hooks: suppression, page and sheet counting, document start and end, and the escapes.
#include "hooks.h"

#include <cstring>

#include "oem_pdev.h"
#include "render_plugin.h"
#include "render_state.h"

namespace {

// The values index pfnHostDdi, starting at 0 without gaps, and run in the same order as the rows
// of RenderHookTable: kCopyBits is 1 and OEMCopyBits is row 1. Adding a hook in only one of the
// two lists shifts everything after it.
enum HookSlot {
  kRealizeBrush,
  kCopyBits,
  kBitBlt,
  kStretchBlt,
  kStretchBltROP,
  kPlgBlt,
  kTransparentBlt,
  kAlphaBlend,
  kGradientFill,
  kTextOut,
  kStrokePath,
  kFillPath,
  kStrokeAndFillPath,
  kStartPage,
  kSendPage,
  kEscape,
  kStartDoc,
  kEndDoc,
  kQueryFont,
  kQueryFontTree,
  kQueryFontData,
  kQueryAdvanceWidths,
  kFontManagement,
  kGetGlyphMode,
  kIcmCreateColorTransform,
  kIcmDeleteColorTransform,
  kQueryDeviceSupport,
};

// The surface's dhpdev is used directly as the DEVOBJ. A null surface gives a null DEVOBJ, which
// SurfPdev passes on to DevObjPdev.
DEVOBJ* SurfDevobj(SURFOBJ* so) { return so ? so->dhpdev : nullptr; }
OemPdev* SurfPdev(SURFOBJ* so) { return DevObjPdev(SurfDevobj(so)); }

// The host's function of a slot, or null (also without state).
template <typename Fn>
Fn Host(const OemPdev* pdev, HookSlot slot) {
  // The cast is unchecked: Fn must be the signature that belongs to the slot, because a mismatched
  // pair still compiles and then calls the host with the wrong arguments.
  return pdev ? reinterpret_cast<Fn>(pdev->pfnHostDdi[slot]) : nullptr;
}

// The flag is set by the suppress and cancel escapes in OEMEscape. A missing state counts as not
// suppressed, but Host then finds no function either, so the drawing hook returns FALSE.
bool Suppressed(const OemPdev* pdev) { return pdev && pdev->bSuppressOutput; }

// Copies at most max bytes of text and always terminates (max + 1 bytes at dst).
void CopyBoundedAnsi(char* dst, const char* src, size_t max) {
  // The bound is tested before src[n] is read, so src needs no terminator within its first max
  // bytes. With max 3 and "abcde", n stops at 3, "abc" is copied and dst[3] becomes the
  // terminator.
  size_t n = 0;
  while (n < max && src[n]) ++n;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// The order follows the escape numbers: an escape minus OEMESC_SETTING_EXPORT is the index of its
// export. The last entry has a different signature from the first four.
const char* const kSprinstExports[5] = {"SPRINST_SettingExport", "SPRINST_SettingImport", "SPRINST_PersonalInfoImport",
                                        "SPRINST_DefaultSetting", "SPRINST_GetErrorMsg"};
using SprinstFileFn = int(WINAPI*)(const char* printerName, const char* fileName);
using SprinstErrorFn = const char*(WINAPI*)(int code);

// Both ends are included. The five escape numbers have to be consecutive, since
// ForwardSettingEscape turns them into indexes 0 to 4 by subtraction.
bool IsSettingEscape(ULONG n) { return n >= OEMESC_SETTING_EXPORT && n <= OEMESC_GET_ERROR_MSG; }

}  // namespace

// ---- Settings transfer through TRAXQELU ----

ULONG ForwardSettingEscape(ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  WCHAR path[MAX_PATH];
  if (!BuildRenderSiblingPath(WSTR("TRAXQELU.DLL"), path, MAX_PATH)) return 0;
  // The library is held for this one call only. Every path below has to reach FreeLibrary, so a
  // new early return after this point would leak a reference.
  HMODULE ui = LoadLibraryW(path);
  if (!ui) return 0;
  FARPROC fns[5];
  // An export that is absent leaves a null entry. Each use tests its own entry, so a library with
  // only some of the five still serves those.
  for (int i = 0; i < 5; ++i) fns[i] = GetProcAddress(ui, kSprinstExports[i]);
  ULONG result = 0;
  if (escape == QUERYESCSUPPORT) {
    // Only the low 16 bits of the asked escape count.
    if (in && inSize >= 2) {
      // Copying the bytes avoids assuming that the caller's buffer is aligned for a 16-bit read.
      uint16_t asked;
      std::memcpy(&asked, in, 2);
      if (IsSettingEscape(asked)) result = fns[asked - OEMESC_SETTING_EXPORT] ? 1 : 0;
    }
  } else if (escape >= OEMESC_SETTING_EXPORT && escape <= OEMESC_DEFAULT_SETTING) {
    // The range test above limits the index to the first four exports, which share the printer and
    // file name signature.
    auto fn = reinterpret_cast<SprinstFileFn>(reinterpret_cast<void (*)()>(fns[escape - OEMESC_SETTING_EXPORT]));
    if (in && out && inSize >= kSettingEscapeInput && outSize >= 4 && fn) {
      // Application input: each name is read within its own 4096-byte half and terminated.
      char fileName[kSettingEscapeHalf];
      char printerName[kSettingEscapeHalf];
      const char* bytes = static_cast<const char*>(in);
      // The buffer holds the file name first and the printer name second, while the export takes
      // them the other way round. A half without a terminator is cut to 4095 characters, leaving
      // the last byte for the zero.
      CopyBoundedAnsi(fileName, bytes, kSettingEscapeHalf - 1);
      CopyBoundedAnsi(printerName, bytes + kSettingEscapeHalf, kSettingEscapeHalf - 1);
      int code = fn(printerName, fileName);
      // The export's own code goes to the caller's buffer. The result of 1 only says that the call
      // was made, so the caller must read the code to learn how it went.
      std::memcpy(out, &code, 4);
      result = 1;
    }
  } else if (escape == OEMESC_GET_ERROR_MSG) {
    auto fn = reinterpret_cast<SprinstErrorFn>(reinterpret_cast<void (*)()>(fns[4]));
    if (in && out && inSize >= 4 && outSize >= 1 && fn) {
      int code;
      std::memcpy(&code, in, 4);
      const char* text = fn(code);
      // Clearing the whole buffer makes a null message come back as an empty string. The test for
      // outSize of at least 1 keeps outSize - 1 from wrapping; a 16-byte buffer takes up to 15
      // characters.
      std::memset(out, 0, outSize);
      if (text) CopyBoundedAnsi(static_cast<char*>(out), text, outSize - 1);
      result = 1;
    }
  }
  // This must come after the message has been copied, because the text returned by the export may
  // live inside the library.
  FreeLibrary(ui);
  return result;
}

// ---- Suppressible drawing hooks ----

#define TN47_DRAWING_HOOK(name, slot, type, so, ...) \
  OemPdev* pdev = SurfPdev(so);                      \
  if (Suppressed(pdev)) return TRUE;                 \
  auto host = Host<type>(pdev, slot);                \
  return host ? host(__VA_ARGS__) : FALSE

DRIVER_EXPORT BOOL OEMRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) { return TRUE; }

// The macro's fourth argument picks the surface whose state is used, and the rest is the host's
// argument list, so d appears twice. While output is suppressed the hook returns TRUE, so the
// caller takes the drawing as done; without a host function it returns FALSE.
DRIVER_EXPORT BOOL OEMCopyBits(SURFOBJ* d, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* p) {
  TN47_DRAWING_HOOK(CopyBits, kCopyBits, PFN_DrvCopyBits, d, d, s, c, x, r, p);
}
// State comes from the destination because source and mask can be null for raster operations that
// do not use them.
DRIVER_EXPORT BOOL OEMBitBlt(SURFOBJ* d, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* ps,
                             POINTL* pm, BRUSHOBJ* b, POINTL* pb, ROP4 rop) {
  TN47_DRAWING_HOOK(BitBlt, kBitBlt, PFN_DrvBitBlt, d, d, s, m, c, x, r, ps, pm, b, pb, rop);
}
DRIVER_EXPORT BOOL OEMStretchBlt(SURFOBJ* d, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, COLORADJUSTMENT* ca,
                                 POINTL* ho, RECTL* rd, RECTL* rs, POINTL* pm, ULONG mode) {
  TN47_DRAWING_HOOK(StretchBlt, kStretchBlt, PFN_DrvStretchBlt, d, d, s, m, c, x, ca, ho, rd, rs, pm, mode);
}
DRIVER_EXPORT BOOL OEMStretchBltROP(SURFOBJ* d, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, COLORADJUSTMENT* ca,
                                    POINTL* ho, RECTL* rd, RECTL* rs, POINTL* pm, ULONG mode, BRUSHOBJ* b, DWORD rop) {
  TN47_DRAWING_HOOK(StretchBltROP, kStretchBltROP, PFN_DrvStretchBltROP, d, d, s, m, c, x, ca, ho, rd, rs, pm, mode, b,
                    rop);
}
DRIVER_EXPORT BOOL OEMPlgBlt(SURFOBJ* d, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, COLORADJUSTMENT* ca,
                             POINTL* bo, POINTFIX* pf, RECTL* rs, POINTL* pm, ULONG mode) {
  TN47_DRAWING_HOOK(PlgBlt, kPlgBlt, PFN_DrvPlgBlt, d, d, s, m, c, x, ca, bo, pf, rs, pm, mode);
}
DRIVER_EXPORT BOOL OEMTransparentBlt(SURFOBJ* d, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* rd, RECTL* rs, ULONG t,
                                     ULONG r) {
  TN47_DRAWING_HOOK(TransparentBlt, kTransparentBlt, PFN_DrvTransparentBlt, d, d, s, c, x, rd, rs, t, r);
}
DRIVER_EXPORT BOOL OEMAlphaBlend(SURFOBJ* d, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* rd, RECTL* rs, BLENDOBJ* b) {
  TN47_DRAWING_HOOK(AlphaBlend, kAlphaBlend, PFN_DrvAlphaBlend, d, d, s, c, x, rd, rs, b);
}
// The macro declares locals and returns on every path, so it has to be the last thing in the body,
// and the parameters must not be called pdev or host.
DRIVER_EXPORT BOOL OEMGradientFill(SURFOBJ* so, CLIPOBJ* c, XLATEOBJ* x, TRIVERTEX* v, ULONG nv, PVOID mesh, ULONG nm,
                                   RECTL* ext, POINTL* org, ULONG mode) {
  TN47_DRAWING_HOOK(GradientFill, kGradientFill, PFN_DrvGradientFill, so, so, c, x, v, nv, mesh, nm, ext, org, mode);
}
DRIVER_EXPORT BOOL OEMTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* f, CLIPOBJ* c, RECTL* extra, RECTL* opaque,
                              BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* org, MIX mix) {
  TN47_DRAWING_HOOK(TextOut, kTextOut, PFN_DrvTextOut, so, so, str, f, c, extra, opaque, fore, back, org, mix);
}
DRIVER_EXPORT BOOL OEMStrokePath(SURFOBJ* so, PATHOBJ* p, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* b, POINTL* org,
                                 LINEATTRS* la, MIX mix) {
  TN47_DRAWING_HOOK(StrokePath, kStrokePath, PFN_DrvStrokePath, so, so, p, c, x, b, org, la, mix);
}
DRIVER_EXPORT BOOL OEMFillPath(SURFOBJ* so, PATHOBJ* p, CLIPOBJ* c, BRUSHOBJ* b, POINTL* org, MIX mix, FLONG fl) {
  TN47_DRAWING_HOOK(FillPath, kFillPath, PFN_DrvFillPath, so, so, p, c, b, org, mix, fl);
}
DRIVER_EXPORT BOOL OEMStrokeAndFillPath(SURFOBJ* so, PATHOBJ* p, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* bs, LINEATTRS* la,
                                        BRUSHOBJ* bf, POINTL* org, MIX mix, FLONG fl) {
  TN47_DRAWING_HOOK(StrokeAndFillPath, kStrokeAndFillPath, PFN_DrvStrokeAndFillPath, so, so, p, c, x, bs, la, bf, org,
                    mix, fl);
}

// ---- Pages and documents ----

// Counts the page, and the sides and sheets it begins, before the host starts it.
DRIVER_EXPORT BOOL OEMStartPage(SURFOBJ* so) {
  DEVOBJ* devobj = SurfDevobj(so);
  OemPdev* pdev = DevObjPdev(devobj);
  if (pdev) {
    // OEMEndDoc sets these three counters back to zero, so they count within one document.
    ++pdev->nPageCount;
    ++pdev->nDocPages;
    ++pdev->nNupPageCount;
    const uint32_t before = pdev->nPageCount - 1;
    // Taken from the first page only. As nPageCount restarts with each document, the orientation
    // is read again for the next one.
    if (pdev->nPageCount == 1 && devobj->pPublicDM)
      pdev->nOrientation = static_cast<uint32_t>(devobj->pPublicDM->dmOrientation);
    // before is the zero-based number of this page. With a factor of 4, pages 1, 5 and 9 (before
    // 0, 4 and 8) open a new side. NupFactor must not return 0, as it is the divisor.
    const bool newSide = before % NupFactor(pdev->nNup) == 0;
    const OEMDEV* dev = DevObjOemdev(devobj);
    const DeviceDescription* desc = RenderDeviceDescription();
    // An nDuplex of 1 means one-sided, and a missing OEMDEV is treated the same way. The paper is
    // consulted only for devices whose Dlg_ColorSetting is 1, and it can only turn duplex off.
    bool duplex = dev && dev->nDuplex != 1;
    if (duplex && desc && desc->Dlg_ColorSetting == 1) duplex = IsPaperDuplexable(devobj) != 0;
    if (duplex) {
      if (newSide) {
        ++pdev->nSideCount;
        // Sides alternate, and only a front side adds a sheet. Starting with bFrontSide at 0 and
        // one page per side, five pages give front, back, front, back, front: five sides on three
        // sheets.
        if (pdev->bFrontSide == 1) {
          pdev->bFrontSide = 0;
        } else {
          pdev->bFrontSide = 1;
          ++pdev->nSheetCount;
        }
      }
    } else {
      // One-sided output stays on the front, and each new side is also a new sheet: four pages
      // with a factor of 2 make two sides and two sheets.
      pdev->bFrontSide = 1;
      if (newSide) {
        ++pdev->nSideCount;
        ++pdev->nSheetCount;
      }
    }
  }
  // The counters already include this page when the host runs, so code called from within the
  // host's start of page sees the new values.
  auto host = Host<PFN_DrvStartPage>(pdev, kStartPage);
  return host ? host(so) : FALSE;
}

// Neither this hook nor OEMStartPage looks at suppression: pages still begin and end at the host
// while their drawing is dropped.
DRIVER_EXPORT BOOL OEMSendPage(SURFOBJ* so) {
  auto host = Host<PFN_DrvSendPage>(SurfPdev(so), kSendPage);
  return host ? host(so) : FALSE;
}

DRIVER_EXPORT BOOL OEMStartDoc(SURFOBJ* so, LPWSTR docName, DWORD jobId) {
  OemPdev* pdev = SurfPdev(so);
  // A repeated start before OEMEndDoc keeps the first name and job number, yet the call still goes
  // to the host.
  if (pdev && pdev->bDocStarted == 0) {
    pdev->bDocStarted = 1;
    pdev->dwJobId = jobId;
    // Clearing first supplies the terminator for the copy below, which writes at most 200
    // characters and no zero. The array therefore needs room for at least 201.
    std::memset(pdev->szDocName, 0, sizeof(pdev->szDocName));
    // Only the stored copy gets the text "null"; the host receives the original docName pointer.
    const WCHAR* name = docName ? docName : WSTR("null");
    for (size_t i = 0; i < 200 && name[i]; ++i) pdev->szDocName[i] = name[i];
    // The name ends at its first line feed, so "Report\nDraft" is kept as "Report". The characters
    // after it stay in the array behind the terminator.
    for (WCHAR& c : pdev->szDocName)
      if (c == WSTR('\n')) {
        c = 0;
        break;
      }
  }
  auto host = Host<PFN_DrvStartDoc>(pdev, kStartDoc);
  return host ? host(so, docName, jobId) : FALSE;
}

DRIVER_EXPORT BOOL OEMEndDoc(SURFOBJ* so, FLONG fl) {
  DEVOBJ* devobj = SurfDevobj(so);
  OemPdev* pdev = DevObjPdev(devobj);
  if (pdev) {
    // The totals have to be saved before they are zeroed below. After a document of 12 pages
    // nPrevDocPages is 12 and nDocPages is 0.
    pdev->nPrevDocPages = pdev->nDocPages;
    pdev->nPrevNupPageCount = pdev->nNupPageCount;
    // Reopens the guard in OEMStartDoc, so the next document records its own name and job number.
    pdev->bDocStarted = 0;
    pdev->bStartSeparatorDone = 0;
    pdev->dwCleared740 = 0;
    pdev->nDocPages = 0;
    pdev->nPageCount = 0;
    pdev->nNupPageCount = 0;
  }
  // The counters are already reset here, so code running under the host's end of document finds
  // the totals only in the nPrev fields.
  auto host = Host<PFN_DrvEndDoc>(pdev, kEndDoc);
  BOOL result = host ? host(so, fl) : FALSE;
  // Closing waits until the host has returned, so the handle is still valid for output produced
  // while the document ends.
  if (pdev && pdev->hCaptureFile != kNoCaptureFile) {
    const DeviceDescription* desc = RenderDeviceDescription();
    const OEMDEV* dev = DevObjOemdev(devobj);
    // The handle is closed only for a job that creates a form on a device with Overlay_DlgType 1.
    // In other cases it stays open and stored.
    if (desc && desc->Overlay_DlgType == 1 && dev && dev->bCreateForm) {
      CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(pdev->hCaptureFile)));
      // Resetting the field keeps a later OEMEndDoc from closing the same handle twice.
      pdev->hCaptureFile = kNoCaptureFile;
    }
  }
  return result;
}

// ---- Escapes ----

DRIVER_EXPORT ULONG OEMEscape(SURFOBJ* so, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  DEVOBJ* devobj = SurfDevobj(so);
  OemPdev* pdev = DevObjPdev(devobj);
  auto host = Host<PFN_DrvEscape>(pdev, kEscape);
  // Passes the call on with its arguments unchanged; without a host function the answer is 0,
  // which means not supported.
  auto toHost = [&]() -> ULONG { return host ? host(so, escape, inSize, in, outSize, out) : 0; };

  // A question needs at least the 16-bit escape number it asks about.
  uint16_t asked = 0;
  const bool question = escape == QUERYESCSUPPORT;
  if (question) {
    if (!in || inSize < 2) return toHost();
    std::memcpy(&asked, in, 2);
  }
  // Settings escapes, and questions about them, are answered before any device state is needed, so
  // they also work without an OemPdev.
  if (IsSettingEscape(escape) || (question && IsSettingEscape(asked)))
    return ForwardSettingEscape(escape, inSize, in, outSize, out);
  const OEMDEV* dev = DevObjOemdev(devobj);
  // With bPassthruOff set, a four-byte question about one of these escapes is answered with 0, so
  // an application that asks first learns that passthrough is not available. Only the question is
  // handled here; the escapes themselves go on to the host.
  if (question && inSize == 4 && dev && dev->bPassthruOff) {
    switch (asked) {
      case PASSTHROUGH:
      case POSTSCRIPT_DATA:
      case POSTSCRIPT_IGNORE:
      case POSTSCRIPT_PASSTHROUGH:
      case POSTSCRIPT_IDENTIFY:
      case SPCLPASSTHROUGH2:
        return 0;
      default:
        break;
    }
  }
  // A question that was not answered above carries QUERYESCSUPPORT as its escape, so it ends in
  // the default branch and the host answers it.
  switch (escape) {
    case OEMESC_GET_OEMDEV:
      // The buffer must hold the whole structure; a smaller one gets 0 and is left untouched
      // rather than partly filled.
      if (!out || outSize < sizeof(OEMDEV) || !dev) return 0;
      std::memcpy(out, dev, sizeof(OEMDEV));
      return 1;
    case OEMESC_GET_PDEV:
      if (!out || outSize < sizeof(OemPdev) || !pdev) return 0;
      std::memcpy(out, pdev, sizeof(OemPdev));
      return 1;
    case OEMESC_SET_CAPTURE_FILE:
      if (!in || inSize < 8 || !pdev) return 0;
      std::memcpy(&pdev->hCaptureFile, in, 8);
      return 1;
    // Both escapes set the same flag. From then on the drawing hooks skip the host, while page,
    // document and font calls still reach it.
    case OEMESC_SUPPRESS_OUTPUT:
    case OEMESC_CANCEL_FORM_CAPTURE:
      if (!pdev) return 0;
      pdev->bSuppressOutput = 1;
      return 1;
    // Both queries read that one flag, so either reports a suppression set through the other's
    // escape. Without state the answer is 0.
    case OEMESC_QUERY_SUPPRESS:
    case OEMESC_QUERY_FORM_CAPTURE_CANCELLED:
      return pdev && pdev->bSuppressOutput ? 1 : 0;
    default:
      return toHost();
  }
}

// ---- Forwarding hooks ----

DRIVER_EXPORT IFIMETRICS* OEMQueryFont(DHPDEV d, ULONG_PTR file, ULONG face, ULONG_PTR* id) {
  auto host = Host<PFN_DrvQueryFont>(DevObjPdev(d), kQueryFont);
  return host ? host(d, file, face, id) : nullptr;
}
DRIVER_EXPORT PVOID OEMQueryFontTree(DHPDEV d, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id) {
  auto host = Host<PFN_DrvQueryFontTree>(DevObjPdev(d), kQueryFontTree);
  return host ? host(d, file, face, mode, id) : nullptr;
}
DRIVER_EXPORT LONG OEMQueryFontData(DHPDEV d, FONTOBJ* f, ULONG mode, HGLYPH g, GLYPHDATA* gd, PVOID pv, ULONG cj) {
  auto host = Host<PFN_DrvQueryFontData>(DevObjPdev(d), kQueryFontData);
  // Failure is -1 here because 0 can be a valid size for glyph data.
  return host ? host(d, f, mode, g, gd, pv, cj) : -1;
}
DRIVER_EXPORT BOOL OEMQueryAdvanceWidths(DHPDEV d, FONTOBJ* f, ULONG mode, HGLYPH* g, PVOID w, ULONG n) {
  auto host = Host<PFN_DrvQueryAdvanceWidths>(DevObjPdev(d), kQueryAdvanceWidths);
  return host ? host(d, f, mode, g, w, n) : FALSE;
}
// This hook receives a surface, so its state comes through SurfPdev, unlike the font queries
// around it.
DRIVER_EXPORT ULONG OEMFontManagement(SURFOBJ* so, FONTOBJ* f, ULONG mode, ULONG cjIn, PVOID in, ULONG cjOut,
                                      PVOID out) {
  auto host = Host<PFN_DrvFontManagement>(SurfPdev(so), kFontManagement);
  return host ? host(so, f, mode, cjIn, in, cjOut, out) : 0;
}
DRIVER_EXPORT ULONG OEMGetGlyphMode(DHPDEV d, FONTOBJ* f) {
  auto host = Host<PFN_DrvGetGlyphMode>(DevObjPdev(d), kGetGlyphMode);
  return host ? host(d, f) : 0;
}
DRIVER_EXPORT HANDLE OEMIcmCreateColorTransform(DHPDEV d, LOGCOLORSPACEW* cs, PVOID src, ULONG cjSrc, PVOID dst,
                                                ULONG cjDst, PVOID target, ULONG cjTarget, DWORD reserved) {
  auto host = Host<PFN_DrvIcmCreateColorTransform>(DevObjPdev(d), kIcmCreateColorTransform);
  return host ? host(d, cs, src, cjSrc, dst, cjDst, target, cjTarget, reserved) : nullptr;
}
DRIVER_EXPORT BOOL OEMIcmDeleteColorTransform(DHPDEV d, HANDLE transform) {
  auto host = Host<PFN_DrvIcmDeleteColorTransform>(DevObjPdev(d), kIcmDeleteColorTransform);
  return host ? host(d, transform) : FALSE;
}
DRIVER_EXPORT BOOL OEMQueryDeviceSupport(SURFOBJ* so, XLATEOBJ* x, XFORMOBJ* xf, ULONG type, ULONG cjIn, PVOID in,
                                         ULONG cjOut, PVOID out) {
  auto host = Host<PFN_DrvQueryDeviceSupport>(SurfPdev(so), kQueryDeviceSupport);
  return host ? host(so, x, xf, type, cjIn, in, cjOut, out) : FALSE;
}

// ---- The table handed to the host ----

const DRVFN* RenderHookTable() {
  // The table is static, so the returned pointer stays valid while the module is loaded. More rows
  // than kHookCount fail to compile, but too few would leave zeroed rows at the end, so the count
  // has to change together with the list.
  static const DRVFN table[kHookCount] = {
      {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&OEMRealizeBrush)},
      {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&OEMCopyBits)},
      {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&OEMBitBlt)},
      {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&OEMStretchBlt)},
      {INDEX_DrvStretchBltROP, reinterpret_cast<PFN>(&OEMStretchBltROP)},
      {INDEX_DrvPlgBlt, reinterpret_cast<PFN>(&OEMPlgBlt)},
      {INDEX_DrvTransparentBlt, reinterpret_cast<PFN>(&OEMTransparentBlt)},
      {INDEX_DrvAlphaBlend, reinterpret_cast<PFN>(&OEMAlphaBlend)},
      {INDEX_DrvGradientFill, reinterpret_cast<PFN>(&OEMGradientFill)},
      {INDEX_DrvTextOut, reinterpret_cast<PFN>(&OEMTextOut)},
      {INDEX_DrvStrokePath, reinterpret_cast<PFN>(&OEMStrokePath)},
      {INDEX_DrvFillPath, reinterpret_cast<PFN>(&OEMFillPath)},
      {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(&OEMStrokeAndFillPath)},
      {INDEX_DrvStartPage, reinterpret_cast<PFN>(&OEMStartPage)},
      {INDEX_DrvSendPage, reinterpret_cast<PFN>(&OEMSendPage)},
      {INDEX_DrvEscape, reinterpret_cast<PFN>(&OEMEscape)},
      {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&OEMStartDoc)},
      {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&OEMEndDoc)},
      {INDEX_DrvQueryFont, reinterpret_cast<PFN>(&OEMQueryFont)},
      {INDEX_DrvQueryFontTree, reinterpret_cast<PFN>(&OEMQueryFontTree)},
      {INDEX_DrvQueryFontData, reinterpret_cast<PFN>(&OEMQueryFontData)},
      {INDEX_DrvQueryAdvanceWidths, reinterpret_cast<PFN>(&OEMQueryAdvanceWidths)},
      {INDEX_DrvFontManagement, reinterpret_cast<PFN>(&OEMFontManagement)},
      {INDEX_DrvGetGlyphMode, reinterpret_cast<PFN>(&OEMGetGlyphMode)},
      {INDEX_DrvIcmCreateColorTransform, reinterpret_cast<PFN>(&OEMIcmCreateColorTransform)},
      {INDEX_DrvIcmDeleteColorTransform, reinterpret_cast<PFN>(&OEMIcmDeleteColorTransform)},
      {INDEX_DrvQueryDeviceSupport, reinterpret_cast<PFN>(&OEMQueryDeviceSupport)},
  };
  return table;
}
