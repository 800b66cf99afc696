// A private net-snmp agent (snmpd) for the peer tests and the benchmark: its own configuration in a
// temporary folder, listening on UDP port 161 of a loopback address of its own, with fixed values
// ("override" lines) for the standard objects and a "pass" script for the private tables. Started
// in the foreground as a child and stopped by its pid.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "udp161_lock.h"

namespace snmpdtest {

namespace fs = std::filesystem;

struct Value {
  std::string type;  // override: integer, octet_str, object_id; pass: integer, string, objectid
  std::string value;
};

// The constructor writes the pass script and snmpd.conf into a new folder and then starts snmpd on
// them; the destructor stops it before deleting the folder, which also holds its log and
// persistent state.
class Agent {
 public:
  // overrides: numeric OID (leading dot) -> value; passRoot and passValues: the private subtree.
  // dumpPackets: the agent logs every packet it receives (see Requests).
  Agent(std::string address, std::map<std::string, Value> overrides, std::string passRoot,
        std::map<std::string, Value> passValues, std::string community = "tarvek", bool dumpPackets = false)
      : lock_(address), address_(std::move(address)), dump_(dumpPackets) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/tn47-snmpd-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::path script = dir_ / "pass.sh";
    {
      std::ofstream s(script);
      s << "#!/bin/sh\n# Answers GET only; anything else is no such object.\n";
      // snmpd calls a pass script with "-g" and the OID for a GET and expects three lines back:
      // OID, type, value. No output means there is no such object.
      s << "[ \"$1\" = \"-g\" ] || exit 0\ncase \"$2\" in\n";
      // Type and value stand between single quotes in the shell script, so neither may contain a
      // single quote.
      for (const auto& [oid, v] : passValues)
        s << "  " << oid << ") printf '%s\\n%s\\n%s\\n' '" << oid << "' '" << v.type << "' '" << v.value << "' ;;\n";
      s << "esac\nexit 0\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    {
      std::ofstream c(dir_ / "snmpd.conf");
      c << "agentAddress udp:" << address_ << ":161\n";
      // Only requests from loopback addresses are accepted for this community.
      c << "rocommunity " << community << " 127.0.0.0/8\n";
      for (const auto& [oid, v] : overrides) {
        // These two objects are set through snmpd's own directives, which take no type, so v.type
        // is not used for them.
        if (oid == ".1.3.6.1.2.1.1.1.0")
          c << "sysdescr " << v.value << "\n";
        else if (oid == ".1.3.6.1.2.1.1.2.0")
          c << "sysobjectid " << v.value << "\n";
        else
          c << "override " << oid << " " << v.type << " " << v.value << "\n";
      }
      // Without a root, snmpd is not told of the script and passValues are not served.
      if (!passRoot.empty()) c << "pass " << passRoot << " /bin/sh " << script.string() << "\n";
    }
    // Comes last: both files must be written and closed before snmpd reads them.
    Start();
  }
  ~Agent() {
    Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Tells that a child was forked and not yet stopped, not that snmpd already answers; a test that
  // needs an answer has to wait for one.
  bool running() const { return pid_ > 0; }
  const std::string& address() const { return address_; }
  std::string log() const {
    std::ifstream in(dir_ / "snmpd.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The requests the agent received so far (an agent started with dumpPackets logs each one).
  int Requests() const {
    // Counts dump lines of the form "Received 43 byte packet from ...", checking both parts so
    // that other log text does not match. Without dumpPackets these lines are not logged and the
    // result is 0.
    std::istringstream lines(log());
    int n = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Received ", 0) == 0 && line.find(" byte packet from ") != std::string::npos) ++n;
    return n;
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Gives snmpd 100 polls of 20 ms, about 2 s, to end on SIGTERM; after that it is killed and
    // waited for without a limit.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Clearing the pid makes the destructor's later Stop do nothing, so a reused pid is not
        // signalled.
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  void Start() {
    std::string conf = (dir_ / "snmpd.conf").string();
    std::string log = (dir_ / "snmpd.log").string();
    std::string persist = (dir_ / "persist").string();
    // Made before the fork, so that snmpd finds the folder for its persistent state here and does
    // not use the system's.
    fs::create_directories(persist);
    pid_t pid = ::fork();
    // In the child, execl returns only on failure; _exit then ends it without running the test's
    // exit handlers or flushing its copied buffers.
    if (pid == 0) {
      ::setenv("SNMP_PERSISTENT_DIR", persist.c_str(), 1);
      ::setenv("SNMPCONFPATH", dir_.c_str(), 1);
      ::setenv("MIBS", "", 1);
      // With -f snmpd does not detach, so the forked pid is the agent itself and Stop's signals
      // reach it. -C with -c limits the configuration to our file. The two calls differ only in
      // -d, which dumps the packets.
      if (dump_)
        ::execl("/usr/sbin/snmpd", "snmpd", "-f", "-C", "-c", conf.c_str(), "-Lf", log.c_str(), "-M", "/nonexistent",
                "-d", static_cast<char*>(nullptr));
      else
        ::execl("/usr/sbin/snmpd", "snmpd", "-f", "-C", "-c", conf.c_str(), "-Lf", log.c_str(), "-M", "/nonexistent",
                static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // A failed fork leaves -1 here, so running() is false and Stop does nothing.
    pid_ = pid;
  }

  // Must stay the first member. It is built before address_, so the constructor's argument is read
  // before it is moved from, and it is destroyed last, so the address stays locked until snmpd has
  // ended.
  snmptest::AddressLock lock_;
  std::string address_;
  bool dump_ = false;
  fs::path dir_;
  pid_t pid_ = -1;
};

inline bool SnmpdInstalled() { return fs::exists("/usr/sbin/snmpd"); }

// The private tables and standard values of the sample device used by the peer tests and the bench.
inline std::map<std::string, Value> DeviceOverrides() {
  // For the supplies the last number is the supply's index: 1 has level 50 of 200 and 4 has 100 of
  // 400, both a quarter. Supplies 2 and 8 have a negative maximum and 3 a negative level, so no
  // share can be worked out from them.
  return {
      {".1.3.6.1.2.1.1.1.0", {"octet_str", "Color TN47-2"}},
      {".1.3.6.1.2.1.1.2.0", {"object_id", ".1.3.6.1.4.1.99871.1"}},
      {".1.3.6.1.2.1.25.2.3.1.5.1", {"integer", "512"}},
      {".1.3.6.1.2.1.25.2.3.1.2.2", {"object_id", ".1.3.6.1.2.1.25.2.1.4"}},
      {".1.3.6.1.2.1.25.2.3.1.2.3", {"object_id", ".1.3.6.1.2.1.25.2.1.5"}},
      {".1.3.6.1.2.1.25.2.3.1.2.4", {"object_id", ".1.3.6.1.2.1.25.2.1.2"}},
      {".1.3.6.1.2.1.25.2.3.1.2.5", {"object_id", ".1.3.6.1.2.1.25.2.1.2"}},
      {".1.3.6.1.2.1.43.8.2.1.2.1.2", {"integer", "4"}},
      {".1.3.6.1.2.1.43.8.2.1.2.1.3", {"integer", "4"}},
      {".1.3.6.1.2.1.43.13.4.1.2.1.2", {"integer", "1"}},
      {".1.3.6.1.4.1.99871.1.1.1.5.6.3.1.5.1", {"integer", "11"}},
      // supplies: maximum (.8) and level (.9)
      {".1.3.6.1.2.1.43.11.1.1.8.1.1", {"integer", "200"}},
      {".1.3.6.1.2.1.43.11.1.1.9.1.1", {"integer", "50"}},
      {".1.3.6.1.2.1.43.11.1.1.8.1.2", {"integer", "-2"}},
      {".1.3.6.1.2.1.43.11.1.1.9.1.2", {"integer", "5"}},
      {".1.3.6.1.2.1.43.11.1.1.8.1.3", {"integer", "100"}},
      {".1.3.6.1.2.1.43.11.1.1.9.1.3", {"integer", "-3"}},
      {".1.3.6.1.2.1.43.11.1.1.8.1.4", {"integer", "400"}},
      {".1.3.6.1.2.1.43.11.1.1.9.1.4", {"integer", "100"}},
      {".1.3.6.1.2.1.43.11.1.1.8.1.8", {"integer", "-2"}},
      {".1.3.6.1.2.1.43.11.1.1.9.1.8", {"integer", "0"}},
  };
}

// The subtree to pass as passRoot; the bases in DevicePrivateTables must begin with it, or snmpd
// would not send their requests to the script.
constexpr char kPrivateTables[] = ".1.3.6.1.4.1.99871.1.1.1.1.6";

inline std::map<std::string, Value> DevicePrivateTables() {
  std::map<std::string, Value> v;
  // The key is base, column, then ".1." and the row: overlay(2, 2, ...) stores its place number
  // under the base followed by 2.1.2.
  auto overlay = [&](int i, int where, const char* place, const char* name) {
    std::string base = ".1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.";
    std::string idx = ".1." + std::to_string(i);
    v[base + "2" + idx] = {"integer", std::to_string(where)};
    v[base + "3" + idx] = {"string", place};
    v[base + "4" + idx] = {"string", name};
  };
  overlay(1, 1, "HD/Letterhead", "Company Letterhead");
  overlay(2, 2, "CF/Invoice", "Invoice form");
  overlay(3, 1, "CF/Logo", "Logo");
  overlay(4, 1, "Memo", "Memo pad");
  // Same key form as overlay, with columns 2 to 6.
  auto profile = [&](int i, int where, const char* name, const char* download, int cls, int space) {
    std::string base = ".1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.";
    std::string idx = ".1." + std::to_string(i);
    v[base + "2" + idx] = {"integer", std::to_string(where)};
    v[base + "3" + idx] = {"string", name};
    v[base + "4" + idx] = {"string", download};
    v[base + "5" + idx] = {"integer", std::to_string(cls)};
    v[base + "6" + idx] = {"integer", std::to_string(space)};
  };
  profile(1, 1, "sRGB Profile", "srgb.icc", 1, 6);
  profile(2, 2, "Press CMYK", "press.icc", 3, 10);
  profile(3, 4, "Device Link", "link.icc", 4, 10);
  // Rows 4 and 5 stand apart from the others: row 4 has the place number 9, row 5 the class 7.
  profile(4, 9, "Unknown Place", "bad.icc", 1, 6);
  profile(5, 3, "Other Class", "other.icc", 7, 6);
  return v;
}

}  // namespace snmpdtest
