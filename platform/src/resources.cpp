// Resources a module carries as a generated table: FindResource*, LoadResource, SizeofResource, LoadStringW.
#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "module_internal.h"
#include "resource_internal.h"

namespace platform {
namespace {

// Only a to z change, as in 97 to 65; accented and other letters come back as they are.
char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Case-insensitive (ASCII) comparison of a caller's name with the table's upper-case name.
bool SameName(LPCWSTR given, const char16_t* stored) {
  size_t i = 0;
  for (; given[i] && stored[i]; ++i)
    if (UpperAscii(given[i]) != stored[i]) return false;
  // The loop ends at the shorter string, so both must end here: "ab" does not match a stored
  // "ABC".
  return given[i] == 0 && stored[i] == 0;
}

// An ordinal matches only entries without a name text, and a text only entries with one. "#12"
// counts as the ordinal 12, so it is not compared as text.
bool Matches(LPCWSTR want, const char16_t* stored_name, WORD stored_id) {
  WORD id = 0;
  if (ResourceOrdinal(want, &id)) return !stored_name && stored_id == id;
  return stored_name && SameName(want, stored_name);
}

// An HRSRC is the address of a table entry. It is checked against this module's table before it is
// read, so a handle from another module's table gives nullptr.
const TN47ResourceEntry* EntryOf(const TN47ResourceTable* t, HRSRC h) {
  auto* e = reinterpret_cast<const TN47ResourceEntry*>(h);
  if (!t || !e) return nullptr;
  const TN47ResourceEntry* entries = TN47ResourceEntries(t);
  if (e < entries || e >= entries + t->count) return nullptr;
  // An address inside the table must also be a whole number of entries from its start; one that
  // points into the middle of an entry is refused.
  if ((reinterpret_cast<const BYTE*>(e) - reinterpret_cast<const BYTE*>(entries)) % sizeof(TN47ResourceEntry))
    return nullptr;
  return e;
}

// The entries of a module's table with an ordinal type and name, by (type << 16 | name) in table order, made
// once per loaded module (a string table is asked for every string a program loads). Dropped when the module
// is unloaded.
struct OrdinalIndex {
  const TN47ResourceTable* table = nullptr;
  std::unordered_map<uint32_t, std::vector<DWORD>> entries;
  // Lets Find tell a missing name from a missing type when it sets the last error.
  std::unordered_set<WORD> types;  // ordinal types the table has
};

// The shared pointers let a look-up in progress keep its index when ForgetModuleResources drops
// the map's copy. They do not keep the module's table loaded.
struct OrdinalIndexes {
  std::mutex lock;
  std::unordered_map<HMODULE, std::shared_ptr<const OrdinalIndex>> byModule;
};

OrdinalIndexes& Indexes() {
  static OrdinalIndexes* indexes = new OrdinalIndexes;  // asked by exit-time code too
  return *indexes;
}

// Gives the module's index, building it on first use. NULL is resolved first, so NULL and the main
// program's handle share one index. A module without a table is not remembered and is looked up
// again on the next call.
std::shared_ptr<const OrdinalIndex> IndexOf(HMODULE hModule) {
  HMODULE m = hModule ? hModule : MainProgramModule();
  if (!m) return nullptr;
  OrdinalIndexes& x = Indexes();
  {
    std::lock_guard<std::mutex> hold(x.lock);
    if (auto it = x.byModule.find(m); it != x.byModule.end()) return it->second;
  }
  const TN47ResourceTable* t = ModuleResourceTable(m);
  if (!t) return nullptr;
  auto index = std::make_shared<OrdinalIndex>();
  index->table = t;
  const TN47ResourceEntry* entries = TN47ResourceEntries(t);
  for (DWORD i = 0; i < t->count; ++i) {
    const TN47ResourceEntry& e = entries[i];
    if (e.type_name_at) continue;
    // Recorded before the name is looked at, so a type whose entries all have text names still
    // counts as present.
    index->types.insert(e.type_id);
    // Type 6 with name 3 gives the key 0x60003. Entries differing only in language share a key,
    // and their positions stay in table order, which settles ties in Find.
    if (!e.name_at) index->entries[static_cast<uint32_t>(e.type_id) << 16 | e.name_id].push_back(i);
  }
  // The lock was not held while building, so two threads may both get here. The first index stored
  // is kept, and both callers receive that one.
  std::lock_guard<std::mutex> hold(x.lock);
  return x.byModule.emplace(m, std::move(index)).first->second;
}

// Lower is better, and a negative language means no preference. Asked for 0x0409, an entry in
// 0x0409 ranks 0 and one in 0x0809 ranks 1, since both have primary language 9; a neutral one
// ranks 2 and others 4.
int RankOf(const TN47ResourceEntry& e, int language) {
  if (language >= 0 && e.language == language) return 0;
  if (language >= 0 && PRIMARYLANGID(e.language) == PRIMARYLANGID(language) && PRIMARYLANGID(language) != 0) return 1;
  if (PRIMARYLANGID(e.language) == LANG_NEUTRAL) return 2;
  return 4;
}

// Picks the language: exact, same primary language, neutral, then the first one. *table: the module's
// table, when given.
const TN47ResourceEntry* Find(HMODULE hModule, LPCWSTR type, LPCWSTR name, int language,
                              const TN47ResourceTable** table = nullptr) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WORD typeId = 0, nameId = 0;
  // Plain integer ids take the index. A "#123" string goes to the scan below, where Matches reads
  // it as a number.
  if (IS_INTRESOURCE(type) && IS_INTRESOURCE(name) && ResourceOrdinal(type, &typeId) &&
      ResourceOrdinal(name, &nameId)) {
    const auto index = IndexOf(hModule);
    if (!index) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
    const TN47ResourceEntry* best = nullptr;
    int best_rank = 99;
    if (auto it = index->entries.find(static_cast<uint32_t>(typeId) << 16 | nameId); it != index->entries.end())
      for (DWORD i : it->second) {
        const TN47ResourceEntry& e = TN47ResourceEntries(index->table)[i];
        const int rank = RankOf(e, language);
        // A strict comparison, so among entries of equal rank the first in the table wins. The
        // starting rank of 99 is above what RankOf returns, so a first candidate is always taken.
        if (rank < best_rank) {
          best = &e;
          best_rank = rank;
        }
      }
    if (!best) SetLastError(index->types.count(typeId) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    // Handed back because an entry's data can only be located together with its table.
    if (table) *table = index->table;
    return best;
  }
  const TN47ResourceTable* t = ModuleResourceTable(hModule);
  if (!t) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  bool type_seen = false;
  const TN47ResourceEntry* best = nullptr;
  int best_rank = 99;
  const TN47ResourceEntry* entries = TN47ResourceEntries(t);
  for (DWORD i = 0; i < t->count; ++i) {
    const TN47ResourceEntry& e = entries[i];
    if (!Matches(type, TN47ResourceText(t, e.type_name_at), e.type_id)) continue;
    type_seen = true;
    if (!Matches(name, TN47ResourceText(t, e.name_at), e.name_id)) continue;
    const int rank = RankOf(e, language);
    if (rank < best_rank) {
      best = &e;
      best_rank = rank;
    }
  }
  if (!best) SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  if (table) *table = t;
  return best;
}

}  // namespace

// On false, id is left untouched. A null name has clear high bits too, so it gives ordinal 0;
// callers that need a name check for null first.
bool ResourceOrdinal(LPCWSTR name, WORD* id) {
  if (IS_INTRESOURCE(name)) {
    *id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    return true;
  }
  if (name[0] != u'#') return false;
  unsigned v = 0;
  size_t i = 1;
  // At most six digits are read, so v stays within 999999 and cannot overflow.
  for (; name[i] >= u'0' && name[i] <= u'9' && i < 7; ++i) v = v * 10 + (name[i] - u'0');
  // Refuses "#" alone, trailing characters or a seventh digit, and values above 65535: "#65535" is
  // an ordinal, "#65536" is not.
  if (i == 1 || name[i] != 0 || v > 0xffff) return false;
  *id = static_cast<WORD>(v);
  return true;
}

// AT_PHDR is the address of the main program's headers in memory, and dladdr turns it into the
// load base of the object holding it. The result is worked out once, and a failure is kept as
// nullptr too.
HMODULE MainProgramModule() {
  static HMODULE main_module = [] {
    Dl_info info{};
    const void* phdr = reinterpret_cast<const void*>(getauxval(AT_PHDR));
    if (!phdr || dladdr(phdr, &info) == 0) return static_cast<HMODULE>(nullptr);
    return static_cast<HMODULE>(info.dli_fbase);
  }();
  return main_module;
}

// Sets no last error itself; the callers in this file that report one do so when they get nullptr.
const TN47ResourceTable* ModuleResourceTable(HMODULE hModule) {
  HMODULE m = hModule ? hModule : MainProgramModule();
  if (!m) return nullptr;
  void* sym = nullptr;
  if (m == MainProgramModule()) {
    // The global scope answers for the main program; keep the symbol only when it is the program's own.
    sym = ModuleSymbolRaw(nullptr, TN47_RESOURCE_TABLE_SYMBOL);
    if (sym && ModuleFromAddress(sym) != m) sym = nullptr;
  } else {
    sym = ModuleSymbolRaw(m, TN47_RESOURCE_TABLE_SYMBOL);
  }
  auto* t = static_cast<const TN47ResourceTable*>(sym);
  // The other fields are read only after the magic and version match, so a table of a different
  // layout counts as none.
  if (!t || t->magic != TN47_RESOURCE_TABLE_MAGIC || t->version != TN47_RESOURCE_TABLE_VERSION) return nullptr;
  return t;
}

// Takes the real handle: indexes are stored under the resolved module, so NULL removes nothing.
// Without this call, a module loaded later at the same address would get the old index.
void ForgetModuleResources(HMODULE hModule) {
  OrdinalIndexes& x = Indexes();
  std::lock_guard<std::mutex> hold(x.lock);
  x.byModule.erase(hModule);
}

std::span<const BYTE> FindResourceBytes(HMODULE hModule, LPCWSTR type, LPCWSTR name) {
  const TN47ResourceTable* t = nullptr;
  const TN47ResourceEntry* e = Find(hModule, type, name, -1, &t);
  if (!e) return {};
  return {TN47ResourceData(t, *e), e->size};
}

}  // namespace platform

using platform::Find;

// The two calls take name and type in opposite orders: name first here, type first in
// FindResourceExW. Find wants the type first.
HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return reinterpret_cast<HRSRC>(const_cast<TN47ResourceEntry*>(Find(hModule, lpType, lpName, -1)));
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  return reinterpret_cast<HRSRC>(const_cast<TN47ResourceEntry*>(Find(hModule, lpType, lpName, wLanguage)));
}

BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam) {
  if (!lpType || !lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const TN47ResourceTable* t = platform::ModuleResourceTable(hModule);
  if (!t) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  bool any = false;
  const TN47ResourceEntry* entries = TN47ResourceEntries(t);
  for (DWORD i = 0; i < t->count; ++i) {
    const TN47ResourceEntry& e = entries[i];
    if (!platform::Matches(lpType, TN47ResourceText(t, e.type_name_at), e.type_id)) continue;
    const char16_t* e_name = TN47ResourceText(t, e.name_at);
    // A name in several languages is named once, at its first entry.
    bool seen = false;
    for (DWORD k = 0; k < i && !seen; ++k) {
      const TN47ResourceEntry& o = entries[k];
      const char16_t* o_name = TN47ResourceText(t, o.name_at);
      // Equal pointers cover two ordinal names, where both texts are null and the ids decide; two
      // text names are compared by content.
      seen = platform::Matches(lpType, TN47ResourceText(t, o.type_name_at), o.type_id) && o.name_id == e.name_id &&
             (o_name == e_name || (o_name && e_name && std::u16string_view(o_name) == e_name));
    }
    if (seen) continue;
    any = true;
    LPCWSTR name = e_name ? e_name : MAKEINTRESOURCEW(e.name_id);
    // A callback that returns FALSE ends the walk, and the call still returns TRUE.
    if (!lpEnumFunc(hModule, lpType, const_cast<LPWSTR>(name), lParam)) return TRUE;
  }
  if (!any) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return any ? TRUE : FALSE;
}

// The returned handle is the address of the data itself. Nothing is allocated, so LockResource can
// return its argument and FreeResource has nothing to release.
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const TN47ResourceTable* t = platform::ModuleResourceTable(hModule);
  const TN47ResourceEntry* e = platform::EntryOf(t, hResInfo);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<BYTE*>(TN47ResourceData(t, *e));
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const TN47ResourceEntry* e = platform::EntryOf(platform::ModuleResourceTable(hModule), hResInfo);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

// For this call FALSE is the result that means success.
BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Strings are stored in blocks of 16, numbered from 1. For id 37, 37 >> 4 is 2, so block 3 is
  // read, and 37 & 15 is 5, its sixth string.
  auto block = platform::FindResourceBytes(hInstance, RT_STRING, MAKEINTRESOURCEW((uID >> 4) + 1));
  const BYTE* p = block.data();
  const BYTE* end = p + block.size();
  // Walk the 16 length-prefixed strings of the block up to ours; a short block simply has no string.
  const char16_t* text = nullptr;
  size_t len = 0;
  if (p) {
    for (UINT i = 0; i <= (uID & 15); ++i) {
      if (end - p < 2) {
        p = nullptr;
        break;
      }
      WORD n = static_cast<WORD>(p[0] | (p[1] << 8));
      p += 2;
      // The length counts 16-bit units, so n * 2 bytes must remain. The test comes before the
      // string is used or skipped, which keeps p within the block.
      if (static_cast<size_t>(end - p) < n * 2u) {
        p = nullptr;
        break;
      }
      if (i == (uID & 15)) {
        text = reinterpret_cast<const char16_t*>(p);
        len = n;
      }
      p += n * 2u;
    }
  }
  if (!text || len == 0) {
    // A missing block has its reason set by FindResourceBytes already.
    if (block.data() && !text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    // With a size of 0 the buffer is really a place for a pointer, so it receives a null pointer
    // instead of a terminator.
    if (cchBufferMax == 0) {
      const char16_t* none = nullptr;
      std::memcpy(lpBuffer, &none, sizeof none);
    }
    return 0;
  }
  // The caller gets a pointer into the resource instead of a copy. That text has no terminator of
  // its own, so the returned length must be used.
  if (cchBufferMax == 0) {
    std::memcpy(lpBuffer, &text, sizeof text);
    return static_cast<int>(len);
  }
  // One place is kept for the terminator: a string of 10 into a buffer of 5 copies 4 and returns
  // 4. A buffer of 1 gets only the terminator.
  size_t n = len < static_cast<size_t>(cchBufferMax - 1) ? len : static_cast<size_t>(cchBufferMax - 1);
  std::memcpy(lpBuffer, text, n * sizeof(char16_t));
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}
