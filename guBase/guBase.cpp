// Reporting and debug output, standard-stream accessors, sleeps, exit
// callbacks and the single orderly exit of the process.
#include "guBase.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

constexpr int kTextSize = 1024;

guPrintFunc gu_print_func = nullptr;
unsigned char gu_warn_flag = 0;
unsigned char gu_message_flag = 0;
unsigned char gu_debug_stdout = 0;
// Read by every thread that traces, on the hot paths too; a relaxed atomic
// costs a plain load, and a level changed while command threads still run
// is no data race.
std::atomic<int> gu_debug_level{-1};

struct guExitCallbackList {
    int capacity;
    int num_callback;
    guExitCallbackFunc *functions;
    void **data;
};

guExitCallbackList *gu_exit_callback_list = nullptr;
// The list whose callbacks are running right now: removals still reach it,
// while registrations made meanwhile start a fresh list.
guExitCallbackList *gu_running_callback_list = nullptr;
// Modules register from whichever thread first uses them (the Japanese
// converter does), so both lists are touched only under this lock; the
// callbacks themselves run outside it and may register or remove.
std::mutex gu_exit_callback_lock;
guExitFunc gu_exit_func = nullptr;
guExitSetupFunc gu_exit_setup_func = nullptr;

void deliver(const char *text, FILE *fp)
{
    if (gu_print_func != nullptr) {
        gu_print_func(text);
    } else {
        fputs(text, fp);
        fflush(fp);
    }
}

// "name: text" cut to the line buffer; the cut is intended, as for every text.
void composeLine(char *line, size_t size, const char *name, const char *text)
{
    int n = snprintf(line, size, "%s: ", name);
    if (n < 0 || (size_t)n >= size) return;
    size_t room = size - (size_t)n - 1;
    size_t length = strnlen(text, room);
    memcpy(line + n, text, length);
    line[(size_t)n + length] = '\0';
}

void freeCallbackList(guExitCallbackList *list)
{
    if (list == nullptr) return;
    free(list->functions);
    free(list->data);
    free(list);
}

bool clearPair(guExitCallbackList *list, guExitCallbackFunc func, void *data)
{
    if (list == nullptr) return false;
    for (int i = 0; i < list->num_callback; i++) {
        if (list->functions[i] == func && list->data[i] == data) {
            list->functions[i] = nullptr;
            list->data[i] = nullptr;
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

void gusetstdio(void) {}
FILE *gugetstdin(void) { return stdin; }
FILE *gugetstdout(void) { return stdout; }
FILE *gugetstderr(void) { return stderr; }

int guvsnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
    return vsnprintf(buf, size, fmt, args);
}

void guSetPrintFunc(guPrintFunc func) { gu_print_func = func; }
void guSetWarningFlag(int flag) { gu_warn_flag = (flag == 0) ? 1 : 0; }
void guSetMessageFlag(int flag) { gu_message_flag = (flag == 0) ? 1 : 0; }
void guSetDebugStdout(int flag) { gu_debug_stdout = (flag != 0) ? 1 : 0; }
void guSetDebugLevel(int level) { gu_debug_level.store(level, std::memory_order_relaxed); }
int guGetDebugLevel(void) { return gu_debug_level.load(std::memory_order_relaxed); }

void guPrint(const char *text, FILE *fp)
{
    if (text == nullptr) return;
    if (gu_print_func != nullptr) {
        gu_print_func(text);
        return;
    }
    if (fp == nullptr) fp = (stderr != nullptr) ? stderr : stdout;
    if (fp == nullptr) return;
    fputs(text, fp);
    fflush(fp);
}

void guWarning(const char *fmt, ...)
{
    if (gu_warn_flag || stderr == nullptr) return;
    char text[kTextSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    deliver(text, stderr);
}

void guMessage(const char *fmt, ...)
{
    if (gu_message_flag || stderr == nullptr) return;
    char text[kTextSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    deliver(text, stderr);
}

void guError(int status, const char *fmt, ...)
{
    if (stderr != nullptr) {
        char text[kTextSize];
        va_list args;
        va_start(args, fmt);
        vsnprintf(text, sizeof(text), fmt, args);
        va_end(args);
        deliver(text, stderr);
    }
    guMSleep(500);
    guExit(status);
}

void guProgError(const char *progname, const char *fmt, ...)
{
    if (stderr != nullptr) {
        char text[kTextSize];
        char line[kTextSize];
        va_list args;
        va_start(args, fmt);
        vsnprintf(text, sizeof(text), fmt, args);
        va_end(args);
        if (progname != nullptr && progname[0] != '\0') {
            composeLine(line, sizeof(line), progname, text);
            deliver(line, stderr);
        } else {
            deliver(text, stderr);
        }
    }
    guMSleep(500);
    guExit(1);
}

int guIsDebugLevel(int level) { return gu_debug_level.load(std::memory_order_relaxed) >= level ? 1 : 0; }

void(guDebug)(int level, const char *funcname, const char *fmt, ...)
{
    if (gu_debug_level.load(std::memory_order_relaxed) < level) return;
    FILE *fp = gu_debug_stdout ? stdout : stderr;
    if (fp == nullptr) return;
    char text[kTextSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (funcname != nullptr && funcname[0] != '\0') {
        char line[kTextSize];
        composeLine(line, sizeof(line), funcname, text);
        deliver(line, fp);
    } else {
        deliver(text, fp);
    }
}

int guMSleep(int ms)
{
    long long usec = (long long)ms * 1000;
    if (usec <= 0) return 0;
    struct timespec req;
    req.tv_sec = (time_t)(usec / 1000000);
    req.tv_nsec = (long)(usec % 1000000) * 1000;
    while (nanosleep(&req, &req) != 0) {
        if (errno != EINTR) return -1;
    }
    return 0;
}

int guSleep(int seconds)
{
    if (seconds <= 0) return 0;
    return (int)sleep((unsigned int)seconds);
}

long guGetProcessId(void) { return (long)getpid(); }

int guAddExitCallback(guExitCallbackFunc func, void *data)
{
    if (func == nullptr) return 0;
    // Plain allocation: a failing xguMalloc would run guExit, and with it the
    // callbacks, while this thread holds the lock.
    std::lock_guard<std::mutex> hold(gu_exit_callback_lock);
    if (gu_exit_callback_list == nullptr) {
        gu_exit_callback_list = (guExitCallbackList *)calloc(1, sizeof(guExitCallbackList));
        if (gu_exit_callback_list == nullptr) return 0;
    }
    guExitCallbackList *list = gu_exit_callback_list;
    guDebug(20, "guAddExitCallback", "index = %d, num_callback = %d\n",
            list->num_callback, list->num_callback);
    if (list->num_callback + 1 >= list->capacity) {
        size_t capacity = (size_t)list->capacity + 16;
        void *functions = realloc((void *)list->functions, capacity * sizeof(*list->functions));
        if (functions == nullptr) return 0;
        list->functions = (guExitCallbackFunc *)functions;
        void *data_array = realloc(list->data, capacity * sizeof(*list->data));
        if (data_array == nullptr) return 0;
        list->data = (void **)data_array;
        list->capacity = (int)capacity;
    }
    list->functions[list->num_callback] = func;
    list->data[list->num_callback] = data;
    list->num_callback++;
    guDebug(20, "guAddExitCallback", "done: index = %d, num_callback = %d\n",
            list->num_callback - 1, list->num_callback);
    return 1;
}

int guRemoveExitCallback(guExitCallbackFunc func, void *data)
{
    std::lock_guard<std::mutex> hold(gu_exit_callback_lock);
    if (clearPair(gu_exit_callback_list, func, data)) return 1;
    return clearPair(gu_running_callback_list, func, data) ? 1 : 0;
}

int guSetExitFunc(guExitFunc func)
{
    gu_exit_func = func;
    return 1;
}

int guEmitExitCallback(void)
{
    std::unique_lock<std::mutex> hold(gu_exit_callback_lock);
    guExitCallbackList *list = gu_exit_callback_list;
    if (list == nullptr) return 1;
    // Detach first: a callback that registers starts a new list, and one that
    // calls guExit again does not run this list a second time.
    gu_exit_callback_list = nullptr;
    guExitCallbackList *outer = gu_running_callback_list;
    gu_running_callback_list = list;
    int count = list->num_callback;
    for (int i = count - 1; i >= 0; i--) {
        guExitCallbackFunc func = list->functions[i];
        if (func == nullptr) continue;
        void *data = list->data[i];
        list->functions[i] = nullptr;
        guDebug(20, "guEmitExitCallback", "index = %d\n", i);
        hold.unlock();
        func(data);
        hold.lock();
    }
    gu_running_callback_list = outer;
    hold.unlock();
    freeCallbackList(list);
    return 1;
}

void guSetExitSetupFunc(guExitSetupFunc func) { gu_exit_setup_func = func; }

void guExit(int status)
{
    if (gu_exit_setup_func != nullptr) gu_exit_setup_func(status);
    guEmitExitCallback();
    if (gu_exit_func != nullptr) {
        gu_exit_func(status);
        return;
    }
    exit(status);
}

}  // extern "C"
