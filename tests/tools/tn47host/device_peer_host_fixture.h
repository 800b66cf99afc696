// tn47host against a device on a loopback address that answers SNMP (snmpd, counting the requests it gets) and
// the web API (the device peer): the driver folder copied with the stand-in TRAXQELO beside it, and the tool run
// on that folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "nvx_device_peer.h"
#include "snmpd_agent.h"
#include "test_support.h"
#include "tn47host_runner.h"

namespace tn47hosttest {

class DevicePeerHostTest : public tn47test::FreshStoreTest {
 protected:
  // Starts the agent and the peer on address (otherAddress: the peer's certificates' other address); the tests
  // skip without snmpd.
  void StartDevice(const char* address, const char* otherAddress) {
    if (!snmpdtest::SnmpdInstalled()) GTEST_SKIP() << "snmpd is not installed";
    FreshStoreTest::SetUp();
    started_ = true;
    agent_ = std::make_unique<snmpdtest::Agent>(address, snmpdtest::DeviceOverrides(), snmpdtest::kPrivateTables,
                                                snmpdtest::DevicePrivateTables(), "tarvek", true);
    certs_ = std::make_unique<tn47test::NvxCertificates>(address, otherAddress);
    ASSERT_TRUE(certs_->ok());
    peer_ = std::make_unique<tn47test::NvxDevicePeer>(address, *certs_, "leaf", "{}");
    ASSERT_TRUE(peer_->ok());
    settings_ =
        std::make_unique<tn47test::NvxSettingsFile>(tmp() / "TRAXQELO.INI", peer_->configPort(), certs_->caFile());
    drivers_ = tmp() / "drivers";
    std::filesystem::create_directories(drivers_);
    for (const auto& e : std::filesystem::directory_iterator(tn47test::DriverDir()))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), drivers_ / e.path().filename());
    std::filesystem::copy_file(tn47test::DriverDir().parent_path() / "outside" / "TRAXQELO.DLL",
                               drivers_ / "TRAXQELO.DLL");
    for (int i = 0; i < 50 && agent_->log().find("NET-SNMP version") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The web-API library's TLS threads are beyond the leak checker at the tool's exit (see README).
    oldAsan_ = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }
  void SetUp() override {}
  void TearDown() override {
    if (!started_) return;
    ::setenv("ASAN_OPTIONS", oldAsan_.c_str(), 1);
    peer_.reset();
    certs_.reset();
    agent_.reset();
    FreshStoreTest::TearDown();
  }
  int Run(const std::string& args, std::string* out) {
    return RunTn47host(args + " --driver-dir '" + drivers_.string() + "'", out, tmp());
  }

  std::unique_ptr<snmpdtest::Agent> agent_;
  std::unique_ptr<tn47test::NvxCertificates> certs_;
  std::unique_ptr<tn47test::NvxDevicePeer> peer_;
  std::unique_ptr<tn47test::NvxSettingsFile> settings_;
  std::filesystem::path drivers_;

 private:
  bool started_ = false;
  std::string oldAsan_;
};

}  // namespace tn47hosttest
