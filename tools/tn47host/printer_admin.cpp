// tn47host printer list | remove NAME (printer_admin.h).
#include "printer_admin.h"

#include <platform/store_control.h>
#include <platform/strings.h>
#include <platform/win32.h>

#include <algorithm>
#include <cstdio>

#include "command.h"
#include "console.h"
#include "ddproc_startup.h"
#include "device_description.h"
#include "error_words.h"
#include "library_kind.h"
#include "mib_queries.h"
#include "snmp_api.h"
#include "snmp_manager.h"
#include "vdf_file.h"

namespace tn47host {

// Lists and removes the printers of the platform store, and asks a device over SNMP whether it is
// there. Both commands first let TakeDriverDir take its option out of args, so what remains is
// theirs to judge, and they return 0 when done, 1 when the store fails or refuses and 2 for a bad
// argument or an unknown name. DeviceAnswers stands apart: it touches no printer and hands its
// reason back instead of printing it.
int PrinterList(std::vector<std::string> args) {
  TakeDriverDir(args);
  if (!args.empty()) {
    Err() << "tn47host printer list: unexpected argument \"" << args[0] << "\"\nusage: tn47host printer list\n";
    return 2;
  }
  std::vector<PlatformPrinterEntry> printers;
  const std::string store = PlatformStorePath();
  if (!PlatformStoreListPrinters(&printers)) {
    Err() << "tn47host printer list: cannot read the store " << store << ": " << ErrorWords(GetLastError()) << "\n";
    return 1;
  }
  if (printers.empty()) {
    Out() << "no printers in the store " << store << " (add one with: tn47host printer add)\n";
    return 0;
  }
  // Columns as wide as their longest entry.
  std::vector<std::vector<std::string>> rows = {{"NAME", "MODEL", "PORT", "ADDRESS"}};
  for (const PlatformPrinterEntry& p : printers)
    rows.push_back({platform::WideToUtf8(p.name), platform::WideToUtf8(p.driver), platform::WideToUtf8(p.port),
                    p.hostAddress.empty() ? "-" : platform::WideToUtf8(p.hostAddress)});
  std::vector<size_t> width(4, 0);
  for (const auto& r : rows)
    for (size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], r[i].size());
  for (const auto& r : rows) {
    std::string line;
    // Pads each column but the last to its width plus two spaces, so no line ends in blanks: with
    // a longest name of 6 bytes, NAME is followed by 6 - 4 + 2 = 4 spaces.
    for (size_t i = 0; i < r.size(); ++i)
      line += r[i] + (i + 1 < r.size() ? std::string(width[i] - r[i].size() + 2, ' ') : "");
    Out() << line << "\n";
  }
  Out() << "store: " << store << "\n";
  return 0;
}

int PrinterRemove(std::vector<std::string> args) {
  TakeDriverDir(args);
  // A leading "-" is taken for a mistyped option, so it ends in the usage text and never reaches
  // the store as a name.
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    Err() << "usage: tn47host printer remove NAME\n";
    return 2;
  }
  const std::u16string name = platform::Utf8ToWide(args[0]);
  HANDLE printer = nullptr;
  // Deleting needs more than the default access, so full access is asked for at the open: a user
  // without that right is turned away before anything changes.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(name.c_str()), &printer, &all)) {
    const DWORD why = GetLastError();
    if (why == ERROR_ACCESS_DENIED) {
      Err() << "tn47host printer remove: only a machine administrator may remove the printer \"" << args[0]
            << "\"; nothing removed\n";
      return 1;
    }
    Err() << "tn47host printer remove: no printer \"" << args[0] << "\" in the store " << PlatformStorePath()
          << " (tn47host printer list lists them)\n";
    return 2;
  }
  const bool removed = DeletePrinter(printer) != FALSE;
  // Read before ClosePrinter, which may set a last error of its own; the value counts only when
  // removed is false.
  const DWORD why = GetLastError();
  ClosePrinter(printer);
  if (!removed) {
    Err() << "tn47host printer remove: cannot remove \"" << args[0] << "\": " << ErrorWords(why) << "\n";
    return 1;
  }
  Out() << "removed printer \"" << args[0] << "\" with its settings and jobs from " << PlatformStorePath() << "\n";
  return 0;
}

// The SNMP functions are bound for this one query and unbound again whatever its outcome; *why is
// written only when the result is false.
bool DeviceAnswers(const std::string& driverDir, const std::string& host, std::string* why) {
  // The model's community and time limit, as the device library reads them at its start.
  SetCommonLibraryKind(LibraryKind::DeviceDependent);
  const std::u16string vdf = platform::Utf8ToWide(InFolder(driverDir, "TRAXQELD.VDF"));
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(vdf.c_str()));
  char community[32] = {};
  ReadSnmpCommunity(file, community);
  SetMibQueryTimeLimitMs(ReadSnmpQueryTimeLimitMs(file));
  if (file) CloseVdfFile(file);
  BindSnmpApi();
  const bool answered = QueryAccessByMib(host.c_str(), community) != FALSE;
  // Must be taken before UnbindSnmpApi, whose own calls could replace the code that the switch
  // below turns into words.
  const DWORD error = GetLastError();
  UnbindSnmpApi();
  if (answered) return true;
  // The time stated to the user is that of all tries, the first plus the retries, capped by the
  // model's limit: a 1000 ms timeout with one retry would give 2000, and a limit of 1500 would
  // lower that to 1500.
  const DWORD within = std::min<DWORD>(MibQueryTimeLimitMs(), kMibAccessTimeoutMs * (kMibAccessRetries + 1));
  char seconds[32];
  // Whole seconds are shown without a decimal: 2000 gives "2", 1500 gives "1.5".
  std::snprintf(seconds, sizeof seconds, within % 1000 ? "%.1f" : "%.0f", within / 1000.0);
  switch (error) {
    case kSnmpErrorNoAnswer:
      *why = "no answer from " + host + " within " + seconds + " s";
      break;
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSATRY_AGAIN:
      *why = "the name " + host + " is not found";
      break;
    case ERROR_BAD_FORMAT:
      *why = "the answer from " + host + " is malformed";
      break;
    default:
      *why = "no SNMP exchange with " + host + " (" + ErrorWords(error) + ")";
  }
  return false;
}

}  // namespace tn47host
