// The current locale's identifier, taken from the environment.
#include "guPlatformLocale.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>

namespace {

// Derives a locale identifier from the environment. The first non-empty variable decides alone: if
// its character set is refused, the next one is not tried.
const char *localeVariable()
{
    for (const char *name : {"LC_ALL", "LC_CTYPE"}) {
        const char *value = getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

bool isUtf8Charset(const char *charset, size_t length)
{
    for (const char *name : {"UTF-8", "UTF8"}) {
        // Comparing lengths first keeps a mere prefix such as "UTF" from matching, as charset may
        // run on into an "@" part.
        if (strlen(name) == length && strncasecmp(charset, name, length) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" const char *guPlatformCurrentLocaleIdentifier(char *buf, size_t size)
{
    if (buf == nullptr || size == 0) return nullptr;
    const char *value = localeVariable();
    if (value == nullptr) return nullptr;
    // "ja_JP.UTF-8" gives length 5, hence "ja_JP"; a value without '.' skips the character-set
    // check.
    size_t length = strcspn(value, ".@");
    if (value[length] == '.') {
        const char *charset = value + length + 1;
        if (!isUtf8Charset(charset, strcspn(charset, "@"))) return nullptr;
    }
    if (length == 0 || length >= size) return nullptr;
    memcpy(buf, value, length);
    buf[length] = '\0';
    return buf;
}
