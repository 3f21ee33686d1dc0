// Threads, mutexes and events: exclusion, waking, time-outs and the races
// between a set and a time-out.  Also built with ThreadSanitizer.
#include "guThread.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "guBase.h"
#include "guDebugCapture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using gutest::DebugCapture;

// Writes a handle as the decimal number that the trace lines show, so expected lines can be built
// from it.
std::string handleText(const void *handle) { return std::to_string((long)(intptr_t)handle); }

// Polls cond for up to two seconds; false when it never held.
template <typename Cond>
bool eventually(Cond cond)
{
    // The deadline is taken from the steady clock, so a change of the system time cannot shorten
    // or stretch the wait.
    Clock::time_point end = Clock::now() + std::chrono::seconds(2);
    while (!cond()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// Reads the number of waiters under the event's own mutex, since waiting threads change it
// meanwhile. Tests poll this before a set or pulse, so that the call meets threads that already
// wait.
int waiting(guEvent *e)
{
    pthread_mutex_lock(&e->mutex);
    int n = e->num_wait;
    pthread_mutex_unlock(&e->mutex);
    return n;
}

void *returnData(void *data) { return data; }

// Ends through guExitThread instead of a return; the pointer passed there must reach guWaitThread
// like a returned one.
void *exitWithData(void *data)
{
    guExitThread(data);
}

struct StackProbe {
    size_t stack = 0;
    guThreadId self = 0;
};

// Asks the running thread for its real stack size rather than trusting what was requested. If the
// query fails, stack stays 0 and the caller's size check fails too.
void *probeStack(void *data)
{
    StackProbe *probe = (StackProbe *)data;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &probe->stack);
        pthread_attr_destroy(&attr);
    }
    probe->self = guGetCurrentThreadId();
    return nullptr;
}

// A freshly initialised attribute object holds the system's default stack size, which serves as
// the lower bound for small requests.
size_t defaultStackSize()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

TEST(guThread, WaitGivesTheResultOnceAndTraces)
{
    DebugCapture debug(100);
    // The number travels as a pointer through the thread function and comes back from guWaitThread
    // as a long.
    guThread *thread = guCreateThread(0, nullptr, returnData, (void *)42);
    ASSERT_NE(thread, nullptr);
    std::string h = handleText(thread);
    EXPECT_EQ(guWaitThread(thread), 42);
    // The id is cleared by the join. That is how a second wait can tell there is nothing left to
    // join, as joining a pthread twice is undefined.
    EXPECT_EQ(guGetThreadId(thread), (guThreadId)0);
    // A second wait has no thread to join.
    EXPECT_EQ(guWaitThread(thread), 1);
    guDestroyThread(thread);
    // The destroy adds no line of its own, because a thread already joined needs no detach.
    EXPECT_EQ(debug.lines(), "createThreadPT: thread created: thread = " + h + "\n"
                             "waitThreadPT: thread = " + h + "\n"
                             "waitThreadPT: done: status = 42\n"
                             "waitThreadPT: no thread to join: thread = " + h + "\n");

    thread = guCreateThread(0, nullptr, exitWithData, (void *)7);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(guWaitThread(thread), 7);
    guDestroyThread(thread);

    EXPECT_EQ(guWaitThread(nullptr), -2);
    guDestroyThread(nullptr);
    EXPECT_EQ(guCreateThread(0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(guGetThreadId(nullptr), (guThreadId)0);
}

TEST(guThread, DestroyDetachesARunningThread)
{
    // The thread keeps away from the traced functions: the debug switches
    // are set while it runs.
    struct Shared {
        // The thread spins on go, so it is certain to be running still when its handle is
        // destroyed. Both flags are atomic because two threads use them without a lock.
        std::atomic<bool> go{false};
        std::atomic<bool> ran{false};
    } shared;
    auto body = [](void *data) -> void * {
        Shared *s = (Shared *)data;
        while (!s->go) std::this_thread::sleep_for(milliseconds(1));
        s->ran = true;
        return nullptr;
    };
    guThread *thread = guCreateThread(0, nullptr, body, &shared);
    ASSERT_NE(thread, nullptr);
    // The text is made while the handle is still valid, for use after the destroy.
    std::string h = handleText(thread);
    {
        // The capture ends with this block, before go lets the thread finish.
        DebugCapture debug(50);
        guDestroyThread(thread);
        EXPECT_EQ(debug.lines(), "destroyThreadPT: call pthread_detach for thread " + h + "\n");
    }
    shared.go = true;
    // After this store the thread no longer touches shared.
    EXPECT_TRUE(eventually([&] { return shared.ran.load(); }));
}

TEST(guThread, IdsAndStackSize)
{
    const size_t big = 16u << 20;
    const size_t fallback = defaultStackSize();
    struct Case {
        size_t asked;
        size_t at_least;
    } cases[] = {{big, big}, {0, fallback}, {64u << 10, fallback}};
    // 16u << 20 is 16 MiB and must be honoured. Zero and 64 KiB must both give at least the
    // default, so a small request never shrinks the stack below it.
    for (const Case &c : cases) {
        StackProbe probe;
        guThread *thread = guCreateThread(c.asked, nullptr, probeStack, &probe);
        ASSERT_NE(thread, nullptr);
        // Taken before the wait, because the join resets the id to 0.
        guThreadId id = guGetThreadId(thread);
        EXPECT_EQ(guEqThreadId(id, guGetCurrentThreadId()), 0);
        EXPECT_EQ(guWaitThread(thread), 0);
        // The probe may be read without a lock here: the join guarantees that the thread's writes
        // are complete and visible.
        EXPECT_EQ(guEqThreadId(probe.self, id), 1);
        EXPECT_GE(probe.stack, c.at_least) << c.asked;
        guDestroyThread(thread);
    }
    EXPECT_EQ(guEqThreadId(guGetCurrentThreadId(), pthread_self()), 1);
    // A stack no machine can give: no thread, and the handle is freed.
    StackProbe probe;
    EXPECT_EQ(guCreateThread((size_t)1 << 62, nullptr, probeStack, &probe), nullptr);
}

TEST(guThread, YieldIsACancellationPoint)
{
    std::atomic<bool> started{false};
    auto body = [](void *data) -> void * {
        ((std::atomic<bool> *)data)->store(true);
        // The loop has no exit of its own, so the thread can end only if guYieldThread acts on the
        // cancel request. Otherwise the wait below would hang.
        for (;;) guYieldThread();
    };
    guThread *thread = guCreateThread(0, nullptr, body, &started);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    pthread_cancel(guGetThreadId(thread));
    // A cancelled pthread gives PTHREAD_CANCELED as its join result, and guWaitThread passes it on
    // as a long.
    EXPECT_EQ(guWaitThread(thread), (long)(intptr_t)PTHREAD_CANCELED);
    guDestroyThread(thread);
}

// A refused level such as 50 returns 0 and leaves the old level in force. Low-level threads count
// as used at level 0 and not at 100. The test ends by setting 0 again, the level it began with.
TEST(guThreadLevel, OnlyZeroAndHundred)
{
    EXPECT_EQ(guIsThreadLevelVariable(), 1);
    EXPECT_EQ(guGetThreadLevel(), 0);
    EXPECT_EQ(guIsLowLevelThreadUsed(), 1);
    EXPECT_EQ(guSetThreadLevel(50), 0);
    EXPECT_EQ(guGetThreadLevel(), 0);
    EXPECT_EQ(guSetThreadLevel(100), 1);
    EXPECT_EQ(guGetThreadLevel(), 100);
    EXPECT_EQ(guIsLowLevelThreadUsed(), 0);
    EXPECT_EQ(guSetThreadLevel(0), 1);
    EXPECT_EQ(guIsLowLevelThreadUsed(), 1);
}

// Waiters on one event, each counting itself out when released.
class Waiters {
public:
    // Starts count threads that each wait once on the event. The event is borrowed, so it must
    // outlive this object; the tests use an inner block to make sure of that.
    Waiters(guEvent *e, int count) : e_(e)
    {
        for (int i = 0; i < count; i++)
            threads_.emplace_back([this] {
                if (guWaitEvent(e_)) released_++;
            });
    }
    ~Waiters()
    {
        // Blocks until each waiter has been released, so a test must set the event often enough
        // before its Waiters object goes out of scope.
        for (std::thread &t : threads_) t.join();
    }
    int released() const { return released_.load(); }

private:
    guEvent *e_;
    std::atomic<int> released_{0};
    std::vector<std::thread> threads_;
};

TEST(guEvent, AutoResetSetReleasesOneOfTwoWaiters)
{
    guEvent *e = guCreateEvent(0, 0);
    ASSERT_NE(e, nullptr);
    {
        Waiters w(e, 2);
        // Both threads must be waiting before the set, or the test would not show that one set
        // picks one out of two.
        ASSERT_TRUE(eventually([&] { return waiting(e) == 2; }));
        EXPECT_EQ(guSetEvent(e), 1);
        ASSERT_TRUE(eventually([&] { return w.released() == 1; }));
        // Gives a second waiter that was woken by mistake time to show up in the count.
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_EQ(w.released(), 1) << "the second waiter goes on waiting";
        EXPECT_EQ(waiting(e), 1);
        EXPECT_EQ(guSetEvent(e), 1);
        ASSERT_TRUE(eventually([&] { return w.released() == 2; }));
    }
    // 1 means the wait timed out, 0 that the event was signalled. Two sets released two waiters,
    // so nothing may be left over.
    EXPECT_EQ(guWaitEventTimeout(e, 0), 1) << "each set was consumed";
    EXPECT_EQ(guDestroyEvent(e), 1);
}

TEST(guEvent, ManualResetSetReleasesEveryWaiterAndStays)
{
    guEvent *e = guCreateEvent(1, 0);
    ASSERT_NE(e, nullptr);
    {
        Waiters w(e, 3);
        ASSERT_TRUE(eventually([&] { return waiting(e) == 3; }));
        EXPECT_EQ(guSetEvent(e), 1);
        EXPECT_TRUE(eventually([&] { return w.released() == 3; }));
    }
    // A manual-reset event stays signalled after releasing its waiters, so even a wait of 0 ms
    // succeeds until the reset.
    EXPECT_EQ(guWaitEventTimeout(e, 0), 0);
    EXPECT_EQ(guResetEvent(e), 1);
    EXPECT_EQ(guWaitEventTimeout(e, 20), 1);
    EXPECT_EQ(guDestroyEvent(e), 1);
}

TEST(guEvent, InitialStateAndReset)
{
    struct Case {
        int manual, initial;
        // An auto-reset event created signalled satisfies one wait and times out on the next,
        // giving 0, 1. A manual-reset one satisfies both, giving 0, 0.
        int first, second;  // two waits of 0 ms in a row
    } cases[] = {{0, 1, 0, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}, {1, 0, 1, 1}};
    for (const Case &c : cases) {
        guEvent *e = guCreateEvent(c.manual, c.initial);
        ASSERT_NE(e, nullptr);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(guWaitEventTimeout(e, 0), c.first) << c.manual << c.initial;
        EXPECT_EQ(guWaitEventTimeout(e, 0), c.second) << c.manual << c.initial;
        // A time-out of 0 only looks at the state; the generous limit allows for a slow machine.
        EXPECT_LT(Clock::now() - start, milliseconds(500));
        EXPECT_EQ(guSetEvent(e), 1);
        // A reset takes back a set that nobody has consumed, in both kinds of event.
        EXPECT_EQ(guResetEvent(e), 1);
        EXPECT_EQ(guWaitEventTimeout(e, 10), 1);
        EXPECT_EQ(guDestroyEvent(e), 1);
    }
}

TEST(guEvent, PulseReleasesOneWaiterAndLeavesItUnsignalled)
{
    for (int manual = 0; manual <= 1; manual++) {
        guEvent *e = guCreateEvent(manual, 0);
        ASSERT_NE(e, nullptr);
        // Nobody waits: nothing stays signalled.
        EXPECT_EQ(guPulseEvent(e), 1);
        EXPECT_EQ(guWaitEventTimeout(e, 100), 1) << manual;
        {
            Waiters w(e, 1);
            // A pulse leaves nothing behind for latecomers, so the waiter must be counted before
            // the pulse is sent.
            ASSERT_TRUE(eventually([&] { return waiting(e) == 1; }));
            EXPECT_EQ(guPulseEvent(e), 1);
            EXPECT_TRUE(eventually([&] { return w.released() == 1; })) << manual;
        }
        EXPECT_EQ(guWaitEventTimeout(e, 0), 1) << manual;
        // A set event pulsed with nobody waiting is cleared.
        guSetEvent(e);
        // The pulse also removes the signal left by the set before it, for manual-reset events
        // too.
        guPulseEvent(e);
        EXPECT_EQ(guWaitEventTimeout(e, 0), 1) << manual;
        EXPECT_EQ(guDestroyEvent(e), 1);
    }
}

// The timed wait reports a null event as -1 because 0 already means signalled and 1 timed out. The
// other calls use 0 for failure.
TEST(guEvent, NullEventsFail)
{
    EXPECT_EQ(guWaitEventTimeout(nullptr, 0), -1);
    EXPECT_EQ(guWaitEvent(nullptr), 0);
    EXPECT_EQ(guSetEvent(nullptr), 0);
    EXPECT_EQ(guResetEvent(nullptr), 0);
    EXPECT_EQ(setOrResetEvent(nullptr, 1), 0);
    EXPECT_EQ(guPulseEvent(nullptr), 0);
    EXPECT_EQ(guDestroyEvent(nullptr), 0);
}

TEST(guEvent, TracesWithTheirLabels)
{
    guEvent *e = guCreateEvent(0, 0);
    ASSERT_NE(e, nullptr);
    DebugCapture debug(50);
    guSetEvent(e);
    // The event is already set, so this wait ends at once; num_wait = 1 in its trace is the
    // calling thread itself.
    guWaitEventTimeout(e, 0);
    guPulseEvent(e);
    EXPECT_EQ(debug.lines(),
              "setOrResetEventPT: in: signal_flag = 1\n"
              "setOrResetEventPT: original event->signal_flag = 0\n"
              "setOrResetEventPT: call pthread_cond_signal\n"
              "setOrResetEventPT: updated event->signal_flag = 1\n"
              "setOrResetEventPT: done: flag = 1\n"
              "waitEventTimeoutPT: wait...\n"
              "waitEventTimeoutPT: signal_flag = 1, num_wait = 1\n"
              "waitEventTimeoutPT: done: ret = 0\n"
              "pulseEventPT: in\n"
              "pulseEventPT: done: flag = 1\n");
    guDestroyEvent(e);
}

// Gives only the part within the current second, 0 to 999,999,999, not the whole time.
long monotonicNanoseconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_nsec;
}

TEST(guEvent, TimeOutsLastTheirTimeWithTheSecondCarried)
{
    guEvent *e = guCreateEvent(0, 0);
    ASSERT_NE(e, nullptr);
    // Start late in a second, so the deadline's nanoseconds pass a whole second.
    while (monotonicNanoseconds() < 900000000L) std::this_thread::sleep_for(milliseconds(5));
    Clock::time_point start = Clock::now();
    // From 900,000,000 ns on, adding 999 ms gives at least 1,899,000,000 ns, which must become one
    // more second and 899,000,000 ns. A timed condition wait rejects a nanosecond field of a whole
    // second or more, so without the carry the wait would not last its time.
    EXPECT_EQ(guWaitEventTimeout(e, 999), 1);
    Clock::duration took = Clock::now() - start;
    EXPECT_GE(took, milliseconds(999));
    EXPECT_LT(took, milliseconds(1500));
    start = Clock::now();
    EXPECT_EQ(guWaitEventTimeout(e, 0), 1);
    EXPECT_LT(Clock::now() - start, milliseconds(500));
    guDestroyEvent(e);
}

TEST(guEvent, VeryLongAndUnlimitedWaitsEndAtTheSet)
{
    // Negative times mean no limit. LONG_MAX and 10^12 ms, about 31 years, check that a huge time
    // does not overflow into a deadline already past.
    const long limits[] = {-1, -5, LONG_MAX, 1000L * 1000 * 1000 * 1000};
    for (long msec : limits) {
        guEvent *e = guCreateEvent(0, 0);
        ASSERT_NE(e, nullptr);
        // -2 is not a result of the timed wait, so it marks a waiter that has not returned.
        std::atomic<int> result{-2};
        std::thread waiter([&] { result = guWaitEventTimeout(e, msec); });
        ASSERT_TRUE(eventually([&] { return waiting(e) == 1; }));
        std::this_thread::sleep_for(milliseconds(20));
        EXPECT_EQ(result.load(), -2) << msec << ": still waiting";
        guSetEvent(e);
        waiter.join();
        EXPECT_EQ(result.load(), 0) << msec;
        guDestroyEvent(e);
    }
}

// A set that lands as a timed wait runs out is reported by that wait or by
// the next one; for an auto-reset event by exactly one of them.
TEST(guEvent, ASetRacingATimeOutIsNeverLost)
{
    for (int manual = 0; manual <= 1; manual++) {
        guEvent *e = guCreateEvent(manual, 0);
        ASSERT_NE(e, nullptr);
        int reported_late = 0;
        for (int i = 0; i < 150; i++) {
            std::atomic<int> first{-2};
            std::thread waiter([&] { first = guWaitEventTimeout(e, 2); });
            // The delay runs through 0, 500, up to 3500 microseconds around the 2 ms time-out, so
            // some sets come before it, some close to it and some after.
            std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 8)));
            guSetEvent(e);
            waiter.join();
            // The waiter has been joined, so this second look finds just what the first wait left
            // behind.
            int next = guWaitEventTimeout(e, 0);
            if (manual) {
                EXPECT_EQ(next, 0) << i;
            } else {
                // The comparison of the two booleans demands that exactly one wait saw the set:
                // both would mean it was delivered twice, neither that it was lost.
                EXPECT_NE(first.load() == 0, next == 0) << i << ": " << first << " " << next;
            }
            if (first == 1) reported_late++;
            // Clears the manual-reset event, which would otherwise let the next round's wait
            // succeed before its set.
            guResetEvent(e);
        }
        // Guards the test itself: if no wait ever timed out, the race would not have been
        // exercised.
        EXPECT_GT(reported_late, 0) << "some sets should have come after the time-out";
        guDestroyEvent(e);
    }
}

TEST(guMutex, KeepsOthersOutUntilUnlocked)
{
    guMutex *m = guCreateMutex("counter");
    ASSERT_NE(m, nullptr);
    // Deliberately not atomic: only the mutex protects it. Four threads of 20,000 steps must give
    // 80,000, and an overlap could lose steps.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                ASSERT_EQ(guLockMutex(m), 1);
                counter++;
                ASSERT_EQ(guUnlockMutex(m), 1);
            }
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    guDestroyMutex(m);
}

TEST(guMutex, WaitReturnsOnceTheHolderUnlocks)
{
    guMutex *m = guCreateMutex(nullptr);
    ASSERT_EQ(guLockMutex(m), 1);
    std::atomic<bool> unlocked{false};
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        EXPECT_EQ(guWaitMutex(m), 1);
        // The flag is set before the mutex is unlocked, so a wait that returns and finds it false
        // came back while the mutex was still held.
        EXPECT_TRUE(unlocked.load());
        waited = true;
    });
    // Gives the waiter time to reach the mutex and return too early if the wait did not block. A
    // waiter that starts late does no harm to the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waited.load());
    unlocked = true;
    ASSERT_EQ(guUnlockMutex(m), 1);
    waiter.join();
    EXPECT_TRUE(waited.load());
    // The wait leaves the mutex free.
    EXPECT_EQ(guLockMutex(m), 1);
    EXPECT_EQ(guUnlockMutex(m), 1);
    guDestroyMutex(m);
}

TEST(guMutex, NullHandlesFail)
{
    EXPECT_EQ(guLockMutex(nullptr), 0);
    EXPECT_EQ(guUnlockMutex(nullptr), 0);
    EXPECT_EQ(guWaitMutex(nullptr), 0);
    guDestroyMutex(nullptr);
    // The PT functions are called directly here, to check that they also work on a handle without
    // the gu functions around them.
    guMutex *m = createMutexPT();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(lockMutexPT(m), 1);
    EXPECT_EQ(unlockMutexPT(m), 1);
    destroyMutexPT(m);
}

}  // namespace
