// The device form list as the printer's per-user store gives it: stored names are cut to their ANSI fields
// whole characters at a time, so that a double-byte name never keeps half a character.
#include "form_lists.h"

#include <cstring>
#include <string>

#include "../constraints/check_fixture.h"
#include "company_name.h"
#include "user_auth_store.h"

namespace {

class DeviceFormStore : public checktest::CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    RawOnlyPrinter();
  }
  void TearDown() override {
    platform::SetAnsiCodePage(1252);
    CheckTest::TearDown();
  }
  // Stores one device form value ("file,form,location") as the only entry of the printer's form list.
  void StoreOne(const std::u16string& value) {
    WCHAR path[600];
    ASSERT_TRUE(BuildUserKeyPathForNames(WSTR("TN47-2 PS"), WSTR("Raw Printer"), nullptr, path, 600));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD count = 1;
    RegSetValueExW(key, WSTR("FormCount"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegSetValueExW(key, WSTR("Form1"), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
};

// n copies of U+3042 in code page 932 (two bytes: 82 A0).
std::string Kana(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "\x82\xA0";
  return s;
}

TEST_F(DeviceFormStore, LongNamesAreCutToTheirFieldsWithoutSplittingACharacter) {
  ASSERT_TRUE(platform::SetAnsiCodePage(932));
  const std::u16string kana(40, u'\u3042');
  // The file name field holds 40 bytes, the form name field 63: an odd or even number of single bytes before
  // the run puts the field's last byte on a lead byte or at a character's end.
  struct Case {
    std::u16string file, form;
    std::string fileA, formA;
  } cases[] = {
      {u"F" + kana, u"NA" + kana, "F" + Kana(19), "NA" + Kana(30)},
      {u"FI" + kana, u"N" + kana, "FI" + Kana(19), "N" + Kana(31)},
      {u"short", u"name", "short", "name"},
  };
  for (const Case& c : cases) {
    StoreOne(c.file + u"," + c.form + u",1");
    DeviceFormList* list = LoadDeviceFormList(CompanyName(), WSTR("Raw Printer"), WSTR("TN47-2 PS"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->pHead, nullptr);
    EXPECT_EQ(std::string(list->pHead->szFname), c.fileA) << c.fileA.size();
    EXPECT_EQ(std::string(list->pHead->szFormName), c.formA) << c.formA.size();
    FreeDeviceFormList(list);
  }
}

}  // namespace
