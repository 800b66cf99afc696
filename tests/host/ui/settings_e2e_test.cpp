// tn47host settings show / set: a printer's DEVMODE made through the UI plug-in, changed and stored in
// one process and read back in another.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/strings.h>
#include <platform/win32.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "printer_records.h"
#include "test_support.h"
#include "ui_host.h"

namespace {

struct ToolRun {
  int status;
  std::string out;
};

class SettingsE2ETest : public tn47test::FreshStoreTest {
 protected:
  // The tool in a child process over this case's store; stderr joins stdout.
  ToolRun Tool(const std::string& args, const std::string& env = "") {  // env: "NAME=value " prefixes
    const std::string cmd = "cd '" + tmp().string() + "' && " + env + "TN47_SYSTEM_DB='" + store_path().string() +
                            "' '" + TN47HOST_EXE + "' " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }

  // The printer's stored DEVMODE of a level (8 printer default, 9 this user's) as bytes; empty when none.
  std::vector<BYTE> Stored(DWORD level) {
    PlatformStoreReset();
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(WSTR("TN47-2"), &h, nullptr));
    std::vector<BYTE> out;
    DWORD needed = 0;
    GetPrinterW(h, level, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed && GetPrinterW(h, level, buffer.data(), needed, &needed)) {
      const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(buffer.data())->pDevMode;
      if (dm)
        out.assign(reinterpret_cast<const BYTE*>(dm),
                   reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    }
    ClosePrinter(h);
    return out;
  }

  // Every key and value under a key, one line each (path, value name, type and bytes in hex), in store order.
  static void DumpKey(HKEY key, const std::u16string& path, std::string* out) {
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      DWORD nameUnits = 256, type = 0, bytes = 0;
      if (RegEnumValueW(key, i, name, &nameUnits, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
      std::vector<BYTE> data(bytes + 2);
      nameUnits = 256;
      DWORD size = bytes;
      RegEnumValueW(key, i, name, &nameUnits, nullptr, &type, data.data(), &size);
      *out += platform::WideToUtf8(path) + " : " + platform::WideToUtf8(reinterpret_cast<const char16_t*>(name)) +
              " (" + std::to_string(type) + ") ";
      for (DWORD b = 0; b < size; ++b) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02X", data[b]);
        *out += hex;
      }
      *out += "\n";
    }
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      DWORD nameUnits = 256;
      if (RegEnumKeyExW(key, i, name, &nameUnits, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      const std::u16string child = path + u"\\" + reinterpret_cast<const char16_t*>(name);
      *out += platform::WideToUtf8(child) + "\n";
      HKEY sub = nullptr;
      if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
      DumpKey(sub, child, out);
      RegCloseKey(sub);
    }
  }
  // This user's part of the registry (the per-user values of the plug-ins live there), as the store holds it.
  std::string UserRegistry() {
    PlatformStoreReset();
    std::string out;
    DumpKey(HKEY_CURRENT_USER, u"HKCU", &out);
    return out;
  }

  static const OEMDEV* Part(const std::vector<BYTE>& dm) {
    return reinterpret_cast<const OEMDEV*>(dm.data() + sizeof(DEVMODEW) + tn47host::kUiHostPrivateSize);
  }
};

bool HasLine(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

TEST_F(SettingsE2ETest, ASetValueReadsBackInAnotherProcess) {
  ASSERT_EQ(Tool("printer add").status, 0);
  ToolRun before = Tool("settings show");
  ASSERT_EQ(before.status, 0) << before.out;
  EXPECT_TRUE(HasLine(before.out, "nCopies = 1")) << before.out;

  ToolRun set = Tool("settings set nCopies=3 nOrientation=2 szJobName=Quarterly");
  ASSERT_EQ(set.status, 0) << set.out;

  ToolRun after = Tool("settings show");
  ASSERT_EQ(after.status, 0) << after.out;
  for (const char* line :
       {"nCopies = 3", "nOrientation = 2", "szJobName = \"Quarterly\"", "dmCopies = 3", "dmOrientation = 2"})
    EXPECT_TRUE(HasLine(after.out, line)) << line << "\n" << after.out;

  // A third process reads exactly what the second one did.
  EXPECT_EQ(Tool("settings show").out, after.out);

  // Stored as the user's own default, valid for the plug-in.
  std::vector<BYTE> user = Stored(9);
  ASSERT_FALSE(user.empty());
  EXPECT_EQ(Part(user)->nCopies, 3);
  EXPECT_EQ(Part(user)->dwChecksum, CalcOEMDEVChecksum(Part(user)));
  ASSERT_FALSE(Stored(8).empty());  // the printer's default, installed by printer add
  EXPECT_EQ(Part(Stored(8))->nCopies, 1);
}

TEST_F(SettingsE2ETest, BadKeysAndTextsAreRefused) {
  ASSERT_EQ(Tool("printer add").status, 0);
  ToolRun bad = Tool("settings set nCopies=x");
  EXPECT_EQ(bad.status, 2);
  ToolRun unknown = Tool("settings set noSuchField=1");
  EXPECT_EQ(unknown.status, 2);
  ToolRun tooLong = Tool("settings set szJobName=" + std::string(80, 'J'));
  EXPECT_EQ(tooLong.status, 2);
}

TEST_F(SettingsE2ETest, AuthenticationFieldsAreNeverShownNorStoredForAllUsers) {
  ASSERT_EQ(Tool("printer add").status, 0);
  ToolRun user = Tool("settings set szUserName=alice szDepartmentName=Sales nCopies=2");
  ASSERT_EQ(user.status, 0) << user.out;
  EXPECT_EQ(user.out.find("alice"), std::string::npos) << user.out;
  ToolRun show = Tool("settings show");
  EXPECT_EQ(show.out.find("alice"), std::string::npos);
  EXPECT_EQ(show.out.find("szUserName"), std::string::npos);
  EXPECT_EQ(show.out.find("Sales"), std::string::npos);
  // The user's own default keeps them.
  std::vector<BYTE> mine = Stored(9);
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(Part(mine)->szUserName[0], u'a');

  ToolRun refused = Tool("settings set szDepartmentName=Ops --all-users");
  EXPECT_EQ(refused.status, 2);
  // Passwords are kept encrypted: a clear text is refused for the user's own default as well.
  for (const char* key : {"szUserPass", "szSecurePass", "szVQUserKey", "nUserPassLen"}) {
    ToolRun clear = Tool(std::string("settings set ") + key + "=secret");
    EXPECT_EQ(clear.status, 2) << key;
    EXPECT_EQ(clear.out.find("secret"), std::string::npos) << key;
  }
  ASSERT_FALSE(Stored(8).empty());  // the printer's default, installed by printer add
  EXPECT_EQ(Part(Stored(8))->nCopies, 1);

  ASSERT_EQ(Tool("settings set nCopies=4 --all-users").status, 0);
  std::vector<BYTE> all = Stored(8);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(Part(all)->nCopies, 4);
  EXPECT_EQ(Part(all)->szUserName[0], 0);
  EXPECT_EQ(Part(all)->szDepartmentName[0], 0);
  EXPECT_EQ(Part(all)->dwChecksum, CalcOEMDEVChecksum(Part(all)));
}

}  // namespace

namespace {

// The user's settings back to the printer's defaults through the user-interface library's document reset.
TEST_F(SettingsE2ETest, ResetAfterSetGivesThePrintersDefaultsBack) {
  ASSERT_EQ(Tool("printer add").status, 0);
  ToolRun before = Tool("settings show");
  ASSERT_EQ(before.status, 0) << before.out;
  ASSERT_EQ(Tool("settings set nCopies=4 nOrientation=2").status, 0);
  ToolRun reset = Tool("settings reset");
  ASSERT_EQ(reset.status, 0) << reset.out;
  ToolRun after = Tool("settings show");
  ASSERT_EQ(after.status, 0) << after.out;
  for (const char* line : {"nCopies = 1", "nOrientation = 1", "dmCopies = 1", "dmOrientation = 1"})
    EXPECT_TRUE(HasLine(after.out, line)) << line << "\n" << after.out;
  // The reset starts from the model's default preset, stored when the printer was added: the model's own
  // settings under that preset's name.
  EXPECT_TRUE(HasLine(after.out, "nEasySetState = 1")) << after.out;
  EXPECT_TRUE(HasLine(after.out, "szEasySetName = \"Standard\"")) << after.out;
  // Every field as before but bCollate (the library's write-back always announces DM_COLLATE, so the plug-in's
  // merge takes the host's dmCollate, as every `settings set` does) and the preset state.
  auto fields = [](const std::string& text) {
    std::string kept;
    std::istringstream lines(text.substr(text.find("[OEMDEV]")));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("bCollate = ", 0) != 0 && line.rfind("dwChecksum = ", 0) != 0 &&
          line.rfind("nEasySetState = ", 0) != 0 && line.rfind("szEasySetName = ", 0) != 0)
        kept += line + "\n";
    return kept;
  };
  EXPECT_EQ(fields(after.out), fields(before.out));
  EXPECT_EQ(Tool("settings reset --all-users").status, 2);
}

// The user-interface library's answers beside the UI plug-in's.
TEST_F(SettingsE2ETest, CapabilitiesPrintTheSampleModelsPapers) {
  ASSERT_EQ(Tool("printer add").status, 0);
  ToolRun caps = Tool("capabilities");
  ASSERT_EQ(caps.status, 0) << caps.out;
  EXPECT_NE(caps.out.find("9 A4 2100 x 2970"), std::string::npos) << caps.out;
  EXPECT_NE(caps.out.find("256 Custom Size"), std::string::npos) << caps.out;
  EXPECT_NE(caps.out.find("copies 9999 | 9999"), std::string::npos) << caps.out;
  EXPECT_NE(caps.out.find("600 x 600"), std::string::npos) << caps.out;
  EXPECT_NE(caps.out.find("print rate 45"), std::string::npos) << caps.out;
  EXPECT_EQ(Tool("capabilities --printer Nowhere").status, 1);
}

// The device library's answers reach both callers: the installed trays (tray 3 taken out through the
// printer's stored DevOption), duplex and stapler.
TEST_F(SettingsE2ETest, CapabilitiesOfTheInstalledTrays) {
  ASSERT_EQ(Tool("printer add").status, 0);
  ToolRun caps = Tool("capabilities");
  ASSERT_EQ(caps.status, 0) << caps.out;
  EXPECT_NE(caps.out.find("bins (6 | 6)"), std::string::npos) << caps.out;
  EXPECT_NE(caps.out.find("259 Tray 3"), std::string::npos) << caps.out;
  EXPECT_EQ(caps.out.find("1000 Large Capacity Tray"), std::string::npos) << caps.out;  // not installed
  EXPECT_NE(caps.out.find("duplex 1 | 1"), std::string::npos) << caps.out;
  EXPECT_NE(caps.out.find("staple 0 | 0"), std::string::npos) << caps.out;  // no finisher installed

  // OpInTray3 (the second device option) valued DisOpInTray3.
  PlatformStoreReset();
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &h, &admin));
  DevOption dev{};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(h, PRINTER_DATA_DEV_OPTION, &type, reinterpret_cast<BYTE*>(&dev), sizeof dev, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  dev.Option[1] = 0;
  ASSERT_EQ(SetPrinterDataW(h, PRINTER_DATA_DEV_OPTION, type, reinterpret_cast<BYTE*>(&dev), sizeof dev),
            static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(h);
  caps = Tool("capabilities");
  ASSERT_EQ(caps.status, 0) << caps.out;
  EXPECT_NE(caps.out.find("bins (5 | 5)"), std::string::npos) << caps.out;
  EXPECT_EQ(caps.out.find("259 Tray 3"), std::string::npos) << caps.out;
}

}  // namespace

namespace {

// Replaces the value of key in a settings file's text (its line "key=...").
std::string WithValue(std::string text, const std::string& key, const std::string& value) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return std::string();
  const size_t end = text.find_first_of("\r\n", at + 1);
  return text.replace(at + 1, end - at - 1, key + "=" + value);
}

}  // namespace

// One check for every path into the settings: each kind of bad value - outside the model's range, not one
// of the model's options, not a staple position, not a switch, not a number, no such key - taken through
// `settings set`, a settings file's import, `print --set` and a page saved with `page --save` finds the same
// refusal (the key, the value, what is allowed), and the store is the same byte for byte.
TEST_F(SettingsE2ETest, EveryPathRefusesTheSameBadValueAndStoresNothing) {
  ASSERT_EQ(Tool("printer add").status, 0);
  ASSERT_EQ(Tool("settings set nCopies=3").status, 0);  // the user has stored settings
  ASSERT_EQ(Tool("settings export good.txt").status, 0);
  const std::string exported = tn47test::ReadText(tmp() / "good.txt");
  ASSERT_FALSE(exported.empty());
  {
    std::ofstream ps(tmp() / "doc.ps");
    ps << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n";
  }
  struct Case {
    std::string set;         // KEY=VALUE... for set and print --set
    std::string refusal;     // what every path says
    std::string pageChoice;  // FEATURE=OPTION of the Basics page giving the same value; empty when none does
  } cases[] = {
      {"nCopies=0", "nCopies=0 refused; allowed: 1..9999", "Copies=0"},
      {"nCopies=50000", "nCopies=50000 refused; allowed: 1..9999", "Copies=50000"},
      {"nDuplex=7", "nDuplex=7 refused; allowed: 1, 2, 3, 4", ""},
      {"nOrientation=5", "nOrientation=5 refused; allowed: 1 (portrait), 2 (landscape)", ""},
      {"nPaperSize=999", "nPaperSize=999 refused; allowed: the papers of the model", ""},
      {"bStaple=1 nStapleMode=1", "nStapleMode=1 refused; allowed: the staple positions of the model (3, 5, 8)", ""},
      {"bCollate=2", "bCollate=2 refused; allowed: 0 (off), 1 (on)", ""},
      {"nCopies=x", "nCopies=x refused; allowed: a whole number", ""},
      {"noSuchField=1", "noSuchField=1 refused; allowed: the field names", ""},
  };
  const std::vector<BYTE> store = Stored(9);
  ASSERT_FALSE(store.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ToolRun set = Tool("settings set " + c.set);
    EXPECT_EQ(set.status, 2) << set.out;
    EXPECT_NE(set.out.find(c.refusal), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("nothing stored"), std::string::npos) << set.out;
    EXPECT_EQ(Stored(9), store);

    ToolRun print = Tool("print doc.ps -o job.prn --set " + c.set);
    EXPECT_EQ(print.status, 2) << print.out;
    EXPECT_NE(print.out.find(c.refusal), std::string::npos) << print.out;
    EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn"));

    // The file's lines carry the values; a key the file format does not know is skipped on import.
    std::string file = exported;
    bool fileCarries = true;
    std::istringstream pairs(c.set);
    for (std::string pair; pairs >> pair;) {
      const size_t eq = pair.find('=');
      file = WithValue(file, pair.substr(0, eq), pair.substr(eq + 1));
      fileCarries = fileCarries && !file.empty();
    }
    if (fileCarries) {
      {
        std::ofstream out(tmp() / "bad.txt", std::ios::binary);
        out << file;
      }
      ToolRun import = Tool("settings import bad.txt");
      EXPECT_NE(import.status, 0) << import.out;
      if (c.set != "nCopies=x") {
        EXPECT_NE(import.out.find(c.refusal), std::string::npos) << import.out;
      }
      EXPECT_NE(import.out.find("nothing imported"), std::string::npos) << import.out;
      EXPECT_EQ(Stored(9), store);
    }

    if (!c.pageChoice.empty()) {
      ToolRun page = Tool("page --save " + c.pageChoice);
      EXPECT_EQ(page.status, 3) << page.out;
      EXPECT_NE(page.out.find(c.refusal), std::string::npos) << page.out;
      EXPECT_EQ(page.out.find("saved as"), std::string::npos) << page.out;
      EXPECT_EQ(Stored(9), store);
    }
  }
  // A good value still goes through every path.
  EXPECT_EQ(Tool("settings set nDuplex=1").status, 0);
  EXPECT_EQ(Tool("print doc.ps -o job.prn --set nDuplex=2").status, 0);
  EXPECT_EQ(Tool("settings import good.txt").status, 0);
}

// A new printer's default DEVMODE says in its public part what its private part says, so the UI plug-in's merge
// of it over the plug-in's default changes no byte; printer add installs it as the printer's default, and a
// document or printer sheet cancelled stores nothing and changes nothing of what prints.
TEST_F(SettingsE2ETest, TheInstalledDefaultIsConsistentAndCancelChangesNothing) {
  ASSERT_EQ(Tool("printer add").status, 0);
  {
    PlatformStoreReset();
    tn47host::UiHost host;
    ASSERT_TRUE(host.Load(tn47test::DriverDir().u16string())) << host.error();
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &printer, nullptr));
    tn47host::UiDevmode fresh, merged;
    ASSERT_TRUE(SUCCEEDED(host.Default(printer, u"TN47-2", &fresh)));
    ASSERT_TRUE(SUCCEEDED(host.Default(printer, u"TN47-2", &merged)));
    ASSERT_TRUE(SUCCEEDED(host.Convert(OEMDM_MERGE, printer, fresh, &merged)));
    EXPECT_EQ(merged.Public()->dmDuplex, fresh.Public()->dmDuplex);
    EXPECT_EQ(merged.Oemdev()->nDuplex, fresh.Oemdev()->nDuplex);
    EXPECT_EQ(merged.Public()->dmPaperWidth, fresh.Public()->dmPaperWidth);
    EXPECT_TRUE(merged.bytes == fresh.bytes);
    // The one installed is that default.
    const std::vector<BYTE> installed = Stored(8);
    ASSERT_EQ(installed.size(), fresh.bytes.size());
    EXPECT_EQ(Part(installed)->nDuplex, fresh.Oemdev()->nDuplex);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(installed.data())->dmDuplex, fresh.Public()->dmDuplex);
    ClosePrinter(printer);
  }
  const std::string shown = Tool("settings show").out;
  EXPECT_TRUE(HasLine(shown, "nDuplex = 2")) << shown;
  EXPECT_TRUE(HasLine(shown, "dmDuplex = 2") || HasLine(shown, "dmDuplex = 3")) << shown;
  const std::vector<BYTE> printerDefault = Stored(8), mine = Stored(9);
  // Neither do the per-user values (the Excel job control, the form list) change: each sheet shows every page.
  const std::string registry = UserRegistry();
  for (const char* sheet : {"ui printer", "ui document"}) {
    SCOPED_TRACE(sheet);
    ToolRun cancelled = Tool(sheet);
    ASSERT_EQ(cancelled.status, 0) << cancelled.out;
    EXPECT_NE(cancelled.out.find("cancelled: nothing stored"), std::string::npos) << cancelled.out;
    EXPECT_EQ(Stored(8), printerDefault);
    EXPECT_EQ(Stored(9), mine);
    EXPECT_EQ(UserRegistry(), registry);
    EXPECT_EQ(Tool("settings show").out, shown);
  }
}

// A preset is one more path into the settings: the model's two-sided preset damaged to nDuplex=7, chosen on the
// document sheet and confirmed with OK, meets the same refusal as `settings set nDuplex=7`, and nothing is stored.
TEST_F(SettingsE2ETest, APresetWithABadValueIsRefusedAtOk) {
  const std::filesystem::path driver = tmp() / "driver";
  std::filesystem::create_directories(driver);
  for (const auto& entry : std::filesystem::directory_iterator(tn47test::DriverDir()))
    if (entry.is_regular_file() && entry.path().filename() != "TN47DPLX.ZEP")
      std::filesystem::create_symlink(entry.path(), driver / entry.path().filename());
  std::string preset = tn47test::ReadText(tn47test::DriverDir() / "TN47DPLX.ZEP");
  const size_t at = preset.find("\nnDuplex=2\r");
  ASSERT_NE(at, std::string::npos);
  preset.replace(at, 11, "\nnDuplex=7\r");
  std::ofstream(driver / "TN47DPLX.ZEP", std::ios::binary) << preset;
  const std::string dir = " --driver-dir '" + driver.string() + "'";

  ASSERT_EQ(Tool("printer add" + dir).status, 0);
  std::ofstream(tmp() / "preset.txt") << "page \"Basics\"\nchoose 1132 \"Two-sided\"\nok\n";
  const std::vector<BYTE> printerDefault = Stored(8), mine = Stored(9);
  ToolRun ok = Tool("ui document --script preset.txt" + dir);
  EXPECT_EQ(ok.status, 3) << ok.out;
  EXPECT_NE(ok.out.find("nDuplex=7 refused; allowed: 1, 2, 3, 4; nothing stored"), std::string::npos) << ok.out;
  EXPECT_EQ(ok.out.find("OK: stored"), std::string::npos) << ok.out;
  EXPECT_EQ(Stored(8), printerDefault);
  EXPECT_EQ(Stored(9), mine);
  EXPECT_TRUE(HasLine(Tool("settings show" + dir).out, "nDuplex = 2"));
}
