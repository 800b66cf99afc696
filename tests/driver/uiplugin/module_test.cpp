// The module's start-up tables: the description with the user's country paper and measurement units, the
// company name, a missing description file, and the binding of the user-interface library.
#include <gtest/gtest.h>

#include "company_name.h"
#include "ui_capabilities.h"
#include "ui_devmode.h"
#include "ui_library_binding.h"
#include "uiplugin_fixture.h"

namespace {

using uiptest::InstalledPlugin;

class ModuleTest : public tn47test::FreshStoreTest {
 protected:
  void TearDown() override {
    platform::SetUserLocale(0x0409);
    FreshStoreTest::TearDown();
  }
};

TEST_F(ModuleTest, DefaultPaperAndUnitsFollowTheUsersLocale) {
  struct Case {
    int country;
    int measure;
    int16_t paper;
    uint8_t unit;
  };
  for (const Case& c : {Case{81, 0, 9, 0}, Case{1, 1, 1, 1}}) {
    ASSERT_TRUE(platform::SetLocaleCountry(c.country));
    ASSERT_TRUE(platform::SetLocaleMeasure(c.measure));
    InstalledPlugin plugin;
    ASSERT_TRUE(plugin.loaded);
    EXPECT_EQ(DefaultOEMDEV().nPaperSize, c.paper) << c.country;
    for (uint8_t u : {DefaultOEMDEV().byUnitInUserDefPaper, DefaultOEMDEV().byUnitOutUserDefPaper,
                      DefaultOEMDEV().byBindingUnit, DefaultOEMDEV().byImageShiftUnit})
      EXPECT_EQ(u, c.unit) << c.country;
    EXPECT_EQ(DefaultOEMDEV().dwChecksum, CalcOEMDEVChecksum(&DefaultOEMDEV()));
  }
}

TEST_F(ModuleTest, VendorNameOfTheDescriptionBecomesTheCompanyName) {
  InstalledPlugin plugin(uiptest::Edits{{"VendorName = VERADO PELSTRA", "VendorName = Example Works"}});
  ASSERT_TRUE(plugin.loaded);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(CompanyName())), u"Example Works");
  ResetCompanyName();
}

TEST_F(ModuleTest, WithoutADescriptionFileTheTablesStayAbsent) {
  EXPECT_EQ(LoadUiPluginVdf(WSTR("/nonexistent/TRAXQELD.VDF")), 0);
  EXPECT_EQ(UiDesc(), nullptr);
  DWORD r = 0;
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, nullptr, DC_COPIES, nullptr, nullptr, nullptr, 0, &r), E_NOTIMPL);
  // A default is still given: the built-in template.
  uiptest::HostDevmode out;
  OEMDMPARAM p{};
  p.pPublicDMOut = out.dm();
  p.pOEMDMOut = out.oem();
  p.cbBufSize = kOemdevSize;
  EXPECT_EQ(HandleUiDevMode(OEMDM_DEFAULT, &p), S_OK);
  EXPECT_EQ(out.oem()->dwSize, kOemdevSize);
  FreeUiPluginVdf();
}

TEST_F(ModuleTest, BindingTheUserInterfaceLibraryLeavesMissingExportsNull) {
  // The plug-in itself exports none of them.
  std::u16string path = (tn47test::DriverDir() / "TRAXQELC.DLL").u16string();
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(module, nullptr);
  BindUiLibraryExports(module);
  EXPECT_EQ(UiLibrary().NVXCom_Create, nullptr);
  EXPECT_EQ(UiLibrary().Bidi_DocumentPropertySheets_Init, nullptr);
  EXPECT_EQ(UiLibrary().Bidi_PrintStart_IsCommunicate, nullptr);
  BindUiLibraryExports(nullptr);
  EXPECT_EQ(UiLibrary().NVXCom_Delete, nullptr);
  // Held for the rest of the program: its start-up tables live until exit.
}

}  // namespace
