// Security descriptors for new folders: SDDL text to a self-relative descriptor, and a descriptor's DACL to
// the permission bits of a folder (the rule is written out in files.h).
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files_internal.h"
#include "paths_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/security.h"
#include "platform/security_descriptor.h"

namespace platform::files {
namespace {

// Turns SDDL text into a self-relative descriptor, and such a descriptor into folder permission
// bits. The convert function runs ParseSddl, which sends each parenthesised entry through ParseAce
// and its helpers and then puts header, ACL and entries into one block. FolderModeFrom goes the
// other way: it walks the entries, compares each SID as text and gathers bits for owner, group and
// others. What is well formed but cannot be expressed is refused with ERROR_CALL_NOT_IMPLEMENTED
// rather than ignored, and helpers set the last error before they return false.
struct Alias {
  char16_t name[3];
  const char* sid;
};
// FolderModeFrom has a case for each of these SIDs. An alias added only here would parse, but
// would be refused there unless it is the caller's own SID.
constexpr Alias kAliases[] = {
    {u"OW", "S-1-3-4"},      {u"CO", "S-1-3-0"},  {u"WD", "S-1-1-0"},      {u"AU", "S-1-5-11"},
    {u"BU", "S-1-5-32-545"}, {u"SY", "S-1-5-18"}, {u"BA", "S-1-5-32-544"},
};

// Two letters and a NUL, so that Tokens can compare the name as a string; the flag table has the
// same shape.
struct Right {
  char16_t name[3];
  ACCESS_MASK mask;
};
constexpr Right kRights[] = {
    {u"GA", GENERIC_ALL},     {u"GR", GENERIC_READ},      {u"GW", GENERIC_WRITE},      {u"GX", GENERIC_EXECUTE},
    {u"FA", FILE_ALL_ACCESS}, {u"FR", FILE_GENERIC_READ}, {u"FW", FILE_GENERIC_WRITE}, {u"FX", FILE_GENERIC_EXECUTE},
};

struct AceFlag {
  char16_t name[3];
  BYTE flag;
};
// All of these are stored in the entry, but only IO changes what FolderModeFrom does.
constexpr AceFlag kAceFlags[] = {{u"OI", OBJECT_INHERIT_ACE},
                                 {u"CI", CONTAINER_INHERIT_ACE},
                                 {u"NP", NO_PROPAGATE_INHERIT_ACE},
                                 {u"IO", INHERIT_ONLY_ACE},
                                 {u"ID", INHERITED_ACE}};

// Lets a caller set the error and leave in a single return statement.
bool Fail(DWORD err) {
  SetLastError(err);
  return false;
}

// Binary SID from "S-1-..." text (through the identity code) or a two-letter alias.
bool SidFromText(std::u16string_view text, std::vector<BYTE>* out) {
  std::u16string sid_text;
  if (text.size() == 2) {
    // Aliases are matched in capitals only; two other letters end as ERROR_NONE_MAPPED, not as a
    // syntax error.
    for (const Alias& a : kAliases)
      if (text == a.name) sid_text.assign(a.sid, a.sid + std::strlen(a.sid));
    if (sid_text.empty()) return Fail(ERROR_NONE_MAPPED);
  } else if (text.size() > 2 && (text[0] == u'S' || text[0] == u's') && text[1] == u'-') {
    sid_text.assign(text);
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(sid_text.c_str(), &sid)) return Fail(ERROR_INVALID_SID);
  // The converter allocates the SID, so its bytes are copied out before LocalFree releases it.
  const DWORD n = GetLengthSid(sid);
  out->assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + n);
  LocalFree(sid);
  return true;
}

// Two-letter tokens, all from the table; false on anything else.
template <class T, size_t N, class F>
bool Tokens(std::u16string_view s, const T (&table)[N], F add) {
  // Empty text passes without a call to add, which suits the optional flags field; ParseRights
  // refuses empty text itself. "OICI" is read as OI and CI.
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    bool found = false;
    for (const T& t : table)
      if (s.substr(i, 2) == t.name) {
        add(t);
        found = true;
      }
    if (!found) return false;
  }
  return true;
}

bool ParseRights(std::u16string_view s, ACCESS_MASK* mask) {
  *mask = 0;
  // A bare "0x" is not long enough for this branch and then fails as an unknown token.
  if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    // Ten characters are "0x" and eight digits, which just fill the 32-bit mask, so the shifts
    // below lose nothing. "0x1F" goes 1, then 1 * 16 + 15 = 31.
    if (s.size() > 10) return false;
    for (char16_t c : s.substr(2)) {
      int d = c >= u'0' && c <= u'9'   ? c - u'0'
              : c >= u'a' && c <= u'f' ? c - u'a' + 10
              : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                       : -1;
      if (d < 0) return false;
      *mask = (*mask << 4) | static_cast<ACCESS_MASK>(d);
    }
    return true;
  }
  return !s.empty() && Tokens(s, kRights, [&](const Right& r) { *mask |= r.mask; });
}

// Empty fields are kept, since position gives a field its meaning: "A;;GA;;;WD" yields six parts,
// three of them empty. The parts are views into the text and must not outlive it.
std::vector<std::u16string_view> Split(std::u16string_view s, char16_t sep) {
  std::vector<std::u16string_view> parts;
  size_t at = 0;
  for (;;) {
    size_t next = s.find(sep, at);
    parts.push_back(s.substr(at, next == std::u16string_view::npos ? std::u16string_view::npos : next - at));
    if (next == std::u16string_view::npos) return parts;
    at = next + 1;
  }
}

// One "(...)" entry without its parentheses, appended as an ACE.
bool ParseAce(std::u16string_view body, std::vector<BYTE>* aces) {
  std::vector<std::u16string_view> f = Split(body, u';');
  if (f.size() != 6) return Fail(ERROR_INVALID_PARAMETER);
  if (f[0] != u"A") {
    static constexpr std::u16string_view kKnownTypes[] = {u"D",  u"OA", u"OD", u"AU", u"AL", u"OU", u"OL",
                                                          u"ML", u"XA", u"XD", u"ZA", u"XU", u"RA", u"SP"};
    // Types that SDDL knows are told apart from nonsense, so the caller sees whether the text is
    // wrong or merely unsupported.
    for (auto t : kKnownTypes)
      if (f[0] == t) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    return Fail(ERROR_INVALID_PARAMETER);
  }
  BYTE flags = 0;
  if (!Tokens(f[1], kAceFlags, [&](const AceFlag& a) { flags |= a.flag; })) return Fail(ERROR_INVALID_PARAMETER);
  ACCESS_MASK mask = 0;
  if (!ParseRights(f[2], &mask)) return Fail(ERROR_INVALID_PARAMETER);
  if (!f[3].empty() || !f[4].empty()) return Fail(ERROR_CALL_NOT_IMPLEMENTED);  // object entries
  std::vector<BYTE> sid;
  // SidFromText has already set a more exact error, so it is passed on unchanged.
  if (!SidFromText(f[5], &sid)) return false;
  // Four bytes of header and four of mask come before the SID. S-1-1-0 takes 12 bytes, which makes
  // an entry of 20.
  const size_t size = 8 + sid.size();
  const size_t at = aces->size();
  aces->resize(at + size);
  BYTE* p = aces->data() + at;
  p[0] = ACCESS_ALLOWED_ACE_TYPE;
  p[1] = flags;
  const WORD wsize = static_cast<WORD>(size);
  // Fields are copied bytewise because the byte vector promises no alignment for them.
  std::memcpy(p + 2, &wsize, 2);
  std::memcpy(p + 4, &mask, 4);
  std::memcpy(p + 8, sid.data(), sid.size());
  return true;
}

// "D:" flags and entries to the descriptor's bytes.
bool ParseSddl(std::u16string_view s, std::vector<BYTE>* out) {
  if (s.size() < 2 || s[1] != u':') return Fail(ERROR_INVALID_PARAMETER);
  if (s[0] == u'O' || s[0] == u'G' || s[0] == u'S') return Fail(ERROR_CALL_NOT_IMPLEMENTED);
  if (s[0] != u'D') return Fail(ERROR_INVALID_PARAMETER);
  s.remove_prefix(2);
  WORD control = SE_SELF_RELATIVE | SE_DACL_PRESENT;
  // Flags may come in any order and run together: "PAI" is read as P and then AI.
  while (!s.empty() && s[0] != u'(') {
    if (s.starts_with(u"P")) {
      control |= SE_DACL_PROTECTED;
      s.remove_prefix(1);
    } else if (s.starts_with(u"AI")) {
      control |= SE_DACL_AUTO_INHERITED;
      s.remove_prefix(2);
    } else if (s.starts_with(u"AR")) {
      control |= SE_DACL_AUTO_INHERIT_REQ;
      s.remove_prefix(2);
    } else if (s.starts_with(u"NO_ACCESS_CONTROL")) {
      return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    } else {
      // Another part ("S:", "O:", ...) after the DACL, or text that is not SDDL.
      return Fail(s.size() >= 2 && s[1] == u':' ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_PARAMETER);
    }
  }
  std::vector<BYTE> aces;
  WORD count = 0;
  while (!s.empty()) {
    if (s[0] != u'(') return Fail(s.size() >= 2 && s[1] == u':' ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_PARAMETER);
    // The first closing parenthesis ends the entry, so entries cannot nest.
    size_t close = s.find(u')');
    if (close == std::u16string_view::npos) return Fail(ERROR_INVALID_PARAMETER);
    if (!ParseAce(s.substr(1, close - 1), &aces)) return false;
    // The ACL stores its size in 16 bits, header included, so the total is checked after each
    // entry, before the cast below could cut it.
    if (++count > 1000 || aces.size() > 0xFFFF - sizeof(ACL)) return Fail(ERROR_INVALID_ACL);
    s.remove_prefix(close + 1);
  }
  SECURITY_DESCRIPTOR_RELATIVE sd{};
  sd.Revision = SECURITY_DESCRIPTOR_REVISION;
  sd.Control = control;
  // Offsets count from the start of the descriptor, and the ACL follows the header directly.
  // Owner, group and SACL stay 0, meaning absent.
  sd.Dacl = sizeof(sd);
  ACL acl{};
  acl.AclRevision = ACL_REVISION;
  acl.AclSize = static_cast<WORD>(sizeof(ACL) + aces.size());
  acl.AceCount = count;
  // "D:P" without entries still gets an ACL with count 0. That grants nothing, whereas a DACL
  // offset of 0 would let everyone in.
  out->resize(sizeof(sd) + sizeof(acl) + aces.size());
  std::memcpy(out->data(), &sd, sizeof(sd));
  std::memcpy(out->data() + sizeof(sd), &acl, sizeof(acl));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!aces.empty()) std::memcpy(out->data() + sizeof(sd) + sizeof(acl), aces.data(), aces.size());
  return true;
}

// "S-1-..." text of a binary SID of `size` bytes, or nothing when it is malformed.
std::optional<std::string> SidText(const BYTE* p, size_t size) {
  // The length test comes first because the next ones read p[0] and p[1]. Two sub-authorities need
  // 8 + 4 * 2 = 16 bytes; extra bytes after them are tolerated.
  if (size < 8 || p[0] != SID_REVISION || p[1] > SID_MAX_SUB_AUTHORITIES || size < 8u + 4u * p[1]) return std::nullopt;
  uint64_t authority = 0;
  // The six authority bytes are stored high byte first, unlike the sub-authorities: 0 0 0 0 0 5
  // gives 5.
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | p[i];
  std::string text = "S-1-" + std::to_string(authority);
  for (int i = 0; i < p[1]; ++i) {
    DWORD sub;
    std::memcpy(&sub, p + 8 + 4 * i, 4);
    text += "-" + std::to_string(sub);
  }
  return text;
}

// The SID text of the calling thread's user (its impersonation token, else the process's).
std::optional<std::string> CallerSidText() {
  HANDLE token = nullptr;
  // The last error is put back on each way out, so this lookup leaves no trace in what the caller
  // reports.
  const DWORD saved = GetLastError();
  if (!OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &token) && !OpenProcessToken(nullptr, TOKEN_QUERY, &token)) {
    SetLastError(saved);
    return std::nullopt;
  }
  // Room for the structure and the longest SID in one call. The SID pointer leads into this
  // buffer, so the text is made while the buffer lives.
  std::vector<BYTE> buf(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
  DWORD len = 0;
  std::optional<std::string> text;
  if (GetTokenInformation(token, TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &len)) {
    auto* user = reinterpret_cast<TOKEN_USER*>(buf.data());
    if (IsValidSid(user->User.Sid))
      text = SidText(static_cast<const BYTE*>(user->User.Sid), GetLengthSid(user->User.Sid));
  }
  CloseHandle(token);
  SetLastError(saved);
  return text;
}

// One matching right is enough for a bit: append access alone already gives write. The result is a
// single 0 to 7 digit, which FolderModeFrom shifts into place.
mode_t BitsOf(ACCESS_MASK m) {
  mode_t bits = 0;
  if (m & (GENERIC_ALL | GENERIC_READ | FILE_READ_DATA)) bits |= 4;
  if (m & (GENERIC_ALL | GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) bits |= 2;
  if (m & (GENERIC_ALL | GENERIC_EXECUTE | FILE_EXECUTE)) bits |= 1;
  return bits;
}

}  // namespace

// Entries only add bits, so their order does not matter. "D:P(A;;GA;;;OW)(A;;0x1;;;WD)" gives 0700
// for the owner and 0444 for everyone, together exactly 0744. The result in out counts only when
// true is returned.
bool FolderModeFrom(const SECURITY_ATTRIBUTES* sa, FolderMode* out) {
  *out = FolderMode{};
  if (!sa || !sa->lpSecurityDescriptor) return true;
  const auto* base = static_cast<const BYTE*>(sa->lpSecurityDescriptor);
  SECURITY_DESCRIPTOR_RELATIVE sd;
  std::memcpy(&sd, base, sizeof(sd));
  if (sd.Revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_INVALID_SECURITY_DESCR);
  // The absolute form holds pointers instead of offsets and cannot be read with this layout.
  if (!(sd.Control & SE_SELF_RELATIVE)) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
  // Without a DACL nothing is asked for, so given stays false and the process default applies.
  if (!(sd.Control & SE_DACL_PRESENT)) return true;
  out->given = true;
  // A protected DACL takes nothing from its parent, so its bits stand alone; otherwise they are
  // added to the default.
  out->exact = (sd.Control & SE_DACL_PROTECTED) != 0;
  if (sd.Dacl == 0) {  // a NULL DACL lets everyone in
    out->exact = true;
    out->bits = 0777;
    return true;
  }
  if (sd.Dacl < sizeof(sd) || sd.Dacl > 0xFFFF) return Fail(ERROR_INVALID_SECURITY_DESCR);
  ACL acl;
  std::memcpy(&acl, base + sd.Dacl, sizeof(acl));
  if (acl.AclRevision < 2 || acl.AclRevision > 4 || acl.AclSize < sizeof(acl)) return Fail(ERROR_INVALID_ACL);
  const BYTE* p = base + sd.Dacl + sizeof(acl);
  const BYTE* end = base + sd.Dacl + acl.AclSize;
  std::optional<std::string> caller;
  bool caller_known = false;
  for (WORD i = 0; i < acl.AceCount; ++i) {
    if (end - p < 8) return Fail(ERROR_INVALID_ACL);
    ACE_HEADER h;
    std::memcpy(&h, p, sizeof(h));
    // A size below 8 would make the subtraction for the SID length wrap around, and a size of 0
    // would never move p forward.
    if (h.AceSize < 8 || h.AceSize > end - p) return Fail(ERROR_INVALID_ACL);
    // Bits can only grant, so a deny entry has no equivalent and the whole descriptor is refused.
    if (h.AceType != ACCESS_ALLOWED_ACE_TYPE) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    ACCESS_MASK mask;
    std::memcpy(&mask, p + 4, 4);
    auto sid = SidText(p + 8, h.AceSize - 8u);
    if (!sid) return Fail(ERROR_INVALID_ACL);
    // p moves on before the skip below, or an inherit-only entry would be read again in the next
    // round.
    p += h.AceSize;
    if (h.AceFlags & INHERIT_ONLY_ACE) continue;  // meant for what is made inside, not the folder
    const mode_t bits = BitsOf(mask);
    if (*sid == "S-1-3-4" || *sid == "S-1-3-0") {
      out->bits |= bits << 6;
    } else if (*sid == "S-1-1-0" || *sid == "S-1-5-11" || *sid == "S-1-5-32-545") {
      // Everyone, authenticated users and users all reach the owner, group and other digits: read
      // and execute, 5, becomes 0555.
      out->bits |= bits << 6 | bits << 3 | bits;
    } else if (*sid == "S-1-5-18" || *sid == "S-1-5-32-544") {
      // The system and administrators are root here, which permission bits do not hold back.
    } else {
      // The token is queried at most once, and only when an entry names a SID outside the fixed
      // cases.
      if (!caller_known) {
        caller = CallerSidText();
        caller_known = true;
      }
      // Bits have no place for a named account other than the caller, who will own the new folder.
      if (!caller || *caller != *sid) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
      out->bits |= bits << 6;
    }
  }
  return true;
}

}  // namespace platform::files

BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                                 DWORD StringSDRevision,
                                                                 PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                 PULONG SecurityDescriptorSize) {
  if (!StringSecurityDescriptor || !SecurityDescriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (StringSDRevision != SDDL_REVISION_1) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  std::vector<BYTE> bytes;
  const std::u16string_view text(StringSecurityDescriptor, platform::fsmap::WLen(StringSecurityDescriptor));
  // ParseSddl has set the last error, and the caller's output pointers are still untouched.
  if (!platform::files::ParseSddl(text, &bytes)) return FALSE;
  // The descriptor is one LocalAlloc block that now belongs to the caller, who frees it with
  // LocalFree.
  void* p = LocalAlloc(0, bytes.size());
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  *SecurityDescriptor = p;
  if (SecurityDescriptorSize) *SecurityDescriptorSize = static_cast<ULONG>(bytes.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
