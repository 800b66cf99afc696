// The dialog manager over compiled templates: creation, the focus rule, keys, DWLP_ slots, modal loops
// and their scripts, and clean destruction.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using automation::DialogStep;
namespace step = automation::step;

std::u16string ClassOf(HWND h) {
  WCHAR buf[64] = {};
  GetClassNameW(h, buf, 64);
  return buf;
}
std::u16string TextOf(HWND h) {
  WCHAR buf[128] = {};
  GetWindowTextW(h, buf, 128);
  return buf;
}

// What the dialog procedures saw.
struct Log {
  std::vector<std::string> events;
  HWND initFocusParam = nullptr;
  LPARAM initParam = 0;
};
Log g_log;

std::string Cmd(WPARAM wParam) {
  return "cmd " + std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam));
}

INT_PTR CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      g_log.initFocusParam = reinterpret_cast<HWND>(wParam);
      g_log.initParam = lParam;
      g_log.events.push_back("init");
      return TRUE;
    case WM_COMMAND:
      g_log.events.push_back(Cmd(wParam));
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, LOWORD(wParam));
      return TRUE;
    case WM_NOTIFY:
      // Answers through DWLP_MSGRESULT, as a page does.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 5);
      return TRUE;
    case WM_CTLCOLORDLG:
      return 1234;  // answered directly, not through DWLP_MSGRESULT
    case WM_HELP: {
      auto* hi = reinterpret_cast<HELPINFO*>(lParam);
      g_log.events.push_back("help " + std::to_string(hi->iCtrlId) + " " + std::to_string(hi->dwContextId));
      return TRUE;
    }
    case WM_CONTEXTMENU:
      g_log.events.push_back("context " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wParam))));
      return TRUE;
    default:
      return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::ResetDialogAutomation();
    g_log = Log{};
    baseline_ = automation::LiveWindows();
  }
  void TearDown() override {
    EXPECT_EQ(automation::LiveWindows(), baseline_);
    automation::ResetDialogAutomation();
  }
  size_t baseline_ = 0;
};

TEST_F(DialogTest, AllControlsFromTheCompiledTemplate) {
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, RecorderProc, 42);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(TextOf(dlg), u"All controls");
  EXPECT_EQ(g_log.initParam, 42);
  // WM_INITDIALOG names the first tab stop and TRUE gives it the focus.
  EXPECT_EQ(g_log.initFocusParam, GetDlgItem(dlg, IDOK));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
  EXPECT_EQ(platform::modal::DialogTemplateId(dlg), 100);
  EXPECT_EQ(GetWindowContextHelpId(dlg), 77u);

  struct Case {
    int id;
    const char16_t* cls;
    const char16_t* text;
  } cases[] = {
      {IDOK, u"Button", u"OK"},          {1001, u"Button", u"Check"},     {1010, u"Edit", u"initial"},
      {1020, u"Static", u"Label:"},      {1030, u"ListBox", u""},         {1040, u"ComboBox", u""},
      {1050, u"ScrollBar", u""},         {1060, u"msctls_updown32", u""}, {1070, u"msctls_trackbar32", u""},
      {1080, u"SysListView32", u""},     {1085, u"SysHeader32", u""},     {1090, u"SysTabControl32", u""},
      {1095, u"msctls_progress32", u""}, {1097, u"SysAnimate32", u""},
  };
  for (const Case& c : cases) {
    HWND ctl = GetDlgItem(dlg, c.id);
    ASSERT_NE(ctl, nullptr) << c.id;
    EXPECT_EQ(GetDlgCtrlID(ctl), c.id);
    std::u16string cls = ClassOf(ctl);
    for (auto& ch : cls) ch = (ch >= u'A' && ch <= u'Z') ? ch + 32 : ch;
    std::u16string want = c.cls;
    for (auto& ch : want) ch = (ch >= u'A' && ch <= u'Z') ? ch + 32 : ch;
    EXPECT_EQ(cls, want) << c.id;
    EXPECT_EQ(TextOf(ctl), c.text) << c.id;
  }
  // Positions are the template's dialog units in pixels of the dialog's client area.
  RECT want{110, 5, 110 + 80, 5 + 12};
  MapDialogRect(dlg, &want);
  RECT got{};
  GetWindowRect(GetDlgItem(dlg, 1010), &got);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.top, want.top);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.bottom, want.bottom);
  // The template's font reaches the dialog and its controls; the icon static shows icon 920.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  EXPECT_NE(font, nullptr);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dlg, 1010), WM_GETFONT, 0, 0)), font);
  EXPECT_EQ(reinterpret_cast<HICON>(SendDlgItemMessageW(dlg, 1021, STM_GETICON, 0, 0)),
            LoadIconW(nullptr, MAKEINTRESOURCEW(920)));

  // A click on an auto radio button checks it, clears its group and notifies once.
  CheckDlgButton(dlg, 1002, BST_CHECKED);
  g_log.events.clear();
  SendDlgItemMessageW(dlg, 1003, BM_CLICK, 0, 0);
  EXPECT_EQ(g_log.events, std::vector<std::string>{Cmd(MAKEWPARAM(1003, BN_CLICKED))});
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1002), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), static_cast<UINT>(BST_CHECKED));

  // Answers: through DWLP_MSGRESULT for WM_NOTIFY, directly for the colour messages.
  NMHDR hdr{};
  EXPECT_EQ(SendMessageW(dlg, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 5);
  EXPECT_EQ(SendMessageW(dlg, WM_CTLCOLORDLG, 0, 0), 1234);
  EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(RecorderProc));

  // Destroying the dialog destroys every control (checked in TearDown).
  EXPECT_TRUE(DestroyWindow(dlg));
  EXPECT_FALSE(IsWindow(GetDlgItem(dlg, 1010)));
}

// The user acts on the template's controls through the automation library; the dialog procedure sees
// the notifications in the orders the control layer documents.
TEST_F(DialogTest, UserActionsReachTheDialogProcedure) {
  static std::vector<std::string> s_seen;
  s_seen.clear();
  auto proc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> INT_PTR {
    if (msg == WM_INITDIALOG) {
      SendDlgItemMessageW(hwnd, 1040, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
      SendDlgItemMessageW(hwnd, 1040, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Letter"));
      SendDlgItemMessageW(hwnd, 1060, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, 1011)), 0);
      SendDlgItemMessageW(hwnd, 1060, UDM_SETRANGE32, 0, 10);
      SendDlgItemMessageW(hwnd, 1060, UDM_SETPOS32, 0, 5);
      return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) != 1011) {
      s_seen.push_back(std::to_string(LOWORD(wParam)) + ":" + std::to_string(HIWORD(wParam)));
      return TRUE;
    }
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == UDN_DELTAPOS) {
      s_seen.push_back("deltapos");
      return TRUE;
    }
    return FALSE;
  };
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, proc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  s_seen.clear();
  EXPECT_TRUE(automation::Click(GetDlgItem(dlg, 1003)));
  EXPECT_EQ(s_seen, std::vector<std::string>{"1003:" + std::to_string(BN_CLICKED)});
  s_seen.clear();
  EXPECT_TRUE(automation::TypeText(GetDlgItem(dlg, 1010), u"ab"));
  int upd = EN_UPDATE, chg = EN_CHANGE;
  std::vector<std::string> typed;
  for (const auto& e : s_seen)
    if (e == "1010:" + std::to_string(upd) || e == "1010:" + std::to_string(chg)) typed.push_back(e);
  EXPECT_EQ(typed, (std::vector<std::string>{"1010:" + std::to_string(upd), "1010:" + std::to_string(chg),
                                             "1010:" + std::to_string(upd), "1010:" + std::to_string(chg)}));
  s_seen.clear();
  EXPECT_TRUE(automation::ChooseComboItem(GetDlgItem(dlg, 1040), 1));
  std::vector<std::string> combo;
  for (const auto& e : s_seen)
    if (e.rfind("1040:", 0) == 0 && e != "1040:" + std::to_string(CBN_SETFOCUS) &&
        e != "1040:" + std::to_string(CBN_KILLFOCUS))
      combo.push_back(e);
  EXPECT_EQ(combo,
            (std::vector<std::string>{"1040:" + std::to_string(CBN_DROPDOWN), "1040:" + std::to_string(CBN_SELCHANGE),
                                      "1040:" + std::to_string(CBN_SELENDOK), "1040:" + std::to_string(CBN_CLOSEUP)}));
  EXPECT_EQ(SendDlgItemMessageW(dlg, 1040, CB_GETCURSEL, 0, 0), 1);
  s_seen.clear();
  EXPECT_TRUE(automation::ClickUpDown(GetDlgItem(dlg, 1060), true));
  ASSERT_FALSE(s_seen.empty());
  EXPECT_EQ(s_seen.front(), "deltapos");
  EXPECT_EQ(GetDlgItemInt(dlg, 1011, nullptr, FALSE), 6u);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, FocusRuleAndKeys) {
  // FALSE from WM_INITDIALOG leaves the focus where the procedure put it.
  static HWND s_edit = nullptr;
  auto proc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
    if (msg == WM_INITDIALOG) {
      s_edit = GetDlgItem(hwnd, 1010);
      SetFocus(s_edit);
      return FALSE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) != 1010) g_log.events.push_back(Cmd(wParam));
    return msg == WM_COMMAND;
  };
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(101), nullptr, proc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetFocus(), s_edit);

  // Enter presses the default button, Esc is IDCANCEL; on a focused push button Enter presses it.
  step::PressEnter()(dlg);
  step::PressEscape()(dlg);
  SetFocus(GetDlgItem(dlg, IDCANCEL));
  step::PressEnter()(dlg);
  // DM_SETDEFID moves the default.
  SetFocus(s_edit);
  SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDCANCEL, DC_HASDEFID));
  step::PressEnter()(dlg);
  EXPECT_EQ(g_log.events,
            (std::vector<std::string>{Cmd(MAKEWPARAM(IDOK, BN_CLICKED)), Cmd(MAKEWPARAM(IDCANCEL, BN_CLICKED)),
                                      Cmd(MAKEWPARAM(IDCANCEL, BN_CLICKED)), Cmd(MAKEWPARAM(IDCANCEL, BN_CLICKED))}));

  // Tab through the dialog manager moves the focus to the next tab stop.
  SetFocus(GetDlgItem(dlg, IDOK));
  step::Key(VK_TAB)(dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
  // Tab order: OK, Cancel, edit, then around; disabled controls are skipped.
  HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
  EXPECT_EQ(GetNextDlgTabItem(dlg, s_edit, FALSE), ok);
  EXPECT_EQ(GetNextDlgTabItem(dlg, ok, TRUE), s_edit);
  EnableWindow(cancel, FALSE);
  EXPECT_EQ(GetNextDlgTabItem(dlg, ok, FALSE), s_edit);
  SetFocus(ok);
  SendMessageW(dlg, WM_NEXTDLGCTL, 0, FALSE);
  EXPECT_EQ(GetFocus(), s_edit);
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
  EXPECT_EQ(GetFocus(), ok);
  // With Cancel disabled, Esc still sends IDCANCEL (the dialog decides) but WM_CLOSE does nothing.
  g_log.events.clear();
  SendMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_TRUE(g_log.events.empty());
  DestroyWindow(dlg);
}

TEST_F(DialogTest, GroupNavigationStaysInTheGroup) {
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, RecorderProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND a = GetDlgItem(dlg, 1002), b = GetDlgItem(dlg, 1003);
  EXPECT_EQ(GetNextDlgGroupItem(dlg, a, FALSE), b);
  EXPECT_EQ(GetNextDlgGroupItem(dlg, b, FALSE), a);  // wraps inside the group
  EXPECT_EQ(GetNextDlgGroupItem(dlg, a, TRUE), b);
  // An arrow key moves within the group and selects the radio button it lands on.
  CheckDlgButton(dlg, 1002, BST_CHECKED);
  SetFocus(a);
  g_log.events.clear();
  step::Key(VK_DOWN)(dlg);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1002), static_cast<UINT>(BST_UNCHECKED));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, HelpAndContextMenuAsUserActions) {
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, RecorderProc, 0);
  ASSERT_NE(dlg, nullptr);
  g_log.events.clear();
  automation::ShowHelpFor(GetDlgItem(dlg, 1010));
  automation::ShowContextMenuFor(GetDlgItem(dlg, 1001));
  EXPECT_EQ(g_log.events, (std::vector<std::string>{"help 1010 5010", "context 1001"}));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ModalDialogRunsItsScript) {
  static std::u16string s_text;
  auto proc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
      WCHAR buf[32] = {};
      GetDlgItemTextW(hwnd, 3001, buf, 32);
      s_text = buf;
      EndDialog(hwnd, 77);
      return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
    }
    return FALSE;
  };
  HWND owner = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(101), nullptr, RecorderProc, 0);
  ASSERT_NE(owner, nullptr);
  static HWND s_owner = owner;
  s_owner = owner;
  static bool s_owner_was_disabled = false;
  automation::ScriptDialog(
      120, {step::SetText(3001, u"abc"), step::Do([](HWND) { s_owner_was_disabled = !IsWindowEnabled(s_owner); }),
            step::Click(IDOK)});
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(120), owner, proc, 0), 77);
  EXPECT_EQ(s_text, u"abc");
  EXPECT_TRUE(s_owner_was_disabled);
  EXPECT_TRUE(IsWindowEnabled(owner));

  // No script: the user presses Cancel.
  automation::ClearDialogScripts();
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(120), owner, proc, 0), IDCANCEL);
  // A script by title finds the dialog too.
  automation::ScriptDialogTitled(u"Details", {step::End(5)});
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(120), owner, proc, 0), 5);
  // The one-shot script for the next dialog: below the dialog's own scripts, used once, droppable.
  automation::ClearDialogScripts();
  automation::ScriptNextDialog({step::End(6)});
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(120), owner, proc, 0), 6);
  EXPECT_FALSE(automation::DropNextDialogScript());
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(120), owner, proc, 0), IDCANCEL);
  automation::ScriptDialog(120, {step::End(8)});
  automation::ScriptNextDialog({step::End(6)});
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(120), owner, proc, 0), 8);
  EXPECT_TRUE(automation::DropNextDialogScript());
  EXPECT_TRUE(automation::ModalErrors().empty());
  DestroyWindow(owner);
}

TEST_F(DialogTest, ModalFailuresAndStubbornDialogs) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4711), nullptr, RecorderProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

  // A dialog that never ends is ended by the layer, which records it; nothing hangs.
  auto stubborn = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_COMMAND; };
  automation::ScriptDialog(120, std::vector<DialogStep>(300, step::Click(3001)));
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(120), nullptr, stubborn, 0), IDCANCEL);
  auto errors = automation::ModalErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Details"), std::string::npos);
}

TEST_F(DialogTest, MalformedTemplatesAreRefused) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(998), nullptr, RecorderProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(998), nullptr, RecorderProc, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(998)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_TRUE(g_log.events.empty());
}

TEST_F(DialogTest, ModelessIndirectDialogAndEndDialog) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(120), RT_DIALOG);
  auto* tmpl = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(nullptr, r)));
  HWND dlg = CreateDialogIndirectParamW(nullptr, tmpl, nullptr, RecorderProc, 7);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_log.initParam, 7);
  EXPECT_EQ(platform::modal::DialogTemplateId(dlg), 120);  // the resource's own bytes
  ShowWindow(dlg, SW_SHOW);
  // EndDialog on a modeless dialog only hides it; the caller destroys it.
  EXPECT_TRUE(EndDialog(dlg, 3));
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_TRUE(DestroyWindow(dlg));
  HWND plain = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(EndDialog(plain, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyWindow(plain);
}

// A caller's copy of a template (context help cleared, as a copy made for the newer platform does) is
// still recognised as the resource it came from, so its script applies.
TEST_F(DialogTest, IndirectCopyKeepsItsTemplateId) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(101), RT_DIALOG);
  ASSERT_NE(r, nullptr);
  DWORD size = SizeofResource(nullptr, r);
  std::vector<BYTE> copy(size * 2, 0);
  std::memcpy(copy.data(), LockResource(LoadResource(nullptr, r)), size);
  reinterpret_cast<DLGTEMPLATE*>(copy.data())->style &= ~DS_CONTEXTHELP;
  automation::ScriptDialog(101, {step::End(9)});
  auto proc = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<DLGTEMPLATE*>(copy.data()), nullptr, proc, 0), 9);
}

}  // namespace
