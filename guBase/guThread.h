/* Threads, mutexes and events over POSIX threads.  Events follow the
 * manual-reset / auto-reset model: a manual-reset event stays signalled
 * until it is reset, an auto-reset one is cleared by the waiter it
 * releases. */
#ifndef GUTHREAD_H
#define GUTHREAD_H

#include <pthread.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A thread handle is a heap cell holding the POSIX thread id; the id is 0
 * once the thread has been waited for. */
typedef pthread_t guThread;
typedef pthread_t guThreadId;
typedef void *(*guThreadFunc)(void *data);

/* Starts func(data); the stack is the default size, or stack_size when that
 * is larger.  The second argument has no effect.  NULL when no thread
 * starts (or the handle cannot be allocated). */
guThread *guCreateThread(size_t stack_size, void *unused, guThreadFunc func, void *data);
/* Detaches a thread not yet waited for and frees the handle. */
void guDestroyThread(guThread *thread);
/* The thread's result; 1 when the join fails or there is no thread left to
 * join (id 0), -2 for NULL.  The handle stays allocated. */
long guWaitThread(guThread *thread);
void guExitThread(void *result) __attribute__((noreturn));
void exitThreadPT(void *result) __attribute__((noreturn));
/* A cancellation point; it does not give up the processor. */
void guYieldThread(void);
guThreadId guGetThreadId(guThread *thread);
guThreadId guGetCurrentThreadId(void);
int guEqThreadId(guThreadId a, guThreadId b);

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

/* An event; every operation holds its mutex throughout. */
typedef struct guEvent {
    int signal_flag;  /* 1 while signalled */
    int manual_reset; /* 0: the waiter a signal releases clears it */
    int num_wait;     /* threads inside a wait */
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    int pulse_flag;   /* 1 while a pulse is being delivered */
} guEvent;

/* NULL when the condition or the mutex cannot be initialised. */
guEvent *guCreateEvent(int manual_reset, int initial_state);
/* 1 when mutex and condition were destroyed, 0 for NULL or a failure */
int guDestroyEvent(guEvent *e);
/* msec 0 or more, or negative for no limit: 0 signalled, 1 timed out,
 * -1 for NULL or a mutex that cannot be locked. */
int guWaitEventTimeout(guEvent *e, long msec);
/* 1 when signalled, else 0 */
int guWaitEvent(guEvent *e);
/* 1 done, 0 for NULL or a mutex that cannot be locked */
int guSetEvent(guEvent *e);
int guResetEvent(guEvent *e);
int setOrResetEvent(guEvent *e, int value);
/* Releases one waiter if any waits, and leaves the event unsignalled. */
int guPulseEvent(guEvent *e);

/* the thread level: 0 (default) or 100 */
int guIsThreadLevelVariable(void);
int guIsLowLevelThreadUsed(void);
int guSetThreadLevel(int level);
int guGetThreadLevel(void);

/* Command threads: one shell command line (system(), so /bin/sh -c) on a
 * thread of its own, its progress reported through a callback on that
 * thread.  States: 0 about to run (status 0); 2 the shell call returned
 * (status as system() gave it); 3 it returned nonzero while errno, cleared
 * just before, was set; 1 the thread ends (status 0). */
typedef void (*guCommandStatusFunc)(int state, long status, void *data);

typedef struct guCommandThreadRec {
    char *command; /* owned; freed by the thread when it ends */
    guCommandStatusFunc callback; /* may be NULL */
    void *data;
    /* Kept by the command-thread code under its lock: the handle while it
     * is not yet released, whether guExit may release it, whether the body
     * has ended, and the list of registered threads. */
    guThread *thread;
    int registered;
    int ended;
    struct guCommandThreadRec *next;
} guCommandThreadRec;

/* 0 for a NULL or empty command or when no thread starts, else 1 at once.
 * A first word whose own suffix is ".app" and that names an existing
 * bundle runs the bundle's executable, NAME.app/Contents/MacOS/NAME; no
 * other word is rewritten.  A thread releases its handle and its exit
 * callback when it ends; one still running at guExit is detached there. */
int guCreateCommandThread(const char *command, guCommandStatusFunc callback, void *data);
/* the thread body */
void *commandThread(guCommandThreadRec *rec);
/* the exit callback: NULL does nothing, else detaches and frees the handle */
void commandThreadExitCallback(guThread *thread);

#ifdef __cplusplus
}
#endif

#endif
