// Tag texts between stored codes and the locale's: cuts that keep whole
// characters in every code (the same through the Japanese converter's
// copy), ISO-8859-1 and UTF-8 both ways (checked against iconv for all 256
// bytes), and the non-Japanese locale rules.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "guBase_text.h"
#include "guKanji.h"
#include "guMemory.h"
#include "kanjiSupport.h"

namespace {

TEST(TextCut, KeepsWholeCharacters)
{
    // max is the room in bytes with no terminator counted; whole is how many bytes of text may
    // stay. The pairs differ where a character straddles max: "ab" and a two-byte character with
    // max 3 keep 2.
    struct Case {
        const char *name;
        std::string text;
        int code;
        long max;
        long whole;
    };
    // For JIS the result leaves out the escape back to ASCII but reserves its 3 bytes. With max 9,
    // ESC $ B and one kanji take 5, and 5 + 3 = 8 fits; the second kanji would need 7 + 3 = 10. A
    // text that already ends in ASCII and fits counts in full, as the 8 of 8 case shows.
    const Case cases[] = {
        {"ascii", "abcdef", GU_TEXT_CODE_UTF8, 4, 4},
        {"utf8 two-byte at the edge", "ab\xc3\xa9", GU_TEXT_CODE_UTF8, 3, 2},
        {"utf8 three-byte", "\xe6\x97\xa5\xe6\x9c\xac", GU_TEXT_CODE_UTF8, 5, 3},
        {"utf8 four-byte", "a\xf0\x9f\x8e\xb5", GU_TEXT_CODE_UTF8, 4, 1},
        {"utf8 broken byte counts alone", "a\xff" "b", GU_TEXT_CODE_UTF8, 2, 2},
        {"sjis pair", "a\x93\xfa\x96\x7b", GU_TEXT_CODE_SJIS, 4, 3},
        {"sjis half-width kana is one byte", "\xb1\xb2\xb3", GU_TEXT_CODE_SJIS, 2, 2},
        {"euc pair", "\xc6\xfc\xcb\xdc", GU_TEXT_CODE_EUC, 3, 2},
        {"euc half-width kana", "\x8e\xb1\x8e\xb2", GU_TEXT_CODE_EUC, 3, 2},
        {"euc three-byte", "a\x8f\xb0\xa1", GU_TEXT_CODE_EUC, 3, 1},
        {"bytes", "\xe9\xe9\xe9", GU_TEXT_CODE_BYTES, 2, 2},
        {"jis keeps room to return", "\x1b$B" "F|K\\" "\x1b(B", GU_TEXT_CODE_JIS, 9, 5},
        {"jis whole text fits", "\x1b$B" "F|" "\x1b(B", GU_TEXT_CODE_JIS, 8, 8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(guTextWholeLength(c.text.data(), (long)c.text.size(), c.max, c.code), c.whole) << c.name;
}

TEST(TextCut, JisCutReturnsToAscii)
{
    // guCutText edits in place and its size counts the terminator: size 10 leaves 9 bytes, so 5
    // bytes of text and the 3-byte return escape stay, and 8 comes back.
    char text[32] = "\x1b$BF|K\\\x1b(B";  // two kanji in JIS
    EXPECT_EQ(guCutText(text, 10, GU_TEXT_CODE_JIS), 8);
    EXPECT_STREQ(text, "\x1b$BF|\x1b(B");
}

// The tag texts' cut and the converter's copy (same code in and out) of
// text into size bytes, which must agree.
std::string cutBothWays(const std::string &text, long size, int code)
{
    std::vector<char> tag(text.begin(), text.end());
    // A cut can lengthen the text, since unfinished JIS gains a return escape (5 bytes become 8 in
    // one case below), so the buffer needs room beyond the text itself.
    tag.resize(text.size() + (size_t)size + 1, '\0');
    guCutText(tag.data(), size, code);
    // Exactly size bytes, filled with a nonzero value, so the string ends where it should only if
    // the converter writes the terminator itself.
    std::vector<char> copy((size_t)size, '\x7f');
    EXPECT_EQ(guConvertKanjiCode(text.c_str(), copy.data(), (int)size, code, code), code);
    EXPECT_EQ(gutest::hexBytes(copy.data()), gutest::hexBytes(tag.data())) << "the two paths differ";
    return std::string(tag.data());
}

TEST(TextCut, OneRuleForTagsAndTheConverter)
{
    // Unlike max in the first test, size here includes the terminator, so at most size - 1 bytes
    // of text remain.
    struct Case {
        const char *name;
        std::string text;
        int code;
        long size;
        std::string cut;
    };
    // What is open at the cut must be closed within the room. In "jis SO inside kanji", size 11
    // leaves 10 bytes: ESC $ B, one kanji and SO take 6, SI and ESC ( B take 4, so the "1" is
    // dropped though its shift stays. A character left incomplete by the end of the text goes even
    // when there is room, while a malformed byte counts as one character and stays.
    const Case cases[] = {
        {"euc SS2 kana whole", "\x8e\xb6\x8e\xc5", GU_TEXT_CODE_EUC, 4, "\x8e\xb6"},
        {"euc SS3 character whole", "a\x8f\xb0\xa1", GU_TEXT_CODE_EUC, 4, "a"},
        {"euc byte that starts nothing", "\xa0\xb4\xc1", GU_TEXT_CODE_EUC, 3, "\xa0"},
        {"euc pair cut by the end", "a\xb4", GU_TEXT_CODE_EUC, 8, "a"},
        {"euc SS3 cut by the end", "a\x8f\xb0", GU_TEXT_CODE_EUC, 8, "a"},
        {"jis kana back to ascii", "\x1b(I12\x1b(B", GU_TEXT_CODE_JIS, 8, "\x1b(I1\x1b(B"},
        {"jis SO shift ends in SI", "a\x0e" "12\x0f" "b", GU_TEXT_CODE_JIS, 5, "a\x0e" "1\x0f"},
        {"jis SO inside kanji", "\x1b$B0!\x0e" "1\x0f\x1b(B", GU_TEXT_CODE_JIS, 11,
         "\x1b$B0!\x0e\x0f\x1b(B"},
        {"jis four-byte escape whole", "\x1b$(D0!\x1b(B", GU_TEXT_CODE_JIS, 9, "\x1b$(D\x1b(B"},
        {"jis four-byte escape fits", "\x1b$(D0!\x1b(B", GU_TEXT_CODE_JIS, 10, "\x1b$(D0!\x1b(B"},
        {"jis text that never returns", "\x1b$B0!", GU_TEXT_CODE_JIS, 16, "\x1b$B0!\x1b(B"},
        {"jis escape cut by the end", "ab\x1b$", GU_TEXT_CODE_JIS, 16, "ab"},
        {"utf8 malformed lead counts alone", "ab\xc3\xc3\xa9", GU_TEXT_CODE_UTF8, 4, "ab\xc3"},
        {"utf8 invalid four-byte start", "\xf0\x80\x80\x80", GU_TEXT_CODE_UTF8, 4, "\xf0\x80\x80"},
        {"utf8 sequence cut by the end", "ab\xe6\x97", GU_TEXT_CODE_UTF8, 16, "ab"},
        {"sjis lead before a non-trail", "\x93 a", GU_TEXT_CODE_SJIS, 2, "\x93"},
        {"sjis pair cut by the end", "a\x93", GU_TEXT_CODE_SJIS, 8, "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gutest::hexBytes(cutBothWays(c.text, c.size, c.code)), gutest::hexBytes(c.cut)) << c.name;
}

// Every cut of real texts, made by iconv, through both paths: never longer
// than the room, read back by iconv as a prefix of the text, and JIS back
// in ASCII.
TEST(TextCut, EveryCutOfRealTextsReadsBack)
{
    struct Sample {
        const char *charset;
        int code;
        std::string utf8;
    };
    // Each text mixes characters of different byte lengths, so the sizes tried below fall inside
    // characters and, in JIS, inside escapes as well as between them.
    const Sample samples[] = {
        {"UTF-8", GU_TEXT_CODE_UTF8, "a\u00e9\u6f22\uff76\U0001f3b5\u5b57b"},
        {"CP932", GU_TEXT_CODE_SJIS, "a\u6f22\uff76\uff85\u5b57~\\b\u9ad9"},
        {"EUC-JP", GU_TEXT_CODE_EUC, "a\u6f22\uff76\u4e02\u5b57b"},        // U+4E02 is JIS X 0212
        {"ISO-2022-JP-3", GU_TEXT_CODE_JIS, "a\u6f22\uff76\uff85\u5b57b"},  // kana as ESC ( I
    };
    for (const Sample &s : samples) {
        const std::string text = gutest::iconvOrDie("UTF-8", s.charset, s.utf8);
        // Size 1 has room for the terminator alone, and the last sizes exceed what the whole text
        // needs, so both the empty and the uncut result are covered.
        for (long size = 1; size <= (long)text.size() + 4; size++) {
            SCOPED_TRACE(std::string(s.charset) + " size " + std::to_string(size));
            std::string cut = cutBothWays(text, size, s.code);
            EXPECT_LT((long)cut.size(), size);
            std::string back;
            // Half a character left at the end would make this conversion fail, so success shows
            // that the cut fell on a boundary.
            ASSERT_TRUE(gutest::iconvText(s.charset, "UTF-8", cut, &back)) << gutest::hexBytes(cut);
            EXPECT_EQ(s.utf8.compare(0, back.size(), back), 0) << back;
            // From here the text and its terminator both fit, so nothing may be lost.
            if (size > (long)text.size()) {
                EXPECT_EQ(back, s.utf8);
            }
            // The last escape decides the state the text ends in. A cut so short that it holds
            // only the leading "a" has no escape and is in ASCII already.
            size_t esc = cut.rfind('\x1b');
            if (s.code == GU_TEXT_CODE_JIS && esc != std::string::npos) {
                EXPECT_EQ(cut.substr(esc, 3), "\x1b(B") << gutest::hexBytes(cut);
            }
        }
    }
}

std::string iconvText(const std::string &in, const char *from, const char *to)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, (iconv_t)-1);
    // Four output bytes for each input byte is more than ISO-8859-1 to UTF-8 can need, which is
    // two at most.
    std::string out(in.size() * 4 + 4, '\0');
    char *ip = const_cast<char *>(in.data()), *op = &out[0];
    size_t il = in.size(), ol = out.size();
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1);
    iconv_close(cd);
    // iconv lowers ol by the bytes it wrote, so the difference is the length of the result.
    out.resize(out.size() - ol);
    return out;
}

TEST(TextLatin1, AllBytesBothWaysAgreeWithIconv)
{
    std::string all;
    // Zero is left out because guUTF8ToLatin1 is given no length and reads up to the terminator.
    // The 255 bytes become 127 + 128 * 2 = 383 in UTF-8.
    for (int b = 1; b < 256; b++) all.push_back((char)b);
    std::string expected = iconvText(all, "ISO-8859-1", "UTF-8");
    char utf8[1024];
    long n = guLatin1ToUTF8(all.data(), (long)all.size(), utf8, sizeof(utf8));
    EXPECT_EQ(std::string(utf8, (size_t)n), expected);
    char back[512];
    EXPECT_EQ(guUTF8ToLatin1(utf8, back, sizeof(back)), (long)all.size());
    EXPECT_EQ(std::string(back), all);
    EXPECT_EQ(guUTF8ToLatin1("\xce\xb1", back, sizeof(back)), -1);  // alpha: beyond Latin-1
    EXPECT_EQ(guUTF8ToLatin1("\xe9", back, sizeof(back)), -1);      // not UTF-8
    // A cut keeps whole characters: "é" needs two bytes.
    EXPECT_EQ(guLatin1ToUTF8("a\xe9", 2, utf8, 3), 1);
}

TEST(TextValidity, Utf8Forms)
{
    struct Case {
        std::string text;
        int valid;
    };
    // The rejected forms are, in order: an overlong "/", a surrogate (U+D800), a value above
    // U+10FFFF, ISO-8859-1 text, and a three-byte sequence without its last byte.
    const Case cases[] = {
        {"plain", 1},          {"\xc3\xa9", 1},         {"\xf0\x9f\x8e\xb5", 1}, {"\xc0\xaf", 0},
        {"\xed\xa0\x80", 0},   {"\xf4\x90\x80\x80", 0}, {"\xe9t\xe9", 0},       {"\xe6\x97", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(guIsValidUTF8(c.text.data(), (long)c.text.size()), c.valid) << c.text;
}

// A stored text longer than the converter takes is cut on a whole
// character before it is converted, so it still converts.
TEST(TextJapan, LongStoredTextsConvert)
{
    const char *saved = getenv("LANG");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    std::string lang = saved != nullptr ? saved : "";
    setenv("LANG", "ja_JP.eucJP", 1);
    std::string utf8 = "a";
    for (int i = 0; i < 2000; i++) utf8 += "\xe6\xbc\xa2";  // 漢
    std::vector<char> dst(8192);
    int code = -1;
    long n = guStoredTextToLocale(utf8.data(), (long)utf8.size(), GU_TEXT_STORED_UTF8, dst.data(), (long)dst.size(), &code);
    EXPECT_EQ(code, GU_TEXT_CODE_EUC);
    // Of the 6001 stored bytes, 1 + 1364 * 3 = 4093 are converted; the next character would end at
    // 4096. The result is 1 + 1364 * 2 = 2729 bytes, far below the size of dst, so the output room
    // is not what cuts it.
    std::string want = gutest::iconvOrDie("UTF-8", "EUC-JP", utf8.substr(0, 1 + 1364 * 3));
    EXPECT_EQ(n, (long)want.size());
    // Compared as a bool, so a mismatch does not print thousands of bytes.
    EXPECT_TRUE(std::string(dst.data()) == want);
    // An unset LANG must become unset again, not empty, so the two cases are restored differently.
    if (saved != nullptr) {
        setenv("LANG", lang.c_str(), 1);
    } else {
        unsetenv("LANG");
    }
}

class TextOutsideJapan : public ::testing::Test {
protected:
    // Runs before each test of the class, so the result does not depend on the LANG an earlier
    // test left.
    void SetUp() override { setenv("LANG", "en_US.UTF-8", 1); }
};

TEST_F(TextOutsideJapan, StoredTextsReachTheHostAsUtf8)
{
    struct Case {
        std::string stored;
        int how;
        long size;
        std::string locale;
    };
    // The mark given with the text decides the reading: the same bytes C3 A9 stay one character
    // under the SJIS mark, but become two under the Latin-1 mark. In the last case size 5 leaves 4
    // bytes, room for one three-byte character.
    const Case cases[] = {
        {"Caf\xc3\xa9", GU_TEXT_STORED_SJIS, 31, "Caf\xc3\xa9"},    // UTF-8 from other software stays
        {"Caf\xe9", GU_TEXT_STORED_SJIS, 31, "Caf\xc3\xa9"},        // anything else is ISO-8859-1
        {"Caf\xc3\xa9", GU_TEXT_STORED_LATIN1, 31, "Caf\xc3\x83\xc2\xa9"},  // encoding 0 is ISO-8859-1
        {"\xe6\x97\xa5\xe6\x9c\xac", GU_TEXT_STORED_UTF8, 5, "\xe6\x97\xa5"},
    };
    for (const Case &c : cases) {
        char out[64];
        guStoredTextToLocale(c.stored.data(), (long)c.stored.size(), c.how, out, c.size, nullptr);
        EXPECT_EQ(std::string(out), c.locale) << c.stored;
    }
}

TEST_F(TextOutsideJapan, HostTextsAreStoredAsLatin1WhenTheyFit)
{
    struct Case {
        std::string text;
        int how;
        std::string stored;
        int code;
    };
    // Only the SJIS mark allows ISO-8859-1, and only if every character fits it: "Café" shrinks
    // from 5 bytes to 4, while alpha stays UTF-8. The code handed back tells which form was
    // stored.
    const Case cases[] = {
        {"Caf\xc3\xa9", GU_TEXT_STORED_SJIS, "Caf\xe9", GU_TEXT_CODE_BYTES},
        {"\xce\xb1", GU_TEXT_STORED_SJIS, "\xce\xb1", GU_TEXT_CODE_UTF8},
        {"Caf\xc3\xa9", GU_TEXT_STORED_UTF8, "Caf\xc3\xa9", GU_TEXT_CODE_UTF8},
        {"Caf\xe9", GU_TEXT_STORED_UTF8, "Caf\xc3\xa9", GU_TEXT_CODE_UTF8},  // no UTF-8: taken as Latin-1
    };
    for (const Case &c : cases) {
        long len = 0;
        int code = 0;
        // The caller owns the returned buffer and releases it with _xguFree. Its length comes from
        // len, so the check does not rely on a terminator.
        char *out = xguLocaleTextToStored(c.text.c_str(), c.how, &len, &code);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out, (size_t)len), c.stored) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        _xguFree(out);
    }
}

}  // namespace
