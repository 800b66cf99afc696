// The entry points of the SNMP manager libraries (mgmtapi.dll, snmpapi.dll) as function-pointer types, for a
// library that binds them by name when they load: the SDK declares the functions (snmp.h, mgmtapi.h), not their
// pointer types. The same types as the Linux build's platform/include/platform/snmp.h.
#pragma once

// clang-format off
#include <windows.h>
#include <snmp.h>
#include <mgmtapi.h>
// clang-format on

// Entry points of the two manager libraries, as bound by name.
using PFN_SnmpMgrOpen = LPSNMP_MGR_SESSION(WINAPI*)(LPSTR lpAgentAddress, LPSTR lpAgentCommunity, INT nTimeOut,
                                                    INT nRetries);
using PFN_SnmpMgrClose = BOOL(WINAPI*)(LPSNMP_MGR_SESSION session);
using PFN_SnmpMgrRequest = SNMPAPI(WINAPI*)(LPSNMP_MGR_SESSION session, BYTE requestType,
                                            RFC1157VarBindList* variableBindings, AsnInteger* errorStatus,
                                            AsnInteger* errorIndex);
using PFN_SnmpMgrStrToOid = BOOL(WINAPI*)(LPSTR string, AsnObjectIdentifier* oid);
using PFN_SnmpUtilMemAlloc = LPVOID(WINAPI*)(UINT nBytes);
using PFN_SnmpUtilMemFree = void(WINAPI*)(LPVOID pMem);
using PFN_SnmpUtilOidFree = void(WINAPI*)(AsnObjectIdentifier* pOid);
using PFN_SnmpUtilVarBindFree = void(WINAPI*)(SnmpVarBind* pVb);
using PFN_SnmpUtilVarBindListFree = void(WINAPI*)(SnmpVarBindList* pVbl);
