// The job values of command placeholders.
#include "job_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "company_name.h"
#include "in_tray_table.h"
#include "interim_values.h"
#include "job_text.h"
#include "paper_geometry.h"
#include "paper_lookups.h"
#include "render_state.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "sheet_lookups.h"
#include "ui_encryption.h"

namespace {

// ---- Per-device-context authentication answers ----

std::mutex g_authMutex;
// The map is allocated once and never destroyed, so no destructor runs on it at process exit. The
// functions that use it take g_authMutex first; keep that when adding another. Keys are the
// pdevOEM addresses of the device contexts.
std::map<const void*, std::unique_ptr<JobAuthState>>& AuthTable() {
  static auto* table = new std::map<const void*, std::unique_ptr<JobAuthState>>();
  return *table;
}

// ---- Output helpers ----

struct ValueOut {
  // Held by reference, so a ValueOut must not outlive the context it was built from.
  const JobValueContext& ctx;
  bool utf8;
  char* value;
  // Counts text bytes without the terminator; the buffer behind value must hold allowed + 1 bytes.
  size_t allowed;
  PlaceholderValueInfo* info;

  int Text(const char* text) const { return FormatJobValue(text, utf8, value, allowed, false); }
  // A text of the model's description files: its "\\" pairs are line breaks.
  int ModelText(const char* text) const {
    // Set before formatting, so an empty text from the description files is marked as well.
    if (info) info->modelText = true;
    return FormatJobValue(text, utf8, value, allowed, true);
  }
  // The format must take exactly one long long, such as "%lld" or "%+lld". The longest result is
  // 20 characters, so 32 bytes suffice.
  int Number(const char* format, long long v) const {
    char text[32];
    std::snprintf(text, sizeof(text), format, v);
    return Text(text);
  }
  int Wide(const WCHAR* field, size_t chars) const { return WideTextToJobValue(field, chars, utf8, value, allowed); }
};

// Writes the value's name and a reason to the debugger, but not the value itself, which matters
// because PasswordValue calls this.
void Note(const char* what, const char* name) {
  char narrow[160];
  std::snprintf(narrow, sizeof(narrow), "TRAXQELG: job value %s: %s\n", name, what);
  WCHAR text[160];
  size_t i = 0;
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a wrong wide
  // character. The bound leaves one element for the terminator.
  for (; narrow[i] && i + 1 < 160; ++i) text[i] = static_cast<unsigned char>(narrow[i]);
  text[i] = 0;
  OutputDebugStringW(text);
}

// Copies the bytes because the record's length fields can sit at odd offsets, such as 345 and 347,
// where a direct int16 read would be misaligned.
int16_t ReadInt16(const BYTE* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// A UTF-16 field of a packed record (possibly unaligned) into a terminated local copy.
std::vector<WCHAR> WideField(const BYTE* p, size_t chars) {
  // The extra element ends the text even when the field is filled to its last character.
  std::vector<WCHAR> w(chars + 1, 0);
  std::memcpy(w.data(), p, chars * sizeof(WCHAR));
  w[chars] = 0;
  return w;
}

// Decrypts a stored password (its length checked against the field first) and hands the text on. A length
// outside the field or a failed decryption gives an empty value, never the stored bytes.
int PasswordValue(const ValueOut& out, const char* name, const char* area, size_t areaSize, int16_t storedLen) {
  // One byte more than the stored area, so the decrypted text has room for its terminator.
  std::vector<char> clear(areaSize + 1, 0);
  if (DecryptPasswordFromArea(out.ctx.printer, area, areaSize, storedLen, clear.data(), clear.size()) < 0) {
    Note("stored password cannot be decrypted; sent empty", name);
    // Drops anything a failed decryption may have left at the start of the buffer, so the device
    // gets an empty password.
    clear[0] = 0;
  }
  const int r = out.Text(clear.data());
  // Wiped only after Text has formatted the value out of it. SecureZeroMemory is used because a
  // plain memset just before the vector is freed could be optimized away.
  SecureZeroMemory(clear.data(), clear.size());
  return r;
}

// The command word of the row with that id in an option list: its text; "" for no row or no list.
template <typename Row>
const char* CommandWord(const Row* list, int32_t id) {
  // No list gives "", whereas a list without a matching row gives null below. Callers turn that
  // null into "" or, for the cover trays, into "NOSET", so they must check it before use.
  if (!list) return "";
  // A row with an empty keyword ends the list, and the first row with the id wins.
  for (const Row* r = list; r->szKeyword[0]; ++r)
    if (r->nValue == id) return r->szText;
  return nullptr;
}

// The word's number is one above the stored format: 0 gives DATE1 and 4 gives DATE5. Values
// outside 1 to 4 also give DATE1.
const char* DateWord(int v) {
  switch (v) {
    case 1:
      return "DATE2";
    case 2:
      return "DATE3";
    case 3:
      return "DATE4";
    case 4:
      return "DATE5";
    default:
      return "DATE1";
  }
}
// Callers pass 0 when the time is switched off, which lands in the default and gives OFF.
const char* TimeWord(int v) {
  switch (v) {
    case 1:
      return "TIME1";
    case 2:
      return "TIME2";
    default:
      return "OFF";
  }
}

// The InTrayTable row of a tray id (32767: the job's default source), or null.
const InTrayRow* FindInTrayRow(const OEMDEV* dev, int trayId) {
  if (trayId == 32767) trayId = dev->nDefaultSource;
  // Stops at the table size or at the first row with an empty tray name, whichever comes first, so
  // unused rows at the end are not matched.
  for (int i = 0; i < kInTrayTableRows && InTrayTable[i].szTray[0]; ++i)
    if (InTrayTable[i].nTrayId == trayId) return &InTrayTable[i];
  return nullptr;
}

// The tray media value chosen as for MediaType: 1 with the value, 0 when the default source has no row.
template <typename Field>
int DefaultSourceTrayField(const OEMDEV* dev, Field field, int32_t* out) {
  // When there is no row, *out keeps its old value; callers must test the result before using it.
  const PaperTrayInfo* row = FindJobTrayRow(dev, dev->nDefaultSource);
  if (!row) return 0;
  *out = field(*row);
  return 1;
}

// Builds eight comma-separated slots, filled from the left, with OFF in the rest. A fixed stamp
// with date and serial number but no time gives "FIXED,DATE,SERIALNUMBER,OFF,OFF,OFF,OFF,OFF".
int CopyProtectPattern(const JobValueContext& ctx, OEMDEV* dev, bool second, std::string* text) {
  const char* words[8] = {"OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF"};
  int p = 0;
  if (dev->bStamp) {
    // This writes to the job's OEMDEV, not to a copy: on models with CopyProtect 2 the stamp type
    // is derived from the stamp number, 101 and up giving 1. Later readers of nStampType see the
    // new value.
    if (ctx.desc && ctx.desc->CopyProtect == 2) dev->nStampType = dev->nFixedStamp >= 101 ? 1 : 0;
    if (dev->nStampType == 1)
      words[0] = "ARBITRARY";
    else if (dev->bCopyProtect)
      words[0] = "FIXED";
    // The first slot is taken whenever bStamp is set, even if it stays OFF, so DATE then goes to
    // the second slot.
    p = 1;
  }
  if (dev->bTimeDate) {
    words[p++] = "DATE";
    // The date word is the same in both patterns, but each has its own time switch: CP_DateTime
    // for the second, nTimeFormat for the first.
    const bool timeOn = second ? dev->CP_DateTime.bTimeFormat != 0 : dev->nTimeFormat != 0;
    if (timeOn) words[p++] = "TIME";
  }
  if (dev->bSerialNo) words[p++] = "SERIALNUMBER";
  // NUMBERING and JOBID appear in the second pattern only. With everything on, six of the eight
  // slots are used, so p stays inside the array.
  if (second) {
    if (dev->bDistributionNumber) words[p++] = "NUMBERING";
    if (dev->bJobNumber && p < 8) words[p] = "JOBID";
  }
  text->clear();
  for (int i = 0; i < 8; ++i) {
    if (i) *text += ',';
    *text += words[i];
  }
  return 1;
}

// The authentication answers in use: the job's UserAuth record while it is read, else the OEMDEV.
struct AuthSource {
  // When this is set it wins for every field; the record and the OEMDEV are not mixed within one
  // lookup.
  const BYTE* record = nullptr;
  const OEMDEV* dev = nullptr;
};

// Returns -1 for a name that is not one of its own, which tells ResolveJobValue to go on to its
// other groups.
int AuthValue(const ValueOut& out, const char* name, const AuthSource& src) {
  namespace ua = user_auth_record;
  const BYTE* r = src.record;
  const OEMDEV* d = src.dev;
  // The name starts at offset 1 of the record, so it is copied to an aligned buffer first. That
  // temporary lives until Wide has returned.
  if (!std::strcmp(name, "RecipientUserName"))
    return r ? out.Wide(WideField(r + ua::kUserName, 81).data(), 81) : out.Wide(d->szUserName, 81);
  // The user password area is 81 bytes, the department and expense code areas 73. Each size must
  // match its field, since the stored length is checked against it.
  if (!std::strcmp(name, "RecipientPassword"))
    return r ? PasswordValue(out, name, reinterpret_cast<const char*>(r + ua::kUserPass), 81,
                             ReadInt16(r + ua::kUserPassLen))
             : PasswordValue(out, name, d->szUserPass, 81, d->nUserPassLen);
  if (!std::strcmp(name, "DepartmentName"))
    return r ? out.Wide(WideField(r + ua::kDepartmentName, 13).data(), 13) : out.Wide(d->szDepartmentName, 13);
  if (!std::strcmp(name, "DepartmentPassword"))
    return r ? PasswordValue(out, name, reinterpret_cast<const char*>(r + ua::kDepartmentPass), 73,
                             ReadInt16(r + ua::kDepartmentPassLen))
             : PasswordValue(out, name, d->szDepartmentPass, 73, d->nDepartmentPassLen);
  if (!std::strcmp(name, "ServerSetting"))
    return out.Number("%lld", r ? ReadInt16(r + ua::kServerSetting) : d->nServerSetting);
  if (!std::strcmp(name, "TreeDomainName"))
    return r ? out.Wide(WideField(r + ua::kTreeDomainName, 81).data(), 81) : out.Wide(d->szTreeDomainName, 81);
  if (!std::strcmp(name, "ExpenseCode"))
    return r ? out.Wide(WideField(r + ua::kExpenseCode, 9).data(), 9) : out.Wide(d->szExpenseCode, 9);
  if (!std::strcmp(name, "ExpenseCodePassword"))
    return r ? PasswordValue(out, name, reinterpret_cast<const char*>(r + ua::kExpenseCodePass), 73,
                             ReadInt16(r + ua::kExpenseCodePassLen))
             : PasswordValue(out, name, d->szExpenseCodePass, 73, d->nExpenseCodePassLen);
  return -1;
}

// The names of the driver's own values (besides the interim-screen ones).
bool IsDriverValueName(const char* name) {
  // Texts in place (no table of pointers for the loader to relocate).
  static constexpr char kNames[][24] = {
      "JobNameCustom",
      "HostName",
      "EmailAddress",
      "AccessNumber",
      "DriverJobId",
      "Copies",
      "PublicUser",
      "RecipientUserName",
      "RecipientPassword",
      "DepartmentName",
      "DepartmentPassword",
      "ServerSetting",
      "TreeDomainName",
      "ExpenseCode",
      "ExpenseCodePassword",
      "Password",
      "CSE_Password",
      "OutPaperSize",
      "CustomPaperWidthM",
      "CustomPaperHeightM",
      "CustomPaperWidthI",
      "CustomPaperHeightI",
      "InTray",
      "MediaType",
      "MediaWeight",
      "MediaColor",
      "OutputTray",
      "PaperArrangement",
      "FrontCoverTray",
      "BackCoverTray",
      "OHPOpTray",
      "FCTrayMediaType",
      "FCTrayMediaWeight",
      "FCTrayMediaColor",
      "FCTrayMediaPrePunched",
      "BCTrayMediaType",
      "BCTrayMediaWeight",
      "BCTrayMediaColor",
      "BCTrayMediaPrePunched",
      "HolePunch",
      "Staple",
      "Binding",
      "Duplex",
      "DivideFinish",
      "ImgShiftMFP_FrontH",
      "ImgShiftMFP_FrontV",
      "ImgShiftMFP_FrontI",
      "ImgShiftMFP_FrontO",
      "ImgShiftMFP_BackH",
      "ImgShiftMFP_BackV",
      "ImgShiftMFP_BackI",
      "ImgShiftMFP_BackO",
      "ColAdj_Brightness",
      "ColAdj_Contrast",
      "DateStampType",
      "DPE_DateTimeDate",
      "DPE_DateTimeTime",
      "PageStampStartPage",
      "PageStampStartNumber",
      "DPE_PageNumStartPage",
      "DPE_PageNumStartNum",
      "DPE_PN_ChapterNum",
      "NumberingDensity",
      "NumberingColor",
      "NumberingStartNumber",
      "StartNumber",
      "HFE_SelectDevSetting",
      "HFE_HeadStartNum",
      "HFE_FootStartNum",
      "CP_Pattern",
      "CP_Pattern2",
      "CP_PatIdx",
      "CP_Date",
      "CP_Date2",
      "CP_Time",
      "CP_Time2",
      "CP_PatSize",
      "CP_Effect",
      "CP_Composition",
      "CP_Color",
      "CP_Density",
      "CP_Contrast",
      "CP_Angle",
      "Chapter",
      "PPSParam",
      "PPSInsertPages",
  };
  // A prefix match, because the page index is part of the name, as in PPSIndex12.
  if (!std::strncmp(name, "PPSIndex", 8)) return true;
  // Keep the table in step with ResolveJobValue. A name handled there but absent here would, in
  // the system form, come back as an unknown empty value instead of failing.
  for (const char* n : kNames)
    if (!std::strcmp(n, name)) return true;
  return false;
}

}  // namespace

// Finds the answers by the context's pdevOEM and adds an empty entry only when create is set. The
// returned pointer stays owned by the table and is valid until the entry is released or replaced.
// The lock covers the lookup, not later use of the state.
JobAuthState* DeviceJobAuthState(const DEVOBJ* devobj, bool create) {
  if (!devobj || !devobj->pdevOEM) return nullptr;
  std::lock_guard<std::mutex> lock(g_authMutex);
  auto& table = AuthTable();
  auto it = table.find(devobj->pdevOEM);
  if (it != table.end()) return it->second.get();
  if (!create) return nullptr;
  auto state = std::make_unique<JobAuthState>();
  // The address is taken before ownership moves into the table; afterwards state is null.
  JobAuthState* p = state.get();
  table.emplace(devobj->pdevOEM, std::move(state));
  return p;
}

void ReleaseDeviceJobAuthState(const void* pdevOEM) {
  std::lock_guard<std::mutex> lock(g_authMutex);
  // Destroys the state, so pointers from DeviceJobAuthState for this context must no longer be
  // used. A context without an entry is fine: nothing is erased.
  AuthTable().erase(pdevOEM);
}

void MoveDeviceJobAuthState(const void* fromPdevOEM, const void* toPdevOEM) {
  std::lock_guard<std::mutex> lock(g_authMutex);
  auto& table = AuthTable();
  auto it = table.find(fromPdevOEM);
  // If the old context has no answers, nothing moves and an entry already held by the new context
  // stays as it is.
  if (it == table.end() || fromPdevOEM == toPdevOEM) return;
  // Taken out before the erase, which would otherwise destroy the state along with its entry.
  std::unique_ptr<JobAuthState> state = std::move(it->second);
  table.erase(it);
  // Replaces and frees a state the new context already had. The moved object keeps its address, so
  // pointers to it remain good.
  table[toPdevOEM] = std::move(state);
}

// The context only borrows its pointers, so the device context must outlive it. A null devobj is
// accepted and leaves pdev, dev and printer null; ResolveJobValue then returns 0 for values that
// need the OEMDEV.
JobValueContext MakeJobValueContext(DEVOBJ* devobj, IPrintOemDriverPS* driver, const BYTE* interim) {
  JobValueContext ctx;
  ctx.devobj = devobj;
  ctx.driver = driver;
  ctx.pdev = devobj ? DevObjPdev(devobj) : nullptr;
  ctx.dev = devobj ? DevObjOemdev(devobj) : nullptr;
  ctx.printer = devobj ? devobj->hPrinter : nullptr;
  ctx.desc = RenderDeviceDescription();
  // Does not create an entry: building a context to read values leaves the table unchanged.
  ctx.auth = DeviceJobAuthState(devobj, false);
  ctx.interim = interim;
  return ctx;
}

int WideTextToJobValue(const WCHAR* field, size_t fieldChars, bool utf8, char* value, size_t allowed) {
  // Clears the terminator byte too, so the value is a valid empty string on the early return.
  std::memset(value, 0, allowed + 1);
  if (!field || !field[0] || allowed == 0) return 1;
  // Counts up to the first zero but not past the field, since a full field may have no terminator.
  size_t n = 0;
  while (n < fieldChars && field[n]) ++n;
  if (utf8)
    WideToUtf8(field, static_cast<int>(n), value, allowed + 1);
  else
    WideToCodePage(field, static_cast<int>(n), value, allowed + 1, 0);
  return 1;
}

HKEY OpenPrinterUserKey(HANDLE printer) {
  WCHAR path[kPrinterUserKeyChars] = {};
  if (!printer || !BuildPrinterUserKeyPath(printer, path)) return nullptr;
  HKEY key = nullptr;
  if (OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

int ReadOptionIdList(HANDLE printer, DevOption* copy) {
  if (!printer || !copy) return 0;
  HKEY key = OpenPrinterUserKey(printer);
  if (!key) return 0;
  const int read = ReadOptionIdListFrom(key, copy);
  // Closes the key opened here. ReadOptionIdListFrom leaves its key open, because it may belong to
  // a caller that reads more from it.
  RegCloseKey(key);
  return read;
}

int ReadOptionIdListFrom(HKEY key, DevOption* copy) {
  if (!key || !copy) return 0;
  // Room for the 4-byte count and 64 selections of 4 bytes: 4 + 256 = 260. A longer value makes
  // the query fail, and the function then returns 0 with the copy untouched.
  BYTE data[260] = {};
  DWORD size = sizeof(data), type = 0;
  const LSTATUS rc = RegQueryValueExW(key, WSTR("OptionIdList"), nullptr, &type, data, &size);
  if (rc != ERROR_SUCCESS || size < 4) return 0;
  int32_t count;
  std::memcpy(&count, data, 4);
  // At most the 64 selections of the record, and no more than the value holds.
  const int32_t held = static_cast<int32_t>((size - 4) / 4);
  // A 20-byte value holds (20 - 4) / 4 = 4 selections, so a stored count of 10 becomes 4. A
  // negative count becomes 0.
  count = std::clamp(count, 0, std::min<int32_t>(kDevOptionSlots, held));
  copy->OptionCount = count;
  // Slots beyond count keep what the copy held before, so readers must go by OptionCount.
  std::memcpy(copy->Option, data + 4, static_cast<size_t>(count) * 4);
  return 1;
}

// Parses the list into ranges, sorts them, then writes each page once. "5,1-3,3" becomes 1-3, 3-3,
// 5-5 and gives "1,2,3,5".
int FormatChapterPageValue(const WCHAR* chapterPage, char* value, size_t allowed) {
  std::memset(value, 0, allowed + 1);
  if (!chapterPage || !chapterPage[0]) return 1;
  char text[513] = {};
  WideToCodePage(chapterPage, -1, text, sizeof(text), 0);
  struct Range {
    long long start, end;
  };
  std::vector<Range> ranges;
  // Skips spaces, reads the digits and moves the caller's pointer past them. Text without leading
  // digits gives 0, which the range check below relies on.
  auto leading = [](const char*& p) {
    long long v = 0;
    while (*p == ' ') ++p;
    while (*p >= '0' && *p <= '9') {
      // Once the number reaches ten billion, further digits are skipped rather than added, so v
      // cannot overflow however long the digit run is.
      if (v < 10000000000LL) v = v * 10 + (*p - '0');
      ++p;
    }
    return v;
  };
  for (const char* p = text; *p;) {
    const char* comma = std::strchr(p, ',');
    const std::string part(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    // Advanced before the empty-part test, so ",," is skipped and the loop still moves forward.
    p = comma ? comma + 1 : p + part.size();
    if (part.empty()) continue;
    const char* q = part.c_str();
    const long long a = leading(q);
    const char* dash = std::strchr(part.c_str(), '-');
    long long b = a;
    if (dash) {
      const char* r = dash + 1;
      b = leading(r);
    }
    // Page numbers start at 1; a range with nothing in it marks nothing.
    const long long start = std::max(a, 1LL);
    // A missing first number counts as page 1: "-3" gives 1-3. A lone "0", an open "7-" (end 0)
    // and a reversed "3-1" have their end below start and are dropped.
    if (b >= start) ranges.push_back({start, b});
  }
  // The walk below depends on this order: with starts ascending, remembering the next unwritten
  // page is enough to avoid duplicates.
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& x, const Range& y) { return x.start != y.start ? x.start < y.start : x.end < y.end; });
  // The marked pages in ascending order, walked range by range: the work is bounded by the output, never by
  // the largest page number.
  size_t used = 0;
  long long next = 1;  // the lowest page not written yet
  bool first = true;
  for (const Range& r : ranges) {
    // Starting at next skips pages already written by an overlapping range. After 1-3, next is 4,
    // so the range 3-3 writes nothing.
    for (long long page = std::max(r.start, next); page <= r.end; ++page) {
      char item[32];
      const int n = std::snprintf(item, sizeof(item), first ? "%lld" : ",%lld", page);
      // Stops before a page that does not fit, so the list is cut between numbers, never inside
      // one. With allowed 6, "1,2,3,5" is cut to "1,2,3". The buffer was zeroed at the start, so
      // the text is already terminated.
      if (used + static_cast<size_t>(n) + 1 > allowed) return 1;
      std::memcpy(value + used, item, static_cast<size_t>(n));
      used += static_cast<size_t>(n);
      first = false;
      next = page + 1;
    }
  }
  return 1;
}

int ResolveJobValue(const JobValueContext& ctx, const char* name, bool systemForm, bool utf8, int, char* value,
                    size_t allowed, PlaceholderValueInfo* info) {
  PlaceholderValueInfo localInfo;
  // Lets the code below set the flags without testing for null.
  if (!info) info = &localInfo;
  // Assumed known from the start; the two places where no name matches clear it again.
  info->known = true;
  // Done before any lookup, so a failing name leaves an empty value rather than old buffer
  // contents.
  std::memset(value, 0, allowed + 1);
  const ValueOut out{ctx, utf8, value, allowed, info};
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };

  // ---- System form ----
  if (is("UserName") || is("DateStamp") || is("JobName")) {
    // These three names exist only in the system form; asked in the driver's form they fail.
    if (!systemForm) return 0;
    info->name = !is("DateStamp");
    if (is("UserName")) {
      const DWORD jobId = ctx.pdev ? ctx.pdev->dwJobId : 0;
      if (utf8)
        GetJobOwnerName(ctx.printer, jobId, value, allowed + 1);
      else
        GetJobOwnerNameAnsi(ctx.printer, jobId, value, allowed + 1);
      return 1;
    }
    if (is("DateStamp")) {
      SYSTEMTIME t{};
      GetLocalTime(&t);
      char text[16];
      // Month and day are padded to two digits, so the text is eight digits with no separators.
      std::snprintf(text, sizeof(text), "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
      return out.Text(text);
    }
    return ctx.pdev ? out.Wide(ctx.pdev->szDocName, 201) : out.Text("");
  }
  // Values without a source answer in either form.
  if (is("PPSParam2") || is("PPSMediaPrePrinted")) return 1;
  if (systemForm) {
    // Every other value is the driver's own: asked in the system form it fails; an unknown name stays empty.
    if (IsDriverValueName(name) || IsInterimValueName(name)) return 0;
    info->known = false;
    return 1;
  }
  // Tried before the OEMDEV check, so interim-screen values are still looked up for a context
  // without one.
  if (IsInterimValueName(name)) return ResolveInterimValue(ctx, name, utf8, value, allowed, info);

  OEMDEV* dev = ctx.dev;
  const DeviceDescription* desc = ctx.desc;
  // Everything below reads the OEMDEV. Without it even an unknown name fails here instead of
  // resolving to empty.
  if (!dev) return 0;

  // ---- Job, user, printer ----
  info->name = is("JobNameCustom") || is("HostName");
  if (is("JobNameCustom")) return out.Wide(dev->szJobName, 65);
  if (is("HostName")) {
    GetHostName(ctx.printer, value, allowed + 1, utf8 ? 1 : 2);
    return 1;
  }
  if (is("EmailAddress")) return out.Wide(dev->szEmailAddress, 129);
  if (is("AccessNumber")) {
    // The query is limited to 10 bytes, five UTF-16 characters; the sixth element of wide stays
    // zero as terminator. A longer stored value makes the query fail, and the name fails with it.
    BYTE data[12] = {};
    DWORD type = 0, needed = 0;
    if (!ctx.printer || GetPrinterDataW(ctx.printer, WSTR("ChargeNumber"), &type, data, 10, &needed) != ERROR_SUCCESS)
      return 0;
    WCHAR wide[6] = {};
    std::memcpy(wide, data, 10);
    char ansi[5] = {};
    WideToCodePage(wide, -1, ansi, sizeof(ansi), 0);
    return out.Text(ansi);
  }
  if (is("DriverJobId")) {
    char id[27] = {};
    // Copies 26 bytes into a zeroed 27-byte buffer, so the id is terminated even when its field is
    // full.
    if (ctx.pdev) std::memcpy(id, ctx.pdev->szDriverJobId, 26);
    return out.Text(id);
  }
  if (is("Copies")) return out.Number("%lld", dev->nCopies);
  if (is("PublicUser")) return out.Text("Public");

  // ---- Authentication ----
  AuthSource src;
  src.dev = dev;
  // The record counts only once bRead is set; an entry that was merely created is all zeros and
  // would blank out the OEMDEV's values.
  if (ctx.auth && ctx.auth->bRead) src.record = ctx.auth->userAuth;
  const int auth = AuthValue(out, name, src);
  if (auth >= 0) return auth;
  // This password and the next come from the OEMDEV even when a UserAuth record was read.
  if (is("Password")) return PasswordValue(out, name, dev->szSecurePass, 73, dev->nSecurePassLen);
  if (is("CSE_Password")) return PasswordValue(out, name, dev->szPassCopyPass, 73, dev->nPassCopyPassLen);

  // ---- Paper ----
  if (is("OutPaperSize") || is("CustomPaperWidthM") || is("CustomPaperHeightM") || is("CustomPaperWidthI") ||
      is("CustomPaperHeightI"))
    return PaperJobValue(ctx, name, out.utf8, value, allowed);

  // ---- Trays and media ----
  if (is("InTray")) {
    const char* w = CommandWord(desc ? desc->InTrayList : nullptr, dev->nDefaultSource);
    return out.ModelText(w ? w : "");
  }
  if (is("MediaType") || is("MediaWeight") || is("MediaColor")) {
    // With MediaTypeDetail the type comes from the default source's tray row, otherwise from the
    // job's nMediaType. A missing tray row fails, while an id without a command word gives an
    // empty value.
    const bool detail = desc && desc->MediaTypeDetail;
    int32_t id = 0;
    if (is("MediaType")) {
      if (detail) {
        if (!DefaultSourceTrayField(
                dev, [](const PaperTrayInfo& r) { return r.nPaperType2; }, &id))
          return 0;
      } else {
        id = dev->nMediaType;
      }
      const char* w = CommandWord(desc ? desc->MediaTypeList : nullptr, id);
      return out.ModelText(w ? w : "");
    }
    // Weight and color exist only for models with media details. This also guarantees that desc is
    // not null below.
    if (!detail) return 0;
    if (is("MediaWeight")) {
      if (!DefaultSourceTrayField(
              dev, [](const PaperTrayInfo& r) { return r.nPaperWeight; }, &id))
        return 0;
      const char* w = CommandWord(desc->MediaWeightList, id);
      return out.ModelText(w ? w : "");
    }
    if (!DefaultSourceTrayField(
            dev, [](const PaperTrayInfo& r) { return r.nPaperColor; }, &id))
      return 0;
    const char* w = CommandWord(desc->MediaColorList, id);
    return out.ModelText(w ? w : "");
  }
  if (is("OutputTray")) {
    if (!desc || !desc->OutputTrayList) return 0;
    // This list ends at its first row with id 0.
    const char* w = "";
    // Since the walk ends at id 0, an nOutBin of 0 finds no row and gives an empty value.
    for (const OptionItemD* r = desc->OutputTrayList; r->szKeyword[0] && r->nValue != 0; ++r)
      if (r->nValue == dev->nOutBin) {
        w = r->szText;
        break;
      }
    return out.ModelText(w);
  }
  if (is("PaperArrangement")) {
    if (!desc || !desc->PaperArrangementList) return 0;
    const char* w = CommandWord(desc->PaperArrangementList, dev->bPaperArrangement);
    return out.ModelText(w ? w : "");
  }
  if (is("FrontCoverTray") || is("BackCoverTray") || is("OHPOpTray")) {
    const int tray = is("FrontCoverTray")  ? dev->nFrontCoverTray
                     : is("BackCoverTray") ? dev->nBackCoverTray
                                           : dev->nOHPTray;
    const InTrayRow* row = FindInTrayRow(dev, tray);
    if (!row) return 0;
    char text[129] = {};
    // The local copy has one byte more than the 128 copied, so a tray text without a terminator
    // still ends.
    std::memcpy(text, row->szTrayText, 128);
    return out.ModelText(text);
  }
  if (!std::strncmp(name, "FCTray", 6) || !std::strncmp(name, "BCTray", 6)) {
    const int tray = name[0] == 'F' ? dev->nFrontCoverTray : dev->nBackCoverTray;
    const char* rest = name + 6;
    // A missing list is passed as null by the callers below instead of going through CommandWord,
    // which would answer "" and lose the "NOSET".
    auto word = [&](const char* w) { return out.ModelText(w ? w : "NOSET"); };
    if (!std::strcmp(rest, "MediaType"))
      return word(desc && desc->MediaTypeList ? CommandWord(desc->MediaTypeList, GetTrayMediaType(nullptr, tray, dev))
                                              : nullptr);
    if (!std::strcmp(rest, "MediaWeight"))
      return word(desc && desc->MediaWeightList
                      ? CommandWord(desc->MediaWeightList, GetTrayMediaWeight(desc, tray, dev))
                      : nullptr);
    if (!std::strcmp(rest, "MediaColor"))
      return word(desc && desc->MediaColorList ? CommandWord(desc->MediaColorList, GetTrayMediaColor(desc, tray, dev))
                                               : nullptr);
    // A name with one of the two prefixes but another ending matches nothing further down and ends
    // as an unknown value.
    if (!std::strcmp(rest, "MediaPrePunched")) return out.Text(GetTrayMediaPrePunched(desc, tray, dev) ? "ON" : "OFF");
  }

  // ---- Finishing ----
  if (is("HolePunch")) {
    if (!dev->bPunch) return out.Text("OFF");
    // The text is the stored number plus one: 1 gives "2" and 3 gives "4".
    switch (dev->nPunchNum) {
      case 1:
        return out.Text("2");
      case 2:
        return out.Text("3");
      case 3:
        return out.Text("4");
      default:
        return out.Text("OFF");
    }
  }
  if (is("Staple")) {
    // The center staple is reported only while bStaple is off; with it on, the mode alone decides.
    if (!dev->bStaple) return out.Text(dev->bCenterStapleFold ? "CENTER" : "OFF");
    switch (dev->nStapleMode) {
      case 3:
        return out.Text("LEFT1POINT");
      case 4:
        return out.Text("RIGHT1POINT");
      case 5:
      case 6:
      case 7:
        return out.Text("ANY2POINT");
      default:
        return out.Text("OFF");
    }
  }
  if (is("Binding")) {
    int edge = dev->nBinding;
    // Edge 14 is not a result itself: it is worked out from the paper, orientation and layout
    // before the switch turns it into a word.
    if (edge == 14)
      edge = GetAutoBindingEdgeWithLayout(desc, ResolveOutputPaperId(desc, dev->nPaperSize, dev->nOutPaperSize),
                                          dev->nOrientation, dev);
    switch (edge) {
      case 1:
      case 5:
      case 16:
        return out.Text("RIGHT");
      case 2:
      case 6:
      case 17:
        return out.Text("TOP");
      default:
        return out.Text("LEFT");
    }
  }
  if (is("Duplex")) {
    if (dev->nDuplex == 1) return out.Text("OFF");
    // Modes 3 and 4 count as duplex only on a model with BookletPrint; without a description they
    // give OFF.
    if (dev->nDuplex == 3 || dev->nDuplex == 4) return out.Text(desc && desc->BookletPrint ? "ON" : "OFF");
    return out.Text("ON");
  }
  if (is("DivideFinish")) return out.Number("%lld", dev->nPageLoopNum);

  // ---- Image shift ----
  static const struct {
    // Pairs each name with its OEMDEV member, so another shift value needs only a new row here and
    // its name in IsDriverValueName.
    const char* name;
    int16_t OEMDEV::*field;
  } kShifts[] = {
      {"ImgShiftMFP_FrontH", &OEMDEV::nFrontImgShiftX},   {"ImgShiftMFP_FrontV", &OEMDEV::nFrontImgShiftY},
      {"ImgShiftMFP_FrontI", &OEMDEV::nFrontImgShiftGap}, {"ImgShiftMFP_FrontO", &OEMDEV::nFrontImgShiftOutOfs},
      {"ImgShiftMFP_BackH", &OEMDEV::nBackImgShiftX},     {"ImgShiftMFP_BackV", &OEMDEV::nBackImgShiftY},
      {"ImgShiftMFP_BackI", &OEMDEV::nBackImgShiftGap},   {"ImgShiftMFP_BackO", &OEMDEV::nBackImgShiftOutOfs},
  };
  for (const auto& s : kShifts)
    if (is(s.name)) return out.Number("%lld", dev->*s.field);

  // ---- Colour adjustment ----
  if (is("ColAdj_Brightness") || is("ColAdj_Contrast")) {
    // The division cuts toward zero: 12 gives 2, sent as "+2", -10 gives "-2", and -3 gives "0"
    // without a sign.
    const int v = (is("ColAdj_Brightness") ? dev->nMonoBrightness : dev->nMonoContrast) / 5;
    return out.Number(v > 0 ? "%+lld" : "%lld", v);
  }

  // ---- Stamps, page numbers, dates, header and footer ----
  if (is("DateStampType")) return out.Text("TYPE1");
  if (is("DPE_DateTimeDate")) {
    if (!dev->DateTimePageNo.bDateTime) return 0;
    return out.Text(DateWord(dev->DPE_DateTime.wDateFormat));
  }
  if (is("DPE_DateTimeTime")) {
    if (!dev->DateTimePageNo.bDateTime) return 0;
    // A cleared bTimeFormat is passed on as 0, which TimeWord turns into OFF whatever wTimeFormat
    // holds.
    return out.Text(TimeWord(dev->DPE_DateTime.bTimeFormat ? dev->DPE_DateTime.wTimeFormat : 0));
  }
  if (is("PageStampStartPage")) return out.Number("%lld", dev->nPageStampStartPage);
  if (is("PageStampStartNumber")) return out.Number("%lld", dev->nPageStampStartNum);
  if (is("DPE_PageNumStartPage")) return out.Number("%lld", dev->DateTimePageNo.nPN_StartPage);
  if (is("DPE_PageNumStartNum")) return out.Number("%lld", dev->DateTimePageNo.nPN_StartNum);
  if (is("DPE_PN_ChapterNum")) return out.Number("%lld", dev->DateTimePageNo.nPN_ChapterNum);
  if (is("NumberingDensity")) return out.Number("%lld", dev->nNumberingDensity);
  if (is("NumberingColor"))
    return out.Text(dev->nNumberingColor == 1 ? "RED" : dev->nNumberingColor == 2 ? "BLUE" : "BLACK");
  if (is("NumberingStartNumber")) return out.Number("%lld", dev->nNumberingStartNum);
  if (is("StartNumber")) return out.Number("%lld", dev->dwStartNumber);
  if (is("HFE_SelectDevSetting")) return out.Number("%lld", dev->nHFE_DevSetting);
  if (is("HFE_HeadStartNum") || is("HFE_FootStartNum")) return out.Number("%lld", dev->dwHFE_StartNumber);

  // ---- Copy protect ----
  if (is("CP_Pattern") || is("CP_Pattern2")) {
    std::string text;
    // Takes the modifiable OEMDEV, because on some models building the pattern also updates
    // nStampType.
    CopyProtectPattern(ctx, dev, is("CP_Pattern2"), &text);
    return out.Text(text.c_str());
  }
  if (is("CP_PatIdx")) {
    int index = 0;
    if (dev->bCopyProtect && dev->bStamp) {
      // With CopyProtect 2, numbers from 101 up are shifted down by 100: 103 gives 3, while 7
      // stays 7. This path does not read nStampType, so it does not matter whether a pattern was
      // asked for first.
      if (desc && desc->CopyProtect == 2)
        index = dev->nFixedStamp >= 101 ? dev->nFixedStamp - 100 : dev->nFixedStamp;
      else
        index = dev->nStampType == 1 ? dev->nRecordStamp : dev->nFixedStamp;
    }
    char text[48];
    // Eight positions, as in CP_Pattern; only the first, the stamp's slot, carries an index.
    std::snprintf(text, sizeof(text), "%d,0,0,0,0,0,0,0", index);
    return out.Text(text);
  }
  if (is("CP_Date") || is("CP_Date2") || is("CP_Time") || is("CP_Time2")) {
    if (!dev->bTimeDate) return 0;
    if (is("CP_Date")) return out.Text(DateWord(dev->nDateFormat));
    if (is("CP_Date2")) return out.Text(DateWord(dev->CP_DateTime.wDateFormat));
    if (is("CP_Time")) return out.Text(TimeWord(dev->nTimeFormat));
    return out.Text(TimeWord(dev->CP_DateTime.bTimeFormat ? dev->CP_DateTime.wTimeFormat : 0));
  }
  if (is("CP_PatSize")) return out.Text(dev->nPatternSize == 1 ? "NORMAL" : dev->nPatternSize == 3 ? "LARGE" : "SMALL");
  if (is("CP_Effect")) return out.Text(dev->nPattern == 1 ? "EFFECT2" : "EFFECT1");
  if (is("CP_Composition")) {
    // bCompositeMethod chooses between two sets of settings, here and for color and density; keep
    // the three in agreement.
    const int v = dev->bCompositeMethod ? dev->nCPE_CP_Placement : dev->nCPE_SS_Placement;
    return out.Text(v == 1 ? "COMPOSITION2" : "COMPOSITION1");
  }
  if (is("CP_Color")) {
    const int v = dev->bCompositeMethod ? dev->nCPE_CP_Color : dev->nCPE_SS_Color;
    return out.Text(v == 6 ? "MAGENTA" : v == 7 ? "CYAN" : "BLACK");
  }
  if (is("CP_Density")) {
    const int v = dev->bCompositeMethod ? dev->nCPE_CP_Density : dev->nCPE_SS_Density;
    return out.Text(v == -1 ? "DENSITYL1" : v == 1 ? "DENSITYD1" : v == 2 ? "DENSITYD2" : "DENSITYN");
  }
  if (is("CP_Contrast")) {
    // Contrast is read from one set only; without bCompositeMethod it is 0 and gives CONTRASTN.
    const int v = dev->bCompositeMethod ? dev->nCPE_CP_Contrast : 0;
    switch (v) {
      case -2:
        return out.Text("CONTRASTM2");
      case -1:
        return out.Text("CONTRASTM1");
      case 1:
        return out.Text("CONTRASTP1");
      case 2:
        return out.Text("CONTRASTP2");
      default:
        return out.Text("CONTRASTN");
    }
  }
  if (is("CP_Angle")) return out.Text(dev->nAngle == 0 ? "45" : dev->nAngle == 2 ? "315" : "0");

  // ---- Chapters and per-page settings ----
  if (is("Chapter")) {
    // Sized allowed + 1 because FormatChapterPageValue clears that many bytes.
    std::vector<char> pages(allowed + 1, 0);
    FormatChapterPageValue(dev->szChapterPage, pages.data(), allowed);
    return out.Text(pages.data());
  }
  if (!std::strncmp(name, "PPSIndex", 8)) {
    long long n = 0;
    for (const char* p = name + 8; *p; ++p) {
      // The low four bits of '0' to '9' are the digit's value, so PPSIndex12 goes 1, then 12.
      // Characters whose low bits exceed 9 are skipped.
      const int d = *p & 0x0F;
      if (d <= 9 && n < 100000000) n = n * 10 + d;  // held far below overflow: no page index is that long
    }
    // A name with no number, or with 0, gives 1, so the index sent is at least 1.
    return out.Number("%lld", n >= 1 ? n : 1);
  }
  if (is("PPSParam") || is("PPSInsertPages")) {
    // No job carries a per-page settings list, so these have nothing to give.
    Note("no per-page settings list in this job", name);
    return 0;
  }
  // No group claimed the name: the value stays empty and the call still succeeds, with known
  // telling the caller the difference.
  info->known = false;
  return 1;
}
