/* Tag texts on their way between a file's character code and the locale's:
 * whole-character cuts in UTF-8, Shift_JIS, EUC-JP and JIS, ISO-8859-1 to
 * and from UTF-8, and the two directions a stored text travels (to the
 * locale when read, from it when written).  Outside Japanese locales the
 * host's texts are UTF-8; in Japanese locales the Japanese converter turns
 * them into the tag's code and back. */
#ifndef GUBASE_TEXT_H
#define GUBASE_TEXT_H

#include "guKanji.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of the cut: the Japanese converter's, and one byte a character. */
#define GU_TEXT_CODE_BYTES (-1) /* ISO-8859-1 */
#define GU_TEXT_CODE_JIS GU_KANJI_CODE_JIS
#define GU_TEXT_CODE_EUC GU_KANJI_CODE_EUC
#define GU_TEXT_CODE_SJIS GU_KANJI_CODE_SJIS
#define GU_TEXT_CODE_UTF8 GU_KANJI_CODE_UTF8

/* How a stored text is taken: */
#define GU_TEXT_STORED_UTF8 0   /* UTF-8 (ID3v2 encodings 1 to 3 as UTF-8) */
#define GU_TEXT_STORED_LATIN1 1 /* ISO-8859-1 (ID3v2 encoding 0) */
#define GU_TEXT_STORED_SJIS 2   /* Shift_JIS, or whatever other software put in (ID3v1) */

/* The one rule for cutting a text on a whole character, used by the tag
 * texts and the Japanese converter alike.  A unit is never split: a
 * well-formed UTF-8 sequence; a Shift_JIS lead and trail byte; an EUC-JP
 * pair, SS2 and its byte, SS3 and its two bytes; in JIS an escape
 * sequence, SO, SI, or a pair while a two-byte set is designated.  A byte
 * that starts no whole unit (malformed input) counts alone.  A JIS text
 * cut outside ASCII gets its way back (SI, then ESC ( B), so it always
 * ends in ASCII.  Codes are GU_TEXT_CODE_* or the converter's widened
 * variants; any other code is one byte a character. */

/* Bytes of the longest prefix of the len bytes at text that ends on a
 * whole unit and, with the JIS way back after it, holds at most max
 * bytes. */
long guTextWholeLength(const char *text, long len, long max, int code);
/* That prefix of the len bytes at src into dst (size bytes, NUL
 * included), then the JIS way back to ASCII when it needs one; src and dst
 * may overlap.  Returns the bytes written without the NUL. */
long guCopyWholeText(char *dst, long size, const char *src, long len, int code);
/* Cuts the NUL-terminated text in place to size - 1 bytes at most, as
 * guCopyWholeText does.  Returns the new length. */
long guCutText(char *text, long size, int code);

/* 1 when the len bytes are well-formed UTF-8 (no overlong forms, no
 * surrogates, nothing beyond U+10FFFF). */
int guIsValidUTF8(const char *text, long len);
/* ISO-8859-1 to UTF-8 into dst (size bytes, NUL included), whole
 * characters only; returns the bytes written without the NUL. */
long guLatin1ToUTF8(const char *src, long len, char *dst, long size);
/* UTF-8 to ISO-8859-1 into dst (size bytes, NUL included); -1 when the
 * text is not valid UTF-8 or holds a character beyond U+00FF. */
long guUTF8ToLatin1(const char *src, char *dst, long size);

/* The code the locale's texts are in: the Japanese converter's code in a
 * Japanese locale, else GU_TEXT_CODE_UTF8. */
int guGetLocaleTextCode(void);
/* 1 in a locale the Japanese converter serves. */
int guIsJapaneseTextLocale(void);

/* A stored text (len bytes, stored as GU_TEXT_STORED_*) as locale text in
 * dst (size bytes, NUL included), cut on whole characters; *code (when not
 * NULL) receives the GU_TEXT_CODE_* the result is in (the stored code when
 * the Japanese converter could not take the text).  Returns the length
 * written. */
long guStoredTextToLocale(const char *src, long len, int stored, char *dst, long size, int *code);
/* A NUL-terminated locale text as the bytes to store (GU_TEXT_STORED_*):
 * a new text for _xguFree (NUL-terminated, *len its bytes, *code the
 * GU_TEXT_CODE_* its bytes are in, for cutting), NULL when no memory.  Japanese locales convert to UTF-8 or Shift_JIS (Latin-1 texts
 * are kept as they are); elsewhere a Latin-1 target takes the text as
 * ISO-8859-1 when every character fits, else its UTF-8 bytes, and a text
 * that is no valid UTF-8 is taken for ISO-8859-1. */
char *xguLocaleTextToStored(const char *text, int stored, long *len, int *code);
/* 1 when xguLocaleTextToStored gives the NUL-terminated locale text in the
 * code `stored` asks for; 0 in a Japanese locale for a text the converter
 * cannot take there (a character Shift_JIS lacks), whose bytes would stay
 * the locale's. */
int guLocaleTextStores(const char *text, int stored);

#ifdef __cplusplus
}
#endif

#endif
