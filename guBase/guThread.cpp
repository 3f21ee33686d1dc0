// Threads, mutexes and events on POSIX threads.
#include "guThread.h"

#include <stdlib.h>

#include "guBase.h"

extern "C" {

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

}  // extern "C"
