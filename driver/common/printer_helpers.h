// Printer, driver and system helpers: names from a printer handle, connection and RAW-only tests, the
// Windows version class, the per-user Excel job-control switch, a warning box from the MessageStr pool,
// the locale's country and measure, the default paper of the user's country, and two corrections of the
// private DEVMODE for sheets that cannot spool poster N-up or booklets.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "device_description.h"
#include "sheet_context.h"
#include "vdf_file.h"

// The printer's name (PRINTER_INFO_1), cut to capacity - 1 units; 0 when the spooler call fails (the
// buffer's last unit is then 0).
int GetPrinterName(HANDLE printer, WCHAR* buffer, DWORD capacity);
// The driver name (DRIVER_INFO_1) into a buffer of 260 units, zeroed first.
int GetPrinterDriverName(HANDLE printer, WCHAR* buffer);

// The printer's and its driver's names for the length of one event. Each name is a question to the system's
// store, and an event builds many key paths from the two: while a scope lives, GetPrinterName and
// GetPrinterDriverName on its thread answer for its printer handle with the names read when it began. A name
// that could not be read then is asked for at each call, as without a scope; other handles and other threads
// are not touched. Scopes nest (the innermost answers). What changes after the scope ends is seen by the next.
class PrinterNamesScope {
 public:
  explicit PrinterNamesScope(HANDLE printer);
  ~PrinterNamesScope();
  PrinterNamesScope(const PrinterNamesScope&) = delete;
  PrinterNamesScope& operator=(const PrinterNamesScope&) = delete;

  // The scope of this thread that answers for printer; null when none does.
  static const PrinterNamesScope* For(HANDLE printer);
  const WString* PrinterName() const { return haveName_ ? &name_ : nullptr; }
  const WString* DriverName() const { return haveDriver_ ? &driver_ : nullptr; }

 private:
  HANDLE printer_;
  WString name_, driver_;
  bool haveName_ = false, haveDriver_ = false;
  PrinterNamesScope* outer_;
};
// 1 when the local Printers key has no key for the printer (a connection to a shared printer).
int IsPrinterConnection(HANDLE printer);
// 1 when the printer is RAW-only.
int IsPrinterRawOnly(HANDLE printer);
// 0 NT 4.0, 1 5.0, 2 5.1, 3 5.2, 4 5.3 and later and every 6 or later; -1 anything else.
int GetOsVersionKind();
// 1 for a document sheet opened by an application (and for the stand-alone context).
int IsApplicationDocSheet(LPCPROPSHEETPAGEW page);
// 0 when the host's item of name id 419 has Sel 1; 1 otherwise.
int IsHostEmfFeaturesOn(SheetContext* ctx);
// Poster N-up back to the default where it cannot be spooled; 1 when nNup changed.
int FixNupForEmfSpool(SheetContext* ctx);
// Booklet duplex back to the default where it cannot be spooled; 1 when nDuplex changed.
int FixBookletForEmfSpool(SheetContext* ctx);
// The per-user ExcelJobCtrl value under the printer's per-user key (BuildPrinterUserKeyPath), or the
// description's default when it cannot be read. Every reader of the switch asks here.
DWORD GetExcelJobCtrl(HANDLE printer);
// Writes the per-user value, making its key when missing; 1 when written. The one writer of the switch.
int SetExcelJobCtrl(HANDLE printer, DWORD value);
// A warning box whose caption and text are MessageStr slots given as unit offsets (slot x 320); 0 and
// nothing shown when either is empty.
int ShowPoolMessageBox(HWND owner, int captionOffset, int textOffset);
// LOCALE_ICOUNTRY of the user's locale; 0 on failure.
int GetLocaleCountryCode();
// 1 when the user's locale measures in U.S. units.
int IsUsMeasureLocale();
// The paper id of the PaperSize section's default record; -1 when missing or not positive.
int32_t GetVdfDefaultPaperId(VdfFile* file);
// The keyword of the default paper of the user's country into out (cbOut bytes, terminated); empty when
// none is found. Returns the keyword's length.
size_t GetDefaultPaperKeyword(const DeviceDescription* desc, VdfFile* file, char* out, size_t cbOut);
