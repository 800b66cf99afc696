// Per-device-context state of the rendering plug-in: one OemPdev per device context the host enables.
//
// The record is copied whole to the UI plug-in by a private escape, so its layout is fixed: 848 bytes,
// packed, little-endian; the unused ranges are zero.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "private_escapes.h"

inline constexpr int kHookCount = 27;

#pragma pack(push, 1)
struct OemPdev {
  PFN pfnHostDdi[kHookCount];  // the host's function for each hook, in hook-table order
  uint8_t reserved216[4];
  WCHAR szDocName[201];  // first line of the document name, at most 200 characters
  uint8_t reserved622[26];
  HPALETTE hPalette;  // RGB palette of raster output (bPassthruOff), else null
  uint8_t reserved656[32];
  uint32_t bResetPending;
  int32_t nResetChange;  // 0, or -1 after a reset that changed the page layout
  uint32_t nDocPages;
  uint32_t bDocStarted;
  int32_t sizPhys[2];       // physical page in device pixels
  int32_t ptPhysOffset[2];  // printable-area offset in device pixels
  uint32_t dwJobId;
  uint32_t nPageCount;
  uint32_t nNup;
  uint32_t nPrevDocPages;
  uint32_t nSheetCount;
  uint32_t dwCleared740;  // cleared by OEMEndDoc, otherwise unused
  uint32_t nOrientation;
  uint32_t nPageLayout;
  uint32_t bPageBorder;
  uint32_t bStartSeparatorDone;
  uint32_t bFrontSide;
  uint32_t nNupPageCount;
  uint32_t nPrevNupPageCount;
  uint32_t bClipPending;
  uint32_t dwCarried776;  // only carried over by ResetPDEV
  uint32_t dwUnused780;
  uint64_t qwJobValue;
  uint64_t hCaptureFile;  // the open overlay-form file, or all ones (-1)
  uint32_t nSideCount;
  uint16_t wCmdFlags;
  char szDriverJobId[27];
  uint8_t reserved833[3];
  uint32_t bSuppressOutput;
  int16_t nInterimIndex;
  uint8_t reserved842[6];
};
#pragma pack(pop)
static_assert(sizeof(OemPdev) == 848);
static_assert(offsetof(OemPdev, szDocName) == 220);
static_assert(offsetof(OemPdev, hPalette) == 648);
static_assert(offsetof(OemPdev, bResetPending) == 688);
static_assert(offsetof(OemPdev, nDocPages) == 696);
static_assert(offsetof(OemPdev, sizPhys) == 704);
static_assert(offsetof(OemPdev, ptPhysOffset) == 712);
static_assert(offsetof(OemPdev, dwJobId) == 720);
static_assert(offsetof(OemPdev, nNup) == 728);
static_assert(offsetof(OemPdev, nSheetCount) == 736);
static_assert(offsetof(OemPdev, nOrientation) == 744);
static_assert(offsetof(OemPdev, bStartSeparatorDone) == 756);
static_assert(offsetof(OemPdev, bFrontSide) == 760);
static_assert(offsetof(OemPdev, nPrevNupPageCount) == 768);
static_assert(offsetof(OemPdev, dwCarried776) == 776);
static_assert(offsetof(OemPdev, qwJobValue) == 784);
static_assert(offsetof(OemPdev, hCaptureFile) == 792);
// The UI plug-in reads the record through these.
static_assert(sizeof(OemPdev) == kOemPdevSize);
static_assert(offsetof(OemPdev, hCaptureFile) == kOemPdevCaptureFileOffset);
static_assert(offsetof(OemPdev, nSideCount) == 800);
static_assert(offsetof(OemPdev, wCmdFlags) == 804);
static_assert(offsetof(OemPdev, szDriverJobId) == 806);
static_assert(offsetof(OemPdev, bSuppressOutput) == 836);
static_assert(offsetof(OemPdev, nInterimIndex) == 840);

inline constexpr uint64_t kNoCaptureFile = ~0ull;

// Hook-table DDI indexes, in slot order.
extern const ULONG kHookDdiIndex[kHookCount];

// Pages per sheet of an nNup code: 1 -> 2, 2 -> 4, 3 -> 6, 4 -> 9, 5 -> 16, any other -> 1.
uint32_t NupFactor(uint32_t nNup);

// The DEVOBJ's private DEVMODE part, or null.
OEMDEV* DevObjOemdev(const DEVOBJ* devobj);
// The DEVOBJ's OemPdev, or null.
OemPdev* DevObjPdev(const DEVOBJ* devobj);

// Fills a new record for the device context and adjusts the host's GDIINFO and DEVINFO; returns pdev.
OemPdev* EnableOemPdev(DEVOBJ* devobj, GDIINFO* gdiInfo, DEVINFO* devInfo, const DRVENABLEDATA* hostFunctions,
                       OemPdev* pdev);
// Carries a started document from the old device context into the new one; always 1.
int ResetOemPdev(DEVOBJ* oldDevobj, DEVOBJ* newDevobj);
// Deletes the raster palette and frees the record.
void DisableOemPdev(DEVOBJ* devobj, OemPdev* pdev);
