// Text lines, columns, escaping writers and setup lines, on streams and
// strings.
#include "guBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guTestSupport.h"
#include "kanjiSupport.h"

namespace {

using gutest::fileWith;

// The expected outcome of one call: the number of bytes stored, or -1 with an empty string at the
// end.
struct Piece {
    int result;
    std::string text;
};

struct LineCase {
    const char *what;
    std::string input;
    int size;
    std::vector<Piece> pieces;  // each call in turn; the last is the end
};

TEST(guFGetNLine, LogicalLinesOfEveryKind)
{
    // A line end closes a line only once something other than blanks has come, so "  \nx" yields "
    // x" and empty or comment lines disappear. Backslashes before other characters stay in the
    // text for the column readers to resolve. In the Shift_JIS row, 0x5C is the second half of a
    // character and must not join the lines as a backslash would.
    const std::vector<LineCase> cases = {
        {"LF", "a b\nc\n", 192, {{3, "a b"}, {1, "c"}, {-1, ""}}},
        {"CR", "a b\rc\r", 192, {{3, "a b"}, {1, "c"}, {-1, ""}}},
        {"CR LF", "a b\r\nc\r\n", 192, {{3, "a b"}, {1, "c"}, {-1, ""}}},
        {"LF CR is two line ends", "a\n\rb\n", 192, {{1, "a"}, {1, "b"}, {-1, ""}}},
        {"no final line end", "x\nabc", 192, {{1, "x"}, {3, "abc"}, {-1, ""}}},
        {"empty file", "", 192, {{-1, ""}}},
        {"backslash before CR LF joins", "abc\\\r\ndef\r\n", 192, {{6, "abcdef"}, {-1, ""}}},
        {"comment and empty lines first", "# note\n\na b\n", 192, {{3, "a b"}, {-1, ""}}},
        {"blanks then a line", "  \nx\n", 192, {{3, "  x"}, {-1, ""}}},
        {"comment after a word ends the line", "a b # c\nd\n", 192, {{4, "a b "}, {1, "d"}, {-1, ""}}},
        {"escaped comment sign stays", "a\\#b\n", 192, {{4, "a\\#b"}, {-1, ""}}},
        {"size 4 keeps the d", "abcdef\n", 4, {{3, "abc"}, {3, "def"}, {-1, ""}}},
        {"0xFF is a byte, not the end", "a\xff\nb", 192, {{2, "a\xff"}, {1, "b"}, {-1, ""}}},
        {"Shift_JIS 0x5C trail before a line end", "\x95\x5c\nx\n", 192, {{2, "\x95\x5c"}, {1, "x"}, {-1, ""}}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *fp = fileWith(c.input);
        ASSERT_NE(fp, nullptr);
        for (const Piece &p : c.pieces) {
            char buf[256];
            // The filler makes a missing terminator visible, because the text would then run on
            // into the Zs. At the end of the stream the reader must also store an empty string.
            memset(buf, 'Z', sizeof buf);
            EXPECT_EQ(guFGetNLine(buf, c.size, fp), p.result);
            EXPECT_EQ(std::string(buf), p.text);
        }
        fclose(fp);
    }
}

TEST(guFGetNLine, SizesBelowOneStoreNothing)
{
    FILE *fp = fileWith("abc\n");
    char buf[4] = {'Z', 'Z', 'Z', 'Z'};
    EXPECT_EQ(guFGetNLine(buf, 0, fp), -1);
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_EQ(guFGetNLine(nullptr, 4, fp), -1);
    EXPECT_EQ(guFGetNLine(buf, 4, nullptr), -1);
    // The refused calls above consumed nothing, so the whole "abc" is still there.
    EXPECT_EQ(guFGetNLine(buf, 4, fp), 3);
    fclose(fp);
    // A buffer of one byte holds no text: the bytes pass, so a caller
    // reading until the end gets there.
    fp = fileWith("ab\ncd");
    // The limit of 100 turns a reader that makes no progress into a failed test instead of an
    // endless loop.
    int calls = 0;
    while (guFGetNLine(buf, 1, fp) >= 0 && calls < 100) calls++;
    EXPECT_LT(calls, 100);
    rewind(fp);
    calls = 0;
    while (guFGetNString(buf, 1, fp) != nullptr && calls < 100) calls++;
    EXPECT_LT(calls, 100);
    fclose(fp);
}

TEST(guFGetNLine, AMebibyteLineComesBackWholeInPieces)
{
    std::string line;
    // The letters repeat with a period of 26, which does not divide the 191 bytes of a piece, so
    // lost or repeated pieces show up in the joined text.
    for (int i = 0; i < 1 << 20; i++) line += (char)('a' + i % 26);
    FILE *fp = fileWith(line + "\nnext\n");
    std::string joined;
    char buf[192];
    int n;
    // Carries state from call to call: the reader sets it when the buffer filled up before the
    // line ended, and on the next call takes it as the sign that it is continuing that line. It
    // has to start at 0.
    int cut = 0;
    int pieces = 0;
    do {
        n = _guFGetNLinePart(buf, (int)sizeof buf, fp, &cut);
        // Must be an ASSERT: it leaves the loop if the stream ends while cut is still set.
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 191);
        joined += buf;
        pieces++;
    } while (cut);
    EXPECT_EQ(joined, line);
    // 1048576 bytes make 5489 full pieces of 191 and one of 177. The line end goes with that last
    // piece, so the next call begins at "next".
    EXPECT_EQ(pieces, (1 << 20) / 191 + 1);
    EXPECT_EQ(guFGetNLine(buf, (int)sizeof buf, fp), 4);
    EXPECT_STREQ(buf, "next");
    fclose(fp);
}

TEST(guFGetNLine, TheRestOfACutLineIsNotALineOfItsOwn)
{
    // The piece ends inside the blanks; the comment then ends the line
    // instead of pulling the next one into it.
    FILE *fp = fileWith("abcd  # c\nnext\n");
    char buf[6];
    int cut = 0;
    // Five characters fit, "abcd" and the first blank. The second call finds one blank and then
    // the comment; read as a fresh line, that would be skipped and "next" would be joined to the
    // blank.
    EXPECT_EQ(_guFGetNLinePart(buf, (int)sizeof buf, fp, &cut), 5);
    EXPECT_EQ(cut, 1);
    EXPECT_EQ(_guFGetNLinePart(buf, (int)sizeof buf, fp, &cut), 1);
    EXPECT_STREQ(buf, " ");
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(guFGetNLine(buf, (int)sizeof buf, fp), 4);
    EXPECT_STREQ(buf, "next");
    fclose(fp);
}

TEST(guFGetSetupLine, QuotedValuesAsTheyStand)
{
    const std::vector<LineCase> cases = {
        {"# and backslashes inside", "k \"a #b\\\"  \nx\n", 256, {{11, "k \"a #b\\\"  "}, {1, "x"}, {-1, ""}}},
        {"a last backslash joins nothing", "k \"a\\\"\r\nx", 256, {{6, "k \"a\\\""}, {1, "x"}, {-1, ""}}},
        {"not closing the line: the comment ends it", "k \"a # b\" c\nx\n", 256, {{5, "k \"a "}, {1, "x"}, {-1, ""}}},
        {"not closing the line: a last backslash joins", "k \"a\\\ny\"\n", 256, {{6, "k \"ay\""}, {-1, ""}}},
        {"not after the name", "k a \"b # c\"\n", 256, {{7, "k a \"b "}, {-1, ""}}},
        {"after an escaped name", "k\\ x \"b # c\"\n", 256, {{8, "k\\ x \"b "}, {-1, ""}}},
        {"cut, the rest waits", "k \"abcdef\"\n", 6, {{5, "k \"ab"}, {5, "cdef\""}, {-1, ""}}},
        {"cut after a comment: the line ends there", "k \"a #bcdef\n", 6, {{5, "k \"a "}, {-1, ""}}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *fp = fileWith(c.input);
        ASSERT_NE(fp, nullptr);
        int cut = 0;
        for (const Piece &p : c.pieces) {
            char buf[256];
            memset(buf, 'Z', sizeof buf);
            EXPECT_EQ(_guFGetSetupLinePart(buf, c.size, fp, &cut), p.result);
            EXPECT_EQ(std::string(buf), p.text);
        }
        fclose(fp);
    }
    // The plain reader keeps its comments.
    FILE *fp = fileWith("k \"a # b\"\n");
    char buf[64];
    EXPECT_EQ(guFGetNLine(buf, (int)sizeof buf, fp), 5);
    EXPECT_STREQ(buf, "k \"a ");
    fclose(fp);
}

TEST(guSetupLine, EveryTextWithoutALineEndReadsBack)
{
    // Each byte after each kind of byte before it, as a value between two
    // characters, first and last.
    std::string bytes;
    for (int c = 1; c < 256; c++)
        if (c != '\n' && c != '\r') bytes += (char)c;
    for (char before : bytes) {
        for (char c : bytes) {
            for (const std::string &text : {std::string{'a', before, c, 'b'}, std::string{before, c},
                                            std::string{c, before, ' '}}) {
                char *line = _xguSetupLine("key", text.c_str());
                ASSERT_NE(line, nullptr) << gutest::hexBytes(text);
                std::string file = std::string(line) + "\nnext 1\n";
                FILE *fp = fmemopen(&file[0], file.size(), "r");
                std::string got(GU_SETUP_VALUE_BUF_SIZE, '\0');
                char read[512];
                char name[GU_SETUP_NAME_BUF_SIZE];
                int cut = 0;
                ASSERT_GE(_guFGetSetupLinePart(read, (int)sizeof read, fp, &cut), 0);
                EXPECT_EQ(guSScanSetup(read, name, &got[0]), 2);
                EXPECT_STREQ(name, "key");
                EXPECT_EQ(gutest::hexBytes(got.c_str()), gutest::hexBytes(text)) << line;
                EXPECT_EQ(_guFGetSetupLinePart(read, (int)sizeof read, fp, &cut), 6);
                fclose(fp);
                _xguFree(line);
            }
        }
    }
    EXPECT_EQ(_xguSetupLine("key", "a\nb"), nullptr);
    EXPECT_EQ(_xguSetupLine("key", "a\r"), nullptr);
    EXPECT_EQ(_xguSetupLine("key", ""), nullptr);
    EXPECT_EQ(_xguSetupLine("my key", "a"), nullptr);
    EXPECT_EQ(_xguSetupLine(std::string(GU_SETUP_NAME_BUF_SIZE, 'k').c_str(), "a"), nullptr);
    EXPECT_EQ(_xguSetupLine("key", std::string(GU_SETUP_VALUE_BUF_SIZE, 'v').c_str()), nullptr);
    char *longest = _xguSetupLine("key", std::string(GU_SETUP_VALUE_BUF_SIZE - 1, '#').c_str());
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(strlen(longest), 4 + 2 * (GU_SETUP_VALUE_BUF_SIZE - 1u));
    _xguFree(longest);
}

struct StringCase {
    const char *what;
    std::string input;
    int size;
    std::vector<const char *> texts;  // nullptr: the end
};

// One table for the stream reader and the string reader, so both are held to the same rules. It is
// built on the first call and lives until the program ends, which makes the returned reference
// valid throughout.
const std::vector<StringCase> &physicalLineCases()
{
    // Unlike the logical lines above, empty lines come back as empty strings, and comments and
    // leading blanks are kept. A backslash before a line end still joins, and LF CR still makes
    // two line ends.
    static const std::vector<StringCase> cases = {
        {"LF", "abc\ndef", 192, {"abc", "def", nullptr}},
        {"CR", "abc\rdef\r", 192, {"abc", "def", nullptr}},
        {"CR LF", "abc\r\ndef\r\n", 192, {"abc", "def", nullptr}},
        {"LF CR", "a\n\rb", 192, {"a", "", "b", nullptr}},
        {"empty line", "\nx", 192, {"", "x", nullptr}},
        {"comments and blanks stay", "  # x\n", 192, {"  # x", nullptr}},
        {"backslash joins", "ab\\\ncd\n", 192, {"abcd", nullptr}},
        {"backslash before CR LF joins", "ab\\\r\ncd", 192, {"abcd", nullptr}},
        {"size 4 keeps the d", "abcdef\n", 4, {"abc", "def", nullptr}},
        {"0xFF", "\xff\xff\n", 192, {"\xff\xff", nullptr}},
        {"empty input", "", 192, {nullptr}},
    };
    return cases;
}

TEST(guFGetNString, OnePhysicalLineAtATime)
{
    for (const StringCase &c : physicalLineCases()) {
        SCOPED_TRACE(c.what);
        FILE *fp = fileWith(c.input);
        for (const char *want : c.texts) {
            char buf[256];
            char *got = guFGetNString(buf, c.size, fp);
            if (want == nullptr) {
                EXPECT_EQ(got, nullptr);
            } else {
                // The reader hands back the caller's own buffer on success, as fgets does, and
                // null at the end.
                ASSERT_EQ(got, buf);
                EXPECT_EQ(std::string(buf), want);
            }
        }
        fclose(fp);
    }
    char buf[8];
    EXPECT_EQ(guFGetNString(buf, 8, nullptr), nullptr);
}

TEST(guSGetNString, TheSameOnAStringWithItsPosition)
{
    for (const StringCase &c : physicalLineCases()) {
        SCOPED_TRACE(c.what);
        // The string reader keeps no state; the position is the pointer it returns, which the loop
        // passes to the next call. After the last line it is still non-null, and the call after
        // that reports the end.
        const char *at = c.input.c_str();
        for (const char *want : c.texts) {
            char buf[256];
            const char *next = at ? guSGetNString(buf, c.size, at) : nullptr;
            if (want == nullptr) {
                EXPECT_EQ(next, nullptr);
                break;
            }
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(std::string(buf), want);
            // Each call that delivers a line has to move forward, even for an empty line, or a
            // caller's loop would not finish.
            EXPECT_GT(next, at);
            at = next;
        }
    }
    char buf[8];
    const char *text = "abcdef";
    // The cut leaves the position on the 'd', the first character that did not fit, so the
    // following call can go on there.
    EXPECT_EQ(guSGetNString(buf, 4, text), text + 3);
    EXPECT_EQ(guSGetNString(buf, 8, nullptr), nullptr);
    EXPECT_EQ(guSGetNString(buf, 0, text), nullptr);
}

// Columns are counted from 0. result is the number of columns in the whole line, whichever one was
// asked for, or -1 with an empty text if the line has no such column.
struct ColumnCase {
    const char *what;
    std::string input;
    int column;
    int result;
    std::string text;
};

TEST(guGetNColumn, ColumnsOnStringsAndStreams)
{
    // Quotes may open and close inside a column: in ab"c d"e the blank is protected and the quotes
    // vanish, giving "abc de". A quoted line end is kept as text, while an escaped one joins the
    // lines. In the row with "a\xff" "b" the literal is split because the b would otherwise be
    // read as a further hex digit.
    const std::vector<ColumnCase> cases = {
        {"quoted blank", "a \"b c\" d", 1, 3, "b c"},
        {"no such column", "a \"b c\" d", 3, -1, ""},
        {"two quotes make an empty column", "x \"\" y", 1, 3, ""},
        {"comment after a column", "a b # c d\nnext", 1, 2, "b"},
        {"comment line passed over", "# only\nx y", 1, 2, "y"},
        {"blank lines passed over", "\n\r\n  \nx", 0, 1, "x"},
        {"escaped quote", "a\\\"b c", 0, 2, "a\"b"},
        {"escaped blank and comment sign", "a\\ b\\#c d", 0, 2, "a b#c"},
        {"Shift_JIS 0x95 0x5C before a blank", "\x95\x5c x", 0, 2, "\x95\x5c"},
        {"0xFF in a bare column", "\xff\xfe z", 1, 2, "z"},
        {"0xFF in a quoted column", "\"a\xff" "b\" c", 0, 2, "a\xff" "b"},
        {"single quotes hold a double quote", "'a \"b' c", 0, 2, "a \"b"},
        {"quotes inside a column", "ab\"c d\"e f", 0, 2, "abc de"},
        {"quoted line end", "\"a\r\nb\" c", 0, 2, "a\r\nb"},
        {"backslash joins lines", "a \\\nb c", 2, 3, "c"},
        {"trailing blanks of a quoted last column stay", "x \"y  \"", 1, 2, "y  "},
        {"tabs separate", "a\tb", 1, 2, "b"},
    };
    for (const ColumnCase &c : cases) {
        SCOPED_TRACE(c.what);
        char buf[64];
        memset(buf, 'Z', sizeof buf);
        // The same input goes through the string reader and then the stream reader, with the
        // buffer refilled in between so that the second result cannot be left over from the first.
        EXPECT_EQ(guSGetNColumn(buf, (int)sizeof buf, c.column, c.input.c_str()), c.result);
        EXPECT_EQ(std::string(buf), c.text);
        FILE *fp = fileWith(c.input);
        memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(guFGetNColumn(buf, (int)sizeof buf, c.column, fp), c.result);
        EXPECT_EQ(std::string(buf), c.text);
        fclose(fp);
    }
}

TEST(guGetNColumn, CutsToTheBufferAndRefusesSmallOnes)
{
    char buf[4];
    // The column is cut to three characters, but the scan runs on to the end of the line, so the
    // count is still 2.
    EXPECT_EQ(guSGetNColumn(buf, 4, 0, "abcdef g"), 2);
    EXPECT_STREQ(buf, "abc");
    buf[0] = 'Z';
    // A one-byte buffer is refused before it is written to, unlike the missing source below, which
    // gives -1 but also stores an empty string.
    EXPECT_EQ(guSGetNColumn(buf, 1, 0, "a"), -1);
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_EQ(_guGetNColumn(buf, 4, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_STREQ(buf, "");
}

TEST(guGetNColumn, StreamLinesInTurnAndFileCounts)
{
    const std::string text = "# table\na b\n\n c d e \n'x y'\n";
    FILE *fp = fileWith(text);
    char buf[16];
    // Each call uses up one line, whichever column it asks for. The comment and the empty line are
    // passed over, so the counts are 2, 3 and 1, then -1 at the end.
    EXPECT_EQ(guFGetColumn(buf, 0, fp), 2);
    EXPECT_EQ(guFGetColumn(buf, 2, fp), 3);
    EXPECT_STREQ(buf, "e");
    EXPECT_EQ(guFGetColumn(buf, 0, fp), 1);
    EXPECT_STREQ(buf, "x y");
    EXPECT_EQ(guFGetColumn(buf, 0, fp), -1);
    fclose(fp);

    std::string path = gutest::scratchDir("text_counts") + "/table.txt";
    gutest::writeFile(path, text);
    EXPECT_EQ(guGetNumRow(path.c_str()), 3);
    // The column count comes from the first line that has data, "a b", although the next one has
    // three.
    EXPECT_EQ(guGetNumColumn(path.c_str()), 2);
    gutest::writeFile(path, "# nothing\n\n");
    // A file without data has 0 rows, which the row count keeps apart from the -1 for a file that
    // cannot be opened. The column count gives -1 for both.
    EXPECT_EQ(guGetNumRow(path.c_str()), 0);
    EXPECT_EQ(guGetNumColumn(path.c_str()), -1);
    EXPECT_EQ(guGetNumRow((path + ".missing").c_str()), -1);
    EXPECT_EQ(guGetNumColumn((path + ".missing").c_str()), -1);
}

TEST(guSGetNextNColumn, TheRestAfterTheFirstColumn)
{
    char buf[16];
    const char *line = "cmd first second";
    // The result points into the caller's line, here past the separating blank at "first". With
    // nothing after the first column it is null.
    EXPECT_EQ(guSGetNextNColumn(buf, 16, line), line + 4);
    EXPECT_STREQ(buf, "cmd");
    EXPECT_EQ(guSGetNextNColumn(buf, 16, "one"), nullptr);
    const char *quoted = "\"a b\" c";
    // After a quoted column the result is the position just behind the closing quote, so the
    // separating blank is still in front of "c".
    EXPECT_EQ(guSGetNextNColumn(buf, 16, quoted), quoted + 5);
    EXPECT_STREQ(buf, "a b");
    EXPECT_EQ(guSGetNextNColumn(buf, 16, nullptr), nullptr);
    // An empty quoted first column: the rest lies after it, never at the
    // start again (a caller walking the columns would never end).
    const char *empty = "\"\" c";
    EXPECT_EQ(guSGetNextNColumn(buf, 16, empty), empty + 2);
    EXPECT_STREQ(buf, "");

    // A first column longer than the buffer: the rest still begins after
    // all of it, never inside it.
    std::string long_line = std::string(300, 'x') + " rest";
    const char *rest = guSGetNextNColumn(buf, 16, long_line.c_str());
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, "rest");
    EXPECT_EQ(std::string(buf), std::string(15, 'x'));
}

TEST(guPutLine, EscapesWithoutSplittingPairs)
{
    FILE *fp = tmpfile();
    // Five characters and two added backslashes. The result counts the bytes written, escapes
    // included.
    EXPECT_EQ(guFPutLine("a#b\"c", fp), 7);
    rewind(fp);
    char got[16] = {};
    EXPECT_EQ(fread(got, 1, sizeof got, fp), 7u);
    EXPECT_STREQ(got, "a\\#b\\\"c");
    fclose(fp);

    char buf[8];
    // An escape and its character go in together or not at all. The second pair would need 2 + 2
    // bytes and a terminator, 5 in all, so a size of 4 stops after the first pair and a size of 5
    // takes both.
    EXPECT_EQ(guSPutLine("##", buf, 4), 2);
    EXPECT_STREQ(buf, "\\#");
    EXPECT_EQ(guSPutLine("##", buf, 5), 4);
    EXPECT_STREQ(buf, "\\#\\#");
    // The 0x5c here is the trail byte of a two-byte character and gets no backslash of its own,
    // while the single quote after it does.
    EXPECT_EQ(guSPutLine("\x95\x5c'", buf, 8), 4);
    EXPECT_STREQ(buf, "\x95\x5c\\'");
    EXPECT_EQ(guSPutLine(nullptr, buf, 8), -1);
    EXPECT_EQ(guSPutLine("a", nullptr, 8), -1);
    EXPECT_EQ(guFPutLine(nullptr, stdout), -1);
}

TEST(guPutString, QuotesWhatTheReadersWouldSplit)
{
    char buf[16];
    // The blank forces quotes, which makes 3 + 2 bytes. The empty string is quoted as well, since
    // without quotes a reader would find no column there.
    EXPECT_EQ(guSPutString("a b", buf, 16), 5);
    EXPECT_STREQ(buf, "\"a b\"");
    EXPECT_EQ(guSPutString("", buf, 16), 2);
    EXPECT_STREQ(buf, "\"\"");
    EXPECT_EQ(guSPutString("ab", buf, 16), 2);
    EXPECT_STREQ(buf, "ab");
    // Two bytes cannot hold both quotes and a terminator, so the result is an empty string instead
    // of an opening quote with no partner.
    EXPECT_EQ(guSPutString("a b", buf, 2), 0);
    EXPECT_STREQ(buf, "");
    // A closing quote never lands after a lone escaping backslash.
    EXPECT_EQ(guSPutString("a \"", buf, 6), 4);
    EXPECT_STREQ(buf, "\"a \"");
    EXPECT_EQ(guSPutString(nullptr, buf, 16), -1);
    EXPECT_EQ(_guPutString("a", nullptr, 0, nullptr), -1);
}

// Whatever the writers produce, the column readers must give back unchanged, including quotes,
// line ends and two-byte characters. Cut output must still read as one column holding a beginning
// of the text.
TEST(guPutString, WritersAgainstReaders)
{
    const std::vector<std::string> texts = {
        "a b", "say \"hi\" now", "it's", "#x y", "back\\slash", "", "\x95\x5c", "\x95\x5c x",
        "\"a b\"", "tab\there", "two\nlines", "cr\rlf\r\n", "\\", "a ", " lead", "q'\"#\\ mix", "\xff\xfe",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        char full[64];
        int len = guSPutString(text.c_str(), full, (int)sizeof full);
        ASSERT_GT(len, 0);
        char col[64];
        EXPECT_EQ(guSGetNColumn(col, (int)sizeof col, 0, full), 1);
        EXPECT_EQ(std::string(col), text);

        FILE *fp = tmpfile();
        EXPECT_EQ(guFPutString(text.c_str(), fp), len);
        // A second column follows directly, so an unclosed quote or a stray backslash at the end
        // of the written text would swallow it and the count would not be 2.
        fputs(" next\n", fp);
        rewind(fp);
        EXPECT_EQ(guFGetNColumn(col, (int)sizeof col, 0, fp), 2);
        EXPECT_EQ(std::string(col), text);
        fclose(fp);

        // Goes through each buffer size from one byte to a little more than enough, so the cut
        // falls once at every possible place, within escapes and two-byte characters too. len is
        // at most 63, so buf[size] stays inside the 80 bytes.
        for (int size = 1; size <= len + 3; size++) {
            SCOPED_TRACE(size);
            char buf[80];
            memset(buf, 'Z', sizeof buf);
            int n = guSPutString(text.c_str(), buf, size);
            ASSERT_GE(n, 0);
            ASSERT_LT(n, size);
            EXPECT_EQ(buf[n], '\0');
            EXPECT_EQ((int)strlen(buf), n);
            // The first byte past the given size still has its filler, so the writer kept within
            // its limit.
            EXPECT_EQ(buf[size], 'Z');
            // With nothing written there is no column for the reader to find.
            if (n == 0) continue;
            EXPECT_EQ(guSGetNColumn(col, (int)sizeof col, 0, buf), 1);
            EXPECT_EQ(text.compare(0, strlen(col), col), 0) << col;
        }
    }
}

// result is 2 for a name and a value, 1 for a name alone and -1 if neither was found.
struct SetupCase {
    const char *what;
    std::string line;
    int result;
    std::string name;
    std::string value;
};

TEST(guSScanSetup, NamesAndValues)
{
    const std::vector<SetupCase> cases = {
        {"blanks around the value", "bit_rate   128  ", 2, "bit_rate", "128"},
        {"one word", "word", 1, "word", ""},
        {"one word and blanks", "word   ", 1, "word", ""},
        {"comment line", "# comment", -1, "", ""},
        {"empty line", "", -1, "", ""},
        {"blanks only", "  \t ", -1, "", ""},
        {"a run of blanks is one space", "name a   b\t c", 2, "name", "a b c"},
        {"comment after the value", "name value # comment", 2, "name", "value"},
        {"comment after the name", "name # comment", 1, "name", ""},
        {"escaped trailing blank stays", "name a\\ ", 2, "name", "a "},
        {"escaped comment sign", "name a\\#b", 2, "name", "a#b"},
        {"escaped tab is a space", "name a\\\tb", 2, "name", "a b"},
        {"tab after the name", "name\tvalue", 2, "name", "value"},
        {"line ends before anything", "\n\r\nname v", 2, "name", "v"},
        {"comment line before the name", "# c\nname v", 2, "name", "v"},
        {"line end ends the value", "name v\nother w", 2, "name", "v"},
        {"escaped line end goes on", "name \\\n v", 2, "name", "v"},
        {"Shift_JIS trail byte is no escape", "name \x95\x5c", 2, "name", "\x95\x5c"},
        {"a blank after an escaped backslash stays", "k a\\\\  ", 2, "k", "a\\ "},
        {"a blank after a trail byte 0x5C stays", "k \x95\x5c  ", 2, "k", "\x95\x5c "},
        {"a quoted value as it stands", "k  \"\t#a  \\\" \"  \r\nx", 2, "k", "\t#a  \\\" "},
        {"quotes after a trail byte", "k \"\x93\xfa \x93\xfa#\x93\xfa\"\"", 2, "k", "\x93\xfa \x93\xfa#\x93\xfa\""},
        {"empty quotes are no value", "k \"\"", 1, "k", ""},
        {"a quote alone is text", "k \"", 2, "k", "\""},
        {"quotes inside the value are text", "k a \"b  c\"", 2, "k", "a \"b c\""},
        {"quotes after an escaped name are text", "k\\ x \"a  b\"", 2, "k x", "\"a b\""},
    };
    for (const SetupCase &c : cases) {
        SCOPED_TRACE(c.what);
        char name[GU_SETUP_NAME_BUF_SIZE];
        char value[GU_SETUP_VALUE_BUF_SIZE];
        EXPECT_EQ(guSScanSetup(c.line.c_str(), name, value), c.result);
        EXPECT_EQ(std::string(name), c.name);
        EXPECT_EQ(std::string(value), c.value);
    }
}

TEST(guSScanSetup, CutsToTheBuffers)
{
    char name[4];
    char value[4];
    // Name and value are each cut to three characters. The rest of the long name is skipped and
    // does not turn into the value.
    EXPECT_EQ(guSScanNSetup("abcdef ghijkl", name, 4, value, 4), 2);
    EXPECT_STREQ(name, "abc");
    EXPECT_STREQ(value, "ghi");
    name[0] = 'Z';
    // A name buffer of one byte is refused and left untouched, while a missing line empties the
    // name before -1 is returned.
    EXPECT_EQ(guSScanNSetup("a b", name, 1, value, 4), -1);
    EXPECT_EQ(name[0], 'Z');
    EXPECT_EQ(guSScanNSetup(nullptr, name, 4, value, 4), -1);
    EXPECT_STREQ(name, "");
}

}  // namespace
