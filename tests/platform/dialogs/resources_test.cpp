// Resources carried by the test program itself (test_dialogs.rc, compiled by tn47rc).
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<BYTE> Bytes(LPCWSTR type, LPCWSTR name) {
  HRSRC r = FindResourceW(nullptr, name, type);
  if (!r) return {};
  auto* p = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r)));
  return std::vector<BYTE>(p, p + SizeofResource(nullptr, r));
}

WORD W(const std::vector<BYTE>& b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }
DWORD D(const std::vector<BYTE>& b, size_t at) { return W(b, at) | (static_cast<DWORD>(W(b, at + 2)) << 16); }

TEST(Resources, FindLoadAndErrors) {
  auto avi = Bytes(u"avi", MAKEINTRESOURCEW(300));  // type names compare without case
  EXPECT_EQ(avi, (std::vector<BYTE>{0x52, 0x49, 0x46, 0x46}));
  EXPECT_EQ(Bytes(RT_RCDATA, u"named"), (std::vector<BYTE>{0xAA, 0xBB}));
  EXPECT_EQ(Bytes(RT_DIALOG, u"#100").size(), Bytes(RT_DIALOG, MAKEINTRESOURCEW(100)).size());

  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    DWORD error;
  } cases[] = {
      {RT_DIALOG, MAKEINTRESOURCEW(999), ERROR_RESOURCE_NAME_NOT_FOUND},
      {RT_VERSION, MAKEINTRESOURCEW(1), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"NOSUCH", u"X", ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(FindResourceW(nullptr, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A handle that is not one of the module's entries.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(SizeofResource(nullptr, reinterpret_cast<HRSRC>(&avi)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Resources, LanguageChoice) {
  struct Case {
    WORD lang;
    BYTE expect;
  } cases[] = {
      {0x0411, 0x11},  // exact
      {0x0409, 0x09},  // exact
      {0x0809, 0x09},  // same primary language (English)
      {0x0407, 0x00},  // neutral
  };
  for (const Case& c : cases) {
    HRSRC r = FindResourceExW(nullptr, RT_RCDATA, MAKEINTRESOURCEW(7), c.lang);
    ASSERT_NE(r, nullptr) << c.lang;
    EXPECT_EQ(*static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r))), c.expect) << c.lang;
  }
  // Without a language the neutral one comes first.
  EXPECT_EQ(Bytes(RT_RCDATA, MAKEINTRESOURCEW(7)), std::vector<BYTE>{0x00});
}

// Names of a type, each once whatever its languages, in the table's order; a type the module does not
// have is an error, and the procedure stops the walk by answering FALSE.
TEST(Resources, EnumResourceNamesWalksOneType) {
  std::vector<std::u16string> names;
  auto collect = [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
    auto* out = reinterpret_cast<std::vector<std::u16string>*>(param);
    out->push_back(IS_INTRESOURCE(name) ? u"#" + platform::Utf8ToWide(std::to_string(reinterpret_cast<ULONG_PTR>(name)))
                                        : std::u16string(name));
    return out->size() < 5;
  };
  ASSERT_TRUE(EnumResourceNamesW(nullptr, RT_RCDATA, collect, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"#7", u"NAMED"}));
  names.clear();
  ASSERT_TRUE(EnumResourceNamesW(nullptr, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names.size(), 5u);  // stopped by the procedure
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(EnumResourceNamesW(nullptr, RT_ACCELERATOR, collect, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(Resources, LoadStringBlocksAndBuffers) {
  WCHAR buf[64];
  EXPECT_EQ(LoadStringW(nullptr, 1, buf, 64), 3);
  EXPECT_EQ(std::u16string(buf), u"One");
  EXPECT_EQ(LoadStringW(nullptr, 15, buf, 64), 7);   // last of the first block
  EXPECT_EQ(LoadStringW(nullptr, 16, buf, 64), 28);  // first of the second block
  EXPECT_EQ(std::u16string(buf), u"Sixteen, in the second block");
  EXPECT_EQ(LoadStringW(nullptr, 9008, buf, 64), 10);
  EXPECT_EQ(std::u16string(buf), u"両面プリントユニット");
  // A short buffer: cut and terminated.
  EXPECT_EQ(LoadStringW(nullptr, 9058, buf, 5), 4);
  EXPECT_EQ(std::u16string(buf), u"Post");
  // Length 0: a read-only pointer to the string itself.
  const WCHAR* direct = nullptr;
  EXPECT_EQ(LoadStringW(nullptr, 9059, reinterpret_cast<LPWSTR>(&direct), 0), 6);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(std::u16string(direct, 6), u"Enable");
  // Missing strings: in an existing block, and in a block that does not exist.
  buf[0] = u'x';
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadStringW(nullptr, 2, buf, 64), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(LoadStringW(nullptr, 40000, buf, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// The compiler writes the platform's template layouts byte for byte.
TEST(Resources, DialogTemplatesAreByteFaithful) {
  auto ex = Bytes(RT_DIALOG, MAKEINTRESOURCEW(100));
  ASSERT_GT(ex.size(), 26u);
  EXPECT_EQ(W(ex, 0), 1);       // dlgVer
  EXPECT_EQ(W(ex, 2), 0xFFFF);  // signature
  EXPECT_EQ(D(ex, 4), 77u);     // helpID
  EXPECT_EQ(D(ex, 12),
            static_cast<DWORD>(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CONTEXTHELP | DS_SETFONT));
  EXPECT_EQ(W(ex, 16), 20);  // controls
  EXPECT_EQ(W(ex, 18), 10);
  EXPECT_EQ(W(ex, 22), 300);
  EXPECT_EQ(W(ex, 26), 0);  // no menu
  EXPECT_EQ(W(ex, 28), 0);  // dialog class
  // Title "All controls", then point size, weight, italic, charset, face.
  size_t at = 30 + (12 + 1) * 2;
  EXPECT_EQ(W(ex, at), 8);
  EXPECT_EQ(W(ex, at + 2), 400);
  EXPECT_EQ(ex[at + 4], 0);
  EXPECT_EQ(ex[at + 5], 1);
  // First item on the next 4-byte boundary after the face name: helpID, exStyle, style, rect, DWORD id,
  // class ordinal 0x0080.
  size_t item = (at + 6 + (12 + 1) * 2 + 3) & ~size_t{3};
  EXPECT_EQ(D(ex, item + 8), static_cast<DWORD>(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP));
  EXPECT_EQ(D(ex, item + 20), 1u);
  EXPECT_EQ(W(ex, item + 24), 0xFFFF);
  EXPECT_EQ(W(ex, item + 26), 0x0080);

  auto plain = Bytes(RT_DIALOG, MAKEINTRESOURCEW(101));
  EXPECT_EQ(D(plain, 0), static_cast<DWORD>(DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_CONTEXTHELP | DS_SETFONT));
  EXPECT_EQ(W(plain, 8), 3);
  // The last control carries three bytes of creation data after its size word, at the very end.
  EXPECT_EQ(plain[plain.size() - 5], 3);
  EXPECT_EQ(plain[plain.size() - 3], 0x0a);
  EXPECT_EQ(plain[plain.size() - 1], 0x0c);
}

TEST(Resources, MenusFromBothTemplateForms) {
  HMENU m = LoadMenuW(nullptr, MAKEINTRESOURCEW(900));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMenuItemCount(m), 1);
  HMENU pop = GetSubMenu(m, 0);
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(GetMenuItemCount(pop), 5);
  EXPECT_EQ(GetMenuItemID(pop, 0), 901u);
  EXPECT_NE(GetMenuState(pop, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  EXPECT_EQ(GetMenuState(pop, 902, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(pop, 903, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuItemID(pop, 4), static_cast<UINT>(-1));  // a pop-up
  EXPECT_EQ(GetMenuItemID(GetSubMenu(pop, 4), 0), 910u);
  WCHAR text[32];
  EXPECT_EQ(GetMenuStringW(pop, 902, text, 32, MF_BYCOMMAND), 10);
  EXPECT_EQ(std::u16string(text), u"Move &left");
  // Changing and removing items; DeleteMenu by command finds items in sub-menus.
  EXPECT_EQ(CheckMenuItem(pop, 902, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(EnableMenuItem(pop, 903, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_TRUE(DeleteMenu(m, 910, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(pop, 4)), 0);
  EXPECT_EQ(CheckMenuItem(pop, 4242, MF_BYCOMMAND), static_cast<DWORD>(-1));
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(pop));  // sub-menus go with their menu
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DestroyMenu(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));

  HMENU ex = LoadMenuW(nullptr, MAKEINTRESOURCEW(901));
  ASSERT_NE(ex, nullptr);
  HMENU epop = GetSubMenu(ex, 0);
  ASSERT_EQ(GetMenuItemCount(epop), 3);
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_STATE | MIIM_ID | MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(epop, 0, TRUE, &mi));
  EXPECT_EQ(mi.wID, 911u);
  EXPECT_EQ(mi.fState & MFS_DEFAULT, static_cast<UINT>(MFS_DEFAULT));
  ASSERT_TRUE(GetMenuItemInfoW(epop, 1, TRUE, &mi));
  EXPECT_EQ(mi.fType & MFT_SEPARATOR, static_cast<UINT>(MFT_SEPARATOR));
  ASSERT_TRUE(GetMenuItemInfoW(epop, 912, FALSE, &mi));
  EXPECT_EQ(mi.fState & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED));
  DestroyMenu(ex);

  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(555)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Resources, ImagesBecomeGraphicsObjects) {
  HBITMAP bmp = LoadBitmapW(nullptr, MAKEINTRESOURCEW(198));
  ASSERT_NE(bmp, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  // The top-left pixel of the source text is white, the one under it green.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  // A loaded picture is a device bitmap (no bits of its own) unless a DIB section is asked for; drawing into one
  // loaded copy changes neither the next copy nor a copy loaded before.
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectW(bmp, sizeof ds, &ds), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(ds.dsBm.bmBits, nullptr);
  HBITMAP before = LoadBitmapW(nullptr, MAKEINTRESOURCEW(198));
  SetPixel(dc, 0, 1, RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  HBITMAP after = LoadBitmapW(nullptr, MAKEINTRESOURCEW(198));
  HDC other = CreateCompatibleDC(nullptr);
  for (HBITMAP copy : {before, after}) {
    HGDIOBJ was = SelectObject(other, copy);
    EXPECT_EQ(GetPixel(other, 0, 1), RGB(0, 255, 0));
    // Blitted out of a copy that was never drawn into, the picture arrives whole.
    EXPECT_TRUE(BitBlt(dc, 0, 0, 3, 2, other, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    SelectObject(other, was);
    DeleteObject(copy);
  }
  DeleteDC(other);
  HBITMAP section =
      static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(198), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_NE(ds.dsBm.bmBits, nullptr);
  DeleteObject(section);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);

  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(920));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(920)), icon);  // shared
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.fIcon);
  ASSERT_EQ(GetObjectW(ii.hbmColor, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 4);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);

  HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(DestroyIcon(copy));

  HANDLE cursor = LoadImageW(nullptr, MAKEINTRESOURCEW(5), IMAGE_CURSOR, 0, 0, 0);
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(GetIconInfo(static_cast<HICON>(cursor), &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 1u);
  EXPECT_EQ(ii.yHotspot, 2u);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DestroyIcon(static_cast<HICON>(cursor));

  EXPECT_NE(LoadIconW(nullptr, IDI_WARNING), nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(921)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

void Put16(std::vector<BYTE>& b, DWORD v) {
  b.push_back(static_cast<BYTE>(v & 0xff));
  b.push_back(static_cast<BYTE>((v >> 8) & 0xff));
}
void Put32(std::vector<BYTE>& b, DWORD v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
// An n x n icon image: 32-bit colour rows of one colour, then an all-opaque AND mask.
std::vector<BYTE> IconImage(int n, DWORD bgra) {
  std::vector<BYTE> d;
  Put32(d, 40);
  Put32(d, static_cast<DWORD>(n));
  Put32(d, static_cast<DWORD>(2 * n));
  Put16(d, 1);
  Put16(d, 32);
  for (int i = 0; i < 6; ++i) Put32(d, 0);
  for (int i = 0; i < n * n; ++i) Put32(d, bgra);
  d.insert(d.end(), static_cast<size_t>(((n + 31) / 32) * 4 * n), 0);
  return d;
}

// Images from files: the icon entry closest to the size asked for.
TEST(Resources, ImagesFromFiles) {
  tn47test::TempDir dir;
  std::vector<BYTE> small = IconImage(16, 0xFF0000FF), large = IconImage(32, 0xFF00FF00);
  std::vector<BYTE> ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, 2);
  DWORD at = 6 + 2 * 16;
  for (auto* im : {&small, &large}) {
    int n = im == &small ? 16 : 32;
    ico.push_back(static_cast<BYTE>(n));
    ico.push_back(static_cast<BYTE>(n));
    ico.push_back(0);
    ico.push_back(0);
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, static_cast<DWORD>(im->size()));
    Put32(ico, at);
    at += static_cast<DWORD>(im->size());
  }
  ico.insert(ico.end(), small.begin(), small.end());
  ico.insert(ico.end(), large.begin(), large.end());
  std::ofstream((dir.path() / "two.ico").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(ico.data()), ico.size());
  std::u16string path;
  for (char c : (dir.path() / "two.ico").string()) path += static_cast<char16_t>(c);

  struct Case {
    int cx;
    UINT flags;
    LONG width;
  } cases[] = {{0, LR_LOADFROMFILE | LR_DEFAULTSIZE, 32},
               {0, LR_LOADFROMFILE, 16},
               {16, LR_LOADFROMFILE, 16},
               {30, LR_LOADFROMFILE, 32}};
  for (const Case& c : cases) {
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, c.cx, c.cx, c.flags));
    ASSERT_NE(icon, nullptr) << c.cx;
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    BITMAP bm{};
    GetObjectW(ii.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, c.width) << c.cx << " " << c.flags;
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    DestroyIcon(icon);
  }
  // A file that is not what it is asked as, and a missing file.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadImageW(nullptr, path.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  std::u16string missing = path + u"x";
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadImageW(nullptr, missing.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_NE(GetLastError(), 0xdeadbeefu);
}

}  // namespace
