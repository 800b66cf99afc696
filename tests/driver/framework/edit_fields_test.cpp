// Edit-field definitions: the table, reading definitions from the description file (whole, or as missing when
// they do not fit their section), the typing filter, the checks when a dialog is confirmed or a text is
// imported, and the range label, warning and clamp of numeric fields.
#include "edit_fields.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../texts/texts_fixture.h"
#include "device_description.h"
#include "edit_values.h"
#include "framework_fixture.h"
#include "shared_utils.h"
#include "vdf_writer.h"

namespace {

using frameworktest::BuildDialogTemplate;
using frameworktest::SetMessageSlot;

// Definitions are looked up by control id, so these two must stay equal to the ids in the
// Paper_Name and Copies rows, which RowsAndControls checks as 1553 and 1011.
constexpr int kEdit = 1553;    // Paper_Name
constexpr int kNumber = 1011;  // Copies
constexpr int kSpin = 500;
constexpr int kLabel = 501;

// A text field definition: no value range, the given length rule, no filter, check kind 112.
vdf::Section& TextField(vdf::Document& d, const std::string& name, int32_t lengthKind, int32_t maxLength) {
  // The section is returned by reference so that a test can go on filling in its lists, minimum
  // length or check blocks before the document is loaded.
  vdf::Section& s = d.EditField(name);
  s.edit.lengthKind = lengthKind;
  s.edit.maxLength = maxLength;
  s.edit.check[0] = 112;
  return s;
}

// Loads the document's definitions for the case and frees them after it.
class EditFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::ResetDialogAutomation();
    // Blank slots keep a text set by an earlier test from turning up in this one's message boxes.
    for (int slot : {2, 7, 301, 302, 303, 304, 305}) SetMessageSlot(slot, u"");
  }
  void TearDown() override {
    FreeEditFieldDefs();
    // The description set by UseUserPaperDescription belongs to the test body and is gone by now,
    // so the library's pointer to it has to be dropped before another test runs.
    SetLibraryDeviceDescription(nullptr);
    // Several tests switch to code page 932; resetting it here also covers a test that left early
    // through a failed assertion.
    platform::SetAnsiCodePage(1252);
    automation::ResetDialogAutomation();
  }
  void Load(const vdf::Document& d) {
    // The file closes when Load returns, while the tests go on reading the definitions and their
    // lists. What LoadEditFieldDefs keeps must therefore not point into the file.
    textstest::OpenedDoc file(d);
    // A failed ASSERT leaves only this helper, not the test that called it; the test would then
    // run on without definitions.
    ASSERT_NE(file.get(), nullptr);
    LoadEditFieldDefs(file.get());
  }
};

// A dialog with the text field, the numeric field, an up-down and a label; the text field runs the typing
// filter on every change, as the pages do.
class FieldDialog {
 public:
  // Load the definitions before building this dialog: its WM_INITDIALOG already takes the text
  // field's limit from them. maxLength is the caller's own limit, handed to the typing filter on
  // each change.
  explicit FieldDialog(int maxLength = 64) {
    bytes_ = BuildDialogTemplate({{u"EDIT", kEdit, WS_VISIBLE | WS_TABSTOP, 0, 0, 100, 12, u""},
                                  {u"EDIT", kNumber, WS_VISIBLE | WS_TABSTOP, 0, 20, 40, 12, u""},
                                  {u"msctls_updown32", kSpin, WS_VISIBLE, 40, 20, 10, 12, u""},
                                  {u"STATIC", kLabel, WS_VISIBLE, 0, 40, 100, 10, u""}},
                                 u"", WS_VISIBLE);
    // Proc is static and has no object to ask, so the limit travels as the dialog's creation
    // parameter.
    hwnd_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr, Proc,
                                       static_cast<LPARAM>(maxLength));
  }
  ~FieldDialog() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }
  std::u16string text(int id) const { return automation::Text(item(id)); }
  // Returns the end of the selection, which is the caret position when nothing is selected.
  DWORD caret(int id) const {
    DWORD start = 0, end = 0;
    SendDlgItemMessageW(hwnd_, id, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return end;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
      // Stored before any typing can happen, because the EN_CHANGE branch below reads the limit
      // back from here.
      SetWindowLongPtrW(dlg, DWLP_USER, lParam);
      // The 64 is the fallback for a field without a definition. With one, the definition's
      // maximum can replace it: a definition of kind 102 with maximum 8 leaves the control at 8.
      SetEditFieldLimit(dlg, 0, kEdit, 64);
      return TRUE;
    }
    // Only the text field is filtered while typing. Texts put into the numeric field stay as they
    // are until a test validates or clamps them.
    if (msg == WM_COMMAND && LOWORD(wParam) == kEdit && HIWORD(wParam) == EN_CHANGE)
      FilterEditFieldText(dlg, 0, kEdit, 0, 0, 0, static_cast<int>(GetWindowLongPtrW(dlg, DWLP_USER)));
    return FALSE;
  }
  std::vector<uint8_t> bytes_;
  HWND hwnd_;
};

TEST(EditFieldTable, RowsAndControls) {
  // The row behind the last one has control id 0 and ends the table.
  EXPECT_EQ(EditFieldTable()[kEditFieldRows].nControlId, 0);
  struct Case {
    int row;
    const char* keyword;
    int control;
  } cases[] = {{0, "Paper_Name", 1553},
               {1, "UserPaper_Width", 1555},
               {3, "Copies", 1011},
               {9, "BindShift_Front", 1362},
               {22, "WM_String", 1678},
               {26, "EncryptionKey_op", 2188},
               {37, "NVXDriverUserPassword", 3282}};
  for (const Case& c : cases) {
    EXPECT_STREQ(EditFieldTable()[c.row].szKeyword, c.keyword);
    EXPECT_EQ(EditFieldTable()[c.row].nControlId, c.control);
  }
  // No real row may have id 0, or a walk that stops at the end row would miss the rows behind it.
  // The null definitions also depend on the fixture freeing what earlier tests loaded.
  for (int r = 0; r < kEditFieldRows; ++r) {
    EXPECT_NE(EditFieldTable()[r].nControlId, 0) << r;
    EXPECT_EQ(EditFieldTable()[r].pDef, nullptr) << "nothing is loaded before the description";
  }
}

TEST_F(EditFieldTest, DefinitionsAreReadWithTheirLists) {
  vdf::Document d;
  vdf::Section& s = TextField(d, "NVXDriverUserPassword", 103, 32);
  // Four different bytes show the byte order: the record is little-endian, so the first byte read
  // back is 0x44.
  s.edit.reserved[0] = 0x11223344;
  s.edit.minLength = 2;
  s.min = -5;
  s.max = 70;
  s.def = 9;
  // Kind 107 lists the characters that are allowed and kind 108 those that are forbidden, as the
  // typing cases further down show.
  s.edit.letters = {107, "abc", {}};
  s.edit.digits = {108, "9", {}};
  s.edit.symbols = {107, {}, u"-_\u00e9"};
  // Two characters of two bytes each in code page 932. The explicit length of 4 is the number of
  // bytes, and nCount below counts bytes here too.
  s.edit.doubleByte = {108, std::string("\x82\xA0\x82\xA2", 4), {}};
  // Five consecutive values, 114 to 118, so that a shifted read would show: the first must arrive
  // in nExtraCheckKind and the last in nExtraUnused.
  for (int i = 0; i < 5; ++i) s.edit.extraCheck[i] = 114 + i;
  Load(d);
  const EditFieldDef* def = FindEditFieldDef(3282);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->reserved[0], 0x44);
  EXPECT_EQ(def->nLengthKind, 103);
  EXPECT_EQ(def->nMinLength, 2);
  EXPECT_EQ(def->nMaxLength, 32);
  EXPECT_EQ(def->nMinValue, -5);
  EXPECT_EQ(def->nMaxValue, 70);
  // The section's default value, 9, ends up in this field.
  EXPECT_EQ(def->nReserved, 9);
  EXPECT_EQ(def->Letters.nKind, 107);
  ASSERT_EQ(def->Letters.nCount, 3);
  EXPECT_EQ(std::memcmp(def->Letters.pList, "abc", 3), 0);
  EXPECT_EQ(def->Digits.nCount, 1);
  ASSERT_EQ(def->Symbols.nCount, 3);
  // Symbols are stored as UTF-16, so nCount is 3 characters and the third one is U+00E9 as a
  // whole.
  EXPECT_EQ(static_cast<const WCHAR*>(def->Symbols.pList)[2], 0xE9);
  EXPECT_EQ(def->DoubleByte.nCount, 4);
  EXPECT_EQ(def->nCheckKind, 112);
  EXPECT_EQ(def->nExtraCheckKind, 114);
  EXPECT_EQ(def->nExtraUnused, 118);
  EXPECT_EQ(FindEditFieldDef(1553), nullptr) << "no section, no definition";
  EXPECT_EQ(FindEditFieldDef(4242), nullptr);
  FreeEditFieldDefs();
  // After freeing, the look-up must answer null and not hand out the old pointer.
  EXPECT_EQ(FindEditFieldDef(3282), nullptr);
}

// A description whose user paper may be 904-3200 wide and 1480-4572 long, set as the library's, and edit-field
// sections for the two user-paper fields and Copies, each limited to 1-2 in the file.
std::unique_ptr<DeviceDescription> UseUserPaperDescription(vdf::Document& d) {
  // The library keeps the address and not a copy, so the caller has to hold the returned pointer
  // for as long as definitions are loaded with it.
  auto desc = std::make_unique<DeviceDescription>();
  std::memset(desc.get(), 0, sizeof(DeviceDescription));
  desc->UserPaperWidthMin = 904;
  desc->UserPaperWidthMax = 3200;
  desc->UserPaperLengthMin = 1480;
  desc->UserPaperLengthMax = 4572;
  // Far above the user-paper maxima, so a loader that took its limits from these fields would fail
  // the 3200 and 4572 expected below.
  desc->UserPaperRowMaxWidth = 99999;
  desc->UserPaperRowMaxLength = 99999;
  SetLibraryDeviceDescription(desc.get());
  for (const char* name : {"UserPaper_Width", "UserPaper_Length", "Copies"}) {
    vdf::Section& s = d.EditField(name);
    // The file's 1 to 2 differs from each description limit, so a test can tell which of the two
    // sources a bound came from.
    s.min = 1;
    s.max = 2;
    s.edit.check[0] = 113;
  }
  return desc;
}

TEST_F(EditFieldTest, UserPaperRowsTakeTheDescriptionsLimits) {
  vdf::Document d;
  const auto desc = UseUserPaperDescription(d);
  Load(d);
  // The two user-paper controls ignore the file's 1 to 2 and take the description's limits;
  // Copies, which has no such limits, keeps 1 to 2.
  struct Case {
    int control, minimum, maximum;
  } cases[] = {{1555, 904, 3200}, {1559, 1480, 4572}, {1011, 1, 2}};
  for (const Case& c : cases) {
    const EditFieldDef* def = FindEditFieldDef(c.control);
    ASSERT_NE(def, nullptr) << c.control;
    EXPECT_EQ(def->nMinValue, c.minimum) << c.control;
    EXPECT_EQ(def->nMaxValue, c.maximum) << c.control;
  }
}

// The loader names its file and the definitions are read at their first reader: the same definitions as read at
// once, the user-paper rows with the description's limits as they were when the file was named, and read before
// the file is let go of. A reset forgets a file still waiting.
TEST_F(EditFieldTest, DefinitionsReadLaterAreThoseReadAtOnce) {
  vdf::Document d;
  auto desc = UseUserPaperDescription(d);
  TextField(d, "Paper_Name", 101, 31).edit.letters = {107, "abc", {}};
  TextField(d, "WM_String", 103, 20).edit.symbols = {108, {}, u"<>"};
  textstest::OpenedDoc file(d);
  ASSERT_NE(file.get(), nullptr);
  ASSERT_NE(file.get()->pBuffer, nullptr) << "only a file held in memory waits";

  // Every row's definition as text, lists included (null for a row without one).
  auto snapshot = [] {
    // Going through EditFieldTable() makes the snapshot a reader itself: when a file is still
    // waiting, this call is what gets its definitions read.
    std::vector<std::string> rows;
    for (int r = 0; r < kEditFieldRows; ++r) {
      const EditFieldDef* def = EditFieldTable()[r].pDef;
      std::string row = def ? "" : "none";
      if (def) {
        // The plain numbers in front of the lists can be compared byte for byte. The lists hold
        // pointers that may differ from one load to the next, so they are written out by kind,
        // count and content instead.
        row.append(reinterpret_cast<const char*>(def), offsetof(EditFieldDef, Letters));
        for (const EditCharList* l : {&def->Letters, &def->Digits, &def->Symbols, &def->DoubleByte}) {
          row += std::to_string(l->nKind) + "/" + std::to_string(l->nCount) + ":";
          // Symbols are two bytes per character, so a count of 2 means 4 bytes; the other three
          // lists count bytes.
          if (l->pList) row.append(static_cast<const char*>(l->pList), l == &def->Symbols ? 2 * l->nCount : l->nCount);
        }
        // From nCheckKind to the end of the structure there are no list pointers, so the rest is
        // compared raw again.
        const size_t tail = sizeof(EditFieldDef) - offsetof(EditFieldDef, nCheckKind);
        row.append(reinterpret_cast<const char*>(&def->nCheckKind), tail);
      }
      rows.push_back(row);
    }
    return rows;
  };
  LoadEditFieldDefs(file.get());
  // The reference for the comparisons below, taken with the limits 904 to 3200 and 1480 to 4572.
  const std::vector<std::string> atOnce = snapshot();
  ASSERT_NE(FindEditFieldDef(1555), nullptr);
  EXPECT_EQ(FindEditFieldDef(1555)->nMinValue, 904);

  // Named, then the description changes before the first reader.
  FreeEditFieldDefs();
  LoadEditFieldDefsLater(file.get());
  // Asking whether a file waits must not count as reading it, or the change of limits below would
  // come too late to prove anything.
  EXPECT_TRUE(EditFieldDefsWaitFor(file.get()));
  // If the limits were fetched at the first read, the width would now start at 1000. The snapshot
  // must still show 904, the value when the file was named.
  desc->UserPaperWidthMin = 1000;
  desc->UserPaperLengthMax = 2000;
  EXPECT_EQ(snapshot(), atOnce);
  EXPECT_FALSE(EditFieldDefsWaitFor(file.get()));

  // Let go of before the first reader: read then, before the file closes.
  FreeEditFieldDefs();
  // The original limits have to be back before the next file is named, because naming it captures
  // them and the result is compared with atOnce again.
  desc->UserPaperWidthMin = 904;
  desc->UserPaperLengthMax = 4572;
  {
    // This file lives only in the inner block. The snapshot after the block therefore proves that
    // EditFieldDefsLetGoOf read the definitions while the file was still open.
    textstest::OpenedDoc own(d);
    LoadEditFieldDefsLater(own.get());
    EXPECT_TRUE(EditFieldDefsWaitFor(own.get()));
    EXPECT_FALSE(EditFieldDefsWaitFor(file.get()));
    EditFieldDefsLetGoOf(own.get());
    EXPECT_FALSE(EditFieldDefsWaitFor(own.get()));
  }
  EXPECT_EQ(snapshot(), atOnce);

  // A file named after another one still waiting: the first one's definitions are read first, then replaced.
  FreeEditFieldDefs();
  vdf::Document other;
  TextField(other, "Paper_Name", 101, 8);
  textstest::OpenedDoc second(other);
  LoadEditFieldDefsLater(file.get());
  LoadEditFieldDefsLater(second.get());
  EXPECT_FALSE(EditFieldDefsWaitFor(file.get()));
  ASSERT_NE(FindEditFieldDef(kEdit), nullptr);
  // 8 comes from the second file; the first one defines 31 for the same field.
  EXPECT_EQ(FindEditFieldDef(kEdit)->nMaxLength, 8);
  // The second file has no user-paper section, so a definition here would be left over from the
  // first file.
  EXPECT_EQ(FindEditFieldDef(1555), nullptr);

  // A reset forgets the waiting file; nothing is read from it afterwards.
  LoadEditFieldDefsLater(file.get());
  FreeEditFieldDefs();
  EXPECT_FALSE(EditFieldDefsWaitFor(file.get()));
  // Reading the table would trigger a pending load, so null in each row shows that the reset
  // really dropped the file.
  for (int r = 0; r < kEditFieldRows; ++r) EXPECT_EQ(EditFieldTable()[r].pDef, nullptr) << r;
  // A null file frees what was read.
  LoadEditFieldDefs(file.get());
  LoadEditFieldDefsLater(nullptr);
  EXPECT_EQ(FindEditFieldDef(1555), nullptr);
}

// Definitions whose lists do not fit their section read as missing; the reader never leaves the section.
TEST_F(EditFieldTest, CorruptedDefinitionsReadAsMissing) {
  vdf::Document d;
  vdf::Section& s = TextField(d, "Paper_Name", 101, 31);
  s.edit.letters = {107, "abcdef", {}};
  s.edit.symbols = {108, {}, u"<>"};
  d.Values("After", {{"Key", "Value"}});  // a section behind it, whose bytes the lists must not take
  std::vector<uint32_t> starts;
  const std::vector<uint8_t> good = d.Build(&starts);
  // The field's record begins 64 bytes into its section. The offsets below follow the layout that
  // Build writes and must change with it.
  const uint32_t record = starts[0] + 64;
  // The lists start 48 bytes into the record, each with a 4-byte kind and a 4-byte count ahead of
  // its characters; the letters count is thus at record + 52.
  const uint32_t lettersCount = record + 48 + 4;
  // Past the 48 bytes come the letters' kind and count (8), "abcdef" (6), the digits' kind and
  // count (8) with no characters (0) and the symbols' kind (4), which puts the count at record +
  // 74.
  const uint32_t symbolsCount = record + 48 + 8 + 6 + 8 + 0 + 4;
  // Writes the value low byte first, the byte order of the file.
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The cuts are placed on purpose: record + 60 falls after the fourth of the six letters, which
  // begin at record + 56. The last case changes the offset of the next section, held 48 bytes into
  // the header, so that the section ends inside the letters' kind and count.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"letters count past the section", [&](auto& b) { put32(b, lettersCount, 40); }},
      {"letters count huge", [&](auto& b) { put32(b, lettersCount, 0x7FFFFFF0); }},
      {"letters count negative", [&](auto& b) { put32(b, lettersCount, 0x80000000); }},
      {"symbols count doubled past the end", [&](auto& b) { put32(b, symbolsCount, 0xFFFFFFFF); }},
      {"file cut inside the record", [&](auto& b) { b.resize(record + 60); }},
      {"file cut inside the check blocks", [&](auto& b) { b.resize(starts[1] - 12); }},
      {"next section before the record's end", [&](auto& b) { put32(b, starts[0] + 48, record + 50); }},
  };
  for (const Case& c : cases) {
    // Each damage works on a fresh copy, so a case shows the effect of its own change alone.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    tn47test::TempDir dir;
    auto path = dir.path() / "TRAXQELD.VDF";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before it is opened below.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::u16string p = path.u16string();
    // Both ways of opening the file have to reject the same damage, since the bounds checks must
    // not depend on how the bytes are held.
    for (bool inPlace : {false, true}) {
      VdfFile* f = inPlace ? OpenVdfFileInPlace(reinterpret_cast<LPCWSTR>(p.c_str()))
                           : OpenVdfFile(reinterpret_cast<LPCWSTR>(p.c_str()));
      ASSERT_NE(f, nullptr) << c.what;
      LoadEditFieldDefs(f);
      EXPECT_EQ(FindEditFieldDef(kEdit), nullptr) << c.what << (inPlace ? " (read in place)" : "");
      CloseVdfFile(f);
    }
  }
  // The undamaged file reads whole.
  Load(d);
  // Without this check the cases above would also pass if the definition could never be read at
  // all.
  ASSERT_NE(FindEditFieldDef(kEdit), nullptr);
  EXPECT_EQ(FindEditFieldDef(kEdit)->Symbols.nCount, 2);
}

TEST_F(EditFieldTest, NoMemoryLeavesTheDefinitionMissing) {
  vdf::Document d;
  TextField(d, "Paper_Name", 101, 31).edit.letters = {107, "ab", {}};
  // Opened while memory is still available, so the failure hits only what the loader allocates.
  textstest::OpenedDoc file(d);
  platform::FailAllAllocations(true);
  LoadEditFieldDefs(file.get());
  // Switched back before the result is checked, so that a failed check cannot leave allocations
  // failing for later tests.
  platform::FailAllAllocations(false);
  EXPECT_EQ(FindEditFieldDef(kEdit), nullptr);
}

// The typing filter, as the user types into a field of the text kind.
TEST_F(EditFieldTest, TypingKeepsWhatTheDefinitionAllows) {
  // A null block means that no list is set and only the length rule acts. Length is counted in the
  // unit of the kind: in code page 932 five characters need 10 bytes, so 8 keep four; in UTF-8
  // three euro signs take 9 bytes and a fourth would need 12, over the limit of 10. The allowed
  // symbols "-_" remove the dot, "!", "é" and "/" but leave letters and digits alone, since those
  // have lists of their own.
  struct Case {
    const char* what;
    UINT codePage;
    int32_t lengthKind, maxLength;
    vdf::CharBlock vdf::EditFieldSpec::*block;
    vdf::CharBlock list;
    std::u16string typed;
    std::u16string kept;
    DWORD caret;
  } cases[] = {
      {"four double-byte characters in 8 ANSI bytes", 932, 102, 8, nullptr, {}, u"あいうえお", u"あいうえ", 4},
      {"three 3-byte characters in 10 UTF-8 bytes", 1252, 103, 10, nullptr, {}, u"€€€€", u"€€€", 3},
      {"UTF-16 characters cut at the maximum", 1252, 101, 5, nullptr, {}, u"abcdefg", u"abcde", 5},
      {"no limit", 1252, 104, 3, nullptr, {}, u"abcdefg", u"abcdefg", 7},
      {"allowed symbols",
       1252,
       101,
       30,
       &vdf::EditFieldSpec::symbols,
       {107, {}, u"-_"},
       u"a-b_c.d!é1/Z",
       u"a-b_cd1Z",
       8},
      {"an empty digits list removes every digit",
       1252,
       101,
       30,
       &vdf::EditFieldSpec::digits,
       {107, "", {}},
       u"a1b22c3",
       u"abc",
       3},
      {"forbidden letters", 1252, 101, 30, &vdf::EditFieldSpec::letters, {108, "xX", {}}, u"axbX1", u"ab1", 3},
      {"forbidden double-byte code",
       932,
       101,
       30,
       &vdf::EditFieldSpec::doubleByte,
       {108, "\x82\xA0", {}},
       u"aあいb",
       u"aいb",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before anything is typed, because ANSI lengths and double-byte codes depend on the
    // active code page: 82 A0 is "あ" in 932.
    platform::SetAnsiCodePage(c.codePage);
    vdf::Document d;
    vdf::Section& s = TextField(d, "Paper_Name", c.lengthKind, c.maxLength);
    // The pointer to member chooses which of the four lists this case fills.
    if (c.block) s.edit.*c.block = c.list;
    Load(d);
    FieldDialog dlg(64);
    ASSERT_TRUE(automation::TypeText(dlg.item(kEdit), c.typed));
    EXPECT_EQ(dlg.text(kEdit), c.kept);
    // The caret must follow the characters that were kept; left at its old place or sent to the
    // start, it would make the next typed character land wrongly.
    EXPECT_EQ(dlg.caret(kEdit), c.caret);
  }
}

TEST_F(EditFieldTest, TheLimitFollowsTheDefinition) {
  vdf::Document d;
  TextField(d, "Paper_Name", 102, 8);
  TextField(d, "Copies", 104, 3);
  Load(d);
  FieldDialog dlg;
  // The dialog asked for 64 at its start, so 8 shows that the definition wins over the caller's
  // default.
  EXPECT_EQ(SendDlgItemMessageW(dlg.hwnd(), kEdit, EM_GETLIMITTEXT, 0, 0), 8);
  // 77 is neither the definition's 3 nor the default 5, so finding it unchanged proves that the
  // call below set nothing.
  SendDlgItemMessageW(dlg.hwnd(), kNumber, EM_LIMITTEXT, 77, 0);
  SetEditFieldLimit(dlg.hwnd(), 0, kNumber, 5);  // length kind 104: left alone
  EXPECT_EQ(SendDlgItemMessageW(dlg.hwnd(), kNumber, EM_GETLIMITTEXT, 0, 0), 77);
  SetEditFieldLimit(dlg.hwnd(), 0, kSpin + 99, 5);  // no definition: the default (no such control: nothing)
  FreeEditFieldDefs();
  SetEditFieldLimit(dlg.hwnd(), 0, kNumber, 5);
  // With the definition gone the same call now sets the caller's 5.
  EXPECT_EQ(SendDlgItemMessageW(dlg.hwnd(), kNumber, EM_GETLIMITTEXT, 0, 0), 5);
}

// A numeric field (check kind 113) when the dialog is confirmed.
TEST_F(EditFieldTest, NumericFieldsAreCheckedWhenConfirmed) {
  SetMessageSlot(7, u"Warning");
  SetMessageSlot(2, u"The value is out of range.");
  SetMessageSlot(301, uR"(\nEnter a value from %s to %s.)");
  vdf::Document d;
  vdf::Section& s = d.EditField("Copies");
  s.min = 1;
  s.max = 99;
  s.edit.lengthKind = 101;
  s.edit.maxLength = 4;
  s.edit.minLength = 1;
  s.edit.check[0] = 113;
  // After the check kind come the message slots: caption 7, text 2 and the range text 301, which
  // is appended to the text.
  s.edit.check[1] = 7;
  s.edit.check[2] = 2;
  s.edit.check[3] = 301;
  // An allowed list without characters permits no symbol at all, which is why "1-2" is refused
  // although its digits alone would be in range.
  s.edit.symbols = {107, {}, u""};
  Load(d);
  // The range is checked whatever anyText says: "0" fails with it set, below the minimum of 1,
  // just as 150 fails without it, above 99.
  struct Case {
    std::u16string text;
    int anyText;
    int valid;
  } cases[] = {
      {u"12", 0, 1},  {u"12a", 0, 1},  // without anyText a letter passes: only a block that removes it would catch it
      {u"150", 0, 0}, {u"12a", 1, 1}, {u"0", 1, 0}, {u"1-2", 0, 0},  // the filter removes the symbol
      {u"", 0, 0},                                                   // empty with a minimum length
  };
  FieldDialog dlg;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // Clears the boxes of the previous case, so the count below belongs to this one.
    automation::ResetDialogAutomation();
    SetDlgItemTextW(dlg.hwnd(), kNumber, c.text.c_str());
    int valid = ValidateEditField(dlg.hwnd(), 0, kNumber, c.anyText, 0, 0, 10);
    auto boxes = automation::MessageBoxes();
    if (c.valid) {
      EXPECT_EQ(valid, 1);
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(valid, 0);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, u"Warning");
      EXPECT_EQ(boxes[0].text, u"The value is out of range. \nEnter a value from 1 to 99.");
      EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING));
      // A refused field gets the focus, so the user can correct it at once.
      EXPECT_EQ(GetFocus(), dlg.item(kNumber));
    }
  }
}

TEST_F(EditFieldTest, LengthIsCheckedWhenConfirmed) {
  SetMessageSlot(7, u"Warning");
  SetMessageSlot(304, u"The name is too long or too short.");
  SetMessageSlot(305, uR"(\nEnter %d to %d characters.)");
  vdf::Document d;
  vdf::Section& s = TextField(d, "Paper_Name", 101, 8);
  s.edit.minLength = 2;
  // The length message has its own block: kind 114, then caption 7, text 304 and the length text
  // 305, separate from the slots of the first check.
  s.edit.extraCheck[0] = 114;
  s.edit.extraCheck[1] = 7;
  s.edit.extraCheck[2] = 304;
  s.edit.extraCheck[3] = 305;
  Load(d);
  FieldDialog dlg(64);
  // The smaller of the two maxima counts and is also the one shown: "abcdef" has 6 characters,
  // within the definition's 8 but over the caller's 5, so the message says 2 to 5.
  struct Case {
    std::u16string text;
    int maxLength;
    int anyText;
    int valid;
    const char16_t* message;
  } cases[] = {
      {u"ab", 64, 0, 1, nullptr},
      {u"a", 64, 0, 0, u"The name is too long or too short. \nEnter 2 to 8 characters."},
      {u"abcdef", 5, 0, 0, u"The name is too long or too short. \nEnter 2 to 5 characters."},
      {u"a", 64, 1, 1, nullptr},  // any text: no length check
  };
  for (const Case& c : cases) {
    automation::ResetDialogAutomation();
    SetWindowTextW(dlg.item(kEdit), c.text.c_str());
    EXPECT_EQ(ValidateEditField(dlg.hwnd(), 0, kEdit, c.anyText, 0, 0, c.maxLength), c.valid);
    auto boxes = automation::MessageBoxes();
    if (!c.message) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(GetFocus(), dlg.item(kEdit));
  }
}

TEST_F(EditFieldTest, ImportedTextsAreCheckedByKeyword) {
  platform::SetAnsiCodePage(932);
  vdf::Document d;
  vdf::Section& copies = d.EditField("Copies");
  copies.edit.lengthKind = 101;
  copies.edit.maxLength = 4;
  copies.edit.minLength = 1;
  copies.edit.check[0] = 113;
  // No letter is allowed, so "1a" loses its "a" in the filter and is refused.
  copies.edit.letters = {107, "", {}};
  vdf::Section& shift = TextField(d, "BindShift_Front", 102, 4);
  shift.edit.symbols = {108, {}, u"#"};
  // Allows 40 characters, so the three-character text in the BindShift case would pass if the
  // prefix found this row instead of the front one.
  TextField(d, "BindShift_Back", 101, 40);
  d.EditField("SecurePrintId").edit.check[0] = 115;
  Load(d);
  // A text without a definition is accepted whatever its length, as NoSuchField and the unloaded
  // Paper_Name show. The refusal of "12345" under "copies" therefore also proves that the keyword
  // is found without regard to case; an unknown keyword would have let it pass.
  struct Case {
    const char* keyword;
    std::u16string text;
    int maxLength;
    int valid;
  } cases[] = {
      {"Copies", u"12", 10, 1},
      {"copies", u"12345", 10, 0},
      {"Copies", u"", 10, 0},
      {"Copies", u"1a", 10, 0},         // a letter the filter removes
      {"Copies", u"123", 2, 0},         // the caller's limit is smaller
      {"BindShift", u"ab", 10, 1},      // a prefix finds the first row that starts so: BindShift_Front
      {"BindShift", u"あいう", 10, 0},  // 6 ANSI bytes over 4
      {"BindShift", u"a#", 10, 0},
      {"NoSuchField", u"anything at all", 1, 1},
      {"SecurePrintId", u"\x1F", 1, 1},  // check kind 115
      {"Paper_Name", u"not loaded", 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValidateTextByEditFieldDef(c.keyword, c.text.c_str(), c.maxLength), c.valid)
        << c.keyword << " " << c.text.size();
}

TEST_F(EditFieldTest, TheSampleModelDefinesEveryField) {
  std::u16string path = (tn47test::DriverDir() / "TRAXQELD.VDF").u16string();
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(file, nullptr);
  LoadEditFieldDefs(file);
  // Closed before the definitions are looked at: they must stand on their own once loaded.
  CloseVdfFile(file);
  // Each row needs a section in the sample file, so a row added to the table without one fails
  // here by its keyword.
  for (int r = 0; r < kEditFieldRows; ++r)
    EXPECT_NE(EditFieldTable()[r].pDef, nullptr) << EditFieldTable()[r].szKeyword;
  const EditFieldDef* copies = FindEditFieldDef(1011);
  ASSERT_NE(copies, nullptr);
  EXPECT_EQ(copies->nMinValue, 1);
  EXPECT_EQ(copies->nMaxValue, 9999);
  EXPECT_EQ(copies->nReserved, 1) << "the range's default";
  EXPECT_EQ(copies->nCheckKind, kEditCheckNumeric);
  ASSERT_NE(FindEditFieldDef(3282), nullptr);
  EXPECT_EQ(FindEditFieldDef(3282)->nLengthKind, kEditLengthUtf8);
}

TEST(EditFieldText, Utf8LengthCountsEachUnitAlone) {
  EXPECT_EQ(Utf8Length(u""), 0);
  // One byte for "a", two for U+00E9 and three for U+20AC.
  EXPECT_EQ(Utf8Length(u"a\u00e9\u20ac"), 6);
  // The two surrogates are converted one at a time, each becoming a three-byte replacement
  // character; as a pair they would take 4 bytes.
  EXPECT_EQ(Utf8Length(u"\U0001F600"), 6);  // two replacement characters
  std::u16string longText(2000, u'a');
  // The result stops at 1024, so a longer text cannot be measured exactly.
  EXPECT_EQ(Utf8Length(longText.c_str()), 1024);
  EXPECT_EQ(Utf8Length(nullptr), 0);
}

// ---- Range label, warning and clamp ----

class EditRangeTest : public EditFieldTest {
 protected:
  void SetUp() override {
    // The base SetUp has to come first, because it blanks the same slots that are filled here.
    EditFieldTest::SetUp();
    SetMessageSlot(7, u"Warning");
    SetMessageSlot(2, u"The value is out of range.");
    SetMessageSlot(302, uR"(\nEnter a value from %s mm to %s mm.)");
    SetMessageSlot(303, uR"(\nEnter a value from %s in. to %s in.)");
    vdf::Document d;
    vdf::Section& s = d.EditField("Copies");
    // The tests read these bounds as tenths of a millimetre: 90.4 mm to 320.0 mm.
    s.min = 904;
    s.max = 3200;
    s.edit.lengthKind = 104;
    s.edit.check[0] = 113;
    s.edit.check[1] = 7;
    s.edit.check[2] = 2;
    // Two range texts follow the main one: slot 302 for millimetre units and slot 303 for inches.
    s.edit.check[3] = 302;
    s.edit.check[4] = 303;
    Load(d);
  }
};

TEST_F(EditRangeTest, TheLabelShowsTheRangeInTheDisplayUnit) {
  FieldDialog dlg;
  // Low and high are whole steps of the display unit, so 90.4 mm is 904 in tenths. In inches these
  // bounds round inwards: 90.4 mm is about 3559.06 thousandths and shows as 3.560, 320.0 mm is
  // about 1259.8 hundredths and shows as 12.59. The limit is the length of the longer bound as
  // text, 5 for "320.0" and 6 for "12.598".
  struct Case {
    int displayUnit;
    const char16_t* label;
    int low, high;
    int limit;
  } cases[] = {
      {kEditUnitMm, u"mm [90...320]", 90, 320, 3},
      {kEditUnitTenthMm, u"mm [90.4...320.0]", 904, 3200, 5},
      {kEditUnitHundredthInch, u"inch [3.56...12.59]", 356, 1259, 5},
      {kEditUnitThousandthInch, u"inch [3.560...12.598]", 3560, 12598, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowEditFieldRange(dlg.hwnd(), 0, kNumber, kSpin, kLabel, kEditUnitTenthMm, c.displayUnit), 1);
    EXPECT_EQ(dlg.text(kLabel), c.label);
    int low = 0, high = 0;
    SendMessageW(dlg.item(kSpin), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, c.low) << std::u16string(c.label).size();
    EXPECT_EQ(high, c.high) << std::u16string(c.label).size();
    EXPECT_EQ(SendDlgItemMessageW(dlg.hwnd(), kNumber, EM_GETLIMITTEXT, 0, 0), c.limit)
        << std::u16string(c.label).size();
  }
  // Plain integers: no unit text.
  EXPECT_EQ(ShowEditFieldRange(dlg.hwnd(), 0, kNumber, kSpin, kLabel, 0, 0), 1);
  EXPECT_EQ(dlg.text(kLabel), u"[904...3200]");
  EXPECT_EQ(ShowEditFieldRange(dlg.hwnd(), 0, kEdit, kSpin, kLabel, 2, 1), 0) << "no definition";
}

TEST_F(EditRangeTest, TheWarningShowsTheExactBoundWhenWholeMillimetresMissIt) {
  FieldDialog dlg;
  const EditFieldDef* def = FindEditFieldDef(kNumber);
  ASSERT_NE(def, nullptr);
  // Whole millimetres turn 90.4 into 90, so the exact bound follows in brackets; 320.0 loses
  // nothing and stands alone. Inches select the other range text, and unit 0 puts the stored
  // numbers into the millimetre text unconverted.
  struct Case {
    int storedUnit, displayUnit;
    const char16_t* text;
  } cases[] = {
      {kEditUnitTenthMm, kEditUnitMm, u"The value is out of range. \nEnter a value from 90(90.4) mm to 320 mm."},
      {kEditUnitTenthMm, kEditUnitTenthMm, u"The value is out of range. \nEnter a value from 90.4 mm to 320.0 mm."},
      {kEditUnitTenthMm, kEditUnitHundredthInch,
       u"The value is out of range. \nEnter a value from 3.56 in. to 12.59 in."},
      {0, 0, u"The value is out of range. \nEnter a value from 904 mm to 3200 mm."},
  };
  for (const Case& c : cases) {
    automation::ResetDialogAutomation();
    EXPECT_EQ(ShowEditRangeError(dlg.hwnd(), kNumber, 0, c.storedUnit, c.displayUnit, def), 0);
    auto boxes = automation::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Warning");
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(GetFocus(), dlg.item(kNumber));
  }
  // A maximum of 320.6 mm rounds up to 321 mm, so its exact value follows; a missing bound shows as a blank;
  // negative bounds keep their sign.
  EditFieldDef copy = *def;
  copy.nMaxValue = 3206;
  copy.nMinValue = kNoEditBound;
  automation::ResetDialogAutomation();
  ShowEditRangeError(dlg.hwnd(), kNumber, 0, kEditUnitTenthMm, kEditUnitMm, &copy);
  EXPECT_EQ(automation::MessageBoxes().at(0).text,
            u"The value is out of range. \nEnter a value from   mm to 321(320.6) mm.");
  // -100.0 mm is a whole number and needs no brackets, while -90.4 shortens to -90 and does.
  copy.nMinValue = -1000;
  copy.nMaxValue = -904;
  automation::ResetDialogAutomation();
  ShowEditRangeError(dlg.hwnd(), kNumber, 0, kEditUnitTenthMm, kEditUnitMm, &copy);
  EXPECT_EQ(automation::MessageBoxes().at(0).text,
            u"The value is out of range. \nEnter a value from -100 mm to -90(-90.4) mm.");
}

TEST_F(EditRangeTest, ValuesOutsideTheRangeAreClampedWhenConfirmed) {
  FieldDialog dlg;
  const EditFieldDef* def = FindEditFieldDef(kNumber);
  // The typed number is in the display unit and the bounds are in the stored one: 5000 mm exceeds
  // 320.0 mm and becomes 320, 10 mm becomes 90, and 100 lies inside. With anyText set, "400.5" is
  // read as a number and clamped to "320.0".
  struct Case {
    std::u16string text;
    int anyText;
    int storedUnit, displayUnit;
    std::u16string after;
  } cases[] = {
      {u"5000", 0, kEditUnitTenthMm, kEditUnitMm, u"320"},
      {u"10", 0, kEditUnitTenthMm, kEditUnitMm, u"90"},
      {u"100", 0, kEditUnitTenthMm, kEditUnitMm, u"100"},
      {u"400.5", 1, kEditUnitTenthMm, kEditUnitTenthMm, u"320.0"},
      {u"400.5", 0, kEditUnitTenthMm, kEditUnitTenthMm, u"400.5"},  // not all digits: left alone
      {u"", 0, kEditUnitTenthMm, kEditUnitMm, u""},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(dlg.hwnd(), kNumber, c.text.c_str());
    // A selection other than the one a fresh text would have, so that its return after the text is
    // rewritten can be seen. The end at 2 fits even the shortest replacement, "90".
    SendDlgItemMessageW(dlg.hwnd(), kNumber, EM_SETSEL, 1, 2);
    // The result is 1 whether or not the text was changed, so a caller cannot learn from it that a
    // value was clamped.
    EXPECT_EQ(ClampEditFieldToRange(dlg.hwnd(), 0, def, kNumber, c.anyText, c.storedUnit, c.displayUnit), 1);
    EXPECT_EQ(dlg.text(kNumber), c.after);
    if (c.after != c.text) {
      EXPECT_EQ(dlg.caret(kNumber), 2u) << "the selection is put back";
    }
  }
  // ValidateEditField clamps fields that are not of the numeric kind.
  EditFieldDef* mutableDef = FindEditFieldDef(kNumber);
  // Changes the loaded definition itself, because ValidateEditField looks it up by control id; the
  // fixture's TearDown frees it.
  mutableDef->nCheckKind = 112;
  SetDlgItemTextW(dlg.hwnd(), kNumber, u"9999");
  // Both units are 0, so 9999 is compared directly with the stored 3200. The field is corrected
  // silently and counts as valid, unlike the numeric kind, which shows a warning and refuses.
  EXPECT_EQ(ValidateEditField(dlg.hwnd(), 0, kNumber, 0, 0, 0, 10), 1);
  EXPECT_EQ(dlg.text(kNumber), u"3200");
  EXPECT_TRUE(automation::MessageBoxes().empty());
}

}  // namespace
