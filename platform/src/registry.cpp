// The registry over the system store: keys are rows of reg_keys, values rows of reg_values.
//
// Open key handles belong to the process and hold a key id and the access they were opened with; a key
// deleted under an open handle answers ERROR_KEY_DELETED. Predefined roots resolve at every call, so
// HKEY_CURRENT_USER always means the process user's hive, whatever the thread impersonates.
#include "platform/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/strings.h"
#include "store_internal.h"

namespace platform::store {
namespace {

struct KeyHandle {
  int64_t id;
  REGSAM access;
  // The number of the store state (KeysState) in which the key was last seen to exist; 0: none. In a
  // transaction of that number the key is there without asking: deleting a key removes a row of reg_keys,
  // which gives the sub-key answers another number.
  uint64_t seen = 0;
};

std::mutex g_keys_lock;
std::map<uintptr_t, KeyHandle> g_keys;
uintptr_t g_next_key = 0x20000;

HKEY NewKeyHandle(int64_t id, REGSAM access, uint64_t seen) {
  std::lock_guard<std::mutex> lock(g_keys_lock);
  g_next_key += 4;
  g_keys[g_next_key] = KeyHandle{id, access, seen};
  return reinterpret_cast<HKEY>(g_next_key);
}

uint64_t KeysState(Txn& t);

// The key behind a handle, with the access it grants. Throws ERROR_INVALID_HANDLE or ERROR_KEY_DELETED.
KeyHandle Resolve(Txn& t, HKEY h) {
  if (h == HKEY_LOCAL_MACHINE) return {kHklmId, KEY_ALL_ACCESS};
  if (h == HKEY_USERS) return {kHkuId, KEY_ALL_ACCESS};
  if (h == HKEY_CLASSES_ROOT) return {kHkcrId, KEY_ALL_ACCESS};
  if (h == HKEY_CURRENT_USER) return {UserHive(t, ProcessUserSid(t)), KEY_ALL_ACCESS};
  KeyHandle k;
  {
    std::lock_guard<std::mutex> lock(g_keys_lock);
    auto it = g_keys.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_keys.end()) Fail(ERROR_INVALID_HANDLE);
    k = it->second;
  }
  const uint64_t state = KeysState(t);
  if (state && state == k.seen) return k;
  Stmt s(t, "SELECT 1 FROM reg_keys WHERE id=?");
  s.Bind(1, k.id);
  if (!s.Step()) Fail(ERROR_KEY_DELETED);
  if (state && KeysState(t) == state) {  // the answer is of that state
    std::lock_guard<std::mutex> lock(g_keys_lock);
    if (auto it = g_keys.find(reinterpret_cast<uintptr_t>(h)); it != g_keys.end() && it->second.id == k.id)
      it->second.seen = state;
  }
  return k;
}

void NeedAccess(const KeyHandle& k, REGSAM bits) {
  if ((k.access & bits) != bits) Fail(ERROR_ACCESS_DENIED);
}

// Sub-key ids by parent and folded name (absent ones too), for the store state they were read in (see
// ReadStateNumber): a job opens the same few keys dozens of times, a path's every step a lookup. Kept under the
// store lock; at most kMaxChildren names. The first name asked under a parent not known yet lists all of that
// parent's sub-keys in one question (a job asks for several sub-keys of the same key, most of them not there,
// and each question not answered here is a read transaction); a parent with more than kMaxListed sub-keys is
// asked name by name. Names are kept as the store compares them: the UTF-8 bytes of the folded form.
constexpr size_t kMaxChildren = 4096;
constexpr size_t kMaxListed = 64;
uint64_t g_children_state = 0;
// Parent's id bytes, then the name; searched by a view of such bytes (ChildKeyText).
std::unordered_map<std::string, std::optional<int64_t>, KeyHash, std::equal_to<>> g_children;
std::unordered_map<int64_t, bool> g_listed;  // parent: its sub-keys are all in g_children

constexpr char kSqlChild[] = "SELECT id FROM reg_keys WHERE parent=? AND folded=?";
constexpr char kSqlChildren[] = "SELECT +folded, +id FROM reg_keys WHERE parent=? LIMIT 65";  // kMaxListed + 1

// The number of the store state sub-keys were read in (0: none known).
uint64_t KeysState(Txn& t) { return ReadStateNumberFor(t, {kSqlChild, kSqlChildren}); }

std::string ChildKey(int64_t parent, std::string_view folded) {
  std::string key(sizeof parent, '\0');
  std::memcpy(key.data(), &parent, sizeof parent);
  key.append(folded);
  return key;
}

// A sub-key's entry key in g_children (ChildKey of the folded name's UTF-8 bytes), made in place for a name of
// ASCII characters (nearly every name: folded by upper-casing a-z, its UTF-8 bytes its characters); any other
// name takes the general folding and conversion. A name is looked up at every step of every path walked, and
// three strings built for each look cost more than the look itself.
class ChildKeyText {
 public:
  ChildKeyText(int64_t parent, std::u16string_view name) {
    std::memcpy(local_, &parent, sizeof parent);
    size_t n = sizeof parent;
    if (name.size() <= kLocalName) {
      for (char16_t c : name) {
        if (c >= 0x80) {
          n = 0;
          break;
        }
        local_[n++] = static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
      }
    } else {
      n = 0;
    }
    if (n) {
      view_ = std::string_view(local_, n);
    } else {
      other_ = ChildKey(parent, ToUtf8(Fold(name)));
      view_ = other_;
    }
  }
  ChildKeyText(const ChildKeyText&) = delete;
  ChildKeyText& operator=(const ChildKeyText&) = delete;
  std::string_view key() const { return view_; }
  std::string_view folded() const { return view_.substr(sizeof(int64_t)); }

 private:
  static constexpr size_t kLocalName = 255;  // the longest name a key path may hold
  char local_[sizeof(int64_t) + kLocalName];
  std::string other_;
  std::string_view view_;
};

std::optional<int64_t> AskChild(Txn& t, int64_t parent, std::u16string_view name) {
  Stmt s(t, kSqlChild);
  s.Bind(1, parent).Bind(2, Fold(name));
  if (s.Step()) return s.Int(0);
  return std::nullopt;
}

std::optional<int64_t> Child(Txn& t, int64_t parent, std::u16string_view name) {
  const uint64_t state = KeysState(t);
  if (!state) return AskChild(t, parent, name);
  if (state != g_children_state || g_children.size() >= kMaxChildren) {
    g_children.clear();
    g_listed.clear();
    g_children_state = state;
  }
  const ChildKeyText key(parent, name);
  if (auto it = g_children.find(key.key()); it != g_children.end()) return it->second;
  auto listed = g_listed.find(parent);
  if (listed != g_listed.end() && listed->second) return std::nullopt;  // every sub-key of it is known
  if (listed == g_listed.end()) {
    // LIMIT: one row more than kMaxListed, to tell a parent with more.
    std::vector<std::pair<std::string, int64_t>> rows;
    bool all = true;
    {
      Stmt s(t, kSqlChildren, Stmt::KeptByCaller);
      s.Bind(1, parent);
      while (s.Step()) {
        if (rows.size() == kMaxListed) {
          all = false;
          break;
        }
        const std::vector<uint8_t> n = s.Blob(0);
        rows.emplace_back(std::string(n.begin(), n.end()), s.Int(1));
      }
    }
    if (KeysState(t) != state) return AskChild(t, parent, name);  // a commit came: not of this state
    g_listed.emplace(parent, all);
    if (all) {
      std::optional<int64_t> found;
      for (auto& [n, id] : rows) {
        if (n == key.folded()) found = id;
        g_children.emplace(ChildKey(parent, n), id);
      }
      return found;
    }
  }
  std::optional<int64_t> id = AskChild(t, parent, name);
  if (KeysState(t) == state)
    g_children.emplace(std::string(key.key()), id);  // still the state the transaction began in
  return id;
}

// Whole paths walked, by the key they start from and the path as the caller spelt it, for the store state they
// were walked in: a job opens the same paths over and over. Only walks that ended (found or not) are kept, so a
// path refused by SplitKeyPath is refused again. Kept under the store lock; at most kMaxWalks paths.
//
// A walk keeps every part of its path as well (each prefix of it that ends before a backslash), found or not:
// a job opens a dozen sub-keys of the same long path (the user's hive, then the driver's and the printer's
// keys), and a new one is then walked from its longest prefix walked already, one or two steps instead of six.
// A prefix's answer is what walking it alone gives: its parts are the path's first parts, checked as they were.
constexpr size_t kMaxWalks = 1024;
uint64_t g_walks_state = 0;
std::unordered_map<std::u16string, std::optional<int64_t>, KeyHash, std::equal_to<>> g_walks;

std::optional<int64_t> WalkParts(Txn& t, int64_t from, std::u16string_view path) {
  int64_t id = from;
  for (auto& part : SplitKeyPath(path)) {
    auto c = Child(t, id, part);
    if (!c) return std::nullopt;
    id = *c;
  }
  return id;
}

std::optional<int64_t> Walk(Txn& t, int64_t from, std::u16string_view path) {
  const uint64_t state = KeysState(t);
  if (!state) return WalkParts(t, from, path);
  constexpr size_t kFrom = sizeof from / sizeof(char16_t);
  std::u16string key(kFrom, u'\0');
  std::memcpy(key.data(), &from, sizeof from);
  key.append(path);
  const std::u16string_view whole(key);
  const bool current = state == g_walks_state;
  if (current)
    if (auto it = g_walks.find(whole); it != g_walks.end()) return it->second;
  // The longest prefix walked already, if any: the rest is walked from where it ends.
  size_t done = 0;
  std::optional<int64_t> id = from;
  if (current) {
    for (size_t cut = path.rfind(u'\\'); cut != std::u16string_view::npos && cut > 0;
         cut = path.rfind(u'\\', cut - 1)) {
      auto it = g_walks.find(whole.substr(0, kFrom + cut));
      if (it == g_walks.end()) continue;
      id = it->second;
      done = cut;
      break;
    }
  }
  // The rest's parts, checked as SplitKeyPath checks a whole path (its leading backslashes only separate it
  // from the prefix), with where each ends in the path.
  std::u16string_view rest = path.substr(done);
  if (done)
    while (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
  const std::vector<std::u16string> parts = SplitKeyPath(rest);
  std::vector<std::pair<size_t, std::optional<int64_t>>> walked;  // prefix length in the path, its answer
  size_t end = path.size() - rest.size();
  for (const std::u16string& part : parts) {
    if (!id) break;  // a missing key has no sub-keys
    while (path[end] == u'\\') ++end;
    end += part.size();
    id = Child(t, *id, part);
    walked.emplace_back(end, id);
  }
  if (KeysState(t) == state) {  // still the state the transaction began in
    if (g_walks_state != state || g_walks.size() + walked.size() + 1 > kMaxWalks) {
      g_walks.clear();
      g_walks_state = state;
    }
    for (const auto& [length, answer] : walked)
      if (length < path.size()) g_walks.emplace(std::u16string(whole.substr(0, kFrom + length)), answer);
    g_walks.emplace(std::move(key), id);
  }
  return id;
}

void Touch(Txn& t, int64_t id) {
  Stmt s(t, "UPDATE reg_keys SET written=? WHERE id=?");
  s.Bind(1, static_cast<int64_t>(FileTimeNow())).Bind(2, id).Run();
}

bool IsRoot(int64_t id) { return id == kHklmId || id == kHkuId || id == kHkcrId; }

LSTATUS Guard(auto&& fn) {
  try {
    return fn();
  } catch (const StoreFailure& f) {
    return static_cast<LSTATUS>(f.code);
  }
}

bool StringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The values of one key, each with its type and, when small, its data, for the store state numbered
// g_values_state: a job asks for several values of a key, some of them not there, and each question not
// answered here is a read transaction. Read whole on the first question about a key in a state; a key with
// more than kMaxListed values is asked value by value, a large value's data when wanted. Kept under the store
// lock; at most kMaxValueKeys keys.
struct KeyValues {
  struct Value {
    DWORD type = 0;
    bool whole = false;  // data holds the value's data (else it is asked for by itself)
    std::vector<uint8_t> data;
  };
  std::unordered_map<std::string, Value, KeyHash> values;  // by the UTF-8 bytes of the folded name
};
constexpr size_t kMaxValueKeys = 256;
uint64_t g_values_state = 0;
std::unordered_map<int64_t, std::shared_ptr<const KeyValues>> g_values;  // null: asked value by value

constexpr char kSqlValue[] = "SELECT type, data FROM reg_values WHERE key_id=? AND folded=?";
// Data of up to 2048 bytes is read with the names; LIMIT: one row more than kMaxListed.
constexpr char kSqlValues[] =
    "SELECT +folded, +type, CASE WHEN length(data) <= 2048 THEN data END FROM reg_values WHERE key_id=? LIMIT 65";

uint64_t ValuesState(Txn& t) { return ReadStateNumberFor(t, {kSqlValue, kSqlValues}); }

std::shared_ptr<const KeyValues> ValuesOf(Txn& t, int64_t key) {
  const uint64_t state = ValuesState(t);
  if (!state) return nullptr;
  if (state != g_values_state || g_values.size() >= kMaxValueKeys) {
    g_values.clear();
    g_values_state = state;
  }
  if (auto it = g_values.find(key); it != g_values.end()) return it->second;
  auto values = std::make_shared<KeyValues>();
  {
    Stmt s(t, kSqlValues, Stmt::KeptByCaller);
    s.Bind(1, key);
    while (values && s.Step()) {
      if (values->values.size() == kMaxListed) {
        values.reset();
        break;
      }
      const std::vector<uint8_t> n = s.Blob(0);
      KeyValues::Value v;
      v.type = static_cast<DWORD>(s.Int(1));
      v.whole = !s.IsNull(2);
      if (v.whole) v.data = s.Blob(2);
      values->values.emplace(std::string(n.begin(), n.end()), std::move(v));
    }
  }
  if (ValuesState(t) == state) g_values[key] = values;  // still the state the transaction began in
  return values;
}

// Reads a value's type and data; false when it is not there.
bool ReadValue(Txn& t, int64_t key, std::u16string_view name, DWORD* type, std::vector<uint8_t>* data) {
  const std::u16string folded = Fold(name);
  if (const auto values = ValuesOf(t, key)) {
    auto it = values->values.find(ToUtf8(folded));
    if (it == values->values.end()) return false;
    if (it->second.whole) {
      *type = it->second.type;
      *data = it->second.data;
      return true;
    }
  }
  Stmt s(t, kSqlValue);
  s.Bind(1, key).Bind(2, folded);
  if (!s.Step()) return false;
  *type = static_cast<DWORD>(s.Int(0));
  *data = s.Blob(1);
  return true;
}

// Hands a value to a caller the way RegQueryValueExW does.
LSTATUS AnswerValue(DWORD type, const std::vector<uint8_t>& data, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  const DWORD size = static_cast<DWORD>(data.size());
  if (lpData && *lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (lpType) *lpType = type;
  if (lpData && size) std::memcpy(lpData, data.data(), size);
  if (lpcbData) *lpcbData = size;
  return ERROR_SUCCESS;
}

LSTATUS OpenKey(HKEY hKey, std::u16string_view sub, REGSAM sam, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Read);
    KeyHandle parent = Resolve(t, hKey);
    auto id = Walk(t, parent.id, sub);
    if (!id) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewKeyHandle(*id, sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY), KeysState(t));
    return ERROR_SUCCESS;
  });
}

std::u16string AnsiToWide(LPCSTR s) {
  if (!s) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

}  // namespace

bool CloseKeyHandle(HKEY h) {
  std::lock_guard<std::mutex> lock(g_keys_lock);
  return g_keys.erase(reinterpret_cast<uintptr_t>(h)) != 0;
}

void ResetRegistryHandles() {
  {
    std::lock_guard<std::mutex> lock(g_keys_lock);
    g_keys.clear();
  }
  ResetTransactedKeys();
}

int64_t ResolveKeyId(Txn& t, HKEY h, REGSAM* access) {
  KeyHandle k = Resolve(t, h);
  if (access) *access = k.access;
  return k.id;
}

}  // namespace platform::store

using namespace platform::store;

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD, REGSAM samDesired,
                               const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  const REGSAM access = samDesired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  // A key that is there already is opened in a read transaction (most often answered from the read cache),
  // without waiting for the store's writer; anything else takes the write transaction below, which looks again.
  try {
    Txn t(Txn::Read);
    // The current user's hive is made on first use: only by the write transaction.
    const std::optional<int64_t> from =
        hKey == HKEY_CURRENT_USER ? Child(t, kHkuId, ProcessUserSid(t)) : Resolve(t, hKey).id;
    if (auto id = from ? Walk(t, *from, lpSubKey) : std::nullopt) {
      *phkResult = NewKeyHandle(*id, access, KeysState(t));
      if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    }
  } catch (const StoreFailure&) {
  }
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Write);
    KeyHandle parent = Resolve(t, hKey);
    auto parts = SplitKeyPath(lpSubKey);
    int64_t id = parent.id;
    bool created = false;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (auto c = Child(t, id, parts[i])) {
        id = *c;
        continue;
      }
      // HKEY_USERS holds only the users' hives (a new top-level name there is refused, as on the platform);
      // creating needs KEY_CREATE_SUB_KEY on the handle.
      if (id == kHkuId || !(parent.access & KEY_CREATE_SUB_KEY)) Fail(ERROR_ACCESS_DENIED);
      Stmt s(t, "INSERT INTO reg_keys(parent, name, folded, class, written) VALUES(?, ?, ?, ?, ?)");
      s.Bind(1, id).Bind(2, parts[i]).Bind(3, Fold(parts[i]));
      s.Bind(4, i + 1 == parts.size() ? Str(lpClass) : std::u16string());
      s.Bind(5, static_cast<int64_t>(FileTimeNow())).Run();
      Touch(t, id);
      id = LastInsertId(t);
      created = true;
    }
    t.Commit();
    *phkResult = NewKeyHandle(id, access, 0);
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyExW(hKey, lpSubKey ? lpSubKey : u"", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, phkResult, nullptr);
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenKey(hKey, lpSubKey ? std::u16string_view(lpSubKey) : std::u16string_view(), samDesired, phkResult);
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenKey(hKey, AnsiToWide(lpSubKey), samDesired, phkResult);
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_USERS || hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER)
    return ERROR_SUCCESS;
  if (CloseTransactedKey(hKey)) return ERROR_SUCCESS;
  return CloseKeyHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace {
// RegQueryValueEx for both name forms; ansi answers string values in the ANSI code page.
LSTATUS QueryValue(HKEY hKey, const std::u16string& name, bool ansi, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (IsTransactedKey(hKey) && !ansi) {
    DWORD type;
    std::vector<uint8_t> data;
    const LSTATUS rc = TransactedQueryValue(hKey, name, &type, &data);
    return rc == ERROR_SUCCESS ? AnswerValue(type, data, lpType, lpData, lpcbData) : rc;
  }
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Read);
    KeyHandle k = Resolve(t, hKey);
    NeedAccess(k, KEY_QUERY_VALUE);
    DWORD type;
    std::vector<uint8_t> data;
    if (!ReadValue(t, k.id, name, &type, &data)) return ERROR_FILE_NOT_FOUND;
    if (ansi && StringType(type) && !data.empty()) {
      // The ANSI form of a string value: the same characters (terminators included) in the ANSI code page.
      std::u16string w(data.size() / 2, u'\0');
      std::memcpy(w.data(), data.data(), w.size() * 2);
      int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
      std::vector<uint8_t> converted(static_cast<size_t>(n > 0 ? n : 0));
      if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), reinterpret_cast<LPSTR>(converted.data()),
                            n, nullptr, nullptr);
      data = std::move(converted);
    }
    return AnswerValue(type, data, lpType, lpData, lpcbData);
  });
}
}  // namespace

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  return QueryValue(hKey, Str(lpValueName), false, lpType, lpData, lpcbData);
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  return QueryValue(hKey, AnsiToWide(lpValueName), true, lpType, lpData, lpcbData);
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (cbData && !lpData) return ERROR_INVALID_PARAMETER;
  if ((dwType == REG_DWORD || dwType == REG_DWORD_BIG_ENDIAN) && cbData != 4) return ERROR_INVALID_PARAMETER;
  if (dwType == REG_QWORD && cbData != 8) return ERROR_INVALID_PARAMETER;
  if (StringType(dwType) && (cbData % 2) != 0) return ERROR_INVALID_PARAMETER;
  if (IsTransactedKey(hKey)) return TransactedSetValue(hKey, lpValueName, dwType, lpData, cbData);
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Write);
    KeyHandle k = Resolve(t, hKey);
    NeedAccess(k, KEY_SET_VALUE);
    std::u16string name = Str(lpValueName);
    Stmt s(t,
           "INSERT INTO reg_values(key_id, name, folded, type, data) VALUES(?, ?, ?, ?, ?)"
           " ON CONFLICT(key_id, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
    s.Bind(1, k.id).Bind(2, name).Bind(3, Fold(name)).Bind(4, dwType).BindBlob(5, lpData, cbData).Run();
    Touch(t, k.id);
    t.Commit();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  if (IsTransactedKey(hKey)) return TransactedDeleteValue(hKey, lpValueName);
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Write);
    KeyHandle k = Resolve(t, hKey);
    NeedAccess(k, KEY_SET_VALUE);
    Stmt s(t, "DELETE FROM reg_values WHERE key_id=? AND folded=?");
    s.Bind(1, k.id).Bind(2, Fold(Str(lpValueName))).Run();
    if (Changes(t) == 0) return ERROR_FILE_NOT_FOUND;
    Touch(t, k.id);
    t.Commit();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Write);
    KeyHandle k = Resolve(t, hKey);
    auto id = Walk(t, k.id, lpSubKey);
    if (!id) return ERROR_FILE_NOT_FOUND;
    if (IsRoot(*id)) return ERROR_ACCESS_DENIED;
    {
      Stmt s(t, "SELECT 1 FROM reg_keys WHERE parent=? LIMIT 1");
      s.Bind(1, *id);
      if (s.Step()) return ERROR_ACCESS_DENIED;
    }
    int64_t parent = 0;
    {
      Stmt s(t, "SELECT parent FROM reg_keys WHERE id=?");
      s.Bind(1, *id);
      if (s.Step()) parent = s.Int(0);
    }
    if (parent == kHkuId) return ERROR_ACCESS_DENIED;  // a user's hive stays
    Stmt(t, "DELETE FROM reg_values WHERE key_id=?").Bind(1, *id).Run();
    Stmt(t, "DELETE FROM reg_keys WHERE id=?").Bind(1, *id).Run();
    Touch(t, parent);
    t.Commit();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Write);
    KeyHandle k = Resolve(t, hKey);
    int64_t top = k.id;
    if (lpSubKey && *lpSubKey) {
      auto id = Walk(t, k.id, lpSubKey);
      if (!id) return ERROR_FILE_NOT_FOUND;
      top = *id;
    }
    const bool removeTop = lpSubKey && *lpSubKey;
    if (removeTop && IsRoot(top)) return ERROR_ACCESS_DENIED;
    // Every key below top (and top itself when it goes too).
    const char* values =
        "WITH RECURSIVE t(id) AS (SELECT id FROM reg_keys WHERE parent=?1"
        " UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id)"
        " DELETE FROM reg_values WHERE key_id IN (SELECT id FROM t) OR key_id=?1";
    const char* keys =
        "WITH RECURSIVE t(id) AS (SELECT id FROM reg_keys WHERE parent=?1"
        " UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id)"
        " DELETE FROM reg_keys WHERE id IN (SELECT id FROM t)";
    Stmt(t, values).Bind(1, top).Run();
    Stmt(t, keys).Bind(1, top).Run();
    if (removeTop) {
      Stmt(t, "DELETE FROM reg_keys WHERE id=?").Bind(1, top).Run();
    } else {
      Touch(t, top);
    }
    t.Commit();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                             LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Read);
    KeyHandle k = Resolve(t, hKey);
    NeedAccess(k, KEY_ENUMERATE_SUB_KEYS);
    Stmt s(t, "SELECT name, class, written FROM reg_keys WHERE parent=? ORDER BY folded LIMIT 1 OFFSET ?");
    s.Bind(1, k.id).Bind(2, static_cast<int64_t>(dwIndex));
    if (!s.Step()) return ERROR_NO_MORE_ITEMS;
    std::u16string name = s.Text(0), cls = s.Text(1);
    if (!CopyOut(name, lpName, *lpcchName)) return ERROR_MORE_DATA;
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass && lpcchClass) {
      if (!CopyOut(cls, lpClass, *lpcchClass)) return ERROR_MORE_DATA;
      *lpcchClass = static_cast<DWORD>(cls.size());
    }
    if (lpftLastWriteTime) {
      uint64_t ft = static_cast<uint64_t>(s.Int(2));
      lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(ft);
      lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(ft >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Read);
    KeyHandle k = Resolve(t, hKey);
    NeedAccess(k, KEY_QUERY_VALUE);
    Stmt s(t, "SELECT name, type, data FROM reg_values WHERE key_id=? ORDER BY id LIMIT 1 OFFSET ?");
    s.Bind(1, k.id).Bind(2, static_cast<int64_t>(dwIndex));
    if (!s.Step()) return ERROR_NO_MORE_ITEMS;
    std::u16string name = s.Text(0);
    DWORD type = static_cast<DWORD>(s.Int(1));
    std::vector<uint8_t> data = s.Blob(2);
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    if (!CopyOut(name, lpValueName, *lpcchValueName) || (lpData && *lpcbData < data.size())) {
      if (lpcbData) *lpcbData = static_cast<DWORD>(data.size());
      return ERROR_MORE_DATA;
    }
    *lpcchValueName = static_cast<DWORD>(name.size());
    return AnswerValue(type, data, lpType, lpData, lpcbData);
  });
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                                LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                PFILETIME lpftLastWriteTime) {
  return Guard([&]() -> LSTATUS {
    Txn t(Txn::Read);
    KeyHandle k = Resolve(t, hKey);
    NeedAccess(k, KEY_QUERY_VALUE);
    std::u16string cls;
    uint64_t written = 0;
    {
      Stmt s(t, "SELECT class, written FROM reg_keys WHERE id=?");
      s.Bind(1, k.id);
      if (s.Step()) {
        cls = s.Text(0);
        written = static_cast<uint64_t>(s.Int(1));
      }
    }
    DWORD subKeys = 0, maxSub = 0, maxClass = 0, values = 0, maxName = 0, maxData = 0;
    {
      Stmt s(t, "SELECT name, class FROM reg_keys WHERE parent=?");
      s.Bind(1, k.id);
      while (s.Step()) {
        ++subKeys;
        maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(s.Text(0).size()));
        maxClass = std::max<DWORD>(maxClass, static_cast<DWORD>(s.Text(1).size()));
      }
    }
    {
      Stmt s(t, "SELECT name, length(data) FROM reg_values WHERE key_id=?");
      s.Bind(1, k.id);
      while (s.Step()) {
        ++values;
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(s.Text(0).size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(s.Int(1)));
      }
    }
    if (lpClass && lpcchClass) {
      if (!CopyOut(cls, lpClass, *lpcchClass)) {
        *lpcchClass = static_cast<DWORD>(cls.size());
        return ERROR_MORE_DATA;
      }
    }
    if (lpcchClass) *lpcchClass = static_cast<DWORD>(cls.size());
    if (lpcSubKeys) *lpcSubKeys = subKeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = maxClass;
    if (lpcValues) *lpcValues = values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) {
      lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(written);
      lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(written >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegGetValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                            LPDWORD pcbData) {
  if ((pvData && !pcbData) || !(dwFlags & RRF_RT_ANY)) return ERROR_INVALID_PARAMETER;
  // Expanding REG_EXPAND_SZ while also asking for that type is contradictory, as on the platform.
  if ((dwFlags & RRF_RT_ANY) == RRF_RT_REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  const DWORD cbIn = pcbData ? *pcbData : 0;
  LSTATUS rc = Guard([&]() -> LSTATUS {
    Txn t(Txn::Read);
    KeyHandle k = Resolve(t, hKey);
    int64_t id = k.id;
    if (lpSubKey && *lpSubKey) {
      auto sub = Walk(t, k.id, lpSubKey);
      if (!sub) return ERROR_FILE_NOT_FOUND;
      id = *sub;
    } else {
      NeedAccess(k, KEY_QUERY_VALUE);
    }
    DWORD type;
    std::vector<uint8_t> data;
    if (!ReadValue(t, id, Str(lpValue), &type, &data)) return ERROR_FILE_NOT_FOUND;
    if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
      std::u16string w(data.size() / 2, u'\0');
      std::memcpy(w.data(), data.data(), w.size() * 2);
      w = w.substr(0, w.find(u'\0'));
      std::u16string out;
      for (size_t i = 0; i < w.size();) {
        size_t end = w[i] == u'%' ? w.find(u'%', i + 1) : std::u16string::npos;
        if (end == std::u16string::npos) {
          out += w[i++];
          continue;
        }
        const char* v = std::getenv(ToUtf8(w.substr(i + 1, end - i - 1)).c_str());
        if (v)
          out += FromUtf8(v);
        else
          out += w.substr(i, end - i + 1);
        i = end + 1;
      }
      out.push_back(u'\0');
      data.assign(reinterpret_cast<const uint8_t*>(out.data()),
                  reinterpret_cast<const uint8_t*>(out.data()) + out.size() * 2);
      type = REG_SZ;
    }
    DWORD allowed = 0;
    switch (type) {
      case REG_NONE:
        allowed = RRF_RT_REG_NONE;
        break;
      case REG_SZ:
        allowed = RRF_RT_REG_SZ;
        break;
      case REG_EXPAND_SZ:
        allowed = RRF_RT_REG_EXPAND_SZ;
        break;
      case REG_BINARY:
        allowed = RRF_RT_REG_BINARY;
        break;
      case REG_DWORD:
        allowed = RRF_RT_REG_DWORD;
        break;
      case REG_MULTI_SZ:
        allowed = RRF_RT_REG_MULTI_SZ;
        break;
      case REG_QWORD:
        allowed = RRF_RT_REG_QWORD;
        break;
      default:
        allowed = 0;
        break;
    }
    // A 4-byte REG_BINARY passes as a DWORD and an 8-byte one as a QWORD when those are asked for.
    bool ok = (dwFlags & allowed) != 0;
    if (!ok && type == REG_BINARY && data.size() == 4 && (dwFlags & RRF_RT_REG_DWORD) && (dwFlags & RRF_RT_REG_BINARY))
      ok = true;
    if (!ok) return ERROR_UNSUPPORTED_TYPE;
    if (StringType(type)) {
      // Strings come back terminated (two for a list).
      size_t chars = data.size() / 2;
      data.resize(chars * 2);
      auto endsWithNul = [&](size_t back) {
        return chars >= back && data[(chars - back) * 2] == 0 && data[(chars - back) * 2 + 1] == 0;
      };
      if (!endsWithNul(1)) data.insert(data.end(), {0, 0});
      if (type == REG_MULTI_SZ) {
        chars = data.size() / 2;
        if (!endsWithNul(2)) data.insert(data.end(), {0, 0});
      }
    }
    return AnswerValue(type, data, pdwType, static_cast<LPBYTE>(pvData), pcbData);
  });
  if (rc != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData && cbIn) std::memset(pvData, 0, cbIn);
  return rc;
}
