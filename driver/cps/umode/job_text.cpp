// Job owner, host and charge number, and the UTF-16 to 8-bit conversions.
#include "job_text.h"

#include <cstring>
#include <new>
#include <vector>

#include "load_tables.h"

namespace {

// Finds out who printed a job and from where, and converts the UTF-16 names to UTF-8 or a code
// page. Names come from the process's user, the spooler's job record and the printer's stored
// data, are cut to fixed wide buffers, and then pass through one shared converter that writes the
// 8-bit result. The separator page texts are gathered by the same steps, each source on its own.
size_t WideLength(const WCHAR* text, int count) {
  if (!text) return 0;
  if (count >= 0) return static_cast<size_t>(count);
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Converts character by character (a surrogate pair as one) and stops before the first character whose
// bytes would not fit with the terminator.
int ConvertWhole(const WCHAR* text, int count, char* dst, size_t size, UINT codePage) {
  if (!dst || size == 0) return 1;
  // Clearing comes before the allocation, so a failed allocation still leaves an empty string.
  std::memset(dst, 0, size);
  const size_t n = WideLength(text, count);
  char* work = new (std::nothrow) char[n * 3 + 8];
  if (!work) return 0;
  size_t used = 0;
  // A terminator inside the given count also ends the text.
  for (size_t i = 0; i < n && text[i];) {
    // A high surrogate is converted together with the unit after it, since half a pair has no
    // valid encoding. As the last unit of the text it is converted alone.
    int units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < n) ? 2 : 1;
    int got = WideCharToMultiByte(codePage, 0, text + i, units, work, 8, nullptr, nullptr);
    // One byte is kept for the terminator. With size 41 and 39 bytes used, a two-byte character
    // would make 41, more than 40, so the text ends at 39 bytes.
    if (got <= 0 || used + static_cast<size_t>(got) > size - 1) break;
    std::memcpy(dst + used, work, static_cast<size_t>(got));
    used += static_cast<size_t>(got);
    i += static_cast<size_t>(units);
  }
  dst[used] = '\0';
  delete[] work;
  return 1;
}

// The comparison is exact, so just these two spellings count as the system account.
bool IsSystemName(const WCHAR* name) {
  auto eq = [](const WCHAR* a, const WCHAR* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
  };
  return eq(name, WSTR("system")) || eq(name, WSTR("SYSTEM"));
}

// The process's user, or the job's user for the system account or when no name is answered.
void JobOwner(HANDLE printer, DWORD jobId, WCHAR (&name)[260]) {
  DWORD size = 260;
  std::memset(name, 0, sizeof(name));
  // The job record is asked only when the process's user is of no use. GetJobUserName empties the
  // name first, so if it fails the system account's name does not remain.
  if (!GetUserNameW(name, &size) || name[0] == 0 || IsSystemName(name)) GetJobUserName(printer, jobId, name);
  name[259] = 0;
}

// A printer-data string into dst of cch units (cut and terminated); false when it cannot be read.
bool ReadPrinterString(HANDLE printer, LPCWSTR value, WCHAR* dst, size_t cch) {
  std::vector<BYTE> buffer(1024, 0);
  DWORD type = 0, needed = 0;
  // The call is told of two bytes less than the buffer has, so zeros remain behind data stored
  // without a terminator.
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(value), &type, buffer.data(),
                             static_cast<DWORD>(buffer.size() - 2), &needed);
  // The second attempt uses the size reported by the first; data of 65536 bytes or more is not
  // fetched and counts as unreadable.
  if (rc == ERROR_MORE_DATA && needed < 65536) {
    buffer.assign(needed + 2, 0);
    rc = GetPrinterDataW(printer, const_cast<LPWSTR>(value), &type, buffer.data(), needed, &needed);
  }
  if (rc != ERROR_SUCCESS) return false;
  const auto* text = reinterpret_cast<const WCHAR*>(buffer.data());
  // The size is in bytes, and an odd last byte is dropped by the division.
  const size_t units = needed / sizeof(WCHAR);
  size_t i = 0;
  for (; i + 1 < cch && i < units && text[i]; ++i) dst[i] = text[i];
  dst[i] = 0;
  return true;
}

}  // namespace

int WideToCodePage(const WCHAR* text, int count, char* dst, size_t size, UINT codePage) {
  return ConvertWhole(text, count, dst, size, codePage);
}

int WideToUtf8(const WCHAR* text, int count, char* dst, size_t size) {
  ConvertWhole(text, count, dst, size, CP_UTF8);
  return 1;
}

int WideToAnsi40(const WCHAR* text, int count, char* dst) {
  if (!dst) return 0;
  // Size 41 is 40 bytes of text and the terminator, so dst must have at least that.
  ConvertWhole(text, count, dst, 41, GetACP());
  return static_cast<int>(std::strlen(dst));
}

int GetJobUserName(HANDLE printer, DWORD jobId, WCHAR* dst) {
  if (!dst) return 0;
  dst[0] = 0;
  DWORD needed = 0;
  // This call is expected to fail and is made for the size it reports; a size of 0 means there is
  // no record to read.
  GetJobW(printer, jobId, 2, nullptr, 0, &needed);
  if (needed == 0) return 0;
  std::vector<BYTE> buffer(needed);
  if (!GetJobW(printer, jobId, 2, buffer.data(), needed, &needed)) return 0;
  const auto* job = reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
  if (!job->pUserName) return 0;
  size_t i = 0;
  for (; i < 259 && job->pUserName[i]; ++i) dst[i] = job->pUserName[i];
  dst[i] = 0;
  return 1;
}

int GetJobOwnerName(HANDLE printer, DWORD jobId, char* dst, size_t size) {
  WCHAR name[260];
  JobOwner(printer, jobId, name);
  WideToUtf8(name, -1, dst, size);
  // The destination is checked as well as the name, because it is empty when not even the first
  // character fitted.
  return name[0] != 0 && dst && size > 0 && dst[0] != '\0' ? 1 : 0;
}

int GetJobOwnerNameAnsi(HANDLE printer, DWORD jobId, char* dst, size_t size) {
  WCHAR name[260];
  JobOwner(printer, jobId, name);
  WideToCodePage(name, -1, dst, size, GetACP());
  return name[0] != 0 && dst && size > 0 && dst[0] != '\0' ? 1 : 0;
}

int ReadHostPrinterData(WCHAR* dst, HANDLE printer) {
  if (!dst) return 0;
  std::memset(dst, 0, 34);
  return ReadPrinterString(printer, WSTR("Host"), dst, 17) ? 1 : 0;
}

int GetHostName(HANDLE printer, char* dst, size_t size, int form) {
  if (form != 1 && form != 2) return 0;
  WCHAR host[17];
  // The result is not needed: the buffer is cleared before reading, so missing data gives an empty
  // host.
  ReadHostPrinterData(host, printer);
  if (form == 1)
    WideToUtf8(host, -1, dst, size);
  else
    WideToCodePage(host, -1, dst, size, GetACP());
  return 1;
}

// A missing source clears the overall result but does not stop the others, so the remaining texts
// are still filled.
int ReadChargeNumber(JobOwnerInfo* info, HANDLE printer, DWORD jobId) {
  if (!info) return 0;
  const UINT codePage = CountryCodePage();  // 0: the ANSI code page
  bool all = true;
  WCHAR charge[5];
  if (ReadPrinterString(printer, WSTR("ChargeNumber"), charge, 5))
    all &= WideToCodePage(charge, -1, info->charge, sizeof(info->charge), codePage) == 1;
  else
    all = false;
  WCHAR host[17];
  if (ReadHostPrinterData(host, printer))
    all &= WideToCodePage(host, -1, info->host, sizeof(info->host), codePage) == 1;
  else
    all = false;
  WCHAR owner[260];
  JobOwner(printer, jobId, owner);
  if (owner[0])
    all &= WideToCodePage(owner, -1, info->owner, sizeof(info->owner), codePage) == 1;
  else
    all = false;
  return all ? 1 : 0;
}

int GetPrinterName1(HANDLE printer, WCHAR* dst) {
  if (!dst) return 0;
  dst[0] = 0;
  // The record asked for in a buffer that holds it in most cases (each question is a look-up in the store), and
  // again at its size only when it did not fit.
  DWORD needed = 0;
  std::vector<BYTE> buffer(1024);
  if (!GetPrinterW(printer, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) return 0;
    buffer.assign(needed, 0);
    if (!GetPrinterW(printer, 1, buffer.data(), needed, &needed)) return 0;
  }
  // The name pointer leads into the buffer, so the name is copied out before the buffer is
  // released on return.
  const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
  if (!info->pName) return 0;
  size_t i = 0;
  for (; i < 259 && info->pName[i]; ++i) dst[i] = info->pName[i];
  dst[i] = 0;
  return 1;
}
