// Whether a printer runs the monochrome build of the driver.
#include <vector>

#include "oemdev.h"

BOOL IsMonoDriver(HANDLE hPrinter, LPCWSTR printerName) {
  HANDLE h = hPrinter;
  if (!h) {
    if (!printerName || !OpenPrinterW(printerName, &h, nullptr)) return FALSE;
  }
  BOOL mono = FALSE;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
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
  }
  if (!hPrinter) ClosePrinter(h);
  return mono;
}
