// tn47host settings export / import on a printer of the store.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "easyset_fixture.h"
#include "printer_fixture.h"
#include "printer_records.h"
#include "test_support.h"

using namespace easyset_test;

namespace {

// Runs the tool through a shell and returns its exit code, or -1 if the shell cannot be started or
// does not exit normally, so a failed start never matches the 0, 1 or 2 the tests expect. Output
// is appended to *out, which is why callers clear the string between runs.
int RunTool(const std::string& args, std::string* out) {
  const auto tool = tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host";
  // Single quotes keep paths with spaces in one piece, but an argument must not itself contain a
  // stray single quote. Joining stderr to stdout lets the tests search error messages in the same
  // string.
  std::string cmd = "'" + tool.string() + "' " + args + " --driver-dir '" + tn47test::DriverDir().string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out->append(buf.data(), n);
  // The pipe is read to its end before this wait; a tool with much output could otherwise block on
  // a full pipe or be cut short.
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using SettingsToolTest = tn47test::OfficePrinterTest;

TEST_F(SettingsToolTest, ExportThenImportRestoresThePrinterLevelSettings) {
  DevOption options = GetDevOptionTemplate();
  // A count of 3 covers Option[0] to Option[2]; Option[1] keeps the template's value. Array
  // indexes start at 0 but the file's key numbers at 1, so Option[0] is expected as Option1,
  // TrayRows[1] as PaperSize2 and Entries[0] as name1.
  options.OptionCount = 3;
  options.Option[0] = 1;
  options.Option[2] = 4;
  options.TrayRows[1].nPaperSize = 9;
  options.Vantora = 1;
  ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &options));
  CustomPaperData papers{};
  papers.nCount = 1;
  // The character outside ASCII checks the text conversion both ways: U+7D19 must appear in the
  // file as the UTF-8 bytes E7 B4 99 and come back as the same UTF-16 unit.
  StringCchCopyW(papers.Entries[0].szName, 20, WSTR("Poster \u7D19"));
  papers.Entries[0].nWidth = 3000;
  papers.Entries[0].nPaperId = 512;
  ASSERT_TRUE(WriteCustomPaperData(printer_, &papers));

  auto file = tmp() / "office settings.txt";
  std::string out;
  ASSERT_EQ(RunTool("settings export '" + file.string() + "' --printer 'TN47 Office'", &out), 0) << out;
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Fragments that span lines also fix the key order and the CR LF ends, for example OptionCount
  // directly below its section header.
  for (const char* expected : {"[DriverInfo]\r\nmodel=\"TN47-2 PS\"\r\n",
                               "language=\"EN-US\"\r\n",  // the sample model's Country 1033 read as a language
                               "[DeviceOption]\r\nOptionCount=3\r\nOption1=1\r\n", "name1=\"Poster \xE7\xB4\x99\"",
                               "PaperSize2=9\r\n", "[Vantora]\r\nVantora=1\r\n", "[OEMDEV]\r\n"})
    EXPECT_NE(bytes.find(expected), std::string::npos) << expected;

  // Change the printer, then import the file: the exported values come back.
  DevOption changed = options;
  changed.OptionCount = 1;
  changed.Option[0] = 0;
  changed.TrayRows[1].nPaperSize = 5;
  ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &changed));
  // A zeroed record has nCount 0, so the paper checked at the end can only come from the file.
  CustomPaperData none{};
  ASSERT_TRUE(WriteCustomPaperData(printer_, &none));
  out.clear();
  ASSERT_EQ(RunTool("settings import '" + file.string() + "' --printer 'TN47 Office'", &out), 0) << out;
  DevOption back{};
  ASSERT_TRUE(ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &back));
  // The import ran in another process, so these reads see what it stored: the count goes from 1
  // back to 3 and the tray's paper size from 5 back to 9.
  EXPECT_EQ(back.OptionCount, 3);
  EXPECT_EQ(back.Option[2], 4);
  EXPECT_EQ(back.TrayRows[1].nPaperSize, 9);
  CustomPaperData papersBack{};
  ASSERT_TRUE(ReadCustomPaperData(printer_, &papersBack));
  EXPECT_EQ(papersBack.nCount, 1);
  EXPECT_EQ(std::u16string(papersBack.Entries[0].szName), u"Poster \u7D19");
}

TEST_F(SettingsToolTest, RefusesWhatItCannotDo) {
  std::string out;
  // Exit code 2 answers a malformed command line, here no file and then two files; 1 answers a
  // well-formed request that fails, such as an unknown printer or an unreadable file.
  EXPECT_EQ(RunTool("settings export --printer 'TN47 Office'", &out), 2) << out;
  out.clear();
  EXPECT_EQ(RunTool("settings export a.txt b.txt --printer 'TN47 Office'", &out), 2) << out;
  out.clear();
  EXPECT_EQ(RunTool("settings export '" + (tmp() / "x.txt").string() + "' --printer 'No Such Printer'", &out), 1)
      << out;
  out.clear();
  EXPECT_EQ(RunTool("settings import '" + (tmp() / "missing.txt").string() + "' --printer 'TN47 Office'", &out), 1)
      << out;
  EXPECT_NE(out.find("cannot be read"), std::string::npos) << out;
}

// The document settings go through the user's DEVMODE, which the UI plug-in fills.
TEST_F(SettingsToolTest, DocumentSettingsComeBackThroughTheUsersDevmode) {
  std::string out;
  ASSERT_EQ(RunTool("printer add", &out), 0) << out;
  out.clear();
  ASSERT_EQ(RunTool("settings set nCopies=3 nDuplex=1", &out), 0) << out;
  auto file = tmp() / "doc.txt";
  out.clear();
  ASSERT_EQ(RunTool("settings export '" + file.string() + "'", &out), 0) << out;
  out.clear();
  // Moves both fields off the exported 3 and 1, so the final show can print those values only if
  // the import stored them.
  ASSERT_EQ(RunTool("settings set nCopies=7 nDuplex=2", &out), 0) << out;
  out.clear();
  ASSERT_EQ(RunTool("settings import '" + file.string() + "'", &out), 0) << out;
  EXPECT_EQ(out.find("no private part"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(RunTool("settings show", &out), 0) << out;
  EXPECT_NE(out.find("nCopies = 3"), std::string::npos) << out;
  EXPECT_NE(out.find("nDuplex = 1"), std::string::npos) << out;
}

}  // namespace
