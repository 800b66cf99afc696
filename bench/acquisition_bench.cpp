// The printer sheet's acquisition (Bidi_DevicePropertySheets_Init: SNMP options and trays, then the web API's
// configuration, capability and middle-server sync, login and encryption key over TLS) against snmpd and the
// device peer on one loopback address, beside the sum of its requests' round trips measured in the same run by
// plain clients: each SNMP GET the acquisition makes timed as one GET of a plain UDP client, and each HTTP
// request of the peer's log replayed over a connection of its own (TLS handshake included). Bar: the
// acquisition takes at most 1.5 times the sum.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <platform/store_control.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bidi_exports.h"
#include "key_material.h"
#include "library_startup.h"
#include "nvx_device_peer.h"
#include "nvx_library.h"
#include "oemdev_builder.h"
#include "snmpd_agent.h"

namespace {

namespace fs = std::filesystem;
constexpr char kHost[] = "127.0.0.91";

std::string DriverDirUtf8() {
  const char* dir = std::getenv("TN47_DRIVER_DIR");
  return dir && *dir ? dir : TN47_BENCH_DRIVER_DIR;
}

// ---- A plain SNMPv1 client: one GET, its answer's integer ----

std::vector<uint8_t> Tlv(uint8_t tag, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> out{tag};
  if (content.size() < 128) {
    out.push_back(static_cast<uint8_t>(content.size()));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(content.size() >> 8));
    out.push_back(static_cast<uint8_t>(content.size()));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> GetRequest(const std::vector<uint8_t>& oid, int32_t id) {
  std::vector<uint8_t> idBytes{static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                               static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  const auto varbind = Tlv(0x30, Cat({Tlv(0x06, oid), Tlv(0x05, {})}));
  const auto pdu = Tlv(0xA0, Cat({Tlv(0x02, idBytes), Tlv(0x02, {0}), Tlv(0x02, {0}), Tlv(0x30, varbind)}));
  return Tlv(0x30, Cat({Tlv(0x02, {0}), Tlv(0x04, {'t', 'a', 'r', 'v', 'e', 'k'}), pdu}));
}

class SnmpClient {
 public:
  SnmpClient() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(161);
    ::inet_pton(AF_INET, kHost, &a.sin_addr);
    ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  ~SnmpClient() { ::close(fd_); }
  // The answer's last integer value (or -1 when none came within a second).
  long Get(const std::vector<uint8_t>& oid) {
    const auto request = GetRequest(oid, ++id_);
    ::send(fd_, request.data(), request.size(), 0);
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return -1;
    uint8_t buf[1500];
    const ssize_t n = ::recv(fd_, buf, sizeof(buf), 0);
    if (n < 3) return -1;
    // The value is the message's last TLV: a short integer or counter at its end.
    for (ssize_t at = n - 2; at >= 0; --at) {
      const uint8_t tag = buf[at], len = buf[at + 1];
      if ((tag == 0x02 || tag == 0x41) && len > 0 && len <= 5 && at + 2 + len == n) {
        long v = 0;
        for (int i = 0; i < len; ++i) v = (v << 8) | buf[at + 2 + i];
        return v;
      }
    }
    return -1;
  }

 private:
  int fd_ = -1;
  int32_t id_ = 1000;
};

const std::vector<uint8_t> kSysObjectId{0x2B, 6, 1, 2, 1, 1, 2, 0};
const std::vector<uint8_t> kInGetRequests{0x2B, 6, 1, 2, 1, 11, 15, 0};  // snmpInGetRequests.0

// ---- The device, the store, the printer and the library ----

struct Device {
  Device() {
    dir = fs::temp_directory_path() / ("tn47_acquisition_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("TN47_SYSTEM_DB", (dir / "system.db").c_str(), 1);
    PlatformStoreReset();
    const std::string drivers = DriverDirUtf8();
    const std::u16string wideDrivers(drivers.begin(), drivers.end());
    PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(wideDrivers.c_str()));
    const std::u16string port = u"IP_127.0.0.91", host = u"127.0.0.91";
    if (!PlatformStoreAddPort(reinterpret_cast<LPCWSTR>(port.c_str()), reinterpret_cast<LPCWSTR>(host.c_str()),
                              nullptr) ||
        !PlatformStoreAddPrinter(WSTR("Bench"), WSTR("TN47-2 PS"), reinterpret_cast<LPCWSTR>(port.c_str())))
      std::abort();
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(WSTR("Bench"), &printer, &all)) std::abort();

    agent = std::make_unique<snmpdtest::Agent>(kHost, snmpdtest::DeviceOverrides(), snmpdtest::kPrivateTables,
                                               snmpdtest::DevicePrivateTables());
    certs = std::make_unique<tn47test::NvxCertificates>(kHost, "127.0.0.92");
    peer = std::make_unique<tn47test::NvxDevicePeer>(kHost, *certs, "leaf", "{}");
    if (!certs->ok() || !peer->ok()) std::abort();
    peer->SetFixture(R"({"configuration": {"port": )" + std::to_string(peer->apiPort()) + R"(, "secure": true},
      "capability": {"authType": "Server", "accountTrack": "AccountPassword", "anonymousLogin": true, "revision": 1},
      "encryption": {"keyKind": "UserDefined", "passPhrase": "Phrase-Of-The-Device"}})");
    settings = std::make_unique<tn47test::NvxSettingsFile>(dir / "TRAXQELO.INI", peer->configPort(), certs->caFile());

    const std::u16string ui = (fs::path(drivers) / "TRAXQELU.DLL").u16string();
    AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(ui.c_str()));
    fs::create_directories(dir / "webapi");
    fs::copy_file(fs::path(drivers).parent_path() / "outside" / "TRAXQELO.DLL", dir / "webapi" / "TRAXQELO.DLL",
                  fs::copy_options::overwrite_existing);
    const std::u16string beside = (dir / "webapi" / "TRAXQELU.DLL").u16string();
    LoadNvxLibrary(reinterpret_cast<LPCWSTR>(beside.c_str()));
    const std::u16string keys = (fs::path(drivers) / "TRAXQELK.KEY").u16string();
    LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(keys.c_str()));
    for (int i = 0; i < 100 && snmp.Get(kSysObjectId) < 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // One acquisition as a printer sheet starts it: a fresh cache, the printer's defaults.
  bool Acquire() {
    NVXCom* com = NVXCom_Create();
    DevOption dev = DefaultDevOption();
    OEMDEV oem = DefaultOEMDEV();
    int changed[3] = {};
    const int r = Bidi_DevicePropertySheets_Init(printer, WSTR("Bench"), com, &dev, sheet.get(), &oem, &changed[0],
                                                 &changed[1], &changed[2]);
    NVXCom_Delete(com);
    return r == 0 && changed[2] == 1;
  }

  fs::path dir;
  HANDLE printer = nullptr;
  std::unique_ptr<snmpdtest::Agent> agent;
  std::unique_ptr<tn47test::NvxCertificates> certs;
  std::unique_ptr<tn47test::NvxDevicePeer> peer;
  std::unique_ptr<tn47test::NvxSettingsFile> settings;
  std::unique_ptr<SheetUiState> sheet = std::make_unique<SheetUiState>();
  SnmpClient snmp;
};

Device& SharedDevice() {
  static Device device;
  return device;
}

// What one acquisition asks: its SNMP GETs (the agent's own count) and its HTTP requests (the peer's log).
struct Requests {
  long gets = 0;
  std::vector<std::string> http;  // "METHOD PATH"
};

Requests CountRequests(Device& d) {
  Requests r;
  const long before = d.snmp.Get(kInGetRequests);
  d.peer->ClearLog();
  d.Acquire();
  const long after = d.snmp.Get(kInGetRequests);
  r.gets = after - before - 1;  // the second count's own GET is counted before it answers
  std::istringstream log(d.peer->Log());
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    std::string method, path;
    words >> method >> path;
    if (!method.empty()) r.http.push_back(method + " " + path);
  }
  return r;
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// One HTTP request over a connection of its own.
void Replay(Device& d, const std::string& request) {
  const std::string method = request.substr(0, request.find(' '));
  const std::string path = request.substr(request.find(' ') + 1);
  const bool config = path == "/configuration";
  const std::string url = (config ? "http://" : "https://") + std::string(kHost) + ":" +
                          std::to_string(config ? d.peer->configPort() : d.peer->apiPort()) + path;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, d.certs->caFile().c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Discard);
  if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, R"({"anonymous": true})");
  curl_easy_perform(c);
  curl_easy_cleanup(c);
}

void BM_PrinterSheetAcquisition(benchmark::State& state) {
  Device& d = SharedDevice();
  for (auto _ : state)
    if (!d.Acquire()) state.SkipWithError("the acquisition did not store the device's key");
}
BENCHMARK(BM_PrinterSheetAcquisition)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SumOfItsRoundTrips(benchmark::State& state) {
  Device& d = SharedDevice();
  const Requests r = CountRequests(d);
  if (r.gets <= 0 || r.http.empty()) {
    state.SkipWithError("the acquisition's requests could not be counted");
    return;
  }
  for (auto _ : state) {
    for (long i = 0; i < r.gets; ++i) d.snmp.Get(kSysObjectId);
    for (const std::string& request : r.http) Replay(d, request);
  }
  state.counters["snmp_gets"] = static_cast<double>(r.gets);
  state.counters["http_requests"] = static_cast<double>(r.http.size());
}
BENCHMARK(BM_SumOfItsRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
