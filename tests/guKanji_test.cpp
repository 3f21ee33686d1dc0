// Japanese code conversion to and from the locale's code: the locale names,
// the conversion paths (UTF-8 through CP932 against glibc iconv), cuts on
// whole characters, failures, labels and option letters.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guBase.h"
#include "guKanji.h"
#include "guKanji_private.h"
#include "guTestSupport.h"
#include "kanjiSupport.h"

using gutest::hexBytes;
using gutest::iconvOrDie;

namespace {

class EnvScope {
public:
    EnvScope()
    {
        for (const char *name : kNames) {
            const char *v = getenv(name);
            saved_[index(name)] = v != nullptr ? std::string(v) : std::string();
            had_[index(name)] = v != nullptr;
        }
    }
    ~EnvScope()
    {
        for (const char *name : kNames) {
            if (had_[index(name)]) {
                setenv(name, saved_[index(name)].c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }
    static void set(const char *name, const char *value)
    {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }

private:
    static constexpr const char *kNames[3] = {"LANG", "LC_ALL", "LC_CTYPE"};
    static int index(const char *name) { return name[1] == 'A' ? 0 : name[3] == 'A' ? 1 : 2; }
    std::string saved_[3];
    bool had_[3] = {};
};

class Kanji : public ::testing::Test {
protected:
    void SetUp() override { gukanji::resetKanjiState(); }
    void TearDown() override { gukanji::resetKanjiState(); }
    EnvScope env_;

    // size bytes holding text (its NUL when it fits) and a guard byte behind
    static std::string sized(const std::string &text, int size)
    {
        std::string buf((size_t)size + 1, '\x7F');
        memcpy(&buf[0], text.c_str(), std::min(text.size() + 1, (size_t)size));
        return buf;
    }

    // buf of size bytes holding text, converted to the locale of LANG
    static int toLocale(const char *lang, std::string *text, int size, int icode)
    {
        setenv("LANG", lang, 1);
        std::string buf = sized(*text, size);
        int r = guConvertKanjiToLocaleCode(&buf[0], size, icode);
        EXPECT_EQ(buf[(size_t)size], '\x7F') << "written past size";
        *text = std::string(buf.c_str(), strnlen(buf.c_str(), (size_t)size));
        return r;
    }
    static int fromLocale(const char *lang, std::string *text, int size, int ocode)
    {
        setenv("LANG", lang, 1);
        std::string buf = sized(*text, size);
        int r = guConvertKanjiFromLocaleCode(&buf[0], size, ocode);
        EXPECT_EQ(buf[(size_t)size], '\x7F') << "written past size";
        *text = std::string(buf.c_str(), strnlen(buf.c_str(), (size_t)size));
        return r;
    }
};

TEST_F(Kanji, LocaleNamesComparedExactly)
{
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        {"ja_JP.SJIS", 2}, {"ja_JP.mscode", 2}, {"japanese", 2}, {"Japanese_Japan.932", 2},
        {"ja_JP.eucJP", 1}, {"ja_JP.ujis", 1}, {"ja_JP", 1}, {"ja", 1}, {"ja_JP.AJEC", 1},
        {"ja_JP.EUC", 1}, {"japanese.euc", 1}, {"japan", 1}, {"japanese-EUC", 1},
        {"ja_JP.JIS7", 0}, {"ja_JP.ISO-2022-JP", 0}, {"ja_JP.JIS", 0}, {"ja_JP.jis7", 0},
        {"ja.JIS", 0}, {"ja_JP.utf8", 10}, {"ja_JP.UTF8", 10}, {"ja_JP.UTF-8", 10},
        // near misses
        {"ja_jp.utf8", -1}, {"ja_JP.utf-8", -1}, {"ja_JP.EUC-JP", -1}, {"ja_JP.eucjp", -1},
        {"ja_JP.UTF-8@x", -1}, {" ja_JP", -1}, {"JA", -1}, {"en_US.UTF-8", -1}, {"C", -1},
        {"", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(guGetLocaleKanjiCode(c.name), c.code) << c.name;
}

TEST_F(Kanji, LocaleFromTheEnvironment)
{
    struct Case {
        const char *lang, *lc_all, *lc_ctype;
        int code;
    } cases[] = {
        {"ja_JP.eucJP", "ja_JP.UTF-8", nullptr, 1},  // LANG first
        {"", "ja_JP.UTF-8", nullptr, -1},            // set but empty: no system locale
        {nullptr, "ja_JP.UTF-8", nullptr, 10},
        {nullptr, "ja_JP.utf8", nullptr, 10},
        {nullptr, "ja_JP", nullptr, 10},
        {nullptr, "ja_JP@cjknarrow", nullptr, 10},
        {nullptr, "ja_JP.eucJP", nullptr, -1},  // never UTF-8 for an EUC terminal
        {nullptr, "ja_JP.SJIS", "ja_JP.UTF-8", -1},
        {nullptr, "en_US.UTF-8", nullptr, -1},
        {nullptr, "", "ja_JP.UTF-8", 10},  // an empty LC_ALL counts as unset
        {nullptr, nullptr, "ja_JP.UTF-8", 10},
        {nullptr, nullptr, "C", -1},
        {nullptr, nullptr, nullptr, -1},
    };
    for (const Case &c : cases) {
        EnvScope::set("LANG", c.lang);
        EnvScope::set("LC_ALL", c.lc_all);
        EnvScope::set("LC_CTYPE", c.lc_ctype);
        EXPECT_EQ(guGetLocaleKanjiCode(nullptr), c.code)
            << (c.lang ? c.lang : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
            << (c.lc_ctype ? c.lc_ctype : "-");
    }
}

TEST_F(Kanji, LabelsAndEncodings)
{
    EXPECT_STREQ(guGetKanjiCodeLabel(2), "Shift JIS");
    EXPECT_STREQ(guGetKanjiCodeLabel(3), "Zenkaku Shift JIS");
    EXPECT_STREQ(guGetKanjiCodeLabel(7), "Unknown");
    EXPECT_STREQ(guGetKanjiCodeLabel(10), "UTF8");
    EXPECT_STREQ(guGetKanjiCodeLabel(11), "Unknown");
    EXPECT_STREQ(guGetKanjiCodeEncoding(3), "SJIS");
    EXPECT_STREQ(guGetKanjiCodeEncoding(1), "EUCJP");
    EXPECT_STREQ(guGetKanjiCodeEncoding(10), "UTF-8");
    EXPECT_STREQ(guGetKanjiCodeEncoding(-1), "US");
    EXPECT_STREQ(guGetKanjiCodeLabel(-1), "Unknown");
    EXPECT_EQ(guGetKanjiCode(), -1);

    char dst[64];
    EXPECT_EQ(guConvertKanjiCode("\x88\x9F", dst, sizeof(dst), -1, 1), 2);  // detected
    EXPECT_STREQ(guGetKanjiCodeLabel(-1), "Shift JIS");
    EXPECT_EQ(guGetKanjiCode(), 2);
    EXPECT_EQ(guConvertKanjiCode("\xB0\xA1", dst, sizeof(dst), 1, 0), 1);
    EXPECT_STREQ(guGetKanjiCodeLabel(-1), "EUC");
}

TEST_F(Kanji, ConversionPathsAgainstIconv)
{
    const std::string utf8 = "漢字とカナ、ASCII \\ ~ ～ ｶﾞ";
    const std::string sjis = iconvOrDie("UTF-8", "CP932", utf8);
    const std::string euc = iconvOrDie("UTF-8", "EUC-JP", "漢字とカナ、ASCII \\ ~");
    char dst[256];

    // Shift_JIS to UTF-8 and back as iconv's CP932: 0x5C and 0x7E stay ASCII
    EXPECT_EQ(guConvertKanjiCode(sjis.c_str(), dst, sizeof(dst), 2, 10), 2);
    EXPECT_EQ(std::string(dst), utf8);
    EXPECT_EQ(guConvertKanjiCode(utf8.c_str(), dst, sizeof(dst), 10, 2), 10);
    EXPECT_EQ(hexBytes(dst), hexBytes(sjis));

    // EUC and JIS to UTF-8 go through Shift_JIS
    EXPECT_EQ(guConvertKanjiCode(euc.c_str(), dst, sizeof(dst), 1, 10), 1);
    EXPECT_EQ(std::string(dst), "漢字とカナ、ASCII \\ ~");
    std::string jis = iconvOrDie("UTF-8", "ISO-2022-JP", "日本語 text");
    EXPECT_EQ(guConvertKanjiCode(jis.c_str(), dst, sizeof(dst), 0, 10), 0);
    EXPECT_EQ(std::string(dst), "日本語 text");
    EXPECT_EQ(guConvertKanjiCode("日本語 text", dst, sizeof(dst), 10, 0), 10);
    EXPECT_EQ(std::string(dst), jis);

    // UTF-8 is never detected: with icode -1 it is taken for 8-bit Japanese
    EXPECT_NE(guConvertKanjiCode("日本", dst, sizeof(dst), -1, 1), 10);

    // same codes, or no conversion asked: a plain copy
    EXPECT_EQ(guConvertKanjiCode(sjis.c_str(), dst, sizeof(dst), 2, 2), 2);
    EXPECT_EQ(std::string(dst), sjis);
    gukanji::state.nop_f = 1;
    EXPECT_EQ(guConvertKanjiCode(sjis.c_str(), dst, sizeof(dst), 2, 1), 2);
    EXPECT_EQ(std::string(dst), sjis);
}

// A named Shift_JIS input widens its half-width kana for EUC and JIS output
// instead of taking the first one for EUC.
TEST_F(Kanji, NamedShiftJisHalfWidthKana)
{
    const std::string sjis = iconvOrDie("UTF-8", "CP932", "ｶﾀｶﾅ ﾃﾞｰﾀ");
    char dst[128];
    EXPECT_EQ(guConvertKanjiCode(sjis.c_str(), dst, sizeof(dst), 2, 1), 2);
    EXPECT_EQ(hexBytes(dst), hexBytes(iconvOrDie("UTF-8", "EUC-JP", "カタカナ データ")));
    EXPECT_EQ(guConvertKanjiCode(sjis.c_str(), dst, sizeof(dst), 2, 0), 2);
    EXPECT_EQ(hexBytes(dst), hexBytes(iconvOrDie("UTF-8", "ISO-2022-JP", "カタカナ データ")));
    // kept as single bytes once a conversion to Shift_JIS asked for that
    EXPECT_EQ(guConvertKanjiCode("abc", dst, sizeof(dst), 1, 2), 1);
    EXPECT_EQ(guConvertKanjiCode(sjis.c_str(), dst, sizeof(dst), 2, 1), 2);
    EXPECT_EQ(hexBytes(dst), hexBytes(iconvOrDie("UTF-8", "EUC-JP", "ｶﾀｶﾅ ﾃﾞｰﾀ")));
}

TEST_F(Kanji, ToAndFromTheLocale)
{
    const std::string title_utf8 = "日本の歌 ~ \\ ｶﾅ";
    const std::string title = iconvOrDie("UTF-8", "CP932", title_utf8);

    std::string text = title;
    EXPECT_EQ(toLocale("ja_JP.UTF-8", &text, 1024, 2), 2);
    EXPECT_EQ(text, title_utf8);
    EXPECT_EQ(fromLocale("ja_JP.UTF-8", &text, 1024, 2), 10);
    EXPECT_EQ(hexBytes(text), hexBytes(title));

    // outside Japanese locales nothing changes
    for (const char *lang : {"en_US.UTF-8", "de_DE.UTF-8", "C"}) {
        text = title;
        EXPECT_EQ(toLocale(lang, &text, 31, 2), -1);
        EXPECT_EQ(text, title);
        EXPECT_EQ(fromLocale(lang, &text, 31, 2), -1);
        EXPECT_EQ(text, title);
    }

    // the locale's own code: a plain copy
    text = title;
    EXPECT_EQ(toLocale("ja_JP.SJIS", &text, 1024, 2), 2);
    EXPECT_EQ(text, title);

    // EUC, also as the first conversion of a fresh state
    gukanji::resetKanjiState();
    const std::string euc = iconvOrDie("UTF-8", "EUC-JP", "日本の歌");
    text = euc;
    EXPECT_EQ(fromLocale("ja_JP.eucJP", &text, 1024, 2), 1);
    EXPECT_EQ(hexBytes(text), hexBytes(iconvOrDie("UTF-8", "SHIFT_JIS", "日本の歌")));
    EXPECT_EQ(toLocale("ja_JP.eucJP", &text, 1024, 2), 2);
    EXPECT_EQ(hexBytes(text), hexBytes(euc));
}

// ID3v1's 31-byte buffers: 15 kanji of Shift_JIS are 45 bytes of UTF-8.
TEST_F(Kanji, CutsLandOnWholeCharacters)
{
    const std::string kanji15 = "一二三四五六七八九十百千万億兆";
    std::string text = iconvOrDie("UTF-8", "SHIFT_JIS", kanji15);
    ASSERT_EQ(text.size(), 30u);
    EXPECT_EQ(toLocale("ja_JP.UTF-8", &text, 31, 2), 2);
    EXPECT_LE(text.size(), 30u);
    EXPECT_TRUE(gutest::validUtf8(text)) << hexBytes(text);
    EXPECT_EQ(text, kanji15.substr(0, 30));

    // one byte short of the last kanji: no half of it
    for (const char *lang : {"ja_JP.UTF-8", "ja_JP.eucJP", "ja_JP.SJIS"}) {
        text = iconvOrDie("UTF-8", "SHIFT_JIS", "漢字ab漢字");
        int size = (int)text.size();  // the NUL does not fit: one byte short
        toLocale(lang, &text, size, 2);
        EXPECT_LT(text.size(), (size_t)size);
        std::string back;
        const char *code = lang[6] == 'U' ? "UTF-8" : lang[6] == 'e' ? "EUC-JP" : "SHIFT_JIS";
        EXPECT_TRUE(gutest::iconvText(code, "UTF-8", text, &back)) << lang << ": " << hexBytes(text);
        // UTF-8 needs 3 bytes for the kanji that fits in 2 in the others
        EXPECT_EQ(back, lang[6] == 'U' ? "漢字ab" : "漢字ab漢") << lang;
    }

    // JIS: a mixed text that outgrows its buffer still returns to ASCII
    // after a whole character
    const std::string mixed = "漢字とASCIIとカナ";
    for (int size = 8; size <= 40; size++) {
        text = iconvOrDie("UTF-8", "SHIFT_JIS", mixed);
        EXPECT_EQ(toLocale("ja_JP.JIS", &text, size, 2), 2);
        SCOPED_TRACE(std::to_string(size) + ": " + hexBytes(text));
        EXPECT_LT(text.size(), (size_t)size);
        std::string back;
        ASSERT_TRUE(gutest::iconvText("ISO-2022-JP", "UTF-8", text, &back));
        EXPECT_EQ(mixed.compare(0, back.size(), back), 0);
        size_t last = text.rfind('\x1B');
        if (last != std::string::npos) {
            EXPECT_EQ(text.substr(last, 3), "\x1B(B") << "ends in ASCII";
        }
    }

    // a plain copy in the locale's code cuts whole characters too
    text = iconvOrDie("UTF-8", "SHIFT_JIS", "漢字");
    EXPECT_EQ(toLocale("ja_JP.SJIS", &text, 4, 2), 2);
    EXPECT_EQ(hexBytes(text), hexBytes(iconvOrDie("UTF-8", "SHIFT_JIS", "漢")));
    text = "日本語";
    EXPECT_EQ(toLocale("ja_JP.UTF-8", &text, 8, 10), 10);
    EXPECT_EQ(text, "日本");
    text = iconvOrDie("UTF-8", "ISO-2022-JP", "日本語");
    EXPECT_EQ(toLocale("ja_JP.JIS", &text, 12, 0), 0);
    EXPECT_EQ(hexBytes(text), hexBytes(iconvOrDie("UTF-8", "ISO-2022-JP", "日本")));

    // a text longer than the converter's line comes back cut to 4095 bytes
    std::string big(6000, 'a');
    big += '\0';
    big.resize(8192, '\0');
    setenv("LANG", "ja_JP.eucJP", 1);
    EXPECT_EQ(guConvertKanjiToLocaleCode(&big[0], 8192, 2), 2);
    EXPECT_EQ(strlen(big.c_str()), 4095u);
}

// The wrappers take the whole text of a buffer above 4096 bytes: UTF-8
// shrinks on its way through Shift_JIS, so 6001 bytes of it fit the
// 4095-byte result in EUC.
TEST_F(Kanji, LongUtf8TextsInLargeBuffersConvertWhole)
{
    std::string utf8 = "a";
    for (int i = 0; i < 2000; i++) utf8 += "漢";
    std::string text = utf8;
    EXPECT_EQ(toLocale("ja_JP.eucJP", &text, 8192, 10), 10);
    EXPECT_TRUE(text == iconvOrDie("UTF-8", "EUC-JP", utf8)) << text.size() << " bytes";
    // back in UTF-8 the result is cut to 4095 bytes, on a whole character
    EXPECT_EQ(fromLocale("ja_JP.eucJP", &text, 8192, 10), 1);
    EXPECT_TRUE(text == utf8.substr(0, 1 + 1364 * 3)) << text.size() << " bytes";
}

// Whether Python's codec reads bytes back as the UTF-8 text.
bool pythonReads(const char *codec, const std::string &bytes, const std::string &utf8)
{
    auto r = gutest::runCommand({"/usr/bin/python3", "-c",
                                 "import sys\n"
                                 "sys.exit(bytes.fromhex(sys.argv[2]).decode(sys.argv[1]) != sys.argv[3])",
                                 codec, hexBytes(bytes), utf8});
    return r.status == 0;
}

// Characters CP932 holds but JIS X 0208 does not (IBM and NEC extensions):
// a Shift_JIS locale takes CP932's bytes as its own, EUC-JP and JIS locales
// get -1 and the text as it was; never a success with a character missing.
TEST_F(Kanji, NoSuccessWithACharacterMissing)
{
    struct Locale {
        const char *lang;
        const char *codec;
    };
    const Locale locales[] = {{"ja_JP.SJIS", "cp932"}, {"ja_JP.eucJP", "euc_jp"}, {"ja_JP.JIS", "iso2022_jp"}};
    const std::string texts[] = {"髙橋", "山﨑", "ⅰⅱ", "日本", "①Ⅰ㈱", "ﾃﾞｰﾀの髙"};
    for (const Locale &l : locales) {
        for (const std::string &utf8 : texts) {
            SCOPED_TRACE(std::string(l.lang) + ": " + utf8);
            std::string text = utf8;
            int r = toLocale(l.lang, &text, 1024, 10);
            if (l.lang == std::string("ja_JP.SJIS") || utf8 == "日本") {
                EXPECT_EQ(r, 10);
                EXPECT_TRUE(pythonReads(l.codec, text, utf8)) << hexBytes(text);
            } else {
                EXPECT_EQ(r, -1);
                EXPECT_EQ(text, utf8);
            }
        }
    }
    // the same from a Shift_JIS tag
    const std::string tag = iconvOrDie("UTF-8", "CP932", "髙橋");
    for (const char *lang : {"ja_JP.eucJP", "ja_JP.JIS"}) {
        std::string text = tag;
        EXPECT_EQ(toLocale(lang, &text, 31, 2), -1) << lang;
        EXPECT_EQ(text, tag) << lang;
    }
    std::string text = tag;
    EXPECT_EQ(toLocale("ja_JP.UTF-8", &text, 31, 2), 2);
    EXPECT_EQ(text, "髙橋");
    // and back from a Shift_JIS locale
    text = tag;
    EXPECT_EQ(fromLocale("ja_JP.SJIS", &text, 1024, 10), 2);
    EXPECT_EQ(text, "髙橋");
}

TEST_F(Kanji, FailuresReportMinusOneAndLeaveTheText)
{
    struct Case {
        const char *lang;
        std::string text;
        int icode;
    } cases[] = {
        {"ja_JP.UTF-8", "Caf\xE9 cr\xE8me", 2},  // a Latin-1 tag is not Shift_JIS
        {"ja_JP.UTF-8", "a\xA0" "b", 2},         // a stray 0xA0
        {"ja_JP.SJIS", "\xE2\x82\xAC uro \xC3\xA9", 10},  // é has no Shift_JIS form
        {"ja_JP.eucJP", "\xF0\x9F\x8E\xB5", 10},
        {"ja_JP.eucJP", "\xFF\xFE", 10},  // not UTF-8 at all
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(toLocale(c.lang, &text, 31, c.icode), -1) << hexBytes(c.text);
        EXPECT_EQ(text, c.text);
    }
    std::string text = "\xE9t\xE9";
    EXPECT_EQ(fromLocale("ja_JP.UTF-8", &text, 31, 2), -1);
    EXPECT_EQ(text, "\xE9t\xE9");

    // bad arguments: nothing written
    char dst[8] = "keep";
    EXPECT_EQ(guConvertKanjiCode(nullptr, dst, 8, 2, 1), -1);
    EXPECT_EQ(guConvertKanjiCode("a", nullptr, 8, 2, 1), -1);
    EXPECT_EQ(guConvertKanjiCode("a", dst, 0, 2, 1), -1);
    EXPECT_STREQ(dst, "keep");
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_EQ(guConvertKanjiToLocaleCode(nullptr, 31, 2), -1);
    EXPECT_EQ(guConvertKanjiToLocaleCode(dst, 0, 2), -1);
    EXPECT_STREQ(dst, "keep");

    // size 1: the empty text
    EXPECT_EQ(guConvertKanjiCode("abc", dst, 1, 1, 2), 1);
    EXPECT_STREQ(dst, "");
    // a buffer without its NUL is read no further than size
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    setenv("LANG", "ja_JP.eucJP", 1);
    EXPECT_EQ(guConvertKanjiToLocaleCode(unterminated, 4, 2), 2);
    EXPECT_STREQ(unterminated, "abc");
}

// The newline that folding puts after a text ends its line: the next text
// starts in column 0, and an empty one stays empty (a column carried over
// would fold the next text early and give every empty text a newline).
TEST_F(Kanji, FoldingStartsEachTextInColumnZero)
{
    char arg[] = "-f10";
    char *argv[] = {arg};
    guSetKanjiOptions(1, argv);
    char dst[64];
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(guConvertKanjiCode("abcdefgh", dst, sizeof(dst), 1, 2), 1);
        EXPECT_STREQ(dst, "abcdefgh\n");
    }
    EXPECT_EQ(guConvertKanjiCode("", dst, sizeof(dst), 1, 2), 1);
    EXPECT_STREQ(dst, "");
}

// An unnamed input code that the state takes for UTF-8 is reported as 10:
// -1 is the failure the callers test for.
TEST_F(Kanji, UnnamedUtf8InputReportsItsCode)
{
    char dst[64];
    guSetDefaultKanjiCode(10);
    EXPECT_EQ(guConvertKanjiCode("日本", dst, sizeof(dst), -1, 2), 10);
    EXPECT_EQ(hexBytes(dst), hexBytes(iconvOrDie("UTF-8", "CP932", "日本")));
    guSetKanjiCode(10, 10);  // both sides UTF-8: a plain copy
    EXPECT_EQ(guConvertKanjiCode("日本", dst, sizeof(dst), -1, -1), 10);
    EXPECT_STREQ(dst, "日本");
}

TEST_F(Kanji, Setters)
{
    using gukanji::state;
    guSetDefaultKanjiCode(10);
    EXPECT_EQ(state.i_utf8_flag, 1);
    guSetDefaultKanjiCode(1);
    EXPECT_EQ(state.i_utf8_flag, 0);
    EXPECT_EQ(state.input_f, 4);
    guSetKanjiCode(3, 2);
    EXPECT_EQ(state.input_f, 5);
    EXPECT_EQ(state.oconv, gukanji::s_oconv);
    EXPECT_EQ(state.x0201_f, 0);
    guSetKanjiCode(7, 10);
    EXPECT_EQ(state.o_utf8_flag, 1);
    EXPECT_EQ(state.input_f, 5);
    guDecodeMime(5);
    EXPECT_EQ(state.mime_f, 1);
    guDecodeMime(0);
    EXPECT_EQ(state.mime_f, 0);
}

TEST_F(Kanji, OptionLetters)
{
    using gukanji::state;
    auto apply = [](std::initializer_list<const char *> args) {
        gukanji::resetKanjiState();
        std::vector<char *> argv;
        for (const char *a : args) argv.push_back(const_cast<char *>(a));
        return guSetKanjiOptions((int)argv.size(), argv.data());
    };
    EXPECT_EQ(apply({"-f"}), 1);
    EXPECT_EQ(state.fold_f, 1);
    EXPECT_EQ(state.fold_len, 60);
    apply({"-f2000"});
    EXPECT_EQ(state.fold_len, 60);
    apply({"-f99999999999999999999"});
    EXPECT_EQ(state.fold_len, 60);
    apply({"-f72s"});
    EXPECT_EQ(state.fold_len, 72);
    EXPECT_EQ(state.oconv, gukanji::s_oconv);
    apply({"-e", "file", "-Z", "-Z2B1"});
    EXPECT_EQ(state.oconv, gukanji::e_oconv);
    EXPECT_EQ(state.alpha_f, 1 | 4);
    EXPECT_EQ(state.broken_f, 2);
    apply({"-i@oJ", "-iX"});  // X after i is the next letter
    EXPECT_EQ(state.kanji_intro, '@');
    EXPECT_EQ(state.ascii_intro, 'J');
    EXPECT_EQ(state.x0201_f, 1);
    apply({"-S"});
    EXPECT_EQ(state.input_f, 5);
    EXPECT_EQ(state.x0201_f, 1);
    apply({"-x", "-S"});
    EXPECT_EQ(state.x0201_f, 0);
    apply({"-mB"});
    EXPECT_EQ(state.mime_f, 1);
    EXPECT_EQ(state.mime_mode, 'B');
    EXPECT_EQ(state.mimebuf_f, 1);
    apply({"-m", "-m0"});
    EXPECT_EQ(state.mime_f, 0);
    apply({"-ltrJ", "s"});  // "s" has no '-': skipped
    EXPECT_EQ(state.iso8859_f, 1);
    EXPECT_EQ(state.input_f, 4);
    EXPECT_EQ(state.nop_f, 1);
    EXPECT_EQ(state.rot_f, 1);
    EXPECT_EQ(state.oconv, gukanji::j_oconv);
    EXPECT_EQ(apply({}), 0);
}

std::string g_printed;
void capture(const char *text) { g_printed += text; }

TEST_F(Kanji, UsageText)
{
    g_printed.clear();
    guSetPrintFunc(capture);
    guKanjiUsage("prog");
    guSetPrintFunc(nullptr);
    EXPECT_EQ(g_printed.find("Usage: prog -[flags] [in file] .. [out file for -O flag]\nFlags:\n"
                             "j,s,e    Outout code is JIS 7 bit (DEFAULT), Shift JIS, AT&T JIS (EUC)\n"),
              0u);
    EXPECT_NE(g_printed.find("\nB[0-2]   Broken input  0: missing ESC,1: any X on ESC-[($]-X,2: ASCII on NL\n"
                             "Network Kanji Filter Version 1.7 (guBase) \n"),
              std::string::npos);
    g_printed.clear();
    guSetPrintFunc(capture);
    guKanjiUsage(nullptr);
    guSetPrintFunc(nullptr);
    EXPECT_EQ(g_printed.find("j,s,e"), 0u);
}

TEST(KanjiDeathTest, OptionVPrintsUsageAndExits)
{
    EXPECT_EXIT(
        {
            char arg[] = "-v";
            char *argv[] = {arg};
            guSetKanjiOptions(1, argv);
        },
        testing::ExitedWithCode(1), "Usage: gukanji -\\[flags\\]");
}

}  // namespace
