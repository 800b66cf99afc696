// Windows check of a code library: the system's loader loads it from its driver folder (its imports all
// resolved, its siblings found beside it), every name of its export table is a plain C name that
// GetProcAddress finds at the table's address, the entry points named on the command line are among them,
// and for a plug-in the class factory makes the plug-in object, which answers GetInfo and the size of its
// private DEVMODE part.
//   module_check LIBRARY.DLL [--ui | --render] NAME...
// Prints one line per failure and a summary; exits 0 only when everything held.
#include <initguid.h>
// clang-format off
#include <windows.h>
// clang-format on

#include <platform/plugin_interfaces.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

int g_failures = 0;

void Fail(const char* what, const std::string& detail = {}) {
  std::printf("FAIL %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  ++g_failures;
}

// The names of the module's export table, each checked against GetProcAddress.
std::set<std::string> Exports(HMODULE module) {
  std::set<std::string> names;
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (dir.Size == 0) return names;
  auto* table = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  auto* nameRvas = reinterpret_cast<const DWORD*>(base + table->AddressOfNames);
  auto* ordinals = reinterpret_cast<const WORD*>(base + table->AddressOfNameOrdinals);
  auto* functions = reinterpret_cast<const DWORD*>(base + table->AddressOfFunctions);
  for (DWORD i = 0; i < table->NumberOfNames; ++i) {
    const char* name = reinterpret_cast<const char*>(base + nameRvas[i]);
    names.insert(name);
    // A C++ name (mangled by gcc or by the platform's compiler) or a decorated one (@n) is not what the host
    // and the sibling libraries look up.
    if (std::strncmp(name, "_Z", 2) == 0 || name[0] == '?' || std::strchr(name, '@'))
      Fail("export not a plain C name", name);
    FARPROC found = GetProcAddress(module, name);
    if (!found) {
      Fail("GetProcAddress found no export", name);
      continue;
    }
    const BYTE* expected = base + functions[ordinals[i]];
    if (reinterpret_cast<const BYTE*>(found) != expected) Fail("GetProcAddress gave another address", name);
  }
  return names;
}

template <class Plugin>
void CheckPlugin(HMODULE module, const CLSID& clsid, const IID& iid, const char* kind) {
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (!get) return Fail("no DllGetClassObject");
  IClassFactory* factory = nullptr;
  HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) return Fail("DllGetClassObject", kind);
  IClassFactory* none = nullptr;
  if (SUCCEEDED(get(IID_IUnknown, IID_IClassFactory, reinterpret_cast<void**>(&none))) || none)
    Fail("DllGetClassObject gave a factory for a class it does not serve");
  Plugin* plugin = nullptr;
  hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&plugin));
  factory->Release();
  if (FAILED(hr) || !plugin) return Fail("CreateInstance", kind);

  DWORD value = 0, needed = 0;
  if (plugin->GetInfo(OEMGI_GETSIGNATURE, &value, sizeof value, &needed) != S_OK || std::memcmp(&value, "SPLX", 4) != 0)
    Fail("GetInfo signature");
  value = 0;
  if (plugin->GetInfo(OEMGI_GETVERSION, &value, sizeof value, &needed) != S_OK || value != 1) Fail("GetInfo version");
  if (plugin->GetInfo(OEMGI_GETSIGNATURE, &value, 2, &needed) == S_OK || needed != sizeof(DWORD))
    Fail("GetInfo took a buffer too small");

  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  if (plugin->DevMode(OEMDM_SIZE, &param) != S_OK || param.cbBufSize != 7520)
    Fail("DevMode size", std::to_string(param.cbBufSize));
  if (plugin->Release() != 0) Fail("the last Release left references");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::printf("usage: module_check LIBRARY.DLL [--ui | --render] NAME...\n");
    return 2;
  }
  HMODULE module = LoadLibraryW(argv[1]);
  if (!module) {
    std::printf("FAIL LoadLibraryW: error %lu\n", GetLastError());
    return 1;
  }
  const std::set<std::string> names = Exports(module);
  if (names.empty()) Fail("no exports");
  for (int i = 2; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--ui") {
      CheckPlugin<IPrintOemUI2>(module, CLSID_OEMUI, IID_IPrintOemUI2, "UI plug-in");
    } else if (arg == L"--render") {
      CheckPlugin<IPrintOemPS2>(module, CLSID_OEMRENDER, IID_IPrintOemPS2, "rendering plug-in");
    } else {
      std::string name(arg.begin(), arg.end());
      if (!names.count(name)) Fail("entry point not exported", name);
    }
  }
  if (!FreeLibrary(module)) Fail("FreeLibrary");
  std::printf("%zu exports checked, %d failure(s)\n", names.size(), g_failures);
  return g_failures == 0 ? 0 : 1;
}
