// GUID helpers and the COM base interfaces.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <set>
#include <string>

namespace {

// The text has 38 characters and the count returned includes the terminator, hence 39. A buffer of
// exactly 39 is enough; one of 38 gives 0 and stays untouched.
TEST(Guids, StringFormRoundTrips) {
  WCHAR buf[40];
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, buf, 40), 39);
  EXPECT_EQ(std::u16string(buf), u"{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(StringFromGUID2(IID_IClassFactory, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{00000001-0000-0000-C000-000000000046}");
  buf[0] = u'#';
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, buf, 38), 0);
  EXPECT_EQ(buf[0], u'#');

  // The set drops duplicates, so its size reaches 20 only if no two created GUIDs were equal.
  std::set<std::u16string> seen;
  for (int i = 0; i < 20; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    EXPECT_EQ(g.Data3 >> 12, 4);         // version 4
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);  // RFC 4122 variant
    ASSERT_EQ(StringFromGUID2(g, buf, 40), 39);
    seen.insert(buf);
    CLSID back;
    ASSERT_EQ(CLSIDFromString(buf, &back), NOERROR);
    EXPECT_TRUE(IsEqualGUID(g, back));
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);

  CLSID lower;
  ASSERT_EQ(CLSIDFromString(u"{00000001-0000-0000-c000-000000000046}", &lower), NOERROR);
  EXPECT_TRUE(IsEqualIID(lower, IID_IClassFactory));
  // In turn: empty, no braces, a digit short, a digit too many, a letter that is not hexadecimal,
  // and a wrong separator.
  const char16_t* bad[] = {u"",
                           u"00000001-0000-0000-C000-000000000046",
                           u"{00000001-0000-0000-C000-00000000004}",
                           u"{00000001-0000-0000-C000-0000000000467}",
                           u"{0000000G-0000-0000-C000-000000000046}",
                           u"{00000001+0000-0000-C000-000000000046}"};
  for (auto* s : bad) {
    // Starts as a GUID other than GUID_NULL, so the check below shows that the failed call cleared
    // it.
    CLSID out = IID_IUnknown;
    EXPECT_EQ(CLSIDFromString(s, &out), CO_E_CLASSSTRING) << platform::WideToUtf8(s);
    EXPECT_TRUE(IsEqualGUID(out, GUID_NULL));
  }
}

// A minimal class factory: the interfaces can be implemented and are reached through IUnknown.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      // The pointer handed out carries its own reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone once the object deletes itself.
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  // No object is ever made: outer only selects which error is returned, and the result pointer is
  // cleared in both cases.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return outer ? CLASS_E_NOAGGREGATION : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  // Private, so outside code can neither delete a Factory nor put one on the stack; it ends
  // through Release.
  ~Factory() = default;
  // The creator holds the first reference without calling AddRef.
  LONG refs_ = 1;
};

TEST(Com, InterfacesWorkThroughIUnknown) {
  IUnknown* unk = new Factory();
  IClassFactory* cf = nullptr;
  ASSERT_EQ(unk->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
  // Any non-null value will do: the refused query has to overwrite it with null.
  void* other = &cf;
  EXPECT_EQ(unk->QueryInterface(GUID_NULL, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  void* obj = nullptr;
  EXPECT_EQ(cf->CreateInstance(unk, IID_IUnknown, &obj), CLASS_E_NOAGGREGATION);
  // The count went from 1 to 2 with the successful query and the refused one added nothing, so
  // this leaves 1 and the next Release destroys the object.
  EXPECT_EQ(cf->Release(), 1u);
  EXPECT_EQ(unk->Release(), 0u);

  LPVOID task = CoTaskMemAlloc(16);
  ASSERT_NE(task, nullptr);
  task = CoTaskMemRealloc(task, 64);
  ASSERT_NE(task, nullptr);
  CoTaskMemFree(task);
}

}  // namespace
