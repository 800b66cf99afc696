// Settings documents (presets and settings-transfer files): a file read as the settings import reads it,
// rendered and parsed again: the two renderings must agree, and every key must read back its value.
#include "settings_document.h"

#include <cstring>
#include <string>

#include "fuzz_support.h"

namespace {

std::u16string Render(const SettingsDocument* doc) {
  DWORD bytes = 0;
  WCHAR* text = SerializeSettingsDocument(doc, &bytes);
  tn47fuzz::Check(text != nullptr || bytes == 0, "a parsed document renders");
  std::u16string out;
  if (text) out.assign(reinterpret_cast<const char16_t*>(text), bytes / sizeof(WCHAR));
  FreeSettingsText(text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = tn47fuzz::WriteScratchFile("settings.txt", data, size);
  SettingsDocument* doc = ReadSettingsFile(tn47fuzz::W(path));
  if (!doc) return 0;

  const std::u16string first = Render(doc);
  if (!first.empty()) {
    SettingsDocument* again = ParseSettingsDocument(reinterpret_cast<const WCHAR*>(first.data()), first.size());
    tn47fuzz::Check(again != nullptr, "a rendered document parses");
    tn47fuzz::Check(Render(again) == first, "a rendered document renders the same after parsing");
    // Every key of the first document reads the same value from the second.
    for (const SettingsSection* s = doc->firstSection; s; s = s->next) {
      if (FindSettingsSection(doc, s->name) != s) continue;  // lookups take the first section of a name
      for (const SettingsLine* l = s->firstLine; l; l = l->next) {
        if (l->kind != kSettingsLineKey) continue;
        const WCHAR* a = FindSettingsValue(doc, s->name, l->key);
        const WCHAR* b = FindSettingsValue(again, s->name, l->key);
        tn47fuzz::Check((a == nullptr) == (b == nullptr), "a key is found in both documents");
        if (a && b)
          tn47fuzz::Check(std::u16string(reinterpret_cast<const char16_t*>(a)) ==
                              std::u16string(reinterpret_cast<const char16_t*>(b)),
                          "a key reads the same value from both documents");
      }
    }
    FreeSettingsDocument(again);
  }

  FreeSettingsDocument(doc);
  return 0;
}
