// Home folders from the password database and the running program's
// folder from /proc.
#include "guPlatformDir.h"

#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <vector>

namespace {

// Finds a user's home folder or the running program's folder and writes it into the caller's
// buffer. Both lookups build the whole path in their own storage first and pass it to copyFitting,
// which copies it with its terminator or not at all, so dst is untouched when the result is 0.
bool copyFitting(const char *text, char *dst, size_t size)
{
    size_t len = strlen(text);
    if (len >= size) return false;
    memcpy(dst, text, len + 1);
    return true;
}

}  // namespace

extern "C" {

int guPlatformUserHomeDir(const char *user, char *dst, size_t size)
{
    if (dst == nullptr || size == 0) return 0;
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 for no fixed limit, hence the fallback size.
    std::vector<char> buf((hint > 0) ? (size_t)hint : 16384);
    for (;;) {
        struct passwd entry;
        struct passwd *found = nullptr;
        int rc = (user == nullptr) ? getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found)
                                   : getpwnam_r(user, &entry, buf.data(), buf.size(), &found);
        // ERANGE means the buffer was too small. From 16384 bytes it doubles up to six times, to 1
        // MiB, and then gives up.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // An unknown user shows as rc 0 with found still null.
        if (rc != 0 || found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] == '\0')
            return 0;
        return copyFitting(entry.pw_dir, dst, size) ? 1 : 0;
    }
}

int guPlatformProgramDir(char *dst, size_t size)
{
    if (dst == nullptr || size == 0) return 0;
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    char *slash = strrchr(path, '/');
    if (slash == nullptr) return 0;
    // "/usr/bin/x" is cut to "/usr/bin"; for "/x" the slash itself is kept, giving "/".
    slash[slash == path ? 1 : 0] = '\0';
    return copyFitting(path, dst, size) ? 1 : 0;
}

}  // extern "C"
