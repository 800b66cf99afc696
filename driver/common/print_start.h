// What the UI plug-in hands the user-interface library at the start of a print job: the record of the
// authentication pop-ups and the signatures of the print-time exports it binds by name.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"
#include "printer_records.h"
#include "sheet_context.h"

// The record the authentication pop-ups receive: five pointer-sized slots, the last always zero, so that the
// library never reads past it.
struct AuthPopupArgs {
  OEMDEV* pOemdev;
  DevOption* pDevOption;
  HANDLE* pPrinter;  // the address of the printer handle
  NVXCom* pNVXCom;
  void* pReserved;
};
static_assert(sizeof(AuthPopupArgs) == 40);

// Pop-up results: 1 confirmed, 2 cancelled or failed, 5 no work area.
using PopupAuthenticDlgFn = int (*)(AuthPopupArgs* args);
using NVXComCreateFn = NVXCom* (*)();
using NVXComDeleteFn = int (*)(NVXCom*);
// Resolves the device address into host (hostSize bytes) and maps the device's authentication settings into
// the DevOption.
using PrintStartGetAuthCapabilityFn = int (*)(HANDLE printer, LPCWSTR printerName, NVXCom* com, DevOption* devOption,
                                              char* host, int hostSize);
// 1 when the device can be asked; *authKind is its authentication kind.
using PrintStartIsCommunicateFn = int (*)(HANDLE printer, DevOption* devOption, NVXCom* com, const char* host,
                                          int* authKind);
// 0 when the job's credentials were accepted; else the device web-API result with its text in errorText
// (errorUnits UTF-16 units).
using PrintStartVerifyAndEncryptKeyFn = int (*)(HANDLE printer, const char* host, NVXCom* com, OEMDEV* dev,
                                                DevOption* devOption, WCHAR* errorText, int errorUnits,
                                                int viaMiddleServer);
// Fetches the printer's encryption key into the DevOption.
using PrintStartGetEncryptionKeyFn = int (*)(HANDLE printer, const char* host, NVXCom* com, OEMDEV* dev,
                                             DevOption* devOption);
