// Whether a printer runs the monochrome build of the driver.
#include <vector>

#include "oemdev.h"

BOOL IsMonoDriver(HANDLE hPrinter, LPCWSTR printerName) {
  HANDLE h = hPrinter;
  if (!h) {
    if (!printerName || !OpenPrinterW(printerName, &h, nullptr)) return FALSE;
  }
  BOOL mono = FALSE;
  // One question to the store in most cases: a buffer that holds the record, asked again only when it did not.
  DWORD needed = 0;
  std::vector<BYTE> buffer(16384);
  bool read = GetPrinterW(h, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed) != FALSE;
  if (!read && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed >= sizeof(PRINTER_INFO_2W)) {
    buffer.assign(needed, 0);
    read = GetPrinterW(h, 2, buffer.data(), needed, &needed) != FALSE;
  }
  if (read) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    if (const WCHAR* name = info->pDriverName) {
      size_t n = 0;
      while (name[n] != 0) ++n;
      static const WCHAR kMono[] = WSTR("Mono");
      mono = (n >= 4 && name[n - 4] == kMono[0] && name[n - 3] == kMono[1] && name[n - 2] == kMono[2] &&
              name[n - 1] == kMono[3])
                 ? TRUE
                 : FALSE;
    }
  }
  if (!hPrinter) ClosePrinter(h);
  return mono;
}
