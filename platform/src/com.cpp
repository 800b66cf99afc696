// GUID helpers: CoCreateGuid, StringFromGUID2, CLSIDFromString.
#include "platform/com.h"

#include "platform/crypto.h"
#include "platform/memory.h"

namespace {

// The -1 for a non-hex character is what ReadHex tests for; valid digits give 0 to 15 in either
// case, so 'b' and 'B' both give 11.
int HexValue(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads n hex digits at text[pos]; false when one is not a hex digit.
bool ReadHex(LPCOLESTR text, size_t pos, int n, ULONGLONG& out) {
  out = 0;
  for (int i = 0; i < n; ++i) {
    int v = HexValue(text[pos + static_cast<size_t>(i)]);
    if (v < 0) return false;
    // The first digit ends up most significant: "1F" gives 1, then (1 << 4) | 15 = 31.
    out = (out << 4) | static_cast<ULONGLONG>(v);
  }
  return true;
}

}  // namespace

HRESULT WINAPI CoCreateGuid(GUID* guid) {
  if (!guid) return E_POINTER;
  BYTE b[16];
  if (!platform::crypto::RandomBytes(b, sizeof b)) return E_FAIL;
  b[6] = static_cast<BYTE>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<BYTE>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The bytes are joined high byte first, so the version nibble set in b[6] becomes the top of
  // Data3 and prints as the first digit of the third group.
  guid->Data1 =
      (static_cast<DWORD>(b[0]) << 24) | (static_cast<DWORD>(b[1]) << 16) | (static_cast<DWORD>(b[2]) << 8) | b[3];
  guid->Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
  guid->Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = b[8 + i];
  return S_OK;
}

int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
  // The text takes 38 characters plus the NUL. A shorter buffer is left untouched.
  if (!buffer || cchMax < 39) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  WCHAR* p = buffer;
  auto put = [&](ULONGLONG v, int digits) {
    // Digits go out from the highest nibble down: put(0x2A, 2) writes '2', then 'A'.
    for (int i = digits - 1; i >= 0; --i) *p++ = static_cast<WCHAR>(kHex[(v >> (i * 4)) & 0xF]);
  };
  *p++ = '{';
  put(guid.Data1, 8);
  *p++ = '-';
  put(guid.Data2, 4);
  *p++ = '-';
  put(guid.Data3, 4);
  *p++ = '-';
  put(guid.Data4[0], 2);
  put(guid.Data4[1], 2);
  *p++ = '-';
  for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
  *p++ = '}';
  *p = 0;
  return 39;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  // The output already holds GUID_NULL here, so a failure from this point on leaves a null GUID,
  // not a stale one.
  if (!text) return CO_E_CLASSSTRING;
  // The count stops at 40, enough to tell an overlong string from one of exactly 38 without
  // scanning to its end.
  size_t len = 0;
  while (len < 40 && text[len]) ++len;
  if (len != 38 || text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
      text[37] != '}')
    return CO_E_CLASSSTRING;
  // Parsing goes into a local, so a bad digit late in the text cannot leave a half-filled result.
  GUID g;
  ULONGLONG v;
  if (!ReadHex(text, 1, 8, v)) return CO_E_CLASSSTRING;
  g.Data1 = static_cast<DWORD>(v);
  if (!ReadHex(text, 10, 4, v)) return CO_E_CLASSSTRING;
  g.Data2 = static_cast<WORD>(v);
  if (!ReadHex(text, 15, 4, v)) return CO_E_CLASSSTRING;
  g.Data3 = static_cast<WORD>(v);
  // Text offsets of the Data4 bytes; the step from 22 to 25 skips the dash at 24.
  static const size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, v)) return CO_E_CLASSSTRING;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  *clsid = g;
  return NOERROR;
}

HRESULT WINAPI IIDFromString(LPCOLESTR text, IID* iid) {
  HRESULT hr = CLSIDFromString(text, iid);
  // Malformed text is reported here as E_INVALIDARG, the same code a null output pointer gives.
  return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}
