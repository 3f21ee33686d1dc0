/* String utilities of the base library: bounded copies and appends, case-
 * insensitive compares, blank tests, base names and suffixes ('/' and ':'
 * both separate directories), backslash escaping that never splits a
 * Shift_JIS character, length-prefixed strings, byte classes and UTF-16
 * conversion.  Every size is that of the whole destination buffer, the
 * terminating NUL included: results are cut to size - 1 and terminated. */
#ifndef GUBASE_STRING_H
#define GUBASE_STRING_H

#ifdef __cplusplus
extern "C" {
#endif

/* copy, append, compare, blanks */
char *guStrCopy(char *dst, int size, const char *src);
char *guStrCat(char *dst, int size, const char *src);
char *xguStrCat(const char *a, const char *b);
int guStrCaseCmp(const char *a, const char *b);
int guStrNCaseCmp(const char *a, const char *b, int n);
int guStrWhite(const char *s);
const char *guSkipWhite(const char *s);

/* base names and suffixes */
const char *guGetBaseName(const char *name);
const char *guGetSuffix(const char *name);
int guEqSuffix(const char *name, const char *pattern);
int guRemoveNSuffix(char *name, char *suffix, int size);
/* The forms without a size take buffers of GU_SUFFIX_BUF_SIZE bytes: the
 * removed suffix, or the name that grows by the new suffix. */
#define GU_SUFFIX_BUF_SIZE 256
int guRemoveSuffix(char *name, char *suffix);
int guReplaceNSuffix(char *name, int size, const char *suffix);
int guReplaceSuffix(char *name, const char *suffix);

/* backslash escaping */
int guConvertToEscapedString(char *dst, int size, const char *src, const char *set);
int guConvertFromEscapedString(char *dst, int size, const char *src, const char *set);

/* length-prefixed strings: a length byte (0-255), then the bytes */
void guStrPToC(const unsigned char *pstr, char *cstr, int size);
void guStrCToP(const char *cstr, unsigned char *pstr);
void guCopyPStr(const unsigned char *src, unsigned char *dst);
void guCatPStr(unsigned char *dst, const unsigned char *src);

/* byte classes */
int guIsUTF8First(int c, int *trail);
int guIsMBTailCandidate(int prev, int c);
/* 1 when the byte (0-255) starts a two-byte Shift_JIS character. */
static inline int guIsSjisLeadByte(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
char *guStrChr(const char *text, int c);
char *guStrRChr(const char *text, int c);

/* UTF-16 text (host-order units ended by a 0 unit) and UTF-8; sizes are
 * in bytes for both, results include the terminator */
int guUnicode16ToUTF8(const unsigned short *src, char *dst, int size);
int guUTF8ToUnicode16(const char *src, unsigned short *dst, int size);

#ifdef __cplusplus
}
#endif

#endif
