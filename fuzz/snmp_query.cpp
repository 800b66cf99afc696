// The device queries over SNMP (installed options, supplies, overlay forms, colour profiles, the access
// check) against an agent on a loopback address whose answers come from the input: what the query layer
// makes of values, object identifiers, error statuses and stray datagrams a device sends back.
//
// Input: one byte choosing the query and its argument, then one record per request the query sends:
//   mode byte: bits 0-1  0 = an answer with the record's value, 1 = a raw datagram first, then that
//                         answer, 2 = the answer with an error status, 3 = the answer's object identifier
//                         one arc longer (a walk's next object);
//   length byte, then that many bytes: the value's TLV (mode 1: the raw datagram).
// Every request gets one answer with its own request id and community, so no query waits for a time-out;
// when the records run out, the agent answers noSuchName and every walk ends.
// clang-format off
// The responder's POSIX socket headers must come before the platform's.
#include "support/snmp_responder.h"
// clang-format on

#include <cstring>
#include <mutex>

#include "fuzz_support.h"
#include "mib_queries.h"
#include "snmp_api.h"

namespace {

constexpr char kHost[] = "127.0.0.91";
constexpr char kCommunity[] = "tarvek";

std::mutex g_inputLock;
const uint8_t* g_next = nullptr;
const uint8_t* g_end = nullptr;

// The answers to one request, from the next record of the input.
std::vector<snmptest::Bytes> AnswerFromInput(const snmptest::Request& request) {
  std::lock_guard<std::mutex> lock(g_inputLock);
  using snmptest::Answer;
  if (g_end - g_next < 2) return {Answer(kCommunity, request.id, 2, 1, request.oid, snmptest::Null())};
  const uint8_t mode = g_next[0] & 3;
  size_t length = g_next[1];
  g_next += 2;
  if (length > static_cast<size_t>(g_end - g_next)) length = static_cast<size_t>(g_end - g_next);
  snmptest::Bytes bytes(g_next, g_next + length);
  g_next += length;
  std::vector<snmptest::Bytes> out;
  switch (mode) {
    case 0:
      out.push_back(Answer(kCommunity, request.id, 0, 0, request.oid, bytes));
      break;
    case 1:
      out.push_back(bytes);
      out.push_back(Answer(kCommunity, request.id, 0, 0, request.oid, snmptest::Int(static_cast<int32_t>(length))));
      break;
    case 2:
      out.push_back(Answer(kCommunity, request.id, bytes.empty() ? 5 : bytes[0] % 6, bytes.size() > 1 ? bytes[1] : 1,
                           request.oid, snmptest::Null()));
      break;
    default:
      out.push_back(Answer(kCommunity, request.id, 0, 0, request.oid + "." + std::to_string(length), bytes));
      break;
  }
  return out;
}

snmptest::Responder* g_agent = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  tn47fuzz::Check(BindSnmpApi(), "the SNMP manager table binds");
  g_agent = new snmptest::Responder(kHost, AnswerFromInput, false);  // lives as long as the process
  tn47fuzz::Check(g_agent->ok(), "the agent listens on its loopback address (UDP port 161)");
  SetMibQueryTimeLimitMs(3000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  {
    std::lock_guard<std::mutex> lock(g_inputLock);
    g_next = data + 1;
    g_end = data + size;
  }
  switch (data[0] % 5) {
    case 0:
      QueryAccessByMib(kHost, kCommunity);
      break;
    case 1: {
      int32_t count = 0;
      const MibOptionEntry* table = MibOptionTable(&count);
      std::vector<OptionRequestRow> rows(static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i) std::memcpy(rows[i].szOption, table[i].szOption, sizeof rows[i].szOption);
      if (QueryOptionsByMib(kHost, kCommunity, count, rows.data()))
        for (const OptionRequestRow& row : rows)
          tn47fuzz::Check(std::memchr(row.szValue, 0, sizeof row.szValue) != nullptr, "an option value is terminated");
      break;
    }
    case 2: {
      MrkSupRow rows[12] = {};
      for (int i = 0; i < 12; ++i) std::snprintf(rows[i].szName, sizeof rows[i].szName, "Consumable%d", i + 1);
      if (QuerySuppliesByMib(kHost, kCommunity, 12, rows))
        for (const MrkSupRow& row : rows)
          tn47fuzz::Check(row.nKind != kMrkPercent || (row.nValue >= 0 && row.nValue <= 100),
                          "a percentage lies in 0-100");
      break;
    }
    case 3:
      if (OverlayInfo* list = QueryOverlayFormsByMib(kHost, kCommunity, (data[0] / 5) % 2)) {
        for (uint32_t i = 0; i < list->nCount; ++i)
          tn47fuzz::Check(std::memchr(list->pRows[i].szFormName, 0, sizeof list->pRows[i].szFormName) != nullptr,
                          "a form name is terminated");
        MIB_FreeOverlayInfo(list);
      }
      break;
    default:
      if (ProfileInfo* list = QueryColorProfilesByMib(kHost, kCommunity, (data[0] / 5) & 1)) MIB_FreeProfileInfo(list);
      break;
  }
  // Answers to requests a query gave up on must not be read as the next input's.
  std::lock_guard<std::mutex> lock(g_inputLock);
  g_next = g_end = nullptr;
  return 0;
}
