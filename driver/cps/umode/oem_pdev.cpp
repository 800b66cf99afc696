// The OemPdev life cycle: EnablePDEV, ResetPDEV and DisablePDEV.
#include "oem_pdev.h"

#include <cstring>
#include <vector>

#include "job_values.h"
#include "watermark_refresh.h"
#include "watermark_text.h"

// Sets up, carries over and destroys the plug-in's per-device-context state. EnableOemPdev zeroes
// the OemPdev, stores the host's DDI functions in the order of this list, copies the job settings
// and adjusts what GDI is told about the surface. ResetOemPdev runs on an old and a new context
// that are both already enabled, and moves a started document's progress across, comparing the two
// DEVMODEs to decide whether page counting continues or restarts. DisableOemPdev frees what the
// state owns and then the state itself. Slot i of pfnHostDdi belongs to entry i here, so
// reordering the list moves the slots.
const ULONG kHookDdiIndex[kHookCount] = {
    INDEX_DrvRealizeBrush,
    INDEX_DrvCopyBits,
    INDEX_DrvBitBlt,
    INDEX_DrvStretchBlt,
    INDEX_DrvStretchBltROP,
    INDEX_DrvPlgBlt,
    INDEX_DrvTransparentBlt,
    INDEX_DrvAlphaBlend,
    INDEX_DrvGradientFill,
    INDEX_DrvTextOut,
    INDEX_DrvStrokePath,
    INDEX_DrvFillPath,
    INDEX_DrvStrokeAndFillPath,
    INDEX_DrvStartPage,
    INDEX_DrvSendPage,
    INDEX_DrvEscape,
    INDEX_DrvStartDoc,
    INDEX_DrvEndDoc,
    INDEX_DrvQueryFont,
    INDEX_DrvQueryFontTree,
    INDEX_DrvQueryFontData,
    INDEX_DrvQueryAdvanceWidths,
    INDEX_DrvFontManagement,
    INDEX_DrvGetGlyphMode,
    INDEX_DrvIcmCreateColorTransform,
    INDEX_DrvIcmDeleteColorTransform,
    INDEX_DrvQueryDeviceSupport,
};

namespace {

// The N-up code the device context counts with: posters (7-9) and N-up off count as 0.
uint32_t JobNup(const OEMDEV* dev) {
  if (!dev || !dev->bNup) return 0;
  return (dev->nNup >= 7 && dev->nNup <= 9) ? 0 : dev->nNup;
}

// Equal up to a shared terminator is enough, so leftover characters behind it do not count as a
// difference. The limit cch bounds the scan for arrays that are filled to the end.
bool SameWide(const WCHAR* a, const WCHAR* b, size_t cch) {
  for (size_t i = 0; i < cch; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// Sets GCAPS_DONTJOURNAL for a printer without a local key (a connection); otherwise a watermark job
// clears it so that the watermark is drawn on every page.
void DecideJournaling(const DEVOBJ* devobj, const OEMDEV* dev, DEVINFO* devInfo) {
  const bool watermark = dev && dev->bWmk;
  // Without a watermark a local printer leaves the flag as it is, and a connection sets it: a flag the host
  // set already stays set either way, and the printer's record and key need not be read.
  if (!watermark && (devInfo->flGraphicsCaps & GCAPS_DONTJOURNAL)) return;
  // Stays false when the printer cannot be queried or its name does not fit the key, so a failure
  // along the way is treated like a local printer.
  bool connection = false;
  DWORD needed = 0;
  if (devobj->hPrinter) {
    // The first call passes no buffer and only asks for the size, so its result is not tested;
    // needed tells whether there is something to fetch.
    GetPrinterW(devobj->hPrinter, 2, nullptr, 0, &needed);
    if (needed > 0) {
      std::vector<BYTE> buffer(needed);
      if (GetPrinterW(devobj->hPrinter, 2, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        WCHAR key[MAX_PATH * 2];
        if (info->pPrinterName &&
            SUCCEEDED(
                StringCchCopyW(key, MAX_PATH * 2, WSTR("System\\CurrentControlSet\\Control\\Print\\Printers\\")))) {
          size_t base = 0;
          while (key[base]) ++base;
          if (SUCCEEDED(StringCchCatW(key, MAX_PATH * 2, info->pPrinterName))) {
            // A backslash separates registry keys, so those in the printer name become commas.
            // Starting at base leaves the path prefix intact: \\server\printer is looked up as
            // ,,server,printer.
            for (size_t i = base; key[i]; ++i)
              if (key[i] == WSTR('\\')) key[i] = WSTR(',');
            HKEY hkey = nullptr;
            LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hkey);
            if (status == ERROR_SUCCESS) RegCloseKey(hkey);
            // Only a missing key marks a connection. Another error, such as denied access, leaves
            // the printer counted as local.
            connection = status == ERROR_FILE_NOT_FOUND;
          }
        }
      }
    }
  }
  // A connection wins over a watermark, so the flag is set even for a watermark job. With neither,
  // the flag is left untouched.
  if (connection)
    devInfo->flGraphicsCaps |= GCAPS_DONTJOURNAL;
  else if (watermark)
    devInfo->flGraphicsCaps &= ~GCAPS_DONTJOURNAL;
}

// The paper gate of a reset: the same paper, source, duplex and media, and either N-up or the same
// orientation.
bool SamePaper(const DEVMODEW* o, const DEVMODEW* n, const OEMDEV* od, const OEMDEV* nd) {
  if (o->dmPaperSize != n->dmPaperSize || o->dmPaperLength != n->dmPaperLength || o->dmPaperWidth != n->dmPaperWidth ||
      o->dmDefaultSource != n->dmDefaultSource || o->dmDuplex != n->dmDuplex || o->dmMediaType != n->dmMediaType)
    return false;
  if (od->sizInUserDefPaperMM.cx != nd->sizInUserDefPaperMM.cx ||
      od->sizInUserDefPaperMM.cy != nd->sizInUserDefPaperMM.cy)
    return false;
  // JobNup reads the old settings only. A poster code such as 8 counts as 0 there, so a poster job
  // needs an unchanged orientation, while a job with code 2 may turn its pages and stay in the
  // group.
  return JobNup(od) != 0 || o->dmOrientation == n->dmOrientation;
}

bool SameProfile(const ColorProfileEntry& a, const ColorProfileEntry& b) {
  return SameWide(a.szProfileName, b.szProfileName, 41) && SameWide(a.szDownloadName, b.szDownloadName, 41);
}

// The layout gate of a reset: every setting that shapes the printed page is unchanged.
bool SameLayout(const OEMDEV* o, const OEMDEV* n) {
  // The OHP mode counts only while OHP is on, so a leftover mode value in a job without OHP is not
  // seen as a layout change.
  auto ohp = [](const OEMDEV* d) { return d->bOHP ? d->nOHPMode : 0; };
  if (o->nOutPaperSize != n->nOutPaperSize || ohp(o) != ohp(n) || o->nOHPTray != n->nOHPTray ||
      o->nBinding != n->nBinding || o->nBindingUp != n->nBindingUp || o->nBindingDown != n->nBindingDown ||
      o->nScale != n->nScale || o->nResoH != n->nResoH || o->nResoV != n->nResoV || o->nResoHV != n->nResoHV ||
      o->bRotate180 != n->bRotate180 || o->nFrontImgShiftX != n->nFrontImgShiftX ||
      o->nFrontImgShiftY != n->nFrontImgShiftY || o->nBackImgShiftX != n->nBackImgShiftX ||
      o->nBackImgShiftY != n->nBackImgShiftY || o->nOverlay != n->nOverlay)
    return false;
  auto sameObj = [](const ObjectColorInfo& a, const ObjectColorInfo& b) {
    return a.nScreen == b.nScreen && a.nColorChg == b.nColorChg && a.nMkBlack == b.nMkBlack;
  };
  if (o->nColorMode != n->nColorMode || o->nColorMatch != n->nColorMatch || !sameObj(o->ColorImage, n->ColorImage) ||
      !sameObj(o->ColorChar, n->ColorChar) || o->nColorGraphics != n->nColorGraphics ||
      !sameObj(o->ColorGraphics, n->ColorGraphics) || o->bTonerSave != n->bTonerSave)
    return false;
  const WmkInfo& ow = o->WmkInfo;
  const WmkInfo& nw = n->WmkInfo;
  if (ow.crColor != nw.crColor || !SameWide(ow.szFontName, nw.szFontName, 32) ||
      !SameWide(ow.szWmkStr, nw.szWmkStr, 129) || ow.nAngle != nw.nAngle || ow.bBkGrnd != nw.bBkGrnd ||
      ow.bMultiStamp != nw.bMultiStamp || ow.bFstPg != nw.bFstPg)
    return false;
  return o->nCharRGBColor == n->nCharRGBColor && o->nImageRGBColor == n->nImageRGBColor &&
         o->nGraphicsRGBColor == n->nGraphicsRGBColor && SameProfile(o->CharRGBSc, n->CharRGBSc) &&
         SameProfile(o->ImageRGBSc, n->ImageRGBSc) && SameProfile(o->GraphRGBSc, n->GraphRGBSc) &&
         o->nSimProfileMode == n->nSimProfileMode && SameProfile(o->SimProfile, n->SimProfile) &&
         o->nDestProfileMode == n->nDestProfileMode && SameProfile(o->DestProfile, n->DestProfile) &&
         o->nImageDestColor == n->nImageDestColor && o->nCharDestColor == n->nCharDestColor &&
         o->nGraphDestColor == n->nGraphDestColor && SameProfile(o->ImageDestSc, n->ImageDestSc) &&
         SameProfile(o->CharDestSc, n->CharDestSc) && SameProfile(o->GraphDestSc, n->GraphDestSc);
}

}  // namespace

// Turns an N-up code into the number of pages on a sheet side, for example code 4 into 9. Other
// codes give 1, never 0, because ResetOemPdev divides by the result.
uint32_t NupFactor(uint32_t nNup) {
  switch (nNup) {
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 6;
    case 4:
      return 9;
    case 5:
      return 16;
    default:
      return 1;
  }
}

OEMDEV* DevObjOemdev(const DEVOBJ* devobj) { return devobj ? static_cast<OEMDEV*>(devobj->pOEMDM) : nullptr; }
OemPdev* DevObjPdev(const DEVOBJ* devobj) { return devobj ? static_cast<OemPdev*>(devobj->pdevOEM) : nullptr; }

OemPdev* EnableOemPdev(DEVOBJ* devobj, GDIINFO* gdiInfo, DEVINFO* devInfo, const DRVENABLEDATA* hostFunctions,
                       OemPdev* pdev) {
  if (!pdev) return nullptr;
  // The caller supplies the memory, which must come from new because DisableOemPdev deletes it.
  // Fields not set below start at zero, including the reset flags and page counters that
  // ResetOemPdev may leave alone.
  std::memset(pdev, 0, sizeof(*pdev));
  for (int i = 0; i < kHookCount; ++i) {
    if (!hostFunctions || !hostFunctions->pdrvfn) break;
    // The first match is taken. A DDI the host does not offer leaves its slot null, so a slot has
    // to be tested before it is called.
    for (ULONG k = 0; k < hostFunctions->c; ++k)
      if (hostFunctions->pdrvfn[k].iFunc == kHookDdiIndex[i]) {
        pdev->pfnHostDdi[i] = hostFunctions->pdrvfn[k].pfn;
        break;
      }
  }
  if (gdiInfo) {
    pdev->sizPhys[0] = gdiInfo->szlPhysSize.cx;
    pdev->sizPhys[1] = gdiInfo->szlPhysSize.cy;
    pdev->ptPhysOffset[0] = gdiInfo->ptlPhysOffset.x;
    pdev->ptPhysOffset[1] = gdiInfo->ptlPhysOffset.y;
  }
  const OEMDEV* dev = DevObjOemdev(devobj);
  if (dev) {
    // Stored through JobNup, so a poster job is kept as 0 and not under its own code.
    pdev->nNup = JobNup(dev);
    pdev->nPageLayout = dev->nPageLayout;
    pdev->bPageBorder = dev->bPageBorder;
  }
  if (devobj && devobj->pPublicDM) pdev->nOrientation = static_cast<uint32_t>(devobj->pPublicDM->dmOrientation);
  // Set explicitly so that the zero fill is not what marks the absence of a capture file.
  pdev->hCaptureFile = kNoCaptureFile;

  if (dev && dev->bPassthruOff) {
    // Raster output: 24-bit RGB surfaces with an RGB palette.
    if (gdiInfo) {
      gdiInfo->cBitsPixel = 24;
      gdiInfo->ulNumColors = 0xFFFFFFFFu;
      gdiInfo->ulNumPalReg = 0;
      gdiInfo->ulHTOutputFormat = HT_FORMAT_24BPP;
    }
    if (devInfo) {
      // Drops the host's capability flags altogether. This has to come before DecideJournaling,
      // which may set GCAPS_DONTJOURNAL again for a connection.
      devInfo->flGraphicsCaps = 0;
      devInfo->iDitherFormat = BMF_24BPP;
      // The handle is kept in the pdev as well as in DEVINFO because DisableOemPdev has to delete
      // the palette.
      pdev->hPalette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
      devInfo->hpalDefault = pdev->hPalette;
      devInfo->flGraphicsCaps2 = 0;
    }
  } else if (devInfo) {
    // Withdraws only the offer to take JPEG sources; the host's other flags stay as they are.
    devInfo->flGraphicsCaps2 &= ~GCAPS2_JPEGSRC;
  }
  if (devInfo && devobj) DecideJournaling(devobj, dev, devInfo);
  // A DEVMODE saved earlier may hold an outdated copy of the chosen watermark: the lists hold the current one.
  if (devobj && devobj->hPrinter) RefreshJobWatermark(devobj);
  return pdev;
}

int ResetOemPdev(DEVOBJ* oldDevobj, DEVOBJ* newDevobj) {
  OemPdev* a = DevObjPdev(oldDevobj);
  OemPdev* b = DevObjPdev(newDevobj);
  // The job's authentication answers belong to the job, so they follow it to the new device context.
  if (a && b) MoveDeviceJobAuthState(a, b);
  // Without a started document there is no progress to carry, and the new context stays as
  // EnableOemPdev left it apart from the authentication state.
  if (!a || !b || a->bDocStarted != 1) return 1;
  b->bResetPending = 1;
  b->bDocStarted = 1;
  b->nDocPages = a->nDocPages;
  b->dwJobId = a->dwJobId;
  // The old N-up code, layout and border replace the values EnableOemPdev took from the new
  // DEVMODE, so a started document keeps its N-up arrangement across the reset.
  b->nNup = a->nNup;
  b->nPageLayout = a->nPageLayout;
  b->bPageBorder = a->bPageBorder;
  b->bStartSeparatorDone = a->bStartSeparatorDone;
  b->nSheetCount = a->nSheetCount;
  std::memcpy(b->szDocName, a->szDocName, sizeof(b->szDocName));
  b->szDocName[200] = 0;
  // The handle value is copied, not duplicated, so both contexts refer to the same capture file
  // after this.
  b->hCaptureFile = a->hCaptureFile;
  b->nSideCount = a->nSideCount;
  b->qwJobValue = a->qwJobValue;
  b->dwCarried776 = a->dwCarried776;
  b->bSuppressOutput = a->bSuppressOutput;
  b->wCmdFlags = a->wCmdFlags;

  const OEMDEV* od = DevObjOemdev(oldDevobj);
  const OEMDEV* nd = DevObjOemdev(newDevobj);
  const DEVMODEW* odm = oldDevobj->pPublicDM;
  const DEVMODEW* ndm = newDevobj->pPublicDM;
  // The null tests must stay ahead of SamePaper, which dereferences all four pointers. A missing
  // DEVMODE starts a new group, and the duplex test below relies on od and nd being present
  // whenever newGroup is false.
  bool newGroup = !od || !nd || !odm || !ndm || !SamePaper(odm, ndm, od, nd);
  if (!newGroup && od->nDuplex != nd->nDuplex) {
    if (nd->nDuplex >= 1 && nd->nDuplex <= 4)
      newGroup = true;
    else
      return 1;  // the page position stays as EnablePDEV set it
  }
  if (!newGroup) {
    // Page counting goes on in both cases; -1 only records that the layout settings differ.
    b->nResetChange = SameLayout(od, nd) ? 0 : -1;
    b->nPageCount = a->nPageCount;
    // With N-up the new DEVMODE may have another orientation and still pass SamePaper, so the old
    // one is put back over the value set at enable time.
    b->nOrientation = a->nOrientation;
    b->bFrontSide = a->bFrontSide;
    b->nNupPageCount = a->nNupPageCount;
    return 1;
  }
  b->nResetChange = -1;
  // A new group starts counting pages again from zero, on different paper or duplex settings.
  b->nPageCount = 0;
  b->bFrontSide = 0;
  if (ndm) b->nOrientation = static_cast<uint32_t>(ndm->dmOrientation);
  const uint32_t f = NupFactor(a->nNup);
  // Rounds the N-up page count up to a full sheet side, so the new group begins in a first cell.
  // With 4 pages per side, 5 becomes (5 + 3) / 4 * 4 = 8, while 8 stays 8. A factor of 1 changes
  // nothing.
  b->nNupPageCount = (a->nNupPageCount + f - 1) / f * f;
  return 1;
}

void DisableOemPdev(DEVOBJ* devobj, OemPdev* pdev) {
  if (!pdev) return;
  (void)devobj;
  // The palette exists only for raster output (bPassthruOff at EnablePDEV).
  if (pdev->hPalette) EngDeletePalette(pdev->hPalette);
  pdev->hPalette = nullptr;
  // Both release calls work on the pdev and so must run before it is deleted.
  ReleaseDeviceJobAuthState(pdev);
  ReleaseWatermarkOutlines(pdev);
  // Ends the life of the object passed to EnableOemPdev. A pdevOEM pointer that still refers to it
  // must not be used afterwards.
  delete pdev;
}
