// Test helpers of the user-interface library: a small device description written from readable source
// text and installed as the library's description (with its installed options, binding-edge lists and
// default OEMDEV), as the library's start-up does, and the feature table built over it.
#pragma once

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <string>

#include "control_table.h"
#include "desc_lists.h"
#include "device_description.h"
#include "feature_table.h"
#include "oemdev_builder.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "test_support.h"
#include "vdf_file.h"
#include "vdf_text.h"

namespace uilibtest {

// The switches every fixture starts from; a test appends its own lines to change or add switches (the
// later line wins).
inline std::string FeatureSettings(const std::string& extra = "") {
  return "[FeatureSetting] values\n"
         "PaperOption1 = Enable\n"
         "PaperOption2 = Disable\n"
         "OHP_Interleave = Enable\n"
         "TonerSave = Enable\n"
         "ColorSeparation = Enable\n" +
         extra + "\n";
}

class InstalledDescription {
 public:
  explicit InstalledDescription(const std::string& source) {
    std::memcpy(savedControlTable_, ControlTable, sizeof(ControlTable));
    const auto path = dir_.path() / "TRAXQELD.VDF";
    vdf::ParseSource(source).WriteFile(path.string());
    const std::u16string wide = path.u16string();
    file = OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()));
    EXPECT_NE(file, nullptr);
    desc = BuildDeviceDescription(file);
    SetLibraryDeviceDescription(desc);
    BuildDefaultOEMDEV(file, desc, nullptr);
    BuildDefaultDevOption(file, desc, nullptr);
    LoadBindingEdgeNames(file);
  }
  ~InstalledDescription() {
    FreeFeatureTable();
    ForgetBindingEdgeKeyword();
    std::memcpy(ControlTable, savedControlTable_, sizeof(ControlTable));
    ResetDescLists();
    SetLibraryDeviceDescription(nullptr);
    FreeDefaultDevOption();
    FreeDeviceDescription(desc);
    if (file) CloseVdfFile(file);
  }
  InstalledDescription(const InstalledDescription&) = delete;
  InstalledDescription& operator=(const InstalledDescription&) = delete;

  // The process's feature table, built again from the control table and the installed options.
  FeatureRow* BuildTable() {
    FreeFeatureTable();
    FeatureTable = BuildFeatureTable(ControlTable, DeviceOptionList());
    return FeatureTable;
  }

  VdfFile* file = nullptr;
  DeviceDescription* desc = nullptr;

 private:
  tn47test::TempDir dir_;
  ControlRow savedControlTable_[kControlTableRows + 1];
};

inline std::u16string Wide(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }
inline std::u16string Wide(const char* s) {
  std::u16string out;
  for (; s && *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

// The row index of a keyword (and option), through the table's own lookup.
inline int Row(const FeatureRow* table, const char* feature, const char* option = nullptr) {
  std::u16string f = Wide(feature), o = Wide(option);
  return FindFeatureRowByKeyword(table, reinterpret_cast<const WCHAR*>(f.c_str()),
                                 option ? reinterpret_cast<const WCHAR*>(o.c_str()) : nullptr);
}

// The keyword of an option row, whatever its kind (every kind starts with its size and keyword).
inline std::string OptionKeyword(const void* list, int i) {
  const auto* p = static_cast<const uint8_t*>(list);
  for (int n = 0; n < i; ++n) p += reinterpret_cast<const OptionItemHead*>(p)->nSize;
  return reinterpret_cast<const OptionItemHead*>(p)->szKeyword;
}
inline int32_t OptionValue(const void* list, int i) {
  const auto* p = static_cast<const uint8_t*>(list);
  for (int n = 0; n < i; ++n) p += reinterpret_cast<const OptionItemHead*>(p)->nSize;
  return reinterpret_cast<const OptionItemHead*>(p)->nValue;
}

}  // namespace uilibtest
