/* Threads, mutexes and events over POSIX threads.  Events follow the
 * manual-reset / auto-reset model: a manual-reset event stays signalled
 * until it is reset, an auto-reset one is cleared by the waiter it
 * releases. */
#ifndef GUTHREAD_H
#define GUTHREAD_H

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A mutex handle is a heap cell holding an unlocked-at-birth POSIX mutex
 * with default attributes. */
typedef pthread_mutex_t guMutex;

/* NULL when the cell cannot be allocated or the mutex initialised; the
 * name is ignored. */
guMutex *guCreateMutex(const char *name);
void guDestroyMutex(guMutex *m);
/* 1 on success, 0 for NULL or failure */
int guLockMutex(guMutex *m);
int guUnlockMutex(guMutex *m);
/* Waits until m is free (locks it and at once unlocks it). */
int guWaitMutex(guMutex *m);

/* the same on the bare mutex, without the NULL tests */
guMutex *createMutexPT(void);
void destroyMutexPT(guMutex *m);
int lockMutexPT(guMutex *m);
int unlockMutexPT(guMutex *m);

#ifdef __cplusplus
}
#endif

#endif
