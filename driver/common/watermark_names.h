// Matching a row of the watermark display order with a watermark, shared by the watermark pages and the
// rendering plug-in's watermark code (the source file is compiled into both).
#pragma once

#include <cstdint>

#include "wmk_info.h"

// 1 when the row names the watermark: by key when the row has one (exact), else both keys empty and the
// titles equal (exact); 0 otherwise.
int IsSameWatermarkName(const WatermarkOrderRow* orderRow, const WmkInfo* watermark);
// The row names the watermark from now on: its key and title, and whether it is in the shared list.
void CopyWatermarkName(WatermarkOrderRow* orderRow, const WmkInfo* watermark, uint32_t bPublic);
