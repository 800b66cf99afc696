// The web-API client and the stand-in TRAXQELO against a device peer speaking HTTP and TLS on loopback.
#include <gtest/gtest.h>
#include <platform/diagnostics.h>
#include <platform/store_control.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nvx_client.h"
#include "nvx_device_peer.h"
#include "nvx_library.h"
#include "test_support.h"

namespace {

// Drives the client through HTTP and TLS exchanges on loopback and checks both what it returns and
// what the peer logged. One peer, one set of certificates and one loaded library serve the whole
// suite, while the settings file and the com are new for each test. Most tests set the peer's JSON
// answer, open an access, ask for the capability or log in, and clean up. The com outlives its
// accesses, so its cached flags decide whether a request reaches the peer.
constexpr char kAddress[] = "127.0.0.85";
constexpr char kOtherAddress[] = "127.0.0.86";
constexpr double kVersion = 4.2;

// Both arguments are spliced in as raw JSON. The extra text follows the last member, so it has to
// begin with a comma, and it may repeat a key: the capability test passes a second "capability"
// and expects its values, so the later one has to win in the peer's parser.
std::string Device(const std::string& configuration, const std::string& extra = "") {
  return R"({"configuration": )" + configuration + R"(,
    "capability": {"authType": "Device", "servers": [{"number": 3, "name": "Directory"}],
                   "accountTrack": "Password", "anonymousLogin": true, "revision": 7},
    "users": {"alice": "Pw-4711!"},
    "devicePassword": "Dev-Info-9",
    "encryption": {"keyKind": "UserDefined", "passPhrase": "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    "stamps": {"entries": [{"number": 4, "valid": true, "name": "Confidential"}]},
    "overlays": {"entries": [{"number": 1, "valid": true, "name": "Letterhead", "paper": "A4", "orientation": "Lef",
                              "color": "Black", "year": 2024, "month": "05", "day": "17", "resolution": "Dpi600x600"},
                             {"number": 2, "valid": false, "name": "Invoice"}]},
    "permanent": {"headerFooters": [{"state": "On", "name": "Footer A", "dateFormat": "Date3", "timeFormat": "Time2",
                                     "headerText": "Top", "footerText": "Bottom", "footerJobNum": "On"}]})" +
         extra + "}";
}

const std::string kSecure = R"({"port": 0, "secure": true, "refused": false, "driverUser": false})";

std::u16string U(const std::filesystem::path& p) { return p.u16string(); }

class NvxPeer : public tn47test::FreshStoreTest {
 protected:
  static void SetUpTestSuite() {
    certs_ = new tn47test::NvxCertificates(kAddress, kOtherAddress);
    // The peer starts with an empty object because a full answer must name its API port, which is
    // known only once it runs; SetUp supplies that answer.
    peer_ = new tn47test::NvxDevicePeer(kAddress, *certs_, "leaf", "{}");
    // The stand-in beside a TRAXQELU name of a folder of its own.
    folder_ = new tn47test::TempDir;
    std::filesystem::copy_file(tn47test::DriverDir().parent_path() / "outside" / "TRAXQELO.DLL",
                               folder_->path() / "TRAXQELO.DLL");
    // No file of this name is put in the folder. The loader uses the path for its folder and binds
    // the TRAXQELO.DLL there, so the copy has to come first.
    const std::u16string file = U(folder_->path() / "TRAXQELU.DLL");
    InitDeviceAccessLock();
    LoadNvxLibrary(reinterpret_cast<LPCWSTR>(file.c_str()));
  }
  static void TearDownTestSuite() {
    // The library goes before its folder, as Windows does not delete a DLL file that is still
    // loaded.
    FreeNvxLibraryAndLock();
    delete folder_;
    delete peer_;
    delete certs_;
    peer_ = nullptr;
    certs_ = nullptr;
  }
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(certs_->ok()) << "openssl could not make the certificates";
    ASSERT_TRUE(peer_->ok()) << "the device peer did not start";
    ASSERT_TRUE(NvxLibraryBound());
    settings_ =
        std::make_unique<tn47test::NvxSettingsFile>(tmp() / "TRAXQELO.INI", peer_->configPort(), certs_->caFile());
    // The peer is shared, so each test begins by replacing the answer the previous one left and
    // then empties the log; request counts cover this test alone.
    Answer(Device(Config(true)));
    peer_->ClearLog();
    com_ = NVXCom_Create();
    ASSERT_NE(com_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, and com_ may then still be null;
    // deleting null just returns 0.
    NVXCom_Delete(com_);
    settings_.reset();
    FreshStoreTest::TearDown();
  }
  // A port below zero means the running peer's API port. Other values pass unchanged: Config(true,
  // false, false, 1) gives port 1, secure true and both other flags false.
  static std::string Config(bool secure, bool refused = false, bool driverUser = false, int port = -1) {
    return R"({"port": )" + std::to_string(port < 0 ? peer_->apiPort() : port) + R"(, "secure": )" +
           (secure ? "true" : "false") + R"(, "refused": )" + (refused ? "true" : "false") + R"(, "driverUser": )" +
           (driverUser ? "true" : "false") + "}";
  }
  void Answer(const std::string& json) { peer_->SetFixture(json); }
  // A configuration cached in com_ is used without a request. Null comes back when the
  // configuration cannot be fetched or carries a refusal; otherwise the caller releases the access
  // with NVX_Cleanup.
  NVXAccess* Open(const char* address = kAddress) { return CreateNvxAccess(kVersion, com_, address); }

  static tn47test::NvxCertificates* certs_;
  static tn47test::NvxDevicePeer* peer_;
  static tn47test::TempDir* folder_;
  std::unique_ptr<tn47test::NvxSettingsFile> settings_;
  NVXCom* com_ = nullptr;
};

tn47test::NvxCertificates* NvxPeer::certs_ = nullptr;
tn47test::NvxDevicePeer* NvxPeer::peer_ = nullptr;
tn47test::TempDir* NvxPeer::folder_ = nullptr;

TEST_F(NvxPeer, ConfigurationCachedInTheComIsReusedUntilItsFlagIsCleared) {
  for (int round = 0; round < 2; ++round) {
    // Round 0 fetches the configuration. Round 1 opens after the peer has switched to a refusal
    // and still succeeds, because the com keeps the first answer beyond the life of its access.
    NVXAccess* access = Open();
    ASSERT_NE(access, nullptr) << round;
    EXPECT_EQ(access->port, peer_->apiPort());
    EXPECT_EQ(access->secure, 1);
    EXPECT_STREQ(access->address, kAddress);
    NVX_Cleanup(access);
    // The device changes its mind; the cached answer still holds.
    Answer(Device(Config(true, true)));
  }
  EXPECT_EQ(peer_->Count("GET /configuration"), 1);
  EXPECT_EQ(com_->configCached, 1u);
  com_->configCached = 0;
  EXPECT_EQ(Open(), nullptr) << "a fresh check sees the refusal";
  EXPECT_EQ(peer_->Count("GET /configuration"), 2);
}

TEST_F(NvxPeer, RefusedConfigurationPortLeavesTheFallbackPortAndItsDetail) {
  settings_->Write(1, certs_->caFile(), 2000, 5000, 1 << 20);  // nothing listens on port 1
  // The check runs on a hand-made access because CreateNvxAccess returns null on this failure,
  // leaving no record from which to read the port and the detail.
  NVXAccess access{};
  access.version = kVersion;
  access.errorText = "";
  EXPECT_EQ(CheckNvxConfiguration(&access, kAddress), 0);
  EXPECT_EQ(access.port, 50001);
  EXPECT_EQ(access.secure, 0);
  EXPECT_EQ(access.lastResult, 4);
  EXPECT_STREQ(access.errorText, "ConnectionRefused");
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(com_->configCached, 0u);

  // The configuration answers an API port nobody listens on.
  settings_->Write(peer_->configPort(), certs_->caFile(), 2000, 5000, 1 << 20);
  Answer(Device(Config(true, false, false, 1)));
  // Opening succeeds since it needs the configuration port alone. The dead API port shows up at
  // the first request made through the access.
  NVXAccess* open = Open();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(GetNvxAuthCapability(com_, open), 0);
  EXPECT_EQ(open->lastResult, 4);
  EXPECT_STREQ(open->errorText, "ConnectionRefused");
  NVX_Cleanup(open);
}

TEST_F(NvxPeer, CapabilityIsReadCachedAndTypedWithServersCapped) {
  // 25 servers meet a limit of 20. Numbers start at 1, so the last one kept, at index 19, has
  // number 20. The first name has 47 characters and comes back cut to 33.
  std::string servers;
  for (int i = 0; i < 25; ++i)
    servers += std::string(i ? "," : "") + R"({"number": )" + std::to_string(i + 1) +
               R"(, "name": "Server with a name much longer than its field )" + std::to_string(i) + R"("})";
  Answer(Device(Config(true), R"(, "capability": {"authType": "MiddleServer", "servers": [)" + servers +
                                  R"(], "accountTrack": "OnWithUserAuthentication", "anonymousLogin": false,
                                  "revision": 12})"));
  NVXAccess* access = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(GetNvxAuthCapability(com_, access), 1);
  EXPECT_EQ(NVX_GetAuthType(access), NVXAuthMiddleServer);
  EXPECT_EQ(access->capability.serverCount, 20);
  EXPECT_EQ(access->capability.servers[19].number, 20);
  EXPECT_EQ(std::strlen(access->capability.servers[0].name), 33u);
  EXPECT_STREQ(access->capability.accountTrack, "OnWithUserAuthentication");
  EXPECT_EQ(access->capability.revision, 12);
  EXPECT_EQ(com_->capabilityCached, 1u);
  NVX_Cleanup(access);
  access = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(GetNvxAuthCapability(com_, access), 1);
  EXPECT_EQ(access->capability.revision, 12);
  NVX_Cleanup(access);
  EXPECT_EQ(peer_->Count("GET /auth/capability"), 1);
}

// Each failure of the device's answer: result 4, the named detail, nothing stored.
TEST_F(NvxPeer, FailedAnswersGiveTheirDetailAndNoPartialRecord) {
  // The defaults are 5000 ms and 1048576 bytes; a case lowers one when it has to hit that limit.
  // The silent peer waits 5 s against 300 ms, and the oversized answer has 100000 bytes against
  // 4096.
  struct Case {
    const char* name;
    const char* fault;
    const char* detail;
    long answerTimeoutMs = 5000;
    long cap = 1 << 20;
  } cases[] = {
      {"silent", R"({"kind": "silent", "seconds": 5})", "Timeout", 300},
      {"malformed", R"({"kind": "malformed"})", "MalformedAnswer"},
      {"oversized", R"({"kind": "oversized", "bytes": 100000})", "AnswerTooLarge", 5000, 4096},
      {"server error", R"({"kind": "status", "status": 500})", "DeviceError"},
      {"device keyword", R"({"kind": "status", "status": 403, "error": "AccessLocked"})", "AccessLocked"},
      {"keyword with blanks", R"({"kind": "status", "status": 403, "error": "Access Locked"})", "DeviceError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_->Write(peer_->configPort(), certs_->caFile(), 2000, c.answerTimeoutMs, c.cap);
    // The fault is tied to the capability path, so the configuration is still answered normally
    // and Open succeeds.
    Answer(Device(Config(true), std::string(R"(, "faults": {"/auth/capability": )") + c.fault + "}"));
    com_->configCached = com_->capabilityCached = 0;
    NVXAccess* access = Open();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(GetNvxAuthCapability(com_, access), 0);
    EXPECT_EQ(access->lastResult, 4);
    // The device's own error word becomes the detail when it has the form of a keyword, as
    // AccessLocked does; with a blank in it the general DeviceError is given.
    EXPECT_STREQ(access->errorText, c.detail);
    EXPECT_EQ(com_->capabilityCached, 0u);
    EXPECT_EQ(access->capability.authType[0], 0) << "no partial record";
    NVX_Cleanup(access);
  }
}

TEST_F(NvxPeer, RefusalFlagFailsTheAccess) {
  Answer(Device(Config(true, true)));
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(com_->configCached, 0u);
}

TEST_F(NvxPeer, CertificatesOfAnotherCaOrAnotherAddressAreRefused) {
  struct Case {
    const char* kind;
    const char* detail;
  } cases[] = {{"foreign", "CertificateNotTrusted"}, {"elsewhere", "CertificateNameMismatch"}};
  ASSERT_TRUE(certs_->MakeOthers());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A second peer runs with the certificate kind of this case. Its first fixture names the
    // shared peer's API port, since its own is known only after construction; the next fixture
    // replaces it, and the settings then send the client here.
    tn47test::NvxDevicePeer other(kAddress, *certs_, c.kind, Device(Config(true)));
    ASSERT_TRUE(other.ok());
    other.SetFixture(Device(Config(true, false, false, other.apiPort())));
    settings_->Write(other.configPort(), certs_->caFile(), 2000, 5000, 1 << 20);
    com_->configCached = com_->capabilityCached = 0;
    // Opening does not depend on the certificate, but the connection for the capability does. It
    // is refused before the request is sent, so the peer logs none.
    NVXAccess* access = Open();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(GetNvxAuthCapability(com_, access), 0);
    EXPECT_EQ(access->lastResult, 4);
    EXPECT_STREQ(access->errorText, c.detail);
    NVX_Cleanup(access);
    EXPECT_EQ(other.Count("GET /auth/capability"), 0) << "nothing was asked over the refused connection";
  }
}

TEST_F(NvxPeer, LoginOverAPlainConnectionSendsNothing) {
  // With secure false the access still opens, so it is the login that refuses, before the name and
  // password leave the client.
  Answer(Device(Config(false)));
  NVXAccess* access = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(OpenNvxAccess(access), 1);
  EXPECT_EQ(LoginNvxAccess(access, FALSE, 1, "alice", "Pw-4711!", "", "", 0, nullptr, nullptr), 0);
  EXPECT_EQ(access->lastResult, 4);
  EXPECT_STREQ(access->errorText, "InsecureConnection");
  EXPECT_EQ(access->loggedIn, 0u);
  NVX_Cleanup(access);
  EXPECT_EQ(peer_->Count("POST /session/login"), 0);
}

TEST_F(NvxPeer, LoginThenReadsAndNoPasswordInLogDebugOrRegistry) {
  platform::SetDebugCapture(true);
  NVXAccess* access = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(GetNvxAuthCapability(com_, access), 1);
  EXPECT_EQ(LoginNvxAccess(access, FALSE, 1, "bob", "wrong", "", "", 0, nullptr, nullptr), 0);
  EXPECT_STREQ(access->errorText, "LoginFailed");
  ASSERT_EQ(LoginNvxAccess(access, FALSE, 1, "alice", "Pw-4711!", "Sales", "", 3, nullptr, nullptr), 1);
  EXPECT_EQ(access->loggedIn, 1u);

  DevStampList stamps{};
  ASSERT_EQ(GetNvxStampInfo(access, &stamps), 1);
  EXPECT_EQ(stamps.count, 1);
  EXPECT_STREQ(stamps.entries[0].name, "Confidential");
  DevOverlayList overlays{};
  ASSERT_EQ(GetNvxOverlayInfo(access, &overlays), 1);
  ASSERT_EQ(overlays.count, 2);
  EXPECT_EQ(overlays.entries[1].valid, 0);
  DevHeaderFooterList headerFooters{};
  ASSERT_EQ(GetNvxHeaderFooterSetting(access, &headerFooters), 1);
  EXPECT_STREQ(headerFooters.entries[0].state, "On");
  // Every field at its offset of the 1000-byte entry and the 184-byte overlay entry.
  const DevHeaderFooterEntry& hf = headerFooters.entries[0];
  EXPECT_STREQ(hf.name, "Footer A");
  EXPECT_STREQ(hf.dateFormat, "Date3");
  EXPECT_STREQ(hf.timeFormat, "Time2");
  EXPECT_STREQ(hf.headerText, "Top");
  EXPECT_STREQ(hf.footerText, "Bottom");
  EXPECT_STREQ(hf.footerJobNum, "On");
  // The fixture has no headerJobNum; an absent member gives an empty string and does not fail the
  // read.
  EXPECT_STREQ(hf.headerJobNum, "");
  const DevOverlayEntry& ovl = overlays.entries[0];
  EXPECT_STREQ(ovl.name, "Letterhead");
  EXPECT_STREQ(ovl.paper, "A4");
  EXPECT_STREQ(ovl.orientation, "Lef");
  EXPECT_STREQ(ovl.color, "Black");
  EXPECT_EQ(+ovl.year, 2024);
  EXPECT_STREQ(ovl.month, "05");
  EXPECT_STREQ(ovl.day, "17");
  EXPECT_STREQ(ovl.resolution, "Dpi600x600");
  NVXEncryptionAnswer key{};
  ASSERT_EQ(GetNvxEncryptionSetting(access, &key), 1);
  EXPECT_STREQ(key.keyKind, "UserDefined");
  EXPECT_STREQ(key.passPhrase, "ABCDEFGHIJKLMNOPQRST") << "at most 20 characters";
  // Cleanup logs a logged-in access out, so the peer's log is read after it; earlier, the logout
  // line would be missing.
  NVX_Cleanup(access);

  const std::string log = peer_->Log();
  EXPECT_EQ(peer_->Count("POST /session/login 200 user=alice"), 1) << log;
  EXPECT_EQ(peer_->Count("POST /session/logout 200"), 1) << log;
  EXPECT_EQ(log.find("Pw-4711!"), std::string::npos);
  std::u16string debug = platform::CapturedDebugText();
  platform::SetDebugCapture(false);
  EXPECT_EQ(debug.find(u"Pw-4711!"), std::u16string::npos);
  // Text just written to the store may still sit in a -wal or -journal side file, so these are
  // searched along with the main file.
  for (const char* suffix : {"", "-wal", "-journal"})
    EXPECT_EQ(tn47test::ReadText(store_path().string() + suffix).find("Pw-4711!"), std::string::npos) << suffix;
}

TEST_F(NvxPeer, AnonymousLoginAndAnswersLoginSendWhatTheDeviceExpects) {
  NVXAccess* access = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(GetNvxAuthCapability(com_, access), 1);
  ASSERT_EQ(LoginNvxAccess(access, TRUE, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), 1);
  NVX_Cleanup(access);
  EXPECT_EQ(peer_->Count("POST /session/login 200 anonymous"), 1) << peer_->Log();

  // The answers list travels instead of a login record.
  char name[] = "Project", value[] = "42", text[] = "identifier";
  // Room for one entry after a 16-byte start. LPTR zeroes the block, so fields not set below are
  // null or 0.
  auto* list = static_cast<NVXLoginExtraList*>(LocalAlloc(LPTR, 16 + sizeof(NVXLoginExtraEntry)));
  ASSERT_NE(list, nullptr);
  list->text = text;
  list->count = 1;
  list->entries[0].name = name;
  list->entries[0].valueCount = 1;
  list->entries[0].values[0] = value;
  access = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(OpenNvxAccess(access), 1);
  // The fixture has no user x, so success shows that the answers were sent in place of the name
  // and password.
  EXPECT_EQ(LoginNvxAccess(access, FALSE, 1, "x", "y", "", "", 0, text, list), 1);
  NVX_Cleanup(access);
  // The login does not take the list over. The test frees the block, while the strings it points
  // to are local arrays.
  LocalFree(list);
  EXPECT_EQ(peer_->Count("POST /session/login 200 answers=1"), 1) << peer_->Log();
}

TEST_F(NvxPeer, DriverUserReadsCarryTheDeviceInformationPassword) {
  // With driverUser on, the reads below run without any login; each one brings the device
  // information password in its own call.
  Answer(Device(Config(true, false, true)));
  NVXAccess* access = Open();
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->config.driverUser, 1u);
  DevOverlayList overlays{};
  EXPECT_EQ(GetNvxOverlayInfoForDriver(access, "wrong", &overlays), 0);
  EXPECT_STREQ(access->errorText, "GeneralPasswordMismatch");
  EXPECT_EQ(overlays.count, 0);
  ASSERT_EQ(GetNvxOverlayInfoForDriver(access, "Dev-Info-9", &overlays), 1);
  EXPECT_EQ(overlays.count, 2);
  DevStampList stamps{};
  EXPECT_EQ(GetNvxStampInfoForDriver(access, "Dev-Info-9", &stamps), 1);
  DevHeaderFooterList headerFooters{};
  EXPECT_EQ(GetNvxHeaderFooterForDriver(access, "Dev-Info-9", &headerFooters), 1);
  NVXEncryptionAnswer key{};
  EXPECT_EQ(GetNvxEncryptionSettingForDriver(access, "Dev-Info-9", &key), 1);
  NVX_Cleanup(access);
  EXPECT_EQ(peer_->Count("POST /session/login"), 0);
  EXPECT_EQ(peer_->Log().find("Dev-Info-9"), std::string::npos);
}

// Two threads' conversations never meet inside the library; the same calls made without the lock do.
TEST_F(NvxPeer, CallsNeverOverlapInsideTheLibraryUnderTheLock) {
  using OverlapFn = int (*)();
  auto overlaps =
      reinterpret_cast<OverlapFn>(reinterpret_cast<void*>(GetProcAddress(NvxLibrary(), "NVXOverlappingEntries")));
  ASSERT_NE(overlaps, nullptr);
  // The delay stretches each call, giving the other thread time to enter the library if nothing
  // held it back.
  Answer(Device(Config(true), R"(, "delay": 0.02)"));
  const int before = overlaps();
  // Each round makes its own com, so no answer comes from a cache: two threads with three rounds
  // give the 6 capability requests counted below. A failed access is skipped here and shows as a
  // lower count.
  auto conversation = [] {
    for (int i = 0; i < 3; ++i) {
      NVXCom* com = NVXCom_Create();
      NVXAccess* access = CreateNvxAccess(kVersion, com, kAddress);
      if (access) GetNvxAuthCapability(com, access);
      NVX_Cleanup(access);
      NVXCom_Delete(com);
    }
  };
  std::thread a(conversation), b(conversation);
  a.join();
  b.join();
  EXPECT_EQ(overlaps(), before);
  EXPECT_EQ(peer_->Count("GET /auth/capability 200"), 6);

  // The same library entered from two threads without the lock.
  using CheckFn = int (*)(double, double, const char*, NVXConfigInfo*);
  auto check =
      reinterpret_cast<CheckFn>(reinterpret_cast<void*>(GetProcAddress(NvxLibrary(), "NVXConfigurationCheck")));
  ASSERT_NE(check, nullptr);
  auto unlocked = [check] {
    NVXConfigInfo info{};
    for (int i = 0; i < 3; ++i) check(kVersion, 42.06, kAddress, &info);
  };
  std::thread c(unlocked), d(unlocked);
  c.join();
  d.join();
  // This half shows that the counter does notice overlaps; without it, the unchanged count above
  // would say nothing about the lock.
  EXPECT_GT(overlaps(), before);
}

}  // namespace
