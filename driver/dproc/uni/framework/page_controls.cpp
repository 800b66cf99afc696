#include "page_controls.h"

#include <algorithm>
#include <new>

namespace {
thread_local PageControlScope* g_current = nullptr;
}

PageControlScope::PageControlScope(HWND page) : page_(page), outer_(g_current) {
  g_current = this;
  if (!page) return;
  try {
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      byId_.emplace_back(GetDlgCtrlID(child), child);
  } catch (const std::bad_alloc&) {
    byId_.clear();
    return;
  }
  // Stable: of two children with one id the first in z order is kept, as GetDlgItem finds it.
  std::stable_sort(byId_.begin(), byId_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  byId_.erase(std::unique(byId_.begin(), byId_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              byId_.end());
  complete_ = true;
}

PageControlScope::~PageControlScope() { g_current = outer_; }

HWND PageControlScope::Find(int id) const {
  if (!complete_) return GetDlgItem(page_, id);
  auto it = std::lower_bound(byId_.begin(), byId_.end(), id, [](const auto& e, int v) { return e.first < v; });
  return it != byId_.end() && it->first == id ? it->second : nullptr;
}

HWND FindPageControl(HWND page, int id) {
  if (!page) return nullptr;
  if (g_current && g_current->Page() == page) return g_current->Find(id);
  return GetDlgItem(page, id);
}

bool ControlOnPage(HWND page, int id) { return page && id > 0 && FindPageControl(page, id) != nullptr; }
