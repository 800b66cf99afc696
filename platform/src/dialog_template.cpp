// Byte-faithful reading of DLGTEMPLATE and DLGTEMPLATEEX, and the template match behind
// DialogBoxIndirectParamW's template id.
#include "dialog_internal.h"
#include "resource_internal.h"

namespace platform::dlg {
namespace {

// Bounded little-endian reader over the template bytes.
class Reader {
 public:
  Reader(const BYTE* p, size_t size) : p_(p), size_(size) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  const BYTE* here() const { return p_ + pos_; }
  WORD U16() {
    // A failed read returns 0 and does not move; the failure stays latched in ok_, so callers can
    // read several fields and check once.
    if (!Need(2)) return 0;
    WORD v = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  DWORD U32() {
    // Two statements fix the order: the low word comes first in the bytes.
    DWORD lo = U16();
    DWORD hi = U16();
    return lo | (hi << 16);
  }
  BYTE U8() {
    if (!Need(1)) return 0;
    return p_[pos_++];
  }
  std::u16string Str() {
    std::u16string s;
    for (;;) {
      WORD c = U16();
      if (!ok_ || c == 0) break;
      s += static_cast<char16_t>(c);
    }
    return s;
  }
  // The first word decides: 0 means absent, 0xFFFF means an ordinal follows, and anything else is
  // already the first character of a name.
  NameOrOrdinal NameOrOrd() {
    NameOrOrdinal n;
    WORD first = U16();
    if (!ok_ || first == 0) return n;
    n.present = true;
    if (first == 0xFFFF) {
      n.ordinal = true;
      n.id = U16();
      return n;
    }
    n.name += static_cast<char16_t>(first);
    n.name += Str();
    return n;
  }
  void Align4() {
    // Rounds the offset from the template's start up to a multiple of 4: 22 becomes 24, 24 stays.
    size_t a = (pos_ + 3) & ~size_t{3};
    if (a > size_) {
      // The last item may end the template without padding.
      pos_ = size_;
      return;
    }
    pos_ = a;
  }
  void Skip(size_t n) {
    if (Need(n)) pos_ += n;
  }

 private:
  bool Need(size_t n) {
    // Compares with the bytes left rather than adding n to pos_, which could overflow. pos_ never
    // exceeds size_, so the subtraction cannot wrap.
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const BYTE* p_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

const char16_t* PredefinedClassName(WORD ordinal) {
  switch (ordinal) {
    case 0x80:
      return u"Button";
    case 0x81:
      return u"Edit";
    case 0x82:
      return u"Static";
    case 0x83:
      return u"ListBox";
    case 0x84:
      return u"ScrollBar";
    case 0x85:
      return u"ComboBox";
    default:
      return nullptr;
  }
}

// Fills a local template and moves it to *out only on success, so a failed parse leaves the
// caller's object untouched.
bool ParseTemplate(const void* tmpl, size_t maxSize, DialogTemplate* out) {
  if (!tmpl || !out) return false;
  Reader r(static_cast<const BYTE*>(tmpl), maxSize);
  DialogTemplate t;
  WORD w0 = r.U16();
  WORD w1 = r.U16();
  t.ex = (w0 == 1 && w1 == 0xFFFF);
  if (t.ex) {
    t.helpId = r.U32();
    t.exStyle = r.U32();
    t.style = r.U32();
  } else {
    // In the plain form the two words already read are the low and high halves of the style.
    t.style = w0 | (static_cast<DWORD>(w1) << 16);
    t.exStyle = r.U32();
  }
  WORD count = r.U16();
  t.x = static_cast<short>(r.U16());
  t.y = static_cast<short>(r.U16());
  t.cx = static_cast<short>(r.U16());
  t.cy = static_cast<short>(r.U16());
  t.menu = r.NameOrOrd();
  t.cls = r.NameOrOrd();
  NameOrOrdinal title = r.NameOrOrd();
  if (title.present && !title.ordinal) t.title = title.name;
  if (t.style & DS_SETFONT) {
    t.hasFont = true;
    t.pointSize = r.U16();
    if (t.ex) {
      t.weight = r.U16();
      t.italic = r.U8();
      t.charset = r.U8();
    }
    t.face = r.Str();
  }
  // Fields past the end read as zeros, the item count among them, so the header is checked before
  // the loop.
  if (!r.ok()) return false;
  for (WORD i = 0; i < count; ++i) {
    r.Align4();
    TemplateItem it;
    if (t.ex) {
      it.helpId = r.U32();
      it.exStyle = r.U32();
      it.style = r.U32();
    } else {
      it.style = r.U32();
      it.exStyle = r.U32();
    }
    it.x = static_cast<short>(r.U16());
    it.y = static_cast<short>(r.U16());
    it.cx = static_cast<short>(r.U16());
    it.cy = static_cast<short>(r.U16());
    it.id = t.ex ? r.U32() : r.U16();
    it.cls = r.NameOrOrd();
    it.text = r.NameOrOrd();
    if (!r.ok()) return false;
    // Remembered before the read moves on, because the item's data pointer must include the size
    // word.
    const BYTE* size_word = r.here();
    WORD extra = r.U16();
    if (extra) {
      it.data = size_word;
      it.dataSize = extra;
      r.Skip(extra);
    }
    if (!r.ok()) return false;
    if (!it.cls.present) return false;  // a control needs a class
    t.items.push_back(std::move(it));
  }
  // Lets FindDialogTemplateId compare just the bytes in use, without trailing padding of the
  // resource.
  t.length = r.pos();
  *out = std::move(t);
  return true;
}

}  // namespace platform::dlg

namespace platform {

WORD FindDialogTemplateId(HMODULE hModule, const void* tmpl) {
  const TN47ResourceTable* t = ModuleResourceTable(hModule);
  if (!t || !tmpl) return 0;
  const BYTE* given = static_cast<const BYTE*>(tmpl);
  // The same bytes: the caller passed the loaded resource itself.
  const TN47ResourceEntry* entries = TN47ResourceEntries(t);
  for (DWORD i = 0; i < t->count; ++i) {
    const TN47ResourceEntry& e = entries[i];
    if (!e.type_name_at && e.type_id == 5 && !e.name_at && TN47ResourceData(t, e) == given) return e.name_id;
  }
  // A copy: same length and bytes, apart from the style words of the header.
  WORD w1 = static_cast<WORD>(given[2] | (given[3] << 8));
  bool ex = given[0] == 1 && given[1] == 0 && w1 == 0xFFFF;
  // In the extended form the style follows version, signature, help id and extended style, 12
  // bytes in all; the plain form begins with it.
  size_t style_at = ex ? 12 : 0;
  for (DWORD i = 0; i < t->count; ++i) {
    const TN47ResourceEntry& e = entries[i];
    // Entries with a name have no number to return, and data too short to hold the style is passed
    // over.
    if (e.type_name_at || e.type_id != 5 || e.name_at || e.size < style_at + 4) continue;
    const BYTE* data = TN47ResourceData(t, e);
    dlg::DialogTemplate parsed;
    if (!dlg::ParseTemplate(data, e.size, &parsed)) continue;
    // The stored resource supplies the length, since the caller's template carries none.
    size_t n = parsed.length;
    // Byte by byte, so that a shorter foreign template is left at its first difference.
    bool same = true;
    // Skipping the four style bytes lets a caller's copy match after its style was changed.
    for (size_t k = 0; k < n && same; ++k)
      if ((k < style_at || k >= style_at + 4) && given[k] != data[k]) same = false;
    if (same) return e.name_id;
  }
  return 0;
}

}  // namespace platform
