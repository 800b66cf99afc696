// tn47host device query: asks a networked printer over SNMP, with the device-dependent library's
// queries, what it has installed and how its supplies, overlay forms and colour profiles stand.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <platform/win32.h>

#include "command.h"
#include "ddproc_startup.h"
#include "device_description.h"
#include "library_kind.h"
#include "mib_queries.h"
#include "snmp_api.h"
#include "vdf_file.h"

namespace {

// Takes "--name VALUE" or "--name=VALUE" out of args; empty when absent.
std::string TakeOption(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      std::string v = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return v;
    }
  }
  return {};
}

const char* StateName(int32_t v) {
  static const char* const names[] = {"unknown", "empty", "near empty", "near full", "full", "ready"};
  return v >= 0 && v <= 5 ? names[v] : "unknown";
}

int DeviceQuery(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  std::string dir = tn47host::TakeDriverDir(args);
  if (args.empty() || args[0] != "query") {
    std::cerr << "usage: tn47host device query --address HOST [--community NAME] [--driver-dir DIR]\n";
    return 2;
  }
  args.erase(args.begin());
  std::string host = TakeOption(args, "--address");
  std::string community = TakeOption(args, "--community");
  if (host.empty() || !args.empty()) {
    std::cerr << "usage: tn47host device query --address HOST [--community NAME] [--driver-dir DIR]\n";
    return 2;
  }

  // The model's community and description, as the library reads them at start-up.
  SetCommonLibraryKind(LibraryKind::DeviceDependent);
  std::string vdfPath = dir + "/TRAXQELD.VDF";
  std::u16string wide(vdfPath.begin(), vdfPath.end());
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()));
  char modelCommunity[32];
  ReadSnmpCommunity(file, modelCommunity);
  DeviceDescription* desc = file ? BuildDeviceDescription(file) : nullptr;
  if (file) CloseVdfFile(file);
  const bool deviceLink = desc && desc->UseDeviceLinkProfile;
  FreeDeviceDescription(desc);
  if (community.empty()) community = modelCommunity;

  BindSnmpApi();
  const char* h = host.c_str();
  const char* c = community.c_str();
  if (!QueryAccessByMib(h, c)) {
    std::cerr << "tn47host: the device at " << host << " does not answer over SNMP (error "
              << static_cast<int32_t>(GetLastError())
              << ")\n";
    UnbindSnmpApi();
    return 1;
  }
  std::ostream& out = std::cout;
  out << "Device " << host << "\n";

  int32_t optionCount = 0;
  const MibOptionEntry* table = MibOptionTable(&optionCount);
  std::vector<OptionRequestRow> rows(static_cast<size_t>(optionCount));
  for (int32_t i = 0; i < optionCount; ++i) std::snprintf(rows[i].szOption, sizeof(rows[i].szOption), "%s", table[i].szOption);
  bool ok = QueryOptionsByMib(h, c, optionCount, rows.data());
  out << "Installed options\n";
  for (const auto& r : rows)
    if (std::strncmp(r.szOption, "OpInTray", 8) != 0) out << "  " << r.szOption << " = " << (r.szValue[0] ? r.szValue : "(unknown)") << "\n";
  out << "Trays\n";
  for (const auto& r : rows)
    if (std::strncmp(r.szOption, "OpInTray", 8) == 0) out << "  " << r.szOption << " = " << (r.szValue[0] ? r.szValue : "(unknown)") << "\n";

  std::vector<MrkSupRow> supplies;
  for (const MrkSupItem* it = MrkSupItemTable(); it->nKind != kMrkEnd; ++it) {
    MrkSupRow row{};
    std::snprintf(row.szName, sizeof(row.szName), "%s", it->szName);
    supplies.push_back(row);
  }
  ok = QuerySuppliesByMib(h, c, static_cast<int32_t>(supplies.size()), supplies.data()) && ok;
  out << "Supplies\n";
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
      ok = false;
      continue;
    }
    for (uint32_t i = 0; i < list->nCount; ++i)
      out << "  " << list->pRows[i].szDisplayName << " (form " << list->pRows[i].szFormName << ", "
          << list->pRows[i].szLocation << ")\n";
    MIB_FreeOverlayInfo(list);
  }

  out << "Colour profiles\n";
  if (ProfileInfo* info = QueryColorProfilesByMib(h, c, deviceLink)) {
    for (int k = 0; k < 3; ++k)
      for (uint32_t i = 0; i < info->lists[k].nCount; ++i) {
        const ProfileInfoRow& p = info->lists[k].pRows[i];
        out << "  list " << (k + 1) << ": " << p.szProfileName << " (" << p.szDownloadName << ", " << p.szLocation
            << ", " << (p.nColorSpace == 6 ? "Prof_RGB" : "Prof_CMYK") << ")\n";
      }
    MIB_FreeProfileInfo(info);
  } else {
    ok = false;
  }
  UnbindSnmpApi();
  if (!ok) {
    std::cerr << "tn47host: the device at " << host << " stopped answering during the query\n";
    return 1;
  }
  return 0;
}

}  // namespace

TN47HOST_COMMAND(device, "device", "query --address HOST [--community NAME]",
                 "ask a networked printer for its options, trays, supplies, overlays and profiles", DeviceQuery);
