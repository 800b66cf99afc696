// tn47host device query: asks a networked printer over SNMP, with the device-dependent library's
// queries, what it has installed and how its supplies, overlay forms and colour profiles stand.
#include <platform/win32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "ddproc_startup.h"
#include "device_description.h"
#include "device_webapi.h"
#include "error_words.h"
#include "library_kind.h"
#include "mib_queries.h"
#include "snmp_api.h"
#include "snmp_manager.h"
#include "vdf_file.h"

namespace {

// Milliseconds as seconds in words ("2", "1.5").
std::string Seconds(DWORD ms) {
  // The result is a copy of the local buffer, so it stays valid after the return.
  char buf[32];
  // Whole seconds print without a fraction and everything else with one decimal: 2000 gives "2",
  // 1500 gives "1.5", and 40 gives "0.0".
  if (ms % 1000 == 0)
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(ms / 1000));
  else
    std::snprintf(buf, sizeof buf, "%.1f", ms / 1000.0);
  return buf;
}

// What an SNMP failure means, in words; withinMs is the time the failed step had.
std::string SnmpFailure(DWORD error, const std::string& host, DWORD withinMs) {
  switch (error) {
    case kSnmpErrorNoAnswer:
      return "no answer from " + host + " within " + Seconds(withinMs) + " s";
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSATRY_AGAIN:
      return "name not found: " + host;
    case ERROR_BAD_FORMAT:
      return "the answer from " + host + " is malformed";
    case kSnmpErrorNoSession:
    case ERROR_NOT_ENOUGH_MEMORY:
      return "out of memory";
    default:
      return "no SNMP exchange with " + host + " (" + tn47host::ErrorWords(error) + ")";
  }
}

// The value comes from the device, so it is checked against the six names before it is used as an
// index: 2 gives "near empty", while -1 or 6 gives "unknown".
const char* StateName(int32_t v) {
  static const char* const names[] = {"unknown", "empty", "near empty", "near full", "full", "ready"};
  return v >= 0 && v <= 5 ? names[v] : "unknown";
}

// Returns 2 for a wrong command line, 1 when a step failed and 0 when every list was read. Each
// list is printed as soon as it is read, so a result of 1 can follow partial output.
int DeviceQuery(const std::vector<std::string>& argsIn) {
  // The Take functions remove what they find, so they work on a copy of the caller's arguments.
  std::vector<std::string> args = argsIn;
  // Taken before the subcommand is looked at, so that --driver-dir may also stand in front of it.
  std::string dir = tn47host::TakeDriverDir(args);
  if (!args.empty() && args[0] == "webapi") return DeviceWebApi({args.begin() + 1, args.end()}, dir);
  if (args.empty() || args[0] != "query") {
    tn47host::Err() << "usage: tn47host device query --address HOST [--community NAME] [--driver-dir DIR]\n";
    return 2;
  }
  args.erase(args.begin());
  std::string host = tn47host::TakeOption(args, "--address");
  std::string community = tn47host::TakeOption(args, "--community");
  // The known options are gone by now; whatever is left is a word this command does not know.
  if (host.empty() || !args.empty()) {
    tn47host::Err() << "usage: tn47host device query --address HOST [--community NAME] [--driver-dir DIR]\n";
    return 2;
  }

  // The model's community and description, as the library reads them at start-up.
  SetCommonLibraryKind(LibraryKind::DeviceDependent);
  std::string vdfPath = dir + "/TRAXQELD.VDF";
  std::u16string wide(vdfPath.begin(), vdfPath.end());
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()));
  char modelCommunity[32];
  ReadSnmpCommunity(file, modelCommunity);
  SetMibQueryTimeLimitMs(ReadSnmpQueryTimeLimitMs(file));
  // The description is built for one flag only. Without a file or a description, deviceLink below
  // is false.
  DeviceDescription* desc = file ? BuildDeviceDescription(file) : nullptr;
  if (file) CloseVdfFile(file);
  // Copied out here because the description is freed on the next line.
  const bool deviceLink = desc && desc->UseDeviceLinkProfile;
  FreeDeviceDescription(desc);
  // A community given on the command line wins over the model's.
  if (community.empty()) community = modelCommunity;

  BindSnmpApi();
  // Both pointers look into the strings' own storage, so host and community must not change while
  // queries run.
  const char* h = host.c_str();
  const char* c = community.c_str();
  // One access check comes before all lists, so an unreachable device or unknown name is reported
  // before anything is printed.
  if (!QueryAccessByMib(h, c)) {
    // Saved first, since later calls may replace the thread's last error.
    const DWORD error = GetLastError();
    // The time named is one try plus its retries, capped by the query limit: a 1000 ms timeout
    // with 2 retries would give 3 s, or the limit if that is shorter.
    tn47host::Err() << "tn47host device query: "
                    << SnmpFailure(
                           error, host,
                           std::min<DWORD>(MibQueryTimeLimitMs(), kMibAccessTimeoutMs * (kMibAccessRetries + 1)))
                    << "\n";
    UnbindSnmpApi();
    return 1;
  }
  // A device that stops answering ends the whole command: each query would otherwise wait its full time.
  auto silent = [&]() {
    // Reads the last error, so it must run directly after the failed query. On true it has already
    // reported and unbound, and the caller only returns 1.
    if (GetLastError() != kSnmpErrorNoAnswer) return false;
    tn47host::Err() << "tn47host device query: " << SnmpFailure(kSnmpErrorNoAnswer, host, MibQueryTimeLimitMs())
                    << "\n";
    UnbindSnmpApi();
    return true;
  };
  // A table whose rows kept coming is said by its name; the query goes on with the next list.
  bool said = false;
  auto endless = [&](const char* table) {
    if (GetLastError() != kMibErrorTableWithoutEnd) return;
    tn47host::Err() << "tn47host device query: the " << table << " table of " << host << " did not end within its "
                    << kMibMaxWalk << " rows or the query's " << Seconds(MibQueryTimeLimitMs())
                    << " s; its list is left out\n";
    // Keeps the closing message from blaming a device that did answer.
    said = true;
  };
  std::ostream& out = tn47host::Out();
  out << "Device " << host << "\n";

  int32_t optionCount = 0;
  const MibOptionEntry* table = MibOptionTable(&optionCount);
  // The rows start zeroed, so an option that gets no value keeps an empty szValue and prints as
  // "(unknown)".
  std::vector<OptionRequestRow> rows(static_cast<size_t>(optionCount));
  for (int32_t i = 0; i < optionCount; ++i)
    std::snprintf(rows[i].szOption, sizeof(rows[i].szOption), "%s", table[i].szOption);
  // A failure other than silence only clears ok; the rows are still printed and the next query
  // still runs.
  bool ok = QueryOptionsByMib(h, c, optionCount, rows.data());
  if (!ok && silent()) return 1;
  out << "Installed options\n";
  for (const auto& r : rows)
    if (std::strncmp(r.szOption, "OpInTray", 8) != 0)
      out << "  " << r.szOption << " = " << (r.szValue[0] ? r.szValue : "(unknown)") << "\n";
  out << "Trays\n";
  for (const auto& r : rows)
    if (std::strncmp(r.szOption, "OpInTray", 8) == 0)
      out << "  " << r.szOption << " = " << (r.szValue[0] ? r.szValue : "(unknown)") << "\n";

  std::vector<MrkSupRow> supplies;
  // The table has no count; the kMrkEnd entry ends it and gets no row.
  for (const MrkSupItem* it = MrkSupItemTable(); it->nKind != kMrkEnd; ++it) {
    MrkSupRow row{};
    std::snprintf(row.szName, sizeof(row.szName), "%s", it->szName);
    supplies.push_back(row);
  }
  if (!QuerySuppliesByMib(h, c, static_cast<int32_t>(supplies.size()), supplies.data())) {
    if (silent()) return 1;
    ok = false;
  }
  out << "Supplies\n";
  // A row of any other kind, such as one left unanswered, prints nothing.
  for (const auto& s : supplies) {
    if (s.nKind == kMrkPercent)
      out << "  " << s.szName << ": " << s.nValue << "%\n";
    else if (s.nKind == kMrkState)
      out << "  " << s.szName << ": " << StateName(s.nValue) << "\n";
  }

  out << "Overlay forms\n";
  for (int32_t location = 0; location < 2; ++location) {
    OverlayInfo* list = QueryOverlayFormsByMib(h, c, location);
    if (!list) {
      // silent() goes first because it ends the command; when it returns false the last error is
      // still there for endless() to read.
      if (silent()) return 1;
      endless("overlay form");
      ok = false;
      continue;
    }
    for (uint32_t i = 0; i < list->nCount; ++i)
      out << "  " << tn47host::Shown(list->pRows[i].szDisplayName) << " (form "
          << tn47host::Shown(list->pRows[i].szFormName) << ", " << list->pRows[i].szLocation << ")\n";
    MIB_FreeOverlayInfo(list);
  }

  out << "Colour profiles\n";
  if (ProfileInfo* info = QueryColorProfilesByMib(h, c, deviceLink)) {
    for (int k = 0; k < 3; ++k)
      for (uint32_t i = 0; i < info->lists[k].nCount; ++i) {
        const ProfileInfoRow& p = info->lists[k].pRows[i];
        out << "  list " << (k + 1) << ": " << tn47host::Shown(p.szProfileName) << " ("
            << tn47host::Shown(p.szDownloadName) << ", " << p.szLocation << ", "
            << (p.nColorSpace == 6 ? "Prof_RGB" : "Prof_CMYK") << ")\n";
      }
    MIB_FreeProfileInfo(info);
  } else {
    if (silent()) return 1;
    endless("colour profile");
    ok = false;
  }
  UnbindSnmpApi();
  // Reached after the remaining lists were tried, so one failed list still makes the exit code 1.
  if (!ok) {
    if (!said)
      tn47host::Err() << "tn47host device query: the device at " << host << " stopped answering during the query\n";
    return 1;
  }
  return 0;
}

}  // namespace

TN47HOST_COMMAND(device, "device",
                 "query --address HOST [--community NAME] | webapi --address HOST [--config-port N] [--webapi-dir DIR]",
                 "ask a networked printer for its options, trays, supplies, overlays and profiles (query), or its "
                 "web API for its configuration, authentication and middle-server questions (webapi)",
                 DeviceQuery);
