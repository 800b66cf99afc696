// The sheet a job is printed on: which paper row stands for it, its size and margins, and the half sheet of
// booklet, layout and binding-without-staples jobs. Sizes in 0.1 mm.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_description.h"
#include "job_values.h"
#include "oemdev.h"

#pragma pack(push, 1)
struct PaperArea {
  int32_t nWidth;
  int32_t nLength;
  int32_t nMargins[4];          // left, top, right, bottom
  PaperAreaEntry AreaTable[6];  // the paper row's geometry block
  int32_t Values[7];            // the four area values and the three validity flags of the row
};
#pragma pack(pop)
static_assert(sizeof(PaperArea) == 172);

// The outputs every lookup may fill (each may be null).
struct PaperInfoOut {
  const char** keyword = nullptr;
  int32_t* paperId = nullptr;
  PaperArea* area = nullptr;
  const char** paperText = nullptr;
};

// Spooler forms come from the printer handle the caller passes (the device context's), never from the
// OEMDEV's handle slot. desc: the rendering plug-in's description unless given.
int GetHalfSheetPaperInfo(const DeviceDescription* desc, int32_t id, int output, const OEMDEV* dev,
                          const PaperInfoOut& out);
int GetFinishingPaperInfo(const DeviceDescription* desc, const OEMDEV* dev, const PaperInfoOut& out);
int GetOutputPaperSizeAndMargins(const DeviceDescription* desc, HANDLE printer, const OEMDEV* dev, int32_t* width,
                                 int32_t* length, int32_t* margins);
int GetEffectivePaperInfo(const DeviceDescription* desc, HANDLE printer, const OEMDEV* dev, const PaperInfoOut& out);
int IsOutputLikeInput(const DeviceDescription* desc, const OEMDEV* dev);
int IsPaperBeyondUserLimits(const DeviceDescription* desc, HANDLE printer, const OEMDEV* dev);

// The paper job values OutPaperSize, CustomPaperWidthM/HeightM (0.1 mm) and CustomPaperWidthI/HeightI
// (0.001 inch), held inside the device's user-paper limits.
int PaperJobValue(const JobValueContext& ctx, const char* name, bool utf8, char* value, size_t allowed);
