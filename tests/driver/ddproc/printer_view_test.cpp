// The printer view drawn by the built TRAXQELD.DLL into a real bitmap: each of the library's generated
// bitmaps has a colour of its own, so a probe pixel tells which bitmap landed where.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <set>

#include "device_options_fixture.h"
#include "printer_view_request.h"
#include "test_support.h"

namespace {

// Loads the built library, has its DrawPrinterView export paint into an offscreen canvas and
// compares single pixels with the library's own bitmap resources. The fixture owns the module, the
// memory DC and the canvas. Draw resets the canvas to grey before it calls the export, so a test
// draws first and probes afterwards. The probe helpers work out where a body, badge or highlight
// should land, and BitmapPixel supplies the colour expected there. The comparison is conclusive
// because a separate test shows that the probed colours differ from one another. The last test
// drives two logo exports, which must leave the canvas and the windows alone.
std::u16string U16(const std::filesystem::path& p) {
  std::u16string out;
  for (char c : p.string()) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// Grey marks canvas that nothing has painted, white is the background the view paints itself; the
// two must stay different for the tests to tell "not painted" from "painted empty".
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// The view's rectangle inside a larger canvas, away from its origin.
constexpr RECT kView{10, 20, 310, 250};
// Leaves a border around kView of 10 pixels on the left, 20 at the top and 30 on the right and at
// the bottom, where stray painting would show.
constexpr int kCanvasW = 340, kCanvasH = 280;
// The centre works out at (160, 135): (10 + 310) / 2 and (20 + 250) / 2.
constexpr int kCentreX = (kView.left + kView.right) / 2, kCentreY = (kView.top + kView.bottom) / 2;

using DrawLogoImageFn = BOOL(WINAPI*)(HDC, HWND, const void*, int32_t);
using DrawLogoVersionTabFn = BOOL(WINAPI*)(HDC, const void*, int32_t, int32_t);

class PrinterView : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cast relies on WCHAR being 16 bits wide; the temporary string lives until LoadLibraryW
    // has returned.
    module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(U16(tn47test::DriverDir() / "TRAXQELD.DLL").c_str()));
    ASSERT_NE(module_, nullptr);
    draw_ = reinterpret_cast<DrawPrinterViewFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DrawPrinterView")));
    ASSERT_NE(draw_, nullptr);
    screen_ = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen_);
    // The bitmap is made compatible with the screen DC because a new memory DC holds a 1 x 1
    // monochrome bitmap, and a canvas made from that would lose the colours the probes compare.
    canvas_ = CreateCompatibleBitmap(screen_, kCanvasW, kCanvasH);
    old_ = SelectObject(dc_, canvas_);
  }
  void TearDown() override {
    // The canvas has to be selected out of the DC before it is deleted, and the old bitmap goes
    // back in before the DC itself goes.
    SelectObject(dc_, old_);
    DeleteObject(canvas_);
    DeleteDC(dc_);
    ReleaseDC(nullptr, screen_);
    FreeLibrary(module_);
  }

  void Draw(const PrinterViewRequest& request) {
    RECT all{0, 0, kCanvasW, kCanvasH};
    HBRUSH grey = CreateSolidBrush(kGrey);
    FillRect(dc_, &all, grey);
    DeleteObject(grey);
    // A failed assertion here leaves only Draw; the calling test carries on and probes a grey
    // canvas.
    ASSERT_TRUE(draw_(dc_, &kView, &request));
  }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

  // The colour of bitmap `id` at its own pixel (x, y), and its size.
  COLORREF BitmapPixel(int id, int x, int y, SIZE* size = nullptr) const {
    // The bitmap is loaded afresh on each call and deleted again below, so callers own nothing.
    HBITMAP bitmap = LoadBitmapW(module_, MAKEINTRESOURCEW(id));
    EXPECT_NE(bitmap, nullptr) << id;
    // A missing bitmap has already been recorded as a failure; CLR_INVALID only gives the caller
    // something to compare.
    if (!bitmap) return CLR_INVALID;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    if (size) *size = SIZE{info.bmWidth, info.bmHeight};
    HDC memory = CreateCompatibleDC(screen_);
    HGDIOBJ old = SelectObject(memory, bitmap);
    COLORREF c = GetPixel(memory, x, y);
    // A bitmap still selected into a DC cannot be deleted properly, so it is swapped out first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return c;
  }
  // Whether body `id` (170 x 190) lies centred in the view: its colour near its top-left corner.
  COLORREF BodyColour(int id) const { return BitmapPixel(id, 4, 4); }
  // Half of 170 x 190 is 85 x 95, so the body's corner falls on (75, 40) and the probe on (79,
  // 44), the same image pixel (4, 4) that BodyColour reads.
  COLORREF BodyProbe() const { return At(kCentreX - 85 + 4, kCentreY - 95 + 4); }
  // A highlight's shape starts at (sx, sy) of its 170 x 190 image.
  COLORREF HighlightProbe(int sx, int sy) const { return At(kCentreX - 85 + sx + 2, kCentreY - 95 + sy + 2); }
  // Badge slot k (0-2) of the column and the duplex badge, probed 3 pixels inside their top-left corner.
  COLORREF SlotProbe(int k) const {
    // Badges are 39 x 17 and 18 pixels apart, which leaves a one-pixel gap. With integer halves of
    // 19 and 8 the centre of slot 0 is (285, 30), so the probes for slots 0 to 2 are (269, 25),
    // (269, 43) and (269, 61).
    const int cx = kView.right - 39 / 2 - 6, cy = kView.top + 17 / 2 + 2 + k * 18;
    return At(cx - 39 / 2 + 3, cy - 17 / 2 + 3);
  }
  COLORREF DuplexProbe() const {
    // Same row as slot 0 but 40 pixels further left: centre (245, 30), probe (229, 25).
    const int cx = kView.right - 39 / 2 - 39 - 7, cy = kView.top + 17 / 2 + 2;
    return At(cx - 39 / 2 + 3, cy - 17 / 2 + 3);
  }
  // Reads pixel (3, 3), the offset SlotProbe and DuplexProbe use inside a badge.
  COLORREF Colour(int id) const { return BitmapPixel(id, 3, 3); }

  HMODULE module_ = nullptr;
  DrawPrinterViewFn draw_ = nullptr;
  HDC screen_ = nullptr, dc_ = nullptr;
  HBITMAP canvas_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Builds a zeroed request, so the tray keyword is empty and both output bins are 0 unless a test
// sets them. The request points into options, which must therefore outlive the draw; with null
// both pointers stay null.
PrinterViewRequest Request(uint8_t mode, ddtest::DeviceOptions* options) {
  PrinterViewRequest r{};
  r.mode = mode;
  if (options) {
    r.deviceOptions = options->List();
    r.devOption = &options->Dev();
  }
  return r;
}

// The probes only mean something when the pictures differ: every body, badge and highlight has a colour of
// its own, and none is white or the canvas grey.
TEST_F(PrinterView, EveryBitmapHasAColourOfItsOwn) {
  std::set<COLORREF> seen;
  // insert reports false for a colour already in the set, so a clash is pinned to the id that
  // repeats it. Each bitmap is sampled at the offset its probe uses later.
  for (int id : {122, 123, 124, 132, 514, 515, 516, 519}) EXPECT_TRUE(seen.insert(BodyColour(id)).second) << id;
  for (int id : {106, 108, 110, 112, 114, 524, 115, 116, 128, 129, 125})
    EXPECT_TRUE(seen.insert(Colour(id)).second) << id;
  // Highlights are sampled 2 pixels inside their shape's corner, as in HighlightProbe; the rest of
  // the image is not checked.
  for (auto [id, x, y] : {std::tuple{117, 20, 110},
                          {118, 20, 126},
                          {119, 20, 142},
                          {120, 20, 158},
                          {121, 150, 90},
                          {520, 20, 20},
                          {522, 20, 36}})
    EXPECT_TRUE(seen.insert(BitmapPixel(id, x + 2, y + 2)).second) << id;
  EXPECT_EQ(seen.count(kWhite), 0u);
  EXPECT_EQ(seen.count(kGrey), 0u);
  // The logos are not delivered.
  for (int id : {500, 501, 502, 503}) EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(id)), nullptr) << id;
}

// Each case gives the options, the one body expected and the badge column from the top. The tray
// and output tray options choose the body, and duplex can change it too: tray 4 with output tray 1
// gives 516, the same with duplex 519. Without an OpMemoryCard1 keyword the disk badge stands
// alone in slot 0; with it, memory and card badges come first and push the disk badge down to slot
// 2.
TEST_F(PrinterView, BodyAndBadgesFollowTheInstalledOptions) {
  struct Case {
    const char* name;
    std::function<void(ddtest::DeviceOptions&)> options;  // null: no list and no DevOption at all
    int body;
    std::vector<int> slots;  // badges from the top of the column
    bool duplexBadge;
  } cases[] = {
      {"no options at all", nullptr, 122, {115}, false},
      {"trays 3 and 4, duplex, no output tray",
       [](auto& o) { o.Installed("OpInTray3", true).Installed("OpInTray4", true).Installed("OpDuplex", true); },
       132,
       {115},
       true},
      {"tray 3 and duplex",
       [](auto& o) { o.Installed("OpInTray3", true).Installed("OpDuplex", true); },
       123,
       {115},
       true},
      {"tray 4, duplex, output tray 1",
       [](auto& o) { o.Installed("OpInTray4", true).Installed("OpDuplex", true).Installed("OpOutTray1", true); },
       519,
       {115},
       true},
      {"tray 3 and output tray 1",
       [](auto& o) { o.Installed("OpInTray3", true).Installed("OpOutTray1", true); },
       515,
       {115},
       false},
      {"output tray 1 only", [](auto& o) { o.Installed("OpOutTray1", true); }, 514, {115}, false},
      {"tray 4 only, hard disk",
       [](auto& o) { o.Installed("OpInTray4", true).Installed("OpHDD", true); },
       124,
       {116},
       false},
      {"keywords without regard to case",
       [](auto& o) {
         // The last argument is the index of the selected value, so 1 picks "enaopintray4" and
         // "ENAOPOUTTRAY1". Keywords and values both differ in case from the spelling used
         // elsewhere.
         o.Add("opintray4", {"disopintray4", "enaopintray4"}, 1).Add("OPOUTTRAY1", {"x", "ENAOPOUTTRAY1"}, 1);
       },
       516,
       {115},
       false},
      {"card not installed: memory, card, disk",
       [](auto& o) {
         // Index 1 selects 512MB, index 0 the disabled card. The keyword's presence is enough for
         // three badges; the card badge is then 128 instead of 129.
         o.Add("OpMemory", {"128MB", "512MB"}, 1).Add("OpMemoryCard1", {"DisOpMemoryCard1", "EnaOpMemoryCard1COK"}, 0);
       },
       122,
       {110, 128, 115},
       false},
      {"card CNG",
       [](auto& o) {
         // No OpMemory keyword is added here, yet the memory slot is still filled, with badge 106.
         o.Add("OpMemoryCard1", {"DisOpMemoryCard1", "EnaOpMemoryCard1CNG"}, 1);
       },
       122,
       {106, 129, 115},
       false},
      {"card COK, 1536 MB, disk",
       [](auto& o) {
         // The lower-case "1536mb" must still be recognised as a size, and the installed hard disk
         // turns the bottom badge from 115 into 116.
         o.Add("OpMemoryCard1", {"DisOpMemoryCard1", "EnaOpMemoryCard1COK"}, 1)
             .Add("OpMemory", {"1536mb"}, 0)
             .Installed("OpHDD", true);
       },
       122,
       {524, 129, 116},
       false},
      // A selection outside its value list counts as no value; so does a slot beyond OptionCount.
      {"selection outside the values",
       [](auto& o) {
         // Two values allow the indexes 0 and 1; with 7 the tray counts as absent and body 122 is
         // drawn.
         o.Add("OpInTray4", {"DisOpInTray4", "EnaOpInTray4"}, 7);
       },
       122,
       {115},
       false},
      {"slot beyond the selections in use",
       [](auto& o) {
         o.Installed("OpDuplex", true);
         // The duplex selection is still stored, but a count of 0 puts its slot out of use, so no
         // duplex badge may appear.
         o.Dev().OptionCount = 0;
       },
       122,
       {115},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddtest::DeviceOptions options;
    if (c.options) c.options(options);
    // A case without a function passes null, which is a request with neither list nor DevOption,
    // unlike one with an empty list.
    Draw(Request(0, c.options ? &options : nullptr));
    EXPECT_EQ(BodyProbe(), BodyColour(c.body));
    // Slots past the expected ones must be white, so a surplus badge fails as surely as a missing
    // one.
    for (size_t k = 0; k < 3; ++k) {
      if (k < c.slots.size())
        EXPECT_EQ(SlotProbe(static_cast<int>(k)), Colour(c.slots[k])) << "slot " << k;
      else
        EXPECT_EQ(SlotProbe(static_cast<int>(k)), kWhite) << "slot " << k;
    }
    EXPECT_EQ(DuplexProbe(), c.duplexBadge ? Colour(125) : kWhite);
  }
}

// Shows three conditions at once: mode 0 lights nothing, the tray keyword picks one tray
// highlight, and an output bin lights its highlight only while output tray 1 is installed. The
// bypass case has both bins set but no output tray, so just 121 is lit.
TEST_F(PrinterView, HighlightsOnlyForTheCurrentSettings) {
  struct Case {
    const char* name;
    uint8_t mode;
    const char* tray;
    bool outTray1;
    int out258, out271;
    std::vector<std::tuple<int, int, int>> lit;  // highlight id and its shape's corner
  } cases[] = {
      {"device configuration: none", 0, "InTray3", true, 1, 1, {}},
      {"tray 3 and output tray 258", 1, "InTray3", true, 1, 0, {{119, 20, 142}, {520, 20, 20}}},
      {"output tray 271, tray 1", 1, "intray1", true, 0, 1, {{117, 20, 110}, {522, 20, 36}}},
      {"bypass tray, no output tray installed", 1, "InTrayManual", false, 1, 1, {{121, 150, 90}}},
      {"unknown tray keyword", 1, "InTrayLCT", true, 0, 0, {}},
  };
  const std::tuple<int, int, int> all[] = {{117, 20, 110}, {118, 20, 126}, {119, 20, 142}, {120, 20, 158},
                                           {121, 150, 90}, {520, 20, 20},  {522, 20, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddtest::DeviceOptions options;
    options.Installed("OpOutTray1", c.outTray1);
    PrinterViewRequest r = Request(c.mode, &options);
    // The keywords are shorter than the field, and strncpy fills the remainder with zeros.
    std::strncpy(r.szInTray, c.tray, sizeof r.szInTray);
    r.outBin[0] = c.out258;
    r.outBin[1] = c.out271;
    Draw(r);
    // The installed output tray also changes the body underneath, which decides the colour of an
    // unlit spot.
    const int body = c.outTray1 ? 514 : 122;
    for (auto [id, x, y] : all) {
      bool expected = false;
      for (auto [litId, lx, ly] : c.lit) expected |= litId == id;
      // An unlit highlight must show the body's own pixel at the same place, so every highlight is
      // checked in every case, lit or not.
      EXPECT_EQ(HighlightProbe(x, y), expected ? BitmapPixel(id, x + 2, y + 2) : BitmapPixel(body, x + 2, y + 2))
          << "highlight " << id;
    }
  }
}

TEST_F(PrinterView, TheRequestIsReadWithinItsFields) {
  // A tray keyword filling all 32 bytes without a terminator is not InTray3 followed by garbage.
  ddtest::DeviceOptions options;
  PrinterViewRequest r = Request(1, &options);
  std::memset(r.szInTray, 'A', sizeof r.szInTray);
  // Copies the 7 letters without a terminator; the field then reads "InTray3AAA..." up to its last
  // byte. A comparison by prefix would wrongly light 119.
  std::memcpy(r.szInTray, "InTray3", 7);
  Draw(r);
  EXPECT_EQ(HighlightProbe(20, 142), BitmapPixel(122, 22, 144));
  // A request with options but no DevOption draws the body without options.
  ddtest::DeviceOptions installed;
  installed.Installed("OpInTray4", true).Installed("OpDuplex", true);
  PrinterViewRequest partial = Request(0, &installed);
  // The list still names tray 4 and duplex, but without a DevOption there are no selections to
  // read from it.
  partial.devOption = nullptr;
  Draw(partial);
  EXPECT_EQ(BodyProbe(), BodyColour(122));
  EXPECT_EQ(DuplexProbe(), kWhite);
}

TEST_F(PrinterView, PaintsExactlyItsRectangle) {
  Draw(Request(0, nullptr));
  // Every pixel outside the rectangle keeps the canvas grey; its corners are the view's white.
  for (int x = 0; x < kCanvasW; ++x)
    for (int y = 0; y < kCanvasH; ++y) {
      // Right and bottom are exclusive: (309, 249) belongs to the view, (310, 250) does not.
      const bool inside = x >= kView.left && x < kView.right && y >= kView.top && y < kView.bottom;
      if (!inside) {
        // ASSERT stops at the first wrong pixel; EXPECT could report tens of thousands.
        ASSERT_EQ(At(x, y), kGrey) << x << "," << y;
      }
    }
  EXPECT_EQ(At(kView.left, kView.top), kWhite);
  EXPECT_EQ(At(kView.right - 1, kView.bottom - 1), kWhite);
  EXPECT_EQ(At(kView.left, kView.bottom - 1), kWhite);
}

TEST_F(PrinterView, LogoPaintersDrawAndMoveNothing) {
  auto logo = reinterpret_cast<DrawLogoImageFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DrawLogoImage")));
  auto version =
      reinterpret_cast<DrawLogoVersionTabFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DrawLogoVersionTab")));
  ASSERT_TRUE(logo && version);
  HWND page =
      CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  // Of the three child windows this is the one whose position is compared before and after the
  // calls.
  HWND moved = CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_CHILD, 10, 10, 50, 20, page,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(1301)), nullptr, nullptr);
  CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_CHILD, 10, 200, 50, 40, page,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(1007)), nullptr, nullptr);
  CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_CHILD, 100, 150, 200, 40, page,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(1074)), nullptr, nullptr);
  RECT all{0, 0, kCanvasW, kCanvasH};
  HBRUSH grey = CreateSolidBrush(kGrey);
  FillRect(dc_, &all, grey);
  DeleteObject(grey);
  RECT before{};
  GetWindowRect(moved, &before);
  for (int pageNumber : {1, 6}) EXPECT_FALSE(logo(dc_, page, nullptr, pageNumber));
  EXPECT_FALSE(version(dc_, page, 100, 100));
  RECT after{};
  GetWindowRect(moved, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  // Samples every seventh pixel in both directions, 49 x 40 points, which is enough to notice a
  // painted logo of any size worth seeing.
  for (int x = 0; x < kCanvasW; x += 7)
    for (int y = 0; y < kCanvasH; y += 7) ASSERT_EQ(At(x, y), kGrey);
  // Destroying the parent also destroys its three children.
  DestroyWindow(page);
}

}  // namespace
