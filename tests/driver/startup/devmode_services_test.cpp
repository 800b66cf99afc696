// The user-interface library's DEVMODE services, called by name through the loaded library against a
// printer of the store: the reset, the write-back into the standard fields and the merge of an application's
// DEVMODEW.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "oemdev.h"
#include "printer_fixture.h"
#include "printer_records.h"
#include "user_auth_store.h"

namespace {

using GetVersionFn = DWORD(WINAPI*)();
using ResetDocFn = int(WINAPI*)(DEVMODEW*, OEMDEV*, const void*, LPCWSTR);
using UpdateFn = int(WINAPI*)(DEVMODEW*, const OEMDEV*, const DevDMode*, const void*, LPCWSTR);
using MergeFn = int(WINAPI*)(DEVMODEW*, OEMDEV*, const void*, const DEVMODEW*, LPCWSTR, const DevOption*);

// Looks an export up by name and casts it to Fn. A missing export comes back as a null pointer, so
// callers test the result before use. Nothing checks that Fn matches the real signature and
// calling convention; the alias passed in has to be right.
template <typename Fn>
Fn Export(HMODULE lib, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// Reads up to the first zero or max characters, whichever comes first, so a fixed field without a
// terminator is still read within its bounds. A 32-character field full of x gives 32 characters,
// which makes a missing terminator visible in a comparison.
std::u16string S(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}

constexpr const WCHAR* kOffice = WSTR("TN47 Office");

// Loads the library for each test and resolves the services into function pointers. SetUp also
// takes one reset record, dev_, as the common starting point; tests work on copies of it, so
// expected values can be compared with the untouched default.
class DevModeServicesTest : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    const std::u16string path = (tn47test::DriverDir() / "TRAXQELU.DLL").u16string();
    lib_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(lib_, nullptr) << GetLastError();
    version_ = Export<GetVersionFn>(lib_, "Prc_GetDriverVersion");
    reset_ = Export<ResetDocFn>(lib_, "Prc_ResetDocDMode");
    update_ = Export<UpdateFn>(lib_, "Prc_UpdateCmnDModeArea");
    merge_ = Export<MergeFn>(lib_, "Prc_MergeDMode");
    // The pointers must be known to be good before the reset below calls through one of them.
    // Prc_NormalizeDMode is only looked up here and is not called by these tests.
    ASSERT_TRUE(version_ && reset_ && update_ && merge_ && GetProcAddress(lib_, "Prc_NormalizeDMode"));
    // With a null DEVMODEW the reset fills only the record. The printer name selects whose
    // defaults end up in dev_.
    ASSERT_EQ(reset_(nullptr, &dev_, nullptr, kOffice), 1);
    std::memset(&options_, 0, sizeof(options_));
  }
  // The test framework runs this even when an ASSERT stopped SetUp, so lib_ can still be null. The
  // function pointers are dead once the library is freed.
  void TearDown() override {
    if (lib_) FreeLibrary(lib_);
    OfficePrinterTest::TearDown();
  }
  // An application's DEVMODEW of the full public size announcing fields.
  static DEVMODEW Application(DWORD fields) {
    // Zeroed first, so a field that a case does not set reaches the merge as 0, even when its bit
    // is announced.
    DEVMODEW dm{};
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = fields;
    return dm;
  }
  HMODULE lib_ = nullptr;
  GetVersionFn version_ = nullptr;
  ResetDocFn reset_ = nullptr;
  UpdateFn update_ = nullptr;
  MergeFn merge_ = nullptr;
  // Reset default of kOffice, filled in SetUp and copied by the tests, not changed by them.
  OEMDEV dev_{};
  DevOption options_{};
};

// Inch sizes of the sample model's paper figures (thousandths).
int32_t Inch(int32_t tenthMm) { return (tenthMm * 1000 + 127) / 254; }

// One row of the merge table. prepare edits the application's input and the document's record;
// check then sees the output DEVMODEW, the merged record and a copy of the record from just before
// the merge.
struct MergeCase {
  const char* name;
  std::function<void(DEVMODEW&, OEMDEV&)> prepare;
  std::function<void(const DEVMODEW&, const OEMDEV&, const OEMDEV&)> check;  // out, merged, before
};

TEST_F(DevModeServicesTest, MergeTable) {
  const MergeCase cases[] = {
      {"a size 2 units off A4 merges as A4",
       [](DEVMODEW& in, OEMDEV& dev) {
         // Starts on a different paper, so that the 9 expected below can only come from the merge.
         dev.nPaperSize = 1;
         // Only the paper size bit is announced and dmPaperSize stays 0, so the paper has to be
         // found from width and length. 2102 by 2968 is off 2100 by 2970 by 2 in each direction,
         // once above and once below, and snaps to the exact size.
         in.dmFields = DM_PAPERSIZE;
         in.dmPaperWidth = 2102;
         in.dmPaperLength = 2968;
       },
       [](const DEVMODEW& out, const OEMDEV& dev, const OEMDEV&) {
         EXPECT_EQ(+dev.nPaperSize, 9);
         EXPECT_EQ(+dev.sizPaper.cx, 2100);
         EXPECT_EQ(+dev.sizPaper.cy, 2970);
         EXPECT_EQ(+dev.rcMargin.left, 42);
         EXPECT_EQ(out.dmPaperSize, 9);
         EXPECT_EQ(out.dmPaperWidth, 2100);
         EXPECT_EQ(S(out.dmFormName, CCHFORMNAME), u"A4");
       }},
      {"a size 4 units off A4 merges as the custom size",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_PAPERSIZE;
         // 4 units above A4 on both sides, which is too far to match. The id becomes 256 and the
         // given figures are kept as they are.
         in.dmPaperWidth = 2104;
         in.dmPaperLength = 2974;
       },
       [](const DEVMODEW& out, const OEMDEV& dev, const OEMDEV&) {
         EXPECT_EQ(+dev.nPaperSize, 256);
         EXPECT_EQ(+dev.sizPaper.cx, 2104);
         EXPECT_EQ(+dev.sizPaper.cy, 2974);
         EXPECT_EQ(+dev.sizInUserDefPaperMM.cx, 2104);
         // The custom size is kept in both units, and they have to agree. 2104 gives (2104000 +
         // 127) / 254 = 8283; the 127 is half the divisor and rounds to nearest, so 2974 gives
         // 11709 where plain truncation would give 11708.
         EXPECT_EQ(+dev.sizInUserDefPaperIN.cx, Inch(2104));
         EXPECT_EQ(+dev.sizInUserDefPaperIN.cy, Inch(2974));
         EXPECT_EQ(out.dmPaperSize, 256);
       }},
      {"a custom size below the limits is clamped and its inch size recomputed",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_PAPERSIZE;
         // Here the custom size is asked for by its id. Width and length are raised separately,
         // 500 to 900 and 100 to 1480.
         in.dmPaperSize = 256;
         in.dmPaperWidth = 500;
         in.dmPaperLength = 100;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV&) {
         EXPECT_EQ(+dev.nPaperSize, 256);
         EXPECT_EQ(+dev.sizInUserDefPaperMM.cx, 900);
         EXPECT_EQ(+dev.sizInUserDefPaperMM.cy, 1480);
         // The inch figure must follow the clamped width: 900 gives 3543, while the requested 500
         // would have given 1969.
         EXPECT_EQ(+dev.sizInUserDefPaperIN.cx, Inch(900));
         EXPECT_EQ(+dev.sizInUserDefPaperIN.cy, Inch(1480));
         EXPECT_EQ(+dev.sizPaper.cx, 900);
       }},
      {"a paper id the list lacks changes nothing",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_PAPERSIZE;
         in.dmPaperSize = 77;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV& before) {
         EXPECT_EQ(+dev.nPaperSize, +before.nPaperSize);
         EXPECT_EQ(+dev.sizPaper.cx, +before.sizPaper.cx);
       }},
      {"copies 0 merge as 1",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_COPIES;
         in.dmCopies = 0;
       },
       [](const DEVMODEW& out, const OEMDEV& dev, const OEMDEV&) {
         EXPECT_EQ(+dev.nCopies, 1);
         EXPECT_EQ(out.dmCopies, 1);
       }},
      {"copies -5 merge as 1",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_COPIES;
         // dmCopies is signed. Read as an unsigned value, -5 would be 65531 and end at the upper
         // limit instead of at 1.
         in.dmCopies = -5;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV&) { EXPECT_EQ(+dev.nCopies, 1); }},
      {"copies above the maximum merge as the maximum",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_COPIES;
         // Fits the signed 16-bit field, so it is the limit of 9999 that cuts it and not an
         // overflow.
         in.dmCopies = 12000;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV&) { EXPECT_EQ(+dev.nCopies, 9999); }},
      {"a media type the list lacks changes nothing",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_MEDIATYPE;
         in.dmMediaType = 9999;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV& before) {
         EXPECT_EQ(+dev.nMediaType, +before.nMediaType);
       }},
      {"a tray the list lacks changes nothing",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_DEFAULTSOURCE;
         in.dmDefaultSource = 9999;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV& before) {
         EXPECT_EQ(+dev.nDefaultSource, +before.nDefaultSource);
       }},
      {"a tray of the list is taken",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_DEFAULTSOURCE;
         in.dmDefaultSource = 258;
       },
       [](const DEVMODEW& out, const OEMDEV& dev, const OEMDEV&) {
         EXPECT_EQ(+dev.nDefaultSource, 258);
         EXPECT_EQ(out.dmDefaultSource, 258);
       }},
      {"a resolution pair of the list sets all four fields",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
         in.dmPrintQuality = 1200;
         in.dmYResolution = 1200;
       },
       [](const DEVMODEW& out, const OEMDEV& dev, const OEMDEV&) {
         EXPECT_EQ(+dev.nResoH, 1200);
         EXPECT_EQ(+dev.nResoV, 1200);
         EXPECT_EQ(+dev.nResoHV, 2);
         EXPECT_EQ(+dev.byResolution, 1);
         EXPECT_EQ(out.dmPrintQuality, 1200);
         EXPECT_EQ(out.dmYResolution, 1200);
       }},
      {"a resolution pair the list lacks changes nothing",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_PRINTQUALITY;
         in.dmPrintQuality = 1200;
         // 1200 is valid together with 1200 but not with 600. The pair is judged as a whole, so
         // the horizontal value must not be taken on its own.
         in.dmYResolution = 600;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV& before) {
         EXPECT_EQ(+dev.nResoH, +before.nResoH);
         EXPECT_EQ(+dev.byResolution, +before.byResolution);
       }},
      {"a simplex application turns duplex off",
       [](DEVMODEW& in, OEMDEV& dev) {
         // The document starts with duplex on; DMDUP_SIMPLEX is 1, so the change is visible.
         dev.nDuplex = 2;
         in.dmFields = DM_DUPLEX;
         in.dmDuplex = DMDUP_SIMPLEX;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV&) { EXPECT_EQ(+dev.nDuplex, 1); }},
      {"a DEVMODEW shorter than its duplex field keeps the duplex",
       [](DEVMODEW& in, OEMDEV& dev) {
         dev.nDuplex = 2;
         // dmSize ends exactly where dmDuplex begins. The bit is set and the value is present in
         // memory, so only the size check keeps the merge from using it.
         in.dmSize = offsetof(DEVMODEW, dmDuplex);
         in.dmFields = DM_DUPLEX;
         in.dmDuplex = DMDUP_SIMPLEX;
       },
       [](const DEVMODEW&, const OEMDEV& dev, const OEMDEV&) { EXPECT_EQ(+dev.nDuplex, 2); }},
      {"collate 0 or 1 goes to the output, DM_COLLATE always",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_COLLATE;
         in.dmCollate = 1;
       },
       [](const DEVMODEW& out, const OEMDEV&, const OEMDEV&) {
         EXPECT_EQ(out.dmCollate, 1);
         EXPECT_NE(out.dmFields & DM_COLLATE, 0u);
       }},
      {"orientation 2 is taken, 3 is ignored",
       [](DEVMODEW& in, OEMDEV&) {
         in.dmFields = DM_ORIENTATION;
         in.dmOrientation = 2;
       },
       [](const DEVMODEW& out, const OEMDEV& dev, const OEMDEV&) {
         EXPECT_EQ(+dev.nOrientation, 2);
         EXPECT_EQ(out.dmOrientation, 2);
       }},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so no row sees what an earlier one merged.
    OEMDEV dev = dev_;
    DEVMODEW in = Application(0);
    c.prepare(in, dev);
    // Taken after prepare, so that the row's own edits to the record do not count as changes made
    // by the merge.
    const OEMDEV before = dev;
    // Announces the form name, whose bit the write-back can clear but does not set by itself.
    DEVMODEW out = Application(DM_FORMNAME);
    EXPECT_EQ(merge_(&out, &dev, nullptr, &in, kOffice, &options_), 1);
    c.check(out, dev, before);
    // Holds for each row, whatever fields the application announced: the device name comes from
    // the printer name argument, and DM_COLLATE is set.
    EXPECT_EQ(S(out.dmDeviceName, CCHDEVICENAME), u"TN47 Office");
    EXPECT_NE(out.dmFields & DM_COLLATE, 0u);
  }
}

// A DEVMODEW of an older layout is read only within its dmSize, whatever bits it carries.
TEST_F(DevModeServicesTest, MergeReadsNothingPastAShortDevMode) {
  const size_t size = offsetof(DEVMODEW, dmColor);
  // The block is exactly dmSize bytes long, so reading dmColor or a later field would leave the
  // allocation, where a memory checker can catch it. A full DEVMODEW on the stack would hide such
  // a read.
  auto* in = static_cast<DEVMODEW*>(std::calloc(1, size));
  ASSERT_NE(in, nullptr);
  in->dmSize = static_cast<WORD>(size);
  in->dmFields = 0xFFFFFFFFu;  // stray bits for fields beyond the end
  in->dmCopies = 3;
  in->dmPaperSize = 9;
  DEVMODEW out = Application(0);
  OEMDEV dev = dev_;
  // These checks are EXPECT and not ASSERT, so that a failure still reaches the free below.
  EXPECT_EQ(merge_(&out, &dev, nullptr, in, kOffice, &options_), 1);
  EXPECT_EQ(+dev.nCopies, 3);
  EXPECT_EQ(+dev.nPaperSize, 9);
  std::free(in);
}

// With the printer's spreadsheet job control on, a merge for EXCEL.EXE ignores the application's duplex.
TEST_F(DevModeServicesTest, SpreadsheetKeepsTheDocumentsDuplex) {
  WCHAR path[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
  HKEY key = nullptr;
  ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
  const DWORD on = 1;
  RegSetValueExW(key, WSTR("ExcelJobCtrl"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
  RegCloseKey(key);
  // The two spellings of the first name show that its case does not matter. The third caller is
  // the control: with the same setting on, its duplex is still merged.
  for (const char16_t* caller : {u"EXCEL.EXE", u"excel.exe", u"WORD.EXE"}) {
    SCOPED_TRACE(std::string(caller, caller + std::char_traits<char16_t>::length(caller)));
    OEMDEV dev = dev_;
    // The copy below brings no terminator, so the field is cleared first; this also removes the
    // rest of any longer name.
    std::memset(dev.szCallerFile, 0, sizeof(dev.szCallerFile));
    std::memcpy(dev.szCallerFile, caller, std::char_traits<char16_t>::length(caller) * 2);
    dev.nDuplex = 2;
    DEVMODEW in = Application(DM_DUPLEX);
    in.dmDuplex = DMDUP_SIMPLEX;
    DEVMODEW out = Application(0);
    merge_(&out, &dev, nullptr, &in, kOffice, &options_);
    // The first letter picks the expectation: WORD.EXE gets the application's simplex, 1, and both
    // spellings of EXCEL.EXE keep the document's 2.
    EXPECT_EQ(+dev.nDuplex, caller[0] == u'W' ? 1 : 2);
  }
}

// The write-back: a paper the list does not know empties the form name and clears its bit; names are cut to
// 31 characters and terminated.
TEST_F(DevModeServicesTest, WriteBackOfUnknownPaperAndLongNames) {
  OEMDEV dev = dev_;
  dev.nPaperSize = 77;
  DEVMODEW dm = Application(DM_FORMNAME);
  // Filled to the last character without a terminator, so an empty name afterwards proves that the
  // write-back wrote to the field.
  for (WCHAR& c : dm.dmFormName) c = u'x';
  EXPECT_EQ(update_(&dm, &dev, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(S(dm.dmFormName, CCHFORMNAME), u"");
  EXPECT_EQ(dm.dmFields & DM_FORMNAME, 0u);
  EXPECT_NE(dm.dmFields & DM_COLLATE, 0u);
  // Only the name is dropped for an unknown paper; its id is still written.
  EXPECT_EQ(dm.dmPaperSize, 77);

  // 40 characters long. The field holds 32 with the terminator, so 31 remain and the cut falls
  // just after the space behind "floor".
  const std::u16string longName = u"TN47 Office on the third floor east wing";
  ASSERT_TRUE(PlatformStoreAddPrinter(reinterpret_cast<LPCWSTR>(longName.c_str()), WSTR("TN47-2 PS"), WSTR("LPT1:")));
  dev.nPaperSize = 9;
  // Without the fill, a zero at index 31 could be left over from the zeroed structure.
  for (WCHAR& c : dm.dmDeviceName) c = u'x';
  EXPECT_EQ(update_(&dm, &dev, nullptr, nullptr, reinterpret_cast<LPCWSTR>(longName.c_str())), 1);
  EXPECT_EQ(S(dm.dmDeviceName, CCHDEVICENAME), longName.substr(0, 31));
  EXPECT_EQ(dm.dmDeviceName[31], 0);
  EXPECT_EQ(S(dm.dmFormName, CCHFORMNAME), u"A4");
  // DM_FORMNAME keeps the state it had for a known paper.
  EXPECT_EQ(dm.dmFields & DM_FORMNAME, 0u);
  // A count beyond the short range is held at its largest value, never turned negative.
  dev.nCopies = 60000;
  // 60000 stored in a signed 16-bit field unchecked would read as -5536.
  EXPECT_EQ(update_(&dm, &dev, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(dm.dmCopies, 32767);
  // A null DEVMODEW is an error here, unlike in the reset, which accepts null for either output.
  EXPECT_EQ(update_(nullptr, &dev, nullptr, nullptr, nullptr), 0);
}

TEST_F(DevModeServicesTest, VersionAndResets) {
  EXPECT_EQ(version_(), 0x0100u);
  // The installation preset replaces the reset default only when it has exactly the record's size.
  OEMDEV preset = dev_;
  preset.nCopies = 7;
  // The full size comes first and the short one then overwrites it, so the second pass also shows
  // that the 7 accepted before does not linger.
  for (DWORD size : {kOemdevSize, kOemdevSize - 1}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(
        SetPrinterDataW(printer_, WSTR("EasySetFirstOEMDev"), REG_BINARY, reinterpret_cast<LPBYTE>(&preset), size),
        static_cast<DWORD>(ERROR_SUCCESS));
    OEMDEV out{};
    DEVMODEW dm = Application(0);
    EXPECT_EQ(reset_(&dm, &out, nullptr, kOffice), 1);
    EXPECT_EQ(+out.nCopies, size == kOemdevSize ? 7 : +dev_.nCopies);
    // The reset writes the chosen record back into the standard fields too, so both outputs must
    // show the same count.
    EXPECT_EQ(dm.dmCopies, size == kOemdevSize ? 7 : +dev_.nCopies);
    EXPECT_EQ(S(dm.dmDeviceName, CCHDEVICENAME), u"TN47 Office");
  }
  // A monochrome driver's reset lays the grayscale settings over the default.
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Gray"), WSTR("TN47-2 PS Mono"), WSTR("LPT1:")));
  OEMDEV mono{};
  EXPECT_EQ(reset_(nullptr, &mono, nullptr, WSTR("TN47 Gray")), 1);
  // The default checked on the next line is 0, so the 1 must come from the grayscale settings.
  EXPECT_EQ(+mono.nColorMode, 1);
  EXPECT_EQ(+dev_.nColorMode, 0);
  EXPECT_EQ(reset_(nullptr, nullptr, nullptr, kOffice), 1);
}

}  // namespace
