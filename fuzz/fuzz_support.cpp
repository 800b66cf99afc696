/*
 * Gives the process a private folder to work in, exports two paths inside it through the
 * environment, and removes it at normal exit. The functions share g_scratch, so Initialize must
 * run first: while it is empty, WriteScratchFile would build a path directly under "/". Failures
 * end in abort, which skips the exit handler and leaves the folder behind.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tn47fuzz {

namespace {
std::string g_scratch;
}

void Initialize() {
  if (!g_scratch.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tn47-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) {
    std::perror("tn47 fuzz: scratch folder");
    std::abort();
  }
  g_scratch = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
  });
  setenv("TN47_SYSTEM_DB", (g_scratch + "/system.db").c_str(), 1);
  setenv("TN47_ROOT", (g_scratch + "/root").c_str(), 1);
}

const std::string& ScratchDir() { return g_scratch; }

std::u16string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
  const std::string path = g_scratch + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror("tn47 fuzz: scratch file");
    std::abort();
  }
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at done.
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror("tn47 fuzz: scratch write");
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return std::u16string(path.begin(), path.end());
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "tn47 fuzz: broken promise: %s\n", what);
  std::abort();
}

}  // namespace tn47fuzz
