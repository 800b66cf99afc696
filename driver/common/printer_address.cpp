// Finding a printer's network address from its port.
#include "printer_address.h"

#include <platform/process_shares.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const WCHAR* kMonitorsKey = WSTR("System\\CurrentControlSet\\Control\\Print\\Monitors");

// The names are held in the row (no address for the loader to relocate: the table stays read-only data).
struct MonitorRow {
  WCHAR ports[32];  // the monitor's Ports key, with the trailing backslash
  WCHAR value[16];
};

const MonitorRow kMonitors[] = {
    {WSTR("Standard TCP/IP Port\\Ports\\"), WSTR("IPAddress")},
    {WSTR("RDT Port\\Ports\\"), WSTR("IPAddress")},
    {WSTR("Halvet Port\\Ports\\"), WSTR("IPAddress")},
    {WSTR("LPR Port\\Ports\\"), WSTR("Server Name")},
    {WSTR("Halvet Port+\\Ports\\"), WSTR("IPAddress")},
    {WSTR("Digital Network Port\\Ports\\"), WSTR("TCP/IP Address")},
    {WSTR("HP Standard TCP/IP Port\\Ports\\"), WSTR("IPAddress")},
};

struct PrinterCloser {
  HANDLE h = nullptr;
  ~PrinterCloser() {
    if (h) ClosePrinter(h);
  }
};

struct KeyCloser {
  HKEY k = nullptr;
  ~KeyCloser() {
    if (k) RegCloseKey(k);
  }
};

// A printer record of the given level; empty on failure. Each question is a look-up in the system's store, so the
// record is first asked for in a buffer that holds it in most cases, and asked again at its size only when it did
// not fit. *refused (optional): the first question failed for another reason than the buffer's size.
std::vector<BYTE> ReadPrinter(HANDLE printer, DWORD level, bool* refused = nullptr) {
  if (refused) *refused = false;
  std::vector<BYTE> buf(level == 2 ? 16384 : 1024);
  DWORD needed = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (GetPrinterW(printer, level, buf.data(), static_cast<DWORD>(buf.size()), &needed)) return buf;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      if (refused && attempt == 0) *refused = true;
      break;
    }
    if (needed <= buf.size() || needed >= (1u << 24)) break;
    buf.assign(needed, 0);
  }
  return {};
}

// Whether the last address written on this thread cleared the whole buffer first (the IPP and UNC sources do).
thread_local bool t_outputZeroedBuffer = false;

// Writes UTF-16 text with its terminator as ANSI text if it fits the bound.
AddressLookup Output(const WCHAR* text, char* buffer, size_t bound, int32_t* outLength, bool zeroFirst) {
  const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return AddressLookup::kNotFound;
  if (outLength) *outLength = needed;
  if (static_cast<size_t>(needed) > bound) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return AddressLookup::kTooLong;
  }
  t_outputZeroedBuffer = zeroFirst;
  if (buffer) {
    if (zeroFirst) std::memset(buffer, 0, bound);
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, needed, nullptr, nullptr) != needed)
      return AddressLookup::kNotFound;
  }
  return AddressLookup::kFound;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A text value of an open key into out (cch units, terminated). Size first, then the data.
bool ReadTextValue(HKEY key, LPCWSTR name, WString* out) {
  DWORD type = 0, cb = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS || !IsStringType(type) ||
      cb > 64 * 1024)
    return false;
  std::vector<WCHAR> buf(cb / sizeof(WCHAR) + 1, 0);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb) != ERROR_SUCCESS ||
      !IsStringType(type))
    return false;
  buf[std::min<size_t>(cb / sizeof(WCHAR), buf.size() - 1)] = 0;
  *out = buf.data();
  return true;
}

// An XcvData text answer ("IPAddress", "DeviceID"); false when the port has none.
bool XcvText(HANDLE xcv, LPCWSTR what, WString* out) {
  DWORD needed = 0, status = 0;
  if (!XcvDataW(xcv, what, nullptr, 0, nullptr, 0, &needed, &status) || needed == 0 || needed > 64 * 1024) return false;
  std::vector<BYTE> buf(needed + sizeof(WCHAR), 0);
  if (!XcvDataW(xcv, what, nullptr, 0, buf.data(), needed, &needed, &status) || status != ERROR_SUCCESS) return false;
  *out = reinterpret_cast<const WCHAR*>(buf.data());
  return true;
}

bool StartsWithNoCase(const WCHAR* s, const WCHAR* prefix) { return _wcsnicmp(s, prefix, wcslen(prefix)) == 0; }

bool ContainsNoCase(const WString& s, const WString& sub) {
  if (sub.empty() || sub.size() > s.size()) return sub.empty();
  for (size_t i = 0; i + sub.size() <= s.size(); ++i)
    if (_wcsnicmp(s.c_str() + i, sub.c_str(), sub.size()) == 0) return true;
  return false;
}

bool IsNt(DWORD major) {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= major;
}

bool CopyHost(const WString& host, WCHAR* out, size_t cch) {
  if (host.empty() || !out || cch == 0) return false;
  StringCchCopyW(out, cch, host.c_str());
  return true;
}

}  // namespace

WString BuildXcvPortName(LPCWSTR serverName, LPCWSTR portName) {
  if (!portName) return {};
  WString name;
  if (serverName && *serverName) {
    name = serverName;
    name += WSTR('\\');
  }
  name += WSTR(",XcvPort ");
  name += portName;
  return name;
}

BOOL GetHostFromUrl(LPCWSTR url, WCHAR* out, size_t cch) {
  if (!url || !out || cch == 0) return FALSE;
  WCHAR host[MAX_PATH] = {};
  URL_COMPONENTSW uc{};
  uc.dwStructSize = sizeof uc;
  uc.lpszHostName = host;
  uc.dwHostNameLength = MAX_PATH;
  if (InternetCrackUrlW(url, 0, ICU_DECODE, &uc) && host[0]) return CopyHost(host, out, cch);
  // By hand: after the first "//", up to "/", then up to a ":" outside brackets, without the brackets.
  WString s(url);
  const size_t slashes = s.find(WSTR("//"));
  if (slashes == WString::npos) return FALSE;
  s = s.substr(slashes + 2);
  s = s.substr(0, s.find(WSTR('/')));
  bool inBrackets = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == WSTR('[')) inBrackets = true;
    if (s[i] == WSTR(']')) inBrackets = false;
    if (s[i] == WSTR(':') && !inBrackets) {
      s.resize(i);
      break;
    }
  }
  if (!s.empty() && s.back() == WSTR(']')) s.pop_back();
  if (!s.empty() && s.front() == WSTR('[')) s.erase(0, 1);
  return CopyHost(s, out, cch);
}

BOOL GetWsdDeviceHost(HANDLE xcv, WCHAR* out, size_t cch) {
  if (!xcv || !out || cch == 0 || !IsNt(6)) return FALSE;
  WString deviceId;
  if (!XcvText(xcv, WSTR("DeviceID"), &deviceId) || deviceId.empty()) return FALSE;
  WString enumPath;
  if (!platform::FormatToStringW(enumPath, WSTR("SYSTEM\\CurrentControlSet\\Enum\\%s\\UMB"), {deviceId})) return FALSE;
  KeyCloser umb;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, enumPath.c_str(), 0, KEY_READ, &umb.k) != ERROR_SUCCESS) return FALSE;
  WCHAR sub[MAX_PATH];
  for (DWORD i = 0;; ++i) {
    DWORD cchSub = MAX_PATH;
    if (RegEnumKeyExW(umb.k, i, sub, &cchSub, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!sub[0]) continue;
    KeyCloser device;
    if (RegOpenKeyExW(umb.k, sub, 0, KEY_READ, &device.k) != ERROR_SUCCESS) return FALSE;
    WString cls, location;
    DWORD type = 0, cb = 0;
    const bool hasClass = RegQueryValueExW(device.k, WSTR("Class"), nullptr, &type, nullptr, &cb) == ERROR_SUCCESS;
    if (hasClass && !ReadTextValue(device.k, WSTR("Class"), &cls)) return FALSE;
    const bool hasLocation =
        RegQueryValueExW(device.k, WSTR("LocationInformation"), nullptr, &type, nullptr, &cb) == ERROR_SUCCESS;
    if (hasLocation && !ReadTextValue(device.k, WSTR("LocationInformation"), &location)) return FALSE;
    if (_wcsicmp(cls.c_str(), WSTR("WSDPrintDevice")) == 0 && GetHostFromUrl(location.c_str(), out, cch)) return TRUE;
  }
  // The device may be listed under the IP bus enumerator instead, by a key name that contains its id.
  KeyCloser bus;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WSTR("SYSTEM\\CurrentControlSet\\Enum\\IPBusEnumRoot\\UMB"), 0, KEY_READ,
                    &bus.k) != ERROR_SUCCESS)
    return FALSE;
  for (DWORD i = 0;; ++i) {
    DWORD cchSub = MAX_PATH;
    if (RegEnumKeyExW(bus.k, i, sub, &cchSub, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!ContainsNoCase(sub, deviceId)) continue;
    KeyCloser device;
    WString location;
    if (RegOpenKeyExW(bus.k, sub, 0, KEY_READ, &device.k) != ERROR_SUCCESS ||
        !ReadTextValue(device.k, WSTR("LocationInformation"), &location))
      return FALSE;
    if (GetHostFromUrl(location.c_str(), out, cch)) return TRUE;
  }
  return FALSE;
}

AddressLookup GetXcvPortAddress(LPCWSTR xcvName, char* buffer, size_t bound, int32_t* outLength) {
  if (!xcvName) return AddressLookup::kNotFound;
  PrinterCloser xcv;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(const_cast<LPWSTR>(xcvName), &xcv.h, &admin) &&
      !OpenPrinterW(const_cast<LPWSTR>(xcvName), &xcv.h, nullptr))
    return AddressLookup::kNotFound;
  WString address;
  DWORD needed = 0, status = 0;
  if (!XcvDataW(xcv.h, WSTR("IPAddress"), nullptr, 0, nullptr, 0, &needed, &status)) return AddressLookup::kNotFound;
  if (needed != 0) {
    if (!XcvText(xcv.h, WSTR("IPAddress"), &address)) return AddressLookup::kNotFound;
  } else {
    WCHAR host[MAX_PATH] = {};
    if (!GetWsdDeviceHost(xcv.h, host, MAX_PATH)) return AddressLookup::kNotFound;
    address = host;
  }
  if (address.empty()) return AddressLookup::kNotFound;
  return Output(address.c_str(), buffer, bound, outLength, false);
}

AddressLookup GetMonitorPortAddress(LPCWSTR portName, char* buffer, size_t bound, int32_t* outLength) {
  if (!portName || !*portName) return AddressLookup::kNotFound;
  // Every monitor's ports lie below one key, opened once: a system without it has none of them.
  KeyCloser monitors;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMonitorsKey, 0, KEY_QUERY_VALUE, &monitors.k) != ERROR_SUCCESS)
    return AddressLookup::kNotFound;
  for (const auto& row : kMonitors) {
    WString path = row.ports;
    path += portName;
    KeyCloser key;
    if (RegOpenKeyExW(monitors.k, path.c_str(), 0, KEY_QUERY_VALUE, &key.k) != ERROR_SUCCESS) continue;
    // At most 512 bytes of text, terminated within them.
    WCHAR text[257] = {};
    DWORD type = 0, cb = 512;
    if (RegQueryValueExW(key.k, row.value, nullptr, &type, reinterpret_cast<BYTE*>(text), &cb) != ERROR_SUCCESS ||
        !IsStringType(type))
      continue;
    text[cb / sizeof(WCHAR)] = 0;
    if (!text[0]) continue;
    return Output(text, buffer, bound, outLength, false);
  }
  return AddressLookup::kNotFound;
}

AddressLookup GetIppPortHost(LPCWSTR portName, char* buffer, size_t bound, int32_t* outLength) {
  if (!portName) return AddressLookup::kNotFound;
  size_t prefix = 0;
  if (StartsWithNoCase(portName, WSTR("http://")))
    prefix = 7;
  else if (StartsWithNoCase(portName, WSTR("https://")))
    prefix = 8;
  else
    return AddressLookup::kNotFound;
  WString rest(portName + prefix);
  const size_t slash = rest.find(WSTR('/'));
  if (slash != WString::npos) {
    if (_wcsnicmp(rest.c_str() + slash, WSTR("/ipp"), 4) != 0) return AddressLookup::kNotFound;
    rest.resize(slash);
  }
  if (rest.empty()) return AddressLookup::kNotFound;
  return Output(rest.c_str(), buffer, bound, outLength, true);
}

AddressLookup GetUncPortHost(LPCWSTR portName, char* buffer, size_t bound, int32_t* outLength) {
  if (!portName || portName[0] != WSTR('\\') || portName[1] != WSTR('\\')) return AddressLookup::kNotFound;
  WString host(portName + 2);
  host = host.substr(0, host.find(WSTR('\\')));
  if (host.empty()) return AddressLookup::kNotFound;
  return Output(host.c_str(), buffer, bound, outLength, true);
}

namespace {

// The IPP or UNC host of the port of a printer with these attributes (its PRINTER_INFO_5's); none when the
// printer is not a network printer.
AddressLookup NetworkPortHostOf(DWORD attributes, LPCWSTR portName, char* buffer, size_t bound, int32_t* outLength) {
  if (!(attributes & PRINTER_ATTRIBUTE_NETWORK)) return AddressLookup::kNotFound;
  AddressLookup r = GetIppPortHost(portName, buffer, bound, outLength);
  if (r != AddressLookup::kNotFound) return r;
  return GetUncPortHost(portName, buffer, bound, outLength);
}

}  // namespace

AddressLookup GetNetworkPortHost(LPCWSTR printerName, LPCWSTR portName, char* buffer, size_t bound,
                                 int32_t* outLength) {
  PrinterCloser printer;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer.h, nullptr))
    return AddressLookup::kNotFound;
  std::vector<BYTE> info = ReadPrinter(printer.h, 5);
  if (info.empty()) return AddressLookup::kNotFound;
  return NetworkPortHostOf(reinterpret_cast<const PRINTER_INFO_5W*>(info.data())->Attributes, portName, buffer, bound,
                           outLength);
}

AddressLookup GetPortAddress(LPCWSTR printerName, LPCWSTR serverName, LPCWSTR portName, char* buffer, size_t bound,
                             int32_t* outLength, const DWORD* attributes5) {
  if (IsNt(5)) {
    const WString xcvName = BuildXcvPortName(serverName, portName);
    if (xcvName.empty()) return AddressLookup::kNotFound;
    AddressLookup r = GetXcvPortAddress(xcvName.c_str(), buffer, bound, outLength);
    if (r != AddressLookup::kNotFound) return r;
  }
  AddressLookup r = GetMonitorPortAddress(portName, buffer, bound, outLength);
  if (r != AddressLookup::kNotFound) return r;
  if (attributes5) return NetworkPortHostOf(*attributes5, portName, buffer, bound, outLength);
  return GetNetworkPortHost(printerName, portName, buffer, bound, outLength);
}

namespace {

BOOL LookUpPrinterAddress(LPCWSTR printerName, char* buffer, size_t bound, int32_t* outLength) {
  PrinterCloser printer;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer.h, nullptr)) return FALSE;
  std::vector<BYTE> level4 = ReadPrinter(printer.h, 4);
  if (level4.empty()) return FALSE;
  const auto* p4 = reinterpret_cast<const PRINTER_INFO_4W*>(level4.data());
  WString server = p4->pServerName ? p4->pServerName : WSTR("");
  // The port name: from PRINTER_INFO_5, or PRINTER_INFO_2 when level 5 cannot be asked for. Level 5's
  // attributes serve the last source, which would ask for them again.
  WString port;
  DWORD attributes = 0;
  bool refused = false;
  std::vector<BYTE> level5 = ReadPrinter(printer.h, 5, &refused);
  if (!level5.empty()) {
    const auto* p5 = reinterpret_cast<const PRINTER_INFO_5W*>(level5.data());
    port = p5->pPortName ? p5->pPortName : WSTR("");
    attributes = p5->Attributes;
  } else if (refused) {
    std::vector<BYTE> level2 = ReadPrinter(printer.h, 2);
    if (level2.empty()) return FALSE;
    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(level2.data());
    port = p2->pPortName ? p2->pPortName : WSTR("");
  } else {
    return FALSE;
  }
  const AddressLookup r = GetPortAddress(printerName, server.empty() ? nullptr : server.c_str(), port.c_str(), buffer,
                                         bound, outLength, level5.empty() ? nullptr : &attributes);
  if (r == AddressLookup::kTooLong) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return r == AddressLookup::kFound;
}

// What an address scope keeps: per printer name, what the lookup found. Plain memory of one layout (the kind
// names it), so that the library that ends the scope can free what another library filled.
constexpr size_t kScopePrinterUnits = MAX_PATH + 1;  // longer names are looked up each time
constexpr size_t kScopeAddressBytes = 1024;          // a longer address is looked up each time
constexpr size_t kScopeEntries = 4;

struct ScopeEntry {
  WCHAR printer[kScopePrinterUnits];  // empty: unused
  int32_t found;                      // 1: the address below; 0: none
  int32_t length;                     // its size with the terminator
  int32_t zeroedBuffer;               // the source clears the caller's whole buffer before writing
  DWORD lastError;                    // as the lookup left it
  char address[kScopeAddressBytes];
};

struct ScopeRecord {
  ScopeEntry entries[kScopeEntries];
};

constexpr char kAddressScopeKind[] = "tn47 printer address scope";

struct ScopeKey {
  uint32_t layout;
  DWORD thread;
};

ScopeKey KeyOfThread() { return ScopeKey{static_cast<uint32_t>(sizeof(ScopeRecord)), GetCurrentThreadId()}; }

void ReleaseScope(void* held) {
  if (ProcessShareRelease(held)) std::free(held);
}

// The entry of printerName in the scope, looked up into a free one when it has none; null when it cannot be
// kept there (a long name, no free entry, an address longer than the entries hold).
const ScopeEntry* ScopeEntryFor(ScopeRecord* scope, LPCWSTR printerName) {
  const size_t units = wcslen(printerName);
  if (units == 0 || units >= kScopePrinterUnits) return nullptr;
  ScopeEntry* free = nullptr;
  for (ScopeEntry& e : scope->entries) {
    if (!e.printer[0]) {
      if (!free) free = &e;
      continue;
    }
    if (std::memcmp(e.printer, printerName, (units + 1) * sizeof(WCHAR)) == 0) return &e;
  }
  if (!free) return nullptr;
  int32_t length = 0;
  t_outputZeroedBuffer = false;
  const BOOL found = LookUpPrinterAddress(printerName, free->address, kScopeAddressBytes, &length);
  const DWORD lastError = GetLastError();
  if (!found && lastError == ERROR_INSUFFICIENT_BUFFER && length > static_cast<int32_t>(kScopeAddressBytes))
    return nullptr;
  std::memcpy(free->printer, printerName, (units + 1) * sizeof(WCHAR));
  free->found = found ? 1 : 0;
  free->length = found ? length : 0;
  free->zeroedBuffer = found && t_outputZeroedBuffer ? 1 : 0;
  free->lastError = lastError;
  return free;
}

// The answer of a lookup with this bound, from what the scope kept.
BOOL AnswerFromScope(const ScopeEntry& e, char* buffer, size_t bound, int32_t* outLength) {
  SetLastError(e.lastError);
  if (!e.found) return FALSE;
  if (outLength) *outLength = e.length;
  if (static_cast<size_t>(e.length) > bound) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (buffer) {
    if (e.zeroedBuffer) std::memset(buffer, 0, bound);
    std::memcpy(buffer, e.address, static_cast<size_t>(e.length));
  }
  return TRUE;
}

}  // namespace

PrinterAddressScope::PrinterAddressScope() {
  const ScopeKey key = KeyOfThread();
  held_ = ProcessShareFind(kAddressScopeKind, &key, sizeof(key));
  if (held_) return;
  auto* record = static_cast<ScopeRecord*>(std::malloc(sizeof(ScopeRecord)));
  if (!record) return;
  for (ScopeEntry& e : record->entries) e.printer[0] = 0;  // each filled whole when first used
  held_ = ProcessShareOffer(kAddressScopeKind, &key, sizeof(key), record);
  if (held_ != record) std::free(record);
}

PrinterAddressScope::~PrinterAddressScope() {
  if (held_) ReleaseScope(held_);
}

BOOL GetPrinterNetworkAddressBounded(LPCWSTR printerName, char* buffer, size_t bound, int32_t* outLength) {
  if (printerName) {
    const ScopeKey key = KeyOfThread();
    if (void* held = ProcessShareFind(kAddressScopeKind, &key, sizeof(key))) {
      const ScopeEntry* e = ScopeEntryFor(static_cast<ScopeRecord*>(held), printerName);
      const BOOL found = e ? AnswerFromScope(*e, buffer, bound, outLength) : FALSE;
      const bool answered = e != nullptr;
      const DWORD lastError = GetLastError();
      ReleaseScope(held);
      SetLastError(lastError);
      if (answered) return found;
    }
  }
  return LookUpPrinterAddress(printerName, buffer, bound, outLength);
}

BOOL GetPrinterNetworkAddress(LPCWSTR printerName, char* buffer, int32_t* outLength) {
  return GetPrinterNetworkAddressBounded(printerName, buffer, kPrinterAddressBound, outLength);
}
