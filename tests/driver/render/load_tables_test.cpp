// Load-time tables: separator rows, the country code page, the colour-setting commands, device switches.
#include "load_tables.h"

#include "render_fixture.h"
#include "render_state.h"
#include "vdf_writer.h"

using namespace rendertest;

namespace {

// Fills the load-time tables from small description files and checks what the lookups then return.
// A test builds the file's bytes, with vdf::Document for plain sections or with RawVdf where
// records point to each other by offset, opens it, runs one reader and queries the table. The
// tables are shared by the whole process and outlive the file, so the fixture resets them after
// each of its tests. The device switch test works without the fixture: it loads a whole folder and
// unloads it itself.
struct VdfCloser {
  void operator()(VdfFile* f) const { CloseVdfFile(f); }
};

class LoadTablesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetLoadTables(); }
  // The same file name is written on each call, so a test that opens several files lets go of the
  // earlier one first. The result owns the open file and can be null.
  std::unique_ptr<VdfFile, VdfCloser> Open(const std::vector<uint8_t>& bytes) {
    auto path = dir_.path() / "TRAXQELD.VDF";
    WriteBytes(path, bytes);
    auto p = U16(path);
    return std::unique_ptr<VdfFile, VdfCloser>(OpenVdfFile(W(p)));
  }
  tn47test::TempDir dir_;
};

TEST_F(LoadTablesTest, CountryNumbersSelectCodePages) {
  struct Case {
    int32_t country;
    UINT codePage;
  } cases[] = {{1, 1252},  {7, 932},   {8, 936},   {9, 950}, {10, 949}, {12, 1255}, {16, 1251},
               {18, 1256}, {21, 1252}, {24, 1250}, {25, 0},  {26, 0},   {0, 0},     {-3, 0}};
  for (const Case& c : cases) {
    // Without this reset a code page left by the previous case could pass for a result: 24 sets
    // 1250, and 25 must then give 0.
    ResetLoadTables();
    vdf::Document d;
    d.Single("Country", {c.country, 0});
    auto file = Open(d.Build());
    ASSERT_NE(file, nullptr);
    ReadCountry(file.get());
    EXPECT_EQ(CountryCodePage(), c.codePage) << "country " << c.country;
  }
  ResetLoadTables();
  vdf::Document none;
  none.Values("FeatureSetting", {{"Staple", "Enable"}});
  auto file = Open(none.Build());
  ReadCountry(file.get());
  EXPECT_EQ(CountryCodePage(), 0u);
}

TEST_F(LoadTablesTest, SeparatorPageRowsFromTheSectionOrBuiltIn) {
  // Before any section is read the table holds the built-in rows.
  EXPECT_STREQ(SeparatorPageTable()[kSepStart].szLabel, "SeparatorPage(Start)");
  EXPECT_STREQ(SeparatorPageTable()[kSepHostName].szFontName, "Times New Roman");
  EXPECT_EQ(SeparatorPageTable()[kSepEnd].nSize, 48);
  EXPECT_EQ(SeparatorPageTable()[kSepSheetNumber].nSize, 10);

  // The section starts with a count and the offset of the record. The record has 8 bytes before
  // its six rows of 20 bytes, 8 + 6 * 20 = 128; row 2, for example, starts at 48. Within a row the
  // label, title and font are offsets at 4, 8 and 12, and the size is a number at 16.
  RawVdf raw;
  size_t body = raw.Section("SeparatorPage");
  size_t record = raw.Grow(128);
  raw.Put32(body, 1);
  raw.Put32(body + 4, static_cast<uint32_t>(record));
  for (int i = 0; i < 6; ++i) {
    size_t e = record + 8 + 20 * i;
    raw.Put32(e + 4, static_cast<uint32_t>(raw.Ansi("Label" + std::to_string(i))));
    // Row 3 has an empty title; the others a title, one of them longer than its field.
    if (i != 3) raw.Put32(e + 8, static_cast<uint32_t>(raw.Wide(i == 0 ? std::u16string(40, u'T') : u"Title")));
    raw.Put32(e + 12, static_cast<uint32_t>(raw.Ansi("Courier")));
    raw.Put32(e + 16, static_cast<uint32_t>(20 + i));
  }
  auto file = Open(raw.Bytes());
  ReadSeparatorPage(file.get());
  const SeparatorPageRow* rows = SeparatorPageTable();
  // The title field holds 31 characters and a terminator, so 40 are cut to 31.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rows[0].szTitle)), std::u16string(31, u'T'));
  EXPECT_EQ(rows[3].szTitle[0], 0);
  EXPECT_STREQ(rows[3].szLabel, "Label3");
  EXPECT_STREQ(rows[3].szFontName, "Courier");
  EXPECT_EQ(rows[3].nSize, 23);
  // A row with an empty label follows the six that were read.
  EXPECT_EQ(rows[6].szLabel[0], 0);
}

// Entry records with a row count: the rows are read within the file; a count beyond it gives no rows.
TEST_F(LoadTablesTest, ColorSettingCommandEntriesAndRows) {
  RawVdf raw;
  size_t body = raw.Section("ColorSettingCommand");
  size_t index = raw.Grow(12);
  raw.Put32(body, 3);
  raw.Put32(body + 8, static_cast<uint32_t>(index));
  // An entry is a 32-byte name, the row count at 32 and the offset of the rows at 36.
  auto entry = [&](const std::string& name, uint32_t rows, uint32_t rowsOffset) {
    size_t at = raw.Grow(40);
    raw.Name32(at, name);
    raw.Put32(at + 32, rows);
    raw.Put32(at + 36, rowsOffset);
    return at;
  };
  // Two rows of 64 bytes, each a 32-byte name followed by a 32-byte text.
  size_t rows = raw.Grow(128);
  raw.Name32(rows, "BP_Img_RGBColorMatch");
  raw.Name32(rows + 32, "Img_Photographic");
  raw.Name32(rows + 64, std::string(32, 'N'));  // no terminator within the field
  raw.Name32(rows + 96, "Text");
  raw.Put32(index, static_cast<uint32_t>(entry("Color_Photo", 2, static_cast<uint32_t>(rows))));
  raw.Put32(index + 4, static_cast<uint32_t>(entry("Color_Auto", 0, 0)));
  // This count times 64 runs far past the file and does not even fit in 32 bits, so the bounds
  // check must not be done on a wrapped product.
  raw.Put32(index + 8, static_cast<uint32_t>(entry("Color_Huge", 0x7FFFFFFF, static_cast<uint32_t>(rows))));
  auto file = Open(raw.Bytes());
  ReadColorSettingCommand(file.get());
  const ColorSettingEntry* photo = FindColorSettingEntry("Color_Photo");
  ASSERT_NE(photo, nullptr);
  ASSERT_NE(photo->pRows, nullptr);
  EXPECT_STREQ(photo->pRows[0].szName, "BP_Img_RGBColorMatch");
  EXPECT_STREQ(photo->pRows[0].szText, "Img_Photographic");
  EXPECT_EQ(std::string(photo->pRows[1].szName), std::string(31, 'N'));
  // Rows end with one whose name is empty. An entry without usable rows still has that end row, so
  // a reader can walk pRows without a null check.
  EXPECT_EQ(photo->pRows[2].szName[0], 0);
  const ColorSettingEntry* automatic = FindColorSettingEntry("Color_Auto");
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(automatic->pRows[0].szName[0], 0);
  const ColorSettingEntry* huge = FindColorSettingEntry("Color_Huge");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->pRows[0].szName[0], 0);
  // Names are matched with their case.
  EXPECT_EQ(FindColorSettingEntry("color_photo"), nullptr);
}

TEST(DeviceSwitch, CodesFromTheDescription) {
  tn47test::TempDir dir;
  vdf::Document d;
  d.Values("FeatureSetting", {{"BookletPrint", "Driver"},
                              {"OHPPrint", "Enable"},
                              {"SeparatePagePrint", "Driver"},
                              {"MultiDepartmentMng", "Enable"}});
  WriteBytes(dir.path() / "TRAXQELD.VDF", d.Build());
  // The loader takes a folder with its trailing slash and finds TRAXQELD.VDF in it.
  auto folder = U16(dir.path()) + u"/";
  LoadRenderPluginVdfFrom(W(folder));
  struct Case {
    uint32_t code;
    int value;
  } cases[] = {{0, 1}, {1, 0}, {4, 0}, {5, 1}, {0x105, 1}, {6, 0}, {7, 1}, {8, 1}, {9, 1}, {0x100, 1}};
  for (const Case& c : cases) EXPECT_EQ(GetDeviceSwitch(c.code), c.value) << "code " << c.code;
  UnloadRenderPlugin();
}

}  // namespace
