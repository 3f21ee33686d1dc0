// Threads, mutexes and events: exclusion, waking, time-outs and the races
// between a set and a time-out.  Also built with ThreadSanitizer.
#include "guThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "guBase.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(guMutex, KeepsOthersOutUntilUnlocked)
{
    guMutex *m = guCreateMutex("counter");
    ASSERT_NE(m, nullptr);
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
        EXPECT_TRUE(unlocked.load());
        waited = true;
    });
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
    guMutex *m = createMutexPT();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(lockMutexPT(m), 1);
    EXPECT_EQ(unlockMutexPT(m), 1);
    destroyMutexPT(m);
}

}  // namespace
