// A failed allocation inside a conversion ends the process through the
// exit function, whichever thread holds or awaits the converter lock.  The
// program is linked with -Wl,--wrap=malloc,--wrap=xguMalloc: a thread arms
// the hook, and its next xguMalloc of at least the armed size gets NULL
// from malloc, so the library's own fatal path runs.  Every case runs in a
// child with a generous time-out, since the fault was a dead lock.  Built
// with ThreadSanitizer too.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "guBase.h"
#include "guKanji.h"

extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_xguMalloc(long size);

namespace {

thread_local long t_fail_from = -1;  // the armed size, -1 when not armed
thread_local bool t_fail_malloc = false;

}  // namespace

extern "C" void *__wrap_malloc(size_t size)
{
    if (t_fail_malloc) {
        t_fail_malloc = false;
        return nullptr;
    }
    return __real_malloc(size);
}

extern "C" void *__wrap_xguMalloc(long size)
{
    if (t_fail_from >= 0 && size >= t_fail_from) {
        t_fail_from = -1;
        t_fail_malloc = true;
    }
    return __real_xguMalloc(size);
}

namespace {

constexpr int kExitFunctionCode = 42;
constexpr int kTimeOutSeconds = 60;

struct Ending {
    bool hung = false;
    int status = -1;  // the child's exit status
    std::string err;  // what it wrote to the standard error
};

// Runs body in a forked child (standard error caught) and waits for it at
// most the time-out, killing it when it hangs.
Ending inChild(const std::function<void()> &body)
{
    Ending ending;
    int fds[2];
    if (pipe(fds) != 0) return ending;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        body();
        _exit(0);
    }
    close(fds[1]);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    for (;;) {
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[512];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) ending.err.append(buf, (size_t)n);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > kTimeOutSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ending.hung = true;
            break;
        }
    }
    close(fds[0]);
    if (WIFEXITED(status)) ending.status = WEXITSTATUS(status);
    // a sanitizer's report in a child that ends by _exit changes no status
    EXPECT_EQ(ending.err.find("Sanitizer"), std::string::npos) << ending.err;
    return ending;
}

void endThroughExitFunction(int status)
{
    fprintf(stderr, "exit function: %d\n", status);
    _exit(kExitFunctionCode);
}

std::atomic<int> g_exit_status{0};
void recordExit(int status) { g_exit_status = status; }

// Long enough that converting it needs a buffer of 256 bytes or more, which
// nothing else of a conversion asks for.
std::string longText()
{
    std::string text;
    for (int i = 0; i < 200; i++) text += "日本";
    return text;
}

// One conversion from UTF-8 whose Shift_JIS buffer is refused.
int failingConversion(char *dst, int size)
{
    static const std::string text = longText();
    t_fail_from = 256;
    int r = guConvertKanjiCode(text.c_str(), dst, size, 10, 2);
    t_fail_from = -1;
    return r;
}

// Converts until told to stop; counts its conversions.
struct Converter {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::thread thread;
    void start()
    {
        thread = std::thread([this] {
            char dst[64];
            while (!stop) {
                guConvertKanjiCode("\xE6\x97\xA5\xE6\x9C\xAC", dst, sizeof(dst), 10, 1);
                done++;
            }
        });
        while (done < 10) std::this_thread::yield();
    }
    void join()
    {
        stop = true;
        thread.join();
    }
};

TEST(KanjiExit, FailedAllocationEndsTheProcess)
{
    // the exit function is reached, with the allocation's status
    Ending e = inChild([] {
        guSetExitFunc(endThroughExitFunction);
        char dst[256];
        failingConversion(dst, sizeof(dst));
        fprintf(stderr, "the conversion returned\n");
    });
    EXPECT_FALSE(e.hung) << e.err;
    EXPECT_EQ(e.status, kExitFunctionCode) << e.err;
    EXPECT_NE(e.err.find("Can't malloc"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("exit function: -1\n"), std::string::npos) << e.err;

    // without one the process exits with -1
    e = inChild([] {
        char dst[256];
        failingConversion(dst, sizeof(dst));
    });
    EXPECT_FALSE(e.hung) << e.err;
    EXPECT_EQ(e.status, 255) << e.err;
}

TEST(KanjiExit, WhileAnotherThreadConverts)
{
    // the other thread holds the lock or waits for it when the exit
    // callbacks run
    for (int round = 0; round < 3; round++) {
        Ending e = inChild([] {
            guSetExitFunc(endThroughExitFunction);
            Converter other;
            other.start();
            char dst[256];
            failingConversion(dst, sizeof(dst));
            other.join();
        });
        EXPECT_FALSE(e.hung) << e.err;
        EXPECT_EQ(e.status, kExitFunctionCode) << e.err;
    }
}

TEST(KanjiExit, ExitFunctionThatReturns)
{
    // the conversion reports -1 and leaves dst; the lock it held is
    // destroyed when it leaves, and the next conversion makes a new one
    Ending e = inChild([] {
        guSetExitFunc(recordExit);
        Converter other;
        other.start();
        char dst[256] = "keep";
        int r = failingConversion(dst, sizeof(dst));
        long before = other.done;
        while (other.done < before + 10) std::this_thread::yield();
        other.join();
        char after[16];
        int again = guConvertKanjiCode("\xE6\x97\xA5", after, sizeof(after), 10, 1);
        if (r != -1 || strcmp(dst, "keep") != 0 || g_exit_status != -1 || again != 10 ||
            strcmp(after, "\xC6\xFC") != 0) {
            fprintf(stderr, "r %d, dst %s, status %d, again %d\n", r, dst, g_exit_status.load(), again);
            _exit(1);
        }
        guEmitExitCallback();
    });
    EXPECT_FALSE(e.hung) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
}

}  // namespace
