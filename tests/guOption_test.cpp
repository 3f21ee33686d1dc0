// Option records and containers: the layouts a host reads (and guhost's
// own copy of them), conversion of value texts by type, choice lists,
// type-word comparison, copies and releases.
#include <gtest/gtest.h>
#include <float.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "../host/guhostOptions.h"
#include "guBase.h"
#include "guOption.h"
#include "childCheck.h"
#include "guTestSupport.h"
#include "kanjiSupport.h"

namespace {

// Collects what the library prints. SetUp() empties it, and a test that looks for one exact
// message clears it again just before the call.
std::string gu_printed;
void capture(const char *text) { gu_printed += text; }

// Captures the library's output for each test. The print function and the debug level belong to
// the whole process, so TearDown() resets them, and GoogleTest runs it even when an ASSERT ends a
// test early.
class OptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gu_printed.clear();
        guSetPrintFunc(capture);
    }
    void TearDown() override
    {
        guSetDebugLevel(-1);
        guSetPrintFunc(nullptr);
    }
};

// Builds a row with fixed flag, description and label, so a test names only what matters to it.
// The row keeps the value pointer as given, so the variable must outlive it.
guOption row(unsigned short type, void *value, const char *default_value = nullptr)
{
    guOption o;
    // Clears the padding fields and subflag as well, so each row starts from the same bytes.
    memset(&o, 0, sizeof(o));
    o.flag = "-x";
    o.desc = "an option";
    o.label = "x|X";
    o.type = type;
    o.value = value;
    o.default_value = default_value;
    return o;
}

// The field name is printed on failure, since two bare offsets would not tell which field moved.
#define SAME_OFFSET(a, b, field) EXPECT_EQ(offsetof(a, field), offsetof(b, field)) << #field

// Size and offsets are both needed: a field added at the end changes only the size, while two
// swapped fields of equal size change only the offsets. A host that reads through a layout that
// differs would take one field for another.
TEST_F(OptionTest, HostCopyOfTheLayoutsMatchesTheLibrary)
{
    EXPECT_EQ(sizeof(guOption), sizeof(guhost::OptionRow));
    SAME_OFFSET(guOption, guhost::OptionRow, flag);
    SAME_OFFSET(guOption, guhost::OptionRow, subflag);
    SAME_OFFSET(guOption, guhost::OptionRow, desc);
    SAME_OFFSET(guOption, guhost::OptionRow, label);
    SAME_OFFSET(guOption, guhost::OptionRow, type);
    SAME_OFFSET(guOption, guhost::OptionRow, value);
    SAME_OFFSET(guOption, guhost::OptionRow, default_value);
    EXPECT_EQ(sizeof(guOptions), sizeof(guhost::OptionContainer));
    SAME_OFFSET(guOptions, guhost::OptionContainer, progname);
    SAME_OFFSET(guOptions, guhost::OptionContainer, section);
    SAME_OFFSET(guOptions, guhost::OptionContainer, num_option);
    SAME_OFFSET(guOptions, guhost::OptionContainer, option);
    SAME_OFFSET(guOptions, guhost::OptionContainer, alloc_flag);
    SAME_OFFSET(guOptions, guhost::OptionContainer, num_file);
    SAME_OFFSET(guOptions, guhost::OptionContainer, file_label);
    SAME_OFFSET(guOptions, guhost::OptionContainer, files);
    SAME_OFFSET(guOptions, guhost::OptionContainer, update_flag);
    SAME_OFFSET(guOptions, guhost::OptionContainer, arg_index);
    SAME_OFFSET(guOptions, guhost::OptionContainer, num_read_file);
    SAME_OFFSET(guOptions, guhost::OptionContainer, file_index);
    SAME_OFFSET(guOptions, guhost::OptionContainer, ignore_unknown);
    EXPECT_EQ(GU_TYPE_BOOLEAN, guhost::kTypeBoolean);
}

TEST_F(OptionTest, BooleanTexts)
{
    struct Case {
        const char *text;
        int value;
    };
    // Case matters: "On" and "ON" are true, "on" and "oN" are false. A first letter T is enough,
    // since "Tx|y" is cut to its first entry "Tx" and counts as true, while "1" must stand alone,
    // as "11" shows.
    const Case cases[] = {{"True", 1}, {"T", 1}, {"1", 1},  {"ON", 1},  {"On", 1},   {"on", 0},
                          {"true", 0}, {"Yes", 0}, {"0", 0}, {"oN", 0}, {"11", 0}, {"Tx|y", 1}};
    for (const Case &c : cases) {
        // Neither 0 nor 1, so a conversion that stores nothing fails for the false texts too.
        int v = -7;
        guOption o = row(0x1001, &v);
        // A boolean returns 0 even when its value was stored. The other known types return 1, and
        // an empty or NULL text gives -1.
        EXPECT_EQ(guConvertOptionValue(&o, c.text), 0) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST_F(OptionTest, NumbersByTypeClampedToTheirRange)
{
    struct Case {
        int code;
        const char *text;
        // One type for all results. LONG_MAX has no exact double and rounds to 2^63, so the stored
        // long is cast the same way before the comparison.
        double expect;
    };
    // Int, long, float and double stop at the ends of their range: 4294967296 is 2^32 and becomes
    // INT_MAX, not 0, and 1e300 becomes FLT_MAX, not infinity. Short wraps instead: 70000 - 65536
    // = 4464, and 32768 becomes -32768. Reading ends at the first character that is no part of a
    // number, so " -17xyz" gives -17 and "abc" gives 0.
    const Case cases[] = {
        {GU_TYPE_INT, "42", 42},
        {GU_TYPE_INT, " -17xyz", -17},
        {GU_TYPE_INT, "abc", 0},
        {GU_TYPE_INT, "99999999999999999999", INT_MAX},
        {GU_TYPE_INT, "-99999999999999999999", INT_MIN},
        {GU_TYPE_INT_VARIANT, "12", 12},
        {GU_TYPE_INT_VARIANT, "4294967296", INT_MAX},
        {GU_TYPE_SHORT, "1234", 1234},
        {GU_TYPE_SHORT, "70000", 4464},  // the low 16 bits
        {GU_TYPE_SHORT, "-1", -1},
        {GU_TYPE_SHORT, "32768", -32768},
        {GU_TYPE_LONG, "128", 128},
        {GU_TYPE_LONG, "9223372036854775807", (double)LONG_MAX},
        {GU_TYPE_LONG, "99999999999999999999999", (double)LONG_MAX},
        {GU_TYPE_LONG, "-99999999999999999999999", (double)LONG_MIN},
        {GU_TYPE_FLOAT, "0.25", 0.25},
        {GU_TYPE_FLOAT, "1e300", FLT_MAX},
        {GU_TYPE_FLOAT, "-1e300", -FLT_MAX},
        {GU_TYPE_DOUBLE, "0.5", 0.5},
        {GU_TYPE_DOUBLE, "-2.5e3", -2500},
        {GU_TYPE_DOUBLE, "x", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as code " + std::to_string(c.code));
        int i = 0;
        short s = 0;
        long l = 0;
        float f = 0;
        double d = 0;
        // The pointer must lead to a variable of the type the code names, because the conversion
        // writes through it with that type's size. Both int codes share i.
        void *var = c.code == GU_TYPE_SHORT ? (void *)&s
                    : c.code == GU_TYPE_LONG ? (void *)&l
                    : c.code == GU_TYPE_FLOAT ? (void *)&f
                    : c.code == GU_TYPE_DOUBLE ? (void *)&d
                                               : (void *)&i;
        // The bit 0x1000 is added to show that the higher bits of the type word do not affect how
        // the value is converted.
        guOption o = row((unsigned short)(0x1000 | c.code), var);
        EXPECT_EQ(guConvertOptionValue(&o, c.text), 1);
        double got = c.code == GU_TYPE_SHORT ? s
                     : c.code == GU_TYPE_LONG ? (double)l
                     : c.code == GU_TYPE_FLOAT ? f
                     : c.code == GU_TYPE_DOUBLE ? d
                                                : i;
        EXPECT_EQ(got, c.expect);
    }
    char ch = 0;
    guOption o = row(GU_TYPE_CHAR, &ch);
    // A char takes the first byte of the text and ignores the rest.
    EXPECT_EQ(guConvertOptionValue(&o, "zebra"), 1);
    EXPECT_EQ(ch, 'z');
}

// A text that is itself a choice list stands for one entry.
TEST_F(OptionTest, ChoiceEntriesAndCutting)
{
    struct Case {
        const char *text;
        const char *stored;
    };
    // An entry marked with '@' wins, the first mark if there are several, and without a mark the
    // first entry is taken. The mark itself is never stored, even when the text is no list, as
    // with "@x".
    const Case cases[] = {
        {"a|b", "a"}, {"a|@b", "b"}, {"@x", "x"}, {"@x|y", "x"}, {"a|@b|@c", "b"}, {"plain", "plain"},
    };
    for (const Case &c : cases) {
        // Starts as NULL because the conversion releases the string it replaces, so an
        // uninitialized pointer would be passed to the release.
        char *s = nullptr;
        guOption o = row(GU_TYPE_STRING, &s);
        EXPECT_EQ(guConvertOptionValue(&o, c.text), 1) << c.text;
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.stored) << c.text;
        _xguFree(s);
        char buf[GU_OPTION_VALUE_SIZE] = "old";
        guOption b = row(GU_TYPE_STRING_BUFFER, buf);
        EXPECT_EQ(guConvertOptionValue(&b, c.text), 1);
        EXPECT_STREQ(buf, c.stored) << c.text;
    }
    long rate = 0;
    // The low part of 0x1405 is the type code 5, a long, and the rest are flag bits. The entry
    // marked in the list is stored as the number 128.
    guOption o = row(0x1405, &rate);
    EXPECT_EQ(guConvertOptionValue(&o, "56|64|80|96|112|@128|160|192|224|256|320"), 1);
    EXPECT_EQ(rate, 128);

    // Through the 192-byte buffer: 191 characters at most.
    std::string long_text(300, 'q');
    char *s = nullptr;
    guOption ls = row(GU_TYPE_STRING, &s);
    EXPECT_EQ(guConvertOptionValue(&ls, long_text.c_str()), 1);
    EXPECT_EQ(strlen(s), 191u);
    _xguFree(s);
}

TEST_F(OptionTest, CutOptionValueIndexes)
{
    struct Case {
        const char *list;
        int index;
        const char *entry;  // NULL: none
    };
    // Indexes count from 0 and the '@' is dropped from the result. Index -1 asks for the marked
    // entry, or the first if none is marked. An empty entry, as in "a||c", is an empty string,
    // while an index past the end, an empty list or a NULL list gives NULL.
    const Case cases[] = {
        {"56|64|@128", 0, "56"},  {"56|64|@128", 1, "64"}, {"56|64|@128", 2, "128"},
        {"56|64|@128", 3, nullptr}, {"56|64|@128", -1, "128"}, {"a|b", -1, "a"},
        {"@a|b", -1, "a"},         {"a||c", 1, ""},         {"", 0, nullptr},
        {nullptr, -1, nullptr},    {"solo", 0, "solo"},     {"solo", 1, nullptr},
    };
    for (const Case &c : cases) {
        char *got = xguCutOptionValue(c.list, c.index);
        std::string what = std::string(c.list ? c.list : "NULL") + " [" + std::to_string(c.index) + "]";
        if (c.entry == nullptr) {
            EXPECT_EQ(got, nullptr) << what;
        } else {
            ASSERT_NE(got, nullptr) << what;
            EXPECT_STREQ(got, c.entry) << what;
        }
        // The result belongs to the caller. It is NULL in the cases without an entry, so _xguFree
        // is called with NULL here as well.
        _xguFree(got);
    }
}

TEST_F(OptionTest, ChoiceListsAndCutsKeepWholeCharacters)
{
    // ポ is 0x837C in Shift_JIS: its trail byte is no '|' there.
    std::string pop = gutest::iconvOrDie("UTF-8", "SHIFT_JIS", "ポップ");
    std::string rock = gutest::iconvOrDie("UTF-8", "SHIFT_JIS", "ロック");
    std::string list = pop + "|@" + rock;
    // A child, because LANG is changed and the parent must keep its own.
    EXPECT_EQ(gutest::inChild([&](gutest::Findings &f) {
        setenv("LANG", "ja_JP.SJIS", 1);
        char *marked = xguCutOptionValue(list.c_str(), -1);
        char *first = xguCutOptionValue(list.c_str(), 0);
        // There is no separator in this text. A search by single bytes would stop at 0x7C inside ポ
        // and return half a character.
        char *whole = xguCutOptionValue(pop.c_str(), -1);
        f.expectEq(gutest::hexBytes(gutest::text(marked)), gutest::hexBytes(rock), "marked entry");
        f.expectEq(gutest::hexBytes(gutest::text(first)), gutest::hexBytes(pop), "entry 0");
        f.expectEq(gutest::hexBytes(gutest::text(whole)), gutest::hexBytes(pop), "no list");
        _xguFree(marked);
        _xguFree(first);
        _xguFree(whole);
    }), "");

    // A long text keeps whole characters within the 191 bytes.
    struct Case {
        const char *lang;
        const char *charset;
        size_t kept;
    };
    // The kept sizes follow from the 191 bytes a value may have. In UTF-8 日 takes 3 bytes, so 63
    // characters make 189 and one more would reach 192. In the other two codes it takes 2 bytes,
    // so 95 characters make 190 and one more would also reach 192.
    for (const Case &c : {Case{"C.UTF-8", "UTF-8", 189}, Case{"ja_JP.SJIS", "SHIFT_JIS", 190},
                          Case{"ja_JP.eucJP", "EUC-JP", 190}}) {
        std::string text;
        // 150 characters make 450 or 300 bytes, so the text is too long in each of the three
        // codes.
        for (int k = 0; k < 150; k++) text += "日";
        text = gutest::iconvOrDie("UTF-8", c.charset, text);
        EXPECT_EQ(gutest::inChild([&](gutest::Findings &f) {
            setenv("LANG", c.lang, 1);
            char *s = nullptr;
            char buf[GU_OPTION_VALUE_SIZE];
            guOption ls = row(GU_TYPE_STRING, &s);
            guOption lb = row(GU_TYPE_STRING_BUFFER, buf);
            f.expectEq(guConvertOptionValue(&ls, text.c_str()), 1, "string");
            f.expectEq(guConvertOptionValue(&lb, text.c_str()), 1, "buffer");
            f.expectEq(gutest::hexBytes(gutest::text(s)), gutest::hexBytes(text.substr(0, c.kept)), "string");
            f.expectEq(gutest::hexBytes(buf), gutest::hexBytes(text.substr(0, c.kept)), "buffer");
            _xguFree(s);
        }), "") << c.lang;
    }
}

TEST_F(OptionTest, EqTypeRows)
{
    struct Case {
        int type, kind, eq;
    };
    // A kind is either a type code or a flag bit. 0x1405 matches code 5 and the bit 0x1000, but
    // not 0x0800, which it lacks. Code 10 is taken as code 3 on the left side only, so (10, 3) is
    // equal while (3, 10) and even (10, 10) are not.
    const Case cases[] = {
        {0x1405, 5, 1},   {0x1405, 0x1000, 1}, {0x1405, 0x0800, 0}, {10, 3, 1}, {10, 10, 0},
        {3, 10, 0},       {0x1001, 1, 1},      {0x1001, 5, 0},      {0x0400, 0x0400, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(guEqType(c.type, c.kind), c.eq) << std::hex << c.type << " " << c.kind;
}

TEST_F(OptionTest, EmptyAndNullTextsAndUnknownCodes)
{
    char buf[GU_OPTION_VALUE_SIZE] = "kept";
    guOption b = row(GU_TYPE_STRING_BUFFER, buf);
    // The result is -1, yet the buffer is emptied: no text means an empty string for the string
    // types. The int further down keeps its 5, since no number stands for an empty text.
    EXPECT_EQ(guConvertOptionValue(&b, ""), -1);
    EXPECT_STREQ(buf, "");
    strcpy(buf, "kept");
    EXPECT_EQ(guConvertOptionValue(&b, nullptr), -1);
    EXPECT_STREQ(buf, "");
    // Must come from the library's allocator, because the conversion releases it before setting
    // the pointer to NULL.
    char *s = xguStrClone("old");
    guOption st = row(GU_TYPE_STRING, &s);
    EXPECT_EQ(guConvertOptionValue(&st, nullptr), -1);  // released, not leaked
    EXPECT_EQ(s, nullptr);
    int i = 5;
    guOption in = row(GU_TYPE_INT, &i);
    EXPECT_EQ(guConvertOptionValue(&in, ""), -1);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(guConvertOptionValue(nullptr, "1"), -1);

    // Neither 0 nor 11 is a known type code. With a variable the call prints a message, returns -1
    // and leaves the 9 alone. Without one there is nothing to store, so it returns 1 and prints
    // nothing.
    for (int code : {0, 11}) {
        int v = 9;
        gu_printed.clear();
        guOption with = row((unsigned short)code, &v);
        EXPECT_EQ(guConvertOptionValue(&with, "3"), -1) << code;
        EXPECT_EQ(v, 9);
        EXPECT_EQ(gu_printed, "Unknown option data type.\n") << code;
        gu_printed.clear();
        guOption without = row((unsigned short)code, nullptr);
        EXPECT_EQ(guConvertOptionValue(&without, "3"), 1) << code;
        EXPECT_EQ(gu_printed, "") << code;
    }
    // Known types without a variable give their usual results, 0 for a boolean and 1 for a long,
    // and nothing is written through the NULL pointer.
    guOption no_bool = row(GU_TYPE_BOOLEAN, nullptr);
    EXPECT_EQ(guConvertOptionValue(&no_bool, "T"), 0);
    guOption no_long = row(GU_TYPE_LONG, nullptr);
    EXPECT_EQ(guConvertOptionValue(&no_long, "T"), 1);
}

// Normal mode releases the old string; init mode (defaults on fresh
// variables) must not, because the old pointer is not one of ours.
TEST_F(OptionTest, StringInNormalAndInitMode)
{
    char *s = xguStrClone("first");
    guOption o = row(GU_TYPE_STRING, &s);
    EXPECT_EQ(guConvertOptionValue(&o, "second"), 1);
    EXPECT_STREQ(s, "second");
    _xguFree(s);

    // Static memory: passing it to the release would corrupt the heap or end the test, so simply
    // getting past guInitOptions is part of the check.
    static char not_ours[] = "a caller's static text";
    char *fresh = not_ours;
    char buf[GU_OPTION_VALUE_SIZE] = "full";
    int untouched = 77;
    char *no_default = not_ours;
    // Row by row: "@dflt|other" stores its marked entry, the buffer without a default is emptied,
    // the int without a default keeps its 77, and the string without a default becomes NULL, its
    // old pointer dropped but not released.
    guOption rows[] = {row(GU_TYPE_STRING, &fresh, "@dflt|other"), row(GU_TYPE_STRING_BUFFER, buf),
                       row(GU_TYPE_INT, &untouched), row(GU_TYPE_STRING, &no_default)};
    // Raised only around guInitOptions, so the captured text holds the messages of the init pass,
    // which are checked further down.
    guSetDebugLevel(40);
    guOptions *options = guInitOptions(4, rows);
    guSetDebugLevel(-1);
    ASSERT_NE(options, nullptr);
    EXPECT_STREQ(fresh, "dflt");
    EXPECT_STREQ(not_ours, "a caller's static text");
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(no_default, nullptr);
    EXPECT_NE(gu_printed.find("initOptions: done\n"), std::string::npos) << gu_printed;
    EXPECT_NE(gu_printed.find("convertOptionValue: GU_TYPE_STRING: init_flag = 1, value = dflt\n"),
              std::string::npos)
        << gu_printed;
    _guFreeOptionsOnExit(options);  // releases the string values too
    EXPECT_EQ(fresh, nullptr);
}

TEST_F(OptionTest, CopiesAreIndependentAndPointAtTheCallersVariables)
{
    long bit_rate = 0;
    int crc = 0;
    guOption rows[2];
    memset(rows, 0xab, sizeof(rows));  // padding a caller left dirty
    rows[0] = row(0x1405, &bit_rate, "56|@128");
    rows[1] = row(0x1001, &crc, "0");
    // Set after the assignments, since row() returns cleared padding that would hide the dirt. The
    // copy must have zeros in both fields.
    rows[0].type_pad16 = 0xabab;
    rows[1].type_pad32 = 0xabababab;
    guOptions *copy = guCopyOptions(2, rows);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(guGetNumOption(copy), 2);
    EXPECT_EQ(copy->alloc_flag, 1);
    EXPECT_EQ(copy->section, 1);
    EXPECT_EQ(copy->arg_index, 1);
    EXPECT_EQ(copy->progname, nullptr);
    // The container has its own rows, which alloc_flag 1 records, so releasing it also releases
    // them.
    EXPECT_NE(guGetOptionList(copy), rows);
    EXPECT_EQ(bit_rate, 0);  // no defaults applied
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(copy->option[i].type_pad16, 0);
        EXPECT_EQ(copy->option[i].type_pad32, 0u);
    }
    // Changes to the caller's rows after the copy must not reach it. The copied row still has the
    // address of crc, so converting "ON" through it sets the caller's variable although
    // rows[1].value is now NULL.
    rows[0].flag = "-changed";
    rows[1].value = nullptr;
    EXPECT_STREQ(copy->option[0].flag, "-x");
    EXPECT_EQ(guConvertOptionValue(&copy->option[1], "ON"), 0);
    EXPECT_EQ(crc, 1);
    guSetSection(copy, 5);
    guIgnoreUnknownOption(copy, 1);
    EXPECT_EQ(copy->section, 5);
    EXPECT_EQ(copy->ignore_unknown, 1);
    _guFreeOptions(copy);

    // The counterpart of the copy: the container points at the caller's own rows, and alloc_flag 0
    // keeps the release from freeing an array on the stack.
    guOptions *in_place = guAllocOptions(2, rows);
    ASSERT_NE(in_place, nullptr);
    EXPECT_EQ(guGetOptionList(in_place), rows);
    EXPECT_EQ(in_place->alloc_flag, 0);
    _guFreeOptions(in_place);  // the caller's rows stay

    // No rows is a valid container with a count of 0, unlike a NULL container, whose count is -1.
    guOptions *none = guCopyOptions(0, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(guGetNumOption(none), 0);
    _guFreeOptions(none);

    // The accessors, setters and the release all accept a NULL container: the count is -1, the
    // list is NULL and the others do nothing.
    EXPECT_EQ(guGetNumOption(nullptr), -1);
    EXPECT_EQ(guGetOptionList(nullptr), nullptr);
    guSetSection(nullptr, 1);
    guIgnoreUnknownOption(nullptr, 1);
    _guFreeOptions(nullptr);
}

// The start-up container is released once: by its exit callback, or by an
// earlier release that takes the callback away.
TEST_F(OptionTest, StartupContainerIsReleasedOnce)
{
    char *name = nullptr;
    guOption rows[] = {row(GU_TYPE_STRING, &name, "kept")};
    guOptions *options = guInitOptions(1, rows);
    _guSetStartupOptions(options);
    EXPECT_EQ(_guGetStartupOptions(), options);
    // An early release also clears the start-up pointer and takes the exit callback away. It
    // leaves the string values alone, so name still reads "kept" and the test has to free it.
    _guFreeOptions(options);
    EXPECT_EQ(_guGetStartupOptions(), nullptr);
    guEmitExitCallback();  // nothing left to release
    EXPECT_STREQ(name, "kept");
    _xguFree(name);

    name = nullptr;
    // The same rows again, now released by the exit callback. This path frees the string values
    // too and sets name to NULL.
    options = guInitOptions(1, rows);
    _guSetStartupOptions(options);
    guEmitExitCallback();  // releases the container and its string
    EXPECT_EQ(name, nullptr);
}

// Numbers are read in the C locale whatever the host set.
TEST_F(OptionTest, DecimalPointUnderADecimalCommaLocale)
{
    // ASSERT, because without the decimal comma in force the checks below would pass without
    // testing anything.
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    EXPECT_EQ(strtod("0,5", nullptr), 0.5);  // the locale is in force
    double d = 0;
    float f = 0;
    guOption od = row(GU_TYPE_DOUBLE, &d), of = row(GU_TYPE_FLOAT, &f);
    // Under this locale strtod would stop at the '.' and give 0, so 0.5 shows that the conversion
    // does not follow the host's setting.
    EXPECT_EQ(guConvertOptionValue(&od, "0.5"), 1);
    EXPECT_EQ(guConvertOptionValue(&of, "0.25"), 1);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(f, 0.25f);
    // The locale belongs to the whole process and this case runs in the parent, so it is put back
    // for the tests that follow.
    setlocale(LC_ALL, "C");
}

}  // namespace
