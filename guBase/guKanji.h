/* Japanese character codes: text in JIS, EUC-JP, Shift_JIS or UTF-8
 * converted to and from the code of a Japanese locale.  In every other
 * locale nothing is converted and texts stay byte for byte. */
#ifndef GUKANJI_H
#define GUKANJI_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int guKanjiCode;
enum {
    GU_KANJI_CODE_UNKNOWN = -1,
    GU_KANJI_CODE_JIS = 0,
    GU_KANJI_CODE_EUC = 1,
    GU_KANJI_CODE_SJIS = 2,
    GU_KANJI_CODE_SJIS_ZENKAKU = 3, /* half-width kana widened */
    GU_KANJI_CODE_JIS_ZENKAKU = 4,
    GU_KANJI_CODE_EUC_ZENKAKU = 5,
    GU_KANJI_CODE_UTF8 = 10
};

/* The code of the locale named lang, or of LANG when lang is NULL, or of the
 * system locale when LANG is not set; -1 when it is not Japanese. */
guKanjiCode guGetLocaleKanjiCode(const char *lang);

/* Converts the NUL-terminated src into dst (size bytes, NUL included) and
 * returns the input code used or detected; -1 when the conversion failed
 * (or no code is known).  The result always ends on a whole character. */
guKanjiCode guConvertKanjiCode(const char *src, char *dst, int size, guKanjiCode icode,
                               guKanjiCode ocode);
guKanjiCode guConvertKanji(const char *src, char *dst, int size);
/* In place, to or from the locale's code; -1 and buf as it was when the
 * locale is not Japanese or the conversion failed. */
guKanjiCode guConvertKanjiToLocaleCode(char *buf, int size, guKanjiCode icode);
guKanjiCode guConvertKanjiFromLocaleCode(char *buf, int size, guKanjiCode ocode);

guKanjiCode guGetKanjiCode(void);
const char *guGetKanjiCodeLabel(guKanjiCode code);
const char *guGetKanjiCodeEncoding(guKanjiCode code);

/* The setters are used while no conversion runs. */
void guSetDefaultKanjiCode(guKanjiCode icode);
void guSetKanjiCode(guKanjiCode icode, guKanjiCode ocode);
void guDecodeMime(int flag);
int guSetKanjiOptions(int argc, char **argv);
void guKanjiUsage(const char *prog);

/* Exit callback of the converter's lock (registered by the first
 * conversion). */
void destroyKanjiMutex(void *data);

#ifdef __cplusplus
}
#endif

#endif
