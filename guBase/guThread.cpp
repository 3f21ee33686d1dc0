// Threads, mutexes and events on POSIX threads; event deadlines run on the
// monotonic clock, so setting the time of day moves no time-out.
#include "guThread.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <type_traits>

#include "guBase.h"

// Waits test and clear the id as a number (0: nothing left to join).
static_assert(std::is_integral<pthread_t>::value, "thread ids must be integers");

namespace {

std::atomic<int> gu_thread_level{0};

long handleNumber(const void *handle) { return (long)(intptr_t)handle; }

// The absolute monotonic time msec milliseconds from now.
struct timespec deadlineAfter(long msec)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += msec / 1000;
    t.tv_nsec += (msec % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        t.tv_sec += 1;
    }
    return t;
}

// With the event's mutex held: 0 once signalled, 1 when msec ran out first.
int waitSignalled(guEvent *e, long msec)
{
    static const char *label = "waitEventTimeoutPT";
    if (msec < 0) {
        while (e->signal_flag == 0) {
            guDebug(100, label, "before pthread_cond_wait\n");
            pthread_cond_wait(&e->cond, &e->mutex);
            guDebug(100, label, "after pthread_cond_wait\n");
        }
        return 0;
    }
    struct timespec deadline = deadlineAfter(msec);
    while (e->signal_flag == 0) {
        guDebug(100, label, "before pthread_cond_wait\n");
        int rc = pthread_cond_timedwait(&e->cond, &e->mutex, &deadline);
        guDebug(100, label, "after pthread_cond_wait: retcode = %d\n", rc);
        if (rc != 0 && rc != EINTR) break;
    }
    // A set that lands while the wait times out is still reported here, so
    // it is never lost between this wait and the next.
    return e->signal_flag != 0 ? 0 : 1;
}

bool initEvent(guEvent *e)
{
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0) return false;
    bool made = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
                pthread_cond_init(&e->cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
    if (!made) return false;
    if (pthread_mutex_init(&e->mutex, nullptr) != 0) {
        pthread_cond_destroy(&e->cond);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

guThread *guCreateThread(size_t stack_size, void *unused, guThreadFunc func, void *data)
{
    (void)unused;
    if (func == nullptr) return nullptr;
    guThread *thread = (guThread *)malloc(sizeof(guThread));
    if (thread == nullptr) {
        guDebug(10, "createThreadPT", "cannot allocate the thread handle\n");
        return nullptr;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        free(thread);
        return nullptr;
    }
    size_t default_size = 0;
    bool ready = pthread_attr_getstacksize(&attr, &default_size) == 0;
    if (ready && stack_size > default_size)
        ready = pthread_attr_setstacksize(&attr, stack_size) == 0;
    int rc = ready ? pthread_create(thread, &attr, func, data) : EINVAL;
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        guDebug(10, "createThreadPT", "pthread_create failed: %d\n", rc);
        free(thread);
        return nullptr;
    }
    guDebug(50, "createThreadPT", "thread created: thread = %ld\n", handleNumber(thread));
    return thread;
}

void guDestroyThread(guThread *thread)
{
    if (thread == nullptr) return;
    if (*thread != 0) {
        guDebug(50, "destroyThreadPT", "call pthread_detach for thread %ld\n",
                handleNumber(thread));
        pthread_detach(*thread);
    }
    free(thread);
}

long guWaitThread(guThread *thread)
{
    static const char *label = "waitThreadPT";
    if (thread == nullptr) return -2;
    if (*thread == 0) {
        // Joining id 0 is undefined: the thread was waited for already.
        guDebug(20, label, "no thread to join: thread = %ld\n", handleNumber(thread));
        return 1;
    }
    guDebug(80, label, "thread = %ld\n", handleNumber(thread));
    void *result = nullptr;
    int rc = pthread_join(*thread, &result);
    *thread = 0;
    if (rc != 0) {
        guDebug(20, label, "pthread_join for thread %ld returns nonzero: %d\n",
                handleNumber(thread), rc);
        return 1;
    }
    long status = (long)(intptr_t)result;
    guDebug(100, label, "done: status = %ld\n", status);
    return status;
}

void exitThreadPT(void *result) { pthread_exit(result); }

void guExitThread(void *result) { exitThreadPT(result); }

void guYieldThread(void) { pthread_testcancel(); }

guThreadId guGetThreadId(guThread *thread) { return thread != nullptr ? *thread : 0; }

guThreadId guGetCurrentThreadId(void) { return pthread_self(); }

int guEqThreadId(guThreadId a, guThreadId b) { return pthread_equal(a, b) ? 1 : 0; }

guMutex *createMutexPT(void)
{
    guMutex *m = (guMutex *)malloc(sizeof(guMutex));
    if (m == nullptr) {
        guDebug(10, "createMutexPT", "cannot allocate the mutex\n");
        return nullptr;
    }
    if (pthread_mutex_init(m, nullptr) != 0) {
        guDebug(10, "createMutexPT", "pthread_mutex_init failed\n");
        free(m);
        return nullptr;
    }
    return m;
}

void destroyMutexPT(guMutex *m)
{
    pthread_mutex_destroy(m);
    free(m);
}

int lockMutexPT(guMutex *m) { return pthread_mutex_lock(m) == 0 ? 1 : 0; }

int unlockMutexPT(guMutex *m) { return pthread_mutex_unlock(m) == 0 ? 1 : 0; }

guMutex *guCreateMutex(const char *name)
{
    (void)name;
    return createMutexPT();
}

void guDestroyMutex(guMutex *m)
{
    if (m != nullptr) destroyMutexPT(m);
}

int guLockMutex(guMutex *m) { return m != nullptr ? lockMutexPT(m) : 0; }

int guUnlockMutex(guMutex *m) { return m != nullptr ? unlockMutexPT(m) : 0; }

int guWaitMutex(guMutex *m)
{
    if (!guLockMutex(m)) return 0;
    unlockMutexPT(m);
    return 1;
}

guEvent *guCreateEvent(int manual_reset, int initial_state)
{
    guEvent *e = (guEvent *)xguMalloc((long)sizeof(guEvent));
    if (e == nullptr) return nullptr;
    memset(e, 0, sizeof(*e));
    if (!initEvent(e)) {
        guDebug(10, "guCreateEvent", "cannot initialise the condition or the mutex\n");
        _xguFree(e);
        return nullptr;
    }
    e->signal_flag = initial_state;
    e->manual_reset = manual_reset;
    return e;
}

int guDestroyEvent(guEvent *e)
{
    if (e == nullptr) return 0;
    bool mutex_done = pthread_mutex_destroy(&e->mutex) == 0;
    bool cond_done = pthread_cond_destroy(&e->cond) == 0;
    _xguFree(e);
    return mutex_done && cond_done ? 1 : 0;
}

int guWaitEventTimeout(guEvent *e, long msec)
{
    static const char *label = "waitEventTimeoutPT";
    guDebug(20, label, "wait...\n");
    if (e == nullptr || pthread_mutex_lock(&e->mutex) != 0) return -1;
    e->num_wait++;
    guDebug(50, label, "signal_flag = %d, num_wait = %d\n", e->signal_flag, e->num_wait);
    // A pulse meant for the waiters already there does not release a newcomer.
    if (e->pulse_flag == 1) e->signal_flag = e->pulse_flag = 0;
    int ret = waitSignalled(e, msec);
    // Only the waiter that reports the signal consumes it: clearing it after
    // a time-out would lose a set that came in meanwhile.
    if (ret == 0 && e->manual_reset == 0) e->signal_flag = 0;
    if (e->pulse_flag == 1) e->signal_flag = e->pulse_flag = 0;
    if (e->num_wait > 0) e->num_wait--;
    pthread_mutex_unlock(&e->mutex);
    guDebug(20, label, "done: ret = %d\n", ret);
    return ret;
}

int guWaitEvent(guEvent *e) { return guWaitEventTimeout(e, -1) == 0 ? 1 : 0; }

int setOrResetEvent(guEvent *e, int value)
{
    static const char *label = "setOrResetEventPT";
    guDebug(20, label, "in: signal_flag = %d\n", value);
    int flag = 0;
    if (e != nullptr && pthread_mutex_lock(&e->mutex) == 0) {
        e->pulse_flag = 0;
        guDebug(20, label, "original event->signal_flag = %d\n", e->signal_flag);
        if (value == 0) {
            e->signal_flag = 0;
        } else if (e->signal_flag == 0) {
            // Any nonzero value sets: a flag set without a wake-up would
            // leave the waiters asleep on a signalled event.
            e->signal_flag = 1;
            if (e->manual_reset) {
                // A manual-reset event releases every waiter while it stays set.
                guDebug(20, label, "call pthread_cond_broadcast\n");
                pthread_cond_broadcast(&e->cond);
            } else {
                guDebug(20, label, "call pthread_cond_signal\n");
                pthread_cond_signal(&e->cond);
            }
        }
        guDebug(20, label, "updated event->signal_flag = %d\n", e->signal_flag);
        pthread_mutex_unlock(&e->mutex);
        flag = 1;
    }
    guDebug(20, label, "done: flag = %d\n", flag);
    return flag;
}

int guSetEvent(guEvent *e) { return setOrResetEvent(e, 1); }

int guResetEvent(guEvent *e) { return setOrResetEvent(e, 0); }

int guPulseEvent(guEvent *e)
{
    static const char *label = "pulseEventPT";
    guDebug(20, label, "in\n");
    int flag = 0;
    if (e != nullptr && pthread_mutex_lock(&e->mutex) == 0) {
        if (e->num_wait > 0) {
            // One waiter only, manual-reset or not.  Until the woken waiter
            // holds the mutex again, a newcomer to the wait clears the pulse
            // (see guWaitEventTimeout) and the woken one sleeps on: a pulse
            // can be lost that way.
            e->pulse_flag = 1;
            e->signal_flag = 1;
            guDebug(20, label, "call pthread_cond_signal\n");
            pthread_cond_signal(&e->cond);
        } else {
            e->pulse_flag = 0;
            e->signal_flag = 0;
        }
        pthread_mutex_unlock(&e->mutex);
        flag = 1;
    }
    guDebug(20, label, "done: flag = %d\n", flag);
    return flag;
}

int guIsThreadLevelVariable(void) { return 1; }

int guIsLowLevelThreadUsed(void) { return gu_thread_level.load() == 0 ? 1 : 0; }

int guSetThreadLevel(int level)
{
    if (level != 0 && level != 100) return 0;
    gu_thread_level.store(level);
    return 1;
}

int guGetThreadLevel(void) { return gu_thread_level.load(); }

}  // extern "C"
