// One C++ runtime per process: the program, the platform library and a library loaded at run time share the
// standard streams, type identities and exception handling, wherever the runtime itself is linked from.
#include <platform/win32.h>

#include "latin1_text.h"
#include "test_support.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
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

// The symbols an ELF file's own symbol table defines (not undefined ones), by name: its binding (STB_GLOBAL,
// STB_WEAK, STB_LOCAL). Functions and data objects only. Empty when the file cannot be read as a 64-bit ELF
// file with a symbol table.
std::map<std::string, int> DefinedSymbols(const fs::path& file) {
  std::map<std::string, int> out;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  void* map = ::fstat(fd, &st) == 0 && st.st_size > 0
                  ? ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                  : MAP_FAILED;
  ::close(fd);
  if (map == MAP_FAILED) return out;
  const auto size = static_cast<uint64_t>(st.st_size);
  const char* bytes = static_cast<const char*>(map);
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes);
  if (size >= sizeof(Elf64_Ehdr) && std::memcmp(bytes, ELFMAG, SELFMAG) == 0 && bytes[EI_CLASS] == ELFCLASS64 &&
      eh->e_shoff != 0 && eh->e_shoff + uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr) <= size) {
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
      if (sh[i].sh_type != SHT_SYMTAB || sh[i].sh_link >= eh->e_shnum) continue;
      const Elf64_Shdr& strings = sh[sh[i].sh_link];
      if (sh[i].sh_offset + sh[i].sh_size > size || strings.sh_offset + strings.sh_size > size) break;
      const auto* sym = reinterpret_cast<const Elf64_Sym*>(bytes + sh[i].sh_offset);
      for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k) {
        const int type = ELF64_ST_TYPE(sym[k].st_info);
        if (sym[k].st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT) ||
            sym[k].st_name >= strings.sh_size)
          continue;
        const char* name = bytes + strings.sh_offset + sym[k].st_name;
        out.emplace(std::string(name, strnlen(name, strings.sh_size - sym[k].st_name)),
                    ELF64_ST_BIND(sym[k].st_info));
      }
    }
  }
  ::munmap(map, size);
  return out;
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
       {"__cxa_begin_catch", "_ZSt9terminatev", "_ZNSt8ios_base4InitC1Ev", "_ZNSt6localeC1Ev"}) {
    const std::set<std::string> definers = Definers(symbol);
    std::string names;
    for (const std::string& d : definers) names += d + " ";
    EXPECT_EQ(definers.size(), 1u) << symbol << ": " << names;
  }
}

TEST_F(CxxRuntimeTest, ImagesHoldNoCopyOfWhatThePlatformKeepsToItself) {
  // Where the platform library carries the runtime it exports only what our images take from it; an image
  // that needs more takes a private copy from the runtime's archive when it is linked. A copy of a function
  // only costs room, but a copy of a data object (a facet's id, the exception globals) splits the runtime in
  // two. So no image of the build may define, as its own global, a runtime symbol the platform keeps local.
  Dl_info self{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&LoadLibraryW), &self) && self.dli_fname);
  const std::map<std::string, int> platform = DefinedSymbols(self.dli_fname);
  if (!platform.count("__cxa_begin_catch")) GTEST_SKIP() << "the runtime is not linked into the platform library";
  std::set<std::string> kept;
  for (const auto& [name, binding] : platform)
    if (binding == STB_LOCAL && (name.rfind("_Z", 0) == 0 || name.rfind("__cxa_", 0) == 0 ||
                                 name.rfind("__gxx_", 0) == 0 || name == "__dynamic_cast"))
      kept.insert(name);
  // (Optimised builds drop what nothing calls, std::locale::classic among it; the locale's set-up stays.)
  if (!kept.count("_ZNSt6locale7classicEv") && !kept.count("_ZNSt6locale13_S_initializeEv"))
    GTEST_SKIP() << "the platform library exports the whole runtime";

  // Every program and library of the build (the platform's own tree: tools, tests, benchmarks, the driver).
  const fs::path build = tn47test::DriverDir().parent_path();
  size_t read = 0;
  for (auto it = fs::recursive_directory_iterator(build); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename() == "CMakeFiles") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->is_symlink() || it->path() == fs::path(self.dli_fname)) continue;
    const std::map<std::string, int> defined = DefinedSymbols(it->path());
    read += !defined.empty();
    std::string copies;
    for (const auto& [name, binding] : defined)
      if (binding == STB_GLOBAL && kept.count(name)) copies += "\n  " + name;
    EXPECT_TRUE(copies.empty()) << it->path() << " holds its own copy of runtime symbols the platform library does "
                                << "not export; add them to cmake/runtime_exports.list (or run "
                                << "tools/runtime_exports/record_runtime_exports.py on a release build):" << copies;
  }
  EXPECT_GE(read, 3u);  // at least this program, tn47host and a driver library were read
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

// The library's exports the plain functions below call (they are passed as function pointers, so they cannot
// capture); set by each test before use.
void (*g_library_throw)(const char*) = nullptr;
void (*g_library_clean_up_through)(void (*)(), int*) = nullptr;
int g_program_cleaned = 0;
int g_library_cleaned = 0;
const std::exception* g_seen = nullptr;

struct CountOnExit {
  int* n;
  ~CountOnExit() { ++*n; }
};
// A program frame with a cleanup, between the library's throw and a handler further up.
void ProgramFrameOverLibraryThrow() {
  CountOnExit count{&g_program_cleaned};
  g_library_throw("through both");
}
void ProgramThrow() { throw std::invalid_argument("from the program"); }
void LibraryFrameOverProgramThrow() { g_library_clean_up_through(ProgramThrow, &g_library_cleaned); }

TEST_F(CxxRuntimeTest, UnwindingRunsEachImagesCleanups) {
  // Every image resumes the unwinding after its own cleanups; an exception passing frames of both must run
  // them all and still reach its handler, whichever image threw it and whichever catches it.
  g_library_throw = Export<void (*)(const char*)>("FixtureThrow");
  g_library_clean_up_through = Export<void (*)(void (*)(), int*)>("FixtureCleanUpThrough");
  ASSERT_TRUE(g_library_throw && g_library_clean_up_through);

  // Thrown in the library, through a program frame and a library frame, caught in the program.
  g_program_cleaned = g_library_cleaned = 0;
  try {
    g_library_clean_up_through(ProgramFrameOverLibraryThrow, &g_library_cleaned);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "through both");
  }
  EXPECT_EQ(g_program_cleaned, 1);
  EXPECT_EQ(g_library_cleaned, 1);

  // Thrown in the program, through a library frame, caught in the library.
  g_library_cleaned = 0;
  auto catcher = Export<bool (*)(void (*)(), char*, size_t)>("FixtureCatch");
  char what[64] = {};
  EXPECT_TRUE(catcher(LibraryFrameOverProgramThrow, what, sizeof what));
  EXPECT_STREQ(what, "from the program");
  EXPECT_EQ(g_library_cleaned, 1);
  EXPECT_EQ(std::uncaught_exceptions(), 0);
}

TEST_F(CxxRuntimeTest, CapturedExceptionsAreThrownAgainInEitherImage) {
  auto capture = Export<std::exception_ptr (*)(void (*)())>("FixtureCapture");
  auto rethrow = Export<void (*)(std::exception_ptr)>("FixtureRethrow");
  auto throw_on = Export<void (*)(void (*)())>("FixtureCatchAndThrowOn");
  g_library_throw = Export<void (*)(const char*)>("FixtureThrow");
  ASSERT_TRUE(capture && rethrow && throw_on && g_library_throw);

  EXPECT_EQ(capture([] {}), nullptr);

  // Captured in the library from a program throw; thrown again by the program and by the library, it is the
  // same object each time.
  const std::exception_ptr from_program = capture(ProgramThrow);
  ASSERT_NE(from_program, nullptr);
  const std::exception* first = nullptr;
  try {
    std::rethrow_exception(from_program);
  } catch (const std::invalid_argument& e) {
    first = &e;
    EXPECT_STREQ(e.what(), "from the program");
  }
  ASSERT_NE(first, nullptr) << "not caught by its type";
  try {
    rethrow(from_program);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(&e, first);
  }

  // Captured in the library from its own throw, thrown again by the program.
  const std::exception_ptr from_library = capture([] { g_library_throw("captured"); });
  try {
    std::rethrow_exception(from_library);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "captured");
  }

  // Caught and thrown on (`throw;`) by the library: the program catches the object it threw.
  g_seen = nullptr;
  bool caught = false;
  try {
    throw_on([] {
      try {
        ProgramThrow();
      } catch (const std::exception& e) {
        g_seen = &e;  // not handled here: thrown on to the library
        throw;
      }
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::invalid_argument& e) {
    caught = true;
    EXPECT_EQ(&e, g_seen);
    EXPECT_STREQ(e.what(), "from the program");
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(std::uncaught_exceptions(), 0);
}

// Calls the library so that its exception meets a frame that lets none out.
void ThroughNoexceptFrame() noexcept { g_library_clean_up_through(ProgramFrameOverLibraryThrow, &g_library_cleaned); }

TEST_F(CxxRuntimeTest, ExceptionWithoutHandlerTerminates) {
  // No handler: the runtime calls the terminate handler with the exception current, whether the unwinder
  // reaches the end of the thread's stack or a frame that lets no exception out.
  g_library_throw = Export<void (*)(const char*)>("FixtureThrow");
  g_library_clean_up_through = Export<void (*)(void (*)(), int*)>("FixtureCleanUpThrough");
  ASSERT_TRUE(g_library_throw && g_library_clean_up_through);
  const struct {
    const char* name;
    void (*run)();
  } cases[] = {
      {"end of a thread's stack", [] { std::thread(ProgramFrameOverLibraryThrow).join(); }},
      {"noexcept frame", [] { ThroughNoexceptFrame(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::cout.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::set_terminate([] {
        try {
          std::rethrow_exception(std::current_exception());
        } catch (const std::out_of_range& e) {
          _exit(std::string(e.what()) == "through both" ? 42 : 43);
        } catch (...) {
          _exit(44);
        }
      });
      c.run();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
  }
}

}  // namespace
