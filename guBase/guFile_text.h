/* Plain text files: logical lines (comments dropped, blank lines skipped,
 * lines joined by a trailing backslash), blank-separated columns with
 * quotes and escapes on a stream or a string, row and column counts of a
 * file, one-line readers, writers that escape what the readers treat
 * specially, and the scanner of "name value" setup lines.
 *
 * Bytes are taken as unsigned values, so 0xFF is an ordinary character and
 * never the end of a stream.  A carriage return followed by a line feed is
 * one line end.  Sizes are those of the whole buffer, the NUL included; a
 * line reader needs at least 1 byte, the column reader and the setup
 * scanner at least 2: below that nothing is stored and the call fails.
 *
 * A backslash right after a byte 0x81-0x9F or 0xE0-0xFC is taken for the
 * trail byte of a Shift_JIS character, never for an escape.  The test looks
 * at the previous byte only, so it applies to UTF-8 text too: after a
 * character whose last byte lies in those ranges (the 0x9E of U+8A9E,
 * E8 AA 9E) a backslash before '#' or a quote escapes nothing and the text
 * reads otherwise than meant.  Files of the family rely on the rule, so it
 * is kept.
 */
#ifndef GUFILE_TEXT_H
#define GUFILE_TEXT_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The buffer of the forms without a size (guGetLine, guFGetColumn,
 * guSGetColumn, guFGetLine). */
#define GU_TEXT_LINE_BUF_SIZE 192
/* The buffers of guSScanSetup. */
#define GU_SETUP_NAME_BUF_SIZE 128
#define GU_SETUP_VALUE_BUF_SIZE 8192

/* logical lines: the length stored, or -1 at the end with nothing stored.
 * A line longer than size - 1 comes back in pieces: the rest stays in the
 * stream for the next call. */
int guFGetNLine(char *buf, int size, FILE *fp);
int guGetNLine(char *buf, int size);
int guGetLine(char *buf);
/* guFGetNLine that also tells a cut line: *cut (when non-NULL) becomes 1
 * when the buffer filled before the line ended.  Passing *cut as 1 on entry
 * continues the rest of such a line, so that rest is never taken for a
 * line of its own (a comment in it ends it, a line end ends it). */
int _guFGetNLinePart(char *buf, int size, FILE *fp, int *cut);
/* _guFGetNLinePart for setup files: a value that opens with a double quote
 * right after a plain name (no backslash, no '#') and its blanks, on a
 * line whose last character other than blanks is a double quote, is taken
 * as it stands to the end of its line, '#' and backslashes included; any
 * other line reads as guFGetNLine reads it. */
int _guFGetSetupLinePart(char *buf, int size, FILE *fp, int *cut);

/* one physical line, joined by a trailing backslash */
char *guFGetNString(char *buf, int size, FILE *fp);
char *guGetNString(char *buf, int size);
char *guSGetNString(char *buf, int size, const char *string);

/* columns, counted from 0 */
int _guGetNColumn(char *buf, int size, int column, int *pos, const char *string, FILE *fp);
int guFGetNColumn(char *buf, int size, int column, FILE *fp);
int guFGetColumn(char *buf, int column, FILE *fp);
int guSGetNColumn(char *buf, int size, int column, const char *string);
int guSGetColumn(char *buf, int column, const char *string);
/* The first column goes into buf; the result points into string where the
 * rest begins (after the whole first column, even when buf cut it), or is
 * NULL when there is no second column. */
char *guSGetNextNColumn(char *buf, int size, const char *string);
int guGetNumRow(const char *path);
int guGetNumColumn(const char *path);

/* writers */
/* 1 when the writers put a backslash before byte c (after byte prev):
 * quotes, '#' and a backslash that is no trail byte. */
int _guNeedsEscape(int prev, int c);
int guFPutLine(const char *text, FILE *fp);
int guSPutLine(const char *text, char *buf, int size);
int _guPutString(const char *text, char *buf, int size, FILE *fp);
int guFPutString(const char *text, FILE *fp);
int guSPutString(const char *text, char *buf, int size);

/* setup lines: 2 name and value, 1 name only, -1 nothing.  A value that
 * opens with a double quote after a plain name, on a line whose last
 * character other than blanks is a double quote, is the text between the
 * two as it stands (so quotes before a comment the line reader dropped come
 * off too); one blank after a last backslash of the value stays. */
int guSScanNSetup(const char *line, char *name, int name_size, char *value, int value_size);
int guSScanSetup(const char *line, char *name, char *value);
/* The line "name value" (no line end) that the setup reader gives back as
 * this name and value byte for byte, in whatever locale: the value escaped
 * as guFPutLine does where that reads back, with escaped blanks where that
 * does, else in double quotes.  A new text for _xguFree; NULL for an empty
 * value, one holding a line end, a name or value longer than
 * guSScanSetup's buffers hold, or a name the reader would not give back. */
char *_xguSetupLine(const char *name, const char *value);

#ifdef __cplusplus
}
#endif

#endif
