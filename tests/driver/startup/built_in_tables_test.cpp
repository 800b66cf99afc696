// Tables whose built-in rows are made at their first use rather than at loading: whoever comes first (a
// page, the loader's reset, several threads at once) finds the same built-in rows.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "copy_protect_tables.h"
#include "desc_lists.h"
#include "header_footer_choices.h"
#include "oemdev_builder.h"
#include "oemdev_template.h"
#include "stamp_layout_tables.h"
#include "static_option_tables.h"
#include "threads_at_once.h"

namespace {

// Turns chosen rows of each table into one string and compares it with a fixed expected string, so
// a single loop can check tables of unrelated row types. RowText writes a row as
// keyword=value:name, and Tables() pairs each table's reset with a probe built on RowText. The
// first two tests run those probes from several threads and around resets, while the later ones
// compare bytes, lookups and row layout directly. The tables are shared state, so a test that
// changes rows resets them before it ends.
template <typename Row>
std::string RowText(const Row& row) {
  // One byte more than the field and zero-filled, so a keyword that uses all 32 bytes still ends.
  char keyword[33] = {};
  std::memcpy(keyword, row.szKeyword, 32);
  WCHAR name[48];
  // Copied out by offset rather than read in place, because a row type of odd size can leave its
  // 16-bit characters unaligned. The row's name field must hold at least 48 units.
  std::memcpy(name, reinterpret_cast<const uint8_t*>(&row) + offsetof(Row, szDisplayName), sizeof(name));
  std::string text(keyword);
  text += "=" + std::to_string(int32_t{row.nValue}) + ":";
  // Each unit is cut to one char, which suits the ASCII built-in names. A zero row comes out as
  // "=0:".
  for (size_t i = 0; i < 47 && name[i]; ++i) text += static_cast<char>(name[i]);
  return text;
}

// The probe's text must equal builtIn exactly, spaces included, so a change to a built-in row that
// a probe prints also needs a change here.
struct LazyTable {
  const char* what;
  std::function<void()> reset;
  std::function<std::string()> probe;
  std::string builtIn;
};

// Building this list only stores functions and expected texts. No table is touched until a probe
// or reset is called, which leaves the first use to the test.
std::vector<LazyTable> Tables() {
  return {
      {"stamp layouts", ResetStampLayoutTables,
       [] {
         // The accessor is called inside the probe, so the thread that runs the probe can be the
         // one that makes the rows.
         const StampLayoutTables& t = GetStampLayoutTables();
         // Index n holds number n + 1: front rows 0 and 9 are settings 01 and 10, and back row 99
         // is 100. Back row 100 is the zero row after them and prints "=0:".
         return RowText(t.ovlFrontNumbers[0]) + " " + RowText(t.ovlFrontNumbers[9]) + " " +
                RowText(t.ovlBackNumbers[99]) + " " + RowText(t.ovlBackNumbers[100]) + " " + RowText(t.pnFormat[3]) +
                " " +
                (FindStampLayoutOptionList("DevOvlPages") == static_cast<const void*>(t.ovlPages) ? "pages" : "?");
       },
       "DevOvlDevSetting01=1:DevOvlDevSetting01 DevOvlDevSetting10=10:DevOvlDevSetting10 "
       "DevOvlDevSetting100=100:DevOvlDevSetting100 =0: DPE_PN_PageNum_-n-=3:DPE_PN_PageNum_-n- pages"},
      {"copy protect", ResetCopyProtectTables,
       [] {
         // Values here are not positions: dateFormat[1] carries 3 and timeFormat[1] carries 2.
         const CopyProtectTables& t = GetCopyProtectTables();
         return RowText(t.dateFormat[1]) + " " + RowText(t.timeFormat[1]) + " " + RowText(t.copyGuardKind[3]);
       },
       "DateFormat_DDMYYYY=3:DateFormat_DDMYYYY TimeFormat_HHMM=2:TimeFormat_HHMM "
       "CP_RepeatableStamp=4:CP_RepeatableStamp"},
      {"header/footer choices", ResetHeaderFooterChoices,
       [] {
         // The load table begins with the lead row, value 0, and the choices follow it. Choice
         // index 19 is therefore setting 20, and index 20 is the zero end row.
         const auto* lead = static_cast<const MarkedOptionItem*>(HeaderFooterChoicesLoadTable());
         return RowText(lead[0]) + " " + RowText(HeaderFooterChoices()[0]) + " " + RowText(HeaderFooterChoices()[19]) +
                " " + RowText(HeaderFooterChoices()[20]) + " " + RowText(HeaderFooterChoicesMaster()[19]) + " " +
                std::to_string(DevHeaderFooterRows()[0].bSettingOn);
       },
       "HFE_SelectDevSetting=0:HFE_SelectDevSetting HFE_DevSetting01=1:HFE_DevSetting01 "
       "HFE_DevSetting20=20:HFE_DevSetting20 =0: HFE_DevSetting20=20:HFE_DevSetting20 0"},
      {"built-in option tables", [] { StaticOptionTableList(); },
       [] {
         const StaticOptionTableEntry* e = StaticOptionTableList();
         const auto* orientation = static_cast<const OptionItem*>(FindStaticOptionTable("ORIENTATION"));
         // The nupstyle entry must point at the live description list, not at a copy. PaperSize is
         // the first entry of the list, yet looking up its table gives null.
         return std::string(e[0].szFeature) + " " + e[kStaticOptionTableEntries - 1].szFeature + " " +
                (orientation ? RowText(orientation[1]) : "none") + " " +
                (FindStaticOptionTable("nupstyle") == static_cast<void*>(GetDescLists().nupStyle) ? "nup" : "?") + " " +
                (FindStaticOptionTable("PaperSize") ? "?" : "none");
       },
       "PaperSize Vantora Landscape=2: nup none"},
      {"description lists and labels", ResetDescLists,
       [] {
         const DescLists& d = GetDescLists();
         const DescLabels& l = GetDescLabels();
         // These rows include ones whose keyword and shown name differ, such as Graph_HalftoneText
         // with the name HalftoneText, so a mix-up of the two fields would show.
         std::string text = RowText(d.bindingEdgeLandscape[3]) + " " + RowText(d.graphics.screen[3]) + " " +
                            RowText(d.copySecurityStrings2[8]) + " slot " +
                            std::to_string(d.copySecurityStrings2[8].bDeviceSlot) + " " + RowText(d.nupOrderCorner[3]) +
                            " " + RowText(d.text.profileShort[1]) + " " + std::to_string(d.templateWatermark.crColor) +
                            " " + l.overlayInfo[6].szKey + ":";
         for (const WCHAR* c = l.overlayInfo[6].szText; *c; ++c) text += static_cast<char>(*c);
         return text;
       },
       "ShortEdgeRight=5:ShortEdgeRight Graph_HalftoneText=3:HalftoneText "
       "CSE_MachineSetting1=101:CSE_MachineSetting1 slot 1 UpperRight_Colum=7:Columns from Upper Right "
       "Text_sRGB=1:sRGB 255 OvlInfo_Resolution:Resolution:"},
      {"default private record", [] { BuildDefaultOEMDEV(nullptr, nullptr, nullptr); },
       [] {
         const OEMDEV& d = DefaultOEMDEV();
         // The signature is taken with an explicit length of 4, so it needs no terminator. The
         // separate fields show which value is off, and the byte compare covers the rest of the
         // record.
         return std::to_string(d.dwSize) + " " + std::string(d.dwSignature, 4) + " " + d.szModel + " " +
                std::to_string(d.nPaperSize) + " " + std::to_string(d.sizPaper.cx) + " " +
                std::to_string(d.SubFontEntryNum) + " " + d.SubPrnFontName[1] + " " +
                (std::memcmp(&d, &GetOEMDEVTemplate(), sizeof(OEMDEV)) == 0 ? "template" : "changed");
       },
       "7520 SPLX TN47-2 9 2100 9 Courier template"},
  };
}

}  // namespace

// Run alone (as the suite runs each test), the threads here are the tables' first users.
TEST(BuiltInTables, FirstUsersOnSeveralThreadsAllFindTheBuiltInRows) {
  // The order matters for first use: the option-table probe already calls GetDescLists(), before
  // the description lists' own entry is reached.
  for (const LazyTable& table : Tables()) {
    SCOPED_TRACE(table.what);
    for (const std::string& s : tn47test::OnThreadsAtOnce(8, table.probe)) EXPECT_EQ(s, table.builtIn);
  }
}

TEST(BuiltInTables, AResetAsFirstUseAndAResetAfterChangesGiveTheBuiltInRows) {
  for (const LazyTable& table : Tables()) {
    SCOPED_TRACE(table.what);
    // Resetting before any probe makes the reset itself the first use when this test runs alone.
    table.reset();
    EXPECT_EQ(table.probe(), table.builtIn);
  }
  // Rows changed as a load changes them come back at the next reset.
  GetStampLayoutTables().ovlBackNumbers[99].nValue = 7;
  GetCopyProtectTables().dateFormat[1].szKeyword[0] = 'X';
  SetChoiceName(HeaderFooterChoices()[19], WSTR("Named"));
  // Each change hits something its probe prints. This one alters the paper number and also turns
  // "template" into "changed".
  DefaultOEMDEV().nPaperSize = 5;
  GetDescLists().nupOrderCorner[3].nValue = 9;
  GetDescLabels().overlayInfo[6].szText[0] = u'X';
  for (const LazyTable& table : Tables()) {
    SCOPED_TRACE(table.what);
    table.reset();
    EXPECT_EQ(table.probe(), table.builtIn);
  }
}

// The description lists and labels are the library's constant data when it loads; a reset builds them at run
// time. Both must hold the same bytes, or a page would show other rows after a reload than at the first load.
TEST(BuiltInTables, TheDescriptionListsAsLoadedAreThoseAResetBuilds) {
  std::vector<uint8_t> lists(sizeof(DescLists)), labels(sizeof(DescLabels));
  std::memcpy(lists.data(), &GetDescLists(), lists.size());  // first taken: as the library was loaded
  std::memcpy(labels.data(), &GetDescLabels(), labels.size());
  // Values in both structures are spoiled first, so a reset that did nothing would fail the
  // compare below.
  GetDescLists().simulationProf[2].szDisplayName[0] = u'X';
  GetDescLists().templateWatermark.crColor = 1;
  GetDescLabels().perPagePrintTypes[3].nKind = 0;
  ResetDescLists();
  // The compare covers whole structures, so any padding bytes must match too.
  EXPECT_EQ(std::memcmp(lists.data(), &GetDescLists(), lists.size()), 0);
  EXPECT_EQ(std::memcmp(labels.data(), &GetDescLabels(), labels.size()), 0);
}

// The lookup by keyword is made as the library is built, from the generator's keyword list: every entry is found
// by its own keyword in any ASCII case, and a name that only begins or ends like a keyword finds nothing.
TEST(BuiltInTables, EveryOptionTableIsFoundByItsKeywordInAnyCaseAndNothingElseIs) {
  const StaticOptionTableEntry* e = StaticOptionTableList();
  // A plain search over the list, independent of the lookup under test. It is needed because an
  // altered keyword may happen to be another entry's keyword.
  auto isKeyword = [&](const std::string& name) {
    for (int i = 0; i < kStaticOptionTableEntries; ++i)
      if (strcasecmp(e[i].szFeature, name.c_str()) == 0) return true;
    return false;
  };
  for (int i = 0; i < kStaticOptionTableEntries; ++i) {
    const std::string keyword = e[i].szFeature;
    std::string upper = keyword, lower = keyword;
    // The cast to unsigned char matters because std::toupper is undefined for negative char
    // values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : {keyword, upper, lower}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(FindStaticOptionTable(name.c_str()), e[i].pOptions);
      // For an entry whose pOptions is null, the check above passes even when nothing is found;
      // this one proves the entry was found. Two entries with the same keyword would fail here,
      // since a lookup returns one address.
      EXPECT_EQ(FindStaticOptionTableEntry(name.c_str()), &e[i]);
    }
    std::string longer = keyword, shorter = keyword, prefixed = "_", overlong = keyword;
    longer.push_back('X');
    // Needs a non-empty keyword, as pop_back on an empty string is undefined.
    shorter.pop_back();
    prefixed.append(keyword);
    overlong.append(40, 'a');
    for (const std::string& near : {longer, shorter, prefixed, overlong}) {
      SCOPED_TRACE(near);
      if (!isKeyword(near)) {
        EXPECT_EQ(FindStaticOptionTable(near.c_str()), nullptr);
        EXPECT_EQ(FindStaticOptionTableEntry(near.c_str()), nullptr);
      }
    }
  }
  EXPECT_EQ(FindStaticOptionTable(""), nullptr);
  EXPECT_EQ(FindStaticOptionTable(nullptr), nullptr);
  EXPECT_EQ(FindStaticOptionTableEntry(nullptr), nullptr);
  EXPECT_EQ(e[kStaticOptionTableEntries].szFeature[0], '\0');  // the end entry
}

// The copy-protect tables' built-in rows are made by the compiler: every row is a whole row of its table's kind
// (its size, the warning icon, its keyword as its name, a stamp slot flagged only in the pattern tables), the
// rows end with one zero row and nothing follows it.
TEST(BuiltInTables, EveryCopyProtectRowIsAWholeRowWithItsKeywordAsItsName) {
  // Starts from built-in rows whatever an earlier test in the same process left behind.
  ResetCopyProtectTables();
  CopyProtectTables& t = GetCopyProtectTables();
  // Row types differ between tables, so each is kept as an untyped address with its row size. The
  // count is the whole array, and filled is how many leading rows hold data.
  struct Table {
    const char* what;
    const void* rows;
    size_t rowSize, count, filled;
  };
  // Taking the array by reference keeps its bound, which std::size needs.
  auto of = [](const char* what, const auto& rows, size_t filled) {
    return Table{what, rows, sizeof(rows[0]), std::size(rows), filled};
  };
  const Table tables[] = {
      of("textSize", t.textSize, 3),
      of("textAngle", t.textAngle, 3),
      of("effect", t.effect, 2),
      of("placement", t.placement, 2),
      of("color", t.color, 3),
      of("pattern", t.pattern, 8),
      of("driverTextSize", t.driverTextSize, 3),
      of("driverTextAngle", t.driverTextAngle, 3),
      of("driverEffect", t.driverEffect, 2),
      of("driverPlacement", t.driverPlacement, 2),
      of("driverColor", t.driverColor, 3),
      of("driverPattern", t.driverPattern, 8),
      of("ssPlacement", t.ssPlacement, 2),
      of("ssColor", t.ssColor, 3),
      of("copyGuardKind", t.copyGuardKind, 4),
      of("cseTextSize", t.cseTextSize, 3),
      of("cseTextAngle", t.cseTextAngle, 3),
      of("cseColor", t.cseColor, 3),
      of("csePlacement", t.csePlacement, 2),
      of("cseEffect", t.cseEffect, 2),
      of("csePattern", t.csePattern, 8),
      of("dateFormat", t.dateFormat, 5),
      of("timeFormat", t.timeFormat, 2),
  };
  for (const Table& table : tables) {
    SCOPED_TRACE(table.what);
    // The row kind is told by size alone, which works while no other row type listed here has the
    // size of StampOptionRow.
    const bool stamp = table.rowSize == sizeof(StampOptionRow);
    for (size_t i = 0; i < table.count; ++i) {
      SCOPED_TRACE(i);
      const auto* bytes = static_cast<const uint8_t*>(table.rows) + i * table.rowSize;
      // For example, pattern has 8 filled rows, so every byte from index 8 on must be zero.
      if (i >= table.filled) {
        EXPECT_EQ(std::count(bytes, bytes + table.rowSize, 0), static_cast<ptrdiff_t>(table.rowSize));
        continue;
      }
      OptionItem row{};
      // Relies on each row kind starting with the fields of OptionItem. The copy also avoids
      // reading a row at an unaligned address.
      std::memcpy(&row, bytes, sizeof(row));
      // The stored size is that of the full row, so a stamp row gives the larger StampOptionRow
      // size.
      EXPECT_EQ(row.nSize, static_cast<int32_t>(table.rowSize));
      EXPECT_EQ(row.nIconId, 32515);
      EXPECT_EQ(row.nDisabledMark, 0);
      EXPECT_NE(row.szKeyword[0], '\0');
      EXPECT_EQ(RowText(row), std::string(row.szKeyword) + "=" + std::to_string(row.nValue) + ":" + row.szKeyword);
      if (stamp) {
        EXPECT_EQ(bytes[offsetof(StampOptionRow, bDeviceSlot)], 1);
        EXPECT_EQ(bytes[offsetof(StampOptionRow, bRegistered)], 0);
        EXPECT_EQ(row.nValue, static_cast<int32_t>(i + 1));
        // At index 7 the value must be 8 and the keyword must end in '8', as in CSE_CP_Pattern8.
        // The single-digit sum holds for up to nine patterns.
        EXPECT_EQ(row.szKeyword[std::strlen(row.szKeyword) - 1], static_cast<char>('1' + i));
      }
    }
  }
  // The loop compares each row's name with its own keyword, so it cannot notice a wrong keyword
  // used for both. These fixed texts pin actual rows, including values that differ from the
  // position, such as 7 at color[2].
  EXPECT_EQ(RowText(t.csePattern[7]), "CSE_CP_Pattern8=8:CSE_CP_Pattern8");
  EXPECT_EQ(RowText(t.color[2]), "CPE_CP_Cyan=7:CPE_CP_Cyan");
  EXPECT_EQ(RowText(t.dateFormat[4]), "DateFormat_MMDDYY=2:DateFormat_MMDDYY");
}
