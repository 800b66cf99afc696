// The middle-server cache kept in step with a device peer: when the questions are fetched, what is stored
// with them, and when nothing is asked.
#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <cstring>
#include <memory>
#include <string>

#include "interim_answers.h"
#include "key_material.h"
#include "library_startup.h"
#include "middle_server_cache.h"
#include "nvx_client.h"
#include "nvx_device_peer.h"
#include "nvx_library.h"
#include "printer_fixture.h"
#include "user_auth_store.h"

namespace {

// The certificates, the peer and each access must use the same loopback address, or the connection
// would not reach the peer under the name it was certified for.
constexpr char kAddress[] = "127.0.0.87";

// Builds the inside of a JSON array, with a comma before every entry but the first; 0 gives an
// empty text. Numbers start at 1 and names at 0, so Items(2) gives number 1 with "q0" and number 2
// with "q1".
std::string Items(int n) {
  std::string items;
  for (int i = 0; i < n; ++i)
    items += std::string(i ? "," : "") + R"({"number": )" + std::to_string(i + 1) + R"(, "key": "q)" +
             std::to_string(i) + R"(", "caption": "Question", "type": 1, "inputState": 3, "default": "d)" +
             std::to_string(i) + R"("})";
  return items;
}

// The certificates, the peer and the loaded libraries serve all tests, while the settings file,
// the keys and the printer are made for each one. Device decides what the peer will answer, Sync
// holds one conversation with it, and Fetches and Count show whether the questions were asked for
// and how often a new set was counted.
class MiddleServerSync : public tn47test::OfficePrinterTest {
 protected:
  static void SetUpTestSuite() {
    // Made before the peer, which is built from them, and deleted after it.
    certs_ = new tn47test::NvxCertificates(kAddress, "127.0.0.88");
    peer_ = new tn47test::NvxDevicePeer(kAddress, *certs_, "leaf", "{}");
    const std::u16string file = (tn47test::DriverDir() / "TRAXQELU.DLL").u16string();
    AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(file.c_str()));
    // The driver folder holds no TRAXQELO: the stand-in is bound from a folder of its own.
    folder_ = new tn47test::TempDir;
    std::filesystem::copy_file(tn47test::DriverDir().parent_path() / "outside" / "TRAXQELO.DLL",
                               folder_->path() / "TRAXQELO.DLL");
    // Names a file that is not in this folder: only TRAXQELO.DLL was copied there, and it is
    // looked for beside the given path.
    const std::u16string beside = (folder_->path() / "TRAXQELU.DLL").u16string();
    LoadNvxLibrary(reinterpret_cast<LPCWSTR>(beside.c_str()));
  }
  static void TearDownTestSuite() {
    DetachUiLibrary();
    delete folder_;
    delete peer_;
    delete certs_;
  }
  void SetUp() override {
    OfficePrinterTest::SetUp();
    // What the suite made is checked here for each test, so a peer that did not start stops the
    // body of every test.
    ASSERT_TRUE(certs_->ok() && peer_->ok());
    ASSERT_TRUE(NvxLibraryBound());
    const std::u16string keys = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
    ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(keys.c_str())));
    settings_ =
        std::make_unique<tn47test::NvxSettingsFile>(tmp() / "TRAXQELO.INI", peer_->configPort(), certs_->caFile());
    // The starting point of the tests: revision 5 and twelve questions, two more than are kept.
    Device("MiddleServer", 5, 12);
    // Fetches counts from here on.
    peer_->ClearLog();
  }
  void TearDown() override {
    // The settings file lies in the test's temporary folder, so it is given up before the base
    // class tears down.
    settings_.reset();
    ResetKeyMaterial();
    OfficePrinterTest::TearDown();
  }
  // Replaces the peer's whole answer, including the faults, so a fault set for one case is gone
  // with the next call. The texts go into the JSON as they are and must not need escaping.
  void Device(const std::string& authType, int revision, int items, const std::string& faults = "{}") {
    peer_->SetFixture(R"({"configuration": {"port": )" + std::to_string(peer_->apiPort()) +
                      R"(, "secure": true}, "capability": {"authType": ")" + authType + R"(", "revision": )" +
                      std::to_string(revision) + R"(}, "middleServer": {"identifier": "form-1", "items": [)" +
                      Items(items) + R"(], "closingText": "thanks"}, "faults": )" + faults + "}");
  }
  // One conversation's sync: a fresh access and cache, as a sheet or job makes them.
  int Sync() {
    NVXCom* com = NVXCom_Create();
    NVXAccess* access = CreateNvxAccess(4.2, com, kAddress);
    // Not fatal, because this function returns a value; the next line therefore has to guard
    // against a null access.
    EXPECT_NE(access, nullptr);
    const int known = access ? SyncMiddleServerCache(access, com, printer_) : 0;
    // The access was created from com, so it is released first.
    NVX_Cleanup(access);
    NVXCom_Delete(com);
    return known;
  }
  int Fetches() const { return peer_->Count("GET /middleserver"); }
  int32_t Count() {
    // No test expects -1, so a count that was not read cannot pass for a stored one.
    int32_t v = -1;
    ReadUpdateCount(printer_, &v);
    return v;
  }

  static tn47test::NvxCertificates* certs_;
  static tn47test::NvxDevicePeer* peer_;
  static tn47test::TempDir* folder_;
  std::unique_ptr<tn47test::NvxSettingsFile> settings_;
};

tn47test::NvxCertificates* MiddleServerSync::certs_ = nullptr;
tn47test::NvxDevicePeer* MiddleServerSync::peer_ = nullptr;
tn47test::TempDir* MiddleServerSync::folder_ = nullptr;

TEST_F(MiddleServerSync, AFetchStoresTheQuestionsTheirRevisionTheCountAndDefaultAnswers) {
  // Nothing is stored yet, so the first sync has to fetch.
  ASSERT_EQ(Sync(), 1);
  EXPECT_EQ(Fetches(), 1);
  auto setting = std::make_unique<MiddleServerSetting>();
  ASSERT_EQ(ReadControlInfo(printer_, setting.get()), 1);
  // The count is the device's 12, although the eleventh item below is already empty.
  EXPECT_EQ(setting->count, 12);
  EXPECT_STREQ(setting->items[9].key, "q9");
  EXPECT_EQ(setting->items[10].type, 0);
  int32_t renewal = 0, reset = 0;
  EXPECT_TRUE(ReadRenewalFlag(printer_, &renewal));
  // The renewal flag holds the device's revision; comparing the two is what decides about the next
  // fetch.
  EXPECT_EQ(renewal, 5);
  EXPECT_TRUE(ReadResetFlag(printer_, &reset));
  EXPECT_EQ(reset, 1);
  EXPECT_EQ(Count(), 1) << "a missing count becomes 1";
  InterimUI answers{};
  ASSERT_TRUE(ReadInterimUI(printer_, reinterpret_cast<BYTE*>(&answers)));
  // Answers exist only for the ten questions that were kept.
  EXPECT_EQ(answers.count, 10);
  EXPECT_STREQ(answers.identifier, "form-1");

  // The same revision again: nothing is fetched.
  ASSERT_EQ(Sync(), 1);
  EXPECT_EQ(Fetches(), 1);
  // A new revision: fetched, counted.
  Device("MiddleServer", 6, 2);
  // Revision 6 differs from the stored 5, so the questions are fetched and the count goes from 1
  // to 2.
  ASSERT_EQ(Sync(), 1);
  EXPECT_EQ(Fetches(), 2);
  EXPECT_EQ(Count(), 2);
}

TEST_F(MiddleServerSync, RevisionZeroWithoutRenewalFlagAndAValidCopyFetchesNothing) {
  auto setting = std::make_unique<MiddleServerSetting>();
  std::memset(setting.get(), 0, sizeof(MiddleServerSetting));
  setting->count = 1;
  setting->items[0].type = 1;
  // No renewal flag is written with the copy. A missing flag together with revision 0 counts as up
  // to date, so the device's three questions are not fetched.
  WriteControlInfo(printer_, 0, setting.get());
  Device("MiddleServer", 0, 3);
  ASSERT_EQ(Sync(), 1);
  EXPECT_EQ(Fetches(), 0);
}

TEST_F(MiddleServerSync, TheCountWrapsBeforeItsLimit) {
  // One below the largest 32-bit value. The next step would reach that limit, so the count starts
  // again at 1.
  ASSERT_TRUE(WriteUpdateCount(printer_, 0x7FFFFFFE));
  ASSERT_EQ(Sync(), 1);
  EXPECT_EQ(Count(), 1);
}

TEST_F(MiddleServerSync, TheSameRevisionFetchedAgainKeepsTheCountAndAnswersOnceReset) {
  ASSERT_EQ(Sync(), 1);
  InterimUI mine{};
  mine.count = 1;
  // A name the device never sends, so finding it later proves that the answers were not replaced
  // by defaults.
  std::strcpy(mine.answers[0].key, "mine");
  ASSERT_TRUE(WriteInterimUI(printer_, reinterpret_cast<const BYTE*>(&mine)));
  DeleteControlInfo(printer_);  // lost copy, same revision on the device
  ASSERT_EQ(Sync(), 1);
  EXPECT_EQ(Fetches(), 2);
  // The revision is still 5, so the second fetch restores the copy without being counted as a new
  // set.
  EXPECT_EQ(Count(), 1);
  InterimUI back{};
  ASSERT_TRUE(ReadInterimUI(printer_, reinterpret_cast<BYTE*>(&back)));
  EXPECT_STREQ(back.answers[0].key, "mine") << "ResetFlag was already set: the answers stay";
}

TEST_F(MiddleServerSync, UpdateFlagsAndFailedFetches) {
  struct Case {
    const char* name;
    int32_t updateFlag;
    const char* authType;
    const char* faults;
    bool copyStays;
    int fetches;
  } cases[] = {
      {"no refresh", 0, "MiddleServer", "{}", true, 0},
      {"device left the middle server, flag 1", 1, "Device", "{}", true, 0},
      {"device left the middle server, flag 2", 2, "Device", "{}", false, 0},
      {"fetch fails, flag 1", 1, "MiddleServer", R"({"/middleserver": {"kind": "status", "status": 500}})", true, 1},
      {"fetch fails, flag 2", 2, "MiddleServer", R"({"/middleserver": {"kind": "status", "status": 500}})", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto setting = std::make_unique<MiddleServerSetting>();
    std::memset(setting.get(), 0, sizeof(MiddleServerSetting));
    setting->count = 1;
    setting->items[0].type = 5;
    // Written anew for each case, because a case with flag 2 deletes it. The stored revision 1
    // differs from the device's 9, so only the flag, the login type or the fault can keep new
    // questions out.
    WriteControlInfo(printer_, 1, setting.get());
    WriteRenewalFlag(printer_, 1);
    ASSERT_TRUE(WriteUpdateFlag(printer_, c.updateFlag));
    Device(c.authType, 9, 2, c.faults);
    // Brings the number of fetches back to 0, so that each case is counted alone.
    peer_->ClearLog();
    // The sync reports 1 even when the fetch fails or the copy is deleted, so the result does not
    // tell whether questions are stored.
    EXPECT_EQ(Sync(), 1);
    EXPECT_EQ(Fetches(), c.fetches);
    // Flag 1 keeps the old questions when no new ones can be had; flag 2 drops them.
    EXPECT_EQ(ReadControlInfo(printer_, nullptr), c.copyStays ? 1 : 0);
    int32_t renewal = 0;
    EXPECT_TRUE(ReadRenewalFlag(printer_, &renewal));
    // Revision 9 is not recorded, so a later sync still sees a difference.
    EXPECT_EQ(renewal, 1) << "nothing stored";
  }
}

}  // namespace
