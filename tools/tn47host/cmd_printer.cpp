// tn47host printer add [--name N] [--address HOST | --usb PORT]: a printer of the sample model in the system
// store, initialised as the spooler initialises a new printer: the package's print processor is installed when
// the store lacks it, then the UI plug-in gets PRINTER_EVENT_INITIALIZE. With --address the printer's port is a
// TCP/IP port of that host (the device is asked for its options at the initialisation); with --usb a USB
// printer device names the port.
#include <platform/store_control.h>
#include <platform/strings.h>
#include <platform/win32.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "error_words.h"
#include "printer_admin.h"
#include "settings_devmode.h"
#include "ui_host.h"

namespace {

constexpr char16_t kDefaultPrinter[] = u"TN47-2";
constexpr char16_t kModelDriver[] = u"TN47-2 PS";

std::u16string Wide(const std::string& s) {
  std::u16string out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
  out.resize(static_cast<size_t>(n));
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), reinterpret_cast<LPWSTR>(out.data()), n);
  return out;
}

constexpr char16_t kPrintProcessor[] = u"TRAXQELP";
constexpr char16_t kPrintProcessorFile[] = u"TRAXQELP.DLL";

bool HasPrintProcessor() {
  DWORD needed = 0, count = 0;
  EnumPrintProcessorsW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumPrintProcessorsW(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  const auto* info = reinterpret_cast<const PRINTPROCESSOR_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pName && lstrcmpiW(info[i].pName, reinterpret_cast<LPCWSTR>(kPrintProcessor)) == 0) return true;
  return false;
}

// The print processor's file copied from the driver folder into the spooler's print-processor folder, and the
// processor installed. True when the store has it afterwards.
bool InstallPrintProcessor(const std::string& driverDir) {
  if (HasPrintProcessor()) return true;
  BYTE folder[1040] = {};
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryW(nullptr, nullptr, 1, folder, sizeof(folder), &needed)) return false;
  const std::u16string target = std::u16string(reinterpret_cast<const char16_t*>(folder)) + u"\\" + kPrintProcessorFile;
  const std::u16string source = Wide(driverDir) + u"/" + kPrintProcessorFile;
  if (!CopyFileW(reinterpret_cast<LPCWSTR>(source.c_str()), reinterpret_cast<LPCWSTR>(target.c_str()), FALSE))
    return false;
  return AddPrintProcessorW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(kPrintProcessorFile),
                            reinterpret_cast<LPCWSTR>(kPrintProcessor)) != FALSE;
}

bool ValidHost(const std::string& host) {
  if (host.size() > 63) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '_') return false;
  return true;
}

bool ValidPortName(const std::string& port) {
  if (port.empty() || port.size() > 63) return false;
  for (char c : port)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// A USB printer device whose hardware key names the port, and the port itself.
bool AddUsbPrinterDevice(const std::u16string& port) {
  const std::u16string instance = u"USBPRINT\\TN47-2\\" + port;
  if (!PlatformStoreAddPort(reinterpret_cast<LPCWSTR>(port.c_str()), nullptr,
                            reinterpret_cast<LPCWSTR>(instance.c_str())))
    return false;
  const PlatformDeviceValue value{WSTR("PortName"), REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                  static_cast<DWORD>((port.size() + 1) * sizeof(char16_t))};
  return PlatformStoreAddDevice(WSTR("USBPRINT"), reinterpret_cast<LPCWSTR>(instance.c_str()), &value, 1) != FALSE;
}

// A USB printer's queue talks both ways, as its installation sets it up.
bool EnableBidi(const std::u16string& name) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(name.c_str()), &printer, &all)) return false;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  bool ok = GetPrinterW(printer, 2, info.data(), needed, &needed) != FALSE;
  if (ok) {
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    p2->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
    ok = SetPrinterW(printer, 2, info.data(), 0) != FALSE;
  }
  ClosePrinter(printer);
  return ok;
}

int PrinterAdd(std::vector<std::string> args) {
  const std::string driverDir = tn47host::TakeDriverDir(args);
  std::u16string name = kDefaultPrinter;
  std::string address, usbPort;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--name" && i + 1 < args.size()) {
      name = Wide(args[++i]);
    } else if (args[i] == "--address" && i + 1 < args.size()) {
      address = args[++i];
    } else if (args[i] == "--usb" && i + 1 < args.size()) {
      usbPort = args[++i];
    } else {
      tn47host::Err() << "tn47host printer add: unexpected argument \"" << args[i] << "\"\n";
      return 2;
    }
  }
  if (name.empty() || name.size() >= 220) {
    tn47host::Err() << "tn47host printer add: the printer name must have 1 to 219 characters\n";
    return 2;
  }
  // A name is shown in lists, dialogs and job tickets: a control character in it (an escape, a line break)
  // would act there instead of being shown.
  if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); })) {
    tn47host::Err() << "tn47host printer add: the printer name must not hold control characters\n";
    return 2;
  }
  if (!address.empty() && !usbPort.empty()) {
    tn47host::Err() << "tn47host printer add: give either --address or --usb\n";
    return 2;
  }
  if (!ValidHost(address) || (!usbPort.empty() && !ValidPortName(usbPort))) {
    tn47host::Err() << "tn47host printer add: the address must be a host name or address of 1 to 63 letters, digits, "
                       "'.', '-', ':' or '_', and the USB port name 1 to 63 letters or digits\n";
    return 2;
  }
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(Wide(driverDir).c_str()));
  HANDLE existing = nullptr;
  if (OpenPrinterW(reinterpret_cast<LPCWSTR>(name.c_str()), &existing, nullptr)) {
    ClosePrinter(existing);
    tn47host::Err() << "tn47host printer add: the printer \"" << platform::WideToUtf8(name)
                    << "\" exists already in the store " << PlatformStorePath()
                    << " (tn47host printer list lists them; add another with --name NAME, or take it away with "
                       "tn47host printer remove NAME)\n";
    return 1;
  }
  std::u16string port = u"LPT1:";
  if (!address.empty()) {
    port = u"IP_" + Wide(address);
    if (!PlatformStoreAddPort(reinterpret_cast<LPCWSTR>(port.c_str()), reinterpret_cast<LPCWSTR>(Wide(address).c_str()),
                              nullptr)) {
      tn47host::Err() << "tn47host printer add: cannot add the port: " << tn47host::ErrorWords(GetLastError()) << "\n";
      return 1;
    }
  } else if (!usbPort.empty()) {
    port = Wide(usbPort);
    if (!AddUsbPrinterDevice(port)) {
      tn47host::Err() << "tn47host printer add: cannot add the USB printer device: "
                      << tn47host::ErrorWords(GetLastError()) << "\n";
      return 1;
    }
  }
  {
    // Adding a printer is a machine administrator's right: the printer is added in a store batch that is kept
    // only when the user administers it, so that a user without the right leaves no printer behind.
    tn47host::StoreBatch batch;
    if (!batch.open()) {
      tn47host::Err() << "tn47host printer add: the store " << PlatformStorePath()
                      << " cannot be opened: " << tn47host::ErrorWords(GetLastError()) << "\n";
      return 1;
    }
    if (!PlatformStoreAddPrinter(reinterpret_cast<LPCWSTR>(name.c_str()), reinterpret_cast<LPCWSTR>(kModelDriver),
                                 reinterpret_cast<LPCWSTR>(port.c_str()))) {
      tn47host::Err() << "tn47host printer add: cannot add the printer: " << tn47host::ErrorWords(GetLastError())
                      << "\n";
      return 1;
    }
    HANDLE added = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(name.c_str()), &added, &all)) {
      const DWORD why = GetLastError();
      if (why == ERROR_ACCESS_DENIED) {
        tn47host::Err() << "tn47host printer add: only a machine administrator may add a printer; nothing added\n";
        return 1;
      }
      tn47host::Err() << "tn47host printer add: cannot open the new printer: " << tn47host::ErrorWords(why)
                      << "; nothing added\n";
      return 1;
    }
    ClosePrinter(added);
    if (!batch.Commit()) {
      tn47host::Err() << "tn47host printer add: cannot store the printer in " << PlatformStorePath() << ": "
                      << tn47host::ErrorWords(GetLastError()) << "\n";
      return 1;
    }
  }
  if (!usbPort.empty() && !EnableBidi(name)) {
    tn47host::Err() << "tn47host printer add: cannot switch on the bidirectional support: "
                    << tn47host::ErrorWords(GetLastError()) << "\n";
    return 1;
  }
  tn47host::Out() << "added printer \"" << std::string(name.begin(), name.end()) << "\" (driver TN47-2 PS)\n";
  if (!InstallPrintProcessor(driverDir)) {
    tn47host::Err() << "tn47host printer add: cannot install the print processor TRAXQELP from " << driverDir << ": "
                    << tn47host::ErrorWords(GetLastError()) << "\n";
    return 1;
  }
  tn47host::UiHost host;
  if (!host.Load(Wide(driverDir))) {
    tn47host::Err() << "tn47host printer add: " << host.error() << "\n";
    return 1;
  }
  const HRESULT hr = host.PrinterEvent(name, PRINTER_EVENT_INITIALIZE);
  if (FAILED(hr)) {
    tn47host::Err() << "tn47host printer add: the UI plug-in did not initialise the printer (0x" << std::hex << hr
                    << std::dec << ")\n";
    return 1;
  }
  // The spooler gives a new printer its driver's default DEVMODE as the printer's default, made through the
  // UI plug-in: its public and private parts agree, so the plug-in's merge reads it back unchanged, and a
  // property sheet opened and cancelled later finds it there and stores nothing.
  {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    tn47host::UiDevmode fresh;
    bool stored = OpenPrinterW(reinterpret_cast<LPCWSTR>(name.c_str()), &printer, &all) &&
                  SUCCEEDED(host.Default(printer, name, &fresh));
    if (stored) {
      PRINTER_INFO_8W info{fresh.Public()};
      stored = SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
    }
    const DWORD error = GetLastError();
    if (printer) ClosePrinter(printer);
    if (!stored) {
      tn47host::Err() << "tn47host printer add: cannot store the printer's default settings: "
                      << tn47host::ErrorWords(error) << "\n";
      return 1;
    }
  }
  tn47host::Out() << "initialised the printer through the UI plug-in\n";
  // The initialisation goes on with the model's defaults when the device is silent, without a word: whether it
  // answers is asked here once more, so that a wrong address is said and not found out at the first job.
  if (!address.empty()) {
    std::string why;
    if (!tn47host::DeviceAnswers(driverDir, address, &why))
      tn47host::Err() << "tn47host printer add: warning: the device at " << address << " never answered (" << why
                      << "): the printer has the model's default installed options; ask it again with "
                         "tn47host device query --address "
                      << address << "\n";
  }
  return 0;
}

#define TN47_PRINTER_ARGS "add [--name NAME] [--address HOST | --usb PORT] | list | remove NAME"

int RunPrinter(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "add") return PrinterAdd(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!args.empty() && args[0] == "list") return tn47host::PrinterList({args.begin() + 1, args.end()});
  if (!args.empty() && args[0] == "remove") return tn47host::PrinterRemove({args.begin() + 1, args.end()});
  tn47host::Err() << "usage: tn47host printer " TN47_PRINTER_ARGS "\n";
  return 2;
}

}  // namespace

TN47HOST_COMMAND(printer, "printer", TN47_PRINTER_ARGS,
                 "adds a printer of the sample model to the store, lists the store's printers or removes one",
                 RunPrinter);
