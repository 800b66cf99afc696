// Tests that listen on UDP port 161 of a loopback address take this lock for that address first, so
// test processes that run at the same time (ctest -j) take turns instead of answering each other.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace snmptest {

class AddressLock {
 public:
  explicit AddressLock(const std::string& address) {
    std::string path = "/tmp/tn47-udp161-" + address + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~AddressLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  AddressLock(const AddressLock&) = delete;
  AddressLock& operator=(const AddressLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace snmptest
