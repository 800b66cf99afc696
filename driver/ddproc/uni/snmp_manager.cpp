// The own SNMPv1 manager: memory routines, sessions, requests, the BER encoder and decoder.
#include "snmp_manager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// The object behind the session handle, created by OpenSnmpSession and deleted by
// CloseSnmpSession. Each request changes requestId and buffer, so a session serves one request at
// a time.
struct SnmpSession {
  SOCKET socket = INVALID_SOCKET;
  sockaddr_in peer{};
  // Separates a null community, whose field is left out of the message, from an empty one, which
  // is sent with length 0.
  bool hasCommunity = false;
  std::string community;  // a copy: the caller's text need not outlive the session
  INT timeoutMs = 0;
  INT retries = 0;
  // Raised before use, so the first request carries 257.
  uint32_t requestId = 256;
  uint8_t buffer[kSnmpReceiveBuffer] = {};
};

// ---- Bounded BER reader ----

struct BerReader {
  const uint8_t* p;
  const uint8_t* end;
};

// A view into the reader's bytes. It owns nothing and is valid only as long as they are.
struct BerItem {
  uint8_t tag = 0;
  const uint8_t* content = nullptr;  // null for an empty content
  size_t length = 0;
};

// Reads one TLV; its content must lie inside the reader's bytes.
bool ReadBerItem(BerReader* r, BerItem* item) {
  if (r->end - r->p < 2) return false;
  item->tag = *r->p++;
  uint8_t first = *r->p++;
  size_t length = 0;
  if (first < 0x80) {
    length = first;
  } else {
    size_t count = first & 0x7F;
    // A count of 0 is BER's indefinite length, which isn't accepted. More than four length bytes
    // could overflow a 32-bit size.
    if (count == 0 || count > 4) return false;
    if (static_cast<size_t>(r->end - r->p) < count) return false;
    // The bytes 82 01 2C give count 2 and length 300.
    for (size_t i = 0; i < count; ++i) length = (length << 8) | *r->p++;
  }
  // Compared with the bytes left rather than added to the pointer, so a huge length can't wrap
  // around.
  if (length > static_cast<size_t>(r->end - r->p)) return false;
  item->content = length ? r->p : nullptr;
  item->length = length;
  r->p += length;
  return true;
}

// The item is consumed even when its tag differs, so after false the reader can't be used to try
// another tag.
bool ReadBerExpected(BerReader* r, uint8_t tag, BerItem* item) { return ReadBerItem(r, item) && item->tag == tag; }

// 32-bit signed number, sign-extended from the first content byte; longer contents keep their low 32 bits.
bool DecodeBerInt(const BerItem& item, int32_t* out) {
  if (item.length > 9) return false;
  // Starting from all ones carries the sign through the shifts: FF 7F becomes -129, while 00 80
  // becomes 128. Empty content gives 0.
  uint32_t v = (item.length && (item.content[0] & 0x80)) ? 0xFFFFFFFFu : 0;
  for (size_t i = 0; i < item.length; ++i) v = (v << 8) | item.content[i];
  *out = static_cast<int32_t>(v);
  return true;
}

bool ReadBerInteger(BerReader* r, int32_t* out) {
  BerItem item;
  return ReadBerExpected(r, ASN_INTEGER, &item) && DecodeBerInt(item, out);
}

// Arcs of an OBJECT IDENTIFIER value: at most kSnmpMaxValueArcs, each within 32 bits.
bool DecodeBerOid(const BerItem& item, AsnObjectIdentifier* out) {
  UINT arcs[kSnmpMaxValueArcs];
  UINT count = 0;
  if (item.length == 0) return false;
  // The first byte packs two arcs as 40 times the first plus the second, so 43 stands for 1.3.
  arcs[count++] = item.content[0] / 40;
  arcs[count++] = item.content[0] % 40;
  uint64_t arc = 0;
  bool open = false;
  for (size_t i = 1; i < item.length; ++i) {
    uint8_t b = item.content[i];
    if (!open && b == 0x80) return false;  // leading empty group
    // Each byte adds seven bits, and bit 7 says that more follow: 82 37 gives 2 * 128 + 55 = 311.
    arc = (arc << 7) | (b & 0x7F);
    // Tested after every byte, so the 64-bit value can't overflow however long the group is.
    if (arc > 0xFFFFFFFFull) return false;
    open = (b & 0x80) != 0;
    if (!open) {
      if (count == kSnmpMaxValueArcs) return false;
      arcs[count++] = static_cast<UINT>(arc);
      arc = 0;
    }
  }
  if (open) return false;  // the last group has bit 7 set
  // Allocated only once the whole value has proved valid, so the earlier failures have nothing to
  // free. The caller releases it with SnmpOidFree.
  auto* ids = static_cast<UINT*>(SnmpMemAlloc(count * sizeof(UINT)));
  if (!ids) return false;
  std::memcpy(ids, arcs, count * sizeof(UINT));
  out->idLength = count;
  out->ids = ids;
  return true;
}

void SetLastErrorAll() { SetLastError(0xFFFFFFFFu); }

int32_t RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  // A deadline already past gives 0, which makes WaitReadable look once without waiting.
  return left > 0 ? static_cast<int32_t>(left) : 0;
}

// Waits until the socket has a datagram or the time runs out: 1 ready, 0 time-out, -1 error.
int WaitReadable(SOCKET s, int32_t ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{};
  tv.tv_sec = ms / 1000;
  // For 2500 ms the wait is 2 seconds and 500000 microseconds.
  tv.tv_usec = (ms % 1000) * 1000;
  int n = select(0, &set, nullptr, nullptr, &tv);
  if (n == SOCKET_ERROR) return -1;
  return n > 0 ? 1 : 0;
}

}  // namespace

// ---- Memory ----

LPVOID WINAPI SnmpMemAlloc(UINT bytes) { return std::calloc(bytes ? bytes : 1, 1); }

// The counterpart of SnmpMemAlloc. Blocks from another allocator must not come here.
void WINAPI SnmpMemFree(LPVOID block) { std::free(block); }

// Frees the arcs but not the structure, which is left empty and can be filled again.
void WINAPI SnmpOidFree(AsnObjectIdentifier* oid) {
  if (!oid) return;
  SnmpMemFree(oid->ids);
  oid->ids = nullptr;
  oid->idLength = 0;
}

// Releases what the binding holds, name and value, but not the binding itself. The value's type
// tag selects the union member, so it must be right on entry.
void WINAPI SnmpVarBindFree(SnmpVarBind* binding) {
  if (!binding) return;
  SnmpOidFree(&binding->name);
  AsnAny& v = binding->value;
  switch (v.asnType) {
    case ASN_OCTETSTRING:
    case ASN_SEQUENCE:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_BITS:
    case ASN_NULL:  // an answer's NULL carries an (empty) owned copy too
      // Only a stream marked dynamic belongs to the binding. Others are just forgotten.
      if (v.asnValue.string.dynamic) SnmpMemFree(v.asnValue.string.stream);
      v.asnValue.string.stream = nullptr;
      v.asnValue.string.length = 0;
      v.asnValue.string.dynamic = FALSE;
      break;
    case ASN_OBJECTIDENTIFIER:
      SnmpOidFree(&v.asnValue.object);
      break;
    default:
      break;
  }
  v.asnType = ASN_NULL;
}

void WINAPI SnmpVarBindListFree(SnmpVarBindList* list) {
  if (!list) return;
  for (UINT i = 0; list->list && i < list->len; ++i) SnmpVarBindFree(&list->list[i]);
  // The array goes after its bindings, which are read from it. It must come from SnmpMemAlloc.
  SnmpMemFree(list->list);
  list->list = nullptr;
  list->len = 0;
}

// ---- OID text ----

// Parses dotted decimal text; a leading dot is allowed, an empty component is arc 0.
BOOL WINAPI ParseOidText(LPSTR text, AsnObjectIdentifier* oid) {
  if (!oid) return FALSE;
  // Emptied before any check on the text, so each later failure leaves an object that can be
  // freed.
  oid->idLength = 0;
  oid->ids = nullptr;
  if (!text) return FALSE;
  UINT arcs[kSnmpMaxTextArcs];
  UINT count = 0;
  uint64_t current = 0;
  UINT digits = 0;
  const char* p = text;
  if (*p == '.') ++p;  // a leading dot only starts the first component
  for (;; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9') {
      // The digit limit bounds the number while it is being built. The 32-bit test follows when
      // the component ends.
      if (++digits > kSnmpMaxTextArcDigits) return FALSE;
      current = current * 10 + static_cast<uint64_t>(c - '0');
      continue;
    }
    // The end of the text closes a component just as a dot does. Thus ".1.3.6" gives 1, 3, 6 and
    // "1..3" gives 1, 0, 3.
    if (c != '.' && c != '\0') return FALSE;
    if (current > 0xFFFFFFFFull || count == kSnmpMaxTextArcs) return FALSE;
    arcs[count++] = static_cast<UINT>(current);
    current = 0;
    digits = 0;
    if (c == '\0') break;
  }
  // The same limits EncodeBerOid sets, because the first two arcs must fit into one byte.
  if (count < 2 || arcs[0] >= 3 || arcs[1] >= 40) return FALSE;
  auto* ids = static_cast<UINT*>(SnmpMemAlloc(count * sizeof(UINT)));
  if (!ids) return FALSE;
  std::memcpy(ids, arcs, count * sizeof(UINT));
  oid->idLength = count;
  oid->ids = ids;
  return TRUE;
}

// ---- Encoding ----

void AppendBerLength(BerBytes* out, size_t length) {
  if (length < 128) {
    out->push_back(static_cast<uint8_t>(length));
    return;
  }
  // The long form starts at two length bytes, so 200 is written as 82 00 C8 and 300 as 82 01 2C.
  int bytes = length <= 0xFFFF ? 2 : length <= 0xFFFFFF ? 3 : 4;
  out->push_back(static_cast<uint8_t>(0x80 | bytes));
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(length >> (8 * i)));
}

BerBytes BuildBerTlv(uint8_t tag, const uint8_t* content, size_t length) {
  BerBytes out;
  // One tag byte and at most five for the length field.
  out.reserve(length + 6);
  out.push_back(tag);
  AppendBerLength(&out, length);
  if (length) out.insert(out.end(), content, content + length);
  return out;
}

// The header of a TLV is its tag and length field; the content follows it.
void AppendBerChild(BerBytes* parent, const BerBytes& child) {
  // The parent is taken apart and rebuilt rather than extended, because its length field changes
  // with the content and grows from one byte to three once the content passes 127 bytes.
  BerReader r{parent->data(), parent->data() + parent->size()};
  BerItem item;
  BerBytes content;
  if (ReadBerItem(&r, &item) && item.length) content.assign(item.content, item.content + item.length);
  // An empty parent becomes a sequence. Otherwise its own tag is kept.
  uint8_t tag = parent->empty() ? ASN_SEQUENCE : (*parent)[0];
  content.insert(content.end(), child.begin(), child.end());
  *parent = BuildBerTlv(tag, content.data(), content.size());
}

void AppendBerInteger(BerBytes* parent, int32_t value) {
  uint8_t bytes[4];
  uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (24 - 8 * i));
  int start = 0;
  // Drops leading bytes that only repeat the sign, but keeps at least one. 127 becomes 7F, -1
  // becomes FF, and 128 stays 00 80 because 80 alone would read as negative.
  while (start < 3 &&
         ((bytes[start] == 0x00 && bytes[start + 1] < 0x80) || (bytes[start] == 0xFF && bytes[start + 1] >= 0x80)))
    ++start;
  AppendBerChild(parent, BuildBerTlv(ASN_INTEGER, bytes + start, static_cast<size_t>(4 - start)));
}

bool EncodeBerOid(const AsnObjectIdentifier& oid, BerBytes* out) {
  if (oid.idLength < 2 || !oid.ids || oid.ids[0] >= 3 || oid.ids[1] >= 40) return false;
  BerBytes content;
  content.push_back(static_cast<uint8_t>(40 * oid.ids[0] + oid.ids[1]));
  for (UINT i = 2; i < oid.idLength; ++i) {
    uint32_t arc = oid.ids[i];
    uint8_t groups[5];
    int n = 0;
    // Runs at least once, so an arc of 0 still yields its one byte. Five groups of seven bits hold
    // any 32-bit arc.
    do {
      groups[n++] = static_cast<uint8_t>(arc & 0x7F);
      arc >>= 7;
    } while (arc);
    // The groups were collected lowest first and are written in reverse, with bit 7 on all but the
    // last: 311 becomes 82 37.
    for (int k = n - 1; k >= 0; --k) content.push_back(static_cast<uint8_t>(groups[k] | (k ? 0x80 : 0)));
    if (content.size() > kSnmpMaxOidEncoding) return false;
  }
  *out = BuildBerTlv(ASN_OBJECTIDENTIFIER, content.data(), content.size());
  return true;
}

BerBytes BuildVarBind(const SnmpVarBind& binding) {
  BerBytes seq = BuildBerTlv(ASN_SEQUENCE, nullptr, 0);
  BerBytes name;
  if (EncodeBerOid(binding.name, &name)) AppendBerChild(&seq, name);
  // Only a NULL value is written, as requests that read carry it. A binding with another type goes
  // out with its name alone.
  if (binding.value.asnType == ASN_NULL) AppendBerChild(&seq, BuildBerTlv(ASN_NULL, nullptr, 0));
  return seq;
}

BerBytes EncodeSnmpMessage(const char* community, BYTE pduType, int32_t requestId, const SnmpVarBindList* bindings) {
  BerBytes message = BuildBerTlv(ASN_SEQUENCE, nullptr, 0);
  // Version 0 on the wire means SNMPv1.
  AppendBerInteger(&message, 0);
  if (community)
    AppendBerChild(&message,
                   BuildBerTlv(ASN_OCTETSTRING, reinterpret_cast<const uint8_t*>(community), std::strlen(community)));
  BerBytes pdu = BuildBerTlv(pduType, nullptr, 0);
  AppendBerInteger(&pdu, requestId);
  // These two are the error status and error index, which are zero in a request.
  AppendBerInteger(&pdu, 0);
  AppendBerInteger(&pdu, 0);
  BerBytes list = BuildBerTlv(ASN_SEQUENCE, nullptr, 0);
  for (UINT i = 0; bindings && bindings->list && i < bindings->len; ++i)
    AppendBerChild(&list, BuildVarBind(bindings->list[i]));
  // AppendBerChild copies the child, so the list must be complete before it enters the PDU, and
  // the PDU before it enters the message.
  AppendBerChild(&pdu, list);
  AppendBerChild(&message, pdu);
  return message;
}

// ---- Decoding ----

DWORD DecodeSnmpAnswerHead(const uint8_t* data, size_t size, SnmpAnswerHead* head) {
  // Decoding is split in two: the head is enough to recognise a foreign datagram, and it allocates
  // nothing, so RequestSnmp can drop one without cleaning up.
  if (!data || !head) return ERROR_BAD_FORMAT;
  BerReader r{data, data + size};
  BerItem message, version, community, pdu;
  if (!ReadBerExpected(&r, ASN_SEQUENCE, &message)) return ERROR_BAD_FORMAT;
  BerReader m{message.content, message.content + message.length};
  if (!ReadBerExpected(&m, ASN_INTEGER, &version)) return ERROR_BAD_FORMAT;
  if (!ReadBerExpected(&m, ASN_OCTETSTRING, &community)) return ERROR_BAD_FORMAT;
  if (!ReadBerExpected(&m, SNMP_PDU_RESPONSE, &pdu)) return ERROR_BAD_FORMAT;
  BerReader p{pdu.content, pdu.content + pdu.length};
  if (!ReadBerInteger(&p, &head->requestId)) return ERROR_BAD_FORMAT;
  // The head points into the caller's data and must be used before that buffer receives again. An
  // empty community is a null pointer with length 0.
  head->community = community.content;
  head->communityLength = community.length;
  head->rest = p.p;
  head->restLength = static_cast<size_t>(p.end - p.p);
  return ERROR_SUCCESS;
}

DWORD DecodeSnmpAnswerBody(const SnmpAnswerHead& head, int32_t* errorStatus, int32_t* errorIndex, AsnAny* value) {
  BerReader p{head.rest, head.rest + head.restLength};
  int32_t status = 0, index = 0;
  if (!ReadBerInteger(&p, &status) || !ReadBerInteger(&p, &index)) return ERROR_BAD_FORMAT;
  BerItem list, binding, name, item;
  if (!ReadBerExpected(&p, ASN_SEQUENCE, &list)) return ERROR_BAD_FORMAT;
  BerReader l{list.content, list.content + list.length};
  // Only the first binding is read, which suits queries that ask for one object at a time.
  if (!ReadBerExpected(&l, ASN_SEQUENCE, &binding)) return ERROR_BAD_FORMAT;
  BerReader b{binding.content, binding.content + binding.length};
  if (!ReadBerExpected(&b, ASN_OBJECTIDENTIFIER, &name)) return ERROR_BAD_FORMAT;
  if (!ReadBerItem(&b, &item)) return ERROR_BAD_FORMAT;
  AsnAny out{};
  out.asnType = item.tag;
  switch (item.tag) {
    case ASN_INTEGER:
    case ASN_COUNTER32:
    case ASN_GAUGE32:
    case ASN_TIMETICKS: {
      int32_t number = 0;  // AsnInteger32 is a LONG, not always int32_t's type
      // Unsigned types land in a signed number with their bits kept, so a counter of 4294967295
      // arrives as -1.
      if (!DecodeBerInt(item, &number)) return ERROR_BAD_FORMAT;
      out.asnValue.number = number;
      break;
    }
    case ASN_OCTETSTRING:
    case ASN_SEQUENCE:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_NULL: {
      // Copied because the session's buffer is overwritten by the next datagram. Empty content
      // still gets a block, so a null result means lack of memory.
      auto* copy = static_cast<BYTE*>(SnmpMemAlloc(static_cast<UINT>(item.length)));
      if (!copy) return ERROR_NOT_ENOUGH_MEMORY;
      if (item.length) std::memcpy(copy, item.content, item.length);
      out.asnValue.string.stream = copy;
      out.asnValue.string.length = static_cast<UINT>(item.length);
      out.asnValue.string.dynamic = TRUE;
      break;
    }
    case ASN_OBJECTIDENTIFIER:
      if (!DecodeBerOid(item, &out.asnValue.object)) return ERROR_BAD_FORMAT;
      break;
    default:
      return ERROR_BAD_FORMAT;
  }
  // The outputs are written only when the whole body has decoded, so a failure leaves them as they
  // were.
  if (errorStatus) *errorStatus = status;
  if (errorIndex) *errorIndex = index;
  if (value) {
    *value = out;
  } else {
    // Nobody takes the value, so a temporary binding is used to free what it owns.
    SnmpVarBind scrap{};
    scrap.value = out;
    SnmpVarBindFree(&scrap);
  }
  return ERROR_SUCCESS;
}

bool SnmpCommunityMatches(const char* sessionCommunity, const uint8_t* received, size_t receivedLength) {
  // A null session community counts as empty and matches an answer whose community is empty.
  size_t own = sessionCommunity ? std::strlen(sessionCommunity) : 0;
  if (receivedLength != own) return false;
  // The test for 0 comes first because both pointers may be null then.
  return own == 0 || std::memcmp(sessionCommunity, received, own) == 0;
}

// ---- Sessions ----

LPSNMP_MGR_SESSION WINAPI OpenSnmpSession(LPSTR host, LPSTR community, INT timeoutMs, INT retries) {
  auto* s = new (std::nothrow) SnmpSession;
  if (!s) {
    SetLastError(kSnmpErrorNoSession);
    return nullptr;
  }
  WSADATA data{};
  // WSAStartup returns its error directly, since WSAGetLastError can't be relied on before it has
  // succeeded.
  if (int err = WSAStartup(MAKEWORD(1, 1), &data); err != 0) {
    delete s;
    SetLastError(static_cast<DWORD>(err));
    return nullptr;
  }
  if (data.wVersion != MAKEWORD(1, 1)) {
    // A start that succeeded needs its cleanup even when the version is refused.
    WSACleanup();
    delete s;
    SetLastError(kSnmpErrorSocketsVersion);
    return nullptr;
  }
  auto fail = [&]() -> LPSNMP_MGR_SESSION {
    // Read first, because closing the socket and the cleanup may change it. If no error was
    // recorded, host not found is reported, so a null session never comes with error 0.
    DWORD err = static_cast<DWORD>(WSAGetLastError());
    if (s->socket != INVALID_SOCKET) closesocket(s->socket);
    WSACleanup();
    delete s;
    SetLastError(err ? err : static_cast<DWORD>(WSAHOST_NOT_FOUND));
    return nullptr;
  };
  s->socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s->socket == INVALID_SOCKET) return fail();
  if (!host || !*host) {
    WSASetLastError(WSAHOST_NOT_FOUND);
    return fail();
  }
  s->peer.sin_family = AF_INET;
  s->peer.sin_port = htons(kSnmpPort);
  ULONG addr = inet_addr(host);
  // Text that isn't a dotted address is looked up as a name.
  if (addr == INADDR_NONE) {
    hostent* he = gethostbyname(host);
    // Exactly four bytes are copied below, so an address of another length is refused.
    if (!he || !he->h_addr_list || !he->h_addr_list[0] || he->h_length != 4) return fail();
    std::memcpy(&addr, he->h_addr_list[0], 4);
  }
  s->peer.sin_addr.s_addr = addr;
  // Connecting a UDP socket sends nothing. It fixes the peer, so that send and recv need no
  // address.
  if (connect(s->socket, reinterpret_cast<const sockaddr*>(&s->peer), sizeof(s->peer)) == SOCKET_ERROR) return fail();
  s->hasCommunity = community != nullptr;
  if (community) s->community = community;
  // Negative values count as 0: no waiting time, and below, a single send.
  s->timeoutMs = timeoutMs > 0 ? timeoutMs : 0;
  s->retries = retries > 0 ? retries : 0;
  s->requestId = 256;
  return s;
}

BOOL WINAPI CloseSnmpSession(LPSNMP_MGR_SESSION session) {
  auto* s = static_cast<SnmpSession*>(session);
  if (!s) return TRUE;
  if (s->socket != INVALID_SOCKET) closesocket(s->socket);
  // Balances the WSAStartup of OpenSnmpSession, so each session must be closed exactly once.
  WSACleanup();
  delete s;
  return TRUE;
}

// One request: send, wait for the matching answer (resending on silence), decode its first binding.
SNMPAPI WINAPI RequestSnmp(LPSNMP_MGR_SESSION session, BYTE pduType, RFC1157VarBindList* bindings,
                           AsnInteger* errorStatus, AsnInteger* errorIndex) {
  auto* s = static_cast<SnmpSession*>(session);
  if (!s || !bindings) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD entryError = GetLastError();  // a success leaves the caller's last error as it found it
  // Resends carry the same id, so a late answer to an earlier send still counts.
  const int32_t id = static_cast<int32_t>(++s->requestId);
  const char* community = s->hasCommunity ? s->community.c_str() : nullptr;
  const BerBytes message = EncodeSnmpMessage(community, pduType, id, bindings);
  // With 3 retries the message goes out up to 4 times. At 2000 ms each, a silent device is given
  // up after about 8 seconds.
  const int sendsAllowed = 1 + s->retries;
  int sends = 0;
  bool needSend = true;
  auto deadline = std::chrono::steady_clock::now();
  for (;;) {
    if (needSend) {
      if (sends == sendsAllowed) {
        SetLastError(kSnmpErrorNoAnswer);
        return FALSE;
      }
      if (send(s->socket, reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()), 0) ==
          SOCKET_ERROR) {
        SetLastErrorAll();
        return FALSE;
      }
      ++sends;
      // Set only when sending. Dropped datagrams go round the loop without moving it, so a stream
      // of them can't prolong the wait.
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s->timeoutMs);
      needSend = false;
    }
    int ready = WaitReadable(s->socket, RemainingMs(deadline));
    if (ready < 0) {
      SetLastErrorAll();
      return FALSE;
    }
    if (ready == 0) {
      // Silence leads back to the send step, which also decides whether the sends are used up.
      needSend = true;
      continue;
    }
    int got = recv(s->socket, reinterpret_cast<char*>(s->buffer), static_cast<int>(sizeof(s->buffer)), 0);
    if (got == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      if (error == WSAEMSGSIZE) continue;  // larger than any answer we take: not ours, dropped
      // The host said its port is closed: nobody answers there, which this send's time will show.
      if (error == WSAECONNRESET) continue;
      SetLastErrorAll();
      return FALSE;
    }
    // A datagram that is no answer, or the answer to another request, is dropped: anyone can send one to
    // our port, and it must not end the wait for the real answer (this send's time still runs).
    SnmpAnswerHead head;
    if (DecodeSnmpAnswerHead(s->buffer, static_cast<size_t>(got), &head) != ERROR_SUCCESS) continue;
    if (head.requestId != id) continue;
    // A differing community doesn't reject the answer: the value is still delivered with TRUE, and
    // the last error becomes ERROR_ACCESS_DENIED.
    const bool communityOk = SnmpCommunityMatches(community, head.community, head.communityLength);
    AsnAny value{};
    int32_t status = 0, index = 0;
    DWORD err = DecodeSnmpAnswerBody(head, &status, &index, &value);
    // The id has matched, so a body that can't be decoded ends the request at once, without a
    // resend.
    if (err != ERROR_SUCCESS) {
      SetLastError(err);
      return FALSE;
    }
    // A device's own error also returns TRUE, so callers must look at the status as well as at the
    // result.
    if (errorStatus) *errorStatus = status;
    if (errorIndex) *errorIndex = index;
    if (bindings->list && bindings->len > 0) {
      SnmpVarBind& first = bindings->list[0];
      // Set aside because SnmpVarBindFree would release the name along with the old value.
      AsnObjectIdentifier name = first.name;
      first.name = AsnObjectIdentifier{};
      SnmpVarBindFree(&first);  // drops the old value only; the name is kept
      first.name = name;
      // The binding now owns the value's memory, which its next request or SnmpVarBindFree
      // releases.
      first.value = value;
    } else {
      SnmpVarBind scrap{};
      scrap.value = value;
      SnmpVarBindFree(&scrap);
    }
    SetLastError(communityOk ? entryError : static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return TRUE;
  }
}
