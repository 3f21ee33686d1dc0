// The encoding converter: IANA names, strict conversion on hand-made byte
// fixtures, the readable encoding and the growing output buffer.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "guBase.h"
#include "guDebugCapture.h"
#include "guPlatformEncoding.h"
#include "guString.h"
#include "guTestSupport.h"

namespace {

using gutest::DebugCapture;

struct ConverterCloser {
    void operator()(guConverter *c) const { guCloseConverter(c); }
};
using ConverterPtr = std::unique_ptr<guConverter, ConverterCloser>;

// The conversion's result as bytes; "(null)" stands for a NULL result.
std::string convert(const char *from, const char *to, const std::string &text)
{
    ConverterPtr c(guOpenConverter(from, to));
    if (!c) return "(no converter)";
    char *out = xguConvert(c.get(), text.c_str());
    if (out == nullptr) return "(null)";
    std::string result(out);
    _xguFree(out);
    return result;
}

TEST(guGetSupportedEncoding, NormalisesTheKnownSpellings)
{
    EXPECT_STREQ(guGetSupportedEncoding("utf8"), "UTF-8");
    EXPECT_STREQ(guGetSupportedEncoding("utf-8"), "UTF-8");
    EXPECT_STREQ(guGetSupportedEncoding("Utf-16"), "csUnicode");
    EXPECT_STREQ(guGetSupportedEncoding("UTF16"), "csUnicode");
    EXPECT_STREQ(guGetSupportedEncoding("MSCODE"), "Shift_JIS");
    EXPECT_STREQ(guGetSupportedEncoding("sjis"), "Shift_JIS");
    const char *euc = "EUC-JP";
    EXPECT_EQ(guGetSupportedEncoding(euc), euc);
    EXPECT_STREQ(guGetSupportedEncoding(nullptr), "");
    EXPECT_STREQ(guGetSupportedEncoding(""), "");
}

TEST(guOpenConverter, TakesIanaNamesAndAliasesIgnoringCase)
{
    ConverterPtr c(guOpenConverter("UTF8", "SJIS"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->icode, GU_PLATFORM_ENCODING_UTF8);
    EXPECT_EQ(c->ocode, guPlatformEncodingFromIANAName("Shift_JIS"));

    const char *names[] = {"shift_jis", "MS_Kanji", "CSSHIFTJIS", "Windows-31J", "euc-jp",
                           "ISO-2022-JP", "csISO2022JP", "US-ASCII", "us", "ISO-8859-1",
                           "latin1", "windows-1252", "csUTF8"};
    for (const char *name : names) {
        ConverterPtr d(guOpenConverter(name, "UTF-8"));
        EXPECT_TRUE(d) << name;
    }
    EXPECT_EQ(guPlatformEncodingFromIANAName("MS_Kanji"), guPlatformEncodingFromIANAName("Shift_JIS"));
    EXPECT_EQ(guPlatformEncodingFromIANAName("none"), GU_PLATFORM_ENCODING_INVALID);
}

TEST(guOpenConverter, RefusesEmptyUnknownAndSuffixedNames)
{
    DebugCapture debug(80);
    EXPECT_EQ(guOpenConverter(nullptr, nullptr), nullptr);
    EXPECT_EQ(guOpenConverter("", ""), nullptr);
    EXPECT_EQ(guOpenConverter("", nullptr), nullptr);
    const char *bad[] = {"x-unknown", "UTF-8//TRANSLIT", "CP932//IGNORE", "SHIFT_JIS//", "UTF-16",
                         "csUnicode", "UTF-32", "none", "UTF-8 "};
    for (const char *name : bad) {
        EXPECT_EQ(guOpenConverter(name, "UTF-8"), nullptr) << name;
        EXPECT_EQ(guOpenConverter("UTF-8", name), nullptr) << name;
    }
    EXPECT_EQ(debug.lines(), "") << "a refused open reports nothing done";
    ConverterPtr c(guOpenConverter("UTF-8", "EUC-JP"));
    EXPECT_EQ(debug.lines(), "guOpenConverter: done\n");
}

TEST(guOpenConverter, EmptyNameTakesTheReadableEncoding)
{
    EXPECT_EQ(convert("", "Shift_JIS", "\xE6\x97\xA5"), "\x93\xFA");
    ASSERT_EQ(guSetMacReadableEncoding((int)guPlatformEncodingFromIANAName("Shift_JIS")), 1);
    EXPECT_EQ(convert("UTF-8", "", "\xE6\x97\xA5"), "\x93\xFA");
    EXPECT_EQ(convert("", "UTF-8", "\x93\xFA"), "\xE6\x97\xA5");
    // Numbers the service lacks make empty-name opens fail; named ones still open.
    const int unknown[] = {-1, 0, 0x0100, 0x08000101};
    for (int number : unknown) {
        guSetMacReadableEncoding(number);
        EXPECT_EQ(guOpenConverter("", "UTF-8"), nullptr) << number;
        EXPECT_EQ(guOpenConverter("UTF-8", nullptr), nullptr) << number;
        ConverterPtr named(guOpenConverter("UTF-8", "EUC-JP"));
        EXPECT_TRUE(named);
    }
    guSetMacReadableEncoding((int)GU_PLATFORM_ENCODING_UTF8);
}

struct ConvertCase {
    const char *from;
    const char *to;
    const char *in;
    const char *out;
};

TEST(xguConvert, HandMadeFixturesBothWays)
{
    const ConvertCase cases[] = {
        // 日本語
        {"UTF-8", "Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x93\xFA\x96\x7B\x8C\xEA"},
        {"UTF-8", "EUC-JP", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xC6\xFC\xCB\xDC\xB8\xEC"},
        // ESC $ B, the JIS X 0208 bytes, and back to ASCII with ESC ( B
        {"UTF-8", "ISO-2022-JP", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         "\x1B$BF|K\\8l\x1B(B"},
        // backslash and tilde stay ASCII, not YEN SIGN and OVERLINE
        {"UTF-8", "Shift_JIS", "a\\b~c", "a\\b~c"},
        // half-width katakana ｱｲｳ in single bytes
        {"UTF-8", "Shift_JIS", "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3", "\xB1\xB2\xB3"},
        {"UTF-8", "EUC-JP", "\xEF\xBD\xB1", "\x8E\xB1"},
        // WAVE DASH and FULLWIDTH TILDE both to 0x8160
        {"UTF-8", "Shift_JIS", "\xE3\x80\x9C\xEF\xBD\x9E", "\x81\x60\x81\x60"},
        // the NEC row (circled one) and the IBM row (small roman one)
        {"UTF-8", "Windows-31J", "\xE2\x91\xA0\xE2\x85\xB0", "\x87\x40\xFA\x40"},
        {"UTF-8", "ISO-8859-1", "\xC3\xA9", "\xE9"},
        {"UTF-8", "windows-1252", "\xE2\x82\xAC", "\x80"},
        {"UTF-8", "US-ASCII", "plain", "plain"},
        {"UTF-8", "UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const ConvertCase &c : cases) {
        EXPECT_EQ(convert(c.from, c.to, c.in), c.out) << c.from << " to " << c.to << ": " << c.in;
        if (strcmp(c.in, "\xE3\x80\x9C\xEF\xBD\x9E") == 0) continue;  // two to one: no way back
        EXPECT_EQ(convert(c.to, c.from, c.out), c.in) << c.to << " to " << c.from << ": " << c.in;
    }
    EXPECT_EQ(convert("Shift_JIS", "UTF-8", "\x81\x60"), "\xEF\xBD\x9E");
}

struct FailCase {
    const char *from;
    const char *to;
    const char *in;
    const char *line;  // the debug line the failure gives
};

TEST(xguConvert, InvalidOrUnrepresentableTextsGiveNull)
{
    const char *decode = "xguConvert: CFStringCreateWithCString failed\n";
    const char *encode = "xguConvert: CFStringGetCString failed\n";
    const FailCase cases[] = {
        {"UTF-8", "Shift_JIS", "\xC0\xAF", decode},              // overlong '/'
        {"UTF-8", "Shift_JIS", "\xE0\x80\xAF", decode},          // overlong, three bytes
        {"UTF-8", "UTF-8", "\xED\xA0\x80", decode},              // a UTF-16 surrogate
        {"UTF-8", "Shift_JIS", "ok\xE6\x97", decode},            // cut at the end
        {"UTF-8", "UTF-8", "\xF4\x90\x80\x80", decode},          // beyond U+10FFFF
        {"UTF-8", "Shift_JIS", "caf\xC3\xA9", encode},           // é
        {"UTF-8", "Shift_JIS", "\xF0\x9F\x98\x80", encode},      // an emoji
        {"UTF-8", "EUC-JP", "\xF0\x9F\x98\x80", encode},
        {"UTF-8", "ISO-2022-JP", "\xEF\xBD\xB1", encode},        // no half-width kana there
        {"UTF-8", "Shift_JIS", "a\xF3\xA0\x80\x81" "b", encode}, // a tag character, not dropped
        {"UTF-8", "US-ASCII", "\xC3\xA9", encode},
        {"UTF-8", "ISO-2022-JP", "a\x1B(Jb", encode},           // an ESC would switch sets
        {"Shift_JIS", "UTF-8", "\x81\x20", decode},              // lead byte, bad trail
        {"Shift_JIS", "UTF-8", "ab\x81", decode},                // lead byte cut at the end
        {"Shift_JIS", "UTF-8", "\xA0", decode},
        {"EUC-JP", "UTF-8", "\xC6", decode},
        {"ISO-2022-JP", "UTF-8", "\x1B$BF", decode},             // half a character
        {"windows-1252", "UTF-8", "\x81", decode},
        {"US-ASCII", "UTF-8", "\x80", decode},
    };
    for (const FailCase &c : cases) {
        DebugCapture debug(10);
        EXPECT_EQ(convert(c.from, c.to, c.in), "(null)") << c.from << " to " << c.to;
        EXPECT_EQ(debug.lines(), c.line) << c.from << " to " << c.to;
    }
    EXPECT_EQ(xguConvert(nullptr, "text"), nullptr);
    ConverterPtr c(guOpenConverter("UTF-8", "Shift_JIS"));
    EXPECT_EQ(xguConvert(c.get(), nullptr), nullptr);
    guCloseConverter(nullptr);
}

TEST(xguConvert, EmptyTextGivesANewEmptyText)
{
    ConverterPtr c(guOpenConverter("UTF-8", "ISO-2022-JP"));
    const char *empty = "";
    char *out = xguConvert(c.get(), empty);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, empty);
    EXPECT_STREQ(out, "");
    _xguFree(out);
}

std::string manyKanji(int count)
{
    // JIS X 0208 level-1 kanji from 亜 (U+4E9C) on, through many rows.
    const char *row[] = {"\xE4\xBA\x9C", "\xE5\x94\x96", "\xE5\xA8\x83", "\xE9\x98\xBF",
                         "\xE5\x93\x80", "\xE6\x84\x9B", "\xE6\x8C\xA8", "\xE5\xA7\xB6",
                         "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E", "\xE6\xBC\xA2"};
    std::string text;
    for (int i = 0; i < count; i++) text += row[(i * 7) % 12];
    return text;
}

std::string byIconv(const char *from, const char *to, const std::string &text)
{
    gutest::CommandResult r = gutest::runCommand({"iconv", "-f", from, "-t", to}, text);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The buffer sizes xguConvert tried, from its debug lines.
std::vector<long> triedSizes(const std::string &lines)
{
    std::vector<long> sizes;
    const std::string key = "xguConvert: buflen = ";
    for (size_t at = lines.find(key); at != std::string::npos; at = lines.find(key, at + 1))
        sizes.push_back(strtol(lines.c_str() + at + key.size(), nullptr, 10));
    return sizes;
}

TEST(xguConvert, LongTextsGrowTheBufferAndMatchIconv)
{
    std::string kanji = manyKanji(100000);
    std::string sjis;
    {
        // Two bytes a kanji, as the first guess says: one buffer.
        DebugCapture debug(80);
        sjis = convert("UTF-8", "SJIS", kanji);
        EXPECT_EQ(triedSizes(debug.lines()), std::vector<long>({200008}));
    }
    EXPECT_EQ(sjis.size(), 200000u);
    EXPECT_EQ(sjis, byIconv("UTF-8", "CP932", kanji));
    EXPECT_EQ(convert("SJIS", "UTF-8", sjis), kanji);

    // Every kanji after an ASCII letter switches the character set twice:
    // 450000 bytes where the guess was 200008.
    std::string mixed;
    for (int i = 0; i < 100000; i++) mixed += (i % 2) ? "\xE6\x97\xA5" : "a";
    std::string jis;
    {
        DebugCapture debug(80);
        jis = convert("UTF-8", "ISO-2022-JP", mixed);
        EXPECT_EQ(triedSizes(debug.lines()), std::vector<long>({200008, 400016, 800032}));
    }
    EXPECT_EQ(jis.size(), 450000u);
    EXPECT_EQ(jis, byIconv("UTF-8", "ISO-2022-JP", mixed));
    EXPECT_EQ(jis.substr(jis.size() - 3), "\x1B(B");
    EXPECT_EQ(convert("ISO-2022-JP", "UTF-8", jis), mixed);

    // Four-byte characters where three were guessed.
    std::string emoji;
    for (int i = 0; i < 1000; i++) emoji += "\xF0\x9F\x98\x80";
    EXPECT_EQ(convert("UTF-8", "UTF-8", emoji), emoji);
}

}  // namespace
