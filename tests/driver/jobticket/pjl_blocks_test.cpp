// The PJL start and end blocks: the walk over the command file's entries with the job's settings, and
// whole job tickets for a handful of realistic jobs compared with reviewed golden files.
//
// Golden files are rewritten only on purpose: TN47_UPDATE_GOLDEN=1 writes what the code makes now.
#include "pjl_blocks.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmdfile.h"
#include "command_tables.h"
#include "interim_values.h"
#include "job_values.h"
#include "jobticket_fixture.h"
#include "printer_records.h"
#include "render_state.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

using jobtest::JobTicketTest;

// Binary mode keeps CR LF pairs as stored, which the byte-for-byte comparison in CheckGolden
// needs. A file that can't be opened reads as an empty string, not as an error.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path GoldenDir() { return tn47test::SourceDir() / "tests" / "driver" / "jobticket" / "golden"; }

// Pins what would otherwise differ between runs (user, clock, time offset, job id, document name),
// so that a ticket can be compared byte for byte with a stored one.
class PjlBlockTest : public JobTicketTest {
 protected:
  void SetUp() override {
    // The base part comes first: it opens the printer on the fresh store and zeroes pdev_, which
    // would wipe the job id and document name set below.
    JobTicketTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddUser(u"alice", nullptr, FALSE));
    ASSERT_TRUE(PlatformStoreSetProcessUser(u"alice"));
    // SYSTEMTIME puts the weekday third, before the day: this is Thursday (4), 3 December 2026,
    // 14:05:09.250.
    SYSTEMTIME t{2026, 12, 4, 3, 14, 5, 9, 250};
    platform::SetFixedSystemTime(&t);
    platform::SetLocalTimeOffset(0);
    // Copies the 26 characters without their terminator and relies on the zeroed pdev_ for the end
    // of the string.
    std::memcpy(pdev_.szDriverJobId, "001B213A4F5C0C030E050900FA", 26);
    SetWide(pdev_.szDocName, 201, u"Quarterly report.docx");
  }
  // The clock, the time offset and the command tables are not members of the fixture, so they are
  // reset here or the next test would inherit them. The base part runs last because it closes the
  // printer.
  void TearDown() override {
    ReleaseDeviceJobAuthState(&pdev_);
    FreeCommandTables();
    platform::SetFixedSystemTime(nullptr);
    platform::ClearLocalTimeOffset();
    JobTicketTest::TearDown();
  }
  // Loads a command file from source text as the plug-in's tables.
  void LoadCommands(const std::string& source) {
    const auto path = tmp() / "TRAXQELM.VDF";
    vdf::ParseCommandSource(source).WriteFile(path.string());
    // Items and CheckBoth load several command files within one test, so the tables of the
    // previous file are dropped before the next load.
    FreeCommandTables();
    LoadCommandVdfFrom(reinterpret_cast<LPCWSTR>(jobtest::U16(path).c_str()));
  }
  void LoadGoldenCommands() { LoadCommands(ReadText(GoldenDir() / "jobticket.cmdsrc")); }
  // The sample model's own command file, as installed beside the libraries.
  void LoadModelCommands() {
    FreeCommandTables();
    LoadCommandVdfFrom(reinterpret_cast<LPCWSTR>(jobtest::U16(tn47test::DriverDir() / "TRAXQELM.VDF").c_str()));
    ASSERT_NE(GetCommandTable(CommandSection::PJL_StartCommand), nullptr);
  }
  // The same job against the test command file and the sample model's.
  void CheckBoth(const std::string& name) {
    // One job gives two golden files: "plain" is compared with plain.pjl for the test commands and
    // with model_plain.pjl for the model's. Both runs use the same pdev_ and dev_, so whatever the
    // first leaves there is met by the second.
    LoadGoldenCommands();
    CheckGolden(name, Job());
    LoadModelCommands();
    CheckGolden("model_" + name, Job());
  }
  std::string Job() {
    jobtest::RecordingDriver host;
    EmitPjlStartJob(&devobj_, &host);
    EmitPjlEndJob(&devobj_, &host);
    return host.All();
  }
  // The items written for one entry: each item's text is its own name.
  std::string Items(const std::string& entries) {
    // The caller passes bare entries; the section line added here puts them where EmitPjlStartJob
    // looks for them.
    LoadCommands("[PJL_StartCommand]\n" + entries);
    jobtest::RecordingDriver host;
    EmitPjlStartJob(&devobj_, &host);
    std::string out;
    // The host records each write separately, so joining them with blanks shows which items were
    // written and in which order.
    for (const auto& w : host.writes) out += (out.empty() ? "" : " ") + w;
    return out;
  }
  // Reads the stored options before changing one slot, so that successive calls add up: setting
  // slot 8 and then slot 10 keeps both. The defaults serve while nothing is stored yet.
  void SetDeviceOption(int slot, int32_t selection) {
    DevOption options = DefaultDevOption();
    ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &options);
    options.Option[slot] = selection;
    ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &options));
  }
  // jobCommand: the ticket opens with "@PJL JOB" and so holds exactly one.
  void CheckGolden(const std::string& name, const std::string& ticket, bool jobCommand = true) {
    // Every line ends in CR LF, no placeholder is left, and the job has one start and one end.
    std::string body = ticket;
    // The escape sequence is 9 bytes long and has no line end of its own, so it is cut out before
    // the lines are checked. The position stays put after an erase, which also catches two
    // sequences in a row.
    for (size_t at = 0; (at = body.find("\x1B%-12345X", at)) != std::string::npos;) body.erase(at, 9);
    size_t lines = 0;
    for (size_t at = 0; at < body.size();) {
      const size_t lf = body.find('\n', at);
      ASSERT_NE(lf, std::string::npos) << name << ": unterminated line at " << at;
      // Rules out a bare LF, and keeps body[lf - 1] inside the current line; at offset 0 the index
      // would wrap around.
      ASSERT_GT(lf, at) << name;
      EXPECT_EQ(body[lf - 1], '\r') << name << ": line without CR at " << at;
      at = lf + 1;
      ++lines;
    }
    // Without a minimum, an empty ticket would pass the loop above, which then has nothing to look
    // at.
    EXPECT_GT(lines, 5u);
    EXPECT_EQ(ticket.find("%s{"), std::string::npos) << name;
    auto count = [&](const std::string& what) {
      size_t n = 0;
      for (size_t at = 0; (at = ticket.find(what, at)) != std::string::npos; ++at) ++n;
      return n;
    };
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(ticket.rfind("\x1B%-12345X@PJL", 0), 0u) << name;
    if (jobCommand) {
      EXPECT_EQ(count("@PJL JOB\r\n"), 1u) << name;
    }
    EXPECT_EQ(count("@PJL EOJ\r\n"), 1u) << name;
    const auto path = GoldenDir() / (name + ".pjl");
    const char* update = std::getenv("TN47_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites the file. The run then returns before the comparison, so it
    // doesn't report how the ticket differs from the previous golden file.
    if (update && std::strcmp(update, "1") == 0) {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << ticket;
      return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " (TN47_UPDATE_GOLDEN=1 makes it)";
    EXPECT_EQ(ticket, ReadText(path)) << name;
  }
};

// Entry names are matched with their case, so "hostname" writes nothing although its item is a
// known one. An entry that appears twice is written twice, each time at its own place: hence the
// second "h" at the end.
TEST_F(PjlBlockTest, EntriesInFileOrderOnlyKnownNames) {
  dev_.nOutputMethod = 0;
  const std::string out = Items(
      "entry NonUI2\nitem OsType64bit = \"a\"\nitem DrvVersion = \"b\"\nitem EnterLang = \"c\"\n"
      "entry HostName\nitem HostName = \"h\"\n"
      "entry Embeded_1\nitem HostName = \"never\"\n"
      "entry SecurePrint\nitem SecurePrint = \"never\"\n"
      "entry hostname\nitem HostName = \"never\"\n"
      "entry NonUI1\nitem StartJob = \"1\"\nitem Comment = \"2\"\nitem UserName = \"3\"\nitem VQCOE = \"4\"\n"
      "item DriverJobId = \"5\"\nitem StringCodeSet = \"6\"\nitem DateStamp = \"7\"\n"
      "entry HostName\nitem HostName = \"h\"\n");
  EXPECT_EQ(out, "a b c h 1 2 3 4 5 6 7 h");
}

// SecurePrint stands under two entries, so the texts carry a prefix that tells which entry wrote
// them. Method 3 takes the secure items of both and leaves BoxHold out; method 7 writes nothing
// for JobRetention and adds the box number and file name.
TEST_F(PjlBlockTest, OutputMethodRules) {
  const std::string entries =
      "entry JobRetention\nitem SecurePrint = \"JR-Secure\"\nitem NormalPrint = \"JR-Normal\"\n"
      "entry OutputMethod\nitem SecurePrint = \"OM-Secure\"\nitem SecurePrintId = \"OM-Id\"\n"
      "item SecPassword = \"OM-Pass\"\nitem SaveBox = \"OM-Box\"\n"
      "entry BoxHold\nitem BoxNum = \"BH-Num\"\nitem BoxFileName = \"BH-File\"\n";
  dev_.nOutputMethod = 3;
  EXPECT_EQ(Items(entries), "JR-Secure OM-Secure OM-Id OM-Pass");
  dev_.nOutputMethod = 7;
  EXPECT_EQ(Items(entries), "OM-Box BH-Num BH-File");
}

TEST_F(PjlBlockTest, LanguageItemAndEndBlock) {
  // 9 and 17 are primary language ids, while 1028 (0x0404) is matched as a full id. 1041 (0x0411)
  // is Japanese with its sublanguage and is not reduced to 17, so the result is null, as it is for
  // 0.
  EXPECT_STREQ(PjlLanguageItem(9), "DrvLanguageUSA");
  EXPECT_STREQ(PjlLanguageItem(17), "DrvLanguageJapanese");
  EXPECT_STREQ(PjlLanguageItem(1028), "DrvLanguageChinese_tw");
  EXPECT_EQ(PjlLanguageItem(1041), nullptr);
  EXPECT_EQ(PjlLanguageItem(0), nullptr);
  // The entry has to be called Trailer: an EndJob item below an entry named EndJob is passed over,
  // and both Trailer entries are written.
  LoadCommands(
      "[PJL_EndCommand]\nentry Trailer\nitem EndJob = \"E1\"\nentry EndJob\nitem EndJob = \"never\"\n"
      "entry Trailer\nitem EndJob = \"E2\"\n");
  jobtest::RecordingDriver host;
  EmitPjlEndJob(&devobj_, &host);
  ASSERT_EQ(host.writes.size(), 2u);
  EXPECT_EQ(host.writes[0] + host.writes[1], "E1E2");
}

TEST_F(PjlBlockTest, SettingRules) {
  const std::string entries =
      "entry Duplex\nitem DuplexON = \"DuplexON\"\nitem DuplexOFF = \"DuplexOFF\"\n"
      "entry Layout\nitem LayoutNormal = \"LayoutNormal\"\nitem LayoutBooklet4in1 = \"LayoutBooklet4in1\"\n"
      "entry Nup\nitem 2up = \"2up\"\n"
      "entry CopyProtect\nitem CopyProtectON = \"CopyProtectON\"\nitem CopyProtectOFF = \"CopyProtectOFF\"\n"
      "entry CP_DateTime\nitem CP_DateTimeON = \"CP_DateTimeON\"\nitem CP_DateTimeOFF = \"CP_DateTimeOFF\"\n"
      "entry HFE_HeaderPosition\nitem HFE_HeaderRight = \"HFE_HeaderRight\"\nitem HFE_HeaderLeft = "
      "\"HFE_HeaderLeft\"\n";
  DeviceDescription& desc = *RenderDeviceDescription();
  // The description is loaded once per process and shared by later tests, so the changed field is
  // put back at the end. The checks in between are EXPECTs, which don't return early and skip
  // that.
  const int32_t booklet = desc.BookletPrint;
  dev_.nDuplex = 3;
  dev_.bLayout = 0;
  dev_.bMusenToji = 0;
  dev_.bNup = 1;
  dev_.nNup = 8;  // a poster: no N-up item
  dev_.bCopyProtect = 1;
  // Copy protection is on with the serial number as its one element. With bTimeDate clear, the
  // CP_DateTime entry writes neither its ON nor its OFF item in the two runs below.
  dev_.bSerialNo = 1;
  dev_.bStamp = dev_.bTimeDate = dev_.bDistributionNumber = dev_.bJobNumber = 0;
  dev_.bHeadFooter = 0;
  desc.BookletPrint = 1;
  // With nDuplex 3, BookletPrint 1 gives duplex on and a normal layout. Clearing it below turns
  // both around: duplex off and the booklet layout item. The header position appears only once
  // bHeadFooter is set.
  EXPECT_EQ(Items(entries), "DuplexON LayoutNormal CopyProtectON");
  desc.BookletPrint = 0;
  dev_.bHeadFooter = 1;
  dev_.nHFE_HeaderPos = 3;
  EXPECT_EQ(Items(entries), "DuplexOFF LayoutBooklet4in1 CopyProtectON HFE_HeaderRight");
  desc.BookletPrint = booklet;
}

// Two users print through one process: each job's ticket carries its own user's stored answers.
TEST_F(PjlBlockTest, EachJobReadsItsOwnUsersAnswers) {
  ASSERT_TRUE(PlatformStoreAddUser(u"bob", nullptr, FALSE));
  WCHAR path[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
  auto store = [&](const char16_t* user, const std::u16string& name) {
    // The thread's user decides whose hive OpenUserRegistryKey opens, so it is set before the open
    // and cleared once the values are written.
    ASSERT_TRUE(PlatformStoreSetThreadUser(user));
    HKEY key = nullptr;
    ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
    BYTE record[kUserAuthRecordSize] = {};
    record[0] = 1;
    // The name is copied as UTF-16, two bytes a character, without a terminator; the zeroed record
    // ends it.
    std::memcpy(record + user_auth_record::kUserName, name.data(), name.size() * 2);
    const DWORD set = 1;
    RegSetValueExW(key, WSTR("UserAuthSet"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&set), 4);
    RegSetValueExW(key, WSTR("UserAuth"), 0, REG_BINARY, record, sizeof(record));
    RegCloseKey(key);
    PlatformStoreSetThreadUser(nullptr);
  };
  store(u"alice", u"alice-at-desk");
  store(u"bob", u"bob-at-desk");
  SetDeviceOption(8, 1);  // authentication on the printer
  const std::string entries =
      "entry UserAuthentication\nitem RecipientUser = \"on:\"\n"
      "item RecipientUserName = \"%s{(RecipientUserName),64,UTF8,}\"\n";
  // Answers are held per OemPdev, so Bob's job needs its own; on pdev_ it would meet the answers
  // loaded for Alice. The printer handle is shared through the copied DEVOBJ.
  OemPdev bobPdev{};
  OEMDEV bobDev = dev_;
  DEVOBJ bobJob = devobj_;
  bobJob.pdevOEM = &bobPdev;
  bobJob.pOEMDM = &bobDev;
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"alice"));
  EXPECT_EQ(Items(entries), "on: alice-at-desk");
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
  jobtest::RecordingDriver bobHost;
  EmitPjlStartJob(&bobJob, &bobHost);
  // Fatal, because the next line indexes the second write. The command tables are still those that
  // Items loaded for Alice's job.
  ASSERT_EQ(bobHost.writes.size(), 2u);
  EXPECT_EQ(bobHost.writes[1], "bob-at-desk");
  // Alice's device context still holds her answers while Bob's job is rendered.
  PlatformStoreSetThreadUser(nullptr);
  std::vector<char> value(kPlaceholderValueBuffer + 1, 0);
  size_t length = 0;
  int cipher = 0;
  ResolvePlaceholder(&devobj_, nullptr, "%s{(RecipientUserName),64,,}", value.data(), kPlaceholderValueBuffer, &length,
                     &cipher, nullptr);
  EXPECT_STREQ(value.data(), "alice-at-desk");
  // TearDown releases the answers of pdev_ only, so those loaded for this local one are released
  // here.
  ReleaseDeviceJobAuthState(&bobPdev);
}

// The department goes with the user type the job's authentication uses: the answers stored for this job (the
// print-start prompt's) decide over the DEVMODE's type, and without stored answers the DEVMODE's type decides.
TEST_F(PjlBlockTest, TheDepartmentFollowsTheJobsUserType) {
  WCHAR path[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
  SetDeviceOption(8, 1);   // authentication on the printer
  SetDeviceOption(10, 1);  // account track on the printer
  const std::string entries =
      "entry UserAuthentication\nitem RecipientUser = \"recorded\"\nitem PublicUser = \"public\"\n"
      "entry AccountTrack\nitem DepartmentName = \"department\"\n";
  struct Case {
    int stored;  // the stored answers' user type, -1 for none
    uint8_t devmode;
    const char* items;
  } cases[] = {{1, 0, "recorded department"}, {0, 1, "public"}, {-1, 1, "recorded department"}, {-1, 0, "public"}};
  for (const Case& c : cases) {
    // Gives each case its own number in a failure message: 10, 1, -9 and -10.
    SCOPED_TRACE(c.stored * 10 + c.devmode);
    HKEY key = nullptr;
    ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
    BYTE record[kUserAuthRecordSize] = {};
    // For "none" the record is still written, with type 0, and only UserAuthSet says that it
    // doesn't count. In case {-1, 1} a reader that ignored the flag would take type 0 and write
    // "public".
    record[0] = static_cast<BYTE>(c.stored < 0 ? 0 : c.stored);
    const DWORD set = c.stored < 0 ? 0 : 1;
    RegSetValueExW(key, WSTR("UserAuthSet"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&set), 4);
    RegSetValueExW(key, WSTR("UserAuth"), 0, REG_BINARY, record, sizeof(record));
    RegCloseKey(key);
    dev_.nUserType = c.devmode;
    // All four cases run on the same pdev_, so each start block has to read the stored answers
    // afresh; those kept from the first case would fail the second.
    EXPECT_EQ(Items(entries), c.items);
  }
}

// ---- Whole tickets ----

TEST_F(PjlBlockTest, GoldenPlainJob) {
  // These fields are set although defaults exist, so that the golden files don't depend on what
  // DefaultOEMDEV holds for them.
  dev_.nOutputMethod = 0;
  dev_.nJobNameMode = 0;
  dev_.nCopies = 1;
  dev_.nDuplex = 1;
  CheckBoth("plain");
}

TEST_F(PjlBlockTest, GoldenSecurePrint) {
  dev_.nOutputMethod = 3;
  dev_.nJobNameMode = 1;
  SetWide(dev_.szJobName, 65, u"Payroll");
  // The area and its length belong together: the length written here tells later readers how much
  // of the field is used. Golden files work for such a job only if the same password gives the
  // same bytes on every run.
  ASSERT_TRUE(EncryptPasswordToArea(printer_, "4711", dev_.szSecurePass, 73, &dev_.nSecurePassLen));
  CheckBoth("secure_print");
}

TEST_F(PjlBlockTest, GoldenAccountTrack) {
  dev_.nOutputMethod = 0;
  // The job carries both a user's and a department's credentials while the printer asks only for
  // the department, so the golden files show which of them reach the ticket.
  dev_.nUserType = 1;
  SetWide(dev_.szUserName, 81, u"dana");
  ASSERT_TRUE(EncryptPasswordToArea(printer_, "dana-pw", dev_.szUserPass, 81, &dev_.nUserPassLen));
  SetWide(dev_.szDepartmentName, 13, u"Sales");
  ASSERT_TRUE(EncryptPasswordToArea(printer_, "1234", dev_.szDepartmentPass, 73, &dev_.nDepartmentPassLen));
  SetDeviceOption(8, 0);   // no authentication on the printer
  SetDeviceOption(10, 1);  // account track on the printer
  CheckBoth("account_track");
}

TEST_F(PjlBlockTest, GoldenDuplexTwoUpStapledColour) {
  dev_.nOutputMethod = 0;
  dev_.nDuplex = 2;
  dev_.nBinding = 15;
  dev_.bNup = 1;
  // nNup holds a code, not a number of pages; 8 stands for a poster in SettingRules.
  dev_.nNup = 1;
  dev_.bStaple = 1;
  dev_.nStapleMode = 3;
  dev_.nColorMode = 0;
  dev_.nOrientation = 1;
  dev_.bCollate = 1;
  dev_.nCopies = 12;
  CheckBoth("duplex_2up_staple_colour");
}

TEST_F(PjlBlockTest, GoldenMiddleServerAuthentication) {
  dev_.nOutputMethod = 0;
  SetDeviceOption(8, 2);  // through the intermediate server
  // The answers the UI plug-in stored for the job under the user's printer key.
  BYTE user[kUserAuthRecordSize] = {};
  user[0] = 1;
  const std::u16string name = u"carol";
  std::memcpy(user + user_auth_record::kUserName, name.data(), name.size() * 2);
  std::vector<BYTE> answers(kInterimUISize, 0);
  const int16_t count = 3;
  // The record is a plain byte array with fields at fixed offsets, so numbers go in by memcpy,
  // which needs no alignment.
  std::memcpy(&answers[interim_ui::kItemCount], &count, 2);
  auto item = [&](int i) { return answers.data() + interim_ui::kFirstItem + interim_ui::kItemSize * i; };
  // Encrypts a text in a work buffer, then stores the cipher text in its field and its byte count
  // as a 16-bit number. lengthOffset counts from the start of the item, not of the field. The
  // count is needed because cipher text may contain zero bytes.
  auto secret = [&](BYTE* field, size_t size, size_t lengthOffset, BYTE* itemBase, const char* text) {
    std::vector<char> work(size + 1, 0);
    std::strcpy(work.data(), text);
    const uint32_t n = EncryptUiStringAes(printer_, work.data(), static_cast<uint32_t>(size));
    ASSERT_GT(n, 0u);
    std::memcpy(field, work.data(), n);
    const int16_t len = static_cast<int16_t>(n);
    std::memcpy(itemBase + lengthOffset, &len, 2);
  };
  std::strcpy(reinterpret_cast<char*>(item(0)), "ProjectCode");
  // Byte 32 holds the item's kind, which decides the layout after it. Kind 1 has one field of 401
  // bytes from 36 to 436, with its length at the next even offset, 438.
  item(0)[32] = 1;
  secret(item(0) + 36, 401, 438, item(0), "PX-42");
  std::strcpy(reinterpret_cast<char*>(item(1)), "Deadline");
  item(1)[32] = 4;
  // Byte 36 is in use for this kind, so the first part starts at 37 and its length follows
  // directly at 54 (37 + 17). The other four parts are 20 bytes apart: 17 for the field, one of
  // padding and two for the length, as in 56, 73 and 74.
  item(1)[36] = 1;
  secret(item(1) + 37, 17, 54, item(1), "2026");
  secret(item(1) + 56, 17, 74, item(1), "3");
  secret(item(1) + 76, 17, 94, item(1), "9");
  secret(item(1) + 96, 17, 114, item(1), "17");
  secret(item(1) + 116, 17, 134, item(1), "5");
  std::strcpy(reinterpret_cast<char*>(item(2)), "ColourCheck");
  item(2)[32] = 3;
  secret(item(2) + 36, 17, 54, item(2), "1");
  // The screen id is stored as plain text, unlike the item values, and has no length beside it.
  std::strcpy(reinterpret_cast<char*>(&answers[interim_ui::kScreenId]), "SCR-01");
  WCHAR path[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
  HKEY key = nullptr;
  // No thread user is set here, so the key lies in the hive of the process's user, alice from
  // SetUp, for whom the job below runs as well.
  ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
  const DWORD set = 1;
  RegSetValueExW(key, WSTR("UserAuthSet"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&set), 4);
  RegSetValueExW(key, WSTR("UserAuth"), 0, REG_BINARY, user, sizeof(user));
  RegSetValueExW(key, WSTR("UserAuth_MiddleServer"), 0, REG_BINARY, answers.data(), kInterimUISize);
  RegCloseKey(key);
  CheckBoth("middle_server");
  // The job has run twice on this pdev_, and the index still ends at the record's item count, 3,
  // not at a sum over both runs.
  EXPECT_EQ(pdev_.nInterimIndex, 3);
}

}  // namespace
