// vdfc: sources compile to the container, and a dump gives the source back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "../../../driver/common/vdf_checksum.h"
#include "test_support.h"
#include "vdf_text.h"
#include "vdf_writer.h"

namespace {

using tn47test::Canonical;
using tn47test::ReadText;

// Takes vdf sources through the full circle: ParseSource reads text into a document, Build makes
// the container's bytes, and ReadDocument with FormatSource lead back to text. The circle is run
// on the sample model's sources and on a document put together in code. Bad sources and damaged
// bytes must end in vdf::Error. Last, the vdfc program does the same steps on files, through the
// shell.
TEST(Vdfc, SampleModelSourcesRoundTrip) {
  for (const char* name : {"TRAXQELD", "TRAXQEL_"}) {
    SCOPED_TRACE(name);
    const std::string source = ReadText(tn47test::SourceDir() / "model/tn47-2" / (std::string(name) + ".vdfsrc"));
    ASSERT_FALSE(source.empty());
    const std::vector<uint8_t> bytes = vdf::ParseSource(source, name).Build();
    const std::string dumped = vdf::FormatSource(vdf::ReadDocument(bytes));
    // This compares canonical forms only; the next check is the strict one, as the dump must
    // compile to the very same bytes.
    EXPECT_EQ(Canonical(dumped), Canonical(source)) << "keep the model source canonical";
    EXPECT_EQ(vdf::ParseSource(dumped).Build(), bytes);
    // The build compiled the same bytes into the driver folder, followed by vdfc's checksum trailer.
    std::vector<uint8_t> withTrailer = bytes;
    // Build returns the container without the trailer, so it is added to a copy before the
    // comparison with the built file.
    AppendVdfChecksum(withTrailer);
    const std::string built = ReadText(tn47test::DriverDir() / (std::string(name) + ".VDF"));
    EXPECT_EQ(std::vector<uint8_t>(built.begin(), built.end()), withTrailer);
  }
}

TEST(Vdfc, EverySectionKindAndLayoutRoundTrips) {
  vdf::Document d;
  // Covers a quote, a backslash, a control character, an empty text and a character beyond 16
  // bits, which takes two UTF-16 units.
  d.Strings("Texts", {{"Plain", u"text"}, {"Escapes", u"tab\there \"q\" \\ é ゴ \U0001F600 \u0001"}, {"Empty", u""}});
  d.sections().back().strings[0].hasAnsi = true;
  // These last two bytes are not valid UTF-8, so the dump needs a way to write raw bytes in its
  // text.
  d.sections().back().strings[0].ansi = "ansi \x82\xA0";
  // The name A comes twice with different values: both entries and their order must survive. The #
  // inside a value must not be taken for a comment, nor the outer blanks be trimmed.
  d.Values("FeatureSetting", {{"A", "Enable"}, {"Blank", ""}, {"Padded", " x "}, {"Hash", "a#b"}, {"A", "Disable"}});
  // The value has 223 characters, while a plain values section refuses one of 34 in the mistakes
  // test below.
  d.Values288("ConsumSetting", {{"URL", "http://example.invalid/" + std::string(200, 'p')}});
  d.Range("Copies", -5, 9999, 1);
  d.Pair("UserLargePaper_Width", 900, 3300);
  auto& m = d.Machines("MachineInfo");
  m.machines.push_back({"M1", {{"PrintRate", "45"}}});
  m.machines.push_back({"Empty machine", {}});
  d.Single("Country", {81, -1});
  auto& e = d.EditField("Paper_Name");
  e.min = -5;
  e.def = 7;
  e.edit.reserved[5] = 3;
  e.edit.lengthKind = 102;
  e.edit.minLength = 1;
  e.edit.maxLength = 31;
  e.edit.letters = {107, "", {}};  // an empty allow list is written
  e.edit.digits = {12, "09", {}};  // a kind without a name keeps its number and list
  e.edit.symbols = {108, {}, u"\\/\"é"};
  e.edit.doubleByte = {107, std::string("\x81\x40\x82\xA0", 4), {}};
  e.edit.check[0] = 113;
  // Only the first and last entries are set, so a dump that stopped at the first unused one would
  // lose this number.
  e.edit.check[4] = 303;
  e.edit.extraCheck[0] = 114;
  e.edit.extraCheck[3] = 305;
  d.EditField("Copies");  // no bounds, no lists
  // One section for each known layout, so a layout added to the list is tested without a change
  // here.
  for (const vdf::Layout& layout : vdf::Layouts()) {
    auto& s = d.Options("L_" + std::string(layout.name), layout.name);
    s.Add("first");
    s.Add("second kw");
    // Taken after both Add calls, so that no later growth of the records can leave the reference
    // dangling.
    vdf::OptionRecord& r = s.records[0];
    int n = 1;
    // Field 0 is skipped and stays as it is after Add. n keeps step with k, so numbers made from
    // it differ by field: the default case gives field 3 the value -3000, and two fields swapped
    // would show.
    for (size_t k = 1; k < layout.fields.size(); ++k) {
      const vdf::Field& f = layout.fields[k];
      switch (f.type) {
        case vdf::FieldType::Astr:
        case vdf::FieldType::Chars:
          // Chars is filled to its whole size, leaving no room for a terminator, so the reader
          // must stop at the field's end.
          r.Set(f.name, std::string(f.type == vdf::FieldType::Chars ? f.size : 20, 'c'));
          break;
        case vdf::FieldType::Wstr:
          r.Set(f.name, u"wide " + std::u16string(1, char16_t(u'a' + k)));
          break;
        case vdf::FieldType::I32s:
          r.Set(f.name, std::vector<int32_t>(f.size / 4, -n));
          break;
        case vdf::FieldType::U8:
          // This and the next two values lie above the signed range of their width: read back as
          // signed, 200 would turn into -56 and 60000 into -5536.
          r.Set(f.name, 200);
          break;
        case vdf::FieldType::U16:
          r.Set(f.name, 60000);
          break;
        case vdf::FieldType::U32:
          r.Set(f.name, int64_t(0xFFFFFFF0));
          break;
        default:
          r.Set(f.name, -1000 * n);
          break;
      }
      ++n;
    }
    // The default is the second option, whose name has a space in it and whose fields were not set
    // above.
    s.Default("second kw");
  }
  const std::vector<uint8_t> bytes = d.Build();
  const std::string text = vdf::FormatSource(vdf::ReadDocument(bytes));
  EXPECT_EQ(vdf::ParseSource(text).Build(), bytes) << text;
  // Formatting must also be stable: its own output, parsed and formatted again, comes out
  // unchanged.
  EXPECT_EQ(vdf::FormatSource(vdf::ParseSource(text)), text);
}

TEST(Vdfc, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"[A] shelf\n", "t.src:1: unknown section kind"},
      {"Key = 1\n", "t.src:1: a line outside any section"},
      {"[A] values\n# c\nName = \"open\n", "t.src:3: missing closing quote"},
      {"[A] values\nName = 0123456789012345678901234567890123\n", "t.src:2: value of Name"},
      {"[A] options r148\noption X\n  colour = 1\n", "t.src:3: layout r148 has no field \"colour\""},
      {"[A] options r148\noption X\n  value = twelve\n", "t.src:3: \"twelve\" is not a number"},
      {"[A] options r148 default=Y\noption X\n", "has no option \"Y\""},
      {"[A] options nolayout\n", "t.src:1: options need a known record layout"},
      {"[A] range\nmid = 3\n", "t.src:2: unknown line \"mid\""},
      {"[A] editfield\nlength = wide\n", "t.src:2: \"wide\" is not a number"},
      {"[A] editfield\ndoublebyte = deny 0x12345\n", "t.src:2: a double-byte code has 16 bits"},
      {"[A] editfield\ncheck = text 1 2 3 4 5\n", "t.src:2: check takes a kind and at most four numbers"},
      {"[A] editfield\nletters = allow abc\n", "t.src:2: the list of letters is a text in double quotes"},
      {"[A] editfield\nsize = 3\n", "t.src:2: unknown line \"size\" in an editfield section"},
      {"[A] options r148\noption X\n  text = \""
       "0123456789012345678901234567890123456789012345678901234567890123"
       "01234567890123456789012345678901234567890123456789012345678901234\"\n",
       "t.src:3: field \"text\" is longer than 128 bytes"},
      // Texts must be UTF-8: a cut character and an encoded surrogate are refused, never stored half-read.
      {"[A] strings\nName = \"ok \xE6\x97\"\n", "t.src:2: text is not UTF-8"},
      {"[A] strings\nName = \"\xED\xA0\x80\"\n", "t.src:2: text is not UTF-8"},
  };
  for (const Case& c : cases) {
    try {
      // Build belongs inside the try, as a mistake may be found in either step. An exception of
      // another type is not caught here and fails the test.
      vdf::ParseSource(c.source, "t.src").Build();
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const vdf::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Vdfc, DumpRefusesFilesItCannotRead) {
  std::vector<uint8_t> bytes = vdf::ParseSource("[A] range\nmin = 1\nmax = 2\ndefault = 1\n").Build();
  // The container is valid up to this change, so the first refusal is due to this one byte; the
  // second comes from input of just three bytes.
  bytes[8 + 36] = 0;  // the section's recorded kind
  EXPECT_THROW(vdf::ReadDocument(bytes), vdf::Error);
  EXPECT_THROW(vdf::ReadDocument(std::vector<uint8_t>(3, 0)), vdf::Error);
}

}  // namespace

namespace {

// The program itself: compile, dump, and a failing compile that leaves no output behind.
TEST(VdfcProgram, CompilesDumpsAndRefuses) {
  const std::filesystem::path vdfc = tn47test::DriverDir().parent_path() / "tools/vdf/vdfc";
  ASSERT_TRUE(std::filesystem::exists(vdfc)) << vdfc;
  tn47test::TempDir tmp;
  const auto src = tmp.path() / "in.vdfsrc", out = tmp.path() / "OUT.VDF", dump = tmp.path() / "dump.vdfsrc";
  std::ofstream(src) << "# a comment\n[Version] strings\nVer_driver = \"9.9\"\n";
  auto run = [&](const std::string& args) {
    // system returns a wait status, not the plain exit code, so callers compare it only with 0.
    return std::system(("'" + vdfc.string() + "' " + args + " 2>/dev/null").c_str());
  };
  ASSERT_EQ(run("'" + src.string() + "' -o '" + out.string() + "'"), 0);
  ASSERT_EQ(run("dump '" + out.string() + "' -o '" + dump.string() + "'"), 0);
  // The comment line of the source is gone: the container does not carry it, so a dump cannot
  // restore it.
  EXPECT_EQ(ReadText(dump), "[Version] strings\nVer_driver = \"9.9\"\n");
  std::ofstream(src) << "[Version] strings\nVer_driver = 9.9\n";
  // The earlier compile left a good file here; without its removal, the check that a failed
  // compile leaves no output would fail.
  std::filesystem::remove(out);
  EXPECT_NE(run("'" + src.string() + "' -o '" + out.string() + "'"), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_NE(run(""), 0);
}

}  // namespace
