// Values of the interim screen of middle-server authentication: the current item of the job's answers
// record (InterimUI layout, 4472 bytes) that the PJL start block walks item by item.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "job_values.h"

namespace interim_ui {
inline constexpr size_t kItemCount = 36;  // int16, at most 10 used
inline constexpr size_t kFirstItem = 40;
inline constexpr size_t kItemSize = 440;
inline constexpr size_t kScreenId = 4440;  // 32 bytes
inline constexpr int kMaxItems = 10;
}  // namespace interim_ui

// True for the names of this group (all of the driver form).
bool IsInterimValueName(const char* name);
// The value of the current item (the OemPdev's nInterimIndex) of the record in use: the job's
// UserAuth_MiddleServer answers while they are read, else the record the caller handed over. 1 resolved,
// 0 failed (no record, an unknown kind or form, a length outside its field).
int ResolveInterimValue(const JobValueContext& ctx, const char* name, bool utf8, char* value, size_t allowed,
                        PlaceholderValueInfo* info);
// The item count of a record, limited to 0..10.
int InterimItemCount(const BYTE* record);
// The kind byte of item i (0 for an index outside 0..9).
int InterimItemKind(const BYTE* record, int index);
