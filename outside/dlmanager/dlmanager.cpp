// The profile download manager's stand-in: appends one line to the file named by TN47_DLMANAGER_LOG, made of
// the program's own file (as the system resolved it) and the arguments it received, separated by tabs, and
// ends. Without the variable it does nothing.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* log = std::getenv("TN47_DLMANAGER_LOG");
  if (!log || !*log) return 0;
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string line(self, n > 0 ? static_cast<size_t>(n) : 0);
  for (int i = 0; i < argc; ++i) {
    line += '\t';
    line += argv[i];
  }
  line += '\n';
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return 1;
  const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return ok ? 0 : 1;
}
