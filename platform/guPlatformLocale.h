/* The platform's current-locale service: the identifier of the locale the
 * user chose ("ja_JP", "en_US"), as a system without a locale service of
 * its own keeps it in the environment. */
#ifndef GUPLATFORMLOCALE_H
#define GUPLATFORMLOCALE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the identifier into buf and returns buf; NULL when there is none.
 * It comes from LC_ALL, else LC_CTYPE (an empty variable counts as unset),
 * cut before '.' and '@'.  A variable naming a character set other than
 * UTF-8 ("ja_JP.eucJP") gives none: the identifier stands for a UTF-8
 * locale, and a terminal in another code must not be sent UTF-8. */
const char *guPlatformCurrentLocaleIdentifier(char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
