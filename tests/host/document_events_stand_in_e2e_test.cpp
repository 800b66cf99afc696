// The start of a print job with the stand-in user-interface library beside the UI plug-in: the login pop-up and
// the device's verification answered by the test's script, a refused login, the form-file dialog of a capture job,
// and two users printing at once in one process.
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "../tools/tn47host/tn47host_runner.h"
#include "device_description.h"
#include "driver_tables.h"
#include "host_fixture.h"
#include "job_events.h"
#include "ps_job_writer.h"
#include "ui_encryption.h"
#include "ui_host.h"
#include "uilib_stand_in.h"
#include "user_auth_store.h"
#include "vdf_file.h"
#include "vdf_text.h"

namespace {

namespace fs = std::filesystem;
using hosttest::U16;
using uilib_stand_in::Script;
using namespace automation;

using tn47hosttest::PjlValue;

const char kDocument[] =
    "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
    "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";

// A printer on a networked port, one job at a time through the UI plug-in of a driver folder that holds the
// stand-in library in place of TRAXQELU.DLL (every other file is the build's). The folder is one per process:
// a loaded UI plug-in stays loaded until the process ends and keeps reading the folder it was loaded from, so
// every case of the process must use that same folder (the store is still fresh for each case).
class StandInJobStartTest : public tn47test::FreshStoreTest {
 protected:
  static void SetUpTestSuite() {
    if (folder_dir_) return;
    folder_dir_ = std::make_unique<tn47test::TempDir>();  // removed at the process's end
    const fs::path folder = folder_dir_->path() / "driver";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(tn47test::DriverDir()))
      if (entry.path().filename() != "TRAXQELU.DLL" && entry.path().filename() != "TRAXQELD.VDF")
        fs::create_symlink(entry.path(), folder / entry.path().filename());
    fs::copy_file(TN47_UILIB_STAND_IN, folder / "TRAXQELU.DLL");
    // The sample model with the messages of the authentication outcomes a refused login is told with (the
    // sample itself has none of them).
    std::string src = tn47test::ReadText(tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELD.vdfsrc");
    const std::string section = "[MessageStr] strings\n";
    const size_t at = src.find(section);
    ASSERT_NE(at, std::string::npos);
    src.insert(at + section.size(),
               "MSG_350 = \"Do you want to log in again?\"\n"
               "MSG_424 = \"The printer did not accept the login.\"\n"
               "MSG_431 = \"The authentication server is busy. Try again later.\"\n"
               "MSG_442 = \"The job was not printed.\"\n");
    vdf::ParseSource(src).WriteFile((folder / "TRAXQELD.VDF").string());
  }
  void SetUp() override {
    FreshStoreTest::SetUp();
    uilib_stand_in::Reset();
    ResetDialogAutomation();
    ASSERT_NE(folder_dir_, nullptr);
    folder_ = folder_dir_->path() / "driver";
    ASSERT_TRUE(PlatformStoreAddPort(WSTR("IP_10.9.8.7"), WSTR("10.9.8.7"), nullptr));
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Printer"), WSTR("TN47-2 PS"), WSTR("IP_10.9.8.7")));
    std::string error;
    ASSERT_TRUE(tables_.Load(U16(folder_), &error)) << error;
    ASSERT_TRUE(ui_.Load(U16(folder_))) << ui_.error();
    ASSERT_TRUE(host_.LoadFromFolder(U16(folder_))) << host_.error();
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Printer"), &printer_, &access));
    ASSERT_TRUE(SUCCEEDED(ui_.Default(printer_, u"TN47 Printer", &settings_)));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    host_.Unload();
    uilib_stand_in::Reset();
    ResetDialogAutomation();
    FreshStoreTest::TearDown();
  }

  // The printer's options with user authentication on the device, the login asked at print time and
  // verified by the device.
  void TurnOnPromptedAuthentication(HANDLE printer, int popup = 1, int verify = 1) {
    DevOption options{};
    std::memcpy(&options, &DefaultOptions(), sizeof(options));
    for (const DeviceOptionItem* row = tables_.options(); row && row->szKeyword[0]; ++row) {
      if (std::strcmp(row->szKeyword, "DevUserAuthentication")) continue;
      for (const OptionItem* v = row->pValues; v && v->szKeyword[0]; ++v)
        if (!std::strcmp(v->szKeyword, "DevUserAuthentic_Engin")) options.Option[row->nIndex] = v->nValue;
    }
    options.bPopupAuthDialog = static_cast<int16_t>(popup);
    options.bVerifyBeforePrint = static_cast<int16_t>(verify);
    ASSERT_TRUE(WriteDevOptionData(printer, PRINTER_DATA_DEV_OPTION, &options));
  }
  const DevOption& DefaultOptions() {
    static DevOption defaults{};
    const std::u16string path = U16(folder_ / "TRAXQELD.VDF");
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    DeviceDescription* desc = BuildDeviceDescription(file);
    DeviceOptionItem* list = BuildDeviceOptionList(file, desc, &defaults);
    FreeDeviceOptionList(list);
    FreeDeviceDescription(desc);
    CloseVdfFile(file);
    return defaults;
  }
  // The description's authentication message for an outcome kind and device keyword, and by number.
  std::u16string AuthMessage(int kind, const char* keyword) {
    return AuthTable([&] { return GetAuthMessageText(kind, keyword); });
  }
  std::u16string AuthMessageById(int id) {
    return AuthTable([&] { return GetAuthMessageById(id); });
  }
  template <typename Lookup>
  std::u16string AuthTable(Lookup lookup) {
    const std::u16string vdf = U16(folder_ / "TRAXQELD.VDF");
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(vdf.c_str()));
    EXPECT_NE(file, nullptr);
    if (!file) return u"";
    LoadAuthMessageTable(file);
    CloseVdfFile(file);
    const WCHAR* text = lookup();
    const std::u16string result = text ? reinterpret_cast<const char16_t*>(text) : u"";
    FreeAuthMessageTable();
    return result;
  }
  void StoreUser(HANDLE printer, const char16_t* name) {
    OEMDEV dev{};
    dev.nUserType = 1;
    std::memcpy(dev.szUserName, name, std::char_traits<char16_t>::length(name) * 2);
    ASSERT_TRUE(
        EncryptPasswordToArea(printer, "user-secret", dev.szUserPass, sizeof(dev.szUserPass), &dev.nUserPassLen));
    dev.nServerSetting = 1;
    ASSERT_TRUE(SaveUserAuthSettings(printer, &dev));
  }
  std::vector<BYTE> Value(HANDLE printer, LPCWSTR name) {
    WCHAR path[kPrinterUserKeyChars] = {};
    EXPECT_TRUE(BuildPrinterUserKeyPath(printer, path));
    HKEY key = nullptr;
    std::vector<BYTE> data(8192);
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    if (OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS ||
        RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
      size = 0;
    if (key) RegCloseKey(key);
    data.resize(size);
    return data;
  }
  DWORD Dword(LPCWSTR name) {
    const std::vector<BYTE> v = Value(printer_, name);
    DWORD d = 0xFFFFFFFF;
    if (v.size() == 4) std::memcpy(&d, v.data(), 4);
    return d;
  }

  // One job of the document through the events; the job's text, or empty when it was not written.
  struct JobRun {
    bool written = false;
    std::string error;
    std::string text;
    DWORD jobId = 0;
    bool suppressed = false;    // escape 0x40003 answered 1 after the job start
    bool stillSpooled = false;  // the job was in the spooler after the job start
  };
  JobRun Print(HANDLE printer, const std::u16string& printerName, tn47host::UiDevmode& dm,
               const std::function<void()>& afterStart = {}) {
    JobRun run;
    tn47host::JobEvents events(ui_, printer, printerName);
    EXPECT_TRUE(events.ok());
    events.QueryFilter();
    dm.Oemdev()->dwChecksum = CalcOEMDEVChecksum(dm.Oemdev());
    events.CreateDcPre(dm.Public());
    auto device = host_.EnablePDEV(printerName, dm.Oemdev());
    EXPECT_NE(device, nullptr);
    if (!device) return run;
    events.MakeJobDc(host_, *device);
    tn47host::PsDocument doc;
    EXPECT_TRUE(tn47host::ParsePsDocument(kDocument, &doc, &run.error));
    tn47host::PsJobHooks hooks;
    hooks.atStartDoc = [&](tn47host::HostDevice& d) {
      events.StartDocPost(d.jobId);
      run.jobId = d.jobId;
      run.suppressed = host_.Escape(d, 0x40003, 0, nullptr, 0, nullptr) == 1;
      run.stillSpooled = tn47host::SpoolerHasJob(printer, d.jobId);
      if (!run.stillSpooled) d.cancelled = true;
      if (afterStart) afterStart();
    };
    hooks.atStartPage = [&](tn47host::HostDevice&) { events.StartPage(); };
    run.written = tn47host::WritePsJob(host_, *device, doc, u"doc", &run.error, hooks);
    if (run.written) run.text = tn47test::ReadText(host_.SpoolFile(*device));
    host_.DisablePDEV(*device);
    return run;
  }

  static inline std::unique_ptr<tn47test::TempDir> folder_dir_;
  fs::path folder_;
  tn47host::DriverTables tables_;
  tn47host::UiHost ui_;
  tn47host::RenderHost host_;
  HANDLE printer_ = nullptr;
  tn47host::UiDevmode settings_;
};

// The login the pop-up confirms and the device accepts is the job's: UserAuth, UserAuthSet and OptionIdList are
// written and the job ticket names that user.
TEST_F(StandInJobStartTest, AConfirmedAndVerifiedLoginIsTheJobsUser) {
  TurnOnPromptedAuthentication(printer_);
  StoreUser(printer_, u"alice");
  bool fifthSlotZero = false;
  Script().Popup_UserAuthenticDlg = [&](AuthPopupArgs* args) {
    fifthSlotZero = args->pReserved == nullptr && args->pPrinter && *args->pPrinter && args->pNVXCom;
    std::memset(args->pOemdev->szUserName, 0, sizeof(args->pOemdev->szUserName));
    std::memcpy(args->pOemdev->szUserName, u"bob", 6);
    return 1;
  };
  const JobRun run = Print(printer_, u"TN47 Printer", settings_);
  ASSERT_TRUE(run.written) << run.error;
  EXPECT_TRUE(fifthSlotZero);
  EXPECT_EQ(
      uilib_stand_in::CallNames({"NVXCom_Create", "Bidi_PrintStart_GetAuthCapability", "Bidi_PrintStart_IsCommunicate",
                                 "Popup_UserAuthenticDlg", "Bidi_PrintStart_VerifyAndEncryptKey", "NVXCom_Delete"}),
      (std::vector<std::string>{"NVXCom_Create", "Bidi_PrintStart_GetAuthCapability", "Bidi_PrintStart_IsCommunicate",
                                "Popup_UserAuthenticDlg", "Bidi_PrintStart_VerifyAndEncryptKey", "NVXCom_Delete"}));
  const std::vector<BYTE> auth = Value(printer_, WSTR("UserAuth"));
  ASSERT_EQ(auth.size(), 604u);
  EXPECT_EQ(auth[0], 1);
  EXPECT_EQ(std::memcmp(auth.data() + 1, u"bob", 8), 0);
  int16_t passLength = 0;
  std::memcpy(&passLength, auth.data() + 244, 2);
  EXPECT_GT(passLength, 0);
  EXPECT_EQ(Dword(WSTR("UserAuthSet")), 1u);
  EXPECT_EQ(Value(printer_, WSTR("OptionIdList")).size(), 260u);
  EXPECT_EQ(PjlValue(run.text, "AUTHUSER"), "bob");
  EXPECT_EQ(run.text.find("user-secret"), std::string::npos);
}

// A confirmed login's middle-server answers (InterimUITmp, as the login pop-up leaves them) go with the job as
// UserAuth_MiddleServer, byte for byte, on the printer's first job as on a later one; without answers there is
// no such value.
TEST_F(StandInJobStartTest, AConfirmedLoginsMiddleServerAnswersGoWithTheJob) {
  TurnOnPromptedAuthentication(printer_);
  StoreUser(printer_, u"alice");
  std::vector<BYTE> answers(kInterimUISize);
  for (size_t i = 0; i < answers.size(); ++i) answers[i] = static_cast<BYTE>(i * 7 + 3);
  struct Case {
    const char* what;
    bool popupWrites;  // the pop-up stores the answers
    bool expected;     // the job's value holds them
  } cases[] = {{"no answers", false, false}, {"answers of this login", true, true}, {"answers kept", false, true}};
  for (const Case& c : cases) {
    Script().Popup_UserAuthenticDlg = [&](AuthPopupArgs*) {
      if (c.popupWrites) {
        EXPECT_TRUE(WriteInterimUITmp(printer_, answers.data()));
      }
      return 1;
    };
    const JobRun run = Print(printer_, u"TN47 Printer", settings_);
    ASSERT_TRUE(run.written) << run.error;
    EXPECT_EQ(Value(printer_, WSTR("UserAuth")).size(), 604u) << c.what;
    EXPECT_EQ(Value(printer_, WSTR("UserAuth_MiddleServer")), c.expected ? answers : std::vector<BYTE>{}) << c.what;
    EXPECT_EQ(Dword(WSTR("UserAuthSet")), 1u) << c.what;
  }
}

// A login the device refuses shows the message the description selects for the device's answer and the retry
// question on two lines; No suppresses the output and cancels the job, Yes asks again. The device's detail is
// a keyword of its web API: it selects the message and is never shown itself (a detail that is no keyword, or
// not ASCII, gets the general message).
TEST_F(StandInJobStartTest, ARefusedLoginAsksAgainOrCancelsTheJob) {
  TurnOnPromptedAuthentication(printer_);
  StoreUser(printer_, u"alice");
  const std::u16string retryText = AuthMessageById(350);
  const std::u16string busy = AuthMessage(2, "AuthServerBusy");
  const std::u16string general = AuthMessageById(424);
  ASSERT_FALSE(busy.empty());
  ASSERT_NE(busy, general);
  struct Case {
    int answer;
    bool printed;
    std::u16string detail;
    std::u16string shown;
  } cases[] = {{IDNO, false, u"AuthServerBusy", busy},
               {IDYES, true, u"AuthServerBusy", busy},
               {IDNO, false, u"Login refused for %s (%d)", general},
               {IDNO, false, u"AuthServerBusy\u00e9", general}};
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.detail));
    uilib_stand_in::Reset();
    ResetDialogAutomation();
    int verifications = 0;
    Script().Bidi_PrintStart_VerifyAndEncryptKey = [&](HANDLE, const char*, NVXCom*, OEMDEV*, DevOption*, WCHAR* text,
                                                       int units, int) {
      if (verifications++ > 0) return 0;
      std::memcpy(text, c.detail.c_str(), std::min<size_t>(c.detail.size() + 1, static_cast<size_t>(units)) * 2);
      return 2;
    };
    QueueMessageBoxAnswer(c.answer);
    const JobRun run = Print(printer_, u"TN47 Printer", settings_);
    EXPECT_EQ(run.written, c.printed) << run.error;
    EXPECT_EQ(run.stillSpooled, c.printed);
    EXPECT_EQ(run.suppressed, !c.printed);
    if (!c.printed) {
      EXPECT_EQ(run.error, tn47host::kJobCancelledAtStart);
    }
    EXPECT_EQ(uilib_stand_in::CountOf("Popup_UserAuthenticDlg"), c.printed ? 2 : 1);
    EXPECT_EQ(Dword(WSTR("UserAuthSet")), c.printed ? 1u : 0u);
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.shown + u"\n" + retryText);
    EXPECT_EQ(boxes[0].style & (MB_YESNO | MB_ICONINFORMATION), static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
  }
}

// Without the pop-up a login the device refuses is told once, with the failure text, and the job is cancelled.
TEST_F(StandInJobStartTest, ARefusedStoredLoginIsToldAndCancelsTheJob) {
  TurnOnPromptedAuthentication(printer_, 0, 1);
  StoreUser(printer_, u"alice");
  const std::u16string failureText = AuthMessageById(442);
  Script().Bidi_PrintStart_VerifyAndEncryptKey = [&](HANDLE, const char*, NVXCom*, OEMDEV*, DevOption*, WCHAR* text,
                                                     int, int) {
    std::memcpy(text, u"AuthIllegalPassword", 40);
    return 7;
  };
  const JobRun run = Print(printer_, u"TN47 Printer", settings_);
  EXPECT_FALSE(run.written);
  EXPECT_FALSE(run.stillSpooled);
  EXPECT_TRUE(run.suppressed);
  EXPECT_EQ(uilib_stand_in::CountOf("Popup_UserAuthenticDlg"), 0);
  EXPECT_EQ(Dword(WSTR("UserAuthSet")), 0u);
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, AuthMessage(7, "AuthIllegalPassword") + u"\n" + failureText);
  EXPECT_EQ(boxes[0].style & MB_YESNO, 0u);
}

// A user-interface library without its verification export cannot check the login: the job start counts that as
// a refusal (the general message; with the pop-up, No to asking again), never as a login, and the job is
// cancelled without the user's answers.
TEST_F(StandInJobStartTest, ALoginThatCannotBeVerifiedIsRefused) {
  StoreUser(printer_, u"alice");
  const std::u16string general = AuthMessageById(424);
  struct Case {
    int popup;
    std::u16string second;
  } cases[] = {{0, AuthMessageById(442)}, {1, AuthMessageById(350)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.popup ? "pop-up" : "stored login");
    uilib_stand_in::Reset();
    ResetDialogAutomation();
    TurnOnPromptedAuthentication(printer_, c.popup, 1);
    if (c.popup) QueueMessageBoxAnswer(IDNO);
    PlatformSetExportMissing(WSTR("TRAXQELU.DLL"), "Bidi_PrintStart_VerifyAndEncryptKey");
    const JobRun run = Print(printer_, u"TN47 Printer", settings_);
    PlatformSetExportMissing(WSTR("TRAXQELU.DLL"), "Bidi_PrintStart_VerifyAndEncryptKey", FALSE);
    EXPECT_FALSE(run.written);
    EXPECT_TRUE(run.suppressed);
    EXPECT_FALSE(run.stillSpooled);
    EXPECT_EQ(Dword(WSTR("UserAuthSet")), 0u);
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, general + u"\n" + c.second);
  }
}

// A capture job: the form-file dialog's file gets the job's header and is registered; at the first page it goes
// to the rendering plug-in and the job's output follows the header. A cancelled dialog cancels the job.
TEST_F(StandInJobStartTest, ACaptureJobWritesItsFormFileOrIsCancelledWithTheDialog) {
  const fs::path path = tmp() / "Form A.OVL";
  OEMDEV* dev = settings_.Oemdev();
  dev->bCreateForm = 1;
  dev->bOverlay = 0;
  dev->sizOutPaper = {2100, 2970};
  dev->nColorMode = 1;
  dev->nOrientation = 2;
  dev->nResoH = 600;
  struct Case {
    bool chosen;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    uilib_stand_in::Reset();
    if (c.chosen)
      Script().GetFormFileName = [&](FormFileRequest* request) {
        const std::u16string wide = path.u16string();
        std::memcpy(request->szFilePath, wide.c_str(), (wide.size() + 1) * 2);
        std::memcpy(request->szFormName, u"Form A", 14);
        return TRUE;
      };
    std::string header;  // the form file as the job start left it
    const JobRun run = Print(printer_, u"TN47 Printer", settings_, [&] { header = tn47test::ReadText(path); });
    EXPECT_EQ(uilib_stand_in::CountOf("GetFormFileName"), 1);
    EXPECT_EQ(uilib_stand_in::CountOf("Popup_UserAuthenticDlg"), 0);
    if (!c.chosen) {
      EXPECT_FALSE(run.written);
      EXPECT_TRUE(run.suppressed);
      EXPECT_FALSE(run.stillSpooled);
      EXPECT_FALSE(fs::exists(path));
      EXPECT_TRUE(Value(printer_, WSTR("FormCount")).empty());
      continue;
    }
    ASSERT_TRUE(run.written) << run.error;
    EXPECT_EQ(Dword(WSTR("FormCount")), 1u);
    EXPECT_EQ(Dword(WSTR("FormLastAccessed")), 1u);
    const std::vector<BYTE> stored = Value(printer_, WSTR("Form1"));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(stored.data()), stored.size() / 2), path.u16string());
    // The header the job start wrote: every byte not named is zero.
    ASSERT_EQ(header.size(), 224u);
    std::string expected(224, '\0');
    expected.replace(0, 4, "QLV2");
    expected[4] = 2;
    expected[6] = static_cast<char>(224);
    expected.replace(16, 6, "Form A");
    const int32_t width = 2100, length = 2970;
    expected.replace(80, 4, reinterpret_cast<const char*>(&width), 4);
    expected.replace(84, 4, reinterpret_cast<const char*>(&length), 4);
    expected[88] = 1;
    expected[90] = 2;
    expected[92] = static_cast<char>(600 & 0xFF);
    expected[93] = static_cast<char>(600 >> 8);
    EXPECT_EQ(header, expected);
    // The job's output follows it in the file.
    const std::string form = tn47test::ReadText(path);
    ASSERT_GT(form.size(), 224u);
    EXPECT_EQ(form.substr(0, 4), "QLV2");
    EXPECT_EQ(form.substr(224, 15), "%!PS-Adobe-3.0\n");
    EXPECT_EQ(form.find("@PJL"), std::string::npos);
  }
}

// Two users print to two printers at the same moment in one process: each job's values go to its own user
// and are taken from its own printer's options, however the two job starts interleave.
TEST_F(StandInJobStartTest, TwoUsersPrintingAtOnceGetTheirOwnValues) {
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("ann"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("ben"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Second"), WSTR("TN47-2 PS"), WSTR("IP_10.9.8.7")));
  HANDLE second = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(WSTR("Second"), &second, &access));
  TurnOnPromptedAuthentication(printer_, 0, 0);
  TurnOnPromptedAuthentication(second, 0, 0);
  // The two printers differ in their option count.
  DevOption options{};
  ASSERT_TRUE(ReadDevOptionData(second, PRINTER_DATA_DEV_OPTION, &options));
  options.OptionCount = 3;
  ASSERT_TRUE(WriteDevOptionData(second, PRINTER_DATA_DEV_OPTION, &options));
  struct Job {
    const char16_t* user;
    HANDLE printer;
    std::u16string printerName;
    std::vector<BYTE> auth = {}, list = {};
    bool written = false;
  } jobs[] = {{u"ann", printer_, u"TN47 Printer"}, {u"ben", second, u"Second"}};
  for (Job& j : jobs) {
    ASSERT_TRUE(PlatformStoreSetThreadUser(reinterpret_cast<LPCWSTR>(j.user)));
    StoreUser(j.printer, j.user);
    ASSERT_TRUE(PlatformStoreSetThreadUser(nullptr));
  }
  std::latch bothArrived(2);
  Script().Bidi_PrintStart_GetAuthCapability = [&](HANDLE, LPCWSTR, NVXCom*, DevOption*, char*, int) {
    bothArrived.arrive_and_wait();
    return 1;
  };
  std::vector<std::thread> threads;
  for (Job& j : jobs)
    threads.emplace_back([&, this] {
      PlatformStoreSetThreadUser(reinterpret_cast<LPCWSTR>(j.user));
      tn47host::UiDevmode dm = settings_;
      j.written = Print(j.printer, j.printerName, dm).written;
      j.auth = Value(j.printer, WSTR("UserAuth"));
      j.list = Value(j.printer, WSTR("OptionIdList"));
      PlatformStoreSetThreadUser(nullptr);
    });
  for (auto& t : threads) t.join();
  ClosePrinter(second);
  for (const Job& j : jobs) {
    EXPECT_TRUE(j.written);
    ASSERT_EQ(j.auth.size(), 604u);
    const std::u16string name(reinterpret_cast<const char16_t*>(j.auth.data() + 1), 3);
    EXPECT_EQ(name, j.user);
    ASSERT_EQ(j.list.size(), 260u);
  }
  int32_t firstCount = 0, secondCount = 0;
  std::memcpy(&firstCount, jobs[0].list.data(), 4);
  std::memcpy(&secondCount, jobs[1].list.data(), 4);
  EXPECT_EQ(secondCount, 3);
  EXPECT_NE(firstCount, 3);
}

// Through the tool: the stand-in's default answers confirm and verify the stored login, and the job file names
// the user.
TEST_F(StandInJobStartTest, TheToolPrintsTheConfirmedLogin) {
  TurnOnPromptedAuthentication(printer_);
  StoreUser(printer_, u"alice");
  std::ofstream(tmp() / "in.ps") << kDocument;
  std::string out;
  ASSERT_EQ(tn47hosttest::RunTn47host(
                "print in.ps -o job.prn --printer 'TN47 Printer' --driver-dir '" + folder_.string() + "'", &out, tmp()),
            0)
      << out;
  const std::string job = tn47test::ReadText(tmp() / "job.prn");
  EXPECT_EQ(PjlValue(job, "USERAUTH"), "ON");
  EXPECT_EQ(PjlValue(job, "AUTHUSER"), "alice");
}

}  // namespace
