// Files by name (the standard streams included), seeks and tells with
// 64-bit offsets, guC64 words, file status and directory changes.
#include "guBase.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

// Lets the words be copied with an eight-byte memcpy and sit at any offset of a file record
// without padding.
static_assert(sizeof(guC64) == 8 && alignof(guC64) == 1, "guC64 is eight bare bytes");
static_assert(sizeof(off_t) == 8, "file offsets must be 64 bits wide");
// The casts between long and off_t in guSeekFile and guTellFile lose nothing only while both are
// 64 bits wide.
static_assert(sizeof(long) == 8, "long must hold a 64-bit file offset");

namespace {

const char *const kBundleSuffixes[] = {"*.app", "*.bundle", "*.pbproj", "*.xcodeproj", "*.plugin"};

// Compares with the C streams and with those of the guget functions, since guOpenFile hands out
// the latter and the two sets need not be the same.
bool isStandardStream(FILE *fp)
{
    return fp != nullptr && (fp == stdin || fp == stdout || fp == stderr ||
                             fp == gugetstdin() || fp == gugetstdout() || fp == gugetstderr());
}

// A standard stream is handed out only while its descriptor is open: a
// caller must never get a stream that writes or reads nowhere.
FILE *openStandard(FILE *fp, const char *path)
{
    // F_GETFD only reads the descriptor's flags, so it tests whether the descriptor is open
    // without touching the stream's position or data.
    if (fp == nullptr || fcntl(fileno(fp), F_GETFD) == -1) {
        guDebug(10, "guOpenFile", "standard stream is closed: %s\n", path);
        guWarning("Can't open file: %s\n", path);
        return nullptr;
    }
    return fp;
}

bool isBundle(const char *path)
{
    for (const char *suffix : kBundleSuffixes) {
        if (guEqSuffix(path, suffix)) return true;
    }
    return false;
}

// Reverses a copy, so the caller's word keeps its stored order. On a little-endian host with swap
// set, the bytes 00 00 00 00 00 00 01 02 load as 258.
uint64_t loadC64(const guC64 *c, int swap)
{
    guC64 tmp = *c;
    if (swap) std::reverse(tmp.bytes, tmp.bytes + 8);
    uint64_t v;
    memcpy(&v, tmp.bytes, 8);
    return v;
}

void storeC64(uint64_t v, guC64 *out, int swap)
{
    memcpy(out->bytes, &v, 8);
    if (swap) std::reverse(out->bytes, out->bytes + 8);
}

bool emptyText(const char *s) { return s == nullptr || s[0] == '\0'; }

}  // namespace

extern "C" {

// "-" takes its direction from the first letter of mode, while "stdin" and "stdout" choose the
// stream whatever the mode. The last path component is what counts, so "dir/stdin" gives standard
// input too. Other names go to fopen.
FILE *guOpenFile(const char *path, const char *mode)
{
    if (emptyText(path) || emptyText(mode)) return nullptr;
    const char *base = guGetBaseName(path);
    if (base != nullptr) {
        bool dash = strcmp(base, "-") == 0;
        if ((dash && mode[0] == 'r') || strcmp(base, "stdin") == 0)
            return openStandard(gugetstdin(), path);
        if ((dash && mode[0] == 'w') || strcmp(base, "stdout") == 0)
            return openStandard(gugetstdout(), path);
    }
    FILE *fp = fopen(path, mode);
    if (fp == nullptr) {
        guDebug(10, "guOpenFile", "fopen failed: %s\n", strerror(errno));
        guWarning("Can't open file: %s\n", path);
    }
    return fp;
}

int guCloseFile(FILE *fp)
{
    if (fp == nullptr) {
        guDebug(10, "guCloseFile", "no stream\n");
        return EOF;
    }
    // The standard streams belong to the process, not to whoever asked for
    // them by name; flush what was written so it is not held back.
    if (isStandardStream(fp)) {
        fflush(fp);
        return 0;
    }
    // The stream is gone after this even when fclose reports an error, so the caller must not use
    // or close it again.
    return fclose(fp);
}

int guSeekFile(FILE *fp, long offset, int whence)
{
    if (fp == nullptr) return -1;
    return fseeko(fp, (off_t)offset, whence);
}

long guTellFile(FILE *fp)
{
    if (fp == nullptr) return -1;
    return (long)ftello(fp);
}

int guSeekFile64(FILE *fp, int64_t offset, int whence)
{
    if (fp == nullptr) return -1;
    return fseeko(fp, (off_t)offset, whence);
}

int guSeekFileC64(FILE *fp, const guC64 *offset, int swap, int whence)
{
    if (fp == nullptr || offset == nullptr) return -1;
    // The word is decoded as signed, so a negative distance works with SEEK_CUR or SEEK_END.
    return guSeekFile64(fp, guC64ToLong64(offset, swap), whence);
}

// This and the next three functions share the same 64 bits and differ only in how they are read:
// -1 is stored as eight 0xFF bytes and reads back as -1 signed or as the largest unsigned long.
void guULongToC64(unsigned long value, guC64 *out, int swap) { storeC64(value, out, swap); }
void guLong64ToC64(int64_t value, guC64 *out, int swap) { storeC64((uint64_t)value, out, swap); }
unsigned long guC64ToULong(const guC64 *c, int swap) { return (unsigned long)loadC64(c, swap); }
int64_t guC64ToLong64(const guC64 *c, int swap) { return (int64_t)loadC64(c, swap); }

// Decodes, adds and encodes again with the same swap flag, so carries run through the value and
// not the reversed bytes. A negative add works by wrapping: 10 plus -3 gives 7.
guC64 guAddC64(guC64 *c, long add, int swap)
{
    // Unsigned arithmetic: an offset wraps instead of overflowing.
    storeC64(loadC64(c, swap) + (uint64_t)add, c, swap);
    return *c;
}

// Follows symbolic links, so a link to a folder reports as a folder and a dangling link gives 0.
// On failure neither output is written; either may be null when not wanted.
int guGetFileInfo(const char *path, int *is_dir, int64_t *size)
{
    if (emptyText(path)) return 0;
    struct stat st;
    if (stat(path, &st) != 0) {
        guDebug(50, "guGetFileInfo", "stat failed\n");
        return 0;
    }
    guDebug(50, "guGetFileInfo", "stat done\n");
    int dir = S_ISDIR(st.st_mode) ? 1 : 0;
    // Only the directory flag changes for a bundle; the size below is still the one stat gives for
    // the directory entry, not the sum of its contents.
    if (dir && isBundle(path)) {
        guDebug(50, "guGetFileInfo", "bundle: %s\n", path);
        dir = 0;
    }
    if (is_dir != nullptr) *is_dir = dir;
    if (size != nullptr) *size = (int64_t)st.st_size;
    return 1;
}

int guExists(const char *path)
{
    if (emptyText(path)) return 0;
    struct stat st;
    if (stat(path, &st) != 0) {
        guDebug(50, "guExists", "stat failed\n");
        return 0;
    }
    guDebug(50, "guExists", "stat done\n");
    return 1;
}

int guIsExist(const char *path) { return guExists(path); }

// Means "exists and is not a directory", so devices, pipes and bundle directories count as files.
// A missing path gives 0 here and in guIsDir, so a 0 from one does not imply a 1 from the other.
int guIsFile(const char *path)
{
    int dir = 0;
    return (guGetFileInfo(path, &dir, nullptr) && !dir) ? 1 : 0;
}

int guIsDir(const char *path)
{
    int dir = 0;
    return (guGetFileInfo(path, &dir, nullptr) && dir) ? 1 : 0;
}

int guCreateDir(const char *path, int mode)
{
    if (emptyText(path)) return 0;
    mkdir(path, (mode_t)mode);  // an existing directory is just as good
    // The answer comes from looking at the path afterwards, not from mkdir, so a plain file
    // already standing there gives 0.
    return guIsDir(path);
}

int guCreateDirRecursive(const char *path, int mode)
{
    if (path == nullptr) return 0;
    size_t len = strlen(path);
    // Nothing can be built for so short a path: "/" gives 1 and an empty path 0.
    if (len < 2) return guIsDir(path);
    if (len >= GU_DIR_PATH_BUF_SIZE) {
        guDebug(10, "guCreateDirRecursive", "path too long: %zu bytes\n", len);
        return 0;
    }
    char prefix[GU_DIR_PATH_BUF_SIZE];
    // Starts past the first character, so the root of an absolute path is not tried. "/a/b" is
    // handled as "/a/" and then "/a/b", each parent before its child.
    for (size_t i = 1; i < len; i++) {
        bool boundary = path[i] == '/' || path[i] == ':' || i == len - 1;
        if (!boundary) continue;
        memcpy(prefix, path, i + 1);
        // The longest path let in has 255 characters, so the terminator lands at index 255 at
        // most, the last byte of prefix.
        prefix[i + 1] = '\0';
        if (guIsDir(prefix)) continue;
        mkdir(prefix, (mode_t)mode);
        // Checked again instead of trusting mkdir's result: if another process made the folder in
        // between, mkdir fails but the folder is there and the walk goes on. On a real failure the
        // parents already made are left in place.
        if (!guIsDir(prefix)) {
            guDebug(10, "guCreateDirRecursive", "cannot create %s\n", prefix);
            return 0;
        }
    }
    return 1;
}

int guRemoveDir(const char *path)
{
    if (emptyText(path)) return 0;
    // rmdir takes only an empty directory; one with entries is left as it is and gives 0.
    return rmdir(path) == 0 ? 1 : 0;
}

int guRemoveFile(const char *path)
{
    if (emptyText(path)) return 0;
    // Removes the name only; a stream already open on the file stays usable until it is closed.
    return unlink(path) == 0 ? 1 : 0;
}

int guRenameFile(const char *from, const char *to)
{
    if (emptyText(from) || emptyText(to)) return 0;
    // An existing file at the new name is replaced without notice, and a move to another file
    // system fails with 0.
    return rename(from, to) == 0 ? 1 : 0;
}

int guSetMacFileInfo(const char *path, uint32_t creator, uint32_t type)
{
    // A null path is swapped for a text because "%s" must not be given a null pointer.
    guDebug(50, "guSetMacFileInfo", "no type or creator codes here: %s %08x %08x\n",
            path != nullptr ? path : "(null)", (unsigned)creator, (unsigned)type);
    return 0;
}

int guGetMacFileInfo(const char *path, uint32_t *creator, uint32_t *type)
{
    (void)path;
    (void)creator;
    (void)type;
    return 0;
}

}  // extern "C"
