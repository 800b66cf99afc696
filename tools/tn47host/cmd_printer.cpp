// tn47host printer add [--name N]: a printer of the sample model in the system store.
#include <platform/store_control.h>
#include <platform/win32.h>

#include <iostream>
#include <string>
#include <vector>

#include "command.h"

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
