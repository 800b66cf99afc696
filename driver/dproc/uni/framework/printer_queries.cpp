// The administrator test and the printer's driver name.
#include "dialog_utils.h"
#include "printer_helpers.h"

namespace {
WCHAR g_driverName[MAX_PATH];
}

int CanAdministerPrinter(LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return 0;
  ClosePrinter(printer);
  return 1;
}

const WCHAR* GetPrinterDriverNameBuffer(HANDLE printer) {
  // Clears the buffer first and leaves it empty when the spooler cannot answer.
  GetPrinterDriverName(printer, g_driverName);
  return g_driverName;
}
