// One C++ runtime per process: the program, the platform library and a library loaded at run time share the
// standard streams, type identities and exception handling, wherever the runtime itself is linked from.
#include <platform/win32.h>

#include "latin1_text.h"
#include "test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;

namespace {

using platformtest::W;

// The files of the objects loaded in this process that define `symbol` themselves (not through a dependency).
std::set<std::string> Definers(const char* symbol) {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name ? info->dlpi_name : "");
        return 0;
      },
      &names);
  std::set<std::string> definers;
  for (const std::string& name : names) {
    void* handle = dlopen(name.empty() ? nullptr : name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) continue;
    Dl_info where{};
    if (void* at = dlsym(handle, symbol); at && dladdr(at, &where) && where.dli_fname &&
                                          fs::path(where.dli_fname).filename() == fs::path(name).filename()) {
      definers.insert(where.dli_fname);
    }
    dlclose(handle);
  }
  return definers;
}

class CxxRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = tn47test::DriverDir().parent_path() / "testfixtures" / "modules";
    module_ = LoadLibraryW(W((dir / "MODFIXTA.DLL").string()).c_str());
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  template <typename F>
  F Export(const char* name) {
    auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  HMODULE module_ = nullptr;
};

TEST_F(CxxRuntimeTest, OneRuntimeDefinesTheRuntimesFunctions) {
  // With a second runtime loaded (a shared one beside one linked into a library) each would define these.
  // (Not __cxa_throw: the address sanitizer's runtime defines it too, to see every throw.)
  for (const char* symbol :
       {"__cxa_begin_catch", "_ZSt9terminatev", "_ZNSt8ios_base4InitC1Ev", "_ZNSt6locale7classicEv"}) {
    const std::set<std::string> definers = Definers(symbol);
    std::string names;
    for (const std::string& d : definers) names += d + " ";
    EXPECT_EQ(definers.size(), 1u) << symbol << ": " << names;
  }
}

TEST_F(CxxRuntimeTest, LoadedLibrarySharesStreamsAndTypes) {
  EXPECT_EQ(Export<std::ostream* (*)()>("FixtureStandardOutput")(), &std::cout);
  EXPECT_EQ(*Export<const std::type_info* (*)()>("FixtureRuntimeErrorType")(), typeid(std::runtime_error));

  // Text written through std::cout by the program and by the library reaches standard output in order.
  tn47test::TempDir dir;
  const fs::path out = dir.path() / "stdout.txt";
  auto write = Export<void (*)(const char*)>("FixtureWrite");
  std::cout.flush();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) _exit(2);
    std::cout << "program 1, ";
    write("library, ");
    std::cout << "program 2" << std::endl;
    _exit(std::cout.good() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "program 1, library, program 2\n");
}

TEST_F(CxxRuntimeTest, ExceptionsCrossImagesBothWays) {
  // Thrown in the library, caught in the program by its type.
  auto thrower = Export<void (*)(const char*)>("FixtureThrow");
  try {
    thrower("from the library");
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "from the library");
  }
  // Thrown by the runtime's own code, caught in the program by its type; the program holds its own copy of
  // the type's description (it names it in code), which must still equal the runtime's.
  try {
    (void)std::string("ab").at(5);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(typeid(e), typeid(std::out_of_range));
    EXPECT_NE(dynamic_cast<const std::out_of_range*>(&e), nullptr);
  }
  // Thrown in the program (by the runtime's own code and by a throw expression), through the library's
  // frames, caught there as std::exception.
  auto catcher = Export<bool (*)(void (*)(), char*, size_t)>("FixtureCatch");
  char what[64] = {};
  EXPECT_TRUE(catcher([] { throw std::invalid_argument("from the program"); }, what, sizeof what));
  EXPECT_STREQ(what, "from the program");
  EXPECT_TRUE(catcher([] { (void)std::string("ab").at(5); }, what, sizeof what));
  EXPECT_NE(std::string(what).find("basic_string"), std::string::npos) << what;
  EXPECT_FALSE(catcher([] {}, what, sizeof what));
}

}  // namespace
