// The host's common property-sheet function.
#include "com_prop_sheet.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tn47host {

namespace {

// Which object a sheet or group handle belongs to (the function carries no other context).
std::mutex g_lock;
// The map is built on first use, so a sheet constructed during static initialisation still finds
// it. Every access happens with g_lock held.
std::map<HANDLE, ComPropSheet*>& Owners() {
  static std::map<HANDLE, ComPropSheet*> owners;
  return owners;
}

}  // namespace

ComPropSheet::ComPropSheet() {
  // The sheet's own group has to exist first: handle() is the address of groups_.front().
  groups_.push_back(std::make_unique<Group>());
  std::lock_guard<std::mutex> hold(g_lock);
  Owners()[handle()] = this;
}

ComPropSheet::~ComPropSheet() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // One object can own several keys, its own handle and one for each inserted group, so the
    // entries are matched by value.
    for (auto it = Owners().begin(); it != Owners().end();) it = it->second == this ? Owners().erase(it) : ++it;
  }
  if (!handedOver_)
    for (HPROPSHEETPAGE page : Pages()) DestroyPropertySheetPage(page);
}

// Handles are addresses of heap-allocated groups, so they stay valid when groups_ grows or shifts
// its elements.
HANDLE ComPropSheet::handle() const { return reinterpret_cast<HANDLE>(groups_.front().get()); }

// The handle is only compared, never dereferenced, so a foreign value simply gives null.
ComPropSheet::Group* ComPropSheet::GroupOf(HANDLE h) {
  for (auto& g : groups_)
    if (reinterpret_cast<HANDLE>(g.get()) == h) return g.get();
  return nullptr;
}

LONG_PTR CALLBACK ComPropSheet::Function(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  ComPropSheet* owner = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = Owners().find(hComPropSheet);
    if (it != Owners().end()) owner = it->second;
  }
  // The lock is already released here because Call takes it again for an insertion and std::mutex
  // is not recursive. A call with an unknown handle answers 0 and is not recorded.
  if (!owner) return 0;
  ComPropSheetCall record{hComPropSheet, function, lParam1, lParam2, 0};
  record.answer = owner->Call(hComPropSheet, function, lParam1, lParam2, &record);
  owner->calls_.push_back(record);
  return record.answer;
}

LONG_PTR ComPropSheet::Call(HANDLE target, UINT function, LPARAM lParam1, LPARAM lParam2, ComPropSheetCall* record) {
  switch (function) {
    case CPSFUNC_INSERT_PSUIPAGEW: {
      const auto* insert = reinterpret_cast<const INSERTPSUIPAGE_INFO*>(lParam2);
      if (!insert) return 0;
      // Copied before the check below, so a refused block still shows up in calls().
      record->insertSize = insert->cbSize;
      record->insertType = insert->Type;
      record->insertMode = insert->Mode;
      if (insert->cbSize != sizeof(INSERTPSUIPAGE_INFO) || insert->Type != PSUIPAGEINSERT_GROUP_PARENT) return 0;
      auto group = std::make_unique<Group>();
      HANDLE h = reinterpret_cast<HANDLE>(group.get());
      // A first child goes before everything else of the sheet; any other mode after it.
      if (insert->Mode == INSPSUIPAGE_MODE_FIRST_CHILD)
        groups_.insert(groups_.begin() + 1, std::move(group));
      else
        groups_.push_back(std::move(group));
      std::lock_guard<std::mutex> hold(g_lock);
      Owners()[h] = this;
      return reinterpret_cast<LONG_PTR>(h);
    }
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      Group* g = GroupOf(target);
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
      if (!g || !page) return 0;
      g->pages.push_back(page);
      return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_SET_HSTARTPAGE:
      // Stored unchecked; StartIndex() looks the handle up later.
      start_ = reinterpret_cast<HANDLE>(lParam1);
      return 1;
    case CPSFUNC_SET_RESULT:
      result_ = static_cast<LONG_PTR>(lParam2);
      return 1;
    default:
      return 0;
  }
}

std::vector<HPROPSHEETPAGE> ComPropSheet::Pages() const {
  // The sheet's own group (index 0) holds no host pages; the inserted groups come in their order, and
  // pages filed under the sheet itself last.
  std::vector<HPROPSHEETPAGE> out;
  for (size_t i = 1; i < groups_.size(); ++i) out.insert(out.end(), groups_[i]->pages.begin(), groups_[i]->pages.end());
  out.insert(out.end(), groups_[0]->pages.begin(), groups_[0]->pages.end());
  return out;
}

// Counts pages in the order Pages() returns them. With groups of 2 and 3 pages before the start
// group, index goes 0, 2, 5 and the answer is 5. A handle that matches no inserted group gives 0.
int ComPropSheet::StartIndex() const {
  if (!start_) return 0;
  int index = 0;
  for (size_t i = 1; i < groups_.size(); ++i) {
    if (reinterpret_cast<HANDLE>(groups_[i].get()) == start_) return index;
    index += static_cast<int>(groups_[i]->pages.size());
  }
  return 0;
}

}  // namespace tn47host
