// Platform layer: the cipher and hash primitives the driver's encryption module is built on.
//
// The driver calls these instead of the platform's cryptography API. Declared once for both builds: the Linux
// layer runs them over Nettle and the kernel's random source (platform/src/crypto.cpp), the Windows build over
// the system's cryptography API (bcrypt: platform/sdk/src/crypto_bcrypt.cpp). They are primitives only: no
// padding, no key derivation, no encodings; the driver builds its stored-password and job-password formats on
// top. Keys and intermediate state are wiped before return. Each function checks its pointers and lengths: FALSE
// with ERROR_INVALID_PARAMETER.
#pragma once

#include <cstddef>

#include "platform/errors.h"
#include "platform/types.h"

namespace platform::crypto {

constexpr size_t kDesBlockSize = 8;
constexpr size_t kDesKeySize = 8;
constexpr size_t kAesBlockSize = 16;
constexpr size_t kAes256KeySize = 32;
constexpr size_t kSha256Size = 32;

// DES (FIPS 46-3) in ECB mode over len bytes (a multiple of 8). The 8 key bytes are used as given: parity bits
// are ignored and weak keys are accepted. in and out may be the same buffer.
PLATFORM_API BOOL DesEcbEncrypt(const BYTE key[8], const BYTE* in, BYTE* out, size_t len);
PLATFORM_API BOOL DesEcbDecrypt(const BYTE key[8], const BYTE* in, BYTE* out, size_t len);

// AES-256 (FIPS 197) in CBC mode (SP 800-38A) over len bytes (a multiple of 16, 0 allowed). iv is the 16-byte
// chaining value; it is not changed. in and out may be the same buffer.
PLATFORM_API BOOL Aes256CbcEncrypt(const BYTE key[32], const BYTE iv[16], const BYTE* in, BYTE* out, size_t len);
PLATFORM_API BOOL Aes256CbcDecrypt(const BYTE key[32], const BYTE iv[16], const BYTE* in, BYTE* out, size_t len);

// SHA-256 (FIPS 180-4) of len bytes (data may be NULL when len is 0).
PLATFORM_API BOOL Sha256(const void* data, size_t len, BYTE digest[32]);

// len bytes from the kernel's random source; FALSE with ERROR_GEN_FAILURE if the source fails.
PLATFORM_API BOOL RandomBytes(void* buffer, size_t len);

}  // namespace platform::crypto
