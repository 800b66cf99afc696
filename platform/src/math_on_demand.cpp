// The math library loaded on its first use.
//
// The platform's own code and SQLite (its SQL math functions) call a few functions of libm, and the driver
// libraries and the host tool call sincos and lround, yet a print calls none of them. Linked as usual, libm
// would be one more library that every process maps, relocates and binds at start (about ten page faults and
// as many system calls here). In builds made with TN47_MATH_ON_DEMAND the platform instead defines those
// functions itself: each call goes to libm's own function, found once by dlopen and dlsym on the first call
// to any of them, so results, errno and the floating-point environment are libm's. No image names libm then.
// sincos and lround are exported for the images linked with the platform (they bind to these definitions
// instead of naming libm); the others stay inside the platform. dlsym finds a name's default version, the one
// the linker binds a new link to. Sanitizer builds link libm directly (the sanitizers intercept some of
// these calls), and so does a platform built against SQLite's shared library, which names libm itself.
#ifdef TN47_MATH_ON_DEMAND

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void MathMissing(const char* name) {
  const char* why = ::dlerror();
  std::fprintf(stderr, "libplatform: cannot find %s in libm.so.6: %s\n", name, why ? why : "unknown error");
  std::abort();
}

// The address of libm's function name, looked up once per name (a race looks it up twice and stores the same
// address). errno is left as the caller had it: only the function called may change it.
template <typename Fn>
Fn Real(std::atomic<Fn>& slot, const char* name) {
  Fn fn = slot.load(std::memory_order_acquire);
  if (fn) return fn;
  const int saved = errno;
  static std::atomic<void*> library{nullptr};
  void* lib = library.load(std::memory_order_acquire);
  if (!lib) {
    lib = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) MathMissing(name);
    library.store(lib, std::memory_order_release);
  }
  ::dlerror();
  void* p = ::dlsym(lib, name);
  if (!p) MathMissing(name);
  fn = reinterpret_cast<Fn>(p);
  slot.store(fn, std::memory_order_release);
  errno = saved;
  return fn;
}

}  // namespace

#define TN47_MATH_EXPORT __attribute__((visibility("default")))

// double f(double)
#define TN47_MATH_1(name)                                  \
  extern "C" double name(double x) noexcept {              \
    static std::atomic<double (*)(double)> real{nullptr};  \
    return Real(real, #name)(x);                           \
  }
// double f(double, double)
#define TN47_MATH_2(name)                                          \
  extern "C" double name(double x, double y) noexcept {            \
    static std::atomic<double (*)(double, double)> real{nullptr};  \
    return Real(real, #name)(x, y);                                \
  }

TN47_MATH_1(acos)
TN47_MATH_1(acosh)
TN47_MATH_1(asin)
TN47_MATH_1(asinh)
TN47_MATH_1(atan)
TN47_MATH_1(atanh)
TN47_MATH_1(cos)
TN47_MATH_1(cosh)
TN47_MATH_1(exp)
TN47_MATH_1(log)
TN47_MATH_1(round)
TN47_MATH_1(sin)
TN47_MATH_1(sinh)
TN47_MATH_1(sqrt)
TN47_MATH_1(tan)
TN47_MATH_1(tanh)
TN47_MATH_1(trunc)
TN47_MATH_2(atan2)
TN47_MATH_2(fmod)
TN47_MATH_2(pow)

extern "C" int fegetround() noexcept {
  static std::atomic<int (*)()> real{nullptr};
  return Real(real, "fegetround")();
}

extern "C" int fesetround(int mode) noexcept {
  static std::atomic<int (*)(int)> real{nullptr};
  return Real(real, "fesetround")(mode);
}

extern "C" long double frexpl(long double x, int* exponent) noexcept {
  static std::atomic<long double (*)(long double, int*)> real{nullptr};
  return Real(real, "frexpl")(x, exponent);
}

extern "C" TN47_MATH_EXPORT long lround(double x) noexcept {
  static std::atomic<long (*)(double)> real{nullptr};
  return Real(real, "lround")(x);
}

extern "C" TN47_MATH_EXPORT void sincos(double x, double* s, double* c) noexcept {
  static std::atomic<void (*)(double, double*, double*)> real{nullptr};
  Real(real, "sincos")(x, s, c);
}

#endif  // TN47_MATH_ON_DEMAND
