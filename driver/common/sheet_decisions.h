// Sheet decisions: which way the printed sheet lies, which edge binds it, which way duplex turns it, and
// which media a tray holds. Every page, the preview, the DEVMODE services and the rendering plug-in share
// these pure functions of the OEMDEV and the device description.
//
// N-up kind of a record: 0 when bNup is 0, otherwise nNup with the poster kinds 7-9 counted as 0. Kinds 1
// and 3 turn the sheet (2-up, 6-up), kinds 0, 2, 4 and 5 do not; other kinds are outside the rules.
// Binding-edge codes (nBinding): 14 automatic; 15, 16 and 17 the fixed edges of devices without four binding
// edges (15 and 16 along the long side of a portrait sheet, 17 along its top); 0-7 the positions of
// four-edge devices, 0, 1, 6, 7 on portrait sheets and 2, 3, 4, 5 on landscape sheets.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "disp_strings.h"
#include "oemdev.h"

inline constexpr int kBindingAuto = 14;
inline constexpr int kBindingLong1 = 15;
inline constexpr int kBindingLong2 = 16;
inline constexpr int kBindingTop = 17;
inline constexpr int16_t kTrayDefaultSource = 32767;

// The record's N-up kind (see above).
int GetNupKind(const OEMDEV* dev);
// 1 on devices with four binding edges (the description's BindingEdge "4Bind").
bool IsFourEdgeBindingDevice(const DeviceDescription* desc);

// Orientation of the printed sheet (1 portrait, 2 landscape) for a document orientation.
int GetEffectiveOrientation(const DeviceDescription* desc, int orientation, const OEMDEV* dev);
// The automatic binding edge of a paper for an effective orientation: 15 or 17.
int GetAutoBindingEdge(const DeviceDescription* desc, int32_t paperId, int effectiveOrientation, const OEMDEV* dev);
// nBinding, with 14 resolved for the resolved output paper and the effective orientation.
int GetBindingEdge(const DeviceDescription* desc, int orientation, const OEMDEV* dev);
// True when duplex turns the printed sheet over its long edge.
bool IsDuplexNoTumble(const DeviceDescription* desc, int orientation, const OEMDEV* dev);
// 1 landscape, 0 portrait, -1 for N-up kinds outside the rules.
int IsPrintedSheetLandscape(const OEMDEV* dev);

// The media type that applies to a tray (32767: the job's default source). The first argument is not read.
int GetTrayMediaType(const void* notRead, int trayId, const OEMDEV* dev);
// Index 0-9 of the tray's PTInfoEach row; 10 for the automatic tray or when no row has the id.
int GetTrayTableIndex(const void* notRead, int trayId, const OEMDEV* dev);

// Devices without four binding edges: duplex from the application's DEVMODEW, with the automatic edge turned
// into the fixed edge the application's duplex direction asks for. 1 when something changed.
int SetBindingEdgeFromDuplex(OEMDEV* dev, const DEVMODEW* in);
// Four-edge devices: the binding position that agrees with a DEVMODEW duplex direction. 1 when changed.
int SetBindingPositionFromDuplex(OEMDEV* dev, short dmDuplex);
// dmDuplex from the record on devices without four binding edges. 1 when changed.
int SyncDmDuplexTwoEdge(DEVMODEW* dm, const OEMDEV* dev);
// dmDuplex from the record, or from the default record under the spreadsheet job control (a null default
// takes this library's default OEMDEV). 1 when changed.
int SyncDmDuplex(DEVMODEW* dm, const OEMDEV* dev, int excelSwitch, const OEMDEV* defaultDev);

// True when the running program's file is EXCEL.EXE (without regard to case).
bool IsExcelHost();
// The same test on a path.
bool IsExcelProgramPath(LPCWSTR path);
// Length in units of a pool slot's text; 0 for slots outside 0..998 or a pool without texts.
int GetPoolTextLength(const MessageStrPool* pool, int slot);
