// The note texts of the note marks: the lines of the change rules whose note action holds, the notes of
// single options forbidden by prohibition rules (shown while the option is highlighted in an open drop-down
// list), and the built-in notes the engine works out from the settings, the description and the
// environment. Also the lookup of an option row by feature and option keyword.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <vector>

#include "feature_table.h"
#include "message_area.h"
#include "option_rows.h"

// A note of one option: the feature row's control and the option's value, with its text.
struct OptionNoteNode {
  int32_t nControlId;
  int32_t nValue;
  WCHAR* pText;  // szText below
  OptionNoteNode* pNext;
  WCHAR szText[kNoteTextUnits + 1];
};
// The process-wide list; new notes at the head.
extern OptionNoteNode* OptionNoteList;
// The note of an option, or null.
const OptionNoteNode* FindOptionNote(int32_t controlId, int32_t value);
// Frees every node (each check's prohibition-mark pass, and process detach).
void FreeOptionNoteList();

// 1 while the Cover Page may enable the transparency-interleave control 1214; the mark 1154 note clears it.
extern int32_t OhpInterleaveEnable;
// Forgets the cached feature row of control 1214 (library attach).
void ResetNoteCachedRows();

// The option row of a feature (the first feature-table row of that keyword) and an option keyword, both
// without regard to case; null when either is missing.
OptionItemHead* FindOptionRecord(const WCHAR* featureKeyword, const char* optionKeyword);

// What a search of FindOptionRecord found: the feature row, its list and the size and keyword of every option
// row the search read. The option row is given again while the feature table and its keywords are those it was
// found in, the feature row has the same list and every row the search read holds the same size and keyword (a
// search would read the same bytes and find the same row); else a search is made.
class RememberedOptionRecord {
 public:
  struct RowBytes {  // an option row's size and keyword as a search read them
    int32_t size;
    char keyword[32];
  };
  // The option row found before, when it is still the one a search would find.
  bool Confirm(OptionItemHead** found) const;
  // Remembers a search of the row's list that read rowsRead rows, the last the one found (0: nothing found,
  // nothing kept).
  void Keep(int32_t row, const void* list, size_t rowsRead);
  void Forget();

 private:
  const FeatureRow* table_ = nullptr;
  uint64_t epoch_ = 0;
  int32_t row_ = -1;
  const void* list_ = nullptr;
  std::vector<RowBytes> read_;  // the last one is the row found
};

// FindOptionRecord for one fixed (feature, option) pair, remembered where it is asked (each check asks the
// same few pairs): no search among the answers of other pairs. Keep one per thread (thread_local).
class OptionRecordSlot {
 public:
  constexpr OptionRecordSlot(const WCHAR* featureKeyword, const char* optionKeyword)
      : feature_(featureKeyword), option_(optionKeyword) {}
  OptionItemHead* Find();

 private:
  const WCHAR* feature_;
  const char* option_;
  RememberedOptionRecord answer_;
};

// Step 17 of a check: the rule notes and option notes, then the built-in notes. Returns BuildBuiltInNotes.
int BuildRuleNotes(HWND page, UINT controlId, int printerSheet, NoteMarkTableRow* noteMarkTable);
// The built-in notes of every mark on the page. 1.
int BuildBuiltInNotes(HWND page, NoteMarkTableRow* noteMarkTable);
