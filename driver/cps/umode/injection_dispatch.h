// What the plug-in writes at each injection point of the host's job stream: the job identifier and PJL
// start block, the setup commands, page placement, watermark and overlay calls, separator and cover pages,
// the capture wrapping of an overlay form, and the PJL end block.
#pragma once

#include <platform/win32.h>

#include "oem_pdev.h"
#include "oemdev.h"

// Writes what belongs at the injection point and reports it handled (TRUE for every index).
BOOL DispatchPsInjection(DEVOBJ* devobj, DWORD index, IPrintOemDriverPS* driver);

// The job is being captured into an overlay-form file.
bool IsCapturingForm(const OEMDEV* dev, const OemPdev* pdev);
// Soft overlays are on and a form is chosen (and the job is not itself a form being made).
bool IsSoftOverlayActive(const OEMDEV* dev);
// The device has separator pages made by the driver and the user turned them on.
bool IsDriverSeparatorEnabled(const OEMDEV* dev);

// The watermark's start and fill pattern, and its text as outlines (watermark_text.cpp).
int EmitWatermarkText(DEVOBJ* devobj, IPrintOemDriverPS* driver, const OEMDEV* dev);
int EmitOutlineText(DEVOBJ* devobj, IPrintOemDriverPS* driver, HDC screen, int32_t width, int32_t height);
