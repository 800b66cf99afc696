// The settings-transfer exports.
#include "settings_transfer.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "company_name.h"
#include "devmode_services.h"
#include "dialog_utils.h"
#include "easyset_model.h"
#include "easyset_store.h"
#include "form_lists.h"
#include "inter_sheet_lists.h"
#include "my_tab_model.h"
#include "per_page_defaults.h"
#include "printer_helpers.h"
#include "resident_profiles.h"
#include "settings_fields.h"
#include "settings_schema.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sheet_lists.h"
#include "sprinst_messages.h"
#include "ui_exports.h"
#include "user_auth_store.h"
#include "watermark_lists.h"
#include "watermark_store.h"

namespace {

// The key name has two uses: with the section it finds the password in a settings file, and alone
// it names the printer data value that StorePassword writes and SPRINST_DefaultSetting backs up.
// Renaming it would break the link with both existing files and passwords already stored.
constexpr LPCWSTR kPassSection = WSTR("AcquistionSetting");
constexpr LPCWSTR kPassKey = WSTR("NuvexDrvUserPass");

// Closes the printer on whichever return path an export takes. SPRINST_SettingImport calls Open a
// second time on the same object, after a first attempt with more access has failed.
struct PrinterHandle {
  HANDLE h = nullptr;
  ~PrinterHandle() {
    if (h) ClosePrinter(h);
  }
  bool Open(LPCWSTR name, ACCESS_MASK access) {
    // An empty name has to be turned away here, because AnsiNameToWide yields one for a null or
    // unconvertible name, and OpenPrinterW could take an empty name for something other than a
    // printer.
    if (!name[0]) return false;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    // Access 0 means no defaults structure is passed, which asks the spooler for its default
    // access rather than for a particular right.
    return OpenPrinterW(const_cast<LPWSTR>(name), &h, access ? &defaults : nullptr) != FALSE;
  }
};

// Owns a document from the moment it is created or read, so the early returns need no cleanup. The
// pointer may be null, and callers test it before use.
struct DocumentOwner {
  SettingsDocument* doc = nullptr;
  ~DocumentOwner() { FreeSettingsDocument(doc); }
};

// The record of a transfer: the lists it owns are freed with it; oemDev points into the DEVMODE.
struct RecordOwner {
  SettingsRecord* record = AllocateSettingsRecord();
  ~RecordOwner() { FreeSettingsRecord(record); }
};

// Clears a buffer when the scope ends, on early returns too. SecureZeroMemory is used because a
// plain memset just before the buffer dies may be dropped by the compiler. n is in bytes, so wide
// buffers pass their sizeof.
struct Wiped {
  uint8_t* p;
  size_t n;
  ~Wiped() { SecureZeroMemory(p, n); }
};

// Copies rows into GlobalAlloc memory that the record can own. Null comes back both for an empty
// list and for a failed allocation, so ReadPrinterRecord sets the matching count to 0 whenever the
// copy is null.
template <typename Row>
Row* GlobalCopy(const Row* rows, uint32_t count) {
  if (!rows || !count) return nullptr;
  auto* copy = static_cast<Row*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(count) * sizeof(Row)));
  if (copy) std::memcpy(copy, rows, static_cast<size_t>(count) * sizeof(Row));
  return copy;
}

// The form rows of the stored form list of the model's overlay kind; false when out of memory.
bool ReadFormRows(LPCWSTR printerName, LPCWSTR driver, SettingsRecord* record) {
  // This choice decides which of the two lists is loaded, and so which member of each
  // OverlayFormEntry is filled. The other list pointer stays null, which the later branches test.
  const bool onDevice = EasySetFormsOnDevice();
  uint32_t n = 0;
  FormFileList* files = nullptr;
  DeviceFormList* forms = nullptr;
  if (onDevice) {
    forms = LoadDeviceFormList(CompanyName(), printerName, driver, nullptr);
    // Only nodes flagged as in the driver list are counted. The copy loop below applies the same
    // filter, so the count fits the rows written: of five nodes with two flagged, n is 2 and i
    // ends at 2.
    for (const DeviceFormNode* node = forms ? forms->pHead : nullptr; node; node = node->pNext)
      n += node->bInDriverList ? 1 : 0;
  } else {
    files = LoadFormFileList(CompanyName(), printerName, driver, nullptr);
    for (const FormFileNode* node = files ? files->pHead : nullptr; node; node = node->pNext) ++n;
  }
  bool ok = true;
  if (n) {
    // The zero fill matters: the copies below take 40 and 63 bytes without adding a terminator,
    // and fields they leave alone must read as zero.
    record->forms = static_cast<OverlayFormEntry*>(
        GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(n) * sizeof(OverlayFormEntry)));
    ok = record->forms != nullptr;
  }
  uint32_t i = 0;
  if (ok && forms) {
    for (const DeviceFormNode* node = forms->pHead; node && i < n; node = node->pNext) {
      if (!node->bInDriverList) continue;
      DeviceFormRef& ref = record->forms[i++].device;
      std::memcpy(ref.szFname, node->szFname, 40);
      std::memcpy(ref.szFormName, node->szFormName, 63);
      ref.dwSrcType = static_cast<uint32_t>(node->nLocation);
    }
  }
  if (ok && files)
    for (const FormFileNode* node = files->pHead; node && i < n; node = node->pNext)
      StringCchCopyW(record->forms[i++].szPath, kOverlayPathChars, node->pszPath);
  // The count is what was really filled, and 0 when the allocation failed, so that no reader walks
  // a null array. Both lists are then freed on the success and the failure path alike.
  record->formCount = ok ? i : 0;
  if (forms) FreeDeviceFormList(forms);
  if (files) FreeFormFileList(files);
  return ok;
}

// Replaces the stored form list with the record's forms; the number of forms added.
uint32_t ReplaceStoredForms(LPCWSTR printerName, LPCWSTR driver, const SettingsRecord* record) {
  // Counts rows actually accepted, which may be fewer than the record's formCount.
  // SPRINST_SettingImport passes the result on to clamp the form positions in the settings, so it
  // has to match the new list.
  uint32_t added = 0;
  if (EasySetFormsOnDevice()) {
    DeviceFormList* list = LoadDeviceFormList(CompanyName(), printerName, driver, nullptr);
    if (!list) return 0;
    while (list->pHead) RemoveDeviceForm(list, list->pHead);
    for (uint32_t i = 0; record->forms && i < record->formCount; ++i) {
      // Each buffer is one byte longer than what is copied into it, 41 for 40 and 64 for 63, so a
      // name that fills its field still ends in a zero.
      char file[41] = {}, form[64] = {};
      std::memcpy(file, record->forms[i].device.szFname, 40);
      std::memcpy(form, record->forms[i].device.szFormName, 63);
      DeviceFormNode* node = AddDeviceForm(list, file, static_cast<int32_t>(record->forms[i].device.dwSrcType));
      if (!node) continue;
      std::memcpy(node->szFormName, form, sizeof node->szFormName);
      // ReadFormRows exports flagged nodes and no others, so a form coming from a record gets the
      // flag back; without it the next export would leave the form out.
      node->bInDriverList = 1;
      ++added;
    }
    SaveDeviceFormList(list);
    FreeDeviceFormList(list);
    return added;
  }
  FormFileList* list = LoadFormFileList(CompanyName(), printerName, driver, nullptr);
  if (!list) return 0;
  while (list->pHead) RemoveFormFileFromList(list, list->pHead);
  for (uint32_t i = 0; record->forms && i < record->formCount; ++i) {
    WCHAR path[kOverlayPathChars];
    // The whole field is copied and its last character forced to zero, since the record's path
    // came from a file and may lack a terminator. An empty path is skipped and not counted.
    std::memcpy(path, record->forms[i].szPath, sizeof path);
    path[kOverlayPathChars - 1] = 0;
    if (path[0] && AddFormFileToList(path, list)) ++added;
  }
  SaveFormFileList(list);
  FreeFormFileList(list);
  return added;
}

// Everything of the printer and user a settings file carries, read into the record (its oemDev set by the
// caller). 0, or the result 4 or 6.
int ReadPrinterRecord(HANDLE printer, LPCWSTR printerName, LPCWSTR driver, SettingsRecord* record) {
  // Lists are numbered from 1 in the store and from 0 in the record, hence d - 1. A list that
  // can't be loaded ends the read as out of memory; a loaded one gets its defaults set before
  // anyone uses it.
  for (int d = 1; d <= kPerPageListCount; ++d) {
    record->perPageLists[d - 1] = LoadInterSheetList(printerName, driver, d);
    if (!record->perPageLists[d - 1]) return kSprinstOutOfMemory;
    SetPerPageListDefaults(record->perPageLists[d - 1], d);
  }
  if (!ReadFormRows(printerName, driver, record)) return kSprinstOutOfMemory;
  WmkInfo* shared = nullptr;
  WmkInfo* priv = nullptr;
  WatermarkOrderRow* order = nullptr;
  // The order matters: the watermark order is read against both lists, so the shared and the
  // private rows must be in hand first. The readers' own blocks are released with LocalFree once
  // GlobalCopy has made the record's copies.
  const uint32_t sharedCount = ReadPrinterWatermarks(printer, &shared);
  const uint32_t privCount = ReadUserWatermarks(nullptr, printerName, driver, &priv);
  const uint32_t orderCount =
      ReadWatermarkOrder(nullptr, printerName, driver, sharedCount, shared, privCount, priv, &order);
  record->sharedWatermarks = GlobalCopy(shared, sharedCount);
  record->sharedWatermarkCount = record->sharedWatermarks ? sharedCount : 0;
  record->privateWatermarks = GlobalCopy(priv, privCount);
  record->privateWatermarkCount = record->privateWatermarks ? privCount : 0;
  record->watermarkOrder = GlobalCopy(order, orderCount);
  record->watermarkOrderCount = record->watermarkOrder ? orderCount : 0;
  if (shared) LocalFree(shared);
  if (priv) LocalFree(priv);
  if (order) LocalFree(order);
  // The two arrays run parallel and are indexed by the ProfileClass value: 0 is the RGB source, 1
  // the simulation and 2 the destination profiles. SPRINST_SettingImport writes the lists back in
  // the same order, so the three places must change together.
  ColorProfileEntry** blocks[3] = {&record->rgbSourceProfiles, &record->simulationProfiles,
                                   &record->destinationProfiles};
  uint32_t* counts[3] = {&record->rgbSourceProfileCount, &record->simulationProfileCount,
                         &record->destinationProfileCount};
  for (int c = 0; c < 3; ++c) {
    ColorProfileEntry* block = nullptr;
    uint32_t count = 0;
    ReadResidentProfiles(printer, static_cast<ProfileClass>(c), &block, &count, nullptr);
    *blocks[c] = GlobalCopy(block, count);
    *counts[c] = *blocks[c] ? count : 0;
    if (block) LocalFree(block);
  }
  // Any result other than kSprinstDone, which is 0, is passed straight up. What was read so far
  // stays in the record and is freed by its owner.
  if (const int r = ReadTransferDevOption(printer, &record->devOption)) return r;
  ReadCustomPaperData(printer, &record->customPaper);
  record->excelJobCtrl = static_cast<int32_t>(GetExcelJobCtrl(printer));
  return kSprinstDone;
}

// Every key line of from that to lacks is added to to, so that reading to takes from's value for it.
bool AddAbsentKeys(SettingsDocument* to, const SettingsDocument* from) {
  for (const SettingsSection* s = from->firstSection; s; s = s->next)
    for (const SettingsLine* l = s->firstLine; l; l = l->next)
      if (l->kind == kSettingsLineKey && !FindSettingsValue(to, s->name, l->key) &&
          !SetSettingsValue(to, s->name, l->key, l->value))
        return false;
  return true;
}

// The keys of the sections a printer-value store is read from that the file leaves out, added from what the
// record holds; the list sections are left as the file has them.
bool AddAbsentPrinterValueKeys(SettingsDocument* to, const SettingsDocument* from) {
  // Section names are compared without regard to case. A section missing from this table gets
  // nothing added, so a new section that feeds the stored printer values has to be listed here as
  // well.
  static const WCHAR* const kSections[] = {
      OEMDEV_SECTION,         WSTR("DeviceOption"), WSTR("SourceTraySetting"), WSTR("AcquistionSetting"),
      WSTR("InitialSetting"), WSTR("Vantora")};
  for (const SettingsSection* s = from->firstSection; s; s = s->next) {
    bool wanted = false;
    for (const WCHAR* name : kSections) wanted = wanted || lstrcmpiW(s->name, name) == 0;
    if (!wanted) continue;
    for (const SettingsLine* l = s->firstLine; l; l = l->next)
      if (l->kind == kSettingsLineKey && !FindSettingsValue(to, s->name, l->key) &&
          !SetSettingsValue(to, s->name, l->key, l->value))
        return false;
  }
  return true;
}

// A printer data value as it was before a store that may fail part way, put back by Restore.
class PrinterDataBackup {
 public:
  // Asks for the size first, then reads the bytes and the type. ERROR_SUCCESS on the size call
  // covers a value with no data. The name is kept as a pointer and the handle is borrowed, so both
  // must outlive this object.
  PrinterDataBackup(HANDLE printer, LPCWSTR name) : printer_(printer), name_(name) {
    DWORD needed = 0;
    const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type_, nullptr, 0, &needed);
    if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) return;
    bytes_.resize(needed);
    existed_ =
        GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type_, bytes_.data(), needed, &needed) == ERROR_SUCCESS;
    bytes_.resize(existed_ ? needed : 0);
  }
  // Writes the old bytes back with their old type, or deletes the value when there was none
  // before. Restoring a value that was not overwritten merely writes the same content again.
  void Restore() const {
    if (existed_)
      SetPrinterDataW(printer_, const_cast<LPWSTR>(name_), type_, const_cast<BYTE*>(bytes_.data()),
                      static_cast<DWORD>(bytes_.size()));
    else
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(name_));
  }

 private:
  HANDLE printer_;
  LPCWSTR name_;
  DWORD type_ = REG_BINARY;
  bool existed_ = false;
  std::vector<BYTE> bytes_;
};

// Reads the header of a document and checks it against the printer: 0, 7, 13, 10 or 11.
int ReadAndCheckHeader(HANDLE printer, SettingsDocument* doc, EasySetHeader* header) {
  // The version is set to 0 after the initialisation so that a version number can come from
  // nowhere but the file.
  InitEasySetHeader(header, nullptr, nullptr);
  header->versionnum = 0;
  // A document with no version key is reported as unreadable rather than as another version. This
  // separates a file that is not a settings file from one written for a different version.
  if (!FindSettingsValue(doc, WSTR("DriverInfo"), WSTR("versionnum"))) return kSprinstFileNotRead;
  if (!ExchangeDriverInfoKeys(kSettingsRead, doc, nullptr, header, nullptr)) return kSprinstFileNotRead;
  return CheckSettingsFileHeader(printer, header);
}

// The value of a per-user output method, when the key opens.
void ReadOutputMethod(HANDLE printer, OEMDEV* dev) {
  HKEY key = nullptr;
  if (!OpenOutputMethodKey(printer, &key, FALSE)) return;
  BYTE method = 0;
  DWORD size = 1, type = 0;
  // A value that is not exactly one byte long is ignored, and the method already in the DEVMODE
  // stays. SPRINST_SettingImport writes this value back as one REG_BINARY byte.
  if (RegQueryValueExW(key, WSTR("OutputMethodValue"), nullptr, &type, &method, &size) == ERROR_SUCCESS && size == 1)
    dev->nOutputMethod = method;
  RegCloseKey(key);
}

// The array reference keeps the size in the type, so all 76 bytes are stored, including the length
// at offset 74. The result is nonzero on success, unlike the kSprinst codes, where 0 means done.
int StorePassword(HANDLE printer, const uint8_t (&pass)[76]) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(kPassKey), REG_BINARY, const_cast<uint8_t*>(pass), sizeof pass) ==
         ERROR_SUCCESS;
}

// A case-insensitive comparison of an ANSI keyword with a wide value.
bool SameKeyword(const char* keyword, LPCWSTR value) {
  size_t i = 0;
  for (; keyword[i] && value[i]; ++i) {
    // The step through unsigned char stops sign extension: byte 0xE4 becomes 0x00E4, not 0xFFE4.
    // Case is folded for a to z alone, so 'g' (0x67) becomes 'G' (0x47) and accented letters must
    // match exactly.
    WCHAR a = static_cast<WCHAR>(static_cast<unsigned char>(keyword[i]));
    WCHAR b = value[i];
    if (a >= WSTR('a') && a <= WSTR('z')) a = static_cast<WCHAR>(a - 32);
    if (b >= WSTR('a') && b <= WSTR('z')) b = static_cast<WCHAR>(b - 32);
    if (a != b) return false;
  }
  // Both strings must end at the same place, so "Gray" does not match "Grayscale": the loop stops
  // after four characters with one side still going.
  return !keyword[i] && !value[i];
}

// Walks rows up to one whose keyword is empty, which the table must have as its end mark. A null
// table finds nothing, and out is left untouched unless a row matches.
template <typename Row>
bool FindOptionValue(const Row* rows, LPCWSTR value, int32_t* out) {
  for (const Row* row = rows; row && row->szKeyword[0]; ++row) {
    // The extra byte guarantees a terminator for a keyword that uses all 32 bytes copied.
    char keyword[33] = {};
    std::memcpy(keyword, row->szKeyword, 32);
    if (SameKeyword(keyword, value)) {
      *out = row->nValue;
      return true;
    }
  }
  return false;
}

bool EqualsNoCase(LPCWSTR a, LPCWSTR b) { return _wcsicmp(a, b) == 0; }

}  // namespace

// ---- Shared services ----

void AnsiNameToWide(const char* name, WCHAR (&out)[260]) {
  std::memset(out, 0, sizeof out);
  if (!name) return;
  // The length -1 includes the terminator, so a name of up to 259 wide characters fits. A longer
  // one makes the conversion fail, and the buffer is cleared again because it may hold a partial,
  // unterminated name. The empty name then makes PrinterHandle::Open fail.
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, out, 260) <= 0) std::memset(out, 0, sizeof out);
}

// On success the caller owns the buffer and must release it with delete[], as the exports do
// through unique_ptr. oemdev points inside that buffer and dies with it. On failure both outputs
// are null and nothing is left to free.
int GetTransferDevmode(HANDLE printer, LPCWSTR printerName, BYTE** devmode, OEMDEV** oemdev) {
  *devmode = nullptr;
  *oemdev = nullptr;
  // With mode 0 and no output buffer the call returns the number of bytes needed, covering the
  // public DEVMODE and the driver's private part behind it.
  const LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(printerName), nullptr, nullptr, 0);
  if (size <= 0) return kSprinstNoDevmode;
  auto* dm = new (std::nothrow) BYTE[static_cast<size_t>(size)];
  if (!dm) return kSprinstOutOfMemory;
  std::memset(dm, 0, static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(printerName), reinterpret_cast<DEVMODEW*>(dm), nullptr,
                          DM_OUT_BUFFER) != IDOK) {
    delete[] dm;
    return kSprinstNoDevmode;
  }
  OEMDEV* dev = FindOEMDevPtr(reinterpret_cast<DEVMODEW*>(dm));
  if (!dev) {
    delete[] dm;
    return kSprinstNoDevmode;
  }
  *devmode = dm;
  *oemdev = dev;
  return kSprinstDone;
}

// A printer with no stored value is a normal case and gets the built-in DevOption; any other error
// is reported. GetLastError must be asked directly after the failed read, before another call can
// change it.
int ReadTransferDevOption(HANDLE printer, DevOption* out) {
  if (ReadDevOptionData(printer, PRINTER_DATA_DEV_OPTION, out)) return kSprinstDone;
  if (GetLastError() != ERROR_FILE_NOT_FOUND) return kSprinstDevOptionNotRead;
  *out = DefaultDevOption();
  return kSprinstDone;
}

// The version is judged first, then the model, then the language, and the first mismatch decides
// the result. The model must equal the printer's driver name exactly, case included, while the
// language code is compared without regard to case.
int CheckSettingsFileHeader(HANDLE printer, const EasySetHeader* header) {
  if (header->versionnum != kEasySetVersionNum) return kSprinstOtherVersion;
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer, driver);
  WCHAR model[33] = {};
  std::memcpy(model, header->model, sizeof header->model);
  if (wcscmp(model, driver) != 0) return kSprinstOtherModel;
  WCHAR language[9] = {};
  std::memcpy(language, header->language, sizeof header->language);
  if (!EqualsNoCase(language, GetUiLanguageCode())) return kSprinstOtherLanguage;
  return kSprinstDone;
}

// Level 9 sets the current user's defaults and level 8 the printer-wide ones, which need
// administrative access. The user's are stored first, so they remain changed if the second call
// fails.
bool StoreTransferDevmode(HANDLE printer, DEVMODEW* devmode, bool allPrinters) {
  PRINTER_INFO_9W mine{devmode};
  if (!SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&mine), 0)) return false;
  if (!allPrinters) return true;
  PRINTER_INFO_8W everyone{devmode};
  return SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&everyone), 0) != FALSE;
}

// Returns whether the file has the password key at all; valid tells whether its value could be
// used. Callers need both: a missing key leaves the stored password alone, an invalid one rejects
// the file, and an empty value stores 76 zero bytes, which is an empty password with length 0.
bool SettingsDocumentPassword(const SettingsDocument* doc, uint8_t (&pass)[76], bool* valid) {
  std::memset(pass, 0, sizeof pass);
  *valid = true;
  if (!FindSettingsValue(doc, kPassSection, kPassKey)) return false;
  WCHAR hex[kHexTextChars] = {};
  // The hex text is the password in another form, so it is wiped on every return below, as the
  // callers do with pass.
  Wiped wipeHex{reinterpret_cast<uint8_t*>(hex), sizeof hex};
  if (!GetSettingsString(doc, kPassSection, kPassKey, hex, kHexTextChars)) {
    *valid = false;
    return true;
  }
  if (!hex[0]) return true;  // an empty password
  const int decoded = DecodeHex(hex, pass);
  if (decoded <= 0) {
    // A failed decode may have written some bytes already, so the buffer is cleared before the
    // value is reported as invalid.
    std::memset(pass, 0, sizeof pass);
    *valid = false;
    return true;
  }
  // The decoded length goes into bytes 74 and 75 as a 16-bit number, after the password's own
  // bytes. A password of 8 bytes fills offsets 0 to 7 and stores the count 8 at offset 74.
  const int16_t count = static_cast<int16_t>(decoded);
  std::memcpy(pass + 74, &count, 2);
  return true;
}

// ---- Exports ----

DRIVER_EXPORT const char* WINAPI SPRINST_GetErrorMsg(int code) { return SprinstErrorMessage(code); }

// Gathers header, DEVMODE and printer data in one record, turns that into a document and writes
// the file. The My Tab settings come last because ExportMyTabSettings works on the file by name,
// after WriteSettingsFile has produced it.
DRIVER_EXPORT int WINAPI SPRINST_SettingExport(const char* printerNameA, const char* fileNameA) {
  WCHAR printerName[260], fileName[260];
  AnsiNameToWide(printerNameA, printerName);
  AnsiNameToWide(fileNameA, fileName);
  PrinterHandle printer;
  // Default access is enough here, so a user without administrative rights can export too.
  if (!printer.Open(printerName, 0)) return kSprinstNoPrinter;
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer.h, driver);
  RecordOwner r;
  if (!r.record) return kSprinstOutOfMemory;
  FillEasySetHeader(&r.record->header, WSTR("DD-SETTING"), WSTR(""), driver);
  BYTE* dm = nullptr;
  OEMDEV* dev = nullptr;
  if (const int result = GetTransferDevmode(printer.h, printerName, &dm, &dev)) return result;
  std::unique_ptr<BYTE[]> dmOwner(dm);
  // The per-user method replaces the one in the DEVMODE before the record points at it, so the
  // file carries the value SPRINST_SettingImport keeps in the registry.
  ReadOutputMethod(printer.h, dev);
  r.record->oemDev = dev;
  if (const int result = ReadPrinterRecord(printer.h, printerName, driver, r.record)) return result;
  DocumentOwner doc{CreateSettingsDocument()};
  if (!doc.doc) return kSprinstOutOfMemory;
  // The stored device password travels only for someone who may also set it.
  const bool administers = CanAdministerPrinter(printerName) != 0;
  ExchangeSettingsFileKeys(kSettingsWrite, doc.doc, administers ? printer.h : nullptr, r.record);
  // Deleting the key, rather than leaving it blank, matters on import: a present but empty key
  // would count as an empty password and overwrite the target's.
  if (!administers) DeleteSettingsKey(doc.doc, kPassSection, kPassKey);
  if (!WriteSettingsFile(doc.doc, fileName)) return kSprinstFileNotWritten;
  ExportMyTabSettings(printer.h, printerName, fileName, &r.record->devOption);
  return kSprinstDone;
}

// Works in two halves. Up to the read of the document into the record, nothing is stored, so a bad
// file changes nothing. After that the stores are written one by one with no way back, and a late
// failure leaves the earlier ones changed. A new check therefore belongs in the first half.
DRIVER_EXPORT int WINAPI SPRINST_SettingImport(const char* printerNameA, const char* fileNameA) {
  WCHAR printerName[260], fileName[260];
  AnsiNameToWide(printerNameA, printerName);
  AnsiNameToWide(fileNameA, fileName);
  // 1. Full access when the user has it; else only the user's own settings change.
  PrinterHandle printer;
  bool fullAccess = printer.Open(printerName, PRINTER_ALL_ACCESS);
  if (!fullAccess && !printer.Open(printerName, 0)) return kSprinstNoPrinter;
  WCHAR driver[260] = {};
  GetPrinterDriverName(printer.h, driver);
  // 2. The user's DEVMODE and what the printer holds now.
  BYTE* dm = nullptr;
  OEMDEV* dev = nullptr;
  if (const int result = GetTransferDevmode(printer.h, printerName, &dm, &dev)) return result;
  std::unique_ptr<BYTE[]> dmOwner(dm);
  RecordOwner r;
  if (!r.record) return kSprinstOutOfMemory;
  // The file is read into this copy. The DEVMODE's own part is overwritten in one go later, once
  // the list positions have been clamped.
  OEMDEV work = *dev;
  r.record->oemDev = &work;
  if (const int result = ReadPrinterRecord(printer.h, printerName, driver, r.record)) return result;
  // 3. The file, checked whole before anything is stored: its header, its numbers, its password.
  DocumentOwner doc{ReadSettingsFile(fileName)};
  if (!doc.doc) return kSprinstFileNotRead;
  EasySetHeader header;
  if (const int result = ReadAndCheckHeader(printer.h, doc.doc, &header)) return result;
  // Wiped clears this buffer on every return. It is declared right after the buffer so that no
  // path in between can skip it.
  uint8_t pass[76];
  Wiped wipe{pass, sizeof pass};
  bool passValid = true;
  const bool bringsPassword = SettingsDocumentPassword(doc.doc, pass, &passValid);
  if (!passValid) return kSprinstFileNotRead;
  // This must be noted before AddAbsentKeys runs, since that call adds the missing sections from
  // the printer's own values. Asked later, every list would seem to come from the file and be
  // saved again.
  bool listInFile[kPerPageListCount] = {};
  for (int d = 1; d <= kPerPageListCount; ++d) {
    WCHAR section[16];
    platform::FormatBoundedW(section, 16, WSTR("InterSheet%d"), {d});
    listInFile[d - 1] = FindSettingsSection(doc.doc, section) != nullptr;
  }
  // The keys the file leaves out keep the printer's values.
  {
    // The record, still holding the printer's current values, is written to a second document that
    // supplies what the file lacks. If the file sets three keys of a section with ten, the other
    // seven come from here.
    DocumentOwner base{CreateSettingsDocument()};
    if (!base.doc || !ExchangeSettingsFileKeys(kSettingsWrite, base.doc, nullptr, r.record)) return kSprinstOutOfMemory;
    // A password line from this document must not end up in the file's document as if the file had
    // brought it.
    DeleteSettingsKey(base.doc, kPassSection, kPassKey);
    if (!AddAbsentKeys(doc.doc, base.doc)) return kSprinstOutOfMemory;
  }
  {
    // The check object has to exist before the keys are read, and Failed is asked after the
    // exchange has run, which the order of the || guarantees.
    SettingsNumberCheck numbers;
    // Read without the printer: the device password is stored below, after every check and only with full
    // access.
    if (!ExchangeSettingsFileKeys(kSettingsRead, doc.doc, nullptr, r.record) || numbers.Failed())
      return kSprinstFileNotRead;
  }
  // 4. The per-page lists the file brings.
  for (int d = 1; d <= kPerPageListCount; ++d)
    if (listInFile[d - 1] && r.record->perPageLists[d - 1])
      SaveInterSheetList(printerName, driver, d, r.record->perPageLists[d - 1]);
  // 5. The form list.
  const uint32_t formsAdded = ReplaceStoredForms(printerName, driver, r.record);
  // 6. Watermarks and the resident profile lists; the shared watermarks only with full access.
  if (fullAccess)
    WritePrinterWatermarksToHandle(printer.h, r.record->sharedWatermarks,
                                   r.record->sharedWatermarks ? r.record->sharedWatermarkCount : 0);
  // The user's own watermarks and their order are written whatever the access. With no rows the
  // count is 0, so an empty list in the record is passed on as empty rather than skipped.
  WriteUserWatermarks(nullptr, printerName, driver, r.record->privateWatermarks,
                      r.record->privateWatermarks ? r.record->privateWatermarkCount : 0);
  WriteWatermarkOrder(nullptr, printerName, driver, r.record->watermarkOrder,
                      r.record->watermarkOrder ? r.record->watermarkOrderCount : 0);
  const ColorProfileEntry* blocks[3] = {r.record->rgbSourceProfiles, r.record->simulationProfiles,
                                        r.record->destinationProfiles};
  const uint32_t counts[3] = {r.record->rgbSourceProfileCount, r.record->simulationProfileCount,
                              r.record->destinationProfileCount};
  for (int c = 0; c < 3; ++c)
    if (blocks[c]) WriteResidentProfiles(printer.h, static_cast<ProfileClass>(c), blocks[c], counts[c]);
  // 7. Positions inside the new lists; the public fields.
  ClampSheetListPositions(formsAdded, r.record->sharedWatermarks ? r.record->sharedWatermarkCount : 0,
                          r.record->privateWatermarks ? r.record->privateWatermarkCount : 0, &work);
  *dev = work;
  // This runs on the finished private part, and before the checksum is taken, because it is handed
  // both areas of the DEVMODE and may adjust them.
  Prc_UpdateCmnDModeArea(reinterpret_cast<DEVMODEW*>(dm), dev, nullptr, nullptr, printerName);
  // 8. The My Tab sections.
  ImportMyTabSettings(printer.h, printerName, fileName, &r.record->devOption);
  // 9. The printer's own values, with full access.
  if (fullAccess) {
    // The DevOption goes in before the values that depend on it: the LDCol value below is computed
    // from the same record. A failure here returns before the DEVMODE is stored.
    if (!WriteDevOptionData(printer.h, PRINTER_DATA_DEV_OPTION, &r.record->devOption))
      return kSprinstDevOptionNotWritten;
    WriteCustomPaperData(printer.h, &r.record->customPaper);
    WriteLDCol(printer.h, ComputeLDCol(LibraryDeviceDescription(), DeviceOptionList(), nullptr, &r.record->devOption));
    // A file without the key leaves the stored password as it is.
    if (bringsPassword && !StorePassword(printer.h, pass)) return kSprinstDevOptionNotWritten;
  }
  // 10. The output method, kept per user.
  HKEY key = nullptr;
  if (OpenOutputMethodKey(printer.h, &key, TRUE)) {
    // Exactly one byte is written, the size ReadOutputMethod insists on when it reads the value
    // back.
    const BYTE method = dev->nOutputMethod;
    RegSetValueExW(key, WSTR("OutputMethodValue"), 0, REG_BINARY, &method, 1);
    RegCloseKey(key);
  }
  // 11. The DEVMODE, marked imported.
  dev->bImported = 1;
  // The checksum covers the finished data, so it must follow every change to dev, including the
  // imported mark. A later edit to dev would leave it out of date.
  dev->dwChecksum = CalcOEMDEVChecksum(dev);
  if (!StoreTransferDevmode(printer.h, reinterpret_cast<DEVMODEW*>(dm), fullAccess)) return kSprinstDevmodeNotStored;
  return kSprinstDone;
}

// Turns a settings file into the printer's stored defaults: the private DEVMODE part, the
// DevOption, the document's text and, if brought, the password. Unlike an import it needs full
// access from the start, and the current DEVMODE serves merely as a source of starting values; it
// is not stored back.
DRIVER_EXPORT int WINAPI SPRINST_DefaultSetting(const char* printerNameA, const char* fileNameA) {
  WCHAR printerName[260], fileName[260];
  AnsiNameToWide(printerNameA, printerName);
  AnsiNameToWide(fileNameA, fileName);
  PrinterHandle printer;
  if (!printer.Open(printerName, PRINTER_ALL_ACCESS)) return kSprinstNoPrinter;
  BYTE* dm = nullptr;
  OEMDEV* dev = nullptr;
  if (const int result = GetTransferDevmode(printer.h, printerName, &dm, &dev)) return result;
  std::unique_ptr<BYTE[]> dmOwner(dm);
  RecordOwner r;
  if (!r.record) return kSprinstOutOfMemory;
  // A copy, so that reading the file does not touch the fetched DEVMODE. The DevOption starts from
  // the built-in values, not from what the printer has stored.
  OEMDEV defaults = *dev;
  r.record->oemDev = &defaults;
  r.record->devOption = DefaultDevOption();
  DocumentOwner doc{ReadSettingsFile(fileName)};
  if (!doc.doc) return kSprinstFileNotRead;
  EasySetHeader header;
  if (const int result = ReadAndCheckHeader(printer.h, doc.doc, &header)) return result;
  uint8_t pass[76];
  Wiped wipe{pass, sizeof pass};
  bool passValid = true;
  const bool bringsPassword = SettingsDocumentPassword(doc.doc, pass, &passValid);
  if (!passValid) return kSprinstFileNotRead;
  // The keys the file leaves out keep the starting values (the DEVMODE's part, the built-in DevOption): a
  // partial file must not store zeros as every sheet's defaults. The stored text gets them too, so that the
  // factory item it becomes gives the same values.
  {
    DocumentOwner base{CreateSettingsDocument()};
    if (!base.doc || !ExchangeSettingsFileKeys(kSettingsWrite, base.doc, nullptr, r.record)) return kSprinstOutOfMemory;
    DeleteSettingsKey(base.doc, kPassSection, kPassKey);
    if (!AddAbsentPrinterValueKeys(doc.doc, base.doc)) return kSprinstOutOfMemory;
  }
  {
    SettingsNumberCheck numbers;
    if (!ExchangeSettingsFileKeys(kSettingsRead, doc.doc, nullptr, r.record) || numbers.Failed())
      return kSprinstFileNotRead;
  }
  // The defaults must not claim an easy-set choice taken from the current DEVMODE or the file, so
  // state and name are cleared. The checksum comes after that, or it would not match the stored
  // bytes.
  defaults.nEasySetState = 0;
  std::memset(defaults.szEasySetName, 0, sizeof defaults.szEasySetName);
  defaults.dwChecksum = CalcOEMDEVChecksum(&defaults);
  DWORD bytes = 0;
  // Serialised after the missing keys were added, so the text and the two binary values describe
  // the same settings. The text is released with FreeSettingsText once the writes are done,
  // whether or not they worked.
  WCHAR* text = SerializeSettingsDocument(doc.doc, &bytes);
  if (!text) return kSprinstOutOfMemory;
  // The three values go together: when one write fails, the ones written before it are put back.
  const PrinterDataBackup kept[] = {{printer.h, PRINTER_DATA_DEFAULT_OEMDEV},
                                    {printer.h, PRINTER_DATA_DEFAULT_DEV_OPTION},
                                    {printer.h, PRINTER_DATA_DEFAULT_EASYSET},
                                    {printer.h, kPassKey}};
  // The && chain stops at the first failed write, so later values stay untouched. The password is
  // the fourth value in the backup and is written last, if the file brought one.
  const bool stored = SetPrinterDataW(printer.h, PRINTER_DATA_DEFAULT_OEMDEV, REG_BINARY,
                                      reinterpret_cast<BYTE*>(&defaults), sizeof defaults) == ERROR_SUCCESS &&
                      WriteDevOptionData(printer.h, PRINTER_DATA_DEFAULT_DEV_OPTION, &r.record->devOption) &&
                      SetPrinterDataW(printer.h, PRINTER_DATA_DEFAULT_EASYSET, REG_BINARY,
                                      reinterpret_cast<BYTE*>(text), bytes) == ERROR_SUCCESS &&
                      (!bringsPassword || StorePassword(printer.h, pass));
  FreeSettingsText(text);
  if (!stored) {
    for (const PrinterDataBackup& b : kept) b.Restore();
    return kSprinstDefaultsNotWritten;
  }
  return kSprinstDone;
}

// Reads up to four key and value pairs from the file's [FixSetting] section, applies those it
// knows to the DEVMODE, and stores the list as printer data. Needs full access, since both the
// user's and the printer-wide DEVMODE are written.
DRIVER_EXPORT int WINAPI SPRINST_FixSetting(const char* printerNameA, const char* fileNameA) {
  WCHAR printerName[260], fileName[260];
  AnsiNameToWide(printerNameA, printerName);
  AnsiNameToWide(fileNameA, fileName);
  PrinterHandle printer;
  if (!printer.Open(printerName, PRINTER_ALL_ACCESS)) return kSprinstNoPrinter;
  BYTE* dm = nullptr;
  OEMDEV* dev = nullptr;
  if (const int result = GetTransferDevmode(printer.h, printerName, &dm, &dev)) return result;
  std::unique_ptr<BYTE[]> dmOwner(dm);
  // 2. The key names of [FixSetting], in a buffer that grows until the list fits (up to a cap).
  std::unique_ptr<WCHAR[]> keys;
  for (DWORD size = 260;; size += 260) {
    if (size > kFixSettingKeyListMax) return kSprinstOutOfMemory;
    keys.reset(new (std::nothrow) WCHAR[size]);
    if (!keys) return kSprinstOutOfMemory;
    // With a null key name the call returns all key names, each ended by a zero, with one more
    // zero at the end. A list that doesn't fit is cut and gives size - 2, so with 260 characters a
    // result of 258 means try 520, and 257 or less means it is complete.
    const DWORD got = GetPrivateProfileStringW(WSTR("FixSetting"), nullptr, WSTR(""), keys.get(), size, fileName);
    if (got < size - 2) break;
  }
  // 3. At most four pairs; SelectColor brings its companion SelectColor_RB.
  DDFixSettingList list{};
  auto add = [&](LPCWSTR key, LPCWSTR value) {
    // The caller's loop checks the count too, but a SelectColor key adds two entries in one turn.
    // As the fourth entry it leaves no room for its companion, which this test then drops.
    if (list.nCount >= kDDFixSettingEntries) return;
    DDFixSettingEntry& e = list.Entries[list.nCount++];
    WideCharToMultiByte(CP_ACP, 0, key, -1, e.szKeyword, 31, nullptr, nullptr);
    WideCharToMultiByte(CP_ACP, 0, value, -1, e.szValue, 31, nullptr, nullptr);
    // The conversion is given 31 bytes and may fail on a long text without ending it, so the last
    // byte is set to zero by hand.
    e.szKeyword[31] = e.szValue[31] = 0;
  };
  for (const WCHAR* key = keys.get(); *key && list.nCount < kDDFixSettingEntries; key += wcslen(key) + 1) {
    WCHAR value[259] = {};
    GetPrivateProfileStringW(WSTR("FixSetting"), key, WSTR(""), value, 259, fileName);
    // A key with no value uses up none of the four entries.
    if (!value[0]) continue;
    add(key, value);
    if (EqualsNoCase(key, WSTR("SelectColor"))) add(WSTR("SelectColor_RB"), value);
  }
  // 4. Nothing to fix.
  if (list.nCount == 0) return kSprinstDone;
  // 5. The pairs' effect on the settings.
  const DeviceDescription* desc = LibraryDeviceDescription();
  for (int32_t i = 0; i < list.nCount; ++i) {
    DDFixSettingEntry& e = list.Entries[i];
    WCHAR key[32] = {}, value[32] = {};
    MultiByteToWideChar(CP_ACP, 0, e.szKeyword, -1, key, 32);
    MultiByteToWideChar(CP_ACP, 0, e.szValue, -1, value, 32);
    // Each entry is converted back to wide text and compared without regard to case. When there is
    // no device description or no matching option, the DEVMODE field keeps its value, though the
    // pair stays in the list.
    int32_t found = 0;
    if (EqualsNoCase(key, WSTR("OutputMethod"))) {
      if (desc && FindOptionValue(desc->OutputMethodList, value, &found))
        dev->nOutputMethod = static_cast<uint8_t>(found);
    } else if (EqualsNoCase(key, WSTR("SelectColor"))) {
      if (!EqualsNoCase(value, WSTR("Grayscale")))
        std::memset(e.szKeyword, 0, sizeof e.szKeyword);
      else if (desc && FindOptionValue(desc->SelectColorList, value, &found))
        dev->nColorMode = static_cast<uint8_t>(found);
    } else if (EqualsNoCase(key, WSTR("SelectColor_RB"))) {
      // As with SelectColor, a value other than Grayscale blanks the keyword but keeps the slot,
      // so nCount and the positions of the other entries don't change. With SelectColor=Color,
      // both entries are stored with empty keywords.
      if (!EqualsNoCase(value, WSTR("Grayscale"))) std::memset(e.szKeyword, 0, sizeof e.szKeyword);
    }
  }
  // 6. Both DEVMODEs, then the list.
  dev->dwChecksum = CalcOEMDEVChecksum(dev);
  // The DEVMODEs go first; if storing them fails, the list is not written.
  if (!StoreTransferDevmode(printer.h, reinterpret_cast<DEVMODEW*>(dm), true)) return kSprinstDevmodeNotStored;
  // The list is stored as raw bytes, so its size is part of the stored format: a 4-byte count plus
  // four entries of two 32-byte texts, 4 + 4 * 64 = 260.
  static_assert(sizeof(DDFixSettingList) == 260);
  if (SetPrinterDataW(printer.h, PRINTER_DATA_DD_FIX_SETTING, REG_BINARY, reinterpret_cast<BYTE*>(&list),
                      sizeof list) != ERROR_SUCCESS)
    return kSprinstFixNotWritten;
  return kSprinstDone;
}
