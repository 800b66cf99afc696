// The shared rules of the device conversations.
#include "device_conversation.h"

#include <cstring>
#include <memory>
#include <new>

#include "machine_versions.h"
#include "middle_server_cache.h"
#include "shared_utils.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

// Supplies the steps a device conversation is built from: reading option selections, turning
// stored credentials into login texts, logging in, fetching the encryption key and keeping a
// sheet's middle-server answers current. Selections are found by keyword in the model's option
// list, so the predicates, the mapping and the login share one slot numbering into the DevOption.
// A caller opens an access, may map the device's settings, then logs in and reads over it; with
// middle-server answers, InterimUITmp has to be filled before that login. A missing device
// description counts as the feature being absent. Clear-text passwords are wiped from the local
// buffers before return.
const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

// A null on either side never matches, so the result of SelectedKeyword can be passed in
// unchecked.
bool KeywordEquals(const char* a, const char* b) { return a && b && lstrcmpiA(a, b) == 0; }

// The selection slot and value list of the installed option named keyword; null when the model lacks it.
const DeviceOptionItem* FindDeviceOption(const char* keyword, int32_t* slot) {
  const DeviceOptionItem* list = DeviceOptionList();
  if (!list) return nullptr;
  // The list carries no count; an entry with an empty keyword ends it.
  for (int32_t i = 0; list[i].szKeyword[0] != '\0'; ++i) {
    if (!KeywordEquals(list[i].szKeyword, keyword)) continue;
    // The list index doubles as the index into DevOption::Option, so an entry at kDevOptionSlots
    // or later has no selection to read or write and is reported as missing.
    if (i >= kDevOptionSlots) return nullptr;  // beyond the DevOption's selections
    *slot = i;
    return &list[i];
  }
  return nullptr;
}

// The keyword of the option's current selection, or null.
const char* SelectedKeyword(const DevOption* devOption, const char* option) {
  int32_t slot = 0;
  const DeviceOptionItem* item = devOption ? FindDeviceOption(option, &slot) : nullptr;
  if (!item || !item->pValues) return nullptr;
  const int32_t sel = devOption->Option[slot];
  // A negative selection stands for no value and gives null, as a missing option does.
  if (sel < 0) return nullptr;
  // Walked rather than indexed because only the empty keyword marks the end: selection 5 in a list
  // of three values stops at the terminator and gives null instead of reading past it.
  for (int32_t j = 0; item->pValues[j].szKeyword[0] != '\0'; ++j)
    if (j == sel) return item->pValues[j].szKeyword;
  return nullptr;
}

// Selects the value named wanted of the option; false when the option or the value is missing.
bool SelectOptionValue(DevOption* devOption, const char* option, const char* wanted, int* changed) {
  // devOption must not be null here; MapDeviceAuthToDevOption checks it before calling.
  int32_t slot = 0;
  const DeviceOptionItem* item = FindDeviceOption(option, &slot);
  if (!item || !item->pValues) return false;
  for (int32_t j = 0; item->pValues[j].szKeyword[0] != '\0'; ++j) {
    if (!KeywordEquals(item->pValues[j].szKeyword, wanted)) continue;
    // An already matching selection is success without a change. The flag is only ever raised
    // here, so one flag can collect the outcome of several calls, and the caller clears it first.
    if (devOption->Option[slot] != j) {
      devOption->Option[slot] = j;
      if (changed) *changed = 1;
    }
    return true;
  }
  return false;
}

// An 8-bit text field of the capability, read within its size.
bool FieldIs(const char* field, size_t size, const char* text) {
  // The field need not be terminated: at most 63 bytes go into a zeroed buffer, which leaves the
  // terminator in place. The comparison minds case, unlike KeywordEquals.
  char copy[64] = {};
  std::memcpy(copy, field, size < sizeof(copy) - 1 ? size : sizeof(copy) - 1);
  return std::strcmp(copy, text) == 0;
}

// A password area of the OEMDEV decrypted into clear (cp 1252), then converted to UTF-8 into out.
void DecryptToUtf8(HANDLE printer, const char* area, int16_t length, int32_t areaSize, char* out, int outSize) {
  // areaSize must not exceed these 96 bytes; the areas used are 81 and 73. Decryption works in
  // place, so the OEMDEV keeps its encrypted text.
  char clear[96] = {};
  std::memcpy(clear, area, static_cast<size_t>(areaSize));
  uint32_t n = 0;
  // A stored length of 0, a negative one or one beyond the area skips decryption and ends in the
  // empty text.
  if (length > 0 && length <= areaSize) n = DecryptUiString(printer, clear, static_cast<uint32_t>(length), areaSize);
  // Clear text filling the whole area leaves no room for the terminator and is dropped, not cut:
  // for an area of 81, 80 bytes pass and 81 become empty.
  if (n >= static_cast<uint32_t>(areaSize)) n = 0;
  clear[n] = 0;
  out[0] = 0;
  if (n) ConvertCp1252ToUtf8(static_cast<int>(n), out, outSize, clear);
  out[outSize - 1] = 0;
  SecureZeroMemory(clear, sizeof(clear));
}

// units must lie between 1 and 96. The last unit is overwritten with the terminator that the -1
// length relies on, so 81 units carry at most 80 characters.
void WideToUtf8(const WCHAR* text, size_t units, char* out, int outSize) {
  WCHAR copy[96] = {};
  std::memcpy(copy, text, units * sizeof(WCHAR));
  copy[units - 1] = 0;
  // A failed conversion may leave partial output, so the text is emptied.
  if (WideCharToMultiByte(CP_UTF8, 0, copy, -1, out, outSize, nullptr, nullptr) <= 0) out[0] = 0;
  out[outSize - 1] = 0;
}

}  // namespace

int IsUserAuthenticationOn(const DevOption* devOption) {
  const DeviceDescription* desc = Desc();
  if (!desc || !devOption || !desc->UserAuthentication) return 0;
  const char* sel = SelectedKeyword(devOption, "DevUserAuthentication");
  // A selection that resolves to no value counts as off, just like the explicit off value.
  if (!sel || KeywordEquals(sel, "DevUserAuthentic_Dis")) return 0;
  if (KeywordEquals(sel, "DevUserAuthentic_InterSV") && !desc->InterimAuthenticSetting) return 0;
  return 1;
}

int IsAccountTrackOn(const DevOption* devOption) {
  const DeviceDescription* desc = Desc();
  if (!desc || !devOption || !desc->AccountTrackSetting) return 0;
  const char* sel = SelectedKeyword(devOption, "DevAccountTrack");
  return sel && !KeywordEquals(sel, "DevAccountTrack_Dis") ? 1 : 0;
}

// The device readers pass this result as interim to LoginWithJobCredentials, where it adds the
// middle-server answers to the login.
int IsInterimServerAuth(const DevOption* devOption) {
  const DeviceDescription* desc = Desc();
  if (!desc || !devOption || !desc->InterimAuthenticSetting) return 0;
  return KeywordEquals(SelectedKeyword(devOption, "DevUserAuthentication"), "DevUserAuthentic_InterSV") ? 1 : 0;
}

// FetchEncryptionKey stores the result with the phrase, so an unknown kind is recorded as 0,
// distinct from the device's own "Unidentified".
int MapEncryptionKeyType(const char* text) {
  if (!text) return 0;
  if (KeywordEquals(text, "FactoryDefault")) return 1;
  if (KeywordEquals(text, "UserDefined")) return 2;
  if (KeywordEquals(text, "Unidentified")) return 3;
  return 0;
}

void ReadDriverUserPassword(HANDLE printer, char out[kDriverUserPasswordBytes]) {
  std::memset(out, 0, kDriverUserPasswordBytes);
  const DeviceDescription* desc = Desc();
  if (!printer || !desc || !desc->NVXDriverUserPassword) return;
  // Layout of the record: 74 bytes of encrypted text, then its 16-bit length at offset 74.
  uint8_t record[76] = {};
  DWORD type = 0, needed = 0;
  // The size must match exactly; a shorter or longer record is treated as no password.
  if (GetPrinterDataW(printer, WSTR("NuvexDrvUserPass"), &type, record, sizeof(record), &needed) != ERROR_SUCCESS ||
      needed != sizeof(record)) {
    SecureZeroMemory(record, sizeof(record));
    return;
  }
  int16_t length = 0;
  std::memcpy(&length, record + 74, sizeof(length));
  uint32_t n = 0;
  // Lengths 1 to 74 are decrypted in place. Anything else leaves n at 0 and the result empty.
  if (length > 0 && length <= 74)
    n = DecryptUiString(printer, reinterpret_cast<char*>(record), static_cast<uint32_t>(length), 74);
  // Capped at 72 so that the terminator fits into the 73 bytes of out.
  if (n > kDriverUserPasswordBytes - 1) n = kDriverUserPasswordBytes - 1;
  std::memcpy(out, record, n);
  out[n] = 0;
  SecureZeroMemory(record, sizeof(record));
}

void SheetDriverUserPassword(const SheetUiState* sheet, char out[kDriverUserPasswordBytes]) {
  std::memset(out, 0, kDriverUserPasswordBytes);
  // Without a sheet the password is the empty text, not a failure; a caller in driver-user mode
  // goes on with it.
  if (!sheet) return;
  WCHAR copy[74];
  std::memcpy(copy, sheet->szNuvexPasswordW, sizeof(copy));
  // Cuts at 72 characters; code page 1252 uses one byte for each, so text and terminator fill out
  // exactly.
  copy[72] = 0;
  if (WideCharToMultiByte(1252, 0, copy, -1, out, kDriverUserPasswordBytes, nullptr, nullptr) <= 0) out[0] = 0;
  out[kDriverUserPasswordBytes - 1] = 0;
  SecureZeroMemory(copy, sizeof(copy));
}

int MapDeviceAuthToDevOption(const NVXAccess* access, DevOption* devOption, int* changed) {
  // Cleared before the argument checks, so the caller gets a defined value even when nothing is
  // mapped.
  if (changed) *changed = 0;
  if (!access || !devOption) return 0;
  const DeviceDescription* desc = Desc();
  const NVXAuthCapability& cap = access->capability;

  const char* wantedAuth = nullptr;
  switch (NVX_GetAuthType(access)) {
    case NVXAuthNone:
      wantedAuth = "DevUserAuthentic_Dis";
      break;
    case NVXAuthServer:
      wantedAuth = "DevUserAuthentic_GeneralSV";
      break;
    case NVXAuthDevice:
      wantedAuth = "DevUserAuthentic_Engin";
      break;
    case NVXAuthMiddleServer:
      // A model without middle-server support gets the off value, which agrees with how
      // IsUserAuthenticationOn reads such a selection.
      wantedAuth = desc && desc->InterimAuthenticSetting ? "DevUserAuthentic_InterSV" : "DevUserAuthentic_Dis";
      break;
    // An unrecognised type leaves wantedAuth null, and the present selection stays.
    default:
      break;
  }
  const char* wantedTrack = nullptr;
  const size_t trackSize = sizeof(cap.accountTrack);
  // The three account-track modes collapse into one enabled value. Unknown text leaves the
  // selection alone.
  if (FieldIs(cap.accountTrack, trackSize, "None"))
    wantedTrack = "DevAccountTrack_Dis";
  else if (FieldIs(cap.accountTrack, trackSize, "AccountPassword") ||
           FieldIs(cap.accountTrack, trackSize, "Password") ||
           FieldIs(cap.accountTrack, trackSize, "OnWithUserAuthentication"))
    wantedTrack = "DevAccountTrack_Ena";
  if (!wantedAuth && !wantedTrack) return 0;
  if (wantedAuth) SelectOptionValue(devOption, "DevUserAuthentication", wantedAuth, changed);
  if (wantedTrack) SelectOptionValue(devOption, "DevAccountTrack", wantedTrack, changed);
  // 1 says that the device gave a known setting, even if the selections already matched: server
  // authentication with account track "None" on a DevOption set that way returns 1 with *changed
  // 0.
  return 1;
}

// Verify uses the job's credentials, with parts that are switched off blanked. A read prefers an
// anonymous login and otherwise needs user type 1; with user type 0 and no anonymous login the
// access is not even opened and 0 comes back.
int LoginWithJobCredentials(int verify, NVXAccess* access, HANDLE printer, OEMDEV* oemdev, const DevOption* devOption,
                            int interim) {
  if (!access || !oemdev) return 0;
  const DeviceDescription* desc = Desc();
  // Texts sent to the device: UTF-8, the passwords from their code-page-1252 clear text.
  char userName[243] = {}, userPass[243] = {}, deptName[39] = {}, deptPass[219] = {};
  // Each buffer is three times its source length, since one character can take three UTF-8 bytes:
  // 80 characters need 240 bytes plus the terminator, within 243.
  WideToUtf8(oemdev->szUserName, 81, userName, sizeof(userName));
  WideToUtf8(oemdev->szDepartmentName, 13, deptName, sizeof(deptName));
  DecryptToUtf8(printer, oemdev->szUserPass, oemdev->nUserPassLen, 81, userPass, sizeof(userPass));
  DecryptToUtf8(printer, oemdev->szDepartmentPass, oemdev->nDepartmentPassLen, 73, deptPass, sizeof(deptPass));

  int userType = oemdev->nUserType;
  int result = 0;
  std::unique_ptr<BYTE[]> answers;
  NVXLoginExtraList* extra = nullptr;
  char text[33] = {};
  bool ok = true;
  // The answers belong to a recorded user, so user type 0 logs in without them. If they are needed
  // but cannot be read, no login is tried.
  if (interim && userType == 1) {
    answers.reset(new (std::nothrow) BYTE[kInterimUISize]());
    if (!answers || !ReadInterimUITmp(printer, answers.get())) {
      ok = false;
    } else {
      // The text is the 32 bytes from offset 4; the 33rd byte stays zero as terminator.
      std::memcpy(text, answers.get() + 4, 32);
      extra = BuildNvxLoginExtraList(printer, answers.get());
    }
  }

  if (ok) {
    // Without a DevOption both parts count as on, so both credential pairs are sent, with server
    // number 0.
    bool userOn = true, trackOn = true, serverUse = false;
    if (devOption) {
      userOn = IsUserAuthenticationOn(devOption) != 0;
      trackOn = IsAccountTrackOn(devOption) != 0;
      const char* sel = SelectedKeyword(devOption, "DevUserAuthentication");
      serverUse = desc && desc->AuthenticationServerSetting &&
                  (KeywordEquals(sel, "DevUserAuthentic_InterSV") || KeywordEquals(sel, "DevUserAuthentic_GeneralSV"));
    }
    const uint16_t server = serverUse ? static_cast<uint16_t>(oemdev->nServerSetting) : 0;
    if (verify) {
      // Account track alone still needs a login that is not public: stored type 0 becomes 1, the
      // user texts are blanked and only the department texts go out.
      if (!userOn && trackOn) userType = 1;
      if (userType == 0 || !userOn) {
        SecureZeroMemory(userName, sizeof(userName));
        SecureZeroMemory(userPass, sizeof(userPass));
      }
      if (!trackOn) {
        SecureZeroMemory(deptName, sizeof(deptName));
        SecureZeroMemory(deptPass, sizeof(deptPass));
      }
      if (OpenNvxAccess(access))
        result = LoginNvxAccess(access, FALSE, userType, userName, userPass, deptName, deptPass, server,
                                extra ? text : nullptr, extra);
    } else if (access->capability.anonymousLogin) {
      // Anonymous login takes precedence for reads, even when the OEMDEV holds a recorded user, so
      // no credentials travel.
      if (OpenNvxAccess(access))
        result = LoginNvxAccess(access, TRUE, userType, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    } else if (userType == 1) {
      if (!userOn) {
        SecureZeroMemory(userName, sizeof(userName));
        SecureZeroMemory(userPass, sizeof(userPass));
      }
      if (!trackOn) {
        SecureZeroMemory(deptName, sizeof(deptName));
        SecureZeroMemory(deptPass, sizeof(deptPass));
      }
      if (OpenNvxAccess(access))
        result = LoginNvxAccess(access, FALSE, userType, userName, userPass, deptName, deptPass, server,
                                extra ? text : nullptr, extra);
    }
  }

  // The list and the answers are released only here because the login above takes them; the
  // answers are wiped before unique_ptr gives the memory back.
  FreeNvxLoginExtraList(extra);
  if (answers) SecureZeroMemory(answers.get(), kInterimUISize);
  SecureZeroMemory(userName, sizeof(userName));
  SecureZeroMemory(userPass, sizeof(userPass));
  SecureZeroMemory(deptName, sizeof(deptName));
  SecureZeroMemory(deptPass, sizeof(deptPass));
  SecureZeroMemory(text, sizeof(text));
  return result;
}

// In this mode the readers send the device information password with the request and skip the
// login.
bool IsDriverUserMode(const NVXAccess* access) {
  const DeviceDescription* desc = Desc();
  return access && desc && desc->NVXDriverUserPassword && access->config.driverUser != 0;
}

int ReadEncryptionAnswer(NVXAccess* access, const char* driverPassword, NVXEncryptionAnswer* answer) {
  if (!access || !answer) return 0;
  // Null, not emptiness, selects the logged-in read: an empty password still goes the driver way.
  return driverPassword ? GetNvxEncryptionSettingForDriver(access, driverPassword, answer)
                        : GetNvxEncryptionSetting(access, answer);
}

int FetchEncryptionKey(NVXAccess* access, HANDLE printer, DevOption* devOption, const char* driverPassword) {
  if (!access || !devOption) return 0;
  NVXEncryptionAnswer answer{};
  int stored = 0;
  if (ReadEncryptionAnswer(access, driverPassword, &answer)) {
    char kind[33] = {};
    // The device's texts may lack a terminator; the zeroed buffers, longer than what is copied,
    // supply it.
    std::memcpy(kind, answer.keyKind, sizeof(answer.keyKind));
    char phrase[kEncryptionPhraseChars + 1] = {};
    // A phrase of 24 characters is stored as its first 20, with length 20.
    std::memcpy(phrase, answer.passPhrase, kEncryptionPhraseChars);
    const int32_t length = static_cast<int32_t>(std::strlen(phrase));
    StoreEncryptionKeyPhrase(printer, phrase, length, MapEncryptionKeyType(kind), devOption);
    SecureZeroMemory(phrase, sizeof(phrase));
    stored = 1;
  }
  SecureZeroMemory(&answer, sizeof(answer));
  return stored;
}

bool JobNeedsEncryptionKey(const OEMDEV* oemdev, const DevOption* devOption) {
  const DeviceDescription* desc = Desc();
  if (!oemdev || !devOption || !desc) return false;
  if (oemdev->nOutputMethod == 3) return true;
  if (IsUserAuthenticationOn(devOption) || IsAccountTrackOn(devOption)) return true;
  // All three conditions must hold: with bCopyProtect 1 but nCSE_CopyProtectOp 1, copy protection
  // asks for no key.
  return desc->CopyProtect == 2 && oemdev->bCopyProtect == 1 && oemdev->nCSE_CopyProtectOp == 2;
}

double ModelNvxVersion(const DevOption* devOption) { return devOption ? GetCurrentNvxVersion(devOption) : 0.0; }

void PrepareSheetOnce(HANDLE printer, SheetUiState* sheet, OEMDEV* oemdev) {
  if (!sheet) return;
  // The two parts have separate marks, so a first call without an OEMDEV leaves the authentication
  // values to be loaded by a later one.
  if (!sheet->bAuthValuesLoaded && oemdev) {
    LoadUserAuthSettings(printer, oemdev);
    sheet->bAuthValuesLoaded = 1;
  }
  const DeviceDescription* desc = Desc();
  if (!sheet->bInterimCopied && desc && desc->InterimAuthenticSetting) {
    // LoginWithJobCredentials reads InterimUITmp, so this has to run before a middle-server login.
    // The mark is set even when no answers are stored, so the read is not repeated.
    if (ReadInterimUI(printer, sheet->InterimUICopy)) WriteInterimUITmp(printer, sheet->InterimUICopy);
    sheet->bInterimCopied = 1;
  }
}

// Take this before the conversation and hand it to CheckSheetInterimAnswers afterwards; only the
// pair shows a change from 0 to 1.
int32_t NoteResetFlag(HANDLE printer) {
  const DeviceDescription* desc = Desc();
  int32_t reset = 0;
  if (desc && desc->InterimAuthenticSetting) ReadResetFlag(printer, &reset);
  return reset;
}

void CheckSheetInterimAnswers(HANDLE printer, SheetUiState* sheet, int32_t resetBefore) {
  const DeviceDescription* desc = Desc();
  if (!sheet || !desc || !desc->InterimAuthenticSetting) return;
  int32_t count = 0, reset = 0;
  ReadUpdateCount(printer, &count);
  ReadResetFlag(printer, &reset);
  // With an unchanged count, a flag going from 0 to 1 reloads, while one that was already 1 does
  // not.
  if (count != sheet->nInterimUpdateCount || (resetBefore == 0 && reset == 1)) {
    sheet->nInterimUpdateCount = count;
    // Wiped first, so a failed read leaves empty answers instead of outdated ones.
    SecureZeroMemory(sheet->InterimUICopy, sizeof(sheet->InterimUICopy));
    ReadInterimUI(printer, sheet->InterimUICopy);
  }
}
