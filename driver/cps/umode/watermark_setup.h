// The watermark's coordinate system and the saved clip operators, written at the end of the job's setup.
// The same set-up writes the separator page before the job.
#pragma once

#include <platform/win32.h>

// The /wmsetup matrix: device pixels to points, y flipped, origin at the top left of the printable area.
void EmitWatermarkMatrix(DEVOBJ* devobj, IPrintOemDriverPS* driver);
// The matrix, the real* clip operators the clip redefinitions call, and the separator page before the job
// (once per document).
void EmitWatermarkSetup(DEVOBJ* devobj, IPrintOemDriverPS* driver);
