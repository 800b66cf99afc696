// Test helpers of the dialog-framework tests: small dialog templates written in the test (controls by class
// name, id, style and rectangle in dialog units), created modeless and destroyed with the case, and the
// MessageStr pool filled slot by slot.
#pragma once

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

#include "disp_strings.h"

namespace frameworktest {

struct ControlSpec {
  std::u16string className;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", "SysListView32", ...
  int id;
  DWORD style;  // WS_CHILD is added
  short x, y, cx, cy;
  std::u16string text;
};

// DLGTEMPLATE bytes: a caption, optionally a font (DS_SETFONT), and the controls.
inline std::vector<uint8_t> BuildDialogTemplate(const std::vector<ControlSpec>& controls,
                                                const std::u16string& face = u"", DWORD extraStyle = 0,
                                                WORD pointSize = 8) {
  std::vector<uint8_t> b;
  auto put16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(static_cast<uint16_t>(v));
    put16(static_cast<uint16_t>(v >> 16));
  };
  auto putText = [&](const std::u16string& s) {
    for (char16_t c : s) put16(c);
    put16(0);
  };
  auto align = [&] {
    while (b.size() % 4) b.push_back(0);
  };
  DWORD style = WS_POPUP | WS_CAPTION | extraStyle | (face.empty() ? 0 : DS_SETFONT);
  put32(style);
  put32(0);
  put16(static_cast<uint16_t>(controls.size()));
  put16(0), put16(0), put16(300), put16(200);
  put16(0);  // menu
  put16(0);  // class
  putText(u"Test dialog");
  if (!face.empty()) {
    put16(pointSize);
    putText(face);
  }
  for (const ControlSpec& c : controls) {
    align();
    put32(WS_CHILD | c.style);
    put32(0);
    put16(static_cast<uint16_t>(c.x)), put16(static_cast<uint16_t>(c.y));
    put16(static_cast<uint16_t>(c.cx)), put16(static_cast<uint16_t>(c.cy));
    put16(static_cast<uint16_t>(c.id));
    putText(c.className);
    putText(c.text);
    put16(0);
  }
  return b;
}

inline INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A modeless dialog from such a template, destroyed with the object.
class TestDialog {
 public:
  // extraStyle WS_VISIBLE: a dialog shown on the screen.
  explicit TestDialog(const std::vector<ControlSpec>& controls, const std::u16string& face = u"",
                      DWORD extraStyle = 0) {
    bytes_ = BuildDialogTemplate(controls, face, extraStyle);
    hwnd_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr,
                                       PlainDialogProc, 0);
  }
  ~TestDialog() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  TestDialog(const TestDialog&) = delete;
  TestDialog& operator=(const TestDialog&) = delete;
  HWND hwnd() const { return hwnd_; }
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }
  std::u16string text(int id) const {
    WCHAR buf[512] = {};
    GetDlgItemTextW(hwnd_, id, buf, 512);
    return buf;
  }

 private:
  std::vector<uint8_t> bytes_;
  HWND hwnd_ = nullptr;
};

// A 24-bit memory device context of w x h filled with one colour.
class PaintDc {
 public:
  PaintDc(int w, int h, COLORREF fill) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
    RECT rc{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc_, &rc, brush);
    DeleteObject(brush);
  }
  ~PaintDc() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

// Puts text into a MessageStr slot (the pools are allocated on first use).
inline void SetMessageSlot(int slot, const std::u16string& text) {
  ASSERT_TRUE(AllocMessageStrPools());
  MessageStrPool* pool = GetMessageStrPool(kMessageStr);
  ASSERT_NE(pool, nullptr);
  ASSERT_LT(text.size(), static_cast<size_t>(kMessageStrSlotUnits));
  WCHAR* dst = pool->text + slot * kMessageStrSlotUnits;
  std::memset(dst, 0, kMessageStrSlotUnits * sizeof(WCHAR));
  std::memcpy(dst, text.data(), text.size() * sizeof(WCHAR));
}

}  // namespace frameworktest
