// Description-file writer and its reverse (ReadDocument).
#include "vdf_writer.h"

#include <platform/strings.h>

#include <cstring>
#include <fstream>

namespace vdf {

namespace {

// The header word the driver does not read stays 0, so that a string offset of 0 reads as an empty text.
constexpr uint32_t kFileHeaderWord = 0;
// A section's record data starts 64 bytes in, 52 of header plus 12 of body. WriteSection reserves
// both at once, and ReadDocument finds Range, Pair and EditField records at sec + 64 without any
// offset stored in the file.
constexpr uint32_t kHeaderSize = 52, kBodySize = 12;

// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. There
// is no bounds check, so the four bytes must already have been reserved.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The reverse of Put32. Offsets found inside a file are passed straight in, so this check is what
// turns a bad offset into an Error.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) throw Error("offset " + std::to_string(at) + " lies outside the file");
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The limit counts bytes and leaves out the terminator: a 32-byte field is checked against 31, so
// at least one zero byte remains behind the text.
void CheckName(const std::string& what, const std::string& s, size_t max) {
  if (s.size() > max) throw Error(what + " \"" + s + "\" is longer than " + std::to_string(max) + " characters");
}

// Lays one section out; strings go into a pool at the section's end (equal strings share a copy).
class SectionWriter {
 public:
  // Keeps a reference to the caller's buffer, which must outlive the writer and may also be
  // written directly between calls.
  explicit SectionWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Returns an offset instead of a pointer because a later resize can move the buffer. The new
  // bytes are zero, and the section code relies on that for terminators, unset fields and reserved
  // gaps.
  size_t Reserve(size_t n) {
    size_t at = out_.size();
    out_.resize(at + n, 0);
    return at;
  }
  // Only notes which 4-byte field wants the string. The field stays 0 until Flush has placed the
  // text and knows its offset.
  void Ansi(size_t at, const std::string& s) {
    std::string bytes = s;
    bytes.push_back('\0');
    fix_.push_back({at, bytes});
  }
  // Splits each unit into low and high byte and ends with a two-byte zero, so "A" is queued as 41
  // 00 00 00.
  void Wide(size_t at, const std::u16string& s) {
    std::string bytes;
    for (char16_t c : s) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    bytes.append(2, '\0');
    fix_.push_back({at, bytes});
  }
  // Places each distinct byte string once, in order of first use, and patches the fields that wait
  // for it. The pool is local to the call, so sections do not share strings. The closing padding
  // makes the next section start on a multiple of 4.
  void Flush() {
    std::map<std::string, uint32_t> pool;
    for (const auto& f : fix_) {
      auto it = pool.find(f.second);
      // The key is the raw bytes with their terminator, so an empty narrow text (one zero byte)
      // and an empty wide one (two zero bytes) get separate entries.
      if (it == pool.end()) {
        if (out_.size() % 2) out_.push_back(0);  // UTF-16 strings start on an even offset
        uint32_t at = static_cast<uint32_t>(out_.size());
        out_.insert(out_.end(), f.second.begin(), f.second.end());
        it = pool.emplace(f.second, at).first;
      }
      Put32(out_, f.first, it->second);
    }
    fix_.clear();
    while (out_.size() % 4) out_.push_back(0);
  }

 private:
  // Not owned; Document::Build holds the buffer and runs one writer per section over it.
  std::vector<uint8_t>& out_;
  // Each pair is the position of a 4-byte offset field and the terminated bytes it must point to.
  std::vector<std::pair<size_t, std::string>> fix_;
};

// Writes no terminator and relies on the target being zeroed. The callers check the length first,
// so the min is a second bound and cuts nothing there.
void CopyText(std::vector<uint8_t>& out, size_t at, const std::string& s, size_t size) {
  std::memcpy(out.data() + at, s.data(), std::min(s.size(), size));
}

// Appends one section at the end of the buffer: fixed header and body first, then the records of
// its kind, then the string pool. The offset of the next section, at sec + 48, stays 0 here
// because only Build knows it.
void WriteSection(std::vector<uint8_t>& out, const Section& s) {
  CheckName("section name", s.name, 31);
  SectionWriter w(out);
  // This has to be the first reservation, or the records would not begin at sec + 64.
  size_t sec = w.Reserve(kHeaderSize + kBodySize);
  CopyText(out, sec, s.name, 31);
  // These three bytes let ReadDocument recognise the section and choose how to decode it; without
  // them it refuses the file.
  out[sec + 36] = 'V';
  out[sec + 37] = 'K';
  out[sec + 38] = static_cast<uint8_t>(s.kind);
  // The body holds the record count at +0, the default record's offset at +4 and the index's
  // offset at +8. Kinds that need none of them leave zeros.
  const size_t body = sec + kHeaderSize;
  switch (s.kind) {
    // Items can be reached in two ways: through the index, and through a chain that starts at sec
    // + 32 and continues at +12 of each 16-byte item. ReadDocument follows the chain, so both must
    // list the items in the same order. The last item's link stays 0.
    case SectionKind::Strings: {
      Put32(out, body, static_cast<uint32_t>(s.strings.size()));
      size_t index = w.Reserve(4 * s.strings.size());
      Put32(out, body + 8, static_cast<uint32_t>(index));
      size_t prev = 0;
      for (size_t i = 0; i < s.strings.size(); ++i) {
        const auto& item = s.strings[i];
        size_t at = w.Reserve(16);
        Put32(out, index + 4 * i, static_cast<uint32_t>(at));
        if (i == 0)
          Put32(out, sec + 32, static_cast<uint32_t>(at));
        else
          Put32(out, prev + 12, static_cast<uint32_t>(at));
        w.Ansi(at, item.key);
        // A zero offset here means that there is no narrow text. A present but empty one still
        // gets a real offset, so the two cases stay distinct when read back.
        if (item.hasAnsi) w.Ansi(at + 4, item.ansi);
        w.Wide(at + 8, item.value);
        // A strings section's default record is one of its items; without one the field stays 0.
        if (static_cast<int>(i) == s.defaultIndex) Put32(out, body + 4, static_cast<uint32_t>(at));
        prev = at;
      }
      break;
    }
    case SectionKind::Values:
    case SectionKind::Values288: {
      const size_t entry = s.kind == SectionKind::Values ? 64 : 288;
      // The name takes 32 bytes of an entry and the value the rest, less a terminator: 64 - 32 - 1
      // = 31 characters, or 288 - 32 - 1 = 255.
      const size_t valueMax = entry - 32 - 1;
      // The body counts one list record however many values there are. The number of values is in
      // the first word of that list, and the offset of the entries is at +8.
      Put32(out, body, 1);
      size_t index = w.Reserve(4);
      Put32(out, body + 8, static_cast<uint32_t>(index));
      size_t list = w.Reserve(12);
      Put32(out, index, static_cast<uint32_t>(list));
      Put32(out, list, static_cast<uint32_t>(s.values.size()));
      size_t entries = w.Reserve(entry * s.values.size());
      Put32(out, list + 8, static_cast<uint32_t>(entries));
      for (size_t i = 0; i < s.values.size(); ++i) {
        CheckName("name", s.values[i].first, 31);
        CheckName("value of " + s.values[i].first, s.values[i].second, valueMax);
        CopyText(out, entries + entry * i, s.values[i].first, 31);
        CopyText(out, entries + entry * i + 32, s.values[i].second, valueMax);
      }
      break;
    }
    case SectionKind::Range: {
      // Only the last 12 of the 48 bytes are filled and the first 36 stay zero. The body has no
      // index for this record, so it must directly follow the body.
      size_t rec = w.Reserve(48);
      Put32(out, rec + 36, static_cast<uint32_t>(s.min));
      Put32(out, rec + 40, static_cast<uint32_t>(s.max));
      Put32(out, rec + 44, static_cast<uint32_t>(s.def));
      break;
    }
    case SectionKind::Pair: {
      size_t rec = w.Reserve(8);
      Put32(out, rec, static_cast<uint32_t>(s.min));
      Put32(out, rec + 4, static_cast<uint32_t>(s.max));
      break;
    }
    case SectionKind::Machine: {
      Put32(out, body, static_cast<uint32_t>(s.machines.size()));
      size_t index = w.Reserve(4 * s.machines.size());
      Put32(out, body + 8, static_cast<uint32_t>(index));
      // Each machine record is followed by its own values, so the records are not evenly spaced
      // and can be found only through the index. With two values in the first machine, the second
      // record starts 40 + 2 * 160 = 360 bytes after the first.
      for (size_t i = 0; i < s.machines.size(); ++i) {
        const Machine& m = s.machines[i];
        CheckName("machine", m.name, 31);
        size_t rec = w.Reserve(40);
        Put32(out, index + 4 * i, static_cast<uint32_t>(rec));
        CopyText(out, rec, m.name, 31);
        Put32(out, rec + 32, static_cast<uint32_t>(m.values.size()));
        // An entry is a 32-byte name and a 128-byte value, which is where the limits of 31 and 127
        // below come from.
        size_t values = w.Reserve(160 * m.values.size());
        Put32(out, rec + 36, static_cast<uint32_t>(values));
        for (size_t j = 0; j < m.values.size(); ++j) {
          CheckName("name", m.values[j].first, 31);
          CheckName("value of " + m.values[j].first, m.values[j].second, 127);
          CopyText(out, values + 160 * j, m.values[j].first, 31);
          CopyText(out, values + 160 * j + 32, m.values[j].second, 127);
        }
      }
      break;
    }
    case SectionKind::Single: {
      // The record has room for at least two numbers, while the header keeps the real size. One
      // value reserves 8 bytes but stores 4 at sec + 44, so the reader does not take the spare
      // zero for a value.
      size_t n = std::max<size_t>(s.single.size(), 2);
      Put32(out, sec + 44, static_cast<uint32_t>(4 * s.single.size()));
      Put32(out, body, 1);
      size_t index = w.Reserve(4);
      Put32(out, body + 8, static_cast<uint32_t>(index));
      size_t rec = w.Reserve(4 * n);
      Put32(out, index, static_cast<uint32_t>(rec));
      // The only record is also the default, so the index entry and the body's default field hold
      // the same offset.
      Put32(out, body + 4, static_cast<uint32_t>(rec));
      for (size_t i = 0; i < s.single.size(); ++i) Put32(out, rec + 4 * i, static_cast<uint32_t>(s.single[i]));
      break;
    }
    case SectionKind::EditField: {
      // 24 reserved bytes, the length kind and limits, the value range, the default, the four character
      // blocks {kind, count, list}, the check block and the extra-check block.
      const EditFieldSpec& e = s.edit;
      // Built in a buffer of its own because the character lists vary in length; offsets inside it
      // are relative to the record. The final size is known only when the check blocks are in, and
      // then it is copied out in one piece.
      std::vector<uint8_t> rec(48, 0);
      for (int i = 0; i < 6; ++i) Put32(rec, 4 * i, static_cast<uint32_t>(e.reserved[i]));
      Put32(rec, 24, static_cast<uint32_t>(e.lengthKind));
      Put32(rec, 28, static_cast<uint32_t>(e.minLength));
      Put32(rec, 32, static_cast<uint32_t>(e.maxLength));
      Put32(rec, 36, static_cast<uint32_t>(s.min));
      Put32(rec, 40, static_cast<uint32_t>(s.max));
      Put32(rec, 44, static_cast<uint32_t>(s.def));
      // Appends kind, count and list with no padding in between, so each block begins where the
      // last one ended. With three letters the first block takes 8 + 3 = 11 bytes from offset 48,
      // and the digits block starts at 59.
      auto block = [&](const CharBlock& b, bool wide) {
        size_t at = rec.size();
        rec.resize(at + 8, 0);
        Put32(rec, at, static_cast<uint32_t>(b.kind));
        if (wide) {
          // Counts UTF-16 units, not bytes; the reader doubles the number to get the list's size.
          Put32(rec, at + 4, static_cast<uint32_t>(b.units.size()));
          for (char16_t c : b.units) {
            rec.push_back(static_cast<uint8_t>(c & 0xFF));
            rec.push_back(static_cast<uint8_t>(c >> 8));
          }
        } else {
          Put32(rec, at + 4, static_cast<uint32_t>(b.bytes.size()));
          rec.insert(rec.end(), b.bytes.begin(), b.bytes.end());
        }
      };
      block(e.letters, false);
      block(e.digits, false);
      block(e.symbols, true);
      block(e.doubleByte, false);
      size_t at = rec.size();
      rec.resize(at + 40, 0);
      for (int i = 0; i < 5; ++i) Put32(rec, at + 4 * i, static_cast<uint32_t>(e.check[i]));
      for (int i = 0; i < 5; ++i) Put32(rec, at + 20 + 4 * i, static_cast<uint32_t>(e.extraCheck[i]));
      size_t where = w.Reserve(rec.size());
      // The data pointer is taken after Reserve has returned, since growing the buffer may have
      // moved it.
      std::memcpy(out.data() + where, rec.data(), rec.size());
      break;
    }
    case SectionKind::Options: {
      if (!s.layout) throw Error("section " + s.name + " has no record layout");
      const Layout& layout = *s.layout;
      // ReadDocument uses this id to find the layout again; without it the record bytes could not
      // be split into fields.
      Put32(out, sec + 40, layout.id);
      Put32(out, sec + 44, layout.recordSize);
      Put32(out, body, static_cast<uint32_t>(s.records.size()));
      size_t index = w.Reserve(4 * s.records.size());
      Put32(out, body + 8, static_cast<uint32_t>(index));
      for (size_t i = 0; i < s.records.size(); ++i) {
        const OptionRecord& r = s.records[i];
        size_t rec = w.Reserve(layout.recordSize);
        // Numbers, arrays and fixed texts are already in place in these bytes. Strings live in the
        // record's maps instead, and their offset fields are filled in by Flush.
        std::memcpy(out.data() + rec, r.bytes().data(), layout.recordSize);
        Put32(out, index + 4 * i, static_cast<uint32_t>(rec));
        // With no default chosen, the first record is used. A strings section differs: there an
        // unset default is written as 0.
        int def = s.defaultIndex < 0 ? 0 : s.defaultIndex;
        if (static_cast<int>(i) == def) Put32(out, body + 4, static_cast<uint32_t>(rec));
        // Every string field points somewhere, an absent one to an empty string.
        for (const Field& f : layout.fields) {
          if (f.type == FieldType::Astr) {
            auto it = r.astr().find(f.offset);
            w.Ansi(rec + f.offset, it == r.astr().end() ? std::string() : it->second);
          } else if (f.type == FieldType::Wstr) {
            auto it = r.wstr().find(f.offset);
            w.Wide(rec + f.offset, it == r.wstr().end() ? std::u16string() : it->second);
          }
        }
      }
      break;
    }
  }
  // Has to come after the last reservation so that the strings lie behind the records. Kinds
  // without strings need it too, for the padding: an edit field can end on an odd offset.
  w.Flush();
}

}  // namespace

// KindFromName searches these same words, so each must stay unique. The fallback covers values
// outside the enumeration.
const char* KindName(SectionKind kind) {
  switch (kind) {
    case SectionKind::Strings:
      return "strings";
    case SectionKind::Values:
      return "values";
    case SectionKind::Values288:
      return "values288";
    case SectionKind::Range:
      return "range";
    case SectionKind::Pair:
      return "pair";
    case SectionKind::Machine:
      return "machine";
    case SectionKind::Single:
      return "single";
    case SectionKind::Options:
      return "options";
    case SectionKind::EditField:
      return "editfield";
  }
  return "?";
}

// Tries the numbers 1 to 9, the same range ReadDocument accepts in the kind byte, so a new kind
// means changing both. On failure the output is left untouched.
bool KindFromName(const std::string& name, SectionKind* kind) {
  for (int k = 1; k <= 9; ++k) {
    if (name == KindName(static_cast<SectionKind>(k))) {
      *kind = static_cast<SectionKind>(k);
      return true;
    }
  }
  return false;
}

// ---- OptionRecord ----

OptionRecord::OptionRecord(const Layout* layout) : layout_(layout), bytes_(layout->recordSize, 0) {}

// Turns a failed lookup into an Error that names the layout, so the setters can use the field
// without a null check.
const Field& OptionRecord::Need(const std::string& name) const {
  const Field* f = FindField(*layout_, name);
  if (!f) throw Error(std::string("layout ") + layout_->name + " has no field \"" + name + "\"");
  return *f;
}

// The field's type decides the width, and only that many low bytes are kept, with no range check.
// -1 in an I16 field is stored as FF FF.
OptionRecord& OptionRecord::Set(const std::string& field, int64_t value) {
  const Field& f = Need(field);
  size_t n = 0;
  switch (f.type) {
    case FieldType::I32:
    case FieldType::U32:
      n = 4;
      break;
    case FieldType::I16:
    case FieldType::U16:
      n = 2;
      break;
    case FieldType::U8:
      n = 1;
      break;
    default:
      throw Error("field \"" + field + "\" does not take a number");
  }
  for (size_t i = 0; i < n; ++i) bytes_[f.offset + i] = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
  return *this;
}

// Fixed texts go into the record's bytes, while narrow strings go into a map keyed by field offset
// until WriteSection queues them. Setting a field again replaces its earlier text.
OptionRecord& OptionRecord::Set(const std::string& field, const std::string& text) {
  const Field& f = Need(field);
  if (f.type == FieldType::Astr) {
    if (text.size() > 319) throw Error("field \"" + field + "\" is longer than 319 characters");
    astr_[f.offset] = text;
  } else if (f.type == FieldType::Chars) {
    if (text.size() > f.size)
      throw Error("field \"" + field + "\" is longer than " + std::to_string(f.size) + " bytes");
    // Clearing first removes the tail of a longer earlier text. A text may fill the field
    // completely and then has no terminator, which is why Text bounds its search by the field
    // size.
    std::memset(bytes_.data() + f.offset, 0, f.size);
    std::memcpy(bytes_.data() + f.offset, text.data(), text.size());
  } else if (f.type == FieldType::Wstr) {
    // Picks the UTF-16 overload, so this is not a recursion. The length limit is applied there, to
    // the converted units.
    Set(field, Utf8ToUtf16(text));
  } else {
    throw Error("field \"" + field + "\" does not take a text");
  }
  return *this;
}

OptionRecord& OptionRecord::Set(const std::string& field, const std::u16string& text) {
  const Field& f = Need(field);
  if (f.type != FieldType::Wstr) throw Error("field \"" + field + "\" does not take a UTF-16 text");
  // Counts UTF-16 units, so a character outside the basic plane uses two of the 319.
  if (text.size() > 319) throw Error("field \"" + field + "\" is longer than 319 units");
  wstr_[f.offset] = text;
  return *this;
}

// A list shorter than the field leaves zeros behind it, and an empty one clears the field. The
// number of values given is not recorded.
OptionRecord& OptionRecord::Set(const std::string& field, const std::vector<int32_t>& values) {
  const Field& f = Need(field);
  if (f.type != FieldType::I32s) throw Error("field \"" + field + "\" is not an array");
  if (values.size() * 4 > f.size)
    throw Error("field \"" + field + "\" holds at most " + std::to_string(f.size / 4) + " values");
  std::memset(bytes_.data() + f.offset, 0, f.size);
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t b = 0; b < 4; ++b) bytes_[f.offset + 4 * i + b] = static_cast<uint8_t>(uint32_t(values[i]) >> (8 * b));
  return *this;
}

// Gathers the bytes without a sign and then casts by type: FF FF gives -1 for an I16 field and
// 65535 for a U16 one.
int64_t OptionRecord::Int(const Field& f) const {
  uint32_t v = 0;
  size_t n = f.type == FieldType::U8 ? 1 : (f.type == FieldType::I16 || f.type == FieldType::U16) ? 2 : 4;
  for (size_t i = 0; i < n; ++i) v |= uint32_t(bytes_[f.offset + i]) << (8 * i);
  switch (f.type) {
    case FieldType::I32:
      return static_cast<int32_t>(v);
    case FieldType::I16:
      return static_cast<int16_t>(v);
    default:
      return v;
  }
}

// A string that was never set reads as empty, and so does a field of any type other than these
// two. Wide strings have their own accessor.
std::string OptionRecord::Text(const Field& f) const {
  if (f.type == FieldType::Astr) {
    auto it = astr_.find(f.offset);
    return it == astr_.end() ? std::string() : it->second;
  }
  if (f.type == FieldType::Chars) {
    const char* p = reinterpret_cast<const char*>(bytes_.data() + f.offset);
    // The search stops at the field's end because a full field has no zero byte.
    return std::string(p, strnlen(p, f.size));
  }
  return std::string();
}

std::u16string OptionRecord::Wide(const Field& f) const {
  auto it = wstr_.find(f.offset);
  return it == wstr_.end() ? std::u16string() : it->second;
}

// Returns the whole array, including the zeros behind a shorter list. Copying with memcpy puts no
// alignment demand on the field's offset.
std::vector<int32_t> OptionRecord::Ints(const Field& f) const {
  std::vector<int32_t> v(f.size / 4);
  for (size_t i = 0; i < v.size(); ++i) std::memcpy(&v[i], bytes_.data() + f.offset + 4 * i, 4);
  return v;
}

// ---- Section and Document ----

OptionRecord& Section::Add(const std::string& keyword, const std::u16string& name, int64_t value) {
  // Later steps look fields up in the layout, so a section without one is refused before a record
  // is made.
  if (kind != SectionKind::Options || !layout) throw Error("section " + this->name + " takes no option records");
  records.emplace_back(layout);
  OptionRecord& r = records.back();
  r.Set("keyword", keyword);
  // An empty name is left out of the record's map; WriteSection still gives the field an offset,
  // to an empty string.
  if (!name.empty()) r.Set("name", name);
  // A layout without a "value" field takes the number in "id" instead. Zero is skipped in that
  // case, so a layout with neither field works as long as no number is given.
  if (FindField(*layout, "value"))
    r.Set("value", value);
  else if (value)
    r.Set("id", value);
  return r;
}

// The option must have been added already. If a keyword occurs twice the first match wins, and
// since a position is stored, records must not be inserted before it or reordered later.
Section& Section::Default(const std::string& keyword) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].keyword() == keyword) {
      defaultIndex = static_cast<int>(i);
      return *this;
    }
  throw Error("section " + name + " has no option \"" + keyword + "\" to be its default");
}

// The item starts without a narrow text, so its offset field is written as 0 unless the caller
// sets both ansi and hasAnsi.
Section& Section::Item(const std::string& key, const std::u16string& value) {
  strings.push_back(StringItem{key, value, {}, false});
  return *this;
}

// Adds the section at the end, and this order is the order in the file. Neither repeated names nor
// name length are looked at here; WriteSection checks the length.
Section& Document::Add(const std::string& name, SectionKind kind) {
  sections_.emplace_back();
  sections_.back().name = name;
  sections_.back().kind = kind;
  return sections_.back();
}

Section& Document::Strings(const std::string& name, const std::vector<std::pair<std::string, std::u16string>>& items) {
  Section& s = Add(name, SectionKind::Strings);
  for (const auto& i : items) s.Item(i.first, i.second);
  return s;
}

// The values are taken as they are, so one that is too long throws only when the document is
// built.
Section& Document::Values(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) {
  Section& s = Add(name, SectionKind::Values);
  s.values = values;
  return s;
}

Section& Document::Values288(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) {
  Section& s = Add(name, SectionKind::Values288);
  s.values = values;
  return s;
}

// Stores the three numbers unchecked: neither the order of min and max nor the place of def
// between them is tested.
Section& Document::Range(const std::string& name, int32_t min, int32_t max, int32_t def) {
  Section& s = Add(name, SectionKind::Range);
  s.min = min;
  s.max = max;
  s.def = def;
  return s;
}

Section& Document::Pair(const std::string& name, int32_t min, int32_t max) {
  Section& s = Add(name, SectionKind::Pair);
  s.min = min;
  s.max = max;
  return s;
}

// Returns an empty section; the caller fills its machines list.
Section& Document::Machines(const std::string& name) { return Add(name, SectionKind::Machine); }

Section& Document::Single(const std::string& name, const std::vector<int32_t>& values) {
  Section& s = Add(name, SectionKind::Single);
  s.single = values;
  return s;
}

// Both limits start at kNoEditValue, so a caller who sets no range gets that marker in the file
// and not a plain 0.
Section& Document::EditField(const std::string& name) {
  Section& s = Add(name, SectionKind::EditField);
  s.min = kNoEditValue;
  s.max = kNoEditValue;
  return s;
}

Section& Document::Options(const std::string& name, const std::string& layout) {
  // Looked up before the section is added, so an unknown layout throws without leaving an
  // unfinished section in the document.
  const Layout* l = FindLayout(layout);
  if (!l) throw Error("unknown record layout \"" + layout + "\"");
  Section& s = Add(name, SectionKind::Options);
  s.layout = l;
  return s;
}

// The file starts with an 8-byte header, the second word being the end offset. Sections follow in
// order and are linked afterwards. An empty document gives just the header, with an end offset of
// 8.
std::vector<uint8_t> Document::Build(std::vector<uint32_t>* sectionOffsets) const {
  std::vector<uint8_t> out(8, 0);
  Put32(out, 0, kFileHeaderWord);
  std::vector<size_t> starts;
  for (const Section& s : sections_) {
    starts.push_back(out.size());
    WriteSection(out, s);
  }
  const uint32_t end = static_cast<uint32_t>(out.size());
  Put32(out, 4, end);
  // Linking takes a second pass because a section's length is known only after its strings are
  // placed. With starts 8 and 120 and end 200, the first section gets 120 and the second gets 200,
  // which ends the reader's loop.
  for (size_t i = 0; i < starts.size(); ++i)
    Put32(out, starts[i] + 48, i + 1 < starts.size() ? static_cast<uint32_t>(starts[i + 1]) : end);
  if (sectionOffsets) sectionOffsets->assign(starts.begin(), starts.end());
  return out;
}

void Document::WriteFile(const std::string& path) const {
  // Built before the file is opened, because opening truncates it: a document that fails to build
  // leaves the old file as it was.
  std::vector<uint8_t> bytes = Build();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw Error("cannot write " + path);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw Error("cannot write " + path);
}

// ---- Reading a built file back ----

namespace {

// Copies up to the zero byte, checking each position, so an offset outside the file or a missing
// terminator throws.
std::string ReadAnsi(const std::vector<uint8_t>& b, uint32_t at) {
  std::string s;
  for (size_t i = at;; ++i) {
    if (i >= b.size()) throw Error("string at " + std::to_string(at) + " runs past the end of the file");
    if (b[i] == 0) return s;
    s.push_back(static_cast<char>(b[i]));
  }
}

// Steps two bytes at a time and needs both bytes of a unit inside the file, so a lone last byte
// throws instead of being read as half a unit.
std::u16string ReadWide(const std::vector<uint8_t>& b, uint32_t at) {
  std::u16string s;
  for (size_t i = at;; i += 2) {
    if (i + 2 > b.size()) throw Error("text at " + std::to_string(at) + " runs past the end of the file");
    char16_t c = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    if (c == 0) return s;
    s.push_back(c);
  }
}

// Reads a fixed-width text. The whole field must lie inside the file, but a zero byte in it is not
// required.
std::string Fixed(const std::vector<uint8_t>& b, size_t at, size_t n) {
  if (at + n > b.size()) throw Error("field at " + std::to_string(at) + " lies outside the file");
  const char* p = reinterpret_cast<const char*>(b.data() + at);
  return std::string(p, strnlen(p, n));
}

}  // namespace

// Walks the section chain from offset 8 to the end offset and rebuilds each section through the
// same Document methods a caller would use. Damaged offsets or counts throw an Error, and no
// partial document is returned.
Document ReadDocument(const std::vector<uint8_t>& b) {
  Document doc;
  const uint32_t end = Get32(b, 4);
  if (end > b.size()) throw Error("the end offset lies past the end of the file");
  uint32_t sec = 8;
  while (sec < end) {
    // The marker bytes below are indexed directly, without Get32, and depend on this check.
    if (sec + kHeaderSize + kBodySize > b.size()) throw Error("section header past the end of the file");
    const std::string name = Fixed(b, sec, 32);
    if (b[sec + 36] != 'V' || b[sec + 37] != 'K' || b[sec + 38] < 1 || b[sec + 38] > 9)
      throw Error("section " + name + " was not written by vdfc (its kind is not recorded)");
    const auto kind = static_cast<SectionKind>(b[sec + 38]);
    const uint32_t body = sec + kHeaderSize;
    const uint32_t count = Get32(b, body), defOff = Get32(b, body + 4), index = Get32(b, body + 8);
    // A counted record needs at least a 4-byte index entry, so a 400-byte file can hold 100 at
    // most. This bounds the loops before they start.
    if (count > b.size() / 4) throw Error("section " + name + " has an impossible record count");
    switch (kind) {
      case SectionKind::Strings: {
        Section& s = doc.Strings(name);
        uint32_t item = Get32(b, sec + 32);
        // The count ends the loop, not the link, so a chain that leads back to itself cannot run
        // forever.
        for (uint32_t i = 0; i < count; ++i) {
          StringItem it;
          it.key = ReadAnsi(b, Get32(b, item));
          uint32_t ansi = Get32(b, item + 4);
          if (ansi) {
            it.hasAnsi = true;
            it.ansi = ReadAnsi(b, ansi);
          }
          it.value = ReadWide(b, Get32(b, item + 8));
          // A zero default offset means that none was chosen, and the section then keeps its
          // initial index.
          if (defOff && item == defOff) s.defaultIndex = static_cast<int>(i);
          s.strings.push_back(it);
          item = Get32(b, item + 12);
        }
        break;
      }
      case SectionKind::Values:
      case SectionKind::Values288: {
        Section& s = kind == SectionKind::Values ? doc.Values(name) : doc.Values288(name);
        const uint32_t entry = kind == SectionKind::Values ? 64 : 288;
        uint32_t list = Get32(b, index);
        uint32_t n = Get32(b, list), entries = Get32(b, list + 8);
        // Limits the loop by what the file could hold; Fixed then checks the position of each
        // entry.
        if (n > b.size() / entry) throw Error("section " + name + " has an impossible entry count");
        for (uint32_t i = 0; i < n; ++i)
          s.values.emplace_back(Fixed(b, entries + entry * i, 32), Fixed(b, entries + entry * i + 32, entry - 32));
        break;
      }
      case SectionKind::Range:
        doc.Range(name, static_cast<int32_t>(Get32(b, sec + 64 + 36)), static_cast<int32_t>(Get32(b, sec + 64 + 40)),
                  static_cast<int32_t>(Get32(b, sec + 64 + 44)));
        break;
      case SectionKind::Pair:
        doc.Pair(name, static_cast<int32_t>(Get32(b, sec + 64)), static_cast<int32_t>(Get32(b, sec + 68)));
        break;
      case SectionKind::Machine: {
        Section& s = doc.Machines(name);
        for (uint32_t i = 0; i < count; ++i) {
          uint32_t rec = Get32(b, index + 4 * i);
          Machine m;
          m.name = Fixed(b, rec, 32);
          uint32_t n = Get32(b, rec + 32), values = Get32(b, rec + 36);
          if (n > b.size() / 160) throw Error("machine " + m.name + " has an impossible value count");
          for (uint32_t j = 0; j < n; ++j)
            m.values.emplace_back(Fixed(b, values + 160 * j, 32), Fixed(b, values + 160 * j + 32, 128));
          s.machines.push_back(m);
        }
        break;
      }
      case SectionKind::Single: {
        // This is the size in bytes of the real values, so a record widened to two numbers gives
        // back only what was stored.
        uint32_t size = Get32(b, sec + 44);
        uint32_t rec = Get32(b, index);
        std::vector<int32_t> v;
        for (uint32_t i = 0; i < size / 4; ++i) v.push_back(static_cast<int32_t>(Get32(b, rec + 4 * i)));
        doc.Single(name, v);
        break;
      }
      case SectionKind::EditField: {
        Section& s = doc.EditField(name);
        const uint32_t rec = sec + 64;
        EditFieldSpec& e = s.edit;
        for (int i = 0; i < 6; ++i) e.reserved[i] = static_cast<int32_t>(Get32(b, rec + 4 * i));
        e.lengthKind = static_cast<int32_t>(Get32(b, rec + 24));
        e.minLength = static_cast<int32_t>(Get32(b, rec + 28));
        e.maxLength = static_cast<int32_t>(Get32(b, rec + 32));
        s.min = static_cast<int32_t>(Get32(b, rec + 36));
        s.max = static_cast<int32_t>(Get32(b, rec + 40));
        s.def = static_cast<int32_t>(Get32(b, rec + 44));
        // A 64-bit position, because the list sizes come from the file: a count near 2^32, doubled
        // for wide units, would wrap in 32 bits and pass the check below.
        uint64_t at = rec + 48;
        auto block = [&](CharBlock& c, bool wide) {
          c.kind = static_cast<int32_t>(Get32(b, at));
          uint64_t n = Get32(b, at + 4);
          at += 8;
          uint64_t size = wide ? 2 * n : n;
          // Tested before the list is touched, since the copying below indexes the buffer
          // directly.
          if (at + size > b.size())
            throw Error("edit field " + name + " has a character list past the end of the file");
          if (wide) {
            for (uint64_t k = 0; k < n; ++k)
              c.units.push_back(static_cast<char16_t>(b[at + 2 * k] | (b[at + 2 * k + 1] << 8)));
          } else {
            c.bytes.assign(reinterpret_cast<const char*>(b.data() + at), size);
          }
          at += size;
        };
        block(e.letters, false);
        block(e.digits, false);
        block(e.symbols, true);
        block(e.doubleByte, false);
        // The position now stands behind the last character list, wherever that ended, which is
        // where the check blocks begin.
        for (int i = 0; i < 5; ++i) e.check[i] = static_cast<int32_t>(Get32(b, at + 4 * i));
        for (int i = 0; i < 5; ++i) e.extraCheck[i] = static_cast<int32_t>(Get32(b, at + 20 + 4 * i));
        break;
      }
      case SectionKind::Options: {
        const Layout* layout = FindLayoutById(Get32(b, sec + 40));
        if (!layout) throw Error("section " + name + " uses an unknown record layout");
        Section& s = doc.Options(name, layout->name);
        for (uint32_t i = 0; i < count; ++i) {
          uint32_t rec = Get32(b, index + 4 * i);
          // The sum is made in 64 bits so that it cannot wrap. The number fields below are read
          // without a further check and rely on it.
          if (uint64_t(rec) + layout->recordSize > b.size()) throw Error("record past the end of the file");
          // Record 0 is also what the writer marks when no default was chosen, so it is not
          // recorded as an explicit choice.
          if (rec == defOff && i != 0) s.defaultIndex = static_cast<int>(i);
          OptionRecord r(layout);
          for (const Field& f : layout->fields) {
            if (f.type == FieldType::Astr) {
              std::string t = ReadAnsi(b, Get32(b, rec + f.offset));
              // The writer gives absent strings an empty text, so an empty one is read as absent.
              // The field at offset 0 is the exception and is set even when empty.
              if (!t.empty() || f.offset == 0) r.Set(f.name, t);
            } else if (f.type == FieldType::Wstr) {
              std::u16string t = ReadWide(b, Get32(b, rec + f.offset));
              if (!t.empty()) r.Set(f.name, t);
            } else if (f.type == FieldType::Chars) {
              r.Set(f.name, Fixed(b, rec + f.offset, f.size));
            } else if (f.type == FieldType::I32s) {
              std::vector<int32_t> v(f.size / 4);
              for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<int32_t>(Get32(b, rec + f.offset + 4 * k));
              r.Set(f.name, v);
            } else {
              uint32_t v = 0;
              size_t n = f.type == FieldType::U8 ? 1 : (f.type == FieldType::I16 || f.type == FieldType::U16) ? 2 : 4;
              for (size_t k = 0; k < n; ++k) v |= uint32_t(b[rec + f.offset + k]) << (8 * k);
              // The value is passed without sign extension. Set keeps only the field's low bytes,
              // so the stored bits match the file and Int restores the sign.
              r.Set(f.name, static_cast<int64_t>(v));
            }
          }
          s.records.push_back(r);
        }
        break;
      }
    }
    uint32_t next = Get32(b, sec + 48);
    // Every link must lead to a higher offset, which guarantees that the outer loop ends.
    if (next <= sec) throw Error("section chain does not move forward after " + name);
    sec = next;
  }
  return doc;
}

// ---- UTF-8 <-> UTF-16 ----

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  if (!platform::TryUtf8ToWide(s, out)) throw Error("text is not UTF-8");
  return out;
}

}  // namespace vdf
