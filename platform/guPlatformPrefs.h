/* The application preferences: typed values kept across runs under string
 * keys, one file per program at ${XDG_CONFIG_HOME:-$HOME/.config}/PROGRAM/
 * preferences (XDG_CONFIG_HOME only when absolute; PROGRAM the running
 * program's name, in a plug-in the host's).  Loaded at first use, written
 * at synchronisation; keys this process did not set keep what the file
 * holds then.  Every byte of keys and values survives; numbers are written
 * in their shortest exact form, independent of the locale. */
#ifndef GUPLATFORMPREFS_H
#define GUPLATFORMPREFS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Setters: 1 stored (until synchronised), 0 for a NULL key or value. */
int guPlatformPrefsSetBool(const char *key, int value);
int guPlatformPrefsSetInt16(const char *key, int16_t value);
int guPlatformPrefsSetInt32(const char *key, int32_t value);
int guPlatformPrefsSetInt64(const char *key, int64_t value);
int guPlatformPrefsSetFloat(const char *key, float value);
int guPlatformPrefsSetDouble(const char *key, double value);
int guPlatformPrefsSetString(const char *key, const char *utf8);

/* Getters: 1 and the value when the key holds one of that kind; 0 when it
 * is absent or holds another kind.  The string is a new copy for free(). */
int guPlatformPrefsGetBool(const char *key, int *value);
int guPlatformPrefsGetInt16(const char *key, int16_t *value);
int guPlatformPrefsGetInt32(const char *key, int32_t *value);
int guPlatformPrefsGetInt64(const char *key, int64_t *value);
int guPlatformPrefsGetFloat(const char *key, float *value);
int guPlatformPrefsGetDouble(const char *key, double *value);
int guPlatformPrefsGetString(const char *key, char **utf8);

/* Lines of the file that could not be read and were passed over. */
int guPlatformPrefsDamagedLines(void);

/* Writes the values out (re-reading the file first, so other processes'
 * keys stay); 1 when the file holds them all. */
int guPlatformPrefsSynchronize(void);

#ifdef __cplusplus
}
#endif

#endif
