// Device queries against a private snmpd on 127.0.0.73:161: the full option query next to one GET
// over an open session (the floor: one request and its answer on loopback).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "mib_queries.h"
#include "snmp_api.h"
#include "snmp_manager.h"
#include "snmpd_agent.h"

namespace {

constexpr char kHost[] = "127.0.0.73";

// Starts the agent at the first call and keeps it for the whole process, so both benchmarks query
// the same one. BindSnmpApi runs first because the readiness check below already sends queries.
snmpdtest::Agent& SharedAgent() {
  static std::unique_ptr<snmpdtest::Agent> agent = [] {
    BindSnmpApi();
    auto a = std::make_unique<snmpdtest::Agent>(kHost, snmpdtest::DeviceOverrides(), snmpdtest::kPrivateTables,
                                                snmpdtest::DevicePrivateTables());
    // Waits until the agent answers, sleeping at most 100 times 50 ms, or 5 s, besides the time of
    // the queries. The agent is returned even if none succeeded.
    for (int i = 0; i < 100 && !QueryAccessByMib(kHost, "tarvek"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return a;
  }();
  return *agent;
}

void BM_FullOptionQuery(benchmark::State& state) {
  SharedAgent();
  int32_t count = 0;
  const MibOptionEntry* table = MibOptionTable(&count);
  std::vector<OptionRequestRow> rows(static_cast<size_t>(count));
  // The option names are filled in once, outside the timing, and the same rows are passed to every
  // query.
  for (int32_t i = 0; i < count; ++i) std::strcpy(rows[i].szOption, table[i].szOption);
  for (auto _ : state) {
    if (!QueryOptionsByMib(kHost, "tarvek", count, rows.data())) state.SkipWithError("query failed");
  }
  state.counters["options"] = count;
}
BENCHMARK(BM_FullOptionQuery)->Unit(benchmark::kMillisecond);

void BM_OneGet(benchmark::State& state) {
  SharedAgent();
  std::string host = kHost, community = "tarvek";
  LPSNMP_MGR_SESSION s = OpenSnmpSession(host.data(), community.data(), 2000, 3);
  if (!s) {
    state.SkipWithError("no session");
    return;
  }
  for (auto _ : state) {
    // The binding is built anew each time because it is freed at the end of the iteration. A GET
    // carries no value, hence ASN_NULL.
    SnmpVarBind b{};
    char text[] = ".1.3.6.1.2.1.1.2.0";
    ParseOidText(text, &b.name);
    b.value.asnType = ASN_NULL;
    SnmpVarBindList list{&b, 1};
    if (!RequestSnmp(s, SNMP_PDU_GET, &list, nullptr, nullptr)) state.SkipWithError("request failed");
    // Also reached after a failed request, since SkipWithError does not leave the loop body by
    // itself.
    SnmpVarBindFree(&b);
  }
  CloseSnmpSession(s);
}
BENCHMARK(BM_OneGet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
