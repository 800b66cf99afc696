// The feature table: one row per feature control of the control table, with the feature's option list
// attached, and one row per installed device option.
//
// Built once per attach, at its first reader; the constraint engine, the note marks, the built-in
// rules and the pages find features through it by control id, by feature keyword, or by control id and
// page id. A row's index is the feature row number that rules, notes and pages keep. Every constraint
// check points the rows at the value fields of the current sheet (feature_field_map.h).
#pragma once

#include <platform/win32.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "control_table.h"
#include "oemdev.h"
#include "printer_records.h"

// Where a row's value lives, as matched once when the table is built (feature_field_map.cpp): the
// map entries whose keyword is the row's, in the order they are applied on every check.
inline constexpr int kFeatureMapCandidates = 6;
struct FeatureMapPlan {
  int16_t nEntries[kFeatureMapCandidates];  // indexes into the field map's entries, -1 after the last
  int16_t nDevOptionEntry;                  // index into the printer-level map, -1 for none
  int16_t nDeviceOptionSlot;                // device-option rows: position of the option, -1 for none
  int16_t nCustomPaperField;                // 1 width, 2 length of the remembered custom paper, 0 none
};

struct FeatureRow {
  int32_t nControlId;
  int32_t nRelatedId[kControlIdSlots];
  int32_t nNoteMarkId;  // 0 when the device lacks the feature
  int32_t nPageId[kControlIdSlots];
  int32_t nControlKind;
  WCHAR szFeature[32];  // empty in the end row
  WCHAR szOption[32];
  int32_t bDeviceOption;   // made from an installed device option
  int32_t bFromDeviceLib;  // list and field come from the device library
  void* pValue;            // the value in the sheet's OEMDEV or DevOption; null when it has no field there
  int32_t nWidthCode;      // how pValue is read and written (FeatureWidthCode)
  int32_t nForcedValue;    // a value forced by a change rule and not yet shown; -1 for none
  int32_t bLocked;         // locked by a rule or a fixed setting
  int32_t bPrinterLevel;   // the value lives in the DevOption
  void* pOptionList;       // option rows, each starting with its size; an empty keyword ends them
  FeatureMapPlan map;
};

// The process's feature table, null before it is built and after it is freed. An attach leaves it waiting
// (BuildFeatureTableLater): a process that shows no page or dialog (a print) never reads it, and the first reader
// builds it, from the control table, the device options and the description as the attach left them (nothing
// changes those afterwards), with the binding-edge row under the keyword last selected. Reads and writes look
// like those of a pointer; a table assigned replaces a waiting one.
class ProcessFeatureTable {
 public:
  constexpr ProcessFeatureTable() = default;
  ProcessFeatureTable(const ProcessFeatureTable&) = delete;
  ProcessFeatureTable& operator=(const ProcessFeatureTable&) = delete;
  ProcessFeatureTable& operator=(FeatureRow* table);
  // Puts that table in place (a waiting one is dropped) and gives back the one it replaces.
  FeatureRow* Exchange(FeatureRow* table);

  FeatureRow* Get() const {
    if (waiting_.load(std::memory_order_acquire)) BuildWaiting();
    return table_;
  }
  operator FeatureRow*() const { return Get(); }
  FeatureRow* operator->() const { return Get(); }

  // For the table's own code: waiting to be built, and the table as it stands (null while waiting).
  bool Waiting() const { return waiting_.load(std::memory_order_acquire); }
  FeatureRow* Peek() const { return table_; }
  void SetWaiting() { waiting_.store(true, std::memory_order_release); }

 private:
  void BuildWaiting() const;
  // Written by the build at the first reader, which may be a reader of a const table.
  mutable FeatureRow* table_ = nullptr;
  mutable std::atomic<bool> waiting_{false};
};
extern ProcessFeatureTable FeatureTable;

// Row indexes of the features that other code reaches directly. Each reads 0 (JobRetention's row) when
// its feature is missing from the table; code that writes through one of them asks HasSpecialFeatureRow
// first, so that a missing feature never lands on JobRetention.
struct SpecialFeatureRowIndexes {
  int32_t nStapleOpRow;
  int32_t nHolePunchOpRow;
  int32_t nPaperSizeRow;
  int32_t nUserPaperWidthRow;
  int32_t nUserPaperLengthRow;
  int32_t nOutPaperSizeRow;
  int32_t nOutUserPaperWidthRow;
  int32_t nOutUserPaperLengthRow;
  int32_t nColAdjSmoothingRow;
  int32_t nHeaderFooterRow;
  int32_t nResolutionRow;
};
// The indexes of the process's table (built first when it waits).
SpecialFeatureRowIndexes& SpecialFeatureRows();
// 1 when the last built table holds the feature of that member of SpecialFeatureRows.
int HasSpecialFeatureRow(int32_t SpecialFeatureRowIndexes::*which);

// 1 when the device description's OutPaperSize list offers "PaperSizeTwice" (as the process's table was built).
int32_t PaperSizeTwiceOffered();
// The binding-edge row of the process's table (the first row of control 1046), found on first use; 0 until
// then.
int32_t BindingEdgeRowIndex();

// Builds a new table from the control rows (up to the end row) and the installed device options (up to
// the first with an empty keyword; null for none), with the process's device description. Null when the
// memory cannot be had.
FeatureRow* BuildFeatureTable(const ControlRow* controlTable, const DeviceOptionItem* deviceOptions);
// Frees the process's table (or forgets the one waiting) and forgets the cached rows.
void FreeFeatureTable();
// Frees the process's table and leaves a new one waiting for its first reader.
void BuildFeatureTableLater();
// Changes whenever a row's feature keyword may have changed (a table built or freed, the binding-edge row
// renamed): code that remembers rows by keyword looks them up again when it differs.
uint64_t FeatureKeywordsEpoch();
// Puts the cached row indexes (SpecialFeatureRows, nBindingEdgeRow) back to 0, marked absent.
void ResetCachedFeatureRows();

// The row's note mark, or 0 when the device description says the device lacks the feature.
int32_t GetNoteMarkIdForRow(const ControlRow* row);

// Switches the binding-edge feature to "BindingEdge_PRN_Portrait", "BindingEdge_PRN_Landscape" or
// "BindingEdge_MFP" (without regard to case), with the option list of that keyword: the process's table's row,
// and the row of every table built from the control table from now on. 1 when switched, 0 for any other keyword
// (nothing changes).
int SetBindingEdgeRowKeyword(const char* keyword);
// Tables built from the control table give the binding-edge row the control table's own keyword again (as
// before any switch).
void ForgetBindingEdgeKeyword();
// Puts the binding-edge feature under the keyword of the sheet: on four-edge devices the landscape or
// portrait keyword by the printed sheet, else "BindingEdge_MFP". 0 without an OEMDEV, else 1.
int SelectBindingEdgeRow(const OEMDEV* oemdev);

// Index of the first row of that control, -1 when none.
int FindFeatureRowByControl(const FeatureRow* table, int32_t controlId);
// A feature keyword as FindFeatureRowByKeyword compares it (ASCII letters lowered); a 32-unit field without
// an end gives a text that equals no keyword. For indexes built over the table.
WString FoldedFeatureKeyword(const WCHAR* field);

// Index of the first row of that feature keyword (without regard to case) whose option agrees (no option
// given, an empty one, a row without option, or the same option); -1 when none or no table.
int FindFeatureRowByKeyword(const FeatureRow* table, const WCHAR* feature, const WCHAR* option);
// bLocked of the first row of the control that shows on the page (page id 0: any page); 0 when none.
int IsFeatureControlLocked(int32_t pageId, int32_t controlId, const FeatureRow* table);
// With enable set: enables the dialog's control when the feature is not locked and the control has the
// visible style (a hidden control stays hidden and disabled; the dialog itself may not be shown yet, as at
// its initialisation), disables it when locked; 1 for not locked. With enable clear: disables the control
// and answers 0.
int EnableUnlessLocked(HWND dialog, int32_t pageId, int32_t controlId, const FeatureRow* table, BOOL enable);

// ---- Keyword helpers shared by the table's users ----

// ASCII text into a 32-unit keyword field: at most 31 characters, always terminated.
void CopyKeywordToField(WCHAR (&field)[32], const char* keyword, size_t keywordMax);
// Whole-word equality without regard to ASCII case, within the 32 units of a keyword field.
bool FeatureKeywordEquals(const WCHAR* field, const char* keyword);
bool FeatureKeywordEqualsW(const WCHAR* field, const WCHAR* keyword);
