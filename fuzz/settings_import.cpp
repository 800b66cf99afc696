// A settings document taken into a settings record as the settings import takes a settings-transfer file,
// and as a preset item is read ([OEMDEV] and every other section of both).
#include "fuzz_support.h"
#include "oemdev_builder.h"
#include "oemdev_keys.h"
#include "settings_document.h"
#include "settings_schema.h"

namespace {

void ReadIntoRecord(SettingsDocument* doc, bool settingsFile) {
  SettingsRecord* record = AllocateSettingsRecord();
  if (!record) return;
  OEMDEV dev = DefaultOEMDEV();
  record->oemDev = &dev;
  if (settingsFile)
    ExchangeSettingsFileKeys(kSettingsRead, doc, nullptr, record);
  else
    ExchangeEasySetItemKeys(kSettingsRead, doc, record);
  FreeSettingsRecord(record);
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
  ReadIntoRecord(doc, true);
  ReadIntoRecord(doc, false);
  FreeSettingsDocument(doc);
  return 0;
}
