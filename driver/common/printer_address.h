// The printer's network address, found from its port: the port monitor's answer through the XcvData
// channel (or a WSD device's location URL), the registry keys of the known port monitors, then an IPP URL or
// a UNC server name in the port name of a network printer. The result is ANSI text (the system code page)
// with its terminator: an IPv4 or IPv6 literal or a host name, as the source holds it.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

inline constexpr size_t kPrinterAddressBound = 64;

// What one source of the address produced.
enum class AddressLookup {
  kNotFound,  // try the next source
  kFound,     // written (or only measured, without a buffer)
  kTooLong,   // the address needs more than the bound: nothing written, the lookup ends
};

// The address of a printer into buffer (64 bytes). TRUE when found and written; *outLength (optional) gets
// its size with the terminator. An address that does not fit gives FALSE, the needed size in *outLength and
// ERROR_INSUFFICIENT_BUFFER; without a buffer the call only measures (TRUE when found and it fits 64 bytes).
BOOL GetPrinterNetworkAddress(LPCWSTR printerName, char* buffer, int32_t* outLength);
// The same with another bound (the authentication pop-up allows 260 bytes).
BOOL GetPrinterNetworkAddressBounded(LPCWSTR printerName, char* buffer, size_t bound, int32_t* outLength);

// The addresses of one event. A job start looks its printer's address up in the UI plug-in and again in the
// device library (through the user-interface library), with other bounds: each lookup asks the system's store
// for the printer's records and the port's keys. While a scope lives, GetPrinterNetworkAddressBounded on its
// thread, in every library of the process, looks each printer name up once: what the port gave (the address
// at whatever length, or none) is kept in the scope, and each call answers from it what its own lookup with its
// bound would have answered. Scopes nest; the outermost one's end drops what was kept, so that the next event
// sees a changed port.
class PrinterAddressScope {
 public:
  PrinterAddressScope();
  ~PrinterAddressScope();
  PrinterAddressScope(const PrinterAddressScope&) = delete;
  PrinterAddressScope& operator=(const PrinterAddressScope&) = delete;

 private:
  void* held_;
};

// The sources in order for a printer's port (serverName: PRINTER_INFO_4's, or null for a local printer).
// attributes5: the printer's PRINTER_INFO_5 attributes when the caller read them already (the last source asks
// the printer for them otherwise).
AddressLookup GetPortAddress(LPCWSTR printerName, LPCWSTR serverName, LPCWSTR portName, char* buffer, size_t bound,
                             int32_t* outLength, const DWORD* attributes5 = nullptr);
// "[server\],XcvPort <port>"; empty on failure.
WString BuildXcvPortName(LPCWSTR serverName, LPCWSTR portName);
AddressLookup GetXcvPortAddress(LPCWSTR xcvName, char* buffer, size_t bound, int32_t* outLength);
AddressLookup GetMonitorPortAddress(LPCWSTR portName, char* buffer, size_t bound, int32_t* outLength);
AddressLookup GetNetworkPortHost(LPCWSTR printerName, LPCWSTR portName, char* buffer, size_t bound, int32_t* outLength);
AddressLookup GetIppPortHost(LPCWSTR portName, char* buffer, size_t bound, int32_t* outLength);
AddressLookup GetUncPortHost(LPCWSTR portName, char* buffer, size_t bound, int32_t* outLength);
// The host of a WSD port's device (its "DeviceID" answer and the device's LocationInformation URL) into out
// (cch units, at most cch - 1 written and terminated).
BOOL GetWsdDeviceHost(HANDLE xcv, WCHAR* out, size_t cch);
// The host of a URL, without brackets and port; FALSE when there is none.
BOOL GetHostFromUrl(LPCWSTR url, WCHAR* out, size_t cch);
