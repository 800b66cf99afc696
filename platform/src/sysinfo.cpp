// System facts: version, locale, user and computer names, key state, environment.
//
// Each fact is a value of this process that tests and tools may set (platform::Set...); the defaults are a
// current Windows 10 workstation with the U.S. English locale.
#include "platform/sysinfo.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "module_internal.h"
#include "platform/passwd_files.h"
#include "platform/strings.h"

namespace {

// One fixed row per locale. GetLocaleInfoW reads its answers from a row, and the user's locale is
// a pointer to one. The strings are literals and the table lives for the whole run, so a row
// pointer stays valid without any ownership.
struct LocaleRow {
  LCID lcid;
  int country;
  // 0 is metric, 1 the U.S. system.
  int measure;
  const char16_t* decimal;
  const char16_t* thousand;
  const char16_t* list;
  int ansiCp;
  int oemCp;
  const char16_t* iso639;
  const char16_t* iso3166;
  const char16_t* language;  // English names
  const char16_t* countryName;
  const char16_t* shortDate;
  const char16_t* timeFormat;
};

// The locales this layer knows. Country codes are the international dialling codes the platform uses.
constexpr LocaleRow kLocales[] = {
    {0x0409, 1, 1, u".", u",", u",", 1252, 437, u"en", u"US", u"English", u"United States", u"M/d/yyyy", u"h:mm:ss tt"},
    {0x0809, 44, 0, u".", u",", u",", 1252, 850, u"en", u"GB", u"English", u"United Kingdom", u"dd/MM/yyyy",
     u"HH:mm:ss"},
    {0x1009, 2, 0, u".", u",", u",", 1252, 850, u"en", u"CA", u"English", u"Canada", u"yyyy-MM-dd", u"h:mm:ss tt"},
    {0x0C09, 61, 0, u".", u",", u",", 1252, 850, u"en", u"AU", u"English", u"Australia", u"d/MM/yyyy", u"h:mm:ss tt"},
    {0x0407, 49, 0, u",", u".", u";", 1252, 850, u"de", u"DE", u"German", u"Germany", u"dd.MM.yyyy", u"HH:mm:ss"},
    {0x040C, 33, 0, u",", u"\u00A0", u";", 1252, 850, u"fr", u"FR", u"French", u"France", u"dd/MM/yyyy", u"HH:mm:ss"},
    {0x0410, 39, 0, u",", u".", u";", 1252, 850, u"it", u"IT", u"Italian", u"Italy", u"dd/MM/yyyy", u"HH:mm:ss"},
    {0x0C0A, 34, 0, u",", u".", u";", 1252, 850, u"es", u"ES", u"Spanish", u"Spain", u"dd/MM/yyyy", u"H:mm:ss"},
    {0x0413, 31, 0, u",", u".", u";", 1252, 850, u"nl", u"NL", u"Dutch", u"Netherlands", u"d-M-yyyy", u"HH:mm:ss"},
    {0x0411, 81, 0, u".", u",", u",", 932, 932, u"ja", u"JP", u"Japanese", u"Japan", u"yyyy/MM/dd", u"H:mm:ss"},
    {0x0804, 86, 0, u".", u",", u",", 936, 936, u"zh", u"CN", u"Chinese", u"China", u"yyyy/M/d", u"H:mm:ss"},
    {0x0404, 886, 0, u".", u",", u",", 950, 950, u"zh", u"TW", u"Chinese", u"Taiwan", u"yyyy/M/d", u"tt hh:mm:ss"},
    {0x0412, 82, 0, u".", u",", u",", 949, 949, u"ko", u"KR", u"Korean", u"Korea", u"yyyy-MM-dd", u"tt h:mm:ss"},
    {0x0405, 420, 0, u",", u"\u00A0", u";", 1250, 852, u"cs", u"CZ", u"Czech", u"Czechia", u"d.M.yyyy", u"H:mm:ss"},
    {0x0415, 48, 0, u",", u"\u00A0", u";", 1250, 852, u"pl", u"PL", u"Polish", u"Poland", u"dd.MM.yyyy", u"HH:mm:ss"},
    {0x0419, 7, 0, u",", u"\u00A0", u";", 1251, 866, u"ru", u"RU", u"Russian", u"Russia", u"dd.MM.yyyy", u"H:mm:ss"},
    {0x0408, 30, 0, u",", u".", u";", 1253, 737, u"el", u"GR", u"Greek", u"Greece", u"d/M/yyyy", u"h:mm:ss tt"},
    {0x041F, 90, 0, u",", u".", u";", 1254, 857, u"tr", u"TR", u"Turkish", u"Turkey", u"d.MM.yyyy", u"HH:mm:ss"},
    {0x040D, 972, 0, u".", u",", u",", 1255, 862, u"he", u"IL", u"Hebrew", u"Israel", u"dd/MM/yyyy", u"HH:mm:ss"},
    {0x0401, 966, 0, u".", u",", u";", 1256, 720, u"ar", u"SA", u"Arabic", u"Saudi Arabia", u"dd/MM/yy",
     u"hh:mm:ss tt"},
    {0x007F, 1, 0, u".", u",", u",", 1252, 437, u"iv", u"IV", u"Invariant Language", u"Invariant Country",
     u"MM/dd/yyyy", u"HH:mm:ss"},
};

const LocaleRow* FindLocale(LCID lcid) {
  // The mask drops the sort order kept above the low 16 bits, so 0x10407 finds the 0x0407 row. An
  // unlisted locale gives null, which the callers turn into ERROR_INVALID_PARAMETER.
  for (const auto& r : kLocales)
    if (r.lcid == (lcid & 0xFFFF)) return &r;
  return nullptr;
}

// Process-wide state, read and written under FactsLock. A default-built Facts is what
// ResetSystemFacts goes back to, so a new field needs a default that suits a fresh process.
struct Facts {
  DWORD major = 10, minor = 0, build = 19045;
  WORD spMajor = 0;
  std::u16string csd;
  BYTE productType = VER_NT_WORKSTATION;
  // Row 0 is the default, so U.S. English must stay first in kLocales.
  const LocaleRow* locale = &kLocales[0];
  std::optional<int> country, measure;
  // Empty until set or first asked for; GetUserNameW and GetComputerNameW then look up the default
  // and keep it here.
  std::optional<std::u16string> userName, computerName;
  std::array<BYTE, 256> keys{};  // bit 0x80 down, bit 0x01 toggled
  std::u16string processFile;    // empty: the real program file
};

std::mutex& FactsLock() {
  static auto* m = new std::mutex();
  return *m;
}
Facts& TheFacts() {
  static auto* f = new Facts();
  return *f;
}

// Belongs to one thread and so needs no lock. While set, it hides the process-wide name from that
// thread's GetUserNameW.
thread_local std::optional<std::u16string> t_thread_user;

// A small system file's bytes; nullopt when it cannot be read whole or is larger than limit.
std::optional<std::string> ReadSmallFile(const char* path, size_t limit) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[8192];
  bool ok = true;
  for (;;) {
    // A read may return fewer bytes than asked for, so only 0 counts as the end of the file.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The sum is tested before the append, so text never grows past limit; a file of exactly limit
    // bytes is accepted. The test for n < 0 comes first and keeps a failed read out of the cast.
    if (n < 0 || text.size() + static_cast<size_t>(n) > limit) {
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

std::u16string DefaultUserName() {
  // An empty variable counts as unset. The sources are tried in order: these two variables, the
  // two system files, getpwuid_r, and last the fixed name "user".
  for (const char* var : {"USER", "LOGNAME"}) {
    const char* v = std::getenv(var);
    if (v && *v) return platform::Utf8ToWide(v);
  }
  // The C library's look-up costs its name-service machinery (a name-cache daemon looked for, its switch
  // file parsed, sources found) on top of reading the same passwd file; read directly when the switch
  // file says its answer comes from that file.
  const uid_t uid = getuid();
  // Both files must be read whole within their limits. If one is not, or UserNameFromFiles
  // declines to answer, the C library is asked after all.
  if (auto sw = ReadSmallFile("/etc/nsswitch.conf", 64 * 1024)) {
    if (auto pwfile = ReadSmallFile("/etc/passwd", 4 * 1024 * 1024)) {
      char name[256];
      if (platform::UserNameFromFiles(sw->data(), sw->size(), pwfile->data(), pwfile->size(), uid, name, sizeof name))
        return platform::Utf8ToWide(name);
    }
  }
  struct passwd pw, *res = nullptr;
  char buf[1024];
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &res) == 0 && res && res->pw_name[0])
    return platform::Utf8ToWide(res->pw_name);
  return u"user";
}

std::u16string DefaultComputerName() {
  char host[256] = {};
  std::u16string name;
  // One byte less than the buffer is offered, so the zero in the last place ends the string even
  // when the name was cut.
  if (gethostname(host, sizeof host - 1) == 0) {
    // Keeps the part before the first dot, in ASCII upper case and at most MAX_COMPUTERNAME_LENGTH
    // characters: "build-7.lan" becomes "BUILD-7".
    for (const char* p = host; *p && *p != '.' && name.size() < MAX_COMPUTERNAME_LENGTH; ++p) {
      char c = *p;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      // Goes through unsigned char, since a byte of 0x80 or above would otherwise be sign-extended
      // to 0xFFxx where char is signed.
      name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
  }
  return name.empty() ? u"LOCALHOST" : name;
}

// Copies text with its terminator into a GetLocaleInfo-style buffer (cch 0: size query).
int AnswerText(const std::u16string& text, LPWSTR data, int cch) {
  // The terminator counts in both the required size and the returned length: "1252" needs 5 and
  // returns 5.
  int need = static_cast<int>(text.size()) + 1;
  if (cch == 0) return need;
  if (!data || cch < need) {
    SetLastError(data ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(data, text.c_str(), static_cast<size_t>(need) * sizeof(WCHAR));
  return need;
}

std::u16string Number(long v) {
  std::u16string s;
  platform::FormatToStringW(s, u"%d", {v});
  return s;
}

// The first date letter decides: "M/d/yyyy" gives 0, "dd.MM.yyyy" gives 1, "yyyy-MM-dd" gives 2.
int DateOrder(const char16_t* shortDate) {  // 0 M/D/Y, 1 D/M/Y, 2 Y/M/D
  for (const char16_t* p = shortDate; *p; ++p) {
    if (*p == 'M') return 0;
    if (*p == 'd') return 1;
    if (*p == 'y') return 2;
  }
  return 0;
}

// Takes the first character that is not a date letter: "." for "dd.MM.yyyy", "-" for "d-M-yyyy".
std::u16string DateSeparator(const char16_t* shortDate) {
  for (const char16_t* p = shortDate; *p; ++p)
    if (*p != 'M' && *p != 'd' && *p != 'y') return std::u16string(1, *p);
  return u"/";
}

}  // namespace

// ----- version -----

namespace {

// The version facts change only through SetOsVersion and ResetSystemFacts, each counting one change under the
// facts lock; a thread answers from its last answer while the count is unchanged (a settings check asks for
// the version at every change).
std::atomic<uint64_t> g_versionChanges{0};
struct KeptVersion {
  uint64_t changes = ~0ull;  // never: no count matches
  OSVERSIONINFOEXW info{};
};
thread_local KeptVersion t_version;

}  // namespace

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller's size field tells which structure it passed: 276 bytes for the plain form, 284 for
  // the extended one. Any other size is refused before anything is written.
  DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  KeptVersion& kept = t_version;
  // The acquire load pairs with the release increments in the setters. When the count matches, the
  // answer comes from the thread's own copy without taking the lock.
  if (kept.changes != g_versionChanges.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> g(FactsLock());
    const Facts& f = TheFacts();
    OSVERSIONINFOEXW& v = kept.info;
    v.dwMajorVersion = f.major;
    v.dwMinorVersion = f.minor;
    v.dwBuildNumber = f.build;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    // The service-pack text, cut to 127 units, and zeros after it.
    const size_t csd = std::min<size_t>(f.csd.size(), 127);
    std::memcpy(v.szCSDVersion, f.csd.data(), csd * sizeof(WCHAR));
    // kept.info may still hold a longer text from an earlier answer, so the rest is cleared, which
    // also writes the terminator.
    std::memset(v.szCSDVersion + csd, 0, (128 - csd) * sizeof(WCHAR));
    v.wServicePackMajor = f.spMajor;
    v.wServicePackMinor = 0;
    v.wSuiteMask = 0x0100;  // single-user terminal services, as a workstation reports
    v.wProductType = f.productType;
    v.wReserved = 0;
    // Read again under the lock, so the count belongs to the facts just copied even if a setter
    // ran after the first load.
    kept.changes = g_versionChanges.load(std::memory_order_relaxed);  // written under this lock only
  }
  // Everything after the size field: the plain form's fields, and the extended ones when asked for.
  const size_t from = offsetof(OSVERSIONINFOEXW, dwMajorVersion);
  // The copy starts behind the 4 bytes of dwOSVersionInfoSize and so moves 272 or 280 bytes; the
  // caller's size field keeps its value.
  std::memcpy(reinterpret_cast<BYTE*>(info) + from, reinterpret_cast<const BYTE*>(&kept.info) + from, size - from);
  return TRUE;
}

DWORD WINAPI GetVersion() {
  std::lock_guard<std::mutex> g(FactsLock());
  const Facts& f = TheFacts();
  // Major goes in the lowest byte, minor in the next, build from bit 16: 10.0 build 19045 (0x4A65)
  // gives 0x4A65000A. The build is cut to 15 bits, which keeps the top bit clear.
  return (f.major & 0xFF) | ((f.minor & 0xFF) << 8) | ((f.build & 0x7FFF) << 16);
}

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
  if (!typeMask || !condition) return conditionMask;
  for (int bit = 0; bit < 8; ++bit) {
    // Each type bit owns three bits of the mask, at three times its own position: VER_BUILDNUMBER
    // (4, bit 2) with VER_GREATER_EQUAL (3) stores 3 << 6 = 0xC0. The old condition is cleared
    // first, so a second call for a type replaces it instead of mixing the two.
    if (!(typeMask & (1u << bit))) continue;
    conditionMask &= ~(7ull << (bit * 3));
    conditionMask |= static_cast<ULONGLONG>(condition & 7) << (bit * 3);
  }
  return conditionMask;
}

namespace {

bool Holds(int cmp, BYTE cond) {
  switch (cond) {
    case VER_EQUAL:
      return cmp == 0;
    case VER_GREATER:
      return cmp > 0;
    case VER_GREATER_EQUAL:
      return cmp >= 0;
    case VER_LESS:
      return cmp < 0;
    case VER_LESS_EQUAL:
      return cmp <= 0;
    // A condition outside these five, such as the AND and OR meant for suites, never holds.
    default:
      return false;
  }
}

// Compares rather than subtracts, since the difference of unsigned values would wrap instead of
// going negative.
int Cmp(ULONGLONG a, ULONGLONG b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Reads back what VerSetConditionMask stored for a single type bit: mask 0xC0 and type 4 give 0xC0
// >> 6 = 3. A result of 0 means that no condition was stored.
BYTE ConditionOf(DWORDLONG mask, DWORD type) {
  for (int bit = 0; bit < 8; ++bit)
    if (type == (1u << bit)) return static_cast<BYTE>((mask >> (bit * 3)) & 7);
  return 0;
}

}  // namespace

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) {
  if (!info || !typeMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (typeMask & VER_SUITENAME) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  // A field asked for without a condition is a mistake in the call; its error code tells it apart
  // from a version that merely does not match.
  for (int bit = 0; bit < 8; ++bit) {
    if ((typeMask & (1u << bit)) && ConditionOf(conditionMask, 1u << bit) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  // The facts are copied under the lock so that all comparisons below see the same set.
  Facts f;
  {
    std::lock_guard<std::mutex> g(FactsLock());
    f = TheFacts();
  }
  bool ok = true;
  // Major, minor and service pack form one ordered version: compare the fields asked for, in that order, under
  // the condition of the most significant one asked for.
  const struct {
    DWORD type;
    ULONGLONG have, want;
  } parts[] = {{VER_MAJORVERSION, f.major, info->dwMajorVersion},
               {VER_MINORVERSION, f.minor, info->dwMinorVersion},
               {VER_SERVICEPACKMAJOR, f.spMajor, info->wServicePackMajor},
               {VER_SERVICEPACKMINOR, 0, info->wServicePackMinor}};
  BYTE versionCond = 0;
  int versionCmp = 0;
  for (const auto& p : parts) {
    if (!(typeMask & p.type)) continue;
    // Taken once, from the most significant field asked for; the conditions of the lower fields
    // only have to be non-zero.
    if (!versionCond) versionCond = ConditionOf(conditionMask, p.type);
    // A lower field counts only while those above it are equal. Version 10.0 against a wanted 6.1
    // gives 1 at the major version, and minor 0 against 1 no longer matters. Against a wanted 10.1
    // the majors tie and the minor gives -1, so VER_GREATER_EQUAL fails.
    if (versionCmp == 0) versionCmp = Cmp(p.have, p.want);
  }
  // versionCond is still 0 when none of the four fields was asked for, and the group then has no
  // say.
  if (versionCond) ok = ok && Holds(versionCmp, versionCond);
  if (typeMask & VER_BUILDNUMBER)
    ok = ok && Holds(Cmp(f.build, info->dwBuildNumber), ConditionOf(conditionMask, VER_BUILDNUMBER));
  if (typeMask & VER_PLATFORMID)
    ok = ok && Holds(Cmp(VER_PLATFORM_WIN32_NT, info->dwPlatformId), ConditionOf(conditionMask, VER_PLATFORMID));
  if (typeMask & VER_PRODUCT_TYPE)
    ok = ok && Holds(Cmp(f.productType, info->wProductType), ConditionOf(conditionMask, VER_PRODUCT_TYPE));
  if (!ok) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

// ----- locale -----

LCID WINAPI GetUserDefaultLCID() {
  std::lock_guard<std::mutex> g(FactsLock());
  return TheFacts().locale->lcid;
}
// One locale serves as user, system and thread locale. These functions all end in
// GetUserDefaultLCID, so SetUserLocale changes them together.
LCID WINAPI GetSystemDefaultLCID() { return GetUserDefaultLCID(); }
LCID WINAPI GetThreadLocale() { return GetUserDefaultLCID(); }
LANGID WINAPI GetUserDefaultLangID() { return LANGIDFROMLCID(GetUserDefaultLCID()); }
LANGID WINAPI GetSystemDefaultLangID() { return GetUserDefaultLangID(); }
LANGID WINAPI GetUserDefaultUILanguage() { return GetUserDefaultLangID(); }
LANGID WINAPI GetSystemDefaultUILanguage() { return GetUserDefaultLangID(); }

int WINAPI GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR data, int cch) {
  if (cch < 0 || (cch > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool asNumber = (type & LOCALE_RETURN_NUMBER) != 0;
  // The modifier flags are stripped so that the switch sees the bare type; asNumber has to be read
  // before that.
  type &= ~static_cast<LCTYPE>(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);

  const LocaleRow* row;
  int country, measure;
  {
    std::lock_guard<std::mutex> g(FactsLock());
    const Facts& f = TheFacts();
    LCID own = f.locale->lcid;
    LCID l = lcid & 0xFFFF;
    // These ids all mean the locale chosen with SetUserLocale. The country and measure overrides
    // apply to it alone; any other locale answers with its own table row.
    bool current = l == LOCALE_USER_DEFAULT || l == LOCALE_SYSTEM_DEFAULT || l == LOCALE_NEUTRAL || l == own;
    row = current ? f.locale : FindLocale(l);
    if (!row) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    country = current && f.country ? *f.country : row->country;
    measure = current && f.measure ? *f.measure : row->measure;
  }

  std::optional<long> number;
  std::u16string text;
  switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE: {
      number = static_cast<long>(row->lcid);
      WCHAR buf[8];
      // The text form is four hex digits, "0409", not the decimal 1033. Filling text here keeps
      // the decimal conversion at the end from running.
      platform::FormatW(buf, u"%04x", static_cast<unsigned>(row->lcid));
      text = buf;
      break;
    }
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY:
      number = country;
      break;
    case LOCALE_IMEASURE:
      number = measure;
      break;
    case LOCALE_IDEFAULTANSICODEPAGE:
      number = row->ansiCp;
      break;
    case LOCALE_IDEFAULTCODEPAGE:
      number = row->oemCp;
      break;
    case LOCALE_IDATE:
      number = DateOrder(row->shortDate);
      break;
    case LOCALE_ITIME:
      // A capital H in the pattern means a 24-hour clock: "HH:mm:ss" gives 1, "h:mm:ss tt" gives
      // 0.
      number = std::u16string(row->timeFormat).find(u'H') != std::u16string::npos ? 1 : 0;
      break;
    case LOCALE_IDIGITS:
      number = 2;
      break;
    case LOCALE_ILZERO:
      number = 1;
      break;
    case LOCALE_SDECIMAL:
      text = row->decimal;
      break;
    case LOCALE_STHOUSAND:
      text = row->thousand;
      break;
    case LOCALE_SLIST:
      text = row->list;
      break;
    case LOCALE_SGROUPING:
      text = u"3;0";
      break;
    case LOCALE_SISO639LANGNAME:
      text = row->iso639;
      break;
    case LOCALE_SISO3166CTRYNAME:
      text = row->iso3166;
      break;
    case LOCALE_SNAME:
      // The invariant locale has an empty name; the others join language and country, as in
      // "en-US".
      text = row->lcid == 0x007F ? std::u16string() : std::u16string(row->iso639) + u"-" + row->iso3166;
      break;
    case LOCALE_SENGLANGUAGE:
      text = row->language;
      break;
    case LOCALE_SENGCOUNTRY:
    case LOCALE_SCOUNTRY:
      text = row->countryName;
      break;
    case LOCALE_SLANGUAGE:
      text = std::u16string(row->language) + u" (" + row->countryName + u")";
      break;
    case LOCALE_SSHORTDATE:
      text = row->shortDate;
      break;
    case LOCALE_STIMEFORMAT:
      text = row->timeFormat;
      break;
    case LOCALE_SDATE:
      text = DateSeparator(row->shortDate);
      break;
    case LOCALE_STIME:
      text = u":";
      break;
    default:
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
  }
  if (asNumber) {
    // A type that filled only text, such as LOCALE_SDECIMAL, cannot be returned as a number.
    if (!number) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // Sizes count WCHARs here, so the 4-byte DWORD takes 2.
    constexpr int kNeed = sizeof(DWORD) / sizeof(WCHAR);
    if (cch == 0) return kNeed;
    if (cch < kNeed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DWORD v = static_cast<DWORD>(*number);
    std::memcpy(data, &v, sizeof v);
    return kNeed;
  }
  if (number && text.empty()) text = Number(*number);
  return AnswerText(text, data, cch);
}

int WINAPI GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR data, int cch) {
  if (type & LOCALE_RETURN_NUMBER) {
    // This caller counts bytes and the wide call counts WCHARs: a buffer of 4 bytes is passed on
    // as 2 units, and the 2 returned becomes 4 again.
    return GetLocaleInfoW(lcid, type, reinterpret_cast<LPWSTR>(data), cch / 2) * 2;
  }
  int n = GetLocaleInfoW(lcid, type, nullptr, 0);
  if (n <= 0) return 0;
  std::u16string w(static_cast<size_t>(n), u'\0');
  GetLocaleInfoW(lcid, type, w.data(), n);
  // A length of -1 converts the terminator too, so need includes it. It is asked for separately
  // because one wide character can take more than one byte in a code page such as 932.
  int need = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (cch == 0) return need;
  return WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, data, cch, nullptr, nullptr);
}

// ----- user and computer -----

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name;
  if (t_thread_user) {
    name = *t_thread_user;
  } else {
    std::lock_guard<std::mutex> g(FactsLock());
    // The default is looked up under the lock and kept, so threads asking together do not repeat
    // the work.
    if (!TheFacts().userName) TheFacts().userName = DefaultUserName();
    name = *TheFacts().userName;
  }
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), need * sizeof(WCHAR));
  *size = need;
  return TRUE;
}

BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WCHAR w[UNLEN + 1];
  DWORD n = UNLEN + 1;
  // w holds UNLEN characters and the terminator, which is the longest name SetUserName accepts.
  if (!GetUserNameW(w, &n)) return FALSE;
  int need = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (!buffer || *size < static_cast<DWORD>(need)) {
    *size = static_cast<DWORD>(need);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  WideCharToMultiByte(CP_ACP, 0, w, -1, buffer, need, nullptr, nullptr);
  *size = static_cast<DWORD>(need);
  return TRUE;
}

BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name;
  {
    std::lock_guard<std::mutex> g(FactsLock());
    if (!TheFacts().computerName) TheFacts().computerName = DefaultComputerName();
    name = *TheFacts().computerName;
  }
  // On failure the size comes back with the terminator counted, on success without it: "PC" gives
  // 3 or 2. GetUserNameW counts the terminator in both cases.
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), need * sizeof(WCHAR));
  *size = need - 1;
  return TRUE;
}

// ----- keys -----

SHORT WINAPI GetKeyState(int virtKey) {
  if (virtKey < 0 || virtKey > 255) return 0;
  std::lock_guard<std::mutex> g(FactsLock());
  BYTE k = TheFacts().keys[static_cast<size_t>(virtKey)];
  // A stored 0x81 gives 0x8001: the down bit lands in the sign bit, so a pressed key reads as
  // negative, and the toggle stays in bit 0.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | ((k & 0x01) ? 1 : 0));
}

SHORT WINAPI GetAsyncKeyState(int virtKey) { return static_cast<SHORT>(GetKeyState(virtKey) & 0x8000); }

// ----- environment -----

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* v = std::getenv(platform::WideToUtf8(name).c_str());
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::u16string value = platform::Utf8ToWide(v);
  DWORD need = static_cast<DWORD>(value.size() + 1);
  // A buffer that is too small gets the size with the terminator, a successful call the length
  // without it: for the value "AB", a size of 2 returns 3 and a size of 3 returns 2.
  if (!buffer || size < need) return need;
  std::memcpy(buffer, value.c_str(), need * sizeof(WCHAR));
  // An empty value returns 0 just as a failure does; the cleared error code tells the two apart.
  if (value.empty()) SetLastError(ERROR_SUCCESS);
  return need - 1;
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!name || !*name || platform::WideToUtf8(name).find('=') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string n = platform::WideToUtf8(name);
  // A null value removes the variable; the 1 lets setenv overwrite one that exists.
  int rc = value ? setenv(n.c_str(), platform::WideToUtf8(value).c_str(), 1) : unsetenv(n.c_str());
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string out;
  for (const WCHAR* p = src; *p;) {
    if (*p == '%') {
      const WCHAR* e = p + 1;
      while (*e && *e != '%') ++e;
      // "%%" holds no name, so the first '%' is kept and the second can still open one: "%%USER%"
      // gives '%' followed by the value of USER.
      if (*e == '%' && e > p + 1) {
        std::u16string name(p + 1, e);
        const char* v = std::getenv(platform::WideToUtf8(name).c_str());
        if (v) {
          out += platform::Utf8ToWide(v);
          // Scanning goes on behind the closing '%', so a '%' inside the inserted value is not
          // expanded again.
          p = e + 1;
          continue;
        }
      }
      // Unknown or unclosed: the '%' stays, scanning goes on after it.
      out.push_back(*p++);
      continue;
    }
    out.push_back(*p++);
  }
  DWORD need = static_cast<DWORD>(out.size() + 1);
  if (dst && size >= need) {
    std::memcpy(dst, out.c_str(), need * sizeof(WCHAR));
  } else if (dst && size > 0) {
    // A buffer that is too small gets an empty string rather than a cut one; the return value is
    // the full size needed in either case.
    dst[0] = 0;
  }
  return need;
}

// ----- setters -----

namespace platform {

BOOL SetOsVersion(DWORD major, DWORD minor, DWORD build, WORD servicePackMajor, const WCHAR* csd, BYTE productType) {
  // Major and minor must fit the single bytes GetVersion packs them into, and csd must leave room
  // for the terminator in the 128 units of szCSDVersion.
  if (major == 0 || major > 255 || minor > 255 || (csd && lstrlenW(csd) > 127) || productType < 1 || productType > 3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(FactsLock());
  Facts& f = TheFacts();
  f.major = major;
  f.minor = minor;
  f.build = build;
  f.spMajor = servicePackMajor;
  f.csd = csd ? csd : u"";
  f.productType = productType;
  // Counted after the fields are written and still under the lock, so a thread that sees the new
  // count and then takes the lock finds the new facts.
  g_versionChanges.fetch_add(1, std::memory_order_release);
  return TRUE;
}

BOOL SetUserLocale(LCID lcid) {
  const LocaleRow* row = FindLocale(lcid);
  // The invariant row can be queried through GetLocaleInfoW but cannot become the user's locale.
  if (!row || row->lcid == LOCALE_INVARIANT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(FactsLock());
  TheFacts().locale = row;
  // The overrides belonged to the previous locale, so SetLocaleCountry and SetLocaleMeasure have
  // to be called after this function to last.
  TheFacts().country.reset();
  TheFacts().measure.reset();
  return TRUE;
}

BOOL SetLocaleCountry(int countryCode) {
  if (countryCode < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(FactsLock());
  TheFacts().country = countryCode;
  return TRUE;
}

BOOL SetLocaleMeasure(int measure) {
  if (measure != 0 && measure != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(FactsLock());
  TheFacts().measure = measure;
  return TRUE;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The text's lines, each without its newline.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // fn returns true to go on and false to stop. "a\nb" gives "a" and "b", and a newline at the
    // very end of the text yields no extra empty line.
    if (!fn(text.substr(0, end))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Whether the switch file's passwd sources begin with the passwd file, followed by nothing that changes what
// a found entry does: one passwd line (several: told apart by the C library, not here), "files" its first
// source, and no action list after it.
bool PasswdFromFileFirst(std::string_view nsswitch) {
  int lines = 0;
  bool first_is_files = false;
  ForEachLine(nsswitch, [&](std::string_view line) {
    line = line.substr(0, line.find('#'));
    line = TrimLeft(line);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view db = line.substr(0, colon);
    while (!db.empty() && IsBlank(db.back())) db.remove_suffix(1);
    if (db != "passwd") return true;
    ++lines;
    std::string_view rest = TrimLeft(line.substr(colon + 1));
    size_t word = 0;
    while (word < rest.size() && !IsBlank(rest[word]) && rest[word] != '[') ++word;
    first_is_files = rest.substr(0, word) == "files" && TrimLeft(rest.substr(word)).substr(0, 1) != "[";
    // Goes on after a match, since a second passwd line has to be counted for the answer to become
    // false.
    return true;
  });
  return lines == 1 && first_is_files;
}

}  // namespace

bool UserNameFromFiles(const char* nsswitch, size_t nsswitchSize, const char* passwd, size_t passwdSize, unsigned uid,
                       char* name, size_t nameSize) {
  if (!nsswitch || !passwd || !name || nameSize == 0) return false;
  if (!PasswdFromFileFirst(std::string_view(nsswitch, nsswitchSize))) return false;
  // A line that cannot be read plainly clears sound and ends the scan, so nothing is guessed from
  // the lines behind it.
  bool found = false, sound = true;
  ForEachLine(std::string_view(passwd, passwdSize), [&](std::string_view line) {
    line = TrimLeft(line);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return true;
    // name:password:uid:gid:gecos:home:shell, each entry as the passwd file's reader takes it; a line read
    // otherwise than plainly (a compat entry, a number that is not one) leaves the answer to the C library.
    std::string_view fields[7];
    size_t count = 0;
    // Cuts at the colons into at most seven fields, and empty ones count:
    // "dev:x:1000:1000::/home/dev:/bin/sh" gives who "dev", number "1000" and an empty fifth
    // field.
    for (std::string_view rest = line; count < 7;) {
      const size_t colon = rest.find(':');
      fields[count++] = rest.substr(0, colon);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    const std::string_view who = fields[0], number = fields[2];
    // Ten digits are enough for the largest 32-bit id, 4294967295, and cannot overflow value
    // below.
    if (count != 7 || who.empty() || who.front() == '+' || who.front() == '-' || number.empty() || number.size() > 10 ||
        fields[3].empty()) {
      sound = false;
      return false;
    }
    unsigned long long value = 0;
    for (char c : number) {
      if (c < '0' || c > '9') {
        sound = false;
        return false;
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // The first entry with this id wins; the lines after it are not looked at.
    if (value != uid) return true;
    // A name that does not fit with its terminator is not cut; the function returns false and
    // leaves name untouched.
    if (who.size() + 1 > nameSize) {
      sound = false;
      return false;
    }
    std::memcpy(name, who.data(), who.size());
    name[who.size()] = '\0';
    found = true;
    return false;
  });
  return sound && found;
}

BOOL SetUserName(const WCHAR* name) {
  int n = name ? lstrlenW(name) : 0;
  // A null name counts as length 0 and is refused like an empty one. The upper limit matches the
  // buffer GetUserNameA uses.
  if (n < 1 || n > UNLEN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(FactsLock());
  TheFacts().userName = std::u16string(name);
  return TRUE;
}

BOOL SetComputerName(const WCHAR* name) {
  int n = name ? lstrlenW(name) : 0;
  if (n < 1 || n > MAX_COMPUTERNAME_LENGTH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(FactsLock());
  TheFacts().computerName = std::u16string(name);
  return TRUE;
}

void SetThreadUserName(const WCHAR* name) {
  if (name)
    t_thread_user = std::u16string(name);
  else
    t_thread_user.reset();
}

BOOL SetKeyState(int virtKey, bool down, bool toggled) {
  // Key 0 is refused here, so GetKeyState, which accepts it, reads it as up and not toggled.
  if (virtKey < 1 || virtKey > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(FactsLock());
  TheFacts().keys[static_cast<size_t>(virtKey)] = static_cast<BYTE>((down ? 0x80 : 0) | (toggled ? 0x01 : 0));
  return TRUE;
}

void ResetKeyStates() {
  std::lock_guard<std::mutex> g(FactsLock());
  TheFacts().keys.fill(0);
}

void SetProcessFileName(const WCHAR* path) {
  std::lock_guard<std::mutex> g(FactsLock());
  // A null path removes the override.
  TheFacts().processFile = path ? std::u16string(reinterpret_cast<const char16_t*>(path)) : std::u16string();
}

std::u16string ProcessFileNameOverride() {
  std::lock_guard<std::mutex> g(FactsLock());
  return TheFacts().processFile;
}

void ResetSystemFacts() {
  {
    std::lock_guard<std::mutex> g(FactsLock());
    TheFacts() = Facts();
    // The count moves on instead of going back to 0, so an answer that a thread has kept from
    // before the reset cannot match again.
    g_versionChanges.fetch_add(1, std::memory_order_release);
  }
  // This clears the name of the calling thread only; names set in other threads stay until those
  // threads clear them.
  t_thread_user.reset();
  SetAnsiCodePage(1252);
}

}  // namespace platform
