// The settings document: parsing, rendering, files and typed values.
#include "settings_document.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr WCHAR kCR = 0x0D;
constexpr WCHAR kLF = 0x0A;
constexpr WCHAR kQuote = '"';
constexpr WCHAR kBackslash = '\\';

bool IsBlank(WCHAR c) { return c == ' ' || c == '\t'; }

void TrimBlanks(const WCHAR*& begin, const WCHAR*& end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
}

size_t Cut(size_t length, size_t max) { return length < max ? length : max; }

WCHAR* CopyInto(WCHAR* dst, const WCHAR* src, size_t length) {
  if (length) std::memcpy(dst, src, length * sizeof(WCHAR));
  dst[length] = 0;
  return dst;
}

// One block for the record and its terminated strings. The record is zeroed; the caller writes every string
// with its terminator (CopyInto).
template <typename T>
T* AllocateWithStrings(size_t characters) {
  size_t bytes = sizeof(T) + characters * sizeof(WCHAR);
  auto* block = new (std::nothrow) unsigned char[bytes];
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memset(block, 0, sizeof(T));
  return reinterpret_cast<T*>(block);
}

template <typename T>
void FreeBlock(T* p) {
  delete[] reinterpret_cast<unsigned char*>(p);
}

struct LineParts {
  SettingsLineKind kind;
  const WCHAR* key;
  size_t keyLength;
  const WCHAR* value;
  size_t valueLength;
};

// Meaning of a line that is not a section header.
LineParts ClassifyLine(const WCHAR* text, size_t length) {
  const WCHAR* begin = text;
  const WCHAR* end = text + length;
  TrimBlanks(begin, end);
  LineParts parts{kSettingsLineEmptyKey, text, 0, text, 0};
  if (begin == end) return parts;
  if (*begin == ';') {
    parts.kind = kSettingsLineComment;
    return parts;
  }
  const WCHAR* eq = begin;
  while (eq < end && *eq != '=') ++eq;
  if (eq == end) {
    // No "=": the key is the line as read, blanks kept.
    parts.kind = kSettingsLineKey;
    parts.key = text;
    parts.keyLength = Cut(length, kSettingsKeyMax);
    return parts;
  }
  const WCHAR* keyBegin = begin;
  const WCHAR* keyEnd = eq;
  TrimBlanks(keyBegin, keyEnd);
  const WCHAR* valueBegin = eq + 1;
  const WCHAR* valueEnd = end;
  TrimBlanks(valueBegin, valueEnd);
  parts.kind = keyBegin == keyEnd ? kSettingsLineEmptyKey : kSettingsLineKey;
  parts.key = keyBegin;
  parts.keyLength = Cut(static_cast<size_t>(keyEnd - keyBegin), kSettingsKeyMax);
  parts.value = valueBegin;
  parts.valueLength = Cut(static_cast<size_t>(valueEnd - valueBegin), kSettingsValueMax);
  return parts;
}

// When the line is a section header, its name (cut to 255 characters).
bool ParseHeader(const WCHAR* text, size_t length, const WCHAR** name, size_t* nameLength) {
  const WCHAR* begin = text;
  const WCHAR* end = text + length;
  TrimBlanks(begin, end);
  if (begin == end || *begin != '[') return false;
  const WCHAR* close = begin + 1;
  while (close < end && *close != ']') ++close;
  if (close == end || close == begin + 1) return false;
  *name = begin + 1;
  *nameLength = Cut(static_cast<size_t>(close - begin - 1), kSettingsSectionNameMax);
  return true;
}

SettingsLine* MakeLine(const WCHAR* text, size_t length) {
  LineParts parts = ClassifyLine(text, length);
  auto* line = AllocateWithStrings<SettingsLine>(length + 1 + parts.keyLength + 1 + parts.valueLength + 1);
  if (!line) return nullptr;
  WCHAR* strings = reinterpret_cast<WCHAR*>(line + 1);
  line->text = CopyInto(strings, text, length);
  line->textLength = length;
  line->kind = parts.kind;
  line->key = CopyInto(strings + length + 1, parts.key, parts.keyLength);
  line->value = CopyInto(line->key + parts.keyLength + 1, parts.value, parts.valueLength);
  return line;
}

// ---- Lookup indexes ----
// Each document keeps the first section of every name, each section the first key line of every key, so that
// a lookup does not walk a long document ("first wins", as the walks gave). An index that cannot be kept
// (out of memory) is dropped, and lookups walk the lists again.
//
// An index is an open-addressing table of the entries with their names' hashes (its size a power of two, at
// most half full). It also remembers the entry its last lookup found: documents are mostly read in the order
// they were written, so the entry asked for next is usually the one after it, which costs no hashing when
// its bIndexed mark says it is the first of its name.

const WCHAR* NameOf(const SettingsSection* s) { return s->name; }
const WCHAR* NameOf(const SettingsLine* l) { return l->key; }

uint32_t HashName(const WCHAR* name) {
  uint32_t h = 2166136261u;
  for (; *name; ++name) h = (h ^ static_cast<uint16_t>(*name)) * 16777619u;
  return h;
}

template <typename T>
struct FirstOfName {
  struct Slot {
    uint32_t hash;
    T* entry;  // null: free
  };
  std::vector<Slot> slots;
  size_t count = 0;
  mutable std::atomic<T*> last{nullptr};

  T* Find(const WCHAR* name) const {
    if (slots.empty()) return nullptr;
    const uint32_t h = HashName(name);
    const size_t mask = slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (!slot.entry) return nullptr;
      if (slot.hash == h && wcscmp(NameOf(slot.entry), name) == 0) return slot.entry;
    }
  }
  // Notes entry unless an entry of its name is there; marks it accordingly. Throws std::bad_alloc.
  void Add(T* entry) {
    entry->bIndexed = 0;
    if ((count + 1) * 2 > slots.size()) Grow();
    const uint32_t h = HashName(NameOf(entry));
    const size_t mask = slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (!slot.entry) {
        slot = {h, entry};
        ++count;
        entry->bIndexed = 1;
        return;
      }
      if (slot.hash == h && wcscmp(NameOf(slot.entry), NameOf(entry)) == 0) return;
    }
  }
  // The entry now stands where old stood, first of the same name.
  void Replace(T* old, T* now) {
    const uint32_t h = HashName(NameOf(old));
    const size_t mask = slots.size() - 1;
    for (size_t i = h & mask; slots[i].entry; i = (i + 1) & mask)
      if (slots[i].entry == old) {
        slots[i].entry = now;
        now->bIndexed = 1;
        break;
      }
    if (last.load(std::memory_order_relaxed) == old) last.store(now, std::memory_order_relaxed);
  }
  void Grow() {
    std::vector<Slot> bigger(slots.empty() ? 16 : slots.size() * 2, Slot{0, nullptr});
    const size_t mask = bigger.size() - 1;
    for (const Slot& slot : slots) {
      if (!slot.entry) continue;
      size_t i = slot.hash & mask;
      while (bigger[i].entry) i = (i + 1) & mask;
      bigger[i] = slot;
    }
    slots.swap(bigger);
  }
};

using NameIndex = FirstOfName<SettingsSection>;
using KeyIndex = FirstOfName<SettingsLine>;

NameIndex* SectionIndexOf(const SettingsDocument* doc) { return static_cast<NameIndex*>(doc->sectionIndex); }
KeyIndex* KeyIndexOf(const SettingsSection* section) { return static_cast<KeyIndex*>(section->keyIndex); }

void DropSectionIndex(SettingsDocument* doc) {
  delete SectionIndexOf(doc);
  doc->sectionIndex = nullptr;
}

void DropKeyIndex(SettingsSection* section) {
  delete KeyIndexOf(section);
  section->keyIndex = nullptr;
}

// Notes a new last section under its name unless an earlier one has it.
void IndexSection(SettingsDocument* doc, SettingsSection* section) {
  try {
    if (!doc->sectionIndex) {
      // Built once, from the sections there are (this one included).
      auto* index = new NameIndex;
      doc->sectionIndex = index;
      for (SettingsSection* s = doc->firstSection; s; s = s->next) index->Add(s);
      return;
    }
    SectionIndexOf(doc)->Add(section);
  } catch (const std::bad_alloc&) {
    DropSectionIndex(doc);
  }
}

// Notes a new last key line of a section unless an earlier line has its key.
void IndexLine(SettingsSection* section, SettingsLine* line) {
  try {
    if (!section->keyIndex) {
      auto* index = new KeyIndex;
      section->keyIndex = index;
      for (SettingsLine* l = section->firstLine; l; l = l->next)
        if (l->kind == kSettingsLineKey) index->Add(l);
      return;
    }
    if (line->kind == kSettingsLineKey) KeyIndexOf(section)->Add(line);
  } catch (const std::bad_alloc&) {
    DropKeyIndex(section);
  }
}

// Rebuilt from the lines: after a line that an index may name was removed or replaced.
void ReindexSection(SettingsSection* section) {
  DropKeyIndex(section);
  if (section->firstLine) IndexLine(section, section->firstLine);
}

void ReindexDocument(SettingsDocument* doc) {
  DropSectionIndex(doc);
  if (doc->firstSection) IndexSection(doc, doc->firstSection);
}

SettingsSection* AppendSection(SettingsDocument* doc, const WCHAR* name, size_t nameLength) {
  auto* section = AllocateWithStrings<SettingsSection>(nameLength + 1);
  if (!section) return nullptr;
  section->name = CopyInto(reinterpret_cast<WCHAR*>(section + 1), name, nameLength);
  section->prev = doc->lastSection;
  if (doc->lastSection)
    doc->lastSection->next = section;
  else
    doc->firstSection = section;
  doc->lastSection = section;
  IndexSection(doc, section);
  return section;
}

void AppendLine(SettingsSection* section, SettingsLine* line) {
  line->prev = section->lastLine;
  if (section->lastLine)
    section->lastLine->next = line;
  else
    section->firstLine = line;
  section->lastLine = line;
  IndexLine(section, line);
}

size_t Length(LPCWSTR s) { return s ? wcslen(s) : 0; }

bool Equal(const WCHAR* a, LPCWSTR b) { return wcscmp(a, b) == 0; }

// The entry after the last one found, when it is the first of the name asked for (skipping lines that are
// not keys); null otherwise.
SettingsSection* NextOf(SettingsSection* s) { return s->next; }
SettingsLine* NextOf(SettingsLine* l) {
  SettingsLine* n = l->next;
  while (n && n->kind != kSettingsLineKey) n = n->next;
  return n;
}

template <typename T>
T* FindIndexed(const FirstOfName<T>& index, LPCWSTR name) {
  if (T* last = index.last.load(std::memory_order_relaxed)) {
    if (Equal(NameOf(last), name)) return last;
    T* next = NextOf(last);
    if (next && next->bIndexed && Equal(NameOf(next), name)) {
      index.last.store(next, std::memory_order_relaxed);
      return next;
    }
  }
  T* found = index.Find(name);
  if (found) index.last.store(found, std::memory_order_relaxed);
  return found;
}

SettingsSection* FindSection(const SettingsDocument* doc, LPCWSTR name) {
  if (const NameIndex* index = SectionIndexOf(doc)) return FindIndexed(*index, name);
  for (SettingsSection* s = doc->firstSection; s; s = s->next)
    if (Equal(s->name, name)) return s;
  return nullptr;
}

SettingsLine* FindKeyLine(const SettingsSection* section, LPCWSTR key) {
  if (const KeyIndex* index = KeyIndexOf(section)) return FindIndexed(*index, key);
  for (SettingsLine* l = section->firstLine; l; l = l->next)
    if (l->kind == kSettingsLineKey && Equal(l->key, key)) return l;
  return nullptr;
}

bool Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Reads the whole file; false with the platform's error.
bool ReadWholeFile(LPCWSTR path, std::vector<unsigned char>& bytes) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) != FALSE;
  if (ok && (size.QuadPart < 0 || size.QuadPart > static_cast<LONGLONG>(kSettingsFileMaxBytes))) {
    SetLastError(ERROR_FILE_TOO_LARGE);  // far more than any document holds
    ok = false;
  }
  if (ok) {
    try {
      bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      ok = false;
    }
  }
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(bytes.size() - done);
    if (!ReadFile(file, bytes.data() + done, want, &got, nullptr)) {
      ok = false;
    } else if (got == 0) {
      bytes.resize(done);  // the file shrank under us: keep what was read
      break;
    } else {
      done += got;
    }
  }
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) SetLastError(error);
  return ok;
}

bool WriteAll(HANDLE file, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    DWORD written = 0;
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!WriteFile(file, p, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_CANTWRITE);
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

// The string with the five escapes, between double quotes.
std::vector<WCHAR> QuoteString(const WCHAR* s, size_t length) {
  std::vector<WCHAR> out;
  out.reserve(length + 3);
  out.push_back(kQuote);
  for (size_t i = 0; i < length; ++i) {
    WCHAR c = s[i];
    switch (c) {
      case kLF:
        out.push_back(kBackslash);
        out.push_back('n');
        break;
      case kCR:
        out.push_back(kBackslash);
        out.push_back('r');
        break;
      case kQuote:
        out.push_back(kBackslash);
        out.push_back(kQuote);
        break;
      case '\'':
        out.push_back(kBackslash);
        out.push_back('\'');
        break;
      case kBackslash:
        out.push_back(kBackslash);
        out.push_back(kBackslash);
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  out.push_back(kQuote);
  out.push_back(0);
  return out;
}

}  // namespace

SettingsDocument* CreateSettingsDocument() {
  auto* doc = new (std::nothrow) SettingsDocument{};
  if (!doc) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return doc;
}

void FreeSettingsDocument(SettingsDocument* doc) {
  if (!doc) return;
  for (SettingsSection* s = doc->firstSection; s;) {
    for (SettingsLine* l = s->firstLine; l;) {
      SettingsLine* next = l->next;
      FreeBlock(l);
      l = next;
    }
    SettingsSection* next = s->next;
    DropKeyIndex(s);
    FreeBlock(s);
    s = next;
  }
  DropSectionIndex(doc);
  delete doc;
}

SettingsDocument* ParseSettingsDocument(const WCHAR* text, size_t length) {
  if (!text || length == 0) {
    Invalid();
    return nullptr;
  }
  SettingsDocument* doc = CreateSettingsDocument();
  if (!doc) return nullptr;
  SettingsSection* current = nullptr;
  size_t start = 0;
  while (start < length) {
    // A line ends at a CR LF pair; a CR or LF alone stays inside it.
    size_t end = start;
    while (end < length && !(text[end] == kCR && end + 1 < length && text[end + 1] == kLF)) ++end;
    const WCHAR* line = text + start;
    size_t lineLength = end - start;
    const WCHAR* name = nullptr;
    size_t nameLength = 0;
    bool ok = true;
    if (ParseHeader(line, lineLength, &name, &nameLength)) {
      current = AppendSection(doc, name, nameLength);
      ok = current != nullptr;
    } else {
      if (!current) current = AppendSection(doc, nullptr, 0);
      SettingsLine* made = current ? MakeLine(line, lineLength) : nullptr;
      if (made) AppendLine(current, made);
      ok = made != nullptr;
    }
    if (!ok) {
      DWORD error = GetLastError();
      FreeSettingsDocument(doc);
      SetLastError(error);
      return nullptr;
    }
    start = end < length ? end + 2 : length;
  }
  return doc;
}

SettingsDocument* ReadSettingsFile(LPCWSTR path) {
  if (!path || !path[0]) {
    Invalid();
    return nullptr;
  }
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, bytes)) return nullptr;
  size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  size_t count = bytes.size() - skip;
  if (count == 0) {
    // Nothing to convert: an empty file or the mark alone.
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return nullptr;
  }
  const char* utf8 = reinterpret_cast<const char*>(bytes.data() + skip);
  int needed = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(count), nullptr, 0);
  if (needed <= 0) return nullptr;
  std::vector<WCHAR> wide;
  try {
    wide.resize(static_cast<size_t>(needed));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  int made = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(count), wide.data(), needed);
  if (made <= 0) return nullptr;
  // The text ends at its first NUL.
  size_t length = wcsnlen(wide.data(), static_cast<size_t>(made));
  // Lines end with CR LF. A file edited where lines end with LF alone, or where an editor or a stream editor
  // lost the CR of some lines only, ends those lines at their LF: the writer escapes every line break inside a
  // value (\n, \r), so an LF in a file is always a line end.
  bool bareLf = false;
  for (size_t i = 0; i < length && !bareLf; ++i) bareLf = wide[i] == kLF && (i == 0 || wide[i - 1] != kCR);
  if (bareLf) {
    std::vector<WCHAR> lines;
    try {
      lines.reserve(length + length / 8);
      for (size_t i = 0; i < length; ++i) {
        if (wide[i] == kLF && (i == 0 || wide[i - 1] != kCR)) lines.push_back(kCR);
        lines.push_back(wide[i]);
      }
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    return ParseSettingsDocument(lines.data(), lines.size());
  }
  return ParseSettingsDocument(wide.data(), length);
}

WCHAR* SerializeSettingsDocument(const SettingsDocument* doc, DWORD* byteCount) {
  if (!doc || !byteCount) {
    Invalid();
    return nullptr;
  }
  size_t total = 0;
  for (const SettingsSection* s = doc->firstSection; s; s = s->next) {
    total += wcslen(s->name) + 6;  // "[" name "]" CR LF, and the empty line that may follow the section
    for (const SettingsLine* l = s->firstLine; l; l = l->next) total += l->textLength + 2;
  }
  if (total > 0x7FFFFFFF / sizeof(WCHAR)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* out = new (std::nothrow) WCHAR[total ? total : 1];
  if (!out) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  size_t n = 0;
  auto put = [&](const WCHAR* s, size_t len) {
    if (len) std::memcpy(out + n, s, len * sizeof(WCHAR));
    n += len;
  };
  static const WCHAR kCrLf[2] = {kCR, kLF};
  SettingsLineKind lastKind = kSettingsLineEmptyKey;
  for (const SettingsSection* s = doc->firstSection; s; s = s->next) {
    size_t nameLength = wcslen(s->name);
    if (nameLength) {
      static const WCHAR open = '[', close = ']';
      put(&open, 1);
      put(s->name, nameLength);
      put(&close, 1);
      put(kCrLf, 2);
    }
    for (const SettingsLine* l = s->firstLine; l; l = l->next) {
      put(l->text, l->textLength);
      put(kCrLf, 2);
    }
    if (s->lastLine) lastKind = s->lastLine->kind;
    // A section that ends with a key line is set apart from the next header by an empty line.
    if (lastKind == kSettingsLineKey && s->next) put(kCrLf, 2);
  }
  *byteCount = static_cast<DWORD>(n * sizeof(WCHAR));
  return out;
}

void FreeSettingsText(WCHAR* text) { delete[] text; }

BOOL WriteSettingsFile(const SettingsDocument* doc, LPCWSTR path) {
  if (!doc || !path || !path[0]) return Invalid();
  DWORD byteCount = 0;
  WCHAR* text = SerializeSettingsDocument(doc, &byteCount);
  if (!text) return FALSE;
  int chars = static_cast<int>(byteCount / sizeof(WCHAR));
  // The UTF-8 form may take up to three bytes a character: ask the converter for its size.
  std::vector<char> utf8;
  int needed = chars > 0 ? WideCharToMultiByte(CP_UTF8, 0, text, chars, nullptr, 0, nullptr, nullptr) : 0;
  if (chars == 0) SetLastError(ERROR_NO_UNICODE_TRANSLATION);  // an empty document has nothing to convert
  bool ok = needed > 0;
  if (ok) {
    try {
      utf8.resize(static_cast<size_t>(needed));
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      ok = false;
    }
  }
  if (ok) ok = WideCharToMultiByte(CP_UTF8, 0, text, chars, utf8.data(), needed, nullptr, nullptr) == needed;
  FreeSettingsText(text);
  if (!ok) return FALSE;

  // Write beside the target and replace it only when the new file is complete.
  size_t pathLength = wcslen(path);
  static const WCHAR kSuffix[] = {'.', '~', 't', 'm', 'p', 0};
  std::vector<WCHAR> temp(pathLength + sizeof(kSuffix) / sizeof(WCHAR));
  CopyInto(temp.data(), path, pathLength);
  std::memcpy(temp.data() + pathLength, kSuffix, sizeof(kSuffix));
  // The file may carry encrypted passwords and the user's names: it is the owner's alone (the system keeps
  // its access), and as the temporary replaces the target, the target ends so too.
  PSECURITY_DESCRIPTOR ownerOnly = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(WSTR("D:P(A;;GA;;;OW)(A;;GA;;;SY)"), SDDL_REVISION_1,
                                                            &ownerOnly, nullptr))
    return FALSE;
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), ownerOnly, FALSE};
  HANDLE file = CreateFileW(temp.data(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD openError = GetLastError();
  LocalFree(ownerOnly);
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(openError);
    return FALSE;
  }
  static const unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
  // A NUL in the text would end the file's text when it is read: it is not written.
  const void* nul = std::memchr(utf8.data(), 0, utf8.size());
  size_t utf8Length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - utf8.data()) : utf8.size();
  ok = WriteAll(file, kMark, sizeof kMark) && WriteAll(file, utf8.data(), utf8Length);
  DWORD error = GetLastError();
  if (!CloseHandle(file) && ok) {
    error = GetLastError();
    ok = false;
  }
  if (ok && !MoveFileExW(temp.data(), path, MOVEFILE_REPLACE_EXISTING)) {
    error = GetLastError();
    ok = false;
  }
  if (!ok) {
    DeleteFileW(temp.data());
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteSettingsKey(SettingsDocument* doc, LPCWSTR section, LPCWSTR key) {
  if (!doc || !section || !key) return Invalid();
  SettingsSection* s = FindSection(doc, section);
  SettingsLine* line = s ? FindKeyLine(s, key) : nullptr;
  if (!line) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  (line->prev ? line->prev->next : s->firstLine) = line->next;
  (line->next ? line->next->prev : s->lastLine) = line->prev;
  FreeBlock(line);
  ReindexSection(s);
  return TRUE;
}

const WCHAR* FindSettingsValue(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key) {
  if (!doc || !section || !key) return nullptr;
  const SettingsSection* s = FindSection(doc, section);
  const SettingsLine* line = s ? FindKeyLine(s, key) : nullptr;
  return line ? line->value : nullptr;
}

const SettingsSection* FindSettingsSection(const SettingsDocument* doc, LPCWSTR name) {
  return doc && name ? FindSection(doc, name) : nullptr;
}

BOOL DeleteSettingsSection(SettingsDocument* doc, LPCWSTR name) {
  if (!doc || Length(name) == 0) return Invalid();
  auto* s = const_cast<SettingsSection*>(FindSection(doc, name));
  if (!s) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  (s->prev ? s->prev->next : doc->firstSection) = s->next;
  (s->next ? s->next->prev : doc->lastSection) = s->prev;
  for (SettingsLine* l = s->firstLine; l;) {
    SettingsLine* next = l->next;
    FreeBlock(l);
    l = next;
  }
  DropKeyIndex(s);
  FreeBlock(s);
  ReindexDocument(doc);
  return TRUE;
}

BOOL GetSettingsRawValue(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, WCHAR* buffer,
                         size_t capacity) {
  if (!doc || !key || !buffer || capacity == 0 || Length(section) == 0 || Length(key) == 0) return Invalid();
  std::memset(buffer, 0, capacity * sizeof(WCHAR));
  const SettingsSection* s = FindSection(doc, section);
  const SettingsLine* line = s ? FindKeyLine(s, key) : nullptr;
  const WCHAR* source = line && line->value[0] ? line->value : (defaultValue ? defaultValue : nullptr);
  if (source) CopyInto(buffer, source, Cut(wcslen(source), capacity - 1));
  return TRUE;
}

BOOL SetSettingsValue(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  if (!doc || Length(section) == 0 || Length(key) == 0 || Length(value) == 0) return Invalid();
  size_t keyLength = wcslen(key);
  size_t valueLength = wcslen(value);
  std::vector<WCHAR> text;
  try {
    text.resize(keyLength + 1 + valueLength);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::memcpy(text.data(), key, keyLength * sizeof(WCHAR));
  text[keyLength] = '=';
  std::memcpy(text.data() + keyLength + 1, value, valueLength * sizeof(WCHAR));
  SettingsSection* s = FindSection(doc, section);
  if (!s) {
    s = AppendSection(doc, section, Cut(wcslen(section), kSettingsSectionNameMax));
    if (!s) return FALSE;
  }
  SettingsLine* line = MakeLine(text.data(), text.size());
  if (!line) return FALSE;
  SettingsLine* old = FindKeyLine(s, key);
  if (!old) {
    AppendLine(s, line);
    return TRUE;
  }
  line->prev = old->prev;
  line->next = old->next;
  if (old->prev)
    old->prev->next = line;
  else
    s->firstLine = line;
  if (old->next)
    old->next->prev = line;
  else
    s->lastLine = line;
  // The new line stands where the old one stood, first of its key.
  KeyIndex* index = KeyIndexOf(s);
  if (index && line->kind == kSettingsLineKey && WStringView(line->key) == WStringView(old->key)) {
    index->Replace(old, line);
    FreeBlock(old);
  } else {
    FreeBlock(old);
    ReindexSection(s);
  }
  return TRUE;
}

BOOL SetSettingsString(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  if (!value) return Invalid();
  std::vector<WCHAR> quoted;
  try {
    quoted = QuoteString(value, wcslen(value));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return SetSettingsValue(doc, section, key, quoted.data());
}

BOOL SetSettingsAnsiStringN(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCSTR value, size_t length) {
  if (!value) return Invalid();
  if (length > 0x7FFFFFF0) return Invalid();
  std::vector<WCHAR> wide(length + 1, 0);
  if (length > 0) {
    int made = MultiByteToWideChar(CP_ACP, 0, value, static_cast<int>(length), wide.data(), static_cast<int>(length));
    if (made <= 0) return FALSE;
    wide[static_cast<size_t>(made)] = 0;
  }
  return SetSettingsString(doc, section, key, wide.data());
}

BOOL SetSettingsAnsiString(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCSTR value) {
  if (!value) return Invalid();
  return SetSettingsAnsiStringN(doc, section, key, value, std::strlen(value));
}

BOOL GetSettingsString(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, WCHAR* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return Invalid();
  WCHAR raw[kSettingsValueMax + 1];
  if (!GetSettingsRawValue(doc, section, key, nullptr, raw, kSettingsValueMax + 1)) return FALSE;
  size_t length = wcslen(raw);
  if (length == 0) return TRUE;
  const WCHAR* p = raw;
  const WCHAR* end = raw + length;
  if (*p == kQuote) {
    ++p;
    // Only a value that opened with a quote loses its closing one.
    if (length > 1 && end[-1] == kQuote) --end;
  }
  std::memset(buffer, 0, capacity * sizeof(WCHAR));
  size_t n = 0;
  while (p < end && n < capacity - 1) {
    WCHAR c = *p++;
    if (c != kBackslash) {
      buffer[n++] = c;
      continue;
    }
    if (p == end) break;  // a backslash at the very end is dropped
    WCHAR e = *p++;
    switch (e) {
      case 'n':
        buffer[n++] = kLF;
        break;
      case 'r':
        buffer[n++] = kCR;
        break;
      case kQuote:
      case '\'':
      case kBackslash:
        buffer[n++] = e;
        break;
      default:
        break;  // an unknown escape gives nothing
    }
  }
  buffer[capacity - 1] = 0;
  return TRUE;
}

BOOL GetSettingsAnsiString(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return Invalid();
  WCHAR wide[kSettingsValueMax + 1] = {};
  if (!GetSettingsString(doc, section, key, wide, kSettingsValueMax + 1)) return FALSE;
  size_t length = wcslen(wide);
  if (length == 0) {
    buffer[0] = 0;
    return TRUE;
  }
  // Up to two bytes a character in a double-byte code page.
  char narrow[2 * (kSettingsValueMax + 1)];
  int made = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), narrow, sizeof narrow, nullptr, nullptr);
  if (made <= 0) {
    buffer[0] = 0;
    return FALSE;
  }
  if (static_cast<size_t>(made) + 1 > capacity) {
    buffer[0] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, narrow, static_cast<size_t>(made));
  buffer[made] = 0;
  return TRUE;
}

BOOL SetSettingsNumber(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, int32_t value) {
  WCHAR text[16];
  if (platform::FormatBoundedW(text, 16, WSTR("%d"), {static_cast<int>(value)}) < 0) return FALSE;
  return SetSettingsValue(doc, section, key, text);
}

BOOL GetSettingsNumber(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, int32_t* value) {
  if (!value) return Invalid();
  WCHAR raw[64];
  if (!GetSettingsRawValue(doc, section, key, WSTR("0"), raw, 64)) return FALSE;
  *value = static_cast<int32_t>(wcstol(raw, nullptr, 10));
  return TRUE;
}
