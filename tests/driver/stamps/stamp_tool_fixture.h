// The stamp pages' end-to-end tests through the built tn47host: a fresh store, the tool run in the test's
// folder with the build's driver folder, the document sheet played by a script and pictured under the build
// folder, and the stored settings as `settings show` prints them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"

namespace stamptooltest {

class StampToolTest : public tn47hosttest::ToolSessionTest {
 protected:
  // The document sheet played by the script (more options of `tn47host ui document` in options); OK stored.
  void Sheet(const std::string& script, const std::string& options = "") {
    std::ofstream(tmp() / "script.txt") << script;
    std::string out;
    ASSERT_EQ(Run("ui document " + options + (options.empty() ? "" : " ") + "--script script.txt --png '" +
                      Pictures().string() + "'",
                  &out),
              0)
        << out;
    ASSERT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  }
  std::string Settings() {
    std::string out;
    EXPECT_EQ(Run("settings show", &out), 0) << out;
    return out;
  }
};

}  // namespace stamptooltest
