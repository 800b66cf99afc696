// Modal dialogs from templates: the My Tab state around a sub-dialog, the context-help button on Windows
// Vista and later, the missing template, the Color Setting template choice and the GUI-font rewrite of a
// template copy. The templates are the test program's own resources (fixture/common_dialogs.rc).
#include "modal_dialogs.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_description.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

using automation::step::Click;
using automation::step::Do;
using automation::step::End;

// Opens modal dialogs without a user: a test first scripts what happens inside a template's
// dialog, then makes the blocking call and compares its result and the state left behind. This
// procedure serves the MyDialogBox tests and ends the dialog with the id of the button pressed;
// the Color Setting test uses the dialog's own procedure instead. Page, sheet context and My Tab
// state are linked once per test, so the code under test reaches the state from a dialog parameter
// alone. The last test works on template bytes in memory and builds real windows from the result.
INT_PTR CALLBACK EndOnButtons(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(wParam));
    return TRUE;
  }
  return msg == WM_INITDIALOG;
}

class ModalDialogTest : public ::testing::Test {
 protected:
  // Links the chain the dialog code follows: page_.lParam points to the sheet context, whose
  // uiState points to myTab_. The signature starts out valid, so a test can see it being taken
  // away and given back. The system version is pinned because the dialog code behaves differently
  // by major version.
  void SetUp() override {
    automation::ResetDialogAutomation();
    platform::SetOsVersion(10, 0, 19045);
    InitDocSheetContext(doc_.get());
    page_.lParam = reinterpret_cast<LPARAM>(doc_.get());
    doc_->uiState.pMyTabState = &myTab_;
    myTab_.dwSignature = kMyTabSignature;
  }
  // These settings outlive a test. The device description in particular belongs to a test body, so
  // the library's pointer to it has to be cleared before another test runs.
  void TearDown() override {
    automation::ResetDialogAutomation();
    platform::SetOsVersion(10, 0, 19045);
    SetLibraryDeviceDescription(nullptr);
    SetDialogResourceModule(nullptr);
  }
  // Records the My Tab state while the dialog runs, then ends it with result.
  void ScriptRecordingState(WORD templateId, INT_PTR result) {
    // The Do step runs while the modal call is still blocked, which is the only time the changed
    // state can be seen; the End step then closes the dialog without pressing a button.
    automation::ScriptDialog(templateId, {Do([this](HWND) {
                                            seenSignature_ = myTab_.dwSignature;
                                            seenModal_ = myTab_.bModal;
                                          }),
                                          End(result)});
  }
  std::unique_ptr<DocSheetContext> doc_ = std::make_unique<DocSheetContext>();
  PROPSHEETPAGEW page_{};
  MyTabState myTab_{};
  uint32_t seenSignature_ = 0xFFFFFFFF;
  // Starts at -1, which is neither of the expected values 0 and 1, so a script that never ran
  // cannot pass for a recorded state.
  int32_t seenModal_ = -1;
};

TEST_F(ModalDialogTest, TheMyTabStateReadsModalWhileTheSubDialogRuns) {
  // Template 170 takes its parameter with one more step: from the record to its first pointer,
  // then to the page, and from there to the sheet context.
  struct {
    PROPSHEETPAGEW* first;
  } record{&page_};
  struct Case {
    int templateId;
    LPARAM param;
    bool touched;
  } cases[] = {
      {130, reinterpret_cast<LPARAM>(&page_), true},
      {170, reinterpret_cast<LPARAM>(&record), true},  // the record's first member is the page record
      {199, reinterpret_cast<LPARAM>(&page_), false},
      {2171, reinterpret_cast<LPARAM>(&page_), false},
      {2178, reinterpret_cast<LPARAM>(&page_), false},
      {3229, reinterpret_cast<LPARAM>(&page_), false},
  };
  for (const Case& c : cases) {
    // 77 belongs to no button. It shows that the result is passed through unchanged and that the
    // state is restored for other results than OK and Cancel.
    for (INT_PTR result : {INT_PTR{IDOK}, INT_PTR{IDCANCEL}, INT_PTR{77}}) {
      SCOPED_TRACE(c.templateId);
      automation::ResetDialogAutomation();
      ScriptRecordingState(static_cast<WORD>(c.templateId), result);
      EXPECT_EQ(MyDialogBox(nullptr, nullptr, c.templateId, EndOnButtons, c.param), result);
      // For the first two templates the signature reads 0 and bModal 1 while the dialog runs. For
      // the other four both keep the values they had before.
      EXPECT_EQ(seenSignature_, c.touched ? 0u : kMyTabSignature);
      EXPECT_EQ(seenModal_, c.touched ? 1 : 0);
      EXPECT_EQ(myTab_.dwSignature, kMyTabSignature) << "the signature comes back whatever the result";
      EXPECT_EQ(myTab_.bModal, 0);
    }
  }
  // A state whose signature was 0 stays 0; a sheet without My Tab and no parameter are fine.
  myTab_.dwSignature = 0;
  // What comes back is the value saved before the dialog, here 0, and not the constant; bModal is
  // still raised in between.
  ScriptRecordingState(130, IDOK);
  MyDialogBox(nullptr, nullptr, 130, EndOnButtons, reinterpret_cast<LPARAM>(&page_));
  EXPECT_EQ(myTab_.dwSignature, 0u);
  EXPECT_EQ(seenModal_, 1);
  doc_->uiState.pMyTabState = nullptr;
  // The script registered above for 130 also answers this second opening. Its Do step reads myTab_
  // directly, so it works although the context no longer points there.
  EXPECT_EQ(MyDialogBox(nullptr, nullptr, 130, EndOnButtons, reinterpret_cast<LPARAM>(&page_)), IDOK);
  ScriptRecordingState(170, IDOK);
  EXPECT_EQ(MyDialogBox(nullptr, nullptr, 170, EndOnButtons, 0), IDOK);
}

TEST_F(ModalDialogTest, VistaAndLaterDropTheHelpButtonOfPlainTemplatesOnly) {
  // The split lies at major version 6: versions 6 and 10 lose the button on template 130 and
  // version 5 keeps it. Template 131 keeps it on either side.
  struct Case {
    DWORD major;
    int templateId;
    bool help;
  } cases[] = {{10, 130, false}, {6, 130, false}, {10, 131, true}, {5, 130, true}, {5, 131, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << " " << c.templateId);
    platform::SetOsVersion(c.major, 1, 2600);
    automation::ResetDialogAutomation();
    DWORD style = 0;
    // The style is read inside the dialog because the window no longer exists once MyDialogBox has
    // returned.
    automation::ScriptDialog(
        static_cast<WORD>(c.templateId),
        {Do([&](HWND dlg) { style = static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)); }), Click(IDOK)});
    EXPECT_EQ(MyDialogBox(nullptr, nullptr, c.templateId, EndOnButtons, 0), IDOK);
    EXPECT_EQ((style & DS_CONTEXTHELP) != 0, c.help);
    // Only the help bit may go; the frame bit shows that the rest of the style survives the
    // change.
    EXPECT_NE(style & DS_MODALFRAME, 0u);
  }
}

TEST_F(ModalDialogTest, AMissingTemplateFailsWithThePlatformsError) {
  // One version from each side of the help button rule, since both ways of opening the dialog must
  // report a missing template alike.
  for (DWORD major : {10u, 5u}) {
    platform::SetOsVersion(major, 0, 1);
    // A marker value, so that the error checked below must have been set by this call and is not
    // left from an earlier one.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(MyDialogBox(nullptr, nullptr, 4444, EndOnButtons, reinterpret_cast<LPARAM>(&page_)), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(myTab_.dwSignature, kMyTabSignature);
    EXPECT_EQ(myTab_.bModal, 0);
  }
}

TEST_F(ModalDialogTest, ColorSettingOpensTheTemplateOfTheDescriptionsKind) {
  auto desc = std::make_unique<DeviceDescription>();
  std::memset(desc.get(), 0, sizeof(DeviceDescription));
  SetLibraryDeviceDescription(desc.get());
  SetDialogResourceModule(GetModuleHandleW(nullptr));
  // Each script ends its dialog with the template's own id, so the return value of the call tells
  // which template was opened.
  for (WORD id : {122, 123, 124, 125, 128, 2505, 2506, 2507, 2508, 2529, 2530, 2589, 2590})
    automation::ScriptDialog(id, {End(id)});
  PROPSHEETPAGEW standalone{};
  // This page carries the standalone sheet context instead of the test's own, which is what
  // selects the second template of each pair.
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  struct Case {
    int32_t kind;
    // Kind 3 has its own hosted template but shares 123 with kind 1 when standalone. Kinds 0 and
    // 99 get the pair of kind 2, which is the default.
    INT_PTR hosted, alone;
  } cases[] = {{1, 122, 123},   {2, 124, 125},   {3, 128, 123}, {4, 2505, 2506}, {5, 2507, 2508},
               {6, 2529, 2530}, {7, 2589, 2590}, {0, 124, 125}, {99, 124, 125}};
  for (const Case& c : cases) {
    desc->Dlg_ColorSetting = c.kind;
    EXPECT_EQ(ShowColorSettingDialog(nullptr, reinterpret_cast<LPARAM>(&page_)), c.hosted) << c.kind;
    EXPECT_EQ(ShowColorSettingDialog(nullptr, reinterpret_cast<LPARAM>(&standalone)), c.alone) << c.kind;
  }
  // The dialog's own procedure ends on OK and Cancel.
  automation::ClearDialogScripts();
  desc->Dlg_ColorSetting = 2;
  automation::ScriptDialog(124, {Click(IDOK)});
  EXPECT_EQ(ShowColorSettingDialog(nullptr, reinterpret_cast<LPARAM>(&page_)), IDOK);
  automation::ClearDialogScripts();
  // No script is registered now; the dialog still ends, as cancelled, and this is not recorded as
  // an automation error.
  EXPECT_EQ(ShowColorSettingDialog(nullptr, reinterpret_cast<LPARAM>(&page_)), IDCANCEL);
  EXPECT_TRUE(automation::ModalErrors().empty());
}

// ---- The GUI-font copy ----

// Reads the font of a template copy: point size and face (and weight, italic, character set of an extended
// one), and the controls of the dialog it makes.
struct TemplateFont {
  WORD pointSize = 0;
  std::u16string face;
};
// Walks over the header to the font fields: 18 bytes in a plain template, 26 in an extended one,
// which is known by 0xFFFF in its second word. Then come menu, class and title. With no menu, no
// class and the title "AB", the offset goes 18, 20, 22, 28; the point size is at 28 and the face
// at 30. There are no bounds checks, so the template must be well formed and must have a font.
TemplateFont FontOf(const uint8_t* t) {
  const bool ex = t[2] == 0xFF && t[3] == 0xFF;
  size_t at = ex ? 26 : 18;
  auto word = [&](size_t i) { return static_cast<uint16_t>(t[i] | t[i + 1] << 8); };
  for (int field = 0; field < 3; ++field) {
    uint16_t w = word(at);
    // Menu and class can be a single 0 word for none, or 0xFFFF followed by an ordinal. The title
    // is always a string, so its first word is not tested this way and an empty title takes just
    // its terminator.
    if (field < 2 && w == 0) {
      at += 2;
    } else if (field < 2 && w == 0xFFFF) {
      at += 4;
    } else {
      while (word(at)) at += 2;
      at += 2;
    }
  }
  TemplateFont f;
  f.pointSize = word(at);
  // An extended template has weight, italic and character set, four bytes together, between the
  // point size and the face.
  at += ex ? 6 : 2;
  while (word(at)) {
    f.face.push_back(static_cast<char16_t>(word(at)));
    at += 2;
  }
  return f;
}

TEST_F(ModalDialogTest, TheGuiFontCopyIsSizedForAnyFaceName) {
  GuiFontInfo gui{};
  ASSERT_TRUE(GetGuiFontInfo(&gui));
  EXPECT_GT(gui.pointSize, 0);
  EXPECT_NE(gui.faceName[0], 0);
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(130), RT_DIALOG);
  ASSERT_NE(res, nullptr);
  const DWORD resourceSize = SizeofResource(nullptr, res);
  // With no buffer the call only answers the size needed: the resource plus a fixed room for a
  // longer face name.
  const DWORD needed = LoadDialogTemplateWithGuiFont(nullptr, 130, nullptr, 0);
  EXPECT_EQ(needed, resourceSize + kTemplateCopyRoom);
  // One byte short: nothing copied, the size answered.
  std::vector<uint8_t> buffer(needed, 0xAB);
  EXPECT_EQ(LoadDialogTemplateWithGuiFont(nullptr, 130, buffer.data(), needed - 1), needed);
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(LoadDialogTemplateWithGuiFont(nullptr, 130, buffer.data(), needed), needed);
  TemplateFont f = FontOf(buffer.data());
  EXPECT_EQ(f.face, std::u16string(gui.faceName));
  EXPECT_EQ(f.pointSize, gui.pointSize);
  EXPECT_EQ(LoadDialogTemplateWithGuiFont(nullptr, 4444, nullptr, 0), 0u) << "no such template";

  // The longest face name on the smallest template: the items move behind it and the dialog still builds
  // with its controls.
  for (int id : {130, 131, 141}) {
    SCOPED_TRACE(id);
    DWORD size = 0;
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
    ASSERT_NE(r, nullptr);
    size = SizeofResource(nullptr, r);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
    std::vector<uint8_t> copy(size + kTemplateCopyRoom, 0);
    std::memcpy(copy.data(), bytes, size);
    GuiFontInfo longest{};
    // Fills all 32 characters and leaves no terminator: A to Z, then A to F. The rewrite therefore
    // has to stop at the end of the field and add the terminator itself.
    for (int i = 0; i < 32; ++i) longest.faceName[i] = static_cast<WCHAR>(u'A' + i % 26);
    longest.pointSize = 11;
    ASSERT_TRUE(RewriteTemplateFont(copy.data(), size, static_cast<DWORD>(copy.size()), longest));
    if (id != 141) {
      EXPECT_EQ(FontOf(copy.data()).face, std::u16string(longest.faceName, 32));
      EXPECT_EQ(FontOf(copy.data()).pointSize, 11);
    } else {
      EXPECT_EQ(std::memcmp(copy.data(), bytes, size), 0) << "a template without a font is left alone";
    }
    // Lets the platform parse the result. The items have to be on DWORD boundaries behind the
    // longer font field, or the two buttons would not come out with their texts.
    HWND dlg =
        CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), nullptr, EndOnButtons, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(automation::Text(GetDlgItem(dlg, IDOK)), u"OK");
    EXPECT_EQ(automation::Text(GetDlgItem(dlg, IDCANCEL)), u"Cancel");
    DestroyWindow(dlg);
    // Without the room the rewrite refuses and leaves the template alone.
    std::vector<uint8_t> tight(bytes, bytes + size);
    EXPECT_EQ(RewriteTemplateFont(tight.data(), size, size, longest), id == 141 ? TRUE : FALSE);
    EXPECT_EQ(std::memcmp(tight.data(), bytes, size), 0);
  }
  // A damaged template (a title that never ends) is refused.
  std::vector<uint8_t> damaged(40, 0x41);
  damaged[0] = DS_SETFONT;
  damaged[2] = damaged[3] = 0;
  EXPECT_FALSE(RewriteTemplateFont(damaged.data(), 40, 40 + kTemplateCopyRoom, gui));
}

}  // namespace
