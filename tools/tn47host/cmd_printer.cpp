// tn47host printer add [--name N]: a printer of the sample model in the system store, initialised as the
// spooler initialises a new printer: the package's print processor is installed when the store lacks it, then
// the UI plug-in gets PRINTER_EVENT_INITIALIZE.
#include <platform/store_control.h>
#include <platform/win32.h>

#include <iostream>
#include <string>
#include <vector>

#include "command.h"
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
  const std::u16string target =
      std::u16string(reinterpret_cast<const char16_t*>(folder)) + u"\\" + kPrintProcessorFile;
  const std::u16string source = Wide(driverDir) + u"/" + kPrintProcessorFile;
  if (!CopyFileW(reinterpret_cast<LPCWSTR>(source.c_str()), reinterpret_cast<LPCWSTR>(target.c_str()), FALSE))
    return false;
  return AddPrintProcessorW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(kPrintProcessorFile),
                            reinterpret_cast<LPCWSTR>(kPrintProcessor)) != FALSE;
}

int PrinterAdd(std::vector<std::string> args) {
  const std::string driverDir = tn47host::TakeDriverDir(args);
  std::u16string name = kDefaultPrinter;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--name" && i + 1 < args.size()) {
      name = Wide(args[++i]);
    } else {
      std::cerr << "tn47host printer add: unexpected argument \"" << args[i] << "\"\n";
      return 2;
    }
  }
  if (name.empty() || name.size() >= 220) {
    std::cerr << "tn47host printer add: the printer name must have 1 to 219 characters\n";
    return 2;
  }
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(Wide(driverDir).c_str()));
  HANDLE existing = nullptr;
  if (OpenPrinterW(reinterpret_cast<LPCWSTR>(name.c_str()), &existing, nullptr)) {
    ClosePrinter(existing);
    std::cerr << "tn47host printer add: the printer already exists\n";
    return 1;
  }
  if (!PlatformStoreAddPrinter(reinterpret_cast<LPCWSTR>(name.c_str()), reinterpret_cast<LPCWSTR>(kModelDriver),
                               WSTR("LPT1:"))) {
    std::cerr << "tn47host printer add: cannot add the printer (error " << GetLastError() << ")\n";
    return 1;
  }
  std::cout << "added printer \"" << std::string(name.begin(), name.end()) << "\" (driver TN47-2 PS)\n";
  if (!InstallPrintProcessor(driverDir)) {
    std::cerr << "tn47host printer add: cannot install the print processor TRAXQELP (error " << GetLastError()
              << ")\n";
    return 1;
  }
  tn47host::UiHost host;
  if (!host.Load(Wide(driverDir))) {
    std::cerr << "tn47host printer add: " << host.error() << "\n";
    return 1;
  }
  const HRESULT hr = host.PrinterEvent(name, PRINTER_EVENT_INITIALIZE);
  if (FAILED(hr)) {
    std::cerr << "tn47host printer add: the UI plug-in did not initialise the printer (0x" << std::hex << hr
              << std::dec << ")\n";
    return 1;
  }
  std::cout << "initialised the printer through the UI plug-in\n";
  return 0;
}

int RunPrinter(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "add") return PrinterAdd(std::vector<std::string>(args.begin() + 1, args.end()));
  std::cerr << "usage: tn47host printer add [--name NAME]\n";
  return 2;
}

}  // namespace

TN47HOST_COMMAND(printer, "printer", "add [--name NAME]", "adds a printer of the sample model to the store",
                 RunPrinter);
