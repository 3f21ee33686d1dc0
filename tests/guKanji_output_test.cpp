// The Japanese converter's output stage: the three encoders, the character
// filter, folding and the line's byte limit.
#include <gtest/gtest.h>

#include <string>

#include "guKanji_private.h"
#include "kanjiSupport.h"

using namespace gukanji;

namespace {

class KanjiOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetKanjiState();
        startOutput(kLineSize);
    }
    void TearDown() override { resetKanjiState(); }

    static std::string line() { return std::string(state.out_line, (size_t)state._nout); }

    // Every character of text as single bytes, then the end marker.
    static std::string ascii(Encoder enc, const std::string &text)
    {
        startOutput(kLineSize);
        for (unsigned char c : text) enc(0, c);
        enc(-1, 0);
        return line();
    }
};

TEST_F(KanjiOutput, PairInEachCode)
{
    s_oconv(0x30, 0x21);
    EXPECT_EQ(line(), "\x88\x9F");
    startOutput(kLineSize);
    e_oconv(0x30, 0x21);
    EXPECT_EQ(line(), "\xB0\xA1");
    startOutput(kLineSize);
    // EUC form is taken as well: bit 7 is stripped
    j_oconv(0xB0, 0xA1);
    j_oconv(-1, 0);
    EXPECT_EQ(line(), "\x1B$B0!\x1B(B");
}

TEST_F(KanjiOutput, JisDesignations)
{
    EXPECT_EQ(ascii(j_oconv, "abc"), "abc");  // pure ASCII: no escape at all

    state.kanji_intro = '@';
    state.ascii_intro = 'J';
    startOutput(kLineSize);
    j_oconv(0x30, 0x21);
    j_oconv(0, 'x');
    j_oconv(0x30, 0x21);
    j_oconv(-1, 0);
    EXPECT_EQ(line(), "\x1B$@0!\x1B(Jx\x1B$@0!\x1B(J");
}

TEST_F(KanjiOutput, HalfWidthKanaByte)
{
    struct Case {
        Encoder enc;
        const char *want;
    } cases[] = {
        {j_oconv, "\x1B(I6\x1B(B"},
        {e_oconv, "\x8E\xB6"},
        {s_oconv, "\xB6"},
    };
    for (const Case &c : cases) {
        startOutput(kLineSize);
        c.enc(0, 0xB6);
        c.enc(-1, 0);
        EXPECT_EQ(line(), c.want);
    }
}

TEST_F(KanjiOutput, PairOutsideJisRangeClearsDetection)
{
    for (Encoder enc : {e_oconv, s_oconv}) {
        state.estab_f = 1;
        startOutput(kLineSize);
        enc(0x7F, 0x21);
        EXPECT_EQ(line(), "");
        EXPECT_EQ(state.estab_f, 0);
        EXPECT_EQ(state.lost, 1);
    }
    startOutput(kLineSize);
    j_oconv(0x7F, 0x21);
    j_oconv(-1, 0);
    EXPECT_EQ(line(), "") << "no designation for a character not written";
    EXPECT_EQ(state.lost, 1);
}

// EUC and JIS output write exactly the cells glibc's EUC-JP and
// ISO-2022-JP read, and lose every other one (CP932's NEC row 13 among
// them); Shift_JIS output writes every pair of the range.
TEST_F(KanjiOutput, EucAndJisHoldJisX0208Characters)
{
    int held = 0;
    for (int r = 0x21; r <= 0x7E; r++) {
        for (int c = 0x21; c <= 0x7E; c++) {
            std::string euc{(char)(r | 0x80), (char)(c | 0x80)}, jis = "\x1B$B" + std::string{(char)r, (char)c} + "\x1B(B";
            std::string utf8;
            bool readable = gutest::iconvText("EUC-JP", "UTF-8", euc, &utf8);
            ASSERT_EQ(gutest::iconvText("ISO-2022-JP", "UTF-8", jis, &utf8), readable) << r << " " << c;
            held += readable;
            SCOPED_TRACE(gutest::hexBytes(euc));
            startOutput(kLineSize);
            e_oconv(r, c);
            EXPECT_EQ(line(), readable ? euc : "");
            EXPECT_EQ(state.lost, readable ? 0 : 1);
            startOutput(kLineSize);
            j_oconv(r, c);
            j_oconv(-1, 0);
            EXPECT_EQ(line(), readable ? jis : "");
            EXPECT_EQ(state.lost, readable ? 0 : 1);
            startOutput(kLineSize);
            s_oconv(r, c);
            EXPECT_EQ(line().size(), 2u);
            EXPECT_EQ(state.lost, 0);
        }
    }
    EXPECT_EQ(held, 6879);
    // ROT47 output is scrambled on purpose: written whatever cell it lands on
    state.rot_f = 1;
    startOutput(kLineSize);
    e_oconv(0x5C, 0x21);  // row 60 turned into row 13
    EXPECT_EQ(line(), "\xAD\xD0");
    EXPECT_EQ(state.lost, 0);
}

TEST_F(KanjiOutput, ShiftJisExtensionsOnlyInShiftJis)
{
    s_oconv(kSjisExtension, 0xFBFC);
    EXPECT_EQ(line(), "\xFB\xFC");
    EXPECT_EQ(state.lost, 0);
    for (Encoder enc : {e_oconv, j_oconv}) {
        startOutput(kLineSize);
        enc(kSjisExtension, 0xFBFC);
        enc(-1, 0);
        EXPECT_EQ(line(), "");
        EXPECT_EQ(state.lost, 1);
    }
    // folded as one full-width character
    state.fold_f = 1;
    state.fold_len = 4;
    startOutput(kLineSize);
    for (int i = 0; i < 3; i++) s_oconv(kSjisExtension, 0xFA40);
    EXPECT_EQ(line(), "\xFA\x40\xFA\x40\n\xFA\x40");
}

TEST_F(KanjiOutput, AlphaToAscii)
{
    state.alpha_f = 1;
    startOutput(kLineSize);
    e_oconv(0x23, 0x41);  // full-width A
    e_oconv(0x21, 0x24);  // full-width comma
    e_oconv(0x21, 0x21);  // ideographic space stays
    e_oconv(0x21, 0x77);  // full-width @
    EXPECT_EQ(line(), "A,\xA1\xA1@");

    // bit 2: one space; bit 4: two spaces in every code
    state.alpha_f = 2;
    startOutput(kLineSize);
    s_oconv(0x21, 0x21);
    EXPECT_EQ(line(), " ");
    state.alpha_f = 4;
    for (Encoder enc : {j_oconv, e_oconv, s_oconv}) {
        startOutput(kLineSize);
        enc(0x21, 0x21);
        enc(-1, 0);
        EXPECT_EQ(line(), "  ");
    }
}

TEST_F(KanjiOutput, RotTwiceGivesTextBack)
{
    state.rot_f = 1;
    const std::string text = "Hello, World! xyz ABC 123";
    std::string once = ascii(s_oconv, text);
    EXPECT_EQ(once, "Uryyb, Jbeyq! klm NOP 123");
    EXPECT_EQ(ascii(s_oconv, once), text);

    // ROT47 on the pair bytes, twice the identity too
    startOutput(kLineSize);
    e_oconv(0x30, 0x21);
    EXPECT_EQ(line(), "\xDF\xD0");  // 0x5F 0x50
    startOutput(kLineSize);
    e_oconv(0x5F, 0x50);
    EXPECT_EQ(line(), "\xB0\xA1");
}

TEST_F(KanjiOutput, FoldingAtWidthTen)
{
    state.fold_f = 1;
    state.fold_len = 10;
    // 30 letters: one newline before the 20th (width + 10), and the end
    // marker ends the non-empty last line with its own newline
    std::string letters(30, 'x');
    EXPECT_EQ(ascii(s_oconv, letters), std::string(19, 'x') + "\n" + std::string(11, 'x') + "\n");
    EXPECT_EQ(state.line, 0);  // that newline starts the next column at 0

    // short words: the first space met once the column reached 10 becomes the newline
    EXPECT_EQ(ascii(s_oconv, "ab cd ef gh ij"), "ab cd ef gh\nij\n");

    // a newline after ASCII becomes a space; two newlines stay a paragraph
    state.line = 0;
    state.prev = 0;
    EXPECT_EQ(ascii(s_oconv, "abc\n\nd"), "abc \n\nd\n");

    // a single newline after Japanese is dropped
    state.line = 0;
    state.prev = 0;
    startOutput(kLineSize);
    e_oconv(0x30, 0x21);
    e_oconv(0, '\n');
    e_oconv(0x30, 0x21);
    e_oconv(-1, 0);
    EXPECT_EQ(line(), "\xB0\xA1\xB0\xA1\n");

    // carriage returns are dropped
    state.line = 0;
    state.prev = 0;
    EXPECT_EQ(ascii(s_oconv, "a\rb"), "ab\n");
}

TEST_F(KanjiOutput, JisFoldingNewlineIsAscii)
{
    state.fold_f = 1;
    state.fold_len = 10;
    startOutput(kLineSize);
    for (int i = 0; i < 6; i++) j_oconv(0x30, 0x21);
    j_oconv(-1, 0);
    // the 6th kanji passes the width: ASCII before the newline, kanji again after
    EXPECT_EQ(line(), "\x1B$B0!0!0!0!0!\x1B(B\n\x1B$B0!\x1B(B\n");
}

// Kanji far past the line's limit: every code stops on a whole character,
// and JIS keeps room for its return to ASCII.
TEST_F(KanjiOutput, KanjiPastTheCap)
{
    for (Encoder enc : {j_oconv, e_oconv, s_oconv}) {
        startOutput(kLineSize);
        for (int i = 0; i < 3000; i++) enc(0x30, 0x21);
        enc(-1, 0);
        std::string out = line();
        SCOPED_TRACE(enc == j_oconv ? "JIS" : enc == e_oconv ? "EUC" : "SJIS");
        EXPECT_LE(out.size(), 4095u);
        EXPECT_GE(out.size(), 4088u);
        if (enc == j_oconv) {
            ASSERT_EQ(out.substr(0, 3), "\x1B$B");
            ASSERT_EQ(out.substr(out.size() - 3), "\x1B(B");
            EXPECT_EQ((out.size() - 6) % 2, 0u);
            EXPECT_EQ(out.find('\x1B', 3), out.size() - 3);
        } else {
            EXPECT_EQ(out.size() % 2, 0u);
        }
    }

    // a unit that does not fit ends the line: nothing smaller slips in after it
    startOutput(kLineSize);
    for (int i = 0; i < 2046; i++) j_oconv(0x30, 0x21);  // 3 + 4092 bytes would need 3 more
    j_oconv(0, 'a');
    j_oconv(-1, 0);
    std::string out = line();
    EXPECT_EQ(out.size(), 3u + 2 * 2044 + 3);
    EXPECT_EQ(out.substr(out.size() - 3), "\x1B(B");
}

TEST_F(KanjiOutput, LimitOfTheCallersBuffer)
{
    // size 9: ESC $ B, one kanji, and the 3 bytes back to ASCII
    startOutput(9);
    j_oconv(0x30, 0x21);
    j_oconv(0x30, 0x21);
    j_oconv(-1, 0);
    EXPECT_EQ(line(), "\x1B$B0!\x1B(B");
    startOutput(4);
    e_oconv(0x30, 0x21);
    e_oconv(0x30, 0x21);
    EXPECT_EQ(line(), "\xB0\xA1");
    startOutput(1);
    s_oconv(0, 'a');
    EXPECT_EQ(line(), "");
}

}  // namespace
