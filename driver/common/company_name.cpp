// The process-wide company name of this library.
#include "company_name.h"

#include <cstring>
#include <new>

namespace {

WCHAR g_companyName[kCompanyNameUnits] = WSTR("VERADO PELSTRA");

}  // namespace

const WCHAR* CompanyName() { return g_companyName; }

void ResetCompanyName() { StringCchCopyW(g_companyName, kCompanyNameUnits, WSTR("VERADO PELSTRA")); }

int LoadCompanyName(VdfFile* file) {
  if (!file) return 0;
  return ForEachVdfSettingEntry(
             file, "RegistryKeySetting",
             [](const char* name, const char* value) {
               if (!VdfNameEquals(name, "VendorName")) return;
               WCHAR converted[kCompanyNameUnits] = {};
               // The length -1 makes the call count the terminator too, so n = 256 means 255 units
               // of text and still fits the buffer.
               int n = MultiByteToWideChar(CP_ACP, 0, value, -1, nullptr, 0);
               if (n > 0 && n <= kCompanyNameUnits) {
                 MultiByteToWideChar(CP_ACP, 0, value, -1, converted, kCompanyNameUnits);
               } else if (n > kCompanyNameUnits) {
                 // Longer than the name holds: keep the first 255 units.
                 WCHAR* whole = new (std::nothrow) WCHAR[static_cast<size_t>(n)];
                 if (whole) {
                   MultiByteToWideChar(CP_ACP, 0, value, -1, whole, n);
                   StringCchCopyW(converted, kCompanyNameUnits, whole);
                   delete[] whole;
                 }
               }
               // The buffer starts zeroed and is copied in each case, so a value that can't be
               // converted, or whose temporary buffer can't be allocated, leaves the name empty
               // and not at its former text.
               std::memcpy(g_companyName, converted, sizeof(converted));
               g_companyName[kCompanyNameUnits - 1] = 0;
             },
             true)
             ? 1
             : 0;
}

void WINAPI CopyCompanyName(WCHAR* out, unsigned int count) {
  if (!out || count == 0) return;
  // All count units are written, so count has to be the real capacity of out in units, not in
  // bytes.
  std::memset(out, 0, static_cast<size_t>(count) * sizeof(WCHAR));
  StringCchCopyW(out, count, g_companyName);
}
