// Whether the job's paper and media can be printed on both sides.
#include "hooks.h"
#include "oem_pdev.h"

namespace {

bool InList(int32_t id, std::initializer_list<int32_t> list) {
  for (int32_t v : list)
    if (v == id) return true;
  return false;
}

}  // namespace

int IsPaperDuplexable(const DEVOBJ* devobj) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  if (!dev) return 0;
  const bool sameAsInput = dev->nOutPaperSize == 356 || dev->nOutPaperSize == 357;
  const int32_t id = sameAsInput ? dev->nPaperSize : dev->nOutPaperSize;
  int32_t width = sameAsInput ? dev->sizInUserDefPaperMM.cx : dev->sizOutUserDefPaperMM.cx;
  int32_t length = sameAsInput ? dev->sizInUserDefPaperMM.cy : dev->sizOutUserDefPaperMM.cy;
  if (InList(id, {6, 8, 11, 12, 17, 20, 27, 28, 31, 37, 43, 73, 74, 82, 91, 267, 272, 275})) return 0;
  const bool accepted = InList(id, {1, 5, 7, 9, 13, 59, 268, 269, 270, 271, 274, 279, 280});
  if (!accepted) {
    // Size test, in 0.1 mm: the DEVMODE's size unless the document paper is the custom size.
    if (dev->nPaperSize != 256 && devobj->pPublicDM) {
      width = devobj->pPublicDM->dmPaperWidth;
      length = devobj->pPublicDM->dmPaperLength;
    }
    if (length < 2570 || length > 3556 || width < 1820 || width > 2160) return 0;
  }
  switch (dev->nMediaType) {
    case 265:
    case 268:
    case 269:
    case 270:
    case 271:
    case 273:
    case 275:
    case 277:
      return 0;
    default:
      return 1;
  }
}
