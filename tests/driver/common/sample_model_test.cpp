// The sample model's compiled TRAXQELD.VDF gives the description the demo and later tests run on.
#include <gtest/gtest.h>

#include <string>

#include "device_description.h"
#include "library_kind.h"
#include "vdf_fixture.h"

namespace {

// Opens the compiled sample file, builds a device description from it and compares chosen scalars
// and list rows with the values expected of this model. The library kind is set before anything is
// opened or built. The description is a separate object, released by hand at the end while the
// file handle is still open.
TEST(SampleModel, DescriptionOfTheColourMfp) {
  SetCommonLibraryKind(LibraryKind::Ui);
  std::u16string path = (tn47test::DriverDir() / "TRAXQELD.VDF").u16string();
  vdftest::VdfPtr file(OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str())));
  ASSERT_NE(file, nullptr) << "the sample model is compiled into the driver folder";
  DeviceDescription* d = BuildDeviceDescription(file.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ColorDevice, 1);
  EXPECT_EQ(d->Staple, 1);
  EXPECT_EQ(d->BindingEdge, 1);
  EXPECT_EQ(d->CopiesMax, 9999);
  EXPECT_EQ(d->ChapterMaxCnt, 99);
  EXPECT_EQ(d->MachineEncryption, 1);
  EXPECT_EQ(d->TwoColorAvailable, 1);
  EXPECT_EQ(d->MachineInfoCount, 3);
  const char* papers[] = {"A3", "A4", "A5", "B4", "B5", "Letter", "Legal", "Tabloid", "Statement", "UserPaper"};
  // Asserting the count first keeps the loop and the fixed indexes below inside the list.
  ASSERT_EQ(OptionListCount(d->PaperSizeList), 10);
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(d->PaperSizeList[i].szKeyword, papers[i]);
  // Row 1 is A4, 210 mm wide, so widths are held in tenths of a millimetre.
  EXPECT_EQ(d->PaperSizeList[1].nWidth, 2100);
  EXPECT_EQ(d->PaperSizeList[1].bHalfSizeComplete, 1);
  EXPECT_EQ(d->UserPaperRowMaxLength, 4572);
  ASSERT_EQ(OptionListCount(d->InTrayList), 7);
  EXPECT_STREQ(d->InTrayList[5].szKeyword, "InTrayLCT");
  ASSERT_EQ(OptionListCount(d->ResolutionList), 2);
  EXPECT_EQ(d->ResolutionList[1].xDpi, 1200);
  EXPECT_EQ(OptionListCount(d->FCoverTrayList), 7);
  // A row's nValue is independent of its position: row 5 carries 1000 here.
  EXPECT_EQ(d->FCoverTrayList[5].nValue, 1000);
  EXPECT_EQ(d->BindingEdgeList[3].nValue, 17);
  FreeDeviceDescription(d);
}

}  // namespace
