// Settings normalisers: bring a record back into agreement after its orientation or layout changed (binding
// position, page order of N-up, staple and punch positions, booklet order, combination layout). Each returns
// 1 when it changed the record. The sheet forms reach the sheet's OEMDEV through GetSheetOEMDEV.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"

int NormalizeBindingEdge(OEMDEV* dev);
// NormalizeBindingEdge on the sheet's record, on four-edge devices only.
int NormalizeSheetBindingEdge(LPCPROPSHEETPAGEW sheet);
int NormalizePageLayout(OEMDEV* dev);
// The staple mode that agrees with a fixed binding edge (15, 16 or 17).
int NormalizeStaplePosition(OEMDEV* dev);
int NormalizeSheetStaplePosition(LPCPROPSHEETPAGEW sheet);
// The punch position that agrees with a fixed binding edge (15, 16 or 17).
int NormalizePunchPosition(OEMDEV* dev);
int NormalizeBookletOrder(OEMDEV* dev);
int NormalizeLayoutMode(OEMDEV* dev);
// Poster N-up and booklet back to their defaults where the sheet cannot spool them.
int FixSheetNupForEmfSpool(LPCPROPSHEETPAGEW sheet);
int FixSheetBookletForEmfSpool(LPCPROPSHEETPAGEW sheet);
// Every orientation normaliser in order on a 7520-byte record, in the sheet's place (the sheet's own record
// is kept), then the monochrome defaults when the sheet's printer has a "Mono" driver. The OR of the
// normalisers' results; the punch position is not part of it.
int NormalizeOrientationSettings(LPCPROPSHEETPAGEW sheet, OEMDEV* buffer);
