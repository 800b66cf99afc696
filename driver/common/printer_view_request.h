// The record the preview pane hands to the device-dependent library's DrawPrinterView.
//
// The user-interface library fills it from the sheet (mode 1: the current settings of a document page; mode 0:
// the device configuration of the printer pages) and TRAXQELD reads it in memory, so the layout is fixed byte
// for byte: packed, little-endian, pointers unaligned. The caller zeroes the whole record first; a field the
// builder does not set stays 0, and a flag is 1 when set.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

struct DeviceOptionItem;
struct DevOption;

inline constexpr uint8_t kPrinterViewDeviceConfiguration = 0;
inline constexpr uint8_t kPrinterViewCurrentSettings = 1;

#pragma pack(push, 1)

struct PrinterViewRequest {
  uint8_t mode;                           // kPrinterViewCurrentSettings or kPrinterViewDeviceConfiguration
  const DeviceOptionItem* deviceOptions;  // the description's installable device options
  const DevOption* devOption;             // the sheet's DevOption: which of them are installed
  char szInTray[32];                      // ASCII keyword of the current input tray, NUL-terminated
  // One flag per output bin, in this order (not numeric): 258, 271, 272, 274, 276, 273, 275, 277, 278, 279,
  // 280, 281.
  int32_t outBin[12];
  int32_t centerStapleFold;
  int32_t reserved[2];
  // One flag per folding mode, in this order: 3, 4, 5, 6, then trim, then 15, 13, 14, 1, 2, 7, 8, 9, 10, 11, 12.
  int32_t foldingMode3;
  int32_t foldingMode4;
  int32_t foldingMode5;
  int32_t foldingMode6;
  int32_t trim;
  int32_t foldingMode15;
  int32_t foldingMode13;
  int32_t foldingMode14;
  int32_t foldingMode1;
  int32_t foldingMode2;
  int32_t foldingMode7;
  int32_t foldingMode8;
  int32_t foldingMode9;
  int32_t foldingMode10;
  int32_t foldingMode11;
  int32_t foldingMode12;
  int32_t folding;  // bFolding, widened
};

#pragma pack(pop)

// The output-bin numbers in the order of PrinterViewRequest::outBin.
inline constexpr int32_t kPrinterViewOutBins[12] = {258, 271, 272, 274, 276, 273, 275, 277, 278, 279, 280, 281};

// TRAXQELD's export: paints the whole rectangle, background included, from the record alone; non-zero when drawn.
using DrawPrinterViewFn = BOOL(WINAPI*)(HDC dc, const RECT* rect, const PrinterViewRequest* request);

static_assert(sizeof(PrinterViewRequest) == 177);
static_assert(offsetof(PrinterViewRequest, deviceOptions) == 1);
static_assert(offsetof(PrinterViewRequest, devOption) == 9);
static_assert(offsetof(PrinterViewRequest, szInTray) == 17);
static_assert(offsetof(PrinterViewRequest, outBin) == 49);
static_assert(offsetof(PrinterViewRequest, centerStapleFold) == 97);
static_assert(offsetof(PrinterViewRequest, reserved) == 101);
static_assert(offsetof(PrinterViewRequest, foldingMode3) == 109);
static_assert(offsetof(PrinterViewRequest, foldingMode5) == 117);
static_assert(offsetof(PrinterViewRequest, trim) == 125);
static_assert(offsetof(PrinterViewRequest, foldingMode15) == 129);
static_assert(offsetof(PrinterViewRequest, foldingMode1) == 141);
static_assert(offsetof(PrinterViewRequest, foldingMode12) == 169);
static_assert(offsetof(PrinterViewRequest, folding) == 173);
