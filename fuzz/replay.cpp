// The replay driver of the ordinary build: runs a fuzz target's entry point once over every input it is given
// (files, and the files of folders in name order), with the libFuzzer calling convention, so that the seeds of
// every target are a test of the sanitized build without the fuzzing toolchain. An empty input goes first, as
// libFuzzer runs one before the corpus. A failing input is the last one named on stderr.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Inputs longer than this are cut, as the fuzzing runs cut them (fuzz/run-target's -max_len).
constexpr size_t kMaxLength = 262144;

// The input in a block of exactly its size (an empty one too, as libFuzzer passes it), so that a read past its
// end is caught.
void Feed(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  if (size) std::memcpy(copy.get(), data, size);
  LLVMFuzzerTestOneInput(copy.get(), size);
}

bool Run(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > kMaxLength) bytes.resize(kMaxLength);
  std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
  Feed(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> inside;
      for (const fs::directory_entry& e : fs::directory_iterator(arg))
        if (e.is_regular_file()) inside.push_back(e.path());
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  std::fprintf(stderr, "replay: the empty input\n");
  Feed(nullptr, 0);
  int ran = 0;
  for (const fs::path& f : files) {
    if (!Run(f)) return 1;
    ++ran;
  }
  std::printf("replay: %d inputs and the empty one ran\n", ran);
  return 0;
}
