// The machine's printable width follows the model selected for the device option OpMachine.
#include "printable_width.h"

#include <gtest/gtest.h>

#include <cstring>

#include "paper_fixture.h"

namespace {

using papertest::Edits;
using papertest::InstalledModel;

const DeviceOptionItem* FindOption(const char* keyword) {
  for (const DeviceOptionItem* item = DeviceOptionList(); item && item->szKeyword[0]; ++item)
    if (std::strcmp(item->szKeyword, keyword) == 0) return item;
  return nullptr;
}

TEST(PrintableWidth, FromTheSelectedMachine) {
  // Machine rows: "TN47-2C45" without a width of its own, "tn47-2c55x" 3000 (agrees with TN47-2C55 over the
  // shorter length), then "TN47-2C45" again with "PrintableWidth_A4" 2500.
  const std::string machines =
      "[MachineInfo] machine\n"
      "machine TN47-2C45\n  PrintRate = 45\n  Printable = 1\n"
      "machine tn47-2c55x\n  printablewidth = 3000\n"
      "machine TN47-2C45\n  PrintableWidth_A4 = 2500 mm\n  PrintableWidth = 2600\n";
  InstalledModel model(Edits{{"[MachineInfo] machine", "[MachineInfoUnused] machine"}}, "\n" + machines);
  ASSERT_NE(model.desc, nullptr);
  const DeviceOptionItem* machine = FindOption("OpMachine");
  ASSERT_NE(machine, nullptr);
  struct Case {
    int32_t selection;
    int result;
    int32_t width;
  } cases[] = {
      {0, 1, 2500},  // C45: the second C45 row's first PrintableWidth* value
      {1, 1, 3000},  // C55
      {2, 0, 1234},  // no such value
      {-1, 0, 1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    DevOption devOption = DefaultDevOption();
    devOption.Option[machine->nIndex] = c.selection;
    model.desc->PrintableWidth = 1234;
    EXPECT_EQ(ReadPrintableWidth(&devOption), c.result);
    EXPECT_EQ(model.desc->PrintableWidth, c.width);
  }
  EXPECT_EQ(ReadPrintableWidth(nullptr), 0);
}

TEST(PrintableWidth, WithoutTheMachineOption) {
  InstalledModel model(Edits{{"option OpMachine\n", "option OpOther\n"}, {"[OpMachine] options", "[OpOther] options"}});
  DevOption devOption = DefaultDevOption();
  model.desc->PrintableWidth = 1234;
  EXPECT_EQ(ReadPrintableWidth(&devOption), 0);
  EXPECT_EQ(model.desc->PrintableWidth, 1234);
}

}  // namespace
