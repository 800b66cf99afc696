#include "page_controls.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>

#include "library_startup.h"
#include "message_area.h"

struct PageLayout {
  HWND page = nullptr;
  std::atomic<bool> stale{false};          // the page's children changed since: answer from the window tree
  std::vector<std::pair<int, HWND>> byId;  // sorted by id, first child of each id only
  std::vector<HWND> dense;                 // by id, when every id is below kDenseIds
  std::vector<PageMark> marks;
  std::atomic<uint64_t> markEvents{0};  // mark controls shown, hidden, enabled, disabled, moved or sized
  uint64_t markEventsSeen = ~0ull;      // markEvents when the marks were last drawn (never: all are drawn)
};

namespace {

constexpr int kDenseIds = 8192;
constexpr size_t kMaxLearnedPages = 64;

thread_local PageControlScope* g_current = nullptr;

// The learned pages. The hook changes them from whatever thread changed a window, while the platform holds its
// window table: nothing here calls a window function under this lock.
struct Layouts {
  std::mutex lock;
  std::vector<std::shared_ptr<PageLayout>> pages;
  std::unordered_map<HWND, PageLayout*> markOwners;  // the mark controls of the kept pages
  uint64_t epoch = 0;  // counts the changes of children heard: a page walked across one is not kept
  HWINEVENTHOOK hook = nullptr;
  bool hookTried = false;
  ~Layouts() {
    if (hook) UnhookWinEvent(hook);  // no event may reach the table once it is gone
  }
};

Layouts& L() {
  static Layouts layouts;
  return layouts;
}

void Keep(Layouts& l, std::shared_ptr<PageLayout> layout) {
  for (const PageMark& mark : layout->marks) l.markOwners[mark.hControl] = layout.get();
  l.pages.push_back(std::move(layout));
}

void Drop(Layouts& l, std::vector<std::shared_ptr<PageLayout>>::iterator it) {
  (*it)->stale = true;  // a check running on it answers from the window tree from now on
  for (const PageMark& mark : (*it)->marks) {
    auto owner = l.markOwners.find(mark.hControl);
    if (owner != l.markOwners.end() && owner->second == it->get()) l.markOwners.erase(owner);
  }
  l.pages.erase(it);
}

void CALLBACK OnWindowEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD) {
  Layouts& l = L();
  std::lock_guard<std::mutex> hold(l.lock);
  switch (event) {
    case EVENT_OBJECT_REORDER:
    case EVENT_OBJECT_DESTROY:
      ++l.epoch;
      for (auto it = l.pages.begin(); it != l.pages.end(); ++it)
        if ((*it)->page == hwnd) {
          Drop(l, it);
          return;
        }
      return;
    case EVENT_OBJECT_SHOW:
    case EVENT_OBJECT_HIDE:
    case EVENT_OBJECT_STATECHANGE:
    case EVENT_OBJECT_LOCATIONCHANGE:
      if (auto owner = l.markOwners.find(hwnd); owner != l.markOwners.end()) ++owner->second->markEvents;
      return;
    default:
      return;
  }
}

// Listens for the window events once; false when they cannot be had.
bool Listening(Layouts& l) {
  if (!l.hookTried) {
    l.hookTried = true;
    const HMODULE self = GetUiLibraryState().hModule;
    l.hook = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_LOCATIONCHANGE, self, OnWindowEvent, 0, 0,
                             self ? WINEVENT_INCONTEXT : WINEVENT_OUTOFCONTEXT);
  }
  return l.hook != nullptr;
}

HWND LookUp(const PageLayout& layout, int id) {
  if (!layout.dense.empty())
    return id >= 0 && static_cast<size_t>(id) < layout.dense.size() ? layout.dense[id] : nullptr;
  auto it =
      std::lower_bound(layout.byId.begin(), layout.byId.end(), id, [](const auto& e, int v) { return e.first < v; });
  return it != layout.byId.end() && it->first == id ? it->second : nullptr;
}

// The page's children walked once; null when memory ran out.
std::shared_ptr<PageLayout> Learn(HWND page) {
  try {
    auto layout = std::make_shared<PageLayout>();
    layout->page = page;
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      layout->byId.emplace_back(GetDlgCtrlID(child), child);
    // Stable: of two children with one id the first in z order is kept, as GetDlgItem finds it.
    std::stable_sort(layout->byId.begin(), layout->byId.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto& ids = layout->byId;
    ids.erase(std::unique(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              ids.end());
    if (!ids.empty() && ids.front().first >= 0 && ids.back().first < kDenseIds) {
      layout->dense.assign(static_cast<size_t>(ids.back().first) + 1, nullptr);
      for (const auto& [id, hwnd] : ids) layout->dense[static_cast<size_t>(id)] = hwnd;
    }
    for (int32_t r = 0; NoteMarkTable[r].nMarkId; ++r)
      if (NoteMarkTable[r].nMarkId > 0)
        if (HWND control = LookUp(*layout, NoteMarkTable[r].nMarkId)) {
          PageMark mark;
          mark.nRow = r;
          mark.hControl = control;
          layout->marks.push_back(std::move(mark));
        }
    return layout;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

PageControlScope::PageControlScope(HWND page, bool relearn) : page_(page), outer_(g_current) {
  g_current = this;
  if (!page) return;
  Layouts& l = L();
  uint64_t epoch = 0;
  bool keep = false;
  {
    std::lock_guard<std::mutex> hold(l.lock);
    keep = Listening(l);
    epoch = l.epoch;
    for (auto it = l.pages.begin(); it != l.pages.end(); ++it) {
      if ((*it)->page != page) continue;
      if (!relearn && !(*it)->stale) {
        layout_ = *it;
        KeepDense();
        return;
      }
      Drop(l, it);
      break;
    }
  }
  layout_ = Learn(page);
  learned_ = true;
  KeepDense();
  if (!layout_ || !keep) return;
  std::lock_guard<std::mutex> hold(l.lock);
  if (l.epoch != epoch) return;  // a window changed while the page was walked: learn it again next time
  if (l.pages.size() >= kMaxLearnedPages) Drop(l, l.pages.begin());
  Keep(l, layout_);
}

PageControlScope::~PageControlScope() { g_current = outer_; }

// The layout's table by id for Find (the layout is not changed while this scope holds it).
void PageControlScope::KeepDense() {
  if (!layout_ || layout_->dense.empty()) return;
  dense_ = layout_->dense.data();
  denseSize_ = layout_->dense.size();
  stale_ = &layout_->stale;
}

HWND PageControlScope::FindSlowly(int id) const {
  const PageLayout* layout = layout_.get();
  if (!layout || layout->stale) return GetDlgItem(page_, id);
  if (!layout->dense.empty())
    return id >= 0 && static_cast<size_t>(id) < layout->dense.size() ? layout->dense[static_cast<size_t>(id)] : nullptr;
  return LookUp(*layout, id);
}

std::vector<PageMark>* PageControlScope::Marks() const {
  return layout_ && !layout_->stale ? &layout_->marks : nullptr;
}

bool PageControlScope::MarksChangedSinceDrawn() const {
  return !layout_ || layout_->markEvents.load() != layout_->markEventsSeen;
}

void PageControlScope::MarksDrawn() {
  if (layout_) layout_->markEventsSeen = layout_->markEvents.load();
}

PageControlScope* FindPageControlScope(HWND page) {
  return page && g_current && g_current->Page() == page ? g_current : nullptr;
}

HWND FindPageControl(HWND page, int id) {
  if (!page) return nullptr;
  if (g_current && g_current->Page() == page) return g_current->Find(id);
  return GetDlgItem(page, id);
}

bool ControlOnPage(HWND page, int id) {
  if (!page || id <= 0) return false;
  if (g_current && g_current->Page() == page) return g_current->Find(id) != nullptr;
  return GetDlgItem(page, id) != nullptr;
}

void ForgetPageLayouts() {
  Layouts& l = L();
  HWINEVENTHOOK hook = nullptr;
  {
    std::lock_guard<std::mutex> hold(l.lock);
    while (!l.pages.empty()) Drop(l, l.pages.begin());
    hook = l.hook;
    l.hook = nullptr;
    l.hookTried = false;
  }
  if (hook) UnhookWinEvent(hook);
}

int LearnedPageCount() {
  Layouts& l = L();
  std::lock_guard<std::mutex> hold(l.lock);
  return static_cast<int>(l.pages.size());
}
