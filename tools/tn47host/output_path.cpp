// Where a command's output file goes (output_path.h).
#include "output_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tn47host {

namespace {

// What a non-regular file is, for the refusal.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

// Only inspects the path and opens nothing. A missing file is accepted as new, while a link is
// replaced by the file it leads to.
bool ResolveOutputPath(const std::string& output, OutputPath* target, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = "cannot write \"" + output + "\": " + why;
    return false;
  };
  target->path = output;
  target->stream = false;
  struct stat st {};
  // lstat looks at the link itself; stat would report ENOENT for a dangling link, which would then
  // pass as a new file.
  if (lstat(output.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // a new file
    return refuse(std::strerror(errno));
  }
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(output.c_str(), resolved))
      return refuse(errno == ENOENT ? "it is a symbolic link to a missing file (not followed)"
                                    : std::string("its symbolic link cannot be followed: ") + std::strerror(errno));
    target->path = resolved;
    // Refreshes st, so the type checks below judge the link's destination.
    if (stat(resolved, &st) != 0) return refuse(std::strerror(errno));
  }
  if (S_ISREG(st.st_mode)) return true;
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    // Character devices such as /dev/null and FIFOs are accepted but marked, so the caller can
    // tell them from regular files.
    target->stream = true;
    return true;
  }
  return refuse(std::string("it is ") + KindOf(st.st_mode) + ", not a file");
}

}  // namespace tn47host
