// Identity: the process user, per-thread impersonation, token handles and SIDs.
//
// The process user is the store's default user unless this process chose another (PlatformStoreSetProcessUser).
// A thread impersonates by holding a SID of its own; a generation number drops every thread's impersonation
// when the store is reset, so a test case never inherits the last one's identity.
#include "platform/security.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "kernel_object.h"
#include "platform/memory.h"
#include "platform/sysinfo.h"
#include "store_internal.h"

namespace platform::store {
namespace {

// Decides which SID the calling thread acts as and answers the Win32 token and SID calls from it.
// EffectiveSid prefers the thread's own SID and falls back to ProcessUserSid, which uses the
// chosen SID or the store's default. Tokens are kernel objects that hold a SID as text, so a token
// keeps its identity when the thread or process later changes. SIDs become binary only where an
// API caller needs them, through TextToSid and SidToText. This lock guards the process-wide
// strings, while thread state is thread_local and checked against an atomic generation.
std::mutex g_identity_lock;
std::u16string g_process_sid;  // empty: the store's default user
// The store's default user as read on connection g_default_user_connection (0: not read). The store sets it
// once, when it is made, and never changes it.
std::u16string g_default_user;
uint64_t g_default_user_connection = 0;
// Starts at 1 while a new ThreadIdentity starts at 0, so a thread that has set nothing counts as
// out of date.
std::atomic<uint64_t> g_generation{1};

// The other fields count only while generation equals g_generation. An empty sid means the thread
// is not impersonating.
struct ThreadIdentity {
  uint64_t generation = 0;
  std::optional<std::u16string> sid;
  DWORD token_open_failure = 0;  // set by tests: token opens fail with it
};
thread_local ThreadIdentity t_identity;

class TokenObject : public KernelObject {
 public:
  TokenObject(std::u16string sid, bool restoresNothing)
      : KernelObject(KernelKind::Token), sid(std::move(sid)), restores_nothing(restoresNothing) {}
  std::u16string sid;
  bool restores_nothing;  // from RevertToPrinterSelf on a thread that did not impersonate
};

HANDLE NewToken(std::u16string sid, bool restoresNothing = false) {
  return RegisterKernelObject(std::make_shared<TokenObject>(std::move(sid), restoresNothing));
}

// Callers report an empty result as ERROR_INVALID_HANDLE.
std::shared_ptr<TokenObject> TokenOf(HANDLE h) { return LookupKernel<TokenObject>(h, KernelKind::Token); }

}  // namespace

// Looks in order at the SID chosen for this process, the cached default, and the store itself.
std::u16string ProcessUserSid(Txn& t) {
  const uint64_t connection = ConnectionNumber(t);
  {
    std::lock_guard<std::mutex> lock(g_identity_lock);
    if (!g_process_sid.empty()) return g_process_sid;
    // A different connection number means the cached text may belong to another store, so it is
    // read again.
    if (g_default_user_connection == connection) return g_default_user;
  }
  Stmt s(t, kSqlMetaValue);
  s.Bind(1, std::u16string_view(u"default_user"));
  if (!s.Step()) Fail(ERROR_NO_TOKEN);
  std::u16string sid = s.Text(0);
  // The lock is not held during the query. Two threads may both read the row, and the later one
  // simply writes the cache again.
  std::lock_guard<std::mutex> lock(g_identity_lock);
  g_default_user = sid;
  g_default_user_connection = connection;
  return sid;
}

// The user name GetUserNameW answered before this process chose a user; put back on reset.
std::optional<std::u16string> g_saved_user_name;

void SetProcessUserSid(std::u16string sid, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(g_identity_lock);
  // Only the first choice saves the name, and it must do so before SetUserName replaces it.
  // Choosing A and then B still lets a reset bring back the name from before A.
  if (!g_saved_user_name) {
    WCHAR buf[UNLEN + 1];
    DWORD n = UNLEN + 1;
    if (GetUserNameW(buf, &n)) g_saved_user_name = std::u16string(buf);
  }
  platform::SetUserName(name.c_str());
  g_process_sid = std::move(sid);
}

void SetTokenOpenFailure(DWORD error) {
  // An out-of-date SID must be cleared before the generation is brought up to date, or an
  // impersonation dropped by a reset would come back to life.
  if (t_identity.generation != g_generation.load()) {
    t_identity.generation = g_generation.load();
    t_identity.sid.reset();
  }
  t_identity.token_open_failure = error;
}

// A failure set before the last reset reads as 0, which means token opens proceed normally.
DWORD TokenOpenFailure() { return t_identity.generation == g_generation.load() ? t_identity.token_open_failure : 0; }

std::optional<std::u16string> ThreadUserSid() {
  if (t_identity.generation != g_generation.load()) return std::nullopt;
  return t_identity.sid;
}

// GetUserNameW on an impersonating thread answers the impersonated user's name, as on the platform.
void SetThreadUserSid(std::optional<std::u16string> sid) {
  std::u16string name;
  if (sid) {
    // The lookup serves only the displayed name. If the row is missing or the store fails, the
    // name stays empty and the impersonation still takes effect.
    try {
      Txn t(Txn::Read);
      Stmt s(t, kSqlUserRow);
      s.Bind(1, *sid);
      if (s.Step()) name = s.Text(0);
    } catch (const StoreFailure&) {
    }
  }
  platform::SetThreadUserName(sid && !name.empty() ? name.c_str() : nullptr);
  // Must run before the generation is updated, since the comparison tells whether the failure code
  // predates a reset. A current code survives a change of impersonation.
  if (t_identity.generation != g_generation.load()) t_identity.token_open_failure = 0;
  t_identity.generation = g_generation.load();
  t_identity.sid = std::move(sid);
}

std::u16string EffectiveSid(Txn& t) {
  if (auto sid = ThreadUserSid()) return *sid;
  return ProcessUserSid(t);
}

void ResetIdentity() {
  std::lock_guard<std::mutex> lock(g_identity_lock);
  g_process_sid.clear();
  // Zero marks the cached default as not read, so g_default_user itself need not be cleared.
  g_default_user_connection = 0;
  if (g_saved_user_name) platform::SetUserName(g_saved_user_name->c_str());
  g_saved_user_name.reset();
  platform::SetThreadUserName(nullptr);
  // Other threads' thread_local state cannot be reached from here; each thread finds the mismatch
  // the next time it checks its generation.
  ++g_generation;
}

// Binary SID: revision 1, count, 6-byte big-endian authority, count little-endian DWORDs.
bool SidToText(const void* sid, std::u16string* out) {
  // Besides null and a wrong revision, this refuses more than SID_MAX_SUB_AUTHORITIES parts, the
  // count the text buffer is sized for.
  if (!IsValidSid(const_cast<void*>(sid))) return false;
  auto* p = static_cast<const SID*>(sid);
  uint64_t auth = 0;
  // The most significant byte comes first, so the bytes 0 0 0 0 0 5 give 5.
  for (int i = 0; i < 6; ++i) auth = (auth << 8) | p->IdentifierAuthority.Value[i];
  // Written in place: "S-1-", the authority and each sub-authority in decimal (a token's SID is asked for its
  // text at every registry path a driver builds).
  char16_t text[4 + 20 + SID_MAX_SUB_AUTHORITIES * 11];
  size_t n = 0;
  // Digits come out lowest first and are then copied in reverse. The do loop runs at least once,
  // so 0 is written as "0".
  auto put = [&](uint64_t v) {
    char16_t digits[20];
    size_t d = 0;
    do {
      digits[d++] = static_cast<char16_t>(u'0' + v % 10);
      v /= 10;
    } while (v);
    while (d) text[n++] = digits[--d];
  };
  // The range over the literal includes its terminating null, which the test skips.
  for (char16_t c : u"S-1-")
    if (c) text[n++] = c;
  put(auth);
  const uint8_t* subs = static_cast<const uint8_t*>(sid) + 8;
  for (int i = 0; i < p->SubAuthorityCount; ++i) {
    DWORD v;
    // memcpy avoids any alignment demand on the caller's buffer.
    std::memcpy(&v, subs + 4 * i, 4);
    text[n++] = u'-';
    put(v);
  }
  out->assign(text, n);
  return true;
}

// For "S-1-5-32-544" the parts are 1, 5, 32 and 544, giving 8 + 4 * 2 = 16 bytes. On false, out
// may already have been resized and partly filled, so it must not be used.
bool TextToSid(std::u16string_view text, std::vector<uint8_t>* out) {
  if (text.size() < 4 || (text[0] != u'S' && text[0] != u's') || text[1] != u'-') return false;
  // revision, authority, 1..15 sub-authorities (every process user's token asks this: no allocation)
  uint64_t parts[2 + SID_MAX_SUB_AUTHORITIES];
  size_t count = 0;
  size_t i = 2;
  // The bound includes the end of the text so that a trailing '-' enters the loop once more, finds
  // no digit and is refused.
  while (i <= text.size()) {
    size_t j = i;
    uint64_t v = 0;
    while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') {
      v = v * 10 + (text[j] - u'0');
      // The limit is the 48 bits an authority can hold. It also keeps v small enough that the next
      // multiplication by 10 cannot overflow.
      if (v > 0xFFFFFFFFFFFFULL) return false;
      ++j;
    }
    if (j == i) return false;
    if (count == std::size(parts)) return false;  // more sub-authorities than a SID holds
    parts[count++] = v;
    if (j == text.size()) break;
    if (text[j] != u'-') return false;
    i = j + 1;
  }
  // At least one sub-authority is required, so "S-1-5" is refused.
  if (count < 3 || parts[0] != 1) return false;
  out->assign(8 + 4 * (count - 2), 0);
  (*out)[0] = SID_REVISION;
  (*out)[1] = static_cast<uint8_t>(count - 2);
  // Writes the authority most significant byte first: 5 leaves five zero bytes and then 5.
  for (int k = 0; k < 6; ++k) (*out)[2 + k] = static_cast<uint8_t>(parts[1] >> (8 * (5 - k)));
  for (size_t k = 2; k < count; ++k) {
    // Sub-authorities have 32 bits, tighter than the 48-bit limit applied while parsing.
    if (parts[k] > 0xFFFFFFFFULL) return false;
    DWORD v = static_cast<DWORD>(parts[k]);
    std::memcpy(out->data() + 8 + 4 * (k - 2), &v, 4);
  }
  return true;
}

}  // namespace platform::store

using namespace platform::store;

// The process handle and access mask are ignored: the token is for this process's user, even when
// the calling thread impersonates.
BOOL WINAPI OpenProcessToken(HANDLE, DWORD, PHANDLE TokenHandle) {
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD e = TokenOpenFailure()) {
    SetLastError(e);
    return FALSE;
  }
  try {
    Txn t(Txn::Read);
    *TokenHandle = NewToken(ProcessUserSid(t));
    return TRUE;
  } catch (const StoreFailure& f) {
    SetLastError(f.code);
    return FALSE;
  }
}

BOOL WINAPI OpenThreadToken(HANDLE, DWORD, BOOL, PHANDLE TokenHandle) {
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD e = TokenOpenFailure()) {
    SetLastError(e);
    return FALSE;
  }
  auto sid = ThreadUserSid();
  // There is no fallback to the process user here; ERROR_NO_TOKEN tells the caller that the thread
  // is not impersonating.
  if (!sid) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  *TokenHandle = NewToken(*sid);
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS cls, LPVOID info, DWORD length,
                                PDWORD returnLength) {
  auto token = TokenOf(TokenHandle);
  if (!token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (cls != TokenUser) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (!returnLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<uint8_t> bin;
  if (!TextToSid(token->sid, &bin)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // The SID is placed right behind the TOKEN_USER structure. The needed size is reported before
  // the buffer is checked, so a first call with no buffer can ask for it.
  const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + bin.size());
  *returnLength = needed;
  if (!info || length < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* tu = static_cast<TOKEN_USER*>(info);
  uint8_t* sidBytes = static_cast<uint8_t*>(info) + sizeof(TOKEN_USER);
  std::memcpy(sidBytes, bin.data(), bin.size());
  // Points into the caller's own buffer, so the SID lasts only as long as that buffer and the
  // structure cannot be moved by a plain byte copy.
  tu->User.Sid = sidBytes;
  tu->User.Attributes = 0;
  return TRUE;
}

BOOL WINAPI IsValidSid(PSID pSid) {
  if (!pSid) return FALSE;
  auto* p = static_cast<const SID*>(pSid);
  // Reads just the revision and count, so the pointer must lead to readable memory. No last error
  // is set here.
  return p->Revision == SID_REVISION && p->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES ? TRUE : FALSE;
}

DWORD WINAPI GetLengthSid(PSID pSid) {
  if (!IsValidSid(pSid)) return 0;
  // One revision byte, one count byte and six authority bytes, then 4 bytes for each
  // sub-authority: two of them give 16.
  return 8 + 4 * static_cast<const SID*>(pSid)->SubAuthorityCount;
}

BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!IsValidSid(a) || !IsValidSid(b)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  DWORD n = GetLengthSid(a);
  // Comparing lengths first keeps memcmp inside both SIDs.
  if (n != GetLengthSid(b)) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  // Clearing the last error lets a caller tell SIDs that differ from a SID that is not valid, as
  // both return FALSE.
  SetLastError(ERROR_SUCCESS);
  return std::memcmp(a, b, n) == 0 ? TRUE : FALSE;
}

BOOL WINAPI CopySid(DWORD destLength, PSID dest, PSID src) {
  if (!IsValidSid(src) || !dest) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD n = GetLengthSid(src);
  if (destLength < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // memmove allows source and destination to overlap.
  std::memmove(dest, src, n);
  return TRUE;
}

BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) {
  if (!StringSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string text;
  if (!SidToText(Sid, &text)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // The caller owns the string and releases it with LocalFree. The extra character is for the
  // terminator, written separately because LocalAlloc(0) does not zero the memory.
  auto* p = static_cast<LPWSTR>(LocalAlloc(0, (text.size() + 1) * sizeof(WCHAR)));
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::copy(text.begin(), text.end(), p);
  p[text.size()] = 0;
  *StringSid = p;
  return TRUE;
}

BOOL WINAPI ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid) {
  if (!StringSid || !Sid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<uint8_t> bin;
  if (!TextToSid(StringSid, &bin)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // The caller releases this SID with LocalFree. *Sid is written only on success.
  void* p = LocalAlloc(0, bin.size());
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::memcpy(p, bin.data(), bin.size());
  *Sid = p;
  return TRUE;
}

BOOL WINAPI LookupAccountSidW(LPCWSTR, PSID Sid, LPWSTR Name, LPDWORD cchName, LPWSTR Domain, LPDWORD cchDomain,
                              PSID_NAME_USE peUse) {
  std::u16string text;
  if (!cchName || !cchDomain || !SidToText(Sid, &text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    Txn t(Txn::Read);
    std::u16string name, domain;
    bool group = false;
    {
      Stmt s(t, kSqlUserRow);
      s.Bind(1, text);
      if (!s.Step()) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
      }
      name = s.Text(0);
      group = s.Int(2) != 0;
    }
    // A user gets the computer name as domain; a group keeps an empty one.
    if (!group) {
      Stmt s(t, kSqlMetaValue);
      s.Bind(1, std::u16string_view(u"computer"));
      if (s.Step()) domain = s.Text(0);
    }
    const DWORD needName = static_cast<DWORD>(name.size() + 1), needDomain = static_cast<DWORD>(domain.size() + 1);
    // If either buffer is missing or short, both needed sizes are returned, terminators included.
    // For the name "guest" that is 6, while success reports 5.
    if (*cchName < needName || *cchDomain < needDomain || !Name || !Domain) {
      *cchName = needName;
      *cchDomain = needDomain;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    CopyOut(name, Name, *cchName);
    CopyOut(domain, Domain, *cchDomain);
    *cchName = needName - 1;
    *cchDomain = needDomain - 1;
    if (peUse) *peUse = group ? SidTypeWellKnownGroup : SidTypeUser;
    return TRUE;
  } catch (const StoreFailure& f) {
    SetLastError(f.code);
    return FALSE;
  }
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE hToken) {
  auto token = TokenOf(hToken);
  if (!token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The SID is copied out of the token, so closing the handle later does not end the
  // impersonation.
  SetThreadUserSid(token->sid);
  return TRUE;
}

BOOL WINAPI RevertToSelf() {
  SetThreadUserSid(std::nullopt);
  return TRUE;
}

HANDLE WINAPI RevertToPrinterSelf() {
  auto sid = ThreadUserSid();
  HANDLE h;
  if (sid) {
    h = NewToken(*sid);
  } else {
    try {
      Txn t(Txn::Read);
      // The true flag records that there was no impersonation. Without it,
      // ImpersonatePrinterClient would make the thread impersonate the process user instead of
      // leaving it as it was.
      h = NewToken(ProcessUserSid(t), true);
    } catch (const StoreFailure& f) {
      SetLastError(f.code);
      return nullptr;
    }
  }
  // Cleared only after the token has captured the old SID, since that token is the way back.
  SetThreadUserSid(std::nullopt);
  return h;
}

BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken) {
  auto token = TokenOf(hToken);
  if (!token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (token->restores_nothing)
    SetThreadUserSid(std::nullopt);
  else
    SetThreadUserSid(token->sid);
  // A successful call consumes the token, so the caller must not use or close the handle again.
  // The local shared pointer keeps the object alive until return.
  CloseHandle(hToken);
  return TRUE;
}
