// The command description file (TRAXQELM.VDF): writer, reader and readable source.
//
// Layout: 8-byte file header {0, end of the section chain}; 40-byte section headers {name[32], 0, next};
// after a command section's header an 8-byte body {entry count, index offset}, the index of entry offsets,
// 40-byte entries {name[32], item count, first item}, 44-byte items {name[32], text length with its zero,
// text offset, next item} and the texts. Section PJL_Encryption has the body {0, index}, a one-offset index,
// a block {count, first entry} and 64-byte entries {name[32], value[32]}.
//
// Source form (one statement per line, '#' starts a comment line):
//   [BeginPage]                 a command section
//   entry BP_Collate            an entry of the section
//   item ON = text as it stands   an item and its text (the rest of the line, blanks at its ends dropped)
//   item ON "text\r\n"          the same with C escapes (\\ \" \r \n \t \xHH), for any byte
//   [PJL_Encryption]            the name/value section
//   EncKeyID = 1
//   [Version] strings           a section of string items (the file's version texts)
//   Ver_Command = "1.2.6"       a key and its text (escapes as above; each byte is one UTF-16 unit)
//
// A string section has the header {name[32], first item, next} and the body {item count, 0}; its items are
// 16 bytes {key offset, 0, UTF-16 text offset, next item}, each followed by its 8-bit key and its text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vdf_writer.h"  // vdf::Error

namespace vdf {

struct CommandItem {
  std::string name;
  std::string text;
};
struct CommandEntry {
  std::string name;
  std::vector<CommandItem> items;
};
struct CommandSection {
  std::string name;
  bool encryption = false;  // a name/value section (PJL_Encryption)
  bool strings = false;     // a section of string items (Version): values holds key and text
  std::vector<CommandEntry> entries;
  std::vector<std::pair<std::string, std::string>> values;
};

class CommandFile {
 public:
  CommandSection& Section(const std::string& name);  // a command section (created when missing)
  CommandSection& Encryption(const std::vector<std::pair<std::string, std::string>>& values);
  CommandSection& Strings(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values);
  std::vector<CommandSection>& sections() { return sections_; }
  const std::vector<CommandSection>& sections() const { return sections_; }

  std::vector<uint8_t> Build() const;
  void WriteFile(const std::string& path) const;

 private:
  std::vector<CommandSection> sections_;
};

// Adds an entry with items {name, text} to a section.
CommandEntry& AddCommandEntry(CommandSection& section, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& items = {});

// Reads a file made by Build() (or any well-formed command file); throws Error on what it cannot read.
CommandFile ReadCommandFile(const std::vector<uint8_t>& bytes);
// Source text <-> file.
CommandFile ParseCommandSource(const std::string& text, const std::string& fileName = "<source>");
std::string FormatCommandSource(const CommandFile& file);

}  // namespace vdf
