// The controls of a page during one settings check. A check asks whether the page has a control for each
// feature row and note mark several times per pass (a few hundred lookups per check); the page's children do
// not change while it runs, so the check walks them once at its start and answers from that table.
#pragma once

#include <platform/win32.h>

#include <utility>
#include <vector>

// Open for the length of one check of `page`; checks may nest (an answer box's own message loop may start a
// check of another page): each scope answers only for its own page and the outer one is back when it ends.
class PageControlScope {
 public:
  explicit PageControlScope(HWND page);
  ~PageControlScope();
  PageControlScope(const PageControlScope&) = delete;
  PageControlScope& operator=(const PageControlScope&) = delete;

  HWND Page() const { return page_; }
  // The first child in z order with the id, as GetDlgItem answers; null when the page has none.
  HWND Find(int id) const;

 private:
  HWND page_;
  std::vector<std::pair<int, HWND>> byId_;  // sorted by id, first child of each id only
  bool complete_ = false;                   // false when the table could not be made: ask the window tree
  PageControlScope* outer_;
};

// GetDlgItem(page, id), answered from the open scope of `page` when there is one.
HWND FindPageControl(HWND page, int id);
// True when `page` has a control with the positive id.
bool ControlOnPage(HWND page, int id);
