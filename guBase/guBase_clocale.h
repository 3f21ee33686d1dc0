/* Numbers in texts (setup files, option values, time and number texts) are
 * read and written in the C locale whatever locale a host has set: a host
 * under a decimal comma must still read "0.5" as one half.  The scope
 * switches only the calling thread, never the process (no setlocale). */
#ifndef GUBASE_CLOCALE_H
#define GUBASE_CLOCALE_H

#ifdef __cplusplus
#include <locale.h>

/* The process-wide "C" locale object, made once; NULL only when the C
 * library cannot make one (then callers run in the thread's locale). */
locale_t guGetCLocale(void);

/* While it lives, printf/scanf/strtod of the calling thread use the C
 * locale; the thread's previous locale comes back at its end. */
class guCLocaleScope {
public:
    guCLocaleScope();
    ~guCLocaleScope();
    guCLocaleScope(const guCLocaleScope &) = delete;
    guCLocaleScope &operator=(const guCLocaleScope &) = delete;

private:
    locale_t old_;
};
#endif

#endif
