// OutputDebugString: an in-process sink for tests, and stderr on request.
#include "platform/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/strings.h"

namespace {

constexpr size_t kMaxCapture = 1u << 19;  // UTF-16 units kept (1 MiB)

struct Sink {
  bool capture = false;
  std::u16string text;
};

std::mutex& SinkLock() {
  static auto* m = new std::mutex();
  return *m;
}
Sink& TheSink() {
  static auto* s = new Sink();
  return *s;
}

bool ToStderr() {
  const char* v = std::getenv("TN47_DEBUG_STDERR");
  return v && *v && std::strcmp(v, "0") != 0;
}

void Emit(std::u16string_view text) {
  {
    std::lock_guard<std::mutex> g(SinkLock());
    Sink& s = TheSink();
    if (s.capture) {
      s.text.append(text);
      if (s.text.size() > kMaxCapture) s.text.erase(0, s.text.size() - kMaxCapture);
    }
  }
  if (ToStderr()) {
    std::string u8 = platform::WideToUtf8(text);
    std::fwrite(u8.data(), 1, u8.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  size_t n = 0;
  while (text[n]) ++n;
  Emit(std::u16string_view(text, n));
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text || !*text) return;
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return;
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), n);
  w.resize(static_cast<size_t>(n - 1));
  Emit(w);
}

BOOL WINAPI IsDebuggerPresent() { return FALSE; }

namespace platform {

void SetDebugCapture(bool on) {
  std::lock_guard<std::mutex> g(SinkLock());
  TheSink().capture = on;
  TheSink().text.clear();
}

std::u16string CapturedDebugText() {
  std::lock_guard<std::mutex> g(SinkLock());
  return TheSink().text;
}

void ClearCapturedDebugText() {
  std::lock_guard<std::mutex> g(SinkLock());
  TheSink().text.clear();
}

}  // namespace platform
