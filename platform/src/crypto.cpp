// Cipher and hash primitives over Nettle; randomness from getrandom.
#include "platform/crypto.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/memory.h"

namespace platform::crypto {
namespace {

// Encrypts, decrypts and hashes through Nettle and fills buffers from getrandom. Bad pointers or
// lengths end in this helper, which sets the error code and gives the FALSE that callers return.
// The ciphers add no padding, so their input must be whole blocks, and key contexts are wiped
// before returning.
BOOL Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Shared body of the two ECB entry points, where each 8-byte block is processed independently. A
// length of 0 succeeds even with null buffers, but the key is still required.
BOOL Des(const BYTE key[8], const BYTE* in, BYTE* out, size_t len, bool encrypt) {
  if (!key || (len && (!in || !out)) || len % kDesBlockSize) return Invalid();
  des_ctx ctx;
  // des_set_key answers 0 for weak keys but still sets them up; the caller's key is used as given.
  des_set_key(&ctx, key);
  if (encrypt)
    des_encrypt(&ctx, len, out, in);
  else
    des_decrypt(&ctx, len, out, in);
  SecureZeroMemory(&ctx, sizeof ctx);
  return TRUE;
}

}  // namespace

BOOL DesEcbEncrypt(const BYTE key[8], const BYTE* in, BYTE* out, size_t len) { return Des(key, in, out, len, true); }
BOOL DesEcbDecrypt(const BYTE key[8], const BYTE* in, BYTE* out, size_t len) { return Des(key, in, out, len, false); }

BOOL Aes256CbcEncrypt(const BYTE key[32], const BYTE iv[16], const BYTE* in, BYTE* out, size_t len) {
  if (!key || !iv || (len && (!in || !out)) || len % kAesBlockSize) return Invalid();
  aes256_ctx ctx;
  aes256_set_encrypt_key(&ctx, key);
  // Nettle overwrites the chaining block as it goes, so a copy protects the caller's iv. Nothing
  // is carried over to a later call.
  BYTE chain[kAesBlockSize];
  std::memcpy(chain, iv, sizeof chain);
  cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), kAesBlockSize, chain, len, out, in);
  SecureZeroMemory(&ctx, sizeof ctx);
  SecureZeroMemory(chain, sizeof chain);
  return TRUE;
}

BOOL Aes256CbcDecrypt(const BYTE key[32], const BYTE iv[16], const BYTE* in, BYTE* out, size_t len) {
  if (!key || !iv || (len && (!in || !out)) || len % kAesBlockSize) return Invalid();
  aes256_ctx ctx;
  // Decryption needs its own key schedule; the one made for encryption does not work here.
  aes256_set_decrypt_key(&ctx, key);
  BYTE chain[kAesBlockSize];
  std::memcpy(chain, iv, sizeof chain);
  cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), kAesBlockSize, chain, len, out, in);
  SecureZeroMemory(&ctx, sizeof ctx);
  SecureZeroMemory(chain, sizeof chain);
  return TRUE;
}

BOOL Sha256(const void* data, size_t len, BYTE digest[32]) {
  if (!digest || (len && !data)) return Invalid();
  sha256_ctx ctx;
  sha256_init(&ctx);
  // With no data the pointer may be null, and the result is the digest of the empty message.
  if (len) sha256_update(&ctx, len, static_cast<const uint8_t*>(data));
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  SecureZeroMemory(&ctx, sizeof ctx);
  return TRUE;
}

BOOL RandomBytes(void* buffer, size_t len) {
  if (len && !buffer) return Invalid();
  BYTE* p = static_cast<BYTE*>(buffer);
  size_t done = 0;
  while (done < len) {
    // getrandom may deliver fewer bytes than asked, so the loop requests the rest.
    ssize_t n = getrandom(p + done, len - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Clears what was already filled, so a failed call leaves no partial random data behind.
      SecureZeroMemory(buffer, len);
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    done += static_cast<size_t>(n);
  }
  return TRUE;
}

}  // namespace platform::crypto
