// Stand-in for the print processor TRAXQELP.DLL that the UI plug-in sets on its printers. It offers the exports
// of a RAW print processor: the one datatype "RAW", and processor handles that remember the printer and
// datatype they were opened for. The system store keeps jobs in their spool files and never runs a print
// processor, so printing a document through it is not offered and fails loudly.
#include <platform/win32.h>

#include <cstring>
#include <new>

namespace {

constexpr DWORD kProcessorTag = 0x50514C54;  // "TLQP" in memory order

// What OpenPrintProcessor answers.
struct ProcessorHandle {
  DWORD tag;
  WCHAR printer[MAX_PATH];
  DWORD controls;  // ControlPrintProcessor calls
};

// The open data the spooler passes (only its first members are read).
struct OpenData {
  DEVMODEW* pDevMode;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  LPWSTR pDocumentName;
  DWORD JobId;
  LPWSTR pOutputFile;
  LPWSTR pPrinterName;
};

// DATATYPES_INFO_1W: one pointer to the name.
struct DatatypeInfo {
  LPWSTR pName;
};

constexpr WCHAR kRaw[] = WSTR("RAW");

bool IsRaw(LPCWSTR datatype) { return datatype && lstrcmpiW(datatype, kRaw) == 0; }

ProcessorHandle* Check(HANDLE h) {
  auto* p = static_cast<ProcessorHandle*>(h);
  if (!p || p->tag != kProcessorTag) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

}  // namespace

DRIVER_EXPORT BOOL WINAPI EnumPrintProcessorDatatypesW(LPWSTR, LPWSTR, DWORD level, LPBYTE buffer, DWORD size,
                                                       LPDWORD needed, LPDWORD returned) {
  if (!needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  *returned = 0;
  *needed = static_cast<DWORD>(sizeof(DatatypeInfo) + sizeof(kRaw));
  if (!buffer || size < *needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* text = reinterpret_cast<WCHAR*>(buffer + sizeof(DatatypeInfo));
  std::memcpy(text, kRaw, sizeof(kRaw));
  reinterpret_cast<DatatypeInfo*>(buffer)->pName = text;
  *returned = 1;
  return TRUE;
}

DRIVER_EXPORT HANDLE WINAPI OpenPrintProcessor(LPWSTR, OpenData* open) {
  if (!open || !IsRaw(open->pDatatype)) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return nullptr;
  }
  auto* p = new (std::nothrow) ProcessorHandle{};
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  p->tag = kProcessorTag;
  if (open->pPrinterName) lstrcpynW(p->printer, open->pPrinterName, MAX_PATH);
  return p;
}

DRIVER_EXPORT BOOL WINAPI PrintDocumentOnPrintProcessor(HANDLE h, LPWSTR) {
  if (!Check(h)) return FALSE;
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

DRIVER_EXPORT BOOL WINAPI ControlPrintProcessor(HANDLE h, DWORD) {
  ProcessorHandle* p = Check(h);
  if (!p) return FALSE;
  ++p->controls;
  return TRUE;
}

DRIVER_EXPORT BOOL WINAPI ClosePrintProcessor(HANDLE h) {
  ProcessorHandle* p = Check(h);
  if (!p) return FALSE;
  p->tag = 0;
  delete p;
  return TRUE;
}

DRIVER_EXPORT DWORD WINAPI GetPrintProcessorCapabilities(LPWSTR datatype, DWORD, LPBYTE, DWORD, LPDWORD needed) {
  if (needed) *needed = 0;
  return IsRaw(datatype) ? ERROR_SUCCESS : ERROR_INVALID_DATATYPE;
}
