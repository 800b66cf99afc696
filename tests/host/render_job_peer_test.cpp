// A job spooled through the rendering plug-in is a PostScript job Ghostscript renders page by page.
#include <cstdio>

#include "host_fixture.h"
#include "oemdev_template.h"

using namespace hosttest;

namespace {

// The bbox device reports on stderr, so 2>&1 is needed to bring its lines into the pipe. It prints
// one %%BoundingBox: line a page; the %%HiResBoundingBox: line beside it fails the prefix test, so
// no page counts twice. A pipe that cannot be opened gives 0.
int GhostscriptPages(const std::string& file) {
  std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + file + "' 2>&1";
  int pages = 0;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof(line), p))
      if (std::strncmp(line, "%%BoundingBox:", 14) == 0) ++pages;
    // A failing exit status overrides the count, so pages rendered before an error cannot pass for
    // a whole job.
    if (pclose(p) != 0) return -1;
  }
  return pages;
}

TEST_F(HostTest, SpooledJobRendersInGhostscript) {
  LoadPlugin();
  OEMDEV dev;
  std::memcpy(&dev, &GetOEMDEVTemplate(), sizeof(dev));
  dev.bCreateForm = 0;
  auto d = host_.EnablePDEV(u"TN47 Printer", &dev);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(host_.StartDoc(*d, WSTR("Peer")));
  for (int page = 0; page < 3; ++page) {
    host_.StartPage(*d);
    host_.BitBlt(*d);
    host_.TextOut(*d);
    host_.SendPage(*d);
  }
  host_.EndDoc(*d);
  const std::string spool = host_.SpoolFile(*d);
  EXPECT_EQ(ReadFileBytes(spool).rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_EQ(GhostscriptPages(spool), 3);
  host_.DisablePDEV(*d);
}

}  // namespace
