// Message boxes, pop-up menus, the file and colour dialogs, and help and shell requests: what they
// record and what a script or the default answers.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace step = automation::step;

// These tests drive modal calls with no user present. A test queues answers through the automation
// functions, calls the Win32 function as an application would, and compares the return value and
// output fields with what automation recorded. Scripts and records outlive a single call, so the
// fixture resets them on both sides of a test and checks that no window was left open. The file
// dialog test also shares g_hook with FileHook, which logs the notifications the dialog sends. The
// colour conversions at the end need neither scripts nor windows and run without the fixture.
class ModalAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::ResetDialogAutomation();
    // Read after the reset, so TearDown compares with the state the test body started from.
    baseline_ = automation::LiveWindows();
  }
  void TearDown() override {
    // Compared before the reset, so the count shows what the test body left behind and not what
    // the reset did.
    EXPECT_EQ(automation::LiveWindows(), baseline_);
    automation::ResetDialogAutomation();
  }
  size_t baseline_ = 0;
};

// With no script a box gets its dismissing answer: Cancel where the set has one, No for Yes/No,
// Abort for Abort/Retry/Ignore, and OK when that is the sole button.
TEST_F(ModalAnswersTest, MessageBoxDefaultsPerButtonSet) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNO, IDNO},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
  };
  // The icon bits are added to show that they do not disturb the choice, since the button set lies
  // in the low four bits of the type.
  for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.type | MB_ICONWARNING), c.answer) << c.type;
  // A marker value, so that the error read afterwards must have been set by the failing call.
  SetLastError(0xdeadbeef);
  // 0x0F lies within the button-set bits but names no set, so the box is refused with 0 and no
  // button id.
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 0x0F), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ModalAnswersTest, MessageBoxRecordsAndScriptedAnswers) {
  automation::QueueMessageBoxAnswer(IDYES);
  // This rule goes by the text and not by turn. The first box lacks "replace" and takes the queued
  // IDYES; the second matches and gets IDNO; the third finds neither and falls back to IDCANCEL.
  automation::AnswerMessageBoxesContaining(u"replace", IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Version differs", u"Import", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"Do you want to replace it?", u"Save", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Other", nullptr, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "caf\xe9", "A", MB_OK), IDOK);
  // An answer the box cannot give is a fault of the script: the default is used and an error recorded.
  automation::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), IDOK);

  auto boxes = automation::MessageBoxes();
  // Asserted, because the lines below index the vector and must not run on a shorter one.
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].caption, u"Import");
  EXPECT_EQ(boxes[0].text, u"Version differs");
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_TRUE(boxes[0].scripted);
  EXPECT_TRUE(boxes[1].scripted);
  EXPECT_EQ(boxes[2].caption, u"Error");  // a NULL caption, as the platform titles it
  EXPECT_FALSE(boxes[2].scripted);
  // The narrow call is recorded as UTF-16: byte 0xE9 has become U+00E9.
  EXPECT_EQ(boxes[3].text, u"caf\u00e9");
  // An answer was queued for this box but rejected, so the record counts it as a default and the
  // single modal error below reports it.
  EXPECT_FALSE(boxes[4].scripted);
  EXPECT_EQ(automation::ModalErrors().size(), 1u);
}

TEST_F(ModalAnswersTest, PopupMenuChoices) {
  HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(900));
  HMENU pop = GetSubMenu(menu, 0);
  // Nothing scripted: nothing chosen.
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 0);
  // Each tracking call takes one queued command, in this order: 902, then 910, then 903. The
  // grayed 903 yields 0 and the one recorded error; the earlier call with an empty queue adds
  // none.
  automation::QueueMenuCommand(902);
  automation::QueueMenuCommand(910);  // in the sub-menu
  automation::QueueMenuCommand(903);  // grayed: cannot be chosen
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 902);
  TPMPARAMS tpm{sizeof(TPMPARAMS), {}};
  EXPECT_EQ(TrackPopupMenuEx(pop, TPM_RETURNCMD | TPM_RIGHTBUTTON, 0, 0, nullptr, &tpm), 910);
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 0);
  EXPECT_EQ(automation::ModalErrors().size(), 1u);
  // Without TPM_RETURNCMD the choice arrives at the window as a posted WM_COMMAND.
  static UINT s_command = 0;
  auto proc = [](HWND, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
    if (msg == WM_COMMAND) s_command = LOWORD(wParam);
    return msg == WM_INITDIALOG || msg == WM_COMMAND;
  };
  HWND owner = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(101), nullptr, proc, 0);
  automation::QueueMenuCommand(901);
  // Here the return value means success and not the command id, which goes to the owner.
  EXPECT_TRUE(TrackPopupMenu(pop, TPM_LEFTALIGN, 0, 0, 0, owner, nullptr));
  // Still 0, because the message is posted; it reaches the procedure when Pump runs the queue.
  EXPECT_EQ(s_command, 0u);
  automation::Pump();
  EXPECT_EQ(s_command, 901u);
  // The owner must go before TearDown, which counts live windows.
  DestroyWindow(owner);
  DestroyMenu(menu);

  // Menus built in code.
  HMENU m = CreatePopupMenu();
  EXPECT_TRUE(AppendMenuW(m, MF_STRING, 1, u"One"));
  EXPECT_TRUE(AppendMenuW(m, MF_SEPARATOR, 0, nullptr));
  // Position 0 puts command 2 in front, giving 2, 1, separator.
  EXPECT_TRUE(InsertMenuW(m, 0, MF_BYPOSITION | MF_STRING | MF_CHECKED, 2, u"Two"));
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_ID | MIIM_STRING;
  mi.wID = 3;
  // dwTypeData is a pointer to non-const characters, so the text needs a writable array and not a
  // literal.
  WCHAR three[] = u"Three";
  mi.dwTypeData = three;
  // FALSE makes the second argument a command id and not a position. The order becomes 2, 3, 1,
  // separator, hence four items.
  EXPECT_TRUE(InsertMenuItemW(m, 1, FALSE, &mi));  // before command 1
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 0), 2u);
  EXPECT_EQ(GetMenuItemID(m, 1), 3u);
  EXPECT_EQ(GetMenuItemID(m, 2), 1u);
  EXPECT_TRUE(DestroyMenu(m));
}

TEST_F(ModalAnswersTest, ColourDialog) {
  COLORREF custom[16] = {};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(1, 2, 3);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT;
  EXPECT_FALSE(ChooseColorW(&cc));
  // Zero tells a cancel apart from a failure, as both return FALSE; the caller's colour is left as
  // it was.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  automation::QueueColor(RGB(10, 20, 30));
  EXPECT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  cc.lStructSize = 10;
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

// The file dialog hook of the tests: shows the selected file in its own field, refuses the first OK.
struct HookLog {
  std::vector<std::string> events;
  std::u16string selected;
  // How many CDN_FILEOK notifications are still to be refused; FileHook counts it down.
  int refuse = 0;
  LPARAM custData = 0;
};
HookLog g_hook;

// hwnd is the child made from the caller's template, not the file dialog itself, so dialog-wide
// requests go to its parent.
UINT_PTR CALLBACK FileHook(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // For this message lParam is the caller's OPENFILENAMEW, the place to pick up lCustData.
    g_hook.custData = reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData;
    g_hook.events.push_back("init");
    SendDlgItemMessageW(hwnd, 1281, EM_LIMITTEXT, 31, 0);
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  auto* n = reinterpret_cast<OFNOTIFYW*>(lParam);
  if (n->hdr.code == CDN_SELCHANGE) {
    WCHAR path[MAX_PATH] = {};
    SendMessageW(GetParent(hwnd), CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
    g_hook.selected = path;
    g_hook.events.push_back("selchange");
  } else if (n->hdr.code == CDN_FILEOK) {
    g_hook.events.push_back("fileok");
    if (g_hook.refuse > 0) {
      --g_hook.refuse;
      // The refusal needs both parts: a nonzero DWLP_MSGRESULT and a TRUE return. With FALSE the
      // dialog would ignore the stored result and accept the file.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
      return TRUE;
    }
  } else if (n->hdr.code == CDN_INITDONE) {
    g_hook.events.push_back("initdone");
  }
  return FALSE;
}

TEST_F(ModalAnswersTest, FileDialogWithHookAndChildTemplate) {
  tn47test::TempDir dir;
  std::string existing = (dir.path() / "old.zep").string();
  // The file must exist on disk, or the overwrite question would not come up.
  std::ofstream(existing) << "x";
  std::u16string folder;
  for (char c : dir.path().string()) folder += static_cast<char16_t>(c);

  g_hook = HookLog{};
  g_hook.refuse = 1;
  WCHAR file[MAX_PATH] = {};
  WCHAR title[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hInstance = nullptr;
  // Name and pattern alternate, each ended by a NUL; the literal's own terminator supplies the
  // second NUL that closes the list.
  ofn.lpstrFilter = u"Presets (*.zep)\0*.zep\0All files\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = MAX_PATH;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrDefExt = u"ZEP";
  ofn.lCustData = 99;
  ofn.lpfnHook = FileHook;
  ofn.lpTemplateName = MAKEINTRESOURCEW(130);
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;

  // Choose the existing file, type a form name into the caller's own field, OK (refused by the hook),
  // OK again (the overwrite question: No keeps the dialog), OK once more (Yes).
  static std::u16string s_form;
  automation::QueueFileDialogScript({
      step::ChooseFile(u"old"),
      step::Do([](HWND dlg) { SetDlgItemTextW(step::FileDialogChild(dlg), 1281, u"Form A"); }),
      step::Click(IDOK),
      step::Click(IDOK),
      step::Click(IDOK),
      step::Do([](HWND dlg) {
        WCHAR buf[32] = {};
        GetDlgItemTextW(step::FileDialogChild(dlg), 1281, buf, 32);
        s_form = buf;
      }),
  });
  // Used in turn: No answers the question after the second OK, Yes the one after the third.
  automation::QueueMessageBoxAnswer(IDNO);
  automation::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  std::u16string want = folder + u"\\old.ZEP";
  EXPECT_EQ(std::u16string(file), want);
  EXPECT_EQ(g_hook.selected, want);  // CDM_GETFILEPATH at CDN_SELCHANGE, with the default extension
  EXPECT_EQ(std::u16string(title), u"old.ZEP");
  // For a folder of 10 characters the separator is at 10, the name starts at 11 and the extension,
  // past "old.", at 15.
  EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
  EXPECT_EQ(ofn.nFileExtension, folder.size() + 5);
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  EXPECT_EQ(g_hook.custData, 99);
  // Three OKs give three "fileok" but just two message boxes: the hook is asked before the
  // overwrite question, so its refusal of the first OK means no question is shown.
  EXPECT_EQ(g_hook.events, (std::vector<std::string>{"init", "initdone", "selchange", "fileok", "fileok", "fileok"}));
  auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Save As");
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  EXPECT_NE(boxes[0].text.find(u"old.ZEP already exists"), std::u16string::npos);
  EXPECT_EQ(s_form, u"");  // the dialog had ended before the last step: the script stops there

  // No script: Cancel, FALSE, no extended error.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // A buffer too small for the path.
  automation::QueueFileDialogScript({step::SetText(0x0480, u"/a/rather/long/name.zep"), step::Click(IDOK)});
  ofn.nMaxFile = 8;
  // Dropping the hook and template flags keeps FileHook out of the remaining calls, though its
  // pointer is still in the structure.
  ofn.Flags = OFN_EXPLORER;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // The path has 23 characters, and the terminator makes 24.
  EXPECT_EQ(file[0], 24);  // the size needed, in the first word of the buffer

  ofn.lStructSize = 40;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(ModalAnswersTest, HelpAndShellAreRecordedNotRun) {
  // Pairs of control id and help id, ended by a zero pair. The 7, 7 behind it must not appear in
  // the record.
  DWORD ids[] = {1001, 9860, 1002, 9870, 0, 0, 7, 7};
  EXPECT_TRUE(WinHelpW(nullptr, u"C:\\drv\\TRAXQEL_.HLP", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids)));
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\drv\\TRAXQEL_.CHM", HH_HELP_CONTEXT, 1000), nullptr);
  auto help = automation::HelpCalls();
  ASSERT_EQ(help.size(), 2u);
  EXPECT_FALSE(help[0].html);
  EXPECT_EQ(help[0].command, static_cast<UINT>(HELP_WM_HELP));
  EXPECT_EQ(help[0].idPairs, (std::vector<DWORD>{1001, 9860, 1002, 9870}));
  EXPECT_TRUE(help[1].html);
  EXPECT_EQ(help[1].file, u"C:\\drv\\TRAXQEL_.CHM");
  EXPECT_EQ(help[1].data, 1000u);

  HINSTANCE r = ShellExecuteW(nullptr, u"open", u"http://[fe80::1]/", nullptr, u"C:\\", SW_SHOW);
  // ShellExecute reports success as a value above 32; smaller ones are error codes.
  EXPECT_GT(reinterpret_cast<ULONG_PTR>(r), 32u);
  auto shell = automation::ShellCalls();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].verb, u"open");
  EXPECT_EQ(shell[0].file, u"http://[fe80::1]/");
  EXPECT_EQ(shell[0].show, SW_SHOW);
}

TEST(ShellColours, HlsConversions) {
  struct Case {
    COLORREF rgb;
    WORD h, l, s;
  } cases[] = {
      {RGB(0, 0, 0), 160, 0, 0},        {RGB(255, 255, 255), 160, 240, 0}, {RGB(255, 0, 0), 0, 120, 240},
      {RGB(0, 255, 0), 80, 120, 240},   {RGB(0, 0, 255), 160, 120, 240},   {RGB(128, 128, 128), 160, 120, 0},
      {RGB(255, 255, 0), 40, 120, 240}, {RGB(0, 128, 128), 120, 60, 240},
  };
  for (const Case& c : cases) {
    // No expected value is 1, so an output the function failed to write would show up.
    WORD h = 1, l = 1, s = 1;
    ColorRGBToHLS(c.rgb, &h, &l, &s);
    EXPECT_EQ(h, c.h) << std::hex << c.rgb;
    EXPECT_EQ(l, c.l) << std::hex << c.rgb;
    EXPECT_EQ(s, c.s) << std::hex << c.rgb;
  }
  // Round trips stay within one step of the 0..240 scale.
  for (COLORREF rgb : {RGB(12, 200, 99), RGB(250, 10, 10), RGB(90, 90, 91), RGB(1, 2, 254)}) {
    WORD h, l, s;
    ColorRGBToHLS(rgb, &h, &l, &s);
    COLORREF back = ColorHLSToRGB(h, l, s);
    // The 0..240 scale is coarser than the 0..255 channels, so a channel may come back slightly
    // off; up to 3 is accepted.
    EXPECT_NEAR(GetRValue(back), GetRValue(rgb), 3);
    EXPECT_NEAR(GetGValue(back), GetGValue(rgb), 3);
    EXPECT_NEAR(GetBValue(back), GetBValue(rgb), 3);
  }
}

}  // namespace
