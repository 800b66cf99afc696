// The USB status job, the answer file reader and the option and tray maps.
#include "usb_status.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ddproc_text.h"

namespace {

using ddproc::CopyText;
using ddproc::EqualsNoCase;

// The section of the answer file that holds the settings. ReadPrinterStatusFile uses it both to
// list the keys and to fetch each value, so the two reads must keep naming the same section.
constexpr char kStatusSection[] = "PrinterStatus";

struct UsbCond {
  const char* key;
  const char* value;
};
// A rule holds when its conditions are met together, and one with an empty list holds
// unconditionally. The texts are bare pointers that are not owned, so they must point at literals
// or static tables.
struct UsbRule {
  std::vector<UsbCond> conds;
  const char* result;
};
struct UsbOption {
  const char* option;
  std::vector<UsbRule> rules;
};

// Builds a two-way choice whose second rule has no conditions and so catches what the first
// rejects. With HDD set to ENABLE the result is ena; a missing HDD key or any other text, even
// "enable", gives dis.
std::vector<UsbRule> EnableOr(const char* key, const char* ena, const char* dis) {
  return {{{{key, "ENABLE"}}, ena}, {{}, dis}};
}

// Built once on the first call and shared afterwards. MapUsbOptionValue takes the first rule that
// holds, so within an option an unconditional rule must stay last; placed earlier it would hide
// the rules after it.
const std::vector<UsbOption>& OptionMap() {
  static const std::vector<UsbOption> map = [] {
    std::vector<UsbOption> m;
    m.push_back({"OpMachine", {{{}, "OpMachine1"}}});
    m.push_back({"OpBody", {{{{"TYPE", "MFP"}}, "OpBodyMFP"}, {{{"TYPE", "PRINTER"}}, "OpBodyPrinter"}}});
    UsbOption memory{"OpMemory", {}};
    // Must be static: the rules keep pointers into this table after the lambda has returned. There
    // is no catch-all rule, so a RAMSIZE outside the list, such as "2048", gives an empty result.
    static constexpr char sizes[][2][8] = {{"128", "128MB"},   {"192", "192MB"},  {"256", "256MB"}, {"384", "384MB"},
                                           {"512", "512MB"},   {"640", "640MB"},  {"768", "768MB"}, {"896", "896MB"},
                                           {"1024", "1024MB"}, {"1536", "1536MB"}};
    for (const auto& s : sizes) memory.rules.push_back({{{"RAMSIZE", s[0]}}, s[1]});
    m.push_back(memory);
    // MEMCARDSIZE decides between the two enabled results by its number (see MapUsbOptionValue).
    m.push_back({"OpMemoryCard1",
                 {{{{"MEMCARDSIZE", ""}}, "EnaOpMemoryCard1CNG"},
                  {{{"MEMCARDSIZE", ""}}, "EnaOpMemoryCard1COK"},
                  {{}, "DisOpMemoryCard1"}}});
    m.push_back({"OpHDD", EnableOr("HDD", "EnaOpHDD", "DisOpHDD")});
    m.push_back({"OpManualFeed", {{{}, "EnaOpManualFeed"}}});
    // Each row gives the option, the status key, the result for ENABLE and the result otherwise.
    // The first output tray's key is plain OUTTRAY, without a number, while the later ones carry
    // theirs.
    static constexpr char inTrays[][4][16] = {{"OpInTray1", "INTRAY1", "EnaOpInTray1", "DisOpInTray1"},
                                              {"OpInTray2", "INTRAY2", "EnaOpInTray2", "DisOpInTray2"},
                                              {"OpInTray3", "INTRAY3", "EnaOpInTray3", "DisOpInTray3"},
                                              {"OpInTray4", "INTRAY4", "EnaOpInTray4", "DisOpInTray4"},
                                              {"OpInTray5", "INTRAY5", "EnaOpInTray5", "DisOpInTray5"},
                                              {"OpOutTray1", "OUTTRAY", "EnaOpOutTray1", "DisOpOutTray1"},
                                              {"OpOutTray2", "OUTTRAY2", "EnaOpOutTray2", "DisOpOutTray2"},
                                              {"OpOutTray3", "OUTTRAY3", "EnaOpOutTray3", "DisOpOutTray3"},
                                              {"OpOutTray4", "OUTTRAY4", "EnaOpOutTray4", "DisOpOutTray4"},
                                              {"OpOutTray5", "OUTTRAY5", "EnaOpOutTray5", "DisOpOutTray5"},
                                              {"OpDuplex", "DUPLEXUNIT", "EnaOpDuplex", "DisOpDuplex"}};
    for (const auto& t : inTrays) m.push_back({t[0], EnableOr(t[1], t[2], t[3])});
    // INTRAY may hold either ENABLE or the name of a unit. The values exclude one another, so only
    // the catch-all depends on its position; it also covers a status without the key.
    m.push_back({"OpInTrayUnit",
                 {{{{"INTRAY", "ENABLE"}}, "EnaOpInTrayUnit"},
                  {{{"INTRAY", "RV-623"}}, "OpInTrayUnit1"},
                  {{{"INTRAY", "RV-841"}}, "OpInTrayUnit2"},
                  {{{"INTRAY", "RV-962"}}, "OpInTrayUnit3"},
                  {{}, "DisOpInTrayUnit"}}});
    m.push_back({"OpMailBinKit", EnableOr("MAILBIN", "EnaOpMailBinKit", "DisOpMailBinKit")});
    m.push_back({"OpPunchKit",
                 {{{{"PUNCHKIT", "ENABLE"}}, "EnaOpPunchKit"},
                  {{{"PUNCHKIT", "QZ-718(2H)"}}, "OpPunchKit4"},
                  {{{"PUNCHKIT", "QZ-718(3H)"}}, "OpPunchKit5"},
                  {{{"PUNCHKIT", "QZ-718(4H)"}}, "OpPunchKit6"},
                  {{{"PUNCHKIT", "QZ-737(2H)"}}, "OpPunchKit1"},
                  {{{"PUNCHKIT", "QZ-737(3H)"}}, "OpPunchKit2"},
                  {{{"PUNCHKIT", "QZ-737(4H)"}}, "OpPunchKit3"},
                  {{}, "DisOpPunchKit"}}});
    m.push_back({"OpSaddleKit", EnableOr("SADDLEKIT", "EnaSaddleKit", "DisSaddleKit")});
    // These options report their Dis result whatever the status contains, because their single
    // rule has no conditions.
    static constexpr char absent[][2][24] = {
        {"OpMultiFoldUnit", "DisOpMultiFoldUnit"}, {"OpStacker", "DisOpStacker"},
        {"OpStaplerUnit", "DisOpStaplerUnit"},     {"OpCoverSheetUnit", "DisOpCoverSheetUnit"},
        {"OpZFoldUnit", "DisOpZFoldUnit"},         {"OpTrimmerUnit", "DisOpTrimmerUnit"},
        {"OpCb-FnUnit", "DisOpCb-FnUnit"}};
    for (const auto& a : absent) m.push_back({a[0], {{{}, a[1]}}});
    m.push_back({"OpFAXUnit", EnableOr("FAXKIT", "EnaOpFAXKit", "DisOpFAXKit")});
    return m;
  }();
  return map;
}

// The tables hold their texts in place: no pointers for the loader to relocate.
constexpr char kPaperSizes[][2][20] = {
    {"A3", "A3"},
    {"A4", "A4"},
    {"A5", "A5"},
    {"A6", "A6"},
    {"JISB4", "B4_JIS"},
    {"JISB5", "B5_JIS"},
    {"JISB6", "B6"},
    {"B5", "B5_ISO"},
    {"C5", "EnvelopeC5"},
    {"P220MMX330MM", "220330mm"},
    {"P12X18", "12x18inch"},
    {"LEDGER", "11x17inch"},
    {"LEGAL", "8half14"},
    {"8HALFX13", "8half13"},
    {"LETTER", "8half11"},
    {"P8QUATX13", "8qtr13"},
    {"8EIGHTHX13QUAT", "8hq13qtr"},
    {"P8X13", "8x13"},
    {"EXECUTIVE", "7qtr10half"},
    {"INVOICE", "5half8half"},
    {"ROC8K", "8K"},
    {"ROC16K", "16K"},
    {"DL", "EnvelopeDL"},
    {"MONARCH", "EnvelopeMonarch"},
    {"COM10", "Envelope10"},
    {"JPOST", "JpnPostcard"},
    {"POST4X6", "4x6PostCard"},
    {"WIDEA3", "A3W"},
    {"WIDEA4", "A4W"},
    {"WIDEA5", "A5W"},
    {"WIDEJISB4", "B4W"},
    {"WIDEJISB5", "B5W"},
    {"WIDEP11X17", "11x17W"},
    {"WIDEP8HALFX11", "8half11W"},
    {"WIDEP5HALFX8HALF", "5half8halfW"},
};

// Texts are stored in fixed arrays, terminator included. "SINGLESIDEDONLY" has 15 characters and
// fills type completely, so a longer type needs a wider array.
struct MediaRow {
  char type[16];
  char colour[4];  // "" matches anything
  char second[4];
  char keyword[16];
};
// Searched from the top, so for one type the narrower rows must precede the one with two empty
// fields. PAPER with colour ON gives Color even when the second side is ON too; PAPER with only
// the second side ON gives PlainPaper2nd; otherwise it is Plain.
constexpr MediaRow kMediaTypes[] = {
    {"PAPER", "ON", "", "Color"},
    {"PAPER", "", "ON", "PlainPaper2nd"},
    {"PAPER", "", "", "Plain"},
    {"SPECIAL", "", "", "Special"},
    {"ENVELOPE", "", "", "Envelope"},
    {"LETTERHEAD", "", "", "Letterhead"},
    {"SINGLESIDEDONLY", "", "", "SingleSided"},
    {"THICK", "", "ON", "Thick1_2nd"},
    {"THICK", "", "", "Thick1"},
    {"THICK2", "", "ON", "Thick2_2nd"},
    {"THICK2", "", "", "Thick2"},
    {"THICK3", "", "ON", "Thick3_2nd"},
    {"THICK3", "", "", "Thick3"},
    {"THICK4", "", "ON", "Thick4_2nd"},
    {"THICK4", "", "", "Thick4"},
    {"TRANSPARENCY", "", "", "OHP"},
};

// Maps a tray name to the prefix of its status keys. Two prefixes are shared: InTrayLCT reads the
// same keys as InTray5, and InTrayManual the same as InTray6.
constexpr char kTrays[][2][16] = {{"InTray1", "TRAY1"},   {"InTray2", "TRAY2"},     {"InTray3", "TRAY3"},
                                  {"InTray4", "TRAY4"},   {"InTray5", "TRAY5"},     {"InTray6", "TRAY6"},
                                  {"InTrayLCT", "TRAY5"}, {"InTrayManual", "TRAY6"}};

// The value of the first row with exactly this key, or null.
const char* StatusValue(const UsbPrinterStatus* status, const char* key) {
  // The comparison is case-sensitive. The pointer returned leads into the status block itself, so
  // it is valid only until that block is freed.
  for (uint64_t i = 0; i < status->nCount; ++i)
    if (std::strcmp(status->pRows[i].szKey, key) == 0) return status->pRows[i].szValue;
  return nullptr;
}

// A condition on a key that the status lacks fails the rule, while a condition with an empty key
// is skipped. With nothing left to test, the loop ends and the rule holds.
bool RuleHolds(const UsbPrinterStatus* status, const UsbRule& rule) {
  for (const UsbCond& c : rule.conds) {
    if (!c.key[0]) continue;
    const char* v = StatusValue(status, c.key);
    if (!v || std::strcmp(v, c.value) != 0) return false;
  }
  return true;
}

// Opens the answer file without following a link at its name (null when that fails).
HANDLE OpenAnswerFile(const char* path) {
  // The reparse flag opens a link itself instead of its target, which lets IsAcceptableAnswer see
  // the attribute and refuse it. Sharing is for reading only, so while this handle is open others
  // cannot open the file for writing, or delete or rename it. Failure comes back as
  // INVALID_HANDLE_VALUE, which is what the callers test.
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

// The handle refers to a regular file (no folder, FIFO, device or link) of at most kUsbStatusMaxFileBytes;
// *info receives what identifies it.
bool IsAcceptableAnswer(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, info)) return false;
  const DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
  // The high half of the size must be checked as well: a file of 4 GB plus 100 bytes has a low
  // half of just 100 and would otherwise pass the limit.
  return !(info->dwFileAttributes & notRegular) && info->nFileSizeHigh == 0 &&
         info->nFileSizeLow <= kUsbStatusMaxFileBytes;
}

// The name still leads to the file that was checked and read.
bool StillSameFile(const char* path, const BY_HANDLE_FILE_INFORMATION& checked) {
  HANDLE h = OpenAnswerFile(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION now{};
  // Volume serial number and file index together identify a file on the machine. The caller still
  // holds its first handle, so the index cannot have been given to a new file in the meantime.
  const bool same = IsAcceptableAnswer(h, &now) && now.dwVolumeSerialNumber == checked.dwVolumeSerialNumber &&
                    now.nFileIndexHigh == checked.nFileIndexHigh && now.nFileIndexLow == checked.nFileIndexLow;
  CloseHandle(h);
  return same;
}

// A new folder under the temporary folder that only the calling user may use (a fresh name each time,
// made by us: a name that exists already is never taken), and an answer file name inside it. Another
// local user can then neither plant the answer nor swap it.
bool MakePrivateAnswerPath(std::string* folder, std::string* file) {
  char temp[MAX_PATH] = {};
  DWORD n = GetTempPathA(MAX_PATH, temp);
  // On a buffer that is too small the call returns the size needed rather than failing with 0, so
  // both cases are refused.
  if (n == 0 || n >= MAX_PATH) return false;
  // The owner and the system account (the spooler's port monitor writes the answer), nobody else, and
  // nothing inherited from the temporary folder.
  PSECURITY_DESCRIPTOR ownerOnly = nullptr;
  // The P flag blocks inheritance from the parent folder, and OICI passes both entries on to the
  // files and folders created inside, which is how the answer file gets the same access.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(WSTR("D:P(A;OICI;GA;;;OW)(A;OICI;GA;;;SY)"),
                                                            SDDL_REVISION_1, &ownerOnly, nullptr))
    return false;  // never falls back to a folder others may use
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), ownerOnly, FALSE};
  // Frees the descriptor on every return below. It must outlive the loop, since sa points to it at
  // each CreateDirectoryW.
  struct FreeDescriptor {
    PSECURITY_DESCRIPTOR sd;
    ~FreeDescriptor() { LocalFree(sd); }
  } freeDescriptor{ownerOnly};
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[MAX_PATH] = {};
    // With 0 as its number the call picks an unused name and creates an empty file under it. That
    // file has to go before a folder can take the name; if someone else takes it in between, the
    // creation fails and the next attempt picks a new name.
    if (!GetTempFileNameA(temp, "dat", 0, name)) return false;
    DeleteFileA(name);
    WCHAR wide[MAX_PATH] = {};
    if (!MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH)) return false;
    if (!CreateDirectoryW(wide, &sa)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;  // taken meanwhile: another name
      return false;
    }
    char inner[MAX_PATH] = {};
    if (!GetTempFileNameA(name, "dat", 0, inner)) {
      RemoveDirectoryW(wide);
      return false;
    }
    // The name was again reserved by creating an empty file. Left in place, it would be taken for
    // the answer at the first look of the waiting loop.
    DeleteFileA(inner);  // only the printer's answer may create it again
    *folder = name;
    *file = inner;
    return true;
  }
  return false;
}

// Removes the folder only when it is empty, so the answer file has to be deleted first.
void RemoveFolderA(const std::string& folder) {
  WCHAR wide[MAX_PATH] = {};
  if (MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH)) RemoveDirectoryW(wide);
}

}  // namespace

// Builds a PJL job between two UEL sequences: the INFO request, then a COMMENT line carrying the
// path where the answer is expected. A null path becomes an empty quoted text. The path given here
// must be the one the caller later watches.
std::string BuildUsbStatusJob(const char* answerPath) {
  const std::string uel = "\x1B%-12345X";
  std::string job = uel + "@PJL \r\n";
  job += "@PJL INFO VQOPTSTATUS\r\n";
  job += "@PJL COMMENT = \"" + std::string(answerPath ? answerPath : "") + "\"\r\n";
  job += uel;
  return job;
}

// Returns one block that the caller frees with GlobalFree, or null when the file is refused, the
// memory is lacking or the file changed during the reading. A file without the section, or with an
// empty one, still gives a block, with nCount 0.
UsbPrinterStatus* ReadPrinterStatusFile(const char* path) {
  if (!path) return nullptr;
  // Checked through a handle opened without following a link; the handle stays open (sharing reads only)
  // while the section is read by name, and the name must still lead to the same file afterwards.
  HANDLE answer = OpenAnswerFile(path);
  if (answer == INVALID_HANDLE_VALUE) return nullptr;
  struct CloseAnswer {
    HANDLE h;
    ~CloseAnswer() { CloseHandle(h); }
  } closeAnswer{answer};
  BY_HANDLE_FILE_INFORMATION checked{};
  if (!IsAcceptableAnswer(answer, &checked)) return nullptr;
  // With a null key name the call returns the key names one after another, each ended by a zero,
  // with one more zero after the last.
  std::vector<char> names(128, '\0');
  for (;;) {
    std::fill(names.begin(), names.end(), '\0');
    DWORD got =
        GetPrivateProfileStringA(kStatusSection, nullptr, "", names.data(), static_cast<DWORD>(names.size()), path);
    // A return of the buffer size minus 2 marks a list that was cut short: 126 for the first 128
    // bytes. The buffer is then doubled to 256 and the list read again. Growth ends once the
    // buffer has reached twice the file limit.
    if (got != names.size() - 2) break;
    if (names.size() >= 2 * static_cast<size_t>(kUsbStatusMaxFileBytes)) return nullptr;
    names.resize(names.size() * 2);
  }
  std::vector<const char*> keys;
  // Steps from name to name: for "A", zero, "BC", zero, zero it collects A and BC and stops at the
  // empty name. The pointers lead into names, which must not be resized from here on. Keys beyond
  // kUsbStatusMaxKeys are dropped without an error.
  for (const char* p = names.data(); *p && p < names.data() + names.size(); p += std::strlen(p) + 1) {
    if (keys.size() == kUsbStatusMaxKeys) break;
    keys.push_back(p);
  }
  // Header and rows share one allocation, with the rows directly behind the header, so a single
  // GlobalFree releases both. GPTR gives fixed, zero-filled memory.
  const size_t bytes = sizeof(UsbPrinterStatus) + keys.size() * sizeof(UsbStatusRow);
  auto* status = static_cast<UsbPrinterStatus*>(GlobalAlloc(GPTR, bytes));
  if (!status) return nullptr;
  status->pRows = reinterpret_cast<UsbStatusRow*>(status + 1);
  status->nCount = keys.size();
  for (size_t i = 0; i < keys.size(); ++i) {
    UsbStatusRow& row = status->pRows[i];
    CopyText(row.szKey, sizeof(row.szKey), keys[i]);
    GetPrivateProfileStringA(kStatusSection, row.szKey, "", row.szValue, sizeof(row.szValue), path);
  }
  // The values were read by path and not through the checked handle, so this comparison has to
  // come after the last read. On a mismatch the whole result is discarded.
  if (!StillSameFile(path, checked)) {
    GlobalFree(status);
    return nullptr;
  }
  return status;
}

// The option name is matched without regard to case, but the status keys and values exactly. A
// null argument, an unknown option or a known one without a matching rule gives an empty string.
std::string MapUsbOptionValue(const UsbPrinterStatus* status, const char* option) {
  if (!status || !option) return {};
  for (const UsbOption& o : OptionMap()) {
    if (!EqualsNoCase(o.option, option)) continue;
    // The rules of this option are picked by position and not through RuleHolds, so their order in
    // OptionMap must not change. Without the key the last one applies; "512" is below 1024 and
    // picks the first, "1024" the second. A text that does not start with a number counts as 0.
    if (std::strcmp(o.option, "OpMemoryCard1") == 0) {
      const char* size = StatusValue(status, "MEMCARDSIZE");
      if (!size) return o.rules.back().result;
      const auto low = static_cast<uint16_t>(std::strtol(size, nullptr, 10));
      return low < 1024 ? o.rules[0].result : o.rules[1].result;
    }
    for (const UsbRule& r : o.rules)
      if (RuleHolds(status, r)) return r.result;
    return {};
  }
  return {};
}

// Rows are answered in place: szOption is read and szValue overwritten. The value is cleared
// first, so an option without a result ends up empty instead of keeping its old text. A null
// status also leaves the values empty.
void FillOptionRowsFromUsb(const UsbPrinterStatus* status, int32_t count, OptionRequestRow* rows) {
  for (int32_t i = 0; i < count; ++i) {
    std::memset(rows[i].szValue, 0, sizeof(rows[i].szValue));
    char option[32];
    CopyText(option, sizeof(option), rows[i].szOption);
    CopyText(rows[i].szValue, sizeof(rows[i].szValue), MapUsbOptionValue(status, option).c_str());
  }
}

// Fills each row in two stages: first the Unknown keywords with bValid 0, then, for a known tray
// and a status with rows, the real values with bValid 1. The status must not be null;
// DDProc_InputTrayStatus_USB checks this before calling.
void FillTrayRowsFromUsb(const UsbPrinterStatus* status, int32_t count, InputTrayStatusRow* rows) {
  for (int32_t i = 0; i < count; ++i) {
    InputTrayStatusRow& row = rows[i];
    // Clears everything after the tray name, which is input and must survive. This relies on
    // szTray being the first member of the row.
    std::memset(reinterpret_cast<char*>(&row) + sizeof(row.szTray), 0, sizeof(row) - sizeof(row.szTray));
    CopyText(row.szPaperSize, 32, "MediaTypeList_Size_Unknown");
    CopyText(row.szOrientation, 32, "MediaTypeList_Orient_Unknown");
    CopyText(row.szMediaType, 32, "MediaTypeList_Type_Unknown");
    CopyText(row.szWeight, 32, "MediaTypeList_Weight_Unknown");
    CopyText(row.szColor, 32, "MediaTypeList_Color_Unknown");
    CopyText(row.szPrePunched, 32, "MediaTypeList_Hole_Unknown");
    char tray[32];
    CopyText(tray, sizeof(tray), row.szTray);
    const char* prefix = nullptr;
    for (const auto& t : kTrays)
      if (EqualsNoCase(t[0], tray)) {
        prefix = t[1];
        break;
      }
    if (!prefix || status->nCount == 0) continue;
    // Looks up the prefix joined with the field name, for example TRAY1PAPERSIZE. The temporary
    // key may vanish at once, because the result points into the status block or at a literal. A
    // missing key reads as an empty text.
    auto value = [&](const char* what) {
      const char* v = StatusValue(status, (std::string(prefix) + what).c_str());
      return v ? v : "";
    };
    const char* size = "";
    // Exact match against the first column: JISB5 gives B5_JIS, whereas B5 gives B5_ISO. A size
    // not in the table leaves an empty text, not the Unknown keyword, because the tray itself was
    // recognised.
    for (const auto& p : kPaperSizes)
      if (std::strcmp(p[0], value("PAPERSIZE")) == 0) {
        size = p[1];
        break;
      }
    const char* direction = value("PAPERDIRECTION");
    const char* orient = std::strcmp(direction, "LEF") == 0   ? "MediaTypeList_Portrait"
                         : std::strcmp(direction, "SEF") == 0 ? "MediaTypeList_Landscape"
                                                              : "";
    const char* type = value("PAPERTYPE");
    const char* colour = value("PAPERCOLOR");
    const char* second = value("PAPERSECONDSIDE");
    const char* media = "";
    // Takes the first row whose type matches and whose non-empty fields match too. THICK with the
    // second side ON gives Thick1_2nd, and THICK with any other second side falls through to
    // Thick1.
    for (const MediaRow& m : kMediaTypes) {
      if (std::strcmp(m.type, type) != 0) continue;
      if (m.colour[0] && std::strcmp(m.colour, colour) != 0) continue;
      if (m.second[0] && std::strcmp(m.second, second) != 0) continue;
      media = m.keyword;
      break;
    }
    CopyText(row.szPaperSize, 32, size);
    CopyText(row.szOrientation, 32, orient);
    CopyText(row.szMediaType, 32, media);
    // Weight, colour and punching get fixed keywords, since no status key is read for them.
    // PAPERCOLOR influences only the media type above.
    CopyText(row.szWeight, 32, "NoSettingW");
    CopyText(row.szColor, 32, "ColorNoSet");
    CopyText(row.szPrePunched, 32, "Punch_OFF");
    row.bValid = 1;
  }
}

// Prints the status job and waits (up to five seconds) for the answer file.
DRIVER_EXPORT UsbPrinterStatus* WINAPI DDProc_GetPrinterStatus_USB(HANDLE printer) {
  if (!printer) return nullptr;
  std::string folder, file;
  if (!MakePrivateAnswerPath(&folder, &file)) return nullptr;
  std::string job = BuildUsbStatusJob(file.c_str());
  // The document structure takes pointers to writable text, hence local arrays instead of
  // literals.
  WCHAR docName[] = WSTR("Printer Configuration");
  WCHAR dataType[] = WSTR("RAW");
  DOC_INFO_1W doc{docName, nullptr, dataType};
  UsbPrinterStatus* status = nullptr;
  if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc))) {
    DWORD written = 0;
    // A partial write counts as not sent. The document is still ended, but the wait below is
    // skipped.
    const bool sent =
        WritePrinter(printer, job.data(), static_cast<DWORD>(job.size()), &written) && written == job.size();
    EndDocPrinter(printer);
    bool answered = false;
    // Existence of the file is the only signal tested here; ReadPrinterStatusFile opens it again
    // and makes its own checks. As long as the file is not found, the loop sleeps and tries again.
    for (DWORD attempt = 0; sent && attempt < kUsbAnswerAttempts; ++attempt) {
      HANDLE h = OpenAnswerFile(file.c_str());
      if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        answered = true;
        break;
      }
      if (GetLastError() != ERROR_FILE_NOT_FOUND) break;  // something other than an answer took the name
      Sleep(kUsbAnswerWaitMs);
    }
    if (answered) status = ReadPrinterStatusFile(file.c_str());
  }
  // Reached whether or not the document was started, sent or answered. The file goes before the
  // folder, which can only be removed empty. The status is a separate copy and stays valid until
  // DDProc_DeletePrinterStatus_USB frees it.
  DeleteFileA(file.c_str());
  RemoveFolderA(folder);
  return status;
}

DRIVER_EXPORT void WINAPI DDProc_DeletePrinterStatus_USB(UsbPrinterStatus* status) {
  if (status) GlobalFree(status);
}

// Having a status at all is the test: even one with no rows counts as supported.
DRIVER_EXPORT BOOL WINAPI DDProc_IsSupportModel_USB(HANDLE, UsbPrinterStatus* status) { return status != nullptr; }

// Null rows are accepted when count is 0, and the call then succeeds without doing anything. TRUE
// does not mean that each option was found; those without a result have an empty value.
DRIVER_EXPORT BOOL WINAPI DDProc_OptionRequest_USB(HANDLE, UsbPrinterStatus* status, int32_t count,
                                                   OptionRequestRow* rows) {
  if (!status || count < 0 || (count > 0 && !rows)) return FALSE;
  FillOptionRowsFromUsb(status, count, rows);
  return TRUE;
}

// TRUE says only that the arguments were usable. Callers have to look at bValid in each row to
// learn whether its tray was recognised.
DRIVER_EXPORT BOOL WINAPI DDProc_InputTrayStatus_USB(HANDLE, UsbPrinterStatus* status, int32_t count,
                                                     InputTrayStatusRow* rows) {
  if (!status || count < 0 || (count > 0 && !rows)) return FALSE;
  FillTrayRowsFromUsb(status, count, rows);
  return TRUE;
}
