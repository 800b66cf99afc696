// Platform layer: the records, tags and entry-point types of the SNMP manager API.
//
// Only declarations: the layer provides no manager library (MGMTAPI.DLL and SNMPAPI.DLL are not among
// its system modules). A library that talks SNMP binds the entry points by name from those libraries
// when they load, or brings its own manager with the same signatures.
//
// Records keep the platform's 4-byte packing, so pointers may sit at offsets that are not 8-aligned.
#pragma once

#include "platform/types.h"

#pragma pack(push, 4)

using AsnInteger32 = LONG;
using AsnInteger = AsnInteger32;
using AsnUnsigned32 = ULONG;

struct AsnOctetString {
  BYTE* stream;
  UINT length;
  BOOL dynamic;  // stream was allocated for this value and is freed with it
};

struct AsnObjectIdentifier {
  UINT idLength;
  UINT* ids;
};

struct AsnCounter64 {
  ULONG LowPart;
  ULONG HighPart;
};

struct AsnAny {
  BYTE asnType;
  union {
    AsnInteger32 number;
    AsnUnsigned32 unsigned32;
    AsnCounter64 counter64;
    AsnOctetString string;
    AsnOctetString bits;
    AsnObjectIdentifier object;
    AsnOctetString sequence;
    AsnOctetString address;
    AsnUnsigned32 counter;
    AsnUnsigned32 gauge;
    AsnUnsigned32 ticks;
    AsnOctetString arbitrary;
  } asnValue;
};

using AsnObjectName = AsnObjectIdentifier;
using AsnObjectSyntax = AsnAny;

struct SnmpVarBind {
  AsnObjectName name;
  AsnObjectSyntax value;
};

struct SnmpVarBindList {
  SnmpVarBind* list;
  UINT len;
};

#pragma pack(pop)

static_assert(sizeof(AsnOctetString) == 16);
static_assert(sizeof(AsnObjectIdentifier) == 12 && offsetof(AsnObjectIdentifier, ids) == 4);
static_assert(sizeof(AsnAny) == 20 && offsetof(AsnAny, asnValue) == 4);
static_assert(sizeof(SnmpVarBind) == 32 && offsetof(SnmpVarBind, value) == 12);
static_assert(sizeof(SnmpVarBindList) == 12 && offsetof(SnmpVarBindList, len) == 8);

using RFC1157VarBind = SnmpVarBind;
using RFC1157VarBindList = SnmpVarBindList;
using LPSNMP_MGR_SESSION = LPVOID;
using SNMPAPI = INT;

// Value tags (BER, universal and application class).
#define ASN_UNIVERSAL 0x00
#define ASN_APPLICATION 0x40
#define ASN_CONTEXT 0x80
#define ASN_CONSTRUCTOR 0x20
#define ASN_INTEGER 0x02
#define ASN_INTEGER32 ASN_INTEGER
#define ASN_BITS 0x03
#define ASN_OCTETSTRING 0x04
#define ASN_NULL 0x05
#define ASN_OBJECTIDENTIFIER 0x06
#define ASN_SEQUENCE 0x30
#define ASN_SEQUENCEOF ASN_SEQUENCE
#define ASN_IPADDRESS 0x40
#define ASN_COUNTER32 0x41
#define ASN_GAUGE32 0x42
#define ASN_TIMETICKS 0x43
#define ASN_OPAQUE 0x44
#define ASN_COUNTER64 0x46
#define ASN_UNSIGNED32 0x47

// PDU tags.
#define SNMP_PDU_GET 0xA0
#define SNMP_PDU_GETNEXT 0xA1
#define SNMP_PDU_RESPONSE 0xA2
#define SNMP_PDU_SET 0xA3
#define SNMP_PDU_V1TRAP 0xA4

// Error status of an answer.
#define SNMP_ERRORSTATUS_NOERROR 0
#define SNMP_ERRORSTATUS_TOOBIG 1
#define SNMP_ERRORSTATUS_NOSUCHNAME 2
#define SNMP_ERRORSTATUS_BADVALUE 3
#define SNMP_ERRORSTATUS_READONLY 4
#define SNMP_ERRORSTATUS_GENERR 5

// Manager errors in the last error.
#define SNMP_MGMTAPI_TIMEOUT 40
#define SNMP_MGMTAPI_SELECT_FDERRORS 41
#define SNMP_MGMTAPI_TRAP_ERRORS 42
#define SNMP_MGMTAPI_TRAP_DUPINIT 43
#define SNMP_MGMTAPI_NOTRAPS 44
#define SNMP_MGMTAPI_AGAIN 45
#define SNMP_MGMTAPI_INVALID_CTL 46
#define SNMP_MGMTAPI_INVALID_SESSION 47
#define SNMP_MGMTAPI_INVALID_BUFFER 48

// The entry points of the two manager libraries as pointer types, as a library binds them by name (declared once
// for both builds).
#include "platform/snmp_entry_types.h"
