// Message boxes: recorded, answered by the script or by the default of their button set.
#include "dialog_internal.h"
#include "modal_internal.h"
#include "platform/strings.h"

namespace platform::dlg {
namespace {

// The default answer of a button set (the user presses Cancel, or No when there is no Cancel).
int DefaultAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    // This set has neither Cancel nor No, so Abort stands in.
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDCANCEL;
  }
}

// Tells whether a box of this type has the button, so that a caller does not receive an answer it
// has no branch for.
bool AnswerFits(UINT type, int answer) {
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return answer == IDOK;
    case MB_OKCANCEL:
      return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL:
      return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO:
      return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL:
      return answer == IDRETRY || answer == IDCANCEL;
    case MB_CANCELTRYCONTINUE:
      return answer == IDCANCEL || answer == IDTRYAGAIN || answer == IDCONTINUE;
    default:
      return false;
  }
}

// Makes text printable for the error record: each UTF-16 unit outside ASCII becomes one question
// mark, so a surrogate pair gives two.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += (c < 0x80) ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

// Shows nothing and does not block: it chooses an answer, records the box and returns the button
// id, or 0 for an unknown button set.
int RunMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) {
  if ((style & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  modal::MessageBoxRecord box;
  box.owner = owner;
  box.caption = caption;
  box.text = text;
  box.style = style;
  // The default is set first and stays when there is no modal user, no scripted answer or an
  // unfitting one.
  box.answer = DefaultAnswer(style);
  if (modal::ModalUser* user = modal::CurrentModalUser()) {
    if (std::optional<int> a = user->MessageBoxAnswer(box)) {
      if (AnswerFits(style, *a)) {
        box.answer = *a;
        box.scripted = true;
      } else {
        // A script answering with a button the box does not have is a test fault, not a user action.
        modal::RecordModalError("message box \"" + Narrow(caption) + "\": scripted answer " + std::to_string(*a) +
                                " is not one of its buttons; default used");
      }
    }
  }
  // Recorded after the answer is settled, so the record holds what the caller receives.
  modal::RecordMessageBox(box);
  return box.answer;
}

}  // namespace platform::dlg

int WINAPI MessageBoxExW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType, WORD) {
  return platform::dlg::RunMessageBox(hWnd, lpText ? lpText : u"", lpCaption ? lpCaption : u"Error", uType);
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  return MessageBoxExW(hWnd, lpText, lpCaption, uType, 0);
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  auto widen = [](LPCSTR s, std::u16string* out) {
    if (!s) return false;
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    // A failed conversion yields empty text rather than null, so a caption that cannot be
    // converted does not turn into "Error".
    if (n <= 0) {
      out->clear();
      return true;
    }
    out->assign(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out->data(), n);
    // The length -1 makes the count include the terminator: "OK" gives 3, and the string is cut
    // back to 2.
    out->resize(static_cast<size_t>(n - 1));
    return true;
  };
  std::u16string text, caption;
  bool has_text = widen(lpText, &text);
  bool has_caption = widen(lpCaption, &caption);
  // Null stays null so that MessageBoxExW applies its own defaults.
  return MessageBoxExW(hWnd, has_text ? text.c_str() : nullptr, has_caption ? caption.c_str() : nullptr, uType, 0);
}
