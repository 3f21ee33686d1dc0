// Forked checks whose findings travel back through a pipe.
#include "childCheck.h"

#include "guTestSupport.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gutest {

std::string inChild(const std::function<void(Findings &)> &body)
{
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed\n";
    // fork copies unflushed stdio buffers, so pending text could otherwise come out of both
    // processes.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "fork failed\n";
    if (pid == 0) {
        close(fds[0]);
        Findings findings;
        body(findings);
        const std::string &out = findings.text();
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) _exit(3);
            done += (size_t)n;
        }
        // _exit skips the exit handlers and static destructors inherited from the test program.
        _exit(0);
    }
    // While the parent holds the write end, read would never see the end of the pipe. The pipe is
    // drained before waitpid because a child with more findings than the pipe holds would block in
    // write and never exit.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += "the child ended abnormally (status " + std::to_string(status) + ")\n";
    return out;
}

std::string realScratchDir(const std::string &name)
{
    std::string dir = scratchDir(name);
    char real[PATH_MAX];
    return realpath(dir.c_str(), real) != nullptr ? std::string(real) : dir;
}

}  // namespace gutest
