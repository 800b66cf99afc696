// runstat: runs a command several times and prints its median wall time and its peak memory.
//   runstat RUNS [-i IN] [-o OUT] [-d DIR] [-r PATH] -- COMMAND ARGS...
// Each run starts the command afresh (standard input from IN, standard output to OUT, else /dev/null) and is
// timed from the start of the process to its exit. With -r, PATH is removed before each run, outside the timed
// span: a command writing its output to PATH then makes a new file every time instead of replacing the last
// run's (on a file system that discards freed blocks at once, replacing a file waits for the disk). Prints one line:
// "<median seconds> <max resident KiB> <median CPU seconds>", where the peak is the largest of the runs and the CPU
// time is user plus system time (what the command costs whatever else the machine is doing). Exits 1 with a message
// when a run fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: runstat RUNS [-i IN] [-o OUT] [-d DIR] [-r PATH] -- COMMAND ARGS...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const char* in = "/dev/null";
  const char* out = "/dev/null";
  const char* dir = nullptr;
  const char* removed = nullptr;
  int i = 2;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) return 2;
    if (!std::strcmp(argv[i], "-i"))
      in = argv[i + 1];
    else if (!std::strcmp(argv[i], "-o"))
      out = argv[i + 1];
    else if (!std::strcmp(argv[i], "-d"))
      dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "-r"))
      removed = argv[i + 1];
    else
      return 2;
  }
  if (i + 1 >= argc) return 2;
  char** command = argv + i + 1;
  if (dir && ::chdir(dir) != 0) {
    std::perror(dir);
    return 1;
  }

  std::vector<double> times, cpu;
  long peakKiB = 0;
  for (int run = 0; run < runs; ++run) {
    if (removed && ::unlink(removed) != 0 && errno != ENOENT) {
      std::perror(removed);
      return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      std::fprintf(stderr, "runstat: cannot start %s: %s\n", command[0], std::strerror(rc));
      return 1;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return 1;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "runstat: %s failed (status %d)\n", command[0], status);
      return 1;
    }
    times.push_back(std::chrono::duration<double>(end - start).count());
    cpu.push_back(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  std::printf("%.6f %ld %.6f\n", median(times), peakKiB, median(cpu));
  return 0;
}
