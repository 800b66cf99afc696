// Start-up of the device library: its description is the common library's too, with or without the file.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "colour_tables.h"
#include "ddproc_startup.h"
#include "shared_utils.h"
#include "test_support.h"
#include "threads_at_once.h"
#include "vdf_writer.h"

namespace {

std::u16string U16(const std::filesystem::path& p) {
  std::u16string out;
  for (char c : p.string()) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// A description whose dialog tables name their source: the colour dialog's RGB-source text, a media-list
// caption and the text sources' rows, each marked with tag.
vdf::Document TaggedDescription(const std::string& tag, bool withWeightCaption) {
  vdf::Document d;
  d.Values("FeatureSetting", {{"Staple", "Enable"}});
  std::u16string u(tag.begin(), tag.end());
  d.Strings("Dlg_ColorSetting", {{"Text_RGBProf", u"RGB source " + u}});
  if (withWeightCaption) d.Strings("Dlg_PaperSourceTraySetting", {{"MediaTypeList_Weight", u"Weight " + u}});
  auto& text = d.Options("Text_RGBProf", "r148");
  text.Add("Text_sRGB", u"sRGB", 0);
  text.Add("Text_" + tag, u, 0);
  return d;
}

// What the library's dialogs read of those tables.
std::string DialogTables() {
  std::string s = Narrow(ColorSettingStringTable()[3].szText) + "|" + Narrow(MediaListColumns()[4].szCaption) + "|";
  for (const OptionItem* row = GetColourTable(ColourTable::TextSource); row->szKeyword[0]; ++row)
    s += std::string(row->szKeyword) + " ";
  return s;
}

// A module in DIR for the library to stand in for: its description file is DIR/TRAXQELD.VDF.
HMODULE ModuleIn(const tn47test::TempDir& dir) {
  std::filesystem::copy_file(tn47test::DriverDir() / "TRAXQELS.DLL", dir.path() / "TRAXQELD.DLL");
  return LoadLibraryW(U16(dir.path() / "TRAXQELD.DLL").c_str());
}

// Replaces the description file as an installer would: a new file renamed over the old one.
void ReplaceDescription(const tn47test::TempDir& dir, const vdf::Document& d) {
  d.WriteFile((dir.path() / "new.vdf").string());
  std::filesystem::rename(dir.path() / "new.vdf", dir.path() / "TRAXQELD.VDF");
}

}  // namespace

// Only the library's dialogs read its dialog tables, so they are read at their first reader, from the file the
// attach opened: the bytes the attach saw though the file was replaced since, the same for readers on several
// threads at once; a reset after the attach is not undone by the waiting load.
TEST(DeviceLibraryStartup, DialogTablesAreReadAtTheFirstReaderFromTheFileTheAttachOpened) {
  tn47test::TempDir dir;
  TaggedDescription("A", true).WriteFile((dir.path() / "TRAXQELD.VDF").string());
  HMODULE module = ModuleIn(dir);
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(AttachDeviceLibrary(module));
  ReplaceDescription(dir, TaggedDescription("B", true));

  for (const std::string& s : tn47test::OnThreadsAtOnce(8, DialogTables))
    EXPECT_EQ(s, "RGB source A|Weight A|Text_sRGB Text_A ");
  EXPECT_NE(DeviceLibraryMediaLists(), nullptr);

  ResetDialogStringTables();
  EXPECT_EQ(Narrow(ColorSettingStringTable()[3].szText), "");
  DetachDeviceLibrary();
  FreeLibrary(module);
}

// A detach before any reader lets the attach's file go unread: a later attach's tables are its own file's alone.
TEST(DeviceLibraryStartup, ADetachBeforeAnyReaderLetsTheWaitingFileGoUnread) {
  tn47test::TempDir dir;
  TaggedDescription("A", true).WriteFile((dir.path() / "TRAXQELD.VDF").string());
  HMODULE module = ModuleIn(dir);
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(AttachDeviceLibrary(module));
  DetachDeviceLibrary();
  ReplaceDescription(dir, TaggedDescription("B", false));
  ASSERT_TRUE(AttachDeviceLibrary(module));
  EXPECT_EQ(DialogTables(), "RGB source B|Weight|Text_sRGB Text_B ");
  DetachDeviceLibrary();
  FreeLibrary(module);
}

TEST(DeviceLibraryStartup, SharesItsDescriptionWithTheCommonListsAndBuildsMediaLists) {
  // Any module of the driver folder stands for the library: its siblings are found beside it.
  HMODULE beside = LoadLibraryW(U16(tn47test::DriverDir() / "TRAXQELD.DLL").c_str());
  ASSERT_NE(beside, nullptr);
  ASSERT_TRUE(AttachDeviceLibrary(beside));
  ASSERT_NE(DeviceLibraryDescription(), nullptr);
  EXPECT_EQ(LibraryDeviceDescription(), DeviceLibraryDescription());
  EXPECT_NE(DeviceLibraryMediaLists(), nullptr);
  DetachDeviceLibrary();
  EXPECT_EQ(LibraryDeviceDescription(), nullptr);
  FreeLibrary(beside);
}

TEST(DeviceLibraryStartup, WithoutTheDescriptionFileTheBuiltInDescriptionServes) {
  // The test program has no TRAXQELD.VDF beside it.
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_TRUE(AttachDeviceLibrary(self));
  EXPECT_NE(DeviceLibraryDescription(), nullptr);
  EXPECT_EQ(LibraryDeviceDescription(), DeviceLibraryDescription());
  DetachDeviceLibrary();
}
