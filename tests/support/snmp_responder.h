// A scripted SNMP responder on UDP port 161 of a loopback address, for the manager and query tests.
// Each request goes to a script that answers with any number of datagrams (none = silence). The
// POSIX socket headers come first, so the platform's socket part is left out of this file.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "snmp_manager.h"
#include "udp161_lock.h"

namespace snmptest {

using Bytes = std::vector<uint8_t>;

// A request as the responder saw it.
struct Request {
  Bytes raw;
  std::string community;
  int32_t id = 0;
  std::string oid;  // dotted, no leading dot
};

// Minimal reader of our own requests (short and 0x82 length forms).
inline bool ReadTlv(const uint8_t*& p, const uint8_t* end, uint8_t* tag, const uint8_t** content, size_t* len) {
  if (end - p < 2) return false;
  *tag = *p++;
  size_t n = *p++;
  if (n & 0x80) {
    size_t k = n & 0x7F;
    if (k > 4 || static_cast<size_t>(end - p) < k) return false;
    n = 0;
    for (size_t i = 0; i < k; ++i) n = (n << 8) | *p++;
  }
  if (n > static_cast<size_t>(end - p)) return false;
  *content = p;
  *len = n;
  p += n;
  return true;
}

inline bool ParseRequest(const Bytes& raw, Request* out) {
  out->raw = raw;
  const uint8_t* p = raw.data();
  const uint8_t* end = p + raw.size();
  uint8_t tag;
  const uint8_t* c;
  size_t n;
  if (!ReadTlv(p, end, &tag, &c, &n) || tag != 0x30) return false;
  p = c;
  end = c + n;
  if (!ReadTlv(p, end, &tag, &c, &n) || tag != 0x02) return false;  // version
  if (!ReadTlv(p, end, &tag, &c, &n) || tag != 0x04) return false;
  out->community.assign(reinterpret_cast<const char*>(c), n);
  if (!ReadTlv(p, end, &tag, &c, &n)) return false;  // PDU
  p = c;
  end = c + n;
  if (!ReadTlv(p, end, &tag, &c, &n) || tag != 0x02) return false;
  uint32_t id = (n && (c[0] & 0x80)) ? 0xFFFFFFFFu : 0;
  for (size_t i = 0; i < n; ++i) id = (id << 8) | c[i];
  out->id = static_cast<int32_t>(id);
  if (!ReadTlv(p, end, &tag, &c, &n) || !ReadTlv(p, end, &tag, &c, &n)) return false;  // status, index
  if (!ReadTlv(p, end, &tag, &c, &n) || tag != 0x30) return false;                     // list
  p = c;
  end = c + n;
  if (!ReadTlv(p, end, &tag, &c, &n) || tag != 0x30) return false;  // binding
  p = c;
  end = c + n;
  if (!ReadTlv(p, end, &tag, &c, &n) || tag != 0x06 || n == 0) return false;
  std::string oid = std::to_string(c[0] / 40) + "." + std::to_string(c[0] % 40);
  uint32_t arc = 0;
  for (size_t i = 1; i < n; ++i) {
    arc = (arc << 7) | (c[i] & 0x7F);
    if (!(c[i] & 0x80)) {
      oid += "." + std::to_string(arc);
      arc = 0;
    }
  }
  out->oid = oid;
  return true;
}

// ---- Building answers ----
inline Bytes Tlv(uint8_t tag, const Bytes& content) { return BuildBerTlv(tag, content.data(), content.size()); }
inline Bytes Int(int32_t v) {
  Bytes holder = BuildBerTlv(0x30, nullptr, 0);
  AppendBerInteger(&holder, v);
  return Bytes(holder.begin() + 2, holder.end());
}
inline Bytes Text(const std::string& s) {
  return BuildBerTlv(ASN_OCTETSTRING, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
inline Bytes Null() { return Bytes{0x05, 0x00}; }
inline Bytes Oid(const std::string& dotted) {
  AsnObjectIdentifier o{};
  std::string copy = dotted;
  if (!ParseOidText(copy.data(), &o)) return Null();
  Bytes out;
  EncodeBerOid(o, &out);
  SnmpOidFree(&o);
  return out;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A GetResponse with one binding (name = the request's OID) and the value TLV.
inline Bytes Answer(const std::string& community, int32_t id, int32_t status, int32_t index, const std::string& oid,
                    const Bytes& value) {
  Bytes binding = Tlv(0x30, Cat({Oid(oid), value}));
  Bytes pdu = Tlv(0xA2, Cat({Int(id), Int(status), Int(index), Tlv(0x30, binding)}));
  return Tlv(0x30, Cat({Int(0), Text(community), pdu}));
}

using Script = std::function<std::vector<Bytes>(const Request& request)>;

// The responder: a thread answering on addr:161 until destroyed. A responder that does not keep its
// requests (keepRequests false) allocates nothing that outlives a request: a long-running agent.
class Responder {
 public:
  Responder(const char* addr, Script script, bool keepRequests = true)
      : lock_(addr), script_(std::move(script)), keepRequests_(keepRequests) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(161);
    ::inet_pton(AF_INET, addr, &a.sin_addr);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    if (ok_) thread_ = std::thread([this] { Run(); });
  }
  ~Responder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  bool ok() const { return ok_; }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  void Run() {
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof(from);
      ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) continue;
      Request r;
      ParseRequest(Bytes(buf.begin(), buf.begin() + n), &r);
      if (keepRequests_) {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(r);
      }
      for (const Bytes& d : script_(r)) ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
  }

  AddressLock lock_;
  Script script_;
  bool keepRequests_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<Request> requests_;
};

// A script that answers from a table of OID -> value TLV; a missing OID answers noSuchName with NULL.
inline Script TableAgent(std::map<std::string, Bytes> values, std::string community = "tarvek") {
  return [values = std::move(values), community](const Request& r) -> std::vector<Bytes> {
    auto it = values.find(r.oid);
    if (it == values.end()) return {Answer(community, r.id, 2, 1, r.oid, Null())};
    return {Answer(community, r.id, 0, 0, r.oid, it->second)};
  };
}

}  // namespace snmptest
