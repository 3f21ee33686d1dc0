/* Where the running program and its user live: a user's home folder from
 * the password database, and the folder holding the running program. */
#ifndef GUPLATFORMDIR_H
#define GUPLATFORMDIR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The home folder of user (the running user for NULL) into dst; 0 when
 * the user is unknown, has no home or it does not fit size bytes. */
int guPlatformUserHomeDir(const char *user, char *dst, size_t size);
/* The folder holding the running program ("/" for the root); 0 when it
 * cannot be had or does not fit size bytes. */
int guPlatformProgramDir(char *dst, size_t size);

#ifdef __cplusplus
}
#endif

#endif
