// Dialog templates read field by field, as the dialog manager and the My Tab page read them.
#pragma once

#include <platform/win32.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tn47test {

// A plain DLGTEMPLATE read field by field, as the My Tab page reads its source pages.
struct Control {
  DWORD style;
  short x, y, cx, cy;
  WORD id;
  WORD class_ordinal;  // 0 when the class is a name
  std::u16string class_name, text;
};
struct Template {
  DWORD style = 0, exstyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string caption, face;
  WORD point = 0;
  std::vector<Control> controls;
};

class Reader {
 public:
  Reader(const BYTE* p, size_t n) : p_(p), n_(n) {}
  WORD U16() {
    if (at_ + 2 > n_) throw std::out_of_range("template ends early");
    WORD v = static_cast<WORD>(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  DWORD U32() { return U16() | (static_cast<DWORD>(U16()) << 16); }
  std::u16string Str() {
    std::u16string s;
    for (WORD c; (c = U16()) != 0;) s += static_cast<char16_t>(c);
    return s;
  }
  // sz_Or_Ord: 0 none, 0xFFFF + ordinal, else a string.
  std::u16string NameOrOrdinal(WORD* ordinal) {
    *ordinal = 0;
    WORD first = U16();
    if (first == 0) return {};
    if (first == 0xFFFF) {
      *ordinal = U16();
      return {};
    }
    std::u16string s(1, static_cast<char16_t>(first));
    return s + Str();
  }
  void Align4() { at_ = (at_ + 3) & ~size_t{3}; }
  size_t at() const { return at_; }

 private:
  const BYTE* p_;
  size_t n_;
  size_t at_ = 0;
};

inline Template Parse(const BYTE* p, size_t n) {
  Reader r(p, n);
  Template t;
  t.style = r.U32();
  if ((t.style & 0xFFFF) == 1 && (t.style >> 16) == 0xFFFF) throw std::runtime_error("an extended template");
  t.exstyle = r.U32();
  WORD count = r.U16();
  t.x = static_cast<short>(r.U16());
  t.y = static_cast<short>(r.U16());
  t.cx = static_cast<short>(r.U16());
  t.cy = static_cast<short>(r.U16());
  WORD ord = 0;
  r.NameOrOrdinal(&ord);  // menu
  r.NameOrOrdinal(&ord);  // class
  t.caption = r.Str();
  if (t.style & DS_SETFONT) {
    t.point = r.U16();
    t.face = r.Str();
  }
  for (WORD i = 0; i < count; ++i) {
    r.Align4();
    Control c{};
    c.style = r.U32();
    r.U32();  // extended style
    c.x = static_cast<short>(r.U16());
    c.y = static_cast<short>(r.U16());
    c.cx = static_cast<short>(r.U16());
    c.cy = static_cast<short>(r.U16());
    c.id = r.U16();
    c.class_name = r.NameOrOrdinal(&c.class_ordinal);
    WORD text_ordinal = 0;
    c.text = r.NameOrOrdinal(&text_ordinal);
    WORD extra = r.U16();
    for (WORD k = 0; k < extra; k += 2) r.U16();
    t.controls.push_back(c);
  }
  return t;
}

}  // namespace tn47test
