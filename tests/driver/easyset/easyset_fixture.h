// Helpers of the settings tests: UTF-16 text from UTF-8 literals, documents from text and back.
#pragma once

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <memory>
#include <string>

#include "settings_document.h"

namespace easyset_test {

// Turns settings text into documents and back for the settings tests. Doc owns a parsed or created
// document and frees it; Render and Raw read from it and report a failure as visible text, so a
// comparison fails with a readable message.
inline std::u16string W(const std::string& utf8) { return platform::Utf8ToWide(utf8); }
inline std::string U8(const std::u16string& wide) { return platform::WideToUtf8(wide); }

struct DocDeleter {
  void operator()(SettingsDocument* d) const { FreeSettingsDocument(d); }
};
using Doc = std::unique_ptr<SettingsDocument, DocDeleter>;

inline Doc Parse(const std::u16string& text) { return Doc(ParseSettingsDocument(text.data(), text.size())); }

inline std::u16string Render(const SettingsDocument* doc) {
  DWORD bytes = 0;
  WCHAR* text = SerializeSettingsDocument(doc, &bytes);
  if (!text) return u"<render failed>";
  // The size comes back in bytes, so 24 bytes make 12 characters.
  std::u16string out(text, bytes / sizeof(WCHAR));
  FreeSettingsText(text);
  return out;
}

inline std::u16string Raw(const SettingsDocument* doc, const std::u16string& section, const std::u16string& key) {
  WCHAR buffer[2048];
  // A key that is absent gives an empty string, not this text.
  if (!GetSettingsRawValue(doc, section.c_str(), key.c_str(), nullptr, buffer, 2048)) return u"<failed>";
  return buffer;
}

}  // namespace easyset_test
