// System modules the layer provides: names the driver loads by name (uxtheme.dll, shlwapi.dll, the HTML Help
// library, Kernel32.dll, netapi32.dll, spoolss.dll), each with the list of exports it offers. An export is the
// layer's own function of that name, found in this library's dynamic symbol table by its unmangled name, so
// a function the layer does not implement is simply not exported.
#include "modules_system.h"

#include "paths_internal.h"
#include "platform/types.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::modules {

// Layer functions with no better home: the theme library's dialog texture (themes are not drawn here).
namespace {
HRESULT WINAPI BuiltinEnableThemeDialogTexture(HWND, DWORD) { return S_OK; }

struct BuiltinExport {
  const char* name;
  void* fn;
};
const BuiltinExport kBuiltins[] = {
    {"EnableThemeDialogTexture", reinterpret_cast<void*>(&BuiltinEnableThemeDialogTexture)},
};
}  // namespace

struct SystemModule {
  const char16_t* name;
  bool always_loaded;
  const char* const* exports;  // null-terminated
  std::atomic<int> refs{0};
};

namespace {

const char* const kKernel32[] = {"GetLocalTime", "GetSystemTime", "GetTickCount", "GetVersionExW", "Sleep",
                                 "LoadLibraryW", "FreeLibrary", "GetProcAddress", "GetModuleHandleW",
                                 "GetModuleFileNameW", "CreateActCtxW", "ActivateActCtx", "DeactivateActCtx",
                                 "ReleaseActCtx", "MultiByteToWideChar", "WideCharToMultiByte", nullptr};
const char* const kUxTheme[] = {"EnableThemeDialogTexture", "IsThemeActive", "IsAppThemed", nullptr};
const char* const kShlwapi[] = {"ColorRGBToHLS", "ColorHLSToRGB", "PathFileExistsW", "PathRemoveFileSpecW",
                                "PathAppendW", "PathFindFileNameW", nullptr};
const char* const kHhctrl[] = {"HtmlHelpW", "HtmlHelpA", nullptr};
const char* const kNetapi32[] = {"Netbios", nullptr};
const char* const kSpoolss[] = {"RevertToPrinterSelf", "ImpersonatePrinterClient", nullptr};

SystemModule g_modules[] = {
    {u"kernel32.dll", true, kKernel32},  {u"uxtheme.dll", false, kUxTheme}, {u"shlwapi.dll", false, kShlwapi},
    {u"hhctrl.ocx", false, kHhctrl},     {u"netapi32.dll", false, kNetapi32}, {u"spoolss.dll", false, kSpoolss},
};

// The name a caller asks GetProcAddress for, from a symbol: an unmangled symbol is its own name; a mangled one
// ("_Z", the name's length, the name, its parameter types) names a function of the global namespace, unless
// template arguments ("I") follow the name. Members, namespaces, operators and the rest give an empty name.
std::string PlainFunctionName(std::string_view raw) {
  if (raw.substr(0, 2) != "_Z") return std::string(raw);
  size_t i = 2, len = 0;
  if (i >= raw.size() || raw[i] < '1' || raw[i] > '9') return {};
  for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) {
    len = len * 10 + static_cast<size_t>(raw[i] - '0');
    if (len > raw.size()) return {};
  }
  if (raw.size() - i <= len || raw[i + len] == 'I') return {};  // no parameter types, or a template
  return std::string(raw.substr(i, len));
}

// Unmangled name -> address of the layer's exported functions, read once from this library's file.
const std::map<std::string, void*>& LayerFunctions() {
  static std::map<std::string, void*>* table = [] {
    auto* t = new std::map<std::string, void*>();
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&LayerFunctions), &self) == 0 || !self.dli_fname) return t;
    void* handle = dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    int fd = ::open(self.dli_fname, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (!handle || fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
      if (fd >= 0) ::close(fd);
      if (handle) dlclose(handle);
      return t;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
      dlclose(handle);
      return t;
    }
    const auto* base = static_cast<const unsigned char*>(map);
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
    auto in = [&](uint64_t off, uint64_t len) { return off <= size && len <= size - off; };
    if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
        in(eh->e_shoff, static_cast<uint64_t>(eh->e_shnum) * sizeof(Elf64_Shdr))) {
      const auto* sh = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
      for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
        const Elf64_Shdr& strs = sh[sh[i].sh_link];
        if (!in(sh[i].sh_offset, sh[i].sh_size) || !in(strs.sh_offset, strs.sh_size)) continue;
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(base + sh[i].sh_offset);
        const char* names = reinterpret_cast<const char*>(base + strs.sh_offset);
        size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 0; k < count; ++k) {
          const Elf64_Sym& s = syms[k];
          if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF || s.st_name >= strs.sh_size) continue;
          const char* raw = names + s.st_name;
          if (::strnlen(raw, strs.sh_size - s.st_name) == strs.sh_size - s.st_name) continue;
          std::string plain = PlainFunctionName(raw);
          if (plain.empty() || t->count(plain)) continue;
          if (void* addr = dlsym(handle, raw)) (*t)[plain] = addr;
        }
      }
    }
    ::munmap(map, size);
    dlclose(handle);
    return t;
  }();
  return *table;
}

}  // namespace

SystemModule* FindSystemModule(std::u16string_view file_name) {
  for (auto& m : g_modules)
    if (fsmap::NameEqualsNoCase(file_name, m.name)) return &m;
  return nullptr;
}

SystemModule* SystemModuleFromHandle(HMODULE h) {
  for (auto& m : g_modules)
    if (reinterpret_cast<HMODULE>(&m) == h) return &m;
  return nullptr;
}

HMODULE SystemModuleHandle(SystemModule* m) { return reinterpret_cast<HMODULE>(m); }
std::u16string_view SystemModuleName(const SystemModule* m) { return m->name; }
void AddSystemModuleRef(SystemModule* m) { ++m->refs; }
bool ReleaseSystemModuleRef(SystemModule* m) {
  int cur = m->refs.load();
  while (cur > 0)
    if (m->refs.compare_exchange_weak(cur, cur - 1)) return true;
  return m->always_loaded;
}
bool SystemModuleLoaded(const SystemModule* m) { return m->always_loaded || m->refs.load() > 0; }
int SystemModuleRefs(const SystemModule* m) { return m->refs.load(); }

void* SystemModuleExport(const SystemModule* m, const char* name) {
  bool listed = false;
  for (const char* const* e = m->exports; *e; ++e)
    if (std::strcmp(*e, name) == 0) listed = true;
  if (!listed) return nullptr;
  const auto& fns = LayerFunctions();
  if (auto it = fns.find(name); it != fns.end()) return it->second;
  for (const auto& b : kBuiltins)
    if (std::strcmp(b.name, name) == 0) return b.fn;
  return nullptr;
}

}  // namespace platform::modules
