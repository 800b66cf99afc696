// OutputDebugString: an in-process sink for tests, and stderr on request.
#include "platform/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_calls.h"
#include "platform/strings.h"

namespace {

// Sends debug strings to an in-memory capture, when switched on, and to stderr, when the
// environment asks for it. Both OutputDebugString forms end in Emit, which appends to one shared
// string and notes where each call began; the capture functions read or clear that pair under the
// same lock.
constexpr size_t kMaxCapture = 1u << 19;  // UTF-16 units kept (1 MiB)

struct Sink {
  bool capture = false;
  std::u16string text;
  std::vector<size_t> starts;  // where each call's text begins in text
};

// Allocated once and never freed, so debug output during static destruction still finds a live
// mutex.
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
    // Empty strings are not recorded, so each recorded call has text of its own.
    if (s.capture && !text.empty()) {
      s.starts.push_back(s.text.size());
      s.text.append(text);
      if (s.text.size() > kMaxCapture) {
        const size_t cut = s.text.size() - kMaxCapture;
        s.text.erase(0, cut);
        // The calls wholly dropped go; the oldest kept one may have lost its beginning.
        size_t dropped = 0;
        while (dropped + 1 < s.starts.size() && s.starts[dropped + 1] <= cut) ++dropped;
        s.starts.erase(s.starts.begin(), s.starts.begin() + static_cast<std::ptrdiff_t>(dropped));
        // With starts 0, 4, 12 and a cut of 10, the first call is dropped; 4 becomes 0, as that
        // call lost its beginning, and 12 becomes 2.
        for (size_t& start : s.starts) start = start > cut ? start - cut : 0;
      }
    }
  }
  // Runs after the lock is released, so slow output does not hold up other threads' captures.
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
  // The count included the terminating zero, which is dropped here.
  w.resize(static_cast<size_t>(n - 1));
  Emit(w);
}

BOOL WINAPI IsDebuggerPresent() { return FALSE; }

namespace platform {

// Switching in either direction also discards what was captured before.
void SetDebugCapture(bool on) {
  std::lock_guard<std::mutex> g(SinkLock());
  TheSink().capture = on;
  TheSink().text.clear();
  TheSink().starts.clear();
}

std::u16string CapturedDebugText() {
  std::lock_guard<std::mutex> g(SinkLock());
  return TheSink().text;
}

std::vector<std::u16string> CapturedDebugCalls() {
  std::lock_guard<std::mutex> g(SinkLock());
  const Sink& s = TheSink();
  std::vector<std::u16string> calls;
  calls.reserve(s.starts.size());
  for (size_t i = 0; i < s.starts.size(); ++i) {
    // A call's text ends where the next begins; the last one runs to the end.
    const size_t end = i + 1 < s.starts.size() ? s.starts[i + 1] : s.text.size();
    calls.push_back(s.text.substr(s.starts[i], end - s.starts[i]));
  }
  return calls;
}

void ClearCapturedDebugText() {
  std::lock_guard<std::mutex> g(SinkLock());
  TheSink().text.clear();
  TheSink().starts.clear();
}

}  // namespace platform
