// The per-user, per-printer copy of the middle server's questions (ControlInfo) with the values that go
// with it, and the sync that keeps it in step with the device at every device access.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "middle_server_records.h"
#include "nvx_client.h"

// Packs the setting (at most 10 items, texts encrypted) and writes it as ControlInfo.
void WriteControlInfo(HANDLE printer, int32_t revision, const MiddleServerSetting* setting);
// 1 when a ControlInfo of the right size, tag and version exists; setting (when given) is then cleared and
// filled from it. Another tag or version deletes RenewalFlag and answers 0.
int ReadControlInfo(HANDLE printer, MiddleServerSetting* setting);
void DeleteControlInfo(HANDLE printer);

void WriteRenewalFlag(HANDLE printer, int32_t revision);
BOOL ReadRenewalFlag(HANDLE printer, int32_t* revision);  // only a value of exactly 4 bytes
void DeleteRenewalFlag(HANDLE printer);
void WriteResetFlag(HANDLE printer, int32_t value);
BOOL ReadResetFlag(HANDLE printer, int32_t* value);
// UpdateFlag: 0 no refresh, 1 refresh when needed, 2 also drop an unconfirmed cache; absent or unreadable: 1.
int32_t ReadUpdateFlag(HANDLE printer);

// Brings the cache in step with the device behind access. Returns the result of GetNvxAuthCapability: 1
// when the device's authentication capability is known. The access stays open for the caller.
int SyncMiddleServerCache(NVXAccess* access, NVXCom* com, HANDLE printer);
