// The owner-drawn combo boxes and list boxes of the sheets' pages as the pages fill them: the document sheet
// (with each layout of the Stamp/Composition page) and the printer sheet (with each layout of the Configure
// page), opened on the sample model through host and UI plug-in in this process. Each item is drawn by the
// page itself into a wide bitmap; how far its picture reaches (icon, gap and text) must fit the room the
// control hands it: a closed combo's selection field, the combo's dropped list, a list box's client width.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/modal_hooks.h>
#include <platform/win32.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"
#include "ui_host.h"

namespace {

constexpr int kDrawWidth = 1200;  // far wider than any control: nothing an item draws is cut

std::u16string ItemText(HWND control, bool combo, int index) {
  const LRESULT length = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0);
  if (length <= 0) return u"";
  std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
  SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  return reinterpret_cast<const char16_t*>(text.data());
}

// How many pixels from the item's left edge the page's drawing of item `index` reaches: the item drawn by its
// owner (WM_DRAWITEM, not selected, without focus) into a white bitmap kDrawWidth wide with the control's font,
// and the rightmost column that differs from the untouched right end.
int DrawnReach(HWND control, bool combo, int index, bool field) {
  const int height = std::max<int>(
      1, static_cast<int>(SendMessageW(control, combo ? CB_GETITEMHEIGHT : LB_GETITEMHEIGHT, field ? -1 : index, 0)));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kDrawWidth, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT all{0, 0, kDrawWidth, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  DRAWITEMSTRUCT item{};
  item.CtlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  item.itemID = static_cast<UINT>(index);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = field ? ODS_COMBOBOXEDIT : 0;
  item.hwndItem = control;
  item.hDC = dc;
  item.rcItem = all;
  item.itemData = static_cast<ULONG_PTR>(SendMessageW(control, combo ? CB_GETITEMDATA : LB_GETITEMDATA, index, 0));
  SendMessageW(GetParent(control), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kDrawWidth;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<size_t>(kDrawWidth) * height);
  int reach = 0;
  if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) == height) {
    for (int y = 0; y < height; ++y) {
      const DWORD* row = &pixels[static_cast<size_t>(y) * kDrawWidth];
      for (int x = kDrawWidth - 2; x >= reach; --x)
        if (row[x] != row[kDrawWidth - 1]) {
          reach = x + 1;
          break;
        }
    }
  } else {
    ADD_FAILURE() << "cannot read the drawn item";
  }
  DeleteObject(bitmap);
  DeleteDC(dc);
  return reach;
}

// The room of a closed combo's selection field: the rectangle the combo hands its owner when it paints.
LRESULT CALLBACK FieldRoom(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
  if (msg == WM_DRAWITEM) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    auto* room = reinterpret_cast<std::pair<UINT, int>*>(ref);
    if (d->CtlID == room->first && (d->itemState & ODS_COMBOBOXEDIT)) room->second = d->rcItem.right - d->rcItem.left;
  }
  return DefSubclassProc(h, msg, w, l);
}

int SelectionFieldWidth(HWND combo) {
  std::pair<UINT, int> room{static_cast<UINT>(GetDlgCtrlID(combo)), -1};
  HWND owner = GetParent(combo);
  SetWindowSubclass(owner, FieldRoom, 1, reinterpret_cast<DWORD_PTR>(&room));
  RedrawWindow(combo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RemoveWindowSubclass(owner, FieldRoom, 1);
  return room.second;
}

// The client width of a combo's dropped list: the list's rectangle less its border, and less a scroll bar
// when its items do not all fit.
int DroppedListWidth(HWND combo) {
  RECT dropped{};
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  const LRESULT itemHeight = SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0);
  const bool scrolls = count * itemHeight + 2 > dropped.bottom - dropped.top;
  return dropped.right - dropped.left - 2 - (scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 0);
}

// The deliberate exception: in the larger Stamp/Composition layout 104 the copy-protect kinds (3175, a
// 32-pixel picture and the kind's name) stand in the third of three columns beside the skeleton, which leaves
// them 82 units; "Password Copy" needs about 100. The plug-in shows the page with layout 190, which lacks
// the combo.
bool Excepted(const std::string& name, int id) { return id == 3175 && name.rfind("document+104/", 0) == 0; }

// Every fault of one page: "<page> <control>: "<item>" needs N px, has M (<where>)".
void MeasurePage(HWND page, const std::string& name, std::vector<std::string>* faults, int* measured) {
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(c, &r);
    if (!IsWindowVisible(c) || r.right <= r.left || r.bottom <= r.top) continue;
    WCHAR cls[32] = {};
    GetClassNameW(c, cls, 32);
    const std::u16string kind = reinterpret_cast<const char16_t*>(cls);
    const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
    const bool combo = kind == u"ComboBox" && (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) &&
                       (style & 3) == CBS_DROPDOWNLIST;
    const bool list = kind == u"ListBox" && (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
    if ((!combo && !list) || Excepted(name, GetDlgCtrlID(c))) continue;
    const std::string where = name + " " + std::to_string(GetDlgCtrlID(c));
    const int count = static_cast<int>(SendMessageW(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    struct Room {
      const char* what;
      bool field;
      int width;
    };
    std::vector<Room> rooms;
    if (combo) {
      rooms.push_back({"field", true, SelectionFieldWidth(c)});
      rooms.push_back({"dropped list", false, DroppedListWidth(c)});
    } else {
      RECT client{};
      GetClientRect(c, &client);
      rooms.push_back({"list", false, client.right});
    }
    for (int i = 0; i < count; ++i) {
      ++*measured;
      for (const Room& room : rooms) {
        const int reach = DrawnReach(c, combo, i, room.field);
        if (reach > room.width)
          faults->push_back(where + ": \"" + platform::WideToUtf8(ItemText(c, combo, i)) + "\" needs " +
                            std::to_string(reach) + " px, has " + std::to_string(room.width) + " (" + room.what + ")");
      }
    }
  }
}

class OwnerDrawnItemsE2ETest : public tn47hosttest::ToolSessionTest {
 protected:
  void SetUp() override {
    ToolSessionTest::SetUp();
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
    ASSERT_TRUE(host_.Load(platform::Utf8ToWide(tn47test::DriverDir().string()))) << host_.error();
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    ToolSessionTest::TearDown();
  }

  // Opens a sheet through the plug-in, measures every page in turn, and cancels; the pages' count in *pages.
  void MeasureSheet(DWORD mode, const tn47host::SheetRunOptions& options, const std::string& variant,
                    std::vector<std::string>* faults, int* measured, int* pages) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &printer, mode == OEMCUIP_PRNPROP ? &all : nullptr));
    tn47host::UiDevmode dm;
    if (mode == OEMCUIP_DOCPROP) {
      ASSERT_EQ(host_.Default(printer, u"TN47-2", &dm), S_OK);
    }
    automation::ClearDialogScripts();
    automation::ScriptPropertySheet({automation::step::Do([&](HWND sheet) {
      const int count = platform::modal::SheetPageCount(sheet);
      for (int i = 0; i < count; ++i) {
        automation::SelectSheetPage(sheet, i);
        automation::Pump();
        HWND page = platform::modal::SheetPageWindow(sheet, i);
        if (!page) continue;
        ++*pages;
        MeasurePage(page, variant + "/" + platform::WideToUtf8(platform::modal::SheetPageTitle(sheet, i)), faults,
                    measured);
      }
      automation::PressSheetButton(sheet, PSBTN_CANCEL);
    })});
    const tn47host::SheetRunResult result =
        host_.RunSheet(mode, printer, u"TN47-2", mode == OEMCUIP_DOCPROP ? &dm : nullptr, options);
    automation::ClearDialogScripts();
    ClosePrinter(printer);
    EXPECT_EQ(result.answer, 0) << variant << " " << result.error;
  }

  tn47host::UiHost host_;
};

TEST_F(OwnerDrawnItemsE2ETest, EveryItemOfEveryOwnerDrawnComboAndListFitsItsRoom) {
  std::vector<std::string> faults;
  int measured = 0, pages = 0;
  for (WORD stamp : {0, 104, 204}) {
    tn47host::SheetRunOptions options;
    options.stampTemplate = stamp;
    MeasureSheet(OEMCUIP_DOCPROP, options, "document" + (stamp ? "+" + std::to_string(stamp) : std::string()), &faults,
                 &measured, &pages);
  }
  for (WORD configure : {102, 156, 207}) {
    tn47host::SheetRunOptions options;
    options.configureTemplate = configure;
    MeasureSheet(OEMCUIP_PRNPROP, options, "printer+" + std::to_string(configure), &faults, &measured, &pages);
  }
  // Seven document pages three times and two printer pages three times, with their items.
  EXPECT_EQ(pages, 27);
  EXPECT_GT(measured, 100);
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

}  // namespace
