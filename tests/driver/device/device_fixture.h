// Shared set-up of the device-conversation tests: the user-interface library attached in the test process
// (its description, TRAXQELD bound from the driver folder, the stand-in TRAXQELO from a folder of its own),
// printers on TCP/IP and USB ports, and the DevOption of the sample model with its installed options by name.
#pragma once

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "device_library_binding.h"
#include "library_startup.h"
#include "nvx_library.h"
#include "printer_records.h"
#include "test_support.h"

namespace devtest {

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// The user-interface library of the test process, with TRAXQELO bound (from a copy beside a fake TRAXQELU).
class UiLibraryOnce {
 public:
  static void Attach() {
    if (attached_) return;
    const std::u16string file = (tn47test::DriverDir() / "TRAXQELU.DLL").u16string();
    AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(file.c_str()));
    folder_ = new tn47test::TempDir;
    std::filesystem::copy_file(tn47test::DriverDir().parent_path() / "outside" / "TRAXQELO.DLL",
                               folder_->path() / "TRAXQELO.DLL");
    const std::u16string beside = (folder_->path() / "TRAXQELU.DLL").u16string();
    LoadNvxLibrary(reinterpret_cast<LPCWSTR>(beside.c_str()));
    attached_ = true;
  }
  static void Detach() {
    if (!attached_) return;
    DetachUiLibrary();
    delete folder_;
    folder_ = nullptr;
    attached_ = false;
  }

 private:
  static inline bool attached_ = false;
  static inline tn47test::TempDir* folder_ = nullptr;
};

// The selection slot of an installed option of the sample model, -1 when absent.
inline int OptionSlot(const char* keyword) {
  const DeviceOptionItem* list = DeviceOptionList();
  for (int i = 0; list && list[i].szKeyword[0]; ++i)
    if (std::strcmp(list[i].szKeyword, keyword) == 0) return i;
  return -1;
}
// The position of a value in an option's list, -1 when absent.
inline int ValueIndex(const char* option, const char* value) {
  const int slot = OptionSlot(option);
  if (slot < 0) return -1;
  const OptionItem* v = DeviceOptionList()[slot].pValues;
  for (int j = 0; v[j].szKeyword[0]; ++j)
    if (std::strcmp(v[j].szKeyword, value) == 0) return j;
  return -1;
}
inline void Select(DevOption* d, const char* option, const char* value) {
  const int slot = OptionSlot(option);
  const int j = ValueIndex(option, value);
  ASSERT_GE(slot, 0) << option;
  ASSERT_GE(j, 0) << value;
  d->Option[slot] = j;
}
inline int Selected(const DevOption& d, const char* option) { return d.Option[OptionSlot(option)]; }

// A printer of the sample model on a TCP/IP port of the address.
inline void AddNetworkPrinter(const std::u16string& name, const std::string& address) {
  const std::u16string port = u"IP_" + Wide(address);
  ASSERT_TRUE(PlatformStoreAddPort(W(port), W(Wide(address)), nullptr));
  ASSERT_TRUE(PlatformStoreAddPrinter(W(name), WSTR("TN47-2 PS"), W(port)));
}

// A printer of the sample model on a USB port, the port named by a USB printer device; the queue's attributes
// and status as given.
inline void AddUsbPrinter(const std::u16string& name, const std::u16string& port, DWORD attributes, DWORD status) {
  const std::u16string instance = u"USBPRINT\\TN47-2\\" + port;
  ASSERT_TRUE(PlatformStoreAddPort(W(port), nullptr, W(instance)));
  const PlatformDeviceValue value{WSTR("PortName"), REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                  static_cast<DWORD>((port.size() + 1) * 2)};
  ASSERT_TRUE(PlatformStoreAddDevice(WSTR("USBPRINT"), W(instance), &value, 1));
  ASSERT_TRUE(PlatformStoreAddPrinter(W(name), WSTR("TN47-2 PS"), W(port)));
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(name), &h, &all));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::string info(needed, '\0');
  ASSERT_TRUE(GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(info.data()), needed, &needed));
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  p2->Attributes = attributes;
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(info.data()), 0)) << GetLastError();
  DWORD st = status;
  ASSERT_TRUE(SetPrinterW(h, 0, reinterpret_cast<LPBYTE>(&st), PRINTER_CONTROL_SET_STATUS)) << GetLastError();
  ClosePrinter(h);
}

}  // namespace devtest
