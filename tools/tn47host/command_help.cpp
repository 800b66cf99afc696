// The commands' --help (command_help.h).
#include "command_help.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "feature_options.h"

namespace tn47host {

namespace {

// What an option does, by its name; the same name means the same thing in every command.
struct OptionText {
  // The first spelling in the usage line, without its value: "-O" stands for "-O|--option
  // FEATURE=CHOICE...".
  const char* name;
  const char* text;
};
// An option that a usage line names but this table lacks is still listed in the help, only without
// a description. Since the table serves all commands, a new entry must be worded to fit each
// command that uses the name.
constexpr OptionText kOptionTexts[] = {
    {"--printer", "the printer in the store (default TN47-2; `tn47host printer list` lists them)"},
    {"--json", "the same as JSON, for scripts"},
    {"-o", "the job file to write (- for standard output)"},
    {"-O",
     "a feature and its choice by the names `tn47host options` lists, or sides=, number-up=, "
     "orientation-requested=, media=, copies= (one per choice)"},
    {"--set", "OEMDEV fields by name for experts (the keys of `settings show`); wins over -O"},
    {"--secure-id", "hold the job as a secure print under this id"},
    {"--secure-password-fd", "read the secure print's password from this descriptor (else the terminal or stdin)"},
    {"--form-file", "the form file a form-capture job writes"},
    {"--form-name", "the form name typed into the capture dialog"},
    {"--script", "answer the dialogs and prompts with the steps of this file"},
    {"--id", "the page or dialog template to open (default 100, Basics)"},
    {"--answer", "how questions of the rules are answered (default yes)"},
    {"--png", "write a picture (PNG) of what was opened"},
    {"--save", "store the result as the user's default settings"},
    {"--address", "the printer's network address (host name or IP address)"},
    {"--usb", "the USB port of the printer's device"},
    {"--name", "the printer's name (default TN47-2)"},
    {"--community", "the SNMP community (default public)"},
    {"--config-port", "the device's configuration port"},
    {"--webapi-dir", "the folder of the web API library TRAXQELO.DLL"},
    {"--all-users", "the printer's settings for every user instead of yours"},
    {"--text", "the watermark's text"},
    {"--title", "the watermark's title in the list"},
    {"--font", "the font's face name"},
    {"--size", "the text size in points"},
    {"--angle", "the angle in degrees"},
    {"--color", "the colour as hexadecimal RRGGBB"},
    {"--position", "the centre on the page"},
    {"--frame", "the frame around the text"},
    {"--repeat", "repeat the text over the page"},
    {"--first-page", "on the first page only"},
    {"--driver-dir", "the folder of the built driver files (else $TN47_DRIVER_DIR, else the build's driver folder)"},
};

// Cuts the entry at the first space, bar or equals sign, so "--frame none|ellipse|box" is looked
// up as "--frame". Returns null for an unknown option, which Line accepts.
const char* TextOf(const std::string& option) {
  // "-O|--option FEATURE=CHOICE...": the first name.
  std::string name = option.substr(0, option.find_first_of(" |="));
  for (const OptionText& t : kOptionTexts)
    if (name == t.name) return t.text;
  return nullptr;
}

void Line(std::ostream& out, const std::string& head, const char* text) {
  out << "  " << head;
  if (text) {
    // Descriptions start in one column: a head of 14 characters gets 20 spaces. A head of 34 or
    // more leaves no gap, so its description goes on the next line, indented to the same column.
    if (head.size() < 34)
      out << std::string(34 - head.size(), ' ');
    else
      out << "\n  " << std::string(34, ' ');
    out << text;
  }
  out << "\n";
}

}  // namespace

// Scans the usage line once, character by character. Text inside brackets collects in the
// innermost open group and is added when the group closes; text outside is split into words, which
// are paired up after the scan. Options inside brackets therefore come before those outside.
std::vector<std::string> UsageOptions(const std::string& usage) {
  std::vector<std::string> options;
  // Trims trailing spaces before comparing, so the same option in two places, such as --printer
  // under both watermark actions, is listed once.
  auto add = [&](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty() && std::find(options.begin(), options.end(), text) == options.end()) options.push_back(text);
  };
  // Each bracket group's own text up to a nested group, and at the top level an option with the word after it.
  std::vector<std::string> open;  // the text of each open group
  std::string word;
  std::vector<std::string> words;
  // Runs one step past the end with a space in place of a character, which pushes the last word
  // out.
  for (size_t i = 0; i <= usage.size(); ++i) {
    const char c = i < usage.size() ? usage[i] : ' ';
    if (c == '[') {
      // The outer group's text so far is added as an option of its own and cleared, so that what
      // follows the inner group is not joined to it.
      if (!open.empty()) add(open.back()), open.back().clear();
      open.emplace_back();
    } else if (c == ']') {
      if (!open.empty()) {
        const std::string group = open.back();
        open.pop_back();
        // "[--address HOST | --usb PORT]": each side of a choice is one option.
        size_t start = 0;
        while (start <= group.size()) {
          // Only a bar with spaces around it separates options. The bars in "none|ellipse|box"
          // have none, so those stay together as the values of one option.
          const size_t bar = group.find(" | ", start);
          std::string part = group.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
          while (!part.empty() && part.front() == ' ') part.erase(part.begin());
          // Parts that do not begin with a dash are values or plain words and are dropped.
          if (!part.empty() && part[0] == '-') add(part);
          if (bar == std::string::npos) break;
          start = bar + 3;
        }
      }
    } else if (!open.empty()) {
      open.back() += c;
    } else if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // Outside brackets an option takes the next word as its value unless that word is another option
  // or a bar: "add --text TEXT" yields "--text TEXT". A lone "-" is too short to count as an
  // option.
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i].size() > 1 && words[i][0] == '-' && words[i] != "|")
      add(words[i] + (i + 1 < words.size() && words[i + 1][0] != '-' && words[i + 1] != "|" ? " " + words[i + 1] : ""));
  return options;
}

void PrintCommandHelp(std::ostream& out, const std::string& fullName, const Command& command,
                      const std::vector<Command>& actions) {
  out << "usage: tn47host " << fullName << " " << command.usage << "\n" << command.summary << "\n";
  if (!actions.empty()) {
    out << "\nactions (tn47host " << fullName << " ACTION --help for one):\n";
    for (const Command& a : actions) out << "  " << a.name << " " << a.usage << "\n      " << a.summary << "\n";
  }
  out << "\noptions:\n";
  const std::vector<std::string> options = UsageOptions(command.usage);
  for (const std::string& o : options) Line(out, o, TextOf(o));
  // Usage lines may leave this option out, as the watermark command's does although it accepts it.
  // The comparison is with the exact entry, so a usage line that spells the value differently
  // would get the option twice.
  if (std::find(options.begin(), options.end(), "--driver-dir DIR") == options.end())
    Line(out, "--driver-dir DIR", TextOf("--driver-dir"));
  Line(out, "--verbose", "say which store and driver folder the command uses");
  Line(out, "--help", "this help");
  out << "\nenvironment:\n";
  Line(out, "TN47_DRIVER_DIR", "the driver folder when --driver-dir is not given");
  Line(out, "TN47_SYSTEM_DB", "the store of printers and settings (default ./.tn47/system.db)");
  // These names are listed only for the two commands compared here. The list is put together in
  // place, with a comma before each name but the first.
  if (fullName == "print" || fullName == "options")
    out << "\nLinux printing names of -O: " << [] {
      std::string s;
      for (const std::string& n : LinuxOptionNames())
        if (n != "page-ranges") s += (s.empty() ? "" : ", ") + n;  // not offered: every page is printed
      return s;
    }() << "\n";
}

std::vector<std::string> NearestCommands(const std::string& name) {
  std::vector<std::string> names;
  // Reads the registry at the time of the call, so each registered command is a candidate without
  // a list to maintain here.
  for (const Command& c : Commands()) names.push_back(c.name);
  return NearestNames(name, names);
}

}  // namespace tn47host
