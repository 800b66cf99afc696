// Cipher and hash primitives against published test vectors.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>
#include <vector>

namespace {

// Takes two digits per byte. A last odd digit is dropped, and std::stoul throws on a pair that
// does not start with a hexadecimal digit.
std::vector<BYTE> Hex(const std::string& h) {
  std::vector<BYTE> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<BYTE>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return out;
}

namespace c = platform::crypto;

TEST(Crypto, Aes256CbcMatchesTheStandardVectors) {
  // FIPS-197 appendix C.3: one block, AES-256 (CBC with a zero chaining value is the bare cipher).
  auto key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  auto plain = Hex("00112233445566778899aabbccddeeff");
  BYTE zero[16] = {};
  BYTE out[16];
  ASSERT_TRUE(c::Aes256CbcEncrypt(key.data(), zero, plain.data(), out, 16));
  EXPECT_EQ(std::vector<BYTE>(out, out + 16), Hex("8ea2b7ca516745bfeafc49904b496089"));

  // SP 800-38A F.2.5/F.2.6: CBC-AES256, four blocks, encrypted and decrypted in place.
  key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  auto iv = Hex("000102030405060708090a0b0c0d0e0f");
  auto text =
      Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
          "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  auto cipher =
      Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
          "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
  std::vector<BYTE> buf = text;
  // Source and destination are the same buffer. This matters most when decrypting: each cipher
  // block is also the chaining value of the next one, so it must be kept before plain text
  // overwrites it.
  ASSERT_TRUE(c::Aes256CbcEncrypt(key.data(), iv.data(), buf.data(), buf.data(), buf.size()));
  EXPECT_EQ(buf, cipher);
  EXPECT_EQ(iv, Hex("000102030405060708090a0b0c0d0e0f"));  // the caller's IV is not changed
  ASSERT_TRUE(c::Aes256CbcDecrypt(key.data(), iv.data(), buf.data(), buf.data(), buf.size()));
  EXPECT_EQ(buf, text);

  SetLastError(0xdeadbeef);
  // The buffer holds 64 bytes, so the refusal is about the length: 15 is not a multiple of the
  // 16-byte block. A length of 0 is a valid multiple and succeeds even with null pointers.
  EXPECT_FALSE(c::Aes256CbcEncrypt(key.data(), iv.data(), buf.data(), buf.data(), 15));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(c::Aes256CbcEncrypt(key.data(), iv.data(), nullptr, nullptr, 0));
}

TEST(Crypto, DesEcbMatchesTheClassicVector) {
  // Eight key bytes carry 56 key bits; DES leaves the lowest bit of each byte for parity.
  auto key = Hex("133457799bbcdff1");
  auto plain = Hex("0123456789abcdef");
  BYTE out[16];
  ASSERT_TRUE(c::DesEcbEncrypt(key.data(), plain.data(), out, 8));
  // Only the first 8 bytes of out were written; the rest is uninitialised and must stay out of the
  // comparison.
  EXPECT_EQ(std::vector<BYTE>(out, out + 8), Hex("85e813540f0ab405"));
  ASSERT_TRUE(c::DesEcbDecrypt(key.data(), out, out, 8));
  EXPECT_EQ(std::vector<BYTE>(out, out + 8), plain);
  // ECB: equal blocks give equal cipher blocks.
  BYTE two[16];
  std::memcpy(two, plain.data(), 8);
  std::memcpy(two + 8, plain.data(), 8);
  ASSERT_TRUE(c::DesEcbEncrypt(key.data(), two, two, 16));
  EXPECT_EQ(std::memcmp(two, two + 8, 8), 0);
  // 12 bytes are one and a half DES blocks, and the call does not pad.
  EXPECT_FALSE(c::DesEcbEncrypt(key.data(), two, two, 12));
}

TEST(Crypto, Sha256AndRandomBytes) {
  BYTE d[32];
  ASSERT_TRUE(c::Sha256("abc", 3, d));
  EXPECT_EQ(std::vector<BYTE>(d, d + 32), Hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  // Null is accepted with length 0 and gives the digest of the empty message.
  ASSERT_TRUE(c::Sha256(nullptr, 0, d));
  EXPECT_EQ(std::vector<BYTE>(d, d + 32), Hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

  // Both start zeroed, so a call that reported success without writing would leave them equal and
  // fail the comparison. Two real 32-byte draws match with a chance of 1 in 2^256.
  BYTE a[32] = {}, b[32] = {};
  ASSERT_TRUE(c::RandomBytes(a, sizeof a));
  ASSERT_TRUE(c::RandomBytes(b, sizeof b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  EXPECT_FALSE(c::RandomBytes(nullptr, 4));
}

}  // namespace
