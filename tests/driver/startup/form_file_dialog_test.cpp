// The user-interface library's store exports, called by name through the loaded library as the UI plug-in
// calls them: the seeding of the built-in watermarks and the form file dialog, played by a script.
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "form_file.h"
#include "printer_fixture.h"

namespace {

namespace step = automation::step;

using SeedWFn = int(WINAPI*)(LPCWSTR);
using SeedAFn = int(WINAPI*)(LPCSTR);

// Gives null for a name the library does not export; SetUp checks each pointer before a test calls
// it.
template <typename Fn>
Fn Export(HMODULE lib, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

constexpr char16_t kPrinter[] = u"TN47 Office";
constexpr char16_t kDriver[] = u"TN47-2 PS";

// Holds the loaded library and its exports, and builds the requests and the registry path from the
// same company, driver and printer names, so that StoredFolder looks where the dialog stores.
class UiStoreExportsTest : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    // Done before and after each test, so that a script left over from a test that stopped early
    // does not carry into the next.
    automation::ResetDialogAutomation();
    const std::u16string path = (tn47test::DriverDir() / "TRAXQELU.DLL").u16string();
    lib_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(lib_, nullptr) << GetLastError();
    getFormFileName_ = Export<GetFormFileNameFn>(lib_, "GetFormFileName");
    seedW_ = Export<SeedWFn>(lib_, "Prc_RegDefWMarkW");
    seedA_ = Export<SeedAFn>(lib_, "Prc_RegDefWMarkA");
    ASSERT_TRUE(getFormFileName_ && seedW_ && seedA_);
    auto company = Export<void(WINAPI*)(WCHAR*, unsigned)>(lib_, "GetCompanyName");
    ASSERT_NE(company, nullptr);
    // The name comes from the library itself, so the registry path below follows it. 256 is the
    // buffer's length in characters.
    company(company_, 256);
  }
  void TearDown() override {
    automation::ResetDialogAutomation();
    if (lib_) FreeLibrary(lib_);
    OfficePrinterTest::TearDown();
  }
  // The request borrows company_ and the constants by pointer, so it must not outlive the fixture.
  // The path is copied with its terminator and without a length check; it has to fit szFilePath.
  FormFileRequest Request(int32_t mode, const std::u16string& path = u"", HWND owner = nullptr) {
    FormFileRequest r{};
    r.nMode = mode;
    r.pszCompanyName = company_;
    r.pszPrinterName = kPrinter;
    r.pszDriverName = kDriver;
    r.hwndOwner = owner;
    std::memcpy(r.szFilePath, path.c_str(), (path.size() + 1) * 2);
    return r;
  }
  std::u16string StoredFolder() {
    const std::u16string key = u"Software\\" + std::u16string(company_) + u"\\" + kDriver + u"\\" + kPrinter;
    WCHAR text[300] = {};
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), u"FormInitialDir", RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
      return u"<none>";
    return text;
  }
  HMODULE lib_ = nullptr;
  GetFormFileNameFn getFormFileName_ = nullptr;
  SeedWFn seedW_ = nullptr;
  SeedAFn seedA_ = nullptr;
  WCHAR company_[256] = {};
};

TEST_F(UiStoreExportsTest, SeedingThroughBothExportsNeedsAPrinterThatOpens) {
  DWORD count = 0, type = 0, needed = 0;
  ASSERT_NE(seedW_(kPrinter), 0);
  ASSERT_EQ(GetPrinterDataW(printer_, u"WMInfoCnt", &type, reinterpret_cast<BYTE*>(&count), 4, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(count, 6u);
  // Exactly one record long, so a larger record would make the read fail instead of being cut.
  BYTE record[449] = {};
  // Records are numbered from 1, so number 6 is the last of the six counted above.
  ASSERT_EQ(GetPrinterDataW(printer_, u"WaterMark6", &type, record, sizeof(record), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, 449u);
  EXPECT_STREQ(reinterpret_cast<char*>(record), "WM_006");
  // The printer is already seeded at this point; seeding it again still succeeds.
  EXPECT_NE(seedA_("TN47 Office"), 0);
  EXPECT_EQ(seedW_(u"No Such Printer"), 0);
  EXPECT_EQ(seedA_("No Such Printer"), 0);
  EXPECT_EQ(seedW_(nullptr), 0);
}

TEST_F(UiStoreExportsTest, CreateReturnsPathAndNameAndRemembersTheFolderCancelStoresNothing) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Forms", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  // Cancel first: result 0, nothing stored.
  automation::QueueFileDialogScript({step::ChooseFile(u"C:\\Forms\\a.qlv"), step::PressEscape()});
  FormFileRequest cancelled = Request(kFormFileRequestCreate);
  EXPECT_FALSE(getFormFileName_(&cancelled));
  EXPECT_EQ(StoredFolder(), u"<none>");

  // The field refuses a 32nd character; the file goes where the user chose; the form name comes back.
  static std::u16string s_typed;
  static LONG_PTR s_exStyle = 0;
  static RECT s_rect{};
  automation::QueueFileDialogScript({
      step::Do([](HWND dlg) {
        s_exStyle = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
        GetWindowRect(dlg, &s_rect);
        HWND field = GetDlgItem(step::FileDialogChild(dlg), 1281);
        // Replacing the selection obeys the edit field's text limit as typing does, while
        // SetWindowTextW would bypass it. 40 characters go in and 31 stay.
        SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(std::u16string(40, u'x').c_str()));
        WCHAR text[64] = {};
        GetWindowTextW(field, text, 64);
        s_typed = text;
        SetWindowTextW(field, u"");
        SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"Form A"));
      }),
      step::ChooseFile(u"new.qlv"),
      step::Click(IDOK),
  });
  // Only the folder of this path matters here: the script chooses a bare new.qlv, and the result
  // lies in C:\Forms.
  FormFileRequest request = Request(kFormFileRequestCreate, u"C:\\Forms\\old.qlv");
  ASSERT_TRUE(getFormFileName_(&request));
  EXPECT_EQ(s_typed.size(), 31u);
  EXPECT_EQ(std::u16string(request.szFilePath), u"C:\\Forms\\new.qlv");  // started in the request's folder
  EXPECT_EQ(std::u16string(request.szFormName), u"Form A");
  EXPECT_EQ(StoredFolder(), u"C:\\Forms\\");
  // Without an owner the dialog came up above the others, centred in the work area.
  EXPECT_TRUE(s_exStyle & WS_EX_TOPMOST);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The midpoints are halved as integers, so they may differ by 1 even when the dialog is centred.
  EXPECT_LE(std::abs((s_rect.left + s_rect.right) / 2 - (work.left + work.right) / 2), 1);
  EXPECT_LE(std::abs((s_rect.top + s_rect.bottom) / 2 - (work.top + work.bottom) / 2), 1);
}

TEST_F(UiStoreExportsTest, WithoutPathOrStoredFolderTheDialogStartsInTheWindowsDrive) {
  automation::QueueFileDialogScript({step::ChooseFile(u"first.qlv"), step::Click(IDOK)});
  FormFileRequest request = Request(kFormFileRequestCreate);
  ASSERT_TRUE(getFormFileName_(&request));
  EXPECT_EQ(std::u16string(request.szFilePath), u"C:\\first.qlv");
  EXPECT_EQ(StoredFolder(), u"C:\\");
  // A request path too long for the folder is refused, never cut into another folder.
  std::u16string longPath = u"C:\\" + std::u16string(250, u'd') + u"\\f.qlv";
  // The path has 259 characters, 260 with its terminator, and its folder part alone has 254. No
  // script is queued for this call, because the refusal is expected without one.
  FormFileRequest tooLong = Request(kFormFileRequestCreate, longPath);
  EXPECT_FALSE(getFormFileName_(&tooLong));
  EXPECT_FALSE(getFormFileName_(nullptr));
}

TEST_F(UiStoreExportsTest, ImportShowsTheChosenFilesNameInTheDisabledField) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Forms", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  // A version 2 form file with an ANSI name, and a file that is none.
  HANDLE file = CreateFileW(u"C:\\Forms\\inv.qlv", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FormFileHeader header{};
  // The magic is four bytes with no terminator; the zeroed header supplies the rest.
  std::memcpy(header.szMagic, "QLV2", 4);
  header.wVersion = 2;
  header.wHeaderSize = 224;
  std::strcpy(header.szFormName, "Invoice");
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, &header, sizeof(header), &written, nullptr));
  // The file was opened with no sharing, so it must be closed before the dialog can read its
  // header.
  CloseHandle(file);
  static std::u16string s_shown, s_afterOther;
  // Starts as TRUE, so the FALSE expected later proves that the step ran and found the field
  // disabled.
  static BOOL s_enabled = TRUE;
  automation::QueueFileDialogScript({
      step::ChooseFile(u"inv.qlv"),
      step::Do([](HWND dlg) {
        HWND field = GetDlgItem(step::FileDialogChild(dlg), 1281);
        WCHAR text[64] = {};
        GetWindowTextW(field, text, 64);
        s_shown = text;
        s_enabled = IsWindowEnabled(field);
      }),
      step::ChooseFile(u"missing.qlv"),
      step::Do([](HWND dlg) {
        WCHAR text[64] = {};
        GetDlgItemTextW(step::FileDialogChild(dlg), 1281, text, 64);
        // Read after a name this test never created was chosen, to see whether the earlier form
        // name survives.
        s_afterOther = text;
      }),
      step::ChooseFile(u"inv.qlv"),
      step::Click(IDOK),
  });
  FormFileRequest request = Request(kFormFileRequestImport, u"C:\\Forms\\x.qlv");
  // 20 bytes are nine characters and the terminator. Import reports the form's name only in the
  // dialog, so this text must come back unchanged.
  std::memcpy(request.szFormName, u"untouched", 20);
  ASSERT_TRUE(getFormFileName_(&request));
  EXPECT_EQ(s_shown, u"Invoice");
  EXPECT_FALSE(s_enabled);
  EXPECT_EQ(s_afterOther, u"Invoice");  // not a form file: the field keeps its text
  EXPECT_EQ(std::u16string(request.szFilePath), u"C:\\Forms\\inv.qlv");
  EXPECT_EQ(std::u16string(request.szFormName), u"untouched");
}

}  // namespace
