// The larger layouts' option and text tables.
#include "stamp_layout_tables.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>

#include "control_utils.h"
#include "copy_dialog_support.h"
#include "device_overlay_rows.h"
#include "feature_table.h"
#include "help.h"
#include "ui_dialog_tables.h"
#include "vdf_file.h"

namespace {

// Keeps the option lists and captions of the stamp layouts and gives their dialogs shared helpers.
// The option lists are built late: ResetStampLayoutTables marks them stale,
// NameStampLayoutListLater queues the sections that name them, and the first call through Tables
// fills the built-in rows and then reads the queued names. The stale flag, the queue and its file
// change under g_buildLock, and a queued file has to stay open until the build or
// StampLayoutNamesLetGoOf. The captions are separate: BuildStampLayoutTextTables writes them, and
// StampLayoutText finds them by table and keyword for the list helpers.
StampLayoutTables g_tables;
StampLayoutTexts g_texts;

// The bare storage, with no check for staleness. BuildNow has to use this and not Tables, which
// would see the flag still set and try to take the lock its caller already holds.
StampLayoutTables& TableStorage() { return g_tables; }

struct Row {
  const char* keyword;
  int32_t value;
};

// Writes the rows from the front and zeroes the remainder, so nothing of an earlier build or its
// loaded names survives.
template <size_t N>
void Set(OptionItem (&table)[N], std::initializer_list<Row> rows) {
  size_t i = 0;
  for (const Row& r : rows) {
    // The last row is kept as the zeroed end row: a table of three takes two options, and further
    // ones are dropped.
    if (i + 1 >= N) break;
    OptionItem& o = table[i++];
    o = OptionItem{};
    o.nSize = static_cast<int32_t>(sizeof(OptionItem));
    StringCchCopyA(o.szKeyword, sizeof(o.szKeyword), r.keyword);
    o.nValue = r.value;
    o.nIconId = kOptionIconId;
    // Until a description names the option, its display name is the keyword widened character by
    // character. The bound leaves the terminator that the cleared row already holds.
    for (size_t k = 0; r.keyword[k] && k + 1 < std::size(o.szDisplayName); ++k)
      o.szDisplayName[k] = static_cast<WCHAR>(r.keyword[k]);
  }
  for (; i < N; ++i) table[i] = OptionItem{};
}

// The hundred overlay numbers, DevOvlDevSetting01 = 1 ... DevOvlDevSetting100 = 100.
void SetOverlayNumbers(OptionItem (&table)[101]) {
  static constexpr char kPrefix[] = "DevOvlDevSetting";
  constexpr size_t kPrefixChars = sizeof(kPrefix) - 1;
  for (int n = 1; n <= 100; ++n) {
    OptionItem& o = table[n - 1];
    o = OptionItem{};
    char keyword[32] = {};
    std::memcpy(keyword, kPrefix, kPrefixChars);
    size_t k = kPrefixChars;
    // The hundreds digit appears for 100 alone, and the other two are written for every number: 7
    // gives "07", 42 gives "42", and 100 gives "1", "0", "0".
    if (n == 100) keyword[k++] = '1';
    keyword[k++] = static_cast<char>('0' + (n / 10) % 10);
    keyword[k++] = static_cast<char>('0' + n % 10);
    o.nSize = static_cast<int32_t>(sizeof(OptionItem));
    // Copies the characters without a terminator; the row was zeroed above, which supplies it.
    std::memcpy(o.szKeyword, keyword, k);
    o.nValue = n;
    o.nIconId = kOptionIconId;
    for (size_t i = 0; i < k; ++i) o.szDisplayName[i] = static_cast<WCHAR>(keyword[i]);
  }
  table[100] = OptionItem{};
}

void FillBuiltIns(StampLayoutTables& t);

// The lists by the name the loader gives them (the second table of a section carries "#2"): their place in the
// tables and their rows (the last row of each is the end row).
struct ListPlace {
  // The longest name, DevOvlSurfaceSelPlacement, has 25 characters and fills the field with its
  // terminator. A longer name needs a wider field.
  char name[26];  // held in the row: the table needs no relocation at load and stays read-only data
  size_t offset;
  // Counts the end row too, as it is taken from the size of the member.
  size_t rows;
};
// Takes place and size from the member itself, so resizing an array in StampLayoutTables needs no
// change here. The member must be an array of OptionItem, or the row count is wrong.
#define STAMP_LIST(name, member) \
  ListPlace { name, offsetof(StampLayoutTables, member), sizeof(StampLayoutTables::member) / sizeof(OptionItem) }
constexpr ListPlace kLists[] = {
    STAMP_LIST("HFE_PagetoPrint", hfePagetoPrint),
    STAMP_LIST("HFE_TextColor", hfeTextColor),
    STAMP_LIST("HFE_HeaderPosition", hfeHeaderPosition),
    STAMP_LIST("HFE_FooterPosition", hfeFooterPosition),
    STAMP_LIST("DPE_DateTimePagetoPrint", dtPagetoPrint),
    STAMP_LIST("DPE_DateTimeColor", dtColor),
    STAMP_LIST("DPE_DateTimePosition", dtPosition),
    STAMP_LIST("DPE_PageNumPrintCover", pnPrintCover),
    STAMP_LIST("DPE_PageNumSkipPages", pnSkipPages),
    STAMP_LIST("DPE_PageNumColor", pnColor),
    STAMP_LIST("DPE_PageNumPosition", pnPosition),
    STAMP_LIST("DPE_PN_PageNumFormat", pnFormat),
    STAMP_LIST("NME_Type", nmeType),
    STAMP_LIST("NME_PagetoPrint", nmePagetoPrint),
    STAMP_LIST("NME_Color", nmeColor),
    STAMP_LIST("DevOvlSurfaceSelName", ovlFrontNumbers),
    STAMP_LIST("DevOvlSurfaceSelName#2", ovlBackNumbers),
    STAMP_LIST("DevOvlSurfaceSelColor", ovlFrontColor),
    STAMP_LIST("DevOvlSurfaceSelPlacement", ovlFrontPlacement),
    STAMP_LIST("DevOvlBackSelColor", ovlBackColor),
    STAMP_LIST("DevOvlBackSelPlacement", ovlBackPlacement),
    STAMP_LIST("DevOvlPages", ovlPages),
};
#undef STAMP_LIST

// The length of each name in kLists (the loader asks about a hundred names, few of them a list's).
constexpr auto kListNameLengths = [] {
  // Worked out at compile time, in the order of kLists, so an added list gets its length without
  // further work.
  std::array<uint8_t, std::size(kLists)> lengths{};
  for (size_t i = 0; i < std::size(kLists); ++i) {
    size_t n = 0;
    while (kLists[i].name[n]) ++n;
    lengths[i] = static_cast<uint8_t>(n);
  }
  return lengths;
}();

// The place of the list of that name in kLists, or -1.
long ListIndex(const char* name) {
  // A list whose name begins with a letter other than these three must also be added to the test
  // below, or it is never found. The comparison minds case, unlike SameKeyword.
  if (!name) return -1;
  // Every name begins with one of three letters: other names are told at once.
  if (name[0] != 'H' && name[0] != 'D' && name[0] != 'N') return -1;
  // A name as long as the field or longer is none of them; the others are compared only with names of their length.
  const size_t n = ::strnlen(name, sizeof(ListPlace::name));
  // The length test keeps DevOvlSurfaceSelName (20 characters) apart from DevOvlSurfaceSelName#2
  // (22), which begins with the same characters.
  for (size_t i = 0; i < std::size(kLists); ++i)
    if (kListNameLengths[i] == n && std::memcmp(kLists[i].name, name, n) == 0) return static_cast<long>(i);
  return -1;
}

// The offset is in bytes, hence the step through unsigned char. The index must come from a
// successful ListIndex, as it is not checked here.
OptionItem* ListRows(StampLayoutTables& t, size_t list) {
  return reinterpret_cast<OptionItem*>(reinterpret_cast<unsigned char*>(&t) + kLists[list].offset);
}

// The tables hold their built-in rows, and the names the last description load gave them, from their first
// reader on: a process that never reads them, as a print, neither builds nor names them. A reset (each
// description load) only marks them to be built again; the loader then names for later (NameStampLayoutListLater)
// the lists its steps name, and the first reader after it builds the built-in rows and reads those names, in the
// loader's order, from the file the loader gave, which the loader keeps open till then (the bytes the load saw).
struct WaitingName {
  // Room for 32 characters and the terminator; NameStampLayoutListLater refuses a longer section
  // name.
  char section[33];  // the section whose texts name the list
  uint8_t list;      // place in kLists
};
constexpr size_t kMostWaitingNames = 64;
WaitingName g_waitingNames[kMostWaitingNames];
size_t g_waitingNameCount = 0;
// Borrowed, never closed here. It is set exactly while at least one name waits, since both are set
// and cleared together under the lock.
VdfFile* g_namesFile = nullptr;  // the file the waiting names are read from
// True while the tables wait to be built (from the start, and after each reset); the waiting names are read
// when they are built. Changed under g_buildLock.
std::atomic<bool> g_stale{true};
// Guards the queue, g_namesFile and the build itself. It is not recursive, so nothing that runs
// during a build may come back through Tables or another function that takes it.
std::mutex g_buildLock;

WaitingName* WaitingNames() { return g_waitingNames; }

// The caller holds g_buildLock. The entries themselves stay as they are, since only those below
// the count are read.
void ForgetWaitingNames() {
  g_waitingNameCount = 0;
  g_namesFile = nullptr;
}

// Under g_buildLock: the built-in rows, then the waiting names.
void BuildNow() {
  StampLayoutTables& t = TableStorage();
  // The built-in rows come first because Set replaces whole rows; done after the names, it would
  // wipe them.
  FillBuiltIns(t);
  // Taken in the order queued, so when two sections name the same list the later one is read last.
  // With an empty queue the null file is never touched.
  for (size_t i = 0; i < g_waitingNameCount; ++i) {
    const WaitingName& w = WaitingNames()[i];
    OptionItem* rows = ListRows(t, w.list);
    LoadOptionDispStrings(g_namesFile, w.section, rows, static_cast<int>(sizeof(OptionItem)), kLists[w.list].rows);
  }
  // The file is forgotten as soon as its names are read, so from here on its owner may close it.
  ForgetWaitingNames();
  // Must stay the last step: the release store pairs with the acquire load in Tables, so a thread
  // that sees false also sees all the finished rows.
  g_stale.store(false, std::memory_order_release);
}

StampLayoutTables& Tables() {
  // Once the tables are built, readers pass here without the lock. The second test under the lock
  // is for threads that waited while another one built: they must not build again.
  if (g_stale.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_buildLock);
    if (g_stale.load(std::memory_order_relaxed)) BuildNow();
  }
  // The storage is static, so a pointer into it outlives a reset, but the next build rewrites the
  // rows it points to.
  return TableStorage();
}

// ---- Text tables ----

// A row as written in a table's list: its texts held in the row (no pointers), so the lists are read-only data
// that loading the library neither relocates nor writes.
struct TextRow {
  int32_t id;
  char key[32];
  WCHAR text[48];
};

// False until the text tables are first built: till then their static storage is still all zero, and clearing
// the rows a table leaves unused would only touch pages nothing else reaches.
bool g_textTablesWritten = false;

void Fill(DlgDispStringRow* table, size_t rows, std::initializer_list<TextRow> list, size_t* used = nullptr) {
  // Later builds clear the table first, since the loop writes only nCtrlId[0], the text and the
  // keyword, and AddText compares with and appends to what is there.
  if (g_textTablesWritten) std::memset(table, 0, rows * sizeof(DlgDispStringRow));
  size_t n = 0;
  for (const TextRow& r : list) {
    // One zeroed row is left as the end that StampLayoutText stops at.
    if (n + 1 >= rows) break;
    DlgDispStringRow& row = table[n++];
    row.nCtrlId[0] = r.id;
    StringCchCopyW(row.szText, 48, r.text);
    StringCchCopyA(row.szKeyword, 32, r.key);
  }
  // Tells the caller where AddText may go on.
  if (used) *used = n;
}

// Appends one caption at n and moves n on. A keyword already in the table keeps its first text,
// and a full table drops the new row without a sign, so the end row is never overwritten.
void AddText(DlgDispStringRow* table, size_t rows, size_t& n, const char* key, const WCHAR* text) {
  if (n + 1 >= rows) return;
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(table[i].szKeyword, key) == 0) return;
  DlgDispStringRow& row = table[n++];
  // These rows belong to no control and are found by keyword.
  row.nCtrlId[0] = -1;
  StringCchCopyW(row.szText, 48, text);
  StringCchCopyA(row.szKeyword, 32, key);
}

// Folds only the letters A to Z, so the result does not depend on the locale: "HFE_Red" equals
// "hfe_red". Strings of different length differ where the shorter one ends.
bool SameKeyword(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

StampLayoutTables& GetStampLayoutTables() { return Tables(); }

// Builds nothing: the captions are empty until BuildStampLayoutTextTables has run.
StampLayoutTexts& GetStampLayoutTexts() { return g_texts; }

void ResetStampLayoutTables() {
  std::lock_guard<std::mutex> lock(g_buildLock);
  // Waiting names are dropped unread, whichever file they belong to, so the reset also lets go of
  // that file.
  ForgetWaitingNames();
  // Written only when the tables were built since: a load before any reader (a print's) leaves the flag's page
  // as the library was loaded.
  if (!g_stale.load(std::memory_order_relaxed)) g_stale.store(true, std::memory_order_release);
}

bool IsStampLayoutOptionList(const char* name) { return ListIndex(name) >= 0; }

// Returns 1 when the name is queued, 0 when the section does not exist and there is nothing to
// name, and -1 when the caller has to name the list itself now.
int NameStampLayoutListLater(VdfFile* file, const char* section, const char* list) {
  const long i = ListIndex(list);
  // A section name too long for the field is refused, not cut, since a shortened name would look
  // up a different section.
  if (i < 0 || !file || !file->pBuffer || !section || std::strlen(section) >= sizeof(WaitingName::section)) return -1;
  std::lock_guard<std::mutex> lock(g_buildLock);
  // Tables a reader has already built since the reset, waiting names of another file, or no room left: the
  // caller names the list now.
  if (!g_stale.load(std::memory_order_relaxed) || (g_namesFile && g_namesFile != file) ||
      g_waitingNameCount >= kMostWaitingNames)
    return -1;
  // The section is looked up now, while the caller can still be told that it is missing; its texts
  // are read only at the build.
  VdfSection found;
  if (!OpenVdfSection(file, section, &found)) return 0;  // a missing section names nothing
  WaitingName& w = WaitingNames()[g_waitingNameCount++];
  // Clears what an earlier queue left in this slot and provides the terminator that the copy below
  // leaves out.
  std::memset(w.section, 0, sizeof(w.section));
  std::memcpy(w.section, section, std::strlen(section));
  w.list = static_cast<uint8_t>(i);
  g_namesFile = file;
  return 1;
}

// True while a build still has to read from this file, which must then stay open.
bool StampLayoutNamesWaitFor(const VdfFile* file) {
  if (!file) return false;
  std::lock_guard<std::mutex> lock(g_buildLock);
  return g_namesFile == file && g_waitingNameCount > 0;
}

// To be called before the file is closed: if names still wait on it, the tables are built at once
// so they are read in time. Any other file is left alone and costs only the lock.
void StampLayoutNamesLetGoOf(const VdfFile* file) {
  if (!file) return;
  std::lock_guard<std::mutex> lock(g_buildLock);
  if (g_namesFile == file && g_stale.load(std::memory_order_relaxed)) BuildNow();
}

namespace {

// Fills every list of kLists; a new list needs a row there and a Set here. The values are
// particular to each list and must not be carried over: red is 2 in hfeTextColor, 1 in nmeColor
// and 3 in ovlFrontColor, and "all pages" is 0 in hfePagetoPrint but 1 in dtPagetoPrint.
void FillBuiltIns(StampLayoutTables& t) {
  Set(t.hfePagetoPrint, {{"HFE_AllPages", 0}, {"HFE_1stPageOnly", 1}});
  Set(t.hfeTextColor, {{"HFE_Black", 1},
                       {"HFE_Red", 2},
                       {"HFE_Green", 3},
                       {"HFE_Blue", 4},
                       {"HFE_Yellow", 5},
                       {"HFE_Magenta", 6},
                       {"HFE_Cyan", 7}});
  Set(t.hfeHeaderPosition, {{"HFE_HeaderLeft", 1}, {"HFE_HeaderCenter", 2}, {"HFE_HeaderRight", 3}});
  Set(t.hfeFooterPosition, {{"HFE_FooterLeft", 1}, {"HFE_FooterCenter", 2}, {"HFE_FooterRight", 3}});
  Set(t.dtPagetoPrint, {{"DPE_DateTimeAllPages", 1}, {"DPE_DateTime1stPageOnly", 2}});
  Set(t.dtColor, {{"DPE_DateTimeBlack", 1},
                  {"DPE_DateTimeRed", 2},
                  {"DPE_DateTimeGreen", 3},
                  {"DPE_DateTimeBlue", 4},
                  {"DPE_DateTimeYellow", 5},
                  {"DPE_DateTimeMagenta", 6},
                  {"DPE_DateTimeCyan", 7}});
  Set(t.dtPosition, {{"DPE_DateTimeTopLeft", 1},
                     {"DPE_DateTimeTop", 2},
                     {"DPE_DateTimeTopRight", 3},
                     {"DPE_DateTimeLeft", 4},
                     {"DPE_DateTimeCenter", 5},
                     {"DPE_DateTimeRight", 6},
                     {"DPE_DateTimeBottomLeft", 7},
                     {"DPE_DateTimeBottom", 8},
                     {"DPE_DateTimeBottomRight", 9}});
  Set(t.pnPrintCover, {{"DPE_PageNumPrintFBCover", 1}, {"DPE_PageNumPrintBCover", 2}});
  Set(t.pnSkipPages, {{"DPE_PageNumSkipNoPages", 0}, {"DPE_PageNumSkip1st", 1}, {"DPE_PageNumSkip1stLast", 2}});
  Set(t.pnColor, {{"DPE_PageNumBlack", 1},
                  {"DPE_PageNumRed", 2},
                  {"DPE_PageNumGreen", 3},
                  {"DPE_PageNumBlue", 4},
                  {"DPE_PageNumYellow", 5},
                  {"DPE_PageNumMagenta", 6},
                  {"DPE_PageNumCyan", 7}});
  Set(t.pnPosition, {{"DPE_PageNumTopLeft", 1},
                     {"DPE_PageNumTop", 2},
                     {"DPE_PageNumTopRight", 3},
                     {"DPE_PageNumLeft", 4},
                     {"DPE_PageNumCenter", 5},
                     {"DPE_PageNumRight", 6},
                     {"DPE_PageNumBottomLeft", 7},
                     {"DPE_PageNumBottom", 8},
                     {"DPE_PageNumBottomRight", 9}});
  Set(t.pnFormat, {{"DPE_PN_PageNum_Pn", 0},
                   {"DPE_PN_PageNum_n_n", 1},
                   {"DPE_PN_PageNum_n", 2},
                   {"DPE_PN_PageNum_-n-", 3},
                   {"DPE_PN_PageNum_n-n", 4}});
  Set(t.nmeType, {{"NME_Type_Stamp", 0}, {"NME_Type_WM", 1}});
  Set(t.nmePagetoPrint, {{"NME_PTP_AllPages", 0}, {"NME_PTP_1stPageOnly", 1}});
  Set(t.nmeColor, {{"NME_Color_Black", 0}, {"NME_Color_Red", 1}, {"NME_Color_Blue", 2}});
  // Front and back start with the same keywords and values but are separate arrays, so each can be
  // given its own display names.
  SetOverlayNumbers(t.ovlFrontNumbers);
  SetOverlayNumbers(t.ovlBackNumbers);
  Set(t.ovlFrontColor, {{"DevOvlSurfaceDevSetting", 0},
                        {"DevOvlSurfaceFull", 1},
                        {"DevOvlSurfaceBlack", 2},
                        {"DevOvlSurfaceRed", 3},
                        {"DevOvlSurfaceGreen", 4},
                        {"DevOvlSurfaceBlue", 5},
                        {"DevOvlSurfaceYellow", 6},
                        {"DevOvlSurfaceMagenta", 7},
                        {"DevOvlSurfaceCyan", 8}});
  Set(t.ovlFrontPlacement, {{"DevOvlSurfacePlacement", 0}, {"DevOvlSurfaceBack", 1}, {"DevOvlSurfaceFront", 2}});
  Set(t.ovlBackColor, {{"DevOvlBackDevSetting", 0},
                       {"DevOvlBackFull", 1},
                       {"DevOvlBackBlack", 2},
                       {"DevOvlBackRed", 3},
                       {"DevOvlBackGreen", 4},
                       {"DevOvlBackBlue", 5},
                       {"DevOvlBackYellow", 6},
                       {"DevOvlBackMagenta", 7},
                       {"DevOvlBackCyan", 8}});
  Set(t.ovlBackPlacement, {{"DevOvlBackPlacement", 0}, {"DevOvlBackBack", 1}, {"DevOvlBackFront", 2}});
  Set(t.ovlPages, {{"DevOvlAllPage", 0}, {"DevOvlFirstPage", 1}});
}

}  // namespace

// An unknown name gives null without building anything, while a known one builds stale tables
// first. The result points to the first OptionItem of the list.
void* FindStampLayoutOptionList(const char* section) {
  const long i = ListIndex(section);
  return i < 0 ? nullptr : ListRows(Tables(), static_cast<size_t>(i));
}

void BuildStampLayoutTextTables() {
  StampLayoutTexts& x = GetStampLayoutTexts();
  // Rows with -1 in place of a control id hold captions that are looked up by keyword alone.
  Fill(x.headerFooterEdit, kStampLayoutTextRows,
       {{185, "Dlg_HeaderFooterEdit", WSTR("Header / Footer Detail")},
        {2243, "HFE_DevSetting", WSTR("Device Setting")},
        {-1, "HFE_Detail_PrintItem", WSTR("Print Item")},
        {-1, "HFE_Detail_Header", WSTR("Header")},
        {-1, "HFE_Detail_Footer", WSTR("Footer")},
        {-1, "HFE_Detail_String", WSTR("String")},
        {-1, "HFE_Detail_DateTime", WSTR("Date/Time")},
        {-1, "HFE_Detail_SerialNum", WSTR("Serial Number")},
        {-1, "HFE_Detail_JobNum", WSTR("Job Number")},
        {-1, "HFE_Detail_UserName", WSTR("User Name")},
        {-1, "HFE_Detail_ON", WSTR("ON")},
        {-1, "HFE_Detail_OFF", WSTR("OFF")},
        {-1, "HFE_Detail_Unknown", WSTR("Unknown")},
        {2246, "HFE_DistributionNumber", WSTR("Distribution Number")},
        {2247, "HFE_PrintHeader", WSTR("Print Header")},
        {2248, "HFE_PrintFooter", WSTR("Print Footer")},
        {2249, "HFE_StartNumber", WSTR("Start Number:")},
        {2251, "HFE_DistributionNumEdit", WSTR("Setting...")},
        {2252, "HFE_PagetoPrint", WSTR("Pages to Print:")},
        {2254, "HFE_TextColor", WSTR("Text Color:")},
        {2564, "HFE_HeaderPosition", WSTR("Header Position:")},
        {2566, "HFE_FooterPosition", WSTR("Footer Position:")},
        {2582, "HFE_RefreshOption", WSTR("Reflect")}});
  Fill(x.dateTimePageEdit, kStampLayoutTextRows,
       {{2055, "Dlg_DateTimePageEdit", WSTR("Date / Time / Page Edit")},
        {2237, "DPE_DateTime", WSTR("Date/Time")},
        {2058, "DPE_DateTimeFormat", WSTR("Format:")},
        {2060, "DPE_DateTimeEdit", WSTR("Date Edit...")},
        {1041, "DPE_DateTimePagetoPrint", WSTR("Pages to Print:")},
        {2063, "DPE_DateTimeColor", WSTR("Color:")},
        {2065, "DPE_DateTimePosition", WSTR("Position:")},
        {2239, "DPE_PageNumber", WSTR("Page Number")},
        {1604, "DPE_PageNumStartPage", WSTR("Start Page:")},
        {1390, "DPE_PageNumStartPageRange", WSTR("[1...99999]")},
        {1606, "DPE_PageNumStartNum", WSTR("Start Number:")},
        {1392, "DPE_PageNumStartNumRange", WSTR("[1...99999]")},
        {2548, "DPE_PageNumStartNum2", WSTR("Start Number:")},
        {2550, "DPE_PageNumStartNum2Edit", WSTR("Edit...")},
        {2077, "DPE_PageNumPrintCover", WSTR("Print on Cover")},
        {2079, "DPE_PageNumColor", WSTR("Color:")},
        {2081, "DPE_PageNumPosition", WSTR("Position:")}});
  // Shares its keywords with the table above, even the one for the title, so a lookup has to name
  // the right table to get the right row.
  Fill(x.dateTimePageEdit2, kStampLayoutTextRows,
       {{191, "Dlg_DateTimePageEdit", WSTR("Date / Time / Page Edit")},
        {2237, "DPE_DateTime", WSTR("Date/Time")},
        {1041, "DPE_DateTimePagetoPrint", WSTR("Pages to Print:")},
        {2239, "DPE_PageNumber", WSTR("Page Number")},
        {1604, "DPE_PageNumStartPage", WSTR("Start Page:")},
        {1390, "DPE_PageNumStartPageRange", WSTR("[1...99999]")},
        {1606, "DPE_PageNumStartNum", WSTR("Start Number:")},
        {1392, "DPE_PageNumStartNumRange", WSTR("[1...99999]")},
        {2573, "DPE_PageNumSkipPages", WSTR("Pages to Skip:")}});
  Fill(x.pageNumStartNum, kStampLayoutTextRows,
       {{2551, "Dlg_PageNumStartNum", WSTR("Page Number Print Start Number")},
        {2552, "DPE_PN_PageNumFormat", WSTR("Page Number Format:")},
        {2554, "DPE_PN_ChapterNum", WSTR("Chapter Number:")},
        {2557, "DPE_PN_ChapterNumRange", WSTR("[1...100]")},
        {1606, "DPE_PageNumStartNum", WSTR("Start Number:")},
        {1392, "DPE_PageNumStartNumRange", WSTR("[1...99999]")},
        {2559, "DPE_PN_Preview", WSTR("Preview:")},
        {2561, "DPE_PN_ChapterPreview", WSTR("Chapter Pages:")}});
  // The range caption here is a format with two %d places, unlike the fixed ranges above: its
  // reader has to fill in both numbers before showing it.
  Fill(x.numberingEdit, kStampLayoutTextRows,
       {{193, "Dlg_NumberingEdit", WSTR("Numbering")},
        {1705, "NME_Type", WSTR("Type:")},
        {1710, "NME_PagetoPrint", WSTR("Pages to Print:")},
        {1712, "NME_StartNumber", WSTR("Start Number:")},
        {1716, "NME_StartNumberRange", WSTR("[%d...%d]")},
        {1717, "NME_Color", WSTR("Color:")},
        {2341, "NME_Density", WSTR("Density:")}});
  // Carries the number of rows used from Fill to the AddText calls below, which append behind the
  // fixed rows.
  size_t n = 0;
  Fill(x.devOverlayInfo, kDevOverlayInfoTextRows,
       {{3108, "Dlg_DevOverlayInfo", WSTR("Device Overlay Information")},
        {3109, "DevOverlayInfoList", WSTR("Overlay Information")},
        {3111, "DevOvlGetDevInfo", WSTR("Get")},
        {3114, "DevOvlSurfacePrint", WSTR("Print on Front")},
        {3115, "DevOvlSurfaceSelName", WSTR("Name:")},
        {3117, "DevOvlSurfaceDev", WSTR("...")},
        {3118, "DevOvlSurfaceSelColor", WSTR("Color:")},
        {3120, "DevOvlSurfaceSelDensity", WSTR("Density:")},
        {3124, "DevOvlSurfaceSelPlacement", WSTR("Placement:")},
        {3126, "DevOvlBackPrint", WSTR("Print on Back")},
        {3127, "DevOvlBackSelName", WSTR("Name:")},
        {3129, "DevOvlBackDev", WSTR("...")},
        {3130, "DevOvlBackSelColor", WSTR("Color:")},
        {3132, "DevOvlBackSelDensity", WSTR("Density:")},
        {3136, "DevOvlBackSelPlacement", WSTR("Placement:")},
        {3138, "DevOvlSameSurface", WSTR("Same as Front Side")},
        {3139, "DevOvlPages", WSTR("Pages:")},
        {-1, "DevOvlSurface", WSTR("Front")},
        {-1, "DevOvlBack", WSTR("Back")},
        {-1, "DevOvlName", WSTR("Name")},
        {-1, "DevOvlPaper", WSTR("Paper")},
        {-1, "DevOvlOrientation", WSTR("Orientation")},
        {-1, "DevOvlColor", WSTR("Color")},
        {-1, "DevOvlResolution", WSTR("Resolution")},
        {-1, "DevOvlDate", WSTR("Date")},
        {-1, "DevOvl_OFF", WSTR("---")},
        {-1, "DevOvl_Unknown", WSTR("Unknown")}},
       &n);
  // The device keywords' display rows, with the keyword itself as the built-in text.
  for (const DevOverlayKeyword* table :
       {DevOvlPaperKeywords(), DevOvlOrientationKeywords(), DevOvlColorKeywords(), DevOvlResolutionKeywords()})
    for (const DevOverlayKeyword* k = table; k->device[0]; ++k) {
      // Zeroed for each keyword, and the loop stops at 47 characters, so the text is terminated
      // even when the device's string is longer.
      WCHAR text[48] = {};
      for (size_t i = 0; k->device[i] && i < 47; ++i) text[i] = static_cast<WCHAR>(k->device[i]);
      // The display keyword becomes the row's key. Keywords that share one give a single row, with
      // the text of the first.
      AddText(x.devOverlayInfo, kDevOverlayInfoTextRows, n, k->display, text);
    }
  Fill(x.devOvlDevFile, kStampLayoutTextRows,
       {{3141, "Dlg_DevOvlDevFile", WSTR("Device Overlay Files")},
        {3142, "DevOvlDevFileList", WSTR("Overlays on the device:")},
        {-1, "DevOvlDevListNO", WSTR("No.")},
        {-1, "DevOvlDevListName", WSTR("Name")},
        {-1, "DevOvlDevListPaper", WSTR("Paper")},
        {-1, "DevOvlDevListOrientation", WSTR("Orientation")},
        {-1, "DevOvlDevListColor", WSTR("Color")},
        {-1, "DevOvlDevListResolution", WSTR("Resolution")},
        {-1, "DevOvlDevListDate", WSTR("Date")}});
  // Set only after the last table, so that no Fill of the first build clears and every Fill of a
  // later one does.
  g_textTablesWritten = true;
}

// Never returns null: an unknown table or keyword gives a static empty string, so callers can copy
// the result unchecked. Otherwise the pointer leads into the table's own row and shows whatever
// that row holds later.
const WCHAR* StampLayoutText(const char* table, const char* keyword) {
  static const WCHAR kEmpty[1] = {0};
  const DialogTextTable* t = table ? FindDialogTextTable(table) : nullptr;
  if (!t || !keyword) return kEmpty;
  for (size_t i = 0; i < t->count; ++i) {
    const DlgDispStringRow& row = t->rows[i];
    // Both parts are tested, because a row is the end only when it has neither an id nor a
    // keyword.
    if (row.nCtrlId[0] == 0 && row.szKeyword[0] == '\0') break;
    if (SameKeyword(row.szKeyword, keyword)) return row.szText;
  }
  return kEmpty;
}

void EnableLayoutControl(HWND dialog, int32_t pageId, int controlId, bool enable) {
  EnableUnlessLocked(dialog, pageId, controlId, FeatureTable, enable ? TRUE : FALSE);
}

// Sets the leading control and then makes the followers match it. Without the leading control
// nothing changes; a missing follower is skipped.
void EnableLayoutControlGroup(HWND dialog, int32_t pageId, int controlId, std::initializer_list<int> followers,
                              bool enable) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control) return;
  EnableLayoutControl(dialog, pageId, controlId, enable);
  // The state is read back from the window because EnableUnlessLocked may decide against the
  // request: if the control stays disabled, its followers are disabled too, even with enable true.
  const BOOL state = IsWindowEnabled(control);
  for (int id : followers)
    if (HWND f = GetDlgItem(dialog, id)) EnableIfVisible(f, state);
}

// The hook is offered every message first and can end its handling with its own result; help
// messages come next, and only then the dialog's procs. Each proc may be null, which counts as not
// handled and gives 0.
INT_PTR RunLayoutDialog(int32_t hookId, const DWORD* helpMap, bool common, const LayoutDialogProcs& procs, HWND dialog,
                        UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferFirst(hookId, dialog, message, wParam, lParam, &hooked, common)) return hooked;
  if (ShowHelpTableMessage(message, wParam, lParam, helpMap)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      return procs.init ? procs.init(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam)) : 0;
    case WM_COMMAND:
      return procs.command ? procs.command(dialog, wParam) : 0;
    case WM_DRAWITEM:
      return procs.drawItem && lParam ? procs.drawItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) : 0;
    // Windows sends this for fixed-height owner-drawn lists while the dialog is still being
    // created, before WM_INITDIALOG, so itemHeight gets only the control id and must not rely on
    // init. A height of 0 leaves the message unhandled.
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      const UINT height = m && procs.itemHeight ? procs.itemHeight(m->CtlID) : 0;
      if (height == 0) return 0;
      m->itemHeight = height;
      return 1;
    }
    default:
      return procs.other ? procs.other(dialog, message, wParam, lParam) : 0;
  }
}

void AddTextListColumns(HWND list, const char* table, const char* const* titles, int count, int width, int format) {
  if (!list) return;
  // Without HDS_BUTTONS the column headings no longer act as buttons that can be clicked.
  if (HWND header = ListView_GetHeader(list))
    SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) & ~static_cast<LONG_PTR>(HDS_BUTTONS));
  for (int c = 0; c < count; ++c) {
    WCHAR title[48] = {};
    // The caption is copied because pszText takes a writable pointer; a null title leaves the
    // heading empty.
    if (titles[c]) StringCchCopyW(title, 48, StampLayoutText(table, titles[c]));
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = title;
    column.iSubItem = c;
    ListView_InsertColumn(list, c, &column);
  }
}

// Fills the first column only, one row for each keyword. Row r goes in at place r, so rows already
// in the list move down behind the new ones.
void AddTextListRows(HWND list, const char* table, const char* const* keywords, int count) {
  if (!list) return;
  for (int r = 0; r < count; ++r) {
    WCHAR text[48];
    StringCchCopyW(text, 48, StampLayoutText(table, keywords[r]));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = text;
    ListView_InsertItem(list, &item);
  }
}
