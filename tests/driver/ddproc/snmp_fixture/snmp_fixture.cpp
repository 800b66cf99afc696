// Test library with the manager API's export names. Open answers a marker session; Request answers
// FALSE; the memory routines are real so that a caller's frees work.
#include <platform/win32.h>

#include <cstdlib>

DRIVER_EXPORT LPVOID WINAPI SnmpUtilMemAlloc(UINT n) { return std::calloc(n ? n : 1, 1); }
DRIVER_EXPORT void WINAPI SnmpUtilMemFree(LPVOID p) { std::free(p); }
DRIVER_EXPORT void WINAPI SnmpUtilOidFree(AsnObjectIdentifier* oid) {
  if (!oid) return;
  std::free(oid->ids);
  oid->ids = nullptr;
  oid->idLength = 0;
}
DRIVER_EXPORT void WINAPI SnmpUtilVarBindFree(SnmpVarBind* vb) {
  if (vb) SnmpUtilOidFree(&vb->name);
}
DRIVER_EXPORT void WINAPI SnmpUtilVarBindListFree(SnmpVarBindList* l) {
  if (!l) return;
  for (UINT i = 0; i < l->len; ++i) SnmpUtilVarBindFree(&l->list[i]);
  std::free(l->list);
  l->list = nullptr;
  l->len = 0;
}
DRIVER_EXPORT LPSNMP_MGR_SESSION WINAPI SnmpMgrOpen(LPSTR, LPSTR, INT, INT) {
  static int marker;
  return &marker;
}
DRIVER_EXPORT BOOL WINAPI SnmpMgrClose(LPSNMP_MGR_SESSION) { return TRUE; }
DRIVER_EXPORT SNMPAPI WINAPI SnmpMgrRequest(LPSNMP_MGR_SESSION, BYTE, RFC1157VarBindList*, AsnInteger*, AsnInteger*) {
  SetLastError(SNMP_MGMTAPI_TIMEOUT);
  return FALSE;
}
DRIVER_EXPORT BOOL WINAPI SnmpMgrStrToOid(LPSTR, AsnObjectIdentifier*) { return FALSE; }
