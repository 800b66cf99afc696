// The library's own SNMPv1 manager: the nine operations of the platform's manager API (same
// arguments, results and records) over Windows Sockets and UDP port 161, with its BER encoder and a
// decoder that is bounded by the received datagram.
//
// Waiting: each send waits for an answer for the session's time-out (select on the socket, no
// spinning); a send without an answer is repeated up to the session's retry count. While it waits, a
// datagram that does not decode as an answer, an oversized one, and an answer with another request id are
// dropped: only time ends the wait. Last errors: 1 session not allocated, 30 sockets version refused, a
// sockets error for start-up, socket, name or connect, 5 the answer's community differs (the answer is
// still used), 11 an answer to the request whose bindings are malformed or of an unsupported value type,
// 4102 no answer after every send, -1 a send or receive error.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr UINT kSnmpMaxTextArcs = 128;       // arcs of an OID text
constexpr UINT kSnmpMaxTextArcDigits = 15;   // digits of one arc of an OID text
constexpr UINT kSnmpMaxValueArcs = 32;       // arcs of an OBJECT IDENTIFIER value in an answer
constexpr size_t kSnmpMaxOidEncoding = 128;  // bytes of an encoded name in a request
constexpr size_t kSnmpReceiveBuffer = 4096;  // the largest answer taken
constexpr USHORT kSnmpPort = 161;
constexpr DWORD kSnmpErrorNoAnswer = 4102;      // no answer after every send
constexpr DWORD kSnmpErrorSocketsVersion = 30;  // Windows Sockets 1.1 not granted
constexpr DWORD kSnmpErrorNoSession = 1;        // the session could not be allocated

// ---- The nine operations of the own manager ----
LPVOID WINAPI SnmpMemAlloc(UINT bytes);  // zero-filled, or null
void WINAPI SnmpMemFree(LPVOID block);   // null allowed
void WINAPI SnmpOidFree(AsnObjectIdentifier* oid);
void WINAPI SnmpVarBindFree(SnmpVarBind* binding);
void WINAPI SnmpVarBindListFree(SnmpVarBindList* list);
LPSNMP_MGR_SESSION WINAPI OpenSnmpSession(LPSTR host, LPSTR community, INT timeoutMs, INT retries);
BOOL WINAPI CloseSnmpSession(LPSNMP_MGR_SESSION session);
SNMPAPI WINAPI RequestSnmp(LPSNMP_MGR_SESSION session, BYTE pduType, RFC1157VarBindList* bindings,
                           AsnInteger* errorStatus, AsnInteger* errorIndex);
BOOL WINAPI ParseOidText(LPSTR text, AsnObjectIdentifier* oid);

// ---- Encoding ----
using BerBytes = std::vector<uint8_t>;

// Appends a BER length field: short form below 128, else 0x82/0x83/0x84 with 2-4 bytes.
void AppendBerLength(BerBytes* out, size_t length);
// A whole TLV of the tag around the content.
BerBytes BuildBerTlv(uint8_t tag, const uint8_t* content, size_t length);
// Re-encodes the parent with the child's whole encoding appended to its content.
void AppendBerChild(BerBytes* parent, const BerBytes& child);
// Appends an INTEGER TLV in minimal two's complement.
void AppendBerInteger(BerBytes* parent, int32_t value);
// The OBJECT IDENTIFIER TLV of a name; false for fewer than two arcs, a first arc of 3 or more, a
// second of 40 or more, or an encoding longer than 128 bytes.
bool EncodeBerOid(const AsnObjectIdentifier& oid, BerBytes* out);
// SEQUENCE of the encoded name (when it can be encoded) and, for a NULL value type, a NULL.
BerBytes BuildVarBind(const SnmpVarBind& binding);
// The whole message: version 0, community (left out when null), the PDU with its request id.
BerBytes EncodeSnmpMessage(const char* community, BYTE pduType, int32_t requestId, const SnmpVarBindList* bindings);

// ---- Decoding ----
// The fixed head of an answer up to its request id.
struct SnmpAnswerHead {
  const uint8_t* community = nullptr;
  size_t communityLength = 0;
  int32_t requestId = 0;
  const uint8_t* rest = nullptr;  // the bytes after the request id, up to the end of the PDU
  size_t restLength = 0;
};
// Decodes SEQUENCE, version, community, GetResponse PDU and request id. ERROR_SUCCESS or
// ERROR_BAD_FORMAT; never reads outside [data, data + size).
DWORD DecodeSnmpAnswerHead(const uint8_t* data, size_t size, SnmpAnswerHead* head);
// Decodes error status, error index and the first binding's value into *value (the value's previous
// contents are not freed). ERROR_SUCCESS or ERROR_BAD_FORMAT (also for an unsupported value type).
DWORD DecodeSnmpAnswerBody(const SnmpAnswerHead& head, int32_t* errorStatus, int32_t* errorIndex, AsnAny* value);
// True when the received community equals the session's, compared over the session community's length.
bool SnmpCommunityMatches(const char* sessionCommunity, const uint8_t* received, size_t receivedLength);
