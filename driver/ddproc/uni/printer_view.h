// The picture of the printer in the preview panes: a body chosen by the installed trays, duplex unit and
// output tray, the current input and output trays highlighted, and a column of badges (memory, memory card,
// hard disk) with a duplex badge beside it; and the two logo painters, whose bitmaps the library does not
// carry. Every picture is a bitmap of this library's own resources.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "printer_records.h"
#include "printer_view_request.h"

// Bitmap ids of the view.
namespace printer_view {
inline constexpr int kBodyTray4DuplexOut = 519;
inline constexpr int kBodyTray4Duplex = 132;
inline constexpr int kBodyTray4Out = 516;
inline constexpr int kBodyTray4 = 124;
inline constexpr int kBodyTray3Duplex = 123;
inline constexpr int kBodyTray3Out = 515;
inline constexpr int kBodyTray3 = 123;
inline constexpr int kBodyDuplex = 122;
inline constexpr int kBodyOut = 514;
inline constexpr int kBodyPlain = 122;
inline constexpr int kBadgeHddOff = 115;
inline constexpr int kBadgeHddOn = 116;
inline constexpr int kBadgeCardOff = 128;
inline constexpr int kBadgeCardOn = 129;
inline constexpr int kBadgeDuplex = 125;
inline constexpr int kLogoPage = 500, kLogoPageMask = 501, kLogoVersion = 502, kLogoVersionMask = 503;
}  // namespace printer_view

// What the view reads of the installed options, per call.
struct ViewOptionState {
  int32_t memoryMB;  // 256, 512, 768, 1024, 1536 or 0
  int32_t hasCardOption;
  int32_t cardState;  // 0 DisOpMemoryCard1, 1 EnaOpMemoryCard1CNG, 2 EnaOpMemoryCard1COK
  int32_t hdd;
  int32_t inTray3;
  int32_t inTray4;
  int32_t outTray1;
  int32_t duplex;
};

// The keyword of the value selected for the device option `option` (keywords compared without case), or
// null: no list or DevOption, no such option, its slot outside the first OptionCount (at most 64) selections,
// or a selection outside its value list.
const char* SelectedDeviceOptionValue(const DeviceOptionItem* list, const DevOption* devOption, const char* option);

// The option state of the request (all zero without options or DevOption).
ViewOptionState ReadViewOptionState(const PrinterViewRequest& request);
// The body picture for the state.
int PrinterBodyBitmap(const ViewOptionState& state);
// The memory badge for a size (106 stands for 0).
int MemoryBadgeBitmap(int32_t memoryMB);

// The body at the rectangle's centre and, in mode 1, the highlights of the current trays.
void DrawPrinterBody(HDC dc, const RECT& rect, const PrinterViewRequest& request, const ViewOptionState& state);
// The badge column at the right edge and the duplex badge beside its top.
void DrawPrinterBadges(HDC dc, const RECT& rect, const ViewOptionState& state);

// Exports.
DRIVER_EXPORT BOOL WINAPI DrawPrinterView(HDC dc, const RECT* rect, const PrinterViewRequest* request);
DRIVER_EXPORT BOOL WINAPI DrawLogoImage(HDC dc, HWND dialog, const void* notUsed, int32_t pageNumber);
DRIVER_EXPORT BOOL WINAPI DrawLogoVersionTab(HDC dc, const void* notUsed, int32_t x, int32_t y);
