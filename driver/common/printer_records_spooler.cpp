// Printer-level records read from and written to the printer's data through the spooler. Sizes and
// counts from printer data are checked before they are used: any application with access to the
// printer can write these values.
#include <cstring>

#include "printer_records.h"

namespace {

// Reads a binary value into buffer (at most size bytes); the number of bytes read, or -1 on failure
// with the last error set: the spooler's own code (ERROR_FILE_NOT_FOUND for a value that is not
// there, ERROR_MORE_DATA for one larger than the buffer).
int64_t ReadBinary(HANDLE hPrinter, LPCWSTR name, void* buffer, DWORD size) {
  if (!hPrinter) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DWORD type = 0, needed = 0;
  const DWORD err =
      GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, static_cast<LPBYTE>(buffer), size, &needed);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return -1;
  }
  if (needed > size) {
    SetLastError(ERROR_MORE_DATA);
    return -1;
  }
  return needed;
}

BOOL WriteBinary(HANDLE hPrinter, LPCWSTR name, const void* data, DWORD size) {
  if (!hPrinter || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD err = SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), REG_BINARY,
                                    static_cast<LPBYTE>(const_cast<void*>(data)), size);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL ReadDevOptionData(HANDLE hPrinter, LPCWSTR valueName, DevOption* out) {
  if (!out || !valueName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DevOption read;
  std::memset(&read, 0, sizeof read);
  if (ReadBinary(hPrinter, valueName, &read, sizeof read) < 0) return FALSE;
  *out = read;
  return TRUE;
}

BOOL WriteDevOptionData(HANDLE hPrinter, LPCWSTR valueName, const DevOption* in) {
  if (!valueName || !in) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WriteBinary(hPrinter, valueName, in, sizeof *in);
}

BOOL ReadCustomPaperData(HANDLE hPrinter, void* buffer) {
  if (!buffer) return FALSE;
  std::memset(buffer, 0, sizeof(CustomPaperData));
  if (ReadBinary(hPrinter, PRINTER_DATA_CUSTOM_PAPER_DATA, buffer, sizeof(CustomPaperData)) < 0) return FALSE;
  // Every paper list walks the first count entries: keep the count within the ten entries.
  auto* data = static_cast<CustomPaperData*>(buffer);
  if (data->nCount < 0) data->nCount = 0;
  if (data->nCount > kCustomPaperEntries) data->nCount = kCustomPaperEntries;
  return TRUE;
}

BOOL WriteCustomPaperData(HANDLE hPrinter, const CustomPaperData* in) {
  return WriteBinary(hPrinter, PRINTER_DATA_CUSTOM_PAPER_DATA, in, sizeof(CustomPaperData));
}

BOOL GetDDFixSetting(HANDLE hPrinter, DDFixSettingList* out) {
  if (!out) return FALSE;
  std::memset(out, 0, sizeof *out);
  DDFixSettingList read;
  std::memset(&read, 0, sizeof read);
  if (ReadBinary(hPrinter, PRINTER_DATA_DD_FIX_SETTING, &read, sizeof read) != static_cast<int64_t>(sizeof read))
    return FALSE;
  if (read.nCount < 0) read.nCount = 0;
  if (read.nCount > kDDFixSettingEntries) read.nCount = kDDFixSettingEntries;
  *out = read;
  return TRUE;
}

BOOL SetDDFixSetting(HANDLE hPrinter, const DDFixSettingList* in) {
  return WriteBinary(hPrinter, PRINTER_DATA_DD_FIX_SETTING, in, sizeof(DDFixSettingList));
}

BOOL ReadLDCol(HANDLE hPrinter, DWORD* out) {
  if (!out) return FALSE;
  DWORD value = 0;
  if (ReadBinary(hPrinter, PRINTER_DATA_LD_COL, &value, sizeof value) != static_cast<int64_t>(sizeof value))
    return FALSE;
  *out = value;
  return TRUE;
}

BOOL WriteLDCol(HANDLE hPrinter, DWORD value) {
  if (!hPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD err = SetPrinterDataW(hPrinter, const_cast<LPWSTR>(PRINTER_DATA_LD_COL), REG_DWORD,
                                    reinterpret_cast<LPBYTE>(&value), sizeof value);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}
