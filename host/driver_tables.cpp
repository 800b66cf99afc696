// The driver folder's tables, read in the host tool's process.
#include "driver_tables.h"

#include "company_name.h"
#include "key_material.h"
#include "ui_encryption.h"
#include "vdf_file.h"

namespace tn47host {

// The names are tried in this order, so a file without DevInfo and PaperSize is reported as
// lacking DevInfo. The result is a string literal and outlives the file.
const char* MissingDescriptionSection(VdfFile* file) {
  for (const char* section : {"FeatureSetting", "DevInfo", "PaperSize"})
    if (FindVdfSection(file, section) == 0) return section;
  return nullptr;
}

// Released in reverse order of building: the options were made from the description, and the
// description from the file.
DriverTables::~DriverTables() {
  if (options_) FreeDeviceOptionList(options_);
  if (desc_) FreeDeviceDescription(desc_);
  if (file_) CloseVdfFile(file_);
}

bool DriverTables::Load(const std::u16string& driverDir, std::string* error) {
  std::u16string folder = driverDir;
  // An empty folder gets no slash, so the file names stay relative to the current directory.
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  // The key material is read when a password is first encrypted: a job without one never reads it.
  const std::u16string keyFile = folder + u"TRAXQELK.KEY";
  SetKeyMaterialFile(reinterpret_cast<LPCWSTR>(keyFile.c_str()));
  const std::u16string descFile = folder + u"TRAXQELD.VDF";
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(descFile.c_str()));
  if (!file) {
    *error = GetLastError() == ERROR_INVALID_DATA
                 ? "the device description TRAXQELD.VDF of the driver folder is damaged: its checksum does not match "
                   "its bytes"
                 : "cannot read the device description TRAXQELD.VDF of the driver folder";
    return false;
  }
  LoadCompanyName(file);
  LoadUiEncryptionSettings(file);
  // The earlier file is closed only once the new one is open, so a failed Load keeps it.
  if (file_) CloseVdfFile(file_);
  file_ = file;
  return true;
}

const DeviceDescription* DriverTables::description() const {
  // A null result is not remembered as a failure; the next call tries again.
  if (!desc_ && file_) desc_ = AcquireDeviceDescription(file_);
  return desc_;
}

const DeviceOptionItem* DriverTables::options() const {
  // description() has to run first because it fills desc_, which the builder takes.
  if (!options_ && description()) options_ = BuildDeviceOptionList(file_, desc_, &defaults_);
  return options_;
}

bool DriverTables::EncryptionAvailable() const { return GetKeyMaterial() != nullptr; }

}  // namespace tn47host
