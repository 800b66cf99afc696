// Where the page image lands on the sheet: the scaling procedures rateX/rateY/rate, the turn by 180
// degrees, the clip redefinitions that keep drawing inside the printable rectangle, the centring of a
// scaled page, and the image-shift and binding offsets with the binding shrink factor. Offsets are in
// device pixels, factors in millionths (1000000 = 1.0).
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oem_pdev.h"
#include "oemdev.h"

inline constexpr uint32_t kUnitScale = 1000000;

// ---- Image shift and binding offsets ----

// The image shift of the current side; the outputs stay as the caller set them when the device has no
// image-shift printing. Always 1.
int GetImageShiftOffset(int32_t* x, int32_t* y, const OEMDEV* dev, const OemPdev* pdev);
// The binding shift of the current side (the centred form in binding mode 1). Always 1.
int GetBindingOffset(DEVOBJ* devobj, int32_t* x, int32_t* y, const OEMDEV* dev, const OemPdev* pdev);
// The centred page position and binding margin of binding mode 1. Always 1.
int GetCenteredBindingOffset(DEVOBJ* devobj, int32_t* x, int32_t* y);
// The shrink factor that makes the page fit beside the binding margin; never above 1000000.
uint32_t GetBindingScale(DEVOBJ* devobj);
// The binding margin in pixels in binding mode 1 (1); 0 otherwise with the outputs untouched.
int GetBindingMarginPixels(DEVOBJ* devobj, int32_t* across, int32_t* down, const OEMDEV* dev);
// The printable paper over the physical printable page, across and down.
void GetPaperToPhysicalRatios(DEVOBJ* devobj, uint32_t* rx, uint32_t* ry);

// ---- Page placement PostScript ----

// The scaling procedures rateX, rateY and rate and the translation that fits the page into the paper's
// printable area; nothing when the page is printed as it comes.
void EmitNupProcs(DEVOBJ* devobj, IPrintOemDriverPS* driver);
// The turn by 180 degrees of the sheet (with N-up, of the N-up sheet).
void EmitRotate180(DEVOBJ* devobj, IPrintOemDriverPS* driver);
// A clip to the printable rectangle of width x height at a zoom in hundredths (flag: inside N-up cells).
void EmitPrintableClip(DEVOBJ* devobj, IPrintOemDriverPS* driver, int flag, int32_t width, int32_t height,
                       int32_t scale);
// clippath, initclip, clip and eoclip redefined to keep to that rectangle outside embedded forms.
void EmitClipRedefinitions(DEVOBJ* devobj, IPrintOemDriverPS* driver, int flag, int32_t width, int32_t height,
                           int32_t scale);
// The N-up parameter line of a sheet's first page (the nine operands in front of the host's own).
void EmitNupParameterLine(DEVOBJ* devobj, IPrintOemDriverPS* driver);
// The paper's physical size and margins (left, top, right, bottom) in device pixels. Always 1.
int GetPhysicalPageArea(DEVOBJ* devobj, int32_t* width, int32_t* height, int32_t margins[4]);
// The offsets that centre a page scaled to the printable paper, in device pixels.
void GetCenteringOffset(DEVOBJ* devobj, int32_t* x, int32_t* y);

// True when the device context prints several pages per sheet (nNup 1 to 5).
bool IsNupActive(const OemPdev* pdev);
