// The settings-transfer exports, the personal-information import and the seeding of presets, in process on
// the sample model: what each stores, what a refused file leaves alone, who may change what.
#include "settings_transfer.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device_description.h"
#include "dialog_utils.h"
#include "easyset_model.h"
#include "easyset_seed.h"
#include "easyset_store.h"
#include "key_material.h"
#include "library_kind.h"
#include "oemdev_builder.h"
#include "personal_info.h"
#include "platform/store_control.h"
#include "printer_fixture.h"
#include "printer_records.h"
#include "settings_schema.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sprinst_messages.h"
#include "ui_encryption.h"
#include "ui_exports.h"
#include "vdf_file.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kPrinter[] = u"TN47 Office";
// Names the same printer that printer_ is open on: the tests export and import by this name and
// then read the outcome back through the handle.
constexpr char kPrinterA[] = "TN47 Office";

// The sample model's description bound as the library binds it at load.
class SampleModel {
 public:
  // The order matters: the description is built from the open file, the defaults from the
  // description, and only then is the description handed to the preset code and the library. If
  // the file does not open, desc_ stays null and ok() reports it, so the fixture can stop before a
  // test relies on the model.
  SampleModel() {
    SetCommonLibraryKind(LibraryKind::Ui);
    const std::u16string path = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELD.VDF").string());
    file_ = OpenVdfFile(path.c_str());
    if (!file_) return;
    desc_ = BuildDeviceDescription(file_);
    BuildDefaultOEMDEV(file_, desc_, nullptr);
    BuildDefaultDevOption(file_, desc_, nullptr);
    BindEasySetDeviceDescription(desc_);
    SetLibraryDeviceDescription(desc_);
    LoadSprinstErrorMessages(file_);
  }
  // Takes things down in roughly the reverse order of the constructor. Both bindings are set to
  // null before the description is freed, so neither can be left holding a pointer to it, and the
  // file is closed last.
  ~SampleModel() {
    FreeSprinstErrorMessages();
    SetLibraryDeviceDescription(nullptr);
    BindEasySetDeviceDescription(nullptr);
    FreeDefaultDevOption();
    FreeDeviceDescription(desc_);
    if (file_) CloseVdfFile(file_);
  }
  bool ok() const { return desc_ != nullptr; }
  DeviceDescription* desc() { return desc_; }

 private:
  VdfFile* file_ = nullptr;
  DeviceDescription* desc_ = nullptr;
};

// Lays out one buffer as the public DEVMODEW, then extraBefore zero bytes, then the OEMDEV. With
// extraBefore left at 0 the private part starts exactly at sizeof(DEVMODEW), which the test of
// FindOEMDevPtr counts on.
std::vector<uint8_t> DevmodeBytes(const OEMDEV& dev, uint16_t extraBefore = 0) {
  std::vector<uint8_t> bytes(sizeof(DEVMODEW) + extraBefore + sizeof(OEMDEV));
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  dm->dmSize = sizeof(DEVMODEW);
  // The driver's extra size covers the gap as well as the OEMDEV, so it reaches to the end of the
  // buffer. The sum has to fit in a 16-bit WORD.
  dm->dmDriverExtra = static_cast<WORD>(extraBefore + sizeof(OEMDEV));
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  dm->dmOrientation = 1;
  dm->dmCopies = 1;
  std::memcpy(bytes.data() + sizeof(DEVMODEW) + extraBefore, &dev, sizeof dev);
  return bytes;
}

// The user's (level 9) or the printer's (level 8) DEVMODE's private part.
bool StoredOemdev(HANDLE printer, DWORD level, OEMDEV* out) {
  DWORD needed = 0;
  // The first call passes no buffer and only asks for the size; its failure is expected. A size
  // still at 0 means there is nothing to read.
  GetPrinterW(printer, level, nullptr, 0, &needed);
  if (!needed) return false;
  std::vector<uint8_t> buffer(needed);
  if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) return false;
  // The level 8 and level 9 structures are both a single DEVMODE pointer, so one read serves
  // either. The pointer leads into the same buffer, which is why the OEMDEV is copied out before
  // the function returns.
  DEVMODEW* dm = *reinterpret_cast<DEVMODEW**>(buffer.data());
  if (!dm) return false;
  const OEMDEV* dev = FindOEMDevPtr(dm);
  if (!dev) return false;
  std::memcpy(out, dev, sizeof *out);
  return true;
}

std::vector<uint8_t> PrinterValue(HANDLE printer, const char16_t* name) {
  DWORD type = 0, needed = 0;
  // A missing value comes back as the single byte 0xEE, so a test can tell it from one stored with
  // no bytes, which gives an empty vector. Other results of this sizing call are ignored, since
  // asking without a buffer is expected to report more data.
  if (GetPrinterDataW(printer, name, &type, nullptr, 0, &needed) == ERROR_FILE_NOT_FOUND) return {0xEE};
  std::vector<uint8_t> bytes(needed);
  GetPrinterDataW(printer, name, &type, bytes.data(), needed, &needed);
  return bytes;
}

// Binary mode keeps each "\r\n" as written, which matters because the readers under test are
// strict about line ends. The temporary stream closes at the end of the statement, so the text is
// on disk before the next call opens the file.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const fs::path& path) { return tn47test::ReadText(path); }

class TransferTest : public tn47test::OfficePrinterTest {
 protected:
  // The base class goes first because printer_ and tmp() come from it. A failed ASSERT here keeps
  // the test body from running against a model or keys that did not load.
  void SetUp() override {
    OfficePrinterTest::SetUp();
    model_ = std::make_unique<SampleModel>();
    ASSERT_TRUE(model_->ok());
    const std::u16string keys = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
    ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(keys.c_str())));
    dev_ = DefaultOEMDEV();
    // Both levels start out equal, so a later difference between the printer's default (8) and the
    // user's settings (9) can only come from the test or the call it makes.
    StoreDevmode(printer_, dev_, 8);
    StoreDevmode(printer_, dev_, 9);
  }
  // The keys and the model are dropped while the base fixture still stands, the reverse of SetUp.
  void TearDown() override {
    ResetKeyMaterial();
    model_.reset();
    OfficePrinterTest::TearDown();
  }
  void StoreDevmode(HANDLE printer, const OEMDEV& dev, DWORD level) {
    auto bytes = DevmodeBytes(dev);
    // PRINTER_INFO_8W and PRINTER_INFO_9W have the same layout, one DEVMODE pointer, so this
    // structure serves both levels. It points into bytes, which has to live until SetPrinterW
    // returns.
    PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW*>(bytes.data())};
    // An ASSERT in a helper leaves only the helper: the test is marked failed but its body goes
    // on.
    ASSERT_TRUE(SetPrinterW(printer, level, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
  }
  // A second printer of the same driver, with the same kind of stored DEVMODE.
  HANDLE SecondPrinter(const char16_t* name = u"TN47 Annex", const char16_t* driver = u"TN47-2 PS") {
    // EXPECT is used here because ASSERT works only in functions that return void, and this one
    // returns the handle. The caller closes it.
    EXPECT_TRUE(PlatformStoreAddPrinter(name, driver, WSTR("LPT1:")));
    // Full access is asked for because the level 8 DEVMODE, the printer's own default, is stored
    // through this handle.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, &defaults));
    StoreDevmode(h, DefaultOEMDEV(), 8);
    StoreDevmode(h, DefaultOEMDEV(), 9);
    return h;
  }
  std::string Path(const char* name) { return (tmp() / name).string(); }
  // Held by pointer so that TearDown can destroy the model at a chosen moment, before the base
  // fixture is taken down.
  std::unique_ptr<SampleModel> model_;
  // The untouched baseline. Tests alter copies of it and compare against it to show that a refused
  // or limited call left a setting alone.
  OEMDEV dev_{};
};

TEST_F(TransferTest, ExportThenImportOnAnotherPrinterCarriesTheSettings) {
  OEMDEV mine = dev_;
  mine.nCopies = 7;
  mine.nDuplex = 2;
  // Only the user's level gets 7 copies; the printer's level keeps the default. Finding nCopies=7
  // in the file therefore shows that the export reads the user's settings.
  StoreDevmode(printer_, mine, 9);
  const std::string file = Path("office.txt");
  ASSERT_EQ(SPRINST_SettingExport(kPrinterA, file.c_str()), kSprinstDone);
  const std::string text = ReadText(file);
  EXPECT_NE(text.find("name=\"DD-SETTING\""), std::string::npos);
  EXPECT_NE(text.find("nCopies=7"), std::string::npos);
  // No DevOption stored on the printer: the built-in one travels.
  EXPECT_NE(text.find("[DeviceOption]"), std::string::npos);

  HANDLE annex = SecondPrinter();
  ASSERT_EQ(SPRINST_SettingImport("TN47 Annex", file.c_str()), kSprinstDone);
  OEMDEV theirs{}, mineBack{};
  ASSERT_TRUE(StoredOemdev(annex, 9, &theirs));
  ASSERT_TRUE(StoredOemdev(printer_, 9, &mineBack));
  EXPECT_EQ(theirs.nCopies, 7);
  EXPECT_EQ(theirs.nDuplex, 2);
  EXPECT_EQ(theirs.bImported, 1);
  // The checksum is recomputed over the stored record, so it must have been refreshed after the
  // imported mark was set; the exporting printer's checksum would not do.
  EXPECT_EQ(theirs.dwChecksum, CalcOEMDEVChecksum(&theirs));
  // Equal but for the imported mark and the checksum.
  theirs.bImported = mineBack.bImported;
  // These two fields are levelled out first because they rightly differ between the printers.
  // After that the records must agree byte for byte, which catches a field the file format fails
  // to carry.
  theirs.dwChecksum = mineBack.dwChecksum = 0;
  EXPECT_EQ(std::memcmp(&theirs, &mineBack, sizeof theirs), 0);
  OEMDEV printerLevel{};
  ASSERT_TRUE(StoredOemdev(annex, 8, &printerLevel));
  EXPECT_EQ(printerLevel.nCopies, 7);  // full access: the printer's default too
  ClosePrinter(annex);
}

TEST_F(TransferTest, FilesOfAnotherModelLanguageOrVersionChangeNothing) {
  const std::string file = Path("base.txt");
  ASSERT_EQ(SPRINST_SettingExport(kPrinterA, file.c_str()), kSprinstDone);
  const std::string base = ReadText(file);
  uint8_t pass[76] = {1, 2, 3};
  // Three bytes of password with a 3 at offset 74, the same shape the import is seen to store at
  // the end of this test. It is set after the base export and differs from the file's value, so an
  // import that wrote too early would show.
  pass[74] = 3;
  ASSERT_EQ(SetPrinterDataW(printer_, u"NuvexDrvUserPass", REG_BINARY, pass, sizeof pass),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Changes the first occurrence only. Text that is not found is reported and left as it is, so a
  // case cannot quietly test an unaltered file.
  auto replace = [&](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // The export's password line (if any) is replaced by one of another value.
  std::string withPass = base;
  const size_t passAt = withPass.find("NuvexDrvUserPass=");
  // Removes the whole line: the length runs from the key to the line end, plus 2 for the CR and LF
  // themselves.
  if (passAt != std::string::npos) withPass.erase(passAt, withPass.find("\r\n", passAt) + 2 - passAt);
  withPass = replace(withPass, "[AcquistionSetting]\r\n", "[AcquistionSetting]\r\nNuvexDrvUserPass=\"AABBCC\"\r\n");
  // A file value other than the stored one is needed: with nCopies=1 on both sides, a refused
  // import that stored the settings anyway would go unnoticed.
  withPass = replace(withPass, "nCopies=1", "nCopies=9");
  struct Case {
    const char* name;
    std::string text;
    int result;
  };
  // Each file departs from one that imports well. The third has both a wrong version and a wrong
  // model and must report the version, which fixes the order of the two checks. The last one, -4
  // copies, is refused as a file that could not be read, not as a mismatch.
  const Case cases[] = {
      {"another driver", replace(withPass, "model=\"TN47-2 PS\"", "model=\"TN47-3 PS\""), kSprinstOtherModel},
      {"another language", replace(withPass, "language=\"", "language=\"XX"), kSprinstOtherLanguage},
      {"versionnum 2 and another model",
       replace(replace(withPass, "versionnum=1", "versionnum=2"), "model=\"TN47-2 PS\"", "model=\"Other\""),
       kSprinstOtherVersion},
      {"a number outside its field", replace(withPass, "nCopies=9", "nCopies=-4"), kSprinstFileNotRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("refused.txt");
    WriteText(path, c.text);
    const auto passBefore = PrinterValue(printer_, u"NuvexDrvUserPass");
    EXPECT_EQ(SPRINST_SettingImport(kPrinterA, path.c_str()), c.result);
    EXPECT_EQ(PrinterValue(printer_, u"NuvexDrvUserPass"), passBefore);
    // The export carries a DevOption section, so an import that got past its checks could store
    // this value. Its absence shows that a refusal leaves the printer's data alone as well as the
    // DEVMODE.
    EXPECT_EQ(PrinterValue(printer_, u"DevOption"), std::vector<uint8_t>{0xEE});
    OEMDEV now{};
    ASSERT_TRUE(StoredOemdev(printer_, 9, &now));
    EXPECT_EQ(now.nCopies, dev_.nCopies);
    // The same file goes through the other entry point, which must give the same result code and
    // likewise store nothing.
    EXPECT_EQ(SPRINST_DefaultSetting(kPrinterA, path.c_str()), c.result);
    EXPECT_EQ(PrinterValue(printer_, u"DefaultEasySet"), std::vector<uint8_t>{0xEE});
  }
  // The same file as it should be: imported, and the password it brings stored after the checks.
  const std::string path = Path("good.txt");
  WriteText(path, withPass);
  EXPECT_EQ(SPRINST_SettingImport(kPrinterA, path.c_str()), kSprinstDone);
  const auto stored = PrinterValue(printer_, u"NuvexDrvUserPass");
  ASSERT_EQ(stored.size(), 76u);
  // The six hex digits AABBCC become three bytes, so the first is 0xAA and the count at offset 74
  // is 3.
  EXPECT_EQ(stored[0], 0xAA);
  EXPECT_EQ(stored[74], 3);
}

TEST_F(TransferTest, ImportWithoutFullAccessChangesOnlyTheUsersSettings) {
  OEMDEV mine = dev_;
  mine.nCopies = 5;
  StoreDevmode(printer_, mine, 9);
  const std::string file = Path("mine.txt");
  ASSERT_EQ(SPRINST_SettingExport(kPrinterA, file.c_str()), kSprinstDone);
  // Puts the user's settings back to the baseline after the export, so the 5 copies found later
  // can only have come from the file.
  StoreDevmode(printer_, dev_, 9);
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("dave"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("dave")));
  // The level 9 DEVMODE belongs to the current user, so it is stored again once the process runs
  // as dave; the earlier one was another user's.
  StoreDevmode(printer_, dev_, 9);
  EXPECT_EQ(SPRINST_SettingImport(kPrinterA, file.c_str()), kSprinstDone);
  OEMDEV user{}, printerLevel{};
  ASSERT_TRUE(StoredOemdev(printer_, 9, &user));
  ASSERT_TRUE(StoredOemdev(printer_, 8, &printerLevel));
  EXPECT_EQ(user.nCopies, 5);
  // The import still reports success. What dave may not change, the printer's default and the
  // printer-wide values below, is left out without an error.
  EXPECT_EQ(printerLevel.nCopies, dev_.nCopies);
  EXPECT_EQ(PrinterValue(printer_, u"DevOption"), std::vector<uint8_t>{0xEE});
  EXPECT_EQ(PrinterValue(printer_, u"CustomPaperData"), std::vector<uint8_t>{0xEE});
  EXPECT_EQ(PrinterValue(printer_, u"LDCol"), std::vector<uint8_t>{0xEE});
  // Without the right to administer the printer, the password does not leave it.
  const std::string theirs = Path("theirs.txt");
  ASSERT_EQ(SPRINST_SettingExport(kPrinterA, theirs.c_str()), kSprinstDone);
  EXPECT_EQ(ReadText(theirs).find("NuvexDrvUserPass"), std::string::npos);
}

TEST_F(TransferTest, FixSettingKeepsFourPairsAndOnlyGrayscaleFixesTheColour) {
  struct Case {
    const char* name;
    std::string section;
    int32_t count;
    std::vector<std::string> keys;  // in order; "" for a cleared key
    uint8_t colour;                 // nColorMode afterwards in both DEVMODEs
  };
  const uint8_t before = dev_.nColorMode;
  // Grayscale gains a second key, SelectColor_RB, so one line makes a count of 2. FullColor keeps
  // that count but clears both keys and leaves the colour mode alone. In the last case Empty is
  // skipped for having no value, A to D fill the four places, and E and F are dropped.
  const Case cases[] = {
      {"grayscale", "SelectColor=Grayscale\r\n", 2, {"SelectColor", "SelectColor_RB"}, 1},
      {"full colour", "SelectColor=FullColor\r\n", 2, {"", ""}, before},
      {"six keys", "A=1\r\nB=2\r\nEmpty=\r\nC=3\r\nD=4\r\nE=5\r\nF=6\r\n", 4, {"A", "B", "C", "D"}, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both levels are reset for each case, because the grayscale case leaves nColorMode at 1 and
    // would spoil the comparison with before in the next.
    StoreDevmode(printer_, dev_, 8);
    StoreDevmode(printer_, dev_, 9);
    const std::string file = Path("fix.ini");
    WriteText(file, "[FixSetting]\r\n" + c.section);
    ASSERT_EQ(SPRINST_FixSetting(kPrinterA, file.c_str()), kSprinstDone);
    const auto list = PrinterValue(printer_, u"DD-FixSetting");
    // 260 bytes are a 4-byte count followed by four keys of 64 bytes each. Key i therefore starts
    // at 4 + 64 * i, for example the third (i = 2) at 132.
    ASSERT_EQ(list.size(), 260u);
    int32_t count = 0;
    std::memcpy(&count, list.data(), 4);
    EXPECT_EQ(count, c.count);
    for (size_t i = 0; i < c.keys.size(); ++i)
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data() + 4 + 64 * i)), c.keys[i]) << i;
    OEMDEV user{}, printerLevel{};
    ASSERT_TRUE(StoredOemdev(printer_, 9, &user));
    ASSERT_TRUE(StoredOemdev(printer_, 8, &printerLevel));
    EXPECT_EQ(user.nColorMode, c.colour);
    EXPECT_EQ(printerLevel.nColorMode, c.colour);
  }
  // No pair at all: nothing is stored.
  ASSERT_EQ(DeletePrinterDataW(printer_, u"DD-FixSetting"), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string empty = Path("empty.ini");
  WriteText(empty, "[Other]\r\nA=1\r\n");
  EXPECT_EQ(SPRINST_FixSetting(kPrinterA, empty.c_str()), kSprinstDone);
  EXPECT_EQ(PrinterValue(printer_, u"DD-FixSetting"), std::vector<uint8_t>{0xEE});
}

TEST_F(TransferTest, DefaultSettingBecomesTheFactoryItem) {
  OEMDEV mine = dev_;
  mine.nDuplex = 2;
  // A preset state other than 0 is set on purpose: the company default must keep the duplex
  // setting but drop the link to a preset, so 0 is expected below.
  mine.nEasySetState = 2;
  StoreDevmode(printer_, mine, 9);
  const std::string file = Path("company.txt");
  ASSERT_EQ(SPRINST_SettingExport(kPrinterA, file.c_str()), kSprinstDone);
  ASSERT_EQ(SPRINST_DefaultSetting(kPrinterA, file.c_str()), kSprinstDone);
  const auto stored = PrinterValue(printer_, u"DefaultOEMDEV");
  ASSERT_EQ(stored.size(), sizeof(OEMDEV));
  OEMDEV defaults;
  std::memcpy(&defaults, stored.data(), sizeof defaults);
  EXPECT_EQ(defaults.nDuplex, 2);
  EXPECT_EQ(defaults.nEasySetState, 0);
  EXPECT_EQ(defaults.dwChecksum, CalcOEMDEVChecksum(&defaults));
  EXPECT_EQ(PrinterValue(printer_, u"DefaultDevOption").size(), sizeof(DevOption));
  EasySetItem* factory = CreateDefaultEasySetItem(printer_);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(std::u16string(factory->header.name), u"Default");
  FreeEasySetItem(factory);
}

// A file with nothing but its [DriverInfo] header (or only some keys): the keys it leaves out keep the values
// the defaults start from, in the stored record and in the stored text of the factory item.
TEST_F(TransferTest, DefaultSettingFromAPartialFileKeepsTheKeysItLeavesOut) {
  OEMDEV mine = dev_;
  mine.nDuplex = 2;
  // The printer's level keeps 1 copy while the user's has 3. The header-only case expects 3, which
  // shows that the defaults start from the user's settings.
  mine.nCopies = 3;
  StoreDevmode(printer_, mine, 9);
  const std::string full = Path("full.txt");
  ASSERT_EQ(SPRINST_SettingExport(kPrinterA, full.c_str()), kSprinstDone);
  const std::string text = ReadText(full);
  const size_t end = text.find("\n[", text.find("[DriverInfo]"));
  ASSERT_NE(end, std::string::npos);
  // The cut falls just after the newline that ends the [DriverInfo] section, so a section appended
  // to the header begins on a line of its own.
  const std::string header = text.substr(0, end + 1);
  struct Case {
    const char* name;
    std::string text;
    uint8_t copies;
  };
  for (const Case& c : {Case{"header only", header, 3}, Case{"one key", header + "[OEMDEV]\r\nnCopies=7\r\n", 7}}) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("partial.txt");
    WriteText(file, c.text);
    ASSERT_EQ(SPRINST_DefaultSetting(kPrinterA, file.c_str()), kSprinstDone);
    const auto stored = PrinterValue(printer_, u"DefaultOEMDEV");
    ASSERT_EQ(stored.size(), sizeof(OEMDEV));
    OEMDEV defaults;
    std::memcpy(&defaults, stored.data(), sizeof defaults);
    EXPECT_EQ(defaults.nCopies, c.copies);
    EXPECT_EQ(defaults.nDuplex, 2);
    EXPECT_EQ(defaults.byResolution, mine.byResolution);
    EXPECT_EQ(defaults.nPaperSize, mine.nPaperSize);
    EXPECT_EQ(std::memcmp(defaults.szModel, mine.szModel, sizeof mine.szModel), 0);
    EXPECT_EQ(PrinterValue(printer_, u"DefaultDevOption"),
              std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&DefaultDevOption()),
                                   reinterpret_cast<const uint8_t*>(&DefaultDevOption()) + sizeof(DevOption)));
    // The factory item made from the stored text gives the same settings.
    EasySetItem* factory = CreateDefaultEasySetItem(printer_);
    ASSERT_NE(factory, nullptr);
    OEMDEV applied = DefaultOEMDEV();
    // Values that neither the file nor the user's settings hold. Duplex turning from 9 into 2
    // shows that the factory item really supplied it and that it was not there beforehand.
    applied.nCopies = 99, applied.nDuplex = 9;
    SettingsRecord* record = LoadSettingsRecord(printer_, factory, &applied);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(applied.nDuplex, 2);  // the factory item restores no copies
    EXPECT_EQ(applied.byResolution, mine.byResolution);
    FreeSettingsRecord(record);
    FreeEasySetItem(factory);
  }
}

TEST_F(TransferTest, ResultTextsAndTheFinderOfThePrivatePart) {
  EXPECT_STREQ(SPRINST_GetErrorMsg(10), "The settings file was made for another printer model.");
  EXPECT_STREQ(SPRINST_GetErrorMsg(-1), "An unknown error occurred.");
  // -1 and 16 lie on either side of the known results and both get the fixed text instead of
  // reading outside the table.
  EXPECT_STREQ(SPRINST_GetErrorMsg(16), "An unknown error occurred.");
  // With the messages gone even a valid number yields an empty string, never a null pointer. The
  // fixture's teardown frees them again, so the call has to bear being made twice.
  FreeSprinstErrorMessages();
  EXPECT_STREQ(SPRINST_GetErrorMsg(3), "");

  auto at = DevmodeBytes(dev_);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(FindOEMDevPtr(reinterpret_cast<DEVMODEW*>(at.data()))),
            at.data() + sizeof(DEVMODEW));
  // The private area begins with the first 12 bytes of a real OEMDEV but is too short to hold one.
  // The finder must judge by size as well as content and refuse it.
  std::vector<uint8_t> twelve(sizeof(DEVMODEW) + 12);
  auto* dm = reinterpret_cast<DEVMODEW*>(twelve.data());
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = 12;
  std::memcpy(twelve.data() + sizeof(DEVMODEW), &dev_, 12);
  // Cleared first, so that the error checked below is known to come from the finder.
  SetLastError(0);
  EXPECT_EQ(FindOEMDevPtr(dm), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

// ---- personal information ----

TEST_F(TransferTest, PersonalInformationIsCheckedValueByValue) {
  struct Case {
    const char* name;
    std::string body;  // the lines after [PersonalInfo]
    int result;
    uint8_t userType;
    std::u16string userName;
    bool passwordStored;  // a password of that length is stored
    uint8_t userAuthentication;
    int16_t server;
  };
  // "Public" is matched by exact case. A comment line keeps the password below it from counting,
  // though the order of name and password is otherwise free. Servers 1 to 20 form the range,
  // tested at 0, 20 and 21. In the 65-character case carl is stored although the call reports a
  // refusal: values accepted earlier stay.
  const Case cases[] = {
      {"Public is the anonymous user", "VQUserName=Public\r\nVQUserKey=\r\n", 0, 0, u"", false, 1, 0},
      {"public in lower case is a name", "VQUserName=public\r\nVQUserKey=pw\r\n", 0, 1, u"public", true, 1, 0},
      {"an empty password switches it off", "VQUserName=alice\r\nVQUserKey=\r\n", 0, 1, u"alice", false, 0, 0},
      {"a comment before the password", "VQUserName=alice\r\n; note\r\nVQUserKey=pw\r\n", 0, 1, u"alice", false, 0, 0},
      {"a quoted password keeps its blanks", "VQUserKey=\" a b \"\r\nVQUserName=bob\r\n", 0, 1, u"bob", true, 1, 0},
      {"server 0", "ServerSetting=0\r\n", kSprinstValueRefused, 0, u"", false, 0, 0},
      {"server 21", "ServerSetting=21\r\n", kSprinstValueRefused, 0, u"", false, 0, 0},
      {"server 20", "ServerSetting=20\r\n", 0, 0, u"", false, 0, 20},
      {"a password longer than its rule", "VQUserName=carl\r\nVQUserKey=" + std::string(65, 'k') + "\r\n",
       kSprinstValueRefused, 1, u"carl", false, 0, 0},
      {"expense code of a model without it", "ExpenseCode=1234\r\n", 0, 0, u"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OEMDEV start = dev_;
    // Every field the cases look at is cleared first, so what is found afterwards comes from this
    // file and not from the case before it.
    start.nUserType = 0;
    std::memset(start.szUserName, 0, sizeof start.szUserName);
    start.nUserPassLen = 0;
    start.bUserAuthentication = 0;
    start.nServerSetting = 0;
    StoreDevmode(printer_, start, 9);
    const std::string file = Path("personal.ini");
    WriteText(file, "[PersonalInfo]\r\n" + c.body);
    EXPECT_EQ(SPRINST_PersonalInfoImport(kPrinterA, file.c_str()), c.result);
    OEMDEV now{};
    ASSERT_TRUE(StoredOemdev(printer_, 9, &now));
    EXPECT_EQ(now.nUserType, c.userType);
    WCHAR name[81];
    std::memcpy(name, now.szUserName, sizeof name);
    EXPECT_EQ(std::u16string(name), c.userName);
    EXPECT_EQ(now.nUserPassLen > 0, c.passwordStored);
    EXPECT_EQ(now.bUserAuthentication, c.userAuthentication);
    EXPECT_EQ(now.nServerSetting, c.server);
    // Holds for the refused cases too: whatever a partly refused file leaves behind, the stored
    // record has a valid checksum.
    EXPECT_EQ(now.dwChecksum, CalcOEMDEVChecksum(&now));
    std::u16string code(reinterpret_cast<const char16_t*>(now.szExpenseCode), 0);
    EXPECT_EQ(now.szExpenseCode[0], 0);
  }
}

TEST_F(TransferTest, PersonalPasswordIsStoredEncryptedAsWindows1252) {
  const std::string file = Path("alice.ini");
  // "pässword" in Windows-1252, whatever the ANSI code page.
  WriteText(file, "[PersonalInfo]\r\nVQUserName=alice\r\nVQUserKey=p\xE4ssword\r\n");
  ASSERT_EQ(SPRINST_PersonalInfoImport(kPrinterA, file.c_str()), kSprinstDone);
  OEMDEV now{};
  ASSERT_TRUE(StoredOemdev(printer_, 9, &now));
  ASSERT_GT(now.nUserPassLen, 0);
  char clear[96] = {};
  // The result is the length of the clear text: 8 characters at one byte each. A UTF-8 form would
  // need 9.
  ASSERT_EQ(
      DecryptPasswordFromArea(printer_, now.szUserPass, sizeof now.szUserPass, now.nUserPassLen, clear, sizeof clear),
      8);
  EXPECT_STREQ(clear, "p\xE4ssword");
  // The clear text is nowhere in the stored record.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&now), sizeof now).find("ssword"), std::string::npos);
  // Not a regular file: nothing is read.
  EXPECT_EQ(SPRINST_PersonalInfoImport(kPrinterA, tmp().string().c_str()), kSprinstFileNotRead);
}

TEST(IniLines, LinesEndAtCrLfOnlyAndSplitAtTheFirstEquals) {
  tn47test::TempDir dir;
  const fs::path file = dir.path() / "lines.ini";
  // Covers the edge cases of line ends at once: a lone CR and a lone LF stay inside their line, an
  // empty line is kept, and the last line counts without a CR LF.
  WriteText(file, "[PersonalInfo]\r\n  key  =  \" v = w \"  \r\nlone\rcr\nlf\r\n\r\nlast");
  IniLineList list;
  ASSERT_EQ(ReadIniLines(&list, platform::Utf8ToWide(file.string()).c_str()), 1);
  std::vector<std::u16string> lines;
  for (IniLine* l = list.head; l; l = l->next) lines.emplace_back(l->Text());
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"[PersonalInfo]", u"  key  =  \" v = w \"  ", u"lone\rcr\nlf", u"",
                                                u"last"}));
  WCHAR key[260], value[260];
  ASSERT_EQ(SplitIniKeyValue(list.head->next, key, value), 1);
  EXPECT_EQ(std::u16string(key), u"key");
  // Blanks around the value are trimmed before the quotes come off, so those inside the quotes
  // survive. The second equals sign stays in the value.
  EXPECT_EQ(std::u16string(value), u" v = w ");
  // A line without an equals sign gives no pair.
  EXPECT_EQ(SplitIniKeyValue(list.head->next->next, key, value), 0);
  // Section names are compared without regard to case.
  EXPECT_EQ(IsIniSectionLine(list.head, u"personalinfo"), 1);
  EXPECT_EQ(IsIniSectionLine(list.head->next, nullptr), 0);
}

// ---- seeding ----

class SeedTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    folder_ = tmp() / "driver";
    fs::create_directories(folder_);
  }
  // A description file with an EasySet section and preset files beside it.
  void WriteModel(const std::string& easySet, const std::string& more = {}) {
    const fs::path src = folder_ / "model.vdfsrc";
    WriteText(src, easySet + more);
    const std::string vdfc = (tn47test::DriverDir().parent_path() / "tools" / "vdf" / "vdfc").string();
    // The single quotes keep a path with blanks in one piece for the shell; a path with a single
    // quote in it would break the command.
    const std::string command =
        "'" + vdfc + "' '" + src.string() + "' -o '" + (folder_ / "TRAXQELD.VDF").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void WritePreset(const std::string& file, const std::string& model, const std::string& name,
                   const std::string& oemdev = {}, const std::string& language = "") {
    // Starts with a UTF-8 byte order mark, followed by the header that decides whether a file
    // suits the driver. An empty language, the default here, is accepted, as the first seeding
    // test shows.
    WriteText(folder_ / file, "\xEF\xBB\xBF[DriverInfo]\r\nmodel=\"" + model + "\"\r\nversionnum=1\r\nlanguage=\"" +
                                  language + "\"\r\n[EasySetName]\r\nname=\"" + name + "\"\r\n[OEMDEV]\r\n" + oemdev);
  }
  // Returns the names of the shared presets in list order, so a comparison checks both which files
  // were taken and their sequence.
  std::vector<std::u16string> Shared() {
    EasySetList* list = AllocateEasySetList();
    LoadSharedEasySets(printer_, list);
    std::vector<std::u16string> names;
    for (EasySetItem* i = list->head; i; i = i->next) names.emplace_back(i->header.name);
    FreeEasySetList(list);
    return names;
  }
  std::u16string Folder() { return platform::Utf8ToWide(folder_.string()); }
  fs::path folder_;
};

TEST_F(SeedTest, SeedingTakesTheSuitableFilesOnce) {
  WritePreset("a.zep", "TN47-2 PS", "Office", "nDuplex=2\r\n");
  WritePreset("b.zep", "TN47-2 PS", "Office", "nDuplex=1\r\n");  // the same name: dropped
  WritePreset("c.zep", "TN47-2 PS", "", "nCopies=3\r\n");        // named by the description
  WritePreset("d.zep", "TN47-2 PS Mono", "Mono only");
  WritePreset("e.zep", "TN47-2 PS", "Elsewhere", "", "XX");
  // This file exists and would suit the driver. The entry that reaches it through sub\.. must be
  // refused for its path, not because nothing is there, which is also why the folder sub is
  // created.
  WritePreset("outside.zep", "TN47-2 PS", "Outside");
  fs::create_directories(folder_ / "sub");
  // Of the eight entries only A and C survive: B repeats a name, D is for the mono driver, E has
  // another language, Up and Abs leave the folder's rules, and Missing has no file. default=C
  // picks the preset whose settings are stored for first use.
  WriteModel(
      "[EasySet] strings default=C\nA = \"a.zep\"\nB = \"b.zep\"\nC = \"c.zep\"\nD = \"d.zep\"\nE = \"e.zep\"\n"
      "Up = \"sub\\\\..\\\\outside.zep\"\nAbs = \"/etc/passwd\"\nMissing = \"none.zep\"\n"
      "[EasySetName_C] strings\nname = \"Copies\"\ncomment = \"Three\\\\nof each\"\n");
  ASSERT_EQ(SeedEasySetPresets(printer_, Folder().c_str()), 1);
  EXPECT_EQ(Shared(), (std::vector<std::u16string>{u"Office", u"Copies"}));
  EasySetList* list = AllocateEasySetList();
  LoadSharedEasySets(printer_, list);
  const EasySetItem* copies = list->head->next;
  EXPECT_EQ(copies->header.factory, 1);
  // With all restore flags at 0 the preset does not bring back its copies: c.zep asks for 3, yet
  // the first-use settings below keep the default.
  for (uint8_t flag : copies->header.restore) EXPECT_EQ(flag, 0);
  EXPECT_EQ(std::u16string(copies->header.comment), u"Three\r\nof each");
  EXPECT_EQ(std::u16string(copies->header.language), std::u16string(GetUiLanguageCode()));
  FreeEasySetList(list);
  // The default preset's settings, over the defaults, marked as that shared preset, with a fresh checksum;
  // its restore flags keep the default copies.
  OEMDEV first{};
  ASSERT_EQ(ReadStoredOEMDEV(printer_, PRINTER_DATA_EASYSET_FIRST_OEMDEV, &first), 1);
  EXPECT_EQ(first.nEasySetState, 1);
  EXPECT_EQ(first.nCopies, DefaultOEMDEV().nCopies);
  EXPECT_EQ(first.dwChecksum, CalcOEMDEVChecksum(&first));
  WCHAR firstName[32];
  std::memcpy(firstName, first.szEasySetName, sizeof firstName);
  EXPECT_EQ(std::u16string(firstName), u"Copies");
  // A second run adds nothing.
  WritePreset("a.zep", "TN47-2 PS", "Changed");
  ASSERT_EQ(SeedEasySetPresets(printer_, Folder().c_str()), 1);
  EXPECT_EQ(Shared(), (std::vector<std::u16string>{u"Office", u"Copies"}));
}

TEST_F(SeedTest, MonochromeDriversTakeTheColourModelsFilesAndAnEmptySectionStillCounts) {
  HANDLE mono = SecondPrinter(u"TN47 Mono", u"TN47-2 PS Mono");
  WritePreset("colour.zep", "TN47-2 PS", "Colour made");
  WritePreset("mono.zep", "TN47-2 PS Mono", "Mono made");
  WriteModel("[EasySet] strings\nColour = \"colour.zep\"\nMono = \"mono.zep\"\n");
  ASSERT_EQ(SeedEasySetPresets(mono, Folder().c_str()), 1);
  ASSERT_EQ(SeedEasySetPresets(printer_, Folder().c_str()), 1);
  // The rule works one way only: the colour driver skips the mono file, while the mono driver
  // takes both, in the order of the description.
  EXPECT_EQ(Shared(), std::vector<std::u16string>{u"Colour made"});
  EasySetList* list = AllocateEasySetList();
  LoadSharedEasySets(mono, list);
  ASSERT_NE(list->head, nullptr);
  EXPECT_EQ(std::u16string(list->head->header.name), u"Colour made");
  ASSERT_NE(list->head->next, nullptr);
  EXPECT_EQ(std::u16string(list->head->next->header.name), u"Mono made");
  FreeEasySetList(list);
  ClosePrinter(mono);

  // No EasySet section: an empty list and the flag.
  HANDLE other = SecondPrinter(u"TN47 Other");
  WriteModel("[Other] strings\nA = \"a\"\n");
  ASSERT_EQ(SeedEasySetPresets(other, Folder().c_str()), 1);
  // A four-byte zero is a stored count of no presets, which PrinterValue keeps apart from a
  // missing value. Together with the flag below it records that seeding has been done, even though
  // it found nothing to add.
  EXPECT_EQ(PrinterValue(other, u"EasySetDataCnt"), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(PrinterValue(other, u"SetEasySetPreset"), (std::vector<uint8_t>{1, 0, 0, 0}));
  ClosePrinter(other);
}

TEST(PresetFileNames, OnlyNamesInsideTheFolderAreTaken) {
  // A subfolder is allowed, but a leading slash of either kind, a colon anywhere and an empty name
  // are not. Two dots are refused only as a whole path part, so "a..b.zep" passes, while
  // "sub\..\a.zep" fails even though it would end up inside the folder.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"a.zep", true},      {u"sub\\a.zep", true}, {u"..\\x.ZEP", false}, {u"sub\\..\\a.zep", false},
      {u"\\abs.zep", false}, {u"/abs.zep", false},  {u"C:a.zep", false},   {u"a.zep:stream", false},
      {u"", false},          {u"..", false},        {u"a..b.zep", true},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(IsSafePresetFileName(name), ok) << platform::WideToUtf8(name);
}

}  // namespace
