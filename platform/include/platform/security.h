// Platform layer: identity. Users with SIDs, the process token and a per-thread impersonation token.
//
// Users live in the system store (see store_control.h to add users and choose the process user). A fresh
// store has one user, named after $USER, who is the process user of every process until one chooses
// another. Token handles are kernel objects: close them with CloseHandle.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

using PSID = void*;
using ACCESS_MASK = DWORD;
using PACCESS_MASK = ACCESS_MASK*;
using PSECURITY_DESCRIPTOR = void*;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;

// The binary SID: revision, sub-authority count, identifier authority (big-endian), sub-authorities.
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};
static_assert(sizeof(SID) == 12);
#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
#define SECURITY_MAX_SID_SIZE (8 + SID_MAX_SUB_AUTHORITIES * 4)

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
static_assert(sizeof(SID_AND_ATTRIBUTES) == 16);
using PSID_AND_ATTRIBUTES = SID_AND_ATTRIBUTES*;

struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
static_assert(sizeof(TOKEN_USER) == 16);
using PTOKEN_USER = TOKEN_USER*;

enum TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups,
  TokenPrivileges,
  TokenOwner,
  TokenPrimaryGroup,
  TokenDefaultDacl,
  TokenSource,
  TokenType,
  TokenImpersonationLevel,
  TokenStatistics,
  TokenRestrictedSids,
  TokenSessionId,
  TokenGroupsAndPrivileges,
  TokenSessionReference,
  TokenSandBoxInert,
  TokenAuditPolicy,
  TokenOrigin,
  TokenElevationType,
  TokenLinkedToken,
  TokenElevation,
};
using PTOKEN_INFORMATION_CLASS = TOKEN_INFORMATION_CLASS*;

enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
  SidTypeLabel,
};
using PSID_NAME_USE = SID_NAME_USE*;

// Standard and token access rights.
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000L
#endif
#ifndef WRITE_DAC
#define WRITE_DAC 0x00040000L
#endif
#ifndef WRITE_OWNER
#define WRITE_OWNER 0x00080000L
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000L
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#endif
#ifndef STANDARD_RIGHTS_READ
#define STANDARD_RIGHTS_READ READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_WRITE
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_EXECUTE
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_ALL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000L
#endif
#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_QUERY_SOURCE 0x0010
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define TOKEN_ADJUST_GROUPS 0x0040
#define TOKEN_ADJUST_DEFAULT 0x0080
#define TOKEN_ADJUST_SESSIONID 0x0100
#define TOKEN_ALL_ACCESS 0x000F01FFL
#define TOKEN_READ 0x00020008L

// Opens the token of the process (any process handle means the calling process).
PLATFORM_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// Opens the impersonation token of the calling thread; ERROR_NO_TOKEN when the thread does not impersonate.
// The thread handle is taken to mean the calling thread.
PLATFORM_API BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf,
                                         PHANDLE TokenHandle);
// TokenUser only: a TOKEN_USER followed by the binary SID it points to. Short buffer: ERROR_INSUFFICIENT_BUFFER
// with the needed size in *ReturnLength. Other classes: ERROR_CALL_NOT_IMPLEMENTED.
PLATFORM_API BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                             LPVOID TokenInformation, DWORD TokenInformationLength,
                                             PDWORD ReturnLength);
PLATFORM_API BOOL WINAPI IsValidSid(PSID pSid);
PLATFORM_API DWORD WINAPI GetLengthSid(PSID pSid);
PLATFORM_API BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);
PLATFORM_API BOOL WINAPI CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid);
// "S-1-5-21-..." text of a SID, allocated with LocalAlloc (free it with LocalFree).
PLATFORM_API BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid);
// Binary SID from its text, allocated with LocalAlloc (free it with LocalFree).
PLATFORM_API BOOL WINAPI ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid);
// Name of a user of the store; the domain is the computer's name in the store ("TN47").
PLATFORM_API BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                                           LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                                           PSID_NAME_USE peUse);
// The calling thread impersonates the user of the token.
PLATFORM_API BOOL WINAPI ImpersonateLoggedOnUser(HANDLE hToken);
// The calling thread stops impersonating.
PLATFORM_API BOOL WINAPI RevertToSelf();
// Stops the calling thread's impersonation and hands back a token that restores it (also when the thread did
// not impersonate: the token then restores "no impersonation").
PLATFORM_API HANDLE WINAPI RevertToPrinterSelf();
// Restores what RevertToPrinterSelf took away and closes the token handle.
PLATFORM_API BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken);
