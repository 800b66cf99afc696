// Parsing and writing the readable description-file source.
#include "vdf_text.h"

#include <platform/strings.h>

#include <cstdio>
#include <sstream>

namespace vdf {

namespace {

// Blanks, tabs and carriage returns are cut at both ends. std::getline leaves the '\r' of a CRLF
// line in place, so without it here every value of a Windows-style source would end in a stray
// character. Text made up of such characters alone becomes the empty string.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Reads the pieces of one source line and knows its file name and line number, so any failure can
// say where it happened. ParseSource makes a new one per line; the methods keep no state between
// calls, and the position in the text travels through the caller's index i.
class Parser {
 public:
  Parser(const std::string& file, int line) : file_(file), line_(line) {}

  // Does not return. The callers rely on this: they go straight on after a failed check, without a
  // return or an else, and index the string as if the check had held.
  [[noreturn]] void Fail(const std::string& msg) const {
    throw Error(file_ + ":" + std::to_string(line_) + ": " + msg);
  }

  // A quoted string starting at s[i] == '"'; returns raw bytes (8-bit) or UTF-16 units.
  std::string QuotedBytes(const std::string& s, size_t& i) const {
    std::string out;
    // Steps over the opening quote without looking at it, so the caller must have checked that
    // s[i] is one.
    ++i;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i >= s.size()) Fail("unfinished escape");
      char e = s[i++];
      switch (e) {
        case '\\':
          out.push_back('\\');
          break;
        case '"':
          out.push_back('"');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'x':
          // Takes exactly two digits, so "\x41B" is the byte 0x41 followed by the letter B.
          out.push_back(static_cast<char>(Hex(s, i, 2)));
          break;
        default:
          Fail(std::string("unknown escape \\") + e + " in an 8-bit text");
      }
    }
    if (i >= s.size()) Fail("missing closing quote");
    // Leaves i just behind the closing quote, where callers look for whatever may follow on the
    // line.
    ++i;
    return out;
  }

  // Ordinary characters gather in run as UTF-8 and are converted together, because a multi-byte
  // character arrives one byte per loop step and cannot be converted in parts. The single-letter
  // escapes can join the run since they are ASCII, which UTF-8 leaves unchanged.
  std::u16string QuotedWide(const std::string& s, size_t& i) const {
    std::u16string out;
    std::string run;  // UTF-8 bytes not yet converted
    auto flush = [&] {
      try {
        out += Utf8ToUtf16(run);
      } catch (const Error& e) {
        // The converter knows nothing of the source position, so its message is thrown again with
        // file and line in front.
        Fail(e.what());
      }
      run.clear();
    };
    ++i;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c != '\\') {
        run.push_back(c);
        continue;
      }
      if (i >= s.size()) Fail("unfinished escape");
      char e = s[i++];
      switch (e) {
        case '\\':
          run.push_back('\\');
          break;
        case '"':
          run.push_back('"');
          break;
        case 'n':
          run.push_back('\n');
          break;
        case 'r':
          run.push_back('\r');
          break;
        case 't':
          run.push_back('\t');
          break;
        case 'u':
          flush();
          out.push_back(static_cast<char16_t>(Hex(s, i, 4)));
          break;
        default:
          Fail(std::string("unknown escape \\") + e + " in a text");
      }
    }
    if (i >= s.size()) Fail("missing closing quote");
    ++i;
    flush();
    return out;
  }

  // Reads exactly the given number of digits and moves i past them; a shorter run fails. For "E9"
  // v becomes 14, then 14 * 16 + 9 = 233. The callers ask for 2 or 4 digits, so the result fits
  // the byte or 16-bit unit they cast it to.
  unsigned Hex(const std::string& s, size_t& i, int digits) const {
    unsigned v = 0;
    for (int k = 0; k < digits; ++k, ++i) {
      if (i >= s.size() || !isxdigit(static_cast<unsigned char>(s[i]))) Fail("bad hexadecimal escape");
      char c = s[i];
      v = v * 16 + (isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10));
    }
    return v;
  }

  // A whole value: a quoted string (nothing may follow) or the trimmed rest of the line.
  std::string TextValue(const std::string& v) const {
    // Escapes are decoded in the quoted form only. A bare value is handed back unchanged,
    // backslashes included.
    if (!v.empty() && v[0] == '"') {
      size_t i = 0;
      std::string out = QuotedBytes(v, i);
      if (!Trim(v.substr(i)).empty()) Fail("text after the closing quote");
      return out;
    }
    return v;
  }

  std::u16string WideValue(const std::string& v) const {
    if (v.empty() || v[0] != '"') Fail("a text in double quotes is expected");
    size_t i = 0;
    std::u16string out = QuotedWide(v, i);
    if (!Trim(v.substr(i)).empty()) Fail("text after the closing quote");
    return out;
  }

  // Accepts INT32_MIN up to UINT32_MAX, so that signed and unsigned 32-bit fields share one
  // reader. Callers that cast to int32_t turn the upper half into negative numbers: 0xFFFFFFFF
  // becomes -1. A leading zero does not mean octal; "010" is ten.
  int64_t Number(const std::string& t) const {
    if (t.empty()) Fail("a number is expected");
    size_t used = 0;
    long long v = 0;
    try {
      bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
      v = hex ? std::stoll(t.substr(2), &used, 16) : std::stoll(t, &used, 10);
      // stoll counted from behind the prefix, so its two characters are added before the
      // comparison with the full length. For "0x1F" it reports 2, which makes 4, the whole text.
      if (hex) used += 2;
    } catch (...) {
      // Reached both for text that is no number and for one too large for 64 bits, as stoll throws
      // in either case.
      Fail("\"" + t + "\" is not a number");
    }
    // stoll stops quietly at the first character it cannot use, so "12ab" would pass as 12 without
    // this test.
    if (used != t.size()) Fail("\"" + t + "\" is not a number");
    if (v < INT32_MIN || v > UINT32_MAX) Fail("\"" + t + "\" does not fit 32 bits");
    return v;
  }

  // Splits at white space; an empty value gives an empty list, not an error.
  std::vector<int32_t> Numbers(const std::string& v) const {
    std::istringstream in(v);
    std::vector<int32_t> out;
    std::string t;
    while (in >> t) out.push_back(static_cast<int32_t>(Number(t)));
    return out;
  }

  // "key = value": key may be quoted; value is returned untrimmed of quotes.
  void KeyValue(const std::string& line, std::string* key, std::string* value) const {
    // A bare name ends at the first "=", so later ones belong to the value: "a = b=c" gives the
    // name "a" and the value "b=c". A name that itself contains "=" has to be quoted.
    size_t i = 0;
    if (!line.empty() && line[0] == '"') {
      *key = QuotedBytes(line, i);
      size_t eq = line.find_first_not_of(" \t", i);
      if (eq == std::string::npos || line[eq] != '=') Fail("\"=\" expected after the name");
      *value = Trim(line.substr(eq + 1));
      return;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) Fail("\"name = value\" expected");
    *key = Trim(line.substr(0, eq));
    if (key->empty()) Fail("a name is expected before \"=\"");
    *value = Trim(line.substr(eq + 1));
  }

  // A keyword after "option" or "machine": quoted or one word.
  std::string Word(const std::string& rest) const {
    std::string r = Trim(rest);
    if (r.empty()) Fail("a keyword is expected");
    if (r[0] == '"') return TextValue(r);
    if (r.find_first_of(" \t") != std::string::npos) Fail("a keyword with blanks must be quoted");
    return r;
  }

 private:
  const std::string& file_;
  int line_;
};

// Works in two passes over the field type. The first turns the text into the C++ type the field
// needs, the second hands it to the record. Only the second is inside the try: the parser's own
// errors already carry file and line and would get them twice.
void SetField(const Parser& p, OptionRecord& r, const std::string& name, const std::string& value) {
  const Field* f = FindField(r.layout(), name);
  if (!f) p.Fail(std::string("layout ") + r.layout().name + " has no field \"" + name + "\"");
  std::string text;
  std::u16string wide;
  std::vector<int32_t> numbers;
  int64_t number = 0;
  switch (f->type) {
    case FieldType::Astr:
    case FieldType::Chars:
      text = p.TextValue(value);
      break;
    case FieldType::Wstr:
      wide = p.WideValue(value);
      break;
    case FieldType::I32s:
      numbers = p.Numbers(value);
      break;
    default:
      // The scalar types, whatever their width or sign, are passed on as the same int64_t.
      number = p.Number(value);
      break;
  }
  try {
    switch (f->type) {
      case FieldType::Astr:
      case FieldType::Chars:
        r.Set(name, text);
        break;
      case FieldType::Wstr:
        r.Set(name, wide);
        break;
      case FieldType::I32s:
        r.Set(name, numbers);
        break;
      default:
        r.Set(name, number);
        break;
    }
  } catch (const Error& e) {
    p.Fail(e.what());
  }
}

// Named values of the edit-field lines; a plain number is taken as it stands.
struct NamedValue {
  const char* name;
  int32_t value;
};
// These tables serve both directions: NamedOrNumber reads through them and NameOf writes through
// them. A changed name or number therefore affects existing sources as well as new output.
constexpr NamedValue kLengthKinds[] = {{"chars", 101}, {"ansi", 102}, {"utf8", 103}, {"none", 104}};
constexpr NamedValue kFilterKinds[] = {{"any", 0}, {"allow", 107}, {"deny", 108}};
constexpr NamedValue kCheckKinds[] = {{"text", 112}, {"numeric", 113}, {"none", 115}};
constexpr NamedValue kExtraCheckKinds[] = {{"length", 114}};

// The names are tried first, then the word must be a number. This lets a source carry a kind that
// has no name in the table.
template <size_t N>
int32_t NamedOrNumber(const Parser& p, const std::string& word, const NamedValue (&names)[N]) {
  for (const NamedValue& n : names)
    if (word == n.name) return n.value;
  return static_cast<int32_t>(p.Number(word));
}

// A value without a name is written in decimal, which NamedOrNumber reads back to the same value.
template <size_t N>
std::string NameOf(int32_t value, const NamedValue (&names)[N]) {
  for (const NamedValue& n : names)
    if (value == n.value) return n.name;
  return std::to_string(value);
}

// "none" stands for kNoEditValue, and FormatSource writes that value as "none" again.
int32_t ValueOrNone(const Parser& p, const std::string& v) {
  return v == "none" ? kNoEditValue : static_cast<int32_t>(p.Number(v));
}

// "KIND" or "KIND list": the first word, then the rest of the line.
void SplitKind(const std::string& v, std::string* kind, std::string* rest) {
  // Without a blank sp is npos, and substr(0, npos) yields the whole text as the kind.
  size_t sp = v.find_first_of(" \t");
  *kind = v.substr(0, sp);
  *rest = sp == std::string::npos ? std::string() : Trim(v.substr(sp));
}

// Handles one line of an editfield section. The limits and the default go into the section itself,
// the rest into its edit block. Lines may come in any order, and a repeated one replaces the
// earlier value.
void ParseEditFieldLine(const Parser& p, Section& sec, const std::string& key, const std::string& value) {
  EditFieldSpec& e = sec.edit;
  std::string kind, rest;
  if (key == "min") {
    sec.min = ValueOrNone(p, value);
  } else if (key == "max") {
    sec.max = ValueOrNone(p, value);
  } else if (key == "default") {
    sec.def = static_cast<int32_t>(p.Number(value));
  } else if (key == "reserved") {
    std::vector<int32_t> v = p.Numbers(value);
    if (v.size() > 6) p.Fail("reserved holds at most 6 values");
    // Slots the line does not name are set to 0, so nothing is left over from an earlier reserved
    // line.
    for (size_t i = 0; i < 6; ++i) e.reserved[i] = i < v.size() ? v[i] : 0;
  } else if (key == "length") {
    e.lengthKind = NamedOrNumber(p, value, kLengthKinds);
  } else if (key == "minlength") {
    e.minLength = static_cast<int32_t>(p.Number(value));
  } else if (key == "maxlength") {
    e.maxLength = static_cast<int32_t>(p.Number(value));
  } else if (key == "letters" || key == "digits") {
    SplitKind(value, &kind, &rest);
    CharBlock& b = key == "letters" ? e.letters : e.digits;
    b.kind = NamedOrNumber(p, kind, kFilterKinds);
    b.bytes = rest.empty() ? std::string() : p.TextValue(rest);
    // TextValue also takes bare text, so the quotes are insisted on here: "letters = allow abc"
    // fails, while allow "" is accepted as an explicitly empty list.
    if (!rest.empty() && rest[0] != '"') p.Fail("the list of " + key + " is a text in double quotes");
  } else if (key == "symbols") {
    SplitKind(value, &kind, &rest);
    e.symbols.kind = NamedOrNumber(p, kind, kFilterKinds);
    // WideValue refuses text without quotes by itself, so no further check is needed as there is
    // for letters and digits.
    e.symbols.units = rest.empty() ? std::u16string() : p.WideValue(rest);
  } else if (key == "doublebyte") {
    SplitKind(value, &kind, &rest);
    e.doubleByte.kind = NamedOrNumber(p, kind, kFilterKinds);
    // The codes below are appended, so a repeated line has to start from an empty list.
    e.doubleByte.bytes.clear();
    for (int32_t code : p.Numbers(rest)) {
      if (code < 0 || code > 0xFFFF) p.Fail("a double-byte code has 16 bits");
      // Each code becomes two bytes, high byte first: 0x8140 is stored as 0x81, 0x40. FormatSource
      // joins them again in the same order.
      e.doubleByte.bytes.push_back(static_cast<char>(code >> 8));  // lead byte first
      e.doubleByte.bytes.push_back(static_cast<char>(code & 0xFF));
    }
  } else if (key == "check" || key == "extracheck") {
    SplitKind(value, &kind, &rest);
    int32_t* block = key == "check" ? e.check : e.extraCheck;
    // The two lines share their layout but not their names: "text" is valid only for check and
    // "length" only for extracheck.
    block[0] = key == "check" ? NamedOrNumber(p, kind, kCheckKinds) : NamedOrNumber(p, kind, kExtraCheckKinds);
    std::vector<int32_t> slots = p.Numbers(rest);
    if (slots.size() > 4) p.Fail(key + " takes a kind and at most four numbers");
    // Slot 0 holds the kind, so the numbers go to slots 1 to 4, with 0 for those left out.
    for (size_t i = 0; i < 4; ++i) block[i + 1] = i < slots.size() ? slots[i] : 0;
  } else {
    p.Fail("unknown line \"" + key + "\" in an editfield section");
  }
}

}  // namespace

// Reads line by line. A "[name] kind" line opens a section, and the lines after it are read
// according to that section's kind until the next such line. Defaults named on section lines are
// only noted on the way and resolved at the end, because the entries they refer to come later in
// the text. The first error throws, and no partial document is returned.
Document ParseSource(const std::string& text, const std::string& fileName) {
  Document doc;
  // Defaults named on strings section lines: the section's place, the key, where it was named.
  struct StringDefault {
    // A position in the section list, not a pointer, so it still holds after more sections have
    // been added.
    size_t section;
    std::string key;
    std::string where;
  };
  std::vector<StringDefault> stringDefaults;
  // Where the next line goes: the open section and, inside it, the option record or machine last
  // begun. Each is taken anew when an element is added, since a growing list may move its
  // elements.
  Section* sec = nullptr;
  OptionRecord* rec = nullptr;
  Machine* machine = nullptr;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    Parser p(fileName, lineNo);
    std::string line = Trim(raw);
    // "#" starts a comment only as the first character of a line; later in a line it is part of
    // the text.
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) p.Fail("missing \"]\"");
      std::string name = line.substr(1, close - 1);
      if (name.empty() || name.size() > 31) p.Fail("a section name has 1 to 31 characters");
      // Words after the name: the kind, the layout, and default=KEYWORD (quoted when it has blanks).
      std::string rest = line.substr(close + 1), def, layout;
      // Everything behind "default=" belongs to the default, so it has to be the last thing on the
      // line. It is cut off before the remaining words are split, since a quoted keyword may
      // contain blanks.
      size_t defAt = rest.find("default=");
      if (defAt != std::string::npos) {
        // 8 is the length of "default=".
        std::string value = Trim(rest.substr(defAt + 8));
        if (!value.empty() && value[0] == '"') {
          size_t i = 0;
          def = p.QuotedBytes(value, i);
          if (!Trim(value.substr(i)).empty()) p.Fail("unexpected text after the default");
        } else {
          def = value;
          if (def.find_first_of(" \t") != std::string::npos) p.Fail("a default with blanks must be quoted");
        }
        if (def.empty()) p.Fail("default= needs a keyword");
        rest = rest.substr(0, defAt);
      }
      std::istringstream words(rest);
      std::string kindName, w;
      words >> kindName;
      SectionKind kind;
      if (!KindFromName(kindName, &kind)) p.Fail("unknown section kind \"" + kindName + "\"");
      while (words >> w) {
        // Only an options section takes a second word, its record layout. A further word, or one
        // after another kind, is an error.
        if (kind == SectionKind::Options && layout.empty())
          layout = w;
        else
          p.Fail("unexpected \"" + w + "\"");
      }
      switch (kind) {
        case SectionKind::Strings:
          sec = &doc.Strings(name);
          break;
        case SectionKind::Values:
          sec = &doc.Values(name);
          break;
        case SectionKind::Values288:
          sec = &doc.Values288(name);
          break;
        case SectionKind::Range:
          // The zeros hold the place until the min, max and default lines arrive; a value whose
          // line is missing stays 0.
          sec = &doc.Range(name, 0, 0, 0);
          break;
        case SectionKind::Pair:
          sec = &doc.Pair(name, 0, 0);
          break;
        case SectionKind::Machine:
          sec = &doc.Machines(name);
          break;
        case SectionKind::Single:
          sec = &doc.Single(name, {});
          break;
        case SectionKind::Options:
          // Checked here so that the message carries the line and the name as it was written.
          if (!FindLayout(layout)) p.Fail("options need a known record layout, not \"" + layout + "\"");
          sec = &doc.Options(name, layout);
          break;
        case SectionKind::EditField:
          sec = &doc.EditField(name);
          break;
      }
      if (!def.empty()) {
        if (kind != SectionKind::Options && kind != SectionKind::Strings)
          p.Fail("only option and strings sections have a default");
        // Resolved when the section ends.
        if (kind == SectionKind::Options)
          sec->strings.push_back(StringItem{def, {}, {}, false});
        else
          stringDefaults.push_back({doc.sections().size() - 1, def, fileName + ":" + std::to_string(lineNo)});
      }
      // Without this reset, a field line directly after a new section line would be written into a
      // record or machine of the previous section.
      rec = nullptr;
      machine = nullptr;
      continue;
    }
    if (!sec) p.Fail("a line outside any section");
    std::string key, value;
    switch (sec->kind) {
      case SectionKind::Strings: {
        p.KeyValue(line, &key, &value);
        StringItem item{key, {}, {}, false};
        size_t i = 0;
        // QuotedWide skips its first character unseen, so the opening quote has to be verified
        // before the call.
        if (value.empty() || value[0] != '"') p.Fail("a text in double quotes is expected");
        item.value = p.QuotedWide(value, i);
        std::string rest = Trim(value.substr(i));
        if (!rest.empty()) {
          if (rest.rfind("ansi", 0) != 0) p.Fail("only \"ansi \\\"...\\\"\" may follow the text");
          // Kept apart from the text itself, so that an empty ansi text differs from none at all.
          item.hasAnsi = true;
          item.ansi = p.TextValue(Trim(rest.substr(4)));
        }
        sec->strings.push_back(item);
        break;
      }
      case SectionKind::Values:
      case SectionKind::Values288: {
        p.KeyValue(line, &key, &value);
        std::string text = p.TextValue(value);
        // The lengths are compared after the escapes are decoded, so "\x41" counts as one
        // character.
        size_t max = sec->kind == SectionKind::Values ? 31 : 255;
        if (key.size() > 31) p.Fail("name \"" + key + "\" is longer than 31 characters");
        if (text.size() > max) p.Fail("value of " + key + " is longer than " + std::to_string(max) + " characters");
        sec->values.emplace_back(key, text);
        break;
      }
      case SectionKind::Range:
      case SectionKind::Pair:
        p.KeyValue(line, &key, &value);
        if (key == "min")
          sec->min = static_cast<int32_t>(p.Number(value));
        else if (key == "max")
          sec->max = static_cast<int32_t>(p.Number(value));
        else if (key == "default" && sec->kind == SectionKind::Range)
          sec->def = static_cast<int32_t>(p.Number(value));
        else
          p.Fail("unknown line \"" + key + "\" in a " + KindName(sec->kind) + " section");
        break;
      case SectionKind::Single:
        p.KeyValue(line, &key, &value);
        if (key != "values") p.Fail("a single section holds \"values = ...\"");
        sec->single = p.Numbers(value);
        break;
      case SectionKind::Machine:
        // The trailing blank is part of the test. A quoted name does not match it, since its line
        // begins with the quote, and so is read as a value line.
        if (line.rfind("machine ", 0) == 0) {
          std::string name = p.Word(line.substr(8));
          if (name.size() > 31) p.Fail("machine name is longer than 31 characters");
          sec->machines.push_back(Machine{name, {}});
          machine = &sec->machines.back();
          break;
        }
        // Values belong to the machine named last, so one has to be named before the first value.
        if (!machine) p.Fail("\"machine NAME\" expected");
        p.KeyValue(line, &key, &value);
        value = p.TextValue(value);
        if (key.size() > 31) p.Fail("name \"" + key + "\" is longer than 31 characters");
        if (value.size() > 127) p.Fail("value of " + key + " is longer than 127 characters");
        machine->values.emplace_back(key, value);
        break;
      case SectionKind::EditField:
        p.KeyValue(line, &key, &value);
        ParseEditFieldLine(p, *sec, key, value);
        break;
      case SectionKind::Options:
        // A lone "option" is let in so that Word reports the missing keyword; otherwise the line
        // would be taken for a field line and give a misleading message. Six characters are cut,
        // and Word trims the blank that remains.
        if (line.rfind("option ", 0) == 0 || line == "option") {
          std::string kw = p.Word(line.substr(6));
          try {
            rec = &sec->Add(kw);
          } catch (const Error& e) {
            p.Fail(e.what());
          }
          break;
        }
        if (!rec) p.Fail("\"option KEYWORD\" expected");
        p.KeyValue(line, &key, &value);
        // The keyword is a field of the layout like the others, so SetField would find it and
        // overwrite what the option line gave.
        if (key == "keyword") p.Fail("the keyword is given on the option line");
        SetField(p, *rec, key, value);
        break;
    }
  }
  // Resolve the defaults named on the section lines: a strings section's names one of its keys.
  for (const StringDefault& d : stringDefaults) {
    Section& section = doc.sections()[d.section];
    // -1 marks "not found" for the test after the loop. If a key occurs twice, the first one is
    // taken.
    section.defaultIndex = -1;
    for (size_t i = 0; i < section.strings.size(); ++i)
      if (section.strings[i].key == d.key) {
        section.defaultIndex = static_cast<int>(i);
        break;
      }
    if (section.defaultIndex < 0) throw Error(d.where + ": the default \"" + d.key + "\" is no key of the section");
  }
  // Runs after the whole text is read, so a default may name an option that stands anywhere in its
  // section.
  for (Section& s : doc.sections()) {
    if (s.kind != SectionKind::Options || s.strings.empty()) continue;
    std::string def = s.strings.front().key;
    // The borrowed entry has to go before the document is returned, or the options section would
    // keep a string that is not its own.
    s.strings.clear();
    try {
      s.Default(def);
    } catch (const Error& e) {
      // The line number was not kept for options sections, so this message names the file alone.
      throw Error(fileName + ": " + e.what());
    }
  }
  return doc;
}

// ---- Writing ----

namespace {

// Tells whether a name can stand without quotes. The characters refused are those the reader gives
// a meaning to, such as "=" as separator or "#" and "[" at the start of a line, together with
// blanks, control characters and bytes outside ASCII.
bool PlainWord(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= ' ' || c >= 0x7F || c == '"' || c == '=' || c == '#' || c == '[' || c == ']') return false;
  return true;
}

std::string QuoteBytes(const std::string& s) {
  std::string out = "\"";
  // The bytes must be unsigned: a negative char would be widened with its sign and printed by %02X
  // as FFFFFFE9 instead of E9.
  for (unsigned char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char buf[8];
          // Always two digits, the number QuotedBytes expects, so a following character that looks
          // like a digit is not drawn into the escape.
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

std::string QuoteWide(const std::u16string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    // A high surrogate followed by a low one is one character and must be converted as a unit:
    // D83D DE00 becomes a single four-byte UTF-8 sequence. A half without its partner has no valid
    // UTF-8 form and falls to the escape branch below.
    bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    if (pair) {
      out += platform::WideToUtf8(s.substr(i, 2));
      // The second half has been written together with the first, so it is skipped.
      ++i;
    } else if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'"') {
      out += "\\\"";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += platform::WideToUtf8(std::u16string_view(&s[i], 1));
    }
  }
  return out + "\"";
}

// A values-section value stays bare when it reads back the same.
std::string BareOrQuoted(const std::string& s) {
  // Blanks at the ends would be trimmed by the reader and a leading quote would be taken for a
  // quoted text, so these need quotes, as does an empty value. A quote, "=", "#" or backslash
  // further inside is harmless, because a bare value is not interpreted.
  bool bare = !s.empty() && s[0] != '"' && s.front() != ' ' && s.back() != ' ';
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) bare = false;
  return bare ? s : QuoteBytes(s);
}

std::string KeyText(const std::string& s) { return PlainWord(s) ? s : QuoteBytes(s); }

}  // namespace

// Writes the document in the form ParseSource reads. Empty and zero record fields are left out to
// keep the source short, and an empty line separates the sections.
std::string FormatSource(const Document& doc) {
  std::ostringstream out;
  bool first = true;
  for (const Section& s : doc.sections()) {
    if (!first) out << "\n";
    first = false;
    out << "[" << s.name << "] " << KindName(s.kind);
    if (s.kind == SectionKind::Options) {
      out << " " << s.layout->name;
      // A default at index 0 is not written for options. For strings sections, below, index 0 is
      // named too, and a negative index means there is no default.
      if (s.defaultIndex > 0 && s.defaultIndex < static_cast<int>(s.records.size()))
        out << " default=" << KeyText(s.records[s.defaultIndex].keyword());
    }
    if (s.kind == SectionKind::Strings && s.defaultIndex >= 0 && s.defaultIndex < static_cast<int>(s.strings.size()))
      out << " default=" << KeyText(s.strings[s.defaultIndex].key);
    out << "\n";
    switch (s.kind) {
      case SectionKind::Strings:
        for (const auto& i : s.strings) {
          out << KeyText(i.key) << " = " << QuoteWide(i.value);
          // Decided by the flag and not by the length, so an empty ansi text is still written as
          // "".
          if (i.hasAnsi) out << " ansi " << QuoteBytes(i.ansi);
          out << "\n";
        }
        break;
      case SectionKind::Values:
      case SectionKind::Values288:
        for (const auto& v : s.values) out << KeyText(v.first) << " = " << BareOrQuoted(v.second) << "\n";
        break;
      case SectionKind::Range:
        out << "min = " << s.min << "\nmax = " << s.max << "\ndefault = " << s.def << "\n";
        break;
      case SectionKind::Pair:
        out << "min = " << s.min << "\nmax = " << s.max << "\n";
        break;
      case SectionKind::Single:
        out << "values =";
        for (int32_t v : s.single) out << " " << v;
        out << "\n";
        break;
      case SectionKind::Machine:
        for (const Machine& m : s.machines) {
          out << "machine " << KeyText(m.name) << "\n";
          for (const auto& v : m.values) out << "  " << KeyText(v.first) << " = " << BareOrQuoted(v.second) << "\n";
        }
        break;
      case SectionKind::EditField: {
        const EditFieldSpec& e = s.edit;
        // Used for min and max only; the default line is read as a plain number, so it is written
        // as one.
        auto valueText = [](int32_t v) { return v == kNoEditValue ? std::string("none") : std::to_string(v); };
        out << "min = " << valueText(s.min) << "\nmax = " << valueText(s.max) << "\ndefault = " << s.def << "\n";
        // The line is left out when all the values are 0; otherwise all of them are written, zeros
        // included, since their position counts.
        bool anyReserved = false;
        for (int32_t r : e.reserved) anyReserved = anyReserved || r != 0;
        if (anyReserved) {
          out << "reserved =";
          for (int32_t r : e.reserved) out << " " << r;
          out << "\n";
        }
        out << "length = " << NameOf(e.lengthKind, kLengthKinds) << "\nminlength = " << e.minLength
            << "\nmaxlength = " << e.maxLength << "\n";
        // A list is written when it has characters or when its kind reads one (an empty allow list
        // removes the whole class).
        auto listed = [](const CharBlock& b, bool empty) { return !empty || b.kind == 107 || b.kind == 108; };
        out << "letters = " << NameOf(e.letters.kind, kFilterKinds);
        if (listed(e.letters, e.letters.bytes.empty())) out << " " << QuoteBytes(e.letters.bytes);
        out << "\ndigits = " << NameOf(e.digits.kind, kFilterKinds);
        if (listed(e.digits, e.digits.bytes.empty())) out << " " << QuoteBytes(e.digits.bytes);
        out << "\nsymbols = " << NameOf(e.symbols.kind, kFilterKinds);
        if (listed(e.symbols, e.symbols.units.empty())) out << " " << QuoteWide(e.symbols.units);
        out << "\ndoublebyte = " << NameOf(e.doubleByte.kind, kFilterKinds);
        // The loop below takes two bytes at a time, so an odd count would make it read past the
        // end of the list.
        if (e.doubleByte.bytes.size() % 2) throw Error("edit field " + s.name + " has an odd double-byte list");
        for (size_t i = 0; i < e.doubleByte.bytes.size(); i += 2) {
          char buf[8];
          // Four digits behind the 0x, high byte first: the bytes 0x81 and 0x40 give 0x8140.
          std::snprintf(buf, sizeof buf, "0x%02X%02X", static_cast<unsigned char>(e.doubleByte.bytes[i]),
                        static_cast<unsigned char>(e.doubleByte.bytes[i + 1]));
          out << " " << buf;
        }
        out << "\ncheck = " << NameOf(e.check[0], kCheckKinds);
        for (int i = 1; i < 5; ++i) out << " " << e.check[i];
        out << "\nextracheck = " << NameOf(e.extraCheck[0], kExtraCheckKinds);
        for (int i = 1; i < 5; ++i) out << " " << e.extraCheck[i];
        out << "\n";
        break;
      }
      case SectionKind::Options:
        for (const OptionRecord& r : s.records) {
          out << "option " << KeyText(r.keyword()) << "\n";
          // Starts at 1 because field 0 of a layout is the keyword, which the option line has
          // already given.
          for (size_t k = 1; k < r.layout().fields.size(); ++k) {
            const Field& f = r.layout().fields[k];
            switch (f.type) {
              case FieldType::Astr:
              case FieldType::Chars: {
                std::string t = r.Text(f);
                if (!t.empty()) out << "  " << f.name << " = " << QuoteBytes(t) << "\n";
                break;
              }
              case FieldType::Wstr: {
                std::u16string t = r.Wide(f);
                if (!t.empty()) out << "  " << f.name << " = " << QuoteWide(t) << "\n";
                break;
              }
              case FieldType::I32s: {
                // Only zeros at the end are dropped: {5, 0, 3, 0} is written as "5 0 3". Those in
                // between must stay, or the later numbers would move to other slots.
                std::vector<int32_t> v = r.Ints(f);
                while (!v.empty() && v.back() == 0) v.pop_back();
                if (v.empty()) break;
                out << "  " << f.name << " =";
                for (int32_t x : v) out << " " << x;
                out << "\n";
                break;
              }
              case FieldType::U32: {
                int64_t v = r.Int(f);
                if (v) {
                  char buf[24];
                  // At least six digits, so 255 appears as 0x0000FF. The prefix makes Number read
                  // the value as hexadecimal.
                  std::snprintf(buf, sizeof buf, "0x%06llX", static_cast<unsigned long long>(v));
                  out << "  " << f.name << " = " << buf << "\n";
                }
                break;
              }
              default: {
                int64_t v = r.Int(f);
                if (v) out << "  " << f.name << " = " << v << "\n";
                break;
              }
            }
          }
        }
        break;
    }
  }
  return out.str();
}

}  // namespace vdf
