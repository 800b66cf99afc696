// Constraint rule file: layout, reading back, and the source form.
#include "rulefile.h"

#include <platform/strings.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vdf {

namespace {

// Writes into a buffer that RuleFile::Build has already sized in full; nothing here grows it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Has no bounds check of its own. ReadRuleFile first proves that the header and the four blocks
// lie inside the file, and reads through this afterwards.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// Text must be shorter than its field so that a zero from the fresh buffer closes it: 63 bytes for
// the version name, 127 for the text.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& text, size_t field, const char* what) {
  if (text.size() >= field) throw Error(std::string(what) + " too long: " + text);
  std::memcpy(&b[at], text.data(), text.size());
}
std::string GetText(const std::vector<uint8_t>& b, size_t at, size_t field) {
  size_t n = 0;
  while (n < field && b[at + n]) ++n;
  return std::string(reinterpret_cast<const char*>(&b[at]), n);
}

// Unlike PutText, a keyword may fill its field: 32 units take the whole 64 bytes and no zero
// follows. A shorter one is closed by the zeros already in the buffer.
void PutKeyword(std::vector<uint8_t>& b, size_t at, const std::u16string& s) {
  if (s.size() > kRuleKeywordUnits) throw Error("keyword over 32 units: " + platform::WideToUtf8(s));
  for (size_t i = 0; i < s.size(); ++i) {
    b[at + 2 * i] = static_cast<uint8_t>(s[i]);
    b[at + 2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
  }
}
// Stops at the first zero unit or after the full field, which matches a keyword that PutKeyword
// stored without a terminator.
std::u16string GetKeyword(const std::vector<uint8_t>& b, size_t at) {
  std::u16string s;
  for (size_t i = 0; i < kRuleKeywordUnits; ++i) {
    char16_t c = static_cast<char16_t>(b[at + 2 * i] | (b[at + 2 * i + 1] << 8));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// A pair is 132 bytes: feature at 0, option at 64, operator at 128. GetPair reads the same
// offsets, so the two must change together.
void PutPair(std::vector<uint8_t>& b, size_t at, const RulePair& p) {
  PutKeyword(b, at, p.feature);
  PutKeyword(b, at + 64, p.option);
  Put32(b, at + 128, static_cast<uint32_t>(p.op));
}
RulePair GetPair(const std::vector<uint8_t>& b, size_t at) {
  return RulePair{GetKeyword(b, at), GetKeyword(b, at + 64), static_cast<int32_t>(Get32(b, at + 128))};
}

struct Named {
  int32_t code;
  const char* name;
};
constexpr Named kKinds[] = {
    {kRuleChange, "change"}, {kRuleProhibit, "prohibit"}, {kRuleHint, "hint"}, {kRulePassive, "passive"}};
// Two spellings such as <= and =< stand for separate codes, so a file's exact code survives being
// formatted and parsed again.
constexpr Named kOperators[] = {{kOpEqual, "="},         {kOpNotEqual, "!="},     {kOpLess, "<"},
                                {kOpGreater, ">"},       {kOpLessEqual, "<="},    {kOpLessEqual2, "=<"},
                                {kOpGreaterEqual, ">="}, {kOpGreaterEqual2, "=>"}};
constexpr Named kTokens[] = {{kTokenAnd, "and"}, {kTokenOr, "or"}, {kTokenEnd, "end"}};
constexpr Named kActions[] = {{kActionLock, "lock"},
                              {kActionChangeMessage, "change-message"},
                              {kActionProhibitMessage, "prohibit-message"},
                              {kActionMark, "mark"},
                              {kActionEvaluate, "evaluate"}};

// A code missing from the table is written as a decimal number, which CodeOf accepts, so unknown
// codes pass through the source form unchanged.
template <size_t N>
std::string NameOf(const Named (&table)[N], int32_t code) {
  for (const Named& n : table)
    if (n.code == code) return n.name;
  return std::to_string(code);
}

// Accepts an optional minus and digits, nothing else, and leaves *out alone on failure.
bool ParseInt(const std::string& s, int32_t* out) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
    // Tested after each digit, long before int64_t could overflow. The limit lets 2147483648
    // through so that -2147483648 can be read; without the minus, the INT32_MAX test below refuses
    // it.
    if (v > 0x80000000LL) return false;
  }
  if (s[0] == '-') v = -v;
  if (v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

template <size_t N>
bool CodeOf(const Named (&table)[N], const std::string& word, int32_t* out) {
  for (const Named& n : table)
    if (word == n.name) {
      *out = n.code;
      return true;
    }
  return ParseInt(word, out);
}

// A word of a source line: bare, or quoted (then it may be empty and hold any character).
struct Word {
  std::string text;  // UTF-8 as written (bare) or unescaped (quoted)
  // Keeps a quoted "op" apart from the bare word op, and lets Number and Code refuse quoted words.
  bool quoted = false;
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(a, e - a + 1);
}

// Quotes and backslashes are left out because they would need escapes. A # may stay bare: it
// starts a comment only as the first character of a line, where a statement word stands.
bool IsBareChar(char16_t c) { return c > 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// A keyword as it is written: bare when it is plain printable ASCII, else quoted with escapes.
std::string KeywordText(const std::u16string& s) {
  // An empty keyword would vanish from the line. A bare op would be taken for the operator marker:
  // in "target op X" LineParser::Pair would read X as an operator.
  bool bare = !s.empty() && s != u"op";
  for (char16_t c : s) bare = bare && IsBareChar(c);
  if (bare) return platform::WideToUtf8(s);
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    bool pairOk = c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (pairOk) {
      out += platform::WideToUtf8(s.substr(i, 2));
      // Skips the low half, which has just been written together with the high one.
      ++i;
    } else if (c >= 0xA0 && (c < 0xD800 || c > 0xDFFF)) {
      out += platform::WideToUtf8(std::u16string(1, c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

// Split knows no \r or \n, so control bytes go out as hex: a carriage return becomes \x0D.
std::string QuoteAnsi(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[6];
      std::snprintf(buf, sizeof(buf), "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool IsPlainAnsi(const std::string& s) {
  bool plain = !s.empty();
  for (char c : s) plain = plain && IsBareChar(static_cast<unsigned char>(c));
  return plain;
}

// Made anew for each source line. Split cuts the line into words, and the other methods turn a
// word, or the whole list for Pair, into its value. Errors go through Fail, which throws with the
// file name and line number and never returns, so the code after a check can rely on it.
class LineParser {
 public:
  LineParser(const std::string& fileName, int line) : file_(fileName), line_(line) {}
  [[noreturn]] void Fail(const std::string& msg) const {
    throw Error(file_ + ":" + std::to_string(line_) + ": " + msg);
  }

  std::vector<Word> Split(const std::string& line) const {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
      if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
        ++i;
        continue;
      }
      Word w;
      // The closing quote ends the word even without a blank after it, and "" yields an empty word
      // instead of none. A bare word runs on to the next blank.
      if (line[i] == '"') {
        w.quoted = true;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char c = line[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          if (c != '\\') {
            w.text.push_back(c);
            continue;
          }
          if (i >= line.size()) Fail("unfinished escape");
          char e = line[i++];
          if (e == '"' || e == '\\') {
            w.text.push_back(e);
          } else if (e == 'x' || e == 'u') {
            size_t n = e == 'x' ? 2 : 4;
            // i is already past the letter, so the n digits must fit between i and the end of the
            // line.
            if (i + n > line.size()) Fail(std::string("\\") + e + " needs " + std::to_string(n) + " hex digits");
            for (size_t k = 0; k < n; ++k)
              if (!std::isxdigit(static_cast<unsigned char>(line[i + k])))
                Fail(std::string("\\") + e + " needs hex digits");
            unsigned v = static_cast<unsigned>(std::stoul(line.substr(i, n), nullptr, 16));
            i += n;
            // Escapes are kept as private markers and resolved by the reader of the word.
            w.text.push_back('\x01');
            w.text.push_back(e);
            w.text += std::to_string(v);
            w.text.push_back('\x02');
          } else {
            Fail(std::string("unknown escape \\") + e);
          }
        }
        if (!closed) Fail("text without its closing quote");
      } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.text.push_back(line[i++]);
      }
      words.push_back(std::move(w));
    }
    return words;
  }

  // A keyword: UTF-8 with \uXXXX units, at most 32 UTF-16 units.
  std::u16string Keyword(const Word& w) const {
    std::u16string out;
    std::string run;
    // Decodes the plain bytes gathered so far in one piece, so that multi-byte UTF-8 sequences
    // stay whole and the text keeps its order around an escape.
    auto flush = [&] {
      std::u16string part;
      if (!platform::TryUtf8ToWide(run, part)) Fail("keyword is not UTF-8");
      out += part;
      run.clear();
    };
    for (size_t i = 0; i < w.text.size(); ++i) {
      if (w.text[i] != '\x01') {
        run.push_back(w.text[i]);
        continue;
      }
      flush();
      char kind = w.text[i + 1];
      size_t end = w.text.find('\x02', i);
      // The digits lie between the kind letter and the closing marker. Setting i to that marker
      // lets the loop's ++i go on with the character after it.
      unsigned v = static_cast<unsigned>(std::stoul(w.text.substr(i + 2, end - i - 2)));
      if (kind != 'u') Fail("\\x is for the version texts; keywords take \\uXXXX");
      out.push_back(static_cast<char16_t>(v));
      i = end;
    }
    flush();
    // Counts UTF-16 units, not characters, so a surrogate pair uses two of the 32.
    if (out.size() > kRuleKeywordUnits) Fail("keyword over 32 units");
    return out;
  }

  // An 8-bit text: bytes as written, \xHH for any byte.
  std::string Ansi(const Word& w) const {
    std::string out;
    for (size_t i = 0; i < w.text.size(); ++i) {
      if (w.text[i] != '\x01') {
        out.push_back(w.text[i]);
        continue;
      }
      char kind = w.text[i + 1];
      size_t end = w.text.find('\x02', i);
      unsigned v = static_cast<unsigned>(std::stoul(w.text.substr(i + 2, end - i - 2)));
      // An 8-bit text cannot hold a 16-bit unit. For \x the value comes from two digits, at most
      // 255, so the cast loses nothing.
      if (kind != 'x') Fail("\\u is for keywords; 8-bit texts take \\xHH");
      out.push_back(static_cast<char>(v));
      i = end;
    }
    return out;
  }

  int32_t Number(const Word& w, const char* what) const {
    int32_t v = 0;
    // Names are not accepted here, in contrast to Code, which tries the table first and then a
    // number.
    if (w.quoted || !ParseInt(w.text, &v)) Fail(std::string("expected a number for ") + what + ", not " + w.text);
    return v;
  }

  template <size_t N>
  int32_t Code(const Named (&table)[N], const Word& w, const char* what) const {
    int32_t v = 0;
    if (w.quoted || !CodeOf(table, w.text, &v)) Fail(std::string("unknown ") + what + ": " + w.text);
    return v;
  }

  // target/value: FEATURE [OPTION] [op OPERATOR]
  RulePair Pair(const std::vector<Word>& words) const {
    RulePair p;
    size_t n = words.size();
    // Looks for op from the end, since the option before it may be missing. "target F O op !=" has
    // n = 5 and drops to 3, leaving feature and option; "target F op !=" drops from 4 to 2 and has
    // no option.
    if (n >= 3 && !words[n - 2].quoted && words[n - 2].text == "op") {
      p.op = Code(kOperators, words[n - 1], "operator");
      n -= 2;
    }
    if (n < 2 || n > 3) Fail("expected " + words[0].text + " FEATURE [OPTION] [op OPERATOR]");
    p.feature = Keyword(words[1]);
    if (n == 3) p.option = Keyword(words[2]);
    return p;
  }

 private:
  std::string file_;
  int line_;
};

// Writes what LineParser::Pair reads. An empty option and a zero operator are left out, so a pair
// with just a feature is one word.
std::string PairText(const RulePair& p) {
  std::string out = KeywordText(p.feature);
  if (!p.option.empty()) out += " " + KeywordText(p.option);
  if (p.op) out += " op " + NameOf(kOperators, p.op);
  return out;
}

}  // namespace

// The arguments follow the order of an if line, while RulePair stores the operator last. Returning
// the rule allows chained calls.
Rule& Rule::If(const std::u16string& feature, int32_t op, const std::u16string& option) {
  conditions.push_back(RulePair{feature, option, op});
  return *this;
}

// Replaces the tokens set before, whereas If and Do append to their lists.
Rule& Rule::Expr(std::vector<int32_t> postfix) {
  tokens = std::move(postfix);
  return *this;
}

Rule& Rule::Do(int32_t code, int32_t argument) {
  actions.push_back(RuleAction{code, argument});
  return *this;
}

// The returned reference points into rules and may dangle after the next Add, so a rule is best
// completed in one chain of calls.
Rule& RuleFile::Add(int32_t kind, const std::u16string& targetFeature, const std::u16string& targetOption,
                    const std::u16string& valueFeature, const std::u16string& valueOption) {
  rules.push_back(Rule{});
  Rule& r = rules.back();
  r.kind = kind;
  r.target = RulePair{targetFeature, targetOption, 0};
  r.value = RulePair{valueFeature, valueOption, 0};
  return r;
}

// Header, then the rule records, the condition pairs, the tokens and the actions, each in rule order.
std::vector<uint8_t> RuleFile::Build() const {
  // A first pass sums the pool sizes, because the offset of each block depends on the lengths of
  // those before it.
  size_t pairs = 0, tokens = 0, actions = 0;
  for (const Rule& r : rules) {
    // The record keeps this count in a single byte.
    if (r.conditions.size() > 255) throw Error("a rule holds at most 255 conditions");
    if (r.actions.size() > 255) throw Error("a rule holds at most 255 actions");
    pairs += r.conditions.size();
    tokens += r.tokens.size();
    actions += r.actions.size();
  }
  // The blocks follow each other without gaps: with 3 tokens, the actions start 12 bytes after the
  // tokens. The buffer gets its final size here, filled with zeros.
  const size_t ruleAt = kRuleHeaderSize;
  const size_t pairAt = ruleAt + kRuleRecordSize * rules.size();
  const size_t tokenAt = pairAt + kRulePairSize * pairs;
  const size_t actionAt = tokenAt + 4 * tokens;
  std::vector<uint8_t> b(actionAt + 8 * actions, 0);

  // A value set in lies replaces the real count or offset in the header, while the blocks stay
  // where they were computed. Each {count, offset} group takes 12 bytes and its third word stays
  // zero.
  Put32(b, 0, lies.ruleCount.value_or(static_cast<uint32_t>(rules.size())));
  Put32(b, 4, lies.ruleOffset.value_or(static_cast<uint32_t>(ruleAt)));
  Put32(b, 12, lies.pairCount.value_or(static_cast<uint32_t>(pairs)));
  Put32(b, 16, lies.pairOffset.value_or(static_cast<uint32_t>(pairAt)));
  Put32(b, 24, lies.tokenCount.value_or(static_cast<uint32_t>(tokens)));
  Put32(b, 28, lies.tokenOffset.value_or(static_cast<uint32_t>(tokenAt)));
  Put32(b, 36, lies.actionCount.value_or(static_cast<uint32_t>(actions)));
  Put32(b, 40, lies.actionOffset.value_or(static_cast<uint32_t>(actionAt)));
  // The fields run on to the end of the header: 48 + 64 = 112 and 112 + 128 = 240.
  PutText(b, 48, versionName, 64, "version entry name");
  PutText(b, 112, versionText, 128, "version text");

  // These cursors run on across the rules. A record holds counts but no pool offsets, so the pools
  // must be filled in rule order for ReadRuleFile to match them up.
  size_t p = pairAt, t = tokenAt, a = actionAt;
  for (size_t k = 0; k < rules.size(); ++k) {
    const Rule& r = rules[k];
    const size_t at = ruleAt + kRuleRecordSize * k;
    // Bytes 5 to 11, 16 to 19 and 285 to 291 belong to no field. ReadRuleFile skips them, so the
    // fill value does not survive a read.
    std::memset(&b[at + 5], r.unusedFill, 7);
    std::memset(&b[at + 16], r.unusedFill, 4);
    std::memset(&b[at + 285], r.unusedFill, 7);
    Put32(b, at, static_cast<uint32_t>(r.kind));
    // The optional field overrides the stored count but not the number of pairs written. The cast
    // keeps the low 8 bits, so 256 is stored as 0.
    b[at + 4] = static_cast<uint8_t>(r.conditionCountField.value_or(static_cast<uint32_t>(r.conditions.size())));
    Put32(b, at + 12, static_cast<uint32_t>(r.tokenCountField.value_or(static_cast<int32_t>(r.tokens.size()))));
    PutPair(b, at + 20, r.target);
    // The target's 132 bytes from 20 end at 152, and the value's end at 284, where the action
    // count sits.
    PutPair(b, at + 152, r.value);
    b[at + 284] = static_cast<uint8_t>(r.actionCountField.value_or(static_cast<uint32_t>(r.actions.size())));
    for (const RulePair& c : r.conditions) {
      PutPair(b, p, c);
      p += kRulePairSize;
    }
    for (int32_t token : r.tokens) {
      Put32(b, t, static_cast<uint32_t>(token));
      t += 4;
    }
    for (const RuleAction& act : r.actions) {
      Put32(b, a, static_cast<uint32_t>(act.code));
      Put32(b, a + 4, static_cast<uint32_t>(act.argument));
      a += 8;
    }
  }
  return b;
}

void RuleFile::WriteFile(const std::string& path) const {
  // Comes before the open, which truncates: if Build throws on a long keyword or too many
  // conditions, an existing file is left as it was.
  std::vector<uint8_t> bytes = Build();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw Error("cannot write " + path);
}

RuleFile ReadRuleFile(const std::vector<uint8_t>& b) {
  // Must come first, because the header is then read without further checks.
  if (b.size() < kRuleHeaderSize) throw Error("rule file: shorter than its 240-byte header");
  // Reads a {count, offset} group and checks that the whole block fits. The sum is done in 64
  // bits, so a large 32-bit count cannot wrap it into a small number.
  auto block = [&](size_t countAt, size_t size, const char* what) {
    uint64_t count = Get32(b, countAt), offset = Get32(b, countAt + 4);
    if (offset + count * size > b.size()) throw Error(std::string("rule file: the ") + what + " run past the end");
    return std::pair<size_t, size_t>(static_cast<size_t>(count), static_cast<size_t>(offset));
  };
  const auto [ruleCount, ruleAt] = block(0, kRuleRecordSize, "rule records");
  const auto [pairCount, pairAt] = block(12, kRulePairSize, "condition pairs");
  const auto [tokenCount, tokenAt] = block(24, 4, "tokens");
  const auto [actionCount, actionAt] = block(36, 8, "actions");

  RuleFile file;
  file.versionName = GetText(b, 48, 64);
  file.versionText = GetText(b, 112, 128);
  // Positions in the three pools, carried from rule to rule; each rule takes its entries where the
  // one before stopped.
  size_t p = 0, t = 0, a = 0;
  for (size_t k = 0; k < ruleCount; ++k) {
    const size_t at = ruleAt + kRuleRecordSize * k;
    Rule r;
    r.kind = static_cast<int32_t>(Get32(b, at));
    const size_t conditions = b[at + 4];
    const int32_t tokens = static_cast<int32_t>(Get32(b, at + 12));
    const size_t actions = b[at + 284];
    // Has to precede the cast to size_t below, which would turn -1 into a huge number.
    if (tokens < 0) throw Error("rule file: rule " + std::to_string(k) + " has a negative token count");
    // Tests the running totals before any entry of this rule is read, so the loops below stay
    // inside the blocks.
    if (p + conditions > pairCount || t + static_cast<size_t>(tokens) > tokenCount || a + actions > actionCount)
      throw Error("rule file: rule " + std::to_string(k) + " runs past a pool");
    r.target = GetPair(b, at + 20);
    r.value = GetPair(b, at + 152);
    for (size_t i = 0; i < conditions; ++i, ++p) r.conditions.push_back(GetPair(b, pairAt + kRulePairSize * p));
    for (int32_t i = 0; i < tokens; ++i, ++t) r.tokens.push_back(static_cast<int32_t>(Get32(b, tokenAt + 4 * t)));
    for (size_t i = 0; i < actions; ++i, ++a)
      r.actions.push_back(RuleAction{static_cast<int32_t>(Get32(b, actionAt + 8 * a)),
                                     static_cast<int32_t>(Get32(b, actionAt + 8 * a + 4))});
    file.rules.push_back(std::move(r));
  }
  // The rules must use up the pools exactly: with 5 pairs in the header and two rules of 2
  // conditions, p ends at 4 and the file is refused.
  if (p != pairCount || t != tokenCount || a != actionCount)
    throw Error("rule file: a pool holds entries that no rule uses");
  return file;
}

RuleFile ParseRuleSource(const std::string& text, const std::string& fileName) {
  RuleFile file;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  bool versionSeen = false;
  while (std::getline(in, raw)) {
    ++lineNo;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    LineParser lp(fileName, lineNo);
    const std::vector<Word> w = lp.Split(line);
    // w[0] exists because the trimmed line is not empty, and Split treats the same characters as
    // blanks as Trim does.
    const std::string& head = w[0].text;
    if (w[0].quoted) lp.Fail("a line starts with a statement word");
    if (head == "version") {
      if (versionSeen || !file.rules.empty()) lp.Fail("one version line, before the rules");
      if (w.size() != 3) lp.Fail("expected version NAME \"TEXT\"");
      file.versionName = lp.Ansi(w[1]);
      file.versionText = lp.Ansi(w[2]);
      // The same limits as PutText in Build, tested here so that the error carries a line number.
      if (file.versionName.size() >= 64 || file.versionText.size() >= 128)
        lp.Fail("version name over 63 or text over 127 bytes");
      versionSeen = true;
      continue;
    }
    if (head == "rule") {
      if (w.size() != 2) lp.Fail("expected rule KIND");
      file.rules.push_back(Rule{});
      file.rules.back().kind = lp.Code(kKinds, w[1], "rule kind");
      continue;
    }
    if (file.rules.empty()) lp.Fail(head + " before any rule");
    // The statements below act on the rule opened last. A second target or value line replaces the
    // first, while if and action lines add up.
    Rule& r = file.rules.back();
    if (head == "target") {
      r.target = lp.Pair(w);
    } else if (head == "value") {
      r.value = lp.Pair(w);
    } else if (head == "if") {
      // The option cannot be left out here as in a target line, so the word count is fixed at
      // four.
      if (w.size() != 4) lp.Fail("expected if FEATURE OPERATOR OPTION (an empty option is \"\")");
      if (r.conditions.size() == 255) lp.Fail("a rule holds at most 255 conditions");
      // The words stand as feature, operator, option and are reordered to suit RulePair.
      r.conditions.push_back(RulePair{lp.Keyword(w[1]), lp.Keyword(w[3]), lp.Code(kOperators, w[2], "operator")});
    } else if (head == "expr") {
      if (!r.tokens.empty()) lp.Fail("one expr line per rule");
      if (w.size() < 2) lp.Fail("expected expr TOKEN...");
      // Names and plain numbers may be mixed: "expr 0 1 and" stores 0, 1 and kTokenAnd.
      for (size_t i = 1; i < w.size(); ++i) r.tokens.push_back(lp.Code(kTokens, w[i], "token"));
    } else if (head == "action") {
      if (w.size() < 2 || w.size() > 3) lp.Fail("expected action NAME [ARGUMENT]");
      if (r.actions.size() == 255) lp.Fail("a rule holds at most 255 actions");
      // The argument is 0 when the line gives none, and FormatRuleSource relies on this for lock.
      RuleAction act{lp.Code(kActions, w[1], "action"), 0};
      if (w.size() == 3) act.argument = lp.Number(w[2], "the action's argument");
      r.actions.push_back(act);
    } else {
      lp.Fail("unknown statement " + head);
    }
  }
  return file;
}

// Writes source that ParseRuleSource accepts. The overrides in lies, the count fields and
// unusedFill have no source form and are dropped.
std::string FormatRuleSource(const RuleFile& file) {
  std::ostringstream out;
  if (!file.versionName.empty() || !file.versionText.empty())
    out << "version " << (IsPlainAnsi(file.versionName) ? file.versionName : QuoteAnsi(file.versionName)) << " "
        << QuoteAnsi(file.versionText) << "\n";
  for (const Rule& r : file.rules) {
    out << "\nrule " << NameOf(kKinds, r.kind) << "\n";
    out << "  target " << PairText(r.target) << "\n";
    // A value pair with nothing set gets no line. If just the feature is empty, it is written as
    // "" so that the option keeps its place.
    if (!r.value.feature.empty() || !r.value.option.empty() || r.value.op)
      out << "  value " << PairText(r.value) << "\n";
    // The operator and the option are written even when zero or empty, because the parser wants
    // four words.
    for (const RulePair& c : r.conditions)
      out << "  if " << KeywordText(c.feature) << " " << NameOf(kOperators, c.op) << " " << KeywordText(c.option)
          << "\n";
    // Skipped for an empty list, since the parser refuses an expr line without tokens.
    if (!r.tokens.empty()) {
      out << "  expr";
      for (int32_t t : r.tokens) out << " " << NameOf(kTokens, t);
      out << "\n";
    }
    for (const RuleAction& a : r.actions) {
      out << "  action " << NameOf(kActions, a.code);
      // Only a lock with argument 0 goes without its number; other actions show theirs even when
      // it is 0.
      if (a.code != kActionLock || a.argument) out << " " << a.argument;
      out << "\n";
    }
  }
  return out.str();
}

}  // namespace vdf
