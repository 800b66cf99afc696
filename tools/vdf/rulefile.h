// The constraint rule file (TRAXQELC.VDF): writer, reader and readable source.
//
// Layout (little-endian, offsets from the start of the file): a 240-byte header {rule count, rule offset, 0,
// pair count, pair offset, 0, token count, token offset, 0, action count, action offset, 0, version entry
// name char[64], version text char[128]}, then the 292-byte rule records {kind, condition count (uint8), 7
// unused bytes, token count, 4 unused bytes, target pair, value pair, action count (uint8), 7 unused bytes},
// the 132-byte condition pairs {UTF-16 feature[32], UTF-16 option[32], operator}, the int32 tokens and the
// 8-byte actions {code, argument}. Each pool holds the rules' entries in rule order.
//
// Source form: see model/README.md ("The constraint rule file"). In short:
//   version Ver_Cst "1.00"
//   rule change
//     target PaperSize
//     value OutPaperSize A4
//     if Nup_op = 2in1
//     expr 0 end
//     action change-message 72
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vdf_writer.h"  // vdf::Error

namespace vdf {

// Rule kinds, condition operators, postfix tokens and action codes of the file.
enum : int32_t {
  kRuleChange = 1022,
  kRuleProhibit = 1023,
  kRuleHint = 1024,
  kRulePassive = 1025,
  kTokenAnd = 1003,
  kTokenOr = 1004,
  kTokenEnd = 1017,
  kOpEqual = 1005,
  kOpNotEqual = 1006,
  kOpLess = 1009,
  kOpGreater = 1010,
  kOpLessEqual = 1011,
  kOpLessEqual2 = 1012,
  kOpGreaterEqual = 1013,
  kOpGreaterEqual2 = 1014,
  kActionLock = 1028,
  kActionChangeMessage = 1029,
  kActionProhibitMessage = 1030,
  kActionMark = 1031,
  kActionEvaluate = 1032,
};

inline constexpr size_t kRuleHeaderSize = 240;
inline constexpr size_t kRuleRecordSize = 292;
inline constexpr size_t kRulePairSize = 132;
inline constexpr size_t kRuleKeywordUnits = 32;  // a keyword may fill all 32 units without a terminator

struct RulePair {
  std::u16string feature;
  std::u16string option;
  int32_t op = 0;  // read for conditions only
};

struct RuleAction {
  int32_t code = 0;
  int32_t argument = 0;
};

struct Rule {
  int32_t kind = 0;
  RulePair target;  // pair A
  RulePair value;   // pair B
  std::vector<RulePair> conditions;
  std::vector<int32_t> tokens;
  std::vector<RuleAction> actions;

  // For tests: counts written into the record in place of the real ones (the pools still get the real
  // entries), and a byte written into the record's unused bytes.
  std::optional<uint32_t> conditionCountField;  // the record keeps the low 8 bits
  std::optional<int32_t> tokenCountField;
  std::optional<uint32_t> actionCountField;  // low 8 bits
  uint8_t unusedFill = 0;

  Rule& If(const std::u16string& feature, int32_t op, const std::u16string& option);
  Rule& Expr(std::vector<int32_t> postfix);
  Rule& Do(int32_t code, int32_t argument = 0);
};

class RuleFile {
 public:
  std::string versionName;  // "Ver_Cst" when the file carries a version text
  std::string versionText;
  std::vector<Rule> rules;

  // For tests: header words written in place of the real counts and offsets.
  struct HeaderLies {
    std::optional<uint32_t> ruleCount, ruleOffset, pairCount, pairOffset, tokenCount, tokenOffset, actionCount,
        actionOffset;
  } lies;

  Rule& Add(int32_t kind, const std::u16string& targetFeature, const std::u16string& targetOption = u"",
            const std::u16string& valueFeature = u"", const std::u16string& valueOption = u"");

  std::vector<uint8_t> Build() const;
  void WriteFile(const std::string& path) const;
};

// Reads a well-formed rule file: every block inside the file and each pool holding exactly the rules'
// entries. Throws Error on anything else. Unused bytes are not kept.
RuleFile ReadRuleFile(const std::vector<uint8_t>& bytes);
// Source text <-> file.
RuleFile ParseRuleSource(const std::string& text, const std::string& fileName = "<source>");
std::string FormatRuleSource(const RuleFile& file);

}  // namespace vdf
