// INI files: read and written line by line, keeping every line the caller does not change as it was.
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "paths_internal.h"
#include "platform/errors.h"

namespace {

using platform::fsmap::WLen;

// Reads and writes INI files through the Windows profile calls, with nothing cached between calls.
// Each read loads the whole file, splits it into lines, indexes sections and entries by line
// number, and copies the answer out as a string, list or integer. A write loads the same way,
// edits the line list and stores the file again under its old encoding. The ANSI entry points
// convert their arguments and go through the wide logic. One process-wide mutex covers file
// access: reads hold it only while loading, writes from load through store.
enum class Encoding { Ansi, Utf16, Utf8 };

struct Entry {
  std::u16string key;
  std::u16string value;  // trimmed, quotes kept
};

// The positions are indexes into IniText::lines and hold only until a line is inserted or erased.
// The write path therefore makes a single edit and then stores, without consulting the sections
// again.
struct Section {
  std::u16string name;
  size_t header = 0;                              // line index of "[name]"
  size_t end = 0;                                 // one past its last line
  std::vector<std::pair<size_t, Entry>> entries;  // line index, entry
};

// The defaults describe a file that does not exist yet: a first write produces ANSI text with CRLF
// endings.
struct IniText {
  Encoding enc = Encoding::Ansi;
  std::u16string eol = u"\r\n";
  std::vector<std::u16string> lines;
  std::vector<Section> sections;
};

// Load and Store do not lock by themselves, so callers must hold this around them. It is not
// recursive: Query must not be called with it held.
std::mutex& IniLock() {
  static std::mutex m;
  return m;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

std::u16string Trim(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return std::u16string(s.substr(a, b - a));
}

// Removes one matching outer pair only. The size test keeps a lone quote character as it is, and a
// value with different quotes at its two ends is also returned unchanged.
std::u16string StripQuotes(const std::u16string& v) {
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
    return v.substr(1, v.size() - 2);
  return v;
}

// Works in two passes: the first finds headers and entries, the second sets each section's end,
// which needs the header that follows it. Blank lines and lines starting with a semicolon yield no
// entry but stay in lines, so they survive a rewrite.
void Index(IniText& t) {
  t.sections.clear();
  for (size_t i = 0; i < t.lines.size(); ++i) {
    std::u16string line = Trim(t.lines[i]);
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      // Without a closing bracket the rest of the line becomes the name. For "[ab]" close is 3, so
      // 2 characters are taken from index 1, giving "ab".
      size_t close = line.find(u']');
      Section s;
      s.name =
          Trim(std::u16string_view(line).substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
      s.header = i;
      t.sections.push_back(std::move(s));
      continue;
    }
    if (t.sections.empty()) continue;  // lines before the first section belong to none
    size_t eq = line.find(u'=');
    Entry e;
    // With no equals sign eq is npos, so the whole line becomes the key and the value stays empty.
    e.key = Trim(std::u16string_view(line).substr(0, eq));
    if (eq != std::u16string::npos) e.value = Trim(std::u16string_view(line).substr(eq + 1));
    t.sections.back().entries.emplace_back(i, std::move(e));
  }
  for (size_t k = 0; k < t.sections.size(); ++k) {
    // For the lines "[a]", "x=1", "", "[b]" the end of section a starts at 3 and moves back to 2,
    // so a new key lands before the blank line. It stops at header + 1, which keeps the header
    // inside its section.
    size_t end = k + 1 < t.sections.size() ? t.sections[k + 1].header : t.lines.size();
    // A section ends after its last non-blank line, so new keys go right behind it.
    while (end > t.sections[k].header + 1 && Trim(t.lines[end - 1]).empty()) --end;
    t.sections[k].end = end;
  }
}

// Decodes the bytes of an INI file; its lines without their endings.
IniText Parse(const std::string& bytes) {
  IniText t;
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // The byte order mark means low byte first. The loop takes whole pairs, so an odd last byte is
    // dropped.
    t.enc = Encoding::Utf16;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text +=
          static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    t.enc = Encoding::Utf8;
    text = platform::fsmap::Utf8ToUtf16(std::string_view(bytes).substr(3));
  } else {
    text = platform::fsmap::AnsiToWide(bytes);
  }
  // The first line feed decides the ending used for the whole file when it is written back.
  // Testing for position 0 first avoids reading before the start of the text.
  size_t first_lf = text.find(u'\n');
  if (first_lf != std::u16string::npos && (first_lf == 0 || text[first_lf - 1] != u'\r')) t.eol = u"\n";
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
    t.lines.push_back(text.substr(i, j - i));
    // CRLF counts as one ending, while a lone CR or LF also ends a line. Text that finishes with
    // an ending adds no extra empty line, because i then equals the text size.
    if (j < text.size() && text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n') ++j;
    i = j + 1;
  }
  Index(t);
  return t;
}

// Reverses Parse, putting back the byte order mark that was stripped there. Every line gets the
// ending, so a last line that had none gains one.
std::string Serialize(const IniText& t) {
  std::u16string text;
  for (const auto& l : t.lines) text += l + t.eol;
  if (t.enc == Encoding::Utf16) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }
  if (t.enc == Encoding::Utf8) return "\xEF\xBB\xBF" + platform::fsmap::Utf16ToUtf8(text);
  return platform::fsmap::WideToAnsi(text);
}

// The host path of an INI file name; names without a full path live in the Windows folder.
std::optional<std::string> IniPath(LPCWSTR name) {
  std::u16string n = name ? std::u16string(name, WLen(name)) : std::u16string(u"win.ini");
  // A drive letter or a leading slash of either kind counts as full. Anything else, even with a
  // folder in it, is placed below the Windows folder: "app.ini" becomes "C:\WINDOWS\app.ini".
  bool full = (n.size() >= 2 && n[1] == u':') || (!n.empty() && (n[0] == u'\\' || n[0] == u'/'));
  if (!full) n = u"C:\\WINDOWS\\" + n;
  return platform::fsmap::MapPath(n);
}

// Reads the file; nullopt when it does not exist or cannot be read (last error set).
std::optional<IniText> Load(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    SetLastError(platform::fsmap::ErrorFromErrno(errno, path));
    return std::nullopt;
  }
  std::string bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return Parse(bytes);
}

// Replaces the file in one step (new file beside it, then renamed over it).
bool Store(const std::string& path, const IniText& t) {
  std::string data = Serialize(t);
  // Keeping the temporary file in the same folder keeps it on the same file system, which rename
  // needs. The process id separates processes, and IniLock separates threads of this one.
  std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  struct stat st {};
  // Carries the permission bits of the existing file over to its replacement; a new file asks for
  // 0666. The umask still applies to both in open.
  mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0666;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    SetLastError(platform::fsmap::ErrorFromErrno(errno, tmp));
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t k = ::write(fd, data.data() + done, data.size() - done);
    // An interrupted write is retried, and a partial one continues from done.
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      SetLastError(ERROR_DISK_FULL);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(k);
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // The error is taken before unlink, which could overwrite errno.
    SetLastError(platform::fsmap::ErrorFromErrno(errno, path));
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// The first match wins, ignoring case, so a later section with the same name is neither read nor
// changed by name. The pointer refers into t and lasts only as long as its sections do.
const Section* FindSection(const IniText& t, std::u16string_view name) {
  for (const auto& s : t.sections)
    if (platform::fsmap::NameEqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

// Sets line only on a match; the caller uses it to replace or erase that line.
const Entry* FindEntry(const Section& s, std::u16string_view key, size_t* line = nullptr) {
  for (const auto& [i, e] : s.entries)
    if (platform::fsmap::NameEqualsNoCase(e.key, key)) {
      if (line) *line = i;
      return &e;
    }
  return nullptr;
}

// Copies a list of strings as NUL-separated items ended by one more NUL; a cut list ends with two NULs and
// answers size - 2.
template <class Ch>
DWORD PutList(const std::vector<std::basic_string<Ch>>& items, Ch* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (size <= 2) {
    for (DWORD i = 0; i < size; ++i) buf[i] = 0;
    return 0;
  }
  size_t pos = 0;
  for (const auto& item : items) {
    // Tests whether the item and its NUL fit while leaving one slot for the final NUL. With size 7
    // and items "abc" and "def", the first fills 0 to 3; the second would need 4 + 4 = 8 > 6, so
    // only "d" is copied, slots 5 and 6 become NUL, and 5 is returned.
    if (pos + item.size() + 1 > size - 1) {
      if (pos < size - 2) std::copy(item.begin(), item.begin() + static_cast<ptrdiff_t>(size - 2 - pos), buf + pos);
      buf[size - 2] = 0;
      buf[size - 1] = 0;
      return size - 2;
    }
    std::copy(item.begin(), item.end(), buf + pos);
    pos += item.size();
    buf[pos++] = 0;
  }
  buf[pos] = 0;
  return static_cast<DWORD>(pos);
}

// Copies one string, cut to size - 1 and terminated.
template <class Ch>
DWORD PutString(const std::basic_string<Ch>& s, Ch* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::copy(s.begin(), s.begin() + static_cast<ptrdiff_t>(n), buf);
  buf[n] = 0;
  return static_cast<DWORD>(n);
}

// What a profile read answers, before it is copied out in the caller's character set.
struct Answer {
  bool is_list = false;
  std::vector<std::u16string> items;
  std::u16string value;
};

// A null app asks for the section names and a null key for the keys of one section; otherwise one
// value is looked up. The result is reported through the last error as well, so callers must save
// it before doing more work.
Answer Query(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPCWSTR file) {
  Answer a;
  a.is_list = !app || !key;
  auto path = IniPath(file);
  std::optional<IniText> t;
  {
    std::lock_guard<std::mutex> lock(IniLock());
    if (path) t = Load(*path);
  }
  // The default loses its trailing blanks but keeps leading ones, and its quotes are not stripped.
  auto use_default = [&] {
    std::u16string d = def ? std::u16string(def, WLen(def)) : std::u16string();
    while (!d.empty() && IsBlank(d.back())) d.pop_back();
    a.value = d;
    SetLastError(ERROR_FILE_NOT_FOUND);
  };
  if (!t) {
    if (!a.is_list) use_default();
    // Replaces whatever error Load left, so a missing file and an unreadable one look alike to the
    // caller.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return a;
  }
  if (!app) {
    for (const auto& s : t->sections) a.items.push_back(s.name);
    SetLastError(ERROR_SUCCESS);
    return a;
  }
  const Section* s = FindSection(*t, std::u16string_view(app, WLen(app)));
  if (!key) {
    if (s)
      for (const auto& [line, e] : s->entries) a.items.push_back(e.key);
    SetLastError(s ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return a;
  }
  const Entry* e = s ? FindEntry(*s, std::u16string_view(key, WLen(key))) : nullptr;
  if (!e) {
    use_default();
    return a;
  }
  a.value = StripQuotes(e->value);
  SetLastError(ERROR_SUCCESS);
  return a;
}

std::u16string Wide(LPCSTR s) { return platform::fsmap::AnsiToWide(s); }

}  // namespace

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                      DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  Answer a = Query(lpAppName, lpKeyName, lpDefault, lpFileName);
  // Saved here and put back after copying, so the caller sees the error that Query set.
  DWORD err = GetLastError();
  DWORD n = a.is_list ? PutList(a.items, lpReturnedString, nSize) : PutString(a.value, lpReturnedString, nSize);
  SetLastError(err);
  return n;
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  std::u16string app = lpAppName ? Wide(lpAppName) : u"", key = lpKeyName ? Wide(lpKeyName) : u"";
  std::u16string def = lpDefault ? Wide(lpDefault) : u"", file = lpFileName ? Wide(lpFileName) : u"";
  // Null has to stay null here: an empty name is looked up, whereas a null one asks for a list.
  Answer a = Query(lpAppName ? app.c_str() : nullptr, lpKeyName ? key.c_str() : nullptr,
                   lpDefault ? def.c_str() : nullptr, lpFileName ? file.c_str() : nullptr);
  DWORD err = GetLastError();
  DWORD n;
  if (a.is_list) {
    std::vector<std::string> items;
    // Conversion comes before copying, so nSize and the returned count are in ANSI bytes.
    for (const auto& i : a.items) items.push_back(platform::fsmap::WideToAnsi(i));
    n = PutList(items, lpReturnedString, nSize);
  } else {
    n = PutString(platform::fsmap::WideToAnsi(a.value), lpReturnedString, nSize);
  }
  SetLastError(err);
  return n;
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  // Passing no default makes a missing key come back as an empty value. The test below then
  // answers nDefault for it, as it does for a key with nothing after the equals sign.
  Answer a = Query(lpAppName, lpKeyName, nullptr, lpFileName);
  const std::u16string& v = a.value;
  if (v.empty()) return static_cast<UINT>(nDefault);
  size_t i = 0;
  bool neg = false;
  if (v[i] == u'-' || v[i] == u'+') neg = v[i++] == u'-';
  // Parsing stops at the first character that is not a digit, so "12abc" gives 12 and "abc" gives
  // 0, not nDefault. Unsigned arithmetic makes large values wrap: "4294967297" gives 1.
  uint32_t n = 0;
  if (i + 1 < v.size() && v[i] == u'0' && (v[i + 1] == u'x' || v[i + 1] == u'X')) {
    for (i += 2; i < v.size(); ++i) {
      char16_t c = v[i];
      int d = c >= u'0' && c <= u'9'   ? c - u'0'
              : c >= u'a' && c <= u'f' ? c - u'a' + 10
              : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                       : -1;
      if (d < 0) break;
      // For "0x1F" n goes from 0 to 1 and then to 1 * 16 + 15 = 31.
      n = n * 16 + static_cast<uint32_t>(d);
    }
  } else {
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) n = n * 10 + static_cast<uint32_t>(v[i] - u'0');
  }
  // Negation is modulo 2^32, so "-5" returns 4294967291, which reads as -5 when cast back to INT.
  return neg ? 0u - n : n;
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  std::u16string file = lpFileName ? Wide(lpFileName) : u"";
  // The temporary strings live until the end of this full expression, so their pointers stay valid
  // throughout the call.
  return GetPrivateProfileIntW(Wide(lpAppName).c_str(), Wide(lpKeyName).c_str(), nDefault,
                               lpFileName ? file.c_str() : nullptr);
}

// Lists the entries as "key=value" with surrounding quotes kept, unlike the single-value read. A
// line that had no equals sign comes out with one added. A missing file or section gives an empty
// list.
DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  std::vector<std::u16string> items;
  if (lpAppName) {
    auto path = IniPath(lpFileName);
    std::optional<IniText> t;
    {
      std::lock_guard<std::mutex> lock(IniLock());
      if (path) t = Load(*path);
    }
    if (t)
      if (const Section* s = FindSection(*t, std::u16string_view(lpAppName, WLen(lpAppName))))
        for (const auto& [line, e] : s->entries) items.push_back(e.key + u"=" + e.value);
  }
  return PutList(items, lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpszReturnBuffer || nSize == 0) return 0;
  Answer a = Query(nullptr, nullptr, nullptr, lpFileName);
  return PutList(a.items, lpszReturnBuffer, nSize);
}

// A null key deletes the section and a null string deletes the key; otherwise the value is
// replaced, added to its section, or written under a new section. Deleting something absent
// succeeds without touching the file.
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName) {
    if (!lpKeyName && !lpString) return TRUE;  // flushing: nothing is cached
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto path = IniPath(lpFileName);
  if (!path) return FALSE;
  // Held through Store, so two threads writing different keys cannot lose each other's change.
  std::lock_guard<std::mutex> lock(IniLock());
  IniText t;
  struct stat st {};
  const bool exists = ::stat(path->c_str(), &st) == 0;
  if (exists) {
    auto loaded = Load(*path);
    // An existing file that cannot be loaded ends the call; going on with an empty IniText would
    // replace its contents with just the new key.
    if (!loaded) return FALSE;
    t = std::move(*loaded);
  }
  std::u16string_view app(lpAppName, WLen(lpAppName));
  const Section* s = FindSection(t, app);
  if (!lpKeyName) {
    if (!s) return TRUE;
    // Removes the header and everything up to the last non-blank line, comments included. Blank
    // lines after the section remain.
    t.lines.erase(t.lines.begin() + static_cast<ptrdiff_t>(s->header),
                  t.lines.begin() + static_cast<ptrdiff_t>(s->end));
    return Store(*path, t);
  }
  std::u16string_view key(lpKeyName, WLen(lpKeyName));
  size_t line = 0;
  const Entry* e = s ? FindEntry(*s, key, &line) : nullptr;
  if (!lpString) {
    if (!e) return TRUE;
    t.lines.erase(t.lines.begin() + static_cast<ptrdiff_t>(line));
    return Store(*path, t);
  }
  std::u16string value(lpString, WLen(lpString));
  if (e) {
    // The line is rebuilt from the trimmed key, so indentation and blanks around the equals sign
    // are not kept.
    t.lines[line] = e->key + u"=" + value;  // the key keeps the spelling it has in the file
  } else if (s) {
    t.lines.insert(t.lines.begin() + static_cast<ptrdiff_t>(s->end), std::u16string(key) + u"=" + value);
  } else {
    while (!t.lines.empty() && Trim(t.lines.back()).empty()) t.lines.pop_back();
    // Trailing blank lines were dropped above, so the new header directly follows the last line
    // with text.
    t.lines.push_back(u"[" + std::u16string(app) + u"]");
    t.lines.push_back(std::u16string(key) + u"=" + value);
  }
  return Store(*path, t);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  std::u16string app = lpAppName ? Wide(lpAppName) : u"", key = lpKeyName ? Wide(lpKeyName) : u"";
  std::u16string value = lpString ? Wide(lpString) : u"", file = lpFileName ? Wide(lpFileName) : u"";
  return WritePrivateProfileStringW(lpAppName ? app.c_str() : nullptr, lpKeyName ? key.c_str() : nullptr,
                                    lpString ? value.c_str() : nullptr, lpFileName ? file.c_str() : nullptr);
}
