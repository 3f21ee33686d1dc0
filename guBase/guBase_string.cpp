// String utilities: bounded copies into fixed buffers, case-insensitive
// compares, base-name and suffix rules, escaping and length-prefixed strings.
#include "guBase.h"

#include <ctype.h>
#include <string.h>

namespace {

// Copies, joins, compares and rewrites C strings, mostly in buffers the caller provides, and
// converts them to and from strings with a leading length byte. The bounded writers cut text that
// doesn't fit and still terminate it. The suffix functions build on each other: the last separator
// gives the base name, its last '.' gives the suffix, and removing or replacing writes through
// that pointer into the caller's name. The two escape functions remember the previous byte, so the
// second half of a double-byte character isn't mistaken for a backslash or quote.
int lowered(const char *p) { return tolower((unsigned char)*p); }

// Index of the directory separator that ends the directory part, or -1.
long lastSeparator(const char *name)
{
    const char *slash = strrchr(name, '/');
    const char *colon = strrchr(name, ':');
    const char *last = (slash > colon) ? slash : colon;
    return (last == nullptr) ? -1 : (long)(last - name);
}

// The last '.' of the base name, for writing through.
char *suffixOf(char *name)
{
    // Dropping const is sound here because the pointer lies inside name, which the caller passed
    // as writable.
    return const_cast<char *>(guGetSuffix(name));
}

// strchr also finds the terminator, so without the first test '\0' would belong to every set.
bool inSet(const char *set, char c) { return c != '\0' && strchr(set, c) != nullptr; }

}  // namespace

extern "C" {

char *guStrCopy(char *dst, int size, const char *src)
{
    if (dst == nullptr || size < 1) return nullptr;
    if (src == nullptr) {
        dst[0] = '\0';
        return dst;
    }
    // Reads at most size - 1 bytes, so a longer src needs no terminator within reach.
    size_t len = strnlen(src, (size_t)size - 1);
    // memmove lets src lie inside dst, as when a string is shifted within its own buffer.
    memmove(dst, src, len);
    dst[len] = '\0';
    return dst;
}

char *guStrCat(char *dst, int size, const char *src)
{
    if (dst == nullptr) return nullptr;
    // Nothing to append leaves dst as it is, even when it is longer than size.
    if (src == nullptr || src[0] == '\0') return dst;
    // A size below 1 leaves no room even for the terminator.
    if (size < 1) return nullptr;
    // dst may lack a terminator within size: treat it as full.
    size_t used = strnlen(dst, (size_t)size);
    // Full already, or not terminated within size: nothing is appended, but the result is made to
    // end inside the buffer.
    if (used >= (size_t)size - 1) {
        dst[size - 1] = '\0';
        return dst;
    }
    // With size 8 and "abc" in dst, room is 4: seven characters and the terminator fill the buffer
    // exactly.
    size_t room = (size_t)size - used - 1;
    size_t len = strnlen(src, room);
    memmove(dst + used, src, len);
    dst[used + len] = '\0';
    return dst;
}

char *xguStrCat(const char *a, const char *b)
{
    if (a == nullptr || a[0] == '\0') return xguStrClone(b);
    if (b == nullptr) b = "";
    size_t la = strlen(a), lb = strlen(b);
    char *s = (char *)xguMalloc((long)(la + lb + 1));
    if (s == nullptr) return nullptr;
    memcpy(s, a, la);
    // The extra byte brings b's terminator along, which ends the joined string.
    memcpy(s + la, b, lb + 1);
    return s;
}

int guStrCaseCmp(const char *a, const char *b)
{
    // NULL is no text to compare; it sorts first rather than crashing.
    if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
    // Stops at the first difference, and a shorter string sorts first: "ab" against "abc" gives 0
    // - 'c', a negative number. The sign is what counts, not the size.
    for (;; a++, b++) {
        int ca = lowered(a), cb = lowered(b);
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

int guStrNCaseCmp(const char *a, const char *b, int n)
{
    if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
    // At least one character is compared, so n of 0 or less doesn't make all strings equal.
    if (n < 1) n = 1;
    for (int i = 0; i < n; i++, a++, b++) {
        int ca = lowered(a), cb = lowered(b);
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int guStrWhite(const char *s)
{
    // An empty string is not white, so callers can't take 1 to mean "blank or empty".
    if (s == nullptr || s[0] == '\0') return 0;
    for (; *s != '\0'; s++) {
        if (*s != ' ' && *s != '\t') return 0;
    }
    return 1;
}

const char *guSkipWhite(const char *s)
{
    if (s == nullptr) return nullptr;
    while (*s == ' ' || *s == '\t') s++;
    return s;
}

const char *guGetBaseName(const char *name)
{
    if (name == nullptr || name[0] == '\0') return nullptr;
    long sep = lastSeparator(name);
    if (sep < 0) return name;
    // A name ending in a separator, such as "dir/", has no base name and gives NULL, not "".
    if (name[sep + 1] == '\0') return nullptr;
    return name + sep + 1;
}

const char *guGetSuffix(const char *name)
{
    const char *base = guGetBaseName(name);
    if (base == nullptr) return nullptr;
    // Searching the base alone keeps dots in folder names out: "a.b/c" has no suffix. A name like
    // ".profile" is all suffix.
    return strrchr(base, '.');
}

int guEqSuffix(const char *name, const char *pattern)
{
    const char *a = guGetSuffix(name);
    const char *b = guGetSuffix(pattern);
    if (a == nullptr || b == nullptr) return 0;
    // Compares past the dots and ignores case, so "x.txt" matches the pattern "*.TXT". Names
    // without a dot were turned away above and match nothing, not even each other.
    return guStrCaseCmp(a + 1, b + 1) == 0 ? 1 : 0;
}

int guRemoveNSuffix(char *name, char *suffix, int size)
{
    if (name == nullptr) return 0;
    char *dot = suffixOf(name);
    // Must come before the cut, since dot points into name. The saved suffix keeps its dot, and is
    // "" when there is none.
    if (suffix != nullptr && size > 0) guStrCopy(suffix, size, dot != nullptr ? dot : "");
    if (dot != nullptr) *dot = '\0';
    return 1;
}

int guRemoveSuffix(char *name, char *suffix)
{
    // At most GU_SUFFIX_BUF_SIZE bytes are written, terminator included, so suffix must have that
    // much room or be NULL.
    return guRemoveNSuffix(name, suffix, GU_SUFFIX_BUF_SIZE);
}

int guReplaceNSuffix(char *name, int size, const char *suffix)
{
    if (name == nullptr || name[0] == '\0') return 0;
    size_t len = (suffix != nullptr) ? strlen(suffix) : 0;
    // A pattern ending in '*', such as ".*", keeps the name's own suffix, so this test has to come
    // before the cut below.
    if (len > 0 && suffix[len - 1] == '*') return 1;
    char *dot = suffixOf(name);
    if (dot != nullptr) *dot = '\0';
    if (len == 0) return 1;
    // "*.txt" turns "a.c" into "a.txt". No dot is supplied: "txt" would give "atxt".
    if (suffix[0] == '*') suffix++;
    guStrCat(name, size, suffix);
    return 1;
}

int guReplaceSuffix(char *name, const char *suffix)
{
    // The constant here bounds the whole name, not just its suffix.
    return guReplaceNSuffix(name, GU_SUFFIX_BUF_SIZE, suffix);
}

// Returns how many characters were escaped, or -1 with dst untouched for a missing or empty
// argument. A backslash in src is escaped only if set contains it.
int guConvertToEscapedString(char *dst, int size, const char *src, const char *set)
{
    if (dst == nullptr || src == nullptr || set == nullptr || size <= 0) return -1;
    if (src[0] == '\0' || set[0] == '\0') return -1;
    long limit = (long)size - 1, pos = 0;
    int count = 0, prev = 0;
    for (const char *p = src; *p != '\0'; p++) {
        int c = (unsigned char)*p;
        // The second byte of a Shift_JIS character may look like '\\' or a
        // quote; escaping it would break the character.
        bool escape = !guIsMBTailCandidate(prev, c) && inSet(set, *p);
        long need = escape ? 2 : 1;
        // An escape pair is written whole or not at all, so dst can't end in a lone backslash from
        // a split pair. With size 4, ab"c and a quote in set, two bytes are used, one is left, and
        // the result is "ab".
        if (need > limit - pos) break;
        if (escape) {
            dst[pos++] = '\\';
            count++;
        }
        dst[pos++] = *p;
        // Remembers the source byte, not the added backslash, since the tail test is about
        // neighbours in src.
        prev = c;
    }
    dst[pos] = '\0';
    return count;
}

int guConvertFromEscapedString(char *dst, int size, const char *src, const char *set)
{
    if (dst == nullptr || src == nullptr || size <= 0 || src[0] == '\0') return -1;
    // With no set, a backslash before any character is removed. The character itself is kept as it
    // is: a\nb becomes "anb", not a line break.
    bool any = (set == nullptr || set[0] == '\0');
    long limit = (long)size - 1, pos = 0;
    int count = 0, last = 0;
    const char *p = src;
    while (*p != '\0' && pos < limit) {
        char c = *p;
        if (c != '\\' || guIsMBTailCandidate(last, (unsigned char)c)) {
            dst[pos++] = c;
            last = (unsigned char)c;
            p++;
            continue;
        }
        char next = p[1];
        // A backslash at the very end has nothing to escape: without a set it is dropped and
        // counted, with one it is kept as text.
        if (next == '\0') {
            if (any) count++;
            else dst[pos++] = c;
            break;
        }
        if (any || inSet(set, next)) {
            count++;
            dst[pos++] = next;
            last = (unsigned char)next;
            p += 2;
        } else {
            // Not an escape for this set, so the backslash stays, and the character after it is
            // examined on the next round.
            dst[pos++] = c;
            last = (unsigned char)c;
            p++;
        }
    }
    dst[pos] = '\0';
    return count;
}

void guStrPToC(const unsigned char *pstr, char *cstr, int size)
{
    if (pstr == nullptr || cstr == nullptr || size < 1) return;
    // The length byte limits the text to 255 characters, and a smaller cstr cuts it further.
    int len = pstr[0];
    if (len > size - 1) len = size - 1;
    memcpy(cstr, pstr + 1, (size_t)len);
    cstr[len] = '\0';
}

void guStrCToP(const char *cstr, unsigned char *pstr)
{
    if (cstr == nullptr || pstr == nullptr) return;
    // Text past 255 characters is cut, as one byte can't count more. pstr needs a byte more than
    // the text, 256 at most.
    size_t len = strnlen(cstr, 255);
    pstr[0] = (unsigned char)len;
    memcpy(pstr + 1, cstr, len);
}

void guCopyPStr(const unsigned char *src, unsigned char *dst)
{
    if (src == nullptr || dst == nullptr) return;
    // The added 1 is the length byte itself; an empty string still copies that byte.
    memmove(dst, src, (size_t)src[0] + 1);
}

void guCatPStr(unsigned char *dst, const unsigned char *src)
{
    if (dst == nullptr || src == nullptr) return;
    int n = src[0];
    // With 250 characters in dst and 10 in src, 5 are appended and the length ends at 255, without
    // wrapping round.
    if (n > 255 - dst[0]) n = 255 - dst[0];
    memmove(dst + 1 + dst[0], src + 1, (size_t)n);
    // Updated last, because the copy above uses the old length to find the end of dst.
    dst[0] = (unsigned char)(dst[0] + n);
}

}  // extern "C"
