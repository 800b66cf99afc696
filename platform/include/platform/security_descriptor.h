// Platform layer: security descriptors in their self-relative binary form, made from SDDL text.
//
// The layer understands a small part of SDDL, enough to say who may use a new folder (see CreateDirectoryW
// in files.h for how a descriptor becomes the folder's permission bits):
//   sd     := "D:" dflags ace*                 only a DACL; "O:", "G:", "S:" parts are not offered
//   dflags := ("P" | "AI" | "AR")*             P: protected (nothing inherited from the parent folder)
//   ace    := "(" "A" ";" aflags ";" rights ";" ";" ";" sid ")"     allow entries only, no object GUIDs
//   aflags := ("OI" | "CI" | "NP" | "IO" | "ID")*
//   rights := "0x" hex digits | ("GA" | "GR" | "GW" | "GX" | "FA" | "FR" | "FW" | "FX")+
//   sid    := "OW" | "CO" | "WD" | "AU" | "BU" | "SY" | "BA" | "S-1-..."
// Example, a folder for its creator alone: "D:P(A;OICI;GA;;;OW)".
// Errors: text that is not SDDL ERROR_INVALID_PARAMETER; a revision other than SDDL_REVISION_1
// ERROR_UNKNOWN_REVISION; an unknown two-letter SID alias ERROR_NONE_MAPPED; a malformed "S-" SID
// ERROR_INVALID_SID; SDDL outside the part above ERROR_CALL_NOT_IMPLEMENTED.
#pragma once

#include <cstddef>

#include "platform/errors.h"
#include "platform/security.h"
#include "platform/types.h"

using PULONG = ULONG*;

#define SDDL_REVISION_1 1
#define SECURITY_DESCRIPTOR_REVISION 1
#define ACL_REVISION 2

using SECURITY_DESCRIPTOR_CONTROL = WORD;
#define SE_OWNER_DEFAULTED 0x0001
#define SE_GROUP_DEFAULTED 0x0002
#define SE_DACL_PRESENT 0x0004
#define SE_DACL_DEFAULTED 0x0008
#define SE_SACL_PRESENT 0x0010
#define SE_DACL_AUTO_INHERIT_REQ 0x0100
#define SE_DACL_AUTO_INHERITED 0x0400
#define SE_DACL_PROTECTED 0x1000
#define SE_SELF_RELATIVE 0x8000

// Self-relative descriptor: offsets from its start, 0 for a part that is absent.
struct SECURITY_DESCRIPTOR_RELATIVE {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  DWORD Owner;
  DWORD Group;
  DWORD Sacl;
  DWORD Dacl;
};
static_assert(sizeof(SECURITY_DESCRIPTOR_RELATIVE) == 20);
static_assert(offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl) == 16);

struct ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;  // header and entries
  WORD AceCount;
  WORD Sbz2;
};
using PACL = ACL*;
static_assert(sizeof(ACL) == 8);

struct ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
};
static_assert(sizeof(ACE_HEADER) == 4);

// The SID follows the mask from SidStart on.
struct ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;
};
static_assert(sizeof(ACCESS_ALLOWED_ACE) == 12);
static_assert(offsetof(ACCESS_ALLOWED_ACE, SidStart) == 8);

#define ACCESS_ALLOWED_ACE_TYPE 0x0
#define ACCESS_DENIED_ACE_TYPE 0x1

#define OBJECT_INHERIT_ACE 0x01
#define CONTAINER_INHERIT_ACE 0x02
#define NO_PROPAGATE_INHERIT_ACE 0x04
#define INHERIT_ONLY_ACE 0x08
#define INHERITED_ACE 0x10

#define FILE_EXECUTE 0x0020u
#define FILE_ALL_ACCESS 0x001F01FFu
#define FILE_GENERIC_READ 0x00120089u
#define FILE_GENERIC_WRITE 0x00120116u
#define FILE_GENERIC_EXECUTE 0x001200A0u

// A self-relative descriptor from SDDL text (the part described above), allocated with LocalAlloc: free it
// with LocalFree. *SecurityDescriptorSize, when given, receives its size in bytes.
PLATFORM_API BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                                              DWORD StringSDRevision,
                                                                              PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                              PULONG SecurityDescriptorSize);
