// Windows check of a code library: the system's loader loads it from its driver folder (its imports all
// resolved, its siblings found beside it), every name of its export table is a plain C name that
// GetProcAddress finds at the table's address, the entry points named on the command line are among them,
// and for a plug-in the class factory makes the plug-in object, which answers GetInfo and the size of its
// private DEVMODE part; the user-interface library has attached (its siblings loaded from its own folder, its
// description read) and answers its DEVMODE exports.
//   module_check LIBRARY.DLL [--ui | --render | --uilib] NAME...
// Prints one line per failure and a summary; exits 0 only when everything held.
// clang-format off
#include <initguid.h>  // first: the plug-in interfaces' ids are defined here
#include <platform/win32.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <set>
#include <string>

#include "oemdev.h"
#include "printer_records.h"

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

using ResetDocDModeFn = int(WINAPI*)(DEVMODEW*, OEMDEV*, const void*, LPCWSTR);
using MergeDModeFn = int(WINAPI*)(DEVMODEW*, OEMDEV*, const void*, const DEVMODEW*, LPCWSTR, const DevOption*);
using ResetDevOptionFn = void(WINAPI*)(void*);
using FindOEMDevPtrFn = OEMDEV*(WINAPI*)(DEVMODEW*);
using DeviceCapabilitiesFn = DWORD(WINAPI*)(const DEVMODEW*, const OEMDEV*, const void*, const void*, WORD, void*,
                                            HANDLE);
using DefaultInPaperKeyFn = unsigned int(WINAPI*)(char*, unsigned int, void*);
using ImageResourcesFn = HINSTANCE(WINAPI*)();

template <typename T>
T Export(HMODULE module, const char* name) {
  auto found = reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  if (!found) Fail("no export", name);
  return found;
}

// A DEVMODEW with the library's private part right behind it.
struct LibraryDevmode {
  DEVMODEW dm;
  OEMDEV dev;
};

// The user-interface library after its attach: the resource libraries and the device library it loads are those
// of its own folder, the description it reads gives its default paper and paper list, and its DEVMODE exports
// make a whole private part, merge an application's public fields into it and find it again behind a DEVMODE.
void CheckUiLibrary(HMODULE module) {
  WCHAR self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, self, MAX_PATH);
  std::wstring folder(self, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  for (const wchar_t* sibling : {L"TRAXQELR.DLL", L"TRAXQELS.DLL", L"TRAXQELD.DLL"})
    if (!GetModuleHandleW((folder + sibling).c_str()))
      Fail("sibling not loaded from the library's folder", std::string(sibling, sibling + wcslen(sibling)));
  if (auto images = Export<ImageResourcesFn>(module, "GetImgResInst"))
    if (images() != GetModuleHandleW((folder + L"TRAXQELR.DLL").c_str()))
      Fail("GetImgResInst is not the image resource library beside it");

  auto resetDocDMode = Export<ResetDocDModeFn>(module, "Prc_ResetDocDMode");
  auto mergeDMode = Export<MergeDModeFn>(module, "Prc_MergeDMode");
  auto resetDevOption = Export<ResetDevOptionFn>(module, "Prc_ResetDevOption");
  auto findOEMDev = Export<FindOEMDevPtrFn>(module, "FindOEMDevPtr");
  auto caps = Export<DeviceCapabilitiesFn>(module, "Prc_DeviceCapabilities");
  auto defaultPaper = Export<DefaultInPaperKeyFn>(module, "Prc_GetDefaultInPaperKey");
  if (!resetDocDMode || !mergeDMode || !resetDevOption || !findOEMDev || !caps || !defaultPaper) return;

  char paper[128] = {};
  if (defaultPaper(paper, sizeof paper, nullptr) < 2 || paper[0] == 0) Fail("no default paper from the description");

  auto def = std::make_unique<LibraryDevmode>();
  def->dm.dmSpecVersion = 0x401;
  def->dm.dmSize = sizeof(DEVMODEW);
  def->dm.dmDriverExtra = sizeof(OEMDEV);
  if (resetDocDMode(&def->dm, &def->dev, nullptr, nullptr) != 1) Fail("Prc_ResetDocDMode");
  if (def->dev.dwSize != kOemdevSize || std::memcmp(def->dev.dwSignature, kOemdevSignature, 4) != 0 ||
      def->dev.dwVersion != kOemdevVersion)
    Fail("Prc_ResetDocDMode made no private part");
  if (def->dm.dmPaperSize != def->dev.nPaperSize || def->dm.dmPaperSize == 0)
    Fail("Prc_ResetDocDMode left the public paper unset", std::to_string(def->dm.dmPaperSize));
  const DWORD papers = caps(&def->dm, &def->dev, nullptr, nullptr, DC_PAPERS, nullptr, nullptr);
  if (papers == 0 || papers > 1000) Fail("Prc_DeviceCapabilities DC_PAPERS", std::to_string(papers));
  if (findOEMDev(&def->dm) != &def->dev) Fail("FindOEMDevPtr did not find the private part behind the DEVMODE");

  DevOption options{};
  resetDevOption(&options);
  auto merged = std::make_unique<LibraryDevmode>(*def);
  DEVMODEW app = def->dm;
  app.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  app.dmOrientation = DMORIENT_LANDSCAPE;
  app.dmPaperSize = DMPAPER_A3;
  app.dmCopies = 3;
  if (mergeDMode(&merged->dm, &merged->dev, nullptr, &app, nullptr, &options) != 1) Fail("Prc_MergeDMode");
  if (merged->dev.nOrientation != DMORIENT_LANDSCAPE || merged->dev.nPaperSize != DMPAPER_A3 ||
      merged->dev.nCopies != 3 || merged->dm.dmPaperSize != DMPAPER_A3 ||
      merged->dm.dmOrientation != DMORIENT_LANDSCAPE)
    Fail("Prc_MergeDMode did not take the application's paper, orientation and copies");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::printf("usage: module_check LIBRARY.DLL [--ui | --render | --uilib] NAME...\n");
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
    } else if (arg == L"--uilib") {
      CheckUiLibrary(module);
    } else {
      std::string name(arg.begin(), arg.end());
      if (!names.count(name)) Fail("entry point not exported", name);
    }
  }
  if (!FreeLibrary(module)) Fail("FreeLibrary");
  std::printf("%zu exports checked, %d failure(s)\n", names.size(), g_failures);
  return g_failures == 0 ? 0 : 1;
}
