// The dialog library as its callers load it: every template of the catalogue parsed as the dialog
// manager and the My Tab page read it, created headlessly and pictured; the frames the pages rely on;
// the My Tab menu and icons; and both resource libraries' entry points.
#include <automation/automation.h>
#include <automation/pictures.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "template_reader.h"
#include "test_support.h"

namespace {

using tn47test::Control;
using tn47test::Parse;
using tn47test::Template;

std::u16string Wide(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }

// The catalogue: template id and caption (empty for none).
struct Entry {
  WORD id;
  const char16_t* caption;
};
const Entry kCatalogue[] = {
    {100, u"Basics"},
    {101, u"Layout"},
    {102, u"Configure"},
    {104, u"Overlay"},
    {105, u"Quality"},
    {106, u"Version"},
    {107, u"Settings"},
    {108, u""},
    {109, u"Finish"},
    {110, u"Finish"},
    {111, u"Watermark Setting"},
    {112, u"Cover Page"},
    {113, u"Cover Page"},
    {115, u"Custom Paper Setting"},
    {116, u"Style Setting"},
    {117, u"Binding Margin Setting"},
    {119, u"Overlay Information"},
    {121, u"Font Setting"},
    {122, u"Color Setting"},
    {123, u"Color Setting"},
    {124, u"Color Setting"},
    {125, u"Color Setting"},
    {126, u""},
    {127, u"Overlay Form file Management"},
    {128, u"Color Setting"},
    {129, u"ICM Setting"},
    {130, u"Paper Setting"},
    {131, u"User Setting"},
    {132, u"User Setting"},
    {134, u"Booklet Setting"},
    {135, u"Image Shift Setting"},
    {136, u"Image Shift Setting"},
    {137, u"Per Page Setting"},
    {138, u"List Name Edit"},
    {139, u"Punch Setting"},
    {140, u"Index Paper Setting"},
    {141, u"Caption Detail"},
    {142, u"Header / Footer Detail"},
    {143, u"Header / Footer Detail"},
    {144, u"Tint block Detail"},
    {145, u"Color Adjustment"},
    {146, u"Color Adjust"},
    {147, u""},
    {148, u""},
    {149, u""},
    {151, u"User Defined Paper"},
    {152, u"Consumables"},
    {153, u"Staple Setting"},
    {154, u"Acquisition Setting"},
    {155, u"Media Type Setting"},
    {156, u"Configure"},
    {157, u"Setting"},
    {158, u"Attestation Setting"},
    {159, u"Email Setting"},
    {160, u"Department Setting"},
    {161, u"Initialize"},
    {162, u""},
    {163, u"PrintPositionSetting"},
    {164, u"Paper Settings - auto tray"},
    {165, u"Media Type Setting"},
    {166, u"Media Type Setting"},
    {167, u"Save Easy Set"},
    {168, u"Edit Easy Set"},
    {169, u""},
    {170, u"Easy Set Option Setting"},
    {171, u"FAX"},
    {172, u"FAX Cover Sheet Setting"},
    {173, u""},
    {174, u""},
    {175, u""},
    {176, u""},
    {177, u"Configure"},
    {178, u"Save Cover Sheet Setting"},
    {179, u"Edit Cover Sheet Setting"},
    {180, u"Fax popup"},
    {181, u"Fax mode details"},
    {182, u"Image Shift Setting"},
    {183, u"Dlg_ShareNumber"},
    {184, u"Setting"},
    {185, u"Header / Footer Detail"},
    {186, u"Version"},
    {187, u"Other"},
    {188, u"ﾀﾞｲｱﾛｸﾞ"},
    {189, u""},
    {190, u"Overlay"},
    {191, u"Date / Time / Page Edit"},
    {192, u""},
    {193, u"Numbering"},
    {194, u"Overlay Form file Management"},
    {195, u"Overlay Information"},
    {196, u"Quality"},
    {197, u"Color Adjustment"},
    {198, u"Dlg_CopyProtectEdit"},
    {199, u"User Setting"},
    {200, u"Basics"},
    {201, u"Layout"},
    {202, u"Finish"},
    {203, u"Cover Page"},
    {204, u"Overlay"},
    {205, u"Quality"},
    {206, u"Other"},
    {207, u"Configure"},
    {208, u"Setting"},
    {209, u"Index Paper Setting"},
    {210, u"Custom Paper Setting"},
    {211, u""},
    {212, u"Overlay Information"},
    {213, u""},
    {214, u""},
    {215, u"Dlg_CopyProtectEdit"},
    {216, u"Dlg_UCopyCAdjust"},
    {217, u"Dlg_OffsetSetting"},
    {218, u"Color Profile Management"},
    {219, u"Color Profile Management"},
    {220, u"Save Easy Set"},
    {800, u"My TAB"},
    {802, u""},
    {820, u"Myタブの編集"},
    {840, u""},
    {861, u"My Tab Setting"},
    {2055, u"Date / Time / Page Edit"},
    {2083, u"Dlg_DateTime"},
    {2090, u"Dlg_UCopyCAdjust"},
    {2103, u"Dlg_PspCAdjust"},
    {2124, u"Dlg_CopyProtectEdit"},
    {2126, u""},
    {2145, u""},
    {2171, u"Authentication / Department Setting"},
    {2178, u"Authentication Server Setting"},
    {2288, u"Cover Page"},
    {2297, u"Per Page Setting"},
    {2308, u"Perfect Binding Setting"},
    {2309, u"Perfect Binding Setting"},
    {2322, u"TABImageShift setting"},
    {2505, u"Color Setting"},
    {2506, u"Color Setting"},
    {2507, u"Color Setting"},
    {2508, u"Color Setting"},
    {2524, u""},
    {2529, u"Color Setting"},
    {2530, u"Color Setting"},
    {2531, u"Quality"},
    {2551, u"Dlg_PageNumStartNum"},
    {2575, u"Confirm Fax Number"},
    {2589, u"Color Setting"},
    {2590, u"Color Setting"},
    {3002, u"Dlg_EntryNameSelect"},
    {3108, u"DevOverlayInfo"},
    {3141, u"Dlg_DevOvlDevFile"},
    {3151, u"Default Paper Setting"},
    {3154, u""},
    {3155, u""},
    {3229, u"ChkBlankRatio"},
    {3270, u"Dlg_CopyProtectDrvEdit"},
};

INT_PTR CALLBACK NothingProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

class DialogLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(Wide(tn47test::DriverDir() / "TRAXQELS.DLL").c_str()));
    ASSERT_NE(module_, nullptr);
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  static Template Load(WORD id) {
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (!r) throw std::runtime_error("no template " + std::to_string(id));
    return Parse(static_cast<const BYTE*>(LockResource(LoadResource(module_, r))), SizeofResource(module_, r));
  }
  static HMODULE module_;
};
HMODULE DialogLibrary::module_ = nullptr;

// Every template: plain, Shell dialog font at 9 points, its catalogue caption, the buttons of its kind,
// no control id twice and none outside the client area; created headlessly, pictured, and gone again.
TEST_F(DialogLibrary, EveryTemplateOfTheCatalogue) {
  ASSERT_EQ(std::size(kCatalogue), 154u);
  std::filesystem::path pictures = tn47test::DriverDir().parent_path() / "pictures" / "templates";
  std::filesystem::create_directories(pictures);
  HWND host = CreateWindowExW(0, u"STATIC", u"host", WS_POPUP, 0, 0, 800, 700, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  std::set<std::pair<int, int>> page_sizes;
  for (const Entry& e : kCatalogue) {
    SCOPED_TRACE(e.id);
    Template t;
    ASSERT_NO_THROW(t = Load(e.id));
    EXPECT_TRUE(t.style & DS_SETFONT);
    EXPECT_EQ(t.point, 9);
    EXPECT_EQ(t.face, u"MS Shell Dlg");
    EXPECT_EQ(t.caption, e.caption);
    bool child = (t.style & WS_CHILD) != 0;
    if (child && (t.style & WS_CAPTION)) page_sizes.insert({t.cx, t.cy});
    std::set<WORD> ids;
    for (const Control& c : t.controls) {
      if (c.id != 0xFFFF) {
        EXPECT_TRUE(ids.insert(c.id).second) << "control " << c.id << " twice";
      }
      EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.cx <= t.cx && c.y + c.cy <= t.cy) << "control " << c.id << " outside";
    }
    // Modal dialogs carry OK, Cancel and Help; pages and panes none of them. The wait window has no buttons.
    bool buttons = ids.count(IDOK) && ids.count(IDCANCEL) && ids.count(9);
    if (e.id == 211) {
      EXPECT_FALSE(buttons);
    } else if (e.id == 3229) {  // the blank-page question answers Yes (6) or No (7)
      EXPECT_FALSE(buttons);
      EXPECT_TRUE(ids.count(IDYES) && ids.count(IDNO));
    } else {
      EXPECT_EQ(buttons, !child);
      if (child) {
        EXPECT_FALSE(ids.count(IDOK) || ids.count(IDCANCEL) || ids.count(9));
      }
    }

    size_t live = automation::LiveWindows();
    HWND dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(e.id), child ? host : nullptr, NothingProc, 0);
    ASSERT_NE(dlg, nullptr) << "error " << GetLastError();
    for (WORD id : ids) EXPECT_NE(GetDlgItem(dlg, id), nullptr) << "control " << id;
    if (child) ShowWindow(dlg, SW_SHOWNA);  // as the sheet shows its page, so that the picture holds it
    EXPECT_TRUE(automation::SaveWindowPicture(dlg, pictures / (std::to_string(e.id) + ".png")));
    DestroyWindow(dlg);
    EXPECT_EQ(automation::LiveWindows(), live);
  }
  EXPECT_EQ(page_sizes.size(), 1u) << "property pages share one size";
  DestroyWindow(host);
}

// Measured over every template as created: each push button, check box, radio button and group box shows its
// whole text in the dialog's font (the text as the template has it, the box or frame margins counted), each
// static text shows every line it wraps to, and each control lies inside its dialog's client area. The
// failures are listed at once.
TEST_F(DialogLibrary, EveryControlTextFitsItsControl) {
  HWND host = CreateWindowExW(0, u"STATIC", u"host", WS_POPUP, 0, 0, 800, 700, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  std::vector<std::string> faults;
  for (const Entry& e : kCatalogue) {
    const Template t = Load(e.id);
    const bool child = (t.style & WS_CHILD) != 0;
    HWND dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(e.id), child ? host : nullptr, NothingProc, 0);
    ASSERT_NE(dlg, nullptr);
    RECT client{};
    GetClientRect(dlg, &client);
    HDC dc = GetDC(dlg);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const LONG line_height = metrics.tmHeight;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      const std::string where = std::to_string(e.id) + "/" + std::to_string(GetDlgCtrlID(c));
      RECT r{};
      GetWindowRect(c, &r);
      MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
      if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
        faults.push_back(where + " outside the dialog");
      WCHAR cls[32] = {};
      GetClassNameW(c, cls, 32);
      const std::u16string kind = reinterpret_cast<const char16_t*>(cls);
      const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
      const LONG_PTR type = style & BS_TYPEMASK;
      const bool button = kind == u"Button";
      const bool push = button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
      const bool box = button && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                                  type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE);
      const bool group = button && type == BS_GROUPBOX;
      const LONG_PTR stype = style & SS_TYPEMASK;
      const bool label = kind == u"Static" && (stype == SS_LEFT || stype == SS_CENTER || stype == SS_RIGHT ||
                                               stype == SS_LEFTNOWORDWRAP || stype == SS_SIMPLE);
      if (!push && !box && !group && !label) continue;
      WCHAR text[256] = {};
      GetWindowTextW(c, text, 256);
      std::u16string shown;
      for (const char16_t* p = reinterpret_cast<const char16_t*>(text); *p; ++p)
        if (*p != u'&' || p[1] == u'&') shown += *p;
      if (shown.empty()) continue;
      const LONG width = r.right - r.left, height = r.bottom - r.top;
      if (label) {
        // A static wraps at its words: every line must fit across, and all lines down.
        RECT need{0, 0, width, 0};
        const UINT wrap = (stype == SS_LEFTNOWORDWRAP || stype == SS_SIMPLE) ? DT_SINGLELINE : DT_WORDBREAK;
        DrawTextW(dc, reinterpret_cast<LPCWSTR>(text), -1, &need, DT_CALCRECT | DT_EXPANDTABS | wrap);
        // A line counts as shown when no more than 2 pixels of it (the descenders' bottom) are cut.
        const LONG lines = line_height ? (height + 2) / line_height : 1;
        if (need.right > width || need.bottom > std::max<LONG>(1, lines) * line_height) {
          RECT one{0, 0, 0, 0};
          DrawTextW(dc, reinterpret_cast<LPCWSTR>(text), -1, &one, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE);
          faults.push_back(where + " \"" + platform::WideToUtf8(shown) + "\" needs " + std::to_string(need.right) +
                           " x " + std::to_string(need.bottom) + " px (" + std::to_string(one.right) +
                           " on one line), has " + std::to_string(width) + " x " + std::to_string(height));
        }
        continue;
      }
      if ((push || box) && (style & BS_MULTILINE)) {
        // A button that wraps its text: every line across the room, all lines inside the frame.
        RECT need{0, 0, width - (push ? 6 : 16), 0};
        DrawTextW(dc, reinterpret_cast<LPCWSTR>(text), -1, &need, DT_CALCRECT | DT_WORDBREAK);
        if (need.right > width - (push ? 6 : 16) || need.bottom > height - (push ? 4 : 0))
          faults.push_back(where + " \"" + platform::WideToUtf8(shown) + "\" needs " + std::to_string(need.right) +
                           " x " + std::to_string(need.bottom) + " px wrapped, has " + std::to_string(width) + " x " +
                           std::to_string(height));
        continue;
      }
      SIZE size{};
      GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(shown.c_str()), static_cast<int>(shown.size()), &size);
      // A push button's frame and focus rectangle take 3 pixels a side; a box and its gap 16 pixels; a group
      // box's title starts 10 pixels in, and some of its frame's top line goes on after it.
      const LONG room = width - (push ? 6 : 16);
      if (size.cx > room)
        faults.push_back(where + " \"" + platform::WideToUtf8(shown) + "\" needs " + std::to_string(size.cx) +
                         " px, has " + std::to_string(room));
    }
    ReleaseDC(dlg, dc);
    DestroyWindow(dlg);
  }
  DestroyWindow(host);
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

// Every resource is Japanese; the library holds the 154 templates, one menu, seven icon groups and a version.
TEST_F(DialogLibrary, EveryResourceIsJapanese) {
  auto* t = reinterpret_cast<const TN47ResourceTable*>(GetProcAddress(module_, TN47_RESOURCE_TABLE_SYMBOL));
  ASSERT_NE(t, nullptr);
  std::map<WORD, size_t> count;
  for (DWORD i = 0; i < t->count; ++i) {
    const TN47ResourceEntry& e = TN47ResourceEntries(t)[i];
    EXPECT_EQ(e.language, 0x0411) << "type " << e.type_id << " id " << e.name_id;
    count[e.type_id]++;
  }
  EXPECT_EQ(count[5], 154u);  // RT_DIALOG
  EXPECT_EQ(count[4], 1u);    // RT_MENU
  EXPECT_EQ(count[14], 7u);   // RT_GROUP_ICON
  EXPECT_EQ(count[16], 1u);   // RT_VERSION
}

// The frames the pages and dialogs rely on: size in dialog units and the controls they look up.
TEST_F(DialogLibrary, FixedFramesHaveTheirSizesAndControls) {
  struct Want {
    WORD id;
    short cx, cy;
    std::vector<std::pair<WORD, RECT>> controls;  // id, {x, y, x + cx, y + cy}; an empty rect: any place
    bool exact;                                   // these controls and no others
  } cases[] = {
      {211, 179, 60, {{3166, {}}, {3167, {}}}, true},
      {218, 360, 270, {{IDOK, {}}, {IDCANCEL, {}}, {9, {}}, {1531, {10, 10, 350, 245}}}, true},
      {219, 239, 317, {{IDOK, {}}, {IDCANCEL, {}}, {9, {}}, {1531, {12, 10, 232, 290}}}, true},
      {126, 330, 216, {{1533, {}}, {1538, {}}, {1015, {}}, {1016, {}}}, false},
      {2524, 211, 260, {{1538, {}}, {1015, {}}, {1016, {}}}, false},
  };
  for (const Want& w : cases) {
    SCOPED_TRACE(w.id);
    Template t = Load(w.id);
    EXPECT_EQ(t.cx, w.cx);
    EXPECT_EQ(t.cy, w.cy);
    if (w.exact) {
      ASSERT_EQ(t.controls.size(), w.controls.size());
    }
    for (size_t i = 0; i < w.controls.size(); ++i) {
      const Control* c = nullptr;
      for (const Control& k : t.controls)
        if (k.id == w.controls[i].first) c = &k;
      ASSERT_NE(c, nullptr) << w.controls[i].first;
      const RECT& r = w.controls[i].second;
      if (r.right) {
        EXPECT_EQ(c->x, r.left);
        EXPECT_EQ(c->y, r.top);
        EXPECT_EQ(c->x + c->cx, r.right);
        EXPECT_EQ(c->y + c->cy, r.bottom);
      }
    }
  }
  // The wait window: a tool-window popup with caption and modal frame, a button holding the
  // animation's place and the static "Wait...".
  Template wait = Load(211);
  EXPECT_EQ(wait.style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME),
            static_cast<DWORD>(WS_POPUP | WS_CAPTION | DS_MODALFRAME));
  EXPECT_TRUE(wait.exstyle & WS_EX_TOOLWINDOW);
  for (const Control& c : wait.controls) {
    if (c.id == 3166) {
      EXPECT_EQ(c.class_ordinal, 0x80);
    }
    if (c.id == 3167) {
      EXPECT_EQ(c.class_ordinal, 0x82);
      EXPECT_EQ(c.text, u"Wait...");
    }
  }
  // The profile management dialogs carry the tab control.
  for (WORD id : {218, 219}) {
    for (const Control& c : Load(id).controls)
      if (c.id == 1531) {
        EXPECT_EQ(c.class_name, u"SysTabControl32");
      }
  }
}

TEST_F(DialogLibrary, MyTabMenuAndIcons) {
  HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(900));
  ASSERT_NE(menu, nullptr);
  auto text = [](HMENU m, UINT pos) {
    WCHAR buf[64] = {};
    GetMenuStringW(m, pos, buf, 64, MF_BYPOSITION);
    return std::u16string(buf);
  };
  ASSERT_EQ(GetMenuItemCount(menu), 1);
  EXPECT_EQ(text(menu, 0), u"MyTAB");
  HMENU outer = GetSubMenu(menu, 0);
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(GetMenuItemCount(outer), 3);
  EXPECT_EQ(GetMenuItemID(outer, 0), 901u);
  EXPECT_EQ(text(outer, 0), u"Help");
  EXPECT_TRUE(GetMenuState(outer, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(text(outer, 2), u"MyTAB");
  HMENU inner = GetSubMenu(outer, 2);
  ASSERT_NE(inner, nullptr);
  const std::pair<UINT, const char16_t*> items[] = {
      {902, u"to &left"}, {903, u"to &right"}, {904, u"&up"}, {905, u"&down"}, {906, u"dele&te"}};
  ASSERT_EQ(GetMenuItemCount(inner), 5);
  for (UINT i = 0; i < 5; ++i) {
    EXPECT_EQ(GetMenuItemID(inner, static_cast<int>(i)), items[i].first);
    EXPECT_EQ(text(inner, i), items[i].second);
  }
  DestroyMenu(menu);

  for (WORD id : {920, 921, 922, 923, 925, 926, 927}) {
    HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    EXPECT_NE(icon, nullptr) << id;
    if (icon) DestroyIcon(icon);
  }
  SetLastError(0);
  EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(924), IMAGE_ICON, 16, 16, 0), nullptr);
  EXPECT_NE(LoadIconW(module_, MAKEINTRESOURCEW(920)), nullptr);  // the UI plug-in's page icon
  EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(1), RT_VERSION), nullptr);
}

// Both libraries: DllInitialize answers TRUE for every reason and nothing else runs.
TEST(ResourceLibraryEntry, DllInitializeAnswersTrueForEveryReason) {
  for (const char* name : {"TRAXQELS.DLL", "TRAXQELR.DLL"}) {
    SCOPED_TRACE(name);
    HMODULE m = LoadLibraryW(reinterpret_cast<LPCWSTR>(Wide(tn47test::DriverDir() / name).c_str()));
    ASSERT_NE(m, nullptr);
    using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    auto init = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(m, "DllInitialize")));
    ASSERT_NE(init, nullptr);
    for (DWORD reason : {DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH})
      EXPECT_TRUE(init(m, reason, nullptr)) << reason;
    FreeLibrary(m);
  }
}

}  // namespace
