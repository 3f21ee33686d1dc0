/* Path names as text: trailing separators, absolute ("exact") names made
 * from what a user typed or a setup file holds, the current folder, base
 * and directory names, paths between UTF-8 and the readable encoding, and
 * lists of paths in one string.  '/' and ':' both separate folders.
 *
 * xgu* results are new strings for _xguFree; guGetCurrentDir returns the
 * module's buffer, refreshed on every call and unprotected.  Names are
 * held whole up to PATH_MAX, never cut.
 *
 * Kept as they always were, since setup files rely on them: ';' cuts a
 * path list but ':' joins one, so the two are not inverses; only one
 * leading "../" is resolved (../../x keeps the second); guAddDirSeparator
 * needs a spare byte in the caller's buffer. */
#ifndef GUBASE_PATH_H
#define GUBASE_PATH_H

#ifdef __cplusplus
extern "C" {
#endif

int guAddDirSeparator(char *path);
int guRemoveDirSeparator(char *path);
int guIsExactName(const char *path);
/* "~" and "~/x" use the home folder, "~user/x" that user's home (NULL for
 * an unknown user); relative names use the current folder (NULL when it
 * cannot be read). */
char *xguGetExactName(const char *name);
/* "/" when the current folder cannot be read; the root is "". */
const char *guGetCurrentDir(void);
char *xguGetCurrentDir(void);
char *xguGetHomeDir(void);
char *xguGetBaseName(const char *name);
char *guGetDirName(char *path);
char *xguGetDirName(const char *name);
/* UTF-8 to the readable encoding and back; NULL when a character has no
 * form there. */
char *xguGetReadablePath(const char *path);
char *xguGetRealPath(const char *path);
char *xguCutPathList(const char *list, int n);
char *xguAppendPathList(const char *list, const char *item);

#ifdef __cplusplus
}
#endif

#endif
