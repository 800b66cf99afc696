// Races a call among threads: each thread makes it once all of them are running, as first users of something
// made once would.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace tn47test {

// Calls probe on `count` threads released together and returns what each call gave, in thread order.
template <class Probe>
auto OnThreadsAtOnce(int count, Probe probe) -> std::vector<decltype(probe())> {
  std::atomic<int> ready{0};
  std::vector<decltype(probe())> seen(static_cast<std::size_t>(count));
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < count) std::this_thread::yield();
      seen[static_cast<std::size_t>(i)] = probe();
    });
  for (std::thread& t : threads) t.join();
  return seen;
}

}  // namespace tn47test
