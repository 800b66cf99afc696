// The top-level structure of PostScript documents: every byte of code kept in order, only the top level's
// structure comments taken out, embedded documents and counted data passed whole; the same result whatever
// the chunks the document arrives in.
#include "ps_structure.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ps_job_writer.h"

namespace {

using tn47host::PsSection;

// Records what the reader hands on as "<section>bytes" runs: P prolog, S setup, G page, T trailer.
class Recorder final : public tn47host::PsStructureSink {
 public:
  void Title(std::string_view title) override { titles.emplace_back(title); }
  void Section(PsSection section) override {
    static const char kMarks[] = {'P', 'S', 'G', 'T'};
    text += '<';
    text += kMarks[static_cast<int>(section)];
    text += '>';
  }
  void Bytes(std::string_view bytes) override { text.append(bytes); }
  std::string text;
  std::vector<std::string> titles;
};

// Reads the document in chunks of the given size (0: whole); the record, or "error: ..." when refused.
std::string Read(const std::string& doc, size_t chunk, std::vector<std::string>* titles = nullptr) {
  Recorder r;
  tn47host::PsStructureReader reader(r);
  bool ok = true;
  if (chunk == 0) {
    ok = reader.Feed(doc);
  } else {
    for (size_t at = 0; ok && at < doc.size(); at += chunk) ok = reader.Feed(std::string_view(doc).substr(at, chunk));
  }
  ok = ok && reader.Finish();
  if (titles) *titles = r.titles;
  return ok ? r.text : "error: " + reader.error();
}

TEST(PsStructure, KeepsEveryByteOfCodeInOrderByChunksOfAnySize) {
  struct Case {
    const char* name;
    std::string doc;
    std::string expected;
  } cases[] = {
      {"prolog, setup, pages, trailer",
       "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%BeginProlog\n/a 1 def\n%%EndProlog\n%%BeginSetup\nsetup\n"
       "%%EndSetup\n%%Page: 1 1\none showpage\n%%Page: 2 2\ntwo showpage\n%%Trailer\nend\n%%Pages: 2\n%%EOF\n",
       "<P>/a 1 def\n<S>setup\n<G>one showpage\n<G>two showpage\n<T>end\n"},
      // A document without a prolog section: its procedures and the line that opens its dictionary stay.
      {"code outside marked sections",
       "%!PS-Adobe-2.0\n%%Title: t\n%%EndComments\n/TeXDict 300 dict def\nTeXDict begin /bop {} def end\n"
       "%%BeginSetup\nTeXDict begin\n%%EndSetup\n/loose 1 def\n%%Page: 1 1\nbop\n%%Trailer\nend\n",
       "<P>/TeXDict 300 dict def\nTeXDict begin /bop {} def end\n<S>TeXDict begin\n/loose 1 def\n<G>bop\n<T>end\n"},
      // A second prolog and a misspelt end comment replace nothing.
      {"second prolog, misspelt end",
       "%!PS\n%%BeginProlog\n/a 1 def\n%%EndProlgo\n%%BeginProlog\n/b 2 def\n%%EndProlog\n%%Page: 1 1\np\n",
       "<P>/a 1 def\n%%EndProlgo\n/b 2 def\n<S><G>p\n"},
      // The header ends at its first structure comment even without %%EndComments.
      {"header without its end", "%!PS-Adobe-3.0\n%%Pages: 1\n%%Page: 1 1\nx\n", "<G>x\n"},
      // Embedded documents are passed whole, nested, whatever comments they hold.
      {"embedded documents",
       "%!PS\n%%Page: 1 1\n%%BeginDocument: a.eps\n%!PS-Adobe-3.0 EPSF-3.0\n%%BeginProlog\n%%Page: 1 1\n"
       "%%BeginDocument: b.eps\n%%EOF\n%%EndDocument\n%%Trailer\n%%EOF\n%%EndDocument\nafter\n%%Page: 2 2\ny\n",
       "<G>%%BeginDocument: a.eps\n%!PS-Adobe-3.0 EPSF-3.0\n%%BeginProlog\n%%Page: 1 1\n%%BeginDocument: b.eps\n"
       "%%EOF\n%%EndDocument\n%%Trailer\n%%EOF\n%%EndDocument\nafter\n<G>y\n"},
      // Counted data: bytes, lines and binary, whose contents look like structure comments.
      {"counted data",
       "%!PS\n%%Page: 1 1\n%%BeginData: 11 Hex Bytes\n%%Page: 9 9%%EndData\n%%BeginData: 2 ASCII Lines\n%%EOF\r\n"
       "%%Trailer\r%%EndData\n%%BeginBinary: 8\n\n%%Page:\n%%EndBinary\n%%Page: 2 2\nz\n",
       "<G>%%BeginData: 11 Hex Bytes\n%%Page: 9 9%%EndData\n%%BeginData: 2 ASCII Lines\n%%EOF\r\n%%Trailer\r"
       "%%EndData\n%%BeginBinary: 8\n\n%%Page:\n%%EndBinary\n<G>z\n"},
      // Lines end at CR alone too; a ^D and a byte-order mark before %! are no PostScript, nor a ^D after %%EOF.
      {"CR line ends, ^D and byte-order mark",
       "\xEF\xBB\xBF\x04%!PS-Adobe-3.0\r%%EndComments\r%%BeginProlog\r/a 1 def\r%%EndProlog\r%%Page: 1 1\r\nx\r"
       "%%EOF\r\x04",
       "<P>/a 1 def\r<S><G>x\r<T>"},
      // A % inside a line is code; a line that begins with % is a comment wherever its line ends (LF, CR LF, CR).
      {"percent signs in code and comments after every line end",
       "%!PS\n%%Page: 1 1\n(100%) show % note\n%not structure\r\n50 % x\r%%Page: 2 2\r\n%%\n%%Trailer\nt\n",
       "<G>(100%) show % note\n%not structure\r\n50 % x\r<G>%%\n<T>t\n"},
      // No %%Page comments: the code stays where it is (the writer makes it one page stream).
      {"no pages", "%!\n/x 1 def\nshowpage\nshowpage\n", "<P>/x 1 def\nshowpage\nshowpage\n"},
      // Only the header's %%Title counts.
      {"title in a font", "%!PS\n%%EndComments\n%%BeginResource: font F\n%%Title: F\n%%EndResource\n",
       "<P>%%BeginResource: font F\n%%Title: F\n%%EndResource\n"},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{2}, size_t{7}})
      EXPECT_EQ(Read(c.doc, chunk), c.expected) << c.name << " in chunks of " << chunk;
  }
}

TEST(PsStructure, RefusesWhatIsNotPostScriptOrLeavesIt) {
  struct Case {
    std::string doc;
    const char* message;
  } cases[] = {
      {"%PDF-1.4\n1 0 obj\n", "PDF document"},
      {"Hello, world\n", "it is text"},
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "binary data"},
      {"", "it is empty"},
      {"\x1b%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS\n", "universal exit"},
      {"%!PS\n%%Page: 1 1\n(\x1b%-12345X@PJL EOJ) show\n", "universal exit"},
  };
  for (const Case& c : cases)
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{3}}) {
      const std::string got = Read(c.doc, chunk);
      EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
      EXPECT_NE(got.find(c.message), std::string::npos) << got;
    }
}

// The universal exit is looked for in every byte, binary data included, wherever it lies and however the chunks
// cut it; ESCs that begin no exit (followed by something else, or by a part of it only) refuse nothing. The data
// is long enough for the search to pass over whole blocks of it, with the exit in them, across their edges and
// at the ends of chunks.
TEST(PsStructure, FindsTheUniversalExitAnywhereInBinaryData) {
  const std::string uel = "\x1b%-12345X";
  auto document = [](const std::string& data) {
    return "%!PS\n%%Page: 1 1\n%%BeginData: " + std::to_string(data.size()) + " Binary Bytes\n" + data +
           "\n%%EndData\n";
  };
  auto refused = [](const std::string& record) { return record.rfind("error: ", 0) == 0; };
  const size_t chunks[] = {0, 1, 9, 64, 65, 127};

  // Near misses everywhere: ESC ESC, ESC and a part of the exit, the exit with its last byte changed.
  std::string nearMisses;
  for (const char* part : {"\x1b\x1b", "\x1b%", "\x1b%-1234", "\x1b%-12345Y", "\x1b-", "%\x1b"}) nearMisses += part;
  std::string data;
  while (data.size() < 300) data += nearMisses;
  for (size_t chunk : chunks) EXPECT_FALSE(refused(Read(document(data), chunk))) << "near misses, chunks " << chunk;
  for (size_t at = 0; at + uel.size() <= data.size(); ++at) {
    std::string withExit = data;
    withExit.replace(at, uel.size(), uel);
    for (size_t chunk : chunks) {
      const std::string got = Read(document(withExit), chunk);
      EXPECT_TRUE(refused(got) && got.find("universal exit") != std::string::npos)
          << "exit at " << at << ", chunks " << chunk << ": " << got.substr(0, 80);
    }
  }

  // Data drawn mostly from the exit's own bytes: whether it holds an exit decides, nothing else.
  std::minstd_rand random(19);
  const std::string alphabet = uel + "\x1b\x1b%a";
  int withExits = 0;
  for (int n = 0; n < 400; ++n) {
    std::string drawn(200 + random() % 100, '\0');
    for (char& c : drawn) c = alphabet[random() % alphabet.size()];
    if (random() % 4 == 0) drawn.replace(random() % (drawn.size() - uel.size()), uel.size(), uel);
    const bool holdsExit = drawn.find(uel) != std::string::npos;
    withExits += holdsExit;
    for (size_t chunk : chunks)
      EXPECT_EQ(refused(Read(document(drawn), chunk)), holdsExit) << "document " << n << ", chunks " << chunk;
  }
  EXPECT_GT(withExits, 50);
  EXPECT_LT(withExits, 350);
}

TEST(PsStructure, TitleIsTheHeadersAndReadAsDscText) {
  struct Case {
    const char* header;
    const char* title;
  } cases[] = {
      {"%%Title: (Report \\(draft\\))", "Report (draft)"},
      {"%%Title: (a) (b)", "(a) (b)"},
      {"%%Title: plain words  ", "plain words"},
      {"%%Title: (line\\nbreak)", "line\nbreak"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> titles;
    Read(std::string("%!PS\n") + c.header + "\n%%EndComments\n%%Title: later\n", 0, &titles);
    ASSERT_EQ(titles.size(), 1u) << c.header;
    EXPECT_EQ(titles[0], c.title);
  }
}

// The page stream of a document without pages, and the %%Title the host writes for any name.
TEST(PsStructure, PageStreamAndTitleString) {
  tn47host::PsDocument doc;
  std::string error;
  ASSERT_TRUE(tn47host::ParsePsDocument("%!PS\n%%BeginProlog\n/p 1 def\n%%EndProlog\ndraw showpage\n", &doc, &error));
  EXPECT_TRUE(doc.pageStream);
  EXPECT_EQ(doc.prolog, "/p 1 def\n");
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0], "draw showpage\n");
  EXPECT_EQ(tn47host::DscTitleString(u"a(b)\\c\x1b%-12345X\r\n\"\u00e9"),
            "(a\\(b\\)\\\\c\\033%-12345X\\015\\012\"\xC3\xA9)");
  EXPECT_EQ(tn47host::DscTitleString(std::u16string(300, u'x')).size(), 202u);
}

}  // namespace
