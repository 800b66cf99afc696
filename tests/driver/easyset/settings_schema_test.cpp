// The settings file schema: whole records through preset items and settings-transfer files.
#include "settings_schema.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "device_description.h"
#include "easyset_fixture.h"
#include "easyset_model.h"
#include "printer_fixture.h"
#include "settings_fields.h"
#include "test_support.h"

using namespace easyset_test;

namespace {

// Passes a record field to the EXPECT macros as a copy. The macros take their arguments by
// reference, and a reference straight into a record asks for a field that is aligned for its type;
// a value returned from here has no such demand.
template <typename T>
T V(T value) {
  return value;
}

// Binds a device description for as long as the object lives, which decides how the exchange
// functions treat overlay forms. The destructor binds null, not whatever was bound earlier, so an
// inner scope would leave an outer one without its model; keep one alive at a time, around every
// call that depends on it.
class ModelScope {
 public:
  explicit ModelScope(bool formsOnDevice) : desc_(BuildDeviceDescription(nullptr)) {
    // 0 makes forms travel as names held by the device, 1 as paths of form files; FullRecord must
    // be called with the same choice, or its forms are filled in the shape the exchange does not
    // look at.
    desc_->Overlay_DlgType = formsOnDevice ? 0 : 1;
    BindEasySetDeviceDescription(desc_);
  }
  ~ModelScope() {
    // Unbind first, then free: the other order would leave the binding pointing at freed memory
    // for a moment.
    BindEasySetDeviceDescription(nullptr);
    FreeDeviceDescription(desc_);
  }

 private:
  DeviceDescription* desc_;
};

// Lets a unique_ptr release a record together with the lists hung on it. The tests point oemDev at
// a local variable, so that part is only borrowed: declare the OEMDEV ahead of the record, as
// locals go in reverse order.
struct RecordDeleter {
  void operator()(SettingsRecord* r) const { FreeSettingsRecord(r); }
};
using Record = std::unique_ptr<SettingsRecord, RecordDeleter>;

// Allocates count rows for a list of a record. GMEM_FIXED makes the returned handle the address
// itself, hence the plain cast; GMEM_ZEROINIT matters because whole rows are later compared with
// memcmp, including bytes no assignment has touched.
template <typename Row>
Row* Rows(uint32_t count) {
  return static_cast<Row*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, count * sizeof(Row)));
}

// cap counts characters with the terminator, not bytes. A text that is too long is cut to cap - 1
// characters and the result code is dropped, so a wrong cap shows up only as a shortened string.
void Text(WCHAR* dst, size_t cap, const std::u16string& s) { StringCchCopyW(dst, cap, s.c_str()); }

// Builds a watermark that differs for each i and strains the text form: quotes in the title, a
// line break and a non-ASCII character in the string, negative numbers, and values past the signed
// range. For i = 5, nStyle is -5 and wSize is 60005, which would come back negative if it were
// read as a signed 16-bit number.
WmkInfo MakeWatermark(int i) {
  // Zeroed first so that the bytes behind each string's terminator are known;
  // ExpectWatermarksEqual compares them too.
  WmkInfo w{};
  std::snprintf(w.szKey, sizeof w.szKey, "WM_%d", i);
  Text(w.szWmkTitle, 32, u"Title \"" + W(std::to_string(i)) + u"\"");
  Text(w.szWmkStr, 129, u"Confidential\n\u79D8 " + W(std::to_string(i)));
  Text(w.szFontName, 32, u"Arial");
  w.nStyle = static_cast<int16_t>(-i);
  w.wSize = static_cast<uint16_t>(60000 + i);
  w.crColor = 0x00FF0000u + static_cast<uint32_t>(i);
  w.nAngle = -45;
  w.ptWmkPos = {i, -i};
  w.ptStrPOS = {2 * i, -2 * i};
  w.wFrame = 3;
  w.bBkGrnd = 1;
  w.bFstPg = 0;
  w.bMultiStamp = 255;
  return w;
}

// A record with every list filled: per-page lists (2 and 5 missing), forms, 30 private and 20 shared
// watermarks, the order, the device options, trays and custom papers.
Record FullRecord(OEMDEV* dev, bool formsOnDevice) {
  // The record keeps dev as a bare pointer, so the caller's OEMDEV has to outlive it. Strings and
  // numbers are picked to need escaping or to sit near the limits of their fields, so that a loss
  // on the way shows up in a comparison.
  Record r(AllocateSettingsRecord());
  InitEasySetHeader(&r->header, u"DD-SETTING", u"");
  Text(r->header.model, 32, u"TN47-2 PS");
  Text(r->header.version, 16, u"1.2.6");
  Text(r->header.system, 32, u"Windows NT x64");
  Text(r->header.language, 8, u"EN-US");
  r->oemDev = dev;
  for (int d = 0; d < kPerPageListCount; ++d) {
    // Leaves the pointers of lists 2 and 5 null. The writer then makes no InterSheet2 or
    // InterSheet5 section, and the tests rely on that gap.
    if (d == 1 || d == 4) continue;
    // The entry count is d % 3: list 1 (d = 0) has none, list 3 (d = 2) has two, list 8 (d = 7)
    // has one. Lists without entries still get a name and tab settings, so those must travel even
    // when there are no rows.
    InterSheetList* list = AllocatePerPageList(static_cast<uint32_t>(d % 3));
    Text(list->szName, 17, u"List " + W(std::to_string(d + 1)));
    for (uint32_t e = 0; e < list->nCount; ++e) {
      PerPageEntry& entry = PerPageEntries(list)[e];
      Text(entry.szPageNumber, 33, u"1-3,5");
      entry.nPrintType = d;
      entry.nPaperSource = 258;
      entry.nStaple = -1;
      entry.nHolePunch = 2;
      entry.fgUseTabPaper = 1;
      // Holds a semicolon, an equals sign and a backslash, characters that mean something to the
      // document's syntax or its escapes.
      Text(entry.szText, 193, u"Tab; text = \\x");
      entry.nTabPos = static_cast<int32_t>(e);
      Text(entry.szFontName, 32, u"Courier");
      entry.dwSize = 120;
      entry.nIndex = static_cast<int32_t>(e + 1);
    }
    PerPageTabs(list)->nPaperSize = 9;
    PerPageTabs(list)->sizPaperCx = 2230;
    PerPageTabs(list)->nTextPosition = -3;
    r->perPageLists[d] = list;
  }
  r->formCount = 3;
  r->forms = Rows<OverlayFormEntry>(3);
  // Only the half of each row that fits the model is filled; the other stays zero from Rows, which
  // lets the round trip compare complete rows.
  for (uint32_t u = 0; u < 3; ++u) {
    if (formsOnDevice) {
      std::snprintf(r->forms[u].device.szFname, 41, "FORM%u.OVL", u);
      std::snprintf(r->forms[u].device.szFormName, 64, "Letterhead %u", u);
      r->forms[u].device.dwSrcType = 2 + u;
    } else {
      Text(r->forms[u].szPath, kOverlayPathChars, u"C:\\Forms\\form " + W(std::to_string(u)) + u".ovl");
    }
  }
  r->privateWatermarkCount = 30;
  r->privateWatermarks = Rows<WmkInfo>(30);
  for (int i = 0; i < 30; ++i) r->privateWatermarks[i] = MakeWatermark(i);
  r->sharedWatermarkCount = 20;
  r->sharedWatermarks = Rows<WmkInfo>(20);
  for (int i = 0; i < 20; ++i) r->sharedWatermarks[i] = MakeWatermark(100 + i);
  // One row for each of the 30 + 20 watermarks, but the keys run from WM_0 to WM_49 while the
  // shared watermarks are keyed from WM_100 on. The order is thus expected to travel row by row as
  // it stands, without being matched against the watermark lists.
  r->watermarkOrderCount = 50;
  r->watermarkOrder = Rows<WMOrder>(50);
  for (uint32_t i = 0; i < 50; ++i) {
    std::snprintf(r->watermarkOrder[i].szKey, 32, "WM_%u", i);
    r->watermarkOrder[i].bPublic = i % 2;
    Text(r->watermarkOrder[i].szName, 32, u"Order " + W(std::to_string(i)));
  }
  // Filled only so that the round trip can show that the profiles are left behind.
  r->rgbSourceProfileCount = 1;
  r->rgbSourceProfiles = Rows<ColorProfileEntry>(1);
  DevOption& o = r->devOption;
  for (int t = 0; t < kDevOptionTrayRows; ++t) {
    o.TrayRows[t].nPaperSize = static_cast<int16_t>(t + 1);
    o.TrayRows[t].nPaperDir = 1;
    o.TrayRows[t].nPaperType = static_cast<int16_t>(-t);
    o.TrayRows[t].nPaperWeight = 3;
    o.TrayRows[t].nPaperColor = 4;
    o.TrayRows[t].nPaperPrePunched = 255;
  }
  o.OptionCount = 64;
  // Runs from -7 (i = 0) over -1 (i = 2) to 182 (i = 63), so both signs occur and neighbours
  // differ; a shift by one index would be noticed.
  for (int i = 0; i < 64; ++i) o.Option[i] = i * 3 - 7;
  o.AutoAcquisition = 1;
  o.CustomAcquisition = 2;
  Text(o.IPAddress, 64, u"192.0.2.7");
  o.EMFSpool = 1;
  o.DisplayConstMsg = -1;
  o.UseServerForm = 1;
  o.FirstSheetAll = 1;
  o.HardSecurityMode = 0;
  o.Vantora = 200;
  r->customPaper.nCount = 10;
  for (int d = 0; d < 10; ++d) {
    CustomPaperEntry& e = r->customPaper.Entries[d];
    Text(e.szName, 20, u"Paper \u7D19 " + W(std::to_string(d)));
    // Beyond 65535 on purpose: a width or length squeezed through 16 bits would not come back the
    // same.
    e.nWidth = 100000 + d;
    e.nLength = 200000 + d;
    e.nImageLeft = 1;
    e.nImageTop = 2;
    e.nImageRight = 3;
    e.nImageBottom = 4;
    e.nPaperId = static_cast<int16_t>(512 + d);
    e.nUnit = static_cast<int16_t>(d % 2);
  }
  r->excelJobCtrl = -5;
  return r;
}

// Compares rows byte for byte, so leftovers behind a string's terminator count as a difference as
// well. Both arrays need at least n rows; callers assert the two counts before they come here.
void ExpectWatermarksEqual(const WmkInfo* a, const WmkInfo* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(WmkInfo)), 0) << "watermark " << i;
}

// Walks the linked list from firstSection, so the result has the order of the document and lists a
// repeated name once for each section.
std::vector<std::u16string> SectionNames(const SettingsDocument* doc) {
  std::vector<std::u16string> names;
  for (const SettingsSection* s = doc->firstSection; s; s = s->next) names.push_back(s->name);
  return names;
}

// Adds access to the password value stored with the fixture's printer. The value is one block of
// fixed size: password bytes from offset 0 and a 16-bit count at offset 74, low byte first, as the
// checks of bytes 74 and 75 show.
class SettingsSchemaTest : public tn47test::OfficePrinterTest {
 protected:
  // The count is passed apart from the bytes so that a test can store one that does not match
  // them, such as 74 with a single byte. The ASSERT inside leaves only this helper, not the
  // calling test.
  void StorePass(const std::vector<uint8_t>& bytes, int16_t count) {
    uint8_t data[kNuvexDrvUserPassSize] = {};
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    std::memcpy(data + 74, &count, 2);
    ASSERT_EQ(SetPrinterDataW(printer_, PRINTER_DATA_NUVEX_DRV_USER_PASS, REG_BINARY, data, sizeof data),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  std::vector<uint8_t> StoredPass() {
    // The 0xCC filling makes bytes that the call did not deliver stand out, where zeros could pass
    // for a cleared password.
    std::vector<uint8_t> data(kNuvexDrvUserPassSize, 0xCC);
    DWORD type = 0, needed = 0;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(
        GetPrinterDataW(printer_, PRINTER_DATA_NUVEX_DRV_USER_PASS, &type, data.data(), kNuvexDrvUserPassSize, &needed),
        static_cast<DWORD>(ERROR_SUCCESS));
    return data;
  }
};

TEST_F(SettingsSchemaTest, AFullSettingsFileTravelsWhole) {
  for (bool onDevice : {false, true}) {
    SCOPED_TRACE(onDevice ? "device forms" : "form files");
    ModelScope model(onDevice);
    // The zero byte in the middle checks that the length comes from the count and not from a
    // terminator: all ten bytes must appear as twenty digits.
    std::vector<uint8_t> pass = {0x01, 0xAB, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    StorePass(pass, 10);
    OEMDEV dev{};
    dev.nCopies = 12;
    dev.nOutputMethod = 3;
    // Set in the source only; the check for 0 after reading would prove nothing if the source held
    // 0 as well.
    dev.bPPTRmvWhiteBkg = 1;
    Record src = FullRecord(&dev, onDevice);
    Doc doc(CreateSettingsDocument());
    ASSERT_EQ(ExchangeSettingsFileKeys(kSettingsWrite, doc.get(), printer_, src.get()), 1);
    EXPECT_EQ(Raw(doc.get(), u"AcquistionSetting", u"NuvexDrvUserPass"), u"\"01AB00FF102030405060\"");

    // Through the text and a file, then into a fresh record.
    auto path = tmp() / (onDevice ? "device.txt" : "files.txt");
    ASSERT_TRUE(WriteSettingsFile(doc.get(), W(path.string()).c_str()));
    Doc back(ReadSettingsFile(W(path.string()).c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(Render(back.get()), Render(doc.get()));
    // Clears the stored password between writing and reading. Without this the final check would
    // find the bytes from the start of the loop and pass even if the reader stored nothing.
    StorePass({}, 0);
    OEMDEV devBack{};
    Record dst(AllocateSettingsRecord());
    dst->oemDev = &devBack;
    ASSERT_EQ(ExchangeSettingsFileKeys(kSettingsRead, back.get(), printer_, dst.get()), 1);

    // The header fields of [DriverInfo] and [EasySetName] travel; magic, flags and icon do not.
    EXPECT_EQ(dst->header.versionnum, 1u);
    // Compares in one go everything from name up to restore, taking 8 as the offset of name. A
    // header field added ahead of name, or moved, changes what this range covers.
    EXPECT_EQ(std::memcmp(dst->header.name, src->header.name, offsetof(EasySetHeader, restore) - 8), 0);
    EXPECT_EQ(dst->header.magic[0], 0);
    EXPECT_EQ(V(devBack.nCopies), 12);
    EXPECT_EQ(devBack.nOutputMethod, 3);
    EXPECT_EQ(V(devBack.bPPTRmvWhiteBkg), 0);  // never taken from a settings file
    EXPECT_EQ(dst->excelJobCtrl, -5);
    for (int d = 0; d < kPerPageListCount; ++d) {
      InterSheetList* a = src->perPageLists[d];
      InterSheetList* b = dst->perPageLists[d];
      ASSERT_NE(b, nullptr);
      // A list the source did not have comes back as an allocated list with no entries and no
      // name, not as null. This holds for lists 2 and 5, whose sections are absent from the file.
      if (!a) {
        EXPECT_EQ(b->nCount, 0u);
        EXPECT_EQ(b->szName[0], 0);
        continue;
      }
      EXPECT_EQ(std::u16string(b->szName), std::u16string(a->szName));
      ASSERT_EQ(b->nCount, a->nCount);
      // Entries are compared only when there are some, because memcmp must not be given a null
      // pointer even for a length of zero.
      if (a->nCount) {
        EXPECT_EQ(std::memcmp(a->pEntries, b->pEntries, a->nCount * kInterSheetEntrySize), 0) << d;
      }
      EXPECT_EQ(std::memcmp(a->TabSettings, b->TabSettings, kInterSheetTabSize), 0);
    }
    ASSERT_EQ(dst->formCount, 3u);
    EXPECT_EQ(std::memcmp(dst->forms, src->forms, 3 * sizeof(OverlayFormEntry)), 0);
    ASSERT_EQ(dst->privateWatermarkCount, 30u);
    ASSERT_EQ(dst->sharedWatermarkCount, 20u);
    ExpectWatermarksEqual(dst->privateWatermarks, src->privateWatermarks, 30);
    ExpectWatermarksEqual(dst->sharedWatermarks, src->sharedWatermarks, 20);
    ASSERT_EQ(dst->watermarkOrderCount, 50u);
    EXPECT_EQ(std::memcmp(dst->watermarkOrder, src->watermarkOrder, 50 * sizeof(WMOrder)), 0);
    EXPECT_EQ(dst->rgbSourceProfiles, nullptr);  // no section carries the profiles
    // Printer level: everything but the tray keywords and ids, the key phrase and the My Tab flags.
    const DevOption& a = src->devOption;
    const DevOption& b = dst->devOption;
    // The 11 bytes start at nPaperSize, so whatever a row holds ahead of that field stays out of
    // the comparison. The range depends on the layout of the row and has to follow any change to
    // it.
    for (int t = 0; t < kDevOptionTrayRows; ++t)
      EXPECT_EQ(std::memcmp(&a.TrayRows[t].nPaperSize, &b.TrayRows[t].nPaperSize, 11), 0) << "tray " << t;
    EXPECT_EQ(V(b.OptionCount), 64);
    EXPECT_EQ(std::memcmp(a.Option, b.Option, sizeof a.Option), 0);
    EXPECT_EQ(std::memcmp(&a.Vantora, &b.Vantora, 1), 0);
    // Takes in every field from AutoAcquisition up to, but not including, OptionCount; a field
    // placed between them is checked without further work, and one that does not travel would make
    // this fail.
    EXPECT_EQ(std::memcmp(&a.AutoAcquisition, &b.AutoAcquisition,
                          offsetof(DevOption, OptionCount) - offsetof(DevOption, AutoAcquisition)),
              0);
    EXPECT_EQ(std::memcmp(&a.EMFSpool, &b.EMFSpool, 10), 0);
    EXPECT_EQ(std::memcmp(&src->customPaper, &dst->customPaper, sizeof(CustomPaperData)), 0);
    // The stored password came back from the document.
    std::vector<uint8_t> stored = StoredPass();
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 10), pass);
    EXPECT_EQ(stored[74], 10);
    EXPECT_EQ(stored[75], 0);
  }
}

TEST_F(SettingsSchemaTest, SectionsComeInTheirOrder) {
  ModelScope model(false);
  OEMDEV dev{};
  Record src = FullRecord(&dev, false);
  Doc file(CreateSettingsDocument());
  ASSERT_EQ(ExchangeSettingsFileKeys(kSettingsWrite, file.get(), nullptr, src.get()), 1);
  // The order is that of writing, as SectionNames reports it. InterSheet2 and InterSheet5 are
  // missing because FullRecord leaves those lists null, not because empty lists are skipped:
  // InterSheet1 is there with no entries.
  std::vector<std::u16string> expected = {u"DriverInfo",        u"EasySetName",       u"OEMDEV",
                                          u"ExcelJobCtrl",      u"InterSheet1",       u"InterSheet3",
                                          u"InterSheet4",       u"InterSheet6",       u"InterSheet7",
                                          u"InterSheet8",       u"InterSheet9",       u"InterSheet10",
                                          u"Overlay",           u"Watermark_Private", u"Watermark_Public",
                                          u"Watermark_Order",   u"DeviceOption",      u"SourceTraySetting",
                                          u"AcquistionSetting", u"InitialSetting",    u"Vantora",
                                          u"CustomPaper"};
  EXPECT_EQ(SectionNames(file.get()), expected);
  // Without a printer the password is read as none: an empty string.
  EXPECT_EQ(Raw(file.get(), u"AcquistionSetting", u"NuvexDrvUserPass"), u"\"\"");
  Doc item(CreateSettingsDocument());
  ASSERT_EQ(ExchangeEasySetItemKeys(kSettingsWrite, item.get(), src.get()), 1);
  // A preset item is the same sequence without ExcelJobCtrl (index 3) and without everything from
  // DeviceOption (index 16) on. The positions are counted by hand, so a section added to expected
  // means adjusting these offsets.
  std::vector<std::u16string> itemSections(expected.begin(), expected.begin() + 3);
  itemSections.insert(itemSections.end(), expected.begin() + 4, expected.begin() + 16);
  EXPECT_EQ(SectionNames(item.get()), itemSections);
  // Keys count from 1, so ISPerPage2 is the entry with index 1 of list 3, which has two. The raw
  // value shows the backslash doubled, while the semicolon and the equals sign stand as they are
  // inside the quotes.
  EXPECT_EQ(Raw(item.get(), u"InterSheet3", u"ISPerPage2.TabText.szText"), u"\"Tab; text = \\\\x\"");
}

TEST_F(SettingsSchemaTest, PresetRestoreFlagsChooseTheLists) {
  ModelScope model(false);
  OEMDEV dev{};
  dev.nCopies = 7;
  dev.nPaperSize = 9;
  dev.nDuplex = 2;
  Record src = FullRecord(&dev, false);
  Doc doc(CreateSettingsDocument());
  ASSERT_EQ(ExchangeEasySetItemKeys(kSettingsWrite, doc.get(), src.get()), 1);

  // Each row gives the restore flags and the lists that may then appear. Flag 5 brings the private
  // watermarks and the order; flag 6 adds the shared ones but does nothing by itself, as the last
  // row shows.
  struct Case {
    uint8_t restore[8];
    bool perPage, forms, priv, shared, order;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, false, false, false, false, false},
      {{0, 0, 0, 1, 1, 0, 0, 0}, true, true, false, false, false},
      {{0, 0, 0, 0, 0, 1, 0, 0}, false, false, true, false, true},
      {{0, 0, 0, 0, 0, 1, 1, 0}, false, false, true, true, true},
      {{0, 0, 0, 0, 0, 0, 1, 0}, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // The document holds 7 copies and paper size 9, so a value of 1 that is still there after
    // reading proves the field was skipped and not merely read as the same number.
    OEMDEV back{};
    back.nCopies = 1;
    back.nPaperSize = 1;
    Record dst(AllocateSettingsRecord());
    dst->oemDev = &back;
    // Must come before the exchange, which decides by the flags in the record it fills. A null
    // list afterwards means that its group was not chosen, while a chosen list without a section
    // is allocated and empty.
    std::memcpy(dst->header.restore, c.restore, 8);
    ASSERT_EQ(ExchangeEasySetItemKeys(kSettingsRead, doc.get(), dst.get()), 1);
    EXPECT_EQ(std::u16string(dst->header.name), u"DD-SETTING");
    EXPECT_EQ(std::u16string(dst->header.model), u"TN47-2 PS");
    EXPECT_EQ(back.nDuplex, 2);        // outside every group: always read
    EXPECT_EQ(V(back.nCopies), 1);     // flag 1 clear
    EXPECT_EQ(V(back.nPaperSize), 1);  // flag 0 clear
    EXPECT_EQ(dst->perPageLists[0] != nullptr, c.perPage);
    if (c.perPage) {
      EXPECT_EQ(dst->perPageLists[1]->nCount, 0u);  // list 2 had no section: read as empty
      EXPECT_EQ(dst->perPageLists[2]->nCount, 2u);
    }
    EXPECT_EQ(dst->forms != nullptr, c.forms);
    EXPECT_EQ(dst->privateWatermarks != nullptr, c.priv);
    EXPECT_EQ(dst->sharedWatermarks != nullptr, c.shared);
    EXPECT_EQ(dst->watermarkOrder != nullptr, c.order);
  }
}

TEST_F(SettingsSchemaTest, FormShapesFollowTheModel) {
  OEMDEV dev{};
  Record files = FullRecord(&dev, false);
  Doc doc(CreateSettingsDocument());
  {
    // The inner block ends this binding before the device model is bound below, so writing and
    // reading see different models.
    ModelScope model(false);
    ASSERT_EQ(ExchangeOverlayKeys(kSettingsWrite, doc.get(), files.get(), nullptr), 1);
  }
  EXPECT_EQ(Raw(doc.get(), u"Overlay", u"Form1.szPath"), u"\"C:\\\\Forms\\\\form 0.ovl\"");
  ModelScope device(true);
  Record dst(AllocateSettingsRecord());
  // The document holds szPath keys, but the device model asks for its own names. The count of 3 is
  // still taken, so the rows exist with empty strings.
  ASSERT_EQ(ExchangeOverlayKeys(kSettingsRead, doc.get(), dst.get(), nullptr), 1);
  ASSERT_EQ(dst->formCount, 3u);
  EXPECT_STREQ(dst->forms[0].device.szFname, "");
  EXPECT_STREQ(dst->forms[2].device.szFormName, "");
  // A count without rows reads as that many empty rows.
  Doc bare = Parse(W("[Overlay]\r\nFormListNum=4\r\n"));
  Record rows(AllocateSettingsRecord());
  ASSERT_EQ(ExchangeOverlayKeys(kSettingsRead, bare.get(), rows.get(), nullptr), 1);
  EXPECT_EQ(rows->formCount, 4u);
}

TEST_F(SettingsSchemaTest, CountsFromADocumentAreBoundedBeforeTheySizeAnything) {
  ModelScope model(false);
  Doc doc =
      Parse(W("[Watermark_Private]\r\nWMInfoCnt=2000000000\r\n[Watermark_Public]\r\nWMInfoCnt=-4\r\n"
              "[Watermark_Order]\r\nWMOrderCnt=99999999\r\n[Overlay]\r\nFormListNum=1000000\r\n"
              "[InterSheet1]\r\nISPerPageNum=2147483647\r\n[DeviceOption]\r\nOptionCount=100\r\nOption64=5\r\n"
              "Option65=6\r\n[CustomPaper]\r\nPaperCount=50\r\nname10=\"ten\"\r\nname11=\"eleven\"\r\n"));
  OEMDEV dev{};
  Record r(AllocateSettingsRecord());
  r->oemDev = &dev;
  // The result is left unchecked; what matters is the counts. Those too large are cut to the limit
  // (2000000000 becomes kMaxDocumentListRows), and the negative one becomes 0 with no list
  // allocated.
  ExchangeSettingsFileKeys(kSettingsRead, doc.get(), nullptr, r.get());
  EXPECT_EQ(r->privateWatermarkCount, kMaxDocumentListRows);
  EXPECT_EQ(r->sharedWatermarkCount, 0u);
  EXPECT_EQ(r->sharedWatermarks, nullptr);
  EXPECT_EQ(r->watermarkOrderCount, kMaxDocumentListRows);
  EXPECT_EQ(r->formCount, kMaxDocumentListRows);
  EXPECT_EQ(r->perPageLists[0]->nCount, kMaxDocumentListRows);
  EXPECT_EQ(V(r->devOption.OptionCount), 64);
  // Keys count from 1: Option64 lands in the last element, index 63, and Option65 has no place and
  // is dropped. In the same way name10 fills Entries[9] and name11 is ignored.
  EXPECT_EQ(V(r->devOption.Option[63]), 5);
  EXPECT_EQ(V(r->customPaper.nCount), 10);
  EXPECT_EQ(std::u16string(r->customPaper.Entries[9].szName), u"ten");
  // A record whose own counts are out of range writes no more than it holds.
  Record w(AllocateSettingsRecord());
  w->oemDev = &dev;
  // Here the record is the side with bad counts. Written as they are, 1000 would walk past the 64
  // options; the writer has to limit the loop and also the number it puts into the document, 64
  // and 0.
  w->devOption.OptionCount = 1000;
  w->customPaper.nCount = -3;
  Doc out(CreateSettingsDocument());
  ASSERT_EQ(ExchangeSettingsFileKeys(kSettingsWrite, out.get(), nullptr, w.get()), 1);
  EXPECT_EQ(Raw(out.get(), u"DeviceOption", u"OptionCount"), u"64");
  EXPECT_EQ(Raw(out.get(), u"CustomPaper", u"PaperCount"), u"0");
}

// A number check around a reading names the first number that is no whole number or lies outside its
// field's type, wherever in the settings file it stands; keys it does not hold are not checked.
TEST_F(SettingsSchemaTest, NumberCheckNamesTheFirstNumberOutsideItsField) {
  ModelScope model(false);
  // Pairs on both sides of a limit fix the ranges: nCopies takes 65535 but not 65536, and
  // nPaperSize takes -32768 but not -32769. An empty value counts as no number, unlike a key that
  // is absent. Low and high carry no meaning when notNumber is set.
  struct Case {
    const char* text;
    const char16_t* key;  // null: nothing refused
    bool notNumber;
    int64_t low, high;
  } cases[] = {
      {"[OEMDEV]\r\nnCopies=65535\r\nnOrientation= 255 \r\nnPaperSize=-32768", nullptr, false, 0, 0},
      {"[OEMDEV]\r\nnCopies=65536", u"nCopies", false, 0, 65535},
      {"[OEMDEV]\r\nnCopies=-1", u"nCopies", false, 0, 65535},
      {"[OEMDEV]\r\nnPaperSize=-32769", u"nPaperSize", false, -32768, 32767},
      {"[OEMDEV]\r\nnOrientation=256", u"nOrientation", false, 0, 255},
      {"[OEMDEV]\r\nnScale=1e3", u"nScale", true, 0, 0},
      {"[OEMDEV]\r\nnScale=", u"nScale", true, 0, 0},
      {"[CustomPaper]\r\nPaperCount=1\r\nwidth1=2147483648", u"width1", false, INT32_MIN, INT32_MAX},
      {"[InterSheet2]\r\nISPerPageNum=1\r\nISPerPage1.nStaple=40000", u"ISPerPage1.nStaple", false, -32768, 32767},
      {"[InterSheet2]\r\nISPerPageNum=0\r\nISPerPage1.nStaple=40000", nullptr, false, 0, 0},  // not read
      {"[Unknown]\r\nnCopies=abc", nullptr, false, 0, 0},
  };
  for (const Case& c : cases) {
    Doc doc = Parse(W(c.text));
    OEMDEV dev{};
    Record r(AllocateSettingsRecord());
    r->oemDev = &dev;
    // Nothing is passed between the check and the exchange: the check notes what is read while it
    // is alive. It therefore has to be created before the exchange, and a new one is needed for
    // each case.
    SettingsNumberCheck check;
    ExchangeSettingsFileKeys(kSettingsRead, doc.get(), nullptr, r.get());
    EXPECT_EQ(check.Failed(), c.key != nullptr) << c.text;
    if (!c.key || !check.Failed()) continue;
    EXPECT_EQ(check.Key(), c.key) << c.text;
    EXPECT_EQ(check.NotNumber(), c.notNumber) << c.text;
    if (!c.notNumber) {
      EXPECT_EQ(check.Low(), c.low) << c.text;
      EXPECT_EQ(check.High(), c.high) << c.text;
    }
  }
}

TEST_F(SettingsSchemaTest, TheStoredPasswordTravelsAsUpperCaseDigits) {
  struct Case {
    const char* value;  // null: no key
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"\"0a1B\"", {0x0A, 0x1B}},
      {"\"ABC\"", {}},  // odd number of digits
      {"\"0G\"", {}},   // not a digit
      {nullptr, {}},    // no key clears the stored password
      {"\"\"", {}},
  };
  for (const auto& c : cases) {
    // Stores an old password first, so that a refused or missing value is seen to clear it and not
    // just to leave an empty store alone.
    StorePass({1, 2, 3}, 3);
    std::string text = "[AcquistionSetting]\r\n";
    if (c.value) text += std::string("NuvexDrvUserPass=") + c.value + "\r\n";
    Doc doc = Parse(W(text));
    Record r(AllocateSettingsRecord());
    ASSERT_EQ(ExchangeAcquisitionKeys(kSettingsRead, doc.get(), printer_, r.get()), 1);
    // Describes the complete stored block: for "0a1B" it is 0A 1B, zeros, and 2 at offset 74. A
    // refused text gives zeros throughout, so no byte of the old password may remain.
    std::vector<uint8_t> expected(kNuvexDrvUserPassSize, 0);
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin());
    expected[74] = static_cast<uint8_t>(c.bytes.size());
    EXPECT_EQ(StoredPass(), expected) << (c.value ? c.value : "(none)");
  }
  // More than 146 digits: the first 146 (73 bytes).
  Doc longer = Parse(W("[AcquistionSetting]\r\nNuvexDrvUserPass=\"" + std::string(160, 'F') + "\"\r\n"));
  Record r(AllocateSettingsRecord());
  ASSERT_EQ(ExchangeAcquisitionKeys(kSettingsRead, longer.get(), printer_, r.get()), 1);
  std::vector<uint8_t> stored = StoredPass();
  // Of the 160 digits 146 are used, which makes 73 bytes at indices 0 to 72; index 73 stays 0 and
  // the count says 73.
  EXPECT_EQ(stored[72], 0xFF);
  EXPECT_EQ(stored[73], 0);
  EXPECT_EQ(stored[74], 73);
  // A stored count outside 0..73 writes no key at all.
  StorePass({1}, 74);
  Doc out(CreateSettingsDocument());
  ASSERT_EQ(ExchangeAcquisitionKeys(kSettingsWrite, out.get(), printer_, r.get()), 1);
  // Nothing at all between the equals sign and the line end would look like this too, but a
  // password of no bytes is written as two quotes. The rest of the section is still written, as
  // AutoAcquisition shows.
  EXPECT_EQ(Raw(out.get(), u"AcquistionSetting", u"NuvexDrvUserPass"), u"");
  EXPECT_EQ(Raw(out.get(), u"AcquistionSetting", u"AutoAcquisition"), u"0");
}

TEST(SettingsDriverInfo, AbsentKeysKeepTheHeaderAndDefaultsFillEmptyNames) {
  Doc doc = Parse(W("[DriverInfo]\r\nmodel=\"TN47-2 PS\"\r\n[EasySetName]\r\ncomment=\"\"\r\n"));
  EasySetHeader header;
  InitEasySetHeader(&header, u"", u"old comment");
  StringCchCopyW(header.version, 16, u"9.9");
  EasySetDefaultNames defaults{u"Seeded name", u"Seeded comment"};
  // Starts at a value the function is not expected to give, so both results, 1 and later 0, must
  // have been written by the call.
  int took = -1;
  ASSERT_EQ(ExchangeDriverInfoKeys(kSettingsRead, doc.get(), &defaults, &header, &took), 1);
  EXPECT_EQ(std::u16string(header.model), u"TN47-2 PS");
  EXPECT_EQ(std::u16string(header.version), u"9.9");  // absent: kept
  EXPECT_EQ(header.versionnum, 0u);                   // absent number: 0
  EXPECT_EQ(std::u16string(header.name), u"Seeded name");
  EXPECT_EQ(std::u16string(header.comment), u"Seeded comment");  // read as empty, then defaulted
  EXPECT_EQ(took, 1);
  // Names that are there stay, and nothing is taken.
  Doc named = Parse(W("[EasySetName]\r\nname=\"N\"\r\ncomment=\"C\"\r\n"));
  // The header still holds the seeded names from the first read; the names of this document
  // replace them, and took goes back to 0.
  ASSERT_EQ(ExchangeDriverInfoKeys(kSettingsRead, named.get(), &defaults, &header, &took), 1);
  EXPECT_EQ(std::u16string(header.name), u"N");
  EXPECT_EQ(took, 0);
}

TEST(SettingsHex, EncodeAndDecode) {
  WCHAR text[kHexTextChars];
  const uint8_t bytes[] = {0x00, 0x9F, 0xAB};
  ASSERT_EQ(EncodeHexUpper(bytes, 3, text), 1);
  EXPECT_EQ(std::u16string(text), u"009FAB");
  std::vector<uint8_t> many(74, 1);
  // 73 bytes are the most that are accepted, giving 146 digits. A count of 0 is valid and yields
  // an empty text, while a negative one is refused.
  EXPECT_EQ(EncodeHexUpper(many.data(), 74, text), 0);
  EXPECT_EQ(EncodeHexUpper(many.data(), 73, text), 1);
  EXPECT_EQ(EncodeHexUpper(many.data(), -1, text), 0);
  EXPECT_EQ(EncodeHexUpper(bytes, 0, text), 1);
  EXPECT_EQ(text[0], 0);
  // The result is the number of bytes, and 0 stands for a refused text as well as for an empty
  // one, so a caller cannot tell them apart by it. 148 digits are refused here, not cut; the cut
  // to 146 seen in the password test belongs to the exchange.
  struct Case {
    std::u16string text;
    int result;
  } cases[] = {
      {u"00ff", 2}, {u"A", 0}, {u"", 0}, {u"zz", 0}, {std::u16string(146, u'1'), 73}, {std::u16string(148, u'1'), 0}};
  for (const auto& c : cases) {
    uint8_t out[80] = {};
    EXPECT_EQ(DecodeHex(c.text.c_str(), out), c.result) << U8(c.text);
  }
  EXPECT_EQ(DecodeHex(u"00", nullptr), 0);
}

TEST_F(SettingsSchemaTest, LoadingAPresetItemFillsTheRecordAndForcesMonochrome) {
  ModelScope model(false);
  OEMDEV srcDev{};
  srcDev.nColorMode = 2;
  srcDev.nDuplex = 1;
  Record src = FullRecord(&srcDev, false);
  // The only restore flag set, and the item carries it in its header: the watermarks are loaded
  // while forms stays null, although the text has a section for them.
  src->header.restore[kRestoreWatermarks] = 1;
  Doc doc(CreateSettingsDocument());
  ASSERT_EQ(ExchangeEasySetItemKeys(kSettingsWrite, doc.get(), src.get()), 1);
  DWORD bytes = 0;
  WCHAR* text = SerializeSettingsDocument(doc.get(), &bytes);
  EasySetItem* item = CreateEasySetItem(&src->header, text, bytes);
  // The text is released while the item is still to be loaded twice, so the item must not depend
  // on this buffer.
  FreeSettingsText(text);

  OEMDEV dev{};
  SettingsRecord* r = LoadSettingsRecord(printer_, item, &dev);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(dev.nDuplex, 1);
  EXPECT_EQ(dev.nColorMode, 2);
  EXPECT_EQ(r->privateWatermarkCount, 30u);
  EXPECT_EQ(r->forms, nullptr);
  FreeSettingsRecord(r);

  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Mono"), WSTR("TN47-2 PS Mono"), WSTR("LPT1:")));
  HANDLE mono = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(WSTR("TN47 Mono")), &mono, nullptr));
  OEMDEV monoDev{};
  r = LoadSettingsRecord(mono, item, &monoDev);
  ASSERT_NE(r, nullptr);
  // The same item gave 2 on the first printer. Here the printer decides, and the stored colour
  // mode is overruled.
  EXPECT_EQ(monoDev.nColorMode, 1);
  FreeSettingsRecord(r);
  ClosePrinter(mono);

  // A text that does not parse (none) gives no record.
  EasySetItem* empty = CreateEasySetItem(&src->header, nullptr, 0);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadSettingsRecord(printer_, empty, &dev), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  FreeEasySetItem(empty);
  FreeEasySetItem(item);
}

// Random mutations of a full settings file never upset the schema readers.
TEST_F(SettingsSchemaTest, MutatedSettingsFilesNeverCrashTheReaders) {
  ModelScope model(true);
  OEMDEV dev{};
  Record src = FullRecord(&dev, true);
  Doc doc(CreateSettingsDocument());
  ASSERT_EQ(ExchangeSettingsFileKeys(kSettingsWrite, doc.get(), nullptr, src.get()), 1);
  std::u16string text = Render(doc.get());
  std::mt19937 rng(7);
  static const char16_t alphabet[] = {u'[', u']', u'=', u'"', u'\\', u'\r', u'\n', u'9', u'-', u'x', 0};
  // Characters are replaced and never inserted, so the length stays the same and the damage hits
  // headers, quotes and counts alike. With the fixed seed a failing round comes back on every run.
  for (int i = 0; i < 60; ++i) {
    std::u16string mutated = text;
    for (int j = 0; j < 40; ++j) mutated[rng() % mutated.size()] = alphabet[rng() % std::size(alphabet)];
    Doc m = Parse(mutated);
    ASSERT_TRUE(m);
    OEMDEV back{};
    Record r(AllocateSettingsRecord());
    r->oemDev = &back;
    ExchangeSettingsFileKeys(kSettingsRead, m.get(), nullptr, r.get());
    // Sets every restore flag so that the item reader enters all its groups. It fills the record
    // the first reader has just used, so it also meets lists that are already there.
    uint8_t all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::memcpy(r->header.restore, all, 8);
    ExchangeEasySetItemKeys(kSettingsRead, m.get(), r.get());
  }
}

}  // namespace
