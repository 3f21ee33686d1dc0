/* The C locale for number texts, switched per thread with uselocale. */
#include "guBase_clocale.h"

locale_t guGetCLocale(void)
{
    // Made once and kept for the life of the process: uselocale objects
    // must outlive every thread that may still have them installed.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

guCLocaleScope::guCLocaleScope() : old_((locale_t)0)
{
    locale_t c = guGetCLocale();
    if (c != (locale_t)0)
        old_ = uselocale(c);
}

guCLocaleScope::~guCLocaleScope()
{
    if (old_ != (locale_t)0)
        uselocale(old_);
}
