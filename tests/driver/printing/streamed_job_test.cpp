// A document file printed as it is read (in blocks, never whole) gives the job that the whole document gives,
// byte for byte, whatever its structure and wherever the blocks cut it.
#include "print_job_fixture.h"

using namespace jobtest;

namespace {

class StreamedJobTest : public PrintJobTest {
 protected:
  // The job of the document written from a file, as `tn47host print` writes it; refused is set when the
  // document was refused part-way.
  std::string PrintStreamed(const std::string& document, bool* refused = nullptr, std::string* error = nullptr) {
    const fs::path path = tmp() / "document.ps";
    std::ofstream(path, std::ios::binary) << document;
    tn47host::PsFileStart start;
    std::string message;
    EXPECT_TRUE(tn47host::ProbePsFile(path.string(), &start, &message)) << message;
    auto device = host_.EnablePDEV(u"TN47 Printer", &dev_, 1);
    EXPECT_NE(device, nullptr);
    if (!device) return std::string();
    device->Public()->dmCopies = static_cast<short>(dev_.nCopies ? dev_.nCopies : 1);
    int pages = 0;
    const auto result = tn47host::StreamPsJob(host_, *device, path.string(), start, u"Sample", &message, &pages);
    if (refused) *refused = result == tn47host::PsStreamResult::Refused;
    if (error) *error = message;
    if (!refused) {
      EXPECT_EQ(result, tn47host::PsStreamResult::Written) << message;
    }
    const std::string job = ReadText(host_.SpoolFile(*device));
    host_.DisablePDEV(*device);
    return job;
  }
};

// The job without the driver's job id (it holds the time of the job's start).
std::string WithoutJobId(std::string job) {
  const std::string key = "DRIVERJOBID=\"";
  const size_t at = job.find(key);
  if (at != std::string::npos) job.erase(at + key.size(), job.find('"', at + key.size()) - at - key.size());
  return job;
}

// A document whose structure sits across the blocks the writer reads (1 MiB is a multiple of their size): a page
// comment cut by a block's end, a comment line too long to be a structure comment, counted data holding a page
// comment.
std::string DocumentAcrossBlocks() {
  std::string doc = "%!PS-Adobe-3.0\n%%Title: (Across)\n%%EndComments\n%%BeginProlog\n/d {pop} def\n%%EndProlog\n";
  const std::string filler = "% filler comment\n0 0 moveto 10 10 lineto stroke\n";
  while (doc.size() + filler.size() < (1u << 20) - 5) doc += filler;
  doc += "%%Page: 1 1\n";  // cut by the first block's end
  doc += "%" + std::string(5000, 'x') + "\n";
  doc += "%%BeginData: 24 Binary Bytes\n%%Page: 9 9\n(data) d d \n%%EndData\nshowpage\n%%Page: 2 2\nshowpage\n";
  while (doc.size() < (2u << 20) + 100) doc += filler;
  return doc + "%%Trailer\n%%EOF\n";
}

// A document of exactly size bytes: two pages (or one page stream) of drawing code, padded by a comment line
// before its end. Sizes about the block the start's reading takes (64 KiB) are kept whole by it or read again.
std::string DocumentOfSize(size_t size, bool pages) {
  std::string doc = pages ? "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%Page: 1 1\n" : "%!PS\n";
  const std::string end = pages ? "showpage\n%%Page: 2 2\nshowpage\n%%EOF\n" : "showpage\n";
  const std::string line = "0 0 moveto 10 10 lineto stroke\n";
  while (doc.size() + line.size() + end.size() + 2 <= size) doc += line;
  doc += "%" + std::string(size - doc.size() - end.size() - 2, 'x') + "\n";
  return doc + end;
}

// An encapsulated image: `size` bytes of binary data (every byte value, line ends and a page comment among them)
// in the given section ("prolog" or "setup"), then `after`.
std::string ImageDocument(size_t size, const std::string& section, const std::string& after) {
  std::string data = "\n%%Page: 1 1\r\n%%EOF\n";
  uint32_t x = 7;
  while (data.size() < size) {
    x = x * 1103515245u + 12345u;
    data += static_cast<char>(x >> 24);
  }
  const std::string image = "10 10 8 [10 0 0 -10 0 10] currentfile image\n%%BeginData: " + std::to_string(size) +
                            " Binary Bytes\n" + data + "\n%%EndData\n";
  std::string doc = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n%%BeginProlog\n";
  if (section == "prolog") return doc + image + "%%EndProlog\n" + after;
  return doc + "%%EndProlog\n%%BeginSetup\n" + image + "%%EndSetup\n" + after;
}

TEST_F(StreamedJobTest, StreamedJobIsTheJobOfTheWholeDocument) {
  const struct {
    const char* what;
    std::string document;
  } cases[] = {
      {"structured pages", SampleDocument(3)},
      {"page stream drawn by the prolog's code", "%!PS\n/p 1 def 0 0 moveto showpage\n1 1 moveto showpage"},
      {"page stream drawn by the setup's code",
       "%!PS-Adobe-3.0\n%%BeginProlog\n/p 1 def\n%%EndProlog\n%%BeginSetup\n<<>> setpagedevice\n%%EndSetup\n"
       "draw showpage\n%%EOF\n\x04"},
      {"empty page stream", "%!PS\n"},
      {"a trailer before later pages (two documents in one file)", SampleDocument(1) + SampleDocument(2)},
      {"CR line ends, a page without its last line end", "%!PS-Adobe-3.0\r%%Page: 1 1\rdraw\r%%Page: 2 2\rx"},
      {"byte-order mark and ^D before %!", "\xEF\xBB\xBF\x04%!PS\n%%Page: 1 1\nshowpage\n"},
      {"embedded document and counted data",
       "%!PS\n%%Page: 1 1\n%%BeginDocument: a.eps\n%%Page: 1 1\n%%EOF\n%%EndDocument\n"
       "%%BeginData: 2 Hex Lines\n%%Page: 5 5\n%%Trailer\nshowpage\n%%Trailer\n%%EOF\n"},
      {"structure across read blocks", DocumentAcrossBlocks()},
      // Large counted data, which the start's reading passes over unread.
      {"page stream drawn by a large image in the prolog", ImageDocument(300000, "prolog", "showpage\n%%EOF\n")},
      {"page stream drawn by a large image in the setup", ImageDocument(300000, "setup", "showpage\n%%EOF\n")},
      {"pages after a large image", ImageDocument(300000, "setup", "%%Page: 1 1\nshowpage\n%%Trailer\n%%EOF\n")},
      // A document shorter than the start's first block is written from what that reading kept.
      {"pages, a byte short of the first block", DocumentOfSize(65535, true)},
      {"pages, the first block exactly", DocumentOfSize(65536, true)},
      {"pages, a byte past the first block", DocumentOfSize(65537, true)},
      {"page stream, a byte short of the first block", DocumentOfSize(65535, false)},
      {"page stream, a byte past the first block", DocumentOfSize(65537, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = WithoutJobId(Print(c.document));
    const std::string streamed = WithoutJobId(PrintStreamed(c.document));
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(streamed.size(), whole.size());
    EXPECT_TRUE(streamed == whole)
        << "first difference at "
        << std::mismatch(whole.begin(), whole.end(), streamed.begin(), streamed.end()).first - whole.begin();
  }
}

// A universal exit past the start the writer reads first (or in counted data, which that reading passes over)
// is found as the job is written: the document is refused with the same message.
TEST_F(StreamedJobTest, UniversalExitFarInIsRefusedPartWay) {
  std::string doc = "%!PS\n%%Page: 1 1\n";
  while (doc.size() < 200000) doc += "0 0 moveto 1 1 lineto stroke\n";
  doc += "(\x1b%-12345X@PJL EOJ) show showpage\n";
  std::string image = ImageDocument(200000, "prolog", "showpage\n");
  image.replace(image.size() / 2, 9, "\x1b%-12345X");
  for (const std::string& document : {doc, image}) {
    bool refused = false;
    std::string error;
    PrintStreamed(document, &refused, &error);
    EXPECT_TRUE(refused);
    EXPECT_NE(error.find("universal exit"), std::string::npos) << error;
  }
}

}  // namespace
