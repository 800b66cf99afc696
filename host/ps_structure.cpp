// The top-level structure of a PostScript document, read as a state machine over its bytes.
#include "ps_structure.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
#define _Bool bool  // the C library's header is written in C; clang's C++ knows no _Bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define TN47_HAVE_AVX2_SEARCH 1
#endif
#endif

namespace tn47host {

namespace {

constexpr std::string_view kUel = "\x1b%-12345X";
constexpr size_t kLongestComment = 4096;  // a longer comment line is no structure comment: passed as code
constexpr size_t kLeadBytes = 16;         // more than a universal exit, which is refused as such

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A structure keyword ends at the end of the line, at a colon or at a blank ("%%EndProlog" is not
// "%%EndPrologue").
bool IsKeyword(std::string_view line, std::string_view keyword) {
  if (!StartsWith(line, keyword)) return false;
  if (line.size() == keyword.size() || keyword.back() == ':') return true;
  const char c = line[keyword.size()];
  return c == ':' || c == ' ' || c == '\t';
}

// The first CR or LF at or after i (n when none), eight bytes at a time.
size_t FindLineEnd(const char* d, size_t i, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  constexpr uint64_t kLf = kOnes * '\n', kCr = kOnes * '\r';
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, d + i, 8);
    const uint64_t lf = w ^ kLf, cr = w ^ kCr;
    if (((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs)) break;
  }
  while (i < n && d[i] != '\n' && d[i] != '\r') ++i;
  return i;
}

// The first '%' after i that begins a line (its byte before is CR or LF), n when none: the next comment line,
// which may be a structure comment. i itself is inside a line.
size_t FindCommentLine(const char* d, size_t i, size_t n) {
  for (size_t at = i + 1; at < n;) {
    const void* found = std::memchr(d + at, '%', n - at);
    if (!found) break;
    const size_t j = static_cast<size_t>(static_cast<const char*>(found) - d);
    if (d[j - 1] == '\n' || d[j - 1] == '\r') return j;
    at = j + 1;
  }
  return n;
}

// Where a universal exit may begin: an ESC followed by '%'. Text holds no ESC, and the C library's search for
// one byte passes over it fastest. In binary data one byte in 256 is an ESC, almost none of them followed by '%':
// after an ESC that begins no exit the search looks for the pair instead, so that it does not stop every 256
// bytes. The block searches below pass over whole 64-byte blocks that hold no such pair (the pair's '%' may be
// the byte after the block, so a block is searched only when that byte is there too) and stop at the first
// block that may.
#if defined(__x86_64__) && defined(__SSE2__)
const char* SkipBlocksWithoutExitSse2(const char* p, const char* end) {
  const __m128i esc = _mm_set1_epi8(kUel[0]), percent = _mm_set1_epi8(kUel[1]);
  for (; end - p > 64; p += 64) {
    __m128i any = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) {
      const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
      any = _mm_or_si128(any, _mm_and_si128(_mm_cmpeq_epi8(at, esc), _mm_cmpeq_epi8(next, percent)));
    }
    if (_mm_movemask_epi8(any) != 0) break;
  }
  return p;
}
#endif
#if defined(TN47_HAVE_AVX2_SEARCH)
__attribute__((target("avx2"))) const char* SkipBlocksWithoutExitAvx2(const char* p, const char* end) {
  const __m256i esc = _mm256_set1_epi8(kUel[0]), percent = _mm256_set1_epi8(kUel[1]);
  for (; end - p > 64; p += 64) {
    const __m256i at0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i at1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i next1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
    const __m256i pairs0 = _mm256_and_si256(_mm256_cmpeq_epi8(at0, esc), _mm256_cmpeq_epi8(next0, percent));
    const __m256i pairs1 = _mm256_and_si256(_mm256_cmpeq_epi8(at1, esc), _mm256_cmpeq_epi8(next1, percent));
    const __m256i any = _mm256_or_si256(pairs0, pairs1);
    if (_mm256_movemask_epi8(any) != 0) break;
  }
  return p;
}
// Whether AVX2 can be used: the C library has already asked the processor and the system.
bool HaveAvx2() {
  static const bool have = CPU_FEATURE_ACTIVE(AVX2);
  return have;
}
#endif

// The first ESC in [p, end) that may begin a universal exit: one followed by '%', or the last byte, whose next
// byte comes with the next chunk; end when none.
const char* FindExitStart(const char* p, const char* end) {
  for (;;) {
    p = static_cast<const char*>(std::memchr(p, kUel[0], static_cast<size_t>(end - p)));
    if (!p) return end;
    if (p + 1 == end || p[1] == kUel[1]) return p;
    ++p;
#if defined(TN47_HAVE_AVX2_SEARCH)
    p = HaveAvx2() ? SkipBlocksWithoutExitAvx2(p, end) : SkipBlocksWithoutExitSse2(p, end);
#elif defined(__x86_64__) && defined(__SSE2__)
    p = SkipBlocksWithoutExitSse2(p, end);
#endif
  }
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The comments of the body that frame its structure or mark data to pass over.
enum class Dsc {
  Other,
  BeginData,
  BeginBinary,
  BeginDocument,
  EndDocument,
  BeginProlog,
  EndSetup,
  Pages,
  EndProlog,
  BeginSetup,
  Page,
  Trailer,
  Eof
};

// What a comment line (without its line end) is; only the keywords of its third character are tried.
Dsc ClassifyComment(std::string_view body) {
  struct Keyword {
    std::string_view word;
    Dsc kind;
  };
  static constexpr Keyword kBegin[] = {{"%%BeginData:", Dsc::BeginData},
                                       {"%%BeginBinary:", Dsc::BeginBinary},
                                       {"%%BeginDocument", Dsc::BeginDocument},
                                       {"%%BeginProlog", Dsc::BeginProlog},
                                       {"%%BeginSetup", Dsc::BeginSetup}};
  static constexpr Keyword kEnd[] = {{"%%EndDocument", Dsc::EndDocument},
                                     {"%%EndSetup", Dsc::EndSetup},
                                     {"%%EndProlog", Dsc::EndProlog},
                                     {"%%EOF", Dsc::Eof}};
  static constexpr Keyword kPage[] = {{"%%Page:", Dsc::Page}, {"%%Pages:", Dsc::Pages}};
  static constexpr Keyword kTrailer[] = {{"%%Trailer", Dsc::Trailer}};
  if (body.size() < 5 || body[0] != '%' || body[1] != '%') return Dsc::Other;
  const Keyword* first = nullptr;
  size_t count = 0;
  switch (body[2]) {
    case 'B':
      first = kBegin, count = std::size(kBegin);
      break;
    case 'E':
      first = kEnd, count = std::size(kEnd);
      break;
    case 'P':
      first = kPage, count = std::size(kPage);
      break;
    case 'T':
      first = kTrailer, count = std::size(kTrailer);
      break;
    default:
      return Dsc::Other;
  }
  for (size_t k = 0; k < count; ++k)
    if (IsKeyword(body, first[k].word)) return first[k].kind;
  return Dsc::Other;
}

// The count of a %%BeginData: or %%BeginBinary: line and whether it counts lines; false when it has none.
bool DataCount(std::string_view args, long long* count, bool* lines) {
  size_t i = 0;
  while (i < args.size() && (args[i] == ' ' || args[i] == '\t')) ++i;
  long long n = 0;
  size_t digits = 0;
  while (i < args.size() && args[i] >= '0' && args[i] <= '9') {
    if (n < 1000000000000LL) n = n * 10 + (args[i] - '0');
    ++i, ++digits;
  }
  if (digits == 0) return false;
  *count = n;
  // [type [Bytes|Lines]]: the third word says what is counted.
  std::string_view rest = args.substr(i);
  int word = 0;
  *lines = false;
  size_t p = 0;
  while (p < rest.size()) {
    while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
    size_t q = p;
    while (q < rest.size() && rest[q] != ' ' && rest[q] != '\t') ++q;
    if (q > p && ++word == 2) *lines = rest.substr(p, q - p) == "Lines";
    p = q;
  }
  return true;
}

// What a refused input looks like, for the message.
std::string DescribeInput(std::string_view lead) {
  if (lead.empty()) return "it is empty";
  if (StartsWith(lead, "%PDF")) return "it is a PDF document (it begins with %PDF)";
  size_t printable = 0;
  for (unsigned char c : lead)
    if ((c >= 0x20 && c != 0x7f) || c == '\n' || c == '\r' || c == '\t') ++printable;
  if (printable == lead.size()) return "it is text without the %! that begins a PostScript document";
  return "it is binary data";
}

}  // namespace

std::string DscTextValue(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() &&
         (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
    value.remove_suffix(1);
  if (value.empty() || value.front() != '(') return std::string(value);
  // A PostScript string: balanced parentheses, backslash escapes. Only when it is the whole value.
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      c = value[++i];
      switch (c) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case '\n':
          break;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int k = 0; k < 2 && i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7'; ++k)
              v = v * 8 + (value[++i] - '0');
            out += static_cast<char>(v & 0xff);
          } else {
            out += c;
          }
      }
      continue;
    }
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) {
      if (i + 1 == value.size()) return out;
      return std::string(value);  // more text after the string: the value is the text as written
    }
    out += c;
  }
  return std::string(value);  // an unclosed string: the text as written
}

bool PsStructureReader::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

void PsStructureReader::EnterSection(PsSection section) {
  section_ = section;
  sectionStarted_ = true;
  sink_.Section(section);
}

void PsStructureReader::Emit(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!sectionStarted_) EnterSection(PsSection::Prolog);
  if (!afterEof_) {
    sink_.Bytes(bytes);
    return;
  }
  // After %%EOF a ^D (the end of a job on a serial line) is no PostScript.
  size_t from = 0;
  for (size_t i = 0; i <= bytes.size(); ++i)
    if (i == bytes.size() || bytes[i] == '\x04') {
      if (i > from) sink_.Bytes(bytes.substr(from, i - from));
      from = i + 1;
    }
}

bool PsStructureReader::Feed(std::string_view chunk) {
  if (!error_.empty()) return false;
  // Only the exit's first byte is ESC, so outside a match the search jumps to the next ESC that may begin one.
  const char* p = chunk.data();
  const char* const end = p + chunk.size();
  while (p < end) {
    if (uelMatched_ == 0) {
      p = FindExitStart(p, end);
      if (p == end) break;
    }
    const char c = *p++;
    if (c == kUel[uelMatched_]) {
      if (++uelMatched_ == kUel.size())
        return Fail(
            "the document holds a universal exit of the printer language (ESC%-12345X): a printer would "
            "leave PostScript there, so it is not printed");
    } else {
      uelMatched_ = c == kUel[0] ? 1 : 0;
    }
  }
  if (state_ == State::Lead) return CheckLead(chunk, false);
  return Step(chunk);
}

void PsStructureReader::SkipCounted(long long n) {
  n = std::clamp(n, 0LL, countedBytesAhead());
  if (n == 0) return;
  dataLeft_ -= n;
  uelMatched_ = 0;
  if (dataLeft_ == 0) state_ = State::LineStart;
}

bool PsStructureReader::Finish() {
  if (!error_.empty()) return false;
  if (state_ == State::Lead && !CheckLead({}, true)) return false;
  if (state_ == State::Lead) return Fail("the input is not PostScript: " + DescribeInput(lead_));
  if (state_ == State::Comment) {
    EndComment(line_);
    line_.clear();
  }
  state_ = State::LineStart;
  return true;
}

// The start of the input: a UTF-8 byte-order mark and ^D characters before %! are no PostScript. The bytes
// are kept only while too few have come to tell; a chunk that tells is read in place.
bool PsStructureReader::CheckLead(std::string_view chunk, bool final) {
  std::string_view lead = chunk;
  if (!lead_.empty()) {
    lead_.append(chunk);
    lead = lead_;
  }
  for (;;) {
    if (StartsWith(lead, "\xEF\xBB\xBF"))
      lead.remove_prefix(3);
    else if (!lead.empty() && lead[0] == '\x04')
      lead.remove_prefix(1);
    else
      break;
  }
  const bool couldBeMark = lead.size() < 3 && StartsWith("\xEF\xBB\xBF", lead);
  if (!final && (lead.size() < kLeadBytes || couldBeMark) && !StartsWith(lead, "%!")) {
    lead_ = std::string(lead);
    return true;
  }
  if (!StartsWith(lead, "%!")) return Fail("the input is not PostScript: " + DescribeInput(lead.substr(0, 64)));
  state_ = State::LineStart;
  if (lead_.empty()) return Step(lead);
  // The kept bytes leave the member before they are read (a short string's bytes move with it).
  const size_t from = static_cast<size_t>(lead.data() - lead_.data());
  std::string held;
  held.swap(lead_);
  return Step(std::string_view(held).substr(from));
}

bool PsStructureReader::Step(std::string_view data) {
  size_t i = 0;
  const size_t n = data.size();
  while (i < n) {
    if (afterCr_) {
      afterCr_ = false;
      if (data[i] == '\n') {
        if (!dropLineEnd_) Emit(data.substr(i, 1));
        ++i;
        continue;
      }
    }
    switch (state_) {
      case State::Lead:
        return true;
      case State::LineStart:
        if (data[i] == '%') {
          state_ = State::Comment;
          line_.clear();
        } else {
          header_ = false;
          firstLine_ = false;
          state_ = State::Code;
        }
        break;
      case State::Code: {
        // Every line up to the next one that begins with % is code: it goes on in one piece.
        const size_t end = FindCommentLine(data.data(), i, n);
        if (end < n) {
          afterCr_ = false;
          state_ = State::LineStart;
        } else if (data[n - 1] == '\n' || data[n - 1] == '\r') {
          afterCr_ = data[n - 1] == '\r';
          dropLineEnd_ = false;
          state_ = State::LineStart;
        }
        Emit(data.substr(i, end - i));
        i = end;
        break;
      }
      case State::Comment: {
        size_t end = FindLineEnd(data.data(), i, n);
        const bool complete = end < n;
        if (complete) ++end;
        if (complete && line_.empty()) {
          // The whole line is in this chunk: read in place, so that it goes on with the code around it.
          const std::string_view line = data.substr(i, end - i);
          i = end;
          afterCr_ = line.back() == '\r';
          state_ = State::LineStart;
          EndComment(line);
          break;
        }
        line_.append(data.substr(i, end - i));
        i = end;
        if (complete) {
          afterCr_ = line_.back() == '\r';
          state_ = State::LineStart;
          EndComment(line_);
          line_.clear();
        } else if (line_.size() > kLongestComment) {
          header_ = false;
          firstLine_ = false;
          Emit(line_);
          line_.clear();
          state_ = State::Code;
        }
        break;
      }
      case State::DataBytes: {
        const size_t take = static_cast<size_t>(std::min<long long>(dataLeft_, static_cast<long long>(n - i)));
        Emit(data.substr(i, take));
        i += take;
        dataLeft_ -= static_cast<long long>(take);
        if (dataLeft_ == 0) state_ = State::LineStart;
        break;
      }
      case State::DataLines: {
        size_t end = i;
        while (end < n && dataLeft_ > 0) {
          const char c = data[end++];
          if (c == '\n' || c == '\r') {
            --dataLeft_;
            if (c == '\r') {
              // CR LF is one line end: the LF goes with it.
              if (end < n) {
                if (data[end] == '\n') ++end;
              } else {
                afterCr_ = true;
                dropLineEnd_ = false;
              }
            }
          }
        }
        Emit(data.substr(i, end - i));
        i = end;
        if (dataLeft_ == 0) state_ = State::LineStart;
        break;
      }
    }
  }
  return true;
}

// A whole comment line (with its line end) has been read: a structure comment changes the section and is
// taken out; every other line is code of the current section.
void PsStructureReader::EndComment(std::string_view line) {
  const std::string_view body = WithoutLineEnd(line);
  dropLineEnd_ = true;
  if (firstLine_) {
    firstLine_ = false;
    if (StartsWith(body, "%!")) return;
  }
  if (header_) {
    if (IsKeyword(body, "%%EndComments")) {
      header_ = false;
      return;
    }
    // The body may begin without %%EndComments, at its first structure comment.
    const bool bodyComment = StartsWith(body, "%%Begin") || IsKeyword(body, "%%Page:") ||
                             IsKeyword(body, "%%Trailer") || IsKeyword(body, "%%EOF") ||
                             IsKeyword(body, "%%EndProlog") || IsKeyword(body, "%%EndSetup");
    const bool headerComment = !bodyComment && body.size() >= 2 && body[0] == '%' &&
                               static_cast<unsigned char>(body[1]) > ' ' && body[1] != '\x7f';
    if (headerComment) {
      if (IsKeyword(body, "%%Title:") && !titleSeen_) {
        titleSeen_ = true;
        sink_.Title(DscTextValue(body.substr(8)));
      }
      return;
    }
    header_ = false;
  }
  dropLineEnd_ = false;
  auto enterData = [&](std::string_view args, bool dataComment) {
    long long count = 0;
    bool lines = false;
    if (!DataCount(args, &count, &lines) || count <= 0) return;
    if (!dataComment) lines = false;  // %%BeginBinary counts bytes
    dataLeft_ = count;
    state_ = lines ? State::DataLines : State::DataBytes;
  };
  const Dsc kind = ClassifyComment(body);
  switch (kind) {
    case Dsc::BeginData:
      Emit(line);
      enterData(body.substr(12), true);
      return;
    case Dsc::BeginBinary:
      Emit(line);
      enterData(body.substr(14), false);
      return;
    case Dsc::BeginDocument:
      ++nesting_;
      Emit(line);
      return;
    default:
      break;
  }
  if (nesting_ > 0) {
    if (kind == Dsc::EndDocument) --nesting_;
    Emit(line);
    return;
  }
  dropLineEnd_ = true;
  switch (kind) {
    case Dsc::BeginProlog:
    case Dsc::EndSetup:
    case Dsc::Pages:
      return;
    case Dsc::EndProlog:
    case Dsc::BeginSetup:
      if (section_ == PsSection::Prolog) EnterSection(PsSection::Setup);
      return;
    case Dsc::Page:
      ++pages_;
      afterEof_ = false;
      EnterSection(PsSection::Page);
      return;
    case Dsc::Trailer:
      EnterSection(PsSection::Trailer);
      return;
    case Dsc::Eof:
      if (section_ != PsSection::Trailer || !sectionStarted_) EnterSection(PsSection::Trailer);
      afterEof_ = true;
      return;
    default:
      break;
  }
  dropLineEnd_ = false;
  Emit(line);
}

}  // namespace tn47host
