// The USB status answer file: read only from an owner-only folder the library made, only as a regular file
// reached without a link, so that another local user cannot plant the printer's answer.
#include <gtest/gtest.h>
#include <platform/sleep_calls.h>
#include <platform/store_control.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "test_support.h"
#include "usb_status.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAnswer[] = "[PrinterStatus]\r\nTYPE=MFP\r\nDUPLEXUNIT=ENABLE\r\n";

fs::path HostOf(const std::string& platformPath) {
  std::u16string wide(platformPath.begin(), platformPath.end());
  return PlatformHostPath(reinterpret_cast<LPCWSTR>(wide.c_str()));
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UsbAnswerFile : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    tn47test::FreshStoreTest::SetUp();
    temp_ = HostOf("C:\\WINDOWS\\Temp");
    fs::create_directories(temp_);
  }

  // Runs the status export while a stand-in port monitor answers each status job it finds in the spool
  // with `answer(path of the answer file as the job names it)`.
  UsbPrinterStatus* QueryWithMonitor(const std::function<void(const std::string&)>& answer) {
    if (!printer_) {
      EXPECT_TRUE(PlatformStoreAddPort(WSTR("USB001"), nullptr, WSTR("USBPRINT\\TN47-2#1")));
      EXPECT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 USB"), WSTR("TN47-2 PS"), WSTR("USB001")));
      EXPECT_TRUE(OpenPrinterW(WSTR("TN47 USB"), &printer_, nullptr));
    }
    std::atomic<bool> done{false};
    std::thread monitor([&] {
      while (!done) {
        for (DWORD id = 1; id < 32; ++id) {
          if (seen_.count(id)) continue;
          std::string spool = PlatformSpoolFilePath(id);
          if (spool.empty() || !fs::exists(spool)) continue;
          std::string job = ReadText(spool);
          size_t at = job.find("COMMENT = \"");
          if (at == std::string::npos || !job.ends_with("\x1B%-12345X")) continue;
          size_t end = job.find('"', at + 11);
          if (end == std::string::npos) continue;
          seen_.insert(id);
          answer(job.substr(at + 11, end - at - 11));
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    UsbPrinterStatus* status = DDProc_GetPrinterStatus_USB(printer_);
    done = true;
    monitor.join();
    return status;
  }

  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    tn47test::FreshStoreTest::TearDown();
  }

  fs::path temp_;
  HANDLE printer_ = nullptr;
  std::set<DWORD> seen_;
};

// What may stand at the answer's name: only the regular file is read.
TEST_F(UsbAnswerFile, OnlyARegularFileIsRead) {
  const fs::path dir = temp_ / "answers";
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "real.ini", std::ios::binary) << kAnswer;
  fs::create_symlink(dir / "real.ini", dir / "link.ini");
  fs::create_symlink(dir / "missing.ini", dir / "dangling.ini");
  fs::create_directory_symlink(dir / "folder", dir / "folderlink.ini");
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);

  struct Case {
    const char* name;
    bool read;
  } cases[] = {
      {"real.ini", true},        {"link.ini", false},  // a link to a well-formed answer elsewhere
      {"dangling.ini", false},   {"folder", false},
      {"folderlink.ini", false}, {"fifo.ini", false},  // refused at once, without waiting for a writer
  };
  for (const auto& c : cases) {
    const std::string path = std::string("C:\\WINDOWS\\Temp\\answers\\") + c.name;
    UsbPrinterStatus* status = ReadPrinterStatusFile(path.c_str());
    EXPECT_EQ(status != nullptr, c.read) << c.name;
    if (status) {
      EXPECT_EQ(MapUsbOptionValue(status, "OpDuplex"), "EnaOpDuplex");
      DDProc_DeletePrinterStatus_USB(status);
    }
  }
  EXPECT_EQ(ReadText(dir / "real.ini"), kAnswer);
  EXPECT_FALSE(fs::exists(dir / "missing.ini"));
}

// The folder the job names is the library's own, for its user alone, whatever the process's umask.
TEST_F(UsbAnswerFile, AnswerFolderIsOwnerOnly) {
  const mode_t old = ::umask(0);
  mode_t folderMode = 07777;
  bool folderWasNew = false;
  UsbPrinterStatus* status = QueryWithMonitor([&](const std::string& path) {
    const fs::path host = HostOf(path);
    struct stat st {};
    if (::lstat(host.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folderMode = st.st_mode & 07777;
    folderWasNew = host.parent_path().parent_path() == temp_ && fs::is_empty(host.parent_path());
    std::ofstream(host, std::ios::binary) << kAnswer;
  });
  ::umask(old);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(folderMode, 0700u);
  EXPECT_TRUE(folderWasNew);
  EXPECT_EQ(MapUsbOptionValue(status, "OpDuplex"), "EnaOpDuplex");
  DDProc_DeletePrinterStatus_USB(status);
}

// Something other than the printer's answer put at the answer's name is never read.
TEST_F(UsbAnswerFile, PlantedAnswerIsRefused) {
  const fs::path decoy = temp_ / "decoy.ini";
  std::ofstream(decoy, std::ios::binary) << kAnswer;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"link to a well-formed answer", [&](const fs::path& at) { fs::create_symlink(decoy, at); }},
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    fs::path planted;
    ULONGLONG sleepsAtPlant = 0;
    UsbPrinterStatus* status = QueryWithMonitor([&](const std::string& path) {
      planted = HostOf(path);
      c.plant(planted);
      sleepsAtPlant = platform::SleepCalls();
    });
    EXPECT_EQ(status, nullptr) << c.what;
    if (status) DDProc_DeletePrinterStatus_USB(status);
    EXPECT_FALSE(planted.empty()) << c.what;
    // No waiting out: the library's next look finds the planted file and gives up. It may be in the middle of
    // one wait when the file appears; another wait would mean it took the file for no answer yet.
    EXPECT_LE(platform::SleepCalls() - sleepsAtPlant, 1u) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(planted))) << c.what;  // removed by the library
    EXPECT_FALSE(fs::exists(planted.parent_path())) << c.what;
  }
  EXPECT_EQ(ReadText(decoy), kAnswer);
}

}  // namespace
