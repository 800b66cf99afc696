// The default DevOption, the installed-options list and the queries made on them.
#include <cstring>
#include <new>
#include <vector>

#include "attach_storage.h"
#include "library_kind.h"
#include "oemdev_builder.h"
#include "oemdev_template.h"
#include "printer_records.h"

namespace {

// Made when the program is built: the default below is the library's initialised data, so loading the library
// writes none of it.
constexpr DevOption MakeTemplate() {
  DevOption t{};
  for (DevOptionTrayRow& row : t.TrayRows) {
    row.nPaperSize = 9;
    row.nPaperDir = 1;
    row.nPaperType = 256;
    row.nPaperWeight = 257;
    row.nPaperColor = 257;
  }
  t.AutoAcquisition = 1;
  t.DisplayConstMsg = 1;
  t.MT_MngOpen = 1;
  t.MT_MngEdit = 1;
  t.MT_MngGuide = 1;
  return t;
}

constexpr DevOption kTemplate = MakeTemplate();
constinit DevOption g_defaultDevOption = kTemplate;
ATTACH_WRITTEN_DATA DeviceOptionItem* g_deviceOptionList = nullptr;  // built as the library attaches

// Keyword of a fixed field that may fill it without a terminator.
void FieldText(const char* field, size_t size, char* out) {
  std::memcpy(out, field, size);
  out[size] = '\0';
}

// Exact, case-sensitive comparison of a 32-byte keyword field with a text.
bool KeywordIs(const char (&field)[32], const char* text) {
  char k[33];
  FieldText(field, sizeof field, k);
  return std::strcmp(k, text) == 0;
}

// Reads the head, keyword and display name of an option record.
bool ReadOptionHead(VdfFile* file, DWORD offset, char (&keyword)[32], WCHAR* name, size_t nameUnits) {
  VdfOptionHead head{};
  if (!VdfRangeInFile(file, offset, sizeof head) || !ReadVdfRecord(file, offset, sizeof head, &head)) return false;
  char k[kVdfMaxString] = {};
  if (!ReadVdfString(file, head.dwKeyword, k, sizeof k)) return false;
  CopyAnsiField(keyword, sizeof keyword, k);
  ReadVdfWideStringTruncated(file, head.dwDisplayName, name, nameUnits);
  return true;
}

// The option's selected value row, or null when the option is unknown, its row lies outside the
// selection slots (or beyond OptionCount when asked), or the selection is outside its value list.
const OptionItem* SelectedValue(const DevOption* dev, const DeviceOptionItem* list, const char* option,
                                bool withinCount) {
  if (!dev || !list || !option) return nullptr;
  for (const DeviceOptionItem* row = list; row->szKeyword[0] != '\0'; ++row) {
    if (!KeywordIs(row->szKeyword, option)) continue;
    const int32_t slot = row->nIndex;
    if (slot < 0 || slot >= kDevOptionSlots) return nullptr;
    if (withinCount && slot >= dev->OptionCount) return nullptr;
    const int32_t sel = dev->Option[slot];
    if (sel < 0 || sel >= OptionListCount(row->pValues)) return nullptr;
    return &row->pValues[sel];
  }
  return nullptr;
}

bool OptionSetTo(const DevOption* dev, const DeviceOptionItem* list, const char* option, const char* value,
                 bool withinCount) {
  const OptionItem* v = SelectedValue(dev, list, option, withinCount);
  return v && value && KeywordIs(v->szKeyword, value);
}

}  // namespace

const DevOption& GetDevOptionTemplate() { return kTemplate; }

const DevOption& DefaultDevOption() { return g_defaultDevOption; }
const DeviceOptionItem* DeviceOptionList() { return g_deviceOptionList; }

void BuildDefaultDevOption(VdfFile* file, const DeviceDescription* desc, const char* defaultPaperKeyword) {
  FreeDefaultDevOption();
  DevOption d = GetDevOptionTemplate();
  if (file) {
    LoadMediaDefaults(file, defaultPaperKeyword, &d);
    g_deviceOptionList = BuildDeviceOptionList(file, desc, &d);
  }
  g_defaultDevOption = d;
}

void FreeDefaultDevOption() {
  FreeDeviceOptionList(g_deviceOptionList);
  g_deviceOptionList = nullptr;
}

void LoadMediaDefaults(VdfFile* file, const char* defaultPaperKeyword, DevOption* out) {
  if (!file || !out) return;
  // The device-dependent library keeps the section's own default paper.
  if (GetCommonLibraryKind() == LibraryKind::DeviceDependent) defaultPaperKeyword = nullptr;
  int32_t paper = 0;
  if (defaultPaperKeyword && defaultPaperKeyword[0] != '\0') {
    VdfSection sec;
    std::vector<DWORD> records;
    if (OpenVdfSection(file, "PaperSize", &sec) && ReadVdfSectionIndex(file, sec, &records))
      for (DWORD off : records) {
        char k[32];
        WCHAR name[2];
        VdfPaperRecord rec{};
        if (ReadOptionHead(file, off, k, name, 2) && VdfNameEquals(k, defaultPaperKeyword) &&
            VdfRangeInFile(file, off, sizeof rec) && ReadVdfRecord(file, off, sizeof rec, &rec)) {
          paper = rec.nId;
          break;
        }
      }
  }
  if (paper == 0) {
    // The paper id of a PaperSize record lies at 16, not in the option head.
    VdfPaperRecord rec{};
    if (ReadVdfDefaultRecord(file, "PaperSize", sizeof rec, &rec)) paper = rec.nId;
  }
  const int32_t type = ReadSectionDefaultValue(file, "MediaType").value_or(0);
  const int32_t weight = ReadSectionDefaultValue(file, "MediaWeight").value_or(0);
  const int32_t color = ReadSectionDefaultValue(file, "MediaColor").value_or(0);
  const int32_t punched = ReadSectionDefaultValue(file, "MediaPrePunched").value_or(0);
  for (DevOptionTrayRow& row : out->TrayRows) {
    if (paper != 0) row.nPaperSize = static_cast<int16_t>(paper);
    if (type != 0) row.nPaperType = static_cast<int16_t>(type);
    if (weight != 0) row.nPaperWeight = static_cast<int16_t>(weight);
    if (color != 0) row.nPaperColor = static_cast<int16_t>(color);
    if (punched != 0) row.nPaperPrePunched = static_cast<uint8_t>(punched);
  }
  if (auto v = ReadSectionDefaultValue(file, "AutoAcquisition")) out->AutoAcquisition = static_cast<int16_t>(*v);
  if (auto v = ReadSectionDefaultValue(file, "EMFSpool")) out->EMFSpool = static_cast<int16_t>(*v);
  if (auto v = ReadSectionDefaultValue(file, "EncryptionKey")) out->nEncryptionKey = static_cast<int16_t>(*v);
  if (auto v = ReadSectionDefaultValue(file, "ConfirmFaxNumber")) out->ConfirmFaxNumber = static_cast<int16_t>(*v);
}

OptionItem* BuildDeviceOptionValues(VdfFile* file, const DeviceDescription* desc, const char* optionKeyword,
                                    int32_t* defaultSelection) {
  if (defaultSelection) *defaultSelection = 0;
  if (!file || !optionKeyword) return nullptr;
  VdfSection sec;
  std::vector<DWORD> records;
  if (!OpenVdfSection(file, optionKeyword, &sec) || !ReadVdfSectionIndex(file, sec, &records)) return nullptr;
  char defaultKeyword[128] = {};
  ReadSectionDefaultKeyword(file, optionKeyword, defaultKeyword);
  // Values the device description does not offer are left out.
  const bool interimServer = desc && desc->InterimAuthenticSetting != 0;
  const bool fixSecurePrint = desc && desc->FixSecurePrintMode == 2;
  auto* values = new (std::nothrow) OptionItem[records.size() + 1]();
  if (!values) return nullptr;
  int32_t kept = 0;
  for (DWORD off : records) {
    OptionItem& row = values[kept];
    if (!ReadOptionHead(file, off, row.szKeyword, row.szDisplayName, 48)) {
      row = OptionItem{};
      continue;
    }
    const bool left = (std::strcmp(optionKeyword, "OpFixSecurePrint") == 0 && !fixSecurePrint) ||
                      (std::strcmp(optionKeyword, "DevUserAuthentication") == 0 && !interimServer &&
                       std::strcmp(row.szKeyword, "DevUserAuthentic_InterSV") == 0);
    if (left || row.szKeyword[0] == '\0') {
      row = OptionItem{};
      continue;
    }
    row.nSize = kOptionItemSizeA;
    row.nValue = kept;
    row.nIconId = kOptionIconId;
    if (defaultSelection && defaultKeyword[0] != '\0' && VdfNameEquals(row.szKeyword, defaultKeyword))
      *defaultSelection = kept;
    ++kept;
  }
  return values;
}

DeviceOptionItem* BuildDeviceOptionList(VdfFile* file, const DeviceDescription* desc, DevOption* out) {
  if (out) out->OptionCount = 0;
  if (!file) return nullptr;
  VdfSection sec;
  std::vector<DWORD> records;
  if (!OpenVdfSection(file, "DeviceOption", &sec) || !ReadVdfSectionIndex(file, sec, &records)) return nullptr;
  auto* list = new (std::nothrow) DeviceOptionItem[records.size() + 1]();
  if (!list) return nullptr;
  std::vector<int32_t> defaults;
  int32_t n = 0;
  for (DWORD off : records) {
    DeviceOptionItem& row = list[n];
    if (!ReadOptionHead(file, off, row.szKeyword, row.szDisplayName, 52) || row.szKeyword[0] == '\0') {
      row = DeviceOptionItem{};
      continue;
    }
    row.nSize = sizeof(DeviceOptionItem);
    row.nIndex = n;
    int32_t sel = 0;
    row.pValues = BuildDeviceOptionValues(file, desc, row.szKeyword, &sel);
    if (!row.pValues) {
      FreeDeviceOptionList(list);
      return nullptr;
    }
    defaults.push_back(sel);
    ++n;
  }
  if (out) {
    out->OptionCount = n < kDevOptionSlots ? n : kDevOptionSlots;
    for (int32_t i = 0; i < out->OptionCount; ++i) out->Option[i] = defaults[i];
  }
  return list;
}

void FreeDeviceOptionList(DeviceOptionItem* list) {
  if (!list) return;
  for (DeviceOptionItem* row = list; row->szKeyword[0] != '\0'; ++row) delete[] row->pValues;
  delete[] list;
}

BOOL IsDeviceOptionSet(const DevOption* devOption, const DeviceOptionItem* list, const char* option,
                       const char* value) {
  return OptionSetTo(devOption, list, option, value, false) ? TRUE : FALSE;
}

BOOL IsFixSecurePrintOn(const DeviceDescription* desc, const DevOption* devOption, const DeviceOptionItem* list) {
  if (!desc || !devOption) return FALSE;
  switch (desc->FixSecurePrintMode) {
    case 1: return devOption->nFixSecurePrint == 1 ? TRUE : FALSE;
    case 2: return IsDeviceOptionSet(devOption, list, "OpFixSecurePrint", "EnaOpFixSecurePrint");
    default: return FALSE;
  }
}

DWORD ComputeLDCol(const DeviceDescription* desc, const DeviceOptionItem* list, const void* /*notRead*/,
                   const DevOption* devOption) {
  if (!desc || !desc->CollateList) return 0;
  for (const CollateItem* row = desc->CollateList; row->szKeyword[0] != '\0'; ++row) {
    if (row->nValue != 1) continue;
    if (row->nCollateFlag == -1) return 1;
    if (row->nCollateFlag == 1)
      return (OptionSetTo(devOption, list, "OpHDD", "EnaOpHDD", true) ||
              OptionSetTo(devOption, list, "OpMemoryCard1", "EnaOpMemoryCard1COK", true))
                 ? 1
                 : 0;
    return 0;
  }
  return 0;
}

BOOL IsKeywordInList(const DDFixSettingList* list, const char* keyword) {
  if (!list || !keyword) return FALSE;
  int32_t count = list->nCount;
  if (count < 0) count = 0;
  if (count > kDDFixSettingEntries) count = kDDFixSettingEntries;
  for (int32_t i = 0; i < count; ++i) {
    char k[33];
    FieldText(list->Entries[i].szKeyword, sizeof list->Entries[i].szKeyword, k);
    if (VdfNameEquals(k, keyword)) return TRUE;
  }
  return FALSE;
}
