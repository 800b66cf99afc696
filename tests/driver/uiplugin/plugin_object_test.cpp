// The plug-in module as the host meets it: exports, class factory, object lifetime and GetInfo.
#include <gtest/gtest.h>

#include <cstring>

#include "uiplugin_test_util.h"

namespace {

using uiptest::PluginDll;

TEST(PluginObject, ExportsAreVisibleByName) {
  PluginDll dll;
  ASSERT_NE(dll.module(), nullptr);
  // GetProcAddress matches the exact text of a name, so an entry point exported under a decorated
  // C++ name would count as absent here. EXPECT rather than ASSERT lets one run report each absent
  // name.
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "OEMDocUICallBack", "OEMPrinterUICallBack",
                           "PrinterInitializedData", "ReadRegDModePS", "SetChildInfo"})
    EXPECT_NE(GetProcAddress(dll.module(), name), nullptr) << name;
  auto setChildInfo = dll.Proc<int(WINAPI*)()>("SetChildInfo");
  EXPECT_EQ(setChildInfo(), 0);
}

TEST(PluginObject, ClassObjectOnlyForTheUiPluginClass) {
  PluginDll dll;
  // The out pointer starts as 1, a non-null value, so finding null afterwards shows that the
  // refusing call itself cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(dll.GetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  // A refused class must leave nothing counted, or the host could not unload the module.
  EXPECT_EQ(dll.CanUnloadNow(), S_OK);

  IUnknown* unk = nullptr;
  ASSERT_EQ(dll.GetClassObject(CLSID_OEMUI, IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  ASSERT_NE(unk, nullptr);
  // Zero remaining references means the one handed out by GetClassObject was the only one the
  // caller had to give back.
  EXPECT_EQ(unk->Release(), 0u);
  // IPrintOemUI2 belongs to the objects the factory makes. Asking the class object for it directly
  // is refused even though the class is right.
  EXPECT_EQ(dll.GetClassObject(CLSID_OEMUI, IID_IPrintOemUI2, &p), E_NOINTERFACE);
}

TEST(PluginObject, FactoryRefusesAggregationAndLeavesNoObjectForARefusedInterface) {
  PluginDll dll;
  IClassFactory* factory = nullptr;
  ASSERT_EQ(dll.GetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  void* p = reinterpret_cast<void*>(1);
  // Aggregation is requested by any non-null outer object. The factory serves here merely because
  // it is an IUnknown at hand.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IPrintOemUI2, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  factory->Release();
  EXPECT_EQ(dll.CanUnloadNow(), S_OK);  // the refused object died at once
}

TEST(PluginObject, CanUnloadNowFollowsObjectsAndLocks) {
  PluginDll dll;
  IClassFactory* factory = nullptr;
  ASSERT_EQ(dll.GetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IPrintOemUI2* a = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, reinterpret_cast<void**>(&a)), S_OK);
  EXPECT_EQ(dll.CanUnloadNow(), S_FALSE);
  IUnknown* asUnknown = nullptr;
  ASSERT_EQ(a->QueryInterface(IID_IPrintOemUI, reinterpret_cast<void**>(&asUnknown)), S_OK);
  // The second interface shares the object's count: creation gives 1, QueryInterface makes it 2,
  // this Release leaves 1 and the next one ends the object.
  EXPECT_EQ(asUnknown->Release(), 1u);
  EXPECT_EQ(a->Release(), 0u);
  // The factory pointer is still held at this point, yet the module may unload. Only live objects
  // and LockServer keep it loaded, so a host that holds just a factory has to lock.
  EXPECT_EQ(dll.CanUnloadNow(), S_OK);

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(dll.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(dll.CanUnloadNow(), S_OK);
  factory->Release();
}

TEST(PluginObject, GetInfoModes) {
  PluginDll dll;
  IPrintOemUI2* plugin = dll.Create();
  ASSERT_NE(plugin, nullptr);
  struct Case {
    DWORD mode;
    DWORD size;
    HRESULT hr;
    DWORD error;
    DWORD needed;
  };
  // Each row gives mode, buffer size, result, last error and needed size. An error of 0xdeadbeef
  // means the last error stays untouched, and a needed size of 77 means the count is not written.
  // The publisher rows fix the order of the checks: 3 bytes fail on size with 4 needed, while 4
  // bytes pass that check and are then refused as unsupported with 0 needed.
  const Case cases[] = {
      {OEMGI_GETSIGNATURE, 4, S_OK, 0xdeadbeef, 4},
      {OEMGI_GETSIGNATURE, 3, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4},
      {OEMGI_GETVERSION, 4, S_OK, 0xdeadbeef, 4},
      {OEMGI_GETVERSION, 3, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4},
      {OEMGI_GETPUBLISHERINFO, 3, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4},
      {OEMGI_GETPUBLISHERINFO, 4, E_FAIL, ERROR_NOT_SUPPORTED, 0},
      {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, ERROR_INVALID_PARAMETER, 77},
  };
  for (const Case& c : cases) {
    uint8_t buffer[4] = {};
    DWORD needed = 77;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(plugin->GetInfo(c.mode, buffer, c.size, &needed), c.hr) << c.mode << "/" << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.mode << "/" << c.size;
    EXPECT_EQ(needed, c.needed) << c.mode << "/" << c.size;
    if (c.hr == S_OK && c.mode == OEMGI_GETSIGNATURE) {
      // The signature fills all four bytes and has no terminator, so it is compared as bytes and
      // not as a string.
      EXPECT_EQ(memcmp(buffer, "SPLX", 4), 0);
    }
    if (c.hr == S_OK && c.mode == OEMGI_GETVERSION) {
      DWORD v = 0;
      // Copied out because a byte array gives no guarantee of DWORD alignment.
      memcpy(&v, buffer, 4);
      EXPECT_EQ(v, 1u);
    }
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  plugin->Release();
}

// A host services object that counts its references.
class DriverServices : public IPrintOemDriverUI {
 public:
  // The initial 1 stands for the test's own reference. The objects live on the stack, so Release
  // only counts down and the value can still be read after the plug-in has let go.
  LONG refs = 1;
  // Set to false, it makes QueryInterface refuse the driver interface, as a host without these
  // services would.
  bool offer = true;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (offer && IsEqualIID(riid, IID_IPrintOemDriverUI)) {
      *ppv = static_cast<IPrintOemDriverUI*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, LPCSTR, LPCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override { return S_OK; }
};

TEST(PluginObject, PublishDriverInterfaceKeepsTheFirstAndReleasesItWithTheObject) {
  PluginDll dll;
  IPrintOemUI2* plugin = dll.Create();
  ASSERT_NE(plugin, nullptr);
  DriverServices refused;
  // The refusal comes first to show that a failed publish does not take the place of the interface
  // to keep: the next object is still accepted.
  refused.offer = false;
  EXPECT_EQ(plugin->PublishDriverInterface(&refused), E_FAIL);
  DriverServices first, second;
  EXPECT_EQ(plugin->PublishDriverInterface(&first), S_OK);
  EXPECT_EQ(plugin->PublishDriverInterface(&second), S_OK);
  // The first object goes from 1 to 2 because the plug-in keeps a reference. The second ends at 1
  // although its call also answered S_OK, so the result does not tell the caller which one is in
  // use.
  EXPECT_EQ(first.refs, 2);
  EXPECT_EQ(second.refs, 1);
  plugin->Release();
  EXPECT_EQ(first.refs, 1);
}

TEST(PluginObject, OperationsOfLaterWorkFailLoudlyAndTheRestAnswerNotImplemented) {
  PluginDll dll;
  IPrintOemUI2* plugin = dll.Create();
  ASSERT_NE(plugin, nullptr);
  // The sheets refuse a missing block; an unknown printer event is not handled.
  SetLastError(0);
  EXPECT_EQ(plugin->DocumentPropertySheets(nullptr, 0), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(plugin->PrinterEvent(nullptr, 0, 0, 0), E_NOTIMPL);
  // Document events are served; without a result word the call is refused.
  SetLastError(0);
  EXPECT_EQ(plugin->DocumentEvent(nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(plugin->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin->HideStandardUI(0), E_NOTIMPL);
  EXPECT_EQ(plugin->QueryJobAttributes(nullptr, nullptr, 0, nullptr), E_NOTIMPL);
  plugin->Release();
}

// The host calls operations by their slot in the interface table: GetInfo is slot 3, DevMode 4,
// DeviceCapabilities 10.
TEST(PluginObject, OperationsSitInTheirSlots) {
  PluginDll dll;
  IPrintOemUI2* plugin = dll.Create();
  ASSERT_NE(plugin, nullptr);
  // The object begins with a pointer to its function table, so table[n] is the operation in slot
  // n; slots 0 to 2 are those of IUnknown. Called this way, the object has to be passed explicitly
  // as the first argument. Reordering the interface would make these calls reach other functions.
  void** table = *reinterpret_cast<void***>(plugin);
  using GetInfoFn = HRESULT (*)(void*, DWORD, PVOID, DWORD, PDWORD);
  using DevModeFn = HRESULT (*)(void*, DWORD, OEMDMPARAM*);
  using CapsFn = HRESULT (*)(void*, POEMUIOBJ, HANDLE, PWSTR, WORD, PVOID, PDEVMODEW, PVOID, DWORD, DWORD*);
  char signature[4] = {};
  DWORD needed = 0;
  EXPECT_EQ(reinterpret_cast<GetInfoFn>(table[3])(plugin, OEMGI_GETSIGNATURE, signature, 4, &needed), S_OK);
  EXPECT_EQ(memcmp(signature, "SPLX", 4), 0);
  // The block is zeroed first, so the size of 7520 can only come from the call.
  OEMDMPARAM p{};
  EXPECT_EQ(reinterpret_cast<DevModeFn>(table[4])(plugin, OEMDM_SIZE, &p), S_OK);
  EXPECT_EQ(p.cbBufSize, 7520u);
  DWORD result = 0;
  EXPECT_EQ(reinterpret_cast<CapsFn>(table[10])(plugin, nullptr, nullptr, nullptr, DC_COLLATE, nullptr, nullptr,
                                                nullptr, 0, &result),
            S_OK);
  EXPECT_EQ(result, 1u);
  // DocumentEvent is slot 19: an event the plug-in leaves alone answers success.
  using DocumentEventFn = HRESULT (*)(void*, HANDLE, HDC, INT, ULONG, PVOID, ULONG, PVOID, PINT);
  // The value -5 is no answer the test expects, so the later 1 shows that the call wrote the
  // result word.
  int eventResult = -5;
  EXPECT_EQ(reinterpret_cast<DocumentEventFn>(table[19])(plugin, nullptr, nullptr, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0,
                                                         nullptr, &eventResult),
            S_OK);
  EXPECT_EQ(eventResult, 1);
  plugin->Release();
}

}  // namespace
