// Job passwords encrypted for the device: cipher by the device's MachineEncryption, sizes in hexadecimal,
// the model tables, and the user's own pass phrase.
#include "job_password.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_tables.h"
#include "job_values.h"
#include "jobticket_fixture.h"
#include "render_state.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

using jobtest::JobTicketTest;

// Encrypts job passwords through placeholders and turns the hexadecimal result back into clear
// text to prove that a device could read it. Each test stores a password in the print settings,
// sets the device's cipher if needed, expands the placeholder and decrypts the bytes made here
// from digit pairs. The key comes from the command file's defaults, from the selected machine or
// from the user's own phrase. The later tests check these choices one by one. The device
// description is shared, so the fixture sets its cipher back after each test.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

class JobPasswordTest : public JobTicketTest {
 protected:
  DeviceDescription& desc() { return *RenderDeviceDescription(); }
  // The settings hold the password encrypted for the printer, so it has to be stored this way
  // before a placeholder can read it. The length beside it is that of the encrypted bytes.
  void SetSecurePass(const char* clear) {
    ASSERT_TRUE(EncryptPasswordToArea(printer_, clear, dev_.szSecurePass, 73, &dev_.nSecurePassLen));
  }
  void TearDown() override {
    desc().MachineEncryption = 1;  // the sample model's AES
    JobTicketTest::TearDown();
  }
};

TEST_F(JobPasswordTest, AesSizesAndRoundTrip) {
  ASSERT_EQ(desc().MachineEncryption, 1);
  SetSecurePass("fifteen-bytes!!");
  const std::string hex15 = Value("%s{(Password),64,,AES}");
  // Padding adds at least one byte: 15 bytes fill one block of 16, which is 32 hexadecimal digits.
  ASSERT_EQ(hex15.size(), 32u);
  EXPECT_EQ(hex15.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // The device decrypts with the table key of the command file's defaults (key id 1, model id 0).
  std::vector<uint8_t> bytes = FromHex(hex15);
  // The buffer grows to 64 bytes because that is the capacity passed below; only the first 16
  // bytes are cipher text.
  bytes.resize(64, 0);
  const uint32_t n =
      AesDecryptWithPhrase(reinterpret_cast<char*>(bytes.data()), 16, 64, nullptr, PjlEncKeyId(), PjlModelId());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()), n), "fifteen-bytes!!");

  SetSecurePass("sixteen-bytes!!!");
  // 16 bytes already fill a block, so the padding takes a second one: 32 bytes or 64 digits,
  // exactly the length allowed here.
  EXPECT_EQ(Value("%s{(Password),64,,AES}").size(), 64u);
  // The allowed length cannot hold the padded cipher text: the value is empty, and /OMIT drops the command.
  EXPECT_EQ(Value("%s{(Password),31,,AES}"), "");
  EXPECT_EQ(Expand(R"("@PJL SET PASSWORD=\"%s{(Password),31,,AES}\"\r\n" /OMIT)"), "");
  // Even an empty value is encrypted: one block.
  dev_.nSecurePassLen = 0;
  EXPECT_EQ(Value("%s{(Password),64,,AES}").size(), 32u);
}

TEST_F(JobPasswordTest, DesWhateverThePlaceholderAsks) {
  SetSecurePass("12345678");
  // 2 selects DES for the device and overrides the AES named in the placeholder.
  desc().MachineEncryption = 2;
  const std::string hex = Value("%s{(Password),255,,AES}");
  // The value is filled up to 64 bytes with plus signs, and the cipher text is one block of 8
  // longer: 72 bytes or 144 digits. The 8 password characters leave 56 plus signs in the check
  // below.
  ASSERT_EQ(hex.size(), 144u);
  std::vector<uint8_t> bytes = FromHex(hex);
  ASSERT_TRUE(DesDecryptByKeyId(bytes.data(), 72, TRUE, PjlEncKeyId(), PjlModelId()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()), 64), "12345678" + std::string(56, '+'));
  // 71 is less than 144 digits, so the value is left empty and not cut short, as with AES.
  EXPECT_EQ(Value("%s{(Password),71,,DES}"), "");
}

TEST_F(JobPasswordTest, DeviceWithoutCipherSendsTheValue) {
  SetSecurePass("plain");
  // With 0 the password goes out in clear text even though the placeholder names a cipher.
  desc().MachineEncryption = 0;
  EXPECT_EQ(Value("%s{(Password),64,,AES}"), "plain");
}

// A password typed with a backslash pair reaches the device as typed, once decrypted there.
TEST_F(JobPasswordTest, BackslashPairsAreEncryptedAsTyped) {
  // The raw string has four characters, two of them backslashes. Both must still be there after
  // decryption, so the pair is not reduced to one before it is encrypted.
  ASSERT_TRUE(EncryptPasswordToArea(printer_, R"(a\\b)", dev_.szDepartmentPass, 73, &dev_.nDepartmentPassLen));
  const std::string hex = Value("%s{(DepartmentPassword),64,,AES}");
  ASSERT_EQ(hex.size(), 32u);
  std::vector<uint8_t> bytes = FromHex(hex);
  bytes.resize(64, 0);
  const uint32_t n =
      AesDecryptWithPhrase(reinterpret_cast<char*>(bytes.data()), 16, 64, nullptr, PjlEncKeyId(), PjlModelId());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()), n), R"(a\\b)");
}

// Names are compared over the length of the shorter one, so a longer or cut model name still
// matches. An empty name is the exception: with no characters to compare it would otherwise match
// everything.
TEST(ModelNameMatches, ShorterLengthWithoutCase) {
  EXPECT_TRUE(ModelNameMatches("Vorsk2Own", "vorsk2ownX"));
  EXPECT_TRUE(ModelNameMatches("Kelbry3Own", "Kelbry3"));
  EXPECT_FALSE(ModelNameMatches("Kelbry3Own", "Kelbry3Gen"));
  EXPECT_FALSE(ModelNameMatches("Vorsk2Own", ""));
}

// The machine the installed options select chooses the key; its machine information may redirect it.
TEST_F(JobPasswordTest, ModelTablesChooseTheKey) {
  // The lookup runs through three tables: the opmachine option gives an index into Option, the
  // number stored there picks a keyword from these values, and the keyword is compared with the
  // model names or found in the machine list. The vectors own the memory behind the raw pointers
  // and have to live until the last call.
  std::vector<OptionItem> values(4);
  std::memset(values.data(), 0, values.size() * sizeof(OptionItem));
  std::strcpy(values[0].szKeyword, "Kelbry3Own");
  std::strcpy(values[1].szKeyword, "Vorsk2OwnX");
  // This keyword has a row in the machine list, whose encryptionKeyName entry supplies another
  // model name to use for the key.
  std::strcpy(values[2].szKeyword, "MachRedirect");
  std::vector<DeviceOptionItem> list(2);
  std::memset(list.data(), 0, list.size() * sizeof(DeviceOptionItem));
  std::strcpy(list[0].szKeyword, "opmachine");
  list[0].nIndex = 3;
  list[0].pValues = values.data();
  std::vector<MachineInfoValue> info(2);
  std::memset(info.data(), 0, info.size() * sizeof(MachineInfoValue));
  std::strcpy(info[0].szName, "encryptionKeyName");
  std::strcpy(info[0].szValue, "Ostwin2Gen");
  std::vector<MachineInfoRow> machines(2);
  std::memset(machines.data(), 0, machines.size() * sizeof(MachineInfoRow));
  std::strcpy(machines[0].szName, "MachRedirect");
  machines[0].nValueCount = 2;
  machines[0].pValues = info.data();
  // A copy, so that the machine list set below does not get into the shared description.
  DeviceDescription d = desc();
  d.MachineInfoList = machines.data();
  d.MachineInfoCount = 2;

  DevOption copy{};
  int32_t key = 0, second = 0;
  copy.Option[3] = 0;
  // Selection 0 finds its model name directly and gives key 10001. Selection 1 has an extra letter
  // at the end and still matches, which gives key 1.
  GetEncryptionModelNumber(&d, &copy, list.data(), &key, &second);
  EXPECT_EQ(key, 10001);
  copy.Option[3] = 1;
  GetEncryptionModelNumber(&d, &copy, list.data(), &key, &second);
  EXPECT_EQ(key, 1);
  copy.Option[3] = 2;
  // Selection 2 goes through the machine information to the other model name and gives key 2, both
  // as the return value and in key.
  EXPECT_EQ(GetEncryptionKeyId(&d, &copy, list.data(), &key, &second), 2);
  EXPECT_EQ(key, 2);
  copy.Option[3] = 9;  // a selection outside the list: the command file's defaults
  GetEncryptionKeyId(&d, &copy, list.data(), &key, &second);
  EXPECT_EQ(key, PjlEncKeyId());
  EXPECT_EQ(second, PjlModelId());
}

// The user's own pass phrase for the printer, read from the user's hive, replaces the table key.
TEST_F(JobPasswordTest, UserPassPhraseReplacesTheTableKey) {
  // The test relies on a device that supports a user key, so this is checked first.
  ASSERT_TRUE(desc().EncryptionKey);
  ASSERT_TRUE(PlatformStoreAddUser(u"alice", nullptr, FALSE));
  // The registry calls below work on the hive of the thread's current user, so the user has to be
  // set before the path is opened.
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"alice"));
  char phrase[74] = "user-chosen-phrase";
  int16_t phraseLen = 0;
  char area[73] = {};
  ASSERT_TRUE(EncryptPasswordToArea(printer_, phrase, area, 73, &phraseLen));
  WCHAR path[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
  HKEY key = nullptr;
  ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
  const DWORD chk = 1, len = static_cast<DWORD>(phraseLen);
  // The setting consists of three values that belong together: a flag that turns it on, the
  // encrypted phrase and the length of its encrypted bytes.
  RegSetValueExW(key, WSTR("EncryptionKeyChk"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&chk), 4);
  RegSetValueExW(key, WSTR("EncryptionKeyData"), 0, REG_BINARY, reinterpret_cast<const BYTE*>(area), 73);
  RegSetValueExW(key, WSTR("EncryptionKeyLen"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&len), 4);
  RegCloseKey(key);

  SetSecurePass("secret");
  const std::string hex = Value("%s{(Password),64,,AES}");
  ASSERT_EQ(hex.size(), 32u);
  std::vector<uint8_t> bytes = FromHex(hex);
  bytes.resize(64, 0);
  char given[21] = {};
  // The phrase has 18 characters and the rest of the buffer stays zero. Key and model ids are 0
  // because the phrase takes the place of the table key.
  std::memcpy(given, "user-chosen-phrase", 18);
  const uint32_t n = AesDecryptWithPhrase(reinterpret_cast<char*>(bytes.data()), 16, 64, given, 0, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()), n), "secret");

  // A stored length beyond the phrase's field is not taken.
  int16_t flag = 0, length = 0;
  char data[73];
  // The setting is read successfully first, so that the refusal below can only come from the
  // changed length.
  EXPECT_EQ(ReadEncryptionKeySetting(printer_, &flag, data, &length), 1);
  ASSERT_EQ(OpenUserRegistryKey(path, FALSE, &key), ERROR_SUCCESS);
  // 500 is more than the 73 bytes of the phrase field, so the whole setting is refused and not
  // shortened.
  const DWORD tooLong = 500;
  RegSetValueExW(key, WSTR("EncryptionKeyLen"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&tooLong), 4);
  RegCloseKey(key);
  EXPECT_EQ(ReadEncryptionKeySetting(printer_, &flag, data, &length), 0);
  // Ends the work as this user, so that later tests on the thread do not read the phrase from that
  // hive.
  PlatformStoreSetThreadUser(nullptr);
}

}  // namespace
