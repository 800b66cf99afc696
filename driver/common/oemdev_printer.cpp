// Whether a printer runs the monochrome build of the driver.
#include <memory>
#include <new>

#include "oemdev.h"

BOOL IsMonoDriver(HANDLE hPrinter, LPCWSTR printerName) {
  HANDLE h = hPrinter;
  if (!h) {
    if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &h, nullptr)) return FALSE;
  }
  BOOL mono = FALSE;
  // One question to the store in most cases: a buffer that holds the record, asked again only when it did not.
  DWORD needed = 0;
  // Not cleared: the store writes the record it answers with, and the pages it does not reach stay untouched.
  DWORD size = 16384;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
  bool read = buffer && GetPrinterW(h, 2, buffer.get(), size, &needed) != FALSE;
  if (buffer && !read && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed >= sizeof(PRINTER_INFO_2W)) {
    size = needed;
    buffer.reset(new (std::nothrow) BYTE[size]);
    read = buffer && GetPrinterW(h, 2, buffer.get(), size, &needed) != FALSE;
  }
  if (read) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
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
