// A picture of a whole dialog: the all-controls test dialog, filled with some state, saved as
// PNG. Set TN47_KEEP_PNG to a folder to keep the picture for a look.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <fstream>

#include "test_support.h"

namespace {

// Builds the dialog from template 100, puts its controls into a known state by messages alone,
// saves the window as PNG and checks the result. The picture's size comes from the file's own
// header and must match the window rectangle, while the check for drawn text reads the controls on
// screen, not the PNG. GDI objects are counted before the dialog exists and again after it is
// destroyed. The dialog procedure answers nonzero only to WM_INITDIALOG, which leaves the initial
// focus and the other messages to the dialog manager.
INT_PTR CALLBACK QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Reads only the first 24 bytes: signature, chunk length and type, then width at 16 and height at
// 20, both big-endian. Bytes 0, 0, 1, 44 give 256 + 44 = 300. On false, w and h stay untouched.
bool PngSize(const std::string& path, int& w, int& h) {
  std::ifstream f(path, std::ios::binary);
  unsigned char b[24] = {};
  if (!f.read(reinterpret_cast<char*>(b), 24) || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
  w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return true;
}

// Dark pixels (text, marks) inside a control's client area.
int DarkPixels(HWND ctl) {
  RECT rc;
  GetClientRect(ctl, &rc);
  HDC dc = GetDC(ctl);
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // The channel sum runs from 0 to 765, so grey 66 (198) counts as dark and grey 67 (201) does
      // not.
      n += c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
    }
  ReleaseDC(ctl, dc);
  return n;
}

TEST(DialogPicture, AllControlsDialogAsPng) {
  size_t live = PlatformGdiLiveObjectCount();
  tn47test::TempDir tmp;
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, QuietProc, 0);
  ASSERT_NE(dlg, nullptr);
  CheckDlgButton(dlg, 1001, BST_CHECKED);
  CheckDlgButton(dlg, 1002, BST_CHECKED);
  HWND list = GetDlgItem(dlg, 1030);
  for (const char16_t* s : {u"Letter", u"Legal", u"A4"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  HWND combo = GetDlgItem(dlg, 1040);
  for (const char16_t* s : {u"Portrait", u"Landscape"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  SendMessageW(GetDlgItem(dlg, 1095), PBM_SETPOS, 60, 0);
  // The trackbar takes a redraw flag in wParam and the position in lParam; the progress bar above
  // takes its position in wParam.
  SendMessageW(GetDlgItem(dlg, 1070), TBM_SETPOS, TRUE, 30);
  HWND lv = GetDlgItem(dlg, 1080);
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 80;
  col.pszText = const_cast<LPWSTR>(u"Setting");
  SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  col.pszText = const_cast<LPWSTR>(u"Value");
  SendMessageW(lv, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<LPWSTR>(u"Copies");
  SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // The same struct now addresses column 1 of row 0. The row must exist first, because
  // LVM_INSERTITEMW accepts only subitem 0.
  item.iSubItem = 1;
  item.pszText = const_cast<LPWSTR>(u"2");
  SendMessageW(lv, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
  HWND tab = GetDlgItem(dlg, 1090);
  TCITEMW ti{};
  ti.mask = TCIF_TEXT;
  ti.pszText = const_cast<LPWSTR>(u"Basic");
  SendMessageW(tab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ti));
  ti.pszText = const_cast<LPWSTR>(u"Layout");
  SendMessageW(tab, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&ti));

  std::string png = (tmp.path() / "dialog.png").string();
  ASSERT_TRUE(PlatformSaveWindowPng(dlg, png.c_str()));
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(png, w, h));
  RECT wr;
  GetWindowRect(dlg, &wr);
  // The picture covers the whole window with its frame, so it is compared with the window
  // rectangle, not the client area.
  EXPECT_EQ(w, wr.right - wr.left);
  EXPECT_EQ(h, wr.bottom - wr.top);
  // Controls with text or marks show them.
  for (int id : {1, 2, 1001, 1002, 1010, 1020, 1030, 1040}) EXPECT_GT(DarkPixels(GetDlgItem(dlg, id)), 10) << id;
  if (const char* keep = std::getenv("TN47_KEEP_PNG")) {
    // The folder must exist, or copy_file throws. Overwriting lets repeated runs use the same
    // folder.
    std::filesystem::copy_file(png, std::string(keep) + "/dialog.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Destroying the dialog also destroys its controls, so whatever GDI objects they held must be
  // gone before the count.
  DestroyWindow(dlg);
  EXPECT_EQ(PlatformGdiLiveObjectCount(), live) << "GDI objects leaked";
}

}  // namespace
