// CreateProcessW over posix_spawn: the program is a file of the mapped file system, its arguments the command
// line split by the platform's rules. A reaper thread per child waits for it and signals its handles.
#include "platform/processes.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "paths_internal.h"
#include "platform/strings.h"
#include "platform/threads.h"
#include "sync_internal.h"

extern char** environ;

using platform::KernelKind;
using platform::sync::StateChanged;
using platform::sync::StateLock;

namespace {

// What the process and thread handles of one child share; under StateLock.
struct ChildState {
  pid_t pid = 0;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
};

class ProcessObject : public platform::sync::Waitable {
 public:
  explicit ProcessObject(std::shared_ptr<ChildState> s) : Waitable(KernelKind::Process), state(std::move(s)) {}
  bool Signalled(DWORD) const override { return state->finished; }
  bool Acquire(DWORD) override { return false; }
  std::shared_ptr<ChildState> state;
};

// Children not yet ended (under StateLock) and the count of every start.
size_t g_running = 0;
size_t g_started = 0;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool HasExtension(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  const size_t dot = path.find_last_of(u'.');
  return dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash);
}

// The host path of an existing regular file, or nullopt with the platform's error.
std::optional<std::string> ProgramFile(std::u16string_view path, DWORD* error) {
  auto host = platform::fsmap::MapPath(path);
  if (!host) {
    *error = ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  struct stat st {};
  if (stat(host->c_str(), &st) != 0) {
    *error = platform::fsmap::ErrorFromErrno(errno, *host);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  return host;
}

// The program named by a command line without an application name.
std::optional<std::string> ProgramOfCommandLine(std::u16string_view line, DWORD* error) {
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  line.remove_prefix(at);
  *error = ERROR_FILE_NOT_FOUND;
  if (line.empty()) {
    *error = ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  // A name without an extension is tried with ".exe" first, as the platform does, then as it stands (a
  // program of the host system).
  auto tryName = [&](const std::u16string& name) -> std::optional<std::string> {
    if (!HasExtension(name))
      if (auto withExe = ProgramFile(name + u".exe", error)) return withExe;
    return ProgramFile(name, error);
  };
  if (line[0] == u'"') {
    const size_t close = line.find(u'"', 1);
    return tryName(std::u16string(line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1)));
  }
  // Unquoted: each blank may end the program's name; the first prefix that is a file wins.
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && !IsBlank(line[i])) continue;
    if (auto found = tryName(std::u16string(line.substr(0, i)))) return found;
    if (i == line.size()) break;
  }
  return std::nullopt;
}

// A UTF-16 environment block (NUL-separated, ending with an empty string) as "name=value" texts.
std::vector<std::string> EnvironmentOf(const WCHAR* block) {
  std::vector<std::string> out;
  while (block && *block) {
    std::u16string_view entry(block);
    out.push_back(platform::WideToUtf8(entry));
    block += entry.size() + 1;
  }
  return out;
}

}  // namespace

namespace platform {

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == u'\\') ++n, ++i;
        if (i < line.size() && line[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(n, u'\\');
        }
      } else if (line[i] == u'"') {
        // A doubled quote inside a quoted part is a literal quote.
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

bool WaitForStartedProcesses(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(StateLock());
  return StateChanged().wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return g_running == 0; });
}

size_t StartedProcessCount() {
  std::lock_guard<std::mutex> g(StateLock());
  return g_started;
}

}  // namespace platform

BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                           LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation) {
  if (!processInformation || !startupInfo || (!applicationName && !commandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (creationFlags & CREATE_SUSPENDED) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  DWORD error = ERROR_FILE_NOT_FOUND;
  std::optional<std::string> program =
      applicationName ? ProgramFile(applicationName, &error) : ProgramOfCommandLine(commandLine, &error);
  if (!program) {
    SetLastError(error);
    return FALSE;
  }
  if (access(program->c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<std::string> args;
  if (commandLine)
    for (const std::u16string& a : platform::SplitCommandLine(commandLine)) args.push_back(platform::WideToUtf8(a));
  if (args.empty()) args.push_back(platform::WideToUtf8(applicationName));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envTexts;
  std::vector<char*> envp;
  char** childEnv = environ;
  if (environment) {
    if (!(creationFlags & CREATE_UNICODE_ENVIRONMENT)) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  // ANSI environment blocks are not supported
      return FALSE;
    }
    envTexts = EnvironmentOf(static_cast<const WCHAR*>(environment));
    for (std::string& e : envTexts) envp.push_back(e.data());
    envp.push_back(nullptr);
    childEnv = envp.data();
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::optional<std::string> folder;
  if (currentDirectory) {
    folder = platform::fsmap::MapPath(currentDirectory);
    struct stat st {};
    if (!folder || stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      posix_spawn_file_actions_destroy(&actions);
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), childEnv);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(rc == EACCES ? ERROR_ACCESS_DENIED : rc == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_EXE_FORMAT);
    return FALSE;
  }
  auto state = std::make_shared<ChildState>();
  state->pid = pid;
  {
    std::lock_guard<std::mutex> g(StateLock());
    ++g_running;
    ++g_started;
  }
  try {
    std::thread([state] {
      int status = 0;
      while (waitpid(state->pid, &status, 0) < 0 && errno == EINTR) {
      }
      {
        std::lock_guard<std::mutex> g(StateLock());
        state->exitCode =
            WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 128 + static_cast<DWORD>(WTERMSIG(status));
        state->finished = true;
        --g_running;
      }
      StateChanged().notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the child is still started; it is collected by no one, which only leaves a zombie.
    std::lock_guard<std::mutex> g(StateLock());
    --g_running;
  }
  processInformation->hProcess = platform::RegisterKernelObject(std::make_shared<ProcessObject>(state));
  processInformation->hThread = platform::RegisterKernelObject(std::make_shared<ProcessObject>(state));
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto p = platform::LookupKernel<ProcessObject>(process, KernelKind::Process);
  if (!p || !exitCode) {
    SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(StateLock());
  *exitCode = p->state->exitCode;
  return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE process) {
  auto p = platform::LookupKernel<ProcessObject>(process, KernelKind::Process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(p->state->pid);
}
