// Device queries over SNMP: installed options, supplies, overlay forms and colour profiles of a
// networked printer, asked one object at a time through the SNMP manager table. Every query opens
// and closes its own session; lists are one local-memory block each, freed by the paired export.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_query_rows.h"

// ---- Static tables ----
struct MibRule {
  char szResult[32];
  char szBaseOid[256];
  char szSuffix[32];
  int32_t nCompare;  // 0 always, 1 integer equals, 2 text equals, 3 object identifier equals
  char szValue[256];
};

struct MibOptionEntry {
  char szOption[32];
  int32_t nRules;
  const MibRule* pRules;
};

struct MibRequestInfo {
  int32_t nCount;
  const void* pRows;
};

// ---- Lists allocated by the library: OverlayInfo and ProfileInfo (device_query_rows.h) ----

// Session parameters of the queries.
constexpr INT kMibAccessTimeoutMs = 1000;
constexpr INT kMibAccessRetries = 1;
constexpr INT kMibQueryTimeoutMs = 2000;
constexpr INT kMibQueryRetries = 3;
constexpr int32_t kMibMaxWalk = 32767;
// The time one query may take at most, whatever the device does: the model setting SNMPQueryTimeLimit (see
// ddproc_startup.h), 10 s unless the model names another. A query that runs out of it fails with
// kSnmpErrorNoAnswer (a walk whose table was still answering, with kMibErrorTableWithoutEnd).
constexpr DWORD kMibDefaultQueryTimeLimitMs = 10000;
// The last error of a walk (overlay forms, colour profiles) whose table did not end: its rows kept coming for
// kMibMaxWalk rows, or the query's time ran out after the device had answered. Its rows past those read are not
// known, so it fails.
constexpr DWORD kMibErrorTableWithoutEnd = ERROR_MORE_DATA;
void SetMibQueryTimeLimitMs(DWORD ms);  // 0: the default
DWORD MibQueryTimeLimitMs();

// ---- The queries with an explicit community (the exports pass the model's) ----
BOOL QueryAccessByMib(const char* host, const char* community);
BOOL QueryOptionsByMib(const char* host, const char* community, int32_t count, OptionRequestRow* rows);
BOOL QuerySuppliesByMib(const char* host, const char* community, int32_t count, MrkSupRow* rows);
OverlayInfo* QueryOverlayFormsByMib(const char* host, const char* community, int32_t location);
ProfileInfo* QueryColorProfilesByMib(const char* host, const char* community, bool useDeviceLinkProfile);

// The static tables.
const MibOptionEntry* MibOptionTable(int32_t* count);
const MrkSupItem* MrkSupItemTable();

// ---- Exports ----
DRIVER_EXPORT BOOL WINAPI MIB_IsAccessOK(LPCSTR host);
DRIVER_EXPORT BOOL WINAPI MIB_IsModelOK(LPCSTR host);
DRIVER_EXPORT BOOL WINAPI MIB_OptionRequest(LPCSTR host, int32_t count, OptionRequestRow* rows);
DRIVER_EXPORT BOOL WINAPI MIB_MrkSupRequest(LPCSTR host, int32_t count, MrkSupRow* rows);
DRIVER_EXPORT OverlayInfo* WINAPI MIB_OverlayRequest(LPCSTR host, int32_t location);
DRIVER_EXPORT void WINAPI MIB_FreeOverlayInfo(void* list);
DRIVER_EXPORT ProfileInfo* WINAPI MIB_ProfileRequest(LPCSTR host);
DRIVER_EXPORT void WINAPI MIB_FreeProfileInfo(void* list);
DRIVER_EXPORT const MrkSupItem* WINAPI GET_MrkSupItemList();
DRIVER_EXPORT const MibRequestInfo* WINAPI MIB_ModelCheckInfo();
DRIVER_EXPORT const MibRequestInfo* WINAPI MIB_OptionReqInfo();
DRIVER_EXPORT const char* WINAPI MIB_MrkSupReqInfo();
DRIVER_EXPORT const char* WINAPI MIB_OvlReqInfo();
DRIVER_EXPORT const char* WINAPI MIB_CMProfReqInfo();
DRIVER_EXPORT BOOL WINAPI DDProc_GetPrinterInfo_MIB2(int32_t unused1, int32_t unused2, LPCSTR host, BOOL* modelOk,
                                                     int32_t optionCount, OptionRequestRow* options, int32_t trayCount,
                                                     InputTrayStatusRow* trays);
DRIVER_EXPORT BOOL WINAPI DDProc_GetPrinterInfo_MIB(LPCSTR host, BOOL* modelOk, int32_t optionCount,
                                                    OptionRequestRow* options, int32_t trayCount,
                                                    InputTrayStatusRow* trays);
