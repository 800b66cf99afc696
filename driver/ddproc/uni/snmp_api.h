// The process-wide table of SNMP manager operations the device queries call. It is bound once per
// process: to the platform's manager libraries (MGMTAPI.DLL and SNMPAPI.DLL from the system folder)
// when both load, otherwise to the library's own manager (snmp_manager.h).
#pragma once

#include <platform/win32.h>

#include <cstdint>

struct SnmpApiTable {
  PFN_SnmpMgrStrToOid StrToOid;
  PFN_SnmpMgrRequest MgrRequest;
  PFN_SnmpMgrClose MgrClose;
  PFN_SnmpMgrOpen MgrOpen;
  PFN_SnmpUtilVarBindListFree VarBindListFree;
  PFN_SnmpUtilVarBindFree VarBindFree;
  PFN_SnmpUtilOidFree OidFree;
  PFN_SnmpUtilMemFree MemFree;
  PFN_SnmpUtilMemAlloc MemAlloc;
  int32_t bound;  // 0 = not bound
};

// Binds the table once; later calls answer TRUE while it is bound. FALSE (table left empty) when the
// platform's libraries load but one of their exports is missing.
BOOL BindSnmpApi();
// Binds the table at its first reader (IsSnmpApiComplete, GetSnmpApiTable) instead of now: the process attach,
// whose print makes no device query, asks this way. Safe from several threads.
void BindSnmpApiAtFirstUse();
// Frees the platform libraries and clears the table (process detach); a binding still waiting is dropped.
void UnbindSnmpApi();
// TRUE when all nine operations are bound.
BOOL IsSnmpApiComplete();
// The table (read-only outside binding).
const SnmpApiTable& GetSnmpApiTable();
// True when the table holds the own manager's operations.
bool SnmpApiIsOwnManager();
