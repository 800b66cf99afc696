/*
 * Gives tests their folders, a store of their own and helpers to read and compare output files.
 * FreshStoreTest builds on TempDir: SetUp points TN47_SYSTEM_DB into a new folder, and TearDown
 * puts the variable back before the folder goes. The variable belongs to the whole process, so
 * such tests cannot overlap within one process. ReadNetpbm reads its file through ReadText, which
 * returns an empty text for a file it cannot open.
 */
#include "test_support.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "key_times.h"

#if __has_include("platform/store_control.h")
#include "platform/store_control.h"
#define TN47_HAVE_STORE_CONTROL 1
#endif

namespace tn47test {

// The environment wins over the path built in; a variable set to nothing still counts and gives an
// empty path.
std::filesystem::path DriverDir() {
  if (const char* d = std::getenv("TN47_DRIVER_DIR")) return d;
  return TN47_BUILD_DRIVER_DIR;
}

std::filesystem::path SourceDir() {
  if (const char* d = std::getenv("TN47_SOURCE_DIR")) return d;
  return TN47_SOURCE_ROOT;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("tn47test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false for a folder that already exists, so an existing one is not
    // shared; another name is tried, up to 100 times.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void FreshStoreTest::SetUp() {
  tmp_ = std::make_unique<TempDir>();
  if (const char* old = std::getenv("TN47_SYSTEM_DB")) {
    had_old_db_ = true;
    old_db_ = old;
  }
  ::setenv("TN47_SYSTEM_DB", store_path().c_str(), 1);
#ifdef TN47_HAVE_STORE_CONTROL
  // Comes after the variable is set, while TearDown resets before restoring it, so both resets run
  // with this test's path in place.
  PlatformStoreReset();
#endif
}

void FreshStoreTest::TearDown() {
#ifdef TN47_HAVE_STORE_CONTROL
  PlatformStoreReset();
#endif
  if (had_old_db_)
    ::setenv("TN47_SYSTEM_DB", old_db_.c_str(), 1);
  else
    ::unsetenv("TN47_SYSTEM_DB");
  tmp_.reset();
}

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Drops blank lines and "#" lines and trims line ends, but keeps indentation: "a \r\n# x\n\n  b"
// becomes "a\n  b\n".
std::string Canonical(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    size_t end = line.find_last_not_of(" \t\r");
    line = end == std::string::npos ? "" : line.substr(0, end + 1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    out += line + "\n";
  }
  return out;
}

bool ReadNetpbm(const std::filesystem::path& p, const char* magic, NetpbmImage* image) {
  *image = NetpbmImage{};
  std::string data = ReadText(p);
  if (data.rfind(magic, 0) != 0) return false;
  size_t pos = 2;
  int numbers[3];
  int count = 0;
  while (count < 3 && pos < data.size()) {
    if (data[pos] == '#') {
      // A comment without a newline sets pos to npos, which ends the loop.
      pos = data.find('\n', pos);
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(data[pos]))) {
      size_t end = pos;
      while (end < data.size() && std::isdigit(static_cast<unsigned char>(data[end]))) ++end;
      numbers[count++] = std::stoi(data.substr(pos, end - pos));
      pos = end;
    } else {
      ++pos;
    }
  }
  // Exactly one byte separates the third number from the samples; skipping more could eat sample
  // bytes that look like blanks.
  if (count < 3 || pos + 1 > data.size()) return false;
  const size_t channels = magic[1] == '6' ? 3 : 1;
  image->samples = data.substr(pos + 1);
  // A 2 by 2 "P6" image needs 2 * 2 * 3 = 12 bytes; extra bytes are kept.
  if (image->samples.size() < static_cast<size_t>(numbers[0]) * numbers[1] * channels) {
    image->samples.clear();
    return false;
  }
  image->width = numbers[0];
  image->height = numbers[1];
  return true;
}

uint64_t KeyLastWriteTime(HKEY key) {
  FILETIME t{};
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &t),
            ERROR_SUCCESS);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace tn47test
