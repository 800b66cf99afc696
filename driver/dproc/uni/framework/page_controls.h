// The controls of a page as settings checks see them. A check asks whether the page has a control for each
// feature row and note mark several times per pass (a few hundred lookups per check), and a page is checked
// after every change the user makes: so each page's children are learned once, at its initialisation check
// (or at the first check after they changed), and every later check answers from that table.
//
// The table never answers for children that are gone or misses new ones: the window events of the platform
// tell when a page's set of children changes (a control added, removed, moved in z order, reparented or given
// another id) or the page itself goes, and the table of that page is dropped, to be learned again at its next
// check. Showing, hiding, enabling or moving a control changes nothing GetDlgItem answers, so it keeps the
// table. Where the events cannot be had, each check learns the page again, as GetDlgItem would answer.
#pragma once

#include <platform/win32.h>
#include <platform/winevents.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "message_area.h"

// A note mark of the page as the last check left it; UpdateNoteMarks touches a mark again only when its
// state, place, text or tooltip changed, or when any mark control of the page was changed in between (the
// window events tell).
struct PageMark {
  int32_t nRow;         // index into NoteMarkTable
  HWND hControl;        // the mark control (the first child with the mark's id)
  bool bDrawn = false;  // the fields below hold what the last drawing left
  int32_t bShown = 0;
  HWND hTooltip = nullptr;
  WString text;  // the tooltip text the mark was given
};

// What a page has, learned once.
struct PageLayout;

// Open for the length of one check of `page`; checks may nest (an answer box's own message loop may start a
// check of another page): each scope answers only for its own page and the outer one is back when it ends.
class PageControlScope {
 public:
  // relearn: the page's children are walked again even when they are known (a page's initialisation check).
  explicit PageControlScope(HWND page, bool relearn = false);
  ~PageControlScope();
  PageControlScope(const PageControlScope&) = delete;
  PageControlScope& operator=(const PageControlScope&) = delete;

  HWND Page() const { return page_; }
  // The first child in z order with the id, as GetDlgItem answers; null when the page has none.
  HWND Find(int id) const {
    // The usual page: answered from its table by id while its children are as learned.
    if (dense_ && !stale_->load(std::memory_order_acquire))
      return static_cast<size_t>(id) < denseSize_ ? dense_[static_cast<size_t>(id)] : nullptr;
    return FindSlowly(id);
  }
  // The note marks on the page, in NoteMarkTable order; null when the table could not be made.
  std::vector<PageMark>* Marks() const;
  // True at the check that learned the page's children (its marks are all drawn again).
  bool Learned() const { return learned_; }
  // True when a mark control of the page was shown, hidden, enabled, disabled, moved or sized since MarksDrawn
  // (by anyone, the drawing itself included), or when that cannot be known.
  bool MarksChangedSinceDrawn() const;
  // The marks were drawn: later changes of their controls are told by MarksChangedSinceDrawn.
  void MarksDrawn();

 private:
  HWND FindSlowly(int id) const;
  void KeepDense();

  HWND page_;
  std::shared_ptr<PageLayout> layout_;  // null: ask the window tree
  const HWND* dense_ = nullptr;         // the layout's table by id, when it has one
  size_t denseSize_ = 0;
  const std::atomic<bool>* stale_ = nullptr;  // the layout's: its children changed since
  bool learned_ = false;
  PageControlScope* outer_;
};

// The open scope of `page` in this thread, or null.
PageControlScope* FindPageControlScope(HWND page);
// GetDlgItem(page, id), answered from the open scope of `page` when there is one.
HWND FindPageControl(HWND page, int id);
// True when `page` has a control with the positive id.
bool ControlOnPage(HWND page, int id);

// ControlOnPage for the many questions of one pass over the rules: the page's open scope is looked up once
// (the scope stays open through the pass; a check nested in it opens and closes its own).
class PageControlLookup {
 public:
  explicit PageControlLookup(HWND page) : page_(page), scope_(FindPageControlScope(page)) {}
  bool Has(int id) const {
    if (!page_ || id <= 0) return false;
    return (scope_ ? scope_->Find(id) : GetDlgItem(page_, id)) != nullptr;
  }

 private:
  HWND page_;
  PageControlScope* scope_;
};
// Drops every learned page and stops listening for window events (the library's detach).
void ForgetPageLayouts();
// How many pages are learned (for tests).
int LearnedPageCount();

// f(row) for every row of NoteMarkTable whose mark is on the page, in table order.
template <typename F>
void ForEachMarkOnPage(HWND page, F&& f) {
  if (!page) return;
  if (PageControlScope* scope = FindPageControlScope(page))
    if (std::vector<PageMark>* marks = scope->Marks()) {
      for (const PageMark& mark : *marks) f(NoteMarkTable[mark.nRow]);
      return;
    }
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row)
    if (ControlOnPage(page, row->nMarkId)) f(*row);
}
