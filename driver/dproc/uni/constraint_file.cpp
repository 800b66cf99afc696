// Loading and freeing the constraint rules of TRAXQELC.VDF.
#include "constraint_file.h"

#include <cstring>

#include "shared_utils.h"
#include "vdf_file.h"

namespace {

VdfConstraintHeader g_ownHeader;
VdfConstraintHeader* g_header = &g_ownHeader;
ConstraintRule* g_rules = nullptr;
ConstraintPair* g_pairs = nullptr;
int32_t* g_tokens = nullptr;
ConstraintAction* g_actions = nullptr;

template <typename T>
T* AllocZeroed(uint64_t count) {
  if (count == 0) count = 1;  // a pool always has an entry, so that the rules' pointers are valid
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count * sizeof(T))));
}

template <typename T>
void FreeBlock(T*& p) {
  if (p) GlobalFree(p);
  p = nullptr;
}

void FreePools() {
  FreeBlock(g_rules);
  FreeBlock(g_pairs);
  FreeBlock(g_tokens);
  FreeBlock(g_actions);
}

// Every block lies inside the file.
bool BlocksInFile(const VdfFile* file, const VdfConstraintHeader& h) {
  return VdfCountInFile(file, h.dwRuleOffset, h.nRuleCount, sizeof(ConstraintRuleRecord)) &&
         VdfCountInFile(file, h.dwPairOffset, h.nPairCount, sizeof(ConstraintPair)) &&
         VdfCountInFile(file, h.dwTokenOffset, h.nTokenCount, sizeof(int32_t)) &&
         VdfCountInFile(file, h.dwActionOffset, h.nActionCount, sizeof(ConstraintAction));
}

// Reads count x size bytes at offset completely; a block of nothing reads as done.
bool ReadBlock(VdfFile* file, void* dst, uint64_t count, uint64_t size, DWORD offset) {
  uint64_t bytes = count * size;
  if (bytes == 0) return true;
  if (bytes > 0xFFFFFFFFu) return false;
  return ReadVdfAt(file, dst, static_cast<DWORD>(bytes), offset) == static_cast<int32_t>(bytes);
}

// Each pool holds at least the sum of the rules' counts; token counts are not negative.
bool PoolsHoldTheRules(const ConstraintRuleRecord* records, const VdfConstraintHeader& h) {
  uint64_t pairs = 0, tokens = 0, actions = 0;
  for (uint32_t k = 0; k < h.nRuleCount; ++k) {
    if (records[k].nTokenCount < 0) return false;
    pairs += records[k].nConditionCount;
    tokens += static_cast<uint32_t>(records[k].nTokenCount);
    actions += records[k].nActionCount;
  }
  return pairs <= h.nPairCount && tokens <= h.nTokenCount && actions <= h.nActionCount;
}

// Reads and unpacks the file; false when it cannot be read whole or fails a check.
bool LoadRules(VdfFile* file, VdfConstraintHeader* header) {
  std::memset(header, 0, sizeof(*header));
  if (ReadVdfAt(file, header, sizeof(*header), 0) < 0) return false;  // a short file leaves the rest zero
  const VdfConstraintHeader& h = *header;
  if (!BlocksInFile(file, h)) return false;

  ConstraintRuleRecord* records = AllocZeroed<ConstraintRuleRecord>(h.nRuleCount);
  g_rules = AllocZeroed<ConstraintRule>(h.nRuleCount);
  g_pairs = AllocZeroed<ConstraintPair>(h.nPairCount);
  g_tokens = AllocZeroed<int32_t>(h.nTokenCount);
  g_actions = AllocZeroed<ConstraintAction>(h.nActionCount);
  bool ok = records && g_rules && g_pairs && g_tokens && g_actions &&
            ReadBlock(file, records, h.nRuleCount, sizeof(ConstraintRuleRecord), h.dwRuleOffset) &&
            ReadBlock(file, g_pairs, h.nPairCount, sizeof(ConstraintPair), h.dwPairOffset) &&
            ReadBlock(file, g_tokens, h.nTokenCount, sizeof(int32_t), h.dwTokenOffset) &&
            ReadBlock(file, g_actions, h.nActionCount, sizeof(ConstraintAction), h.dwActionOffset) &&
            PoolsHoldTheRules(records, h);
  if (ok) {
    ConstraintPair* pair = g_pairs;
    int32_t* token = g_tokens;
    ConstraintAction* action = g_actions;
    for (uint32_t k = 0; k < h.nRuleCount; ++k) {
      const ConstraintRuleRecord& r = records[k];
      ConstraintRule& rule = g_rules[k];
      rule.nKind = r.nKind;
      rule.nConditionCount = r.nConditionCount;
      rule.nTokenCount = r.nTokenCount;
      rule.PairA = r.PairA;
      rule.PairB = r.PairB;
      rule.nActionCount = r.nActionCount;
      rule.pConditions = pair;
      rule.pTokens = token;
      rule.pActions = action;
      pair += r.nConditionCount;
      token += r.nTokenCount;
      action += r.nActionCount;
    }
  }
  FreeBlock(records);
  return ok;
}

// Frees the rules and zeroes the header they came with.
void FreeRulesAndHeader() {
  FreePools();
  std::memset(g_header, 0, sizeof(*g_header));
}

}  // namespace

void FreeVdfConstraintRules() {
  FreeRulesAndHeader();
  g_header = &g_ownHeader;  // the caller's header is not touched again once its rules are gone
}

void SetEmptyConstraintRules() {
  FreeRulesAndHeader();
  g_rules = AllocZeroed<ConstraintRule>(1);
  g_pairs = AllocZeroed<ConstraintPair>(1);
  g_tokens = AllocZeroed<int32_t>(1);
  g_actions = AllocZeroed<ConstraintAction>(1);
  if (!g_rules || !g_pairs || !g_tokens || !g_actions) {
    FreePools();
    return;
  }
  g_rules->pConditions = g_pairs;
  g_rules->pTokens = g_tokens;
  g_rules->pActions = g_actions;
}

void LoadVdfConstraintRulesFromPath(LPCWSTR path, VdfConstraintHeader* header) {
  FreePools();
  if (header) g_header = header;
  VdfFile* file = path ? OpenVdfFile(path) : nullptr;
  if (!file) {
    SetEmptyConstraintRules();
    return;
  }
  bool ok = LoadRules(file, g_header);
  CloseVdfFile(file);
  if (!ok) SetEmptyConstraintRules();  // a file that cannot be trusted counts as missing
}

void LoadVdfConstraintRules(HMODULE module, VdfConstraintHeader* header) {
  WCHAR path[MAX_PATH];
  if (!BuildPathBesideModule(module, WSTR("TRAXQELC.VDF"), path, MAX_PATH)) {
    if (header) g_header = header;
    SetEmptyConstraintRules();
    return;
  }
  LoadVdfConstraintRulesFromPath(path, header);
}

VdfConstraintHeader* GetVdfConstraintHeader() { return g_header; }
ConstraintRule* GetConstraintRules() { return g_rules; }
int32_t GetConstraintRuleCount() { return g_rules ? static_cast<int32_t>(g_header->nRuleCount) : 0; }
