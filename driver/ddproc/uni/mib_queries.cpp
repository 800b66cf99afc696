// The device queries over SNMP and their exports.
#include "mib_queries.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ddproc_startup.h"
#include "ddproc_text.h"
#include "snmp_api.h"
#include "snmp_manager.h"

namespace {

using ddproc::CopyText;
using ddproc::EqualsNoCase;

// ---- Object texts ----
constexpr char kSysDescr[] = ".1.3.6.1.2.1.1.1";
// The instance ".0" is already part of this text, so it is asked with an empty suffix; the column
// texts below need a row suffix to name an object.
constexpr char kSysObjectId[] = ".1.3.6.1.2.1.1.2.0";
constexpr char kHrStorageType[] = ".1.3.6.1.2.1.25.2.3.1.2";
constexpr char kHrStorageSize[] = ".1.3.6.1.2.1.25.2.3.1.5";
constexpr char kPrtInputType[] = ".1.3.6.1.2.1.43.8.2.1.2";
constexpr char kDuplexInput[] = ".1.3.6.1.2.1.43.13.4.1.2";
constexpr char kOutTrayObject[] = ".1.3.6.1.4.1.99871.1.1.1.5.6.3.1.5";
constexpr char kSuppliesMax[] = ".1.3.6.1.2.1.43.11.1.1.8";
constexpr char kSuppliesLevel[] = ".1.3.6.1.2.1.43.11.1.1.9";
constexpr char kOverlayColumn2[] = ".1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.2.1";
constexpr char kOverlayColumn3[] = ".1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.3.1";
constexpr char kOverlayColumn4[] = ".1.3.6.1.4.1.99871.1.1.1.1.6.12.1.1.4.1";
// The index equals the column number in the text, so slots 0 and 1 are null and must not be passed
// to Get, which builds a std::string from its base.
constexpr const char* kProfileColumns[7] = {nullptr,
                                            nullptr,
                                            ".1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.2.1",
                                            ".1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.3.1",
                                            ".1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.4.1",
                                            ".1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.5.1",
                                            ".1.3.6.1.4.1.99871.1.1.1.1.6.13.1.1.6.1"};
constexpr char kMemoryCardType[] = "1.3.6.1.2.1.25.2.1.5";
constexpr char kHddType[] = "1.3.6.1.2.1.25.2.1.4";

// ---- Option rules ----
const MibRule kOpMachine[] = {{"OpMachine1", ".1.3.6.1.2.1.1.1", ".0", 2, "Color TN47-2"}};
// Each rule sends its own GET of the same object and wants an exact number: 256 matches on the
// second request, while 200 matches nothing and, with no fallback rule here, leaves the option's
// value empty.
const MibRule kOpMemory[] = {
    {"128MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "128"},   {"256MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "256"},
    {"384MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "384"},   {"512MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "512"},
    {"640MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "640"},   {"768MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "768"},
    {"896MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "896"},   {"1024MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "1024"},
    {"1536MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", 1, "1536"},
};
// The first match wins, so order matters: a card type found at .3 answers EnaOpMemoryCard1COK
// before .2 is asked. The last rule has no object and is the fallback when no row matched.
const MibRule kOpMemoryCard1[] = {
    {"EnaOpMemoryCard1COK", ".1.3.6.1.2.1.25.2.3.1.2", ".3", 3, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1COK", ".1.3.6.1.2.1.25.2.3.1.2", ".5", 3, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1CNG", ".1.3.6.1.2.1.25.2.3.1.2", ".2", 3, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1CNG", ".1.3.6.1.2.1.25.2.3.1.2", ".4", 3, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1", ".1.3.6.1.2.1.25.2.3.1.2", ".2", 3, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1", ".1.3.6.1.2.1.25.2.3.1.2", ".3", 3, "1.3.6.1.2.1.25.2.1.5"},
    {"DisOpMemoryCard1", "", "", 0, ""},
};
// Row .2 of the same column is also asked for the memory card; the type it holds decides which of
// the two options matches.
const MibRule kOpHDD[] = {{"EnaOpHDD", ".1.3.6.1.2.1.25.2.3.1.2", ".2", 3, "1.3.6.1.2.1.25.2.1.4"},
                          {"DisOpHDD", "", "", 0, ""}};
// Comparison 0 takes an answer without error status as proof that the tray's row exists, whatever
// its value; an error status moves on to the fallback. The other trays and the duplex unit work
// the same way.
const MibRule kOpInTray2[] = {{"EnaOpInTray2", ".1.3.6.1.2.1.43.8.2.1.2", ".1.2", 0, ""},
                              {"DisOpInTray2", "", "", 0, ""}};
const MibRule kOpInTray3[] = {{"EnaOpInTray3", ".1.3.6.1.2.1.43.8.2.1.2", ".1.3", 0, ""},
                              {"DisOpInTray3", "", "", 0, ""}};
const MibRule kOpInTray4[] = {{"EnaOpInTray4", ".1.3.6.1.2.1.43.8.2.1.2", ".1.4", 0, ""},
                              {"DisOpInTray4", "", "", 0, ""}};
const MibRule kOpInTray5[] = {{"EnaOpInTray5", ".1.3.6.1.2.1.43.8.2.1.2", ".1.5", 0, ""},
                              {"DisOpInTray5", "", "", 0, ""}};
const MibRule kOpDuplex[] = {{"EnaOpDuplex", ".1.3.6.1.2.1.43.13.4.1.2", ".1.2", 0, ""},
                             {"DisOpDuplex", "", "", 0, ""}};
const MibRule kOpOutTray1[] = {{"EnaOpOutTray1", ".1.3.6.1.4.1.99871.1.1.1.5.6.3.1.5", ".1", 1, "11"},
                               {"DisOpOutTray1", "", "", 0, ""}};
// A lone rule without an object gives a constant result, and no request is sent for it.
const MibRule kOpOutTray2[] = {{"DisOpOutTray2", "", "", 0, ""}};
const MibRule kOpOutTray3[] = {{"DisOpOutTray3", "", "", 0, ""}};
const MibRule kOpOutTray4[] = {{"DisOpOutTray4", "", "", 0, ""}};

// The rule count comes from sizeof, so the second argument must be a real array; a pointer would
// give a wrong count.
#define MIB_ENTRY(name, rules) \
  { name, static_cast<int32_t>(sizeof(rules) / sizeof(rules[0])), rules }
const MibOptionEntry kOptionTable[] = {
    MIB_ENTRY("OpMachine", kOpMachine),         MIB_ENTRY("OpMemory", kOpMemory),
    MIB_ENTRY("OpMemoryCard1", kOpMemoryCard1), MIB_ENTRY("OpHDD", kOpHDD),
    MIB_ENTRY("OpInTray2", kOpInTray2),         MIB_ENTRY("OpInTray3", kOpInTray3),
    MIB_ENTRY("OpInTray4", kOpInTray4),         MIB_ENTRY("OpInTray5", kOpInTray5),
    MIB_ENTRY("OpDuplex", kOpDuplex),           MIB_ENTRY("OpOutTray1", kOpOutTray1),
    MIB_ENTRY("OpOutTray2", kOpOutTray2),       MIB_ENTRY("OpOutTray3", kOpOutTray3),
    MIB_ENTRY("OpOutTray4", kOpOutTray4),
};
#undef MIB_ENTRY
constexpr int32_t kOptionCount = static_cast<int32_t>(sizeof(kOptionTable) / sizeof(kOptionTable[0]));
// The count is handed out through MibOptionTable and MIB_OptionReqInfo, so adding or removing an
// entry has to be a deliberate change here too.
static_assert(kOptionCount == 13);

const MibRequestInfo kOptionReqInfo = {kOptionCount, kOptionTable};
// Zero rules: the model check compares nothing, in line with MIB_IsModelOK, which sends no
// request.
const MibRequestInfo kModelCheckInfo = {0, nullptr};

// The suffix is appended to both the maximum and the level column, so ".1.2" reads the two values
// of one supply. Kinds that send no request leave it empty. The kMrkEnd item must stay last, since
// users of the bare pointer have no count.
const MrkSupItem kSupplies[] = {
    {"Consumable1", kMrkNoValue, 0, 0, "", 0},
    {"Consumable2", kMrkPercent, 1, 0, ".1.1", static_cast<int32_t>(RGB(0, 255, 255))},
    {"Consumable3", kMrkPercent, 1, 0, ".1.2", static_cast<int32_t>(RGB(255, 0, 255))},
    {"Consumable4", kMrkPercent, 1, 0, ".1.3", static_cast<int32_t>(RGB(255, 255, 0))},
    {"Consumable5", kMrkPercent, 1, 0, ".1.4", static_cast<int32_t>(RGB(0, 0, 0))},
    {"Consumable6", kMrkHidden, 0, 0, "", 0},
    {"Consumable7", kMrkHidden, 1, 0, "", 0},
    {"Consumable8", kMrkHidden, 1, 0, "", 0},
    {"Consumable9", kMrkHidden, 1, 0, "", 0},
    {"Consumable10", kMrkHidden, 1, 0, "", 0},
    {"Consumable11", kMrkState, 0, 1, ".1.8", 0},
    {"Consumable12", kMrkHidden, 0, 0, "", 0},
    {"", kMrkEnd, 0, 0, "", 0},
};

// Maps the location number of a profile row to its keyword; a number not listed here drops the row
// from the result.
struct ProfileLocation {
  int32_t value;
  const char* keyword;
};
const ProfileLocation kProfileLocations[] = {
    {1, "internalROM"}, {2, "internalHD"}, {3, "Prof_Memory"}, {4, "Prof_HDD"}, {5, "Prof_MemoryCard1"}};

// The arcs of a dotted text (a leading dot allowed); false for anything else.
bool ParseArcs(const char* text, std::vector<uint32_t>* arcs) {
  // The output is emptied first, but a later failure can leave the arcs read so far in it, so it
  // counts only when the result is true.
  arcs->clear();
  const char* p = text;
  if (*p == '.') ++p;
  uint64_t v = 0;
  int digits = 0;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<uint64_t>(*p - '0');
      // The digit limit is tested along with the value, so v cannot overflow 64 bits: 4294967295
      // is accepted, 4294967296 and any arc of eleven digits are refused.
      if (++digits > 10 || v > 0xFFFFFFFFull) return false;
    } else if (*p == '.' || *p == '\0') {
      // Refuses an empty arc, so "1..3", "1." and an empty text all fail.
      if (!digits) return false;
      arcs->push_back(static_cast<uint32_t>(v));
      v = 0;
      digits = 0;
      if (!*p) return true;
    } else {
      return false;
    }
  }
}

// One answer of a GET, copied out of the binding (the binding is freed after every request).
struct MibAnswer {
  int32_t status = 0;
  int32_t index = 0;
  BYTE type = ASN_NULL;
  // Meaningful only when IsInteger() holds; likewise text needs IsText(), and arcs an object
  // identifier type. Fields that do not fit the type keep their defaults.
  int32_t number = 0;
  char text[128] = {};  // per call: no scratch buffer is shared between queries
  std::vector<uint32_t> arcs;

  // A request can succeed while the device reports an error in status and index; the value counts
  // only when both are zero.
  bool Clean() const { return status == 0 && index == 0; }
  // These types are all read through the signed number member, so an unsigned value above
  // 2147483647 comes out negative.
  bool IsInteger() const {
    return type == ASN_INTEGER || type == ASN_COUNTER32 || type == ASN_GAUGE32 || type == ASN_TIMETICKS ||
           type == ASN_UNSIGNED32;
  }
  // These types share the string layout of length and stream, which lets Get copy them in one way.
  bool IsText() const {
    return type == ASN_OCTETSTRING || type == ASN_SEQUENCE || type == ASN_IPADDRESS || type == ASN_OPAQUE ||
           type == ASN_BITS;
  }
};

// A session of the bound manager, closed when it goes out of scope. The whole query it serves has a time
// limit: a request never waits past it (near the end the session is opened again with a shorter time-out and
// fewer retries), and once it has passed every request fails at once with kSnmpErrorNoAnswer.
class MibSession {
 public:
  // Opens the session at once through the function table, so callers check IsSnmpApiComplete()
  // first. The deadline is fixed here for the whole query, and opening the session again does not
  // extend it. Host and community are copied because reopening needs them, and because the open
  // call takes writable text.
  MibSession(const char* host, const char* community, INT timeoutMs, INT retries)
      : table_(GetSnmpApiTable()),
        host_(host ? host : ""),
        community_(community ? community : ""),
        timeoutMs_(timeoutMs),
        retries_(retries),
        deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(MibQueryTimeLimitMs())) {
    OpenWith(timeoutMs_, retries_);
  }
  ~MibSession() { Close(); }
  // A copy would close the same session handle a second time.
  MibSession(const MibSession&) = delete;
  MibSession& operator=(const MibSession&) = delete;
  bool Open() const { return session_ != nullptr; }
  // True once a request found the query's time used up.
  bool TimedOut() const { return timedOut_; }
  // True when a request went unanswered after the device had answered others: a walk then did not reach its
  // table's end within the query's time (the last requests, shortened to fit it, may end just before it).
  bool UnansweredAfterAnswers() const { return answered_ > 0 && GetLastError() == kSnmpErrorNoAnswer; }

  // GETs base + suffix; false when the request failed.
  bool Get(const char* base, const char* suffix, MibAnswer* out) {
    // Must come before session_ is used: it may replace the session, and it fails when there is
    // none.
    if (!FitIntoTimeLimit()) return false;
    std::string text = std::string(base) + (suffix ? suffix : "");
    if (text.size() > 255) text.resize(255);
    SnmpVarBindList list{};
    // The array comes from the library's own allocator because VarBindListFree releases it
    // together with the name and the value.
    list.list = static_cast<SnmpVarBind*>(table_.MemAlloc(sizeof(SnmpVarBind)));
    if (!list.list) return false;
    list.len = 1;
    // A GET carries no value, and a null type also leaves the free below no value to release when
    // the text cannot be converted.
    list.list[0].value.asnType = ASN_NULL;
    if (!table_.StrToOid(text.data(), &list.list[0].name)) {
      table_.VarBindListFree(&list);
      return false;
    }
    AsnInteger status = 0, index = 0;
    // A true result means that the device answered, even with an error status; false means there
    // was no usable answer.
    BOOL ok = table_.MgrRequest(session_, SNMP_PDU_GET, &list, &status, &index);
    if (ok) ++answered_;
    // A failure after the deadline marks the whole query as timed out, which QueryEnd reports. An
    // earlier failure affects just the row being asked.
    if (!ok && std::chrono::steady_clock::now() >= deadline_) timedOut_ = true;
    if (ok) {
      *out = MibAnswer{};
      out->status = status;
      out->index = index;
      // This refers into the binding, so everything needed is copied out before VarBindListFree
      // below.
      const AsnAny& v = list.list[0].value;
      out->type = v.asnType;
      if (out->IsInteger()) {
        out->number = v.asnValue.number;
      } else if (out->IsText()) {
        size_t n = v.asnValue.string.stream ? v.asnValue.string.length : 0;
        // Cuts to 127 bytes to leave room for the terminator, because the device's string carries
        // a length and need not end in zero.
        if (n > sizeof(out->text) - 1) n = sizeof(out->text) - 1;
        if (n) std::memcpy(out->text, v.asnValue.string.stream, n);
        out->text[n] = '\0';
      } else if (v.asnType == ASN_OBJECTIDENTIFIER && v.asnValue.object.ids) {
        out->arcs.assign(v.asnValue.object.ids, v.asnValue.object.ids + v.asnValue.object.idLength);
      }
    }
    table_.VarBindListFree(&list);
    return ok != FALSE;
  }

  // GetMibString: the text of a clean text answer (cut to 127 characters), else empty.
  bool GetString(const char* base, const char* suffix, char out[128]) {
    MibAnswer a;
    if (!Get(base, suffix, &a)) return false;
    // An error status or another type becomes an empty text with a true result. The table walks
    // depend on this: asking past the last row gives an empty text, not a failure.
    CopyText(out, 128, a.Clean() && a.IsText() ? a.text : "");
    return true;
  }

  // GetMibInteger: *valid for a clean integer answer, *value the number, else -1.
  bool GetInteger(const char* base, const char* suffix, int32_t* value, bool* valid) {
    MibAnswer a;
    // On failure neither output is written, so callers set both beforehand.
    if (!Get(base, suffix, &a)) return false;
    *valid = a.Clean() && a.IsInteger();
    *value = *valid ? a.number : -1;
    return true;
  }

 private:
  void OpenWith(INT timeoutMs, INT retries) {
    Close();
    // May give null; Open() and FitIntoTimeLimit() report that to the callers.
    session_ = table_.MgrOpen(host_.data(), community_.data(), timeoutMs, retries);
    // Remembers what the current session was opened with, so that FitIntoTimeLimit() reopens it
    // just when the values change.
    openTimeoutMs_ = timeoutMs;
    openRetries_ = retries;
  }
  void Close() {
    if (session_) table_.MgrClose(session_);
    // Reset so that a reopen that fails, followed by the destructor, does not close the old handle
    // again.
    session_ = nullptr;
  }
  // Makes the next request end by the deadline; false (kSnmpErrorNoAnswer) when no time is left.
  bool FitIntoTimeLimit() {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
    // Once set, timedOut_ stays set, so the remaining rows of a query fail here without sending.
    if (left <= 0 || timedOut_) {
      timedOut_ = true;
      SetLastError(kSnmpErrorNoAnswer);
      return false;
    }
    // The longest wait of one request is the time-out times all sends: 2000 ms with 2 retries is
    // 6000 ms. The product is taken in 64 bits so that it cannot overflow INT.
    const long long full = static_cast<long long>(timeoutMs_) * (retries_ + 1);
    // The time left only shrinks, so a session that was once shortened does not come back to this
    // case.
    if (full <= left) return session_ != nullptr;
    // Fewer sends, each no longer than the session's time-out, all of them within what is left.
    const long long perSend = std::min<long long>(timeoutMs_ > 0 ? timeoutMs_ : left, left);
    // For example, a 2000 ms time-out with 2 retries and 5000 ms left gives perSend 2000, so 5000
    // / 2000 - 1 = 1 retry and a time-out of 5000 / 2 = 2500 ms. Here left is at least 1, so
    // neither division is by zero.
    const INT retries = static_cast<INT>(std::max<long long>(0, left / perSend - 1));
    const INT timeout = static_cast<INT>(std::max<long long>(1, left / (retries + 1)));
    if (timeout != openTimeoutMs_ || retries != openRetries_) OpenWith(timeout, retries);
    return session_ != nullptr;
  }

  const SnmpApiTable& table_;
  std::string host_;
  std::string community_;
  // The values asked for at construction stay unchanged as the base of each calculation; the
  // openTimeoutMs_ and openRetries_ pair describes the session as it is now.
  INT timeoutMs_;
  INT retries_;
  // Kept on the steady clock, so a change of the system time neither shortens nor extends the
  // query.
  std::chrono::steady_clock::time_point deadline_;
  LPSNMP_MGR_SESSION session_ = nullptr;
  INT openTimeoutMs_ = 0;
  INT openRetries_ = 0;
  bool timedOut_ = false;
  long answered_ = 0;
};

// Ends a walk that did not reach its table's end: one past its last row, or left unanswered after the device had
// answered, fails with kMibErrorTableWithoutEnd; any other failure keeps the request's own error.
template <typename T>
T* WalkFailed(const MibSession& session, bool pastLastRow) {
  // Reads the last error left by the failed request, so nothing that may change it should run in
  // between. Silence at row 3 after two answered rows gives kMibErrorTableWithoutEnd; silence at
  // the very first request keeps kSnmpErrorNoAnswer.
  if (pastLastRow || session.UnansweredAfterAnswers()) SetLastError(kMibErrorTableWithoutEnd);
  return nullptr;
}

// CompareMibRule: whether a rule's answer matches.
bool CompareMibRule(const MibRule& rule, const MibAnswer& a) {
  switch (rule.nCompare) {
    case 0:
      return a.status == 0;
    case 1: {
      if (!a.Clean() || !a.IsInteger()) return false;
      char* end = nullptr;
      long want = std::strtol(rule.szValue, &end, 10);
      // The whole rule text must be a number: an empty text or trailing characters give no match
      // rather than a comparison with a partial value.
      return end != rule.szValue && *end == '\0' && want == a.number;
    }
    case 2:
      // Exact and case-sensitive; the device's text must equal the rule's, with nothing before or
      // after it.
      return a.Clean() && a.IsText() && std::strcmp(a.text, rule.szValue) == 0;
    case 3: {
      if (!a.Clean() || a.type != ASN_OBJECTIDENTIFIER) return false;
      std::vector<uint32_t> want;
      // Compares numbers, not text, so a leading dot in the rule makes no difference.
      return ParseArcs(rule.szValue, &want) && want == a.arcs;
    }
    default:
      return false;
  }
}

// EvaluateMibRules: the result keyword of the first matching rule, or null.
const char* EvaluateMibRules(MibSession& session, const MibOptionEntry& entry) {
  for (int32_t i = 0; i < entry.nRules; ++i) {
    const MibRule& rule = entry.pRules[i];
    // A rule without an object matches unconditionally, so rules placed after it would never be
    // tried.
    if (!rule.szBaseOid[0]) return rule.szResult;
    if (!rule.szSuffix[0]) return nullptr;
    MibAnswer a;
    // A failed request ends the entry without reaching the fallback: a silent device leaves the
    // value empty instead of reporting the option as not installed.
    if (!session.Get(rule.szBaseOid, rule.szSuffix, &a)) return nullptr;
    if (CompareMibRule(rule, a)) return rule.szResult;
  }
  return nullptr;
}

// Refuses null alone and lets an empty host through, unlike QueryAccessByMib, which refuses both.
bool HostGiven(const char* host) { return host != nullptr; }

// The result of a query that asks row by row: one that ran out of time fails (kSnmpErrorNoAnswer), since
// the rows it did not reach are not known.
BOOL QueryEnd(const MibSession& session) {
  if (!session.TimedOut()) return TRUE;
  SetLastError(kSnmpErrorNoAnswer);
  return FALSE;
}

// Shared by the whole process and read once as a session is constructed, so a change applies to
// later queries and not to a running one.
DWORD g_queryTimeLimitMs = kMibDefaultQueryTimeLimitMs;

}  // namespace

// Zero restores the default; it does not mean a query without a limit.
void SetMibQueryTimeLimitMs(DWORD ms) { g_queryTimeLimitMs = ms ? ms : kMibDefaultQueryTimeLimitMs; }

DWORD MibQueryTimeLimitMs() { return g_queryTimeLimitMs; }

const MibOptionEntry* MibOptionTable(int32_t* count) {
  if (count) *count = kOptionCount;
  return kOptionTable;
}

const MrkSupItem* MrkSupItemTable() { return kSupplies; }

BOOL QueryAccessByMib(const char* host, const char* community) {
  if (!IsSnmpApiComplete()) return FALSE;
  if (!host || !*host) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MibSession session(host, community, kMibAccessTimeoutMs, kMibAccessRetries);
  if (!session.Open()) return FALSE;
  MibAnswer a;
  // Whatever the device answers counts as access, an error status included; the value is not
  // looked at.
  return session.Get(kSysObjectId, "", &a) ? TRUE : FALSE;
}

BOOL QueryOptionsByMib(const char* host, const char* community, int32_t count, OptionRequestRow* rows) {
  if (!IsSnmpApiComplete()) return FALSE;
  if (!HostGiven(host) || !rows || count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MibSession session(host, community, kMibQueryTimeoutMs, kMibQueryRetries);
  if (!session.Open()) return FALSE;
  for (int32_t r = 0; r < count; ++r) {
    OptionRequestRow& row = rows[r];
    // Cleared before the lookup, so an unknown option, a failed request or no matching rule all
    // leave an empty value, and the query goes on with the next row.
    std::memset(row.szValue, 0, sizeof(row.szValue));
    char option[32];
    CopyText(option, sizeof(option), row.szOption);
    for (const MibOptionEntry& entry : kOptionTable) {
      if (!EqualsNoCase(entry.szOption, option)) continue;
      if (const char* result = EvaluateMibRules(session, entry)) CopyText(row.szValue, sizeof(row.szValue), result);
      break;
    }
  }
  return QueryEnd(session);
}

BOOL QuerySuppliesByMib(const char* host, const char* community, int32_t count, MrkSupRow* rows) {
  if (!IsSnmpApiComplete()) return FALSE;
  if (!HostGiven(host) || !rows || count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MibSession session(host, community, kMibQueryTimeoutMs, kMibQueryRetries);
  if (!session.Open()) return FALSE;
  for (int32_t r = 0; r < count; ++r) {
    MrkSupRow& row = rows[r];
    // A row whose values cannot be read or used keeps these zeros, while the query itself can
    // still succeed.
    row.nKind = row.nValue = row.crBar = 0;
    char name[32];
    CopyText(name, sizeof(name), row.szName);
    const MrkSupItem* item = nullptr;
    for (const MrkSupItem& it : kSupplies) {
      if (it.nKind == kMrkEnd) break;
      if (EqualsNoCase(it.szName, name)) {
        item = &it;
        break;
      }
    }
    // An unknown supply name ends the whole query, unlike an unknown option: earlier rows keep
    // their results and later rows are left untouched.
    if (!item) return FALSE;
    if (item->nKind == kMrkNoValue) continue;
    if (item->nKind == kMrkHidden) {
      row.nKind = kMrkHidden;
      continue;
    }
    int32_t maximum = 0, level = 0;
    bool maxValid = false, levelValid = false;
    if (!session.GetInteger(kSuppliesMax, item->szSuffix, &maximum, &maxValid) || !maxValid) continue;
    if (!session.GetInteger(kSuppliesLevel, item->szSuffix, &level, &levelValid) || !levelValid) continue;
    if (item->nKind == kMrkPercent) {
      int32_t value;
      if (maximum > 0) {
        // MulDiv uses a 64-bit product and rounds to the nearest: level 1 of 8 gives 13. A
        // negative level, or one above the maximum such as 120 of 100, falls outside 0 to 100 and
        // leaves the row without a value.
        value = MulDiv(level, 100, maximum);
        if (value < 0 || value > 100) continue;
      } else {
        // Without a positive maximum no share can be worked out, so the bar is shown as full for a
        // level above zero and as empty otherwise.
        value = level > 0 ? 100 : 0;
      }
      row.nKind = kMrkPercent;
      row.nValue = value;
      row.crBar = item->crBar;
    } else {
      row.nKind = kMrkState;
      // Level 0 gives 1 and level 1 gives 2, or 4 and 3 for an inverted item. Level -3 and levels
      // from 2 up give 5; other negative levels give 0.
      if (level == 0)
        row.nValue = item->bInverted ? 4 : 1;
      else if (level == 1)
        row.nValue = item->bInverted ? 3 : 2;
      else if (level >= 2 || level == -3)
        row.nValue = 5;
      else
        row.nValue = 0;
    }
  }
  return QueryEnd(session);
}

OverlayInfo* QueryOverlayFormsByMib(const char* host, const char* community, int32_t location) {
  if (!IsSnmpApiComplete()) return nullptr;
  if (!HostGiven(host) || (location != 0 && location != 1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The caller's location 0 selects rows whose column 2 holds 1, and location 1 selects those
  // holding 2.
  const int32_t filter = location == 0 ? 1 : 2;
  MibSession session(host, community, kMibQueryTimeoutMs, kMibQueryRetries);
  if (!session.Open()) return nullptr;
  std::vector<OverlayInfoRow> rows;
  bool ended = false;
  for (int32_t i = 1; i <= kMibMaxWalk; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), ".%d", static_cast<int>(i));
    char place[128];
    // This column is asked first because its empty text marks the table's end; the other columns
    // are read just for rows that exist.
    if (!session.GetString(kOverlayColumn3, suffix, place)) return WalkFailed<OverlayInfo>(session, false);
    if (!place[0]) {
      // Tells an end that was found from a loop that ran through kMibMaxWalk rows; the latter
      // fails below rather than returning a cut list.
      ended = true;
      break;
    }
    int32_t where = 0;
    bool valid = false;
    if (!session.GetInteger(kOverlayColumn2, suffix, &where, &valid)) return WalkFailed<OverlayInfo>(session, false);
    if (!valid || where != filter) continue;
    char display[128];
    if (!session.GetString(kOverlayColumn4, suffix, display)) return WalkFailed<OverlayInfo>(session, false);
    OverlayInfoRow row{};
    CopyText(row.szDisplayName, sizeof(row.szDisplayName), display);
    // Splits at the first slash: "CF/form1" gives form1 on the memory card. A text without a slash
    // serves as both device and form name, so "form1" is placed on the hard disk.
    const char* slash = std::strchr(place, '/');
    std::string device = slash ? std::string(place, static_cast<size_t>(slash - place)) : std::string(place);
    CopyText(row.szFormName, sizeof(row.szFormName), slash ? slash + 1 : place);
    CopyText(row.szLocation, sizeof(row.szLocation),
             EqualsNoCase(device.c_str(), "CF") ? "OvlForm_MemoryCard1" : "OvlForm_HDD");
    rows.push_back(row);
  }
  if (!ended) return WalkFailed<OverlayInfo>(session, true);
  // Header and rows share one block, so a single LocalFree releases both and pRows must not be
  // freed separately.
  const size_t bytes = sizeof(OverlayInfo) + rows.size() * sizeof(OverlayInfoRow);
  auto* list = static_cast<OverlayInfo*>(LocalAlloc(LPTR, bytes));
  if (!list) return nullptr;
  // An empty table gives a valid list with count 0, which callers can tell from the null of a
  // failure; pRows then points at no row.
  list->nCount = static_cast<uint32_t>(rows.size());
  list->pRows = reinterpret_cast<OverlayInfoRow*>(list + 1);
  if (!rows.empty()) std::memcpy(list->pRows, rows.data(), rows.size() * sizeof(OverlayInfoRow));
  return list;
}

ProfileInfo* QueryColorProfilesByMib(const char* host, const char* community, bool useDeviceLinkProfile) {
  if (!IsSnmpApiComplete()) return nullptr;
  if (!HostGiven(host)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MibSession session(host, community, kMibQueryTimeoutMs, kMibQueryRetries);
  if (!session.Open()) return nullptr;
  std::vector<ProfileInfoRow> lists[3];
  bool ended = false;
  for (int32_t i = 1; i <= kMibMaxWalk; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), ".%d", static_cast<int>(i));
    char download[128];
    if (!session.GetString(kProfileColumns[4], suffix, download)) return WalkFailed<ProfileInfo>(session, false);
    if (!download[0]) {
      ended = true;
      break;
    }
    int32_t cls = 0;
    bool clsValid = false;
    if (!session.GetInteger(kProfileColumns[5], suffix, &cls, &clsValid))
      return WalkFailed<ProfileInfo>(session, false);
    if (!clsValid) continue;
    // A row can belong to two lists: class 4 goes into the first and second, class 3 into the
    // second and third, classes 1 and 2 into the first alone. Other classes are skipped.
    const bool in[3] = {cls == 1 || cls == 2 || cls == 4, cls == 3 || cls == 4, cls == 3};
    if (!in[0] && !in[1] && !in[2]) continue;
    char name[128];
    int32_t where = 0, space = 0;
    bool whereValid = false, spaceValid = false;
    // These columns are read before the filters below, so an unanswered request fails the walk
    // even for a row that would have been dropped.
    if (!session.GetString(kProfileColumns[3], suffix, name) ||
        !session.GetInteger(kProfileColumns[2], suffix, &where, &whereValid) ||
        !session.GetInteger(kProfileColumns[6], suffix, &space, &spaceValid))
      return WalkFailed<ProfileInfo>(session, false);
    if (cls == 4 && !useDeviceLinkProfile) continue;
    const char* location = nullptr;
    for (const ProfileLocation& l : kProfileLocations)
      if (whereValid && l.value == where) location = l.keyword;
    // Keeps a row only with a known location and a colour space number of 6 or 10.
    if (!location || !spaceValid || (space != 6 && space != 10)) continue;
    ProfileInfoRow row{};
    CopyText(row.szProfileName, sizeof(row.szProfileName), name);
    CopyText(row.szDownloadName, sizeof(row.szDownloadName), download);
    CopyText(row.szLocation, sizeof(row.szLocation), location);
    row.nColorSpace = space;
    for (int k = 0; k < 3; ++k)
      if (in[k]) lists[k].push_back(row);
  }
  if (!ended) return WalkFailed<ProfileInfo>(session, true);
  // A row held by two lists is counted and stored twice, so each list can be read as one unbroken
  // array.
  const size_t total = lists[0].size() + lists[1].size() + lists[2].size();
  auto* info = static_cast<ProfileInfo*>(LocalAlloc(LPTR, sizeof(ProfileInfo) + total * sizeof(ProfileInfoRow)));
  if (!info) return nullptr;
  auto* next = reinterpret_cast<ProfileInfoRow*>(info + 1);
  for (int k = 0; k < 3; ++k) {
    info->lists[k].nCount = static_cast<uint32_t>(lists[k].size());
    // The lists lie one after another behind the header: with 2, 1 and 0 rows they start at rows
    // 0, 2 and 3. An empty list's pointer is not null, so check nCount before reading.
    info->lists[k].pRows = next;
    if (!lists[k].empty()) std::memcpy(next, lists[k].data(), lists[k].size() * sizeof(ProfileInfoRow));
    next += lists[k].size();
  }
  return info;
}

// ---- Exports ----

DRIVER_EXPORT BOOL WINAPI MIB_IsAccessOK(LPCSTR host) { return QueryAccessByMib(host, DeviceLibraryCommunity()); }

// Accepts whatever non-null host it is given once the SNMP functions are available; the device is
// not contacted.
DRIVER_EXPORT BOOL WINAPI MIB_IsModelOK(LPCSTR host) {
  if (!IsSnmpApiComplete()) return FALSE;
  if (!host) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

DRIVER_EXPORT BOOL WINAPI MIB_OptionRequest(LPCSTR host, int32_t count, OptionRequestRow* rows) {
  return QueryOptionsByMib(host, DeviceLibraryCommunity(), count, rows);
}

DRIVER_EXPORT BOOL WINAPI MIB_MrkSupRequest(LPCSTR host, int32_t count, MrkSupRow* rows) {
  return QuerySuppliesByMib(host, DeviceLibraryCommunity(), count, rows);
}

// The caller owns the returned list and releases it with MIB_FreeOverlayInfo.
DRIVER_EXPORT OverlayInfo* WINAPI MIB_OverlayRequest(LPCSTR host, int32_t location) {
  return QueryOverlayFormsByMib(host, DeviceLibraryCommunity(), location);
}

DRIVER_EXPORT void WINAPI MIB_FreeOverlayInfo(void* list) {
  if (list) LocalFree(list);
}

DRIVER_EXPORT ProfileInfo* WINAPI MIB_ProfileRequest(LPCSTR host) {
  const DeviceDescription* desc = DeviceLibraryDescription();
  // Without a description the flag is false, so class 4 profiles are left out.
  return QueryColorProfilesByMib(host, DeviceLibraryCommunity(), desc && desc->UseDeviceLinkProfile);
}

// A profile result is also a single LocalAlloc block, so the same release works for it.
DRIVER_EXPORT void WINAPI MIB_FreeProfileInfo(void* list) { MIB_FreeOverlayInfo(list); }

// This and the following getters return pointers to constant tables and texts of the module, which
// the caller must not free.
DRIVER_EXPORT const MrkSupItem* WINAPI GET_MrkSupItemList() { return kSupplies; }
DRIVER_EXPORT const MibRequestInfo* WINAPI MIB_ModelCheckInfo() { return &kModelCheckInfo; }
DRIVER_EXPORT const MibRequestInfo* WINAPI MIB_OptionReqInfo() { return &kOptionReqInfo; }
DRIVER_EXPORT const char* WINAPI MIB_MrkSupReqInfo() { return kSuppliesMax; }
DRIVER_EXPORT const char* WINAPI MIB_OvlReqInfo() { return kOverlayColumn3; }
DRIVER_EXPORT const char* WINAPI MIB_CMProfReqInfo() { return kProfileColumns[3]; }

// The first two parameters are ignored. The result is that of the option query, so it is also
// FALSE when no option rows are passed, even though the device answered.
DRIVER_EXPORT BOOL WINAPI DDProc_GetPrinterInfo_MIB2(int32_t, int32_t, LPCSTR host, BOOL* modelOk, int32_t optionCount,
                                                     OptionRequestRow* options, int32_t trayCount,
                                                     InputTrayStatusRow* trays) {
  // Without access nothing is written: modelOk, the option rows and the tray rows keep what the
  // caller put there.
  if (!MIB_IsAccessOK(host)) return FALSE;
  BOOL model = MIB_IsModelOK(host);
  if (modelOk) *modelOk = model;
  BOOL result = FALSE;
  if (model && options) result = MIB_OptionRequest(host, optionCount, options);
  if (trays && trayCount > 0) {
    // Keeps the tray name and zeroes the rest of each row; no tray is asked for. The arithmetic
    // needs szTray to stay the first member of the row.
    for (int32_t i = 0; i < trayCount; ++i)
      std::memset(reinterpret_cast<char*>(&trays[i]) + sizeof(trays[i].szTray), 0,
                  sizeof(InputTrayStatusRow) - sizeof(trays[i].szTray));
  }
  return result;
}

DRIVER_EXPORT BOOL WINAPI DDProc_GetPrinterInfo_MIB(LPCSTR host, BOOL* modelOk, int32_t optionCount,
                                                    OptionRequestRow* options, int32_t trayCount,
                                                    InputTrayStatusRow* trays) {
  return DDProc_GetPrinterInfo_MIB2(1023, 0, host, modelOk, optionCount, options, trayCount, trays);
}
