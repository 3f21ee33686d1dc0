// Runs one command and reports its cost: wall time on a monotonic clock, CPU
// time and peak resident set from wait4.  bench/run measures through this
// small process because a child forked from the Python interpreter starts
// with the interpreter's resident set as its high-water mark.
//
//   gu_bench_rusage REPORT COMMAND ARGS...
// REPORT receives one line: "exit_status wall_seconds cpu_seconds maxrss_kib".
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double seconds(const struct timespec &t) { return (double)t.tv_sec + (double)t.tv_nsec * 1e-9; }
double seconds(const struct timeval &t) { return (double)t.tv_sec + (double)t.tv_usec * 1e-6; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: gu_bench_rusage REPORT COMMAND ARGS...\n");
        return 2;
    }
    FILE *report = fopen(argv[1], "w");
    if (report == nullptr) {
        fprintf(stderr, "gu_bench_rusage: cannot create %s\n", argv[1]);
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) {
        perror("gu_bench_rusage: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) {
        perror("gu_bench_rusage: wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    fprintf(report, "%d %.6f %.6f %ld\n", code, seconds(end) - seconds(start),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss);
    return fclose(report) == 0 ? 0 : 2;
}
