// Windows check of the crypto primitives' Windows form (platform/sdk/src/crypto_bcrypt.cpp, over bcrypt):
// the published known answers of DES (FIPS 81 / the classic "Now is t" vector), AES-256-CBC (SP 800-38A F.2.5
// and F.2.6) and SHA-256 (FIPS 180-4: "abc" and the empty message), both directions, in place, with the
// chaining value left unchanged, and the argument checks. Prints one line per failure; exits 0 when all hold.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crypto.h"

namespace {

// Raised only by Expect and read at the end of main, so one run reports several failures instead
// of stopping at the first.
int g_failures = 0;

// Reads two digits per byte: "4e6f" gives 0x4e, 0x6f. The loop needs both digits of a pair, so an
// odd last digit is dropped and an empty text gives an empty vector.
std::vector<BYTE> Hex(const char* text) {
  std::vector<BYTE> out;
  for (size_t i = 0; text[i] && text[i + 1]; i += 2)
    out.push_back(static_cast<BYTE>(std::stoi(std::string(text + i, 2), nullptr, 16)));
  return out;
}

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAIL %s\n", what);
    ++g_failures;
  }
}

}  // namespace

int main() {
  using namespace platform::crypto;
  {
    const std::vector<BYTE> key = Hex("0123456789abcdef");
    const std::vector<BYTE> plain = Hex("4e6f772069732074");  // "Now is t"
    const std::vector<BYTE> cipher = Hex("3fa40e8a984d4815");
    std::vector<BYTE> buf = plain;
    // Input and output are the same buffer. The decryption below starts from the ciphertext left
    // here, so a failure here usually brings a second one there.
    Expect(DesEcbEncrypt(key.data(), buf.data(), buf.data(), buf.size()) && buf == cipher, "DES-ECB encrypt");
    Expect(DesEcbDecrypt(key.data(), buf.data(), buf.data(), buf.size()) && buf == plain, "DES-ECB decrypt");
    // Cleared so that the error code checked next must come from the refused call, not from an
    // earlier one.
    SetLastError(0);
    Expect(!DesEcbEncrypt(key.data(), buf.data(), buf.data(), 7) && GetLastError() == ERROR_INVALID_PARAMETER,
           "DES-ECB refuses a partial block");
  }
  {
    const std::vector<BYTE> key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const std::vector<BYTE> iv = Hex("000102030405060708090a0b0c0d0e0f");
    const std::vector<BYTE> plain =
        Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::vector<BYTE> cipher =
        Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
            "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    std::vector<BYTE> buf = plain;
    const std::vector<BYTE> ivBefore = iv;
    // The 64 bytes make four 16-byte blocks, so chaining from one block to the next is covered
    // too.
    Expect(Aes256CbcEncrypt(key.data(), iv.data(), buf.data(), buf.data(), buf.size()) && buf == cipher,
           "AES-256-CBC encrypt");
    Expect(iv == ivBefore, "AES-256-CBC leaves the chaining value alone");
    Expect(Aes256CbcDecrypt(key.data(), iv.data(), buf.data(), buf.data(), buf.size()) && buf == plain,
           "AES-256-CBC decrypt");
    Expect(Aes256CbcEncrypt(key.data(), iv.data(), buf.data(), buf.data(), 0), "AES-256-CBC of nothing");
    SetLastError(0);
    // 16 bytes is a whole block, which leaves the null chaining value as the only reason to
    // refuse.
    Expect(
        !Aes256CbcDecrypt(key.data(), nullptr, buf.data(), buf.data(), 16) && GetLastError() == ERROR_INVALID_PARAMETER,
        "AES-256-CBC refuses a missing chaining value");
  }
  {
    BYTE digest[32];
    // The digest is uninitialised until Sha256 succeeds, so && must keep memcmp after it. The
    // temporary from Hex lives until the full expression ends, which keeps data() valid.
    Expect(Sha256("abc", 3, digest) &&
               std::memcmp(digest, Hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad").data(),
                           32) == 0,
           "SHA-256 of abc");
    Expect(Sha256(nullptr, 0, digest) &&
               std::memcmp(digest, Hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855").data(),
                           32) == 0,
           "SHA-256 of nothing");
  }
  {
    BYTE a[32] = {}, b[32] = {};
    // The zeroed arrays also expose a call that reports success but writes nothing, since they
    // would compare equal.
    Expect(RandomBytes(a, sizeof a) && RandomBytes(b, sizeof b) && std::memcmp(a, b, sizeof a) != 0,
           "two random blocks differ");
  }
  std::printf("crypto primitives: %d failures\n", g_failures);
  return g_failures == 0 ? 0 : 1;
}
