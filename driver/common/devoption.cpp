// The default DevOption, the installed-options list and the queries made on them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "description_build.h"
#include "library_kind.h"
#include "oemdev_builder.h"
#include "oemdev_template.h"
#include "printer_records.h"
#include "vdf_file.h"
#include "vdf_os_file.h"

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
DeviceOptionItem* g_deviceOptionList = nullptr;  // built as the library attaches

// Where g_deviceOptionList lives.
enum class ListHome : uint8_t {
  Built,   // BuildDeviceOptionList's rows
  Copied,  // one block of this library's own (std::malloc)
  Shared,  // kept with the shared description (see TakeDeviceOptionList)
};
ListHome g_deviceOptionListHome = ListHome::Built;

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

// The installed-options list as kept with a shared description: this head, then the rows (to the end row),
// then each row's values (to their end row), the rows pointing at the values in the same block.
struct KeptOptionList {
  int32_t hasList;  // 0: BuildDeviceOptionList gave null
  int32_t optionCount;
  int32_t defaults[kDevOptionSlots];
  uint32_t listBytes;  // of the rows and values
  uint8_t* List() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* List() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

size_t RowCount(const DeviceOptionItem* list) {
  size_t n = 0;
  while (list[n].szKeyword[0] != '\0') ++n;
  return n;
}

size_t ListBytes(const DeviceOptionItem* list) {
  if (!list) return 0;
  const size_t n = RowCount(list);
  size_t bytes = (n + 1) * sizeof(DeviceOptionItem);
  for (size_t i = 0; i < n; ++i)
    bytes += (static_cast<size_t>(OptionListCount(list[i].pValues)) + 1) * sizeof(OptionItem);
  return bytes;
}

// Copies a list into one block of ListBytes(list) bytes at out: the rows, then their values.
DeviceOptionItem* CopyListInto(const DeviceOptionItem* list, uint8_t* out) {
  const size_t n = RowCount(list);
  auto* rows = reinterpret_cast<DeviceOptionItem*>(out);
  std::memcpy(rows, list, (n + 1) * sizeof(DeviceOptionItem));
  uint8_t* at = out + (n + 1) * sizeof(DeviceOptionItem);
  for (size_t i = 0; i < n; ++i) {
    const size_t bytes = (static_cast<size_t>(OptionListCount(list[i].pValues)) + 1) * sizeof(OptionItem);
    std::memcpy(at, list[i].pValues, bytes);
    rows[i].pValues = reinterpret_cast<OptionItem*>(at);
    at += bytes;
  }
  return rows;
}

struct KeepInput {
  const DeviceOptionItem* list;
  const DevOption* dev;
  size_t listBytes;
};

void FillKept(void* room, const void* context) {
  const auto* in = static_cast<const KeepInput*>(context);
  auto* kept = static_cast<KeptOptionList*>(room);
  std::memset(kept, 0, sizeof(*kept));
  kept->hasList = in->list ? 1 : 0;
  kept->optionCount = in->dev->OptionCount;
  for (int32_t i = 0; i < kept->optionCount; ++i) kept->defaults[i] = in->dev->Option[i];
  kept->listBytes = static_cast<uint32_t>(in->listBytes);
  if (in->list) CopyListInto(in->list, kept->List());
}

// The list BuildDeviceOptionList would give, and what it would set in out. Every library of the process builds
// it from the same file and the same two fields of its record, so the first one to build it keeps it with the
// shared description and the others take it. The user-interface library marks rows of its lists (options a
// rule disables), so it takes a copy of its own; the other libraries only read theirs and point at the kept one.
DeviceOptionItem* TakeDeviceOptionList(VdfFile* file, const DeviceDescription* desc, DevOption* out, ListHome* home) {
  *home = ListHome::Built;
  VdfOsIdentity identity;
  if (!desc || !VdfFileIdentity(file, &identity)) return BuildDeviceOptionList(file, desc, out);
  static constexpr char kTag[] = "DeviceOption list";
  const int32_t fields[2] = {desc->InterimAuthenticSetting, desc->FixSecurePrintMode};
  const MemoKeyPart key[3] = {{kTag, sizeof kTag}, {&identity, sizeof identity}, {fields, sizeof fields}};
  const auto* kept = static_cast<const KeptOptionList*>(FindFileMemo(desc, key, 3));
  if (!kept) {
    DeviceOptionItem* built = BuildDeviceOptionList(file, desc, out);
    const size_t listBytes = ListBytes(built);
    const KeepInput in{built, out, listBytes};
    kept = static_cast<const KeptOptionList*>(
        listBytes <= UINT32_MAX ? KeepFileMemo(desc, key, 3, sizeof(KeptOptionList) + listBytes, FillKept, &in)
                                : nullptr);
    if (!kept || CommonLibraryIsUi()) return built;
    FreeDeviceOptionList(built);
  }
  if (out) {
    out->OptionCount = kept->optionCount;
    for (int32_t i = 0; i < kept->optionCount; ++i) out->Option[i] = kept->defaults[i];
  }
  if (!kept->hasList) return nullptr;
  auto* rows = reinterpret_cast<DeviceOptionItem*>(const_cast<uint8_t*>(kept->List()));
  if (!CommonLibraryIsUi()) {
    *home = ListHome::Shared;
    return rows;
  }
  auto* own = static_cast<uint8_t*>(std::malloc(kept->listBytes));
  if (!own) return BuildDeviceOptionList(file, desc, out);
  *home = ListHome::Copied;
  return CopyListInto(rows, own);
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
    g_deviceOptionList = TakeDeviceOptionList(file, desc, &d, &g_deviceOptionListHome);
  }
  g_defaultDevOption = d;
}

void FreeDefaultDevOption() {
  switch (g_deviceOptionListHome) {
    case ListHome::Built:
      FreeDeviceOptionList(g_deviceOptionList);
      break;
    case ListHome::Copied:
      std::free(g_deviceOptionList);
      break;
    case ListHome::Shared:
      break;  // goes with the shared description
  }
  g_deviceOptionList = nullptr;
  g_deviceOptionListHome = ListHome::Built;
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
  if (!OpenVdfSection(file, "DeviceOption", &sec) || !ReadVdfSectionIndex(file, sec, &records, sizeof(VdfRecord28)))
    return nullptr;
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
    case 1:
      return devOption->nFixSecurePrint == 1 ? TRUE : FALSE;
    case 2:
      return IsDeviceOptionSet(devOption, list, "OpFixSecurePrint", "EnaOpFixSecurePrint");
    default:
      return FALSE;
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
