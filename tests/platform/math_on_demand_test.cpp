// The math functions the platform gives the images linked with it (sincos, lround), which in release builds
// load libm on their first call and call libm's own: the same bits as libm's for every kind of argument,
// errno and the floating-point exception flags left as libm leaves them, and a first call from many threads
// at once safe. (In sanitizer builds the names bind to libm itself and the comparisons hold trivially.)
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

void* Libm() {
  static void* lib = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  return lib;
}

template <typename Fn>
Fn LibmOwn(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(Libm(), name));
}

// The SSE exception flags (lround and sincos compute in SSE registers), cleared by the call that reads them.
unsigned TakeFlags() {
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr & ~0x3Fu);
  return csr & 0x3Fu;
}

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> kArguments = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 0.49999999999999994, 1e-310, 1.0,
                                        3.14159265358979, -1e6 + 0.5, 1e15 + 0.5, 1e22, -1e300, 9.3e18, -9.3e18,
                                        kInf, -kInf, kNaN};

// The functions as this process binds them, called through pointers so that no call is worked out when compiled.
long (*volatile const bound_lround)(double) = &lround;
void (*volatile const bound_sincos)(double, double*, double*) = &sincos;

}  // namespace

TEST(MathFunctions, FirstCallKeepsErrnoAndResultsAreLibms) {
  auto ownLround = LibmOwn<long (*)(double)>("lround");
  auto ownSincos = LibmOwn<void (*)(double, double*, double*)>("sincos");
  ASSERT_NE(ownLround, nullptr);
  ASSERT_NE(ownSincos, nullptr);

  // However the function is found on its first call, errno is the caller's afterwards.
  errno = 4321;
  EXPECT_EQ(bound_lround(2.5), 3);
  EXPECT_EQ(errno, 4321);
  double s = 0, c = 0;
  errno = 1234;
  bound_sincos(0.0, &s, &c);
  EXPECT_EQ(errno, 1234);
  EXPECT_EQ(c, 1.0);

  for (double x : kArguments) {
    SCOPED_TRACE(x);
    TakeFlags();
    errno = 0;
    const long mine = bound_lround(x);
    const int myErrno = errno;
    const unsigned myFlags = TakeFlags();
    errno = 0;
    const long theirs = ownLround(x);
    EXPECT_EQ(mine, theirs);
    EXPECT_EQ(myErrno, errno);
    EXPECT_EQ(myFlags, TakeFlags());

    double s1 = 1, c1 = 1, s2 = 2, c2 = 2;
    errno = 0;
    bound_sincos(x, &s1, &c1);
    const int sincosErrno = errno;
    const unsigned sincosFlags = TakeFlags();
    errno = 0;
    ownSincos(x, &s2, &c2);
    EXPECT_EQ(Bits(s1), Bits(s2));
    EXPECT_EQ(Bits(c1), Bits(c2));
    EXPECT_EQ(sincosErrno, errno);  // EDOM for an infinity
    EXPECT_EQ(sincosFlags, TakeFlags());
  }
}

TEST(MathFunctions, FirstCallFromManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<long> rounded(kThreads);
  std::vector<double> sines(kThreads);
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([i, &rounded, &sines] {
      double c = 0;
      bound_sincos(0.5 * i, &sines[i], &c);
      rounded[i] = bound_lround(0.5 * i);
    });
  for (auto& t : threads) t.join();
  auto ownLround = LibmOwn<long (*)(double)>("lround");
  auto ownSincos = LibmOwn<void (*)(double, double*, double*)>("sincos");
  for (int i = 0; i < kThreads; ++i) {
    double s = 0, c = 0;
    ownSincos(0.5 * i, &s, &c);
    EXPECT_EQ(Bits(sines[i]), Bits(s)) << i;
    EXPECT_EQ(rounded[i], ownLround(0.5 * i)) << i;
  }
}
