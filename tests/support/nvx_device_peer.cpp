// Starting and stopping the device peer, and its certificates.
#include "nvx_device_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

// Run and the peer's start both pass this on, so openssl and python3 inherit the test's
// environment.
extern char** environ;

namespace tn47test {

namespace {

// Runs a program with arguments (no shell), its output dropped; true when it exited 0.
bool Run(const std::vector<std::string>& args) {
  // The pointers borrow the strings in args, which outlive the spawn; the list must end with a
  // null pointer.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp searches PATH and returns the error number itself, so rc is tested rather than
  // errno.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal has no exit code and counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A key and a self-signed CA certificate in one run.
bool MakeCa(const std::filesystem::path& dir, const std::string& name) {
  // With -nodes the key is stored unencrypted, so openssl asks for no passphrase here or when
  // MakeLeaf signs with it. MakeLeaf finds the pair again by name: "ca" gives ca.key and ca.pem.
  return Run({"openssl",
              "req",
              "-x509",
              "-newkey",
              "ec",
              "-pkeyopt",
              "ec_paramgen_curve:prime256v1",
              "-nodes",
              "-keyout",
              (dir / (name + ".key")).string(),
              "-out",
              (dir / (name + ".pem")).string(),
              "-days",
              "2",
              "-subj",
              "/CN=" + name + " test CA",
              "-addext",
              "basicConstraints=critical,CA:TRUE",
              "-addext",
              "keyUsage=critical,keyCertSign"});
}

// A key and a server certificate for an address, signed by the CA, in one run.
bool MakeLeaf(const std::filesystem::path& dir, const std::string& name, const std::string& ca,
              const std::string& address) {
  // The CA's two files must already exist under the name passed in ca. The subject is the same for
  // every leaf; only the subjectAltName entry ties a certificate to its address.
  return Run({"openssl",
              "req",
              "-x509",
              "-newkey",
              "ec",
              "-pkeyopt",
              "ec_paramgen_curve:prime256v1",
              "-nodes",
              "-keyout",
              (dir / (name + ".key")).string(),
              "-out",
              (dir / (name + ".pem")).string(),
              "-days",
              "2",
              "-subj",
              "/CN=device",
              "-CA",
              (dir / (ca + ".pem")).string(),
              "-CAkey",
              (dir / (ca + ".key")).string(),
              "-addext",
              "basicConstraints=CA:FALSE",
              "-addext",
              "extendedKeyUsage=serverAuth",
              "-addext",
              "subjectAltName=IP:" + address});
}

}  // namespace

NvxCertificates::NvxCertificates(const std::string& address, const std::string& otherAddress) {
  // The keys are written unencrypted, so the folder is closed to other users before the first one
  // is made.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  // A failed CA skips the leaf, which could not be signed without it.
  ok_ = MakeCa(dir_.path(), "ca") && MakeLeaf(dir_.path(), "leaf", "ca", address);
  address_ = address;
  otherAddress_ = otherAddress;
}

// Each extra certificate differs from the leaf in one respect: "foreign" has the right address but
// another CA, "elsewhere" has the same CA but the other address. After a failure others_ stays
// false, so the next call makes them all again.
bool NvxCertificates::MakeOthers() {
  if (others_) return true;
  others_ = MakeCa(dir_.path(), "otherca") && MakeLeaf(dir_.path(), "foreign", "otherca", address_) &&
            MakeLeaf(dir_.path(), "elsewhere", "ca", otherAddress_);
  return others_;
}

NvxDevicePeer::NvxDevicePeer(const std::string& address, const NvxCertificates& certs, const std::string& certKind,
                             const std::string& fixtureJson)
    : address_(address) {
  // The fixture is in place before the peer starts, since its path goes on the command line.
  SetFixture(fixtureJson);
  const std::string script = (SourceDir() / "tests/support/nvx_device/nvx_device.py").string();
  const std::string fixture = (dir_.path() / "fixture.json").string();
  const std::string log = (dir_.path() / "requests.log").string();
  std::vector<std::string> args{"python3",   script,
                                "--address", address,
                                "--fixture", fixture,
                                "--log",     log,
                                "--cert",    certs.cert(certKind).string(),
                                "--key",     certs.key(certKind).string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The pipe carries the peer's standard output back here, for the READY line.
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // This copy of the write end has to go: while it is open, a peer that dies early would not give
  // end of file, and the loop below would wait for its timeout.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return;
  }
  // Stored before the wait, so that Stop can end a peer that starts but does not report its ports.
  pid_ = pid;
  // The READY line, waited for at most 20 s.
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  // The line may come in pieces, so they are joined until a newline is seen; end of file or a read
  // error ends the wait early.
  while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
    char buf[128];
    ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  // "READY 40001 40002" fills both ports. "READY 40001" fills only the first, so both are cleared
  // and ok() stays false.
  if (std::sscanf(line.c_str(), "READY %d %d", &configPort_, &apiPort_) != 2) {
    configPort_ = apiPort_ = 0;
    Stop();
  }
}

NvxDevicePeer::~NvxDevicePeer() { Stop(); }

// Waits until the child has exited, then forgets the pid, so a second call, such as the
// destructor's after an explicit Stop, does not signal a number the system may have given to
// another process.
void NvxDevicePeer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// The text goes to a second file in the same folder, which is then renamed over the fixture. A
// request served meanwhile reads either the old text or the new, not half of one. The inner block
// closes the stream first, so the data is written out before the rename.
void NvxDevicePeer::SetFixture(const std::string& json) {
  const auto tmp = dir_.path() / "fixture.json.new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << json;
  }
  std::filesystem::rename(tmp, dir_.path() / "fixture.json");
}

std::string NvxDevicePeer::Log() const { return ReadText(dir_.path() / "requests.log"); }

void NvxDevicePeer::ClearLog() {
  // With the error code, a log that does not exist yet is no exception; Log() then returns an
  // empty text.
  std::error_code ec;
  std::filesystem::remove(dir_.path() / "requests.log", ec);
}

// Matches at the start of the line only: "GET /configuration" counts "GET /configuration 200" and
// also the same request with another status.
int NvxDevicePeer::Count(const std::string& prefix) const {
  std::istringstream in(Log());
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

NvxSettingsFile::NvxSettingsFile(const std::filesystem::path& file, int configPort,
                                 const std::filesystem::path& trustFile, long connectTimeoutMs, long answerTimeoutMs,
                                 long answerCap)
    : file_(file) {
  // Copied at once, because the setenv below may invalidate the pointer. hadOld_ keeps a variable
  // that was set but empty apart from one that was not set.
  if (const char* old = std::getenv("TN47_NVX_INI")) {
    old_ = old;
    hadOld_ = true;
  }
  // The file is complete before the variable names it.
  Write(configPort, trustFile, connectTimeoutMs, answerTimeoutMs, answerCap);
  setenv("TN47_NVX_INI", file_.c_str(), 1);
}

// Restores the variable only; the settings file stays. Objects whose lives overlap must end in
// reverse order, or an older path comes back.
NvxSettingsFile::~NvxSettingsFile() {
  if (hadOld_)
    setenv("TN47_NVX_INI", old_.c_str(), 1);
  else
    unsetenv("TN47_NVX_INI");
}

// Replaces the whole file, so a caller changing one setting must pass the others again.
void NvxSettingsFile::Write(int configPort, const std::filesystem::path& trustFile, long connectTimeoutMs,
                            long answerTimeoutMs, long answerCap) {
  std::ofstream out(file_, std::ios::trunc);
  out << "[Settings]\nConfigPort=" << configPort << "\nTrustFile=" << trustFile.string()
      << "\nConnectTimeoutMs=" << connectTimeoutMs << "\nAnswerTimeoutMs=" << answerTimeoutMs
      << "\nAnswerCap=" << answerCap << "\n";
}

}  // namespace tn47test
