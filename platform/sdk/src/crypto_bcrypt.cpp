// The crypto primitives of platform/crypto.h over the system's cryptography API (bcrypt): DES in ECB mode (as
// triple DES with one key), AES-256 in CBC mode, SHA-256 and the system's random source. Keys live in key objects that
// are destroyed before return; the chaining value is copied, so the caller's is never changed.
// bcrypt.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstring>
#include <vector>

#include "platform/crypto.h"

namespace platform::crypto {
namespace {

bool Ok(NTSTATUS status) { return status >= 0; }

BOOL Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL Failed() {
  SetLastError(ERROR_GEN_FAILURE);
  return FALSE;
}

// Runs one cipher over len bytes (a multiple of the block size) with the given algorithm and chaining mode.
BOOL Cipher(LPCWSTR algorithm, LPCWSTR mode, const BYTE* key, ULONG keySize, const BYTE* iv, ULONG ivSize,
            const BYTE* in, BYTE* out, size_t len, bool encrypt) {
  if (len > 0xffffffffu) return Invalid();
  if (len == 0) return TRUE;
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!Ok(BCryptOpenAlgorithmProvider(&alg, algorithm, nullptr, 0))) return Failed();
  BOOL result = FALSE;
  BCRYPT_KEY_HANDLE handle = nullptr;
  BYTE chain[16] = {};
  std::vector<BYTE> buffer(in, in + len);
  if (Ok(BCryptSetProperty(alg, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<LPWSTR>(mode)),
                           static_cast<ULONG>((wcslen(mode) + 1) * sizeof(WCHAR)), 0)) &&
      Ok(BCryptGenerateSymmetricKey(alg, &handle, nullptr, 0, const_cast<PUCHAR>(key), keySize, 0))) {
    if (iv) std::memcpy(chain, iv, ivSize);
    ULONG done = 0;
    const ULONG n = static_cast<ULONG>(len);
    NTSTATUS status = encrypt ? BCryptEncrypt(handle, buffer.data(), n, nullptr, iv ? chain : nullptr, iv ? ivSize : 0,
                                              buffer.data(), n, &done, 0)
                              : BCryptDecrypt(handle, buffer.data(), n, nullptr, iv ? chain : nullptr, iv ? ivSize : 0,
                                              buffer.data(), n, &done, 0);
    if (Ok(status) && done == n) {
      std::memcpy(out, buffer.data(), len);
      result = TRUE;
    }
  }
  SecureZeroMemory(buffer.data(), buffer.size());
  SecureZeroMemory(chain, sizeof chain);
  if (handle) BCryptDestroyKey(handle);
  BCryptCloseAlgorithmProvider(alg, 0);
  return result ? TRUE : Failed();
}

}  // namespace

// DES is triple DES with its three keys equal (encrypt, decrypt, encrypt with one key is one encryption), in
// CBC mode over one block at a time with a zero chaining value, which is ECB: the same answer everywhere, also
// where the system offers neither single DES nor the ECB mode of triple DES (Wine's bcrypt).
BOOL Des(const BYTE key[8], const BYTE* in, BYTE* out, size_t len, bool encrypt) {
  if (!key || (len && (!in || !out)) || len % kDesBlockSize) return Invalid();
  BYTE triple[3 * kDesKeySize];
  for (size_t i = 0; i < 3; ++i) std::memcpy(triple + i * kDesKeySize, key, kDesKeySize);
  const BYTE zero[kDesBlockSize] = {};
  BOOL ok = TRUE;
  for (size_t at = 0; ok && at < len; at += kDesBlockSize)
    ok = Cipher(BCRYPT_3DES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC, triple, sizeof triple, zero, kDesBlockSize, in + at,
                out + at, kDesBlockSize, encrypt);
  SecureZeroMemory(triple, sizeof triple);
  return ok;
}

BOOL DesEcbEncrypt(const BYTE key[8], const BYTE* in, BYTE* out, size_t len) { return Des(key, in, out, len, true); }

BOOL DesEcbDecrypt(const BYTE key[8], const BYTE* in, BYTE* out, size_t len) { return Des(key, in, out, len, false); }

BOOL Aes256CbcEncrypt(const BYTE key[32], const BYTE iv[16], const BYTE* in, BYTE* out, size_t len) {
  if (!key || !iv || (len && (!in || !out)) || len % kAesBlockSize) return Invalid();
  return Cipher(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC, key, kAes256KeySize, iv, kAesBlockSize, in, out, len,
                true);
}

BOOL Aes256CbcDecrypt(const BYTE key[32], const BYTE iv[16], const BYTE* in, BYTE* out, size_t len) {
  if (!key || !iv || (len && (!in || !out)) || len % kAesBlockSize) return Invalid();
  return Cipher(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC, key, kAes256KeySize, iv, kAesBlockSize, in, out, len,
                false);
}

BOOL Sha256(const void* data, size_t len, BYTE digest[32]) {
  if (!digest || (len && !data) || len > 0xffffffffu) return Invalid();
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!Ok(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return Failed();
  BCRYPT_HASH_HANDLE hash = nullptr;
  BOOL result = FALSE;
  if (Ok(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0)) &&
      (len == 0 ||
       Ok(BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(len), 0))) &&
      Ok(BCryptFinishHash(hash, digest, static_cast<ULONG>(kSha256Size), 0)))
    result = TRUE;
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  return result ? TRUE : Failed();
}

BOOL RandomBytes(void* buffer, size_t len) {
  if ((len && !buffer) || len > 0xffffffffu) return Invalid();
  if (len == 0) return TRUE;
  if (!Ok(BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(len),
                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return Failed();
  return TRUE;
}

}  // namespace platform::crypto
