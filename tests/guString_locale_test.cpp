// Locale names: equal locales under different spellings, language codes,
// character sets, the UTF and Japanese tests, and the table's own rules.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <set>
#include <string>

#include "guBase.h"
#include "guString.h"

namespace {

// Each pair is expected to match only when both spellings lead to the same locale. Thus "japanese"
// equals "ja_JP.SJIS", while bare "ja" differs from "ja_JP.utf8". Matching is case-sensitive, a
// null name equals only another null, and an empty name equals only another empty one.
TEST(LocaleNames, EqLanguage)
{
    struct Case {
        const char *a, *b;
        int eq;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "ja_JP.utf8", 1}, {"ja", "ja_JP.utf8", 0},     {"de_DE.UTF-8", "de_DE.UTF-8", 1},
        {"xx_YY.A", "xx_YY.B", 0},        {nullptr, nullptr, 1},       {nullptr, "C", 0},
        {"C", nullptr, 0},                {"", "", 1},                 {"", "C", 0},
        {"C", "", 0},                     {"POSIX", "C", 1},           {"en", "C", 0},
        {"ja_JP.UTF8", "ja_JP.UTF-8", 1}, {"japanese", "ja_JP.SJIS", 1}, {"en_US.UTF-8", "univ.utf8", 1},
        {"sp", "sp_YU.ISO8859-5", 1},     {"JA", "ja", 0},             {"ja_JP.eucJP", "ja_JP.ujis", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(guEqLanguage(c.a, c.b), c.eq) << (c.a ? c.a : "NULL") << " / " << (c.b ? c.b : "NULL");
}

TEST(LocaleNames, LanguageIdAndCharset)
{
    // The two found flags are separate from the texts because a failed look-up has no text to
    // compare. For such rows the id and charset fields go unread.
    struct Case {
        const char *locale;
        int id_found;
        const char *id;
        int charset_found;
        const char *charset;
    };
    const Case cases[] = {
        {"japanese", 1, "ja", 1, "SJIS"},     {"C", 1, "en", 1, ""},          {"POSIX", 1, "en", 1, ""},
        {"ja_JP.UTF-8", 1, "ja", 1, "utf8"},  {"de", 1, "de", 1, "ISO8859-1"}, {"zz", 0, "", 0, ""},
        {"", 0, "", 0, ""},                   {nullptr, 0, "", 0, ""},        {"th_TH", 1, "th", 1, "TACTIS"},
        {"sk_sK.iso88592", 1, "sk", 1, "ISO8859-2"},
    };
    for (const Case &c : cases) {
        const char *name = c.locale ? c.locale : "NULL";
        // The marker text shows whether a call wrote to the buffer: after a failed look-up it must
        // still be there in full.
        char buf[64] = "untouched";
        EXPECT_EQ(guGetLanguageId(c.locale, buf, sizeof(buf)), c.id_found) << name;
        EXPECT_STREQ(buf, c.id_found ? c.id : "untouched") << name;
        // The id look-up may have overwritten the marker, so it is put back before the charset
        // look-up is judged.
        strcpy(buf, "untouched");
        EXPECT_EQ(guGetLanguageCharset(c.locale, buf, sizeof(buf)), c.charset_found) << name;
        EXPECT_STREQ(buf, c.charset_found ? c.charset : "untouched") << name;
    }
    // Bounded like every buffer function; below 1 nothing is stored.
    char small[3] = "xy";
    // The size counts the terminator, so 3 leaves room for two characters of "ISO8859-1". A cut
    // text still counts as found and returns 1.
    EXPECT_EQ(guGetLanguageCharset("de", small, 3), 1);
    EXPECT_STREQ(small, "IS");
    strcpy(small, "xy");
    EXPECT_EQ(guGetLanguageId("de", small, 0), 0);
    EXPECT_STREQ(small, "xy");
    EXPECT_EQ(guGetLanguageCharset("de", small, -1), 0);
    EXPECT_EQ(guGetLanguageId("de", nullptr, 10), 0);
}

// The two answers are independent: "ja_JP.UTF-8" is both, "univ.utf8" only UTF, "japanese" only
// Japanese. A ".UTF-8" ending is not enough by itself, since "de_DE.UTF-8" expects 0, and neither
// is a "ja_JP" start, since "ja_JP.JIS7" expects 0.
TEST(LocaleNames, UtfAndJapaneseTests)
{
    struct Case {
        const char *locale;
        int utf, japanese;
    };
    const Case cases[] = {
        {"univ.utf8", 1, 0},   {"ja_JP.UTF-8", 1, 1}, {"de_DE.UTF-8", 0, 0}, {"en", 0, 0},
        {"japanese", 0, 1},    {"ja_JP.mscode", 0, 1}, {"ja", 0, 1},         {"ja_JP.JIS7", 0, 0},
        {"ja_JP.jis7", 0, 0},  {"ko", 0, 0},          {"", 0, 0},           {nullptr, 0, 0},
        {"en_US.UTF-8", 1, 0}, {"C", 0, 0},
    };
    for (const Case &c : cases) {
        const char *name = c.locale ? c.locale : "NULL";
        EXPECT_EQ(guIsUTFLang(c.locale), c.utf) << name;
        EXPECT_EQ(guIsJapaneseLang(c.locale), c.japanese) << name;
    }
}

TEST(LocaleNames, TraceNamesTheCharset)
{
    // Static, because the print function is a lambda without captures and so cannot reach an
    // ordinary local variable.
    static std::string printed;
    // A static string keeps its text if the test is repeated in one process, so it starts empty
    // here.
    printed.clear();
    guSetPrintFunc([](const char *text) { printed += text; });
    guSetDebugLevel(80);
    EXPECT_EQ(guIsUTFLang("ja_JP.UTF-8"), 1);
    // Level and print function are put back before the text is checked, so a failed check cannot
    // leave tracing on for later tests.
    guSetDebugLevel(-1);
    guSetPrintFunc(nullptr);
    EXPECT_NE(printed.find("charset = utf8\n"), std::string::npos) << printed;
}

// The table itself: its size, and that a look-up never depends on the
// order of its pairs.
TEST(LocaleNames, TableRules)
{
    std::map<std::string, std::set<std::string>> canonical_of;  // alias -> canonical names
    std::set<std::string> canonical;
    std::set<std::pair<std::string, std::string>> distinct;
    int pairs = 0;
    const char *alias = nullptr, *name = nullptr;
    // The loop stops at the first index the table refuses, which leaves pairs equal to the number
    // of entries.
    for (; guGetLocaleAlias(pairs, &alias, &name); pairs++) {
        ASSERT_NE(alias[0], '\0');
        canonical_of[alias].insert(name);
        canonical.insert(name);
        distinct.insert({alias, name});
    }
    EXPECT_EQ(pairs, 357);
    // One less than the 357 pairs: a single pair is in the table twice. The count at the end of
    // this test shows which one.
    EXPECT_EQ(distinct.size(), 356u);
    EXPECT_EQ(canonical.size(), 100u);
    EXPECT_EQ(guGetLocaleAlias(-1, &alias, &name), 0);
    // If an alias led to two canonical names, the answer would depend on which pair came first.
    // One name for each alias keeps the order of the table free.
    for (const auto &entry : canonical_of)
        EXPECT_EQ(entry.second.size(), 1u) << entry.first << " names two locales";
    for (const std::string &c : canonical) {
        auto it = canonical_of.find(c);
        // A canonical name may also stand in the alias column, but then it must lead to itself.
        if (it != canonical_of.end()) {
            EXPECT_EQ(*it->second.begin(), c) << c << " is another one's alias";
        }
        // Apart from "C", each canonical name must hold both an underscore and a dot, as in
        // "ja_JP.SJIS".
        EXPECT_TRUE(c == "C" || (c.find('_') != std::string::npos && c.find('.') != std::string::npos)) << c;
        EXPECT_EQ(guEqLanguage(c.c_str(), c.c_str()), 1);
    }
    // Only the pairs the table spells so name themselves.
    EXPECT_EQ(canonical_of.count("ja_JP.eucJP"), 1u);
    EXPECT_EQ(canonical_of.count("ja_JP.SJIS"), 1u);
    EXPECT_EQ(canonical_of.count("ja_JP.utf8"), 0u);
    // Counts the repeated pair. Both entries lead to the same name, because an alias with two
    // names would already have failed above.
    int en_utf8 = 0;
    for (int i = 0; guGetLocaleAlias(i, &alias, &name); i++) en_utf8 += strcmp(alias, "en_US.UTF-8") == 0;
    EXPECT_EQ(en_utf8, 2);
}

}  // namespace
