// The Japanese converter core against glibc iconv: every JIS X 0208
// character through each code, detection, half-width kana, MIME words,
// broken escapes and the input and output limits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "guKanji_private.h"
#include "guTestSupport.h"
#include "kanjiSupport.h"

using namespace gukanji;
using gutest::hexBytes;
using gutest::iconvOrDie;
using gutest::iconvText;

namespace {

enum Code { kJis, kEuc, kSjis };

const char *ianaName(Code code)
{
    return code == kJis ? "ISO-2022-JP" : code == kEuc ? "EUC-JP" : "SHIFT_JIS";
}

Encoder encoderOf(Code code) { return code == kJis ? j_oconv : code == kEuc ? e_oconv : s_oconv; }

class KanjiCore : public ::testing::Test {
protected:
    void SetUp() override { resetKanjiState(); }
    void TearDown() override { resetKanjiState(); }

    // input_f: 0 detect, 4 JIS or EUC, 5 Shift_JIS; estab_f cleared as a
    // conversion with named codes does.
    static std::string convert(const std::string &in, int input_f, Code out, int size = kLineSize)
    {
        state.input_f = input_f;
        state.oconv = encoderOf(out);
        state.estab_f = 0;
        return run(in, size);
    }

    static std::string run(const std::string &in, int size = kLineSize)
    {
        std::vector<char> dst((size_t)size + 1, '\x7F');
        kanji_convert(in.c_str(), dst.data(), size);
        EXPECT_EQ(dst[(size_t)size], '\x7F') << "written past size";
        return std::string(dst.data());
    }
};

// One text per row of every JIS X 0208 character that iconv maps in all
// three codes, in each code.
std::map<Code, std::vector<std::string>> jisRows()
{
    std::map<Code, std::vector<std::string>> rows;
    for (int r = 0x21; r <= 0x7E; r++) {
        std::string euc;
        for (int c = 0x21; c <= 0x7E; c++) {
            std::string ch{(char)(r | 0x80), (char)(c | 0x80)}, out;
            if (!iconvText("EUC-JP", "UTF-8", ch, &out)) continue;
            std::string utf8 = out;
            if (!iconvText("UTF-8", "SHIFT_JIS", utf8, &out) || out.size() != 2) continue;
            if (!iconvText("UTF-8", "ISO-2022-JP", utf8, &out)) continue;
            euc += ch;
        }
        if (euc.empty()) continue;
        std::string utf8 = iconvOrDie("EUC-JP", "UTF-8", euc);
        rows[kEuc].push_back(euc);
        rows[kSjis].push_back(iconvOrDie("UTF-8", "SHIFT_JIS", utf8));
        rows[kJis].push_back(iconvOrDie("UTF-8", "ISO-2022-JP", utf8));
    }
    return rows;
}

TEST_F(KanjiCore, EveryJisX0208CharacterMatchesIconv)
{
    auto rows = jisRows();
    ASSERT_GE(rows[kEuc].size(), 70u);
    size_t characters = 0;
    for (const std::string &row : rows[kEuc]) characters += row.size() / 2;
    EXPECT_GE(characters, 6800u);  // JIS X 0208 has 6879

    for (Code from : {kJis, kEuc, kSjis}) {
        for (Code to : {kJis, kEuc, kSjis}) {
            for (size_t i = 0; i < rows[from].size(); i++) {
                const std::string &in = rows[from][i];
                const std::string &want = rows[to][i];
                SCOPED_TRACE(std::string(ianaName(from)) + " to " + ianaName(to) + ": " + hexBytes(in.substr(0, 4)));
                EXPECT_EQ(hexBytes(convert(in, from == kSjis ? 5 : 4, to)), hexBytes(want));
                // detected: JIS by its escape, EUC and Shift_JIS by their bytes
                EXPECT_EQ(hexBytes(convert(in, 0, to)), hexBytes(want));
                // EUC from 0xE0 on stays undecided: passed as EUC, no code found
                int code = from == kJis ? 4 : from == kSjis ? 5 : (unsigned char)in[0] >= 0xE0 ? 0 : 6;
                EXPECT_EQ(state.current_code, code);
                state.current_code = 0;
            }
        }
    }
}

TEST_F(KanjiCore, Detection)
{
    // 0x88 decides Shift_JIS
    EXPECT_EQ(convert("\x88\x9F", 0, kEuc), "\xB0\xA1");
    EXPECT_EQ(state.current_code, 5);
    // 0xB0 0xA1 decides EUC
    EXPECT_EQ(convert("\xB0\xA1", 0, kSjis), "\x88\x9F");
    EXPECT_EQ(state.current_code, 6);
    // ESC $ B: JIS
    state.current_code = 0;
    EXPECT_EQ(convert("\x1B$B0!\x1B(B", 0, kSjis), "\x88\x9F");
    EXPECT_EQ(state.current_code, 4);

    // 32 pairs of 0xE0-0xFE fill the hold buffer, go out as EUC pairs and
    // leave the code undecided; the 33rd pair is held afresh
    state.current_code = 0;
    std::string pairs;
    for (int i = 0; i < 33; i++) pairs += "\xE0\xA1";
    std::string out = convert(pairs, 0, kEuc);
    EXPECT_EQ(out, pairs);
    EXPECT_EQ(state.estab_f, 0);
    EXPECT_EQ(state.current_code, 0);
    // ... but a Shift_JIS trail byte among them decides for all held before it
    std::string sjis = iconvOrDie("UTF-8", "SHIFT_JIS", "漢字");  // 8A BF 8E 9A
    std::string held = "\xE0\xA1\xE0\xA1";                       // two of 0xE0 0xA1 as Shift_JIS
    EXPECT_EQ(convert(held + "\xE0\x40", 0, kEuc),
              iconvOrDie("UTF-8", "EUC-JP", iconvOrDie("SHIFT_JIS", "UTF-8", held + "\xE0\x40")));
    EXPECT_EQ(convert(sjis, 0, kEuc), iconvOrDie("UTF-8", "EUC-JP", "漢字"));
}

TEST_F(KanjiCore, HalfWidthKanaForms)
{
    const std::string ga = iconvOrDie("UTF-8", "EUC-JP", "ガ");
    state.x0201_f = 1;
    EXPECT_EQ(convert("\xB6\xDE", 5, kEuc), ga);            // Shift_JIS form
    EXPECT_EQ(convert("\x8E\xB6\x8E\xDE", 4, kEuc), ga);    // EUC SS2 form
    EXPECT_EQ(convert("\x0E\x36\x5E\x0F", 4, kEuc), ga);    // 7-bit SO form
    EXPECT_EQ(convert("\x8E\xCA\x8E\xDF", 4, kEuc), iconvOrDie("UTF-8", "EUC-JP", "パ"));
    EXPECT_EQ(convert("\x8E\xB6\x8E\xDF", 4, kEuc), iconvOrDie("UTF-8", "EUC-JP", "カ゜"));
    EXPECT_EQ(convert("\xB6x", 5, kEuc), iconvOrDie("UTF-8", "EUC-JP", "カx"));
    EXPECT_EQ(convert("\xB6", 5, kEuc), iconvOrDie("UTF-8", "EUC-JP", "カ"));
    EXPECT_EQ(convert("\x8E\xB6\x8E", 4, kEuc), iconvOrDie("UTF-8", "EUC-JP", "カ") + "\x8E\x8E");

    // x0201_f 0: single bytes kept in each output code
    state.x0201_f = 0;
    EXPECT_EQ(convert("\xB6\xDE", 5, kSjis), "\xB6\xDE");
    EXPECT_EQ(convert("\xB6\xDE", 5, kEuc), "\x8E\xB6\x8E\xDE");
    EXPECT_EQ(convert("\x8E\xB6\x8E\xDE", 4, kJis), "\x1B(I6^\x1B(B");
}

// Every widened kana decodes to the NFKC form of its half-width input;
// the voiced and semi-voiced marks are the two that NFKC makes combining.
TEST_F(KanjiCore, WidenedKanaAreTheirNfkcForms)
{
    gutest::CommandResult py = gutest::runCommand(
        {"/usr/bin/python3", "-c",
         "import unicodedata,sys\n"
         "for b in range(0xA1,0xE0):\n"
         "  h=bytes([b]).decode('shift_jis')\n"
         "  sys.stdout.write('%02X %s\\n'%(b,unicodedata.normalize('NFKC',h).encode('utf-8').hex()))\n"});
    ASSERT_EQ(py.status, 0) << py.err;
    std::map<int, std::string> nfkc;
    size_t pos = 0;
    while (pos < py.out.size()) {
        size_t nl = py.out.find('\n', pos);
        std::string l = py.out.substr(pos, nl - pos);
        pos = nl + 1;
        std::string hex = l.substr(3), bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
        nfkc[std::stoi(l.substr(0, 2), nullptr, 16)] = bytes;
    }
    ASSERT_EQ(nfkc.size(), 63u);
    state.x0201_f = 1;
    for (int b = 0xA1; b <= 0xDD; b++) {
        std::string in(1, (char)b);
        std::string out = convert(in, 5, kEuc);
        EXPECT_EQ(iconvOrDie("EUC-JP", "UTF-8", out), nfkc[b]) << std::hex << b;
        EXPECT_EQ(convert("\x8E" + in, 4, kSjis), iconvOrDie("UTF-8", "SHIFT_JIS", nfkc[b])) << std::hex << b;
    }
}

// MIME encoded words made from iconv's ISO-2022-JP bytes.
TEST_F(KanjiCore, MimeWords)
{
    const std::string jis = iconvOrDie("UTF-8", "ISO-2022-JP", "日本語のテキスト");
    std::string q;
    for (unsigned char c : jis) {
        char b[4];
        snprintf(b, sizeof(b), "=%02X", c);
        q += b;
    }
    struct Case {
        std::string in, want;
    } cases[] = {
        {"=?ISO-2022-JP?B?" + gutest::base64(jis) + "?=", jis},
        {"=?iso-2022-jp?b?" + gutest::base64(jis) + "?=", jis},
        {"=?ISO-2022-JP?Q?" + q + "?=", jis},
        {"=?ISO-2022-JP?Q?a_b=3Dc?=", "a b=c"},
        // the blanks after the word's ?= are dropped, the letter after them kept
        {"Re: =?ISO-2022-JP?B?" + gutest::base64(jis) + "?=   abc", "Re: " + jis + "abc"},
        {"=?ISO-2022-JP?B?" + gutest::base64("ab") + "?= x", "abx"},
        // 20 bytes of header at most: = ? and 18 letters pass unchanged, once
        {"=?ABCDEFGHIJKLMNOPQR", "=?ABCDEFGHIJKLMNOPQR"},
        {"=?ABCDEFGHIJKLMNOPQRSTU?B?YQ==?=", "=?ABCDEFGHIJKLMNOPQRSTU?B?YQ==?="},
        {"=?ABCDEFGHIJKLMNO?B?YQ==?=", "a"},  // 20 bytes exactly
        {"=?x?Z?abc", "=?x?Z?abc"},
        {"=?x\x01?B?YQ==", "=?x\x01?B?YQ=="},
        {"a=b", "a=b"},
        {"=?ISO", "=?ISO"},
    };
    for (const Case &c : cases) {
        resetKanjiState();
        state.mime_f = 1;
        EXPECT_EQ(hexBytes(convert(c.in, 0, kJis)), hexBytes(c.want)) << c.in;
    }
    // without mime_f the word is plain text
    resetKanjiState();
    EXPECT_EQ(convert("=?ISO-2022-JP?B?YQ==?=", 0, kJis), "=?ISO-2022-JP?B?YQ==?=");
}

// A text that ends inside a Q word leaves nothing for the next text.
TEST_F(KanjiCore, MimeModeEndsWithTheText)
{
    state.mime_f = 1;
    EXPECT_EQ(convert("=?ISO-2022-JP?Q?abc", 0, kJis), "abc");
    EXPECT_EQ(convert("a_b", 0, kJis), "a_b");
    EXPECT_EQ(convert("=?ISO-2022-JP?B?YWJj", 0, kJis), "abc");
    EXPECT_EQ(convert("YQ==", 0, kJis), "YQ==");
}

// A byte given back while decoding comes before the decoded bytes that
// wait behind it: ｶ (0xB6) looks at 'A' for a voiced mark.
TEST_F(KanjiCore, MimeGivenBackByteKeepsItsPlace)
{
    state.mime_f = 1;
    state.x0201_f = 1;
    EXPECT_EQ(convert("=?Shift_JIS?B?tkFC?=", 5, kJis),
              iconvOrDie("UTF-8", "ISO-2022-JP", "カAB"));
}

TEST_F(KanjiCore, ForcedMimeDecoding)
{
    state.mime_mode = 'B';
    state.mimebuf_f = 1;
    EXPECT_EQ(convert(gutest::base64("abc") + gutest::base64("de"), 0, kJis), "abcde");
    EXPECT_EQ(convert(gutest::base64("xyz"), 0, kJis), "xyz");
}

TEST_F(KanjiCore, BrokenEscapes)
{
    const std::string jis = iconvOrDie("UTF-8", "ISO-2022-JP", "漢字");  // ESC $ B 4A 3B 7A ESC ( B
    const std::string euc = iconvOrDie("UTF-8", "EUC-JP", "漢字");
    std::string no_esc = jis;
    no_esc.erase(no_esc.rfind('\x1B'), 1);
    no_esc.erase(0, 1);  // "$B....(B"
    struct Case {
        int broken_f;
        std::string in, want;
    } cases[] = {
        {0, no_esc, "$B4A;z(B"},
        {1, no_esc, euc},
        {1, no_esc + "a", euc + "a"},
        {2, "\x1B$A4A;z\x1B(Xa", euc + "a"},
        {0, "\x1B$A4A", "\x1B$A4A"},
        {0, "\x1B(Xa", "\x1B(Xa"},
        {4, "\x1B$B4A\n4A", iconvOrDie("UTF-8", "EUC-JP", "漢\n") + "4A"},
        {0, "\x1B$B4A\n", iconvOrDie("UTF-8", "EUC-JP", "漢\n")},
        // escapes cut by the end of the text are kept
        {0, "a\x1B", "a\x1B"},
        {0, "a\x1B$", "a\x1B$"},
        {0, "a\x1B$(", "a\x1B$("},
        {0, "a\x1B(", "a\x1B("},
        {0, "\x1B$(B4A", iconvOrDie("UTF-8", "EUC-JP", "漢")},
    };
    for (const Case &c : cases) {
        resetKanjiState();
        state.broken_f = c.broken_f;
        EXPECT_EQ(hexBytes(convert(c.in, 4, kEuc)), hexBytes(c.want)) << hexBytes(c.in);
    }
}

TEST_F(KanjiCore, InputAndOutputLimits)
{
    // the input is read up to its 4096th byte
    std::string pad;
    while (pad.size() < 4092) pad += "\x1B(B";
    EXPECT_EQ(convert(pad + "abcdefgh", 4, kEuc), "abcd");
    // output stops at 4095 bytes on a whole character
    std::string euc;
    for (int i = 0; i < 2500; i++) euc += "\xB0\xA1";
    std::string out = convert(euc, 4, kSjis);
    EXPECT_EQ(out.size(), 4094u);
    out = convert(std::string(5000, 'a'), 4, kSjis);
    EXPECT_EQ(out.size(), 4095u);

    EXPECT_EQ(convert("abc", 4, kSjis, 1), "");
    EXPECT_EQ(convert("abc", 4, kSjis, 3), "ab");
}

// The copy to the caller ends on a whole character of the output code; JIS
// returns to ASCII even when characters must go to make room.
TEST_F(KanjiCore, CutOnCharacterBoundaries)
{
    const std::string utf8 = "漢字とｶﾅ mixed テキスト";
    const std::string sjis = iconvOrDie("UTF-8", "SHIFT_JIS", utf8);
    state.x0201_f = 1;
    for (Code to : {kJis, kEuc, kSjis}) {
        std::string full = convert(sjis, 5, to);
        std::string full_utf8 = iconvOrDie(ianaName(to), "UTF-8", full);
        for (int size = 1; size <= (int)full.size() + 1; size++) {
            std::string out = convert(sjis, 5, to, size);
            SCOPED_TRACE(std::string(ianaName(to)) + " size " + std::to_string(size) + ": " + hexBytes(out));
            ASSERT_LT(out.size(), (size_t)size);
            std::string back;
            ASSERT_TRUE(iconvText(ianaName(to), "UTF-8", out, &back));
            EXPECT_EQ(full_utf8.compare(0, back.size(), back), 0);
            size_t last_escape = out.rfind('\x1B');
            if (to == kJis && last_escape != std::string::npos) {
                EXPECT_EQ(out.substr(last_escape, 3), "\x1B(B");  // ends in ASCII
            }
        }
    }
}

// CP932's IBM extension rows (lead bytes 0xFA-0xFC, glibc's form of 髙 and
// ⅰ) and its NEC rows (13 and, as Python writes 髙, 89-92) reach Shift_JIS
// output as they are; EUC and JIS output lose them.
TEST_F(KanjiCore, Cp932ExtensionsReachOnlyShiftJis)
{
    const std::string texts[] = {
        iconvOrDie("UTF-8", "CP932", "髙橋 ⅰⅱ 山﨑"),
        "\xEE\xE0\x8B\xB4",      // 髙橋 as Python's cp932 writes it
        iconvOrDie("UTF-8", "CP932", "①Ⅰ㈱"),
        "\xF0\x40",                // user-defined
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(hexBytes(text));
        EXPECT_EQ(hexBytes(convert(text, 5, kSjis)), hexBytes(text));
        EXPECT_EQ(state.lost, 0);
        for (Code to : {kEuc, kJis}) {
            convert(text, 5, to);
            EXPECT_GE(state.lost, 1);
        }
    }
    convert(iconvOrDie("UTF-8", "CP932", "日本"), 5, kEuc);
    EXPECT_EQ(state.lost, 0);
}

TEST_F(KanjiCore, ShiftJisInputFilter)
{
    startOutput(kLineSize);
    state.oconv = e_oconv;
    s_iconv(0x88, 0x9F);
    s_iconv(0x81, 0x40);
    s_iconv(0xEA, 0xA4);  // last JIS X 0208 kanji 0x7426
    s_iconv(0, 'a');
    EXPECT_EQ(std::string(state.out_line, (size_t)state._nout), "\xB0\xA1\xA1\xA1\xF4\xA6" "a");
}

}  // namespace
