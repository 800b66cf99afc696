// What the modal loops record for tests and tools, and the installed user that answers them.
#include <mutex>

#include "platform/modal_hooks.h"

namespace platform::modal {
namespace {

// One mutex guards the installed user and the four lists; recorders append in call order, readers
// get snapshots, and each clear empties one list alone.
struct Records {
  std::mutex lock;
  ModalUser* user = nullptr;
  std::vector<MessageBoxRecord> boxes;
  std::vector<std::string> errors;
  std::vector<HelpCall> help;
  std::vector<ShellCall> shell;
};

// Allocated on first use and never deleted, so recording still works in destructors that run at
// process exit.
Records& R() {
  static auto* r = new Records();
  return *r;
}

// The returned copy is built before the guard unlocks, so no append can interleave. Pass only
// lists of R(), whose lock this takes.
template <class T>
std::vector<T> Copy(std::vector<T>& v) {
  std::lock_guard<std::mutex> g(R().lock);
  return v;
}
template <class T>
void Clear(std::vector<T>& v) {
  std::lock_guard<std::mutex> g(R().lock);
  v.clear();
}

}  // namespace

void SetModalUser(ModalUser* user) {
  std::lock_guard<std::mutex> g(R().lock);
  R().user = user;
}
// The lock covers just the pointer read; the user must outlive callers still holding it, even
// after SetModalUser replaces it.
ModalUser* CurrentModalUser() {
  std::lock_guard<std::mutex> g(R().lock);
  return R().user;
}

std::vector<MessageBoxRecord> MessageBoxRecords() { return Copy(R().boxes); }
void ClearMessageBoxRecords() { Clear(R().boxes); }
void RecordMessageBox(const MessageBoxRecord& box) {
  std::lock_guard<std::mutex> g(R().lock);
  R().boxes.push_back(box);
}

void RecordModalError(const std::string& message) {
  std::lock_guard<std::mutex> g(R().lock);
  R().errors.push_back(message);
}
std::vector<std::string> ModalErrors() { return Copy(R().errors); }
void ClearModalErrors() { Clear(R().errors); }

std::vector<HelpCall> HelpCalls() { return Copy(R().help); }
void ClearHelpCalls() { Clear(R().help); }
void RecordHelpCall(HelpCall call) {
  std::lock_guard<std::mutex> g(R().lock);
  R().help.push_back(std::move(call));
}

std::vector<ShellCall> ShellCalls() { return Copy(R().shell); }
void ClearShellCalls() { Clear(R().shell); }
// The by-value parameter is moved in, so any copying by the caller happens before the lock is
// taken.
void RecordShellCall(ShellCall call) {
  std::lock_guard<std::mutex> g(R().lock);
  R().shell.push_back(std::move(call));
}

}  // namespace platform::modal
