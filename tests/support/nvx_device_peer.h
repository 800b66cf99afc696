// The device peer for tests of the device web-API client: a Python server (nvx_device/nvx_device.py) on a
// loopback address with a plain configuration port and a TLS API port, both ephemeral, started here and
// stopped by its process id (also when a test fails: the destructor stops it).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "test_support.h"

namespace tn47test {

// A test CA and certificates for a peer address, made with the openssl command in a 0700 folder: the leaf
// of the address signed by the CA (what the client trusts); on demand one signed by another CA and one for
// another address.
class NvxCertificates {
 public:
  NvxCertificates(const std::string& address, const std::string& otherAddress);
  bool ok() const { return ok_; }
  // The certificates of another CA and for another address, made on first need.
  bool MakeOthers();
  std::filesystem::path caFile() const { return dir_.path() / "ca.pem"; }
  // kind: "leaf" (good), "foreign" (another CA), "elsewhere" (another address).
  std::filesystem::path cert(const std::string& kind) const { return dir_.path() / (kind + ".pem"); }
  std::filesystem::path key(const std::string& kind) const { return dir_.path() / (kind + ".key"); }

 private:
  TempDir dir_;
  bool ok_ = false;
  bool others_ = false;
  std::string address_, otherAddress_;
};

class NvxDevicePeer {
 public:
  // Starts the peer on address with the certificate kind of certs; ok() tells whether it answered READY.
  NvxDevicePeer(const std::string& address, const NvxCertificates& certs, const std::string& certKind,
                const std::string& fixtureJson);
  ~NvxDevicePeer();
  NvxDevicePeer(const NvxDevicePeer&) = delete;
  NvxDevicePeer& operator=(const NvxDevicePeer&) = delete;

  bool ok() const { return pid_ > 0 && configPort_ > 0 && apiPort_ > 0; }
  int configPort() const { return configPort_; }
  int apiPort() const { return apiPort_; }
  const std::string& address() const { return address_; }
  // Replaces what the device answers (read again by the peer for every request).
  void SetFixture(const std::string& json);
  // The request log: one line per request ("GET /configuration 200").
  std::string Log() const;
  void ClearLog();
  // How many log lines begin with the text.
  int Count(const std::string& prefix) const;
  void Stop();

 private:
  TempDir dir_;
  std::string address_;
  int pid_ = -1;
  int configPort_ = 0;
  int apiPort_ = 0;
};

// Writes the stand-in's settings file and points TN47_NVX_INI at it for the life of the object.
class NvxSettingsFile {
 public:
  NvxSettingsFile(const std::filesystem::path& file, int configPort, const std::filesystem::path& trustFile,
                  long connectTimeoutMs = 2000, long answerTimeoutMs = 5000, long answerCap = 1 << 20);
  ~NvxSettingsFile();
  void Write(int configPort, const std::filesystem::path& trustFile, long connectTimeoutMs, long answerTimeoutMs,
             long answerCap);

 private:
  std::filesystem::path file_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace tn47test
