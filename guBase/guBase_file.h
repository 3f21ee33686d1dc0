/* Files: opening by name with the standard streams reachable as "-",
 * "stdin" and "stdout" (also as the last component of a path), closing
 * that never closes a standard stream, seeking and telling with 64-bit
 * offsets, the guC64 offset word, file status with the bundle-directory
 * rule, and creating, removing and renaming entries. */
#ifndef GUBASE_FILE_H
#define GUBASE_FILE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A 64-bit file offset as eight bytes, in host order or, when the file's
 * byte order differs, reversed; every function that reads or writes one
 * takes that swap flag.  Byte-aligned so it can sit inside file records. */
typedef struct guC64 {
    unsigned char bytes[8];
} guC64;

FILE *guOpenFile(const char *path, const char *mode);
int guCloseFile(FILE *fp);

int guSeekFile(FILE *fp, long offset, int whence);
long guTellFile(FILE *fp);
int guSeekFile64(FILE *fp, int64_t offset, int whence);
int guSeekFileC64(FILE *fp, const guC64 *offset, int swap, int whence);

void guULongToC64(unsigned long value, guC64 *out, int swap);
void guLong64ToC64(int64_t value, guC64 *out, int swap);
unsigned long guC64ToULong(const guC64 *c, int swap);
int64_t guC64ToLong64(const guC64 *c, int swap);
/* Adds to the value (not to the stored bytes); returns the word as now
 * stored. */
guC64 guAddC64(guC64 *c, long add, int swap);

/* Application bundles (*.app, *.bundle, *.pbproj, *.xcodeproj, *.plugin)
 * count as single files, never as directories. */
int guGetFileInfo(const char *path, int *is_dir, int64_t *size);
int guExists(const char *path);
int guIsExist(const char *path);
int guIsFile(const char *path);
int guIsDir(const char *path);

int guCreateDir(const char *path, int mode);
/* Paths of GU_DIR_PATH_BUF_SIZE bytes or more are refused with 0. */
#define GU_DIR_PATH_BUF_SIZE 256
int guCreateDirRecursive(const char *path, int mode);
int guRemoveDir(const char *path);
int guRemoveFile(const char *path);
int guRenameFile(const char *from, const char *to);

/* Four-character codes, first character in the most significant byte.
 * This system has no type or creator codes: both give 0 and leave the
 * file and the outputs untouched. */
#define GU_FOUR_CHAR_CODE(a, b, c, d) \
    (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))
int guSetMacFileInfo(const char *path, uint32_t creator, uint32_t type);
int guGetMacFileInfo(const char *path, uint32_t *creator, uint32_t *type);

#ifdef __cplusplus
}
#endif

#endif
