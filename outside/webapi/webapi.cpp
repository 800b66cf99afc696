// TRAXQELO.DLL stand-in: the device web-API client. Every call is one HTTP/1.1 exchange with JSON bodies;
// the configuration is asked on a plain configuration port, the rest on the port the device answers, over TLS
// when it says so, on one kept-alive connection per access. Protocol and settings: README.md.
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// C linkage keeps the exported names unmangled, so a caller can look them up by name. Default
// visibility keeps them exported even when the rest of the library is built with hidden symbols.
#define NVX_API extern "C" __attribute__((visibility("default")))

using json = nlohmann::json;

namespace {

// ---- Settings ----

struct Settings {
  long configPort = 50080;
  // Left empty, no CA file is handed to libcurl and its own default trust store decides.
  std::string trustFile;
  long connectTimeoutMs = 5000;
  long answerTimeoutMs = 20000;
  size_t answerCap = 4 * 1024 * 1024;
};

// The casts matter because isspace is undefined for a negative char. A carriage return counts as
// space, so a file with Windows line ends reads the same. Text made only of spaces gives an empty
// string.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A non-empty environment variable wins. Otherwise dladdr is asked which file contains this very
// function, so the settings are looked for beside the library and not in the working directory: a
// library at /opt/x/lib.so gives /opt/x/TRAXQELO.INI.
std::string SettingsPath() {
  if (const char* named = std::getenv("TN47_NVX_INI"); named && *named) return named;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&SettingsPath), &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "TRAXQELO.INI";
  }
  return "TRAXQELO.INI";
}

// The whole text must be one decimal number within low..high, else the fallback stands. "80x"
// stops at the x and is refused. A number too large for long is clamped by strtol to its limit,
// which the range check then refuses.
long ReadLong(const std::string& text, long fallback, long low, long high) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end || v < low || v > high) return fallback;
  return v;
}

// Read on every configuration check and access start, so a changed file takes effect on the next access.
Settings LoadSettings() {
  Settings s;
  // A file that cannot be opened makes the first getline fail, so the defaults come back
  // unchanged.
  std::ifstream in(SettingsPath());
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    // Section lines are skipped like remarks, so a key counts whichever section it stands in.
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    // Only the first equals sign splits the line, so a value may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (key == "ConfigPort")
      s.configPort = ReadLong(value, s.configPort, 1, 65535);
    else if (key == "TrustFile")
      s.trustFile = value;
    else if (key == "ConnectTimeoutMs")
      s.connectTimeoutMs = ReadLong(value, s.connectTimeoutMs, 1, 600000);
    else if (key == "AnswerTimeoutMs")
      s.answerTimeoutMs = ReadLong(value, s.answerTimeoutMs, 1, 600000);
    else if (key == "AnswerCap")
      s.answerCap = static_cast<size_t>(ReadLong(value, static_cast<long>(s.answerCap), 1, 1L << 30));
  }
  return s;
}

// ---- Overlap counter: how often an entry was entered while another call was inside ----

std::atomic<int> g_inside{0};
std::atomic<int> g_overlaps{0};

// Counts, but does not block. fetch_add returns the number already inside: the first caller sees
// 0, a second one arriving meanwhile sees 1 and adds one overlap. The destructor makes the count
// right on every return path.
struct Entry {
  Entry() {
    if (g_inside.fetch_add(1) > 0) g_overlaps.fetch_add(1);
  }
  ~Entry() { g_inside.fetch_sub(1); }
};

// ---- Results and details ----

constexpr int kOk = 0;
// Bad arguments, an unknown handle or a missing resource: no keyword is recorded for this result.
constexpr int kFailed = 1;
// A keyword was written to the detail buffer before this is returned, so the caller can fetch it
// with NVXGetErrorDetail.
constexpr int kDetailed = 4;

// The detail of the last failure without an access (a configuration check, an access that did not start).
// Process-wide and not per thread: a thread-local block would outlive the library when it is unloaded; the
// callers serialise their calls anyway.
char g_detail[64] = "";
std::mutex g_detailLock;

// The buffer must hold 64 bytes: up to 63 characters and the terminator. Anything outside
// printable ASCII becomes a question mark.
void SetDetail(char* out, const std::string& keyword) {
  size_t n = 0;
  for (char c : keyword) {
    if (n >= 63) break;
    out[n++] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  out[n] = 0;
}

// A keyword the device sent: at most 63 printable characters, else the general one.
std::string DeviceKeyword(const std::string& k) {
  // An overlong keyword is replaced, not cut, so a caller comparing keywords never meets half of
  // one. An empty one, which is what Exchange passes when the answer has no error text, ends here
  // too.
  if (k.empty() || k.size() > 63) return "DeviceError";
  for (char c : k)
    if (c < 0x21 || c > 0x7E) return "DeviceError";
  return k;
}

std::once_flag g_curlInit;
bool g_curlReady = false;

// The flag keeps the outcome of the single attempt: a failed initialisation is not tried again,
// because the lambda returns normally and call_once counts it as done.
void InitCurl() {
  std::call_once(g_curlInit, [] { g_curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
}

// libcurl's global state is never torn down: the library stays loaded for the life of the process.

// ---- One connection ----

struct Connection {
  // One handle serves every exchange of an access, which is what lets libcurl reuse the open
  // connection. There is no destructor, so the owner has to call CloseConnection.
  CURL* curl = nullptr;
  std::string base;  // scheme://address:port
  bool secure = false;
  // A copy taken when the connection opens, so a settings file changed later does not affect an
  // access already running.
  Settings settings;
};

struct Answer {
  std::string body;
  size_t cap = 0;
  bool tooLarge = false;
};

// libcurl delivers the body in pieces. With a cap of 100 and 90 bytes held, a piece of 20 is
// refused whole, while a piece of 10 still fits. Taking fewer bytes than offered makes the
// transfer fail, and tooLarge lets Exchange tell this case from other write errors.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<Answer*>(user);
  size_t n = size * count;
  if (a->body.size() + n > a->cap) {
    a->tooLarge = true;
    return 0;  // ends the transfer
  }
  a->body.append(data, n);
  return n;
}

// Brackets an IPv6 literal for a URL.
std::string HostPart(const std::string& address) {
  // "fe80::1" becomes "[fe80::1]", since its colons would otherwise run into the port. An address
  // already in brackets stays as it is.
  if (address.find(':') != std::string::npos && address.front() != '[') return "[" + address + "]";
  return address;
}

// Accepts 1 to 259 characters, and strnlen stops reading at 260. Only letters, digits and a few
// marks pass, because the address is pasted into the URL, where a slash, an at sign or a question
// mark would change which part is the host.
bool AddressUsable(const char* address) {
  if (!address || !*address) return false;
  size_t n = strnlen(address, 260);
  if (n == 0 || n >= 260) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(address[i]);
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_')) return false;
  }
  return true;
}

// The options set here stay on the handle for all later exchanges; Exchange sets only what differs
// per request. No network traffic happens yet. On false no handle exists, so the caller has
// nothing to close.
bool OpenConnection(Connection* c, const std::string& address, long port, bool secure, const Settings& s) {
  InitCurl();
  c->curl = curl_easy_init();
  if (!c->curl) return false;
  c->secure = secure;
  c->settings = s;
  c->base = std::string(secure ? "https://" : "http://") + HostPart(address) + ":" + std::to_string(port);
  // Keeps libcurl from using signals for its timeouts, which would interfere with a host process
  // that runs several threads.
  curl_easy_setopt(c->curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c->curl, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
  // A redirect is not followed but comes back as its 3xx status, which Exchange reports as a
  // failure.
  curl_easy_setopt(c->curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c->curl, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs);
  // This limit covers the whole exchange, connecting included, so a connect timeout longer than it
  // has no effect.
  curl_easy_setopt(c->curl, CURLOPT_TIMEOUT_MS, s.answerTimeoutMs);
  curl_easy_setopt(c->curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c->curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // With 2 the certificate must name the host or address in the URL, in addition to the chain
  // check above. Neither matters on a plain connection.
  curl_easy_setopt(c->curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.trustFile.empty()) curl_easy_setopt(c->curl, CURLOPT_CAINFO, s.trustFile.c_str());
  curl_easy_setopt(c->curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(c->curl, CURLOPT_PROXY, "");
  return true;
}

void CloseConnection(Connection* c) {
  if (c->curl) curl_easy_cleanup(c->curl);
  c->curl = nullptr;
}

// One exchange: method and path, an optional JSON body, optional extra headers. Fills *out with the parsed
// answer. Returns kOk, or kDetailed with the keyword in detail.
int Exchange(Connection* c, const char* method, const std::string& path, const json* body,
             const std::vector<std::string>& headers, json* out, char* detail) {
  Answer answer;
  answer.cap = c->settings.answerCap;
  std::string url = c->base + path;
  // Must stay alive and unchanged until the transfer ends, because libcurl keeps only a pointer to
  // POSTFIELDS. The URL, by contrast, is copied when it is set.
  std::string payload = body ? body->dump() : std::string();
  curl_easy_setopt(c->curl, CURLOPT_URL, url.c_str());
  // Set anew each time, since the answer is a local of this call.
  curl_easy_setopt(c->curl, CURLOPT_WRITEDATA, &answer);
  char errors[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c->curl, CURLOPT_ERRORBUFFER, errors);
  curl_slist* list = nullptr;
  list = curl_slist_append(list, "Accept: application/json");
  if (body) list = curl_slist_append(list, "Content-Type: application/json");
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(c->curl, CURLOPT_HTTPHEADER, list);
  if (std::strcmp(method, "POST") == 0) {
    curl_easy_setopt(c->curl, CURLOPT_POST, 1L);
    curl_easy_setopt(c->curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(c->curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  } else {
    // Needed even though GET is libcurl's default: the same handle may have sent a POST before,
    // such as the login, and would otherwise stay in that mode.
    curl_easy_setopt(c->curl, CURLOPT_HTTPGET, 1L);
  }
  CURLcode rc = curl_easy_perform(c->curl);
  // The handle outlives this call, while the header list is freed just below and the error buffer
  // is a local array. Both are detached so that the handle keeps no pointer to them.
  curl_easy_setopt(c->curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c->curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(list);
  // The payload may carry a password: wipe it.
  if (!payload.empty()) {
    // The volatile pointer keeps the compiler from dropping these writes as useless on a string
    // about to be destroyed. It has to come after the transfer, which reads the payload in place.
    volatile char* p = payload.data();
    for (size_t i = 0; i < payload.size(); ++i) p[i] = 0;
  }
  if (rc != CURLE_OK) {
    // Asked first, because Collect's refusal reaches us as a general write error and would
    // otherwise end up as DeviceError.
    if (answer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
      SetDetail(detail, "AnswerTooLarge");
    else if (rc == CURLE_OPERATION_TIMEDOUT)
      SetDetail(detail, "Timeout");
    else if (rc == CURLE_COULDNT_CONNECT)
      SetDetail(detail, "ConnectionRefused");
    else if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE) {
      // The errors array is still readable here: it was detached from the handle, not cleared.
      long verify = 0;
      curl_easy_getinfo(c->curl, CURLINFO_SSL_VERIFYRESULT, &verify);
      // A chain that checks out but names another host or address: the library's host check says so in
      // its message (verify result 1), or the chain check's own mismatch codes.
      const bool nameMismatch =
          verify == 62 || verify == 64 || std::strstr(errors, "subject name") || std::strstr(errors, "does not match");
      SetDetail(detail, nameMismatch ? "CertificateNameMismatch" : "CertificateNotTrusted");
    } else if (rc == CURLE_SSL_CONNECT_ERROR)
      SetDetail(detail, "CertificateNotTrusted");
    else
      SetDetail(detail, "DeviceError");
    return kDetailed;
  }
  long status = 0;
  curl_easy_getinfo(c->curl, CURLINFO_RESPONSE_CODE, &status);
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing. Parsing
  // comes before the status check because an error answer carries its keyword in the body.
  json parsed = json::parse(answer.body, nullptr, false);
  // A 403 with {"error":"Locked"} gives the detail "Locked"; a 403 with an HTML page gives
  // "DeviceError".
  if (status < 200 || status >= 300) {
    std::string keyword;
    if (!parsed.is_discarded() && parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
      keyword = parsed["error"].get<std::string>();
    SetDetail(detail, DeviceKeyword(keyword));
    return kDetailed;
  }
  // Even a successful status needs a JSON object as its body, so an empty body or a bare array is
  // malformed. On every failure *out is left untouched.
  if (parsed.is_discarded() || !parsed.is_object()) {
    SetDetail(detail, "MalformedAnswer");
    return kDetailed;
  }
  *out = std::move(parsed);
  return kOk;
}

// ---- Reading answer fields (a missing or mistyped field reads as empty or zero) ----

std::string Text(const json& j, const char* key) {
  // find gives end() on a value that is not an object, so a stray number or string inside a list
  // reads as an entry with empty fields.
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A boolean reads as 1 or 0, so the device may send a flag either way. A fraction such as 3.5 is
// not an integer and reads as 0.
long long Number(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number_integer()) return it->get<long long>();
  return 0;
}

// The result refers into j or to the shared empty array and is not a copy, so the answer object
// has to outlive it.
const json& List(const json& j, const char* key) {
  static const json empty = json::array();
  auto it = j.find(key);
  return it != j.end() && it->is_array() ? *it : empty;
}

// Record writers: texts cut to their field (always terminated), numbers little-endian.
void PutText(uint8_t* rec, size_t offset, size_t field, const std::string& text) {
  // The last byte of the field is kept for the terminator: "September" in a field of 8 becomes
  // "Septemb". The limit counts bytes, not characters. Bytes behind the terminator are not
  // touched, so records are zeroed before they are filled.
  size_t n = text.size() < field - 1 ? text.size() : field - 1;
  std::memcpy(rec + offset, text.data(), n);
  rec[offset + n] = 0;
}
// Keeps the low 8 bits only, so 300 is stored as 44. The wider writers cut in the same way.
void Put8(uint8_t* rec, size_t offset, long long v) { rec[offset] = static_cast<uint8_t>(v); }
void Put16(uint8_t* rec, size_t offset, long long v) {
  uint16_t x = static_cast<uint16_t>(v);
  // Copying bytes avoids any demand on the alignment of the record's address.
  std::memcpy(rec + offset, &x, 2);
}
void Put32(uint8_t* rec, size_t offset, long long v) {
  uint32_t x = static_cast<uint32_t>(v);
  std::memcpy(rec + offset, &x, 4);
}
size_t Capped(size_t n, size_t room) { return n < room ? n : room; }

// ---- Accesses ----

struct Access {
  // Marks a live access. AsAccess compares it before any other member is used, and NVXAccessEnd
  // clears it.
  uint32_t tag = 0x41585621;
  Connection conn;
  // Empty means not logged in. Set by NVXLogin, dropped by NVXLogout.
  std::string session;
  // NVXGetErrorDetail hands out a pointer to this buffer, so the text changes with the next call
  // on the access and is gone after NVXAccessEnd.
  char detail[64] = "";
};

Access* AsAccess(void* handle) {
  auto* a = static_cast<Access*>(handle);
  return a && a->tag == 0x41585621 ? a : nullptr;
}

// Without a session the request still goes out, just without the header, and the device decides
// what it answers.
std::vector<std::string> SessionHeaders(const Access* a) {
  if (a->session.empty()) return {};
  return {"Authorization: Session " + a->session};
}

// A call on an access: the exchange, and on failure its detail kept on the access.
int Call(Access* a, const char* method, const std::string& path, const json* body,
         const std::vector<std::string>& headers, json* out) {
  // Cleared first, so that after a success no keyword of an earlier failure remains.
  a->detail[0] = 0;
  return Exchange(&a->conn, method, path, body, headers, out, a->detail);
}

// Credentials travel only over TLS: on a plain connection nothing is sent.
bool RefuseInTheClear(Access* a) {
  if (a->conn.secure) return false;
  SetDetail(a->detail, "InsecureConnection");
  return true;
}

// Overwrites the characters but keeps the length; a caller that tests for an empty string must
// clear it as well.
void Wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
}

// The record holds a pointer at this offset, not the text itself. A null pointer reads as empty,
// and at most 1024 bytes of the text are taken.
std::string CText(const void* record, size_t offset) {
  const char* p = nullptr;
  std::memcpy(&p, static_cast<const uint8_t*>(record) + offset, sizeof(p));
  return p ? std::string(p, strnlen(p, 1024)) : std::string();
}

// Fills one 9028-byte middle-server item from its answer object.
void FillMiddleServerItem(uint8_t* item, const json& j) {
  // Bytes 0 to 363 are common to all types. After them each type has an area of its own, not a
  // shared one, and only the area of the item's type is filled. The caller passes a zeroed item,
  // so the other areas, and all of them for an unknown type, stay zero.
  Put8(item, 0, Number(j, "number"));
  PutText(item, 1, 64, Text(j, "caption"));
  PutText(item, 65, 256, Text(j, "text2"));
  PutText(item, 321, 32, Text(j, "key"));
  Put8(item, 353, Number(j, "visibility"));
  Put8(item, 354, Number(j, "inputState"));
  PutText(item, 355, 8, Text(j, "shortText"));
  const long long type = Number(j, "type");
  Put8(item, 363, type);
  // A count byte, then up to 20 entries of 168 bytes, 32 for the name and 136 for the text. From
  // offset 1047 the first entry starts at 1048 and the second at 1216.
  auto choices = [&](size_t offset) {
    const json& list = List(j, "choices");
    size_t n = Capped(list.size(), 20);
    Put8(item, offset, static_cast<long long>(n));
    for (size_t i = 0; i < n; ++i) {
      PutText(item, offset + 1 + 168 * i, 32, Text(list[i], "name"));
      PutText(item, offset + 1 + 168 * i + 32, 136, Text(list[i], "text"));
    }
  };
  switch (type) {
    case 1:
      PutText(item, 364, 256, Text(j, "default"));
      Put8(item, 620, Number(j, "inputMode"));
      Put8(item, 621, Number(j, "charClass"));
      Put8(item, 622, Number(j, "minLength"));
      break;
    case 2:
      // The 32-bit fields sit on multiples of four, hence the unused byte 623 before this one and
      // three more after the input mode.
      Put32(item, 624, Number(j, "default"));
      Put8(item, 628, Number(j, "inputMode"));
      Put32(item, 632, Number(j, "minimum"));
      Put32(item, 636, Number(j, "maximum"));
      break;
    case 3:
      Put8(item, 640, Number(j, "default"));
      PutText(item, 641, 32, Text(j, "first"));
      PutText(item, 673, 32, Text(j, "second"));
      break;
    case 4:
      Put16(item, 706, Number(j, "year"));
      PutText(item, 708, 8, Text(j, "month"));
      PutText(item, 716, 8, Text(j, "day"));
      PutText(item, 724, 8, Text(j, "hour"));
      PutText(item, 732, 8, Text(j, "minute"));
      PutText(item, 740, 8, Text(j, "zoneHours"));
      PutText(item, 748, 8, Text(j, "zoneMinutes"));
      Put8(item, 756, Number(j, "format"));
      Put8(item, 757, Number(j, "noDefault"));
      break;
    case 5:
      PutText(item, 758, 256, Text(j, "message"));
      break;
    case 6:
      PutText(item, 1014, 32, Text(j, "default"));
      choices(1047);
      break;
    case 9:
    case 10: {
      // Both types have the same layout, 308 bytes apart: the input mode is at 8667 for type 9 and
      // at 8975 for type 10.
      const size_t base = type == 9 ? 8411 : 8719;
      PutText(item, base, 256, Text(j, "default"));
      Put8(item, base + 256, Number(j, "inputMode"));
      PutText(item, base + 257, 32, Text(j, "text3"));
      PutText(item, base + 289, 16, Text(j, "text4"));
      Put8(item, base + 305, Number(j, "charClass"));
      Put8(item, base + 306, Number(j, "minLength"));
      break;
    }
    default:
      break;
  }
}

constexpr size_t kConfigInfoSize = 24;
constexpr size_t kCapabilitySize = 808;
constexpr size_t kEncryptionSize = 64;
constexpr size_t kHeaderFooterSize = 20004;
// 36 bytes of head and 100 items of 9028 bytes end at 902836, where the closing text starts. What
// follows its 48 bytes stays zero.
constexpr size_t kMiddleServerSize = 903772;
constexpr size_t kMiddleServerItemSize = 9028;

struct FileListShape {
  size_t size, entries, entrySize;
};

// Each size is a 4-byte head plus the entries: 4 + 8 * 48 = 388, 4 + 20 * 268 = 5364, 4 + 100 *
// 184 = 18404. An unknown kind is refused before anything is sent.
bool FileListShapeOf(int kind, FileListShape* shape) {
  switch (kind) {
    case 6:
      *shape = {388, 8, 48};
      return true;
    case 8:
      *shape = {5364, 20, 268};
      return true;
    case 9:
      *shape = {18404, 100, 184};
      return true;
    default:
      return false;
  }
}

int ReadEncryption(Access* a, const std::vector<std::string>& headers, void* out) {
  json answer;
  int rc = Call(a, "GET", "/encryption", nullptr, headers, &answer);
  if (rc != kOk) return rc;
  // Built locally and copied out at the end, so a failed call leaves the caller's buffer as it
  // was. The pass phrase holds at most 20 bytes and its terminator.
  uint8_t rec[kEncryptionSize] = {};
  PutText(rec, 0, 32, Text(answer, "keyKind"));
  PutText(rec, 32, 21, Text(answer, "passPhrase"));
  std::memcpy(out, rec, sizeof(rec));
  std::memset(rec, 0, sizeof(rec));
  return kOk;
}

int ReadPermanent(Access* a, const std::vector<std::string>& headers, int kind, void* out) {
  if (kind != 5) return kFailed;
  json answer;
  int rc = Call(a, "GET", "/permanent/5", nullptr, headers, &answer);
  if (rc != kOk) return rc;
  std::vector<uint8_t> rec(kHeaderFooterSize, 0);
  const json& list = List(answer, "headerFooters");
  size_t n = Capped(list.size(), 20);
  // The count takes two bytes, and the entries start at 4. The second entry's name is therefore at
  // 4 + 1000 + 34 = 1038.
  Put16(rec.data(), 0, static_cast<long long>(n));
  // The entry's fields at their offsets (1000 bytes each): state, name, date and time keys, the header's
  // text and four switches, the footer's text and four switches.
  static const struct {
    const char* key;
    size_t offset, field;
  } kFields[] = {{"state", 0, 34},
                 {"name", 34, 326},
                 {"dateFormat", 360, 32},
                 {"timeFormat", 392, 32},
                 {"headerText", 424, 160},
                 {"headerUserName", 584, 32},
                 {"headerDateTime", 616, 32},
                 {"headerSerialNum", 648, 32},
                 {"headerJobNum", 680, 32},
                 {"footerText", 712, 160},
                 {"footerUserName", 872, 32},
                 {"footerDateTime", 904, 32},
                 {"footerSerialNum", 936, 32},
                 {"footerJobNum", 968, 32}};
  for (size_t i = 0; i < n; ++i)
    for (const auto& f : kFields) PutText(rec.data(), 4 + 1000 * i + f.offset, f.field, Text(list[i], f.key));
  std::memcpy(out, rec.data(), rec.size());
  return kOk;
}

int ReadFileInfo(Access* a, const std::vector<std::string>& headers, int kind, const void* query, void* out) {
  FileListShape shape{};
  if (!FileListShapeOf(kind, &shape) || !query || !out) return kFailed;
  uint32_t page = 1, perPage = 0;
  // The query record gives the page number at offset 4 and the entries per page at offset 8.
  std::memcpy(&page, static_cast<const uint8_t*>(query) + 4, 4);
  std::memcpy(&perPage, static_cast<const uint8_t*>(query) + 8, 4);
  // Limits the request to what the caller's record can hold. For kind 6 a wish for 50 entries asks
  // for 8, and if the device still sends 12, the cap on n below stores 8.
  size_t room = Capped(perPage, shape.entries);
  json answer;
  int rc = Call(a, "GET",
                "/files/" + std::to_string(kind) + "?page=" + std::to_string(page) + "&count=" + std::to_string(room),
                nullptr, headers, &answer);
  if (rc != kOk) return rc;
  std::vector<uint8_t> rec(shape.size, 0);
  const json& list = List(answer, "entries");
  size_t n = Capped(list.size(), room);
  Put16(rec.data(), 0, static_cast<long long>(n));
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = rec.data() + 4 + shape.entrySize * i;
    Put32(e, 0, Number(list[i], "number"));
    Put8(e, 4, Number(list[i], "valid"));
    if (kind != 9) {
      // For kinds 6 and 8 the name takes the rest of the entry: 43 and 263 bytes.
      PutText(e, 5, shape.entrySize - 5, Text(list[i], "name"));
      continue;
    }
    // A device overlay: name, paper, orientation and colour keywords, the date, the resolution.
    PutText(e, 5, 32, Text(list[i], "name"));
    PutText(e, 37, 32, Text(list[i], "paper"));
    PutText(e, 69, 32, Text(list[i], "orientation"));
    PutText(e, 101, 32, Text(list[i], "color"));
    Put16(e, 134, Number(list[i], "year"));
    PutText(e, 136, 8, Text(list[i], "month"));
    PutText(e, 144, 8, Text(list[i], "day"));
    PutText(e, 152, 32, Text(list[i], "resolution"));
  }
  std::memcpy(out, rec.data(), rec.size());
  return kOk;
}

// The returned header contains the password in plain text, so each caller passes the list to
// WipeHeaders once the exchange is over. Only the local copy is wiped here.
std::vector<std::string> DriverHeaders(const char* password) {
  std::string pw = password ? std::string(password, strnlen(password, 256)) : std::string();
  std::vector<std::string> h{"X-Device-Information-Password: " + pw};
  Wipe(pw);
  return h;
}

void WipeHeaders(std::vector<std::string>& headers) {
  for (auto& h : headers) Wipe(h);
}

}  // namespace

// ---- Exports ----

NVX_API int NVXConfigurationCheck(double version, double interfaceVersion, const char* address, void* configInfo) {
  Entry entry;
  char detail[64] = "";
  (void)version;
  (void)interfaceVersion;
  if (!configInfo || !AddressUsable(address)) return kFailed;
  Settings settings = LoadSettings();
  Connection c;
  if (!OpenConnection(&c, address, settings.configPort, false, settings)) return kFailed;
  json answer;
  int rc = Exchange(&c, "GET", "/configuration", nullptr, {}, &answer, detail);
  // Closed before the answer is judged, so none of the returns below can leak the handle.
  CloseConnection(&c);
  long long port = rc == kOk ? Number(answer, "port") : 0;
  // A missing or mistyped port reads as 0 and is caught here too.
  if (rc == kOk && (port < 1 || port > 65535)) {
    SetDetail(detail, "MalformedAnswer");
    rc = kDetailed;
  }
  {
    std::lock_guard<std::mutex> lock(g_detailLock);
    // Copied after a success as well, which removes the keyword of an earlier failure.
    std::memcpy(g_detail, detail, sizeof(g_detail));
  }
  if (rc != kOk) return rc;
  uint8_t rec[kConfigInfoSize] = {};
  Put16(rec, 0, port);
  Put8(rec, 2, Number(answer, "secure") ? 1 : 0);
  // A refusal by the device is data for the caller, not a failure: the call still answers kOk with
  // this byte set.
  Put8(rec, 3, Number(answer, "refused") ? 1 : 0);
  Put32(rec, 16, Number(answer, "driverUser") ? 1 : 0);
  std::memcpy(configInfo, rec, sizeof(rec));
  return kOk;
}

// Prepares the handle without contacting the device, so an unreachable one shows only at the first
// call on the access. The caller owns the result and gives it back through NVXAccessEnd.
NVX_API void* NVXAccessInit(double version, int reserved1, int reserved2, const char* address, uint16_t port,
                            uint8_t secure) {
  Entry entry;
  (void)version;
  (void)reserved1;
  (void)reserved2;
  {
    std::lock_guard<std::mutex> lock(g_detailLock);
    g_detail[0] = 0;
  }
  if (!AddressUsable(address) || port == 0) return nullptr;
  auto* a = new (std::nothrow) Access;
  if (!a) return nullptr;
  if (!OpenConnection(&a->conn, address, port, secure != 0, LoadSettings())) {
    delete a;
    return nullptr;
  }
  return a;
}

// Releases the local side only and sends nothing to the device. To end the session there, call
// NVXLogout first.
NVX_API int NVXAccessEnd(void* handle) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a) return kFailed;
  CloseConnection(&a->conn);
  Wipe(a->session);
  a->tag = 0;
  delete a;
  return kOk;
}

// Lets a caller do libcurl's one-time setup ahead of the first access. It is optional, since
// OpenConnection does the same.
NVX_API int NVXAccessWarmUp() {
  Entry entry;
  InitCurl();
  return g_curlReady ? kOk : kFailed;
}

// Null, or a handle without the tag, selects the process-wide detail, which is where a failed
// configuration check leaves its keyword. This call is not counted as an entry.
NVX_API const char* NVXGetErrorDetail(void* handle) {
  Access* a = AsAccess(handle);
  return a ? a->detail : g_detail;
}

NVX_API int NVXGetAuthCapability(void* handle, void* capability) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a || !capability) return kFailed;
  json answer;
  // Sent without the session header, so it can be asked before the login it describes.
  int rc = Call(a, "GET", "/auth/capability", nullptr, {}, &answer);
  if (rc != kOk) return rc;
  std::vector<uint8_t> rec(kCapabilitySize, 0);
  PutText(rec.data(), 16, 32, Text(answer, "authType"));
  const json& servers = List(answer, "servers");
  size_t n = Capped(servers.size(), 20);
  Put16(rec.data(), 48, static_cast<long long>(n));
  for (size_t i = 0; i < n; ++i) {
    // Entries of 36 bytes, a 2-byte number and a 34-byte name, start at 50; twenty of them end at
    // 770, where the account-track text begins.
    Put16(rec.data(), 50 + 36 * i, Number(servers[i], "number"));
    PutText(rec.data(), 52 + 36 * i, 34, Text(servers[i], "name"));
  }
  PutText(rec.data(), 770, 32, Text(answer, "accountTrack"));
  Put8(rec.data(), 802, Number(answer, "anonymousLogin") ? 1 : 0);
  Put32(rec.data(), 804, Number(answer, "revision"));
  std::memcpy(capability, rec.data(), rec.size());
  return kOk;
}

// The arguments choose one of three bodies: a login record wins over the other two, then the
// identifier with its extra answers, and with none given an anonymous login.
NVX_API int NVXLogin(void* handle, const void* loginInfo, const char* text, const void* extraList) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a) return kFailed;
  json body;
  if (loginInfo) {
    const auto* rec = static_cast<const uint8_t*>(loginInfo);
    uint32_t mode = 0;
    uint16_t server = 0;
    std::memcpy(&mode, rec, 4);
    std::memcpy(&server, rec + 40, 2);
    body = {{"mode", mode},
            {"user", CText(rec, 8)},
            {"password", CText(rec, 16)},
            {"department", CText(rec, 24)},
            {"departmentPassword", CText(rec, 32)},
            {"server", server}};
  } else if (text || extraList) {
    body = {{"identifier", text ? std::string(text, strnlen(text, 1024)) : std::string()}};
    json answers = json::array();
    if (extraList) {
      const auto* list = static_cast<const uint8_t*>(extraList);
      int16_t count = 0;
      std::memcpy(&count, list + 8, 2);
      for (int i = 0; i < count && i < 10; ++i) {
        // The list has its count at 8 and its entries from 16. An entry of 176 bytes holds a name
        // pointer, a value count at 8 and twenty value pointers from 16 on (16 + 20 * 8 = 176). A
        // negative count runs no loop.
        const uint8_t* e = list + 16 + 176 * i;
        int16_t values = 0;
        std::memcpy(&values, e + 8, 2);
        json v = json::array();
        for (int k = 0; k < values && k < 20; ++k) v.push_back(CText(e, 16 + 8 * k));
        answers.push_back({{"name", CText(e, 0)}, {"values", v}});
      }
    }
    body["answers"] = answers;
  } else {
    body = {{"anonymous", true}};
  }
  // An anonymous login carries no credentials and may therefore go over a plain connection.
  if (!body.contains("anonymous") && RefuseInTheClear(a)) return kDetailed;
  json answer;
  int rc = Call(a, "POST", "/session/login", &body, {}, &answer);
  // The request body held the passwords: overwrite the copies kept in the JSON tree.
  for (const char* k : {"password", "departmentPassword"})
    if (body.contains(k)) Wipe(body[k].get_ref<std::string&>());
  // A failed login leaves a session from an earlier one in place.
  if (rc != kOk) return rc;
  std::string session = Text(answer, "session");
  if (session.empty() || session.size() > 256) {
    SetDetail(a->detail, "MalformedAnswer");
    return kDetailed;
  }
  a->session = session;
  return kOk;
}

NVX_API int NVXLogout(void* handle) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a) return kFailed;
  // Nothing to end, so no request is sent and the call succeeds; a second logout is harmless.
  if (a->session.empty()) return kOk;
  json answer, body = json::object();
  int rc = Call(a, "POST", "/session/logout", &body, SessionHeaders(a), &answer);
  // The session is dropped even when the device could not be reached, while rc still reports that
  // failure. The clear is needed because wiping keeps the length, and SessionHeaders would go on
  // sending a header of zero bytes.
  Wipe(a->session);
  a->session.clear();
  return rc;
}

NVX_API int NVXGetPrinterEncryptionSetting(void* handle, void* answer) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a || !answer) return kFailed;
  return ReadEncryption(a, SessionHeaders(a), answer);
}

NVX_API int NVXGetDevicePermanentSetting(void* handle, int kind, void* list) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a || !list) return kFailed;
  return ReadPermanent(a, SessionHeaders(a), kind, list);
}

NVX_API int NVXGetFileInfo(void* handle, int kind, const void* query, void* list) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a) return kFailed;
  return ReadFileInfo(a, SessionHeaders(a), kind, query, list);
}

NVX_API int NVXGetMiddleServerSetting(void* handle, const char* language, void* setting) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a || !setting) return kFailed;
  std::string lang = language ? std::string(language, strnlen(language, 31)) : std::string();
  std::string query;
  for (char ch : lang)
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-') query += ch;
  json answer;
  int rc = Call(a, "GET", "/middleserver?language=" + query, nullptr, SessionHeaders(a), &answer);
  if (rc != kOk) return rc;
  std::vector<uint8_t> rec;
  try {
    // The record takes about 900 KB, so it is built on the heap, and a failed allocation is
    // answered with kFailed.
    rec.assign(kMiddleServerSize, 0);
  } catch (const std::bad_alloc&) {
    return kFailed;
  }
  PutText(rec.data(), 0, 32, Text(answer, "identifier"));
  const json& items = List(answer, "items");
  size_t n = Capped(items.size(), 100);
  Put16(rec.data(), 32, static_cast<long long>(n));
  for (size_t i = 0; i < n; ++i)
    if (items[i].is_object()) FillMiddleServerItem(rec.data() + 36 + kMiddleServerItemSize * i, items[i]);
  PutText(rec.data(), 902836, 48, Text(answer, "closingText"));
  std::memcpy(setting, rec.data(), rec.size());
  return kOk;
}

// The driver variants prove themselves with the device-information password in a header and need
// no login. The connection check comes before that header is built.
NVX_API int NVXGetPrinterEncryptionSettingForDriver(void* handle, const char* password, void* answer) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a || !answer) return kFailed;
  if (RefuseInTheClear(a)) return kDetailed;
  auto headers = DriverHeaders(password);
  int rc = ReadEncryption(a, headers, answer);
  // Runs whatever rc is, so a failed exchange wipes the password as well.
  WipeHeaders(headers);
  return rc;
}

NVX_API int NVXGetDevicePermanentSettingForDriver(void* handle, const char* password, int kind, void* list) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a || !list) return kFailed;
  if (RefuseInTheClear(a)) return kDetailed;
  auto headers = DriverHeaders(password);
  int rc = ReadPermanent(a, headers, kind, list);
  WipeHeaders(headers);
  return rc;
}

NVX_API int NVXGetFileInfoForDriver(void* handle, const char* password, int kind, const void* query, void* list) {
  Entry entry;
  Access* a = AsAccess(handle);
  if (!a) return kFailed;
  // This comes before ReadFileInfo checks the kind and the pointers, so on a plain connection even
  // a call with a bad kind answers kDetailed.
  if (RefuseInTheClear(a)) return kDetailed;
  auto headers = DriverHeaders(password);
  int rc = ReadFileInfo(a, headers, kind, query, list);
  WipeHeaders(headers);
  return rc;
}

// Entry points the driver never calls: present, answering a plain failure.
NVX_API int NVXGetDeviceInfo() { return kFailed; }
NVX_API int NVXGetDeviceInfoDetail() { return kFailed; }
NVX_API int NVXGetAbbrConfiguration() { return kFailed; }
NVX_API int NVXGetAbbr() { return kFailed; }

// For tests: how often an entry was entered while another call was still inside the library.
NVX_API int NVXOverlappingEntries() { return g_overlaps.load(); }
