// Message texts and message boxes from the MessageStr pool, and the look-up of the My Tab context-menu texts.
#include <cstring>
#include <iterator>

#include "dialog_utils.h"
#include "ui_dialog_tables.h"

namespace {

constexpr int kPoolTextUnits = kMessageStrSlotUnits;  // 320: one slot with its terminator
constexpr int kFormattedUnits = 342;                  // the formatted text of a numbered message

// Frees a LocalAlloc buffer when it goes out of scope.
struct LocalText {
  WCHAR* p;
  explicit LocalText(size_t units) : p(static_cast<WCHAR*>(LocalAlloc(LPTR, units * sizeof(WCHAR)))) {}
  ~LocalText() {
    if (p) LocalFree(p);
  }
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;
};

// The text slot followed directly by the extra slot (above 0), cut to 319 characters, line breaks expanded.
void BuildMessageFormat(int textSlot, int extraSlot, WCHAR* format) {
  GetMessageText(textSlot, format, kPoolTextUnits);
  if (extraSlot > 0) StringCchCatW(format, kPoolTextUnits, GetPoolText(kMessageStr, extraSlot));
  ExpandPoolLineBreaks(format);
}

}  // namespace

void ExpandPoolLineBreaks(WCHAR* text) {
  if (!text) return;
  for (WCHAR* p = text; p[0]; ++p)
    if (p[0] == WSTR('\\') && p[1] == WSTR('n')) {
      p[0] = WSTR(' ');
      p[1] = WSTR('\n');
      ++p;
    }
}

void GetMessageText(int slot, WCHAR* buffer, int count) {
  if (!buffer || count <= 0) return;
  std::memset(buffer, 0, static_cast<size_t>(count) * sizeof(WCHAR));
  StringCchCopyW(buffer, static_cast<size_t>(count), GetPoolText(kMessageStr, slot));
  ExpandPoolLineBreaks(buffer);
}

int IsMessage96Defined() {
  LocalText copy(kPoolTextUnits);
  if (!copy.p) return 0;
  GetMessageText(96, copy.p, kPoolTextUnits);
  return copy.p[0] ? 1 : 0;
}

int Message234HasNumberField() {
  const WCHAR* text = GetPoolText(kMessageStr, 234);
  for (const WCHAR* p = text; p[0]; ++p)
    if (p[0] == WSTR('%') && p[1] == WSTR('d')) return 1;
  return 0;
}

int ShowMessageBox(HWND owner, int captionSlot, int textSlot, int extraSlot, UINT style, int number1, int number2) {
  LocalText caption(kPoolTextUnits), format(kPoolTextUnits), text(kFormattedUnits);
  if (!caption.p || !format.p || !text.p) return IDCANCEL;
  GetMessageText(captionSlot, caption.p, kPoolTextUnits);
  BuildMessageFormat(textSlot, extraSlot, format.p);
  FormatPoolText(text.p, kFormattedUnits, format.p, {number1, number2});
  return MessageBoxW(owner, text.p, caption.p, style);
}

int ShowMessageBoxText(HWND owner, int captionSlot, int textSlot, int extraSlot, UINT style, const WCHAR* string1,
                       const WCHAR* string2) {
  if (!string1) string1 = WSTR("");
  if (!string2) string2 = WSTR("");
  size_t units = kPoolTextUnits + wcslen(string1) + wcslen(string2);
  LocalText caption(kPoolTextUnits), format(kPoolTextUnits), text(units);
  if (!caption.p || !format.p || !text.p) return IDCANCEL;
  GetMessageText(captionSlot, caption.p, kPoolTextUnits);
  // The strings are arguments, never pool text: their own backslashes stay as they are.
  BuildMessageFormat(textSlot, extraSlot, format.p);
  FormatPoolText(text.p, units, format.p, {string1, string2});
  return MessageBoxW(owner, text.p, caption.p, style);
}

int FindDispStringByKeyword(const DlgDispStringRow* /*table*/, const char* keyword, WCHAR* buffer, int /*count*/) {
  if (!keyword || !buffer) return 0;
  // The rows the My Tab context menu reads its texts from: the description's MyTab_Right_Menu texts.
  const DialogTextTable* t = FindDialogTextTable(kMyTabMenuSection);
  if (!t) return 0;
  for (size_t r = 0; r < t->count && (t->rows[r].nCtrlId[0] != 0 || t->rows[r].szKeyword[0]); ++r) {
    const DlgDispStringRow& row = t->rows[r];
    char key[sizeof(row.szKeyword) + 1] = {};
    std::memcpy(key, row.szKeyword, sizeof(row.szKeyword));
    if (std::strcmp(key, keyword) != 0) continue;
    WCHAR text[std::size(row.szText) + 1] = {};
    std::memcpy(text, row.szText, sizeof(row.szText));
    StringCchCopyW(buffer, kPoolTextUnits, text);
    return 1;
  }
  return 0;
}

int AskChangeQuestion(HWND owner, int slot) {
  WCHAR text[2 * kMessageStrSlotUnits + 2] = {};
  StringCchCopyW(text, std::size(text), GetPoolText(kChgMessageStr, 1));
  StringCchCatW(text, std::size(text), WSTR("\n"));
  StringCchCatW(text, std::size(text), GetPoolText(kChgMessageStr, slot));
  ExpandPoolLineBreaks(text);
  return MessageBoxW(owner, text, GetPoolText(kChgMessageStr, 0), MB_YESNO | MB_ICONQUESTION);
}
