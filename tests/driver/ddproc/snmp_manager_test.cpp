// The own manager against a scripted responder on 127.0.0.71:161: the answers a real agent does not
// give (foreign request ids, another community, long length forms, unknown tags, silence, truncated,
// garbage and oversized datagrams), and the decoder under random and mutated answers.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "snmp_responder.h"

namespace {

using namespace snmptest;
// Runs real requests over the loopback address against a Responder whose script decides which
// datagrams come back, then feeds damaged answers straight to the decoder. Most request tests
// start a responder, go through GetOnce, which opens a session, sends one GET and closes it, and
// judge the result, the last error and the requests the responder recorded. The responders share
// one address, so one has to be gone before the next starts. The decoder tests need no socket:
// they take the same two steps, head and then body, on buffers of exact size.
constexpr char kAddr[] = "127.0.0.71";
constexpr char kSysObjectId[] = "1.3.6.1.2.1.1.2.0";

// Status and index start at -7 so that a value left unwritten can be recognised. Of the value only
// the type is filled in.
struct Outcome {
  BOOL ok = FALSE;
  DWORD error = 0;
  int32_t status = -7, index = -7;
  AsnAny value{};
  long long ms = 0;
};

// One GET of sysObjectID.0 over a fresh session.
Outcome GetOnce(const char* community = "tarvek", INT timeoutMs = 300, INT retries = 1) {
  // Local copies give the session function writable strings, which its non-const parameters need.
  Outcome o;
  std::string host = kAddr, comm = community;
  LPSNMP_MGR_SESSION s = OpenSnmpSession(host.data(), comm.data(), timeoutMs, retries);
  EXPECT_NE(s, nullptr);
  if (!s) return o;
  SnmpVarBindList list{};
  list.list = static_cast<SnmpVarBind*>(SnmpMemAlloc(sizeof(SnmpVarBind)));
  list.len = 1;
  char text[] = ".1.3.6.1.2.1.1.2.0";
  ParseOidText(text, &list.list[0].name);
  list.list[0].value.asnType = ASN_NULL;
  auto t0 = std::chrono::steady_clock::now();
  // A marker for the last error: if it is still there after the call, the request did not set one.
  // Nothing may come between the request and reading the error.
  SetLastError(0xdeadbeef);
  o.ok = RequestSnmp(s, SNMP_PDU_GET, &list, &o.status, &o.index);
  o.error = GetLastError();
  o.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // Only the type is copied, because the pointers in the value die with the list two lines below.
  o.value.asnType = list.list[0].value.asnType;
  SnmpVarBindListFree(&list);
  CloseSnmpSession(s);
  return o;
}

// Echoes the request's id and community with error status 0, which is what makes an answer
// acceptable; only the value varies.
Bytes Good(const Request& r, const Bytes& value = Oid("1.3.6.1.4.1.99871.1")) {
  return Answer("tarvek", r.id, 0, 0, kSysObjectId, value);
}

TEST(SnmpManager, FirstRequestOnTheWireAndAnOidAnswer) {
  Responder agent(kAddr, [](const Request& r) { return std::vector<Bytes>{Good(r)}; });
  ASSERT_TRUE(agent.ok());
  std::string host = kAddr, comm = "tarvek";
  // With 0 retries there is exactly one send, which the count of recorded requests confirms later.
  LPSNMP_MGR_SESSION s = OpenSnmpSession(host.data(), comm.data(), 500, 0);
  ASSERT_NE(s, nullptr);
  SnmpVarBindList list{};
  // The list comes from the manager's allocator so that SnmpVarBindListFree can release the array,
  // the name and the decoded answer together.
  list.list = static_cast<SnmpVarBind*>(SnmpMemAlloc(sizeof(SnmpVarBind)));
  list.len = 1;
  char text[] = ".1.3.6.1.2.1.1.2.0";
  ASSERT_TRUE(ParseOidText(text, &list.list[0].name));
  list.list[0].value.asnType = ASN_NULL;
  AsnInteger status = -1, index = -1;
  ASSERT_TRUE(RequestSnmp(s, SNMP_PDU_GET, &list, &status, &index));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(index, 0);
  const AsnAny& v = list.list[0].value;
  ASSERT_EQ(v.asnType, ASN_OBJECTIDENTIFIER);
  EXPECT_EQ(std::vector<UINT>(v.asnValue.object.ids, v.asnValue.object.ids + v.asnValue.object.idLength),
            (std::vector<UINT>{1, 3, 6, 1, 4, 1, 99871, 1}));
  SnmpVarBindListFree(&list);
  CloseSnmpSession(s);

  auto seen = agent.requests();
  ASSERT_EQ(seen.size(), 1u);
  const Bytes expected = {0x30, 0x27, 0x02, 0x01, 0x00, 0x04, 0x06, 't',  'a',  'r',  'v',  'e',  'k',  0xA0,
                          0x1A, 0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30,
                          0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x05, 0x00};
  // The bytes on the wire must match, header by header, the 41-byte message of a GET with id 257.
  EXPECT_EQ(seen[0].raw, expected);
}

// Numbers are signed whatever their type: a gauge byte 80 is -128, while 00 C8 keeps its leading
// zero and is 200. A number without content bytes is 0.
TEST(SnmpManager, ValueTypes) {
  struct Case {
    Bytes value;
    BYTE type;
    int32_t number;
    std::string text;
  } cases[] = {
      {Int(512), ASN_INTEGER, 512, ""},
      {Int(-3), ASN_INTEGER, -3, ""},
      {Bytes{0x41, 0x02, 0x00, 0xC8}, ASN_COUNTER32, 200, ""},
      {Bytes{0x42, 0x01, 0x80}, ASN_GAUGE32, -128, ""},  // sign-extended from the first byte
      {Bytes{0x43, 0x00}, ASN_TIMETICKS, 0, ""},
      {Text("Color TN47-2"), ASN_OCTETSTRING, 0, "Color TN47-2"},
      {Text(""), ASN_OCTETSTRING, 0, ""},
      {Bytes{0x40, 0x04, 10, 0, 0, 1}, ASN_IPADDRESS, 0, std::string("\x0a\x00\x00\x01", 4)},
      {Null(), ASN_NULL, 0, ""},
  };
  for (const auto& c : cases) {
    // The responder ends with each round, which frees the address for the next one.
    Responder agent(kAddr, [&](const Request& r) { return std::vector<Bytes>{Good(r, c.value)}; });
    ASSERT_TRUE(agent.ok());
    std::string host = kAddr, comm = "tarvek";
    LPSNMP_MGR_SESSION s = OpenSnmpSession(host.data(), comm.data(), 500, 0);
    SnmpVarBindList list{};
    list.list = static_cast<SnmpVarBind*>(SnmpMemAlloc(sizeof(SnmpVarBind)));
    list.len = 1;
    char text[] = "1.3.6.1.2.1.1.2.0";
    ParseOidText(text, &list.list[0].name);
    list.list[0].value.asnType = ASN_NULL;
    // Status and index are optional; null must be accepted for both.
    ASSERT_TRUE(RequestSnmp(s, SNMP_PDU_GET, &list, nullptr, nullptr));
    const AsnAny& v = list.list[0].value;
    EXPECT_EQ(v.asnType, c.type);
    if (c.type == ASN_OCTETSTRING || c.type == ASN_IPADDRESS || c.type == ASN_NULL) {
      // Even NULL and an empty text arrive as a dynamic string of length 0, so callers can free
      // them all alike.
      EXPECT_TRUE(v.asnValue.string.dynamic);
      // The length is given explicitly because the IP address contains zero bytes.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(v.asnValue.string.stream), v.asnValue.string.length), c.text);
    } else {
      EXPECT_EQ(v.asnValue.number, c.number);
    }
    SnmpVarBindListFree(&list);
    CloseSnmpSession(s);
  }
}

// These answers carry the right request id and so end the wait at once, with success or an error.
// A foreign community still delivers the value and reports success, but leaves ERROR_ACCESS_DENIED
// behind, so a caller has to look at both.
TEST(SnmpManager, ScriptedAnswers) {
  struct Case {
    const char* name;
    Script script;
    BOOL ok;
    DWORD error;  // 0xdeadbeef: untouched
  };
  const Case cases[] = {
      {"another community: used, but flagged",
       [](const Request& r) { return std::vector<Bytes>{Answer("public", r.id, 0, 0, kSysObjectId, Int(1))}; }, TRUE,
       ERROR_ACCESS_DENIED},
      {"a longer community that starts with ours",
       [](const Request& r) { return std::vector<Bytes>{Answer("tarvekXX", r.id, 0, 0, kSysObjectId, Int(1))}; }, TRUE,
       ERROR_ACCESS_DENIED},
      {"long length form of the outer sequence",
       [](const Request& r) {
         Bytes a = Good(r);
         // Replaces the one-byte length with 81 and the same number, which is valid because the
         // short answer stays below 128 bytes; the content is copied unchanged.
         Bytes longForm = {0x30, 0x81, a[1]};
         longForm.insert(longForm.end(), a.begin() + 2, a.end());
         return std::vector<Bytes>{longForm};
       },
       TRUE, 0xdeadbeef},
      {"unknown value tag in the answer",
       [](const Request& r) {
         return std::vector<Bytes>{Good(r, Bytes{0x46, 0x01, 0x01})};
       },
       FALSE, ERROR_BAD_FORMAT},
      {"object identifier value of 33 arcs in the answer",
       [](const Request& r) {
         std::string oid = "1.3";
         // 2 + 31 arcs make 33.
         for (int i = 0; i < 31; ++i) oid += ".1";
         return std::vector<Bytes>{Good(r, Oid(oid))};
       },
       FALSE, ERROR_BAD_FORMAT},
  };
  for (const auto& c : cases) {
    Responder agent(kAddr, c.script);
    ASSERT_TRUE(agent.ok());
    Outcome o = GetOnce();
    EXPECT_EQ(o.ok, c.ok) << c.name;
    EXPECT_EQ(o.error, c.error) << c.name;
  }
}

// Datagrams that are no answer to the request are dropped while the request waits: the right answer after
// them is taken, and without one the request ends as a silent one does.
TEST(SnmpManager, StrayDatagramsAreDroppedWhileWaiting) {
  using Stray = Bytes (*)(const Request&);
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    Stray stray;
  };
  const Case cases[] = {
      {"another request id", [](const Request& r) { return Answer("tarvek", r.id + 1, 0, 0, kSysObjectId, Null()); }},
      {"garbage",
       [](const Request&) {
         return Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x00};
       }},
      {"an empty datagram", [](const Request&) { return Bytes{}; }},
      {"truncated",
       [](const Request& r) {
         Bytes a = Good(r);
         // The outer length still promises three bytes more than the datagram holds.
         a.resize(a.size() - 3);
         return a;
       }},
      {"length field of five bytes", [](const Request&) { return Bytes{0x30, 0x85, 0, 0, 0, 0, 3, 2, 1, 0}; }},
      {"oversized", [](const Request& r) { return Good(r, Text(std::string(5000, 'x'))); }},
      {"not a GetResponse",
       [](const Request& r) {
         Bytes a = Good(r);
         // Index 13 follows from the bytes before it: 2 for the outer header, 3 for the version
         // and 2 + 6 for "tarvek". A0 is the tag of a GET, so the answer looks like a request.
         a[13] = 0xA0;  // PDU tag
         return a;
       }},
  };
  for (const auto& c : cases) {
    {
      Responder agent(kAddr, [&](const Request& r) {
        // Six stray datagrams come before the good one in reply to the same send.
        std::vector<Bytes> out(6, c.stray(r));  // more than any old limit on foreign answers
        out.push_back(Good(r));
        return out;
      });
      ASSERT_TRUE(agent.ok());
      Outcome o = GetOnce();
      EXPECT_TRUE(o.ok) << c.name;
      EXPECT_EQ(o.error, 0xdeadbeefu) << c.name;
    }
    // The first responder had its own block so that the address is free again for this one, which
    // sends nothing but the stray datagram.
    Responder agent(kAddr, [&](const Request& r) { return std::vector<Bytes>{c.stray(r)}; });
    ASSERT_TRUE(agent.ok());
    Outcome o = GetOnce("tarvek", 150, 1);
    EXPECT_FALSE(o.ok) << c.name;
    EXPECT_EQ(o.error, kSnmpErrorNoAnswer) << c.name;
    // One retry means two sends; a stray datagram must neither end the wait nor cause an extra
    // send.
    EXPECT_EQ(agent.requests().size(), 2u) << c.name;  // both sends waited their time out
  }
}

// A silent agent: one send per try, each waiting its whole time-out, then "no answer". The sends are counted
// (a manager that gave up early or sent again past its retries shows there); how long past the time-outs the
// call takes to return depends on the machine's load and is not judged.
TEST(SnmpManager, SilenceResendsPerRetryAndFailsAfterTheTimeOuts) {
  struct Case {
    INT timeoutMs, retries;
  } cases[] = {{150, 0}, {150, 2}};
  for (const auto& c : cases) {
    Responder agent(kAddr, [](const Request&) { return std::vector<Bytes>{}; });
    ASSERT_TRUE(agent.ok());
    Outcome o = GetOnce("tarvek", c.timeoutMs, c.retries);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, 4102u);
    const long long bound = static_cast<long long>(c.timeoutMs) * (c.retries + 1);
    // The total wait is the time-out times the number of sends: 150 ms for no retry, 450 ms for
    // two. The 20 ms allow for coarse timers.
    EXPECT_GE(o.ms, bound - 20);
    auto seen = agent.requests();
    ASSERT_EQ(seen.size(), static_cast<size_t>(c.retries + 1));
    // Identical bytes include the request id, so an answer to an earlier send would still match.
    for (const auto& r : seen) EXPECT_EQ(r.raw, seen[0].raw);  // the same message again
  }
}

TEST(SnmpManager, AnswerOnTheSecondSendAndRisingRequestIds) {
  int calls = 0;
  Responder agent(kAddr,
                  [&](const Request& r) { return ++calls == 1 ? std::vector<Bytes>{} : std::vector<Bytes>{Good(r)}; });
  ASSERT_TRUE(agent.ok());
  Outcome o = GetOnce("tarvek", 150, 1);
  EXPECT_TRUE(o.ok);
  std::string host = kAddr, comm = "tarvek";
  LPSNMP_MGR_SESSION s = OpenSnmpSession(host.data(), comm.data(), 300, 0);
  for (int i = 0; i < 3; ++i) {
    SnmpVarBind b{};
    char text[] = "1.3.6.1.2.1.1.2.0";
    ParseOidText(text, &b.name);
    b.value.asnType = ASN_NULL;
    SnmpVarBindList list{&b, 1};
    EXPECT_TRUE(RequestSnmp(s, SNMP_PDU_GET, &list, nullptr, nullptr));
    // The binding is on the stack, so its name and answer are freed but not the binding itself.
    SnmpVarBindFree(&b);
  }
  CloseSnmpSession(s);
  auto seen = agent.requests();
  // Two sends from GetOnce and three from the second session. Its ids start again at 257 and rise
  // by one per request, whereas a retry would keep its id.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[2].id, 257);
  EXPECT_EQ(seen[3].id, 258);
  EXPECT_EQ(seen[4].id, 259);
}

TEST(SnmpManager, OpenFailures) {
  std::string comm = "tarvek";
  // The .invalid domain is reserved and does not resolve, so this fails on any machine.
  std::string bad = "no-such-host.invalid";
  SetLastError(0xdeadbeef);
  EXPECT_EQ(OpenSnmpSession(bad.data(), comm.data(), 100, 0), nullptr);
  // Which error comes back depends on the resolver; the test only asks that one was set.
  EXPECT_NE(GetLastError(), 0xdeadbeefu);
  EXPECT_EQ(OpenSnmpSession(nullptr, comm.data(), 100, 0), nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(RequestSnmp(nullptr, SNMP_PDU_GET, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- The decoder under random and mutated answers ----

// Decodes one datagram held in a buffer of exactly its size, so any over-read is an ASan error.
void DecodeExactly(const Bytes& d) {
  // An empty datagram still gets a one-byte buffer, so the decoder receives a valid pointer with
  // length 0.
  std::unique_ptr<uint8_t[]> buf(new uint8_t[d.size() ? d.size() : 1]);
  if (!d.empty()) std::memcpy(buf.get(), d.data(), d.size());
  SnmpAnswerHead head;
  if (DecodeSnmpAnswerHead(buf.get(), d.size(), &head) != ERROR_SUCCESS) return;
  // The head points into the buffer rather than copying it, so the rest must lie wholly inside and
  // the buffer must outlive the body's decoding.
  ASSERT_GE(head.rest, buf.get());
  ASSERT_LE(head.rest + head.restLength, buf.get() + d.size());
  SnmpVarBind b{};
  int32_t status = 0, index = 0;
  // The binding is freed only after success; a decoder that fails must release whatever it had
  // allocated, or it leaks.
  if (DecodeSnmpAnswerBody(head, &status, &index, &b.value) == ERROR_SUCCESS) SnmpVarBindFree(&b);
}

TEST(SnmpDecoder, RandomAndMutatedAnswersNeverReadOutside) {
  // The fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
  std::mt19937 rng(4711);
  // Covers different id widths, a negative id, an error status and the value kinds OID, NULL, text
  // and integer, so that mutations start from varied valid layouts.
  std::vector<Bytes> seeds = {
      Answer("tarvek", 257, 0, 0, kSysObjectId, Oid("1.3.6.1.4.1.99871.1.2.3")),
      Answer("tarvek", 300, 2, 1, kSysObjectId, Null()),
      Answer("tarvek", 65536, 0, 0, kSysObjectId, Text("HD/Form A")),
      Answer("tarvek", -5, 0, 0, kSysObjectId, Int(-2)),
      Answer("tarvek", 257, 0, 0, kSysObjectId, Text(std::string(300, 'y'))),  // 0x82 lengths inside
  };
  for (const Bytes& s : seeds) DecodeExactly(s);
  for (int round = 0; round < 60000; ++round) {
    Bytes d;
    // Every fourth round, 15000 in all, is pure noise of 0 to 63 bytes; the others damage a valid
    // answer.
    if (round % 4 == 0) {
      d.resize(rng() % 64);
      for (auto& b : d) b = static_cast<uint8_t>(rng());
      // About half the noise begins with a sequence tag, so that it gets past the first check and
      // into the length code.
      if (!d.empty() && rng() % 2) d[0] = 0x30;
    } else {
      d = seeds[rng() % seeds.size()];
      int edits = 1 + static_cast<int>(rng() % 4);
      // Truncating at position 0 empties the datagram, and a further edit would then divide by
      // zero when picking a position.
      for (int e = 0; e < edits && !d.empty(); ++e) {
        size_t at = rng() % d.size();
        switch (rng() % 4) {
          case 0:
            d[at] = static_cast<uint8_t>(rng());
            break;  // flip a byte
          case 1:
            d.resize(at);
            break;  // truncate
          case 2:
            d.insert(d.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
            break;
          case 3:
            // Gives 80 to 85, a length field announcing 0 to 5 further bytes, which includes both
            // a missing length and one too wide for 32 bits.
            d[at] = static_cast<uint8_t>(0x80 | (rng() % 6));
            break;  // a long-form length
        }
      }
    }
    DecodeExactly(d);
  }
}

}  // namespace
