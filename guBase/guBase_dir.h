/* Standard directories: the default, home and temporary folders, the
 * application identity (company/application/version) and the folders
 * derived from it under the home folder, the folder of the running
 * program, the user's document folders by kind, and opening a URL or a
 * file in the desktop's browser.
 *
 * The gu* forms return the module's own buffers, valid until the next
 * change; the xgu* forms return copies for _xguFree.  Directory texts carry
 * no trailing separator, so the root is the empty string.  Folder texts are
 * held whole up to PATH_MAX: one that does not fit (a caller's dst
 * included) fails or falls back, never comes back cut into another folder.
 * The state is process-wide and unprotected: set it up before other
 * threads use it. */
#ifndef GUBASE_DIR_H
#define GUBASE_DIR_H

#ifdef __cplusplus
extern "C" {
#endif

/* folder kinds of xguGetDocumentDir */
#define GU_DOCUMENT_DIR_DOCUMENTS 0
#define GU_DOCUMENT_DIR_SOURCES 1
#define GU_DOCUMENT_DIR_CONFIGS 2
#define GU_DOCUMENT_DIR_INCLUDES 3
#define GU_DOCUMENT_DIR_PICTURES 10
#define GU_DOCUMENT_DIR_FIGURES 11
#define GU_DOCUMENT_DIR_MUSIC 20
#define GU_DOCUMENT_DIR_SOUNDS 21
#define GU_DOCUMENT_DIR_MOVIES 25
#define GU_DOCUMENT_DIR_APPLICATIONS 30
#define GU_DOCUMENT_DIR_LIBRARIES 31
#define GU_DOCUMENT_DIR_DOWNLOADS 40
#define GU_DOCUMENT_DIR_SITES 50

/* The fields of the identity hold at most 191 characters. */
#define GU_APPLICATION_ID_SIZE 192

/* basic folders */
const char *guGetDefaultDir(void);
/* $HOME; when it is unset or empty, the user's entry in the password
 * database; without that, the default folder. */
const char *guGetHomeDir(void);
const char *guGetTempDir(void);
char *xguGetTempDir(void);

/* application identity */
int guSetApplicationId(const char *id);
const char *guGetCompanyId(void);
const char *guGetApplicationId(void);
const char *guGetVersionId(void);

/* application folders (made with mode 0700) */
int guGetApplicationPath(char *dst, int size, int *id_depend, const char *application, int create);
int guGetVersionApplicationPath(char *dst, int size, const char *app_dir, const char *version,
                                int create);
int guGetApplicationTempPath(char *dst, int size, const char *dir, const char *application,
                             const char *version, int id_depend, int create);
const char *guCreateApplicationDir(int *id_depend, int *with_version);
const char *guGetApplicationDir(int *with_version);
char *xguGetApplicationDir(int *with_version);
const char *guGetApplicationTempDir(void);
char *xguGetApplicationTempDir(void);
int guSetApplicationTempDir(const char *path);

/* The running program's folder; there are no application bundles here, so
 * never a resources folder.  A plug-in sees its host's. */
int guGetBundleResourcesDirMac(char *dst, int size);
const char *guGetApplicationLibDir(void);
const char *guGetApplicationDocDir(void);
char *xguGetDocumentDir(int kind);

/* Opens base, or rel relative to it, with xdg-open: 1 when it exits 0.
 * is_path: base is a folder, opened as a file:// URL (percent-encoded).
 * Otherwise base (with "/" and rel) must be a URL with a scheme and no
 * blank, control or non-ASCII byte; other text is refused, so it never
 * reaches the handler as an option. */
int guExecBrowser(const char *base, const char *rel, int is_path);

#ifdef __cplusplus
}
#endif

#endif
