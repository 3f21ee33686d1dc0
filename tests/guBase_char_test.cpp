// Byte classes, character searches and UTF-16 / UTF-8 conversion, checked
// against the C library's iconv where a real converter has an answer.
#include <gtest/gtest.h>

#include <iconv.h>
#include <string.h>

#include <string>
#include <vector>

#include "guBase.h"

namespace {

// Each row gives a byte, whether it can start a character, and how many trail bytes follow. 0xC0
// to 0xDF takes one, 0xE0 to 0xEF two, 0xF0 to 0xF7 three, 0xF8 to 0xFB four, and the rows from
// 0xFC up to 0xFF five. The last two rows show that just the low eight bits count: -29 is 0xE3,
// and 0x141 reads as 0x41, a plain 'A'.
TEST(UTF8First, Table)
{
    struct {
        int c, first, trail;
    } cases[] = {{0x00, 1, 0}, {'A', 1, 0},   {0x7F, 1, 0},  {0x80, 0, -1}, {0x85, 0, -1}, {0xBF, 0, -1},
                 {0xC0, 1, 1}, {0xDF, 1, 1},  {0xE0, 1, 2},  {0xE3, 1, 2},  {0xEF, 1, 2},  {0xF0, 1, 3},
                 {0xF7, 1, 3}, {0xF8, 1, 4},  {0xFB, 1, 4},  {0xFC, 1, 5},  {0xFE, 1, 5},  {0xFF, 1, 5},
                 {-29, 1, 2} /* 0xE3 passed as a signed char */, {0x141, 1, 0}};
    for (const auto &c : cases) {
        int trail = -1;
        EXPECT_EQ(guIsUTF8First(c.c, &trail), c.first) << std::hex << c.c;
        EXPECT_EQ(trail, c.trail) << std::hex << c.c;  // untouched (-1) for continuation bytes
        // The trail count is optional, so a null pointer must give the same answer.
        EXPECT_EQ(guIsUTF8First(c.c, nullptr), c.first);
    }
}

TEST(ShiftJIS, TailCandidateTable)
{
    // 0x5C is the ASCII backslash but also a valid second byte, so the byte before it decides.
    // Lead bytes run from 0x81 to 0x9F and from 0xE0 to 0xFC; tails run from 0x40 to 0xFC without
    // 0x7F. The rows sit on both sides of those limits, and the last one passes a lead that is
    // negative as a signed char.
    struct {
        int prev, c, tail;
    } cases[] = {
        {0x83, 0x5C, 1}, {0x95, 0x5C, 1}, {0x41, 0x5C, 0}, {0x81, 0x40, 1}, {0x9F, 0x7E, 1},
        {0xE0, 0x80, 1}, {0xFC, 0xFC, 1}, {0x80, 0x5C, 0}, {0xA0, 0x5C, 0}, {0xDF, 0x5C, 0},
        {0xFD, 0x5C, 0}, {0x83, 0x3F, 0}, {0x83, 0x7F, 0}, {0x83, 0xFD, 0}, {0x83, 0x2F, 0},
        {0x83, 0x3A, 0}, {0, 0x5C, 0},    {(signed char)0x83, 0x5C, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guIsMBTailCandidate(c.prev, c.c), c.tail) << std::hex << c.prev << " " << c.c;
}

TEST(StrChr, AsTheCLibrary)
{
    const char *s = "a/b/c";
    EXPECT_EQ(guStrChr(s, '/'), s + 1);
    EXPECT_EQ(guStrRChr(s, '/'), s + 3);
    EXPECT_EQ(guStrChr(s, 'x'), nullptr);
    // The terminator can be searched for like any other character: the text has five characters,
    // so it is found at s + 5.
    EXPECT_EQ(guStrRChr(s, '\0'), s + 5);
    EXPECT_EQ(guStrChr(nullptr, 'a'), nullptr);
    EXPECT_EQ(guStrRChr(nullptr, 'a'), nullptr);
}

using Units = std::vector<unsigned short>;

struct ToUTF8Case {
    const char *what;
    Units units;
    std::string utf8;
};

// A pair joins as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): 0xD83C, 0xDFB5 gives
// 0x1F3B5, written F0 9F 8E B5. A surrogate without its partner becomes U+FFFD, EF BF BD, and the
// unit after it is still converted by itself. Literals are split before "b" because a hex escape
// would otherwise swallow that letter.
const ToUTF8Case kToUTF8[] = {
    {"ascii", {'A', 'b'}, "Ab"},
    {"two and three bytes", {'A', 0x00E9, 0x30AB}, "A\xC3\xA9\xE3\x82\xAB"},
    {"edges", {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    {"surrogate pair", {0xD83C, 0xDFB5}, "\xF0\x9F\x8E\xB5"},
    {"pair at the top", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
    {"lone high", {'a', 0xD83C, 'b'}, "a\xEF\xBF\xBD" "b"},
    {"lone low", {0xDFB5, 'b'}, "\xEF\xBF\xBD" "b"},
    {"high at the end", {'a', 0xD800}, "a\xEF\xBF\xBD"},
    {"two highs", {0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    {"empty", {}, ""},
};

// The converter takes no length and stops at a zero unit, so each source needs one appended. The
// vector is taken by value, which leaves the table row unchanged.
Units terminated(Units u)
{
    u.push_back(0);
    return u;
}

TEST(Unicode16ToUTF8, Table)
{
    for (const ToUTF8Case &c : kToUTF8) {
        Units src = terminated(c.units);
        // With no destination the call measures, and the count includes the terminator: 'A',
        // 0x00E9, 0x30AB needs 1 + 2 + 3 + 1 = 7 bytes.
        int need = guUnicode16ToUTF8(src.data(), nullptr, 0);
        EXPECT_EQ(need, (int)c.utf8.size() + 1) << c.what;
        // The size argument has no effect on a measuring call.
        EXPECT_EQ(guUnicode16ToUTF8(src.data(), nullptr, 100), need) << c.what;
        char dst[64];
        memset(dst, 'Z', sizeof(dst));
        EXPECT_EQ(guUnicode16ToUTF8(src.data(), dst, need), need) << c.what;
        EXPECT_EQ(std::string(dst), c.utf8) << c.what;
        // The buffer was filled with 'Z', so a byte written past the promised size shows up here.
        EXPECT_EQ(dst[need], 'Z') << c.what;
    }
    char dst[4];
    EXPECT_EQ(guUnicode16ToUTF8(nullptr, dst, 4), -1);
}

// Big-endian file text goes through the byte swap first: both byte orders
// of the same text give the same UTF-8.
TEST(Unicode16ToUTF8, BothByteOrders)
{
    const unsigned char be[] = {0x00, 'A', 0x30, 0xAB, 0xD8, 0x3C, 0xDF, 0xB5, 0x00, 0x00};
    const unsigned char le[] = {'A', 0x00, 0xAB, 0x30, 0x3C, 0xD8, 0xB5, 0xDF, 0x00, 0x00};
    // Five units hold four of text and the terminator. Swapping four is enough, since zero reads
    // the same in either byte order.
    Units from_be(5), from_le(5);
    memcpy(from_be.data(), be, sizeof(be));
    memcpy(from_le.data(), le, sizeof(le));
    // This host is little-endian: the big-endian text needs the swap.
    guSwapShort(reinterpret_cast<short *>(from_be.data()), 4);
    char a[32], b[32];
    // 'A' takes 1 byte, 0x30AB takes 3, the pair takes 4 and the terminator 1, which makes 9.
    EXPECT_EQ(guUnicode16ToUTF8(from_be.data(), a, sizeof(a)), 9);
    EXPECT_EQ(guUnicode16ToUTF8(from_le.data(), b, sizeof(b)), 9);
    EXPECT_STREQ(a, "A\xE3\x82\xAB\xF0\x9F\x8E\xB5");
    EXPECT_STREQ(a, b);
}

TEST(Unicode16ToUTF8, CutsWholeCharacters)
{
    // A character is written when it and the terminator both fit. With size 6, 'A' and 0x00E9 use
    // 3 bytes; the next needs 3 more plus the terminator, 7 in all, so the text ends there and the
    // result is 4.
    Units src = terminated({'A', 0x00E9, 0x30AB});
    struct {
        int size, result;
        const char *text;
    } cases[] = {{7, 7, "A\xC3\xA9\xE3\x82\xAB"}, {6, 4, "A\xC3\xA9"}, {4, 4, "A\xC3\xA9"},
                 {3, 2, "A"},                     {2, 2, "A"},         {1, 1, ""}};
    for (const auto &c : cases) {
        char dst[16];
        memset(dst, 'Z', sizeof(dst));
        EXPECT_EQ(guUnicode16ToUTF8(src.data(), dst, c.size), c.result) << c.size;
        EXPECT_STREQ(dst, c.text) << c.size;
        EXPECT_EQ(dst[c.size], 'Z') << c.size;
    }
    Units pair = terminated({'x', 0xD83C, 0xDFB5});
    char dst[8];
    // 'x', four bytes for the pair and the terminator would need 6, one more than given, so 'x'
    // and the terminator remain.
    EXPECT_EQ(guUnicode16ToUTF8(pair.data(), dst, 5), 2) << "a pair is never split";
    EXPECT_STREQ(dst, "x");
}

std::string iconvUTF16ToUTF8(const Units &units)
{
    // Naming the byte order matches the units as they lie in memory on this little-endian host,
    // and no byte order mark is expected.
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    // The markers in angle brackets differ from every text in the comparison, so a missing or
    // failing converter fails the test instead of passing unnoticed.
    if (cd == (iconv_t)-1) return "<no iconv>";
    std::string in(reinterpret_cast<const char *>(units.data()), units.size() * 2);
    // A two-byte unit becomes at most three UTF-8 bytes, so this is more than enough and iconv
    // cannot run out of room.
    std::string out(in.size() * 3 + 8, '\0');
    char *ip = &in[0], *op = &out[0];
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == (size_t)-1) return "<invalid>";
    // iconv leaves in ol the bytes it did not use; cutting them off keeps just the converted text.
    out.resize(out.size() - ol);
    return out;
}

TEST(Unicode16ToUTF8, AgreesWithIconvOnValidText)
{
    const Units texts[] = {
        {'H', 'i', 0x00FC, 0x20AC, 0x65E5, 0x672C},
        {0xD83D, 0xDE00, ' ', 0xD800, 0xDC00, 0xDBFF, 0xDFFF},
        {0x3042, 0x3044, 0x3046, 0xFF76, 0x0410, 0x05D0},
    };
    for (const Units &t : texts) {
        Units src = terminated(t);
        char dst[128];
        ASSERT_GT(guUnicode16ToUTF8(src.data(), dst, sizeof(dst)), 0);
        // iconv gets the units without the terminator, because it would convert the zero as a
        // character.
        EXPECT_EQ(std::string(dst), iconvUTF16ToUTF8(t));
    }
}

struct ToUTF16Case {
    const char *what;
    std::string utf8;
    Units units;
};

// Bad input is handled in two ways. Stray continuation bytes and characters cut off by the end
// vanish, while a complete sequence that has no UTF-16 form, such as F4 90 80 80 for 0x110000 or a
// five or six byte form, becomes one space.
const ToUTF16Case kToUTF16[] = {
    {"ascii", "abc", {'a', 'b', 'c'}},
    {"two and three bytes", "A\xC3\xA9\xE3\x82\xAB", {'A', 0x00E9, 0x30AB}},
    {"emoji as a pair", "x\xF0\x9F\x8E\xB5y", {'x', 0xD83C, 0xDFB5, 'y'}},
    {"stray continuation", "a\x80" "b", {'a', 'b'}},
    {"beyond the planes", "\xF4\x90\x80\x80", {' '}},
    {"five bytes", "\xF8\x88\x80\x80\x80z", {' ', 'z'}},
    {"six bytes", "\xFC\x84\x80\x80\x80\x80z", {' ', 'z'}},
    {"cut by the end", "ab\xE3\x82", {'a', 'b'}},
    {"cut pair", "a\xF0\x9F", {'a'}},
    {"empty", "", {}},
};

TEST(UTF8ToUnicode16, Table)
{
    for (const ToUTF16Case &c : kToUTF16) {
        int need = guUTF8ToUnicode16(c.utf8.c_str(), nullptr, 0);
        // Sizes on this side are in bytes, not units: two for each unit and two for the
        // terminator.
        EXPECT_EQ(need, 2 * (int)c.units.size() + 2) << c.what;
        Units dst(40, 0x5A5A);
        EXPECT_EQ(guUTF8ToUnicode16(c.utf8.c_str(), dst.data(), need), need) << c.what;
        EXPECT_EQ(Units(dst.begin(), dst.begin() + c.units.size()), c.units) << c.what;
        EXPECT_EQ(dst[c.units.size()], 0) << c.what;
        EXPECT_EQ(dst[c.units.size() + 1], 0x5A5A) << c.what;
    }
    unsigned short dst[4];
    EXPECT_EQ(guUTF8ToUnicode16(nullptr, dst, 8), -1);
}

TEST(UTF8ToUnicode16, CapacityKeepsRoomForTheTerminator)
{
    // Capacity is in bytes and rounds down to whole units. "abc" with 7 bytes has room for 3
    // units, one kept for the terminator, so two letters are stored and 6 returned. One byte
    // cannot hold even the terminator: the result is 0 and nothing is written.
    struct {
        const char *src;
        int size, result;
        Units units;
    } cases[] = {
        {"abc", 8, 8, {'a', 'b', 'c'}}, {"abc", 6, 6, {'a', 'b'}}, {"abc", 7, 6, {'a', 'b'}},
        {"abc", 2, 2, {}},              {"abc", 1, 0, {}},
        {"a\xF0\x9F\x8E\xB5", 6, 4, {'a'}},  // a pair is never split
        {"a\xF0\x9F\x8E\xB5", 8, 8, {'a', 0xD83C, 0xDFB5}},
    };
    for (const auto &c : cases) {
        Units dst(8, 0x5A5A);
        EXPECT_EQ(guUTF8ToUnicode16(c.src, dst.data(), c.size), c.result) << c.src << " " << c.size;
        if (c.result == 0) {
            EXPECT_EQ(dst[0], 0x5A5A);
            continue;
        }
        EXPECT_EQ(Units(dst.begin(), dst.begin() + c.units.size()), c.units);
        EXPECT_EQ(dst[c.units.size()], 0);
        EXPECT_EQ(dst[c.size / 2], 0x5A5A) << "wrote past the buffer";
    }
}

TEST(UTF8ToUnicode16, RoundTripAndDebugLines)
{
    const char *texts[] = {"plain", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "mix \xC3\xA9 \xF0\x9F\x98\x80 end"};
    for (const char *t : texts) {
        unsigned short u[64];
        ASSERT_GT(guUTF8ToUnicode16(t, u, sizeof(u)), 0);
        char back[128];
        ASSERT_GT(guUnicode16ToUTF8(u, back, sizeof(back)), 0);
        EXPECT_STREQ(back, t);
    }
    // A lambda passed as a plain function pointer cannot capture, so the list has to be static,
    // and it is cleared in case the test is repeated.
    static std::vector<std::string> lines;
    lines.clear();
    guSetPrintFunc([](const char *text) { lines.push_back(text); });
    guSetDebugLevel(80);
    unsigned short u[8];
    // 0x85 is a continuation byte with no first byte before it, which the converter reports in hex
    // as it drops it.
    guUTF8ToUnicode16("a\x85", u, sizeof(u));
    guSetDebugLevel(-1);
    guSetPrintFunc(nullptr);
    std::vector<std::string> expected = {"guUTF8ToUnicode16: !!!!!! c = 85\n",
                                         "guUTF8ToUnicode16: buf_index = 2\n"};
    EXPECT_EQ(lines, expected);
}

}  // namespace
