#include "console.h"

#include <cstdio>
#include <streambuf>

namespace tn47host {
namespace {

// A stream buffer that hands every character straight to a C library stream, as the standard streams do while
// they are kept in step with stdio: what a command writes through Out()/Err() and what it writes with printf
// come out in the order written, and the C library flushes stdout at exit.
class StdioBuffer final : public std::streambuf {
 public:
  explicit StdioBuffer(std::FILE* file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(traits_type::to_char_type(c), file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  std::FILE* file_;
};

}  // namespace

// Each stream is made at its first use (which sets the C++ locale up then, not as the program starts) and
// lives to the end of the process.
std::ostream& Out() {
  static StdioBuffer buffer(stdout);
  static std::ostream* const stream = new std::ostream(&buffer);
  return *stream;
}

std::ostream& Err() {
  static StdioBuffer buffer(stderr);
  static std::ostream* const stream = new std::ostream(&buffer);
  return *stream;
}

}  // namespace tn47host
