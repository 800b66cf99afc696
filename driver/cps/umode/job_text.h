// Who printed the job and from where (job owner, host name, charge number), and the conversions of
// UTF-16 text into the 8-bit forms of the job ticket and the separator pages.
//
// Every conversion clears its destination, writes whole characters only (a multi-byte character that
// does not fit is left out, never cut in half) and always terminates within the destination's size.
#pragma once

#include <platform/win32.h>

#include <cstddef>

#pragma pack(push, 1)
// The texts of the separator pages, in the country's code page.
struct JobOwnerInfo {
  char owner[81];
  char host[17];
  char charge[5];
};
#pragma pack(pop)
static_assert(sizeof(JobOwnerInfo) == 103);

// count characters of text (-1: up to its terminator) in the code page (0: the ANSI code page) into dst of
// size bytes. 0 only when the work buffer cannot be allocated, else 1.
int WideToCodePage(const WCHAR* text, int count, char* dst, size_t size, UINT codePage);
// The same in UTF-8; always 1.
int WideToUtf8(const WCHAR* text, int count, char* dst, size_t size);
// The text in the ANSI code page, at most 40 bytes and a terminator in dst[41]; the length of the result.
int WideToAnsi40(const WCHAR* text, int count, char* dst);

// The job's pUserName (GetJobW level 2) into dst[260]; 1, or 0 with an empty dst.
int GetJobUserName(HANDLE printer, DWORD jobId, WCHAR* dst);
// The owner of the job: the process's user, or the job's user when the process runs as the system.
// In UTF-8, or the ANSI code page; 0 when the name is empty.
int GetJobOwnerName(HANDLE printer, DWORD jobId, char* dst, size_t size);
int GetJobOwnerNameAnsi(HANDLE printer, DWORD jobId, char* dst, size_t size);
// The "Host" printer data in form 1 (UTF-8) or 2 (ANSI); 1 also when empty, 0 for another form.
int GetHostName(HANDLE printer, char* dst, size_t size, int form);
// "Host" into dst of 34 bytes (at most 16 characters and a terminator); 1 when read.
int ReadHostPrinterData(WCHAR* dst, HANDLE printer);
// Fills the separator texts in the country code page; 1 only when charge number, host and owner were all
// obtained. Fields whose source is missing keep their contents.
int ReadChargeNumber(JobOwnerInfo* info, HANDLE printer, DWORD jobId);
// The printer's name (GetPrinterW level 1) into dst[260]; 1 or 0.
int GetPrinterName1(HANDLE printer, WCHAR* dst);
