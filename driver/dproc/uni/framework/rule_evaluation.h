// Condition evaluation: whether a rule's conditions hold for the sheet's current settings, the feature row
// of the control that just changed, and a rule's lock and evaluate actions.
//
// Each condition reads its feature's value through the feature table, compares it with the condition's
// option and the results are combined by the rule's postfix expression. The three user-paper words classify
// the current paper by its size; when the current paper is a named custom paper or a server form, a second
// pass compares that paper's own width and length with the rule's numbers.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "oemdev.h"
#include "printer_records.h"
#include "rule_index.h"

// What the check found out about its surroundings (filled at the start of every check).
struct ConstraintEnvironment {
  int32_t bAdministrator;  // the user may administer the printer
  int32_t bRawOnly;        // the printer spools RAW only (no EMF)
  int32_t bVistaOrLater;   // Windows NT 6 or later
  int32_t bConnection;     // a printer connection
  int32_t bStandalone;     // the page has the stand-alone context
  int32_t bMonoDriver;
};

// The evaluation state of one check, written by DoConstraints before the passes run and read by them.
struct ConstraintCheckState {
  int32_t nSelectedDeviceOption = -1;              // the device option being changed on the Configure page, or -1
  int32_t bCustomLists = 0;                        // the sheet's custom PaperSize / OutPaperSize lists exist
  const DDFixSettingList* pFixSettings = nullptr;  // the sheet's fixed settings, null for none
  ConstraintEnvironment env{};
  int32_t* pForcedFlags = nullptr;  // one per rule: the rule set a forced value in this check
};
ConstraintCheckState& GetConstraintCheckState();

// Results of EvaluateRuleConditions.
inline constexpr int kRuleEvaluated = 110;        // the truth is delivered
inline constexpr int kRuleChangeNotAmong = 111;   // the changed control's feature is not among the conditions
inline constexpr int kRuleUnresolvable = 0xFFFF;  // a condition (or the changed row) cannot be resolved
inline constexpr int kRuleNoOptionList = 0xFFFE;  // a condition's row has no option list

inline constexpr int kMaxRuleConditions = 255;  // a rule with more is never evaluated
inline constexpr int kMaxExpressionStack = 20;

// The feature row of the control that just changed (the selected device option's row on the Configure page),
// or 0xFFFF. The row is found once per page, control and device option, and remembered.
int32_t FindChangedFeatureRow(HWND page, UINT controlId);
// Forgets the remembered changed row (the feature table or the rule index was built again).
void ForgetChangedFeatureRow();

// Evaluates the first conditionCount conditions of a rule (the others count as true) and its expression.
// With requireChangedFeature the changed control's feature must be among them. Results above; the truth
// goes to *truth only with kRuleEvaluated; the first condition's row to *firstConditionRow when given.
int EvaluateRuleConditions(HWND page, UINT controlId, int32_t ruleIndex, int32_t conditionCount,
                           int requireChangedFeature, int32_t* firstConditionRow, int32_t* truth);
// The same for the prohibition message test: every condition starts false, and one that cannot be resolved
// stays false while the others are evaluated; the changed feature need not be among them. 1 or 0.
int EvaluateRuleConditionsLeniently(HWND page, UINT controlId, int32_t ruleIndex);

// One condition: the row's current value against optionValue by the condition's operator. A change rule
// whose value pair names a fixed setting never holds. 1 or 0.
int CompareCondition(int32_t conditionIndex, const ConstraintRule* rule, const void* field, int32_t optionValue,
                     const FeatureRow* row);
// The postfix expression over the truth of each condition; 0 for a list that is empty, lacks its end token,
// overflows the stack of 20, applies an operator to fewer than two values, ends on an empty stack or names a
// condition the rule does not have.
int32_t EvaluatePostfixExpression(const ConstraintRule* rule, const int32_t* truthArray);

struct NoteMarkTableRow;  // the note marks of the message area (passed through)

// Runs a rule's actions in order: lock (EnableFeatureControl) and evaluate. 0 when an evaluation was not
// possible, else 1; *evaluated (when given) becomes 1 after an evaluation.
int RunRuleActions(HWND page, HWND tooltip, UINT controlId, int32_t ruleIndex, NoteMarkTableRow* noteMarkTable,
                   int32_t row, int32_t optionIndex, int32_t* evaluated, int32_t* truth, int32_t* firstConditionRow);

// Whether the current input (PaperSize) or output (OutPaperSize) paper is of the class of a user-paper word:
// paper 256 by the OEMDEV's user size, a named custom paper or server form by its row in the sheet's custom
// list (*isCustomPaper = 1). 1 or 0.
int MatchUserPaperKind(LPCPROPSHEETPAGEW pageParam, const DeviceDescription* deviceDescription,
                       const WCHAR* featureKeyword, int32_t paperWordCode, const OEMDEV* oemdev,
                       int32_t* isCustomPaper);
// A user-paper width or length row against a number (0.1 mm): the current named custom paper or server form's
// size from the paper row's option list, compared by the operator. 1 or 0.
int CompareCustomPaperSize(const FeatureRow* featureTable, int32_t row, int32_t number, int32_t op);

// Paper ids: 256 (custom size), 512-522 (named custom papers), server forms (bit 0x1000). The option codes
// 0xFFEC-0xFFFF also carry bit 0x1000 and are never paper ids.
inline bool IsNamedCustomPaperOrForm(int32_t id) {
  if (id >= 512 && id <= 522) return true;
  return id > 0 && (id & 0x1000) && id < kOptionUserLargePaper;  // 0xFFEC-0xFFFF are codes, not forms
}
bool IsUserPaperId(int32_t id);
// The user-paper class of the current paper of a list (1 normal, 2 long length, 3 large, 0 none).
int ClassifyCurrentPaper(LPCPROPSHEETPAGEW pageParam, const DeviceDescription* desc, const OEMDEV* oemdev, bool output,
                         int32_t* isCustomPaper);

// The enable state of a row's controls from its lock: the row's control (or its radio buttons) and its related
// controls. A disabled control that is the changed control hands the focus to the page.
void EnableFeatureControl(HWND page, int32_t row, int32_t optionIndex, UINT controlId);
// The other row of a radio row's feature whose button selects the option (ANSI keyword), -1 for none.
int32_t FindRadioRowOfOption(int32_t row, const char* option);
// A radio row's option keyword (32 units) against an option row's keyword (char[32]), without regard to case.
bool RadioOptionIs(const WCHAR* rowOption, const char* optionKeyword);
