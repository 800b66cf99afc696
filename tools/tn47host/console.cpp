#include "console.h"

#include <cstdio>
#include <streambuf>

namespace tn47host {
namespace {

// A stream buffer that hands every character straight to a C library stream, as the standard streams do while
// they are kept in step with stdio: what a command writes through Out()/Err() and what it writes with printf
// come out in the order written, and the C library flushes stdout at exit.
//
// Much of what commands show comes from outside (device and server answers, names and comments in presets,
// watermarks, forms and stores): its control characters are shown escaped (ESC as \x1B), so that no text can
// retitle the terminal, move its cursor, ring its bell or overwrite a line with a carriage return. Line feeds
// and tabs pass, as the commands' own lines need them.
class StdioBuffer final : public std::streambuf {
 public:
  explicit StdioBuffer(std::FILE* file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      std::streamsize plain = done;
      while (plain < n && !Escaped(static_cast<unsigned char>(s[plain]))) ++plain;
      if (plain > done &&
          std::fwrite(s + done, 1, static_cast<size_t>(plain - done), file_) != static_cast<size_t>(plain - done))
        return done;
      done = plain;
      if (done < n) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(s[done]));
        if (std::fputs(escaped, file_) == EOF) return done;
        ++done;
      }
    }
    return done;
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  static bool Escaped(unsigned char c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F; }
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

std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += ch;
    }
  }
  return shown;
}

}  // namespace tn47host
