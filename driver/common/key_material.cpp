// Reading and checking the key-material setting file.
#include "key_material.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shared_utils.h"

namespace {

// Guards the three variables below. std::mutex is not recursive, so a function holding it must not
// call LoadKeyMaterialFile, which takes the lock itself.
std::mutex g_keyMutex;
// Owned; deleted when replaced, reset, or when the image ends (registered at the first load, so that a process
// that never reads the key material does nothing for it at exit).
KeyMaterial* g_keyMaterial = nullptr;
// Set by a load attempt whether or not it succeeded. While it is set and there is no material,
// GetKeyMaterial fails at once instead of reading the disk on every call.
bool g_keyTried = false;
WCHAR* g_keyFile = nullptr;  // named by SetKeyMaterialFile (owned); null: the file beside the library

void ForgetKeyFile() {
  delete[] g_keyFile;
  g_keyFile = nullptr;
}

// Leaves g_keyTried alone: a caller that wants the file read again must clear that flag too.
void DropKeyMaterial() {
  delete g_keyMaterial;
  g_keyMaterial = nullptr;
}

constexpr DWORD kMaxKeyFileSize = 64 * 1024;

// The carriage return counts as blank because ParseKeyMaterial splits at '\n' only; files with
// CRLF line ends therefore parse like those with LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into blank-separated words.
std::vector<std::string_view> Words(std::string_view line) {
  // The views point into the caller's text and copy nothing, so they must not outlive it.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Trailing blanks end the scan with start equal to i. Skipping that case means no word is ever
    // empty, which lets ParseKeyMaterial read words[0][0].
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool ParseInt(std::string_view w, int32_t* out) {
  // Eleven characters are just enough for "-2147483648", and they keep the sum below far inside 64
  // bits.
  if (w.empty() || w.size() > 11) return false;
  size_t i = 0;
  bool negative = false;
  if (w[0] == '-') {
    negative = true;
    i = 1;
  }
  // A lone "-" has no digits and is refused.
  if (i == w.size()) return false;
  int64_t v = 0;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9') return false;
    v = v * 10 + (w[i] - '0');
  }
  if (negative) v = -v;
  // Needed despite the length limit: "2147483648" has only ten characters but is one above
  // INT32_MAX.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies exactly kKeyPhraseSize characters and adds no terminator, so out must not be used as a C
// string. Only printable ASCII without the space is accepted.
bool ParsePhrase(std::string_view w, char out[kKeyPhraseSize]) {
  if (w.size() != kKeyPhraseSize) return false;
  for (char c : w)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) return false;
  std::memcpy(out, w.data(), kKeyPhraseSize);
  return true;
}

// order must hold n distinct numbers below n.
bool ParseOrder(const std::vector<std::string_view>& words, size_t n, uint8_t* out) {
  // The extra word is the line's kind, in words[0]; the numbers start at words[1].
  if (words.size() != n + 1) return false;
  // n must not exceed the 32 slots here; the callers pass 16 and 20. With n distinct numbers below
  // n, no position can be left out, so the result is a permutation.
  bool seen[32] = {};
  for (size_t i = 0; i < n; ++i) {
    int32_t v;
    if (!ParseInt(words[i + 1], &v) || v < 0 || static_cast<size_t>(v) >= n || seen[v]) return false;
    seen[v] = true;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

// Reads the whole file (bounded) into text.
DWORD ReadKeyFile(LPCWSTR path, std::string* text) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  DWORD result = ERROR_SUCCESS;
  // The size is checked before the buffer is allocated. A file of exactly 65536 bytes still
  // passes.
  if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxKeyFileSize) {
    result = ERROR_INVALID_DATA;
  } else {
    text->assign(size, '\0');
    DWORD read = 0;
    // An empty file skips the read and counts as success here; ParseKeyMaterial then refuses it
    // because the tables and orders are absent.
    if (size && (!ReadFile(file, text->data(), size, &read, nullptr) || read != size)) result = ERROR_READ_FAULT;
  }
  CloseHandle(file);
  return result;
}

}  // namespace

BOOL ParseKeyMaterial(const char* text, size_t length, KeyMaterial* out) {
  if (!text || !out) return FALSE;
  // Everything is collected in a local and moved to out only at the end, so a failed parse leaves
  // out as it was.
  KeyMaterial m{};
  bool haveDesOrder = false, havePhraseOrder = false, haveDefault = false;
  bool desEnded = false, phrasesEnded = false;
  std::string_view all(text, length);
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    // For a last line without a newline, end is the text size, so pos becomes size + 1 and the
    // loop stops.
    pos = end + 1;
    auto words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string_view kind = words[0];
    if (kind == "des-key") {
      DesKeyRow row{};
      if (desEnded || words.size() != 4 || !ParseInt(words[1], &row.keyId) || !ParseInt(words[2], &row.subId) ||
          words[3].size() != 16)
        return FALSE;
      for (int i = 0; i < 8; ++i) {
        int hi = HexDigit(words[3][2 * i]), lo = HexDigit(words[3][2 * i + 1]);
        if (hi < 0 || lo < 0) return FALSE;
        // The first digit is the high half: "3f" gives 3 << 4 | 15 = 63.
        row.key[i] = static_cast<uint8_t>(hi << 4 | lo);
      }
      m.desKeys.push_back(row);
      // The end row has already been stored, so it stays in the table as its last row. Any later
      // des-key line is refused; lines of other kinds may still follow.
      desEnded = row.keyId == -1;
    } else if (kind == "phrase") {
      KeyPhraseRow row{};
      if (phrasesEnded || words.size() != 4 || !ParseInt(words[1], &row.id1) || !ParseInt(words[2], &row.id2) ||
          !ParsePhrase(words[3], row.phrase))
        return FALSE;
      m.phrases.push_back(row);
      phrasesEnded = row.id1 == -1;
    } else if (kind == "des-key-order") {
      if (haveDesOrder || !ParseOrder(words, 16, m.desKeyOrder)) return FALSE;
      haveDesOrder = true;
    } else if (kind == "phrase-order") {
      if (havePhraseOrder || !ParseOrder(words, kKeyPhraseSize, m.phraseOrder)) return FALSE;
      havePhraseOrder = true;
    } else if (kind == "default-phrase") {
      if (haveDefault || words.size() != 2 || !ParsePhrase(words[1], m.defaultPhrase)) return FALSE;
      haveDefault = true;
    } else {
      return FALSE;
    }
  }
  // The lines may come in any order between kinds, so completeness can only be judged after the
  // last one.
  if (!desEnded || !phrasesEnded || !haveDesOrder || !havePhraseOrder || !haveDefault) return FALSE;
  *out = std::move(m);
  return TRUE;
}

// The old material goes first, so a failed load leaves none, and pointers handed out earlier are
// invalid either way. With g_keyTried set, GetKeyMaterial does not turn to another file after a
// failure.
BOOL LoadKeyMaterialFile(LPCWSTR path) {
  std::lock_guard<std::mutex> lock(g_keyMutex);
  g_keyTried = true;
  DropKeyMaterial();
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string text;
  DWORD error = ReadKeyFile(path, &text);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  auto material = std::make_unique<KeyMaterial>();
  BOOL ok = ParseKeyMaterial(text.data(), text.size(), material.get());
  // Wipes the file's text before the string gives its memory back, whether or not the parse
  // succeeded.
  SecureZeroMemory(text.data(), text.size());
  if (!ok) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  g_keyMaterial = material.release();
  struct KeyRelease {
    ~KeyRelease() { DropKeyMaterial(); }
  };
  static KeyRelease release;
  return TRUE;
}

const KeyMaterial* GetKeyMaterial() {
  {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    if (g_keyMaterial) return g_keyMaterial;
    if (g_keyTried) {
      SetLastError(ERROR_ENCRYPTION_FAILED);
      return nullptr;
    }
  }
  WCHAR path[MAX_PATH];
  WString named;
  {
    // The lock covers only the reading of the name, since SetKeyMaterialFile may delete that
    // buffer. It has to be released again before LoadKeyMaterialFile locks.
    std::lock_guard<std::mutex> lock(g_keyMutex);
    if (g_keyFile) named = g_keyFile;
  }
  // A named file that fails to load is not replaced by the one beside the library.
  const bool found = !named.empty()
                         ? LoadKeyMaterialFile(named.c_str()) != FALSE
                         : BuildPathBesideModule(GetCommonLibraryModule(), kKeyMaterialFileName, path, MAX_PATH) &&
                               LoadKeyMaterialFile(path);
  if (!found) {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    // If the path could not be built, LoadKeyMaterialFile never ran, so the attempt is recorded
    // here. The last error is also replaced, so callers see one code for every cause.
    g_keyTried = true;
    SetLastError(ERROR_ENCRYPTION_FAILED);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_keyMutex);
  return g_keyMaterial;
}

void SetKeyMaterialFile(LPCWSTR path) {
  std::lock_guard<std::mutex> lock(g_keyMutex);
  DropKeyMaterial();
  g_keyTried = false;
  ForgetKeyFile();
  // A null or empty path names nothing, which brings back the file beside the library.
  if (!path || !path[0]) return;
  const size_t units = std::char_traits<WCHAR>::length(path) + 1;
  g_keyFile = new WCHAR[units];
  std::memcpy(g_keyFile, path, units * sizeof(WCHAR));
}

void ResetKeyMaterial() {
  std::lock_guard<std::mutex> lock(g_keyMutex);
  DropKeyMaterial();
  g_keyTried = false;
  ForgetKeyFile();
}
