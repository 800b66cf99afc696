// The resource compiler: parser of the source text, builders of the binary resource forms, and the
// C++ emitter of the module's resource table.
#include "rc_compile.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "rc_images.h"
#include "rc_styles.h"

namespace tn47rc {
namespace {

// ---- tokens -------------------------------------------------------------------------------------------

enum class Tok { Word, Number, String, Bar, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;     // word as written; string already unescaped (UTF-8)
  uint32_t number = 0;  // numbers
  int line = 0;
};

class Lexer {
 public:
  Lexer(std::string_view text, std::string file) : s_(text), file_(std::move(file)) { Advance(); }

  const Token& Peek() const { return cur_; }
  Token Next() {
    Token t = cur_;
    Advance();
    return t;
  }
  [[noreturn]] void Fail(const std::string& msg, int line = -1) const {
    throw CompileError(file_ + ":" + std::to_string(line < 0 ? cur_.line : line) + ": " + msg);
  }
  bool PeekWord(std::string_view w) const { return cur_.kind == Tok::Word && cur_.text == w; }
  void ExpectWord(std::string_view w) {
    if (!PeekWord(w)) Fail("expected " + std::string(w));
    Advance();
  }
  uint32_t ExpectNumber() {
    if (cur_.kind != Tok::Number) Fail("expected a number");
    return Next().number;
  }
  int32_t ExpectSigned() {
    bool neg = false;
    if (cur_.kind == Tok::Word && cur_.text == "-") {
      neg = true;
      Advance();
    }
    uint32_t v = ExpectNumber();
    if (v > 0x7fffffffu) Fail("number out of range");
    return neg ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
  }
  std::string ExpectString() {
    if (cur_.kind != Tok::String) Fail("expected a quoted string");
    return Next().text;
  }

 private:
  void Advance() {
    // Skip blanks and // comments.
    for (;;) {
      while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        if (s_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ + 1 < s_.size() && s_[pos_] == '/' && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    cur_ = Token{};
    cur_.line = line_;
    if (pos_ >= s_.size()) return;
    char c = s_[pos_];
    if (c == '|') {
      cur_.kind = Tok::Bar;
      ++pos_;
      return;
    }
    if (c == '-') {
      cur_.kind = Tok::Word;
      cur_.text = "-";
      ++pos_;
      return;
    }
    if (c == '"') {
      cur_.kind = Tok::String;
      ++pos_;
      std::string out;
      for (;;) {
        if (pos_ >= s_.size() || s_[pos_] == '\n') Fail("unterminated string", line_);
        char d = s_[pos_++];
        if (d == '"') break;
        if (d != '\\') {
          out += d;
          continue;
        }
        if (pos_ >= s_.size()) Fail("unterminated string", line_);
        char e = s_[pos_++];
        switch (e) {
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case '0':
            out += '\0';
            break;
          case '\\':
            out += '\\';
            break;
          case '"':
            out += '"';
            break;
          case 'x':
          case 'u': {
            size_t digits = e == 'x' ? 2 : 4;
            if (pos_ + digits > s_.size()) Fail("bad escape", line_);
            uint32_t v = 0;
            for (size_t i = 0; i < digits; ++i) {
              char h = s_[pos_++];
              if (!std::isxdigit(static_cast<unsigned char>(h))) Fail("bad escape", line_);
              v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
            }
            AppendUtf8(out, v);
            break;
          }
          default:
            Fail(std::string("unknown escape \\") + e, line_);
        }
      }
      cur_.text = std::move(out);
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t start = pos_;
      while (pos_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      std::string num(s_.substr(start, pos_ - start));
      try {
        size_t used = 0;
        unsigned long long v = std::stoull(num, &used, 0);
        if (used != num.size() || v > 0xffffffffull) Fail("bad number " + num, line_);
        cur_.kind = Tok::Number;
        cur_.number = static_cast<uint32_t>(v);
        cur_.text = num;
      } catch (const std::logic_error&) {
        Fail("bad number " + num, line_);
      }
      return;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      cur_.kind = Tok::Word;
      cur_.text = std::string(s_.substr(start, pos_ - start));
      return;
    }
    Fail(std::string("unexpected character '") + c + "'", line_);
  }

  static void AppendUtf8(std::string& out, uint32_t v) {
    if (v < 0x80) {
      out += static_cast<char>(v);
    } else if (v < 0x800) {
      out += static_cast<char>(0xC0 | (v >> 6));
      out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (v >> 12));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (v & 0x3F));
    }
  }

  std::string_view s_;
  std::string file_;
  size_t pos_ = 0;
  int line_ = 1;
  Token cur_;
};

// ---- byte building ------------------------------------------------------------------------------------

std::u16string Utf16(const std::string& s, const Lexer& lx) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    size_t n = 0;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else
      lx.Fail("text is not UTF-8");
    if (i + n > s.size()) lx.Fail("text is not UTF-8");
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) lx.Fail("text is not UTF-8");
      cp = (cp << 6) | (d & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

struct Bytes {
  std::vector<uint8_t> b;
  void U8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v & 0xff);
    U8((v >> 8) & 0xff);
  }
  void U32(uint32_t v) {
    U16(v & 0xffff);
    U16(v >> 16);
  }
  void Str(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Align4() {
    while (b.size() % 4) U8(0);
  }
};

// A name or ordinal field of a template (sz_Or_Ord).
struct NameOrId {
  bool present = false;
  bool ordinal = false;
  uint16_t id = 0;
  std::u16string name;
  void Write(Bytes& out) const {
    if (!present) {
      out.U16(0);
    } else if (ordinal) {
      out.U16(0xFFFF);
      out.U16(id);
    } else {
      out.Str(name);
    }
  }
};

std::u16string Upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// The predefined control classes the dialog manager knows by ordinal.
std::optional<uint16_t> ClassOrdinal(std::string_view name) {
  static const std::pair<std::string_view, uint16_t> kClasses[] = {
      {"BUTTON", 0x80}, {"EDIT", 0x81}, {"STATIC", 0x82}, {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
  std::string up(name);
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (auto& [n, v] : kClasses)
    if (n == up) return v;
  return std::nullopt;
}

// ---- the parser ---------------------------------------------------------------------------------------

class Compiler {
 public:
  // Compiles one source into the shared result; each source starts in the neutral language.
  void Source(std::string_view text, std::filesystem::path base, std::string file) {
    lx_ = std::make_unique<Lexer>(text, std::move(file));
    base_ = std::move(base);
    language_ = 0;
    while (lx_->Peek().kind != Tok::End) {
      Token t = lx_->Next();
      if (t.kind != Tok::Word) lx_->Fail("expected a resource statement", t.line);
      if (t.text == "LANGUAGE")
        language_ = static_cast<uint16_t>(Number16());
      else if (t.text == "DIALOG")
        Dialog();
      else if (t.text == "MENU")
        Menu();
      else if (t.text == "STRINGTABLE")
        StringTable();
      else if (t.text == "BITMAP")
        Bitmap();
      else if (t.text == "ICON")
        IconOrCursor(false);
      else if (t.text == "CURSOR")
        IconOrCursor(true);
      else if (t.text == "RCDATA")
        RawData(std::nullopt);
      else if (t.text == "VERSIONINFO")
        VersionInfo();
      else if (t.text == "RESOURCE") {
        NameOrId type = ResName();
        RawData(type);
      } else
        lx_->Fail("unknown statement " + t.text, t.line);
    }
  }

  CompileResult Finish() {
    FlushStrings();
    return std::move(result_);
  }

 private:
  uint32_t Number16() {
    uint32_t v = lx_->ExpectNumber();
    if (v > 0xffff) lx_->Fail("number must fit in 16 bits");
    return v;
  }

  // A resource name: an ordinal or a quoted name (kept upper-case, as the loader compares it).
  NameOrId ResName() {
    NameOrId n;
    n.present = true;
    if (lx_->Peek().kind == Tok::Number) {
      n.ordinal = true;
      n.id = static_cast<uint16_t>(Number16());
      if (n.id == 0) lx_->Fail("resource ordinal 0");
    } else {
      n.name = Upper(Utf16(lx_->ExpectString(), *lx_));
      if (n.name.empty()) lx_->Fail("empty resource name");
    }
    return n;
  }

  // A text field that may also be an ordinal (control text of an icon static, menu and class names).
  NameOrId TextOrId() {
    NameOrId n;
    n.present = true;
    if (lx_->Peek().kind == Tok::Number) {
      n.ordinal = true;
      n.id = static_cast<uint16_t>(Number16());
    } else {
      n.name = Utf16(lx_->ExpectString(), *lx_);
    }
    return n;
  }

  // term { | term }, term = number | NAME | NOT term (NOT clears the bits from what came before).
  uint32_t Style(uint32_t start) {
    uint32_t v = start;
    for (;;) {
      bool negate = false;
      if (lx_->PeekWord("NOT")) {
        lx_->Next();
        negate = true;
      }
      uint32_t term = 0;
      const Token& t = lx_->Peek();
      if (t.kind == Tok::Number) {
        term = lx_->Next().number;
      } else if (t.kind == Tok::Word) {
        auto sv = StyleValue(t.text);
        if (!sv) lx_->Fail("unknown style name " + t.text);
        term = *sv;
        lx_->Next();
      } else {
        lx_->Fail("expected a style");
      }
      v = negate ? (v & ~term) : (v | term);
      if (lx_->Peek().kind != Tok::Bar) break;
      lx_->Next();
    }
    return v;
  }

  void Add(const NameOrId& type, const NameOrId& name, std::vector<uint8_t> data) {
    Resource r;
    if (type.ordinal)
      r.type_id = type.id;
    else
      r.type_name = type.name;
    if (name.ordinal)
      r.name_id = name.id;
    else
      r.name = name.name;
    r.language = language_;
    r.data = std::move(data);
    for (const Resource& o : result_.resources)
      if (o.type_id == r.type_id && o.type_name == r.type_name && o.name_id == r.name_id && o.name == r.name &&
          o.language == r.language)
        lx_->Fail("duplicate resource");
    result_.resources.push_back(std::move(r));
  }
  static NameOrId TypeId(uint16_t id) {
    NameOrId n;
    n.present = n.ordinal = true;
    n.id = id;
    return n;
  }

  // DIALOG name [EX] ... END
  void Dialog() {
    NameOrId name = ResName();
    bool ex = false;
    if (lx_->PeekWord("EX")) {
      lx_->Next();
      ex = true;
    }
    uint32_t style = 0, exstyle = 0, help = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrId menu, cls, caption;
    bool font = false;
    uint32_t point = 0, weight = 0, italic = 0, charset = 1;
    std::u16string face;
    struct Item {
      uint32_t style = 0x50000000;  // WS_CHILD | WS_VISIBLE
      uint32_t exstyle = 0, help = 0, id = 0;
      int32_t x = 0, y = 0, cx = 0, cy = 0;
      NameOrId cls, text;
      std::vector<uint8_t> data;
    };
    std::vector<Item> items;
    for (;;) {
      Token t = lx_->Next();
      if (t.kind != Tok::Word) lx_->Fail("expected a dialog statement", t.line);
      if (t.text == "END") break;
      if (t.text == "STYLE")
        style = Style(style);
      else if (t.text == "EXSTYLE")
        exstyle = Style(exstyle);
      else if (t.text == "POS") {
        x = lx_->ExpectSigned();
        y = lx_->ExpectSigned();
        cx = lx_->ExpectSigned();
        cy = lx_->ExpectSigned();
      } else if (t.text == "CAPTION") {
        caption.name = Utf16(lx_->ExpectString(), *lx_);
      } else if (t.text == "MENU")
        menu = TextOrId();
      else if (t.text == "CLASS")
        cls = TextOrId();
      else if (t.text == "HELPID")
        help = lx_->ExpectNumber();
      else if (t.text == "FONT") {
        font = true;
        point = Number16();
        face = Utf16(lx_->ExpectString(), *lx_);
        if (lx_->Peek().kind == Tok::Number) {
          weight = Number16();
          italic = lx_->ExpectNumber() & 0xff;
          charset = lx_->ExpectNumber() & 0xff;
        }
      } else if (t.text == "CONTROL") {
        Item it;
        it.id = lx_->ExpectNumber();
        // Class: a known name (bare or quoted) becomes its ordinal, a number is an ordinal, else a name.
        const Token& c = lx_->Peek();
        it.cls.present = true;
        if (c.kind == Tok::Number) {
          it.cls.ordinal = true;
          it.cls.id = static_cast<uint16_t>(Number16());
        } else if (c.kind == Tok::Word || c.kind == Tok::String) {
          std::string cname = lx_->Next().text;
          if (auto o = ClassOrdinal(cname)) {
            it.cls.ordinal = true;
            it.cls.id = *o;
          } else {
            it.cls.name = Utf16(cname, *lx_);
          }
        } else {
          lx_->Fail("expected a control class");
        }
        it.text = TextOrId();
        it.x = lx_->ExpectSigned();
        it.y = lx_->ExpectSigned();
        it.cx = lx_->ExpectSigned();
        it.cy = lx_->ExpectSigned();
        for (;;) {
          if (lx_->PeekWord("STYLE"))
            lx_->Next(), it.style = Style(it.style);
          else if (lx_->PeekWord("EXSTYLE"))
            lx_->Next(), it.exstyle = Style(it.exstyle);
          else if (lx_->PeekWord("HELPID"))
            lx_->Next(), it.help = lx_->ExpectNumber();
          else if (lx_->PeekWord("DATA")) {
            lx_->Next();
            it.data = HexBytes(lx_->ExpectString());
          } else
            break;
        }
        if (!ex && it.id > 0xffff) lx_->Fail("control id must fit in 16 bits in a DIALOG without EX");
        items.push_back(std::move(it));
      } else {
        lx_->Fail("unknown dialog statement " + t.text, t.line);
      }
    }
    if (items.size() > 0xffff) lx_->Fail("too many controls");
    if (font) style |= 0x40;  // DS_SETFONT
    bool has_font = (style & 0x40) != 0;
    if (has_font && !font) lx_->Fail("DS_SETFONT without FONT");
    caption.present = true;  // the title is always a string, possibly empty
    Bytes b;
    if (ex) {
      b.U16(1);
      b.U16(0xFFFF);
      b.U32(help);
      b.U32(exstyle);
      b.U32(style);
    } else {
      b.U32(style);
      b.U32(exstyle);
    }
    b.U16(static_cast<uint32_t>(items.size()));
    for (int32_t v : {x, y, cx, cy}) b.U16(static_cast<uint16_t>(v));
    menu.Write(b);
    cls.Write(b);
    caption.Write(b);
    if (has_font) {
      b.U16(point);
      if (ex) {
        b.U16(weight);
        b.U8(italic);
        b.U8(charset);
      }
      b.Str(face);
    }
    for (const Item& it : items) {
      b.Align4();
      if (ex) {
        b.U32(it.help);
        b.U32(it.exstyle);
        b.U32(it.style);
      } else {
        b.U32(it.style);
        b.U32(it.exstyle);
      }
      for (int32_t v : {it.x, it.y, it.cx, it.cy}) b.U16(static_cast<uint16_t>(v));
      if (ex)
        b.U32(it.id);
      else
        b.U16(it.id);
      it.cls.Write(b);
      NameOrId text = it.text;
      text.present = true;
      text.Write(b);
      b.U16(static_cast<uint32_t>(it.data.size()));
      for (uint8_t d : it.data) b.U8(d);
    }
    Add(TypeId(5), name, std::move(b.b));
  }

  std::vector<uint8_t> HexBytes(const std::string& s) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : s)
      if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() % 2) lx_->Fail("DATA needs whole bytes");
    for (size_t i = 0; i < digits.size(); i += 2) {
      if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
          !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
        lx_->Fail("DATA is hexadecimal");
      out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    if (out.size() > 0xfff0) lx_->Fail("DATA too long");
    return out;
  }

  // MENU name [EX] items END; items: ITEM id "text" [flags], SEPARATOR, POPUP "text" [ID id] [flags] items END
  struct MenuItem {
    bool popup = false, separator = false;
    uint32_t id = 0, flags = 0, help = 0;
    std::u16string text;
    std::vector<MenuItem> children;
  };

  uint32_t MenuFlags(bool ex) {
    uint32_t f = 0;
    for (;;) {
      // Normal menus: MF_ bits; extended menus: MFS_ state bits.
      if (lx_->PeekWord("GRAYED"))
        f |= ex ? 0x3 : 0x1;
      else if (lx_->PeekWord("DISABLED"))
        f |= ex ? 0x3 : 0x2;
      else if (lx_->PeekWord("CHECKED"))
        f |= 0x8;
      else if (lx_->PeekWord("MENUBREAK"))
        f |= ex ? 0 : 0x40;
      else if (lx_->PeekWord("MENUBARBREAK"))
        f |= ex ? 0 : 0x20;
      else if (lx_->PeekWord("HELP"))
        f |= ex ? 0 : 0x4000;
      else if (lx_->PeekWord("DEFAULT"))
        f |= ex ? 0x1000 : 0;
      else
        break;
      lx_->Next();
    }
    return f;
  }

  std::vector<MenuItem> MenuItems(bool ex) {
    std::vector<MenuItem> items;
    for (;;) {
      Token t = lx_->Next();
      if (t.kind != Tok::Word) lx_->Fail("expected a menu statement", t.line);
      if (t.text == "END") break;
      MenuItem m;
      if (t.text == "SEPARATOR") {
        m.separator = true;
      } else if (t.text == "ITEM") {
        m.id = lx_->ExpectNumber();
        m.text = Utf16(lx_->ExpectString(), *lx_);
        m.flags = MenuFlags(ex);
        if (!ex && m.id > 0xffff) lx_->Fail("menu id must fit in 16 bits in a MENU without EX");
      } else if (t.text == "POPUP") {
        m.popup = true;
        m.text = Utf16(lx_->ExpectString(), *lx_);
        if (lx_->PeekWord("ID")) lx_->Next(), m.id = lx_->ExpectNumber();
        if (lx_->PeekWord("HELPID")) lx_->Next(), m.help = lx_->ExpectNumber();
        m.flags = MenuFlags(ex);
        m.children = MenuItems(ex);
        if (m.children.empty()) lx_->Fail("empty POPUP", t.line);
      } else {
        lx_->Fail("unknown menu statement " + t.text, t.line);
      }
      items.push_back(std::move(m));
    }
    return items;
  }

  static void WriteMenu(Bytes& b, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem& m = items[i];
      uint32_t flags = m.flags | (m.popup ? 0x10 : 0) | (i + 1 == items.size() ? 0x80 : 0);
      b.U16(flags);
      if (!m.popup) b.U16(m.separator ? 0 : m.id);
      b.Str(m.text);
      if (m.popup) WriteMenu(b, m.children);
    }
  }
  static void WriteMenuEx(Bytes& b, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem& m = items[i];
      b.Align4();
      b.U32(m.separator ? 0x800 : 0);  // MFT_SEPARATOR / MFT_STRING
      b.U32(m.flags);
      b.U32(m.id);
      b.U16((m.popup ? 0x01 : 0) | (i + 1 == items.size() ? 0x80 : 0));
      b.Str(m.text);
      if (m.popup) {
        b.Align4();
        b.U32(m.help);
        WriteMenuEx(b, m.children);
      }
    }
  }

  void Menu() {
    NameOrId name = ResName();
    bool ex = false;
    if (lx_->PeekWord("EX")) lx_->Next(), ex = true;
    std::vector<MenuItem> items = MenuItems(ex);
    if (items.empty()) lx_->Fail("empty MENU");
    Bytes b;
    if (ex) {
      b.U16(1);  // version
      b.U16(4);  // offset of the items after this word
      b.U32(0);  // help id
      WriteMenuEx(b, items);
    } else {
      b.U16(0);
      b.U16(0);
      WriteMenu(b, items);
    }
    Add(TypeId(4), name, std::move(b.b));
  }

  // STRINGTABLE id "text" ... END; strings are collected per language into blocks of 16.
  void StringTable() {
    for (;;) {
      if (lx_->PeekWord("END")) {
        lx_->Next();
        break;
      }
      uint32_t id = Number16();
      std::u16string text = Utf16(lx_->ExpectString(), *lx_);
      if (text.size() > 0xffff) lx_->Fail("string too long");
      auto key = std::make_pair(language_, id);
      if (strings_.count(key)) lx_->Fail("duplicate string " + std::to_string(id));
      strings_[key] = std::move(text);
    }
  }
  void FlushStrings() {
    std::map<std::pair<uint16_t, uint32_t>, std::vector<const std::u16string*>> blocks;
    for (auto& [key, text] : strings_) {
      auto& blk = blocks[{key.first, key.second / 16 + 1}];
      blk.resize(16, nullptr);
      blk[key.second % 16] = &text;
    }
    uint16_t saved = language_;
    for (auto& [key, blk] : blocks) {
      Bytes b;
      for (const std::u16string* s : blk) {
        if (!s) {
          b.U16(0);
          continue;
        }
        b.U16(static_cast<uint32_t>(s->size()));
        for (char16_t c : *s) b.U16(c);
      }
      language_ = key.first;
      Add(TypeId(6), TypeId(static_cast<uint16_t>(key.second)), std::move(b.b));
    }
    language_ = saved;
  }

  std::vector<uint8_t> ReadFile(const std::string& rel) {
    std::filesystem::path p = base_ / rel;
    std::ifstream in(p, std::ios::binary);
    if (!in) lx_->Fail("cannot read " + p.string());
    result_.dependencies.push_back(p.string());
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // PIXELS w h { COLOR "c" "#RRGGBB"|NONE } { "row" } END
  PixelImage Pixels() {
    PixelImage img;
    img.width = static_cast<int>(lx_->ExpectNumber());
    img.height = static_cast<int>(lx_->ExpectNumber());
    if (img.width < 1 || img.height < 1 || img.width > 256 || img.height > 256) lx_->Fail("PIXELS size 1..256");
    std::map<char, uint32_t> palette;  // 0xAARRGGBB
    while (lx_->PeekWord("COLOR")) {
      lx_->Next();
      std::string key = lx_->ExpectString();
      if (key.size() != 1) lx_->Fail("a palette key is one character");
      const Token& v = lx_->Peek();
      if (v.kind == Tok::Word && v.text == "NONE") {
        lx_->Next();
        palette[key[0]] = 0;
      } else {
        std::string hex = lx_->ExpectString();
        if (hex.size() != 7 || hex[0] != '#') lx_->Fail("colour as \"#RRGGBB\"");
        palette[key[0]] = 0xFF000000u | static_cast<uint32_t>(std::stoul(hex.substr(1), nullptr, 16));
      }
    }
    for (int row = 0; row < img.height; ++row) {
      std::string r = lx_->ExpectString();
      if (static_cast<int>(r.size()) != img.width)
        lx_->Fail("row " + std::to_string(row) + " is not " + std::to_string(img.width) + " wide");
      for (char c : r) {
        auto it = palette.find(c);
        if (it == palette.end()) lx_->Fail(std::string("colour '") + c + "' not in the palette");
        img.argb.push_back(it->second);
      }
    }
    lx_->ExpectWord("END");
    return img;
  }

  void Bitmap() {
    NameOrId name = ResName();
    if (lx_->PeekWord("PIXELS")) {
      lx_->Next();
      Add(TypeId(2), name, DibFromPixels(Pixels(), false));
      return;
    }
    std::string file = lx_->ExpectString();
    std::string err;
    auto dib = DibFromBmpFile(ReadFile(file), &err);
    if (!dib) lx_->Fail(file + ": " + err);
    Add(TypeId(2), name, std::move(*dib));
  }

  void IconOrCursor(bool cursor) {
    NameOrId name = ResName();
    std::vector<IconImage> images;
    uint32_t hx = 0, hy = 0;
    if (cursor && lx_->PeekWord("HOTSPOT")) {
      lx_->Next();
      hx = Number16();
      hy = Number16();
    }
    if (lx_->PeekWord("PIXELS")) {
      lx_->Next();
      IconImage im;
      PixelImage px = Pixels();
      im.width = px.width;
      im.height = px.height;
      im.hotspot_x = static_cast<uint16_t>(hx);
      im.hotspot_y = static_cast<uint16_t>(hy);
      im.bit_count = 32;
      im.dib = DibFromPixels(px, true);
      images.push_back(std::move(im));
    } else {
      std::string file = lx_->ExpectString();
      std::string err;
      if (!ImagesFromIcoFile(ReadFile(file), cursor, &images, &err)) lx_->Fail(file + ": " + err);
    }
    Bytes group;
    group.U16(0);
    group.U16(cursor ? 2 : 1);
    group.U16(static_cast<uint32_t>(images.size()));
    for (const IconImage& im : images) {
      uint16_t id = cursor ? ++next_cursor_id_ : ++next_icon_id_;
      std::vector<uint8_t> data;
      if (cursor) {
        data.push_back(im.hotspot_x & 0xff);
        data.push_back(im.hotspot_x >> 8);
        data.push_back(im.hotspot_y & 0xff);
        data.push_back(im.hotspot_y >> 8);
      }
      data.insert(data.end(), im.dib.begin(), im.dib.end());
      if (cursor) {
        group.U16(im.width);
        group.U16(im.height * 2);
        group.U16(1);
        group.U16(im.bit_count);
      } else {
        group.U8(im.width >= 256 ? 0 : im.width);
        group.U8(im.height >= 256 ? 0 : im.height);
        group.U8(im.color_count);
        group.U8(0);
        group.U16(1);
        group.U16(im.bit_count);
      }
      group.U32(static_cast<uint32_t>(data.size()));
      group.U16(id);
      Add(TypeId(cursor ? 1 : 3), TypeId(id), std::move(data));
    }
    Add(TypeId(cursor ? 12 : 14), name, std::move(group.b));
  }

  // VERSIONINFO name { FILEVERSION a b c d | PRODUCTVERSION a b c d | FILEFLAGSMASK n | FILEFLAGS n |
  // FILEOS n | FILETYPE n | FILESUBTYPE n } [ BLOCK "langcp" { VALUE "key" "text" } END ] END
  // -> VS_VERSIONINFO: the fixed file information, a StringFileInfo with one string table, and a
  // VarFileInfo whose Translation names that table's language and code page.
  void VersionInfo() {
    NameOrId name = ResName();
    uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u, 0, 0, 0, 0, 0x3F, 0, 0x40004, 2, 0, 0, 0};
    std::u16string block;
    std::vector<std::pair<std::u16string, std::u16string>> values;
    auto version = [&](int at) {
      uint32_t v[4];
      for (uint32_t& x : v) x = Number16();
      fixed[at] = (v[0] << 16) | v[1];
      fixed[at + 1] = (v[2] << 16) | v[3];
    };
    for (;;) {
      Token t = lx_->Next();
      if (t.kind != Tok::Word) lx_->Fail("expected a VERSIONINFO statement", t.line);
      if (t.text == "END") break;
      if (t.text == "FILEVERSION")
        version(2);
      else if (t.text == "PRODUCTVERSION")
        version(4);
      else if (t.text == "FILEFLAGSMASK")
        fixed[6] = lx_->ExpectNumber();
      else if (t.text == "FILEFLAGS")
        fixed[7] = lx_->ExpectNumber();
      else if (t.text == "FILEOS")
        fixed[8] = lx_->ExpectNumber();
      else if (t.text == "FILETYPE")
        fixed[9] = lx_->ExpectNumber();
      else if (t.text == "FILESUBTYPE")
        fixed[10] = lx_->ExpectNumber();
      else if (t.text == "BLOCK") {
        if (!block.empty()) lx_->Fail("one BLOCK per VERSIONINFO", t.line);
        std::string key = lx_->ExpectString();
        if (key.size() != 8 || key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          lx_->Fail("BLOCK names language and code page as 8 hexadecimal digits", t.line);
        block = Utf16(key, *lx_);
        for (;;) {
          Token v = lx_->Next();
          if (v.kind == Tok::Word && v.text == "END") break;
          if (v.kind != Tok::Word || v.text != "VALUE") lx_->Fail("expected VALUE or END", v.line);
          std::u16string k = Utf16(lx_->ExpectString(), *lx_);
          if (k.empty()) lx_->Fail("empty VALUE name", v.line);
          values.emplace_back(std::move(k), Utf16(lx_->ExpectString(), *lx_));
        }
      } else {
        lx_->Fail("unknown VERSIONINFO statement " + t.text, t.line);
      }
    }
    // One node: wLength, wValueLength, wType, key, padding to 4, value, padding, children.
    auto node = [](Bytes& out, const std::u16string& key, uint32_t value_length, uint32_t type,
                   const std::vector<uint8_t>& value, const std::vector<uint8_t>& children) {
      size_t start = out.b.size();
      out.U16(0);
      out.U16(value_length);
      out.U16(type);
      out.Str(key);
      out.Align4();
      out.b.insert(out.b.end(), value.begin(), value.end());
      out.Align4();
      out.b.insert(out.b.end(), children.begin(), children.end());
      size_t length = out.b.size() - start;
      out.b[start] = static_cast<uint8_t>(length & 0xff);
      out.b[start + 1] = static_cast<uint8_t>(length >> 8);
    };
    Bytes fixed_bytes;
    for (uint32_t v : fixed) fixed_bytes.U32(v);
    Bytes children;
    if (!block.empty()) {
      Bytes strings;
      for (auto& [k, v] : values) {
        Bytes text;
        text.Str(v);
        Bytes one;
        node(one, k, static_cast<uint32_t>(v.size() + 1), 1, text.b, {});
        strings.Align4();
        strings.b.insert(strings.b.end(), one.b.begin(), one.b.end());
      }
      Bytes table, file_info;
      node(table, block, 0, 1, {}, strings.b);
      node(file_info, u"StringFileInfo", 0, 1, {}, table.b);
      children.b = file_info.b;
      children.Align4();
      uint32_t code = static_cast<uint32_t>(std::stoul(std::string(block.begin(), block.end()), nullptr, 16));
      Bytes translation, var, var_info;
      translation.U16(code >> 16);     // language
      translation.U16(code & 0xffff);  // code page
      node(var, u"Translation", 4, 0, translation.b, {});
      node(var_info, u"VarFileInfo", 0, 1, {}, var.b);
      children.b.insert(children.b.end(), var_info.b.begin(), var_info.b.end());
    }
    Bytes root;
    node(root, u"VS_VERSION_INFO", 52, 0, fixed_bytes.b, children.b);
    if (root.b.size() > 0xffff) lx_->Fail("VERSIONINFO too long");
    Add(TypeId(16), name, std::move(root.b));
  }

  // RCDATA name "file" | RESOURCE type name "file"; DATA "hex" instead of a file.
  void RawData(std::optional<NameOrId> type) {
    NameOrId name = ResName();
    std::vector<uint8_t> data;
    if (lx_->PeekWord("DATA")) {
      lx_->Next();
      data = HexBytes(lx_->ExpectString());
    } else {
      data = ReadFile(lx_->ExpectString());
    }
    Add(type ? *type : TypeId(10), name, std::move(data));
  }

  std::unique_ptr<Lexer> lx_;
  std::filesystem::path base_;
  uint16_t language_ = 0;
  uint16_t next_icon_id_ = 0;
  uint16_t next_cursor_id_ = 0;
  std::map<std::pair<uint16_t, uint32_t>, std::u16string> strings_;
  CompileResult result_;
};

}  // namespace

CompileResult Compile(std::string_view text, const std::filesystem::path& base_dir, const std::string& file_name) {
  Compiler c;
  c.Source(text, base_dir, file_name);
  return c.Finish();
}

CompileResult CompileSources(const std::vector<SourceText>& sources) {
  Compiler c;
  for (const SourceText& s : sources) c.Source(s.text, s.base_dir, s.file_name);
  return c.Finish();
}

namespace {

constexpr uint32_t kTableMagic = 0x37344E54u;  // "TN47"
constexpr uint32_t kTableVersion = 2;
constexpr size_t kHeaderSize = 16, kEntrySize = 24;

void Put16At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32At(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  if (v > 0xffffffffu) throw CompileError("resource table larger than 4 GB");
  Put16At(b, at, static_cast<uint32_t>(v & 0xffff));
  Put16At(b, at + 2, static_cast<uint32_t>(v >> 16));
}

}  // namespace

std::vector<uint8_t> TableImage(const CompileResult& result) {
  const std::vector<Resource>& rs = result.resources;
  std::vector<uint8_t> t(kHeaderSize + kEntrySize * rs.size(), 0);
  // Names once each (a type name is shared by its resources), upper-case UTF-16 with a NUL.
  std::map<std::u16string, size_t> names;
  auto name_at = [&](const std::u16string& n) -> size_t {
    if (n.empty()) return 0;
    auto [it, added] = names.emplace(n, t.size());
    if (added) {
      for (char16_t c : n) {
        t.push_back(static_cast<uint8_t>(c));
        t.push_back(static_cast<uint8_t>(c >> 8));
      }
      t.insert(t.end(), 2, 0);
    }
    return it->second;
  };
  for (size_t i = 0; i < rs.size(); ++i) {
    const size_t e = kHeaderSize + kEntrySize * i;
    Put32At(t, e, name_at(rs[i].type_name));
    Put32At(t, e + 4, name_at(rs[i].name));
  }
  for (size_t i = 0; i < rs.size(); ++i) {
    const Resource& r = rs[i];
    const size_t e = kHeaderSize + kEntrySize * i;
    t.resize((t.size() + 7) & ~size_t{7}, 0);  // a resource's bytes are read as aligned records
    Put16At(t, e + 8, r.type_id);
    Put16At(t, e + 10, r.name_id);
    Put16At(t, e + 12, r.language);
    Put32At(t, e + 16, r.data.size());
    Put32At(t, e + 20, t.size());
    t.insert(t.end(), r.data.begin(), r.data.end());
  }
  t.resize((t.size() + 7) & ~size_t{7}, 0);
  Put32At(t, 0, kTableMagic);
  Put32At(t, 4, kTableVersion);
  Put32At(t, 8, rs.size());
  Put32At(t, 12, t.size());
  return t;
}

std::string EmitCpp(const CompileResult& result, const std::string& source_name) {
  const std::vector<uint8_t> image = TableImage(result);
  std::ostringstream o;
  o << "// Generated by tn47rc from " << source_name << ". Do not edit.\n"
    << "#include <platform/resources.h>\n\n"
    << "// " << result.resources.size() << " resources; the layout is TN47ResourceTable's, with offsets for "
    << "pointers.\n"
    << "extern \"C\" __attribute__((visibility(\"default\"))) alignas(8) const BYTE tn47_resource_table["
    << image.size() + 1 << "] =";
  // A string literal compiles far faster than a brace list of the same bytes; octal escapes have at most
  // three digits, so a digit that follows one is never read into it. Its NUL is the array's last byte.
  for (size_t k = 0; k < image.size() || k == 0; k += 64) {
    o << "\n    \"";
    for (size_t j = k; j < image.size() && j < k + 64; ++j) {
      unsigned c = image[j];
      if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?')
        o << static_cast<char>(c);
      else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        o << buf;
      }
    }
    o << "\"";
  }
  o << ";\n";
  return o.str();
}

namespace {

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xff));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutDword(std::vector<uint8_t>& out, uint32_t v) {
  PutWord(out, static_cast<uint16_t>(v & 0xffff));
  PutWord(out, static_cast<uint16_t>(v >> 16));
}

// A type or name of a resource header: 0xFFFF and the ordinal, or the text with its NUL.
void PutNameOrOrdinal(std::vector<uint8_t>& out, const std::u16string& text, uint16_t ordinal) {
  if (text.empty()) {
    PutWord(out, 0xffff);
    PutWord(out, ordinal);
    return;
  }
  for (char16_t c : text) PutWord(out, static_cast<uint16_t>(c));
  PutWord(out, 0);
}

void PadTo4(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

void PutEntry(std::vector<uint8_t>& out, const Resource& r, uint16_t memory_flags) {
  if (r.data.size() > 0xffffffffu) throw CompileError("resource too large for a resource file");
  std::vector<uint8_t> header;
  PutDword(header, static_cast<uint32_t>(r.data.size()));
  PutDword(header, 0);  // header size, set below
  PutNameOrOrdinal(header, r.type_name, r.type_id);
  PutNameOrOrdinal(header, r.name, r.name_id);
  PadTo4(header);
  PutDword(header, 0);  // data version
  PutWord(header, memory_flags);
  PutWord(header, r.language);
  PutDword(header, 0);  // version
  PutDword(header, 0);  // characteristics
  const uint32_t header_size = static_cast<uint32_t>(header.size());
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(header_size >> (8 * i));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), r.data.begin(), r.data.end());
  PadTo4(out);
}

}  // namespace

std::vector<uint8_t> ResFile(const CompileResult& result) {
  std::vector<uint8_t> out;
  Resource empty;  // the file's first entry: type 0, name 0, no data
  PutEntry(out, empty, 0);
  // Moveable, pure and discardable, as the platform's resource compiler marks them.
  for (const Resource& r : result.resources) PutEntry(out, r, 0x1030);
  return out;
}

}  // namespace tn47rc
