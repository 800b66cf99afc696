// The watermark's point size at each resolution the model offers: the largest size not above the chosen one
// at which the watermark text passes the glyph test, and the process-wide notice of a reduced size at the
// current resolution (the description's FontCheckState1 / FontCheckState2: resolution, size).
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "sheet_context.h"

inline constexpr int kWatermarkSizeRows = 32;  // rows of WatermarkSizeTable; later resolution rows keep wSize

// What the size search found for one resolution row.
struct WatermarkRowFit {
  uint16_t size;          // the size the text gets at that resolution (at least 1)
  int32_t yDpi;           // the row's y resolution
  int32_t weight;         // the weight the last font of the row was created with
  int32_t syntheticBold;  // 1 when a bold style was drawn as the face's regular font made bold
};

struct WatermarkFit {
  int rows;      // rows of the model's resolution list considered (at most kWatermarkSizeRows)
  int rowsDone;  // rows whose search finished; a font that could not be created stops the fit early
  WatermarkRowFit row[kWatermarkSizeRows];
};

// The size search over the model's resolution list for the watermark of dev, without touching the sheet's
// table or the notice. False when the screen or the watermark's face is not available (fit left zero).
bool ComputeWatermarkSizes(const OEMDEV* dev, WatermarkFit* fit);

// The row the notice names: the first finished row whose size differs from wSize and whose y resolution is
// nResoV; -1 when none.
int WatermarkFitNoticeRow(const OEMDEV* dev, const WatermarkFit& fit);
// The process-wide notice of a reduced size (resolution, size; {0, 0} none).
void SetWatermarkFitNotice(int32_t resolution, int32_t size);

// Fills the sheet's WatermarkSizeTable from the search (rows the search did not finish keep their values)
// and sets the notice: cleared first, then {nResoV, size} from the first row whose size differs from wSize
// and whose y resolution is nResoV.
void FitWatermarkSizes(LPCPROPSHEETPAGEW sheet);
