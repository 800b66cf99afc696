// LoadLibrary / FreeLibrary / GetProcAddress and module names over the dynamic loader, with the entry-point
// calls of our libraries, the system modules of the layer and the test switches that make a library or an
// export missing.
#include "platform/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "module_internal.h"
#include "modules_system.h"
#include "paths_internal.h"
#include "platform/errors.h"
#include "resource_internal.h"

namespace platform {
namespace {

using modules::SystemModule;

struct Loaded {
  void* dl = nullptr;
  std::string path;     // absolute host path as loaded
  std::u16string leaf;  // file name, for GetModuleHandleW and the test switches
  int refs = 0;
  bool attached = false;  // DllMain saw DLL_PROCESS_ATTACH
  bool pinned = false;
  // The addresses the image spans (from its first loaded segment to the end of its last): a symbol the
  // module's handle finds there is the module's own, not one of its dependencies'. Empty when unknown.
  std::uintptr_t span_from = 0, span_to = 0;
};

// The loader lock: recursive, since an entry point may load other libraries.
std::recursive_mutex& LoaderLock() {
  static auto* m = new std::recursive_mutex();
  return *m;
}
std::map<void*, Loaded>& Table() {
  static auto* t = new std::map<void*, Loaded>();
  return *t;
}

// Test switches, by folded file name.
std::mutex& SwitchLock() {
  static std::mutex m;
  return m;
}
std::set<std::u16string>& MissingModules() {
  static auto* s = new std::set<std::u16string>();
  return *s;
}
std::set<std::pair<std::u16string, std::string>>& MissingExports() {
  static auto* s = new std::set<std::pair<std::u16string, std::string>>();
  return *s;
}

std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = fsmap::FoldChar(c);
  return out;
}

// The file name with ".dll" added when it has no extension (a trailing dot means "no extension").
std::u16string WithDefaultExt(std::u16string_view leaf) {
  std::u16string s(leaf);
  if (!s.empty() && s.back() == u'.') {
    s.pop_back();
    return s;
  }
  if (s.find(u'.') == std::u16string::npos) s += u".dll";
  return s;
}

std::u16string_view LeafOf(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

// Whether any test switch is set: every LoadLibrary and GetProcAddress asks, and outside tests none is.
std::atomic<bool> g_any_switch{false};

void NoteSwitches() { g_any_switch.store(!MissingModules().empty() || !MissingExports().empty()); }

bool ModuleSwitchedMissing(std::u16string_view leaf) {
  if (!g_any_switch.load()) return false;
  std::lock_guard<std::mutex> lock(SwitchLock());
  return MissingModules().count(Fold(WithDefaultExt(leaf))) != 0;
}

bool ExportSwitchedMissing(std::u16string_view leaf, const char* name) {
  if (!g_any_switch.load()) return false;
  std::lock_guard<std::mutex> lock(SwitchLock());
  return MissingExports().count({Fold(WithDefaultExt(leaf)), name}) != 0;
}

// Where the program is loaded does not change while it runs: the resource code's answer, asked once (every
// module path asked for compares its module with it, and each look-up of an address walks the loaded images).
HMODULE MainProgram() { return MainProgramModule(); }

// The program file of a process does not change while it runs: asked once (dialog code asks for it on every
// settings check through GetModuleFileNameW(nullptr)).
std::string MainProgramPath() {
  static const std::string path = [] {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
  }();
  return path;
}

// Load base of the library behind a dlopen handle.
void* BaseOfHandle(void* dl) {
  link_map* lm = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(lm->l_ld), &info) == 0) return nullptr;
  return info.dli_fbase;
}

// The dlopen handle for a module base: ours when we loaded it, else a fresh no-load reference (the caller
// closes it when *owned).
void* HandleForBase(void* base, bool* owned) {
  *owned = false;
  {
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto it = Table().find(base);
    if (it != Table().end()) return it->second.dl;
  }
  if (base == static_cast<void*>(MainProgram())) {
    *owned = true;
    return dlopen(nullptr, RTLD_LAZY);
  }
  Dl_info info{};
  if (dladdr(base, &info) == 0 || info.dli_fbase != base || !info.dli_fname) return nullptr;
  void* h = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  *owned = h != nullptr;
  return h;
}

bool IsModuleBase(HMODULE h) {
  if (!h) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    if (Table().count(h)) return true;
  }
  Dl_info info{};
  return dladdr(h, &info) != 0 && info.dli_fbase == static_cast<void*>(h);
}

// The addresses spanned by the loaded segments of the image whose ELF header the loader mapped at base.
bool ImageSpan(void* base, std::uintptr_t* from, std::uintptr_t* to) {
  const auto* eh = static_cast<const ElfW(Ehdr)*>(base);
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0) return false;
  const auto* ph = reinterpret_cast<const ElfW(Phdr)*>(static_cast<const char*>(base) + eh->e_phoff);
  std::uintptr_t low = UINTPTR_MAX, high = 0, bias = 0;
  bool placed = false;
  for (int i = 0; i < eh->e_phnum; ++i) {
    if (ph[i].p_type != PT_LOAD) continue;
    if (ph[i].p_offset == 0 && !placed) {
      bias = reinterpret_cast<std::uintptr_t>(base) - ph[i].p_vaddr;
      placed = true;
    }
    low = std::min<std::uintptr_t>(low, ph[i].p_vaddr);
    high = std::max<std::uintptr_t>(high, ph[i].p_vaddr + ph[i].p_memsz);
  }
  if (!placed || high <= low) return false;
  *from = bias + low;
  *to = bias + high;
  return true;
}

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

BOOL CallEntry(void* base, DWORD reason) {
  auto entry = reinterpret_cast<EntryPoint>(ModuleSymbolRaw(static_cast<HMODULE>(base), "DllMain"));
  if (!entry) return TRUE;
  return entry(static_cast<HINSTANCE>(base), reason, nullptr);
}

std::string AbsoluteHostPath(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return p;
  std::string out = cwd;
  if (p.rfind("./", 0) == 0) return out + p.substr(1);
  return out + "/" + p;
}

bool FileExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the path mapping's own look at the mapped path found a regular file there (a link is asked again,
// through FileExists, for what it names).
bool SeenRegular(const struct stat& seen, bool seen_ok) { return seen_ok && S_ISREG(seen.st_mode); }

// Loads a host file (caller holds the loader lock). seen_regular: the caller has just seen a regular file at
// host_path (the path mapping looked at it), so it is not looked at again.
HMODULE LoadHostFile(const std::string& host_path, std::u16string_view leaf, bool run_entry,
                     bool seen_regular = false) {
  if (!seen_regular && !FileExists(host_path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::string abs = AbsoluteHostPath(host_path);
  // A module of the table loaded from this very path is the one dlopen would hand back (it finds a loaded
  // object by the name it was opened with before it looks at any file): its reference is counted here, without
  // asking the dynamic loader for one it would give back at once.
  auto it = std::find_if(Table().begin(), Table().end(), [&](const auto& entry) { return entry.second.path == abs; });
  void* base = nullptr;
  if (it != Table().end()) {
    base = it->first;
    ++it->second.refs;
  } else {
    dlerror();
    // Functions are bound on their first call: a print calls a fraction of the ~900 functions our libraries
    // import, and binding all of them at load cost more than binding those it calls. Our libraries are linked
    // with every import resolved (cmake/tn47.cmake); data imports are still bound here, at load.
    void* dl = dlopen(abs.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!dl) {
      const char* why = dlerror();
      bool bad_image = why && (std::strstr(why, "invalid ELF header") || std::strstr(why, "file too short") ||
                               std::strstr(why, "wrong ELF class"));
      SetLastError(bad_image ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    base = BaseOfHandle(dl);
    if (!base) {
      dlclose(dl);
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    it = Table().find(base);
    if (it != Table().end()) {
      dlclose(dl);  // the table keeps one loader reference per module
      ++it->second.refs;
    } else {
      Loaded l;
      l.dl = dl;
      l.path = abs;
      l.leaf = std::u16string(leaf);
      l.refs = 1;
      if (!ImageSpan(base, &l.span_from, &l.span_to)) l.span_from = l.span_to = 0;
      it = Table().emplace(base, std::move(l)).first;
    }
  }
  if (run_entry && !it->second.attached) {
    it->second.attached = true;
    if (!CallEntry(base, DLL_PROCESS_ATTACH)) {
      // A refused attach is followed by a detach, and the library goes away.
      CallEntry(base, DLL_PROCESS_DETACH);
      it = Table().find(base);
      if (it != Table().end()) {
        if (--it->second.refs <= 0) {
          void* h = it->second.dl;
          Table().erase(it);
          dlclose(h);
        } else {
          it->second.attached = false;
        }
      }
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  return static_cast<HMODULE>(base);
}

// Whether name folds to want (Fold(name) == want), without making the folded copy: folding maps each unit alone.
// Also takes a name of ASCII bytes, each of which is its own UTF-16 unit.
template <typename Unit>
bool FoldsTo(std::basic_string_view<Unit> name, std::u16string_view want) {
  if (name.size() != want.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (fsmap::FoldChar(static_cast<char16_t>(name[i])) != want[i]) return false;
  return true;
}

// Whether the file name of a loader's path (UTF-8) folds to want. A path of ASCII bytes only (every path a
// print's loader holds) is its own UTF-16 form unit for unit, so its leaf is compared in place; any other is
// converted first.
bool LoaderLeafFoldsTo(const char* path, std::u16string_view want) {
  const std::string_view bytes(path);
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return FoldsTo<char16_t>(LeafOf(fsmap::Utf8ToUtf16(path)), want);
  const size_t cut = bytes.find_last_of("\\/");
  return FoldsTo<char>(cut == std::string_view::npos ? bytes : bytes.substr(cut + 1), want);
}

// A loaded module (ours or the loader's) whose file name matches leaf, or nullptr.
HMODULE FindLoadedByLeaf(std::u16string_view leaf) {
  std::u16string want = Fold(WithDefaultExt(leaf));
  for (auto& [base, l] : Table())
    if (FoldsTo<char16_t>(l.leaf, want)) return static_cast<HMODULE>(base);
  struct Search {
    std::u16string want;
    void* found = nullptr;
  } search{want};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        if (!LoaderLeafFoldsTo(info->dlpi_name, s->want)) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
          Dl_info di{};
          if (dladdr(reinterpret_cast<void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr), &di) && di.dli_fbase) {
            s->found = di.dli_fbase;
            return 1;
          }
        }
        return 0;
      },
      &search);
  return static_cast<HMODULE>(search.found);
}

// The folded host folder of the system folder, mapped once per file root (the root follows TN47_ROOT and
// TN47_SYSTEM_DB, which tests change): mapping looks at the file system, and every LoadLibrary asks.
// Caller holds the loader lock.
const std::u16string* FoldedSystemFolder() {
  static std::string root;
  static std::optional<std::u16string> folded;
  std::string now = fsmap::RootFolder();
  if (!folded || now != root) {
    auto sys = fsmap::MapPath(u"C:\\WINDOWS\\system32");
    if (!sys) return nullptr;
    std::u16string b = Fold(fsmap::Utf8ToUtf16(*sys));
    while (!b.empty() && b.back() == u'/') b.pop_back();
    root = std::move(now);
    folded = std::move(b);
  }
  return &*folded;
}

bool InSystemFolder(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::u16string* sys = FoldedSystemFolder();
  return sys && Fold(fsmap::Utf8ToUtf16(host_path.substr(0, slash))) == *sys;
}

HMODULE LoadImpl(LPCWSTR name, DWORD flags) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool run_entry = !(flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                    LOAD_LIBRARY_AS_IMAGE_RESOURCE | DONT_RESOLVE_DLL_REFERENCES));
  std::u16string_view path(name, fsmap::WLen(name));
  std::u16string_view leaf = LeafOf(path);
  if (ModuleSwitchedMissing(leaf)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  const bool bare = leaf.size() == path.size() && !(path.size() >= 2 && path[1] == u':');
  if (bare) {
    std::u16string file = WithDefaultExt(leaf);
    if (SystemModule* m = modules::FindSystemModule(file)) {
      modules::AddSystemModuleRef(m);
      return modules::SystemModuleHandle(m);
    }
    if (HMODULE h = FindLoadedByLeaf(file); h && Table().count(h))
      return LoadHostFile(Table()[h].path, file, run_entry);
    // Beside the main program, then the current folder.
    std::string exe = MainProgramPath();
    std::string utf8 = fsmap::Utf16ToUtf8(file);
    std::string candidates[2] = {exe.substr(0, exe.rfind('/') + 1) + utf8, utf8};
    for (const auto& c : candidates) {
      struct stat seen {};
      bool seen_ok = false;
      auto mapped = fsmap::MapPath(fsmap::Utf8ToUtf16(c), &seen, &seen_ok);
      if (mapped && (SeenRegular(seen, seen_ok) || FileExists(*mapped)))
        return LoadHostFile(*mapped, file, run_entry, true);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  struct stat seen {};
  bool seen_ok = false, seen_absent = false;
  auto host = fsmap::MapPath(path, &seen, &seen_ok, &seen_absent);
  if (!host) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A system module's name is looked up first: most paths name none, and telling whether a path is in the
  // system folder converts and folds it.
  if (SystemModule* m = modules::FindSystemModule(leaf); m && InSystemFolder(*host)) {
    modules::AddSystemModuleRef(m);
    return modules::SystemModuleHandle(m);
  }
  if (seen_absent) {  // the mapping found nothing there: a probe for a library that is not installed
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return LoadHostFile(*host, leaf, run_entry, SeenRegular(seen, seen_ok));
}

// The file name of a module for the test switches.
std::u16string LeafOfModule(HMODULE h) {
  if (SystemModule* m = modules::SystemModuleFromHandle(h)) return std::u16string(modules::SystemModuleName(m));
  {
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto it = Table().find(h);
    if (it != Table().end()) return it->second.leaf;
  }
  Dl_info info{};
  if (dladdr(h, &info) && info.dli_fname) return std::u16string(LeafOf(fsmap::Utf8ToUtf16(info.dli_fname)));
  return {};
}

// Host path (or the platform path of a system module) of a module; empty when h is no module.
std::u16string ModulePath(HMODULE h) {
  if (!h || h == MainProgram()) {
    std::u16string set = ProcessFileNameOverride();
    if (!set.empty()) return set;
  }
  if (!h) return fsmap::Utf8ToUtf16(MainProgramPath());
  if (SystemModule* m = modules::SystemModuleFromHandle(h))
    return u"C:\\WINDOWS\\system32\\" + std::u16string(modules::SystemModuleName(m));
  {
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto it = Table().find(h);
    if (it != Table().end()) return fsmap::Utf8ToUtf16(it->second.path);
  }
  if (!IsModuleBase(h)) return {};
  if (h == MainProgram()) return fsmap::Utf8ToUtf16(MainProgramPath());
  Dl_info info{};
  dladdr(h, &info);
  return info.dli_fname ? fsmap::Utf8ToUtf16(AbsoluteHostPath(info.dli_fname)) : std::u16string();
}

// Copies a module path with the platform's truncation rule.
template <class Ch>
DWORD CopyModulePath(const std::basic_string<Ch>& s, Ch* buf, DWORD n) {
  if (!buf || n == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (s.size() >= n) {
    std::copy(s.begin(), s.begin() + (n - 1), buf);
    buf[n - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return n;
  }
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

std::atomic<uintptr_t> g_actctx_next{0};

}  // namespace

void* ModuleSymbolRaw(HMODULE hModule, const char* name) {
  if (!name) return nullptr;
  void* base = hModule ? static_cast<void*>(hModule) : static_cast<void*>(MainProgram());
  if (!base) return nullptr;
  // A library we loaded: the symbol its handle finds is its own when it lies in the image's span (asking the
  // loader which image holds the address would search the image's symbols for the nearest one).
  {
    void* dl = nullptr;
    std::uintptr_t from = 0, to = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(LoaderLock());
      auto it = Table().find(base);
      if (it != Table().end()) {
        dl = it->second.dl;
        from = it->second.span_from;
        to = it->second.span_to;
      }
    }
    if (dl && to > from) {
      void* sym = dlsym(dl, name);
      const auto at = reinterpret_cast<std::uintptr_t>(sym);
      return at >= from && at < to ? sym : nullptr;
    }
  }
  bool owned = false;
  void* dl = HandleForBase(base, &owned);
  if (!dl) return nullptr;
  void* sym = dlsym(dl, name);
  // The handle's search also covers the module's dependencies: keep only the module's own symbol.
  Dl_info where{};
  if (sym && (dladdr(sym, &where) == 0 || where.dli_fbase != base)) sym = nullptr;
  if (owned) dlclose(dl);
  return sym;
}

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fbase) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

}  // namespace platform

using namespace platform;

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadImpl(lpLibFileName, dwFlags);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return LoadImpl(lpLibFileName, 0); }

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadImpl(fsmap::AnsiToWide(lpLibFileName).c_str(), 0);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  if (!hLibModule) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (SystemModule* m = modules::SystemModuleFromHandle(hLibModule)) {
    if (modules::ReleaseSystemModuleRef(m)) return TRUE;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  auto it = Table().find(hLibModule);
  if (it == Table().end()) {
    // Modules the loader brought in (linked libraries, the main program) are never unloaded.
    if (IsModuleBase(hLibModule)) return TRUE;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (it->second.pinned || --it->second.refs > 0) return TRUE;
  if (it->second.attached) CallEntry(hLibModule, DLL_PROCESS_DETACH);
  it = Table().find(hLibModule);  // the entry point may have loaded or freed libraries
  if (it != Table().end() && it->second.refs <= 0) {
    void* dl = it->second.dl;
    Table().erase(it);
    platform::ForgetModuleResources(hLibModule);
    dlclose(dl);
  }
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!lpProcName || IS_INTRESOURCE(lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // The file name is only needed for the test switches.
  const std::u16string leaf = g_any_switch.load() ? LeafOfModule(hModule ? hModule : MainProgram()) : std::u16string();
  if (SystemModule* m = modules::SystemModuleFromHandle(hModule)) {
    void* fn = ExportSwitchedMissing(leaf, lpProcName) ? nullptr : modules::SystemModuleExport(m, lpProcName);
    if (!fn) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(fn);
  }
  if (hModule && !IsModuleBase(hModule)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (ExportSwitchedMissing(leaf, lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* fn = ModuleSymbolRaw(hModule, lpProcName);
  if (!fn) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(fn);
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  if (!hLibModule) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;  // thread notifications are never sent
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path = ModulePath(hModule);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyModulePath(path, lpFilename, nSize);
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::u16string path = ModulePath(hModule);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyModulePath(fsmap::WideToAnsi(path), lpFilename, nSize);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return MainProgram();
  std::u16string_view name(lpModuleName, fsmap::WLen(lpModuleName));
  std::u16string_view leaf = LeafOf(name);
  if (SystemModule* m = modules::FindSystemModule(WithDefaultExt(leaf)); m && modules::SystemModuleLoaded(m))
    return modules::SystemModuleHandle(m);
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  if (leaf.size() != name.size()) {
    // With a folder, the path must name the same file.
    auto host = fsmap::MapPath(name);
    for (auto& [base, l] : Table())
      if (host && fsmap::NameEqualsNoCase(fsmap::Utf8ToUtf16(l.path), fsmap::Utf8ToUtf16(AbsoluteHostPath(*host))))
        return static_cast<HMODULE>(base);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (HMODULE h = FindLoadedByLeaf(leaf)) return h;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return MainProgram();
  return GetModuleHandleW(fsmap::AnsiToWide(lpModuleName).c_str());
}

BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  if ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMODULE h = nullptr;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    h = ModuleFromAddress(lpModuleName);
    if (!h) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
  } else {
    h = GetModuleHandleW(lpModuleName);
    if (!h) return FALSE;
  }
  if (SystemModule* m = modules::SystemModuleFromHandle(h)) {
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) modules::AddSystemModuleRef(m);
  } else {
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto it = Table().find(h);
    if (it != Table().end()) {
      if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN)
        it->second.pinned = true;
      else if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
        ++it->second.refs;
    }
  }
  *phModule = h;
  return TRUE;
}

HANDLE WINAPI CreateActCtxW(PCACTCTXW pActCtx) {
  if (!pActCtx || pActCtx->cbSize < sizeof(ACTCTXW) - sizeof(HMODULE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Distinct, never-dereferenced values; the contexts change nothing in this layer.
  return reinterpret_cast<HANDLE>(0x7AC70000u + 4 * (++g_actctx_next));
}

BOOL WINAPI ActivateActCtx(HANDLE, ULONG_PTR* lpCookie) {
  if (lpCookie) *lpCookie = ++g_actctx_next;
  return TRUE;
}

BOOL WINAPI DeactivateActCtx(DWORD, ULONG_PTR) { return TRUE; }
void WINAPI ReleaseActCtx(HANDLE) {}

BOOL WINAPI GetCurrentActCtx(HANDLE* lphActCtx) {
  if (!lphActCtx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lphActCtx = nullptr;
  return TRUE;
}

void PlatformSetModuleMissing(LPCWSTR fileName, BOOL missing) {
  if (!fileName) return;
  std::u16string key = Fold(WithDefaultExt(LeafOf(std::u16string_view(fileName, fsmap::WLen(fileName)))));
  std::lock_guard<std::mutex> lock(SwitchLock());
  if (missing)
    MissingModules().insert(key);
  else
    MissingModules().erase(key);
  NoteSwitches();
}

void PlatformSetExportMissing(LPCWSTR fileName, LPCSTR exportName, BOOL missing) {
  if (!fileName || !exportName) return;
  std::u16string key = Fold(WithDefaultExt(LeafOf(std::u16string_view(fileName, fsmap::WLen(fileName)))));
  std::lock_guard<std::mutex> lock(SwitchLock());
  if (missing)
    MissingExports().insert({key, exportName});
  else
    MissingExports().erase({key, exportName});
  NoteSwitches();
}

void PlatformClearModuleSwitches() {
  std::lock_guard<std::mutex> lock(SwitchLock());
  MissingModules().clear();
  MissingExports().clear();
  NoteSwitches();
}

int PlatformModuleRefCount(HMODULE hModule) {
  if (SystemModule* m = modules::SystemModuleFromHandle(hModule)) return modules::SystemModuleRefs(m);
  std::lock_guard<std::recursive_mutex> lock(LoaderLock());
  auto it = Table().find(hModule);
  return it == Table().end() ? 0 : it->second.refs;
}
