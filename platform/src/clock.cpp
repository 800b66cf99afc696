// Tick count, wall clock and FILETIME/SYSTEMTIME conversions, with the test switches that fix them.
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/threads.h"

namespace {

constexpr ULONGLONG kTicksPerMs = 10000;  // FILETIME units (100 ns) per millisecond
constexpr ULONGLONG kTicksPerSecond = 10000000;
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ull;  // 1970-01-01 in FILETIME units

// An empty member means the real source is used. The three are independent, so time can be frozen
// while ticks run on. Members are read and written only with OverridesLock held.
struct ClockOverrides {
  std::optional<ULONGLONG> fixedTime;  // FILETIME units, UTC
  std::optional<ULONGLONG> fixedTicks;
  std::optional<LONG> localOffsetMinutes;
};

// Allocated once and never freed, like the overrides below, so a clock call made from a static
// destructor at exit still finds them.
std::mutex& OverridesLock() {
  static auto* m = new std::mutex();
  return *m;
}
ClockOverrides& Overrides() {
  static auto* o = new ClockOverrides();
  return *o;
}

ULONGLONG ToU64(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
FILETIME ToFileTime(ULONGLONG v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (valid far beyond 1601-30827).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // therefore belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays within 0-399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0 and 1 January gives 306. For 1970-01-01, y is
  // 1969, era 4, yoe 369 and doe 135080, so the result is 584388 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era: doe 146096 gives 145999 / 365 = 399, where without it the year would come out as 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March: 0 is March, 10 is January and 11 is February, which is why the last
  // two move y on by one.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1-12, since it indexes the table directly.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1601-01-01 to 1970-01-01.
constexpr long long kDays1601To1970 = 134774;

ULONGLONG RealNowFileTime() {
  auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return kUnixEpochAsFileTime + static_cast<ULONGLONG>(ns / 100);
}

ULONGLONG NowFileTime() {
  std::lock_guard<std::mutex> g(OverridesLock());
  if (Overrides().fixedTime) return *Overrides().fixedTime;
  return RealNowFileTime();
}

// Offset of local time from UTC at a given UTC instant, in FILETIME units (signed).
long long LocalOffset(ULONGLONG utc) {
  {
    // The lock is held only for this block, so the C library's zone lookup runs outside it. The
    // mutex is not recursive: callers must not hold it here.
    std::lock_guard<std::mutex> g(OverridesLock());
    if (Overrides().localOffsetMinutes)
      return static_cast<long long>(*Overrides().localOffsetMinutes) * 60 * static_cast<long long>(kTicksPerSecond);
  }
  // Signed arithmetic, because instants before 1970 give negative seconds.
  time_t t = static_cast<time_t>((static_cast<long long>(utc) - static_cast<long long>(kUnixEpochAsFileTime)) /
                                 static_cast<long long>(kTicksPerSecond));
  struct tm tmv;
  // An instant the C library cannot break down is treated as having no offset, so local time
  // equals UTC.
  if (!localtime_r(&t, &tmv)) return 0;
  return static_cast<long long>(tmv.tm_gmtoff) * static_cast<long long>(kTicksPerSecond);
}

void ToSystemTime(ULONGLONG v, SYSTEMTIME& st) {
  // Anything below a millisecond is dropped, so a round trip through SYSTEMTIME can lose up to
  // 9999 units.
  ULONGLONG ms = v / kTicksPerMs;
  long long days = static_cast<long long>(ms / 86400000ull);
  ULONGLONG rest = ms % 86400000ull;
  long long y;
  unsigned m, d;
  CivilFromDays(days - kDays1601To1970, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(rest / 3600000);
  st.wMinute = static_cast<WORD>(rest / 60000 % 60);
  st.wSecond = static_cast<WORD>(rest / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(rest % 1000);
}

ULONGLONG RealTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000ull + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000ull;
}

}  // namespace

ULONGLONG WINAPI GetTickCount64() {
  {
    std::lock_guard<std::mutex> g(OverridesLock());
    if (Overrides().fixedTicks) return *Overrides().fixedTicks;
  }
  return RealTicks();
}

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; a fixed count of 2^32 + 5
// reads as 5 here.
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  freq->QuadPart = static_cast<LONGLONG>(kTicksPerSecond);
  return TRUE;
}

// Reads the monotonic clock directly: neither a fixed tick count nor AdvanceFixedClock affects it.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Counts 100 ns steps, which must agree with the frequency reported above: 2 s and 500 ns give
  // 20000005.
  count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * static_cast<LONGLONG>(kTicksPerSecond) + ts.tv_nsec / 100;
  return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (ft) *ft = ToFileTime(NowFileTime());
}

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
  if (st) ToSystemTime(NowFileTime(), *st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  // Read once, so the offset belongs to the same instant it is added to.
  ULONGLONG utc = NowFileTime();
  ToSystemTime(static_cast<ULONGLONG>(static_cast<long long>(utc) + LocalOffset(utc)), *st);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  // Values with the top bit set are refused, which also keeps the year small enough for a WORD.
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ToSystemTime(ToU64(*ft), *st);
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  // The month is checked before DaysInMonth uses it as an index, so this order matters. wDayOfWeek
  // is ignored.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  long long days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970;
  // For 1601-01-02 00:00:01, days is 1 and ms is 86401000, which makes 864010000000 units.
  ULONGLONG ms = static_cast<ULONGLONG>(days) * 86400000ull + st->wHour * 3600000ull + st->wMinute * 60000ull +
                 st->wSecond * 1000ull + st->wMilliseconds;
  *ft = ToFileTime(ms * kTicksPerMs);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG v = ToU64(*ft);
  *local = ToFileTime(static_cast<ULONGLONG>(static_cast<long long>(v) + LocalOffset(v)));
  return TRUE;
}

// With a fixed offset set, this exactly undoes FileTimeToLocalFileTime, as the offset is then the
// same for every instant.
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG v = ToU64(*local);
  // The offset of the instant the local time names (close enough across a zone change; exact otherwise).
  long long off = LocalOffset(v);
  *ft = ToFileTime(static_cast<ULONGLONG>(static_cast<long long>(v) - off));
  return TRUE;
}

// Neither pointer may be null. Comparing the joined 64-bit values avoids a subtraction that could
// wrap.
LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
  ULONGLONG x = ToU64(*a), y = ToU64(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

namespace platform {

// Null returns to the real clock, and so does a date that SystemTimeToFileTime rejects, which also
// sets the last error.
void SetFixedSystemTime(const SYSTEMTIME* utc) {
  std::optional<ULONGLONG> v;
  if (utc) {
    FILETIME ft;
    if (SystemTimeToFileTime(utc, &ft)) v = ToU64(ft);
  }
  std::lock_guard<std::mutex> g(OverridesLock());
  Overrides().fixedTime = v;
}

// Positive is ahead of UTC: 120 makes local time two hours later, -300 five hours earlier. No
// range is checked.
void SetLocalTimeOffset(LONG minutesEastOfUtc) {
  std::lock_guard<std::mutex> g(OverridesLock());
  Overrides().localOffsetMinutes = minutesEastOfUtc;
}

void ClearLocalTimeOffset() {
  std::lock_guard<std::mutex> g(OverridesLock());
  Overrides().localOffsetMinutes.reset();
}

// The value is copied, so the pointer need not outlive the call; null returns to the monotonic
// clock.
void SetFixedTickCount(const ULONGLONG* ticks) {
  std::lock_guard<std::mutex> g(OverridesLock());
  if (ticks)
    Overrides().fixedTicks = *ticks;
  else
    Overrides().fixedTicks.reset();
}

// Moves only the clocks that are fixed and does nothing when neither is. 1500 ms adds 15000000
// units to the time and 1500 to the ticks, both under one lock so that no reader gets in between.
void AdvanceFixedClock(ULONGLONG ms) {
  std::lock_guard<std::mutex> g(OverridesLock());
  if (Overrides().fixedTime) *Overrides().fixedTime += ms * kTicksPerMs;
  if (Overrides().fixedTicks) *Overrides().fixedTicks += ms;
}

}  // namespace platform
