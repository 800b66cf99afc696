// ReleaseCommonLibraryState frees what the common library built for the whole process, may run again
// with nothing to free, and leaves tables that are built again on the next use. LeakSanitizer checks at
// the end of the program that nothing released here is left behind.
#include "library_state.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

#include "device_description.h"
#include "disp_strings.h"
#include "key_material.h"
#include "printer_records.h"
#include "test_support.h"
#include "vdf_file.h"

namespace {

// Builds what a code library builds at attach from the model's description file.
void BuildFromModel() {
  const std::u16string vdf = (tn47test::DriverDir() / "TRAXQELD.VDF").u16string();
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(vdf.c_str()));
  ASSERT_NE(file, nullptr);
  DeviceDescription* desc = BuildDeviceDescription(file);
  ASSERT_NE(desc, nullptr);
  BuildDefaultDevOption(file, desc, nullptr);
  FreeDeviceDescription(desc);
  CloseVdfFile(file);
  ASSERT_TRUE(AllocMessageStrPools());
  const std::u16string key = (tn47test::DriverDir() / "TRAXQELK.KEY").u16string();
  ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(key.c_str())));
}

TEST(CommonLibraryState, ReleaseFreesRepeatsAndAllowsRebuilding) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    BuildFromModel();
    ASSERT_NE(DeviceOptionList(), nullptr);
    ASSERT_NE(GetMessageStrPool(kMessageStr)->text, nullptr);

    ReleaseCommonLibraryState();
    EXPECT_EQ(DeviceOptionList(), nullptr);
    EXPECT_EQ(GetMessageStrPool(kMessageStr)->text, nullptr);
    ReleaseCommonLibraryState();  // nothing left to free
  }
}

}  // namespace
