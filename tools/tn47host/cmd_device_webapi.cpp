// tn47host device webapi: asks a device's web API, through TRAXQELU's client layer and the TRAXQELO of the
// driver folder, for its configuration, its authentication capability and its middle-server questions.
// No login is made.
#include <platform/strings.h>
#include <platform/win32.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "device_webapi.h"
#include "library_startup.h"
#include "machine_versions.h"
#include "middle_server_records.h"
#include "nvx_client.h"
#include "nvx_library.h"
#include "printer_records.h"

namespace {

// A fixed-size text field of a device's answer, shown within a line (it ends at its first NUL or its size).
template <size_t N>
std::string Field(const char (&text)[N]) {
  return tn47host::Shown(std::string_view(text, strnlen(text, N)));
}

const char* const kUsage =
    "usage: tn47host device webapi --address HOST [--config-port N] [--webapi-dir DIR] [--driver-dir DIR]\n";

// The stand-in's settings with another configuration port: a copy of the settings in use in a file of
// its own, named to the library through TN47_NVX_INI for this run.
class PortOverride {
 public:
  PortOverride(const std::string& driverDir, long port) {
    const char* named = std::getenv("TN47_NVX_INI");
    const std::filesystem::path from =
        named && *named ? std::filesystem::path(named) : std::filesystem::path(driverDir) / "TRAXQELO.INI";
    char name[] = "/tmp/tn47host-nvx-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    close(fd);
    file_ = name;
    std::ifstream in(from);
    std::ofstream out(file_, std::ios::trunc);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("ConfigPort", 0) != 0) out << line << "\n";
    out << "ConfigPort=" << port << "\n";
    if (named) old_ = named, hadOld_ = true;
    setenv("TN47_NVX_INI", file_.c_str(), 1);
  }
  ~PortOverride() {
    if (file_.empty()) return;
    if (hadOld_)
      setenv("TN47_NVX_INI", old_.c_str(), 1);
    else
      unsetenv("TN47_NVX_INI");
    std::error_code ec;
    std::filesystem::remove(file_, ec);
  }
  bool ok() const { return !file_.empty(); }

 private:
  std::string file_, old_;
  bool hadOld_ = false;
};

const char* YesNo(int v) { return v ? "yes" : "no"; }

const char* TypeName(int type) {
  switch (type) {
    case 1:
      return "text";
    case 2:
      return "number";
    case 3:
      return "yes/no";
    case 4:
      return "date and time";
    case 5:
      return "message";
    case 6:
      return "list";
    case 9:
    case 10:
      return "text";
    default:
      return "not shown";
  }
}

const char* StateName(int state) {
  switch (state) {
    case 1:
      return "optional";
    case 2:
      return "hidden";
    case 3:
      return "required";
    case 4:
      return "read-only";
    default:
      return "unknown";
  }
}

int Fail(const char* what, const NVXAccess* access) {
  tn47host::Err() << "tn47host device webapi: " << what;
  if (access) {
    tn47host::Err() << " (result " << access->lastResult;
    if (access->errorText && *access->errorText) tn47host::Err() << ", " << access->errorText;
    tn47host::Err() << ")";
  }
  tn47host::Err() << "\n";
  return 1;
}

}  // namespace

int DeviceWebApi(std::vector<std::string> args, const std::string& dir) {
  const std::string host = tn47host::TakeOption(args, "--address");
  const std::string portText = tn47host::TakeOption(args, "--config-port");
  const std::string webapiDir = tn47host::TakeOption(args, "--webapi-dir");
  if (host.empty() || !args.empty()) {
    tn47host::Err() << kUsage;
    return 2;
  }
  std::unique_ptr<PortOverride> port;
  if (!portText.empty()) {
    char* end = nullptr;
    const long p = std::strtol(portText.c_str(), &end, 10);
    if (*end || p < 1 || p > 65535) {
      tn47host::Err() << "tn47host device webapi: --config-port takes a port number from 1 to 65535\n";
      return 2;
    }
    port = std::make_unique<PortOverride>(dir, p);
    if (!port->ok()) return Fail("cannot write the settings for the configuration port", nullptr);
  }
  // The folders' names are taken as UTF-8 (a name that is not is refused here). Through the platform's
  // conversion, not the path class's: that one's converter would be built into the tool and bound at every start
  // of it, for this command alone.
  const std::string library = dir + "/TRAXQELU.DLL";
  std::u16string wide;
  if (!platform::TryUtf8ToWide(library, wide)) return Fail(("the folder name is not UTF-8: " + dir).c_str(), nullptr);
  AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()));
  struct Detach {
    ~Detach() { DetachUiLibrary(); }
  } detach;
  // TRAXQELO from another folder than the driver's, when one is named.
  if (!NvxLibraryBound() && !webapiDir.empty()) {
    std::u16string beside;
    if (!platform::TryUtf8ToWide(tn47host::InFolder(webapiDir, "TRAXQELU.DLL"), beside))
      return Fail(("the folder name is not UTF-8: " + webapiDir).c_str(), nullptr);
    LoadNvxLibrary(reinterpret_cast<LPCWSTR>(beside.c_str()));
  }
  if (!NvxLibraryBound()) return Fail(("no usable TRAXQELO.DLL beside " + library).c_str(), nullptr);
  const double version = GetCurrentNvxVersion(&DefaultDevOption());

  NVXCom* com = NVXCom_Create();
  if (!com) return Fail("out of memory", nullptr);
  struct ComFree {
    NVXCom* com;
    ~ComFree() { NVXCom_Delete(com); }
  } comFree{com};
  // The access frees itself on a failed check; a bare record shows why.
  NVXAccess probe{};
  probe.module = NvxLibrary();
  probe.version = version;
  probe.errorText = "";
  if (!CheckNvxConfiguration(&probe, host.c_str())) {
    if (probe.lastResult != 0) return Fail(("the configuration of " + host + " could not be read").c_str(), &probe);
    return Fail(("the device at " + host + " refuses to be used").c_str(), nullptr);
  }
  com->configCopy = probe.config;  // asked once: the access takes it from the cache
  com->configCached = 1;
  NVXAccess* access = CreateNvxAccess(version, com, host.c_str());
  if (!access) return Fail(("no access to " + host).c_str(), nullptr);
  struct Cleanup {
    NVXAccess* access;
    ~Cleanup() { NVX_Cleanup(access); }
  } cleanup{access};

  std::ostream& out = tn47host::Out();
  out << "Device " << host << " (web-API version " << version << ")\n";
  out << "Configuration: port " << access->config.port << ", secure " << YesNo(access->config.secure) << ", refused "
      << YesNo(access->config.refused) << ", driver user " << YesNo(access->config.driverUser) << "\n";
  if (!GetNvxAuthCapability(com, access)) return Fail("the authentication capability could not be read", access);
  const NVXAuthCapability& cap = access->capability;
  out << "Authentication: " << Field(cap.authType) << " (" << NVX_GetAuthType(access) << ")\n";
  out << "Account track: " << Field(cap.accountTrack) << "\n";
  out << "Anonymous login: " << YesNo(cap.anonymousLogin) << "\n";
  const int servers = cap.serverCount < 0 ? 0 : (cap.serverCount > 20 ? 20 : cap.serverCount);
  out << "Authentication servers: " << servers << "\n";
  for (int i = 0; i < servers; ++i) out << "  " << cap.servers[i].number << " " << Field(cap.servers[i].name) << "\n";
  out << "Middle-server revision: " << cap.revision << "\n";
  if (NVX_GetAuthType(access) != NVXAuthMiddleServer) return 0;

  auto setting = std::make_unique<MiddleServerSetting>();
  if (!OpenNvxAccess(access) || !GetNvxMiddleServerSetting(access, setting.get()))
    return Fail("the middle-server questions could not be read", access);
  const int count =
      setting->count < 0 ? 0 : (setting->count > kMiddleServerUsedItems ? kMiddleServerUsedItems : setting->count);
  out << "Middle-server questions: " << setting->count << " (identifier " << Field(setting->identifier) << ")\n";
  for (int i = 0; i < count; ++i) {
    const MiddleServerItem& item = setting->items[i];
    out << "  " << static_cast<int>(item.number) << " " << Field(item.key) << ": " << TypeName(item.type) << ", "
        << StateName(item.inputState) << ", \"" << Field(item.caption) << "\"\n";
  }
  out << "Closing text: " << tn47host::Shown(std::string(setting->closingText, strnlen(setting->closingText, 48)))
      << "\n";
  return 0;
}
