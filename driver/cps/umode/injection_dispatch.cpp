// The injection-point dispatcher of the rendering plug-in.
#include "injection_dispatch.h"

#include <cstdio>
#include <cstring>

#include "feature_commands.h"
#include "hooks.h"
#include "job_id.h"
#include "load_tables.h"
#include "nup_procset.h"
#include "overlay_forms.h"
#include "page_placement.h"
#include "paper_geometry.h"
#include "pjl_blocks.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "ps_emit.h"
#include "render_state.h"
#include "separator_pages.h"
#include "sheet_decisions.h"
#include "user_auth_store.h"
#include "watermark_setup.h"

namespace {

// Indexes for GetDeviceSwitch. Driver separators need both 8 and 5 on, 0 lets the booklet modes
// suppress the watermark, and 3 gates the blank back side that Trailer writes ahead of a back
// cover.
constexpr int kSwitchBookletPrint = 0;
constexpr int kSwitchBCoverPrint = 3;
constexpr int kSwitchSeparatorByDriver = 5;
constexpr int kSwitchSeparatorAvailable = 8;

// Context of one dispatcher call, rebuilt each time from the current settings. The pointers are
// borrowed and the const functions still change what they point to, so page flags and tray choices
// outlive the Job.
struct Job {
  DEVOBJ* devobj;
  IPrintOemDriverPS* driver;
  OEMDEV* dev;
  OemPdev* pdev;
  const DeviceDescription* desc;
  uint32_t n;  // pages per sheet
  bool nup;    // N-up active
  bool capturing;

  void Write(const char* text) const { PsWrite(devobj, driver, text); }
  // With 4 pages per sheet, pages 1, 5 and 9 start a sheet. One page per sheet needs its own test,
  // because a remainder by 1 is 0 and would not match.
  bool FirstOfSheet() const { return n == 1 || pdev->nPageCount % n == 1; }
};

// Duplex values 3 and 4 are the booklet modes. Trailer gives them their own blank-page rule, and
// EndPageSetup leaves out the printer overlay for them.
bool IsBooklet(const OEMDEV* dev) { return dev->nDuplex == 3 || dev->nDuplex == 4; }

// The image-shift and binding offsets of the current side, summed.
void ShiftSums(const Job& j, int32_t* x, int32_t* y) {
  // An offset whose option is off stays 0, so the callers can take a zero sum as nothing to write.
  int32_t ix = 0, iy = 0, bx = 0, by = 0;
  if (j.dev->bImgShift) GetImageShiftOffset(&ix, &iy, j.dev, j.pdev);
  if (j.dev->bBinding) GetBindingOffset(j.devobj, &bx, &by, j.dev, j.pdev);
  *x = ix + bx;
  *y = iy + by;
}

// The offsets go out unchanged only when the output matches the input and scaling is automatic.
// Otherwise the PostScript name rate divides them, so it must be defined by the time this line
// runs.
void WriteShiftTranslate(const Job& j, int32_t x, int32_t y) {
  if (IsOutputLikeInput(j.desc, j.dev) && j.dev->bScaleAuto)
    PsPrintf(j.devobj, j.driver, "%d %d translate\n", x, y);
  else
    PsPrintf(j.devobj, j.driver, "%d rate div %d rate div translate\n", x, y);
}

void WriteBindingScale(const Job& j) {
  char s[24];
  FormatMillionths(GetBindingScale(j.devobj), s, sizeof(s));
  char line[kPsLineBuffer];
  std::snprintf(line, sizeof(line), "%s %s scale\n", s, s);
  j.Write(line);
}

void Embed(const Job& j, int16_t form) { EmbedSoftOverlayForm(j.devobj, j.driver, form); }

void BeginStream(const Job& j) {
  // The stored answers and the job ticket both open the printer's per-user key: its path is built from the
  // printer's and driver's names read once here.
  const PrinterNamesScope names(j.devobj->hPrinter);
  j.pdev->qwJobValue = 0;
  // The printer's per-user authentication values go into the job's settings. A secure print the job's own
  // settings carry (output method 3 with its encrypted password) belongs to this job and stands over the
  // stored answers, which never change for one job.
  const bool ownSecurePrint = j.dev->nOutputMethod == 3 && j.dev->nSecurePassLen > 0 &&
                              static_cast<size_t>(j.dev->nSecurePassLen) <= sizeof(j.dev->szSecurePass);
  // The copy is taken before LoadUserAuthSettings, which can overwrite these fields. It is made
  // whether or not the job has its own secure print, and the restore below depends on
  // ownSecurePrint.
  char securePass[sizeof(j.dev->szSecurePass)];
  const int16_t securePassLen = j.dev->nSecurePassLen;
  std::memcpy(securePass, j.dev->szSecurePass, sizeof(securePass));
  LoadUserAuthSettings(j.devobj->hPrinter, j.dev);
  if (ownSecurePrint) {
    j.dev->nOutputMethod = 3;
    std::memcpy(j.dev->szSecurePass, securePass, sizeof(securePass));
    j.dev->nSecurePassLen = securePassLen;
  }
  // Wipes the stack copy of the password. SecureZeroMemory is used since a plain memset of a
  // buffer that is not read again may be optimized away.
  SecureZeroMemory(securePass, sizeof(securePass));
  MakeDriverJobId(j.pdev);
  NotifyPrintStart(j.devobj, j.driver);
  // A captured form gets no PJL start block, and the end of the stream leaves out the end block on
  // the same condition.
  if (j.capturing) return;
  // Lowers the copy count before the PJL block is written: with a maximum of 99, a request for 150
  // becomes 99. A CopiesMax of 0 or less sets no limit.
  if (j.devobj->pPublicDM && j.desc->CopiesMax > 0 && j.devobj->pPublicDM->dmCopies > j.desc->CopiesMax)
    j.devobj->pPublicDM->dmCopies = j.desc->CopiesMax;
  EmitPjlStartJob(j.devobj, j.driver);
}

void EndSetup(const Job& j) {
  EmitWatermarkSetup(j.devobj, j.driver);
  EmitFrontCover(j.devobj, j.driver);
  if (!j.capturing) return;
  // Closes the "false{" written at the start of the setup. When the captured form runs, PostScript
  // skips everything between the two, including the feature commands, watermark setup and front
  // cover.
  j.Write("}if\r\n");
  j.Write("/ovlsetup where {pop\r\n");
  j.Write("initmatrix initclip\r\n");
  // Leaves the value of rotate180 on the stack, or false if no dictionary defines it, as the
  // condition of the block that follows.
  j.Write("/rotate180 where {begin rotate180 end}{false} ifelse {\r\n");
  // Moves the origin to the opposite corner before turning, so the page lands on itself. For a 612
  // by 792 page that is a translate by 612 792, then 180 rotate.
  PsPrintf(j.devobj, j.driver, "currentpagedevice /PageSize get aload pop translate %d rotate\n", 180);
  j.Write("} if\r\n");
  j.Write("ovlsetup concat\r\n");
  j.Write("} if\r\n");
  // Replays the shift procedure that BeginPageSetup defines in a job with a soft overlay. It
  // stands outside the ovlsetup block, so it runs even where ovlsetup is not defined.
  j.Write("/ovlimageshift where {begin ovlimageshift end} if\r\n");
}

// A document went on after a reset that changed its layout: its setup commands again, and the separator
// page before the job when it was not written yet.
void RestartAfterReset(const Job& j) {
  EmitFeatureCommands(j.devobj, j.driver);
  OEMDEV* dev = j.dev;
  // Separator mode 2 is the page before the job. The done flag keeps a later reset from writing it
  // a second time.
  if (!IsDriverSeparatorEnabled(dev) || dev->CoverPrinter.nSeparatorMode != 2 || j.pdev->bStartSeparatorDone) return;
  if (dev->CoverPrinter.nSeparatorTray != dev->nDefaultSource)
    EmitInTrayMacro(dev->CoverPrinter.nSeparatorTray, j.devobj, dev, j.driver);
  j.pdev->bStartSeparatorDone = 1;
  EmitSeparatorPageStart(j.devobj, j.driver);
  // Goes back to the job's own tray, so that the document pages are not fed from the separator's
  // tray.
  if (dev->nDefaultSource != dev->CoverPrinter.nSeparatorTray)
    EmitInTrayMacro(dev->nDefaultSource, j.devobj, dev, j.driver);
}

void BeginPageSetup(const Job& j) {
  OEMDEV* dev = j.dev;
  OemPdev* pdev = j.pdev;
  const bool first = j.FirstOfSheet();
  // Takes off the two dictionaries that ShowPage pushed after the previous page. Each "begin
  // begin" needs one "end end": on a sheet's first page EndPageSetup closes the pair opened here,
  // and Trailer closes the one left after the last page.
  if (j.nup && pdev->nDocPages > 1 && !first) j.Write("/definenup where {pop end end} if\n");
  if (j.capturing) j.Write("false{\r\n");
  // In N-up a form laid over the pages can be drawn only when the sheet is full, which is noticed
  // at the first page of the next sheet. The last sheet has no next page, so Trailer handles it.
  if (IsSoftOverlayActive(dev) && dev->nFormLaying != 0 && j.nup && pdev->nDocPages > 1 && first) {
    // Here k is the number of the sheet just finished. With 4 pages per sheet and a count of 5, k
    // is 1 and later is false (3 / 4 = 0); at 9, k is 2 and later is true (7 / 4 = 1). The 64-bit
    // cast keeps the subtraction signed for counts below 2.
    const uint32_t k = pdev->nNupPageCount / j.n;
    const bool later = (static_cast<int64_t>(pdev->nNupPageCount) - 2) / j.n != 0;
    switch (dev->nOverlay) {
      case 2:
        Embed(j, later && dev->bEnable2p ? dev->nFormListPos2p : dev->nFormListPos);
        break;
      case 3:
        if (!later) Embed(j, dev->nFormListPos);
        break;
      case 4:
        if (k % 2 == 0) Embed(j, dev->nFormListPos);
        break;
      case 5:
        if (k % 2 == 1) Embed(j, dev->nFormListPos);
        break;
      default:
        break;
    }
  }
  if (first) {
    int flag = pdev->nOrientation == 1 ? 1 : 0;
    // The nNup values 1 and 3 invert the orientation flag: nOrientation 1 gives flag 1, but 0 with
    // either of these.
    if (pdev->nNup == 1 || pdev->nNup == 3) flag = !flag;
    EmitOverlaySetup(j.devobj, j.driver, flag);
  }
  if (IsSoftOverlayActive(dev) && first) {
    int32_t x = 0, y = 0;
    ShiftSums(j, &x, &y);
    if (x != 0 || y != 0) {
      // Stores the shift as a named procedure instead of applying it, so that the form's own setup
      // text can find it with where and run it.
      j.Write("/ovlimageshift {\r\n");
      WriteShiftTranslate(j, x, y);
      j.Write("} bind def\r\n");
    }
  }
  bool sheetFinished = false;
  if (j.n > 1 && pdev->nDocPages > 1 && first) {
    // Finishes the previous sheet: finalpage runs while the N-up dictionaries are still open, and
    // only then are they closed. tabprocpost is replaced by an empty procedure after it runs, so
    // it takes effect once.
    j.Write("/finalpage where {pop finalpage} if\n/definenup where {pop end end} if\n");
    j.Write("/tabprocpost where {pop tabprocpost /tabprocpost {} store} if\r\n");
    sheetFinished = true;
  }
  // Must come before the reset flag is cleared in either branch below.
  if (pdev->bResetPending) EmitWatermarkMatrix(j.devobj, j.driver);
  if (!first) {
    pdev->bResetPending = 0;
  } else {
    if (pdev->bResetPending == 1 && pdev->nResetChange == -1) RestartAfterReset(j);
    pdev->bResetPending = 0;
    EmitRotate180(j.devobj, j.driver);
    // This is the name that a captured form looks up to decide whether to turn itself.
    if (dev->bRotate180) j.Write("userdict begin /rotate180 true def end\r\n");
    EmitNupProcs(j.devobj, j.driver);
    if (j.nup) {
      j.Write("/definenup where {currentdict exch begin begin} if\n");
      EmitNupParameterLine(j.devobj, j.driver);
    }
  }
  // Starts a PostScript comment, so whatever the host writes next on this line is ignored.
  if (sheetFinished) j.Write("%%");
}

void EndPageSetup(const Job& j) {
  OEMDEV* dev = j.dev;
  OemPdev* pdev = j.pdev;
  const bool likeInput = IsOutputLikeInput(j.desc, dev) != 0;
  // Centering applies only to automatic scaling onto a different output size, outside N-up and
  // without binding mode 1.
  if (!likeInput && dev->bScaleAuto && (!dev->bBinding || dev->nBindingMode != 1) && !j.nup) {
    int32_t x = 0, y = 0;
    GetCenteringOffset(j.devobj, &x, &y);
    PsPrintf(j.devobj, j.driver, "%d rate div %d rate div translate\n", x, y);
  }
  // In N-up the shift comes from nupimageshift, found in the dictionary that holds definenup.
  // ShiftSums is used for single pages.
  if (j.nup) {
    j.Write("/definenup where {begin nupimageshift end} if\n");
    if (pdev->nPageCount % j.n == 1) j.Write("/definenup where {pop end end} if\n");
  } else {
    int32_t x = 0, y = 0;
    ShiftSums(j, &x, &y);
    if (x != 0 || y != 0) WriteShiftTranslate(j, x, y);
  }
  // The printable area of the zoomed page, used by the clip redefinitions and the clip itself.
  const int clipFlag = (j.nup && dev->nBindingMode != 1) ? 1 : 0;
  // Filled only when scaling is not automatic. Both uses below are under that same test.
  int32_t width = 0, height = 0;
  if (!dev->bScaleAuto) {
    if (clipFlag) {
      width = pdev->sizPhys[0] - pdev->ptPhysOffset[0];
      height = pdev->sizPhys[1] - pdev->ptPhysOffset[1];
    } else {
      int32_t margins[4] = {};
      GetPhysicalPageArea(j.devobj, &width, &height, margins);
    }
    EmitClipRedefinitions(j.devobj, j.driver, clipFlag, width, height, dev->nScale);
  }
  // The form lies under the page, so it is written before the page content and before the zoom
  // below, which therefore does not scale it. In N-up this happens once per sheet: with 4 per
  // sheet, count 5 gives v = 5 / 4 + 1 = 2, the second sheet.
  if (dev->nFormLaying == 0 && (!j.nup || pdev->nNupPageCount % j.n == 1)) {
    const uint32_t v = j.nup ? pdev->nNupPageCount / j.n + 1 : pdev->nDocPages;
    switch (dev->nOverlay) {
      case 2:
        Embed(j, pdev->nDocPages <= 1 || !dev->bEnable2p ? dev->nFormListPos : dev->nFormListPos2p);
        break;
      case 3:
        if (pdev->nDocPages == 1) Embed(j, dev->nFormListPos);
        break;
      case 4:
        if (v % 2 == 0) Embed(j, dev->nFormListPos);
        break;
      case 5:
        if (v % 2 == 1) Embed(j, dev->nFormListPos);
        break;
      default:
        break;
    }
  }
  if (dev->bBinding && dev->nBindingMode == 1) WriteBindingScale(j);
  if (!dev->bScaleAuto) {
    // nScale is in hundredths: 7505 gives 75 and 5, written as 75.05. The %02d keeps the zero,
    // without which it would read 75.5.
    const int si = dev->nScale / 100, sf = dev->nScale % 100;
    PsPrintf(j.devobj, j.driver, "%d.%02d rate div %d.%02d rate div scale\n", si, sf, si, sf);
    EmitPrintableClip(j.devobj, j.driver, clipFlag, width, height, dev->nScale);
  }
  // The printer overlay needs dialog type 0 while IsSoftOverlayActive needs type 1. nOverlay
  // selects the pages: 2 all, 3 the first, 4 even, 5 odd, counted in sheets for N-up except in
  // case 3.
  if (j.desc->Overlay_DlgType == 0 && dev->szOvlFname_PS[0] && !IsBooklet(dev) &&
      (!j.nup || pdev->nNupPageCount % j.n == 1)) {
    const uint32_t v = j.nup ? pdev->nNupPageCount / j.n + 1 : pdev->nDocPages;
    bool on = false;
    switch (dev->nOverlay) {
      case 2:
        on = true;
        break;
      case 3:
        on = pdev->nDocPages == 1;
        break;
      case 4:
        on = v % 2 == 0;
        break;
      case 5:
        on = v % 2 == 1;
        break;
      default:
        break;
    }
    if (on) EmitPrinterOverlay(j.devobj, j.driver);
  }
  if (j.capturing) j.Write("}if\r\n");
}

void ShowPage(const Job& j) {
  OEMDEV* dev = j.dev;
  OemPdev* pdev = j.pdev;
  if (j.capturing) {
    // Turns the rest of the host's line into a comment, so a command written there does not run in
    // the captured form.
    j.Write("%%");
    return;
  }
  // A nonzero bFstPg limits the watermark to the document's first page.
  if (dev->bWmk && (!GetDeviceSwitch(kSwitchBookletPrint) || !IsBooklet(dev)) &&
      (dev->WmkInfo.bFstPg == 0 || pdev->nDocPages == 1)) {
    // Without a screen device context the watermark is left out and the page goes on. The context
    // must be released here, after the outlines are written.
    if (HDC screen = GetDC(nullptr)) {
      pdev->bClipPending = 1;
      EmitWatermarkText(j.devobj, j.driver, dev);
      // The offset is taken off both sides: a width of 4960 with an offset of 100 leaves 4760.
      EmitOutlineText(j.devobj, j.driver, screen, pdev->sizPhys[0] - 2 * pdev->ptPhysOffset[0],
                      pdev->sizPhys[1] - 2 * pdev->ptPhysOffset[1]);
      j.Write(";\r\n");
      j.Write("\r\n");
      pdev->bClipPending = 0;
      ReleaseDC(nullptr, screen);
    }
  }
  if (IsSoftOverlayActive(dev) && dev->nFormLaying != 0 && !j.nup) {
    switch (dev->nOverlay) {
      case 2:
        Embed(j, pdev->nDocPages <= 1 || !dev->bEnable2p ? dev->nFormListPos : dev->nFormListPos2p);
        break;
      case 3:
        if (pdev->nDocPages == 1) Embed(j, dev->nFormListPos);
        break;
      case 4:
        if (pdev->nDocPages % 2 == 0) Embed(j, dev->nFormListPos);
        break;
      case 5:
        if (pdev->nDocPages % 2 == 1) Embed(j, dev->nFormListPos);
        break;
      default:
        break;
    }
  }
  if (j.nup) j.Write("/definenup where {currentdict exch begin begin} if\n");
}

void Trailer(const Job& j) {
  OEMDEV* dev = j.dev;
  OemPdev* pdev = j.pdev;
  if (j.nup) j.Write("/definenup where {pop end end} if\n");
  if (IsSoftOverlayActive(dev) && dev->nFormLaying != 0 && j.nup) {
    // Zero-based index of the last sheet, so even sheets have an odd q. With 4 per sheet and 5
    // pages, q is 4 / 4 = 1, the second sheet. The count kept from the ended document is used
    // because the current one is already cleared.
    const int64_t q = (static_cast<int64_t>(pdev->nPrevNupPageCount) - 1) / j.n;
    switch (dev->nOverlay) {
      case 2:
        Embed(j, q != 0 && dev->bEnable2p ? dev->nFormListPos2p : dev->nFormListPos);
        break;
      case 3:
        if (q == 0) Embed(j, dev->nFormListPos);
        break;
      case 4:
        if (q % 2 != 0) Embed(j, dev->nFormListPos);
        break;
      case 5:
        if (q % 2 == 0) Embed(j, dev->nFormListPos);
        break;
      default:
        break;
    }
  }
  // Stays open across the early return below. EndOfFile closes it, so blank pages and end pages
  // are skipped in a captured form.
  if (j.capturing) j.Write("false{\r\n");
  const bool endSeparator = IsDriverSeparatorEnabled(dev) && dev->CoverPrinter.nSeparatorMode == 3;
  const bool backCover =
      dev->bBackCover && dev->nBackCoverMode == 1 && GetDeviceSwitch(kSwitchBCoverPrint) && !IsBooklet(dev);
  if (!endSeparator && !backCover) return;
  // The duplex check of the paper is made only for Dlg_ColorSetting 1; other values count as
  // suitable.
  const bool paperOk = j.desc->Dlg_ColorSetting != 1 || IsPaperDuplexable(j.devobj);
  if (IsBooklet(dev)) {
    // The trailer is written after the end of the document has cleared the page count: the count of the
    // document just ended is the one kept at its end. A one-page booklet then gets its empty back side, so that
    // the end separator comes on a sheet of its own.
    if (pdev->nPrevDocPages == 1 && paperOk) j.Write("showpage\n");
  } else if (dev->nDuplex != 1) {
    // The last sheet gets an empty back side, so that what follows starts on a sheet of its own.
    if (paperOk && pdev->bFrontSide == 1) j.Write("showpage\n");
  }
}

void EndOfFile(const Job& j) {
  OEMDEV* dev = j.dev;
  // The back cover comes before the end separator, which is thus the last page written.
  EmitBackCover(j.devobj, j.driver);
  if (IsDriverSeparatorEnabled(dev) && dev->CoverPrinter.nSeparatorMode == 3) {
    EmitFeatureCommands(j.devobj, j.driver);
    if (dev->CoverPrinter.nSeparatorTray != dev->nDefaultSource) {
      // Resolves the default-tray marker in the settings themselves, so the change remains after
      // this call.
      if (dev->CoverPrinter.nSeparatorTray == kTrayDefaultSource)
        dev->CoverPrinter.nSeparatorTray = dev->nDefaultSource;
      EmitInTrayMacro(dev->CoverPrinter.nSeparatorTray, j.devobj, dev, j.driver);
    }
    EmitSeparatorPageEnd(j.devobj, j.driver);
  }
  if (j.capturing) {
    j.Write("}if\r\n");
    j.Write("%%");
  }
}

}  // namespace

// Evaluated again at every injection point. The "false{" and "}if" halves are written by different
// calls, so the result must not change between them.
bool IsCapturingForm(const OEMDEV* dev, const OemPdev* pdev) {
  return dev && pdev && RenderDeviceDescription()->Overlay_DlgType == 1 && dev->bCreateForm &&
         pdev->hCaptureFile != kNoCaptureFile;
}

// A negative list position means no form is chosen. The bCreateForm test keeps this and
// IsCapturingForm from being true together.
bool IsSoftOverlayActive(const OEMDEV* dev) {
  return dev && RenderDeviceDescription()->Overlay_DlgType == 1 && dev->bOverlay && dev->nFormListPos >= 0 &&
         !dev->bCreateForm;
}

bool IsDriverSeparatorEnabled(const OEMDEV* dev) {
  return dev && GetDeviceSwitch(kSwitchSeparatorAvailable) && dev->CoverPrinter.bSeparator &&
         GetDeviceSwitch(kSwitchSeparatorByDriver);
}

// The host's injection index picks the step, and state passes between calls through the settings
// and the device data. Missing settings, device data or driver, and an index with no case, write
// nothing and still return TRUE.
BOOL DispatchPsInjection(DEVOBJ* devobj, DWORD index, IPrintOemDriverPS* driver) {
  OEMDEV* dev = DevObjOemdev(devobj);
  OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev || !driver) return TRUE;
  Job j{devobj,
        driver,
        dev,
        pdev,
        RenderDeviceDescription(),
        NupFactor(pdev->nNup),
        IsNupActive(pdev),
        IsCapturingForm(dev, pdev)};
  switch (index) {
    case PSINJECT_BEGINSTREAM:
      BeginStream(j);
      break;
    case PSINJECT_BEGINPROLOG:
      if (j.capturing) j.Write("false{\r\n");
      break;
    case PSINJECT_ENDPROLOG:
      if (j.nup) EmitNupProcedureSet(devobj, driver);
      if (j.capturing) j.Write("}if\r\n");
      break;
    case PSINJECT_BEGINSETUP:
      if (j.capturing) j.Write("false{\r\n");
      EmitFeatureCommands(devobj, driver);
      break;
    case PSINJECT_ENDSETUP:
      EndSetup(j);
      break;
    case PSINJECT_TRAILER:
      Trailer(j);
      break;
    case PSINJECT_EOF:
      EndOfFile(j);
      break;
    case PSINJECT_ENDSTREAM:
      if (!j.capturing) EmitPjlEndJob(devobj, driver);
      break;
    case PSINJECT_BEGINPAGESETUP:
      BeginPageSetup(j);
      break;
    case PSINJECT_ENDPAGESETUP:
      EndPageSetup(j);
      break;
    case PSINJECT_SHOWPAGE:
      ShowPage(j);
      break;
    default:
      break;
  }
  return TRUE;
}
