// The UI plug-in's share of the job start, played by the host.
#include "job_start.h"

#include <cstring>

#include "company_name.h"
#include "key_material.h"
#include "ui_encryption.h"
#include "user_auth_store.h"
#include "vdf_file.h"

namespace tn47host {

namespace {

// The UserAuth value: the job's authentication fields in a registry layout of its own (packed, fixed
// offsets), as the rendering plug-in reads it back.
constexpr size_t kUserAuthValueSize = 604;
constexpr DWORD kOptionIdListSize = 260;
constexpr DWORD kEncryptionKeyDataSize = 73;

void BuildUserAuthValue(const OEMDEV& dev, BYTE out[kUserAuthValueSize]) {
  std::memset(out, 0, kUserAuthValueSize);
  auto put = [&](size_t offset, const void* field, size_t size) { std::memcpy(out + offset, field, size); };
  put(0, &dev.nUserType, 1);
  put(1, dev.szUserName, 162);
  put(163, dev.szUserPass, 81);
  put(244, &dev.nUserPassLen, 2);
  put(246, dev.szDepartmentName, 26);
  put(272, dev.szDepartmentPass, 73);
  put(345, &dev.nDepartmentPassLen, 2);
  put(347, &dev.nServerSetting, 2);
  put(349, dev.szTreeDomainName, 162);
  put(511, dev.szExpenseCode, 18);
  put(529, dev.szExpenseCodePass, 73);
  put(602, &dev.nExpenseCodePassLen, 2);
}

// The printer's per-user key, created when missing; closed with the object.
class UserKey {
 public:
  explicit UserKey(HANDLE printer) {
    WCHAR path[kPrinterUserKeyChars] = {};
    if (BuildPrinterUserKeyPath(printer, path) && OpenUserRegistryKey(path, TRUE, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~UserKey() {
    if (key_) RegCloseKey(key_);
  }
  UserKey(const UserKey&) = delete;
  UserKey& operator=(const UserKey&) = delete;
  explicit operator bool() const { return key_ != nullptr; }
  bool Set(LPCWSTR name, DWORD type, const void* data, DWORD size) const {
    return RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  }
  bool SetDword(LPCWSTR name, DWORD value) const { return Set(name, REG_DWORD, &value, sizeof(value)); }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

UiJobStart::~UiJobStart() {
  if (options_) FreeDeviceOptionList(options_);
  if (desc_) FreeDeviceDescription(desc_);
}

bool UiJobStart::Load(const std::u16string& driverDir, std::string* error) {
  std::u16string folder = driverDir;
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  const std::u16string keyFile = folder + u"TRAXQELK.KEY";
  keys_ = LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(keyFile.c_str())) != FALSE;
  const std::u16string descFile = folder + u"TRAXQELD.VDF";
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(descFile.c_str()));
  if (!file) {
    *error = "cannot read the device description TRAXQELD.VDF of the driver folder";
    return false;
  }
  desc_ = BuildDeviceDescription(file);
  if (desc_) options_ = BuildDeviceOptionList(file, desc_, &defaults_);
  LoadCompanyName(file);
  LoadUiEncryptionSettings(file);
  CloseVdfFile(file);
  if (!desc_) {
    *error = "the device description could not be built";
    return false;
  }
  return true;
}

bool UiJobStart::EncryptionAvailable() const { return keys_ && GetKeyMaterial() != nullptr; }

bool UiJobStart::PlayUiJobStart(HANDLE printer, OEMDEV* dev, const JobSecurePrint* secure, UiJobStartValues* written,
                                std::string* error) const {
  *written = UiJobStartValues{};
  if (!printer || !dev || !desc_) {
    *error = "the job start needs the printer, its settings and the device description";
    return false;
  }
  // The printer's installed options: the stored record, else the description's defaults.
  DevOption devOption{};
  if (!ReadDevOptionData(printer, PRINTER_DATA_DEV_OPTION, &devOption)) {
    devOption = defaults_;
  }
  // The user's stored answers become the job's; a value never stored is empty.
  LoadUserAuthSettings(printer, dev);
  // A secure print of this job alone stands over the stored output method and secure-print password.
  if (secure) {
    dev->nOutputMethod = 3;
    std::memcpy(dev->szSecurePass, secure->szSecurePass, sizeof(dev->szSecurePass));
    dev->nSecurePassLen = secure->nSecurePassLen;
  }

  // A middle-server login belongs to the way the device authenticates: when the device changed between the
  // middle server and another way, or the middle server's settings changed since the user's last login, the
  // stored user no longer stands and the job starts as the public user.
  {
    const bool viaServer =
        IsDeviceOptionSet(&devOption, options_, "DevUserAuthentication", "DevUserAuthentic_InterSV") != FALSE;
    uint8_t authType = 0;
    int32_t updateCount = 0, lastUpdateCount = 0;
    ReadAuthType(printer, &authType);
    ReadUpdateCount(printer, &updateCount);
    ReadLastUpdateCount(printer, &lastUpdateCount);
    const bool serverLogin = authType == 4;
    if ((serverLogin && viaServer && updateCount != lastUpdateCount) || serverLogin != viaServer) {
      dev->nUserType = 0;
      WriteUserType(printer, 0);
      WriteLastUpdateCount(printer, updateCount);
    }
  }

  UserKey key(printer);
  if (!key) {
    *error = "cannot open the printer's per-user key";
    return false;
  }
  bool ok = true;
  const bool userAuthOn =
      desc_->UserAuthentication_M && !IsDeviceOptionSet(&devOption, options_, "DevUserAuthentication", "DevUserAuthentic_Dis") &&
      (!IsDeviceOptionSet(&devOption, options_, "DevUserAuthentication", "DevUserAuthentic_InterSV") ||
       desc_->InterimAuthenticSetting);
  const bool accountTrackOn = desc_->AccountTrackSetting &&
                              !IsDeviceOptionSet(&devOption, options_, "DevAccountTrack", "DevAccountTrack_Dis");
  // The encryption key of the job, when the device wants one: the one the printer stored.
  if (desc_->EncryptionKey && (userAuthOn || accountTrackOn || dev->nOutputMethod == 3)) {
    char data[kEncryptionKeyDataSize] = {};
    std::memcpy(data, devOption.szEncPassPhrase, sizeof(data));
    written->encryptionKey =
        key.SetDword(WSTR("EncryptionKeyChk"), static_cast<DWORD>(static_cast<uint16_t>(devOption.nEncryptionKey))) &&
        key.Set(WSTR("EncryptionKeyData"), REG_BINARY, data, sizeof(data)) &&
        key.SetDword(WSTR("EncryptionKeyLen"), static_cast<DWORD>(static_cast<uint16_t>(devOption.nEncPassPhraseLen)));
    ok = written->encryptionKey && ok;
  }
  // The installed-option selections the job ticket reads.
  {
    BYTE list[kOptionIdListSize] = {};
    int32_t count = devOption.OptionCount < 0 ? 0 : devOption.OptionCount > kDevOptionSlots ? kDevOptionSlots
                                                                                             : devOption.OptionCount;
    std::memcpy(list, &count, 4);
    std::memcpy(list + 4, devOption.Option, static_cast<size_t>(count) * 4);
    written->optionIdList = key.Set(WSTR("OptionIdList"), REG_BINARY, list, sizeof(list));
    ok = written->optionIdList && ok;
  }
  // The authentication answers of the job: the stored ones stand, as nothing asks or verifies here.
  BYTE userAuth[kUserAuthValueSize];
  BuildUserAuthValue(*dev, userAuth);
  written->userAuth = key.Set(WSTR("UserAuth"), REG_BINARY, userAuth, sizeof(userAuth));
  SecureZeroMemory(userAuth, sizeof(userAuth));
  if (desc_->InterimAuthenticSetting) {
    // The middle-server login the user last made is the job's.
    BYTE interim[kInterimUISize];
    if (ReadInterimUI(printer, interim)) WriteInterimUITmp(printer, interim);
    if (ReadInterimUITmp(printer, interim))
      written->middleServer = key.Set(WSTR("UserAuth_MiddleServer"), REG_BINARY, interim, sizeof(interim));
    SecureZeroMemory(interim, sizeof(interim));
  }
  const bool set = written->userAuth || written->middleServer;
  ok = key.SetDword(WSTR("UserAuthSet"), set ? 1 : 0) && written->userAuth && ok;
  if (!ok) *error = "the per-user values of the job could not all be written";
  return ok;
}

}  // namespace tn47host
