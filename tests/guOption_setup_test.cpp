// Setup files and preferences: round trips of every type, the global setup
// and the exit step, malformed files, atomic replacement, and the
// preferences file; each case that touches process-wide state in a child.
#include "guBase.h"
#include "guOption.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "childCheck.h"
#include "guTestSupport.h"
#include "kanjiSupport.h"

namespace {

using gutest::Findings;

// Every kind of variable, and the rows that name them.
struct Values {
    // Only b2 holds a value other than 0 or 1. The file stores it as True, so it must come back as
    // 1 and not as 2.
    int b0 = 0, b1 = 1, b2 = 2;
    int i = -123456;
    short s = -1234;
    // Needs more than 32 bits, so a path that went through int anywhere between writing and
    // reading would show up as a different number.
    long l = 1234567890123L;
    // 1e-7 and 0.1 have no exact binary form, so they come back equal only if the written text
    // carries enough digits. -2.5 is exact and covers the sign.
    float f1 = 1e-7f, f2 = 0.1f, f3 = -2.5f;
    double d1 = 1e-7, d2 = 0.1, d3 = -2.5;
    // Both characters mean something to the line reader: a bare '#' starts a comment and a bare
    // blank is a separator, so they survive only when escaped.
    char c1 = '#', c2 = ' ';
    // These stay NULL in the reading set. In the writing set fill() must give them heap copies,
    // because the release at the end of roundTrip() frees string values.
    char *s1 = nullptr, *s2 = nullptr, *s3 = nullptr, *s4 = nullptr, *s5 = nullptr, *s6 = nullptr;
    char buf[GU_OPTION_VALUE_SIZE] = "buffer  value";
};

// Each entry breaks a reader that is careless in one way: runs of blanks, quotes, a leading '#',
// and backslashes. In the fifth, the byte 0x5C is the trail byte of a Shift_JIS character and not
// a backslash. The number of entries must stay equal to the pointers s1 to s6 and to the loops
// over 6.
const char *const kStrings[] = {
    "a  b c", "say \"hi\" 'x'", "#not a comment", "back\\slash\\ \\\\x", "\x95\x5c x",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",  // 日本語
};

// The copies come from xguStrClone because _guFreeOptionsAndValues later releases them. Pointing
// the rows at the literals of kStrings would hand static memory to the release.
void fill(Values *v)
{
    char **strings[] = {&v->s1, &v->s2, &v->s3, &v->s4, &v->s5, &v->s6};
    for (int k = 0; k < 6; k++) *strings[k] = xguStrClone(kStrings[k]);
}

// The rows hold addresses inside *v, so v must stay in place and outlive both the vector and every
// container built on it.
std::vector<guOption> rowsFor(Values *v)
{
    // Flag and subflag are NULL, so the label alone identifies a row in the setup file.
    auto row = [](const char *label, int type, void *value) {
        return guOption{nullptr, nullptr, "", label, (unsigned short)type, 0, 0, value, nullptr};
    };
    // The key in the file is the label up to the first '|', so "b2|Two" is written as b2. The last
    // row has an empty label and shares its variable with the row "int". It must not disturb the
    // value that "int" brings back.
    return {
        row("b0", GU_TYPE_BOOLEAN, &v->b0), row("b1", GU_TYPE_BOOLEAN, &v->b1),
        row("b2|Two", GU_TYPE_BOOLEAN, &v->b2), row("int", GU_TYPE_INT, &v->i),
        row("short", GU_TYPE_SHORT, &v->s), row("long", GU_TYPE_LONG, &v->l),
        row("f1", GU_TYPE_FLOAT, &v->f1), row("f2", GU_TYPE_FLOAT, &v->f2),
        row("f3", GU_TYPE_FLOAT, &v->f3), row("d1", GU_TYPE_DOUBLE, &v->d1),
        row("d2", GU_TYPE_DOUBLE, &v->d2), row("d3", GU_TYPE_DOUBLE, &v->d3),
        row("c1", GU_TYPE_CHAR, &v->c1), row("c2", GU_TYPE_CHAR, &v->c2),
        row("s1", GU_TYPE_STRING, &v->s1), row("s2", GU_TYPE_STRING, &v->s2),
        row("s3", GU_TYPE_STRING, &v->s3), row("s4", GU_TYPE_STRING, &v->s4),
        row("s5", GU_TYPE_STRING, &v->s5), row("s6", GU_TYPE_STRING, &v->s6),
        row("buf", GU_TYPE_STRING_BUFFER, v->buf), row("", GU_TYPE_INT, &v->i),
    };
}

// Writes a full set through name, reads it into fresh variables and
// reports what differs.
void roundTrip(Findings &f, const std::string &name)
{
    // Writer and reader use separate variables, so a value can reach the second set only through
    // the stored setup.
    Values out;
    fill(&out);
    std::vector<guOption> out_rows = rowsFor(&out);
    // guAllocOptions uses the caller's rows in place, so out_rows has to live until the container
    // is released.
    guOptions *writer = guAllocOptions((int)out_rows.size(), out_rows.data());
    guWriteSetup(name.c_str(), writer);

    Values in;
    // Each starting value differs from the one expected, so a row the reader skips is noticed. The
    // booleans start at 7 because 0 and 1 are both valid results.
    in.b0 = 7, in.b1 = 7, in.b2 = 7, in.i = 0, in.s = 0, in.l = 0;
    in.f1 = in.f2 = in.f3 = 0, in.d1 = in.d2 = in.d3 = 0, in.c1 = in.c2 = 'z', in.buf[0] = '\0';
    std::vector<guOption> in_rows = rowsFor(&in);
    guOptions *reader = guAllocOptions((int)in_rows.size(), in_rows.data());
    f.expectEq(guReadSetup(name.c_str(), reader), 1, "read");
    f.expectEq(in.b0, 0, "b0");
    f.expectEq(in.b1, 1, "b1");
    f.expectEq(in.b2, 1, "a boolean of 2 is true");
    f.expectEq(in.i, -123456, "int");
    f.expectEq(in.s, -1234, "short");
    f.expectEq(in.l, 1234567890123L, "long beyond 32 bits");
    // Compared with == on purpose: the text form must give back the same bits, not merely a close
    // value.
    f.expect(in.f1 == 1e-7f && in.f2 == 0.1f && in.f3 == -2.5f, "floats exact");
    f.expect(in.d1 == 1e-7 && in.d2 == 0.1 && in.d3 == -2.5, "doubles exact");
    f.expectEq(std::string(1, in.c1), "#", "char #");
    f.expectEq(std::string(1, in.c2), " ", "char blank");
    char *strings[] = {in.s1, in.s2, in.s3, in.s4, in.s5, in.s6};
    for (int k = 0; k < 6; k++) f.expectEq(gutest::text(strings[k]), kStrings[k], "string " + std::to_string(k));
    f.expectEq(in.buf, "buffer  value", "string buffer");
    // The flag 1 goes with releasing the strings as well, so these calls come after the last
    // comparison that reads them.
    _guFreeOptionsAndValues(writer, 1);
    _guFreeOptionsAndValues(reader, 1);
}

// The child hands its findings back as text, and an empty text means that every check held. The
// other child cases here work the same way.
TEST(guWriteSetup, RoundTripThroughATextFile)
{
    std::string dir = gutest::realScratchDir("setup_text_round");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        roundTrip(f, dir + "/app.conf");
        std::string text = gutest::readFile(dir + "/app.conf");
        // The float 1e-7f must appear as 1e-07, the short form. Printing it with the digits of a
        // double would also read back, but would fill the file with noise.
        f.expect(text.find("f1 1e-07\n") != std::string::npos, "shortest float text: " + text);
        f.expect(text.find("b2 True\n") != std::string::npos, "b2 True");
        f.expect(text.find("c2 \\ \n") != std::string::npos, "escaped blank char");
    }), "");
}

TEST(guWriteSetup, RoundTripThroughThePreferences)
{
    std::string dir = gutest::realScratchDir("setup_prefs_round");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        // Set in the child only, so the parent and the cases after this one keep their own
        // environment.
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        guSetSetup((dir + "/app.conf").c_str());
        // The folder /anywhere need not exist. The base name app.conf equals that of the global
        // setup, and that alone sends both the write and the read to the preferences.
        roundTrip(f, "/anywhere/app.conf");
        f.expect(!guExists((dir + "/app.conf").c_str()), "no text file for the global setup");
    }), "");
}

TEST(guWriteSetup, ThePartsThreeLines)
{
    std::string path = gutest::realScratchDir("setup_three_lines") + "/app.conf";
    long bit_rate = 128;
    int crc = 0;
    char *title = nullptr;
    // The first label has a display part after '|' that stays out of the file. The last row has no
    // label, so it gets no line: four rows give three lines.
    guOption rows[] = {
        {"-br", nullptr, "bit rate", "bit_rate|Bit Rate", GU_TYPE_LONG, 0, 0, &bit_rate, "128"},
        {"-crc", nullptr, "crc", "crc", GU_TYPE_BOOLEAN, 0, 0, &crc, "False"},
        {"-t", nullptr, "title", "title", GU_TYPE_STRING, 0, 0, &title, nullptr},
        {"-x", nullptr, "no label", nullptr, GU_TYPE_INT, 0, 0, &crc, nullptr},
    };
    guOptions *options = guAllocOptions(4, rows);
    // With this mask a file created with mode 0666 ends up as 0666 & ~027 = 0640, the mode checked
    // below. The mask belongs to the whole process and this case runs in the parent, so it is put
    // back right after the write.
    mode_t mask = umask(027);
    EXPECT_EQ(guWriteSetup(path.c_str(), options), 1);
    umask(mask);
    // A NULL string still gets its line, made of the label and blanks.
    EXPECT_EQ(gutest::readFile(path), "bit_rate 128\ncrc False\ntitle   \n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a new file as open() makes it";

    // The second line has a label without a value. The read as a whole still succeeds and crc
    // keeps its 0.
    gutest::writeFile(path, "bit_rate 192\ncrc\n");
    EXPECT_EQ(guReadSetup(path.c_str(), options), 1);
    EXPECT_EQ(bit_rate, 192);
    EXPECT_EQ(crc, 0);
    // Given on the command line: the setup file does not override it.
    bit_rate = 64;
    // One int for each of the four rows, with the same index as the row. They are cleared first,
    // then index 0 marks bit_rate as already given, so the 192 in the file must leave the 64
    // alone.
    options->update_flag = static_cast<int *>(xguMalloc(4 * sizeof(int)));
    memset(options->update_flag, 0, 4 * sizeof(int));
    options->update_flag[0] = 1;
    EXPECT_EQ(guReadSetup(path.c_str(), options), 1);
    EXPECT_EQ(bit_rate, 64);
    // A missing file, a NULL name, a NULL container and an empty name are all answered with 0, so
    // a caller can test the result without checking its arguments first.
    EXPECT_EQ(guReadSetup((path + ".missing").c_str(), options), 0);
    EXPECT_EQ(guReadSetup(nullptr, options), 0);
    EXPECT_EQ(guReadSetup(path.c_str(), nullptr), 0);
    EXPECT_EQ(guWriteSetup("", options), 0);
    _guFreeOptions(options);
}

TEST(guReadSetup, OnlyTheGoodLinesOfAMalformedFile)
{
    std::string dir = gutest::realScratchDir("setup_malformed");
    long bit_rate = 128;
    int crc = 0;
    char *name = nullptr;
    guOption rows[] = {
        {"-br", nullptr, "", "bit_rate", GU_TYPE_LONG, 0, 0, &bit_rate, nullptr},
        {"-crc", nullptr, "", "crc", GU_TYPE_BOOLEAN, 0, 0, &crc, nullptr},
        {"-n", nullptr, "", "name", GU_TYPE_STRING, 0, 0, &name, nullptr},
    };
    guOptions *options = guAllocOptions(3, rows);
    // Only two lines count: bit_rate 256 and name good. "abc" and "12x" are refused whole, so
    // neither 0 nor 12 replaces the 256. The long line has 591 x and then " crc True", 600
    // characters in all. A reader that took it in pieces could mistake its tail for a line of its
    // own and set crc. Every line ends in CR LF, and the CR must not become part of "good".
    std::string text = "# comment\r\nbit_rate 256\r\nunknown 5\r\ncrc\r\nbit_rate abc\r\n"
                       "bit_rate 12x\r\n" + std::string(600 - 9, 'x') + " crc True\r\nname good\r\n";
    gutest::writeFile(dir + "/bad.conf", text);
    EXPECT_EQ(guReadSetup((dir + "/bad.conf").c_str(), options), 1);
    EXPECT_EQ(bit_rate, 256);
    EXPECT_EQ(crc, 0);
    EXPECT_STREQ(name, "good");

    // A line end in a string would make a line of its own: not written.
    _xguFree(name);
    // Written as it is, this value would add a second bit_rate line with 320. The write returns 0
    // to report the refused row, yet the rows that can be written are in the file.
    name = xguStrClone("x\nbit_rate 320");
    bit_rate = 128;
    EXPECT_EQ(guWriteSetup((dir + "/lines.conf").c_str(), options), 0);
    EXPECT_EQ(gutest::readFile(dir + "/lines.conf"), "bit_rate 128\ncrc False\n");
    // Cleared so that the 128 checked next can only have come from the file.
    bit_rate = 0;
    EXPECT_EQ(guReadSetup((dir + "/lines.conf").c_str(), options), 1);
    EXPECT_EQ(bit_rate, 128);
    // A last backslash would join the next line: in quotes it does not.
    _xguFree(name);
    name = xguStrClone("dir\\");
    EXPECT_EQ(guWriteSetup((dir + "/lines.conf").c_str(), options), 1);
    // Inside the quotes the backslash stands once, without an escape, and the closing quote keeps
    // it from being the last byte of the line.
    EXPECT_EQ(gutest::readFile(dir + "/lines.conf"), "bit_rate 128\ncrc False\nname \"dir\\\"\n");
    _xguFree(name);
    name = xguStrClone("\x95\\");  // a Shift_JIS trail byte is no backslash
    EXPECT_EQ(guWriteSetup((dir + "/lines.conf").c_str(), options), 1);
    // Here 0x5C is the second byte of a character, so the line does not end in a backslash and the
    // value needs no quotes.
    EXPECT_EQ(gutest::readFile(dir + "/lines.conf"), "bit_rate 128\ncrc False\nname \x95\\\n");
    _guFreeOptionsAndValues(options, 1);
}

// The literals in this source are UTF-8. Converting them gives the exact bytes of the other code
// while the text stays readable here.
std::string sjis(const char *utf8) { return gutest::iconvOrDie("UTF-8", "SHIFT_JIS", utf8); }
std::string euc(const char *utf8) { return gutest::iconvOrDie("UTF-8", "EUC-JP", utf8); }

// The bytes later pass through c_str(), so a text must not contain a NUL byte.
struct SetupText {
    const char *what;
    std::string bytes;
};

// Texts a setup file gives back byte for byte in any locale: blanks, tabs,
// '#' and quotes after bytes the trail-byte rule takes for Shift_JIS lead
// bytes (the 0x9F of UTF-8 'ß', the 0xFA of Shift_JIS 0x93FA, the 0xFC of
// EUC-JP 0xC6FC), runs and ends of blanks, backslashes.
std::vector<SetupText> everyLocaleTexts()
{
    // The literal with "Stra" is split after \x9f because a hex escape takes every hex digit that
    // follows it, and the e would be read as part of the number.
    return {
        {"UTF-8 ß and a blank", "Fu\xc3\x9f ball"},
        {"UTF-8 É and a blank", "CAF\xc3\x89 BAR"},
        {"UTF-8 ß and a tab", "Fu\xc3\x9f\tball"},
        {"UTF-8 runs and ends of blanks", "  Stra\xc3\x9f" "e  zwei \xc3\x9f "},
        {"UTF-8 ß before #, quotes, backslash", "\xc3\x9f#1 \xc3\x9f\"x\xc3\x9f\" \xc3\x9f'\xc3\x9f\\"},
        {"Shift_JIS 日 本", sjis("日 本")},
        {"Shift_JIS 表 (trail 0x5C), a tab, a last blank", sjis("表\t示 ")},
        {"Shift_JIS # and quotes after 日", sjis("日#\"本\"日")},
        {"EUC-JP 日 本", euc("日 本")},
        {"EUC-JP a tab, #, a last blank", euc("日\t本#語 ")},
        {"a last blank", "end "},
        {"a last backslash", "C:\\dir\\"},
        {"a backslash and a blank last", "a\\ "},
        {"escapes as text", "back\\slash\\ \\\\x"},
        {"# first", "#not a comment"},
        {"quotes", "say \"hi\" 'x'"},
        {"in quotes as a whole", "\"all  in quotes\""},
        {"one quote", "\""},
        {"a tab alone", "\t"},
    };
}

// What a row of 192 bytes keeps of text: its longest prefix of whole
// characters of the locale (by the C library) within 191 bytes.
std::string rowCut(const std::string &text)
{
    size_t keep = 0;
    // Resets the shift state mblen keeps between calls, so the count does not depend on a text
    // measured earlier.
    mblen(nullptr, 0);
    while (keep < text.size()) {
        // The length of a character follows the locale in force, so the expected value is right
        // only if the locale was set before this call.
        int n = mblen(text.c_str() + keep, text.size() - keep);
        // mblen gives -1 for bytes that form no character in this locale, as when Shift_JIS text
        // is measured under UTF-8. Counting such a byte as one character keeps the loop moving.
        if (n <= 0) n = 1;
        // Stops before the character that would not fit whole. With 3-byte characters 63 of them
        // make 189 bytes, and the next would reach 192, past the 191 that leave room for the NUL.
        if (keep + n > GU_OPTION_VALUE_SIZE - 1) break;
        keep += n;
    }
    return text.substr(0, keep);
}

// The caller states how many characters the unit has, because its size() counts bytes. Only whole
// units are added, so the result may run over: 600 characters in units of 7 give 86 units, or 602
// characters.
std::string repeatedTo(const std::string &unit, int characters, int unit_characters)
{
    std::string text;
    for (int n = 0; n < characters; n += unit_characters) text += unit;
    return text;
}

// Writes each text as a string option (and the last but one as a string
// buffer too) through path, and reads them into fresh rows.
void writeAndRead(Findings &f, const std::vector<SetupText> &texts, const std::string &path)
{
    // The index n - 2 below is unsigned, so the list must hold at least two texts.
    size_t n = texts.size();
    std::vector<std::string> keys;
    // All keys exist before the first row takes a c_str(). Adding keys later could move the
    // strings and leave the rows with dangling labels.
    for (size_t k = 0; k < n; k++) keys.push_back("t" + std::to_string(k));
    // Sized once and never grown, because the rows keep the addresses of the elements.
    std::vector<char *> out(n), in(n);
    // "old" is a text that none of the cases use, so a row that is not read back is told apart
    // from one that is.
    char out_buf[GU_OPTION_VALUE_SIZE], in_buf[GU_OPTION_VALUE_SIZE] = "old";
    guStrCopy(out_buf, sizeof out_buf, texts[n - 2].bytes.c_str());
    std::vector<guOption> out_rows, in_rows;
    for (size_t k = 0; k < n; k++) {
        out[k] = xguStrClone(texts[k].bytes.c_str());
        in[k] = xguStrClone("old");
        out_rows.push_back({"", nullptr, "", keys[k].c_str(), GU_TYPE_STRING, 0, 0, &out[k], nullptr});
        in_rows.push_back({"", nullptr, "", keys[k].c_str(), GU_TYPE_STRING, 0, 0, &in[k], nullptr});
    }
    out_rows.push_back({"", nullptr, "", "buffer", GU_TYPE_STRING_BUFFER, 0, 0, out_buf, nullptr});
    in_rows.push_back({"", nullptr, "", "buffer", GU_TYPE_STRING_BUFFER, 0, 0, in_buf, nullptr});
    guOptions *writer = guAllocOptions((int)out_rows.size(), out_rows.data());
    guOptions *reader = guAllocOptions((int)in_rows.size(), in_rows.data());
    f.expectEq(guWriteSetup(path.c_str(), writer), 1, "written");
    f.expectEq(guReadSetup(path.c_str(), reader), 1, "read");
    // Compared as hex so that a failure shows the bytes themselves, whatever code the text is in.
    // The expected side is cut by rowCut() because the writer was given the full text.
    for (size_t k = 0; k < n; k++)
        f.expectEq(gutest::hexBytes(gutest::text(in[k])), gutest::hexBytes(rowCut(texts[k].bytes)), texts[k].what);
    f.expectEq(gutest::hexBytes(in_buf), gutest::hexBytes(rowCut(out_buf)), "string buffer");
    _guFreeOptionsAndValues(writer, 1);
    _guFreeOptionsAndValues(reader, 1);
}

TEST(guWriteSetup, TextsComeBackAsWrittenInEveryLocale)
{
    struct Locale {
        const char *name;
        const char *charset;  // of its texts, for iconv
    };
    // Each locale is paired with the name iconv uses for its character code.
    const Locale locales[] = {
        {"C.UTF-8", "UTF-8"}, {"ja_JP.UTF-8", "UTF-8"}, {"ja_JP.SJIS", "SHIFT_JIS"}, {"ja_JP.eucJP", "EUC-JP"}};
    std::string dir = gutest::realScratchDir("setup_every_locale");
    for (const Locale &locale : locales) {
        SCOPED_TRACE(locale.name);
        // Texts in the locale's own code: ポ is 0x837C in Shift_JIS, its
        // trail byte a '|'; 600 characters, with blanks, tabs and '#' and
        // without, come back cut to whole characters.
        auto own = [&](const std::string &utf8) { return gutest::iconvOrDie("UTF-8", locale.charset, utf8); };
        std::vector<SetupText> texts = everyLocaleTexts();
        // The order of these three matters: writeAndRead() also sends the last but one text
        // through the string buffer, and that has to be the long one with blanks, tabs and '#'.
        texts.push_back({"ポップ in the locale's code", own("ポップ・ロック")});
        texts.push_back({"600 characters with blanks, tabs, #", own(repeatedTo("日本語 #ab\t表 ", 600, 10))});
        texts.push_back({"600 characters without", own(repeatedTo("ポップ音楽表x", 600, 7))});
        EXPECT_EQ(gutest::inChild([&](Findings &f) {
            setenv("LANG", locale.name, 1);
            // rowCut() measures characters with mblen, which follows the C library's locale and
            // not the LANG variable, so both are set, and before the first text is measured.
            f.expect(gutest::useTestLocale(locale.name), "locale");
            writeAndRead(f, texts, dir + "/" + locale.name + ".conf");
        }), "");
    }
}

TEST(guWriteSetup, ValuesKeepTheFormOtherReadersTake)
{
    // Escapes as the line writer makes them where they read back, escaped
    // blanks where runs or ends of blanks need them, quotes for the rest.
    std::string path = gutest::realScratchDir("setup_forms") + "/app.conf";
    // Heap copies, since the container's release frees them. A single blank inside a value, as in
    // the first, needs no escape, while the two blanks and the last blank of the second each get a
    // backslash.
    char *texts[] = {xguStrClone("Fu\xc3\x9f ball"), xguStrClone("a  b "), xguStrClone("#1 \"x\""),
                     xguStrClone("a\tb"), xguStrClone("dir\\"), xguStrClone("Fu\xc3\x9f ")};
    const char *keys[] = {"u", "b", "h", "t", "d", "e"};
    std::vector<guOption> rows;
    for (int k = 0; k < 6; k++) rows.push_back({"", nullptr, "", keys[k], GU_TYPE_STRING, 0, 0, &texts[k], nullptr});
    guOptions *options = guAllocOptions(6, rows.data());
    EXPECT_EQ(guWriteSetup(path.c_str(), options), 1);
    // The tab and the last backslash go into quotes. So does the last blank after ß: its final
    // byte 0x9F counts as a Shift_JIS lead byte, so a backslash put behind it would be taken for a
    // trail byte.
    EXPECT_EQ(gutest::readFile(path), "u Fu\xc3\x9f ball\n"
                                      "b a\\ \\ b\\ \n"
                                      "h \\#1 \\\"x\\\"\n"
                                      "t \"a\tb\"\n"
                                      "d \"dir\\\"\n"
                                      "e \"Fu\xc3\x9f \"\n");
    _guFreeOptionsAndValues(options, 1);
}

TEST(guReadSetup, LinesOfEarlierWritersAndByHand)
{
    struct Case {
        const char *what;
        const char *line;
        const char *value;
    };
    // A '#' starts a comment unless it is escaped or stands in quotes that close the value. In "a
    // # b" c the quotes do not end the value, so the comment begins at '#' and "a remains with its
    // quote. In "My Song" # note only a comment follows the closing quote, so the quotes come off.
    // The last case has a backslash before the line end, which joins both lines into "a bc".
    const Case cases[] = {
        {"escaped blanks", "v a\\ \\ b\\ \n", "a  b "},
        {"an escaped blank alone", "v \\ \n", " "},
        {"escaped # and quotes", "v \\#x\\ \\\"y\\\"\n", "#x \"y\""},
        {"an escaped tab is a blank, as it was", "v a\\\tb\n", "a b"},
        {"a quote inside stays", "v 12\" single # note\n", "12\" single"},
        {"quotes not closing the line stay", "v \"a # b\" c\n", "\"a"},
        {"quotes before a comment come off", "v \"My Song\" # note\n", "My Song"},
        {"quotes around the value come off", "v \"My  Song\"  \n", "My  Song"},
        {"a joined line", "v \"a b\\\nc\"\n", "a bc"},
    };
    std::string path = gutest::realScratchDir("setup_earlier") + "/app.conf";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Must be a heap string, since reading replaces it. If the line were skipped, "old" would
        // remain and fail the comparison.
        char *value = xguStrClone("old");
        guOption rows[] = {{"", nullptr, "", "v", GU_TYPE_STRING, 0, 0, &value, nullptr}};
        guOptions *options = guAllocOptions(1, rows);
        gutest::writeFile(path, c.line);
        EXPECT_EQ(guReadSetup(path.c_str(), options), 1);
        EXPECT_EQ(gutest::text(value), c.value);
        _guFreeOptionsAndValues(options, 1);
    }
}

// Names come in the order readdir gives, so a comparison with a list of several names would need
// sorting. A folder that cannot be opened gives an empty list.
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

TEST(guWriteSetup, AFailedWriteLeavesTheOldFile)
{
    std::string dir = gutest::realScratchDir("setup_atomic");
    std::string path = dir + "/app.conf";
    const std::string old_text = "bit_rate 96\n# the old file\n";
    gutest::writeFile(path, old_text);
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, write() fails with EFBIG and the library has to deal with the error.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 64 bytes. An ordinary process cannot raise its hard limit
        // again, which is one more reason to do this in a child.
        struct rlimit limit = {64, 64};
        f.expect(setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
        // Long enough to pass 64 bytes even after the value is cut to what a row can hold.
        char *title = xguStrClone(std::string(300, 't').c_str());
        guOption rows[] = {{"-t", nullptr, "", "title", GU_TYPE_STRING, 0, 0, &title, nullptr}};
        guOptions *options = guAllocOptions(1, rows);
        f.expectEq(guWriteSetup(path.c_str(), options), 0, "cut off by the size limit");
        _guFreeOptionsAndValues(options, 1);
    }), "");
    EXPECT_EQ(gutest::readFile(path), old_text);
    // The old file must be the only entry, so a failed write may not leave a temporary file
    // behind.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"app.conf"});

    long bit_rate = 160;
    guOption rows[] = {{"-br", nullptr, "", "bit_rate", GU_TYPE_LONG, 0, 0, &bit_rate, nullptr}};
    guOptions *options = guAllocOptions(1, rows);
    // On Linux, writes to this device fail with ENOSPC, so the call must report the error although
    // opening the device works.
    EXPECT_EQ(guWriteSetup("/dev/full", options), 0);

    // The mode stays; a symbolic link is written through.
    chmod(path.c_str(), 0640);
    std::string link = dir + "/link.conf";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(guWriteSetup(link.c_str(), options), 1);
    EXPECT_EQ(gutest::readFile(path), "bit_rate 160\n");
    struct stat st;
    // lstat looks at the link itself. Had the new file been renamed onto the link's name, a
    // regular file would be found here and the target would still hold the old text.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    _guFreeOptions(options);
}

// The debug line that names the stored setup path, captured.
std::string gu_captured;
// Appends, because the wanted line arrives among other debug output.
void capture(const char *text) { gu_captured += text; }

// Sets the global setup and returns the path the library settled on, read from its debug output.
// The print function and the debug level must be in place before guSetSetup runs, and both are put
// back so that later calls print nothing into the capture.
std::string storedSetup(const char *name)
{
    gu_captured.clear();
    guSetPrintFunc(capture);
    guSetDebugLevel(80);
    guSetSetup(name);
    guSetDebugLevel(0);
    guSetPrintFunc(nullptr);
    size_t at = gu_captured.find("gu_setup_file = ");
    if (at == std::string::npos) return "(none)";
    size_t start = at + strlen("gu_setup_file = ");
    // If the line end is missing, find() gives npos and the count becomes so large that substr
    // returns the rest of the text.
    return gu_captured.substr(start, gu_captured.find('\n', start) - start);
}

TEST(guSetSetup, WhereTheGlobalSetupLives)
{
    std::string home = gutest::realScratchDir("setup_where");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", home.c_str(), 1);
        f.expectEq(storedSetup("app.conf"), home + "/app.conf", "relative");
        f.expectEq(storedSetup("conf/app.conf"), home + "/app.conf", "only the base name");
        f.expectEq(storedSetup("/etc/app.conf"), "/etc/app.conf", "absolute");
        // Refers to the setup stored by the call just above, /etc/app.conf. The folders differ and
        // only the base names are compared, so the order of these lines matters.
        f.expectEq(guIsGlobalSetup("/any/where/app.conf"), 1, "same base name");
        f.expectEq(guIsGlobalSetup("app.confx"), 0, "another base name");
        f.expectEq(guIsGlobalSetup("dir/"), 0, "no base name");
        f.expectEq(storedSetup(nullptr), "(none)", "NULL");
        f.expectEq(guIsGlobalSetup("/etc/app.conf"), 0, "no global setup");
        guSetApplicationId("player");
        int id_depend = 1;
        // With the application folder created, a relative name goes to .player_dir under HOME and
        // no longer to HOME itself.
        guCreateApplicationDir(&id_depend, nullptr);
        f.expectEq(storedSetup("app.conf"), home + "/.player_dir/app.conf", "application folder");
    }), "");
}

TEST(guExit, WritesTheGlobalSetupOnANormalEndFirst)
{
    std::string dir = gutest::realScratchDir("setup_exit");
    std::string prefs = dir + "/config/guOption_setup_test/preferences";
    auto scenario = [&](int status) {
        return gutest::inChild([&](Findings &f) {
            setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
            // The callback is a lambda without captures, so it can reach only static variables.
            // That is why the path is copied into one too.
            static std::string seen;
            static std::string prefs_path;
            prefs_path = prefs;
            // The callback reads the preferences at the moment it runs. Finding the values there
            // proves that the setup was written before the exit callbacks were called.
            guAddExitCallback([](void *) { seen = gutest::readFile(prefs_path); }, nullptr);
            guOption rows[] = {
                {"-br", nullptr, "", "bit_rate", GU_TYPE_LONG, 0, 0, nullptr, "@160"},
                {"-t", nullptr, "", "title", GU_TYPE_STRING, 0, 0, nullptr, "song"},
            };
            long bit_rate = 0;
            char *title = nullptr;
            rows[0].value = &bit_rate;
            rows[1].value = &title;
            // Applies the default texts, so bit_rate becomes 160 from "@160" and title becomes
            // "song". The row values had to be filled in before this call.
            guOptions *options = guInitOptions(2, rows);
            _guSetStartupOptions(options);
            guSetSetup((dir + "/app.conf").c_str());
            // With an exit function that does nothing, guExit returns, and the child can still
            // check what happened.
            guSetExitFunc([](int) {});
            guExit(status);
            if (status == 0) {
                // A preferences line has a type letter, the key and the value: l for a long, s for
                // a string.
                f.expect(seen.find("l bit_rate 160\n") != std::string::npos, "callback saw: " + seen);
                f.expect(seen.find("s title song\n") != std::string::npos, "title written");
            } else {
                f.expectEq(seen, "", "nothing written");
            }
            f.expectEq(guIsGlobalSetup("app.conf"), 0, "the name is released");
        });
    };
    // The failing status goes first. Both runs share one folder, so after a run with status 0 the
    // file would exist and the check for its absence would mean nothing.
    EXPECT_EQ(scenario(1), "");
    EXPECT_FALSE(guExists(prefs.c_str()));
    EXPECT_EQ(scenario(0), "");
    EXPECT_TRUE(guExists(prefs.c_str()));
}

TEST(guReadSetup, ThePreferencesFile)
{
    std::string dir = gutest::realScratchDir("setup_prefs_file");
    std::string folder = dir + "/config/guOption_setup_test";
    // Each call writes one key from a child of its own, so nothing but the file carries over from
    // the first write to the second.
    auto write = [&](const char *key, int value) {
        return gutest::inChild([&](Findings &f) {
            setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
            guSetSetup("/x/app.conf");
            guOption rows[] = {{"", nullptr, "", key, GU_TYPE_INT, 0, 0, &value, nullptr}};
            guOptions *options = guAllocOptions(1, rows);
            f.expectEq(guWriteSetup("app.conf", options), 1, std::string("write ") + key);
            _guFreeOptions(options);
        });
    };
    EXPECT_EQ(write("first", 1), "");
    EXPECT_EQ(write("second", 2), "");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Folder and file are open to their owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((folder + "/preferences").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = gutest::readFile(folder + "/preferences");
    // The second write knew only the key "second", so finding "first" here shows that a write
    // keeps the entries it has no row for.
    EXPECT_NE(text.find("i first 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("i second 2\n"), std::string::npos) << text;

    // Two good lines surround the bad ones, so the reader must go on after damage. %20 stands for
    // the blank in "other key", since a bare blank would end the key.
    gutest::writeFile(folder + "/preferences",
                      "i rate 5\ndamaged line\ni bad 12x\ns word hello\ni other%20key 7\n");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        guSetSetup("/x/app.conf");
        // bad and word start at -1, a value that appears nowhere in the file, so it shows that the
        // reader left them alone instead of storing 0 or 12.
        int rate = 0, bad = -1, word = -1, other = 0;
        guOption rows[] = {
            {"", nullptr, "", "rate", GU_TYPE_INT, 0, 0, &rate, nullptr},
            {"", nullptr, "", "bad", GU_TYPE_INT, 0, 0, &bad, nullptr},
            {"", nullptr, "", "word", GU_TYPE_INT, 0, 0, &word, nullptr},
            {"", nullptr, "", "other key", GU_TYPE_INT, 0, 0, &other, nullptr},
        };
        guOptions *options = guAllocOptions(4, rows);
        f.expectEq(guReadSetup("app.conf", options), 1, "read");
        f.expectEq(rate, 5, "rate");
        f.expectEq(bad, -1, "a damaged number is absent");
        f.expectEq(word, -1, "a string asked as a number is absent");
        f.expectEq(other, 7, "escaped key");
        _guFreeOptions(options);
    }), "");
}

TEST(guReadSetup, NeitherPlugInLinksTheSetupCode)
{
    if (!gutest::haveProgram("nm")) GTEST_SKIP() << "nm not installed";
    for (const char *plugin : {GU_DECPLUG_PATH, GU_ENCPLUG_PATH}) {
        // -C turns C++ symbols back into readable names, so the plain searches below work.
        gutest::CommandResult r = gutest::runCommand({"nm", "-C", plugin});
        // Checked first, because an nm that failed would give no output and every search below
        // would then succeed for the wrong reason.
        ASSERT_EQ(r.status, 0) << plugin;
        EXPECT_EQ(r.out.find("guReadSetup"), std::string::npos) << plugin;
        EXPECT_EQ(r.out.find("guWriteSetup"), std::string::npos) << plugin;
        EXPECT_EQ(r.out.find("guPlatformPrefs"), std::string::npos) << plugin;
        EXPECT_EQ(r.out.find("guGetOptionValue"), std::string::npos) << plugin;
        EXPECT_EQ(r.out.find("guPrintMan"), std::string::npos) << plugin;
    }
}

}  // namespace
