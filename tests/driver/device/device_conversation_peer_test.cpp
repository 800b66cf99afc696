// Device conversations against one device on a loopback address that answers SNMP (a private snmpd) and the
// web API (the device peer): the options acquired, the entry points of the UI plug-in, the readers, the
// login check and their messages.
#include <arpa/inet.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bidi_exports.h"
#include "device_conversation.h"
#include "device_fixture.h"
#include "device_readers.h"
#include "device_shims.h"
#include "dialog_utils.h"
#include "key_material.h"
#include "middle_server_cache.h"
#include "nvx_device_peer.h"
#include "oemdev_builder.h"
#include "shared_utils.h"
#include "snmpd_agent.h"
#include "ui_encryption.h"
#include "user_auth_store.h"
#include "wait_window.h"

namespace {

using devtest::W;

// The SNMP agent and the web API peer both listen on this address, so one printer entry pointing
// here reaches both halves of the device.
constexpr char kAddress[] = "127.0.0.82";
constexpr char kSilent[] = "127.0.0.83";  // nobody answers there but a counting socket

// Counts the datagrams sent to UDP port 161 of an address, answering none.
// Counts the datagrams that reach an address's port 161. Flushed() sends a marker of its own to the port and
// waits until the marker arrives: every datagram sent there before it has arrived by then (one queue, in order).
class UdpCounter {
 public:
  // The address lock is taken in the initialiser list, before the socket is bound. A failed socket
  // or bind raises nothing here, so a test has to check bound() before it relies on the count.
  explicit UdpCounter(const std::string& address) : lock_(address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    address_.sin_family = AF_INET;
    address_.sin_port = htons(161);
    ::inet_pton(AF_INET, address.c_str(), &address_.sin_addr);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)) == 0;
    // The thread starts last because it reads fd_ at once. It also runs when no socket could be
    // opened: poll ignores a negative descriptor and just times out, so the loop still ends on
    // stop_.
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms timeout lets the loop look at stop_ again when no datagram arrives, which
        // bounds how long the destructor waits in join.
        if (::poll(&p, 1, 50) > 0) {
          char buf[2048];
          const ssize_t n = ::recv(fd_, buf, sizeof(buf), 0);
          // An error must be dropped before the length is cast to size_t, where -1 would become a
          // huge string length.
          if (n < 0) continue;
          std::lock_guard<std::mutex> hold(mutex_);
          // Markers are told apart by their whole content and counted separately, so a flush does
          // not raise the number it returns.
          if (std::string(buf, static_cast<size_t>(n)) == kMarker)
            ++markers_;
          else
            ++count_;
          arrived_.notify_all();
        }
      }
    });
  }
  // The thread has to be joined before the socket is closed. Otherwise it could poll a descriptor
  // number that has already been given to something else.
  ~UdpCounter() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }
  // The datagrams that arrived before a marker sent now; -1 when the marker is not seen within ten seconds.
  int Flushed() {
    const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The mutex is held from here until the wait releases it, so the receiving thread cannot count
    // this marker before wanted is fixed. On a second call markers_ is 1 and wanted is 2, so the
    // earlier marker does not end the wait.
    std::unique_lock<std::mutex> hold(mutex_);
    const int wanted = markers_ + 1;
    // The size leaves out the terminating zero, so 18 bytes travel and the receiver's string
    // comparison matches. A short or failed send gives -1 rather than waiting ten seconds for
    // nothing.
    const bool sent = out >= 0 && ::sendto(out, kMarker, sizeof kMarker - 1, 0, reinterpret_cast<sockaddr*>(&address_),
                                           sizeof(address_)) == static_cast<ssize_t>(sizeof kMarker - 1);
    if (out >= 0) ::close(out);
    if (!sent || !arrived_.wait_for(hold, std::chrono::seconds(10), [&] { return markers_ >= wanted; })) return -1;
    // wait_for has taken the mutex again, so the count is read under the lock the receiving thread
    // writes it with.
    return count_;
  }

 private:
  static constexpr char kMarker[] = "udp-counter-marker";
  // Declared first and therefore destroyed last: the address is given up after the destructor has
  // closed the socket.
  snmptest::AddressLock lock_;
  int fd_ = -1;
  sockaddr_in address_{};
  bool bound_ = false;
  // Atomic because the destructor sets it without holding the mutex. The two counters below are
  // guarded by mutex_ instead.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  int count_ = 0;
  int markers_ = 0;
  std::thread thread_;
};

// The slow parts (agent, certificates, web API peer) are shared by the whole suite, while settings
// file, printer handle, DevOption, OEMDEV, sheet state and connection are made anew for each test.
// Tests change the peer's answers through Device(), so SetUp puts the default answers back and
// empties the request log.
class DeviceConversation : public tn47test::FreshStoreTest {
 protected:
  static void SetUpTestSuite() {
    devtest::UiLibraryOnce::Attach();
    // Leaving here keeps agent_ null, which SetUp and TearDown use as the sign to do nothing. The
    // library is attached before this check because TearDownTestSuite detaches it in either case.
    if (!snmpdtest::SnmpdInstalled()) return;
    agent_ = new snmpdtest::Agent(kAddress, snmpdtest::DeviceOverrides(), snmpdtest::kPrivateTables,
                                  snmpdtest::DevicePrivateTables());
    certs_ = new tn47test::NvxCertificates(kAddress, "127.0.0.84");
    // The peer starts with an empty fixture; SetUp fills it through Device(). It is given the
    // certificates, so TearDownTestSuite deletes it before them.
    peer_ = new tn47test::NvxDevicePeer(kAddress, *certs_, "leaf", "{}");
  }
  static void TearDownTestSuite() {
    delete peer_;
    delete certs_;
    delete agent_;
    peer_ = nullptr;
    certs_ = nullptr;
    agent_ = nullptr;
    devtest::UiLibraryOnce::Detach();
  }
  void SetUp() override {
    // The skip returns before the base class is set up. TearDown therefore tests the same pointer
    // and leaves the base class alone too.
    if (!agent_) GTEST_SKIP() << "snmpd is not installed";
    FreshStoreTest::SetUp();
    ASSERT_TRUE(certs_->ok() && peer_->ok());
    const std::u16string keys = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
    ASSERT_TRUE(LoadKeyMaterialFile(W(keys)));
    // The settings file names the peer's configuration port and the CA file. The port of the API
    // itself is a different one, which the configuration answer carries.
    settings_ =
        std::make_unique<tn47test::NvxSettingsFile>(tmp() / "TRAXQELO.INI", peer_->configPort(), certs_->caFile());
    devtest::AddNetworkPrinter(u"Office", kAddress);
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(OpenPrinterW(WSTR("Office"), &printer_, &admin));
    dev_ = DefaultDevOption();
    oem_ = std::make_unique<OEMDEV>(DefaultOEMDEV());
    sheet_ = std::make_unique<SheetUiState>();
    com_ = NVXCom_Create();
    Device();
    WaitForAgent();
    // Cleared after the set-up has finished, so that the request counts and the empty-log checks
    // in a test cover that test's own calls.
    peer_->ClearLog();
    automation::ResetDialogAutomation();
  }
  void TearDown() override {
    if (!agent_) return;
    NVXCom_Delete(com_);
    if (printer_) ClosePrinter(printer_);
    settings_.reset();
    ResetKeyMaterial();
    automation::ResetDialogAutomation();
    FreshStoreTest::TearDown();
  }
  static void WaitForAgent() {
    // Tries up to 50 times with 100 ms between tries, about five seconds plus the time of the
    // calls. It gives up without failing; a test that needs SNMP then fails on its own
    // expectations.
    for (int i = 0; i < 50 && !MIB_Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  static bool MIB_Ready() {
    using Fn = BOOL(WINAPI*)(LPCSTR);
    // The entry is cast by way of void* to the signature it is called with. A missing entry counts
    // as not ready instead of being called.
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(DeviceLibrary().MIB_IsAccessOK));
    return fn && fn(kAddress);
  }
  // What the device answers over the web API.
  void Device(const std::string& authType = "Server", const std::string& accountTrack = "AccountPassword",
              bool anonymous = true, const std::string& extra = "", bool driverUser = false,
              const std::string& phrase = "Key-For-Jobs") {
    // The JSON is joined from plain text with no escaping, so arguments must not contain quotes or
    // backslashes. The extra text lands just before the last brace and has to begin with a comma,
    // as in ", "faults": {...}". SetFixture replaces the earlier answers, so arguments left out
    // return to their defaults.
    peer_->SetFixture(R"({"configuration": {"port": )" + std::to_string(peer_->apiPort()) +
                      R"(, "secure": true, "refused": false, "driverUser": )" + (driverUser ? "true" : "false") +
                      R"(}, "capability": {"authType": ")" + authType + R"(", "accountTrack": ")" + accountTrack +
                      R"(", "anonymousLogin": )" + (anonymous ? "true" : "false") +
                      R"(, "revision": 1}, "users": {"alice": "Pw-4711!", "bob": "Bob-Secret-2"},
                          "devicePassword": "Dev-Info-9",
                          "encryption": {"keyKind": "UserDefined", "passPhrase": ")" +
                      phrase + R"("},
                          "stamps": {"entries": [{"number": 4, "valid": true, "name": "Confidential"}]},
                          "permanent": {"headerFooters": [{"state": "On", "name": "Footer A"}]},
                          "overlays": {"entries": [{"number": 2, "valid": true, "name": "Letterhead"}]})" +
                      extra + "}");
  }
  // The job's user with a password stored encrypted as the OEMDEV keeps it.
  void User(const char* name, const char* password, uint8_t type = 1) {
    // Type 1 makes the stored name and password count as a recorded user; with type 2 the stamp
    // reader below ignores them although they are filled in.
    oem_->nUserType = type;
    std::memset(oem_->szUserName, 0, sizeof(oem_->szUserName));
    // Each char is widened on its own, so this works for ASCII names. The field was zeroed first,
    // which supplies the terminator and removes a longer earlier name.
    for (size_t i = 0; name[i]; ++i) oem_->szUserName[i] = static_cast<WCHAR>(name[i]);
    std::memset(oem_->szUserPass, 0, sizeof(oem_->szUserPass));
    std::strcpy(oem_->szUserPass, password);
    // Encrypts in place: the clear password is overwritten in the 81-byte field and the returned
    // length is kept beside it. The assertion after it leaves this helper alone, not the calling
    // test.
    oem_->nUserPassLen = static_cast<int16_t>(EncryptUiString(printer_, oem_->szUserPass, 81));
    ASSERT_GT(oem_->nUserPassLen, 0);
  }
  int32_t UpdateFlag() { return ReadUpdateFlag(printer_); }
  // Joins caption and text of each recorded box, so comparing the whole list checks the number,
  // order and wording of the boxes at once. Box() builds the expected entry in the same form from
  // message slots.
  std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> out;
    for (const auto& b : automation::MessageBoxes()) out.push_back(b.caption + u"|" + b.text);
    return out;
  }
  static std::u16string Msg(int slot) {
    WCHAR text[320] = {};
    GetMessageText(slot, text, 320);
    return reinterpret_cast<const char16_t*>(text);
  }
  static std::u16string Box(int caption, int text) { return Msg(caption) + u"|" + Msg(text); }

  static snmpdtest::Agent* agent_;
  static tn47test::NvxCertificates* certs_;
  static tn47test::NvxDevicePeer* peer_;
  std::unique_ptr<tn47test::NvxSettingsFile> settings_;
  HANDLE printer_ = nullptr;
  DevOption dev_{};
  std::unique_ptr<OEMDEV> oem_;
  std::unique_ptr<SheetUiState> sheet_;
  NVXCom* com_ = nullptr;
};

snmpdtest::Agent* DeviceConversation::agent_ = nullptr;
tn47test::NvxCertificates* DeviceConversation::certs_ = nullptr;
tn47test::NvxDevicePeer* DeviceConversation::peer_ = nullptr;

TEST_F(DeviceConversation, OptionsFromSnmpBecomeSelections) {
  // Starting from the disabled value makes the enabled result below proof of a write.
  devtest::Select(&dev_, "OpHDD", "DisOpHDD");
  devtest::Select(&dev_, "OpMachine", "TN47-2C55");  // the device answers a machine the list lacks
  int options = -1, trays = -1;
  ASSERT_EQ(AcquireDeviceOptions(887, 0, 0, kAddress, DeviceLibrary().hModule, WSTR("Office"), &dev_, &options, &trays),
            0);
  EXPECT_EQ(devtest::Selected(dev_, "OpHDD"), devtest::ValueIndex("OpHDD", "EnaOpHDD"));
  EXPECT_EQ(devtest::Selected(dev_, "OpMachine"), devtest::ValueIndex("OpMachine", "TN47-2C55"));
  // The disk went from disabled to enabled, which is the change reported here. The second call
  // finds it enabled already and reports 0.
  EXPECT_EQ(options, 1);
  EXPECT_EQ(trays, 0) << "SNMP answers no tray media";

  // The same answers again: nothing changed; an answer the list lacks never counts as a change.
  ASSERT_EQ(AcquireDeviceOptions(887, 0, 0, kAddress, DeviceLibrary().hModule, WSTR("Office"), &dev_, &options, &trays),
            0);
  EXPECT_EQ(options, 0);

  // A device that cannot be reached leaves the DevOption as it was.
  devtest::Select(&dev_, "OpHDD", "DisOpHDD");
  // The whole structure is compared byte by byte, so a change to a field this test does not name
  // is caught as well.
  const DevOption before = dev_;
  EXPECT_EQ(AcquireDeviceOptions(887, 0, 0, kSilent, DeviceLibrary().hModule, WSTR("Office"), &dev_, &options, &trays),
            11);
  EXPECT_EQ(std::memcmp(&before, &dev_, sizeof(dev_)), 0);
  // The address answers but no printer of that name was added, which gives 3 instead of the 11 for
  // an unreachable device. Null is passed for both result pointers here.
  EXPECT_EQ(AcquireDeviceOptions(887, 0, 0, kAddress, DeviceLibrary().hModule, WSTR("Nobody"), &dev_, nullptr, nullptr),
            3);
  EXPECT_EQ(std::memcmp(&before, &dev_, sizeof(dev_)), 0);
}

TEST_F(DeviceConversation, PrinterInitialisationStoresAuthenticationAndTheKeyEncrypted) {
  // The three options start at the opposite of what the device reports, so each expectation below
  // needs a real update.
  devtest::Select(&dev_, "OpHDD", "DisOpHDD");
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_Dis");
  devtest::Select(&dev_, "DevAccountTrack", "DevAccountTrack_Dis");
  Device("Server", "AccountPassword", true, "", false, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");  // 32 characters
  ASSERT_EQ(Bidi_PrnterEvent_Initialize(printer_, WSTR("Office"), com_, oem_.get(), &dev_), 0);
  EXPECT_EQ(devtest::Selected(dev_, "OpHDD"), devtest::ValueIndex("OpHDD", "EnaOpHDD"));
  EXPECT_EQ(devtest::Selected(dev_, "DevUserAuthentication"),
            devtest::ValueIndex("DevUserAuthentication", "DevUserAuthentic_GeneralSV"));
  EXPECT_EQ(devtest::Selected(dev_, "DevAccountTrack"), devtest::ValueIndex("DevAccountTrack", "DevAccountTrack_Ena"));
  EXPECT_EQ(dev_.nEncryptionKey, 1);
  ASSERT_GT(dev_.nEncPassPhraseLen, 0);
  // The search runs over the raw bytes of the whole DevOption, not just the phrase field. Ten
  // letters are enough to find a shortened copy too.
  const std::string raw(reinterpret_cast<const char*>(&dev_), sizeof(dev_));
  EXPECT_EQ(raw.find("ABCDEFGHIJ"), std::string::npos) << "the phrase is never kept in the clear";
  char phrase[74] = {};
  std::memcpy(phrase, dev_.szEncPassPhrase, sizeof(dev_.szEncPassPhrase));
  // Decrypts in place within the 74-byte buffer, starting from the stored length, and returns the
  // length of the clear text. Of the 32 characters, A to T remain, which are 20.
  const uint32_t n = DecryptUiString(printer_, phrase, static_cast<uint32_t>(dev_.nEncPassPhraseLen), 74);
  EXPECT_EQ(std::string(phrase, n), "ABCDEFGHIJKLMNOPQRST") << "the first 20 characters";
  EXPECT_EQ(peer_->Count("POST /session/login 200 anonymous"), 1) << peer_->Log();
  EXPECT_EQ(peer_->Count("GET /encryption 200"), 1);
}

TEST_F(DeviceConversation, PrinterInitialisationWithoutAutomaticAcquisitionAsksNothing) {
  // Bound before the printer is added, so a datagram sent at any point of the test would be queued
  // and counted.
  UdpCounter counter(kSilent);
  ASSERT_TRUE(counter.bound());
  devtest::AddNetworkPrinter(u"Quiet", kSilent);
  dev_.AutoAcquisition = 0;
  const DevOption before = dev_;
  // The handle is still that of Office, but the name passed is Quiet, whose address is the one
  // being counted.
  EXPECT_EQ(Bidi_PrnterEvent_Initialize(printer_, WSTR("Quiet"), com_, oem_.get(), &dev_), 0);
  // Flushed() gives -1 when the marker gets lost, so a counter that does not work cannot be
  // mistaken for silence.
  EXPECT_EQ(counter.Flushed(), 0);
  EXPECT_EQ(peer_->Log(), "");
  EXPECT_EQ(std::memcmp(&before, &dev_, sizeof(dev_)), 0);

  // A USB printer has no address at initialisation: 4, the DevOption untouched.
  devtest::AddUsbPrinter(u"Usb", u"USB009", PRINTER_ATTRIBUTE_ENABLE_BIDI, 0);
  // Acquisition is switched on again so that the 4 comes from the missing address and not from the
  // early exit tested above. The snapshot is taken after this change.
  dev_.AutoAcquisition = 1;
  const DevOption usbBefore = dev_;
  EXPECT_EQ(Bidi_PrnterEvent_Initialize(printer_, WSTR("Usb"), com_, oem_.get(), &dev_), 4);
  EXPECT_EQ(std::memcmp(&usbBefore, &dev_, sizeof(dev_)), 0);
}

TEST_F(DeviceConversation, AFailingSyncAtInitialisationIsFifteenAfterTheOptionsWereRead) {
  devtest::Select(&dev_, "OpHDD", "DisOpHDD");
  // Just the capability request fails, with status 500. The SNMP step has run by then, and its
  // disk option stays in the DevOption despite the error result.
  Device("Server", "AccountPassword", true, R"(, "faults": {"/auth/capability": {"kind": "status", "status": 500}})");
  EXPECT_EQ(Bidi_PrnterEvent_Initialize(printer_, WSTR("Office"), com_, oem_.get(), &dev_), kBidiWebApiFailed);
  EXPECT_EQ(devtest::Selected(dev_, "OpHDD"), devtest::ValueIndex("OpHDD", "EnaOpHDD"));
}

TEST_F(DeviceConversation, AReaderWithoutARecordedUserAndNoAnonymousLoginAsksForNoLogin) {
  Device("Server", "AccountPassword", false);
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_GeneralSV");
  // Name and password are correct, so it is the type 2 that keeps them from being used. With
  // anonymous login off as well, no login is left to try and the reader shows message 441.
  User("alice", "Pw-4711!", 2);
  DevStampList stamps{};
  EXPECT_EQ(ReadDeviceStampNames(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get(), &stamps), 0);
  EXPECT_EQ(peer_->Count("POST /session/login"), 0) << peer_->Log();
  EXPECT_EQ(peer_->Count("GET /files/6"), 0);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{Box(8, 441)});

  // The recorded user logs in and reads.
  User("alice", "Pw-4711!", 1);
  // Drops the box recorded by the first read; otherwise the check for no boxes at the end would
  // see it.
  automation::ResetDialogAutomation();
  ASSERT_EQ(ReadDeviceStampNames(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get(), &stamps), 1);
  EXPECT_EQ(stamps.count, 1);
  EXPECT_STREQ(stamps.entries[0].name, "Confidential");
  EXPECT_EQ(peer_->Count("POST /session/login 200 user=alice"), 1) << peer_->Log();
  EXPECT_STREQ(sheet_->szDeviceAddress, kAddress);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DeviceConversation, VerifyWithAWrongPasswordGivesTheDetailAndNoKey) {
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_GeneralSV");
  User("alice", "not-the-password");
  WCHAR detail[64];
  // Filled with a visible character so that the zeros expected later must have been written by the
  // call.
  std::fill(std::begin(detail), std::end(detail), u'#');
  const int r = Bidi_PrintStart_VerifyAndEncryptKey(printer_, kAddress, com_, oem_.get(), &dev_, detail, 64, 0);
  EXPECT_NE(r, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(detail)), u"LoginFailed");
  // "LoginFailed" takes indexes 0 to 10 and its terminator index 11, so from 12 on this checks
  // that the rest of the 64 characters was cleared.
  for (int i = 12; i < 64; ++i) ASSERT_EQ(detail[i], 0) << i;
  // A rejected login ends the call before the key is requested; the accepted one below does fetch
  // it.
  EXPECT_EQ(peer_->Count("GET /encryption"), 0) << peer_->Log();

  User("alice", "Pw-4711!");
  EXPECT_EQ(Bidi_PrintStart_VerifyAndEncryptKey(printer_, kAddress, com_, oem_.get(), &dev_, detail, 64, 0), 0);
  EXPECT_EQ(peer_->Count("GET /encryption 200"), 1) << "the job needs the key once the user is accepted";
  EXPECT_EQ(dev_.nEncryptionKey, 1);
}

TEST_F(DeviceConversation, AuthCapabilityWithARoomOfOneOnlyClearsTheAddress) {
  char address[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // A size of 1 leaves room for the terminator alone. The filler after it shows that the size
  // passed is respected, not the real size of the array.
  EXPECT_EQ(Bidi_PrintStart_GetAuthCapability(printer_, WSTR("Office"), com_, &dev_, address, 1), 1);
  EXPECT_EQ(address[0], 0);
  EXPECT_EQ(address[1], 'x') << "nothing beyond the given size";
  char whole[64];
  std::memset(whole, 'x', sizeof(whole));
  EXPECT_EQ(Bidi_PrintStart_GetAuthCapability(printer_, WSTR("Office"), com_, &dev_, whole, 5), 1);
  EXPECT_STREQ(whole, "127.");
  EXPECT_EQ(UpdateFlag(), 1);
  EXPECT_EQ(devtest::Selected(dev_, "DevUserAuthentication"),
            devtest::ValueIndex("DevUserAuthentication", "DevUserAuthentic_GeneralSV"));
}

TEST_F(DeviceConversation, ARefusedConfigurationMakesVerifyOneWithUpdateFlagBack) {
  peer_->SetFixture(R"({"configuration": {"port": 1, "secure": true, "refused": true}})");
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_GeneralSV");
  // VerifyDeviceLogin writes its detail as narrow text, unlike the Bidi entry point, which fills a
  // wide buffer.
  char detail[kVerifyDetailBytes];
  User("alice", "Pw-4711!");
  EXPECT_EQ(VerifyDeviceLogin(nullptr, printer_, com_, &dev_, oem_.get(), detail, 0, 0), 1);
  // The update flag is checked after a refused configuration, a good login and a rejected one,
  // since it must read 1 again however the verification ended.
  EXPECT_EQ(UpdateFlag(), 1);
  Device();
  EXPECT_EQ(VerifyDeviceLogin(nullptr, printer_, com_, &dev_, oem_.get(), detail, 0, 0), 0);
  EXPECT_EQ(UpdateFlag(), 1);
  User("alice", "wrong");
  EXPECT_NE(VerifyDeviceLogin(nullptr, printer_, com_, &dev_, oem_.get(), detail, 0, 0), 0);
  EXPECT_STREQ(detail, "LoginFailed");
  EXPECT_EQ(UpdateFlag(), 1);
}

TEST_F(DeviceConversation, AModelWithoutWebApiShowsNoWaitWindowButOpensAnAccess) {
  dev_.Option[devtest::OptionSlot("OpMachine")] = 99;  // no machine: version 0
  ASSERT_EQ(ModelNvxVersion(&dev_), 0);
  // The counter is compared with its value from before the call, so window loops run by earlier
  // tests do not matter.
  const long passes = WaitWindowLoopPasses();
  DevStampList stamps{};
  User("alice", "Pw-4711!");
  // The result is left unchecked on purpose: the point is that the loop count stays the same while
  // one capability request reaches the peer.
  ReadDeviceStampNames(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get(), &stamps);
  EXPECT_EQ(WaitWindowLoopPasses(), passes);
  EXPECT_EQ(peer_->Count("GET /auth/capability"), 1) << peer_->Log();
}

TEST_F(DeviceConversation, ListsForSettingsWithAFailingLoginAreDoneWithNothingRead) {
  Device("Server", "AccountPassword", false);
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_GeneralSV");
  User("alice", "wrong");
  oem_->bHeadFooter = 1;
  // Preset to 1 so that the 0 expected after the failed login shows that the flag was cleared, not
  // merely left unset.
  sheet_->bHeaderFooterRead = 1;
  EXPECT_EQ(RefreshDeviceListsForSettings(nullptr, printer_, WSTR("Office"), com_, &dev_, oem_.get(), sheet_.get()), 1);
  EXPECT_EQ(sheet_->bHeaderFooterRead, 0);
  EXPECT_EQ(sheet_->bOverlayRead, 0);
  EXPECT_EQ(peer_->Count("GET /permanent/5"), 0);

  User("alice", "Pw-4711!");
  // Both calls return 1, so the result does not tell whether a list was read; the read flags in
  // the sheet do.
  EXPECT_EQ(RefreshDeviceListsForSettings(nullptr, printer_, WSTR("Office"), com_, &dev_, oem_.get(), sheet_.get()), 1);
  EXPECT_EQ(sheet_->bHeaderFooterRead, 1);
  EXPECT_STREQ(reinterpret_cast<DevHeaderFooterList*>(sheet_->HeaderFooterList)->entries[0].name, "Footer A");
  EXPECT_EQ(sheet_->bOverlayRead, 0) << "the overlay list only for the device-overlay dialog type";
}

TEST_F(DeviceConversation, DriverUserModeWithAWrongPasswordShowsItsMessage) {
  // The last argument turns on driverUser. The password is then taken from the sheet state and has
  // to match the fixture's devicePassword, "Dev-Info-9", not that of a user.
  Device("Server", "AccountPassword", false, "", true);
  const std::u16string wrong = u"Not-It";
  // Copies UTF-16 units with the terminator: six characters plus one, times two, are 14 bytes.
  // Without the terminator, the rest of a longer earlier password would stay attached.
  std::memcpy(sheet_->szNuvexPasswordW, wrong.c_str(), (wrong.size() + 1) * 2);
  EXPECT_EQ(ReadDeviceOverlaysVerbose(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get()), 0);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{Box(8, 447)});
  EXPECT_EQ(automation::MessageBoxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  // The wrong password is turned down without a login request reaching the device.
  EXPECT_EQ(peer_->Count("POST /session/login"), 0);

  automation::ResetDialogAutomation();
  const std::u16string right = u"Dev-Info-9";
  std::memcpy(sheet_->szNuvexPasswordW, right.c_str(), (right.size() + 1) * 2);
  EXPECT_EQ(ReadDeviceOverlaysVerbose(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get()), 1);
  EXPECT_EQ(sheet_->bOverlayRead, 1);
  EXPECT_STREQ(reinterpret_cast<DevOverlayList*>(sheet_->OverlayList)->entries[0].name, "Letterhead");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DeviceConversation, AnotherMachineAnsweredNoLeavesTheDevOption) {
  dev_.AutoAcquisition = 0;
  devtest::Select(&dev_, "OpHDD", "DisOpHDD");
  const DevOption before = dev_;
  AcquisitionRequest request{};
  // Starting at -1 makes the zeros below proof that the call wrote these results.
  int declined = -1, reset = -1, changed = -1;
  // The answer has to be queued before the call, because the box comes up inside it.
  automation::QueueMessageBoxAnswer(IDNO);
  // Declining is not an error: the call returns 1 and reports the refusal through declined.
  EXPECT_EQ(AcquireDeviceConfiguration(nullptr, printer_, com_, &dev_, oem_.get(), sheet_.get(), &request, &declined,
                                       &reset, &changed),
            1);
  EXPECT_EQ(declined, 1);
  EXPECT_EQ(reset, 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(std::memcmp(&before, &dev_, sizeof(dev_)), 0);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{Box(8, 438)});
  EXPECT_EQ(peer_->Log(), "") << "nothing asked of the web API";
  FreeAcquisitionRequest(&request);
}

TEST_F(DeviceConversation, TwoUsersVerifyingAtOnceLogInAsThemselvesAndCacheUnderTheirOwnKeys) {
  // Both users must exist in the store before the threads switch to them, since update flag, count
  // and control information are kept per user.
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("alice"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("bob"), nullptr, FALSE));
  Device("MiddleServer", "None", false,
         R"(, "middleServer": {"identifier": "form-7", "items": [{"number": 1, "key": "room", "caption": "Room",
            "type": 1, "inputState": 3, "default": "A1"}], "closingText": "thanks"})");
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_InterSV");
  auto run = [&](const char16_t* user, const char* name, const char* password, int* result) {
    // The store user is chosen per thread and comes first, so everything the thread reads or
    // writes afterwards falls under its own user.
    PlatformStoreSetThreadUser(reinterpret_cast<LPCWSTR>(user));
    // The User() helper cannot be used here because it writes to the shared oem_. Each thread has
    // its own OEMDEV, connection and DevOption copy and shares the printer handle; dev_ itself is
    // just read while both run.
    auto oem = std::make_unique<OEMDEV>(DefaultOEMDEV());
    oem->nUserType = 1;
    for (size_t i = 0; name[i]; ++i) oem->szUserName[i] = static_cast<WCHAR>(name[i]);
    std::strcpy(oem->szUserPass, password);
    oem->nUserPassLen = static_cast<int16_t>(EncryptUiString(printer_, oem->szUserPass, 81));
    NVXCom* com = NVXCom_Create();
    DevOption dev = dev_;
    char detail[kVerifyDetailBytes];
    int kind = 0;
    for (int i = 0; i < 3; ++i) {
      // A failed communication check, or a kind other than the 4 expected for the middle server,
      // sets a bit of its own. Results are combined with OR, so a failure in one of the three
      // rounds is not hidden by a later success.
      if (!Bidi_PrintStart_IsCommunicate(printer_, &dev, com, kAddress, &kind) || kind != 4) *result |= 0x100;
      *result |= VerifyDeviceLogin(nullptr, printer_, com, &dev, oem.get(), detail, 0, 0);
    }
    NVXCom_Delete(com);
    PlatformStoreSetThreadUser(nullptr);
  };
  int a = 0, b = 0;
  std::thread ta(run, u"alice", "alice", "Pw-4711!", &a);
  std::thread tb(run, u"bob", "bob", "Bob-Secret-2", &b);
  ta.join();
  tb.join();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // Each of the three rounds logs in again, which makes three logins per user, while the middle
  // server form is fetched in the first round and then taken from the cache.
  EXPECT_EQ(peer_->Count("POST /session/login 200 user=alice"), 3) << peer_->Log();
  EXPECT_EQ(peer_->Count("POST /session/login 200 user=bob"), 3);
  EXPECT_EQ(peer_->Count("GET /middleserver 200"), 2) << "one fetch per user, then each cache is current";
  for (const char16_t* user : {u"alice", u"bob"}) {
    // The main thread takes on each user in turn to look into that user's part of the store, then
    // goes back to the process's own user.
    PlatformStoreSetThreadUser(reinterpret_cast<LPCWSTR>(user));
    auto setting = std::make_unique<MiddleServerSetting>();
    EXPECT_EQ(ReadControlInfo(printer_, setting.get()), 1);
    EXPECT_STREQ(setting->identifier, "form-7");
    int32_t count = 0;
    EXPECT_TRUE(ReadUpdateCount(printer_, &count));
    // One fetch raised the count once; the two later rounds left it alone.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ReadUpdateFlag(printer_), 1);
    PlatformStoreSetThreadUser(nullptr);
  }
  auto none = std::make_unique<MiddleServerSetting>();
  // Read with no thread user set. A cache written under the wrong user during the threads' work
  // would turn up here.
  EXPECT_EQ(ReadControlInfo(printer_, none.get()), 0) << "nothing under the process's own user";
}

}  // namespace
