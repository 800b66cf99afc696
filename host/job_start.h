// The UI plug-in's share of the job start, played by the host.
//
// When an application starts a document, the UI plug-in (in the printing application's process) writes
// the per-user values the rendering plug-in reads while it writes the job ticket: the authentication
// answers of the job (UserAuth, UserAuth_MiddleServer, UserAuthSet), the device's encryption key
// (EncryptionKeyChk, EncryptionKeyData, EncryptionKeyLen) and the installed-option selections
// (OptionIdList). Until the UI plug-in's document events exist, the host stands in for them here, from
// what the printer and the user have stored: it shows no dialog and never talks to the device, so the
// stored answers are taken as the user's answers for the job.
#pragma once

#include <platform/win32.h>

#include <string>

#include "device_description.h"
#include "oemdev.h"
#include "printer_records.h"

namespace tn47host {

// What one job start wrote.
struct UiJobStartValues {
  bool userAuth = false;          // UserAuth
  bool middleServer = false;      // UserAuth_MiddleServer
  bool encryptionKey = false;     // EncryptionKeyChk, EncryptionKeyData, EncryptionKeyLen
  bool optionIdList = false;      // OptionIdList
};

// A secure print of one job: output method 3 with the password in its encrypted stored form. It stands over
// the user's stored answers for that job only; the stored answers themselves never change for one job, so
// that a job killed half-way or a job printed at the same time is never held behind it.
struct JobSecurePrint {
  char szSecurePass[73] = {};
  int16_t nSecurePassLen = 0;
};

// The library state the UI plug-in holds in the printing process, read from the driver folder: the key
// material, the company name and the encryption settings of the description file, the device description
// and its installed-options list.
class UiJobStart {
 public:
  UiJobStart() = default;
  ~UiJobStart();
  UiJobStart(const UiJobStart&) = delete;
  UiJobStart& operator=(const UiJobStart&) = delete;

  // False with a message when the description file cannot be read. Missing key material is not an error
  // here: EncryptionAvailable() tells.
  bool Load(const std::u16string& driverDir, std::string* error);
  // True when stored passwords can be encrypted (the key material was read).
  bool EncryptionAvailable() const;

  // Stands in for the UI plug-in's document events at the start of a document until they exist: loads
  // the user's stored authentication answers into the job's OEMDEV and writes the per-user values of the
  // job under the printer's per-user key, before the host enables the job's device context. False with a
  // message when a value could not be written.
  bool PlayUiJobStart(HANDLE printer, OEMDEV* dev, UiJobStartValues* written, std::string* error) const {
    return PlayUiJobStart(printer, dev, nullptr, written, error);
  }
  // The same for a job with its own secure print (null: none), taken over the user's stored answers.
  bool PlayUiJobStart(HANDLE printer, OEMDEV* dev, const JobSecurePrint* secure, UiJobStartValues* written,
                      std::string* error) const;

  const DeviceDescription* description() const { return desc_; }

 private:
  DeviceDescription* desc_ = nullptr;
  DeviceOptionItem* options_ = nullptr;
  DevOption defaults_{};  // the description's default selections
  bool keys_ = false;
};

}  // namespace tn47host
