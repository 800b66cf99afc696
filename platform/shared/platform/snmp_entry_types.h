// The entry points of the SNMP manager libraries (mgmtapi.dll and snmpapi.dll on the platform) as
// function-pointer types, for a library that binds them by name when they load: the platform's headers declare
// the functions, not their pointer types. Declared once for both builds.
//
// Included after the manager API's records (AsnObjectIdentifier, SnmpVarBindList, ...): the SDK's snmp.h and
// mgmtapi.h in the Windows build, the stand-in's platform/snmp.h in the Linux build.
#pragma once

#include "platform/types.h"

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
