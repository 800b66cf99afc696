// The constraint rules of TRAXQELC.VDF beside the user-interface library: the file's records, the rules in
// memory and their three pools (condition pairs, postfix tokens, actions), loaded once at process attach.
//
// The file is not trusted: every count and offset is checked against the file size, and each pool against
// the sum of the rules' counts, before anything is allocated or unpacked. A file that fails a check counts
// as missing: the empty rule set (rule count 0, one zeroed rule and entry per pool so that the pointers
// stay valid).
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// A condition, or the target (A) or value (B) pair of a rule. The keywords fill 32 units and need not be
// terminated.
struct ConstraintPair {
  WCHAR szFeature[32];
  WCHAR szOption[32];
  int32_t nOperator;  // read for conditions only
};
static_assert(sizeof(ConstraintPair) == 132);
static_assert(offsetof(ConstraintPair, szOption) == 64);
static_assert(offsetof(ConstraintPair, nOperator) == 128);

struct ConstraintAction {
  int32_t nCode;
  int32_t nArgument;
};
static_assert(sizeof(ConstraintAction) == 8);

// The file header at offset 0.
struct VdfConstraintHeader {
  uint32_t nRuleCount;
  uint32_t dwRuleOffset;
  uint32_t dwReserved1;
  uint32_t nPairCount;
  uint32_t dwPairOffset;
  uint32_t dwReserved2;
  uint32_t nTokenCount;
  uint32_t dwTokenOffset;
  uint32_t dwReserved3;
  uint32_t nActionCount;
  uint32_t dwActionOffset;
  uint32_t dwReserved4;
  char szVersionName[64];   // "Ver_Cst" when the file carries a version text
  char szVersionText[128];  // ANSI code page
};
static_assert(sizeof(VdfConstraintHeader) == 240);
static_assert(offsetof(VdfConstraintHeader, nPairCount) == 12);
static_assert(offsetof(VdfConstraintHeader, nTokenCount) == 24);
static_assert(offsetof(VdfConstraintHeader, nActionCount) == 36);
static_assert(offsetof(VdfConstraintHeader, szVersionName) == 48);
static_assert(offsetof(VdfConstraintHeader, szVersionText) == 112);

// One rule as the file stores it.
struct ConstraintRuleRecord {
  int32_t nKind;
  uint8_t nConditionCount;
  uint8_t reserved1[7];
  int32_t nTokenCount;
  uint8_t reserved2[4];
  ConstraintPair PairA;
  ConstraintPair PairB;
  uint8_t nActionCount;
  uint8_t reserved3[7];
};
static_assert(sizeof(ConstraintRuleRecord) == 292);
static_assert(offsetof(ConstraintRuleRecord, nTokenCount) == 12);
static_assert(offsetof(ConstraintRuleRecord, PairA) == 20);
static_assert(offsetof(ConstraintRuleRecord, PairB) == 152);
static_assert(offsetof(ConstraintRuleRecord, nActionCount) == 284);

#pragma pack(pop)

// One rule in memory; its pointers point into the three pools.
struct ConstraintRule {
  int32_t nKind;  // ConstraintKind
  uint8_t nConditionCount;
  ConstraintPair* pConditions;
  int32_t nTokenCount;
  int32_t* pTokens;
  ConstraintPair PairA;  // target
  ConstraintPair PairB;  // value
  uint8_t nActionCount;
  ConstraintAction* pActions;
};

// Reads TRAXQELC.VDF from the module's drive and folder into the rule array and the pools; header is the
// process-wide header (its rule count is the number of rules from now on). Any failure installs the empty
// rule set.
void LoadVdfConstraintRules(HMODULE module, VdfConstraintHeader* header);
// The same from a path (the start-up passes the file beside the library).
void LoadVdfConstraintRulesFromPath(LPCWSTR path, VdfConstraintHeader* header);
// Frees the rules and the pools, clears their pointers and zeroes the whole header.
void FreeVdfConstraintRules();
// Frees everything and installs one zeroed rule, pair, token and action; the rule count stays 0.
void SetEmptyConstraintRules();

// The process-wide header (the one the last load was given; the library's own before any load).
VdfConstraintHeader* GetVdfConstraintHeader();
// The rule array (null before a load and after a free) and the number of rules (the header's count).
ConstraintRule* GetConstraintRules();
int32_t GetConstraintRuleCount();
