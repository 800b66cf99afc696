// Watermark set-up at the end of the job's setup.
#include "watermark_setup.h"

#include "feature_commands.h"
#include "injection_dispatch.h"
#include "oem_pdev.h"
#include "paper_lookups.h"
#include "ps_emit.h"
#include "render_state.h"
#include "separator_pages.h"
#include "shared_utils.h"
#include "sheet_decisions.h"

namespace {

int32_t PointsFromTenthMm(int32_t m) {
  const int32_t t = (m * 100 + 127) / 254;
  return (t * 72 + 50) / 100;
}

}  // namespace

void EmitWatermarkMatrix(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  if (!dev) return;
  const DeviceDescription* desc = RenderDeviceDescription();
  const bool portrait = dev->nOrientation == 1;
  const int32_t* user = desc->UserPaperRowMargins;  // left, top, right, bottom in points
  int32_t x = 0, y = 0;
  if (dev->nPaperSize & 0x1000) {
    // A spooler form: its length from the DEVMODE, the margins of the UserPaper row.
    x = user[0];
    const int32_t dmLength = devobj->pPublicDM ? devobj->pPublicDM->dmPaperLength : 0;
    y = portrait ? dmLength * 72 / 254 - user[3] : user[1];
  } else if (const PaperSizeItem* row = FindPaperSizeItem(desc, dev->nPaperSize)) {
    int32_t margin[4];
    const int32_t tenth[4] = {row->nMarginLeft, row->nMarginTop, row->nMarginRight, row->nMarginBottom};
    for (int i = 0; i < 4; ++i) {
      if (row->bAreaValuesValid)
        margin[i] = row->AreaValues[i];
      else if (row->bMarginValid)
        margin[i] = PointsFromTenthMm(tenth[i]);
      else
        margin[i] = user[i];
    }
    int32_t length = 0;
    if (dev->nPaperSize == 256) {
      Size32 lo{}, hi{};
      GetExtendedUserPaperLimits(&lo, &hi);
      int32_t v = dev->sizInUserDefPaperMM.cy;
      if (v < lo.cy) v = lo.cy;
      if (hi.cy >= lo.cy && v > hi.cy) v = hi.cy;
      length = (v * 72 + 127) / 254;
    } else {
      length = row->nLength * 72 / 254;
    }
    x = margin[0];
    y = portrait ? length - margin[3] : margin[1];
  }
  if (portrait)
    PsPrintf(devobj, driver, "/wmsetup [ 72 %d V 0 0 -72 %d V %d %d ] def\n", dev->nResoH, dev->nResoV, x, y);
  else
    PsPrintf(devobj, driver, "/wmsetup [ 0 72 %d V 72 %d V 0 %d %d ] def\n", dev->nResoH, dev->nResoV, x, y);
}

void EmitWatermarkSetup(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  EmitWatermarkMatrix(devobj, driver);
  // The clip redefinitions of a manual zoom call these. A document that goes on after a ResetDC runs this set-up
  // again over the redefined operators: saving those would make each call itself without end, so each real*
  // is defined only once.
  static const char* const kSaved[5][2] = {{"realrectclip", "rectclip"},
                                           {"realclippath", "clippath"},
                                           {"realinitclip", "initclip"},
                                           {"realclip", "clip"},
                                           {"realeoclip", "eoclip"}};
  for (const auto& pair : kSaved)
    PsPrintf(devobj, driver, "userdict /%s known not {userdict begin /%s /%s load def end} if\n", pair[0], pair[0],
             pair[1]);

  OEMDEV* dev = DevObjOemdev(devobj);
  OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev) return;
  if (!IsDriverSeparatorEnabled(dev) || dev->CoverPrinter.nSeparatorMode != 2 || pdev->bStartSeparatorDone) return;
  if (dev->CoverPrinter.nSeparatorTray != dev->nDefaultSource) {
    if (dev->CoverPrinter.nSeparatorTray == kTrayDefaultSource) dev->CoverPrinter.nSeparatorTray = dev->nDefaultSource;
    EmitInTrayMacro(dev->CoverPrinter.nSeparatorTray, devobj, dev, driver);
  }
  pdev->bStartSeparatorDone = 1;
  EmitSeparatorPageStart(devobj, driver);
  if (dev->nDefaultSource != dev->CoverPrinter.nSeparatorTray)
    EmitInTrayMacro(dev->nDefaultSource, devobj, dev, driver);
}
