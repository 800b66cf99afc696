// Critical sections, interlocked counters, threads, events, mutexes and waits with time-outs.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Exercises the Win32 synchronisation calls from the test thread and from a rival thread competing
// for the same object. Results produced on another thread travel back through captured locals or a
// thread exit code, and they are asserted only after a join or a successful wait, so the write
// comes before the read. Many steps depend on the state left by the step before, such as a signal
// already consumed or an ownership count still open, so their order matters. Elapsed time is
// measured on the steady clock, which a change of the system time cannot disturb.
long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // This second entry raises the recursion count to 2, so two leaves are needed before another
  // thread can get in.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner may enter again
  EXPECT_EQ(cs.RecursionCount, 2);
  bool otherGot = true;
  // The rival only tries to enter. A blocking enter would deadlock, because the owner is waiting
  // in join.
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs) != FALSE; }).join();
  EXPECT_FALSE(otherGot);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    otherGot = TryEnterCriticalSection(&cs) != FALSE;
    // Ownership belongs to the entering thread, so it has to leave before it ends. Otherwise the
    // counting threads below would block for good.
    if (otherGot) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherGot);

  // Many threads adding under the section lose no update.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        // The counter is a plain long, so the section alone keeps the read, add and write
        // together: 4 threads times 10000 gives exactly 40000.
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&cs);
}

// Increment and decrement return the new value, while exchange, add and compare-exchange return
// the old one. The value runs 5, 6, 5, 9, 12.
TEST(Interlocked, ReturnValuesAndAtomicity) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  // The comparand is the last argument: 7 differs from 12, so 1 is not stored. The failed and the
  // successful call both return 12, which is why v is checked after each.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  LONG shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 40000);
}

// The parameter is never dereferenced. It carries a small integer inside the pointer value, and
// the thread hands it back as its exit code, so 42 goes in and 42 comes out.
DWORD WINAPI ReturnParam(LPVOID p) {
  SetLastError(ERROR_ACCESS_DENIED);  // a thread's last error is its own
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}

// Exit code 7 means the event was signalled within five seconds and 8 means any other outcome, so
// the creator can tell them apart.
DWORD WINAPI WaitForEvent(LPVOID p) {
  return WaitForSingleObject(static_cast<HANDLE>(p), 5000) == WAIT_OBJECT_0 ? 7 : 8;
}

TEST(Threads, ExitCodeWaitAndSuspend) {
  // Gives the creating thread a known last error, so the check after the wait can show that
  // ReturnParam's own error did not reach it.
  SetLastError(ERROR_SUCCESS);
  DWORD tid = 0;
  HANDLE t = CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<LPVOID>(42), 0, &tid);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(tid, 0u);
  EXPECT_NE(tid, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(t), tid);
  // The exit code is final only once the thread has ended, so the wait must come before reading
  // it.
  EXPECT_EQ(WaitForSingleObject(t, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(t));

  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE s = CreateThread(nullptr, 0, WaitForEvent, ev, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(GetExitCodeThread(s, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // A suspended thread has not run, so its handle cannot become signalled and the wait uses up its
  // 50 ms.
  EXPECT_EQ(WaitForSingleObject(s, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  // The return value is the previous suspend count; 1 means this call brought it to zero and the
  // thread may run.
  EXPECT_EQ(ResumeThread(s), 1u);
  // A manual-reset event stays set, so it does not matter whether the thread has already reached
  // its wait.
  SetEvent(ev);
  EXPECT_EQ(WaitForSingleObject(s, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(GetExitCodeThread(s, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(s);
  CloseHandle(ev);
}

TEST(Events, ManualAndAutoResetWithTimeouts) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoEv = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(manual, 60), static_cast<DWORD>(WAIT_TIMEOUT));
  // The bound lies 5 ms under the requested 60, which tolerates a wait that ends slightly early by
  // this clock.
  EXPECT_GE(ElapsedMs(start), 55);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // stays set
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // reset by the wait

  // A waiter on another thread is released by SetEvent.
  std::thread setter([&] {
    // The delay lets the main thread reach its wait first. If it does not, the event holds the
    // signal and the wait still succeeds.
    Sleep(30);
    SetEvent(autoEv);
  });
  EXPECT_EQ(WaitForSingleObject(autoEv, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  setter.join();

  HANDLE both[] = {manual, autoEv};
  // Neither event is set here: manual was reset above and the last wait consumed the signal of
  // autoEv.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(autoEv);
  // The result is offset by the array index of the signalled handle, and autoEv sits at index 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  SetEvent(autoEv);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  // Waiting for all took nothing: the auto-reset event is still set.
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  SetEvent(autoEv);
  SetEvent(manual);
  // With both set, waiting for all succeeds and consumes the auto-reset signal, as the next wait
  // shows.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  CloseHandle(manual);
  CloseHandle(autoEv);
  // Stores a value different from the expected error, so the later check proves that the failing
  // call set it.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(manual));
}

TEST(Events, NamesAreSharedInTheProcess) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"tn47-test-event");
  // Creating under an existing name still succeeds. The last error alone tells opening from
  // creating, so it must be read before another call can change it.
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, u"tn47-test-event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  SetLastError(0xdeadbeef);
  // Events and mutexes share one set of names, so a name held by an event cannot be used for a
  // mutex.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"tn47-test-event"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Mutexes, OwnershipRecursionAndAbandonment) {
  // The caller owns the mutex from creation, so the wait below is its second acquisition.
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // recursive for the owner
  DWORD otherWait = 0;
  BOOL otherRelease = TRUE;
  DWORD otherError = 0;
  std::thread([&] {
    otherWait = WaitForSingleObject(m, 20);
    otherRelease = ReleaseMutex(m);
    // The error is read on the thread that failed, since the main thread could not see it after
    // the join.
    otherError = GetLastError();
  }).join();
  EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  // The two releases above matched the creation and the wait, so the mutex is no longer owned and
  // a third is refused.
  EXPECT_FALSE(ReleaseMutex(m));

  // A thread that ends while owning the mutex leaves it abandoned: the next waiter gets it and is told.
  std::thread([&] { otherWait = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_OBJECT_0));
  // An abandoned result still grants ownership, which is why the release after it succeeds.
  EXPECT_EQ(WaitForSingleObject(m, 1000), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

// An empty handle list is a bad parameter, whereas a list holding a null entry is a bad handle.
TEST(Waits, BadArguments) {
  HANDLE none[1] = {nullptr};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WaitForMultipleObjects(0, none, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WaitForMultipleObjects(1, none, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace

TEST(Threads, PriorityIsKeptPerThreadAndCheckedOnEntry) {
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  // The exit code is the priority plus 100, so above normal, which is 1, comes back as 101.
  auto body = [](LPVOID) -> DWORD { return static_cast<DWORD>(GetThreadPriority(GetCurrentThread()) + 100); };
  // Starting suspended guarantees that the priority is set before the body reads it.
  HANDLE t = CreateThread(nullptr, 0, body, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);
  ResumeThread(t);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 101u) << "the thread sees the priority it was given";
  CloseHandle(t);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x1234)), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Waits, MessageWaitWakesForAnObjectOrAPostedMessageAndSleepsOtherwise) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(stop, nullptr);
  // Nothing signalled, nothing posted: the time-out.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &stop, FALSE, 30, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  // A message posted from another thread wakes an endless wait with the index after the objects.
  const DWORD self = GetCurrentThreadId();
  std::thread poster([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostThreadMessageW(self, WM_USER + 5, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  poster.join();
  MSG msg;
  // The wait only reports the message. Removing it is a separate step, and it leaves the queue
  // empty for the next case.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
  // Without a QS_ bit the message does not count.
  PostThreadMessageW(self, WM_USER + 6, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &stop, FALSE, 20, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // The event set from another thread ends an endless wait.
  std::thread setter([stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(stop);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  setter.join();
  SetLastError(0xdeadbeef);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(stop);
}
