// tn47host ui template: one template's picture, every template's picture, and the usage errors.
#include <automation/pictures.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <fstream>
#include <iterator>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

using tn47hosttest::RunTn47host;

// Checks the pictures the tool writes as a separate process. One template's file must equal, byte
// for byte, a picture made here from the same dialog DLL, and a run over every template must leave
// one PNG for each. Refused commands are checked by exit code, message and the absence of a
// picture. Each test runs the tool in a temporary folder of its own, so relative names such as
// wait.png land there.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// TRUE for WM_INITDIALOG lets the system set the first focus; 0 for the rest leaves them to the
// default dialog handling, so the window shows just its template.
INT_PTR CALLBACK NothingProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Dark pixels (text) inside a control, as painted for the window's picture.
int DarkPixels(HWND ctl) {
  RECT rc;
  GetClientRect(ctl, &rc);
  HDC dc = GetDC(ctl);
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // The three channels add up to 0 to 765: black gives 0 and counts, a middle grey of 128 each
      // gives 384 and does not.
      n += c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
    }
  ReleaseDC(ctl, dc);
  return n;
}

// The wait window's picture from the tool is the picture of the template as this process makes it, and
// that picture shows the text "Wait..." in its static.
TEST(UiTemplate, WaitWindowPictureShowsItsText) {
  tn47test::TempDir tmp;
  std::string out;
  ASSERT_EQ(RunTn47host("ui template 211 --png wait.png", &out, tmp.path()), 0) << out;
  std::string tool_png = Slurp(tmp.path() / "wait.png");
  ASSERT_GT(tool_png.size(), 8u);
  EXPECT_EQ(tool_png.substr(1, 3), "PNG");

  HMODULE dialogs = LoadLibraryW(
      reinterpret_cast<LPCWSTR>(platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string()).c_str()));
  ASSERT_NE(dialogs, nullptr);
  HWND dlg = CreateDialogParamW(dialogs, MAKEINTRESOURCEW(211), nullptr, NothingProc, 0);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(automation::SaveWindowPicture(dlg, tmp.path() / "here.png"));
  EXPECT_EQ(Slurp(tmp.path() / "here.png"), tool_png);
  WCHAR text[32] = {};
  GetDlgItemTextW(dlg, 3167, text, 32);
  EXPECT_EQ(std::u16string(text), u"Wait...");
  // The text read back proves only what the control holds; the dark pixels prove that it was
  // painted.
  EXPECT_GT(DarkPixels(GetDlgItem(dlg, 3167)), 20);
  DestroyWindow(dlg);
  FreeLibrary(dialogs);
}

TEST(UiTemplate, AllWritesOnePicturePerTemplate) {
  tn47test::TempDir tmp;
  std::string out;
  ASSERT_EQ(RunTn47host("ui template all --png pictures --driver-dir '" + tn47test::DriverDir().string() + "'", &out,
                        tmp.path()),
            0)
      << out;
  size_t pngs = 0;
  // Nothing here creates the folder, so the tool must: the iterator throws when it is missing.
  for (const auto& e : std::filesystem::directory_iterator(tmp.path() / "pictures"))
    pngs += e.path().extension() == ".png" && std::filesystem::file_size(e.path()) > 8;
  EXPECT_EQ(pngs, 154u);
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "pictures" / "2524.png"));
  EXPECT_NE(out.find("154 templates"), std::string::npos) << out;
}

TEST(UiTemplate, RefusesWhatItCannotDo) {
  tn47test::TempDir tmp;
  struct Case {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"ui template 924 --png x.png", 1, "no template 924"},
      {"ui template 211", 2, "usage"},
      {"ui template eleven --png x.png", 2, "usage"},
      {"ui template 211 --png x.png --driver-dir '" + tmp.path().string() + "'", 1, "cannot load"},
      {"ui window 1", 2, "usage"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunTn47host(c.args, &out, tmp.path()), c.code) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
  }
  // The cases share one folder, so a single look after the loop covers them all.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "x.png"));
}

}  // namespace
