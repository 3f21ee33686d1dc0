/* The encoding converter, between character sets named by IANA names
 * ("UTF-8", "Shift_JIS", ...), time texts: values printed and parsed
 * under time-format codes, and the codes' short names; and locale names:
 * the many spellings of one locale ("ja", "japanese", "ja_JP.UTF-8"). */
#ifndef GUSTRING_H
#define GUSTRING_H

#ifdef __cplusplus
extern "C" {
#endif

/* An open conversion; both numbers are platform encoding numbers, never
 * the invalid one. */
typedef struct guConverter {
    unsigned int icode; /* encoding of the texts handed in */
    unsigned int ocode; /* encoding of the texts handed out */
} guConverter;

/* "" for NULL or empty, "UTF-8" for UTF8, "csUnicode" for UTF-16/UTF16,
 * "Shift_JIS" for SJIS/mscode (case ignored); any other name unchanged
 * (the same pointer). */
const char *guGetSupportedEncoding(const char *name);
/* The encoding an empty name stands for (default UTF-8); returns 1. */
int guSetMacReadableEncoding(int encoding);
/* NULL when both names are NULL or empty, or a name is unknown. */
guConverter *guOpenConverter(const char *icode, const char *ocode);
/* A new text for _xguFree, or NULL when the text is not valid in icode or
 * holds a character ocode cannot. */
char *xguConvert(guConverter *converter, const char *text);
void guCloseConverter(guConverter *converter);

/* time-format codes: a unit and flag bits */
#define GU_TIME_FORMAT_MSEC 1
#define GU_TIME_FORMAT_SEC 2
#define GU_TIME_FORMAT_POINT 4
#define GU_TIME_FORMAT_WHOLE 0x200
#define GU_TIME_FORMAT_CLOCK 0x400

/* The buffer size of the forms without a size. */
#define GU_TIME_STRING_SIZE 192

/* value in seconds, or in sample points under GU_TIME_FORMAT_POINT */
int guGetTimeNString(int format, char *buf, int size, double value);
int guGetTimeString(int format, char *buf, double value);
int guConvertTimeString(const char *text, int format, double *value);
int guGetTimeFormatNString(int format, char *buf, int size);
int guGetTimeFormatString(int format, char *buf);
int guConvertTimeFormatString(const char *name, int *format);

/* locale names; buffer sizes count the terminator, a size below 1 stores
 * nothing and gives 0 */
/* 1 when both name one locale (or are equal texts, or both NULL). */
int guEqLanguage(const char *a, const char *b);
/* The language code ("ja"; "en" for C); 0 for an unknown locale. */
int guGetLanguageId(const char *locale, char *buf, int size);
/* The character set after the last '.' ("utf8"; "" for C). */
int guGetLanguageCharset(const char *locale, char *buf, int size);
int guIsUTFLang(const char *locale);
/* EUC-JP, Shift_JIS or UTF-8 Japanese; the JIS7 locale does not count. */
int guIsJapaneseLang(const char *locale);
/* Pair index of the table (alias and canonical name), for a walk over it;
 * 0 past its end. */
int guGetLocaleAlias(int index, const char **alias, const char **canonical);

#ifdef __cplusplus
}
#endif

#endif
