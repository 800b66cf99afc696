// Command description file: layout, reading back, and the source form.
#include "cmdfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "vdf_writer.h"

namespace vdf {

namespace {

// Low byte first: 0x0102 becomes 02 01 00 00. It overwrites bytes that must already exist, so
// Build grows the buffer before it fills a record.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Throws when the four bytes do not fit, so ReadCommandFile can follow an offset found in the data
// without testing it first.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) throw Error("command file: offset " + std::to_string(at) + " past the end");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}
// Returns an offset, not a pointer, because a later resize may move the buffer. Build relies on
// the new bytes being zero for text terminators, reserved words and the ends of chains.
size_t Grow(std::vector<uint8_t>& b, size_t n) {
  size_t at = b.size();
  b.resize(at + n, 0);
  return at;
}
// The >= keeps room for a closing zero, so a 32-byte field takes at most 31 bytes of name. The
// zero itself comes from Grow.
void PutName(std::vector<uint8_t>& b, size_t at, const std::string& name, size_t field) {
  if (name.size() >= field) throw Error("name too long for its field: " + name);
  std::memcpy(&b[at], name.data(), name.size());
}
std::string GetName(const std::vector<uint8_t>& b, size_t at, size_t field) {
  if (at + field > b.size()) throw Error("command file: name past the end");
  size_t n = 0;
  while (n < field && b[at + n]) ++n;
  return std::string(reinterpret_cast<const char*>(&b[at]), n);
}

// \r counts as a blank because getline leaves it on the line when a source has CRLF line ends.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(a, e - a + 1);
}

// The bytes are read as unsigned, so one from 0x80 up prints as two hex digits: 0xE9 gives \xE9.
// Unescape reverses each form written here.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char buf[5];
          std::snprintf(buf, sizeof(buf), "\\x%02X", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

// Texts written as they stand: printable ASCII without blanks at either end.
bool IsPlain(const std::string& s) {
  // ParseCommandSource trims the = form, so a text with a blank at either end would lose it there
  // and has to go out quoted.
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// A quoted text's body with its escapes resolved; fail reports a bad escape.
template <typename Fail>
std::string Unescape(const std::string& body, Fail fail) {
  // fail has to throw, as the lambda in ParseCommandSource does, because the code after a check
  // goes on as if it had passed.
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= body.size()) fail("unfinished escape");
    switch (body[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case '"':
        out.push_back('"');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'x': {
        // i stands on the x. In \x41 that is index 1 of 4, so i + 2 = 3 is still inside; \x4 has
        // size 3 and fails. After the digits, i += 2 leaves the loop's ++i to step past the second
        // one.
        if (i + 2 >= body.size() || !std::isxdigit(static_cast<unsigned char>(body[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(body[i + 2])))
          fail("\\x needs two hex digits");
        out.push_back(static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16)));
        i += 2;
        break;
      }
      default:
        fail(std::string("unknown escape \\") + body[i]);
    }
  }
  return out;
}

}  // namespace

// A repeated name gives back the same section, so its entries gather in one place. The reference
// points into the vector and may dangle once another section is added.
CommandSection& CommandFile::Section(const std::string& name) {
  for (auto& s : sections_)
    if (s.name == name && !s.encryption) return s;
  sections_.push_back(CommandSection{name, false, false, {}, {}});
  return sections_.back();
}

// Appends on each call without looking for an earlier section. The reader and the parser recognise
// this kind by its fixed name.
CommandSection& CommandFile::Encryption(const std::vector<std::pair<std::string, std::string>>& values) {
  sections_.push_back(CommandSection{"PJL_Encryption", true, false, {}, values});
  return sections_.back();
}

CommandSection& CommandFile::Strings(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& values) {
  sections_.push_back(CommandSection{name, false, true, {}, values});
  return sections_.back();
}

CommandEntry& AddCommandEntry(CommandSection& section, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& items) {
  section.entries.push_back(CommandEntry{name, {}});
  for (const auto& [n, t] : items) section.entries.back().items.push_back(CommandItem{n, t});
  return section.entries.back();
}

// Each section is laid out whole (header, body, index, records, texts) before the next; the headers are
// chained at the end, the last one to the end offset.
std::vector<uint8_t> CommandFile::Build() const {
  // The first word stays zero; the end offset goes into the second when the size is known.
  std::vector<uint8_t> b(8, 0);
  std::vector<size_t> headers;
  for (const auto& s : sections_) {
    size_t header = Grow(b, 40);
    PutName(b, header, s.name, 32);
    headers.push_back(header);
    size_t body = Grow(b, 8);
    if (s.strings) {
      Put32(b, body, static_cast<uint32_t>(s.values.size()));
      // prevNext is the place that receives the next item's offset: first the header's link, then
      // the link of the item before. In a file's first section the header is at 8 and the first
      // item at 56, so byte 40 gets 56. The last link keeps its zero, which ends the chain.
      size_t prevNext = header + 32;
      for (const auto& [key, text] : s.values) {
        size_t item = Grow(b, 16);
        Put32(b, prevNext, static_cast<uint32_t>(item));
        size_t k = Grow(b, key.size() + 1);
        std::memcpy(&b[k], key.data(), key.size());
        size_t v = Grow(b, 2 * (text.size() + 1));
        // Sets the low half of each UTF-16 unit; Grow's zeros supply the high half and the closing
        // unit. "1.2.6" takes 12 bytes.
        for (size_t i = 0; i < text.size(); ++i) b[v + 2 * i] = static_cast<uint8_t>(text[i]);
        Put32(b, item, static_cast<uint32_t>(k));
        Put32(b, item + 8, static_cast<uint32_t>(v));
        prevNext = item + 12;
      }
      continue;
    }
    if (s.encryption) {
      // Two hops lead to the values: body to index, index to block. With the header at 8, the
      // index is at 56, the block at 60 and the values at 68. The count is in the block, and the
      // body's first word stays zero.
      size_t index = Grow(b, 4);
      size_t block = Grow(b, 8);
      Put32(b, body + 4, static_cast<uint32_t>(index));
      Put32(b, index, static_cast<uint32_t>(block));
      Put32(b, block, static_cast<uint32_t>(s.values.size()));
      size_t first = Grow(b, 64 * s.values.size());
      Put32(b, block + 4, static_cast<uint32_t>(first));
      for (size_t i = 0; i < s.values.size(); ++i) {
        PutName(b, first + 64 * i, s.values[i].first, 32);
        PutName(b, first + 64 * i + 32, s.values[i].second, 32);
      }
      continue;
    }
    Put32(b, body, static_cast<uint32_t>(s.entries.size()));
    // The index is reserved as one run before the records, because the reader finds entry e
    // through index + 4 * e.
    size_t index = Grow(b, 4 * s.entries.size());
    Put32(b, body + 4, static_cast<uint32_t>(index));
    for (size_t e = 0; e < s.entries.size(); ++e) {
      const CommandEntry& entry = s.entries[e];
      size_t rec = Grow(b, 40);
      Put32(b, index + 4 * e, static_cast<uint32_t>(rec));
      PutName(b, rec, entry.name, 32);
      Put32(b, rec + 32, static_cast<uint32_t>(entry.items.size()));
      size_t prevNext = rec + 36;
      for (const CommandItem& item : entry.items) {
        size_t it = Grow(b, 44);
        Put32(b, prevNext, static_cast<uint32_t>(it));
        PutName(b, it, item.name, 32);
        size_t text = Grow(b, item.text.size() + 1);
        std::memcpy(&b[text], item.text.data(), item.text.size());
        // The length counts the closing zero, so an empty text is stored as 1.
        Put32(b, it + 32, static_cast<uint32_t>(item.text.size() + 1));
        Put32(b, it + 36, static_cast<uint32_t>(text));
        prevNext = it + 40;
      }
    }
  }
  // Links can be set now that the position of each header is known. Without sections the file is 8
  // bytes with end 8, and the reader's loop does not run.
  const uint32_t end = static_cast<uint32_t>(b.size());
  for (size_t i = 0; i < headers.size(); ++i)
    Put32(b, headers[i] + 36, i + 1 < headers.size() ? static_cast<uint32_t>(headers[i + 1]) : end);
  Put32(b, 4, end);
  return b;
}

void CommandFile::WriteFile(const std::string& path) const {
  // Built before the file is opened: when a name is too long, Build throws and a file already at
  // path is not truncated.
  std::vector<uint8_t> bytes = Build();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw Error("cannot write " + path);
}

CommandFile ReadCommandFile(const std::vector<uint8_t>& b) {
  CommandFile file;
  const uint32_t end = Get32(b, 4);
  uint32_t offset = 8;
  while (offset < end) {
    std::string name = GetName(b, offset, 32);
    uint32_t next = Get32(b, offset + 36);
    // The bytes do not mark a section's kind, so the name picks the layout to read.
    if (name == "Version") {
      std::vector<std::pair<std::string, std::string>> values;
      uint32_t count = Get32(b, offset + 40), item = Get32(b, offset + 32);
      for (uint32_t i = 0; i < count && item; ++i) {
        if (static_cast<uint64_t>(item) + 16 > b.size()) throw Error("Version: item past the end");
        // This next is the item's link and hides the section's, which is needed unchanged after
        // the branch.
        uint32_t k = Get32(b, item), v = Get32(b, item + 8), next = Get32(b, item + 12);
        if (k >= b.size() || v >= b.size()) throw Error("Version: text past the end");
        std::string key = GetName(b, k, static_cast<int>(std::min<size_t>(b.size() - k, 256))), text;
        for (size_t at = v; at + 1 < b.size() && (b[at] || b[at + 1]); at += 2) {
          // The values are byte strings, so a unit such as 0x0141 is refused rather than cut to
          // 0x41.
          if (b[at + 1]) throw Error("Version: a text unit beyond one byte");
          text.push_back(static_cast<char>(b[at]));
        }
        values.emplace_back(key, text);
        // Offsets must rise, or a link back to an earlier item would make the loop read the same
        // items again.
        if (next && next <= item) throw Error("Version: item chain does not move forward");
        item = next;
      }
      file.Strings(name, values);
    } else if (name == "PJL_Encryption") {
      std::vector<std::pair<std::string, std::string>> values;
      uint32_t block = Get32(b, Get32(b, offset + 44));
      uint32_t count = Get32(b, block), first = Get32(b, block + 4);
      // 64ull keeps the product out of 32 bits, where a count of 0x04000000 would give 0 and pass.
      if (static_cast<uint64_t>(first) + 64ull * count > b.size()) throw Error("PJL_Encryption past the end");
      for (uint32_t i = 0; i < count; ++i)
        values.emplace_back(GetName(b, first + 64 * i, 32), GetName(b, first + 64 * i + 32, 32));
      file.Encryption(values);
    } else {
      // Sections that share a name in the chain are merged into one here.
      CommandSection& s = file.Section(name);
      uint32_t count = Get32(b, offset + 40), index = Get32(b, offset + 44);
      if (static_cast<uint64_t>(index) + 4ull * count > b.size()) throw Error(name + ": index past the end");
      for (uint32_t e = 0; e < count; ++e) {
        uint32_t rec = Get32(b, index + 4 * e);
        CommandEntry& entry = AddCommandEntry(s, GetName(b, rec, 32));
        uint32_t items = Get32(b, rec + 32), it = Get32(b, rec + 36);
        // An item takes 44 bytes, so the file's size caps the count, and with it the number of
        // links followed.
        if (items > b.size() / 44) throw Error(entry.name + ": item count past the end");
        for (uint32_t i = 0; i < items; ++i) {
          uint32_t len = Get32(b, it + 32), text = Get32(b, it + 36);
          // len includes the closing zero, so 0 is invalid: len - 1 would wrap.
          if (len == 0 || static_cast<uint64_t>(text) + len > b.size()) throw Error(entry.name + ": text past the end");
          entry.items.push_back(
              CommandItem{GetName(b, it, 32), std::string(reinterpret_cast<const char*>(&b[text]), len - 1)});
          it = Get32(b, it + 40);
        }
      }
    }
    // A link to the same or an earlier header would repeat the loop forever.
    if (next <= offset) throw Error("section chain does not move forward");
    offset = next;
  }
  return file;
}

CommandFile ParseCommandSource(const std::string& text, const std::string& fileName) {
  CommandFile file;
  // Set again at each header line, the one place where sections are added, so it is not left
  // pointing at moved storage.
  CommandSection* section = nullptr;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  auto fail = [&](const std::string& msg) -> void {
    throw Error(fileName + ":" + std::to_string(lineNo) + ": " + msg);
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) fail("section header without ]");
      std::string name = Trim(line.substr(1, close - 1)), kind = Trim(line.substr(close + 1));
      if (kind == "strings")
        section = &file.Strings(name, {});
      else if (!kind.empty())
        fail("unknown section kind " + kind);
      else
        section = name == "PJL_Encryption" ? &file.Encryption({}) : &file.Section(name);
      continue;
    }
    if (!section) fail("statement outside a section");
    if (section->strings) {
      // The first = splits the line, so a text may contain one but a key may not.
      size_t eq = line.find('=');
      if (eq == std::string::npos) fail("expected KEY = \"TEXT\"");
      std::string text = Trim(line.substr(eq + 1));
      // At least two characters, so that a lone quote does not serve as both ends.
      if (text.size() < 2 || text.front() != '"' || text.back() != '"') fail("expected KEY = \"TEXT\"");
      section->values.emplace_back(Trim(line.substr(0, eq)), Unescape(text.substr(1, text.size() - 2), fail));
      continue;
    }
    if (section->encryption) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) fail("expected NAME = VALUE");
      section->values.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
      continue;
    }
    std::istringstream words(line);
    std::string keyword, name;
    words >> keyword >> name;
    if (keyword == "entry") {
      if (name.empty()) fail("entry without a name");
      AddCommandEntry(*section, name);
    } else if (keyword == "item") {
      if (section->entries.empty()) fail("item before any entry");
      // item NAME = TEXT: the rest of the line as it stands.
      std::string afterName = Trim(line.substr(line.find(name, 4) + name.size()));
      // The search for the name starts at 4, past the word item: in "item e = x" it finds the e at
      // 5, not the one in the keyword. An = after the name selects the raw form, where backslashes
      // are ordinary characters.
      if (!name.empty() && !afterName.empty() && afterName[0] == '=') {
        section->entries.back().items.push_back(CommandItem{name, Trim(afterName.substr(1))});
        continue;
      }
      size_t q = line.find('"');
      if (name.empty() || q == std::string::npos || line.size() < q + 2 || line.back() != '"')
        fail("expected item NAME \"TEXT\"");
      // For item ON "a\r\n" q is 8 and the size 15, so the body is the 5 characters from 9 on,
      // which unescape to 3 bytes.
      std::string out = Unescape(line.substr(q + 1, line.size() - q - 2), fail);
      section->entries.back().items.push_back(CommandItem{name, out});
    } else {
      fail("expected entry or item");
    }
  }
  return file;
}

std::string FormatCommandSource(const CommandFile& file) {
  std::string out;
  for (const auto& s : file.sections()) {
    if (!out.empty()) out += "\n";
    if (s.strings) {
      out += "[" + s.name + "] strings\n";
      for (const auto& [n, v] : s.values) out += n + " = " + Quote(v) + "\n";
      continue;
    }
    out += "[" + s.name + "]\n";
    // The reader and the parser give a command section no values and an encryption section no
    // entries, so one of these two loops writes nothing for them.
    for (const auto& [n, v] : s.values) out += n + " = " + v + "\n";
    for (const auto& e : s.entries) {
      out += "entry " + e.name + "\n";
      for (const auto& i : e.items)
        out += "item " + i.name + (IsPlain(i.text) ? " = " + i.text : " " + Quote(i.text)) + "\n";
    }
  }
  return out;
}

}  // namespace vdf
