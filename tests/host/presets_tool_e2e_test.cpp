// Presets and the settings transfer through tn47host, as a user runs it: the presets a new printer is seeded
// with, a user's personal information imported and then printed with, and the settings-transfer results.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../tools/tn47host/tn47host_runner.h"
#include "device_description.h"
#include "printer_records.h"
#include "test_support.h"
#include "vdf_file.h"

namespace {

using tn47hosttest::PjlValue;

// Runs the tool's commands one after another on a fresh store with one printer and judges them by
// exit status, printed text and the files they leave. State passes between commands through the
// store and the temporary folder: imported personal information shows up in a later print, and an
// exported file is altered and offered for import again. Each test therefore depends on the order
// of its commands. A refused value or file gives status 1, together with a message giving the
// reason.
std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class PresetsToolTest : public tn47hosttest::ToolSessionTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    // A one-page document that draws one small rectangle; the commands name it by its relative
    // path.
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  // User authentication on the device, without a prompt at print time.
  void TurnOnAuthentication() {
    // Full access is asked for because the printer's data is written below, not just read.
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &printer, &access));
    const std::u16string descPath = tn47test::DriverDir().u16string() + u"/TRAXQELD.VDF";
    // The option's index and value are looked up in the model's description file, so the test
    // holds no numbers of its own for them.
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(descPath.c_str()));
    ASSERT_NE(file, nullptr);
    DeviceDescription* desc = BuildDeviceDescription(file);
    DevOption options{};
    DeviceOptionItem* list = BuildDeviceOptionList(file, desc, &options);
    ASSERT_NE(list, nullptr);
    DevOption stored{};
    // A stored record keeps its other fields and takes over only the option array and its count
    // from the list just built, so that the row indexes used below fit the array. Without a stored
    // record, the freshly built options are used as they are.
    if (ReadDevOptionData(printer, PRINTER_DATA_DEV_OPTION, &stored)) {
      std::memcpy(stored.Option, options.Option, sizeof(options.Option));
      stored.OptionCount = options.OptionCount;
      options = stored;
    }
    // Both lists end at an entry with an empty keyword, and a row may have no values at all. The
    // value goes to the row's own nIndex, not to its position in this loop.
    for (DeviceOptionItem* row = list; row->szKeyword[0]; ++row) {
      if (std::strcmp(row->szKeyword, "DevUserAuthentication")) continue;
      for (OptionItem* v = row->pValues; v && v->szKeyword[0]; ++v)
        if (!std::strcmp(v->szKeyword, "DevUserAuthentic_Engin")) options.Option[row->nIndex] = v->nValue;
    }
    // With 1 the print would ask for the login, and a prompt that nobody answers ends the print
    // with status 4.
    options.bPopupAuthDialog = 0;
    ASSERT_TRUE(WriteDevOptionData(printer, PRINTER_DATA_DEV_OPTION, &options));
    // Released in the reverse order of building: the list came from the description, and the
    // description from the file.
    FreeDeviceOptionList(list);
    FreeDeviceDescription(desc);
    CloseVdfFile(file);
    ClosePrinter(printer);
  }
};

TEST_F(PresetsToolTest, ANewPrinterListsTheModelsPresets) {
  std::string out;
  ASSERT_EQ(Run("preset list", &out), 0) << out;
  EXPECT_NE(out.find("1. Default (factory)"), std::string::npos) << out;
  EXPECT_NE(out.find("Standard (shared): The printer's own settings."), std::string::npos) << out;
  // The description has two lines; the second is expected on a line of its own, indented by four
  // spaces.
  EXPECT_NE(out.find("Two-sided (shared): Both sides of the paper, long edge.\n    Pages collated.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Draft, two per sheet (shared): Grayscale, two pages on each sheet."), std::string::npos) << out;
}

TEST_F(PresetsToolTest, PersonalInformationReachesTheJobAndThePasswordStaysEncrypted) {
  TurnOnAuthentication();
  std::ofstream(tmp() / "alice.ini", std::ios::binary)
      << "[PersonalInfo]\r\nVQUserName=alice\r\nVQUserKey=user-secret\r\nServerSetting=3\r\n";
  std::string out;
  ASSERT_EQ(Run("settings personal alice.ini", &out), 0) << out;
  ASSERT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
  const std::string job = FileBytes(tmp() / "job.prn");
  EXPECT_EQ(PjlValue(job, "AUTHUSER"), "alice");
  const std::string authPass = PjlValue(job, "AUTHPASS");
  EXPECT_NE(authPass, "<none>");
  // Needed beside the digit check below, which an empty string would pass.
  EXPECT_FALSE(authPass.empty());
  EXPECT_EQ(authPass.find_first_not_of("0123456789ABCDEF"), std::string::npos) << authPass;
  EXPECT_EQ(job.find("user-secret"), std::string::npos);
  // Searches every regular file the commands left in the folder, the job included. Only the input
  // is skipped, since it holds the password as typed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp()))
    if (entry.is_regular_file() && entry.path().filename() != "alice.ini") {
      EXPECT_EQ(FileBytes(entry.path()).find("user-secret"), std::string::npos) << entry.path();
    }

  // A value refused: the result's text and number, the others imported.
  std::ofstream(tmp() / "bad.ini", std::ios::binary) << "[PersonalInfo]\r\nServerSetting=21\r\n";
  // Cleared so that the text checked next can only come from the command that follows.
  out.clear();
  EXPECT_EQ(Run("settings personal bad.ini", &out), 1) << out;
  EXPECT_NE(out.find("Some personal information was refused; the rest was imported. (result 14)"), std::string::npos)
      << out;
}

TEST_F(PresetsToolTest, TransferResultsAreReportedWithTheirTexts) {
  std::string out;
  ASSERT_EQ(Run("settings export mine.txt", &out), 0) << out;
  std::string text = FileBytes(tmp() / "mine.txt");
  const size_t model = text.find("model=\"");
  ASSERT_NE(model, std::string::npos);
  // The searched text model=" is 7 characters long, so the X lands just behind the opening quote
  // and alters the model's name while the rest of the file stays as exported.
  text.insert(model + 7, "X");
  std::ofstream(tmp() / "other.txt", std::ios::binary) << text;
  out.clear();
  EXPECT_EQ(Run("settings import other.txt", &out), 1) << out;
  EXPECT_NE(out.find("The settings file was made for another printer model. (result 10)"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing imported"), std::string::npos) << out;
  out.clear();
  // The unaltered export is still accepted, so the refusal above came from the model name alone.
  EXPECT_EQ(Run("settings default mine.txt", &out), 0) << out;
  out.clear();
  std::ofstream(tmp() / "fix.ini", std::ios::binary) << "[FixSetting]\r\nSelectColor=Grayscale\r\n";
  EXPECT_EQ(Run("settings fix fix.ini", &out), 0) << out;
  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  // The line breaks on both sides make the whole line match; a value such as 10 would not pass for
  // 1.
  EXPECT_NE(out.find("\nnColorMode = 1\n"), std::string::npos) << out;
}

// settings fix and personal read only a regular file of a settings file's size that holds the section they
// read; anything else is refused with the reason and never reported done.
TEST_F(PresetsToolTest, FixAndPersonalRefuseFilesThatHoldNoSettings) {
  std::filesystem::create_directory(tmp() / "folder");
  {
    std::string noise(4096, '\0');
    uint32_t x = 12345;
    // A fixed seed and wrapping 32-bit arithmetic give the same noise in every run. The top byte
    // of each step is kept: the first step gives 3554416254, and so the byte 211.
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    std::ofstream(tmp() / "random.bin", std::ios::binary) << noise;
  }
  // The key is one that settings fix takes, but it stands under another section, so the section
  // name alone decides the refusal.
  std::ofstream(tmp() / "other.ini", std::ios::binary) << "[Other]\r\nSelectColor=Grayscale\r\n";
  std::ofstream(tmp() / "big.ini", std::ios::binary) << "[FixSetting]\r\nSelectColor=Grayscale\r\n";
  // One byte over the limit: 16 << 20 is 16777216, and the file becomes 16777217 bytes long. Its
  // section is valid, which leaves the size as the only reason to refuse it.
  std::filesystem::resize_file(tmp() / "big.ini", (16u << 20) + 1);  // sparse
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"settings fix missing.ini", "cannot be read"},
      {"settings fix folder", "is not a settings file (a folder, a FIFO or a device)"},
      {"settings fix random.bin", "holds no [FixSetting] section; nothing changed"},
      {"settings fix other.ini", "holds no [FixSetting] section; nothing changed"},
      {"settings fix big.ini", "larger than 16 MB"},
      {"settings personal random.bin", "holds no [PersonalInfo] section; nothing changed"},
      {"settings personal folder", "is not a settings file"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), 1) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    // A refusal must not carry the wording of a success either, whichever of the two commands ran.
    EXPECT_EQ(out.find("fixed the settings"), std::string::npos) << c.args;
    EXPECT_EQ(out.find("imported"), std::string::npos) << c.args;
  }
}

}  // namespace
