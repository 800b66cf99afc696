// Platform layer: the small part of COM the plug-ins need.
//
// IUnknown and IClassFactory as abstract classes with the platform's vtable order, the GUIDs that go with
// them, and GUID helpers. The host driver's interfaces are declared with the host stand-in.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

#define CO_E_CLASSSTRING static_cast<HRESULT>(0x800401F3)
#define NOERROR 0

// Defines a GUID constant usable in every translation unit: DEFINE_GUID(IID_X, 0x..., 0x..., 0x..., 0x.., ...).
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// {00000000-0000-0000-C000-000000000046}
DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// {00000001-0000-0000-C000-000000000046}
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Methods never throw; reference counts are the object's own (use InterlockedIncrement/Decrement).
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;  // objects die through Release
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};
using LPCLASSFACTORY = IClassFactory*;

// A random (version 4, RFC 4122 variant) GUID. E_POINTER for NULL; E_FAIL if the random source fails.
PLATFORM_API HRESULT WINAPI CoCreateGuid(GUID* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case: returns 39 (terminator included), or 0 when cchMax
// is below 39 (nothing written).
PLATFORM_API int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax);
// Parses the braced form (either case). NOERROR, or CO_E_CLASSSTRING with *clsid cleared.
PLATFORM_API HRESULT WINAPI CLSIDFromString(LPCOLESTR text, CLSID* clsid);
PLATFORM_API HRESULT WINAPI IIDFromString(LPCOLESTR text, IID* iid);
// Task memory: plain blocks from the process heap (tracked like HeapAlloc's).
PLATFORM_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes);
PLATFORM_API LPVOID WINAPI CoTaskMemRealloc(LPVOID p, SIZE_T bytes);
PLATFORM_API void WINAPI CoTaskMemFree(LPVOID p);
