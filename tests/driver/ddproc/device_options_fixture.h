// A hand-made list of installable device options with a DevOption selecting one value of each: the
// smallest input the printer view and the capability answers read.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "printer_records.h"

namespace ddtest {

class DeviceOptions {
 public:
  // Adds option `keyword` with the values, selecting value index `selected` (any number, also outside).
  DeviceOptions& Add(const char* keyword, std::vector<std::string> values, int selected) {
    std::vector<OptionItem>& rows = values_.emplace_back(values.size() + 1);
    for (size_t i = 0; i < values.size(); ++i) {
      rows[i].nSize = sizeof(OptionItem);
      std::strncpy(rows[i].szKeyword, values[i].c_str(), sizeof rows[i].szKeyword - 1);
      rows[i].nValue = static_cast<int32_t>(i);
    }
    DeviceOptionItem item{};
    item.nSize = sizeof(DeviceOptionItem);
    std::strncpy(item.szKeyword, keyword, sizeof item.szKeyword - 1);
    item.nIndex = static_cast<int32_t>(items_.size());
    item.pValues = rows.data();
    items_.push_back(item);
    dev_.Option[item.nIndex] = selected;
    dev_.OptionCount = static_cast<int32_t>(items_.size());
    return *this;
  }
  // "Op<name>" with the values Dis<Op...> and Ena<Op...>, installed or not.
  DeviceOptions& Installed(const char* option, bool installed) {
    const std::string o = option;
    return Add(option, {"Dis" + o, "Ena" + o}, installed ? 1 : 0);
  }
  // The list with its end row (rebuilt at each call; valid until the next Add).
  const DeviceOptionItem* List() {
    list_ = items_;
    list_.push_back(DeviceOptionItem{});
    return list_.data();
  }
  DevOption& Dev() { return dev_; }

 private:
  std::deque<std::vector<OptionItem>> values_;  // stable addresses
  std::vector<DeviceOptionItem> items_;
  std::vector<DeviceOptionItem> list_;
  DevOption dev_{};
};

}  // namespace ddtest
