// The page tests' image library: the same bitmaps as the driver's TRAXQELR (ids and sizes), each one colour
// of its id with black masks, so that a pair drawn mask first and image second leaves its image's colour on
// exactly its rectangle, in the drawn bitmap and in the PNG saved from it.
#include "solid_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "test_support.h"

namespace {

using solidimages::ColourOf;

std::map<int, std::pair<int, int>> BitmapSizes(HMODULE module) {
  std::map<int, std::pair<int, int>> sizes;
  EnumResourceNamesW(
      module, RT_BITMAP,
      [](HMODULE m, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
        if (!IS_INTRESOURCE(name)) return TRUE;
        HBITMAP b = LoadBitmapW(m, name);
        BITMAP bm{};
        if (b && GetObjectW(b, sizeof bm, &bm))
          (*reinterpret_cast<std::map<int, std::pair<int, int>>*>(
              param))[static_cast<int>(reinterpret_cast<ULONG_PTR>(name))] = {bm.bmWidth, bm.bmHeight};
        if (b) DeleteObject(b);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&sizes));
  return sizes;
}

TEST(SolidImages, SameBitmapsAsTheDriversLibrary) {
  HMODULE solid = solidimages::LoadSolidImageLibrary();
  ASSERT_NE(solid, nullptr);
  const std::u16string real = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELR.DLL").string());
  HMODULE driver = LoadLibraryExW(reinterpret_cast<LPCWSTR>(real.c_str()), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(driver, nullptr);
  const auto a = BitmapSizes(solid), b = BitmapSizes(driver);
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
  // The string tables come along.
  WCHAR text[64] = {}, want[64] = {};
  for (UINT id : {9058u}) {
    EXPECT_EQ(LoadStringW(solid, id, text, 64), LoadStringW(driver, id, want, 64));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)),
              std::u16string(reinterpret_cast<const char16_t*>(want)));
  }
  FreeLibrary(driver);
  FreeLibrary(solid);
}

// A pair (the portrait sheet 213 / 214, a 1-bit overlay 297 over it) on a white bitmap: the image's colour on
// its rectangle, white around it, the overlay ANDed over the image; the PNG gives the same pixels back.
TEST(SolidImages, PairLeavesTheImageColourOnItsRectangle) {
  HMODULE solid = solidimages::LoadSolidImageLibrary();
  ASSERT_NE(solid, nullptr);
  const size_t live = PlatformGdiLiveObjectCount();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen), src = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 120, 160);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldTarget = SelectObject(dc, target);
  RECT all{0, 0, 120, 160};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  auto blit = [&](int id, int x, int y, DWORD rop) {
    HBITMAP b = LoadBitmapW(solid, MAKEINTRESOURCEW(id));
    ASSERT_NE(b, nullptr) << id;
    BITMAP bm{};
    GetObjectW(b, sizeof bm, &bm);
    HGDIOBJ old = SelectObject(src, b);
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, rop);
    SelectObject(src, old);
    DeleteObject(b);
  };
  blit(214, 10, 20, SRCAND);
  blit(213, 10, 20, SRCINVERT);
  blit(297, 40, 30, SRCAND);
  SelectObject(dc, oldTarget);
  DeleteDC(src);
  DeleteDC(dc);

  const auto pictures = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(pictures);
  const std::string png = (pictures / "solid_images_pair.png").string();
  ASSERT_TRUE(PlatformSaveBitmapPng(target, png.c_str()));
  for (const solidimages::Pixels& p : {solidimages::Read(target), solidimages::ReadPng(png)}) {
    ASSERT_EQ(p.width, 120);
    const RECT sheet = p.BoundsOfId(213);
    EXPECT_EQ(sheet.left, 10);
    EXPECT_EQ(sheet.top, 20);
    EXPECT_EQ(sheet.right, 10 + 92);
    EXPECT_EQ(sheet.bottom, 20 + 130);
    EXPECT_TRUE(p.Filled(RECT{40, 30, 45, 118}, solidimages::AndOver(297, ColourOf(213))));
    EXPECT_EQ(p.At(9, 20), 0xFFFFFFu);
    EXPECT_EQ(p.At(102, 149), 0xFFFFFFu);
    EXPECT_EQ(p.Ids(), std::vector<int>{213});
  }
  DeleteObject(target);
  EXPECT_EQ(PlatformGdiLiveObjectCount(), live);
  FreeLibrary(solid);
}

}  // namespace
