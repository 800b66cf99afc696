// Shared dialog utilities: pool texts and message boxes, the context-menu texts, the administrator test, the
// driver name, the language code, the string helpers, the 8.3 check and the watermark names.
#include "dialog_utils.h"

#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "device_description.h"
#include "framework_fixture.h"
#include "printer_fixture.h"
#include "shared_utils.h"
#include "ui_dialog_tables.h"
#include "watermark_names.h"

namespace {

using frameworktest::SetMessageSlot;

class PoolTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::ResetDialogAutomation();
    for (int slot : {1, 2, 3, 5, 96, 234}) SetMessageSlot(slot, u"");
  }
  void TearDown() override { automation::ResetDialogAutomation(); }
};

TEST_F(PoolTextTest, LineBreakPairsBecomeASpaceAndALineFeed) {
  SetMessageSlot(2, uR"(First line\nsecond line)");
  WCHAR buf[320];
  GetMessageText(2, buf, 320);
  EXPECT_EQ(std::u16string(buf), u"First line \nsecond line");
  // At most count - 1 characters, the rest of the buffer cleared.
  WCHAR small[8];
  std::memset(small, 0xAB, sizeof(small));
  GetMessageText(2, small, 6);
  EXPECT_EQ(std::u16string(small), u"First");
  EXPECT_EQ(small[5], 0);
  EXPECT_EQ(small[6], 0xABAB);
}

TEST_F(PoolTextTest, MessageBoxesTakeCaptionTextAndExtraSlot) {
  SetMessageSlot(1, u"Caption");
  SetMessageSlot(2, uR"(Copies must be %d to %d.\nChange them?)");
  SetMessageSlot(5, u" (extra)");
  SetMessageSlot(3, u"Only %s here");
  struct Case {
    int extraSlot;
    UINT style;
    const char16_t* text;
  } cases[] = {
      {0, MB_ICONWARNING, u"Copies must be 1 to 999. \nChange them?"},
      {5, MB_ICONQUESTION | MB_YESNO, u"Copies must be 1 to 999. \nChange them? (extra)"},
      {-1, MB_ICONINFORMATION, u"Copies must be 1 to 999. \nChange them?"},
  };
  for (const Case& c : cases) {
    automation::ResetDialogAutomation();
    int answer = ShowMessageBox(nullptr, 1, 2, c.extraSlot, c.style, 1, 999);
    auto boxes = automation::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Caption");
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].style, c.style);
    EXPECT_EQ(answer, boxes[0].answer);
  }
  // A text whose placeholders do not fit the numbers shows as it stands.
  automation::ResetDialogAutomation();
  ShowMessageBox(nullptr, 1, 3, 0, MB_ICONWARNING, 1, 2);
  ASSERT_EQ(automation::MessageBoxes().size(), 1u);
  EXPECT_EQ(automation::MessageBoxes()[0].text, u"Only %s here");
}

TEST_F(PoolTextTest, StringMessageBoxesKeepTheirArgumentsAsGiven) {
  SetMessageSlot(1, u"Files");
  SetMessageSlot(2, uR"(Cannot open %s\nin %s.)");
  automation::QueueMessageBoxAnswer(IDRETRY);
  // A path's own backslash-n is an argument, not a line break of the pool text.
  EXPECT_EQ(ShowMessageBoxText(nullptr, 1, 2, 0, MB_ICONWARNING | MB_RETRYCANCEL, uR"(C:\new\form.qlv)", nullptr),
            IDRETRY);
  auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            uR"(Cannot open C:\new\form.qlv)"
            u" \nin .");
  // A long argument fits: the buffer grows with the strings.
  automation::ResetDialogAutomation();
  std::u16string longName(600, u'x');
  ShowMessageBoxText(nullptr, 1, 2, 0, MB_OK, longName.c_str(), u"y");
  ASSERT_EQ(automation::MessageBoxes().size(), 1u);
  EXPECT_EQ(automation::MessageBoxes()[0].text, u"Cannot open " + longName + u" \nin y.");
}

TEST_F(PoolTextTest, NoMemoryMeansNoBoxAndCancel) {
  SetMessageSlot(1, u"Caption");
  SetMessageSlot(2, u"Text");
  platform::FailAllAllocations(true);
  int answer = ShowMessageBox(nullptr, 1, 2, 0, MB_ICONWARNING | MB_YESNO, 0, 0);
  int answerText = ShowMessageBoxText(nullptr, 1, 2, 0, MB_ICONWARNING, u"a", u"b");
  int defined = IsMessage96Defined();
  platform::FailAllAllocations(false);
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(answerText, IDCANCEL);
  EXPECT_EQ(defined, 0);
  EXPECT_TRUE(automation::MessageBoxes().empty());
}

TEST_F(PoolTextTest, SlotTests) {
  EXPECT_EQ(IsMessage96Defined(), 0);
  EXPECT_EQ(Message234HasNumberField(), 0);
  SetMessageSlot(96, u"Defined");
  SetMessageSlot(234, u"Only % d or %s");
  EXPECT_EQ(IsMessage96Defined(), 1);
  EXPECT_EQ(Message234HasNumberField(), 0);
  SetMessageSlot(234, u"%d left");
  EXPECT_EQ(Message234HasNumberField(), 1);
}

// The look-up reads the table the My Tab context menu takes its texts from (MyTab_Right_Menu): a text the
// description gives there is found by its exact keyword.
TEST(ContextMenuTexts, FoundByExactKeywordInTheMenusTable) {
  ResetDialogTextTables();
  const DialogTextTable* t = FindDialogTextTable(kMyTabMenuSection);
  ASSERT_NE(t, nullptr);
  DlgDispStringRow* up = nullptr;
  for (size_t r = 0; r < t->count; ++r)
    if (std::strcmp(t->rows[r].szKeyword, "MRM_Up") == 0) up = &t->rows[r];
  ASSERT_NE(up, nullptr);
  const DlgDispStringRow saved = *up;
  StringCchCopyW(up->szText, 48, u"Move &up");
  struct Case {
    const char* keyword;
    int found;
  } cases[] = {{"MRM_Up", 1}, {"mrm_up", 0}, {"MRM_U", 0}, {"MRM_UpX", 0}};
  for (const Case& c : cases) {
    WCHAR buf[320] = {};
    EXPECT_EQ(FindDispStringByKeyword(nullptr, c.keyword, buf, 0), c.found) << c.keyword;
    if (c.found) {
      EXPECT_EQ(std::u16string(buf), u"Move &up");
    }
  }
  *up = saved;
}

class PrinterUtilsTest : public tn47test::OfficePrinterTest {};

TEST_F(PrinterUtilsTest, AdministerRightDecides) {
  EXPECT_EQ(CanAdministerPrinter(WSTR("TN47 Office")), 1);  // the seeded administrator
  EXPECT_EQ(CanAdministerPrinter(WSTR("No Such Printer")), 0);
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("bob"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("bob")));
  EXPECT_EQ(CanAdministerPrinter(WSTR("TN47 Office")), 0);
  ASSERT_TRUE(PlatformStoreSetPrinterRights(WSTR("TN47 Office"), WSTR("bob"), PRINTER_ACCESS_ADMINISTER));
  EXPECT_EQ(CanAdministerPrinter(WSTR("TN47 Office")), 1);
}

TEST_F(PrinterUtilsTest, DriverNameBufferIsRewrittenEachCall) {
  const WCHAR* name = GetPrinterDriverNameBuffer(printer_);
  EXPECT_EQ(std::u16string(name), u"TN47-2 PS");
  EXPECT_EQ(GetPrinterDriverNameBuffer(nullptr), name);
  EXPECT_EQ(std::u16string(name), u"");  // cleared when the spooler cannot answer
}

TEST(LanguageCode, TableCodeOrFourHexDigits) {
  ASSERT_EQ(sizeof(UiLanguageTable) / sizeof(UiLanguageTable[0]), 49u);
  auto* descMemory = std::calloc(1, sizeof(DeviceDescription));
  ASSERT_NE(descMemory, nullptr);
  DeviceDescription& desc = *static_cast<DeviceDescription*>(descMemory);
  SetLibraryDeviceDescription(&desc);
  struct Case {
    int32_t id;
    const char16_t* code;
  } cases[] = {
      {0x0011, u"JA"}, {0x0409, u"EN-US"}, {0x0411, u"0411"}, {0x040c, u"040C"},
      {0x000f, u"IS"}, {0x0009, u"EN"},    {0, u"0000"},
  };
  for (const Case& c : cases) {
    desc.Country = c.id;
    EXPECT_EQ(std::u16string(GetUiLanguageCode()), c.code) << c.id;
  }
  SetLibraryDeviceDescription(nullptr);
  std::free(descMemory);
  EXPECT_EQ(std::u16string(GetUiLanguageCode()), u"0000");
}

TEST(StringHelpers, DuplicateAndAppend) {
  WCHAR* copy = DuplicateString(u"Form A");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"Form A");
  EXPECT_GE(LocalSize(copy), 8 * sizeof(WCHAR));  // one spare character
  WCHAR* joined = AppendString(copy, u", B");     // frees copy
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(std::u16string(joined), u"Form A, B");
  EXPECT_EQ(DuplicateString(nullptr), nullptr);
  // A null second string: null, and the first string is still ours to free.
  size_t live = platform::LiveAllocationCount();
  EXPECT_EQ(AppendString(joined, nullptr), nullptr);
  EXPECT_EQ(platform::LiveAllocationCount(), live);
  EXPECT_EQ(std::u16string(joined), u"Form A, B");
  // Memory failure: null, and the first string is freed all the same.
  platform::FailAllAllocations(true);
  WCHAR* failed = AppendString(joined, u"C");
  platform::FailAllAllocations(false);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(platform::LiveAllocationCount(), live - 1);
}

TEST(StringHelpers, SplitAtTheFirstComma) {
  struct Case {
    const char16_t* source;
    const char16_t* first;
    const char16_t* second;
  } cases[] = {
      {u"Letter,Plain", u"Letter", u"Plain"},
      {u"no comma", u"", u""},
      {u"a,b,c", u"a", u"b,c"},
      {u",", u"", u""},
  };
  for (const Case& c : cases) {
    WCHAR first[260], second[96];
    std::memset(first, 0x55, sizeof(first));
    std::memset(second, 0x55, sizeof(second));
    SplitAtComma(c.source, first, 0, second);
    EXPECT_EQ(std::u16string(first), c.first);
    EXPECT_EQ(std::u16string(second), c.second);
    EXPECT_EQ(first[259], 0);
    EXPECT_EQ(second[95], 0);
  }
  // Over-long parts are cut to their fields.
  std::u16string longSource = std::u16string(300, u'a') + u"," + std::u16string(200, u'b');
  WCHAR first[260], second[96];
  SplitAtComma(longSource.c_str(), first, 0, second);
  EXPECT_EQ(std::u16string(first), std::u16string(259, u'a'));
  EXPECT_EQ(std::u16string(second), std::u16string(95, u'b'));
  SplitAtComma(u"x,y", nullptr, 0, second);  // a null destination is skipped
  EXPECT_EQ(std::u16string(second), u"y");
}

TEST(ShortFileNames, EightDotThree) {
  struct Case {
    const char16_t* name;
    int valid;
  } cases[] = {
      {u"ABCDEFGH.TXT", 1},  {u"A.B", 1},      {u"ABCDEFGHI.TXT", 0},
      {u"ABCDEFGH.TEXT", 0}, {u"ABCDEFGH", 0}, {u".TXT", 0},
      {u"ABC.", 0},          {u"A.B.C", 0},    {u"A+B.TXT", 0},
      {u"AB.T+T", 0},        {u"", 0},         {u"A B.TXT", 1},
      {u"A\"B.TXT", 0},      {u"A[1].TXT", 0}, {u"A|B.TXT", 0},
      {u"A\\B.TXT", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidShortFileName(c.name), c.valid) << std::string(c.name, c.name + 1);
  EXPECT_EQ(IsValidShortFileName(nullptr), 0);
  EXPECT_EQ(IsValidShortFileName(std::u16string(1000, u'A').c_str()), 0);
}

TEST(ShortFileNames, DoubleByteCharactersCountTwoBytes) {
  ASSERT_TRUE(platform::SetAnsiCodePage(932));
  struct Case {
    const char16_t* name;
    int valid;
  } cases[] = {
      {u"\u8868\u8868\u8868\u8868.TXT", 1},        // four double-byte characters: 8 bytes
      {u"\u8868\u8868\u8868\u8868\u8868.TXT", 0},  // five: 10 bytes
      {u"\u8868.\u8868", 1},
      {u"AB.\u8868\u8868", 0},  // 4 bytes after the dot
      {u"\u8868\u8868\u8868\u8868.T\u8868", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidShortFileName(c.name), c.valid);
  // U+8868's second byte is 0x5C ("\"): counted, never inspected as a forbidden character.
  char bytes[4] = {};
  WideCharToMultiByte(CP_ACP, 0, u"\u8868", 1, bytes, 4, nullptr, nullptr);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x5C);
  // A long name is cut at 259 bytes without splitting a character: still no 8.3 name.
  std::u16string longName = u"A" + std::u16string(200, u'\u8868');
  EXPECT_EQ(IsValidShortFileName(longName.c_str()), 0);
  ASSERT_TRUE(platform::SetAnsiCodePage(1252));
}

TEST(WatermarkNames, KeyThenTitleDecides) {
  auto wmk = [](const char* key, const char16_t* title) {
    WmkInfo w{};
    StringCchCopyA(w.szKey, 32, key);
    StringCchCopyW(w.szWmkTitle, 32, title);
    return w;
  };
  auto row = [](const char* key, const char16_t* title) {
    WatermarkOrderRow r{};
    StringCchCopyA(r.szKey, 32, key);
    StringCchCopyW(r.szName, 32, title);
    return r;
  };
  struct Case {
    WatermarkOrderRow r;
    WmkInfo w;
    int same;
  } cases[] = {
      {row("WM_Confidential", u"A"), wmk("WM_Confidential", u"B"), 1},  // equal keys: titles do not matter
      {row("WM_Confidential", u"A"), wmk("WM_Draft", u"A"), 0},
      {row("WM_Confidential", u"A"), wmk("wm_confidential", u"A"), 0},  // exact
      {row("", u"Mine"), wmk("", u"Mine"), 1},
      {row("", u"Mine"), wmk("", u"mine"), 0},
      {row("", u"Mine"), wmk("WM_Draft", u"Mine"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSameWatermarkName(&c.r, &c.w), c.same);
  // Full 32-character fields without a terminator compare within the field.
  WatermarkOrderRow full{};
  WmkInfo fullW{};
  std::memset(full.szKey, 'K', 32);
  std::memset(fullW.szKey, 'K', 32);
  EXPECT_EQ(IsSameWatermarkName(&full, &fullW), 1);

  WatermarkOrderRow copied{};
  WmkInfo source = wmk("WM_Draft", u"Draft");
  CopyWatermarkName(&copied, &source, 1);
  EXPECT_EQ(copied.bPublic, 1u);
  EXPECT_STREQ(copied.szKey, "WM_Draft");
  EXPECT_EQ(std::u16string(copied.szName), u"Draft");
  EXPECT_EQ(IsSameWatermarkName(&copied, &source), 1);
}

TEST(SmallIcons, ThreeImagesCutFromTheStackedBitmaps) {
  ReleaseImageResourceModule();
  HMODULE resources =
      LoadLibraryExW(reinterpret_cast<LPCWSTR>(platform::Utf8ToWide(FRAMEWORK_FIXTURE_RESOURCES).c_str()), nullptr,
                     LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(resources, nullptr);
  SetImageResourceModule(resources);
  HIMAGELIST list = CreateSmallIconImageList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 15);
  EXPECT_EQ(cy, 15);
  // Each image is its own third of the bitmap: red, green, blue from top to bottom.
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  for (int i = 0; i < 3; ++i) {
    frameworktest::PaintDc paint(15, 15, RGB(255, 255, 255));
    ASSERT_TRUE(ImageList_Draw(list, i, paint.dc(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(GetPixel(paint.dc(), 0, 0), colours[i]) << i;
    EXPECT_EQ(GetPixel(paint.dc(), 14, 14), colours[i]) << i;
  }
  ImageList_Destroy(list);
  SetImageResourceModule(nullptr);
  FreeLibrary(resources);

  // Without the bitmaps: a list all the same, empty.
  HMODULE none = GetModuleHandleW(nullptr);  // the test program holds no bitmaps
  SetImageResourceModule(none);
  list = CreateSmallIconImageList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  ImageList_Destroy(list);
  SetImageResourceModule(nullptr);
}

// A report list view with three columns and the given rows (column 0, column 2).
void FillList(HWND list, std::initializer_list<std::pair<const char16_t*, const char16_t*>> rows) {
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 50;
    ListView_InsertColumn(list, c, &col);
  }
  int i = 0;
  for (const auto& row : rows) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(row.first);
    ListView_InsertItem(list, &item);
    ListView_SetItemText(list, i, 2, const_cast<LPWSTR>(row.second));
    ++i;
  }
}

TEST(DuplicateEntries, TypedNameWithColumnTwoMustStayUnique) {
  struct Ids {
    int list, other, edit;
    int (*unique)(HWND);
  } dialogs[] = {{1568, 1563, 1572, IsOverlayFormEntryUnique}, {1538, 1533, 1543, IsProfileEntryUnique}};
  for (const Ids& ids : dialogs) {
    SCOPED_TRACE(ids.list);
    frameworktest::TestDialog dlg({{u"SysListView32", ids.list, WS_VISIBLE | LVS_REPORT, 0, 0, 150, 60, u""},
                                   {u"SysListView32", ids.other, WS_VISIBLE | LVS_REPORT, 0, 70, 150, 60, u""},
                                   {u"EDIT", ids.edit, WS_VISIBLE, 0, 140, 150, 12, u""}});
    FillList(dlg.item(ids.list),
             {{u"Letterhead", u"C:\\forms"}, {u"Invoice", u"C:\\forms"}, {u"Invoice", u"D:\\other"}});
    FillList(dlg.item(ids.other), {{u"Memo", u"C:\\forms"}});
    EXPECT_EQ(ids.unique(dlg.hwnd()), 1);  // nothing selected
    ListView_SetItemState(dlg.item(ids.list), 0, LVIS_SELECTED, LVIS_SELECTED);
    struct Case {
      const char16_t* typed;
      int unique;
    } cases[] = {
        {u"Letterhead", 1},  // its own name
        {u"INVOICE", 0},     // another entry of the list with the same column 2, without regard to case
        {u"memo", 0},        // an entry of the other list
        {u"Receipt", 1},    {u"", 1},
    };
    for (const Case& c : cases) {
      SetDlgItemTextW(dlg.hwnd(), ids.edit, c.typed);
      EXPECT_EQ(ids.unique(dlg.hwnd()), c.unique) << std::string(c.typed, c.typed + 1);
    }
    // With the entry at D:\other selected, a name clashes only with entries at D:\other.
    ListView_SetItemState(dlg.item(ids.list), 0, 0, LVIS_SELECTED);
    ListView_SetItemState(dlg.item(ids.list), 2, LVIS_SELECTED, LVIS_SELECTED);
    SetDlgItemTextW(dlg.hwnd(), ids.edit, u"Letterhead");
    EXPECT_EQ(ids.unique(dlg.hwnd()), 1);
    SetDlgItemTextW(dlg.hwnd(), ids.edit, u"Invoice");
    EXPECT_EQ(ids.unique(dlg.hwnd()), 1);
    // Long texts are read within their buffers.
    std::u16string longName(400, u'x');
    SetDlgItemTextW(dlg.hwnd(), ids.edit, longName.c_str());
    EXPECT_EQ(ids.unique(dlg.hwnd()), 1);
  }
}

TEST(FaxStubs, OfferNothing) {
  EXPECT_EQ(FaxCoverSheet_PopupDialog(), -1);
  EXPECT_EQ(Popup_FaxSendToDlg(), 2);
}

}  // namespace
