// The device's address and the device's installed options and tray media, through TRAXQELD's exports.
#include "device_shims.h"

#include <cstring>
#include <memory>
#include <new>

#include "description_loading.h"
#include "device_query_rows.h"
#include "in_tray_table.h"
#include "paper_lookups.h"
#include "shared_utils.h"
#include "sheet_context.h"

// Finds out how a printer can be reached and reads its installed options and tray media into a
// DevOption. ResolvePrinterAddress tries for a network address first and falls back to USB when
// the port and the queue state allow it, giving a USB flag and an address text.
// AcquireDeviceOptions takes such a route, builds request rows from the driver's description
// tables, has the device library fill them in, and translates the answered keywords back into
// table indexes and values. The library's functions are looked up by name on each call, so the
// caller must keep the module loaded meanwhile. The DevOption is replaced only when the whole
// acquisition has succeeded.
struct UsbPrinterStatus;

namespace {

using PfnGetPrinterIPAddress = BOOL(WINAPI*)(LPCWSTR, const DevOption*, char*, uint32_t, uint32_t*);
using PfnGetPrinterStatusUsb = UsbPrinterStatus*(WINAPI*)(HANDLE);
using PfnDeletePrinterStatusUsb = void(WINAPI*)(UsbPrinterStatus*);
using PfnIsSupportModelUsb = BOOL(WINAPI*)(HANDLE, UsbPrinterStatus*);
using PfnOptionRequestUsb = BOOL(WINAPI*)(HANDLE, UsbPrinterStatus*, int32_t, OptionRequestRow*);
using PfnInputTrayStatusUsb = BOOL(WINAPI*)(HANDLE, UsbPrinterStatus*, int32_t, InputTrayStatusRow*);
using PfnIsEnableBdcLib = int32_t(WINAPI*)();
using PfnGetPrinterInfoMib = BOOL(WINAPI*)(LPCSTR, BOOL*, int32_t, OptionRequestRow*, int32_t, InputTrayStatusRow*);
using PfnGetPrinterInfoMib2 = BOOL(WINAPI*)(int32_t, int32_t, LPCSTR, BOOL*, int32_t, OptionRequestRow*, int32_t,
                                            InputTrayStatusRow*);
using PfnIsAccessOk = BOOL(WINAPI*)(LPCSTR);

// A missing export comes back as null, so callers must test the pointer before calling it. The
// type Fn is not checked against the library: signature and calling convention must match the
// export exactly.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// True from Windows 2000 (major version 5) on; a failed version query counts as too old.
bool NtAboveVersion4() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return false;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 4;
}

bool SameTextNoCaseW(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

// The value PortName (REG_SZ, at most 520 bytes) of an open hardware key equals portName.
bool HardwareKeyNamesPort(HKEY key, LPCWSTR portName) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD nameChars = 256;
    BYTE data[522] = {};
    // RegEnumValueW overwrites both sizes with the lengths it found, so they are set afresh for
    // each value. 520 leaves the last two bytes of the 522-byte buffer free for the terminator
    // written below, because registry strings need not be stored with one.
    DWORD type = 0, size = 520;
    const LSTATUS rc = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size);
    if (rc == ERROR_NO_MORE_ITEMS) return false;
    if (rc != ERROR_SUCCESS) continue;  // a value too large for the buffers is not the port's name
    if (type != REG_SZ || !SameTextNoCaseW(name, WSTR("PortName"))) continue;
    data[520] = data[521] = 0;
    if (SameTextNoCaseW(reinterpret_cast<const WCHAR*>(data), portName)) return true;
  }
}

// One open printer handle, closed on every path.
class OpenedPrinter {
 public:
  explicit OpenedPrinter(LPCWSTR name) {
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &handle_, nullptr)) handle_ = nullptr;
  }
  ~OpenedPrinter() {
    if (handle_) ClosePrinter(handle_);
  }
  // A copy would close the same handle a second time.
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Cuts the keyword to 31 characters so that the 32nd byte stays zero; a null keyword gives an
// empty text.
void CopyKeyword(char (&out)[32], const char* keyword) {
  std::memset(out, 0, sizeof(out));
  if (keyword) std::strncpy(out, keyword, sizeof(out) - 1);
}

// The list ends at the first row with an empty keyword; a null list counts as 0.
int32_t CountOptionRows(const DeviceOptionItem* options) {
  int32_t n = 0;
  if (options)
    while (options[n].szKeyword[0] != '\0') ++n;
  return n;
}

// The first value row of option whose keyword equals the answered keyword (first 31 characters, without
// regard to case); -1 when none does or the answer is empty.
int32_t FindOptionValueIndex(const DeviceOptionItem& option, const char* answer) {
  if (!answer || !answer[0] || !option.pValues) return -1;
  char key[32];
  CopyKeyword(key, answer);
  for (int32_t j = 0; option.pValues[j].szKeyword[0] != '\0'; ++j)
    if (lstrcmpiA(option.pValues[j].szKeyword, key) == 0) return j;
  return -1;
}

}  // namespace

// Rows vary in length: nSize is the distance in bytes to the next row, so the list can't be
// indexed like an array. The walk ends at an empty keyword. When nothing matches, *value keeps
// what it had, and an empty answer from the device never matches.
bool FindMediaValueByKeyword(const OptionItem* list, const char* keyword, int32_t* value) {
  if (!list || !keyword || !keyword[0]) return false;
  char key[32];
  CopyKeyword(key, keyword);
  for (const BYTE* row = reinterpret_cast<const BYTE*>(list);;) {
    const auto* item = reinterpret_cast<const OptionItem*>(row);
    if (item->szKeyword[0] == '\0') return false;
    if (lstrcmpiA(item->szKeyword, key) == 0) {
      if (value) *value = item->nValue;
      return true;
    }
    if (item->nSize <= 0) return false;  // a row that does not move on ends the walk
    row += item->nSize;
  }
}

// Row k of rows and TrayRows[k] of the DevOption describe the same tray, which
// AcquireDeviceOptions relies on when it stores the answers. rows may be null to fill only the
// DevOption; otherwise it needs room for kDevOptionTrayRows entries. Only keys and ids are written
// here, the media fields stay as they were.
int32_t FillTrayRequestRows(const DeviceDescription* desc, DevOption* devOption, InputTrayStatusRow* rows) {
  int32_t count = 0;
  if (!desc || !devOption) return 0;
  const int16_t autoTrayId = InTrayTable[0].nTrayId;
  for (const OptionItemC* tray = desc->InTrayList; tray && tray->szKeyword[0] != '\0'; ++tray) {
    // Skipped trays don't use up a row: with the automatic tray first in the list, the second tray
    // lands in row 0.
    if (tray->nValue == autoTrayId) continue;
    if (count >= kDevOptionTrayRows) break;  // the DevOption holds ten trays
    if (rows) CopyKeyword(rows[count].szTray, tray->szKeyword);
    CopyKeyword(devOption->TrayRows[count].szTrayKey, tray->szKeyword);
    devOption->TrayRows[count].nTrayId = tray->nValue;
    ++count;
  }
  return count;
}

// Looks through the installed devices for one whose enumerator is USBPRINT and whose hardware key
// holds this port name. DIGCF_PRESENT is not given, so devices that are unplugged at the moment
// are searched too: a match tells the kind of port, not that the printer is connected.
bool IsUsbPrinterPort(LPCWSTR portName) {
  if (!portName || !NtAboveVersion4()) return false;
  HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  if (devices == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  std::unique_ptr<BYTE[]> buffer;
  DWORD bufferSize = 0;
  for (DWORD i = 0; !found; ++i) {
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInfo(devices, i, &data)) break;
    DWORD type = 0, needed = 0;
    // The buffer is kept from device to device and grows only when a name doesn't fit. The first
    // call has no buffer and so reports the size: "USBPRINT" with its terminator needs 18 bytes,
    // and 20 are then allocated.
    BOOL read = SetupDiGetDeviceRegistryPropertyW(devices, &data, SPDRP_ENUMERATOR_NAME, &type, buffer.get(),
                                                  bufferSize, &needed);
    if (!read && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > bufferSize) {
      buffer.reset(new (std::nothrow) BYTE[needed + sizeof(WCHAR)]());  // one more terminator
      bufferSize = buffer ? needed : 0;
      if (!buffer) break;
      read = SetupDiGetDeviceRegistryPropertyW(devices, &data, SPDRP_ENUMERATOR_NAME, &type, buffer.get(), bufferSize,
                                               &needed);
    }
    if (!read || !buffer) continue;
    if (!SameTextNoCaseW(reinterpret_cast<const WCHAR*>(buffer.get()), WSTR("USBPRINT"))) continue;
    HKEY key = SetupDiOpenDevRegKey(devices, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    // SetupDiOpenDevRegKey reports failure with INVALID_HANDLE_VALUE, not with null.
    if (key == static_cast<HKEY>(INVALID_HANDLE_VALUE) || !key) continue;
    found = HardwareKeyNamesPort(key, portName);
    RegCloseKey(key);
  }
  SetupDiDestroyDeviceInfoList(devices);
  return found;
}

bool IsPrinterOnUsbPort(HANDLE printer) {
  if (!printer) return false;
  DWORD needed = 0;
  // This call is expected to fail; it only yields the size needed, which stays 0 or too small when
  // the printer can't be queried.
  GetPrinterW(printer, 5, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_5W)) return false;
  std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[needed]);
  if (!info || !GetPrinterW(printer, 5, info.get(), needed, &needed)) return false;
  const auto* p5 = reinterpret_cast<const PRINTER_INFO_5W*>(info.get());
  return p5->pPortName && IsUsbPrinterPort(p5->pPortName);
}

// Each output may be null and is left alone when the result is false.
bool GetPrinterQueueState(HANDLE printer, DWORD* status, DWORD* attributes, int* jobsQueued) {
  if (!printer) return false;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[needed]);
  if (!info || !GetPrinterW(printer, 2, info.get(), needed, &needed)) return false;
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.get());
  if (status) *status = p2->Status;
  if (attributes) *attributes = p2->Attributes;
  if (jobsQueued) {
    DWORD jobNeeded = 0, returned = 0;
    // Asks for one job with no buffer. An empty queue succeeds, while a waiting job fails for lack
    // of space, so jobsQueued is a 0 or 1 flag and not a count.
    const BOOL listed = EnumJobsW(printer, 0, 1, 1, nullptr, 0, &jobNeeded, &returned);
    *jobsQueued = (!listed && GetLastError() == ERROR_INSUFFICIENT_BUFFER) ? 1 : 0;
  }
  return true;
}

// usbFlag and address are written only together with kResolveDone; address must hold
// kDeviceAddressBytes bytes. A network printer gives flag 0 and its address, a USB printer flag 1
// and an empty address.
int ResolvePrinterAddress(int allowUsb, HMODULE deviceLibrary, LPCWSTR printerName, const DevOption* devOption,
                          int* usbFlag, char* address) {
  if (!deviceLibrary || !printerName || !devOption) return kResolveBadArgument;
  auto getAddress = Export<PfnGetPrinterIPAddress>(deviceLibrary, "DDProc_GetPrinterIPAddress");
  if (!getAddress) return kResolveNoAddressExport;
  OpenedPrinter printer(printerName);
  if (!printer.get()) return kResolveOpenFailed;

  char found[kDeviceAddressBytes] = {};
  uint32_t needed = 0;
  if (getAddress(printerName, devOption, found, sizeof(found), &needed)) {
    found[kDeviceAddressBytes - 1] = '\0';
    if (usbFlag) *usbFlag = 0;
    if (address) {
      std::memset(address, 0, kDeviceAddressBytes);
      std::memcpy(address, found, std::strlen(found));
    }
    return kResolveDone;
  }
  // USB is considered only after the library found no address, and all three conditions must hold;
  // the port search comes last because it is the costly one.
  if (!allowUsb || !IsWindowsVistaOrLater() || !IsPrinterOnUsbPort(printer.get())) return kResolveNoAddress;

  DWORD status = 0, attributes = 0;
  int queued = 0;
  // The first obstacle decides the code: a queue that is both offline and paused reports offline.
  // If the state can't be read, these checks are skipped and the USB route is accepted.
  if (GetPrinterQueueState(printer.get(), &status, &attributes, &queued)) {
    if (!(attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI)) return kResolveUsbBidiOff;
    if ((attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) || (status & PRINTER_STATUS_OFFLINE)) return kResolveUsbOffline;
    if (status & PRINTER_STATUS_PAUSED) return kResolveUsbPaused;
    if (queued) return kResolveUsbJobsQueued;
  }
  if (usbFlag) *usbFlag = 1;
  if (address) std::memset(address, 0, kDeviceAddressBytes);
  return kResolveDone;
}

// Runs in three stages: check and prepare, ask the device over one route, then store the answers.
// passThrough1 and passThrough2 matter only on the network route. On any result but kAcquireDone,
// devOption and both change flags are untouched.
int AcquireDeviceOptions(int32_t passThrough1, int32_t passThrough2, int useUsb, const char* address,
                         HMODULE deviceLibrary, LPCWSTR printerName, DevOption* devOption, int* optionsChanged,
                         int* traysChanged) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  const DeviceOptionItem* options = DeviceOptionList();
  const MediaTypeLists* media = UiMediaTypeLists();
  if (!deviceLibrary || !printerName || !devOption || !desc || !options || !media) return kAcquireBadArgument;

  auto getStatus = Export<PfnGetPrinterStatusUsb>(deviceLibrary, "DDProc_GetPrinterStatus_USB");
  auto deleteStatus = Export<PfnDeletePrinterStatusUsb>(deviceLibrary, "DDProc_DeletePrinterStatus_USB");
  auto supportUsb = Export<PfnIsSupportModelUsb>(deviceLibrary, "DDProc_IsSupportModel_USB");
  auto optionsUsb = Export<PfnOptionRequestUsb>(deviceLibrary, "DDProc_OptionRequest_USB");
  auto traysUsb = Export<PfnInputTrayStatusUsb>(deviceLibrary, "DDProc_InputTrayStatus_USB");
  auto enabled = Export<PfnIsEnableBdcLib>(deviceLibrary, "DDProc_IsEnableBdcLib");
  auto infoMib = Export<PfnGetPrinterInfoMib>(deviceLibrary, "DDProc_GetPrinterInfo_MIB");
  auto infoMib2 = Export<PfnGetPrinterInfoMib2>(deviceLibrary, "DDProc_GetPrinterInfo_MIB2");
  auto accessOk = Export<PfnIsAccessOk>(deviceLibrary, "MIB_IsAccessOK");
  if (!getStatus || !deleteStatus || !supportUsb || !optionsUsb || !traysUsb || !enabled || !infoMib || !infoMib2 ||
      !accessOk)
    return kAcquireMissingExport;
  OpenedPrinter printer(printerName);
  if (!printer.get()) return kAcquireOpenFailed;
  // All changes go to this copy, including the tray keys and ids that FillTrayRequestRows writes
  // before the device is asked.
  DevOption work = *devOption;

  if (!useUsb && !accessOk(address ? address : "")) return kAcquireUnreachable;

  // One option row per installed option, one tray row per input tray other than the automatic one.
  const int32_t optionCount = CountOptionRows(options);
  // Allocates at least one row, so an empty option list still gives a valid pointer.
  std::unique_ptr<OptionRequestRow[]> optionRows(new (std::nothrow) OptionRequestRow[optionCount ? optionCount : 1]());
  std::unique_ptr<InputTrayStatusRow[]> trayRows(new (std::nothrow) InputTrayStatusRow[kDevOptionTrayRows]());
  if (!optionRows || !trayRows) return kAcquireOutOfMemory;
  for (int32_t i = 0; i < optionCount; ++i) CopyKeyword(optionRows[i].szOption, options[i].szKeyword);
  const int32_t trayCount = FillTrayRequestRows(desc, &work, trayRows.get());

  int result = kAcquireDone;
  UsbPrinterStatus* status = nullptr;
  if (useUsb) {
    // The library owns the layout of this record, so it must be freed through the library's own
    // export. Every USB outcome therefore falls through to the deleteStatus call below instead of
    // returning early.
    status = getStatus(printer.get());
    if (!status)
      result = kAcquireUnreachable;
    else if (!supportUsb(printer.get(), status))
      result = kAcquireModelNotSupported;
    else if (optionCount > 0 && !optionsUsb(printer.get(), status, optionCount, optionRows.get()))
      result = kAcquireUsbOptionsFailed;
    else if (trayCount > 0 && !traysUsb(printer.get(), status, trayCount, trayRows.get()))
      result = kAcquireUsbTraysFailed;
  } else if (!enabled()) {
    result = kAcquireLibraryDisabled;
  } else {
    BOOL supported = FALSE;
    // One call fills both the option and the tray rows. Its return value tells whether the device
    // answered, and supported whether the model can be used, so supported is looked at only after
    // success.
    if (!infoMib2(passThrough1, passThrough2, address ? address : "", &supported, optionCount, optionRows.get(),
                  trayCount, trayRows.get()))
      result = kAcquireUnreachable;
    else if (!supported)
      result = kAcquireModelNotSupported;
  }
  if (status) deleteStatus(status);
  if (result != kAcquireDone) return result;

  int changedOptions = 0;
  // Option[i] holds the index of the chosen value row. If the answer matches the third row, j is
  // 2: a stored 0 becomes 2 and sets the flag, a stored 2 leaves it alone. Unknown or empty
  // answers keep the old choice, and options beyond kDevOptionSlots are asked for but not stored.
  for (int32_t i = 0; i < optionCount && i < kDevOptionSlots; ++i) {
    const int32_t j = FindOptionValueIndex(options[i], optionRows[i].szValue);
    if (j < 0 || work.Option[i] == j) continue;
    work.Option[i] = j;
    changedOptions = 1;
  }

  int changedTrays = 0;
  // Each media property is looked up on its own, so an unrecognised one keeps its old value while
  // the others are stored. Unlike the option flag, changedTrays is set by any recognised answer,
  // even one equal to the stored value.
  for (int32_t k = 0; k < trayCount && k < kDevOptionTrayRows; ++k) {
    const InputTrayStatusRow& answer = trayRows[k];
    DevOptionTrayRow& row = work.TrayRows[k];
    int32_t v = 0;
    if (FindMediaValueByKeyword(media->sizes, answer.szPaperSize, &v)) {
      row.nPaperSize = static_cast<int16_t>(v);
      changedTrays = 1;
    }
    if (FindMediaValueByKeyword(media->orientations, answer.szOrientation, &v)) {
      row.nPaperDir = static_cast<int16_t>(v);
      changedTrays = 1;
    }
    if (FindMediaValueByKeyword(media->types, answer.szMediaType, &v)) {
      row.nPaperType = static_cast<int16_t>(v);
      changedTrays = 1;
    }
    if (FindMediaValueByKeyword(media->weights, answer.szWeight, &v)) {
      row.nPaperWeight = static_cast<int16_t>(v);
      changedTrays = 1;
    }
    if (FindMediaValueByKeyword(media->colors, answer.szColor, &v)) {
      row.nPaperColor = static_cast<int16_t>(v);
      changedTrays = 1;
    }
    if (FindMediaValueByKeyword(media->prePunched, answer.szPrePunched, &v)) {
      row.nPaperPrePunched = static_cast<uint8_t>(v);
      changedTrays = 1;
    }
  }

  if (optionsChanged) *optionsChanged = changedOptions;
  if (traysChanged) *traysChanged = changedTrays;
  *devOption = work;
  return kAcquireDone;
}
