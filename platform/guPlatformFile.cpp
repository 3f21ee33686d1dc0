// Whole-file replacement through a synced temporary file and rename.
#include "guPlatformFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// Replaces a file in one step, so readers see the old content or the new. guPlatformAtomicCreate
// resolves the target and opens a temporary file beside it, the caller writes through
// guPlatformAtomicStream, and guPlatformAtomicFinish renames or removes the temporary file. Finish
// closes the stream and deletes the handle, so the caller must do neither, nor use them
// afterwards.
struct guPlatformAtomicFile {
    FILE *fp;
    std::string target;
    std::string temp;  // empty: the target is written directly
};

namespace {

// The file a path names, through symbolic links; the path itself when
// nothing exists there yet.
std::string resolvedTarget(const char *path)
{
    char real[PATH_MAX];
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, real) != nullptr) return real;
    return path;
}

std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/x" the part before the slash is empty, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file gets what open() would give it: mkstemp's 0600 is no guide.
mode_t processUmask()
{
    // The mask can only be read by setting one, so the old mask is put back at once.
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

}  // namespace

extern "C" {

guPlatformAtomicFile *guPlatformAtomicCreate(const char *path, int new_mode)
{
    if (path == nullptr || path[0] == '\0') return nullptr;
    auto *file = new guPlatformAtomicFile{nullptr, resolvedTarget(path), ""};
    struct stat st;
    bool exists = stat(file->target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // temp stays empty here, which tells Finish to skip the sync, the rename and the removal.
        file->fp = fopen(file->target.c_str(), "w");
    } else {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
        std::string base = file->target.substr(file->target.rfind('/') + 1);
        // The same folder keeps the rename within one file system: "/a/b.txt" gives
        // "/a/.b.txt.XXXXXX".
        file->temp = folderOf(file->target) + "/." + base + ".XXXXXX";
        // mkstemp replaces the X's in place, so temp then holds the real name.
        int fd = mkstemp(&file->temp[0]);
        if (fd >= 0) {
            // A new_mode of 0666 under umask 022 gives 0644.
            fchmod(fd, exists ? (st.st_mode & 07777) : (mode_t)new_mode & ~processUmask());
            file->fp = fdopen(fd, "w");
            if (file->fp == nullptr) {
                close(fd);
                unlink(file->temp.c_str());
            }
        }
    }
    if (file->fp == nullptr) {
        delete file;
        return nullptr;
    }
    return file;
}

FILE *guPlatformAtomicStream(guPlatformAtomicFile *file) { return file != nullptr ? file->fp : nullptr; }

int guPlatformAtomicFinish(guPlatformAtomicFile *file, int commit)
{
    if (file == nullptr) return 0;
    // With commit 0 nothing is flushed here and ok is false, which leads to the removal below.
    bool ok = commit != 0 && fflush(file->fp) == 0 && !ferror(file->fp);
    // The flush must come first: fsync only covers what has already left the stdio buffer.
    if (ok && !file->temp.empty()) ok = fsync(fileno(file->fp)) == 0;
    if (fclose(file->fp) != 0) ok = false;
    if (!file->temp.empty()) {
        // The rename comes last, once the content is synced and the close has succeeded.
        if (ok) ok = rename(file->temp.c_str(), file->target.c_str()) == 0;
        if (!ok) unlink(file->temp.c_str());
    }
    delete file;
    return ok ? 1 : 0;
}

}  // extern "C"
