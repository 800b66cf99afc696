// The library state a host tool holds in its own process, read from the driver folder: the key material,
// the company name and the encryption settings of the description file, the device description and its
// installed-options list. With it the tool checks settings against the model and encrypts a password the way
// the plug-ins of the same folder decrypt it.
#pragma once

#include <platform/win32.h>

#include <string>

#include "device_description.h"
#include "printer_records.h"
#include "vdf_file.h"

namespace tn47host {

// The first section every description holds that the file lacks or does not read (FeatureSetting, DevInfo,
// PaperSize), or null. The reader takes what it cannot find as absent and falls back to built-in values, so a
// file without them would print as a model of zeros: such a file is malformed.
const char* MissingDescriptionSection(VdfFile* file);

class DriverTables {
 public:
  DriverTables() = default;
  ~DriverTables();
  DriverTables(const DriverTables&) = delete;
  DriverTables& operator=(const DriverTables&) = delete;

  // False with a message when the description file cannot be read. Missing key material is not an error
  // here: EncryptionAvailable() tells.
  bool Load(const std::u16string& driverDir, std::string* error);
  // True when stored passwords can be encrypted (the key material of the driver folder, read at the first call).
  bool EncryptionAvailable() const;
  // MissingDescriptionSection of the loaded file (null before Load).
  const char* MissingSection() const { return file_ ? MissingDescriptionSection(file_) : nullptr; }

  // The description and its installed-options list are built from the file on first use (a job that checks
  // nothing against the model never builds them); null only when memory ran out.
  const DeviceDescription* description() const;
  const DeviceOptionItem* options() const;

 private:
  mutable VdfFile* file_ = nullptr;  // open from Load until the destructor
  mutable DeviceDescription* desc_ = nullptr;
  mutable DeviceOptionItem* options_ = nullptr;
  mutable DevOption defaults_{};  // the description's default selections
};

}  // namespace tn47host
