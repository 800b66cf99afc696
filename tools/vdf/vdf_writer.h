// Description-file writer: builds the section container that the driver's reader reads.
//
// A Document is a list of sections; Build() lays them out (file header, then each section's header,
// body, records and strings) and returns the bytes. The section kind, the option layout and the
// record size go into the 12 header bytes the driver does not read, so that ReadDocument can turn a
// file back into a Document (vdfc dump).
//
// Tests build fixtures in a few lines:
//   vdf::Document d;
//   d.Values("FeatureSetting", {{"Staple", "Enable"}});
//   d.Range("Copies", 1, 999, 1);
//   auto& media = d.Options("MediaType", "r156");
//   media.Add("Plain", u"Plain paper", 1).Set("flag", 1);
//   std::vector<uint8_t> bytes = d.Build();
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vdf_layout.h"

namespace vdf {

enum class SectionKind : uint8_t {
  Strings = 1,    // string items {8-bit key, UTF-16 value}
  Values = 2,     // name/value entries of 64 bytes
  Values288 = 3,  // name/value entries of 288 bytes
  Range = 4,      // 48-byte range record {minimum, maximum, default}
  Pair = 5,       // minimum and maximum
  Machine = 6,    // machines, each with name/value pairs
  Single = 7,     // one record of int32 values (Country)
  Options = 8,    // fixed-size option records of one layout
  EditField = 9,  // an edit-field definition: limits, character lists and message slots of a text field
};

const char* KindName(SectionKind kind);
bool KindFromName(const std::string& name, SectionKind* kind);

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StringItem {
  std::string key;
  std::u16string value;
  std::string ansi;  // the 8-bit copy of the value; written only when hasAnsi
  bool hasAnsi = false;
};

// One option record: the fixed bytes and the strings its offset fields point to.
class OptionRecord {
 public:
  explicit OptionRecord(const Layout* layout);
  const Layout& layout() const { return *layout_; }

  OptionRecord& Set(const std::string& field, int64_t value);  // scalar fields
  OptionRecord& Set(const std::string& field, int value) { return Set(field, static_cast<int64_t>(value)); }
  OptionRecord& Set(const std::string& field, const std::string& text);  // astr, chars
  OptionRecord& Set(const std::string& field, const char* text) { return Set(field, std::string(text)); }
  OptionRecord& Set(const std::string& field, const std::u16string& text);  // wstr
  OptionRecord& Set(const std::string& field, const char16_t* text) { return Set(field, std::u16string(text)); }
  OptionRecord& Set(const std::string& field, const std::vector<int32_t>& values);  // arrays

  int64_t Int(const Field& f) const;
  std::string Text(const Field& f) const;     // astr and chars
  std::u16string Wide(const Field& f) const;  // wstr
  std::vector<int32_t> Ints(const Field& f) const;

  std::string keyword() const { return Text(layout_->fields[0]); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::map<uint32_t, std::string>& astr() const { return astr_; }
  const std::map<uint32_t, std::u16string>& wstr() const { return wstr_; }

 private:
  const Field& Need(const std::string& name) const;
  const Layout* layout_;
  std::vector<uint8_t> bytes_;
  std::map<uint32_t, std::string> astr_;     // offset field -> 8-bit string
  std::map<uint32_t, std::u16string> wstr_;  // offset field -> UTF-16 string
};

// One character block of an edit-field definition: its filter kind (107 the list names the allowed
// characters of the class, 108 the forbidden ones, anything else no filter) and the list. Letters, digits
// and the double-byte block list bytes (the double-byte codes as pairs, lead byte first); the symbols block
// lists UTF-16 units.
struct CharBlock {
  int32_t kind = 0;
  std::string bytes;
  std::u16string units;
};

// The record of an edit-field section after its header and body (the range of a range section is its
// minimum, maximum and default value; Section::min/max/def hold them, 0x80000000 meaning "none").
struct EditFieldSpec {
  int32_t reserved[6] = {};  // not read by the driver
  int32_t lengthKind = 104;  // 101 UTF-16 characters, 102 ANSI bytes, 103 UTF-8 bytes, other: no limit
  int32_t minLength = 0;
  int32_t maxLength = 0;
  CharBlock letters, digits, symbols, doubleByte;
  int32_t check[5] = {115, 0, 0, 0, 0};  // kind (112 text, 113 numeric, 115 none), four MessageStr slots
  int32_t extraCheck[5] = {};            // kind (114 length check), three MessageStr slots, one unused
};

inline constexpr int32_t kNoEditValue = INT32_MIN;

struct Machine {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
};

struct Section {
  std::string name;
  SectionKind kind = SectionKind::Strings;
  std::vector<StringItem> strings;
  std::vector<std::pair<std::string, std::string>> values;  // Values, Values288
  int32_t min = 0, max = 0, def = 0;                        // Range, Pair
  std::vector<Machine> machines;
  std::vector<int32_t> single;
  const Layout* layout = nullptr;  // Options
  std::vector<OptionRecord> records;
  int defaultIndex = -1;  // -1: the first record
  EditFieldSpec edit;     // EditField

  // Options: appends a record with keyword, display name and value (value only where the layout
  // has a "value" field; paper layouts take the id through Set("id", ...)).
  OptionRecord& Add(const std::string& keyword, const std::u16string& name = u"", int64_t value = 0);
  Section& Default(const std::string& keyword);
  // Strings: appends an item.
  Section& Item(const std::string& key, const std::u16string& value);
};

class Document {
 public:
  Section& Strings(const std::string& name, const std::vector<std::pair<std::string, std::u16string>>& items = {});
  Section& Values(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values = {});
  Section& Values288(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values = {});
  Section& Range(const std::string& name, int32_t min, int32_t max, int32_t def);
  Section& Pair(const std::string& name, int32_t min, int32_t max);
  Section& Machines(const std::string& name);
  Section& Single(const std::string& name, const std::vector<int32_t>& values);
  Section& Options(const std::string& name, const std::string& layout);
  // An edit-field section without a minimum or maximum value, no length limit and no check.
  Section& EditField(const std::string& name);

  std::vector<Section>& sections() { return sections_; }
  const std::vector<Section>& sections() const { return sections_; }

  // The file bytes; sectionOffsets (optional) receives each section's header offset in order.
  std::vector<uint8_t> Build(std::vector<uint32_t>* sectionOffsets = nullptr) const;
  void WriteFile(const std::string& path) const;

 private:
  Section& Add(const std::string& name, SectionKind kind);
  std::vector<Section> sections_;
};

// Turns a file written by Build() back into a Document; throws Error on anything it cannot read.
Document ReadDocument(const std::vector<uint8_t>& bytes);

// UTF-8 text of a source file as UTF-16; throws Error when it is not UTF-8.
std::u16string Utf8ToUtf16(const std::string& s);

}  // namespace vdf
