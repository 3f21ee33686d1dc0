// Path names: separators, exact names, the current folder, base and
// directory names, readable paths and path lists.
#include "guBase.h"
#include "guPlatformDir.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// Builds absolute paths from typed or stored names and takes paths and path lists apart.
// xguGetExactName is the centre: it sends a leading '~' to the home folders, copies a name
// starting with '/', and joins the rest to the current folder. That folder is reread into this one
// shared buffer on each use, so a pointer from guGetCurrentDir sees its text replaced by later
// calls. Folders are held without a trailing separator, which lets the joins add their own '/'.
char gu_current_directory[PATH_MAX];

bool isSeparator(char c) { return c == '/' || c == ':'; }

// Refreshes the current folder; false (and "/") when it cannot be read,
// as when it was removed or is longer than PATH_MAX.
bool readCurrentDir()
{
    if (getcwd(gu_current_directory, sizeof gu_current_directory) == nullptr) {
        guDebug(10, "guGetCurrentDir", "the current folder cannot be read\n");
        strcpy(gu_current_directory, "/");
        return false;
    }
    // Turns the root "/" into "", so that joining "x" gives "/x" and not "//x".
    guRemoveDirSeparator(gu_current_directory);
    return true;
}

char *clone(const std::string &text) { return xguStrClone(text.c_str()); }

// dir, '/' and rest: the join of a folder (held without a trailing
// separator) and a name.
char *under(const std::string &dir, const char *rest) { return clone(dir + "/" + rest); }

// "~", "~/x", "~user" and "~user/x"; NULL for an unknown user.
char *tildeName(const char *name)
{
    const char *after = name + 1;
    if (*after == '\0') return xguStrClone(guGetHomeDir());
    // The separator after '~' is skipped, whether '/' or ':', because under() writes its own.
    if (isSeparator(*after)) return under(guGetHomeDir(), after + 1);
    // For "~user/x" this is 4: the user is "user", and the rest starts one past the separator, at
    // "x".
    size_t user_len = strcspn(after, "/:");
    std::string user(after, user_len);
    char home[PATH_MAX];
    if (!guPlatformUserHomeDir(user.c_str(), home, sizeof home)) {
        guDebug(50, "xguGetExactName", "no such user: %s\n", user.c_str());
        return nullptr;
    }
    // Needed before under(), which would otherwise double the separator.
    guRemoveDirSeparator(home);
    if (after[user_len] == '\0') return xguStrClone(home);
    return under(home, after + user_len + 1);
}

// The current folder cut at its last '/' ("" directly under the root).
std::string parentOf(const char *dir)
{
    // "/a/b" gives "/a" and "/a" gives ""; the root, already "", has no slash and stays "".
    const char *slash = strrchr(dir, '/');
    return (slash == nullptr) ? std::string() : std::string(dir, (size_t)(slash - dir));
}

char *relativeName(const char *name)
{
    // On failure the buffer holds "/", which must not be taken for the real folder, so no name is
    // built from it.
    if (!readCurrentDir()) return nullptr;
    const char *cwd = gu_current_directory;
    // The NULL test has to stay first, since the compares below read the name. NULL, "" and "."
    // all mean the current folder itself.
    if (name == nullptr || name[0] == '\0' || strcmp(name, ".") == 0) return xguStrClone(cwd);
    if (strcmp(name, "..") == 0) return clone(parentOf(cwd));
    // From "/a/b", "../x" gives "/a/x" and "../../x" gives "/a/../x".
    if (strncmp(name, "../", 3) == 0) return under(parentOf(cwd), name + 3);
    if (strncmp(name, "./", 2) == 0) return under(cwd, name + 2);
    return under(cwd, name);
}

char *convertPath(const char *path, const char *from, const char *to)
{
    if (path == nullptr) return nullptr;
    guConverter *converter = guOpenConverter(from, to);
    if (converter == nullptr) return nullptr;
    // When both encodings are the same, a plain copy is enough and the converter does no work.
    char *result = (converter->icode == converter->ocode) ? xguStrClone(path)
                                                          : xguConvert(converter, path);
    guCloseConverter(converter);
    // The terminator needs a byte too, so a length of exactly PATH_MAX is already too long; the
    // result is freed here and not handed out cut.
    if (result != nullptr && strlen(result) >= PATH_MAX) {
        guDebug(10, "xguGetReadablePath", "the path does not fit in %d bytes\n", PATH_MAX);
        _xguFree(result);
        return nullptr;
    }
    return result;
}

}  // namespace

extern "C" {

int guAddDirSeparator(char *path)
{
    if (path == nullptr) return 0;
    size_t len = strlen(path);
    // An empty path becomes "/". A final ':' counts as a separator, so "a:" is left alone.
    if (len == 0 || !isSeparator(path[len - 1])) {
        path[len] = '/';
        path[len + 1] = '\0';
    }
    return 1;
}

int guRemoveDirSeparator(char *path)
{
    if (path == nullptr) return 0;
    size_t len = strlen(path);
    // Takes off one separator at most: "a//" becomes "a/", and "/" becomes "".
    if (len > 0 && isSeparator(path[len - 1])) path[len - 1] = '\0';
    return 1;
}

int guIsExactName(const char *path) { return (path != nullptr && path[0] == '/') ? 1 : 0; }

char *xguGetExactName(const char *name)
{
    if (name != nullptr && name[0] == '~') return tildeName(name);
    if (name != nullptr && name[0] == '/') return xguStrClone(name);
    return relativeName(name);
}

const char *guGetCurrentDir(void)
{
    // The result can be ignored, as a failed read leaves "/" in the buffer.
    readCurrentDir();
    return gu_current_directory;
}

char *xguGetCurrentDir(void) { return xguStrClone(guGetCurrentDir()); }
char *xguGetHomeDir(void) { return xguStrClone(guGetHomeDir()); }

char *xguGetBaseName(const char *name)
{
    const char *base = guGetBaseName(name);
    // NULL when the name is empty or ends in a separator, as guGetBaseName finds no base there.
    return (base == nullptr) ? nullptr : xguStrClone(base);
}

char *guGetDirName(char *path)
{
    if (path == nullptr || path[0] == '\0') return nullptr;
    // A ':' is tried only when there is no '/': "a/b:c" is cut to "a", while guGetBaseName takes
    // the later separator and gives "c".
    char *sep = strrchr(path, '/');
    if (sep == nullptr) sep = strrchr(path, ':');
    if (sep == nullptr) return nullptr;
    *sep = '\0';
    return path;
}

// Makes the name exact first, so "x" in the folder "/a" gives "/a" although it has no separator
// itself. The copy is cut in place and handed over. A name directly under the root gives "",
// whereas "/" is the answer on failure.
char *xguGetDirName(const char *name)
{
    char *exact = xguGetExactName(name);
    if (exact == nullptr) {
        guDebug(80, "xguGetDirName", "xguGetExactName failed: %s\n", name ? name : "(null)");
        return xguStrClone("/");
    }
    if (guGetDirName(exact) == nullptr) {
        guDebug(80, "xguGetDirName", "dir separator not found: %s\n", exact);
        _xguFree(exact);
        return xguStrClone("/");
    }
    guDebug(80, "xguGetDirName", "dir separator found: %s\n", exact);
    return exact;
}

// An empty name stands for the readable encoding.
char *xguGetReadablePath(const char *path) { return convertPath(path, "UTF-8", ""); }
char *xguGetRealPath(const char *path) { return convertPath(path, "", "UTF-8"); }

char *xguCutPathList(const char *list, int n)
{
    if (list == nullptr || n < 0) return nullptr;
    const char *p = list;
    for (int i = 0; *p != '\0'; i++) {
        const char *end = strchr(p, ';');
        size_t len = (end != nullptr) ? (size_t)(end - p) : strlen(p);
        // Entries count from 0. In "a;;b" entry 1 is empty and so becomes the current folder; "a;"
        // has no entry 1, since the loop ends at the terminator.
        if (i == n) return xguGetExactName(std::string(p, len).c_str());
        if (end == nullptr) break;
        p = end + 1;
    }
    return nullptr;
}

char *xguAppendPathList(const char *list, const char *item)
{
    // With nothing to add, the list is still copied, so the caller owns the result either way.
    if (item == nullptr || item[0] == '\0') return (list == nullptr) ? nullptr : xguStrClone(list);
    std::string joined = (list != nullptr) ? list : "";
    // "a" with "b" or with ":b" gives "a:b". The colon is added even to an empty list, so "b"
    // alone becomes ":b".
    if (item[0] != ':') joined += ':';
    return clone(joined + item);
}

}  // extern "C"
