// The host's option items: the plug-in's own pass-through item, the host items it hides or marks, and the
// two exported option-item callbacks.
#pragma once

#include <platform/win32.h>

#include <string>

#include "sheet_context.h"

// String ids of the image and string library (TRAXQELR) that the item code uses.
inline constexpr UINT kStrPassThrough = 9058;
inline constexpr UINT kStrEnable = 9059;
inline constexpr UINT kStrDisable = 9060;
inline constexpr UINT kStrDuplexUnit = 9008;
inline constexpr BYTE kDuplexUnitPubId = 101;
inline constexpr BYTE kReinitItemsPubId = 102;

// CommonUIProp: stores the block and the driver-services interface in the document context, reads the
// printer's DevOption and sets up the document (mode 1) or printer (mode 2) items.
HRESULT PluginCommonUIProp(DocSheetContext* ctx, IPrintOemDriverUI* driverUI, DWORD mode, OEMCUIPPARAM* param);
// A string of a resource module in a zeroed buffer from the heap, shrunk to its length; null when missing.
LPWSTR LoadResString(HANDLE heap, HMODULE module, UINT id);
// Printer data ChargeNumber (as ANSI, 5 bytes) and Host (34 bytes as stored); 1 when both were read.
int ReadChargeNumberAndHost(ChargeHostBlock* block, HANDLE printer);

// The callbacks the plug-in installs in the common-UI block (exported by the module).
LONG UiDocItemCallback(PCPSUICBPARAM cb, OEMCUIPPARAM* param);
LONG UiPrinterItemCallback(PCPSUICBPARAM cb, OEMCUIPPARAM* param);
