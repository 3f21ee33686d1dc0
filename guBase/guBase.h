/* Base library: reporting, debug output, the standard streams, sleeps and
 * the orderly process exit.  Other areas of the library have their own
 * headers beside their sources; this one is included by all of them. */
#ifndef GUBASE_H
#define GUBASE_H

#include <stdarg.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GU_TRUE 1
#define GU_FALSE 0

#if defined(__GNUC__)
#define GU_PRINTF_LIKE(fmt_index, first_arg) \
    __attribute__((format(printf, fmt_index, first_arg)))
#else
#define GU_PRINTF_LIKE(fmt_index, first_arg)
#endif

typedef void (*guPrintFunc)(const char *text);
typedef void (*guExitCallbackFunc)(void *data);
typedef void (*guExitFunc)(int status);

/* standard streams */
void gusetstdio(void);
FILE *gugetstdin(void);
FILE *gugetstdout(void);
FILE *gugetstderr(void);
int guvsnprintf(char *buf, size_t size, const char *fmt, va_list args);

/* switches */
void guSetPrintFunc(guPrintFunc func);
void guSetWarningFlag(int flag);
void guSetMessageFlag(int flag);
void guSetDebugStdout(int flag);
void guSetDebugLevel(int level);
int guGetDebugLevel(void);

/* output */
void guPrint(const char *text, FILE *fp);
void guWarning(const char *fmt, ...) GU_PRINTF_LIKE(1, 2);
void guMessage(const char *fmt, ...) GU_PRINTF_LIKE(1, 2);
void guError(int status, const char *fmt, ...) GU_PRINTF_LIKE(2, 3);
void guProgError(const char *progname, const char *fmt, ...) GU_PRINTF_LIKE(2, 3);
/* Prints only when the debug level is at least level; the level test
 * comes before any formatting. */
void guDebug(int level, const char *funcname, const char *fmt, ...) GU_PRINTF_LIKE(3, 4);
/* 1 when a guDebug call of this level would print. */
int guIsDebugLevel(int level);

/* Per-frame traces sit on the hot paths: the macro tests the level through
 * a plain call, so a silenced trace never pays for the variadic call's
 * register saves.  The function above stays for callers that need it. */
#define guDebug(level, ...) \
    (guIsDebugLevel(level) ? guDebug((level), __VA_ARGS__) : (void)0)

/* sleeps and process */
int guMSleep(int ms);
int guSleep(int seconds);
long guGetProcessId(void);

/* exit callbacks and process exit */
int guAddExitCallback(guExitCallbackFunc func, void *data);
int guRemoveExitCallback(guExitCallbackFunc func, void *data);
int guSetExitFunc(guExitFunc func);
int guEmitExitCallback(void);
void guExit(int status);

/* First step of guExit: the setup module installs its write-back here the
 * first time a global setup is set, so programs that never use setup files
 * do not link that code. */
typedef void (*guExitSetupFunc)(int status);
void guSetExitSetupFunc(guExitSetupFunc func);

#ifdef __cplusplus
}
#endif

#include "guMemory.h"
#include "guBase_string.h"
#include "guBase_file.h"
#include "guFile.h"
#include "guString.h"
#include "guFile_text.h"
#include "guBase_paper.h"
#include "guBase_dir.h"
#include "guBase_path.h"

#endif
