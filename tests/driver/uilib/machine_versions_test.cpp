// Machine model, firmware phase and the device web-API version they speak.
#include "machine_versions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "uilib_fixture.h"

using namespace uilibtest;

namespace {

// Builds a description with its options in the order OpHDD, OpMachine and, if asked,
// OpMachinePhase; Selecting relies on that order for the indexes 1 and 2.
std::string Model(bool withPhase) {
  std::string s = FeatureSettings() + "[DeviceOption] options r28\noption OpHDD\noption OpMachine\n";
  if (withPhase) s += "option OpMachinePhase\n";
  s += "[OpHDD] options r148\noption DisOpHDD\noption EnaOpHDD\n"
       "[OpMachine] options r148\n"
       "option TN47-2C45\n  name = \"TN47-2 C45\"\n"
       "option TN47-2C55\n  name = \"TN47-2 C55\"\n"
       "option TN47-2C65\n  name = \"TN47-2 C65\"\n";
  if (withPhase) s += "[OpMachinePhase] options r148\noption Phase1\noption Phase2\noption Phase3\n";
  // NVXVersion lists one version per phase, with stray blanks to be trimmed. The machines cover
  // two entries for three phases, a single entry, and VERSION_9_9, for which 0 is expected.
  s += "[MachineInfo] machine\n"
       "machine TN47-2C45\n  PrintRate = 45\n  NVXVersion = \" VERSION_3_1 , VERSION_4_2\"\n"
       "machine TN47-2C55\n  NVXVersion = VERSION_4_2\n"
       "machine TN47-2C65\n  NVXVersion = VERSION_9_9\n";
  return s;
}

DevOption Selecting(int machine, int phase) {
  DevOption d = DefaultDevOption();
  // Values count from 0, so machine 0 with phase 1 means TN47-2C45 with Phase2.
  d.Option[1] = machine;
  d.Option[2] = phase;
  return d;
}

}  // namespace

TEST(MachineVersionsTest, VersionOfModelAndPhase) {
  InstalledDescription model(Model(true));
  const DeviceOptionItem* options = DeviceOptionList();
  struct Case {
    const char* machine;
    const char* phase;
    double version;
  } cases[] = {
      {"TN47-2C45", "Phase2", 4.2}, {"TN47-2C45", "Phase1", 3.1},  {"TN47-2C45", nullptr, 3.1},
      {"TN47-2C45", "Phase3", 0},   {"TN47-2C45", "NoPhase", 3.1}, {"TN47-2C55", "Phase3", 4.2},
      {"tn47-2c55", nullptr, 4.2},  {"TN47-2C65", nullptr, 0},     {"TN47-2C99", nullptr, 0},
      {nullptr, nullptr, 0},
  };
  // For TN47-2C45, Phase2 takes the second entry, 4.2, and Phase3 finds no third one and gives 0.
  // A single entry, as for TN47-2C55, serves Phase3 too. No phase, or an unknown one, falls back
  // to the first entry.
  for (const Case& c : cases)
    EXPECT_EQ(GetMachineNvxVersion(model.desc, options, c.machine, c.phase), c.version)
        << (c.machine ? c.machine : "(null)") << " " << (c.phase ? c.phase : "(null)");

  // The same through the printer's selections.
  auto current = [](int machine, int phase) {
    DevOption d = Selecting(machine, phase);
    return GetCurrentNvxVersion(&d);
  };
  EXPECT_EQ(current(0, 1), 4.2);
  EXPECT_EQ(current(0, 0), 3.1);
  EXPECT_EQ(current(2, 0), 0);
  EXPECT_EQ(current(7, 0), 0);  // not one of the model's values
  EXPECT_EQ(GetCurrentNvxVersion(nullptr), 0);
}

TEST(MachineVersionsTest, WithoutAPhaseOptionTheFirstEntryApplies) {
  InstalledDescription model(Model(false));
  EXPECT_EQ(CountMachinePhaseOptions(), 0);
  // -1 means that the phase can't be found; the version then comes from the first entry of the
  // list, 3.1.
  EXPECT_EQ(FindMachinePhaseIndex(DeviceOptionList(), "Phase2"), -1);
  DevOption d = DefaultDevOption();
  d.Option[1] = 0;
  EXPECT_EQ(GetSelectedMachinePhaseKeyword(&d, DeviceOptionList()), nullptr);
  EXPECT_EQ(GetCurrentNvxVersion(&d), 3.1);
}

TEST(MachineVersionsTest, OptionsAndSelections) {
  InstalledDescription model(Model(true));
  EXPECT_EQ(CountMachineOptions(), 3);
  EXPECT_EQ(CountMachinePhaseOptions(), 3);
  EXPECT_EQ(Wide(GetMachineOptionText(1)), u"TN47-2 C55");
  EXPECT_EQ(GetMachineOptionText(3), nullptr);
  EXPECT_EQ(GetMachineOptionText(-1), nullptr);
  DevOption d = Selecting(1, 2);
  EXPECT_STREQ(GetSelectedMachineKeyword(&d, DeviceOptionList()), "TN47-2C55");
  EXPECT_STREQ(GetSelectedMachinePhaseKeyword(&d, DeviceOptionList()), "Phase3");
  EXPECT_EQ(GetSelectedMachineKeyword(nullptr, DeviceOptionList()), nullptr);
  EXPECT_EQ(GetSelectedMachineKeyword(&d, nullptr), nullptr);
  // The text comes back as stored, blanks included; trimming is left to the parser.
  EXPECT_STREQ(GetMachineNvxVersionText(model.desc, "TN47-2C45"), " VERSION_3_1 , VERSION_4_2");
  // Names are compared whole: TN47-2C4 is just the beginning of a machine's name and finds
  // nothing.
  EXPECT_EQ(GetMachineNvxVersionText(model.desc, "TN47-2C4"), nullptr);
}

TEST(MachineVersionsTest, ParsingVersionLists) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, double>> nodes;
  } cases[] = {
      {" VERSION_3_1 , VERSION_4_2", {{"VERSION_3_1", 3.1}, {"VERSION_4_2", 4.2}}},
      {"version_51_1", {{"version_51_1", 51.1}}},
      {"VERSION_3_0,,VERSION_4_0,", {{"VERSION_3_0", 3.0}, {"", 0}, {"VERSION_4_0", 4.0}}},
      {"VERSION_4_20", {{"VERSION_4_20", 0}}},
      {"", {}},
  };
  // A gap between commas keeps its place as an empty node with version 0, while a trailing comma
  // adds none. A second digit after the last underscore, as in VERSION_4_20, gives 0, not 4.2.
  for (const Case& c : cases) {
    NvxVersionNode* list = ParseNvxVersionList(c.text);
    size_t i = 0;
    for (const NvxVersionNode* n = list; n; n = n->pNext, ++i) {
      // Fatal, because c.nodes[i] must exist for the next two checks; a list that ends too early
      // is caught by the comparison of i after the loop.
      ASSERT_LT(i, c.nodes.size()) << c.text;
      EXPECT_EQ(n->pszToken, c.nodes[i].first) << c.text;
      // Doubles are compared exactly, so the parser has to produce the same value as the literal,
      // 3.1 for instance.
      EXPECT_EQ(n->dVersion, c.nodes[i].second) << c.text;
    }
    EXPECT_EQ(i, c.nodes.size()) << c.text;
    FreeNvxVersionList(list);
  }
  EXPECT_EQ(ParseNvxVersionList(nullptr), nullptr);
}

TEST(MachineVersionsTest, DeviceInfoPasswordFromVersion4_2On) {
  // 51.1 is greater than 4.2 and still answers 0, so the answer isn't a plain numeric comparison.
  for (double v : {0.0, 3.0, 3.1, 3.3, 4.0, 51.1}) EXPECT_EQ(SupportsDeviceInfoPassword(v), 0) << v;
  EXPECT_EQ(SupportsDeviceInfoPassword(4.2), 1);
  EXPECT_EQ(CompareKeywordNoCase("OpMachine", "OpMachinePhase") != 0, true);
  EXPECT_EQ(CompareKeywordNoCase("opmachine", "OpMachine"), 0);
}

TEST(MachineVersionsTest, SampleModelsMachines) {
  std::ifstream in(tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELD.vdfsrc");
  std::stringstream source;
  source << in.rdbuf();
  InstalledDescription model(source.str());
  int machine = -1;
  // The list ends at an empty keyword, and a null list skips the loop; machine then stays -1 and
  // the ASSERT stops the test before it is used as an index.
  for (int i = 0; DeviceOptionList() && DeviceOptionList()[i].szKeyword[0]; ++i)
    if (CompareKeywordNoCase(DeviceOptionList()[i].szKeyword, "OpMachine") == 0) machine = i;
  ASSERT_GE(machine, 0);
  DevOption d = DefaultDevOption();
  d.Option[machine] = 0;  // TN47-2C45: without a phase option its first entry
  EXPECT_EQ(GetCurrentNvxVersion(&d), 3.1);
  d.Option[machine] = 1;  // TN47-2C55
  EXPECT_EQ(GetCurrentNvxVersion(&d), 4.2);
  EXPECT_EQ(SupportsDeviceInfoPassword(GetCurrentNvxVersion(&d)), 1);
}
