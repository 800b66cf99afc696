// The image and string library as its callers load it: the strings they read, the bitmaps (sizes,
// depths, image pairs drawn through their masks), icons, cursors, the wait clip and the version.
#include <elf.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::u16string Wide(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }

// The library loaded as the UI plug-in loads it (as a data file) or with its entry point.
class ImageLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(Wide(tn47test::DriverDir() / "TRAXQELR.DLL").c_str()));
    ASSERT_NE(module_, nullptr);
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  static const TN47ResourceTable& Table() {
    return *reinterpret_cast<const TN47ResourceTable*>(GetProcAddress(module_, TN47_RESOURCE_TABLE_SYMBOL));
  }
  // The BITMAPINFOHEADER of a bitmap resource: width, height, bits per pixel.
  static void Header(WORD id, LONG* w, LONG* h, WORD* bits) {
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(id), RT_BITMAP);
    ASSERT_NE(r, nullptr) << id;
    auto* bi = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module_, r)));
    *w = bi->biWidth;
    *h = bi->biHeight;
    *bits = bi->biBitCount;
  }
  static HMODULE module_;
};
HMODULE ImageLibrary::module_ = nullptr;

TEST_F(ImageLibrary, StringsReadAsTheCallersExpect) {
  struct Case {
    UINT id;
    const char16_t* text;
  } cases[] = {
      {9001, u"なし"},
      {9008, u"両面プリントユニット"},
      {9016, u"DuplexNoTumble"},
      {9058, u"PostScript Pass through"},
      {9060, u"Disable"},
      {9955, u"PaperCassette5"},
      {9003, u""},  // inside a block, not in the table
      {10, u""},    // a group no code reads
  };
  for (const Case& c : cases) {
    WCHAR buf[261] = {};
    int n = LoadStringW(module_, c.id, buf, 260);
    EXPECT_EQ(std::u16string(buf, static_cast<size_t>(n)), c.text) << c.id;
  }
}

TEST_F(ImageLibrary, EveryResourceIsJapaneseAndEveryKindIsThere) {
  const TN47ResourceTable& t = Table();
  ASSERT_EQ(t.magic, TN47_RESOURCE_TABLE_MAGIC);
  std::map<std::u16string, size_t> count;
  for (DWORD i = 0; i < t.count; ++i) {
    const TN47ResourceEntry& e = TN47ResourceEntries(&t)[i];
    EXPECT_EQ(e.language, 0x0411) << "type " << e.type_id << " id " << e.name_id;
    count[e.type_name_at ? std::u16string(TN47ResourceText(&t, e.type_name_at))
                         : u"#" + platform::Utf8ToWide(std::to_string(e.type_id))]++;
  }
  EXPECT_EQ(count[u"#2"], 1110u);  // bitmaps: every id of the catalogue's ranges
  EXPECT_EQ(count[u"#14"], 36u);   // icon groups
  EXPECT_EQ(count[u"#12"], 2u);    // cursor groups
  EXPECT_EQ(count[u"AVI"], 1u);
  EXPECT_EQ(count[u"#16"], 1u);  // version
}

// The table holds offsets, never addresses: as loaded it is byte for byte what the library file holds at its
// place, so the loader relocates (and so writes) none of its pages. A table with a pointer in it differs
// from the file once the library is loaded anywhere but address 0.
TEST_F(ImageLibrary, TableIsLoadedUnchangedFromTheFile) {
  const TN47ResourceTable& t = Table();
  ASSERT_EQ(t.version, TN47_RESOURCE_TABLE_VERSION);
  ASSERT_GE(t.size, sizeof t + t.count * sizeof(TN47ResourceEntry));
  std::ifstream in(tn47test::DriverDir() / "TRAXQELR.DLL", std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  const uintptr_t at = reinterpret_cast<uintptr_t>(&t) - reinterpret_cast<uintptr_t>(module_);
  bool found = false;
  for (int i = 0; i < eh.e_phnum && !found; ++i) {
    Elf64_Phdr ph;
    ASSERT_LE(eh.e_phoff + (i + 1) * sizeof ph, file.size());
    std::memcpy(&ph, file.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type != PT_LOAD || at < ph.p_vaddr || at + t.size > ph.p_vaddr + ph.p_filesz) continue;
    found = true;
    EXPECT_FALSE(ph.p_flags & PF_W) << "the table lies in writable data";
    const char* in_file = file.data() + ph.p_offset + (at - ph.p_vaddr);
    EXPECT_EQ(std::memcmp(in_file, &t, t.size), 0);
  }
  EXPECT_TRUE(found) << "the table is not in the file's loaded bytes";
  // Every entry's name and bytes lie inside the table, the bytes aligned for the records read from them.
  for (DWORD i = 0; i < t.count; ++i) {
    const TN47ResourceEntry& e = TN47ResourceEntries(&t)[i];
    EXPECT_LE(uint64_t{e.data_at} + e.size, t.size) << i;
    EXPECT_EQ(e.data_at % 8, 0u) << i;
    EXPECT_LT(e.type_name_at, t.size) << i;
    EXPECT_LT(e.name_at, t.size) << i;
  }
}

TEST_F(ImageLibrary, BitmapsHaveTheSizesAndDepthsTheirPagesDraw) {
  struct Case {
    WORD id;
    LONG width, height;
    WORD bits;  // 0: any
  } cases[] = {
      {204, 204, 200, 0}, {10034, 15, 45, 0}, {10035, 15, 45, 1},  {480, 16, 1280, 0},
      {482, 16, 32, 0},   {369, 144, 135, 8}, {1084, 144, 135, 8}, {1085, 144, 135, 1},
      {295, 126, 88, 1},  {9956, 21, 27, 0},  {307, 11, 13, 0},    {323, 19, 13, 0},
      {11024, 36, 36, 0}, {331, 99, 71, 0},   {11063, 7, 85, 0},   {205, 96, 138, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    LONG w = 0, h = 0;
    WORD bits = 0;
    Header(c.id, &w, &h, &bits);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    if (c.bits) {
      EXPECT_EQ(bits, c.bits);
    }
    HBITMAP bm = LoadBitmapW(module_, MAKEINTRESOURCEW(c.id));
    ASSERT_NE(bm, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bm, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
    DeleteObject(bm);
  }
  EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(330)), nullptr);  // between the ranges
}

// Mask with SRCAND, then image with SRCINVERT, onto a grey ground: only the mask's black shape changes,
// and it does change. Also for the cells of a strip, and for every pair the output-method combo (767-782)
// and the setting summary (801-957, with images over a shared mask) draw.
TEST_F(ImageLibrary, PairsDrawOnlyInsideTheirMaskShape) {
  struct Case {
    WORD image, mask;
  } cases[] = {{410, 411}, {198, 199}, {10034, 10035}, {9983, 9982}, {1068, 1063}, {767, 768}, {769, 770},
               {779, 780}, {781, 782}, {801, 802},     {893, 894},   {897, 898},   {899, 898}, {900, 898},
               {907, 906}, {908, 906}, {909, 906},     {910, 911},   {946, 947},   {954, 955}, {956, 957}};
  HDC screen = GetDC(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    HBITMAP image = LoadBitmapW(module_, MAKEINTRESOURCEW(c.image));
    HBITMAP mask = LoadBitmapW(module_, MAKEINTRESOURCEW(c.mask));
    ASSERT_TRUE(image && mask);
    BITMAP bi{};
    GetObjectW(image, sizeof bi, &bi);
    HDC ground = CreateCompatibleDC(screen), src = CreateCompatibleDC(screen), mdc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, bi.bmWidth, bi.bmHeight);
    HGDIOBJ old_ground = SelectObject(ground, canvas);
    RECT all{0, 0, bi.bmWidth, bi.bmHeight};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(ground, &all, grey);
    HGDIOBJ old_mask = SelectObject(mdc, mask);
    BitBlt(ground, 0, 0, bi.bmWidth, bi.bmHeight, mdc, 0, 0, SRCAND);
    HGDIOBJ old_src = SelectObject(src, image);
    BitBlt(ground, 0, 0, bi.bmWidth, bi.bmHeight, src, 0, 0, SRCINVERT);
    int changed = 0, outside = 0;
    for (int y = 0; y < bi.bmHeight; ++y)
      for (int x = 0; x < bi.bmWidth; ++x) {
        bool in_shape = GetPixel(mdc, x, y) == RGB(0, 0, 0);
        bool differs = GetPixel(ground, x, y) != RGB(128, 128, 128);
        changed += differs;
        outside += differs && !in_shape;
      }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
    // The corner is outside every shape: the ground shows through.
    EXPECT_EQ(GetPixel(ground, 0, 0), RGB(128, 128, 128));
    SelectObject(src, old_src);
    SelectObject(mdc, old_mask);
    SelectObject(ground, old_ground);
    DeleteObject(grey);
    DeleteObject(canvas);
    DeleteDC(ground);
    DeleteDC(src);
    DeleteDC(mdc);
    DeleteObject(image);
    DeleteObject(mask);
  }
  ReleaseDC(nullptr, screen);
}

TEST_F(ImageLibrary, IconsCursorsAndTheWaitClip) {
  for (WORD id : {135, 155, 453, 1054, 1092}) {
    HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    EXPECT_NE(icon, nullptr) << id;
    if (icon) DestroyIcon(icon);
  }
  EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(139), IMAGE_ICON, 16, 16, 0), nullptr);
  // 473 has only a small image: asked for the large size it still gives 16 x 16.
  HICON tray = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(473), IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(tray, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(tray, &ii));
  BITMAP bm{};
  GetObjectW(ii.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  EXPECT_EQ(bm.bmHeight, 16);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DestroyIcon(tray);

  for (WORD id : {10032, 10033}) EXPECT_NE(LoadCursorW(module_, MAKEINTRESOURCEW(id)), nullptr) << id;
  EXPECT_EQ(LoadCursorW(module_, MAKEINTRESOURCEW(10034)), nullptr);  // a bitmap, not a cursor

  // The animation control opens the clip 11141; 11142 is a bitmap, not a clip.
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND anim = CreateWindowExW(0, ANIMATE_CLASSW, u"", WS_CHILD, 0, 0, 40, 40, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(anim, nullptr);
  EXPECT_TRUE(SendMessageW(anim, ACM_OPENW, reinterpret_cast<WPARAM>(module_),
                           reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(11141))));
  EXPECT_FALSE(SendMessageW(anim, ACM_OPENW, reinterpret_cast<WPARAM>(module_),
                            reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(11142))));
  DestroyWindow(owner);
}

TEST_F(ImageLibrary, VersionResourceNamesTheLibrary) {
  HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(1), RT_VERSION);
  ASSERT_NE(r, nullptr);
  auto* p = static_cast<const BYTE*>(LockResource(LoadResource(module_, r)));
  DWORD size = SizeofResource(module_, r);
  ASSERT_GE(size, 92u);
  EXPECT_EQ(p[0] | (p[1] << 8), static_cast<int>(size));  // wLength covers the whole resource
  const char16_t* key = reinterpret_cast<const char16_t*>(p + 6);
  EXPECT_EQ(std::u16string(key), u"VS_VERSION_INFO");
  DWORD signature = 0;
  std::memcpy(&signature, p + 40, 4);  // the fixed file information follows the key at offset 40
  EXPECT_EQ(signature, 0xFEEF04BDu);
  std::u16string all(reinterpret_cast<const char16_t*>(p), size / 2);
  EXPECT_NE(all.find(u"TRAXQELR.DLL"), std::u16string::npos);
}

}  // namespace
