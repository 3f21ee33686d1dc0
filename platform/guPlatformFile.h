/* Replacing a file whole: the new content goes to a temporary file in the
 * target's folder, is flushed to the disk and renamed over the target, so
 * a crash or a full disk never leaves half a file behind. */
#ifndef GUPLATFORMFILE_H
#define GUPLATFORMFILE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct guPlatformAtomicFile guPlatformAtomicFile;

/* Starts replacing path: an existing file keeps its mode, a new one gets
 * new_mode less the umask; a symbolic link is followed, so its target is replaced.  An
 * existing entry that is not a regular file (a device, a pipe) is written
 * directly.  NULL when the temporary file cannot be made. */
guPlatformAtomicFile *guPlatformAtomicCreate(const char *path, int new_mode);
/* The stream the new content is written to. */
FILE *guPlatformAtomicStream(guPlatformAtomicFile *file);
/* commit 1: flushes, syncs and renames the content into place; 1 when all
 * of it is there.  commit 0, or any failure: the temporary file is
 * removed, the old file stays as it was, and the result is 0.  The handle
 * is released either way. */
int guPlatformAtomicFinish(guPlatformAtomicFile *file, int commit);

#ifdef __cplusplus
}
#endif

#endif
