// Sheet orientation, binding edge and tray media of the job ticket.
#include "sheet_lookups.h"

#include "in_tray_table.h"

namespace {

// Values other than 1 turn to 1, so the result is 1 or 2 whatever comes in.
int Turned(int orientation) { return orientation == 1 ? 2 : 1; }

bool IsBooklet(const OEMDEV* dev) { return dev->nDuplex == 3 || dev->nDuplex == 4; }

}  // namespace

int AutomaticTrayId() { return InTrayTable[0].nTrayId; }

// The row returned points into dev and is valid only as long as dev is.
const PaperTrayInfo* FindJobTrayRow(const OEMDEV* dev, int trayId) {
  if (!dev) return nullptr;
  if (trayId == 32767) trayId = dev->nDefaultSource;
  if (trayId == AutomaticTrayId()) return &dev->PTInfoAuto;
  for (const PaperTrayInfo& row : dev->PTInfoEach)
    if (row.nValue == trayId) return &row;
  return nullptr;
}

int GetPrintedSheetOrientation(const DeviceDescription* desc, int orientation, const OEMDEV* dev) {
  if (!dev) return orientation;
  // The booklet turn comes before the n-up one and leaves nNup out of account.
  if (IsBooklet(dev) && desc && desc->BookletPrint) return Turned(orientation);
  int c = dev->bNup ? dev->nNup : 0;
  // These layouts join case 0, where orientations other than 1 become 2; a value such as 6 reaches
  // the default and passes orientation through unchanged.
  if (c == 7 || c == 8 || c == 9) c = 0;
  switch (c) {
    case 1:
    case 3:
      return Turned(orientation);
    case 0:
    case 2:
    case 4:
    case 5:
      return orientation == 1 ? 1 : 2;
    default:
      return orientation;
  }
}

int GetAutoBindingEdgeWithLayout(const DeviceDescription* desc, int32_t paperId, int orientation, const OEMDEV* dev) {
  if (dev && dev->bLayout) orientation = Turned(orientation);
  // These ids share the row of paper 256, so the search below must use the replaced id.
  if ((paperId & 0x1000) || (paperId >= 512 && paperId <= 522)) paperId = 256;
  if (dev && IsBooklet(dev) && !(desc && desc->BookletPrint)) return orientation == 1 ? 15 : 17;
  const PaperSizeItem* row = nullptr;
  // The list ends at the row with an empty keyword, and the first row with the id wins.
  if (desc && desc->PaperSizeList)
    for (const PaperSizeItem* p = desc->PaperSizeList; p->szKeyword[0]; ++p)
      if (p->nValue == paperId) {
        row = p;
        break;
      }
  if (!row) return 15;
  // nAutoBinding swaps the two edges: with it set, orientation 1 gives 17, but with bLayout also
  // set the orientation is 2 by now and gives 15.
  if (row->nAutoBinding) return orientation == 1 ? 17 : 15;
  return orientation == 1 ? 15 : 17;
}

int GetTrayMediaWeight(const DeviceDescription*, int trayId, const OEMDEV* dev) {
  const PaperTrayInfo* row = FindJobTrayRow(dev, trayId);
  return row ? row->nPaperWeight : 0;
}

int GetTrayMediaColor(const DeviceDescription*, int trayId, const OEMDEV* dev) {
  const PaperTrayInfo* row = FindJobTrayRow(dev, trayId);
  return row ? row->nPaperColor : 0;
}

int GetTrayMediaPrePunched(const DeviceDescription*, int trayId, const OEMDEV* dev) {
  const PaperTrayInfo* row = FindJobTrayRow(dev, trayId);
  return row ? row->nPaperPrePunched : 0;
}

int GetJobMediaTypeId(const DeviceDescription* desc, const OEMDEV* dev, int32_t* id) {
  *id = 0;
  if (!dev) return 0;
  if (desc && desc->MediaTypeDetail) {
    const PaperTrayInfo* row = FindJobTrayRow(dev, dev->nDefaultSource);
    if (!row) return 0;
    *id = row->nPaperType2;
    return 1;
  }
  *id = dev->nMediaType;
  return 1;
}

int FindJobMediaTypeIndex(const DeviceDescription* desc, const OEMDEV* dev, int16_t* index) {
  // Position 0 is also a valid match, so callers must go by the return value.
  if (index) *index = 0;
  int32_t id = 0;
  if (!GetJobMediaTypeId(desc, dev, &id) || !desc || !desc->MediaTypeList) return 0;
  for (int16_t i = 0; desc->MediaTypeList[i].szKeyword[0]; ++i)
    if (desc->MediaTypeList[i].nValue == id) {
      if (index) *index = i;
      return 1;
    }
  return 0;
}
