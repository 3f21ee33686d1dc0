// Bounded copies and appends, case-insensitive compares, blanks, base
// names and suffixes, backslash escaping and length-prefixed strings.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "guBase.h"

namespace {

// size is the limit told to guStrCopy, not the size of the real buffer, which is larger so that a
// write past the limit can be seen.
struct CopyCase {
    int size;
    const char *src;
    const char *expected;
};

TEST(StrCopy, CutsAtSizeMinusOne)
{
    // The terminator counts towards size: with 4, "abcd" keeps three characters, and with 1 only
    // the terminator fits. A null source gives an empty string.
    const CopyCase cases[] = {
        {4, "abcdef", "abc"}, {4, "abc", "abc"}, {4, "abcd", "abc"}, {7, "abcdef", "abcdef"},
        {1, "abcdef", ""},    {5, "", ""},       {5, nullptr, ""},
    };
    for (const CopyCase &c : cases) {
        char buf[16];
        // The fill makes buf[size] a guard byte. The largest size in the table is 7, so the guard
        // lies inside the 16 bytes.
        memset(buf, 'Z', sizeof(buf));
        EXPECT_EQ(guStrCopy(buf, c.size, c.src), buf);
        EXPECT_STREQ(buf, c.expected) << c.size << " " << (c.src ? c.src : "(null)");
        EXPECT_EQ(buf[c.size], 'Z') << "wrote past the buffer";
    }
    char keep[4] = "xyz";
    // A size of zero or less returns null and leaves the buffer untouched, since there is no room
    // even for a terminator.
    EXPECT_EQ(guStrCopy(keep, 0, "abc"), nullptr);
    EXPECT_EQ(guStrCopy(keep, -1, "abc"), nullptr);
    EXPECT_STREQ(keep, "xyz");
    EXPECT_EQ(guStrCopy(nullptr, 4, "abc"), nullptr);
}

// size is the whole buffer including the text already in dst, not the room left as in strncat.
struct CatCase {
    int size;
    const char *dst;
    const char *src;
    const char *expected;
};

TEST(StrCat, BoundedBySize)
{
    // With size 8 and "abcde" there are 8 - 5 - 1 = 2 characters free, so "xy" is added. With size
    // 4 the seven characters of "abcdefg" are already too many and are cut to three.
    const CatCase cases[] = {
        {8, "abcde", "xyz", "abcdexy"}, {9, "abcde", "xyz", "abcdexyz"}, {8, "abcdefg", "xyz", "abcdefg"},
        {8, "", "xyz", "xyz"},          {8, "ab", "", "ab"},             {8, "ab", nullptr, "ab"},
        {4, "abcdefg", "xyz", "abc"},   {1, "abc", "x", ""},             {2, "", "xyz", "x"},
        // nothing to append: an over-long dst stays as it is
        {4, "abcdefg", "", "abcdefg"},  {4, "abcdefg", nullptr, "abcdefg"},
    };
    for (const CatCase &c : cases) {
        char buf[16];
        memset(buf, 'Z', sizeof(buf));
        strcpy(buf, c.dst);
        EXPECT_EQ(guStrCat(buf, c.size, c.src), buf);
        EXPECT_STREQ(buf, c.expected) << c.size << " " << c.dst;
        // A dst as long as size or longer has itself overwritten the guard: "abcdefg" with size 4
        // puts 'e' at buf[4].
        if (strlen(c.dst) < (size_t)c.size) {
            EXPECT_EQ(buf[c.size], 'Z');
        }
    }
    // No terminator within size: the buffer counts as full and is cut.
    char unterminated[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // The array has no terminator at all, so the search for the end must stop after four bytes;
    // the cut then puts one at index 3.
    EXPECT_EQ(guStrCat(unterminated, 4, "x"), unterminated);
    EXPECT_STREQ(unterminated, "abc");
    char keep[4] = "abc";
    EXPECT_EQ(guStrCat(keep, 0, "x"), nullptr);
    EXPECT_STREQ(keep, "abc");
    EXPECT_EQ(guStrCat(nullptr, 4, "x"), nullptr);
}

// The result is a new block that the caller releases with _xguFree. One null or empty side gives a
// copy of the other, but two null sides, or an empty and a null one, give a null pointer, so
// callers must be ready for that.
TEST(StrCat, Allocating)
{
    struct {
        const char *a, *b, *expected;
    } cases[] = {{"ab", "cd", "abcd"}, {"", "cd", "cd"}, {nullptr, "cd", "cd"}, {"ab", "", "ab"},
                 {"ab", nullptr, "ab"}};
    for (const auto &c : cases) {
        char *s = xguStrCat(c.a, c.b);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.expected);
        _xguFree(s);
    }
    EXPECT_EQ(xguStrCat(nullptr, nullptr), nullptr);
    EXPECT_EQ(xguStrCat("", nullptr), nullptr);
}

// Reduces a compare result to -1, 0 or 1, because the table fixes its sign and not its size.
int sign(int v) { return (v > 0) - (v < 0); }

struct CmpCase {
    const char *a, *b;
    int n;  // 0: guStrCaseCmp
    int sign;
};

TEST(StrCaseCmp, Table)
{
    // "abcX" and "ABCy" are equal over 3 characters and differ at the fourth. A negative n acts
    // like 1: "Ax" and "aY" are equal with -5, although their second letters differ. Byte 0xE4
    // sorts after 'a', so bytes are compared as unsigned; as a signed char it would be -28 and
    // sort first.
    const CmpCase cases[] = {
        {"Rock", "rOCK", 0, 0},  {"", "", 0, 0},          {"abc", "abd", 0, -1}, {"ABD", "abc", 0, 1},
        {"ab", "abc", 0, -1},    {"abc", "AB", 0, 1},     {".MP3", ".mp3", 0, 0},
        {"abcX", "ABCy", 3, 0},  {"abcX", "ABCy", 4, -1}, {"ab", "abc", 2, 0},   {"ab", "abc", 3, -1},
        {"Ax", "aY", 1, 0},      {"Ax", "bx", 0, -1},     {"Ax", "aY", -5, 0},   {"b", "a", -1, 1},
        {"", "", 1, 0},          {"", "a", 1, -1},        {"\xE4", "\xE4", 0, 0}, {"\xE4", "a", 0, 1},
    };
    for (const CmpCase &c : cases) {
        int r = (c.n == 0) ? guStrCaseCmp(c.a, c.b) : guStrNCaseCmp(c.a, c.b, c.n);
        EXPECT_EQ(sign(r), c.sign) << c.a << " / " << c.b << " n=" << c.n;
    }
    // NULL sorts first instead of crashing.
    EXPECT_EQ(guStrCaseCmp(nullptr, nullptr), 0);
    EXPECT_LT(guStrCaseCmp(nullptr, ""), 0);
    EXPECT_GT(guStrNCaseCmp("a", nullptr, 3), 0);
}

// Only spaces and tabs are blanks. A newline is not, so " \n" is not white and skipping stops at
// index 1. An empty string does not count as white either.
TEST(StrWhite, Table)
{
    struct {
        const char *s;
        int white;
        size_t skip;
    } cases[] = {{" \t ", 1, 3}, {"", 0, 0}, {" x", 0, 1}, {"\t\tab ", 0, 2}, {"x ", 0, 0}, {" \n", 0, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(guStrWhite(c.s), c.white) << "[" << c.s << "]";
        // The expected value is an address, as the result must point into the string passed in and
        // not to a copy.
        EXPECT_EQ(guSkipWhite(c.s), c.s + c.skip) << "[" << c.s << "]";
    }
    EXPECT_EQ(guStrWhite(nullptr), 0);
    EXPECT_EQ(guSkipWhite(nullptr), nullptr);
}

struct NameCase {
    const char *name;
    const char *base;    // nullptr: none
    const char *suffix;  // nullptr: none
};

TEST(BaseName, AndSuffixTable)
{
    // Both '/' and ':' separate directories, and a suffix starts at the last dot after the last
    // separator. In "a:b.c/d" the dot comes before the slash, so there is none, while ".profile"
    // is all suffix. A name that ends in a separator has no base name.
    const NameCase cases[] = {
        {"dir/sub:file.txt", "file.txt", ".txt"}, {"dir/", nullptr, nullptr},
        {"a:b/", nullptr, nullptr},               {"plain", "plain", nullptr},
        {"dir.d/file", "file", nullptr},          {"a.tar.gz", "a.tar.gz", ".gz"},
        {".profile", ".profile", ".profile"},     {"x/y:z.mp3", "z.mp3", ".mp3"},
        {"a:b.c/d", "d", nullptr},                {"song.", "song.", "."},
        {"/", nullptr, nullptr},                  {"", nullptr, nullptr},
    };
    for (const NameCase &c : cases) {
        const char *base = guGetBaseName(c.name);
        const char *suffix = guGetSuffix(c.name);
        if (c.base == nullptr) EXPECT_EQ(base, nullptr) << c.name;
        else if (base == nullptr) ADD_FAILURE() << c.name;
        else {
            EXPECT_STREQ(base, c.base) << c.name;
            EXPECT_GE(base, c.name);  // a pointer into the name
        }
        if (c.suffix == nullptr) EXPECT_EQ(suffix, nullptr) << c.name;
        else if (suffix == nullptr) ADD_FAILURE() << c.name;
        else EXPECT_STREQ(suffix, c.suffix) << c.name;
    }
    EXPECT_EQ(guGetBaseName(nullptr), nullptr);
    EXPECT_EQ(guGetSuffix(nullptr), nullptr);
    const char *plain = "plain";
    EXPECT_EQ(guGetBaseName(plain), plain);
}

// Only the suffixes of both arguments are compared, ignoring case, so "*.mp3", ".mp3" and
// "song.MP3" ask the same question. If either side has no suffix the answer is 0, as for "mp3",
// which lacks the dot.
TEST(EqSuffix, Table)
{
    struct {
        const char *name, *pattern;
        int eq;
    } cases[] = {
        {"song.MP3", "*.mp3", 1},    {"x.mp3", ".mp3", 1},         {"x.mp3", "song.MP3", 1},
        {"x.mp3", "dir.d/y.Mp3", 1}, {"song.mp3.bak", "*.mp3", 0}, {"song.mp3", "mp3", 0},
        {"song", "*.mp3", 0},        {"song.", "*.mp3", 0},        {"dir.mp3/", "*.mp3", 0},
        {"song.mp3", "", 0},         {"", "*.mp3", 0},             {"a.mp3", "x/", 0},
        {"a.b/c.wav", "*.WAV", 1},   {"dir.mp3/song", "*.mp3", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(guEqSuffix(c.name, c.pattern), c.eq) << c.name << " " << c.pattern;
    EXPECT_EQ(guEqSuffix(nullptr, "*.mp3"), 0);
    EXPECT_EQ(guEqSuffix("a.mp3", nullptr), 0);
}

// size limits the copy of the removed suffix, not the cut: with 3, ".m" is stored but "x.mp3"
// still becomes "x". The result is 1 even when there was no suffix to remove, and the stored
// suffix is then empty.
TEST(RemoveSuffix, Table)
{
    struct {
        const char *name, *left, *removed;
        int size;
    } cases[] = {
        {"a/b.c.wav", "a/b.c", ".wav", 16}, {"a.d/b", "a.d/b", "", 16}, {"x.mp3", "x", ".m", 3},
        {"x.mp3", "x", "", 1},              {"dir/", "dir/", "", 16},   {".profile", "", ".profile", 16},
    };
    for (const auto &c : cases) {
        // The name is shortened in place, so each literal is first copied into a writable array.
        char name[32], suffix[32];
        memset(suffix, 'Z', sizeof(suffix));
        strcpy(name, c.name);
        EXPECT_EQ(guRemoveNSuffix(name, suffix, c.size), 1);
        EXPECT_STREQ(name, c.left) << c.name;
        EXPECT_STREQ(suffix, c.removed) << c.name;
        EXPECT_EQ(suffix[c.size], 'Z');
    }
    char name[16] = "x.mp3";
    // A null suffix buffer just drops the suffix, whatever the size given. Of the calls here only
    // the one with a null name returns 0.
    EXPECT_EQ(guRemoveNSuffix(name, nullptr, 10), 1);
    EXPECT_STREQ(name, "x");
    EXPECT_EQ(guRemoveNSuffix(nullptr, nullptr, 0), 0);
    // guRemoveSuffix takes no size argument, so the caller has to supply a buffer that is large
    // enough, here GU_SUFFIX_BUF_SIZE.
    char big[GU_SUFFIX_BUF_SIZE];
    strcpy(name, "y.wav");
    EXPECT_EQ(guRemoveSuffix(name, big), 1);
    EXPECT_STREQ(big, ".wav");
}

// What follows a '*' is the new suffix, so "*.wav" works like ".wav", and ".wav*", with nothing
// after the star, leaves the name alone. No dot is added: "wav" gives "xwav". With size 5,
// "x.wave" is cut to four characters and a terminator. An empty name is refused with 0.
TEST(ReplaceSuffix, Table)
{
    struct {
        const char *name, *suffix;
        int size;
        const char *expected;
        int result;
    } cases[] = {
        {"x.mp3", ".wav", 32, "x.wav", 1},        {"x.mp3", ".wav*", 32, "x.mp3", 1},
        {"x.mp3", "", 32, "x", 1},                {"x.mp3", nullptr, 32, "x", 1},
        {"x.mp3", "*.wav", 32, "x.wav", 1},       {"x.mp3", "wav", 32, "xwav", 1},
        {"x", ".app", 32, "x.app", 1},            {"dir/", ".wav", 32, "dir/.wav", 1},
        {"x.mp3", ".wave", 5, "x.wa", 1},         {"a.b/c", ".d", 32, "a.b/c.d", 1},
        {"", ".wav", 32, "", 0},                  {"song.tar.gz", ".bz2", 32, "song.tar.bz2", 1},
    };
    for (const auto &c : cases) {
        char name[32];
        memset(name, 'Z', sizeof(name));
        strcpy(name, c.name);
        EXPECT_EQ(guReplaceNSuffix(name, c.size, c.suffix), c.result) << c.name;
        EXPECT_STREQ(name, c.expected) << c.name << " " << (c.suffix ? c.suffix : "(null)");
        if (c.size < 32 && strlen(c.name) < (size_t)c.size) {
            EXPECT_EQ(name[c.size], 'Z');
        }
    }
    EXPECT_EQ(guReplaceNSuffix(nullptr, 8, ".x"), 0);
    char name[GU_SUFFIX_BUF_SIZE] = "tool.exe";
    EXPECT_EQ(guReplaceSuffix(name, ".app"), 1);
    EXPECT_STREQ(name, "tool.app");
}

// Serves both directions. result is the number of backslashes added or taken out, and -1 is kept
// for refused arguments.
struct EscapeCase {
    const char *src;
    const char *set;
    int size;
    const char *expected;
    int result;
};

TEST(Escape, ToEscapedTable)
{
    // An escaped '#' takes two bytes, so "a#" needs 1 + 2 + 1 = 4 with the terminator; with 3 the
    // output ends after 'a' and the count is 0. A backslash after a Shift_JIS lead byte is half of
    // a character, and a backslash put in front of it would break that character.
    const EscapeCase cases[] = {
        {"say \"hi\" #1", "\"#", 64, "say \\\"hi\\\" \\#1", 3},
        {"a\"b#", "\"#", 64, "a\\\"b\\#", 2},
        {"a#", "#", 4, "a\\#", 1},
        {"a#", "#", 3, "a", 0},  // an escaped pair is written whole or not at all
        {"abc", "#", 3, "ab", 0},
        {"abc", "#", 1, "", 0},
        // Shift_JIS 0x95 0x5C: the second byte is not a backslash.
        {"\x95\\x", "\\", 16, "\x95\\x", 0},
        {"\\\x95\\", "\\", 16, "\\\\\x95\\", 1},
        // After a pair, the previous byte is still the plain preceding byte.
        {"\x81\x81\\", "\\", 16, "\x81\x81\\", 0},
        {"a\\", "\\", 16, "a\\\\", 1},
    };
    for (const EscapeCase &c : cases) {
        char buf[64];
        memset(buf, 'Z', sizeof(buf));
        EXPECT_EQ(guConvertToEscapedString(buf, c.size, c.src, c.set), c.result) << c.src;
        EXPECT_STREQ(buf, c.expected) << c.src << " size " << c.size;
        // Rows of size 64 use the whole array, so buf[64] would lie outside it.
        if (c.size < 64) {
            EXPECT_EQ(buf[c.size], 'Z');
        }
    }
    char keep[8] = "keep";
    // Refused arguments give -1, which callers can tell from 0 for a text with nothing to escape,
    // and the buffer keeps its content.
    EXPECT_EQ(guConvertToEscapedString(keep, 8, "", "#"), -1);
    EXPECT_EQ(guConvertToEscapedString(keep, 8, "a", ""), -1);
    EXPECT_EQ(guConvertToEscapedString(keep, 8, nullptr, "#"), -1);
    EXPECT_EQ(guConvertToEscapedString(keep, 8, "a", nullptr), -1);
    EXPECT_EQ(guConvertToEscapedString(keep, 0, "a", "#"), -1);
    EXPECT_EQ(guConvertToEscapedString(nullptr, 8, "a", "#"), -1);
    EXPECT_STREQ(keep, "keep");
}

TEST(Escape, FromEscapedTable)
{
    // With a set, a backslash goes only before a character of that set, so "\n" stays while "\#"
    // becomes "#". With an empty or null set each escaping backslash goes, and "\n" turns into the
    // letter n, not a line break. size limits the output alone: six source bytes fit into 3 as
    // "ab".
    const EscapeCase cases[] = {
        {"\\n\\#", "#", 64, "\\n#", 1},
        {"a\\\"b\\#", "\"#", 64, "a\"b#", 2},
        {"a\\nb\\\\", "", 64, "anb\\", 2},
        {"a\\nb\\\\", nullptr, 64, "anb\\", 2},
        {"ab\\", "#", 64, "ab\\", 0},   // trailing backslash kept with a set
        {"ab\\", nullptr, 64, "ab", 1},  // and dropped without one
        {"\x95\\n", nullptr, 64, "\x95\\n", 0},
        {"\x95\\#", "#", 64, "\x95\\#", 0},
        {"abcdef", nullptr, 4, "abc", 0},
        {"\\a\\b\\c", nullptr, 3, "ab", 2},
        {"abc", nullptr, 1, "", 0},
    };
    for (const EscapeCase &c : cases) {
        char buf[64];
        memset(buf, 'Z', sizeof(buf));
        EXPECT_EQ(guConvertFromEscapedString(buf, c.size, c.src, c.set), c.result) << c.src;
        EXPECT_STREQ(buf, c.expected) << c.src << " size " << c.size;
        if (c.size < 64) {
            EXPECT_EQ(buf[c.size], 'Z');
        }
    }
    char keep[8] = "keep";
    // An empty or null set is valid in this direction, unlike in guConvertToEscapedString, so the
    // refusals here come from the source, the size or the destination.
    EXPECT_EQ(guConvertFromEscapedString(keep, 8, "", "#"), -1);
    EXPECT_EQ(guConvertFromEscapedString(keep, 8, nullptr, "#"), -1);
    EXPECT_EQ(guConvertFromEscapedString(keep, -1, "a", "#"), -1);
    EXPECT_EQ(guConvertFromEscapedString(nullptr, 8, "a", "#"), -1);
    EXPECT_STREQ(keep, "keep");
}

TEST(Escape, RoundTrip)
{
    // The set has to contain the backslash itself. Otherwise a backslash that was already in the
    // text could not be told from an added one, and converting back would remove it.
    const char *texts[] = {"plain", "q\"uote#hash\\back", "\x95\\\x83\\ mixed \\ \"", "\\\\\\"};
    for (const char *t : texts) {
        char esc[128], back[128];
        ASSERT_GE(guConvertToEscapedString(esc, sizeof(esc), t, "\"#\\"), 0);
        ASSERT_GE(guConvertFromEscapedString(back, sizeof(back), esc, "\"#\\"), 0);
        EXPECT_STREQ(back, t);
    }
}

// Byte 0 holds the length and the text starts at byte 1, so the string is built from the count and
// needs no terminator.
std::string pstr(const unsigned char *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

TEST(PascalStrings, LengthByteBounds)
{
    // One length byte and 255 characters, the most that byte can count, make 256.
    unsigned char p[256];
    std::string long300(300, 'x');
    guStrCToP(long300.c_str(), p);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(pstr(p), std::string(255, 'x'));

    unsigned char a[256], b[256];
    guStrCToP(std::string(100, 'a').c_str(), a);
    guStrCToP(std::string(200, 'b').c_str(), b);
    // The first argument is the one extended: 100 + 200 would be 300, so only 155 characters of b
    // are taken. guCopyPStr below has its destination second.
    guCatPStr(a, b);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(pstr(a), std::string(100, 'a') + std::string(155, 'b'));

    unsigned char c[256];
    guCopyPStr(b, c);
    EXPECT_EQ(pstr(c), std::string(200, 'b'));

    // Conversion to a C string is bounded by the caller's buffer.
    char small[8];
    memset(small, 'Z', sizeof(small));
    // The 5 includes the terminator, which leaves four characters of the 200.
    guStrPToC(b, small, 5);
    EXPECT_STREQ(small, "bbbb");
    EXPECT_EQ(small[5], 'Z');
    char whole[256];
    guStrPToC(a, whole, sizeof(whole));
    EXPECT_EQ(std::string(whole), pstr(a));
    // Just the length byte exists here, so nothing after it may be read.
    unsigned char empty[1] = {0};
    guStrPToC(empty, whole, sizeof(whole));
    EXPECT_STREQ(whole, "");
    guStrPToC(a, whole, 0);  // nothing written
    guStrPToC(nullptr, whole, 8);
    // A null on either side must leave p as the first conversion made it, which the length check
    // at the end confirms.
    guStrCToP(nullptr, p);
    guCopyPStr(nullptr, p);
    guCatPStr(p, nullptr);
    EXPECT_EQ(p[0], 255);
}

}  // namespace
