// Standard directories: default, home and temporary folders, application
// identity and its folders, the program's folder and document folders.
#include "guBase.h"
#include "guPlatformDir.h"

#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder caches hold whole paths; each counts as unset while empty.
char gu_default_directory[PATH_MAX];
// Filled by the first guGetHomeDir call and kept, so a later change of HOME in the environment is
// not seen once a path is stored.
char gu_home_directory[PATH_MAX];
const char gu_temp_directory[] = "/tmp";
char gu_company_id[GU_APPLICATION_ID_SIZE];
char gu_application_id[GU_APPLICATION_ID_SIZE];
char gu_version_id[GU_APPLICATION_ID_SIZE];
// 1 while gu_application_directory is the application's own ".NAME_dir" folder, 0 while it is the
// home folder itself. guGetApplicationTempDir needs the difference to pick a name that cannot be
// mistaken for another program's.
int gu_app_dir_id_depend = 0;
char gu_application_directory[PATH_MAX];
// Empty means that no version folder is in use; guGetApplicationDir then answers with
// gu_application_directory.
char gu_version_application_directory[PATH_MAX];
char gu_application_temp_directory[PATH_MAX];
char gu_application_lib_directory[PATH_MAX];
char gu_application_doc_directory[PATH_MAX];

// Owner-only access. It applies to folders made here; one that already exists keeps the mode it
// has.
constexpr mode_t kPrivateMode = 0700;

// Formats a path into dst only when all of it fits: a cut path names
// another folder.  dst becomes empty when it does not fit.
bool formatPath(char *dst, int size, const char *fmt, ...) GU_PRINTF_LIKE(3, 4);
// The arguments must not point into dst, since vsnprintf may not read the buffer it writes.
bool formatPath(char *dst, int size, const char *fmt, ...)
{
    if (dst == nullptr || size < 1) return false;
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(dst, (size_t)size, fmt, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs without its terminator, so n == size is
    // already a cut. With size 5, "/tmp" (4) fits and "/temp" (5) does not.
    if (n >= 0 && n < size) return true;
    dst[0] = '\0';
    guDebug(10, "guBase_dir", "path does not fit in %d bytes\n", size);
    return false;
}

// Paths are joined with "%s%c%s", which brings its own '/', so a stored folder should not end in
// one: "/home/u/" becomes "/home/u". At most one character is removed.
void removeTrailingSeparator(char *path)
{
    size_t len = strlen(path);
    if (len > 0 && (path[len - 1] == '/' || path[len - 1] == ':')) path[len - 1] = '\0';
}

// Makes only the last folder of the path; its parent must exist already.
bool makePrivateDir(const char *path)
{
    if (path[0] == '\0') return false;
    if (guIsDir(path)) return true;
    // The result of mkdir is not looked at, because the test after it decides: a folder that
    // another process made in the meantime counts as success too.
    mkdir(path, kPrivateMode);
    return guIsDir(path) != 0;
}

// An unset HOME and an empty one count the same. A HOME that is too long leaves dst empty and
// returns false, so guGetHomeDir goes on to its next source instead of using a cut path.
bool homeFromEnvironment(char *dst, int size)
{
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] == '\0') return false;
    if (!formatPath(dst, size, "%s", home)) {
        guDebug(10, "guGetHomeDir", "HOME is longer than %d bytes\n", size - 1);
        return false;
    }
    return true;
}

// Document folder kinds: candidates under the home folder in order, and
// the kind tried next when none of them exists (-1: the home folder).
const char *const documents_list[] = {"Documents", "documents", "docs", "doc", nullptr};
const char *const sources_list[] = {"Sources", "sources", "source", "srcs", "src", nullptr};
const char *const configs_list[] = {"Configs", "configs", "config", "etc", nullptr};
const char *const includes_list[] = {"Include", "Includes", "include", "includes", nullptr};
const char *const pictures_list[] = {"My Pictures", "Pictures", "pictures", "picture", "pic",
                                     nullptr};
const char *const figures_list[] = {"My Figures", "Figures", "figures", "figure", "fig", nullptr};
const char *const music_list[] = {"My Music", "Music", "music", nullptr};
const char *const sounds_list[] = {"My Sounds", "My Sound", "Sounds", "Sound", "sounds", "sound",
                                   nullptr};
const char *const movies_list[] = {"My Movies", "My Movie", "Movies", "movies", "movie", nullptr};
const char *const application_list[] = {"My Applications", "My Application", "Applications",
                                        "applications", "Application", "application", "bin",
                                        nullptr};
const char *const libraries_list[] = {"Libraries", "Library", "libraries", "library", "lib",
                                      nullptr};
const char *const archive_list[] = {"Downloads", "Download", "downloads", "download", "Archives",
                                    "Archive", "archive", "Tools", "Tool", "tools", "tool",
                                    nullptr};
const char *const uri_list[] = {"My Sites", "My Site", "Sites", "Site", "URIs", "URI", "URLs",
                                "URL", nullptr};

// The candidates end with a NULL entry, as the search has no count to go by. The fallback links
// must not form a circle, or xguGetDocumentDir would never end when no folder exists.
struct DocumentKind {
    int kind;
    const char *const *candidates;
    int fallback;
};

// A kind is looked up by its value, so the order of the rows does not matter. Figures, for
// example, are sought under their own names, then under those of pictures, and end at the home
// folder.
const DocumentKind document_kinds[] = {
    {GU_DOCUMENT_DIR_DOCUMENTS, documents_list, -1},
    {GU_DOCUMENT_DIR_SOURCES, sources_list, GU_DOCUMENT_DIR_DOCUMENTS},
    {GU_DOCUMENT_DIR_CONFIGS, configs_list, GU_DOCUMENT_DIR_DOCUMENTS},
    {GU_DOCUMENT_DIR_INCLUDES, includes_list, GU_DOCUMENT_DIR_DOCUMENTS},
    {GU_DOCUMENT_DIR_PICTURES, pictures_list, -1},
    {GU_DOCUMENT_DIR_FIGURES, figures_list, GU_DOCUMENT_DIR_PICTURES},
    {GU_DOCUMENT_DIR_MUSIC, music_list, -1},
    {GU_DOCUMENT_DIR_SOUNDS, sounds_list, GU_DOCUMENT_DIR_MUSIC},
    {GU_DOCUMENT_DIR_MOVIES, movies_list, -1},
    {GU_DOCUMENT_DIR_APPLICATIONS, application_list, -1},
    {GU_DOCUMENT_DIR_LIBRARIES, libraries_list, -1},
    {GU_DOCUMENT_DIR_DOWNLOADS, archive_list, -1},
    {GU_DOCUMENT_DIR_SITES, uri_list, -1},
};

// NULL for a kind that has no row; xguGetDocumentDir then skips its search and returns the home
// folder.
const DocumentKind *findKind(int kind)
{
    for (const DocumentKind &k : document_kinds) {
        if (k.kind == kind) return &k;
    }
    return nullptr;
}

// Returns a clone, because the path is built in a local buffer that ends with the call; NULL when
// no candidate is a folder.
char *firstExistingFolder(const char *home, const char *const *candidates)
{
    char path[PATH_MAX];
    for (const char *const *c = candidates; *c != nullptr; c++) {
        // A candidate whose path is too long is passed over; a shorter name later in the list may
        // still fit.
        if (!formatPath(path, (int)sizeof path, "%s%c%s", home, '/', *c)) continue;
        int is_dir = 0;
        if (guGetFileInfo(path, &is_dir, nullptr) && is_dir) return xguStrClone(path);
    }
    return nullptr;
}

}  // namespace

extern "C" {

// The folder that was current when the path was first stored; a later chdir does not change the
// answer. Callers get the static buffer itself, not a copy.
const char *guGetDefaultDir(void)
{
    if (gu_default_directory[0] == '\0') {
        if (getcwd(gu_default_directory, sizeof gu_default_directory) != nullptr) {
            removeTrailingSeparator(gu_default_directory);
        } else {
            guDebug(10, "guGetDefaultDir", "the current folder cannot be read\n");
            strcpy(gu_default_directory, "/");
        }
    }
    guDebug(80, "guGetDefaultDir", "gu_default_directory = %s\n", gu_default_directory);
    return gu_default_directory;
}

const char *guGetHomeDir(void)
{
    if (gu_home_directory[0] == '\0') {
        int size = (int)sizeof gu_home_directory;
        // The order matters: HOME comes first, so a user can redirect the home folder, and the
        // platform is asked only when HOME gives nothing usable.
        if (!homeFromEnvironment(gu_home_directory, size) &&
            !guPlatformUserHomeDir(nullptr, gu_home_directory, (size_t)size)) {
            guDebug(10, "guGetHomeDir", "no home folder: the default folder stands for it\n");
            guStrCopy(gu_home_directory, size, guGetDefaultDir());
        }
        removeTrailingSeparator(gu_home_directory);
    }
    return gu_home_directory;
}

const char *guGetTempDir(void) { return gu_temp_directory; }
char *xguGetTempDir(void) { return xguStrClone(gu_temp_directory); }

// Takes "application", "application/version" or "company/application/version". Parts that the text
// does not name keep their earlier values. Folders already cached are not renamed, so the id has
// to be set before guCreateApplicationDir and the first guGetApplicationTempDir.
int guSetApplicationId(const char *id)
{
    if (id == nullptr || id[0] == '\0') return 0;
    guDebug(50, "guSetApplicationId", "id = %s\n", id);
    char work[GU_APPLICATION_ID_SIZE];
    // The text is split by overwriting its slashes, which needs a writable copy.
    guStrCopy(work, (int)sizeof work, id);
    char *first = strchr(work, '/');
    // Only the first two slashes divide: "a/b/c/d" gives company "a", application "b" and version
    // "c/d".
    char *second = (first != nullptr) ? strchr(first + 1, '/') : nullptr;
    if (first == nullptr) {
        guStrCopy(gu_application_id, GU_APPLICATION_ID_SIZE, work);
    } else if (second == nullptr) {
        *first = '\0';
        guStrCopy(gu_application_id, GU_APPLICATION_ID_SIZE, work);
        guStrCopy(gu_version_id, GU_APPLICATION_ID_SIZE, first + 1);
    } else {
        *first = '\0';
        *second = '\0';
        guStrCopy(gu_company_id, GU_APPLICATION_ID_SIZE, work);
        guStrCopy(gu_application_id, GU_APPLICATION_ID_SIZE, first + 1);
        guStrCopy(gu_version_id, GU_APPLICATION_ID_SIZE, second + 1);
    }
    guDebug(50, "guSetApplicationId", "company = %s, application = %s, version = %s\n",
            gu_company_id, gu_application_id, gu_version_id);
    return gu_application_id[0] != '\0' ? 1 : 0;
}

const char *guGetCompanyId(void) { return gu_company_id; }
const char *guGetApplicationId(void) { return gu_application_id; }
const char *guGetVersionId(void) { return gu_version_id; }

// id_depend works both ways: nonzero asks for the application's own folder, and on return it is 1
// only if dst holds that folder. With home "/home/u" and application "demo" that is
// "/home/u/.demo_dir". Otherwise dst gets the home folder, which still counts as success, so
// callers must read id_depend to tell the two apart.
int guGetApplicationPath(char *dst, int size, int *id_depend, const char *application, int create)
{
    if (dst == nullptr || size < 1) return 0;
    int outcome = 0;
    if (id_depend != nullptr && *id_depend != 0 && application != nullptr &&
        application[0] != '\0' &&
        formatPath(dst, size, "%s%c.%s_dir", guGetHomeDir(), '/', application)) {
        // Without create the path is reported whether or not the folder exists; with create, a
        // folder that cannot be made sends the caller to the home folder.
        outcome = (create != 1 || makePrivateDir(dst)) ? 1 : 0;
    }
    if (id_depend != nullptr) *id_depend = outcome;
    if (outcome == 1) return 1;
    return formatPath(dst, size, "%s", guGetHomeDir()) ? 1 : 0;
}

// app_dir must exist when create is 1, as only the version level is made. After a failed creation
// dst still holds the path, so the result has to be checked.
int guGetVersionApplicationPath(char *dst, int size, const char *app_dir, const char *version,
                                int create)
{
    if (app_dir == nullptr || version == nullptr || version[0] == '\0') return 0;
    if (!formatPath(dst, size, "%s%c%s", app_dir, '/', version)) return 0;
    if (create == 1 && !makePrivateDir(dst)) return 0;
    return 1;
}

int guGetApplicationTempPath(char *dst, int size, const char *dir, const char *application,
                             const char *version, int id_depend, int create)
{
    if (dir == nullptr) return 0;
    bool named = application != nullptr && application[0] != '\0';
    bool versioned = version != nullptr && version[0] != '\0';
    bool fits;
    // Inside the application's own folder a plain "tmp" is unique enough: "/home/u/.demo_dir/tmp".
    // In a shared folder the name carries the identity, as in "/home/u/.demo-1.2_tmp" or
    // "/home/u/.demo_tmp". With no application name, dir itself is used.
    if (id_depend != 0) {
        fits = formatPath(dst, size, "%s%ctmp", dir, '/');
    } else if (named && versioned) {
        fits = formatPath(dst, size, "%s%c.%s-%s_tmp", dir, '/', application, version);
    } else if (named) {
        fits = formatPath(dst, size, "%s%c.%s_tmp", dir, '/', application);
    } else {
        fits = formatPath(dst, size, "%s", dir);
    }
    if (!fits) return 0;
    if (create != 1) return 1;
    return makePrivateDir(dst) ? 1 : 0;
}

// Both arguments are requests on entry, made by the value 1 exactly, and outcomes on return. The
// returned path is the application folder even when a version folder was made; guGetApplicationDir
// hands out that one.
const char *guCreateApplicationDir(int *id_depend, int *with_version)
{
    gu_app_dir_id_depend = (id_depend != nullptr && *id_depend == 1) ? 1 : 0;
    // The call rewrites gu_app_dir_id_depend with the outcome, so from here on the flag says what
    // was obtained, not what was asked for.
    guGetApplicationPath(gu_application_directory, (int)sizeof gu_application_directory,
                         &gu_app_dir_id_depend, gu_application_id, 1);
    if (with_version != nullptr && *with_version == 1) {
        *with_version = 0;
        // Drops the version folder of an earlier call, which may belong to another application
        // folder.
        gu_version_application_directory[0] = '\0';
        // A version folder is made only inside the application's own folder, so a bare version
        // number never appears in the home folder.
        if (gu_app_dir_id_depend == 1) {
            *with_version = guGetVersionApplicationPath(
                gu_version_application_directory, (int)sizeof gu_version_application_directory,
                gu_application_directory, gu_version_id, 1);
            if (*with_version == 0) gu_version_application_directory[0] = '\0';
        }
    }
    if (id_depend != nullptr) *id_depend = gu_app_dir_id_depend;
    return gu_application_directory;
}

// Asks for the version folder when *with_version is 1, and sets it to 0 when the plain application
// folder is returned instead. If guCreateApplicationDir has not run, the home folder is stored as
// the application folder and nothing is created.
const char *guGetApplicationDir(int *with_version)
{
    if (with_version != nullptr && *with_version == 1 && gu_version_application_directory[0] != '\0')
        return gu_version_application_directory;
    if (with_version != nullptr) *with_version = 0;
    if (gu_application_directory[0] == '\0')
        guStrCopy(gu_application_directory, (int)sizeof gu_application_directory, guGetHomeDir());
    return gu_application_directory;
}

char *xguGetApplicationDir(int *with_version) { return xguStrClone(guGetApplicationDir(with_version)); }

// Decided once, creating the folder if needed. A path stored earlier by guSetApplicationTempDir is
// returned as it is.
const char *guGetApplicationTempDir(void)
{
    if (gu_application_temp_directory[0] == '\0') {
        // Prefers the version folder, so with one in use the result is like
        // "/home/u/.demo_dir/1.2/tmp".
        int with_version = 1;
        const char *dir = guGetApplicationDir(&with_version);
        if (!guGetApplicationTempPath(gu_application_temp_directory,
                                      (int)sizeof gu_application_temp_directory, dir,
                                      gu_application_id, gu_version_id, gu_app_dir_id_depend, 1)) {
            guDebug(10, "guGetApplicationTempDir", "falling back to %s\n", gu_temp_directory);
            guStrCopy(gu_application_temp_directory, (int)sizeof gu_application_temp_directory,
                      gu_temp_directory);
        }
    }
    return gu_application_temp_directory;
}

char *xguGetApplicationTempDir(void) { return xguStrClone(guGetApplicationTempDir()); }

// Replaces the cached folder, whether or not one was chosen before; on a 0 return the earlier
// choice stays.
int guSetApplicationTempDir(const char *path)
{
    if (path == nullptr || path[0] == '\0') return 0;
    if (access(path, R_OK | W_OK) != 0) return 0;
    // The local copy is needed twice over: formatPath empties its target on failure, which would
    // lose the present setting, and path may be the very buffer that guGetApplicationTempDir
    // returned.
    char copy[PATH_MAX];
    if (!formatPath(copy, (int)sizeof copy, "%s", path)) return 0;
    memcpy(gu_application_temp_directory, copy, sizeof copy);
    return 1;
}

// Yields the folder reported by guPlatformProgramDir, without its trailing separator. dst is
// untouched if that lookup fails, and empty if the path does not fit.
int guGetBundleResourcesDirMac(char *dst, int size)
{
    if (dst == nullptr || size < 1) return 0;
    char dir[PATH_MAX];
    if (!guPlatformProgramDir(dir, sizeof dir)) {
        guDebug(50, "guGetBundleResourcesDirMac", "CFBundleGetMainBundle failed\n");
        return 0;
    }
    removeTrailingSeparator(dir);
    if (!formatPath(dst, size, "%s", dir)) return 0;
    guDebug(50, "guGetBundleResourcesDirMac", "dir = %s\n", dst);
    return 1;
}

// The program's folder, or the default folder when it cannot be found, so a path is stored either
// way.
const char *guGetApplicationLibDir(void)
{
    if (gu_application_lib_directory[0] == '\0') {
        int size = (int)sizeof gu_application_lib_directory;
        if (!guGetBundleResourcesDirMac(gu_application_lib_directory, size))
            guStrCopy(gu_application_lib_directory, size, guGetDefaultDir());
    }
    return gu_application_lib_directory;
}

// Has no substitute folder, unlike guGetApplicationLibDir: an empty text tells the caller that
// there is none, and the next call tries again.
const char *guGetApplicationDocDir(void)
{
    if (gu_application_doc_directory[0] == '\0') {
        if (!guGetBundleResourcesDirMac(gu_application_doc_directory,
                                        (int)sizeof gu_application_doc_directory))
            gu_application_doc_directory[0] = '\0';
    }
    return gu_application_doc_directory;
}

// For sounds, the sound folder names are tried first, then the music ones, then the home folder is
// returned. Each way out returns a clone, so a caller never holds the home folder's static buffer.
char *xguGetDocumentDir(int kind)
{
    const char *home = guGetHomeDir();
    for (const DocumentKind *k = findKind(kind); k != nullptr; k = findKind(k->fallback)) {
        char *found = firstExistingFolder(home, k->candidates);
        if (found != nullptr) return found;
        // A negative fallback marks the end of the chain, where the home folder takes over.
        if (k->fallback < 0) break;
    }
    return xguStrClone(home);
}

}  // extern "C"
