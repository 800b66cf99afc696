// Per-feature setup commands: which item each BeginPage entry writes, Macro entries, placeholders.
#include "feature_commands.h"

#include <platform/diagnostics.h>

#include "printing_fixture.h"

using namespace printtest;

namespace {

// Fixture for driving the command writer against the base fixture's device object, settings and
// recording host; each test changes the settings and compares the text that reached the host.
class FeatureCommandsTest : public PrintingTest {
 protected:
  // Clears the host first, so the returned text belongs to this one setup and a test can call it
  // again after changing a setting.
  std::string Emit() {
    host_.Clear();
    EmitFeatureCommands(&devobj_, &host_);
    return host_.All();
  }
  // Joins the return value and the written text, so one comparison checks both: "1:w=210\n" is a
  // written command, while "0:" is a refused one that left nothing behind.
  std::string Item(const std::string& text) {
    host_.Clear();
    const int r = EmitBeginPageItem(&devobj_, &host_, text.c_str());
    return std::to_string(r) + ":" + host_.All();
  }
};

TEST_F(FeatureCommandsTest, EachEntryWritesTheItemOfTheChosenOptionInTableOrder) {
  vdf::CommandFile f;
  auto& bp = f.Section("BeginPage");
  vdf::AddCommandEntry(bp, "BP_TonerSave", {{"TonerSaveON", "ts-on\n"}, {"TonerSaveOFF", "ts-off\n"}});
  vdf::AddCommandEntry(bp, "BP_Unknown", {{"X", "never\n"}});
  vdf::AddCommandEntry(bp, "BP_SelectColor", {{"Auto", "c-auto\n"}, {"Grayscale", "c-grey\n"}});
  vdf::AddCommandEntry(bp, "BP_JobOffset", {{"JobOffsetON", "jo-on\n"}, {"JobOffsetOFF", "jo-off\n"}});
  // StapleOFF is listed twice on purpose: with stapling off, the later text, st-off-2, is the one
  // expected.
  vdf::AddCommandEntry(bp, "BP_Staple",
                       {{"StapleOFF", "st-off-1\n"}, {"Staple_1", "st-1\n"}, {"StapleOFF", "st-off-2\n"}});
  vdf::AddCommandEntry(bp, "BP_Collate", {{"Collate_Off", "col-off\n"}, {"Collate_On", "col-on\n"}});
  vdf::AddCommandEntry(bp, "BP_Brightness", {{"Brightness_PM0", "b0\n"}, {"Brightness_M10", "b-10\n"}});
  LoadCommands(f, dir_);

  dev_.bTonerSave = 0;
  dev_.nColorMode = 1;  // Grayscale
  dev_.bJobOffset = 1;
  dev_.bStaple = 0;
  dev_.nMonoBrightness = -10;
  dm_.dmCollate = 1;
  dm_.dmCopies = 3;
  EXPECT_EQ(Emit(), "ts-off\nc-grey\njo-on\nst-off-2\ncol-on\nb-10\n");

  // A staple mode with a row but without its item writes nothing for the entry; one without a row falls
  // back to StapleOFF. One copy is never collated.
  dev_.bStaple = 1;
  // Mode 3 selects Staple_1. Brightness 7 has no item of its own here, and the Brightness_PM0 text
  // is expected for it.
  dev_.nStapleMode = 3;
  dm_.dmCopies = 1;
  dev_.nMonoBrightness = 7;
  EXPECT_EQ(Emit(), "ts-off\nc-grey\njo-on\nst-1\ncol-off\nb0\n");
  // The staple line disappears while the entries after it are still written, so one entry without
  // a matching item does not end the setup.
  dev_.nStapleMode = 5;
  EXPECT_EQ(Emit(), "ts-off\nc-grey\njo-on\ncol-off\nb0\n");
}

// A paper the description has no row for gets no paper command; the job goes on and the debug output says
// why, once per setup.
TEST_F(FeatureCommandsTest, PaperWithoutARowIsNamedInTheDebugOutput) {
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("BeginPage"), "BP_OutPaperSize", {{"A4", "paper-a4\n"}});
  LoadCommands(f, dir_);
  // Capture has to be on before the first setup, because the empty capture after paper 9 proves
  // that a known paper reports nothing.
  platform::SetDebugCapture(true);
  dev_.nPaperSize = 9;
  dev_.nOutPaperSize = 9;
  EXPECT_EQ(Emit(), "paper-a4\n");
  EXPECT_EQ(platform::CapturedDebugText(), u"");
  dev_.nPaperSize = 77;
  dev_.nOutPaperSize = 77;
  EXPECT_EQ(Emit(), "");
  EXPECT_EQ(platform::WideToUtf8(platform::CapturedDebugText()),
            "TRAXQELG: no paper command in the job: paper 77 (output 77) has no row in the device description\n");
  platform::SetDebugCapture(false);
}

TEST_F(FeatureCommandsTest, AbsentTablesWriteNothing) {
  FreeCommandTables();
  LoadCommandVdfFrom(W((dir_.path() / "missing.vdf").u16string()));
  EXPECT_EQ(Emit(), "");
  // The host is not cleared here; the setup before it wrote nothing, so any text found below would
  // come from this call.
  EmitMacroItems(&devobj_, &host_, "Macro_A");
  EXPECT_EQ(host_.All(), "");
}

// A BeginPage item whose text names a Macro entry is replaced by that entry's lines. N limits
// them: Macro_A has N = 2, so L3 is left out. The entry's end limits them too: Macro_Long claims 9
// lines but has one.
TEST_F(FeatureCommandsTest, MacroItemsWriteTheCountedLinesAndNeverPastTheEntry) {
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("BeginPage"), "BP_TonerSave",
                       {{"TonerSaveOFF", "Macro_A"}, {"TonerSaveON", "Macro_Long"}});
  auto& macro = f.Section("Macro");
  vdf::AddCommandEntry(macro, "Macro_A", {{"N", "2"}, {"L1", "one\n"}, {"L2", "two\n"}, {"L3", "three\n"}});
  vdf::AddCommandEntry(macro, "Macro_Long", {{"N", "9"}, {"L1", "only\n"}});
  vdf::AddCommandEntry(macro, "Macro_Huge", {{"N", "99999999999999999999999"}, {"L1", "a\n"}, {"L2", "b\n"}});
  LoadCommands(f, dir_);
  dev_.bTonerSave = 0;
  EXPECT_EQ(Emit(), "one\ntwo\n");
  dev_.bTonerSave = 1;
  EXPECT_EQ(Emit(), "only\n");
  host_.Clear();
  // No BeginPage item names Macro_Huge, so it is written directly. Its N exceeds 32 bits, yet
  // output stops after the two lines present.
  EmitMacroItems(&devobj_, &host_, "Macro_Huge");
  EXPECT_EQ(host_.All(), "a\nb\n");
}

// A space holds a digit position worth zero, so "1 2" gives 102. Values above 4294967295 saturate
// to UINT32_MAX, but leading zeros beyond that range add nothing, so the long string ending in 7
// still gives 7.
TEST_F(FeatureCommandsTest, ParseDecimalCountReadsDigitsFromTheRightWithoutOverflow) {
  struct Case {
    const char* text;
    uint32_t count;
  } cases[] = {{nullptr, 0},
               {"", 0},
               {"2", 2},
               {"12", 12},
               {"1 2", 102},
               {" 3", 3},
               {"4294967295", 4294967295u},
               {"4294967296", UINT32_MAX},
               {"00000000000000000000000000007", 7},
               {"90000000000000000000000000000", UINT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalCount(c.text), c.count) << (c.text ? c.text : "(null)");
}

TEST_F(FeatureCommandsTest, PlaceholdersResolveOrDropTheWholeCommand) {
  dev_.nPaperSize = 256;
  dev_.nOutPaperSize = 356;
  dev_.sizInUserDefPaperMM = {2100, 2970};
  dev_.sizPaper = {2100, 2970};
  dev_.dwOvlSrcType = 2;
  dev_.CharRGBSc.dwSrcType = 1;
  // An unknown name resolves to empty text and the command is still written. A missing bracket or
  // brace, a name over 31 characters or a four-digit width drops the whole command, including its
  // literal text.
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"<< /PageSize [%s{(CustomPaperWidthI),4} %s{(CustomPaperHeightI),4}] >> setpagedevice\n",
       "1:<< /PageSize [595 842] >> setpagedevice\n"},
      {"w=%s{(CustomPaperWidthM),3}\n", "1:w=210\n"},
      {"100 %d literal\n", "1:100 %d literal\n"},
      {"(%s{(OverlayLocation),40}) run\n", "1:(/tffs0/user/ps/) run\n"},
      {"(%s{(NoSuchName),9})\n", "1:()\n"},
      {"(%s{(Text_RGBProfLocation),40})\n", "0:"},
      {"%s{(CustomPaperWidthI,4}\n", "0:"},
      {"%s{(CustomPaperWidthI),4\n", "0:"},
      {"%s{(AVeryLongPlaceholderNameOfMoreThan31),4}\n", "0:"},
      {"%s{(CustomPaperWidthI),1234}\n", "0:"},
  };
  for (const Case& c : cases) EXPECT_EQ(Item(c.text), c.out) << c.text;
}

TEST_F(FeatureCommandsTest, DownloadNamesStayInsideTheirPostScriptString) {
  const std::u16string name = u"a)b(c\\d";
  // The count includes the terminating null, so the name ends there whatever the field held
  // before.
  std::memcpy(dev_.szOvlFname_PS, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  // Parentheses and backslashes gain a backslash; otherwise the ")" after "a" would close the
  // PostScript string early.
  EXPECT_EQ(Item("(%s{(OverlayDLName),40}) load\n"), "1:(a\\)b\\(c\\\\d) load\n");
}

TEST_F(FeatureCommandsTest, TrayCommandAndThePrinterComeFromTheDeviceContext) {
  vdf::CommandFile f;
  vdf::AddCommandEntry(f.Section("BeginPage"), "BP_InTray", {{"InTray1", "tray-1\n"}, {"InTrayAuto", "tray-auto\n"}});
  LoadCommands(f, dir_);
  // Source 257 selects InTray1 and 12345 matches no tray. Both calls share one uncleared host, so
  // the single line expected shows that the second wrote nothing.
  EmitInTrayMacro(257, &devobj_, &dev_, &host_);
  EmitInTrayMacro(12345, &devobj_, &dev_, &host_);
  EXPECT_EQ(host_.All(), "tray-1\n");

  // The handle bytes of a record from elsewhere are neither read nor replaced.
  dev_.hPrinterSlot = 0;
  dev_.nDefaultSource = 7;
  EXPECT_EQ(Emit(), "tray-auto\n");
  EXPECT_EQ(dev_.hPrinterSlot, 0u);
  // Zero would reveal a handle being filled in; this pattern would reveal one being overwritten or
  // cleared.
  dev_.hPrinterSlot = 0xDEADBEEFDEADBEEFull;
  EXPECT_EQ(Emit(), "tray-auto\n");
  EXPECT_EQ(dev_.hPrinterSlot, 0xDEADBEEFDEADBEEFull);
}

}  // namespace
