// Binding of the SNMP manager table.
#include "snmp_api.h"

#include <atomic>
#include <mutex>

#include "snmp_manager.h"

namespace {

// Shared by all device queries. Readers reach it through GetSnmpApiTable and its neighbours, which
// first complete a waiting binding.
SnmpApiTable g_table{};
// While the platform's exports are bound, the table points into these two modules, so they stay
// loaded until UnbindSnmpApi.
HMODULE g_mgmtapi = nullptr;
HMODULE g_snmpapi = nullptr;
// Set by the attach: the table is bound by its first reader (a device query), under g_bindLock.
std::atomic<bool> g_bindWanted{false};
std::mutex g_bindLock;

// Binds the table the attach asked for, once, before a reader reads it.
void BindIfWanted() {
  // The acquire pairs with the release store below: a thread that finds the flag lowered after a
  // binding also sees the filled table.
  if (!g_bindWanted.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(g_bindLock);
  // Another thread may have finished the binding while this one waited for the lock.
  if (!g_bindWanted.load(std::memory_order_relaxed)) return;
  BindSnmpApi();
  // Lowered only after the binding, so that other readers wait for it. A failed binding lowers it
  // too, and readers then find an empty table instead of trying again.
  g_bindWanted.store(false, std::memory_order_release);
}

void FreeManagerLibraries() {
  if (g_mgmtapi) FreeLibrary(g_mgmtapi);
  if (g_snmpapi) FreeLibrary(g_snmpapi);
  g_mgmtapi = nullptr;
  g_snmpapi = nullptr;
}

HMODULE LoadFromSystemFolder(const WCHAR* name) {
  WCHAR path[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a path that was written.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  if (!PathAppendW(path, name)) return nullptr;
  return LoadLibraryW(path);
}

void BindOwnManager() {
  g_table.StrToOid = ParseOidText;
  g_table.MgrRequest = RequestSnmp;
  g_table.MgrClose = CloseSnmpSession;
  g_table.MgrOpen = OpenSnmpSession;
  g_table.VarBindListFree = SnmpVarBindListFree;
  g_table.VarBindFree = SnmpVarBindFree;
  g_table.OidFree = SnmpOidFree;
  g_table.MemFree = SnmpMemFree;
  g_table.MemAlloc = SnmpMemAlloc;
  g_table.bound = 1;
}

template <typename T>
bool Bind(HMODULE module, const char* name, T* slot) {
  // FARPROC is the generic export type; each slot has its own signature.
  *slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *slot != nullptr;
}

}  // namespace

BOOL BindSnmpApi() {
  if (g_table.bound) return TRUE;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  const bool nt = GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  if (nt) {
    g_mgmtapi = LoadFromSystemFolder(WSTR("MGMTAPI.DLL"));
    g_snmpapi = LoadFromSystemFolder(WSTR("SNMPAPI.DLL"));
  }
  if (!nt || !g_mgmtapi || !g_snmpapi) {
    BindOwnManager();
    return TRUE;
  }
  // Filled on the side, so a missing export leaves the shared table empty.
  SnmpApiTable t{};
  bool ok = Bind(g_snmpapi, "SnmpUtilMemAlloc", &t.MemAlloc) && Bind(g_snmpapi, "SnmpUtilMemFree", &t.MemFree) &&
            Bind(g_snmpapi, "SnmpUtilOidFree", &t.OidFree) && Bind(g_snmpapi, "SnmpUtilVarBindFree", &t.VarBindFree) &&
            Bind(g_snmpapi, "SnmpUtilVarBindListFree", &t.VarBindListFree) &&
            Bind(g_mgmtapi, "SnmpMgrOpen", &t.MgrOpen) && Bind(g_mgmtapi, "SnmpMgrClose", &t.MgrClose) &&
            Bind(g_mgmtapi, "SnmpMgrRequest", &t.MgrRequest);
  if (ok) {
    if (version.dwMajorVersion >= 5)
      ok = Bind(g_mgmtapi, "SnmpMgrStrToOid", &t.StrToOid);
    else
      t.StrToOid = ParseOidText;
  }
  if (!ok) {
    // Both modules are released, as no table entry will refer to them.
    FreeManagerLibraries();
    return FALSE;
  }
  t.bound = 1;
  g_table = t;
  return TRUE;
}

void BindSnmpApiAtFirstUse() {
  if (!g_table.bound) g_bindWanted.store(true, std::memory_order_release);
}

void UnbindSnmpApi() {
  // The flag goes first, so a binding still waiting doesn't start after the unload. The table is
  // cleared because its pointers would lead into freed modules.
  g_bindWanted.store(false, std::memory_order_release);
  FreeManagerLibraries();
  g_table = SnmpApiTable{};
}

BOOL IsSnmpApiComplete() {
  BindIfWanted();
  const SnmpApiTable& t = g_table;
  return t.StrToOid && t.MgrRequest && t.MgrClose && t.MgrOpen && t.VarBindListFree && t.VarBindFree && t.OidFree &&
         t.MemFree && t.MemAlloc;
}

const SnmpApiTable& GetSnmpApiTable() {
  BindIfWanted();
  return g_table;
}

bool SnmpApiIsOwnManager() {
  BindIfWanted();
  // Both bindings set bound to 1, so the open function tells them apart.
  return g_table.bound && g_table.MgrOpen == OpenSnmpSession;
}
