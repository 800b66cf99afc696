// The rendering plug-in as the host meets it: class object, factory, GetInfo, EnableDriver, the driver
// interface and the injection entry.
#include <fstream>

#include "host_fixture.h"

using namespace hosttest;

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(const CLSID&, REFIID, void**);
using CanUnloadFn = HRESULT(WINAPI*)();

// GetProcAddress returns a generic function pointer; the step through void (*)() keeps compilers
// from warning about a cast between unlike function types. A missing export comes back as null, so
// callers check before they call.
template <typename Fn>
Fn Export(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

// Each row gives a request and the result, needed size and last error it must leave. A signature
// asked for with 3 bytes, or with no buffer, fails but still reports the 4 bytes it needs, so a
// caller can ask for the size first and then come back with a buffer.
TEST_F(HostTest, GetInfoAnswersSignatureAndVersionWithTheirBufferRules) {
  LoadPlugin();
  IPrintOemPS2* p = host_.plugin();
  struct Case {
    DWORD mode;
    DWORD size;
    bool buffer;
    HRESULT hr;
    DWORD needed;
    DWORD error;
  } cases[] = {
      {OEMGI_GETSIGNATURE, 4, true, S_OK, 4, 0xdeadbeef},
      {OEMGI_GETSIGNATURE, 3, true, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER},
      {OEMGI_GETSIGNATURE, 4, false, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER},
      {OEMGI_GETVERSION, 8, true, S_OK, 4, 0xdeadbeef},
      {OEMGI_GETVERSION, 3, true, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER},
      {OEMGI_GETPUBLISHERINFO, 64, true, E_FAIL, 8, 0xdeadbeef},
      {OEMGI_GETINTERFACEVERSION, 64, true, E_FAIL, 0x55, ERROR_INVALID_PARAMETER},
      {99, 64, true, E_FAIL, 0x55, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    BYTE buffer[64];
    std::memset(buffer, 0xCC, sizeof(buffer));
    // Marker values show what a call left alone: 0x55 still in needed means the size was not
    // written, as for mode 99, and 0xdeadbeef means the last error was not set. The publisher
    // request fails with 8 in needed and the last error untouched.
    DWORD needed = 0x55;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(p->GetInfo(c.mode, c.buffer ? buffer : nullptr, c.size, &needed), c.hr) << c.mode << "/" << c.size;
    EXPECT_EQ(needed, c.needed) << c.mode << "/" << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.mode << "/" << c.size;
    if (c.hr == S_OK && c.mode == OEMGI_GETSIGNATURE) {
      EXPECT_EQ(std::memcmp(buffer, "SPLX", 4), 0);
    }
    if (c.hr == S_OK && c.mode == OEMGI_GETVERSION) {
      EXPECT_EQ(buffer[0], 1);
    }
    // A refused request must not write into the caller's buffer; its first byte still holds the
    // 0xCC fill.
    if (c.hr != S_OK) {
      EXPECT_EQ(buffer[0], 0xCC);
    }
  }
  // The pointer for the needed size is mandatory: without it even a known mode fails, and with the
  // invalid-parameter error instead of the one for a short buffer.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(p->GetInfo(OEMGI_GETSIGNATURE, nullptr, 0, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(p->GetPDEVAdjustment(nullptr, 0, nullptr, 0, nullptr), E_NOTIMPL);
  // DevMode hands the request to the private DEVMODE handling and answers with its result.
  OEMDMPARAM param{};
  param.cbSize = sizeof(param);
  // Only cbSize is filled in beforehand; the size request needs no DEVMODE buffers and answers
  // through cbBufSize.
  EXPECT_EQ(p->DevMode(OEMDM_SIZE, &param), S_OK);
  EXPECT_EQ(param.cbBufSize, 7520u);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(p->DevMode(99, &param), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(HostTest, EnableDriverHandsOverTheTwentySevenExportedHooks) {
  LoadPlugin();
  const DRVENABLEDATA& hooks = host_.hooks();
  EXPECT_EQ(hooks.iDriverVersion, 0x00010000u);
  // This stops the test on a wrong count, because entry 26, the last of 27, is read below.
  ASSERT_EQ(hooks.c, 27u);
  const std::pair<ULONG, const char*> named[] = {{INDEX_DrvRealizeBrush, "OEMRealizeBrush"},
                                                 {INDEX_DrvStartPage, "OEMStartPage"},
                                                 {INDEX_DrvEscape, "OEMEscape"},
                                                 {INDEX_DrvQueryDeviceSupport, "OEMQueryDeviceSupport"}};
  // The table must hold the very addresses the library exports under these names, so a hook
  // reached by index and one reached by name are the same function.
  for (const auto& [index, name] : named)
    EXPECT_EQ(reinterpret_cast<void*>(host_.Hook(index)), reinterpret_cast<void*>(GetProcAddress(host_.module(), name)))
        << name;
  EXPECT_EQ(hooks.pdrvfn[0].iFunc, static_cast<ULONG>(INDEX_DrvRealizeBrush));
  EXPECT_EQ(hooks.pdrvfn[26].iFunc, static_cast<ULONG>(INDEX_DrvQueryDeviceSupport));
  using SetChildInfoFn = int(WINAPI*)();
  auto setChildInfo = Export<SetChildInfoFn>(host_.module(), "SetChildInfo");
  ASSERT_NE(setChildInfo, nullptr);
  EXPECT_EQ(setChildInfo(), 0);
}

TEST_F(HostTest, ClassFactoryCountsLocksAndObjects) {
  auto path = U16(tn47test::DriverDir() / "TRAXQELG.DLL");
  // The library is loaded directly, without the fixture's LoadPlugin, because the first S_OK from
  // DllCanUnloadNow below requires that no plug-in object or lock is alive.
  HMODULE m = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(m, nullptr);
  auto getClassObject = Export<GetClassObjectFn>(m, "DllGetClassObject");
  auto canUnload = Export<CanUnloadFn>(m, "DllCanUnloadNow");
  ASSERT_TRUE(getClassObject && canUnload);
  // The pointer starts out non-null, so finding null after the refused call proves that the call
  // cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(IID_IPrintOemPS2, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory reference held here does not keep the library loaded; only locks and plug-in
  // objects count.
  EXPECT_EQ(canUnload(), S_OK);
  // Locks are counted, not switched: two locks and one unlock leave 1, so unloading is still
  // refused until the second unlock.
  factory->LockServer(TRUE);
  factory->LockServer(TRUE);
  factory->LockServer(FALSE);
  EXPECT_EQ(canUnload(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(canUnload(), S_OK);

  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnload(), S_OK);  // the refused object is gone
  // Any non-null outer object must be refused; the factory merely serves as one that is at hand.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  IPrintOemPS2* plugin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, reinterpret_cast<void**>(&plugin)), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  EXPECT_EQ(plugin->QueryInterface(IID_IPrintOemPS, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // Creation handed over one reference, so AddRef gives 2 and the two releases give 1 and 0. The
  // last one destroys the object, and the library may be unloaded again.
  EXPECT_EQ(plugin->AddRef(), 2u);
  EXPECT_EQ(plugin->Release(), 1u);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  // The library stays loaded, as the host keeps it.
}

// A driver interface that counts its references.
class CountingDriver final : public IPrintOemDriverPS {
 public:
  // Every query is counted, refused ones included. A successful one adds the reference that its
  // receiver must release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (offers && IsEqualIID(riid, IID_IPrintOemDriverPS)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, because the tests keep these objects on the stack. The count
  // starts at 1 for the test's own reference, so 2 means the plug-in holds one.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID, DWORD, DWORD*) override { return S_OK; }
  ULONG refs = 1;
  int queries = 0;
  bool offers = false;  // answers IID_IPrintOemDriverPS
};

// The plug-in keeps one driver interface in a slot. Whichever comes first, DisableDriver or the
// final Release, must give its reference back, and exactly once.
TEST_F(HostTest, PublishedDriverInterfaceIsKeptOnceAndReleasedOnce) {
  LoadPlugin();
  IClassFactory* factory = nullptr;
  auto getClassObject = Export<GetClassObjectFn>(host_.module(), "DllGetClassObject");
  ASSERT_EQ(getClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IPrintOemPS2* plugin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, reinterpret_cast<void**>(&plugin)), S_OK);
  factory->Release();
  CountingDriver first, second, third;
  first.offers = second.offers = third.offers = true;
  CountingDriver refusing;
  EXPECT_EQ(plugin->PublishDriverInterface(&refusing), E_FAIL);  // the slot stays empty
  EXPECT_EQ(plugin->PublishDriverInterface(&first), S_OK);
  // With the slot taken, a further interface is accepted but not even queried, so no reference to
  // it can leak.
  EXPECT_EQ(plugin->PublishDriverInterface(&second), S_OK);
  EXPECT_EQ(first.refs, 2u);
  EXPECT_EQ(second.queries, 0);
  EXPECT_EQ(plugin->DisableDriver(), S_OK);
  EXPECT_EQ(first.refs, 1u);
  plugin->Release();
  // DisableDriver already brought the count from 2 to 1; a second release by the dying plug-in
  // would make it 0.
  EXPECT_EQ(first.refs, 1u);

  // Without DisableDriver, the final Release lets go of the interface.
  ASSERT_EQ(getClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, reinterpret_cast<void**>(&plugin)), S_OK);
  factory->Release();
  EXPECT_EQ(plugin->PublishDriverInterface(&third), S_OK);
  EXPECT_EQ(third.refs, 2u);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(third.refs, 1u);
}

TEST_F(HostTest, UnservedInjectionPointWritesNothingAndSucceeds) {
  LoadPlugin();
  auto d = host_.EnablePDEV(u"TN47 Printer");
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(host_.StartDoc(*d, WSTR("Doc")));
  const std::string before = ReadFileBytes(host_.SpoolFile(*d));
  // A non-zero start value shows that the plug-in itself stores the 0 checked below. The spool
  // file is read before and after the command, since a success code alone would not prove that
  // nothing was written.
  DWORD result = 0xFFFF;
  EXPECT_EQ(host_.Command(*d, PSINJECT_PAGETRAILER, &result), S_OK);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(ReadFileBytes(host_.SpoolFile(*d)), before);
  host_.EndDoc(*d);
  host_.DisablePDEV(*d);
}

}  // namespace
