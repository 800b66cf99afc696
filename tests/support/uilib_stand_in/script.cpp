// The script and call record of the stand-in user-interface library, shared by the test program and the
// stand-in through this library.
#include <cstdlib>
#include <mutex>

#include "uilib_stand_in.h"

namespace uilib_stand_in {
namespace {
// Guards the call record. It is not recursive, so no function here may call another that locks
// while holding it.
std::mutex g_lock;
std::vector<Call> g_calls;
Answers g_answers;
constexpr size_t kNvxComSize = 864;
}  // namespace

Answers& Script() { return g_answers; }

// Assigns in place, so a reference obtained from Script() earlier stays valid and sees the emptied
// answers.
void Reset() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.clear();
  g_answers = Answers{};
}

// Copied under the lock, so later calls cannot disturb a caller's loop.
std::vector<Call> Calls() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_calls;
}

std::vector<std::string> CallNames(const std::vector<std::string>& only) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<std::string> out;
  for (const Call& c : g_calls) {
    // An empty filter keeps every call; repeats stay, in call order.
    bool keep = only.empty();
    for (const std::string& n : only) keep = keep || n == c.name;
    if (keep) out.push_back(c.name);
  }
  return out;
}

int CountOf(const std::string& name) {
  std::lock_guard<std::mutex> hold(g_lock);
  int n = 0;
  for (const Call& c : g_calls) n += c.name == name ? 1 : 0;
  return n;
}

// The lock is released before the export runs its scripted answer, so that answer may itself query
// the record.
void Record(Call call) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back(std::move(call));
}

// Encodes each unit as UTF-8 by its size: 0xE9 takes the two-byte branch and gives C3 A9.
std::string Describe(const WCHAR* s) {
  if (!s) return "<null>";
  std::string out;
  for (; *s; ++s) {
    char32_t c = *s;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

NVXCom* NewNvxCom() { return static_cast<NVXCom*>(calloc(1, kNvxComSize)); }

// Takes only records from NewNvxCom, since it releases them with free.
int DeleteNvxCom(NVXCom* record) {
  if (!record) return 0;
  free(record);
  return 1;
}

}  // namespace uilib_stand_in
