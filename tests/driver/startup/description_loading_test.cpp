// The start-up loader over small description files: the values it fills, its outside-tool settings, the
// settings-transfer texts, TRAXQELO, and the step table's rows that have no table yet.
#include "description_loading.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "color_detail_tables.h"
#include "common_messages.h"
#include "company_name.h"
#include "copy_protect_tables.h"
#include "desc_lists.h"
#include "device_description.h"
#include "easyset_records.h"
#include "edit_fields.h"
#include "header_footer_choices.h"
#include "library_startup.h"
#include "nvx_library.h"
#include "oemdev_builder.h"
#include "paper_lookups.h"
#include "shared_utils.h"
#include "sprinst_messages.h"
#include "stamp_layout_tables.h"
#include "test_support.h"
#include "ui_dialog_tables.h"
#include "user_auth_store.h"
#include "vdf_text.h"

namespace {

namespace fs = std::filesystem;

std::u16string S(const WCHAR* s) { return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : u""; }

// A folder with TRAXQELD.VDF written from source text (and any fixture libraries), attached in process
// under <folder>/TRAXQELU.DLL for the life of the object.
class Folder {
 public:
  explicit Folder(const std::string& source, const char* nvxFixture = nullptr) {
    vdf::ParseSource(source).WriteFile((dir_.path() / "TRAXQELD.VDF").string());
    if (nvxFixture)
      fs::copy_file(tn47test::DriverDir().parent_path() / "testfixtures" / "nvx" / nvxFixture,
                    dir_.path() / "TRAXQELO.DLL");
    file_ = (dir_.path() / "TRAXQELU.DLL").u16string();
    AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(file_.c_str()));
  }
  ~Folder() { DetachUiLibrary(); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  fs::path Description() const { return dir_.path() / "TRAXQELD.VDF"; }
  LPCWSTR Library() const { return reinterpret_cast<LPCWSTR>(file_.c_str()); }

 private:
  tn47test::TempDir dir_;
  std::u16string file_;
};

// The watermark a new entry starts from, on the sample model and on a monochrome variant of it: grey without
// colour, and the background, first-page and multi-stamp flags of the default settings' watermark.
TEST(DescriptionLoading, NewWatermarksStartGreyOnAMonochromeModel) {
  std::ifstream in(tn47test::SourceDir() / "model/tn47-2/TRAXQELD.vdfsrc", std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = sample.find("ColorDevice = TRUE");
  ASSERT_NE(at, std::string::npos);
  std::string mono = sample;
  mono.replace(at, std::strlen("ColorDevice = TRUE"), "ColorDevice = FALSE");
  struct Case {
    const char* name;
    const std::string* source;
    bool grey;
  };
  for (const Case& c : {Case{"colour", &sample, false}, Case{"monochrome", &mono, true}}) {
    SCOPED_TRACE(c.name);
    Folder folder(*c.source);
    const WmkInfo tpl = GetDescLists().templateWatermark;
    const WmkInfo deflt = DefaultOEMDEV().WmkInfo;
    if (c.grey)
      EXPECT_EQ(+tpl.crColor, 0x808080u);
    else
      EXPECT_NE(+tpl.crColor, 0x808080u);
    EXPECT_EQ(+tpl.bBkGrnd, +deflt.bBkGrnd);
    EXPECT_EQ(+tpl.bFstPg, +deflt.bFstPg);
    EXPECT_EQ(+tpl.bMultiStamp, +deflt.bMultiStamp);
    // The description's own watermarks were read, grey too without colour.
    ASSERT_GT(GetDescLists().builtinWatermarkCount, 0);
    EXPECT_EQ(GetDescLists().builtinWatermarks[0].crColor == 0x808080u, c.grey);
  }
}

TEST(DescriptionLoading, CompanyNameFromVendorName) {
  struct Case {
    const char* source;
    const char16_t* company;
  } cases[] = {
      {"[Country] single\nvalues = 1\n", u"VERADO PELSTRA"},
      {"[RegistryKeySetting] values288\nVendorName = \"\"\n", u""},
      {"[RegistryKeySetting] values288\nvendorname = ACME Office\n", u"ACME Office"},
      {"[RegistryKeySetting] values288\nVendorNameX = ACME\n", u"VERADO PELSTRA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Folder f(c.source);
    EXPECT_EQ(S(CompanyName()), std::u16string(c.company));
  }
  EXPECT_EQ(S(CompanyName()), u"VERADO PELSTRA") << "the detach puts the built-in name back";
}

TEST(DescriptionLoading, WebShopSwitchAddressAndDownloadManager) {
  {
    Folder f("[Country] single\nvalues = 1\n");
    EXPECT_EQ(GetOutsideToolSettings().webShopSwitch, 1) << "no Mervo keeps it on";
    EXPECT_STREQ(GetOutsideToolSettings().webShopUrl, "");
  }
  for (int byte : {0, 1}) {
    SCOPED_TRACE(byte);
    Folder f("[Mervo] options r28\noption Mervo\n  value = " + std::to_string(byte) + "\n  data = " +
             std::to_string(byte) + "\n[ConsumSetting] values288\nURL = https://shop.example/consumables\n");
    EXPECT_EQ(GetOutsideToolSettings().webShopSwitch, byte);
    EXPECT_STREQ(GetOutsideToolSettings().webShopUrl, "https://shop.example/consumables");
  }
  struct Case {
    const char* value;
    const char* kept;
  } names[] = {
      {"DLMgr.exe", "DLMgr.exe"}, {"C:\\Tools\\DLMgr.exe", ""}, {"..\\DLMgr.exe", ""},
      {"sub/DLMgr.exe", ""},      {"D:DLMgr.exe", ""},          {"DL..Mgr.exe", ""},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.value);
    std::string value;
    for (const char* p = c.value; *p; ++p) value += *p;
    Folder f("[DLManagerSetting] values288\nDLFileName = " + value + "\n");
    EXPECT_STREQ(GetOutsideToolSettings().downloadManager, c.kept);
  }
}

TEST(DescriptionLoading, PerPageDefaultsFollowCountryAndDefaultPaper) {
  for (int country : {17, 1, 0}) {
    SCOPED_TRACE(country);
    Folder f("[Country] single\nvalues = " + std::to_string(country) + "\n");
    EXPECT_EQ(S(PerPageDefaultFontFace()), country == 17 ? u"ＭＳ Ｐゴシック" : u"Arial");
  }
  Folder f(
      "[TabPaperPaperSize] options r28\n"
      "option TabLetter\n  name = \"Letter Tab\"\n  value = 1\n  data = 5 127 90\n"
      "option TabA4\n  name = \"A4 Tab\"\n  value = 9\n  data = 5 130 100\n");
  const DeviceDescription* desc = LibraryDeviceDescription();
  ASSERT_NE(desc, nullptr);
  struct Case {
    int32_t paper;
    int32_t expected[kPerPageTabSettings];
  } cases[] = {
      {1, {1, 5, 127, 90, 5, 15, 15, 5, 0}},
      {9, {9, 5, 130, 100, 5, 34, 34, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    SetPerPageDefaults(desc, c.paper);
    for (int i = 0; i < kPerPageTabSettings; ++i) EXPECT_EQ(PerPageDefaultTabSettings()[i], c.expected[i]) << i;
  }
  SetPerPageDefaults(desc, 8);  // no row: the values stay
  EXPECT_EQ(PerPageDefaultTabSettings()[0], 9);
}

TEST(DescriptionLoading, RangeLimitsKeepAPairPerSection) {
  Folder f(
      "[ImgShiftPrn_FrontH] range\nmin = -100\nmax = 100\ndefault = 0\n"
      "[BindShift_Front] range\nmin = 0\nmax = 50\ndefault = 0\n"
      "[PBSpinWidth] range\nmin = 1\nmax = 30\ndefault = 1\n"
      "[TABImageShiftValue] range\nmin = 2\nmax = 12\ndefault = 2\n");
  struct Case {
    const char* section;
    int32_t minimum, maximum, read;
  } cases[] = {
      {"ImgShiftPrn_FrontH", -1000, 1000, 1}, {"BindShift_Front", 0, 50, 1},   {"PBSpinWidth", 1, 30, 1},
      {"TABImageShiftValue", 2, 12, 1},       {"ImgShiftPrn_FrontV", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const RangeLimitPair* pair = FindRangeLimit(c.section);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->minimum, c.minimum);
    EXPECT_EQ(pair->maximum, c.maximum);
    EXPECT_EQ(pair->bRead, c.read);
  }
}

TEST(DescriptionLoading, SettingsTransferTextsFirstItemPerKeyAnyCase) {
  const std::string long320(400, 'x');
  Folder f(
      "[DDGXR_ErrMsg] strings\n"
      "ermsg_00 = \"Done\" ansi \"Done\"\n"
      "ERMSG_00 = \"Again\" ansi \"Again\"\n"
      "ErMsG_xx = \"Other\" ansi \"Other failure\"\n"
      "ERMSG_07 = \"Long\" ansi \"" +
      long320 +
      "\"\n"
      "ERMSG_99 = \"No code\" ansi \"No code\"\n");
  EXPECT_STREQ(SprinstErrorMessage(0), "Done");
  EXPECT_STREQ(SprinstErrorMessage(3), "Other failure") << "a code without its text takes the other text";
  EXPECT_STREQ(SprinstErrorMessage(16), "Other failure");
  EXPECT_STREQ(SprinstErrorMessage(-1), "Other failure");
  EXPECT_EQ(std::string(SprinstErrorMessage(7)), std::string(319, 'x')) << "kept to 319 bytes";
}

TEST(DescriptionLoading, SettingsTransferTextsWithoutSectionAreEmpty) {
  Folder f("[Country] single\nvalues = 1\n");
  EXPECT_STREQ(SprinstErrorMessage(0), "");
  EXPECT_STREQ(SprinstErrorMessage(16), "");
}

// The texts are read at their first reader, from the description as the attach saw it: replacing or removing the
// file afterwards changes none of them, whichever thread asks first.
TEST(DescriptionLoading, SettingsTransferTextsReadLaterAreThoseOfTheAttach) {
  enum class Change { kNone, kReplaced, kRemoved };
  for (Change change : {Change::kNone, Change::kReplaced, Change::kRemoved}) {
    SCOPED_TRACE(static_cast<int>(change));
    Folder f(
        "[DDGXR_ErrMsg] strings\nERMSG_00 = \"Done\" ansi \"Done\"\n"
        "ERMSG_XX = \"Other\" ansi \"Other failure\"\n");
    if (change == Change::kReplaced) {
      const fs::path next = f.Description().string() + ".new";
      vdf::ParseSource("[DDGXR_ErrMsg] strings\nERMSG_00 = \"Replaced\" ansi \"Replaced\"\n").WriteFile(next.string());
      fs::rename(next, f.Description());
    } else if (change == Change::kRemoved) {
      fs::remove(f.Description());
    }
    std::string texts[4];
    std::vector<std::thread> readers;
    for (int k = 0; k < 4; ++k) readers.emplace_back([&texts, k] { texts[k] = SprinstErrorMessage(k % 2 ? 0 : 5); });
    for (std::thread& r : readers) r.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(texts[k], k % 2 ? "Done" : "Other failure") << k;
  }
}

// A second load while the first load's texts still wait reads those first: each key keeps the text of the load
// that first had it, whether or not anyone asked between the loads; the detach forgets them all.
TEST(DescriptionLoading, SettingsTransferTextsOfTwoLoadsFirstLoadFirst) {
  for (bool askedBetween : {false, true}) {
    SCOPED_TRACE(askedBetween);
    {
      Folder f("[DDGXR_ErrMsg] strings\nERMSG_00 = \"First\" ansi \"First\"\n");
      if (askedBetween) {
        EXPECT_STREQ(SprinstErrorMessage(0), "First");
      }
      const fs::path next = f.Description().string() + ".new";
      vdf::ParseSource(
          "[DDGXR_ErrMsg] strings\nERMSG_00 = \"Second\" ansi \"Second\"\n"
          "ERMSG_01 = \"Second\" ansi \"Second only\"\n")
          .WriteFile(next.string());
      fs::rename(next, f.Description());
      LoadDeviceVdf(f.Library());
      EXPECT_STREQ(SprinstErrorMessage(0), "First");
      EXPECT_STREQ(SprinstErrorMessage(1), "Second only");
    }
    EXPECT_STREQ(SprinstErrorMessage(0), "");
  }
}

// The tab tooltips are read at their first reader, from the description as the load saw it: replacing or removing
// the file afterwards changes none of them, whichever thread asks first; a detach before any reader leaves them as
// the load read them. A second load reads its own file, whether or not anyone asked between the loads, and a
// description without the sections leaves the texts empty.
TEST(DescriptionLoading, TabTooltipsReadLaterAreThoseOfTheLoad) {
  auto source = [](const char* caption, const char* tip) {
    return std::string("[Property_1] strings\nProp_Basic = \"") + caption + "\"\n[Tab_Prop_Basic] strings\nL1 = \"" +
           tip + "\"\n";
  };
  auto basics = [] {
    const TabTooltipRow& row = TabTooltipTable()[1];
    return S(row.szCaption) + u"|" + S(row.szTipText);
  };
  enum class Change { kNone, kReplaced, kRemoved, kDetached, kLoadedAgain, kAskedThenLoadedAgain, kLoadedBare };
  for (Change change : {Change::kNone, Change::kReplaced, Change::kRemoved, Change::kDetached, Change::kLoadedAgain,
                        Change::kAskedThenLoadedAgain, Change::kLoadedBare}) {
    SCOPED_TRACE(static_cast<int>(change));
    std::u16string expected = u"Basics|Paper";
    {
      Folder f(source("Basics", "Paper"));
      const fs::path next = f.Description().string() + ".new";
      vdf::ParseSource(change == Change::kLoadedBare ? std::string("[Country] single\nvalues = 1\n")
                                                     : source("Second", "Tray"))
          .WriteFile(next.string());
      if (change == Change::kAskedThenLoadedAgain) {
        EXPECT_EQ(basics(), u"Basics|Paper");
      }
      if (change == Change::kRemoved) {
        fs::remove(f.Description());
      } else if (change != Change::kNone && change != Change::kDetached) {
        fs::rename(next, f.Description());
        if (change != Change::kReplaced) LoadDeviceVdf(f.Library());
        if (change == Change::kLoadedAgain || change == Change::kAskedThenLoadedAgain) expected = u"Second|Tray";
        if (change == Change::kLoadedBare) expected = u"|";
      }
      if (change != Change::kDetached) {
        std::u16string seen[4];
        std::vector<std::thread> readers;
        for (int k = 0; k < 4; ++k) readers.emplace_back([&seen, &basics, k] { seen[k] = basics(); });
        for (std::thread& r : readers) r.join();
        for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[k], expected) << k;
      }
    }
    if (change == Change::kDetached) {
      EXPECT_EQ(basics(), expected);
    }
  }
}

// The media-type lists are built at their first reader, from the description as the load saw it: replacing or
// removing the file afterwards changes none of them, whichever thread asks first. A second load builds its own,
// whether or not anyone asked between the loads; a detach leaves none.
TEST(DescriptionLoading, MediaTypeListsBuiltLaterAreThoseOfTheLoad) {
  auto source = [](const char* portrait) {
    return std::string("[MediaTypeList_Orient] strings\nMediaTypeList_Portrait = \"") + portrait +
           "\"\nMediaTypeList_Landscape = \"Lying\"\n";
  };
  auto orientations = [] {
    const MediaTypeLists* lists = UiMediaTypeLists();
    if (!lists) return std::u16string(u"none");
    std::u16string text;
    for (const OptionItem* row = lists->orientations; row && row->szKeyword[0]; ++row)
      text += std::u16string(row->szKeyword, row->szKeyword + std::strlen(row->szKeyword)) + u"=" +
              S(row->szDisplayName) + u"=" + std::u16string(1, static_cast<char16_t>(u'0' + row->nValue)) + u" ";
    return text;
  };
  const std::u16string first = u"MediaTypeList_Portrait=Tall=1 MediaTypeList_Landscape=Lying=2 ";
  enum class Change { kNone, kReplaced, kRemoved, kLoadedAgain, kAskedThenLoadedAgain, kLoadedBare };
  for (Change change : {Change::kNone, Change::kReplaced, Change::kRemoved, Change::kLoadedAgain,
                        Change::kAskedThenLoadedAgain, Change::kLoadedBare}) {
    SCOPED_TRACE(static_cast<int>(change));
    std::u16string expected = first;
    {
      Folder f(source("Tall"));
      const fs::path next = f.Description().string() + ".new";
      vdf::ParseSource(change == Change::kLoadedBare ? std::string("[Country] single\nvalues = 1\n")
                                                     : source("Upright"))
          .WriteFile(next.string());
      if (change == Change::kAskedThenLoadedAgain) {
        EXPECT_EQ(orientations(), first);
      }
      if (change == Change::kRemoved) {
        fs::remove(f.Description());
      } else if (change != Change::kNone) {
        fs::rename(next, f.Description());
        if (change != Change::kReplaced) LoadDeviceVdf(f.Library());
        if (change == Change::kLoadedAgain || change == Change::kAskedThenLoadedAgain)
          expected = u"MediaTypeList_Portrait=Upright=1 MediaTypeList_Landscape=Lying=2 ";
        if (change == Change::kLoadedBare) expected = u"";
      }
      std::u16string seen[4];
      std::vector<std::thread> readers;
      for (int k = 0; k < 4; ++k) readers.emplace_back([&seen, &orientations, k] { seen[k] = orientations(); });
      for (std::thread& r : readers) r.join();
      for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[k], expected) << k;
    }
    EXPECT_EQ(orientations(), u"none") << "a detach frees the lists";
  }
}

// The edit-field definitions are read at their first reader, from the file as the load saw it: replaced or
// removed afterwards it still gives the load's definitions; loaded again, the new file's.
TEST(DescriptionLoading, EditFieldDefinitionsReadLaterAreThoseOfTheLoad) {
  auto source = [](int maxLength) {
    return "[Paper_Name] editfield\nmin = none\nmax = none\nlength = ansi\nmaxlength = " + std::to_string(maxLength) +
           "\ncheck = 112\n";
  };
  auto paperName = [] {
    const EditFieldDef* def = FindEditFieldDef(1553);
    return def ? def->nMaxLength : -1;
  };
  enum class Change { kNone, kReplaced, kRemoved, kLoadedAgain, kLoadedBare };
  for (Change change :
       {Change::kNone, Change::kReplaced, Change::kRemoved, Change::kLoadedAgain, Change::kLoadedBare}) {
    SCOPED_TRACE(static_cast<int>(change));
    Folder f(source(31));
    int expected = 31;
    const fs::path next = f.Description().string() + ".new";
    vdf::ParseSource(change == Change::kLoadedBare ? std::string("[Country] single\nvalues = 1\n") : source(12))
        .WriteFile(next.string());
    if (change == Change::kRemoved) {
      fs::remove(f.Description());
    } else if (change != Change::kNone) {
      fs::rename(next, f.Description());
      if (change != Change::kReplaced) LoadDeviceVdf(f.Library());
      if (change == Change::kLoadedAgain) expected = 12;
      if (change == Change::kLoadedBare) expected = -1;
    }
    int seen[4];
    std::vector<std::thread> readers;
    for (int k = 0; k < 4; ++k) readers.emplace_back([&seen, &paperName, k] { seen[k] = paperName(); });
    for (std::thread& r : readers) r.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[k], expected) << k;
  }
  EXPECT_EQ(FindEditFieldDef(1553), nullptr) << "detached: no definitions";
}

TEST(DescriptionLoading, DeviceWebApiLibraryNeedsAllNineteenNames) {
  {
    Folder f("[Country] single\nvalues = 1\n", "NVXFULL.DLL");
    EXPECT_NE(NvxLibrary(), nullptr);
    EXPECT_NE(NvxEntryPoint(kNvxEntryPoints - 1), nullptr);
    EXPECT_NE(DeviceAccessLock(), nullptr);
  }
  EXPECT_EQ(GetModuleHandleW(WSTR("TRAXQELO.DLL")), nullptr) << "freed at detach";
  {
    Folder f("[Country] single\nvalues = 1\n", "NVXPART.DLL");
    EXPECT_EQ(NvxLibrary(), nullptr);
    EXPECT_EQ(NvxEntryPoint(0), nullptr);
    EXPECT_EQ(GetModuleHandleW(WSTR("TRAXQELO.DLL")), nullptr) << "a library lacking a name is unloaded";
  }
}

// The command file's version walk: a section or item chain that loops or runs backward ends the walk.
TEST(DescriptionLoading, CommandVersionWalkEndsOnLoopingChains) {
  struct Case {
    const char* what;
    const char* section;
    uint32_t next;      // the section header's next offset
    uint32_t count;     // items the section counts
    uint32_t itemNext;  // the item's next offset
    const char16_t* expected;
  } cases[] = {
      {"whole", "Version", 100, 1, 0, u"9.9"},
      {"section loops to itself", "Other", 8, 1, 0, u""},
      {"section runs backward", "Other", 4, 1, 0, u""},
      {"item loops to itself", "version", 100, 1000, 56, u"9.9"},
      {"end past the file", "Other", 0x7fffffff, 1, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b(100, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put(4, c.next == 0x7fffffff ? 0xffffffffu : 100);
    std::memcpy(&b[8], c.section, std::strlen(c.section));
    put(40, 56);  // first item
    put(44, c.next);
    put(48, c.count);
    put(56, 80);  // key
    put(64, 92);  // UTF-16 text
    put(68, c.itemNext);
    std::memcpy(&b[80], "Ver_Command", 11);
    const char16_t text[] = u"9.9";
    std::memcpy(&b[92], text, sizeof(text));
    tn47test::TempDir dir;
    std::ofstream((dir.path() / "TRAXQELM.VDF").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    const std::u16string lib = (dir.path() / "TRAXQELU.DLL").u16string();
    std::memset(GetUiVersionTexts().command, 0, sizeof(GetUiVersionTexts().command));
    LoadCommandVersion(reinterpret_cast<LPCWSTR>(lib.c_str()));
    EXPECT_EQ(S(GetUiVersionTexts().command), std::u16string(c.expected));
  }
}

TEST(DescriptionLoading, PresetNamesFromPropertyZero) {
  {
    Folder f("[Property_0] strings\nEasySetDefaults = \"Factory Settings\"\nEasySetUntitled = \"\"\n");
    EXPECT_EQ(S(EasySetDefaultName()), u"Factory Settings");
    EXPECT_EQ(S(EasySetUntitledName()), u"Untitled") << "an empty text keeps the name";
  }
  EXPECT_EQ(S(EasySetDefaultName()), u"Default") << "the detach puts the built-in name back";
}

// The dialog text tables: each has rows of its own, ended by its end row; the texts of the description land in
// their own table only; a detach and a new attach give the same tables with the built-in texts back.
TEST(DescriptionLoading, DialogTextTablesKeepToTheirOwnRows) {
  struct Text {
    const char* table;
    const char* keyword;
    const char16_t* builtIn;
    const char16_t* loaded;
  };
  const Text texts[] = {
      {"Property_0", "Default", u"Default", u"Factory"},
      {"Property_12", "Prop_Finisher", u"Finish", u"Finishing"},
      {"Property_12", "OutputOrder", u"Output Order:", u"Order:"},
      {"Property_1", "Prop_Basic", u"Basics", u"Basic"},
      {"Dlg_CopyProtectEdit", "CPE_Printitem_Default", u"Default", u"Standard"},
      {"Dlg_CopyProtectEdit#2", "Dlg_CopyProtectEdit", u"Copy Protect", u"Copy Protect"},
      {"Dlg_EmailAddressSetting", "EmailAddress", u"Email Address:", u"Address:"},
  };
  std::string source, section;
  for (const Text& t : texts) {
    if (std::string(t.table).find('#') != std::string::npos) continue;  // no section of its own
    if (section != t.table) source += std::string("[") + t.table + "] strings\n";
    section = t.table;
    std::string text;
    for (const char16_t* c = t.loaded; *c; ++c) text += static_cast<char>(*c);
    source += std::string(t.keyword) + " = \"" + text + "\"\n";
  }
  auto textOf = [](const char* table, const char* keyword) -> std::u16string {
    const DialogTextTable* t = FindDialogTextTable(table);
    if (!t) return u"(no table)";
    for (size_t i = 0; i < t->count; ++i)
      if (std::strcmp(t->rows[i].szKeyword, keyword) == 0) return S(t->rows[i].szText);
    return u"(no row)";
  };
  auto checkTables = [](std::vector<std::pair<const DlgDispStringRow*, size_t>>* layout) {
    size_t count = 0;
    const DialogTextTable* tables = DialogTextTables(&count);
    ASSERT_GT(count, 70u);
    std::vector<std::pair<const DlgDispStringRow*, size_t>> spans;
    for (size_t i = 0; i < count; ++i) {
      const DialogTextTable& t = tables[i];
      ASSERT_NE(t.rows, nullptr) << t.name;
      // Every table has its built-in rows (one function writes the tables a reset builds, another the rest: a
      // table left out of both, or written by the function of the other set, would hold its end row only).
      ASSERT_GE(t.count, 2u) << t.name << " has built-in rows";
      const DlgDispStringRow& end = t.rows[t.count - 1];
      EXPECT_TRUE(end.nCtrlId[0] == 0 && end.szKeyword[0] == 0) << t.name << " ends with its end row";
      for (size_t r = 0; r + 1 < t.count && t.count <= 32; ++r)
        EXPECT_TRUE(t.rows[r].nCtrlId[0] != 0 || t.rows[r].szKeyword[0]) << t.name << " row " << r;
      spans.emplace_back(t.rows, t.count);
    }
    for (size_t a = 0; a < spans.size(); ++a)
      for (size_t b = a + 1; b < spans.size(); ++b)
        EXPECT_TRUE(spans[a].first + spans[a].second <= spans[b].first ||
                    spans[b].first + spans[b].second <= spans[a].first)
            << tables[a].name << " and " << tables[b].name << " share rows";
    if (layout->empty()) *layout = spans;
    EXPECT_EQ(spans, *layout) << "the same rows at every build";
  };
  std::vector<std::pair<const DlgDispStringRow*, size_t>> layout;
  for (int round = 0; round < 2; ++round) {
    {
      Folder f(source);
      checkTables(&layout);
      for (const Text& t : texts)
        EXPECT_EQ(textOf(t.table, t.keyword),
                  std::u16string(std::string(t.table).find('#') != std::string::npos ? t.builtIn : t.loaded))
            << t.table << " " << t.keyword;
    }
    checkTables(&layout);
    for (const Text& t : texts) EXPECT_EQ(textOf(t.table, t.keyword), std::u16string(t.builtIn)) << t.keyword;
  }
}

// The rows of every dialog text table, as bytes, by table name.
std::vector<std::pair<std::string, std::string>> TableContents() {
  size_t count = 0;
  const DialogTextTable* tables = DialogTextTables(&count);
  std::vector<std::pair<std::string, std::string>> contents;
  for (size_t i = 0; i < count; ++i)
    contents.emplace_back(tables[i].name, std::string(reinterpret_cast<const char*>(tables[i].rows),
                                                      tables[i].count * sizeof(DlgDispStringRow)));
  return contents;
}

// The loader builds most dialog text tables at their first reader, after it has run: whatever reads them
// then finds what building every table at the start and reading each dialog step's section into it, in the
// loader's order, gives. The description names every row of every table that a step fills (keywords in other
// case for some, a text over 47 characters, tables that two sections fill).
TEST(DescriptionLoading, DialogTextTablesBuiltAtFirstReaderAsIfBuiltAtOnce) {
  size_t stepCount = 0;
  const LoadStep* steps = DescriptionLoadSteps(&stepCount);
  std::string source = "[FeatureSetting] values\nDlg_ColorAdjust = TYPE2\n";
  ResetDescLists();
  ResetDialogTextTables();
  // Each section names the rows of every table a step reads it into: tables filled from two sections get texts
  // for the same rows from both.
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  for (size_t i = 0; i < stepCount; ++i) {
    const LoadStep& step = steps[i];
    const DialogTextTable* t = step.kind == LoadStepKind::kDialog ? FindDialogTextTable(step.table) : nullptr;
    if (!t) continue;
    auto at = std::find_if(sections.begin(), sections.end(), [&](const auto& e) { return e.first == step.section; });
    if (at == sections.end()) at = sections.insert(sections.end(), {step.section, {}});
    for (size_t r = 0; r + 1 < t->count; ++r)
      if (t->rows[r].szKeyword[0]) at->second.push_back(t->rows[r].szKeyword);
  }
  ASSERT_GT(sections.size(), 50u);
  for (const auto& [section, keys] : sections) {
    source += "[" + section + "] strings\n";
    for (size_t k = 0; k < keys.size(); ++k) {
      std::string key = keys[k];
      if (k % 3 == 1)
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string text = section.substr(0, 20) + "/" + std::to_string(k);
      if (k == 2) text += " and a tail that takes the text past forty-seven characters";
      source += key + " = \"" + text + "\"\n";
    }
  }
  std::vector<std::pair<std::string, std::string>> lazy, eager;
  std::vector<LoadStepOutcome> outcomes;
  {
    Folder f(source);
    for (size_t i = 0; i < stepCount; ++i) outcomes.push_back(GetLoadStepOutcome(i));
    lazy = TableContents();
    // The same tables built at once, with the same sections read into them in the loader's order.
    ResetDescLists();
    ResetDialogTextTables();
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(f.Description().u16string().c_str()));
    ASSERT_NE(file, nullptr);
    for (size_t i = 0; i < stepCount; ++i) {
      if (steps[i].kind != LoadStepKind::kDialog || outcomes[i] == LoadStepOutcome::kNotRun) continue;  // conditions
      const DialogTextTable* t = FindDialogTextTable(steps[i].table);
      EXPECT_EQ(outcomes[i], t ? LoadStepOutcome::kDone : LoadStepOutcome::kNoTable) << steps[i].table;
      if (outcomes[i] == LoadStepOutcome::kDone) LoadDlgDispStrings(file, steps[i].section, t->rows, t->count);
    }
    CloseVdfFile(file);
    eager = TableContents();
  }
  ASSERT_EQ(lazy.size(), eager.size());
  size_t differing = 0;
  for (size_t i = 0; i < lazy.size(); ++i) {
    if (lazy[i] == eager[i]) continue;
    // The copy-protect step rewrites the rows of these after their sections are read.
    if (lazy[i].first.rfind("Dlg_CopyProtect", 0) == 0) continue;
    ++differing;
    ADD_FAILURE() << lazy[i].first << " differs from the table built at once";
  }
  EXPECT_EQ(differing, 0u);
}

// The authentication messages are read at their first reader from the description the library attached with:
// a description replaced since is not read, a second load that nobody read the first one's messages before
// still keeps the texts the first gave for messages the second does not name (as reading each at its load
// does), one without the section has none, and the detach leaves none to be read.
TEST(DescriptionLoading, AuthenticationMessagesReadAtFirstReaderAsIfReadAtLoad) {
  auto message = [](int32_t id) {
    const WCHAR* text = GetAuthMessageById(id);
    return text ? S(text) : std::u16string(u"(none)");
  };
  const std::string first = "[MessageStr] strings\nMsg8 = \"First caption\"\nMsg424 = \"First failure\"\n";
  const std::string second = "[MessageStr] strings\nMsg8 = \"Second caption\"\n";
  const std::string without = "[Country] single\nvalues = 1\n";
  enum class Then { kRead, kReplaced, kLoadedAgainUnread, kLoadedAgainRead, kLoadedWithout };
  for (Then then :
       {Then::kRead, Then::kReplaced, Then::kLoadedAgainUnread, Then::kLoadedAgainRead, Then::kLoadedWithout}) {
    SCOPED_TRACE(static_cast<int>(then));
    {
      Folder f(first);
      std::u16string caption = u"First caption", failure = u"First failure";
      if (then == Then::kLoadedAgainRead) {
        EXPECT_EQ(message(8), caption);
      }
      if (then == Then::kReplaced || then == Then::kLoadedAgainUnread || then == Then::kLoadedAgainRead ||
          then == Then::kLoadedWithout) {
        const fs::path next = f.Description().string() + ".new";
        vdf::ParseSource(then == Then::kLoadedWithout ? without : second).WriteFile(next.string());
        fs::rename(next, f.Description());
      }
      if (then == Then::kLoadedAgainUnread || then == Then::kLoadedAgainRead) {
        LoadDeviceVdf(f.Library());
        caption = u"Second caption";
      } else if (then == Then::kLoadedWithout) {
        LoadDeviceVdf(f.Library());
        caption = failure = u"(none)";
      }
      // Two threads asking at once find the same texts.
      std::u16string seen[2][2];
      std::thread other([&] { seen[1][0] = message(8), seen[1][1] = message(424); });
      seen[0][0] = message(8), seen[0][1] = message(424);
      other.join();
      for (const auto& s : seen) {
        EXPECT_EQ(s[0], caption);
        EXPECT_EQ(s[1], failure);
      }
    }
    EXPECT_EQ(message(8), u"(none)") << "the detach frees the texts";
  }
}

// The copy-protect dialogs' text tables wait for their first reader like the others: with each kind of copy
// protection (the driver's copies its own table's rows over the edit table first; copy security adds its colour
// table), a reader then finds what the common library's copy-protect loaders give when they read the same file
// into tables built at once, and the texts were read at all.
TEST(DescriptionLoading, CopyProtectDialogTextsBuiltAtFirstReaderAsIfReadAtOnce) {
  const char* const kTables[] = {"Dlg_CopyProtectEdit",    "Dlg_CopyProtectEdit#2",   "Dlg_CopyProtect2Edit",
                                 "Dlg_CopyProtectDrvEdit", "Dlg_CPE_CP_ColorSetting", "Dlg_CPE_SS_ColorSetting",
                                 "Dlg_CSE_CP_ColorSetting"};
  // The sections the loaders read, each naming every keyword of the built-in rows of the tables read from it.
  const std::pair<const char*, const char*> kSections[] = {
      {"Dlg_CopyProtectEdit", "Dlg_CopyProtectEdit"},         {"Dlg_CopyProtectEdit", "Dlg_CopyProtectEdit#2"},
      {"Dlg_CopyProtect2Edit", "Dlg_CopyProtect2Edit"},       {"Dlg_CopyProtectDrvEdit", "Dlg_CopyProtectDrvEdit"},
      {"Dlg_CPE_CP_ColorSetting", "Dlg_CPE_CP_ColorSetting"}, {"Dlg_CPE_SS_ColorSetting", "Dlg_CPE_SS_ColorSetting"},
      {"Dlg_CSE_CP_ColorSetting", "Dlg_CSE_CP_ColorSetting"}};
  ResetDescLists();
  ResetDialogTextTables();
  std::string texts;
  for (const auto& [section, table] : kSections) {
    const DialogTextTable* t = FindDialogTextTable(table);
    ASSERT_NE(t, nullptr) << table;
    if (texts.find(std::string("[") + section + "]") == std::string::npos)
      texts += std::string("[") + section + "] strings\n";
    for (size_t r = 0; r + 1 < t->count; ++r)
      if (t->rows[r].szKeyword[0])
        texts += std::string(t->rows[r].szKeyword) + " = \"" + section + "/" + std::to_string(r) + "\"\n";
  }
  auto contents = [&] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* name : kTables) {
      const DialogTextTable* t = FindDialogTextTable(name);
      out.emplace_back(
          name,
          t ? std::string(reinterpret_cast<const char*>(t->rows), t->count * sizeof(DlgDispStringRow)) : std::string());
    }
    return out;
  };
  struct Case {
    const char* copyProtect;
    int32_t kind;
  } cases[] = {{"Enable", 1}, {"TYPE2", kCopyProtectSecurity}, {"Driver", kCopyProtectDriver}, {"Disable", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copyProtect);
    const std::string source = std::string("[FeatureSetting] values\nCopyProtect = ") + c.copyProtect + "\n" + texts;
    std::vector<std::pair<std::string, std::string>> lazy, eager;
    {
      Folder f(source);
      const DeviceDescription* desc = LibraryDeviceDescription();
      ASSERT_NE(desc, nullptr);
      ASSERT_EQ(desc->CopyProtect, c.kind);
      lazy = contents();
      // The same file read at once by the common library's loaders into tables built at the reset.
      ResetDescLists();
      ResetDialogTextTables();
      VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(f.Description().u16string().c_str()));
      ASSERT_NE(file, nullptr);
      auto ref = [](const char* name) {
        const DialogTextTable* t = FindDialogTextTable(name);
        return DlgTableRef{t->rows, t->count};
      };
      const DialogTextTable* driver = FindDialogTextTable("Dlg_CopyProtectDrvEdit");
      LoadCopyProtectDialogTables(file, desc, ref("Dlg_CopyProtectEdit"), ref("Dlg_CopyProtectEdit#2"),
                                  ref("Dlg_CopyProtect2Edit"), driver->rows, driver->count);
      auto scratch = std::make_unique<OEMDEV>();
      LoadCopyProtectEditLists(file, desc, scratch.get(), CopyProtectEditTablesForLoader());
      CloseVdfFile(file);
      eager = contents();
    }
    ASSERT_EQ(lazy.size(), eager.size());
    for (size_t i = 0; i < lazy.size(); ++i) EXPECT_TRUE(lazy[i] == eager[i]) << lazy[i].first;
    // The edit table took texts from the file (the driver's section with the driver's copy protection).
    const std::string edit = lazy[0].second;
    const std::u16string mark = c.kind == kCopyProtectDriver ? u"Dlg_CopyProtectDrvEdit/" : u"Dlg_CopyProtectEdit/";
    EXPECT_NE(std::u16string(reinterpret_cast<const char16_t*>(edit.data()), edit.size() / 2).find(mark),
              std::u16string::npos);
  }
  ResetDescLists();
  ResetDialogTextTables();
}

// The labels the loader takes back from dialog text tables are taken at their first reader: whether the labels
// or their tables are read first, by one thread or several at once, and after a second load, the reader finds
// what taking them as the loader ran gave (the tables built at the reset with the built-in labels, the sections
// read into them, the labels taken back, the version lines and the per-page lists' rows).
TEST(DescriptionLoading, LabelsTakenAtFirstReaderAsIfTakenAtOnce) {
  const char* const kLabelTables[] = {"Dlg_PerPageSetting", "Dlg_TabPaperSettings", "Dlg_CreateOvlForm",
                                      "Dlg_ImportOvlForm",  "Dlg_ManageOvlForm",    "Dlg_OverlayInfo",
                                      "Dlg_ManageProfile",  "Dlg_FontSetting",      "Dlg_VersionInfo"};
  ResetDescLists();
  ResetDialogTextTables();
  // Every row of every label table gets a text of its own, and the version page its notice lines.
  auto source = [&](const std::string& tag) {
    std::string text;
    for (const char* table : kLabelTables) {
      const DialogTextTable* t = FindDialogTextTable(table);
      if (!t) continue;
      text += std::string("[") + table + "] strings\n";
      for (size_t r = 0; r + 1 < t->count; ++r)
        if (t->rows[r].szKeyword[0])
          text += std::string(t->rows[r].szKeyword) + " = \"" + tag + std::to_string(r) + "\"\n";
      if (std::strcmp(table, "Dlg_VersionInfo") == 0) text += "Copyright1 = \"" + tag + " notice\"\n";
    }
    return text;
  };
  const std::string first = source("one/"), second = source("two/");
  using Labels = std::array<unsigned char, sizeof(DescLabels)>;
  auto copy = [](const DescLabels& l) {
    Labels out;
    std::memcpy(out.data(), &l, sizeof(l));
    return out;
  };
  // The labels of the description file as taking them while the loader ran gives.
  auto eager = [&](const fs::path& description) {
    size_t stepCount = 0;
    const LoadStep* steps = DescriptionLoadSteps(&stepCount);
    ResetDescLists();
    ResetDialogTextTables();
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(description.u16string().c_str()));
    EXPECT_NE(file, nullptr);
    if (!file) return Labels{};
    for (size_t i = 0; i < stepCount; ++i)
      if (steps[i].kind == LoadStepKind::kDialog)
        for (const char* table : kLabelTables)
          if (std::strcmp(steps[i].table, table) == 0) {
            const DialogTextTable* t = FindDialogTextTable(table);
            LoadDlgDispStrings(file, steps[i].section, t->rows, t->count);
          }
    for (const char* table : kLabelTables) {
      const DialogTextTable* t = FindDialogTextTable(table);
      ApplyDialogLabels(t->name, t->rows, t->count);
    }
    ApplyPerPagePrintTypeLists(LibraryDeviceDescription());
    LoadVersionTabTexts(file);
    CloseVdfFile(file);
    return copy(GetDescLabels());
  };
  enum class First { kLabels, kTables, kThreads, kLoadedAgain };
  for (First first_read : {First::kLabels, First::kTables, First::kThreads, First::kLoadedAgain}) {
    SCOPED_TRACE(static_cast<int>(first_read));
    Folder f(first);
    if (first_read == First::kLoadedAgain) {
      const fs::path next = f.Description().string() + ".new";
      vdf::ParseSource(second).WriteFile(next.string());
      fs::rename(next, f.Description());
      LoadDeviceVdf(f.Library());
    }
    if (first_read == First::kTables) {
      const DialogTextTable* t = FindDialogTextTable("Dlg_PerPageSetting");
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(S(t->rows[0].szText), u"one/0");
    }
    Labels seen[4];
    if (first_read == First::kThreads) {
      std::vector<std::thread> readers;
      for (int k = 0; k < 4; ++k) readers.emplace_back([&seen, &copy, k] { seen[k] = copy(GetDescLabels()); });
      for (std::thread& r : readers) r.join();
    } else {
      for (Labels& l : seen) l = copy(GetDescLabels());
    }
    EXPECT_EQ(S(GetDescLabels().versionLines[0]), first_read == First::kLoadedAgain ? u"two/ notice" : u"one/ notice");
    EXPECT_EQ(S(GetDescLabels().perPageColumns[0].szText).substr(0, 4),
              first_read == First::kLoadedAgain ? u"two/" : u"one/");
    const Labels expected = eager(f.Description());
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(seen[k] == expected) << k;
  }
}

// The header/footer choices are reset, named and copied to their master at their first reader: whichever of
// their readers comes first, several threads at once, after the file was replaced or removed, and after a
// second load, the reader finds the rows that doing it as the loader ran gives (the lead row keeps its name).
TEST(DescriptionLoading, HeaderFooterChoicesNamedAtFirstReaderAsIfNamedAtOnce) {
  auto source = [](const char* tag) {
    return std::string("[HFE_SelectDevSetting] strings\nHFE_SelectDevSetting = \"lead\"\nHFE_DevSetting01 = \"") + tag +
           " one\"\nhfe_devsetting07 = \"" + tag + " seven\"\nHFE_DevSetting20 = \"" + tag + " twenty\"\n";
  };
  constexpr size_t kLoadBytes = (kHeaderFooterChoiceCount + 2) * sizeof(MarkedOptionItem);
  constexpr size_t kMasterBytes = (kHeaderFooterChoiceCount + 1) * sizeof(MarkedOptionItem);
  auto contents = [&] {
    std::string out(static_cast<const char*>(HeaderFooterChoicesLoadTable()), kLoadBytes);
    out.append(reinterpret_cast<const char*>(HeaderFooterChoicesMaster()), kMasterBytes);
    return out;
  };
  // The rows as naming them while the loader ran gives.
  auto eager = [&](const std::string& text) {
    tn47test::TempDir dir;
    const fs::path path = dir.path() / "TRAXQELD.VDF";
    vdf::ParseSource(text).WriteFile(path.string());
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.u16string().c_str()));
    EXPECT_NE(file, nullptr);
    ResetHeaderFooterChoices();
    auto* rows = static_cast<MarkedOptionItem*>(HeaderFooterChoicesLoadTable());
    LoadOptionDispStrings(file, "HFE_SelectDevSetting", rows + 1, sizeof(MarkedOptionItem),
                          kHeaderFooterChoiceCount + 1);
    TakeHeaderFooterChoicesMaster();
    CloseVdfFile(file);
    return contents();
  };
  const std::string first = eager(source("A")), second = eager(source("B"));
  ASSERT_NE(first, second);
  enum class Change { kChoicesFirst, kMasterFirst, kDeviceRowsFirst, kThreads, kReplaced, kRemoved, kLoadedAgain };
  for (Change change : {Change::kChoicesFirst, Change::kMasterFirst, Change::kDeviceRowsFirst, Change::kThreads,
                        Change::kReplaced, Change::kRemoved, Change::kLoadedAgain}) {
    SCOPED_TRACE(static_cast<int>(change));
    Folder f(source("A"));
    std::string expected = first;
    if (change == Change::kReplaced || change == Change::kLoadedAgain) {
      const fs::path next = f.Description().string() + ".new";
      vdf::ParseSource(source("B")).WriteFile(next.string());
      fs::rename(next, f.Description());
      if (change == Change::kLoadedAgain) {
        LoadDeviceVdf(f.Library());
        expected = second;
      }
    }
    if (change == Change::kRemoved) fs::remove(f.Description());
    if (change == Change::kChoicesFirst) {
      EXPECT_EQ(FindHeaderFooterChoice(7), 6);
    }
    if (change == Change::kMasterFirst) {
      EXPECT_STREQ(HeaderFooterChoicesMaster()[19].szKeyword, "HFE_DevSetting20");
    }
    if (change == Change::kDeviceRowsFirst) {
      EXPECT_EQ(DevHeaderFooterRows()[0].bSettingOn, 0);
    }
    std::string seen[4];
    if (change == Change::kThreads) {
      std::vector<std::thread> readers;
      for (int k = 0; k < 4; ++k)
        readers.emplace_back([&seen, k] {
          // Each thread starts at another reader.
          if (k == 1) HeaderFooterChoices();
          if (k == 2) HeaderFooterChoicesMaster();
          if (k == 3) FindHeaderFooterChoice(7);
          seen[k] = std::string(static_cast<const char*>(HeaderFooterChoicesLoadTable()), kLoadBytes) +
                    std::string(reinterpret_cast<const char*>(HeaderFooterChoicesMaster()), kMasterBytes);
        });
      for (std::thread& r : readers) r.join();
    } else {
      for (std::string& c : seen) c = contents();
    }
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(seen[k] == expected) << k;
    WCHAR name[49];
    GetChoiceName(HeaderFooterChoices()[6], name);
    EXPECT_EQ(S(name), change == Change::kLoadedAgain ? u"B seven" : u"A seven");
    GetChoiceName(static_cast<const MarkedOptionItem*>(HeaderFooterChoicesLoadTable())[0], name);
    EXPECT_EQ(S(name), u"HFE_SelectDevSetting") << "the lead row is the feature's own";
  }
}

// What a dialog text table or message pool built at its first reader holds is the description as it was when
// the library attached: a description replaced or removed since is not read; threads that look tables up
// first at once find them whole.
TEST(DescriptionLoading, DialogTextTablesBuiltLaterReadTheDescriptionOfTheAttach) {
  const std::string attached =
      "[Property_12] strings\nPrep_Finisher = \"x\"\nProp_Finisher = \"Finishing\"\n"
      "[Dlg_EmailAddressSetting] strings\nEmailAddress = \"Address:\"\n"
      "[HintStr] strings\nHINT_3 = \"hint three\"\n";
  const std::string replacement =
      "[Property_12] strings\nProp_Finisher = \"Replaced\"\n"
      "[Dlg_EmailAddressSetting] strings\nEmailAddress = \"Replaced\"\n"
      "[HintStr] strings\nHINT_3 = \"Replaced\"\n";
  enum class Change { kNone, kReplaced, kRemoved };
  for (Change change : {Change::kNone, Change::kReplaced, Change::kRemoved}) {
    SCOPED_TRACE(static_cast<int>(change));
    Folder f(attached);
    if (change == Change::kReplaced) {
      const fs::path next = f.Description().string() + ".new";
      vdf::ParseSource(replacement).WriteFile(next.string());
      fs::rename(next, f.Description());
    } else if (change == Change::kRemoved) {
      fs::remove(f.Description());
    }
    std::u16string texts[4];
    std::vector<std::thread> readers;
    for (int k = 0; k < 4; ++k)
      readers.emplace_back([&texts, k] {
        const DialogTextTable* t = FindDialogTextTable(k % 2 ? "Property_12" : "Dlg_EmailAddressSetting");
        if (t) texts[k] = S(k % 2 ? t->rows[0].szText : t->rows[1].szText);
      });
    for (std::thread& r : readers) r.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(texts[k], k % 2 ? u"Finishing" : u"Address:") << k;
    EXPECT_EQ(S(GetPoolText(kHintStr, 3)), u"hint three");
  }
}

// Once the waiting tables have said they no longer need the loader's file (nothing was named to be read from it
// later), they forget it: texts filled from it afterwards are read at once, so the file can be closed right
// away. While they need it, texts named for later are read when a table is first looked up.
TEST(DescriptionLoading, DialogTextsFilledAfterTheFileIsLetGoAreReadAtOnce) {
  Folder f("[Dlg_EmailAddressSetting] strings\nEmailAddress = \"Address:\"\n");
  const std::u16string path = f.Description().u16string();
  for (bool askedFirst : {false, true}) {
    SCOPED_TRACE(askedFirst);
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->pBuffer, nullptr);
    ResetDialogTextTablesFor(file);
    if (askedFirst) {
      EXPECT_FALSE(DialogTextsNeedFile(file));
    }
    EXPECT_EQ(FillDialogTextTable(file, "Dlg_EmailAddressSetting", "Dlg_EmailAddressSetting"), 1);
    EXPECT_EQ(DialogTextsNeedFile(file), !askedFirst);
    if (!askedFirst) FindDialogTextTable("Property_12");  // builds the waiting tables, reading the file
    CloseVdfFile(file);
    const DialogTextTable* t = FindDialogTextTable("Dlg_EmailAddressSetting");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(S(t->rows[1].szText), u"Address:");
  }
  ResetDialogTextTables();
}

// The colour detail panes' tables take their names and texts from the start-up, on models whose colour
// adjustment is on.
TEST(DescriptionLoading, ColourDetailTablesNamedAtStartUp) {
  const std::string source =
      "[FeatureSetting] values\nDlg_ColorAdjust = TYPE2\n"
      "[ColAdj_RGBProf] strings\nColAdj_AdobeRGB1998 = \"Wide\"\nColAdj_RGBProf_DL03 = \"Slot\"\n"
      "[ColAdj_EachObject] strings\nCM_ObjectPhoto = \"Photo\"\n"
      "[Dlg_ColorAdjust] strings\nColAdj_ColBalance = \"Balance\"\n";
  // 241-byte rows leave their names unaligned: read through a copy.
  auto name = [](const ProfileOptionItem& row) {
    WCHAR text[48];
    std::memcpy(text, row.szDisplayName, sizeof(text));
    text[47] = 0;
    return S(text);
  };
  {
    Folder f(source);
    EXPECT_EQ(name(RgbSourceProfileRows()[3]), u"Wide");
    EXPECT_EQ(name(RgbSourceProfileRows()[8]), u"Slot");
    EXPECT_EQ(S(ColorAdjustObjectRows()[1].szDisplayName), u"Photo");
    const DialogTextTable* host = FindDialogTextTable("Dlg_ColorAdjust");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(S(host->rows[2].szText), u"Balance");
  }
  Folder other("[FeatureSetting] values\nDlg_ColorAdjust = TYPE2\n");
  EXPECT_EQ(name(RgbSourceProfileRows()[3]), u"") << "names of an earlier model do not stay";
}

// Every step of the loader in order, and the ones whose table this library does not have yet: later
// pages add their tables and these rows start filling them.
TEST(DescriptionLoading, StepTableRowsWithoutTable) {
  Folder f("[Country] single\nvalues = 1\n");
  size_t count = 0;
  const LoadStep* steps = DescriptionLoadSteps(&count);
  ASSERT_GT(count, 100u);
  int last = 0, noTable = 0;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_GE(steps[i].number, last) << "steps in order: " << steps[i].section;
    last = steps[i].number;
    if (GetLoadStepOutcome(i) != LoadStepOutcome::kNoTable) continue;
    ++noTable;
    std::printf("step %2d %c %-32s fills no table yet (%s)\n", steps[i].number, static_cast<char>(steps[i].kind),
                steps[i].section, steps[i].table[0] ? steps[i].table : "-");
  }
  std::printf("%d of %zu steps fill no table yet\n", noTable, count);
  EXPECT_EQ(GetLoadStepOutcome(0), LoadStepOutcome::kDone) << "the description was built";
}

// The larger Stamp/Composition layouts' option lists, their names read at their first reader from the file the
// load saw, against the same lists named at once in the loader's order.
constexpr const char* kStampLists[] = {"HFE_PagetoPrint",
                                       "HFE_TextColor",
                                       "HFE_HeaderPosition",
                                       "HFE_FooterPosition",
                                       "DPE_DateTimePagetoPrint",
                                       "DPE_DateTimeColor",
                                       "DPE_DateTimePosition",
                                       "DPE_PageNumPrintCover",
                                       "DPE_PageNumSkipPages",
                                       "DPE_PageNumColor",
                                       "DPE_PageNumPosition",
                                       "DPE_PN_PageNumFormat",
                                       "NME_Type",
                                       "NME_PagetoPrint",
                                       "NME_Color",
                                       "DevOvlSurfaceSelName",
                                       "DevOvlSurfaceSelName#2",
                                       "DevOvlSurfaceSelColor",
                                       "DevOvlSurfaceSelPlacement",
                                       "DevOvlBackSelColor",
                                       "DevOvlBackSelPlacement",
                                       "DevOvlPages"};

// Every row of every list: keyword, value and display name.
std::vector<std::string> StampListContents() {
  std::vector<std::string> rows;
  for (const char* name : kStampLists) {
    const auto* row = static_cast<const OptionItem*>(FindStampLayoutOptionList(name));
    EXPECT_NE(row, nullptr) << name;
    if (!row) continue;
    for (;; ++row) {
      std::string text = std::string(name) + "/" + std::string(row->szKeyword, strnlen(row->szKeyword, 32)) + "=" +
                         std::to_string(row->nValue) + ":";
      for (size_t i = 0; i < 48; ++i) text += std::to_string(row->szDisplayName[i]) + ",";
      rows.push_back(text);
      if (!row->szKeyword[0]) break;
    }
  }
  return rows;
}

// A description naming rows of every list: keywords in other case, texts past the 47 units a name holds (one cut
// between the halves of a surrogate pair), a key no row has, and no section for DevOvlPages (its step finds none).
std::string StampListSource(const std::string& mark, int dateTimeType) {
  std::string source = "[FeatureSetting] values\nDateTimePage_DlgType = TYPE" + std::to_string(dateTimeType) + "\n";
  ResetStampLayoutTables();
  std::vector<std::string> sections;
  for (const char* name : kStampLists) {
    std::string section(name);
    if (section.size() > 2 && section.compare(section.size() - 2, 2, "#2") == 0) continue;  // its first list's section
    if (section == "DevOvlPages") continue;
    source += "[" + section + "] strings\n";
    const auto* row = static_cast<const OptionItem*>(FindStampLayoutOptionList(name));
    for (size_t r = 0; row && row[r].szKeyword[0]; ++r) {
      std::string key = row[r].szKeyword;
      if (r % 3 == 1)
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string text = mark + section.substr(0, 12) + "/" + std::to_string(r);
      if (r == 2) text += " and a tail that takes the name past forty-seven characters";
      if (r == 3) text = std::string(46 - mark.size(), 'x') + mark + "\U0001F600 tail";
      source += key + " = \"" + text + "\"\n";
    }
    source += "NoSuchRow = \"none\"\n";
  }
  return source;
}

// The lists are found by their exact names only: not in other case, not by a name one character shorter or longer,
// nor by a name as long as a list name's field or longer.
TEST(DescriptionLoading, StampLayoutListsFoundByTheirExactNames) {
  for (size_t i = 0; i < std::size(kStampLists); ++i) {
    const std::string name = kStampLists[i];
    EXPECT_TRUE(IsStampLayoutOptionList(name.c_str())) << name;
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(FindStampLayoutOptionList(name.c_str()), FindStampLayoutOptionList(kStampLists[j])) << name;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& other : {lower, name.substr(0, name.size() - 1), name + "x", name + "#2x",
                                     name + std::string(26, 'x'), name.substr(1)})
      if (std::find(std::begin(kStampLists), std::end(kStampLists), other) == std::end(kStampLists)) {
        EXPECT_FALSE(IsStampLayoutOptionList(other.c_str())) << other;
        EXPECT_EQ(FindStampLayoutOptionList(other.c_str()), nullptr) << other;
      }
  }
  for (const char* other : {"", "H", "D", "N", "DevOvlSurfaceSelPlacementX", "PaperSize"})
    EXPECT_FALSE(IsStampLayoutOptionList(other)) << other;
  EXPECT_FALSE(IsStampLayoutOptionList(nullptr));
}

TEST(DescriptionLoading, StampLayoutListsNamedAtFirstReaderAsIfNamedAtOnce) {
  size_t stepCount = 0;
  const LoadStep* steps = DescriptionLoadSteps(&stepCount);
  for (int dateTimeType : {1, 2}) {
    SCOPED_TRACE(dateTimeType);
    const std::string source = StampListSource("", dateTimeType);
    std::vector<std::string> lazy, eager;
    {
      Folder f(source);
      std::vector<LoadStepOutcome> outcomes;
      for (size_t i = 0; i < stepCount; ++i) outcomes.push_back(GetLoadStepOutcome(i));
      lazy = StampListContents();
      // The same lists named at once, from the same file, in the loader's order.
      ResetStampLayoutTables();
      VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(f.Description().u16string().c_str()));
      ASSERT_NE(file, nullptr);
      size_t named = 0;
      for (size_t i = 0; i < stepCount; ++i) {
        if (steps[i].kind != LoadStepKind::kNames || !IsStampLayoutOptionList(steps[i].table)) continue;
        if (outcomes[i] == LoadStepOutcome::kNotRun) continue;  // conditions
        const bool present = std::strcmp(steps[i].section, "DevOvlPages") != 0;
        EXPECT_EQ(outcomes[i], present ? LoadStepOutcome::kDone : LoadStepOutcome::kSectionMissing) << steps[i].table;
        named += LoadOptionDispStrings(file, steps[i].section, FindStampLayoutOptionList(steps[i].table),
                                       sizeof(OptionItem), 102);
      }
      EXPECT_EQ(named, std::size(kStampLists) - 2) << "every list but DevOvlPages and one date/time list is named";
      CloseVdfFile(file);
      eager = StampListContents();
    }
    EXPECT_EQ(lazy, eager);
  }
  // After the detach the lists hold their built-in names again.
  const auto* color = static_cast<const OptionItem*>(FindStampLayoutOptionList("DPE_DateTimeColor"));
  EXPECT_EQ(S(color[1].szDisplayName), u"DPE_DateTimeRed");
}

// The names are read from the description as the load saw it: replacing or removing the file afterwards changes
// none of them, whichever thread reads the lists first. A second load while the first load's names still wait
// names the lists anew from its own file (lists it does not name keep their built-in names).
TEST(DescriptionLoading, StampLayoutListNamesReadLaterAreThoseOfTheLoad) {
  enum class Change { kNone, kReplaced, kRemoved, kLoadedAgain };
  for (Change change : {Change::kNone, Change::kReplaced, Change::kRemoved, Change::kLoadedAgain}) {
    SCOPED_TRACE(static_cast<int>(change));
    {
      Folder f(StampListSource("A", 2));
      const fs::path next = f.Description().string() + ".new";
      vdf::ParseSource("[DPE_DateTimeColor] strings\nDPE_DateTimeRed = \"Replaced\"\n").WriteFile(next.string());
      if (change == Change::kRemoved) {
        fs::remove(f.Description());
      } else if (change != Change::kNone) {
        fs::rename(next, f.Description());
        if (change == Change::kLoadedAgain) LoadDeviceVdf(f.Library());
      }
      std::vector<std::string> seen[4];
      std::vector<std::thread> readers;
      for (int k = 0; k < 4; ++k) readers.emplace_back([&seen, k] { seen[k] = StampListContents(); });
      for (std::thread& r : readers) r.join();
      for (int k = 1; k < 4; ++k) EXPECT_EQ(seen[k], seen[0]) << k;
      const auto* color = static_cast<const OptionItem*>(FindStampLayoutOptionList("DPE_DateTimeColor"));
      const auto* numbers = static_cast<const OptionItem*>(FindStampLayoutOptionList("DevOvlSurfaceSelName#2"));
      if (change == Change::kLoadedAgain) {
        EXPECT_EQ(S(color[1].szDisplayName), u"Replaced");
        EXPECT_EQ(S(color[0].szDisplayName), u"DPE_DateTimeBlack") << "a row the second load does not name";
        EXPECT_EQ(S(numbers[0].szDisplayName), u"DevOvlDevSetting01") << "a list the second load does not name";
      } else {
        EXPECT_EQ(S(color[1].szDisplayName), u"ADPE_DateTime/1");
        EXPECT_EQ(S(numbers[4].szDisplayName), u"ADevOvlSurfac/4");
      }
    }
  }
}

// The larger Stamp/Composition layouts' tables are named at start-up: the header/footer choices with their
// master copy, the dialogs' option rows and texts; the date and time format names survive the copy-protect
// lists' rebuild that follows them.
TEST(DescriptionLoading, StampLayoutTablesNamedAtStartUp) {
  const std::string source =
      "[HFE_SelectDevSetting] strings\nHFE_DevSetting02 = \"Second\"\n"
      "[DPE_DateTimeColor] strings\nDPE_DateTimeRed = \"Crimson\"\n"
      "[DevOvlSurfaceSelName] strings\nDevOvlDevSetting07 = \"Seven\"\n"
      "[Dlg_DevOverlayInfo] strings\nDevOvlNVX_A4 = \"A4 sheet\"\n"
      "[DateFormat] strings\nDateFormat_YYMMDD = \"[YY.MM.DD]\"\n";
  Folder f(source);
  WCHAR name[49];
  GetChoiceName(HeaderFooterChoices()[1], name);
  EXPECT_EQ(S(name), u"Second");
  GetChoiceName(HeaderFooterChoicesMaster()[1], name);
  EXPECT_EQ(S(name), u"Second") << "the master copy is taken after the names";
  EXPECT_EQ(S(GetStampLayoutTables().dtColor[1].szDisplayName), u"Crimson");
  EXPECT_EQ(S(GetStampLayoutTables().ovlFrontNumbers[6].szDisplayName), u"Seven");
  EXPECT_EQ(S(GetStampLayoutTables().ovlBackNumbers[6].szDisplayName), u"Seven");
  EXPECT_EQ(S(StampLayoutText("Dlg_DevOverlayInfo", "devovlnvx_a4")), u"A4 sheet");
  const OptionItem* date = FindDateFormatRow(0);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(S(date->szDisplayName), u"[YY.MM.DD]");
}

}  // namespace
