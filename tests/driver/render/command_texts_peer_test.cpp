// Every PostScript text of the sample command file runs in Ghostscript, placeholders filled with numbers:
// device-only keys are guarded, so an interpreter without them carries on.
#include <cstdio>
#include <regex>
#include <vector>

#include "command_tables.h"
#include "placeholders.h"
#include "render_fixture.h"

using namespace rendertest;

namespace {

std::string RunGhostscript(const std::filesystem::path& file) {
  std::string cmd =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -sOutputFile=/dev/null '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(CommandTextsPeer, BeginPageAndMacroTextsRunInGhostscript) {
  FreeCommandTables();
  auto path = U16(tn47test::DriverDir() / "TRAXQELM.VDF");
  LoadCommandVdfFrom(W(path));
  const std::regex placeholder(R"(%s\{[^}]*\})");
  std::string ps = "%!PS\n";
  int texts = 0;
  auto add = [&](const std::string& name, const std::string& text) {
    ps += "{ " + std::regex_replace(text, placeholder, "300") + " } stopped { (FAILED " + name + "\\n) print } if\n";
    ++texts;
  };
  for (CommandSection s : {CommandSection::BeginPage, CommandSection::Macro}) {
    const CommandEntry* t = GetCommandTable(s);
    for (size_t i = 0, n = CommandEntryCount(s); i < n; ++i)
      for (size_t k = (s == CommandSection::Macro ? 1 : 0), m = CommandItemCount(s, &t[i]); k < m; ++k) {
        // Texts are written as quoted lines in the command file; the plug-in unquotes them before use.
        std::string raw = CommandItemText(s, &t[i], k);
        std::vector<char> buf(raw.size() + 1);
        std::string text(buf.data(), UnquoteCommandText(raw.c_str(), buf.data(), buf.size()));
        if (text.rfind("Macro", 0) == 0) continue;  // names a macro; its lines run on their own
        add(std::string(t[i].szName) + "/" + CommandItemName(s, &t[i], k), text);
      }
  }
  ps += "(DONE\\n) print showpage\n";
  FreeCommandTables();
  ASSERT_GT(texts, 20);
  tn47test::TempDir dir;
  std::ofstream(dir.path() / "texts.ps") << ps;
  std::string out = RunGhostscript(dir.path() / "texts.ps");
  EXPECT_EQ(out, "DONE\n") << ps;
}

}  // namespace
