// FindOEMDevPtr: the private part inside a DEVMODE's driver-extra area, found only where the whole part fits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ui_exports.h"

namespace {

// A DEVMODE with extra bytes of driver-extra data and a part header at offset at (or none).
struct Devmode {
  Devmode(WORD extra, int at) : bytes(sizeof(DEVMODEW) + extra + 16, 0xAB) {
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    std::memset(dm, 0, sizeof(DEVMODEW));
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = extra;
    if (at >= 0) {
      uint8_t* p = bytes.data() + sizeof(DEVMODEW) + at;
      const uint32_t size = kOemdevSize, version = kOemdevVersion;
      std::memcpy(p, &size, 4);
      std::memcpy(p + 4, kOemdevSignature, 4);
      std::memcpy(p + 8, &version, 4);
    }
  }
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  uint8_t* area() { return bytes.data() + sizeof(DEVMODEW); }
  std::vector<uint8_t> bytes;
};

TEST(FindOEMDevPtr, FindsOnlyAWholePartInsideTheDriverExtraArea) {
  struct Case {
    const char* what;
    WORD extra;
    int at;
    int found;  // offset of the answer, -1 none
  };
  const Case cases[] = {
      {"after the host's part", 128 + 7520, 128, 128},
      {"at the start", 7520, 0, 0},
      {"one byte short of the whole part", 128 + 7519, 128, -1},
      {"a header only", 12, 0, -1},
      {"no header", 7600, -1, -1},
      {"less than a header", 11, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Devmode d(c.extra, c.at);
    SetLastError(0);
    OEMDEV* part = FindOEMDevPtr(d.dm());
    if (c.found < 0) {
      EXPECT_EQ(part, nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    } else {
      EXPECT_EQ(reinterpret_cast<uint8_t*>(part), d.area() + c.found);
    }
  }
  SetLastError(0);
  EXPECT_EQ(FindOEMDevPtr(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
