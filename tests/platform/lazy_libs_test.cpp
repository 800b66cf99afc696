// cairo, FreeType and Nettle are loaded when the platform first draws, measures text or ciphers, not when a
// program starts: a program that never draws (a print job, the settings commands) does not load them or the
// libraries cairo brings. The only test of this program, so nothing has drawn or ciphered before it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <platform/crypto.h>
#include <platform/win32.h>

#include <cstring>

#include "test_support.h"

namespace {

bool Loaded(const char* soname) {
  void* h = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

class LazyLibraries : public tn47test::FreshStoreTest {};

TEST_F(LazyLibraries, LoadedOnFirstDrawingFirstTextAndFirstCipher) {
  for (const char* lib : {"libcairo.so.2", "libfreetype.so.6", "libfontconfig.so.1", "libpixman-1.so.0", "libnettle.so.8"})
    EXPECT_FALSE(Loaded(lib)) << lib << " is loaded before anything was drawn or ciphered";

  // Work without drawing loads nothing.
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(Loaded("libcairo.so.2"));

  // Neither does a print job's DC with its escapes, nor a memory DC that is made and deleted: both hold the
  // stock bitmap, which is selected but never drawn into.
  auto answer = [](void*, int escape, int, const void*, int, void*) { return escape == 4122 ? 7 : 0; };
  HDC job = PlatformCreateJobDC(answer, nullptr);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(ExtEscape(job, 4122, 0, nullptr, 0, nullptr), 7);
  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_NE(memory, nullptr);
  BITMAP stock{};
  EXPECT_EQ(GetObjectW(GetCurrentObject(memory, OBJ_BITMAP), sizeof stock, &stock), static_cast<int>(sizeof stock));
  EXPECT_EQ(stock.bmWidth, 1);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteDC(job));
  EXPECT_FALSE(Loaded("libcairo.so.2"));

  // Drawing into a bitmap loads cairo, and the drawing is there.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{2, 2, 10, 10};
  FillRect(dc, &r, red);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
  EXPECT_TRUE(Loaded("libcairo.so.2"));

  // Measuring text loads FreeType, and the measure is a real one.
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SIZE one{}, two{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, u"W", 1, &one));
  EXPECT_TRUE(GetTextExtentPoint32W(dc, u"WW", 2, &two));
  EXPECT_GT(one.cx, 0);
  EXPECT_EQ(two.cx, 2 * one.cx);
  EXPECT_TRUE(Loaded("libfreetype.so.6"));

  EXPECT_FALSE(Loaded("libnettle.so.8"));

  // The first hash loads Nettle, and the digest is the standard one (SHA-256 of "abc").
  BYTE digest[32] = {};
  EXPECT_TRUE(platform::crypto::Sha256("abc", 3, digest));
  const BYTE abc[4] = {0xba, 0x78, 0x16, 0xbf};
  EXPECT_EQ(std::memcmp(digest, abc, sizeof abc), 0);
  EXPECT_TRUE(Loaded("libnettle.so.8"));

  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, old);
  DeleteObject(red);
  DeleteObject(bmp);
  DeleteDC(dc);
}

}  // namespace
