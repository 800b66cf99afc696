// Stored-string encryption: the forms it produces (pinned against an independent implementation), the
// settings from the description file, the key material file, the printer pass phrase, and the refusals that
// keep passwords from being stored in the clear, cut, or read past their area.
#include <cstring>
#include <fstream>
#include <string>

#include "crypt_fixture.h"

using crypttest::Hex;
using crypttest::LoadSettings;
using crypttest::Printer;

namespace {

// Settings and key material outlive a single test, so the fixture puts both into a known state
// before each test and drops them afterwards. The tests then choose a cipher with Aes or Des and
// call the encryption functions.
class UiEncryptionTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ResetUiEncryptionSettings();
    crypttest::LoadModelKeys();
  }
  void TearDown() override {
    ResetUiEncryptionSettings();
    ResetKeyMaterial();
    FreshStoreTest::TearDown();
  }
  // Key id 0 selects the printer's own phrase, or the default phrase when the printer has none.
  // Other ids select a row of the phrase table in the key material.
  void Aes(int keyId) {
    LoadSettings(tmp(), {{"Encryption", "AES"}, {"EncKeyID", std::to_string(keyId)}, {"ModelID", "0"}});
  }
  // Ids 1 and 0 name the DES key that the pinned result was computed with.
  void Des() { LoadSettings(tmp(), {{"Encryption", "DES"}, {"EncKeyID", "1"}, {"ModelID", "0"}}); }
};

// Computed once with the openssl command line: AES-256-CBC, key SHA-256("5820471639"), IV the first 16 bytes
// of SHA-256("5827461930"), over "abc" and thirteen bytes of value 12.
constexpr char kAbcAes[] = "b1c5338339de262f80f2b5ee58bdb69b";
// DES-ECB with the sample model's key (1, 0) in key order (c04f7f3f6924f872) over "Secret1234", 54 "+" and
// eight bytes of value 8.
constexpr char kSecretDes[] =
    "6809639da8f1e694b4ea02f6afcbc61a8623ccde752244238623ccde752244238623ccde752244238623ccde75224423"
    "8623ccde752244238623ccde752244233109a629c80f810f";

// The 20-character default phrase is used in halves: the first ten characters are hashed into the
// key, the last ten into the IV. The pinned bytes fix this split as well as the padding.
TEST_F(UiEncryptionTest, AesFormMatchesIndependentResultAndRoundTrips) {
  Aes(0);
  Printer p(u"Office");  // no InitDataBackup: the default phrase
  char buf[73] = "abc";
  // Three characters and 13 bytes of padding make one block of 16.
  ASSERT_EQ(EncryptUiString(p.get(), buf, sizeof buf), 16u);
  EXPECT_EQ(Hex(buf, 16), kAbcAes);
  EXPECT_EQ(buf[16], 0);
  EXPECT_EQ(DecryptUiString(p.get(), buf, 16, sizeof buf), 3u);
  EXPECT_STREQ(buf, "abc");
}

TEST_F(UiEncryptionTest, DesFormMatchesIndependentResultAndRoundTrips) {
  Des();
  char buf[73] = "Secret1234";
  // No printer is passed, since in this mode the key comes from the key table through the two ids
  // of the settings.
  ASSERT_EQ(EncryptUiString(nullptr, buf, sizeof buf), 72u);
  EXPECT_EQ(Hex(buf, 72), kSecretDes);
  // The stored form always carries 64 characters of text and filler, so the original length is
  // found again by stripping the trailing plus signs.
  EXPECT_EQ(DecryptUiString(nullptr, buf, 72, sizeof buf), 10u);
  EXPECT_STREQ(buf, "Secret1234");
  // Filler and padding must be zeroed as well, not merely cut off by a terminator.
  for (size_t i = 10; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0) << i;
}

TEST_F(UiEncryptionTest, AesLengthsFollowThePadding) {
  Aes(0);
  // The stored length is (textLength / 16 + 1) * 16, so 15 gives 16 but 16 gives 32. The refused
  // cases are each one byte short of that: 16 characters in 31 bytes, 32 in 47, none in 15.
  struct Case {
    size_t textLength;
    uint32_t size;
    uint32_t expected;
  } cases[] = {{0, 73, 16}, {15, 73, 16}, {16, 73, 32}, {63, 73, 64}, {16, 31, 0}, {32, 47, 0}, {0, 15, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textLength);
    char buf[80] = {};
    std::memset(buf, 'x', c.textLength);
    char before[80];
    std::memcpy(before, buf, sizeof buf);
    SetLastError(0xdeadbeef);
    // Only the size passed in varies; the real buffer always has 80 bytes, so a write beyond the
    // stated size stays inside the array, where the comparison with the earlier copy finds it.
    EXPECT_EQ(EncryptUiString(nullptr, buf, c.size), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_EQ(std::memcmp(buf, before, sizeof buf), 0) << "a refused text stays as it was";
    } else {
      // For the empty text the expected length 0 is also what a failure returns, so the comparison
      // of the string below is needed too.
      EXPECT_EQ(DecryptUiString(nullptr, buf, c.expected, static_cast<int32_t>(c.size)), c.textLength);
      EXPECT_EQ(std::string(buf), std::string(c.textLength, 'x'));
    }
  }
  // A text of whole blocks gets a whole block of padding holding 15.
  char block[33] = "0123456789abcdef";
  ASSERT_EQ(EncryptUiString(nullptr, block, sizeof block), 32u);
  uint8_t manual[32];
  std::memcpy(manual, "0123456789abcdef", 16);
  // Each padding byte holds the padding length minus one: 16 bytes of 15 here, 13 bytes of 12 for
  // a text of three characters.
  std::memset(manual + 16, 15, 16);
  uint32_t n = 0;
  // TRUE encrypts the bytes as they are, without adding padding, so the block padded by hand must
  // give the same result as the front function.
  ASSERT_TRUE(AesCbcEncryptPhrase(manual, 32, 32, TRUE, GetKeyMaterial()->defaultPhrase, &n));
  EXPECT_EQ(Hex(block, 32), Hex(manual, 32));
}

TEST_F(UiEncryptionTest, DesKeepsPlusInsidePasswordsAndRefusesWhatCannotComeBack) {
  Des();
  // Text is filled up with plus signs to 64 characters and the trailing ones are removed on
  // reading. A plus inside survives, but "pass+" would come back as "pass" and is refused. 64
  // characters need no filler; 65 no longer fit.
  struct Case {
    std::string text;
    DWORD error;  // 0: stored and read back unchanged
  } cases[] = {{"a+b", 0},
               {"+", ERROR_INVALID_DATA},
               {"pass+", ERROR_INVALID_DATA},
               {"", 0},
               {std::string(64, 'p'), 0},
               {std::string(65, 'p'), ERROR_INSUFFICIENT_BUFFER},
               {std::string(70, 'p'), ERROR_INSUFFICIENT_BUFFER}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char buf[81] = {};
    std::memcpy(buf, c.text.data(), c.text.size());
    SetLastError(0xdeadbeef);
    uint32_t n = EncryptUiString(nullptr, buf, sizeof buf);
    if (c.error) {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(std::string(buf), c.text);
      continue;
    }
    // The size does not depend on the text: 64 bytes of filled text and 8 of padding, even for an
    // empty password.
    ASSERT_EQ(n, 72u);
    EXPECT_EQ(DecryptUiString(nullptr, buf, n, sizeof buf), c.text.size());
    EXPECT_EQ(std::string(buf), c.text);
  }
  // Decryption input must be whole 8-byte blocks within the buffer.
  for (uint32_t length : {7u, 12u, 71u, 80u}) {
    char buf[73] = {};
    SetLastError(0xdeadbeef);
    // 7, 12 and 71 are not multiples of 8; 80 is one, but exceeds the 73 bytes of the buffer.
    EXPECT_EQ(DecryptUiString(nullptr, buf, length, sizeof buf), 0u) << length;
    EXPECT_NE(GetLastError(), 0xdeadbeefu);
  }
  // The DES form needs 73 bytes.
  char small[72] = "abc";
  // The 72 bytes of cipher text would fit, but leave no room for the terminator.
  EXPECT_EQ(EncryptUiString(nullptr, small, sizeof small), 0u);
  EXPECT_STREQ(small, "abc");
}

TEST_F(UiEncryptionTest, SettingsFromTheDescriptionFileNeverChooseClearText) {
  // Without a usable entry the result is AES with key id 1 and model id 0. Names and values ignore
  // case, a value must match as a whole (DESX is not DES), and of a repeated entry the last one
  // counts.
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    int mode;
    int32_t keyId, modelId;
  } cases[] = {
      {{}, kUiEncryptionAes, 1, 0},
      {{{"Encryption", "DES"}}, kUiEncryptionDes, 1, 0},
      {{{"encryption", "des"}, {"enckeyid", "3"}, {"MODELID", "2"}}, kUiEncryptionDes, 3, 2},
      {{{"Encryption", "None"}}, kUiEncryptionAes, 1, 0},
      {{{"Encryption", "AESX"}}, kUiEncryptionAes, 1, 0},
      {{{"Encryption", "DESX"}}, kUiEncryptionAes, 1, 0},
      {{{"Encryption", "DES"}, {"Encryption", "AES"}, {"EncKeyID", "0"}}, kUiEncryptionAes, 0, 0},
  };
  for (const auto& c : cases) {
    // Every load replaces all settings: the ids 3 and 2 of the third case must not carry over into
    // the fourth.
    LoadSettings(tmp(), c.entries);
    const auto s = GetUiEncryptionSettings();
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.encKeyId, c.keyId);
    EXPECT_EQ(s.modelId, c.modelId);
  }
  LoadUiEncryptionSettings(nullptr);
  EXPECT_EQ(UiEncryptionMode(), kUiEncryptionAes);
}

TEST_F(UiEncryptionTest, EachPrinterHasItsOwnPhrase) {
  Aes(0);
  Printer a(u"Sales"), b(u"Lab");
  // Stores new key data with the printer, from which its phrase is derived.
  SetUiAesKeyInfoForPrinter(a.get());
  SetUiAesKeyInfoForPrinter(b.get());
  const char* pa = GetPrinterPassPhrase(a.get());
  const char* pb = GetPrinterPassPhrase(b.get());
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(std::strlen(pa), 20u);
  // The phrase is text, two upper-case hex digits for each of ten bytes.
  EXPECT_EQ(std::strspn(pa, "0123456789ABCDEF"), 20u);
  EXPECT_STRNE(pa, pb);
  EXPECT_STREQ(GetPrinterPassPhrase(a.get()), pa) << "kept for the process";

  char buf[73] = "secret";
  uint32_t n = EncryptUiString(a.get(), buf, sizeof buf);
  ASSERT_EQ(n, 16u);
  char copy[73];
  // Decryption works in place, so the attempt with the other printer needs its own copy of the
  // cipher text.
  std::memcpy(copy, buf, sizeof buf);
  EXPECT_EQ(DecryptUiString(a.get(), buf, n, sizeof buf), 6u);
  EXPECT_STREQ(buf, "secret");
  // The length argument is evaluated before the string is built, so the string holds what
  // decryption left in copy. What a wrong phrase yields is not fixed; it just must not be the
  // password.
  EXPECT_NE(std::string(copy, DecryptUiString(b.get(), copy, n, sizeof copy)), "secret");

  // New key data gives a new phrase at once.
  const std::string before = pa;
  SetUiAesKeyInfoForPrinter(a.get());
  EXPECT_NE(std::string(GetPrinterPassPhrase(a.get())), before);
}

TEST_F(UiEncryptionTest, PrinterPhraseComesFromTheKeyData) {
  Aes(0);
  Printer p(u"Data"), shortData(u"Short");
  BYTE data[64];
  for (int i = 0; i < 64; ++i) data[i] = static_cast<BYTE>(i * 5);
  // Writes the key data directly, bypassing the function that generates it, so that the phrase can
  // be worked out by hand.
  ASSERT_EQ(SetPrinterDataW(p.get(), WSTR("InitDataBackup"), REG_BINARY, data, 64), 0u);
  // (5i + 5(63 - i)) mod 256 = 315 mod 256 = 0x3B for every i.
  EXPECT_STREQ(GetPrinterPassPhrase(p.get()), "3B3B3B3B3B3B3B3B3B3B");
  ASSERT_EQ(SetPrinterDataW(shortData.get(), WSTR("InitDataBackup"), REG_BINARY, data, 41), 0u);
  // 41 bytes are not enough to derive a phrase, and the answer is null rather than a phrase from
  // partial data.
  EXPECT_EQ(GetPrinterPassPhrase(shortData.get()), nullptr);
  // Too little data: the default phrase serves, so the pinned form comes out.
  char buf[73] = "abc";
  ASSERT_EQ(EncryptUiString(shortData.get(), buf, sizeof buf), 16u);
  EXPECT_EQ(Hex(buf, 16), kAbcAes);
}

TEST_F(UiEncryptionTest, TableKeyIdsUseTheTableAndNoPrinterData) {
  // Any key id other than 0 takes the table path, where the printer's key data plays no part.
  Aes(2);
  Printer p(u"Table");
  SetUiAesKeyInfoForPrinter(p.get());
  DWORD type = 0, needed = 0;
  // The call above must have written nothing, as a phrase from the table needs no data at the
  // printer.
  EXPECT_EQ(GetPrinterDataW(p.get(), WSTR("InitDataBackup"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrinterPassPhrase(p.get()), nullptr);

  char front[73] = "abc", direct[73] = "abc";
  ASSERT_EQ(EncryptUiString(p.get(), front, sizeof front), 16u);
  // A null phrase makes the ids 2 and 0 choose the row, the same row the settings chose for the
  // front function.
  ASSERT_EQ(AesEncryptWithPhrase(direct, sizeof direct, nullptr, 2, 0), 16u);
  EXPECT_EQ(Hex(front, 16), Hex(direct, 16));

  // A key id no row carries uses the end row's phrase, reordered.
  const KeyMaterial* m = GetKeyMaterial();
  // Phrases are 20 characters without a terminator, so here and below they are handled with an
  // explicit length.
  char endPhrase[20];
  ASSERT_TRUE(PermuteKeyPhrase(endPhrase, m->phrases.back().phrase));
  uint8_t unknown[32] = "abc", given[32] = "abc";
  uint32_t n1 = 0, n2 = 0;
  // Id 99 must ignore the default phrase passed along and fall back to the end row.
  ASSERT_TRUE(AesEncryptByKeyId(unknown, 3, sizeof unknown, FALSE, m->defaultPhrase, &n1, 99, 0));
  // Key id 0 uses the given phrase unchanged, so it has to be reordered beforehand to match the
  // table path.
  ASSERT_TRUE(AesEncryptByKeyId(given, 3, sizeof given, FALSE, endPhrase, &n2, 0, 0));
  EXPECT_EQ(Hex(unknown, n1), Hex(given, n2));
  // A sub id the key id does not carry: the end row too.
  char a[20], b[20];
  // FindKeyPhrase returns the row as the file has it; the reordering is a separate step.
  ASSERT_TRUE(FindKeyPhrase(1, 7, a));
  EXPECT_EQ(std::string(a, 20), std::string(m->phrases.back().phrase, 20));
  ASSERT_TRUE(FindKeyPhrase(1, 1, b));
  EXPECT_EQ(std::string(b, 20), std::string(m->phrases[1].phrase, 20));
}

TEST_F(UiEncryptionTest, AesVariantUsesTableOneInDesMode) {
  Des();
  char viaFront[73] = "abc", direct[73] = "abc";
  // The settings ask for DES, yet this function encrypts with AES. It then uses phrase row 1, sub
  // id 0, and not the printer's phrase.
  ASSERT_EQ(EncryptUiStringAes(nullptr, viaFront, sizeof viaFront), 16u);
  ASSERT_EQ(AesEncryptWithPhrase(direct, sizeof direct, nullptr, 1, 0), 16u);
  EXPECT_EQ(Hex(viaFront, 16), Hex(direct, 16));
  EXPECT_EQ(DecryptUiStringAes(nullptr, viaFront, 16, sizeof viaFront), 3u);
  EXPECT_STREQ(viaFront, "abc");
}

TEST_F(UiEncryptionTest, AesDecryptionRefusesPaddingThatDoesNotFit) {
  uint8_t block[16];
  std::memset(block, 0, sizeof block);
  block[15] = 40;  // clear text whose last byte is beyond the length
  const char* phrase = GetKeyMaterial()->defaultPhrase;
  uint32_t n = 0;
  // Encrypt the block as it is, then decrypt: the last byte 40 is not below 16.
  ASSERT_TRUE(AesCbcEncryptPhrase(block, 16, 16, TRUE, phrase, &n));
  // The call succeeds although the padding is unusable; a length of 0 is the only sign, so callers
  // have to look at it.
  ASSERT_TRUE(AesCbcDecryptPhrase(block, 16, phrase, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(block[15], 40) << "nothing is zeroed for a padding that does not fit";
  // Without padding only whole blocks are accepted: a tail would stay in the clear.
  uint8_t tail[32] = "0123456789abcdefXYZ";
  // 19 bytes are one whole block and a tail of three.
  EXPECT_FALSE(AesCbcEncryptPhrase(tail, 19, sizeof tail, TRUE, phrase, &n));
  EXPECT_FALSE(AesCbcDecryptPhrase(tail, 19, phrase, &n));
}

TEST_F(UiEncryptionTest, MissingKeyMaterialRefusesToStoreAndLeavesNothingInClear) {
  Aes(0);
  const auto missing = tmp() / "nowhere" / "TRAXQELK.KEY";
  // SetUp had loaded good keys. The refusals below show that a failed load also discards what was
  // loaded before.
  EXPECT_FALSE(LoadKeyMaterialFile(crypttest::Wide(missing).c_str()));
  char area[73];
  std::memset(area, 0x5a, sizeof area);
  int16_t len = 7;
  SetLastError(0xdeadbeef);
  // Area and length are preset to recognizable values, because a refusal must leave both alone: a
  // length changed without a matching area would describe a password that is not there.
  EXPECT_FALSE(EncryptPasswordToArea(nullptr, "hunter2", area, sizeof area, &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENCRYPTION_FAILED));
  EXPECT_EQ(len, 7);
  for (char c : area) ASSERT_EQ(c, 0x5a);
  WCHAR text[200];
  ASSERT_GT(FormatPasswordRefusal(text, 200, GetLastError(), sizeof area), 0);
  EXPECT_NE(std::u16string(text).find(u"key material"), std::u16string::npos);

  char buf[73] = "hunter2";
  EXPECT_EQ(EncryptUiString(nullptr, buf, sizeof buf), 0u);
  uint8_t job[72] = "hunter2";
  uint32_t out = 0;
  EXPECT_FALSE(DesEncryptByKeyId(job, 64, sizeof job, TRUE, &out, 1, 0));
  EXPECT_EQ(out, 0u);

  DevOption dev{};
  // Preset to 1 so that the reset to 0 after the failure can be seen.
  dev.nEncryptionKey = 1;
  // Unlike EncryptPasswordToArea, a failure here clears the fields, so the options do not claim a
  // key that could not be stored.
  EXPECT_FALSE(StoreEncryptionKeyPhrase(nullptr, "0123456789ABCDEFGHIJ", 20, 2, &dev));
  EXPECT_EQ(dev.nEncPassPhraseLen, 0);
  EXPECT_EQ(dev.szEncPassPhrase[0], 0);
  EXPECT_EQ(dev.nEncryptionKey, 0);
}

TEST_F(UiEncryptionTest, PasswordsTooLongForTheirAreaAreRefusedWithTheLimit) {
  Aes(0);
  // The limit is the number of whole 16-byte blocks in the area, less one byte for padding. 73 and
  // 74 bytes hold four blocks, 64 - 1 = 63 characters; 81 bytes hold five, 80 - 1 = 79. One
  // character more needs a further block.
  struct Case {
    size_t area;
    size_t length;
    bool stored;
  } cases[] = {{73, 63, true}, {73, 64, false}, {73, 70, false}, {74, 63, true}, {81, 79, true}, {81, 80, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area << "/" << c.length);
    std::vector<char> area(c.area, 0x11);
    const std::string password(c.length, 'k');
    int16_t len = -5;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(EncryptPasswordToArea(nullptr, password.c_str(), area.data(), area.size(), &len), c.stored);
    if (c.stored) {
      // 63 characters give 64 bytes and 79 give 80.
      EXPECT_EQ(len, static_cast<int16_t>((c.length / 16 + 1) * 16));
      char clear[100];
      EXPECT_EQ(DecryptPasswordFromArea(nullptr, area.data(), area.size(), len, clear, sizeof clear),
                static_cast<int>(c.length));
      EXPECT_EQ(std::string(clear), password);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_EQ(len, -5) << "never stored with length 0";
      for (char b : area) ASSERT_EQ(b, 0x11);
      WCHAR text[200];
      ASSERT_GT(FormatPasswordRefusal(text, 200, GetLastError(), c.area), 0);
      const std::u16string limit = c.area == 81 ? u"79" : u"63";
      // The message states the limit for this area, so its wording and the block arithmetic have
      // to change together.
      EXPECT_NE(std::u16string(text).find(u"at most " + limit + u" characters"), std::u16string::npos);
    }
  }
}

TEST_F(UiEncryptionTest, StoredLengthsOutsideTheAreaAreRefusedBeforeDecrypting) {
  Aes(0);
  // The guard directly behind the area would show in-place decryption running past the end.
  struct Guarded {
    char area[73];
    char guard[200];
  } g;
  std::memset(&g, 0x33, sizeof g);
  char clear[100] = "untouched";
  // Lengths beyond the area and negative ones; the latter would turn into huge sizes if converted
  // to unsigned before the check.
  for (int16_t length : {int16_t(200), int16_t(74), int16_t(-1), int16_t(-200)}) {
    SetLastError(0xdeadbeef);
    // Failure is -1 here, which keeps it apart from an empty password of length 0.
    EXPECT_EQ(DecryptPasswordFromArea(nullptr, g.area, sizeof g.area, length, clear, sizeof clear), -1) << length;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  EXPECT_STREQ(clear, "untouched");
  SetLastError(0xdeadbeef);
  // The lower function makes the same check itself, without relying on the password functions.
  EXPECT_EQ(DecryptUiString(nullptr, g.area, 200, sizeof g.area), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  for (char c : g.area) ASSERT_EQ(c, 0x33);
  for (char c : g.guard) ASSERT_EQ(c, 0x33);
}

TEST_F(UiEncryptionTest, StoreEncryptionKeyPhraseFillsDevOption) {
  Aes(0);
  DevOption dev{};
  ASSERT_TRUE(StoreEncryptionKeyPhrase(nullptr, "ABCDEFGHIJKLMNOPQRST", 20, 2, &dev));
  EXPECT_EQ(dev.nEncPassPhraseLen, 32);
  // The stored key number is one less than the argument: 2 gives 1 here, and 1 gives 0 below.
  EXPECT_EQ(dev.nEncryptionKey, 1);
  char clear[80];
  EXPECT_EQ(DecryptPasswordFromArea(nullptr, dev.szEncPassPhrase, sizeof dev.szEncPassPhrase, dev.nEncPassPhraseLen,
                                    clear, sizeof clear),
            20);
  EXPECT_STREQ(clear, "ABCDEFGHIJKLMNOPQRST");
  // A second call on the same structure replaces phrase, length and key number together.
  ASSERT_TRUE(StoreEncryptionKeyPhrase(nullptr, "short", 5, 1, &dev));
  EXPECT_EQ(dev.nEncryptionKey, 0);
  EXPECT_EQ(dev.nEncPassPhraseLen, 16);
  // The length argument is judged by itself, whatever the text: 73 is too long and -1 is negative.
  EXPECT_FALSE(StoreEncryptionKeyPhrase(nullptr, "x", 73, 2, &dev));
  EXPECT_FALSE(StoreEncryptionKeyPhrase(nullptr, "x", -1, 2, &dev));
}

// Parses into a local object, so the material in use by the process is not touched.
TEST(KeyMaterialFile, TheSampleModelFileIsWellFormedAndInstalled) {
  KeyMaterial m;
  std::ifstream in(crypttest::ModelKeyFile(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(ParseKeyMaterial(text.data(), text.size(), &m));
  EXPECT_EQ(std::string(m.defaultPhrase, 20), "58204716395827461930");
  // Both tables finish with a row of id -1, the one that lookups of unknown ids fall back to.
  EXPECT_EQ(m.desKeys.back().keyId, -1);
  EXPECT_EQ(m.phrases.back().id1, -1);
  std::ifstream installed(tn47test::DriverDir() / "TRAXQELK.KEY", std::ios::binary);
  ASSERT_TRUE(installed.good()) << "the model installs it beside the libraries";
  std::string copy((std::istreambuf_iterator<char>(installed)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copy, text);
}

TEST(KeyMaterialFile, MalformedFilesAreRefused) {
  const std::string good =
      "des-key 1 0 f67f7f94f2804c32\ndes-key -1 0 fcf37d8548b5b9bc\n"
      "des-key-order 13 11 12 0 2 3 14 8 1 6 15 7 5 10 4 9\n"
      "phrase 1 0 H69GwmOR0CK29NY1geW5\nphrase -1 0 gqEgLxQixUR0gGxZg9CH\n"
      "phrase-order 16 7 5 10 8 2 13 0 17 6 11 12 1 9 4 18 15 3 19 14\n"
      "default-phrase 58204716395827461930\n";
  KeyMaterial m;
  // The unchanged text has to parse; otherwise the refusals below would prove nothing about the
  // single edits.
  ASSERT_TRUE(ParseKeyMaterial(good.data(), good.size(), &m));
  struct Case {
    std::string from, to;
  } cases[] = {
      {"des-key -1 0 fcf37d8548b5b9bc\n", ""},                         // no end row
      {"phrase -1 0 gqEgLxQixUR0gGxZg9CH\n", ""},                      // no end row
      {"13 11 12 0", "13 13 12 0"},                                    // not a permutation
      {" 4 9\n", " 4 16\n"},                                           // position out of range
      {"default-phrase 58204716395827461930", "default-phrase 5820"},  // not 20 characters
      {"f67f7f94f2804c32", "f67f7f94f2804c3"},                         // short key
      {"f67f7f94f2804c32", "f67f7f94f2804g32"},                        // not hex
      {"phrase 1 0", "phrase x 0"},                                    // bad number
      {"default-phrase", "default-phrases"},                           // unknown line
  };
  for (const auto& c : cases) {
    std::string text = good;
    // Replaces the first match only. Text that no longer occurs would make replace throw, so an
    // outdated case cannot pass unnoticed.
    text.replace(text.find(c.from), c.from.size(), c.to);
    EXPECT_FALSE(ParseKeyMaterial(text.data(), text.size(), &m)) << c.from << " -> " << c.to;
  }
}

// A host tool names its driver folder's key file and the material is read at the first GetKeyMaterial: the same
// material LoadKeyMaterialFile reads; none for a missing or malformed file, and no second try.
TEST(KeyMaterialFile, ANamedFileIsReadAtTheFirstUse) {
  tn47test::TempDir dir;
  const auto good = crypttest::ModelKeyFile();
  const auto bad = dir.path() / "BAD.KEY";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it.
  std::ofstream(bad) << "phrase x 0\n";
  ASSERT_TRUE(LoadKeyMaterialFile(crypttest::Wide(good).c_str()));
  // Kept as a copy, because the loaded material is replaced in the loop.
  const std::string expected(GetKeyMaterial()->defaultPhrase, kKeyPhraseSize);
  struct Case {
    const char* what;
    std::filesystem::path file;
    bool read;
  };
  const Case cases[] = {
      {"the model's file", good, true},
      {"a missing file", dir.path() / "NONE.KEY", false},
      {"a malformed file", bad, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Good material is loaded before every case, so a bad file that left the old keys in use would
    // be caught.
    ASSERT_TRUE(LoadKeyMaterialFile(crypttest::Wide(good).c_str()));
    // Only names the file. Reading it, and any failure to do so, is put off until GetKeyMaterial.
    SetKeyMaterialFile(crypttest::Wide(c.file).c_str());
    SetLastError(0);
    const KeyMaterial* m = GetKeyMaterial();
    EXPECT_EQ(m != nullptr, c.read) << "what was loaded before is forgotten";
    if (m) {
      EXPECT_EQ(std::string(m->defaultPhrase, kKeyPhraseSize), expected);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENCRYPTION_FAILED));
    }
    // Holds for null as well: a failed read gives the same answer on the next request.
    EXPECT_EQ(GetKeyMaterial(), m) << "asked again: the same answer";
  }
  // Leaves neither keys nor a failed result behind for later tests in the process.
  ResetKeyMaterial();
}

}  // namespace
