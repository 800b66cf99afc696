// The command description file TRAXQELM.VDF: its four command tables and the PJL encryption defaults, read
// as the rendering plug-in reads them, then every entry and item walked as the job ticket walks them.
#include <cstring>

#include "command_tables.h"
#include "fuzz_support.h"

// Feeds each fuzzed input to the command file loader through a scratch file, then checks that the
// loaded tables agree with their own counts and look-ups. The tables are global to the process, so
// each run loads, walks and frees them in that order.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = tn47fuzz::WriteScratchFile("TRAXQELM.VDF", data, size);
  LoadCommandVdfFrom(tn47fuzz::W(path));
  for (int s = 0; s < kCommandSections; ++s) {
    const CommandSection section = static_cast<CommandSection>(s);
    const size_t entries = CommandEntryCount(section);
    tn47fuzz::Check(entries <= kMaxCommandEntries, "entries are bounded");
    const CommandEntry* table = GetCommandTable(section);
    for (size_t e = 0; table && e < entries; ++e) {
      const CommandEntry* entry = &table[e];
      // Checked before the name is used as a C string below; memchr stays inside the array.
      tn47fuzz::Check(std::memchr(entry->szName, 0, sizeof entry->szName) != nullptr, "entry names are terminated");
      // Only a non-null result is asked for, so with duplicate names a hit on another entry passes
      // too.
      if (entry->szName[0])
        tn47fuzz::Check(FindCommandEntry(section, entry->szName) != nullptr, "an entry is found by its name");
      const size_t items = CommandItemCount(section, entry);
      for (size_t i = 0; i < items; ++i) {
        const char* name = CommandItemName(section, entry, i);
        const char* text = CommandItemText(section, entry, i);
        tn47fuzz::Check(name && text, "every item below the count has a name and a text");
        // The volatile store keeps the strlen calls from being optimised away, so both strings are
        // really read to their ends.
        volatile size_t touch = std::strlen(name) + std::strlen(text);
        (void)touch;
        if (name[0])
          tn47fuzz::Check(FindCommandItemText(section, entry, name) != nullptr, "an item is found by its name");
      }
      // Index items is the first one past the end: with 3 items, 0 to 2 must answer and 3 must
      // give null.
      tn47fuzz::Check(CommandItemName(section, entry, items) == nullptr, "no item past the count");
    }
  }
  PjlEncKeyId();
  // The fuzzer calls this function again in the same process, so nothing loaded here may carry
  // over to the next input.
  FreeCommandTables();
  ResetPjlEncryption();
  return 0;
}
