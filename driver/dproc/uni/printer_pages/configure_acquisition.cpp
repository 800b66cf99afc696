// The Configure page's acquisitions and how their answers reach the DevOption.
#include "configure_acquisition.h"

#include <cstring>

#include "acquisition_dialog.h"
#include "configure_page.h"
#include "constraint_check.h"
#include "description_loading.h"
#include "device_conversation.h"
#include "device_library_binding.h"
#include "device_readers.h"
#include "dialog_utils.h"
#include "modal_dialogs.h"
#include "paper_lookups.h"
#include "shared_utils.h"
#include "sheet_hooks.h"
#include "tray_media_list.h"
#include "ui_encryption.h"

namespace {

// Asks the device for its settings and writes the answers into the sheet's DevOption and state.
// Three entry points start this: page activation, the refresh question and the acquisition dialog.
// Each fills a request held by a RequestHolder and passes it to the Apply functions for options,
// trays and encryption. Those change the stored values where an answer fits, and the option and
// encryption steps also refresh the page's controls. Without automatic acquisition, activation and
// the dialog resolve just the device address and forget the device's earlier key answer.
constexpr int kRefreshButton = 1062;
constexpr int kCaptionDevice = 8;
constexpr int kRefreshQuestion = 155;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

// PSM_CHANGED marks the page as changed, which makes the property sheet enable its Apply button.
void NotifyChanged(HWND page) { SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0); }

void RefillTrayList(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (GetDlgItem(page, kConfigureTrayList)) FillTrayMediaList(page, sheet, kConfigureTrayList);
}

// A 32-byte answer field, terminated.
void AnswerText(const char (&field)[32], char (&out)[33]) {
  std::memset(out, 0, sizeof(out));
  std::memcpy(out, field, sizeof(field));
}

// The list ends at the first empty keyword. A null list has no rows and gives false.
bool HasRowOfValue(const OptionItem* list, int32_t value) {
  for (const OptionItem* r = list; r && r->szKeyword[0]; ++r)
    if (r->nValue == value) return true;
  return false;
}

// One media answer into its tray field: an empty answer stands for the list's unknown row when it has one,
// else the built-in default's row; an answer no row carries leaves the field as it is.
template <typename Field>
void ApplyMediaAnswer(const OptionItem* list, const char (&answer)[32], int32_t unknownValue, Field defaultValue,
                      Field* field) {
  if (!list) return;
  char keyword[33];
  AnswerText(answer, keyword);
  if (!keyword[0]) {
    // The unknown value is compared at full width, before it is narrowed to the field's type. This
    // is why a one-byte field is called with 255 and the 16-bit fields with -1.
    if (HasRowOfValue(list, unknownValue)) {
      *field = static_cast<Field>(unknownValue);
      return;
    }
    // The default is also looked up first, so the field never gets a default that the list cannot
    // show; if neither row exists it keeps its value.
    if (HasRowOfValue(list, defaultValue)) *field = defaultValue;
    return;
  }
  for (const OptionItem* r = list; r->szKeyword[0]; ++r) {
    char own[33] = {};
    std::memcpy(own, r->szKeyword, 32);
    // Compares without regard to case, so an answer "a4" would match a row "A4". The first
    // matching row wins.
    if (lstrcmpiA(own, keyword) == 0) {
      *field = static_cast<Field>(r->nValue);
      return;
    }
  }
}

// Applies a complete answer. ApplyTrayAnswers changes stored values but no controls, so the tray
// list is refilled right after it; the other two refresh their own controls.
void Acquired(HWND page, LPCPROPSHEETPAGEW sheet, const AcquisitionRequest* request) {
  ApplyTrayAnswers(page, sheet, request);
  RefillTrayList(page, sheet);
  ApplyOptionAnswers(page, sheet, request);
  ApplyEncryptionAnswer(page, sheet, request);
}

// Starts with a zeroed request and frees it on leaving the scope, also when the acquisition fails.
// The answers are pointers within the request, so they must be applied while the holder lives.
struct RequestHolder {
  AcquisitionRequest request{};
  ~RequestHolder() { FreeAcquisitionRequest(&request); }
};

}  // namespace

// Forgets what the device said about its encryption key and wipes the phrase. A later test of
// bDeviceKeyAnswer then speaks of a newer answer.
void DropDeviceKeyAnswer(SheetUiState* state) {
  if (!state) return;
  state->bDeviceKeyAnswer = 0;
  state->nDeviceKeyType = 0;
  SecureZeroMemory(state->szDeviceKeyPhrase, sizeof(state->szDeviceKeyPhrase));
}

void RunActivationAcquisition(HWND page, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  DevOption* devOption = GetSheetDevOption(sheet);
  if (!state || !devOption) return;
  // The flag works once: it is cleared here, so the next activation asks the device again.
  if (state->bSkipNextAcquisition) {
    state->bSkipNextAcquisition = 0;
    return;
  }
  // Dropped before asking, so a failed acquisition does not leave the key of an earlier one
  // looking current.
  DropDeviceKeyAnswer(state);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  RequestHolder held;
  if (devOption->AutoAcquisition) {
    if (AcquireDeviceAuthSettings(page, printer, state->pNVXCom, devOption, GetSheetOEMDEV(sheet), state,
                                  &held.request))
      Acquired(page, sheet, &held.request);
  } else {
    ResolveDeviceAddressOnly(printer, devOption, state);
  }
}

void RefreshDeviceOptions(HWND page, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  DevOption* devOption = GetSheetDevOption(sheet);
  if (!state || !devOption) return;
  // An answer other than Yes leaves everything as it is, including the controls.
  if (ShowMessageBox(page, kCaptionDevice, kRefreshQuestion, 0, MB_YESNO | MB_ICONQUESTION, 0, 0) != IDYES) return;
  RequestHolder held;
  int declined = 0, reset = 0, authChanged = 0;
  // The call can succeed and still report that it was declined; the answers are used just when it
  // succeeded and was not.
  if (AcquireDeviceConfiguration(page, GetSheetPrinterHandle(sheet), state->pNVXCom, devOption, GetSheetOEMDEV(sheet),
                                 state, &held.request, &declined, &reset, &authChanged) &&
      !declined) {
    if (reset || authChanged) NotifyChanged(page);
    ApplyOptionAnswers(page, sheet, &held.request);
    // Must come before ApplyEncryptionAnswer, which sets the flag again if the device reported a
    // key. The test below then shows the key controls for this answer and not for an older one.
    DropDeviceKeyAnswer(state);
    ApplyEncryptionAnswer(page, sheet, &held.request);
    if (state->bDeviceKeyAnswer) {
      ShowEncryptionKeyCheck(page, devOption);
      ShowKeyPhrase(page, sheet);
    }
    const int selected = SelectedDeviceOptionId(page);
    // A negative id means that no option is selected, and there is then nothing to check the
    // constraints for.
    if (selected >= 0) DoConstraints(0, page, ConfigureTooltip(), kConfigureOptionList, selected);
    RefreshConfigureControls(page, sheet);
    ApplyTrayAnswers(page, sheet, &held.request);
  }
  InvalidateRect(page, nullptr, TRUE);
  // Runs after a failed or declined acquisition too. After a successful one it must follow
  // ApplyTrayAnswers to show the new tray values.
  RefillTrayList(page, sheet);
}

void OpenAcquisitionSetting(HWND page, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  DevOption* devOption = GetSheetDevOption(sheet);
  if (!state || !devOption) return;
  // The dialog edits the DevOption and password in place, so the old values are copied first;
  // afterwards there would be nothing left to compare with.
  const int16_t autoBefore = devOption->AutoAcquisition;
  const uint8_t kindBefore = devOption->CustomAcquisition;
  WCHAR destinationBefore[64] = {}, passwordBefore[73] = {};
  std::memcpy(destinationBefore, devOption->IPAddress, 63 * sizeof(WCHAR));
  std::memcpy(passwordBefore, state->szNuvexPasswordW, 72 * sizeof(WCHAR));
  const INT_PTR answer = MyDialogBox(GetDialogResourceModule(), page, kAcquisitionTemplate, AcquisitionDlgProc,
                                     reinterpret_cast<LPARAM>(sheet));
  // IDOK alone does not mean a change. If all four values are equal, the page is not marked as
  // changed and the device is not asked again. The password copy is wiped before either way out.
  const bool same = devOption->AutoAcquisition == autoBefore && devOption->CustomAcquisition == kindBefore &&
                    std::memcmp(destinationBefore, devOption->IPAddress, 63 * sizeof(WCHAR)) == 0 &&
                    std::memcmp(passwordBefore, state->szNuvexPasswordW, 72 * sizeof(WCHAR)) == 0;
  SecureZeroMemory(passwordBefore, sizeof(passwordBefore));
  if (answer != IDOK || same) return;
  NotifyChanged(page);
  // The destination may be a new one, so the sheet's device address is updated before the device
  // is contacted.
  UpdateSheetDeviceAddress(0, sheet);
  RequestHolder held;
  if (devOption->AutoAcquisition) {
    if (AcquireDeviceAuthSettings(page, GetSheetPrinterHandle(sheet), state->pNVXCom, devOption, GetSheetOEMDEV(sheet),
                                  state, &held.request)) {
      Acquired(page, sheet, &held.request);
      if (state->bDeviceKeyAnswer) {
        ShowEncryptionKeyCheck(page, devOption);
        ShowKeyPhrase(page, sheet);
      }
    }
  } else {
    // With automatic acquisition off no key is read, so the last answer is dropped and the address
    // alone is resolved.
    DropDeviceKeyAnswer(state);
    ResolveDeviceAddressOnly(GetSheetPrinterHandle(sheet), devOption, state);
  }
  DoConstraints(0, page, ConfigureTooltip(), kRefreshButton, -1);
  RefreshConfigureControls(page, sheet);
  InvalidateRect(page, nullptr, TRUE);
}

void ApplyOptionAnswers(HWND page, LPCPROPSHEETPAGEW sheet, const AcquisitionRequest* request) {
  DevOption* devOption = GetSheetDevOption(sheet);
  if (!request || !request->options || !devOption) return;
  const DeviceOptionItem* list = DeviceOptionList();
  bool changed = false;
  // Answers and list rows are matched by position: answer i belongs to row i. The loop stops at
  // the shorter of the two, and a skipped row still uses up its answer, so later pairs stay
  // aligned.
  for (uint32_t i = 0; list && i < request->optionCount && list[i].szKeyword[0]; ++i) {
    const DeviceOptionItem& option = list[i];
    // nIndex is the row's slot in DevOption::Option and may differ from i; one outside the array
    // is skipped rather than written.
    if (option.nIndex < 0 || option.nIndex >= kDevOptionSlots) continue;
    char value[33];
    AnswerText(request->options[i].szValue, value);
    const int position = FindDeviceOptionValue(option, value);
    // A value the option doesn't know gives a negative position and leaves the slot alone. An
    // equal position isn't counted as a change, so an answer that confirms the settings does not
    // mark the page.
    if (position >= 0 && devOption->Option[option.nIndex] != position) {
      devOption->Option[option.nIndex] = position;
      changed = true;
    }
  }
  if (changed) NotifyChanged(page);
  // The controls are refilled even when nothing changed, and the constraints are then checked for
  // the option selected in the refilled list.
  FillDeviceOptionList(page, devOption);
  FillOptionValueCombo(page, devOption);
  DoConstraints(0, page, ConfigureTooltip(), 0, SelectedDeviceOptionId(page));
  UpdateConfigureMessageArea(page, sheet);
  RefreshConfigureControls(page, sheet);
}

void ApplyTrayAnswers(HWND, LPCPROPSHEETPAGEW sheet, const AcquisitionRequest* request) {
  DevOption* devOption = GetSheetDevOption(sheet);
  const MediaTypeLists* lists = UiMediaTypeLists();
  if (!request || !request->trays || !devOption || !lists) return;
  const int32_t dialogType = Desc() ? Desc()->Dlg_MediaType : 0;
  const DevOption& defaults = DefaultDevOption();
  // Bounded by both the number of answers and the tray rows of the DevOption; surplus answers are
  // ignored, and trays without an answer keep their values.
  for (uint32_t k = 0; k < request->trayCount && k < kDevOptionTrayRows; ++k) {
    const InputTrayStatusRow& answer = request->trays[k];
    DevOptionTrayRow& tray = devOption->TrayRows[k];
    const DevOptionTrayRow& def = defaults.TrayRows[k < kDevOptionTrayRows ? k : 0];
    ApplyMediaAnswer<int16_t>(lists->sizes, answer.szPaperSize, -1, def.nPaperSize, &tray.nPaperSize);
    ApplyMediaAnswer<int16_t>(lists->orientations, answer.szOrientation, -1, def.nPaperDir, &tray.nPaperDir);
    ApplyMediaAnswer<int16_t>(lists->types, answer.szMediaType, -1, def.nPaperType, &tray.nPaperType);
    // The dialog type decides which fields count. Type 1 takes all six, type 3 stops after size,
    // orientation and type, and other types, including 0 for a missing description, take colour
    // and punching but not weight.
    if (dialogType == 1)
      ApplyMediaAnswer<int16_t>(lists->weights, answer.szWeight, -1, def.nPaperWeight, &tray.nPaperWeight);
    if (dialogType != 3) {
      ApplyMediaAnswer<int16_t>(lists->colors, answer.szColor, -1, def.nPaperColor, &tray.nPaperColor);
      ApplyMediaAnswer<uint8_t>(lists->prePunched, answer.szPrePunched, 255, def.nPaperPrePunched,
                                &tray.nPaperPrePunched);
    }
  }
}

void ApplyEncryptionAnswer(HWND page, LPCPROPSHEETPAGEW sheet, const AcquisitionRequest* request) {
  DevOption* devOption = GetSheetDevOption(sheet);
  SheetUiState* state = GetSheetUiState(sheet);
  if (!request || !devOption || !state) return;
  bool keyChanged = false;
  // The key is looked at when the description has the feature and the request both holds an answer
  // and says that the encryption was read. Otherwise keyChanged stays false and the sheet's key
  // state is untouched.
  if (Desc() && Desc()->EncryptionKey && request->answer && request->encryptionRead) {
    char kind[33] = {};
    std::memcpy(kind, request->answer->keyKind, 32);
    const int type = MapEncryptionKeyType(kind);
    char stored[73] = {};
    // The stored phrase is decrypted just for the comparison below. Without one, or if decryption
    // fails, it counts as empty, so a phrase from the device then appears as a change.
    if (devOption->nEncPassPhraseLen > 0 &&
        DecryptPasswordFromArea(GetSheetPrinterHandle(sheet), devOption->szEncPassPhrase,
                                sizeof(devOption->szEncPassPhrase), devOption->nEncPassPhraseLen, stored,
                                sizeof(stored)) < 0)
      stored[0] = 0;
    state->bDeviceKeyAnswer = 1;
    state->nDeviceKeyType = type;
    std::memset(state->szDeviceKeyPhrase, 0, sizeof(state->szDeviceKeyPhrase));
    // The device's phrase goes into the sheet state; the encrypted phrase in the DevOption is not
    // rewritten here.
    std::memcpy(state->szDeviceKeyPhrase, request->answer->passPhrase, 20);
    // Type 2 switches the user-defined key on, and another type switches it off.
    const int16_t userDefined = type == 2 ? 1 : 0;
    const bool switchChanged = devOption->nEncryptionKey != userDefined;
    if (switchChanged) {
      devOption->nEncryptionKey = userDefined;
      ShowEncryptionKeyCheck(page, devOption);
    }
    // A changed switch, a different length or a different text counts as a change. Case is
    // ignored, so "AB12" against "ab12" is no change.
    keyChanged = switchChanged || std::strlen(stored) != std::strlen(state->szDeviceKeyPhrase) ||
                 lstrcmpiA(stored, state->szDeviceKeyPhrase) != 0;
    SecureZeroMemory(stored, sizeof(stored));
  }
  // A changed authentication or a read key can affect the options offered, so the lists are
  // rebuilt and checked for the selected option. The page is marked as changed for the key alone.
  // In the other case a check for the refresh button is enough.
  if (request->authChanged || request->encryptionRead) {
    if (keyChanged) NotifyChanged(page);
    FillDeviceOptionList(page, devOption);
    FillOptionValueCombo(page, devOption);
    DoConstraints(0, page, ConfigureTooltip(), 0, SelectedDeviceOptionId(page));
    UpdateConfigureMessageArea(page, sheet);
  } else {
    DoConstraints(0, page, ConfigureTooltip(), kRefreshButton, -1);
  }
  RefreshConfigureControls(page, sheet);
}
