/* Option records and containers: each setting described once (switches,
 * description, label, type, variable, default), a container of such
 * records with the state of command-line parsing, and the conversion of a
 * value text into the variable.  The layouts are fixed: the encoding
 * plug-in hands containers to its host. */
#ifndef GUOPTION_H
#define GUOPTION_H

#include <stddef.h>

#include "guBase.h"

#ifdef __cplusplus
extern "C" {
#endif

/* type codes: the low byte of a type word; the high byte holds flag bits
 * passed on untouched */
#define GU_TYPE_BOOLEAN 1
#define GU_TYPE_STRING 2
#define GU_TYPE_INT 3
#define GU_TYPE_SHORT 4
#define GU_TYPE_LONG 5
#define GU_TYPE_FLOAT 6
#define GU_TYPE_DOUBLE 7
#define GU_TYPE_CHAR 8
#define GU_TYPE_STRING_BUFFER 9 /* a caller's array of at least GU_OPTION_VALUE_SIZE bytes */
#define GU_TYPE_INT_VARIANT 10

/* Value texts are taken through a buffer of this size. */
#define GU_OPTION_VALUE_SIZE 192

typedef struct guOption {
    const char *flag;          /* "-br"; NULL keeps it out of help texts */
    const char *subflag;       /* alternative switch or NULL */
    const char *desc;          /* one line */
    const char *label;         /* "key|display label|host fields..." */
    unsigned short type;       /* type word */
    unsigned short type_pad16; /* always 0 */
    unsigned int type_pad32;   /* always 0 */
    void *value;               /* the variable, or NULL */
    const char *default_value; /* may be a choice list with one '@' entry */
} guOption;

typedef struct guOptions {
    char *progname;          /* allocated; NULL unless made from a command line */
    int section;             /* manual section */
    int num_option;
    guOption *option;        /* the caller's rows, or the container's copy */
    int alloc_flag;          /* 1: option is the container's own copy */
    int num_file;            /* file arguments expected */
    const char **file_label; /* the caller's labels of the file arguments */
    char **files;            /* collected file arguments */
    int *update_flag;        /* per option: given on the command line */
    int arg_index;           /* next argument to parse */
    int num_read_file;
    int file_index;          /* next file handed out */
    int ignore_unknown;      /* 1: unknown '-' arguments are skipped */
} guOptions;

guOptions *guAllocOptions(int n, guOption *rows);
guOptions *guCopyOptions(int n, const guOption *rows);
guOptions *guInitOptions(int n, const guOption *rows);
void _guFreeOptionsAndValues(guOptions *options, int free_values);
void _guFreeOptions(guOptions *options);
void _guFreeOptionsOnExit(guOptions *options);
void guIgnoreUnknownOption(guOptions *options, int flag);
void guSetSection(guOptions *options, int section);
int guGetNumOption(guOptions *options);
guOption *guGetOptionList(guOptions *options);
int guEqType(int type, int kind);
/* Entry index of a '|' list (-1: the '@'-marked one, else the first), cut
 * to 191 bytes of whole characters of the locale's code; a '|' counts only
 * as a character of its own, never as a Shift_JIS trail byte. */
char *xguCutOptionValue(const char *list, int index);
int guConvertOptionValue(guOption *option, const char *text);

/* The start-up container of a program's command line: kept process-wide
 * and released with its string values by an exit callback, unless it is
 * released first. */
void _guSetStartupOptions(guOptions *options);
guOptions *_guGetStartupOptions(void);

/* ---- setup files and preferences ----
 * A setup file holds one "key value" line per option with a label (the
 * key is label field 0); each value is written in a form the setup reader
 * gives back byte for byte in any locale (escaped, or in double quotes
 * where escapes cannot carry it), cut to the reader's 8191 bytes on whole
 * characters; numbers are written in the C locale in their shortest exact
 * form.  A value that cannot be written so (a line end in it) is left out
 * and the write answers 0.  The global setup (guSetSetup) lives in the application
 * preferences instead: any setup path with its base name means them.
 * Files are replaced whole (a failed write leaves the old one).
 * Kept as options always read them: '|' and '@' in a value follow the
 * choice-list rule of guConvertOptionValue and 191 bytes of whole
 * characters count; the start-up container reads the preferences only
 * when a file of the setup's name exists. */
void guSetSetup(const char *name);
int guIsGlobalSetup(const char *name);
int guReadSetup(const char *filename, guOptions *options);
int guWriteSetup(const char *filename, guOptions *options);
int guWriteGlobalSetup(void);
int guWriteOptionValueToPreferences(guOption *option);
/* The global setup's path, or NULL. */
const char *_guGetSetupFile(void);

/* ---- command lines ----
 * Switches match whole or by their subflag; a plain boolean flips ('+'
 * keeps it), other types take the next argument; "-" is a file, an
 * unknown '-' word ends the program with the usage (unless skipped);
 * other words are files, stored as exact names (as typed when none can
 * be made).  An exit that returns (an exit function installed) has released
 * the start-up container through its exit callback: its parse ends there. */
guOptions *_guGetOptions(int argc, char **argv, int n, guOption *rows, int num_file,
                         const char **file_label);
int flagEq(guOptions *options, const char *arg);
char *guGetOptionValue(int argc, char **argv, guOptions *options);
void guGetOptionsValue(int argc, char **argv, guOptions *options);
void guUpdateOptionsValue(int argc, char **argv, guOptions *options);
void guCheckNumFile(guOptions *options);
char *guGetFile(guOptions *options);
void guPrintError(const char *fmt, ...) GU_PRINTF_LIKE(1, 2);

/* ---- help, usage and the manual page (on the standard output) ----
 * Caller texts are printed as they stand, never taken as formats, except
 * the fmt arguments; value texts use the C locale. */
char *xguGetOptionLabel(guOption *option, int index);
int guGetOptionValueString(guOption *option, char *buf, int size);
void guSetOptionDescOffset(int width);
void guSetHelpMessage(int *flag, const char *fmt, ...) GU_PRINTF_LIKE(2, 3);
const char *guGetHelpMessage(void);
/* 1 when the help flag is set and holds 1. */
int _guIsHelpAsked(void);
void guPrintHelpHeader(const char *fmt, ...) GU_PRINTF_LIKE(1, 2);
void guPrintHelp(const char *fmt, ...) GU_PRINTF_LIKE(1, 2);
void guUsage(void);
void guPrintUsageHeader(void);
void guPrintUsage(void);
int guPrintOption(guOption *option);
int guPrintOptions(guOptions *options);
void guPrintMan(guOptions *options, const char *description, const char *author);

#ifdef __cplusplus
}

static_assert(sizeof(guOption) == 56, "guOption is 56 bytes");
static_assert(offsetof(guOption, flag) == 0 && offsetof(guOption, subflag) == 8 &&
                  offsetof(guOption, desc) == 16 && offsetof(guOption, label) == 24 &&
                  offsetof(guOption, type) == 32 && offsetof(guOption, type_pad16) == 34 &&
                  offsetof(guOption, type_pad32) == 36 && offsetof(guOption, value) == 40 &&
                  offsetof(guOption, default_value) == 48,
              "guOption keeps its offsets");
static_assert(sizeof(guOptions) == 72, "guOptions is 72 bytes");
static_assert(offsetof(guOptions, progname) == 0 && offsetof(guOptions, section) == 8 &&
                  offsetof(guOptions, num_option) == 12 && offsetof(guOptions, option) == 16 &&
                  offsetof(guOptions, alloc_flag) == 24 && offsetof(guOptions, num_file) == 28 &&
                  offsetof(guOptions, file_label) == 32 && offsetof(guOptions, files) == 40 &&
                  offsetof(guOptions, update_flag) == 48 && offsetof(guOptions, arg_index) == 56 &&
                  offsetof(guOptions, num_read_file) == 60 && offsetof(guOptions, file_index) == 64 &&
                  offsetof(guOptions, ignore_unknown) == 68,
              "guOptions keeps its offsets");
#endif

#endif
