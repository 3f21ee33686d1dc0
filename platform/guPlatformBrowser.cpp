// The default URL handler, run as a child process without a shell.
#include "guPlatformBrowser.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

extern "C" {

int guPlatformOpenURL(const char *url)
{
    if (url == nullptr) return -1;
    char program[] = "xdg-open";
    char *argv[] = {program, const_cast<char *>(url), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // extern "C"
