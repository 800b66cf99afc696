// The rendering plug-in's answers to the host's DEVMODE requests (size, default, convert, merge): the private
// part copied and repaired, the public fields kept in step with it, paper the device cannot output
// corrected, and the checksum stored last.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"

HRESULT HandleRenderDevMode(DWORD request, OEMDMPARAM* param);

// Helpers, each usable on its own.
int SyncPublicDuplex(DEVMODEW* out, const OEMDEV* dev, int spreadsheet, const OEMDEV* defaultDev);
// Size and margins (left, top, right, bottom; 0.1 mm) of the input (output 0) or output paper; 0 for a paper
// id without a row.
int GetJobPaperGeometry(int output, const OEMDEV* dev, int32_t size[2], int32_t margins[4]);
// The zoom in per cent that fits the input paper's printable area onto the output's; 0 when it cannot be
// computed (an unknown paper, or margins that leave no printable area).
int CalcFitZoom(const OEMDEV* dev);
int IsPaperUnfitForOutput(const OEMDEV* dev);
void ForceDefaultOutputPaper(int32_t defaultPaperId, OEMDEV* dev);
void FitResolutionToPaper(DEVMODEW* out, OEMDEV* dev);
void AdjustFourEdgeBinding(OEMDEV* dev);
