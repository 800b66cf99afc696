// Malformed description files: random corruptions of a valid file (offsets, counts, sizes, bytes,
// truncation) must never crash, read out of bounds, hang or allocate without bound. Runs under the
// sanitizers with a fixed seed and a bounded number of files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <random>

#include "device_description.h"
#include "vdf_fixture.h"
#include "vdf_text.h"

using vdftest::Mode;
using vdftest::OpenedBytes;

namespace {

std::vector<uint8_t> SampleModelBytes() {
  std::ifstream in(tn47test::SourceDir() / "model/tn47-2/TRAXQELD.vdfsrc", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return vdf::ParseSource(text).Build();
}

// One corruption: a 32-bit field set to a hostile value, a byte flipped, or the file cut short.
void Corrupt(std::vector<uint8_t>& b, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 9);
  const uint32_t size = static_cast<uint32_t>(b.size());
  const uint32_t hostile[] = {0,           1,           4,    8,        52,       0x7FFFFFFF, 0x80000000u,
                              0xFFFFFFFFu, 0xFFFFFFF0u, size, size - 1, size - 4, size / 2,   1u << 20};
  switch (kind(rng)) {
    case 0:  // truncation
      b.resize(std::uniform_int_distribution<size_t>(0, b.size())(rng));
      break;
    case 1:
    case 2: {  // a byte flip anywhere
      if (b.empty()) break;
      size_t at = std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng);
      b[at] ^= static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(rng));
      break;
    }
    default: {  // an aligned 32-bit field (offset, count or size) set to a hostile value
      if (b.size() < 4) break;
      size_t at = std::uniform_int_distribution<size_t>(0, b.size() / 4 - 1)(rng) * 4;
      uint32_t v = hostile[std::uniform_int_distribution<size_t>(0, std::size(hostile) - 1)(rng)];
      if (kind(rng) < 3) v = static_cast<uint32_t>(rng());
      vdftest::Put32(b, at, v);
      break;
    }
  }
}

TEST(VdfRobustness, RandomCorruptionsReadAsMissingDataNeverAsFaults) {
  const std::vector<uint8_t> valid = SampleModelBytes();
  ASSERT_GT(valid.size(), 1000u);
  std::mt19937 rng(4702);
  for (int i = 0; i < 160; ++i) {
    std::vector<uint8_t> bytes = valid;
    int n = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int k = 0; k < n; ++k) Corrupt(bytes, rng);
    for (Mode mode : {Mode::InMemory, Mode::InPlace}) {
      SCOPED_TRACE(testing::Message() << "file " << i << " " << vdftest::ModeName(mode));
      OpenedBytes f(bytes, mode);
      ASSERT_NE(f.get(), nullptr);
      DeviceDescription* d = BuildDeviceDescription(f.get());
      ASSERT_NE(d, nullptr);
      // Lists always end: every list that exists has its end row within what was allocated.
      EXPECT_LE(OptionListCount(d->PaperSizeList), static_cast<int>(bytes.size() / 4));
      EXPECT_LE(d->MachineInfoCount, static_cast<int>(bytes.size() / 4) + 1);
      FreeDeviceDescription(d);
      char keyword[32];
      ReadVdfDefaultKeyword(f.get(), "PaperSize", keyword, sizeof keyword);
      EXPECT_LT(std::strlen(keyword), sizeof keyword);
    }
  }
}

// The header offset of a section of the bytes and its first record's offset.
struct SectionAt {
  uint32_t header = 0;
  uint32_t firstRecord = 0;
};
SectionAt Locate(const std::vector<uint8_t>& bytes, const char* name) {
  OpenedBytes f(bytes, Mode::InMemory);
  SectionAt at;
  VdfSection s;
  std::vector<DWORD> index;
  if (OpenVdfSection(f.get(), name, &s) && ReadVdfSectionIndex(f.get(), s, &index) && !index.empty()) {
    at.header = s.offset;
    at.firstRecord = index[0];
  }
  return at;
}

// Peak resident memory of the process so far, in KB.
long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A small file whose index entries all name one record claims far more records than it holds: each list is held
// to what the file can hold (its count times the record's size in the file within the file's size), and so are
// all lists together. Such a list is refused instead of allocated and zeroed at a thousand times the file.
TEST(VdfRobustness, ListCountsAreHeldToWhatTheFileHolds) {
  const std::vector<uint8_t> valid = SampleModelBytes();
  const SectionAt paper = Locate(valid, "PaperSize");
  const SectionAt outPaper = Locate(valid, "OutPaperSize");
  ASSERT_NE(paper.header, 0u);
  ASSERT_NE(outPaper.header, 0u);
  struct Case {
    const char* what;
    uint32_t entries;  // index entries appended, each naming the first paper record
    bool outPaperToo;  // OutPaperSize's index is the same run
  } cases[] = {
      {"a million entries in one list", 1000000, false},
      {"two lists, each within the file, together beyond it", static_cast<uint32_t>(valid.size() / 880), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = valid;
    const uint32_t index = static_cast<uint32_t>(bytes.size());
    bytes.resize(bytes.size() + 4ull * c.entries);
    for (uint32_t i = 0; i < c.entries; ++i) vdftest::Put32(bytes, index + 4ull * i, paper.firstRecord);
    vdftest::Put32(bytes, paper.header + 52, c.entries);
    vdftest::Put32(bytes, paper.header + 60, index);
    if (c.outPaperToo) {
      vdftest::Put32(bytes, outPaper.header + 52, c.entries);
      vdftest::Put32(bytes, outPaper.header + 60, index);
    }
    ASSERT_LT(bytes.size(), 5u << 20);
    for (Mode mode : {Mode::InMemory, Mode::InPlace}) {
      SCOPED_TRACE(vdftest::ModeName(mode));
      const long before = PeakKb();
      OpenedBytes f(bytes, mode);
      ASSERT_NE(f.get(), nullptr);
      DeviceDescription* d = BuildDeviceDescription(f.get());
      ASSERT_NE(d, nullptr);
      const uint64_t papers = static_cast<uint64_t>(OptionListCount(d->PaperSizeList));
      const uint64_t outPapers = static_cast<uint64_t>(OptionListCount(d->OutPaperSizeList));
      EXPECT_LE(papers * sizeof(VdfPaperRecord) + outPapers * 320, bytes.size()) << papers << " " << outPapers;
      FreeDeviceDescription(d);
      // A few MB of file cost a few MB more at most (the rows of a million entries would be 1.27 GB).
      EXPECT_LT(PeakKb() - before, 64 * 1024);
    }
  }
}

}  // namespace
