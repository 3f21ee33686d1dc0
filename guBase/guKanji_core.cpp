// Core of the Japanese code converter: reads one text of JIS, EUC-JP or
// Shift_JIS (detecting which when nothing is assumed), follows escapes and
// shifts, widens half-width kana, decodes MIME encoded words and hands every
// character to the output stage.
#include "guKanji_private.h"

#include <string.h>

namespace gukanji __attribute__((visibility("hidden"))) {

// Constant-initialised: the defaults hold before any constructor runs.
KanjiState state;

namespace {

constexpr int ESC = 0x1B;
constexpr int SO = 0x0E;
constexpr int SI = 0x0F;
constexpr int SS2 = 0x8E;
constexpr int LF = 0x0A;
// Negative, so it cannot be mistaken for a byte 0 to 255; giveBack ignores it, which lets callers
// hand back a failed read without a test.
constexpr int kEnd = -1;

// Half-width kana 0xA0-0xDF to JIS X 0208: plain, voiced and semi-voiced
// forms (72 pairs each, the last 8 unused).
struct KanaTables {
    // All three tables are indexed by the kana byte minus 0xA0. A pair left at 0, 0 means that the
    // kana has no such form, which is what hasPair tests.
    unsigned char cv[72][2];
    unsigned char dv[72][2];
    unsigned char ev[72][2];
    constexpr KanaTables() : cv(), dv(), ev()
    {
        const unsigned short plain[64] = {
            0x2121, 0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521,  // A0
            0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543,  // A8
            0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D,  // B0
            0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D,  // B8
            0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,  // C0
            0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E,  // C8
            0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,  // D0
            0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,  // D8
        };
        // voiced: カ (0xB6) to ト (0xC4), ハ (0xCA) to ホ (0xCE)
        const unsigned short voiced_k[15] = {0x252C, 0x252E, 0x2530, 0x2532, 0x2534,
                                             0x2536, 0x2538, 0x253A, 0x253C, 0x253E,
                                             0x2540, 0x2542, 0x2545, 0x2547, 0x2549};
        const unsigned short voiced_h[5] = {0x2550, 0x2553, 0x2556, 0x2559, 0x255C};
        const unsigned short semi_h[5] = {0x2551, 0x2554, 0x2557, 0x255A, 0x255D};
        for (int i = 0; i < 64; i++) set(cv[i], plain[i]);
        // For example 0xB6 lands in dv[22] as 0x252C, while its plain form in cv[22] is 0x252B.
        // Entries not set here stay zero, so a voiced mark after such a kana is treated as a
        // character of its own.
        for (int i = 0; i < 15; i++) set(dv[0xB6 - 0xA0 + i], voiced_k[i]);
        for (int i = 0; i < 5; i++) {
            set(dv[0xCA - 0xA0 + i], voiced_h[i]);
            set(ev[0xCA - 0xA0 + i], semi_h[i]);
        }
    }
    static constexpr void set(unsigned char *pair, unsigned short value)
    {
        pair[0] = (unsigned char)(value >> 8);
        pair[1] = (unsigned char)(value & 0xFF);
    }
};
constexpr KanaTables kana;

bool hasPair(const unsigned char *pair) { return pair[0] != 0 || pair[1] != 0; }

// --- reading ---------------------------------------------------------------

int directRead()
{
    KanjiState &s = state;
    // The text ends at its NUL or at kInputLimit, whichever comes first. end_read makes the end
    // final: _nin is also advanced at the end, so without the flag a second read would look past
    // the NUL.
    if (!s.end_read && s._nin >= 0 && s._nin < kInputLimit && s.src[s._nin] != 0) {
        return s.src[s._nin++];
    }
    s.end_read = 1;
    s._nin++;
    return kEnd;
}

bool mimeFifoEmpty() { return state.mime_top == state.mime_last; }

void mimeFifoPut(int c)
{
    KanjiState &s = state;
    // mime_top and mime_last are running counts, reduced modulo the buffer size only on access;
    // their difference is the number of bytes waiting. When the queue is full the new byte is
    // dropped.
    if (s.mime_last - s.mime_top >= (unsigned)kMimeBufSize) return;
    s.mime_buf[s.mime_last++ % kMimeBufSize] = (unsigned char)c;
}

int mimeFifoTake()
{
    KanjiState &s = state;
    return s.mime_buf[s.mime_top++ % kMimeBufSize];
}

int readByte()
{
    return state.mime_mode ? mime_getc_line(nullptr) : directRead();
}

// A byte given back while decoding is the next one read, ahead of decoded
// bytes still waiting: it came before them.
void giveBack(int c)
{
    KanjiState &s = state;
    if (c < 0) return;
    // Decoded bytes cannot be returned by stepping _nin back, because one of them may stand for
    // several source bytes ("=41" is three). They go to the head of the queue, which
    // mime_getc_line empties first. Outside decoding the byte is still in src, so one step back is
    // enough; that holds just for the byte read last.
    if (s.mime_mode) {
        if (s.mime_last - s.mime_top >= (unsigned)kMimeBufSize) return;
        s.mime_buf[--s.mime_top % kMimeBufSize] = (unsigned char)c;
        return;
    }
    if (s._nin > 0) s._nin--;
}

int base64Value(int x)
{
    // The ranges are tested from the top down: 'a' gives 97 - 71 = 26, '0' gives 48 + 4 = 52, and
    // '/' falls through to 63.
    if (x >= 'A' && x <= 'Z') return x - 'A';
    if (x > 'Z') return x - 71;
    if (x >= '0') return x + 4;
    if (x == '+') return 62;
    return 63;
}

int hexValue(int x)
{
    if (x >= '0' && x <= '9') return x - '0';
    if (x >= 'A' && x <= 'F') return x - 'A' + 10;
    if (x >= 'a' && x <= 'f') return x - 'a' + 10;
    return 0;
}

int mimeExitMode() { return state.mimebuf_f ? state.mime_mode : 0; }

int base64Getc()
{
    KanjiState &s = state;
    // Decoding is left before the group is read and resumed further down when all four characters
    // have arrived. Each early return therefore leaves the encoded word, unless mimebuf_f keeps
    // the mode.
    s.mime_mode = mimeExitMode();
    int c1;
    do {
        c1 = directRead();
    } while (c1 >= 0 && c1 < 0x21);
    if (c1 < 0) return kEnd;
    int c2 = directRead();
    if (c2 < 0) return kEnd;
    if (c2 < 0x21) {
        if (!s.mimebuf_f) s.input_mode = 0;
        return c2;
    }
    // "?=" is looked for before the group's other two bytes are read: they
    // belong to the text after the word.
    if (c1 == '?' && c2 == '=') {
        s.input_mode = 0;
        int c;
        // Spaces after the closing "?=" are swallowed, so encoded words separated by spaces join
        // up. The first other byte is returned as ordinary text and may itself be the '=' of the
        // next word.
        do {
            c = directRead();
        } while (c == ' ');
        return c;
    }
    int c3 = directRead();
    if (c3 < 0) return kEnd;
    if (c3 < 0x21) {
        if (!s.mimebuf_f) s.input_mode = 0;
        return c3;
    }
    int c4 = directRead();
    if (c4 < 0) return kEnd;
    if (c4 < 0x21) {
        if (!s.mimebuf_f) s.input_mode = 0;
        return c4;
    }
    s.mime_mode = 'B';
    if (c2 == '=') return c1;
    // Four characters of 6 bits make three bytes. "GyRC" has the values 6, 50, 17, 2 and gives
    // 0x1B, 0x24, 0x42, the escape into kanji. The first byte is returned now and the others wait
    // in the queue; '=' padding leaves out the byte it stands for.
    mimeFifoPut(((base64Value(c1) << 2) | ((base64Value(c2) >> 4) & 3)) & 0xFF);
    if (c3 != '=') mimeFifoPut(((base64Value(c2) << 4) | ((base64Value(c3) >> 2) & 0x0F)) & 0xFF);
    if (c4 != '=') mimeFifoPut(((base64Value(c3) << 6) | (base64Value(c4) & 0x3F)) & 0xFF);
    return mimeFifoTake();
}

int quotedGetc()
{
    KanjiState &s = state;
    int c1 = directRead();
    if (c1 < 0) return kEnd;
    if (c1 == '_') return ' ';
    if (c1 != '=' && c1 != '?') return c1;
    // Same scheme as in base64Getc: the mode is dropped first and set to 'Q' again once the
    // sequence proves to be inside the word. "=1B" gives 16 * 1 + 11 = 0x1B.
    s.mime_mode = mimeExitMode();
    int c2 = directRead();
    if (c2 < 0) return kEnd;
    if (c2 < 0x21) return c2;
    if (c1 == '?' && c2 == '=') {
        s.input_mode = 0;
        return directRead();
    }
    if (c1 == '?') {
        s.mime_mode = 'Q';
        giveBack(c2);
        return '?';
    }
    int c3 = directRead();
    if (c3 < 0) return kEnd;
    s.mime_mode = 'Q';
    return 16 * hexValue(c2) + hexValue(c3);
}

// --- characters ------------------------------------------------------------

void pass(int c2, int c1)
{
    KanjiState &s = state;
    // Pairs under a JIS kanji designation are already in the form the output stage takes, so they
    // bypass iconv, which may be set to the Shift_JIS arithmetic.
    if (s.input_mode == 1) {
        s.oconv(c2, c1);
        s.code = 4;
    } else {
        s.iconv(c2, c1);
    }
}

void outByte(int x) { state.oconv(0, x); }

void outPair(const unsigned char *pair) { state.oconv(pair[0], pair[1]); }

void kanjiMode()
{
    state.input_mode = 1;
    // graphicByte tests shift_mode before input_mode, so a shift left on would make the kanji
    // bytes read as kana.
    state.shift_mode = 0;
    state.code = 4;
}

void decideShiftJis()
{
    state.estab_f = 1;
    state.iconv = s_iconv;
}

void decideEuc()
{
    state.estab_f = 1;
    // EUC needs no conversion step of its own: pre_convert masks the high bits, so 0xA4 0xA2
    // becomes 0x24 0x22. The comparison of iconv with s_iconv elsewhere serves as the test for
    // Shift_JIS input.
    state.iconv = state.oconv;
}

enum Form { kShiftJisForm, kSevenBitForm };

// Half-width kana b from Shift_JIS or 7-bit input; false at the end of input.
bool widenKana(int b, Form form)
{
    int i = b - 0xA0;
    // Kana without a voiced or semi-voiced form are written at once, with no byte read ahead. The
    // index is valid because callers pass 0xA0 to 0xDF only.
    if (!hasPair(kana.dv[i]) && !hasPair(kana.ev[i])) {
        outPair(kana.cv[i]);
        return true;
    }
    // The 7-bit marks are the same codes without the high bit: 0xDE becomes 0x5E '^' and 0xDF
    // becomes 0x5F '_'. In Shift_JIS, 0xB6 0xDE is thus written as the single pair 0x252C.
    int voiced = form == kShiftJisForm ? 0xDE : '^';
    int semi = form == kShiftJisForm ? 0xDF : '_';
    int n = readByte();
    if (n < 0) {
        outPair(kana.cv[i]);
        return false;
    }
    if (n == voiced && hasPair(kana.dv[i])) {
        outPair(kana.dv[i]);
    } else if (n == semi && hasPair(kana.ev[i])) {
        outPair(kana.ev[i]);
    } else {
        giveBack(n);
        outPair(kana.cv[i]);
    }
    return true;
}

// EUC half-width kana after an SS2; false at the end of input.
bool eucKana()
{
    KanjiState &s = state;
    int b = readByte();
    for (;;) {
        if (b < 0) {
            outByte(SS2);
            return false;
        }
        if (b < 0xA0 || b > 0xDF || s.x0201_f == 0) {
            pass(0, b);
            return true;
        }
        int i = b - 0xA0;
        if (!hasPair(kana.dv[i]) && !hasPair(kana.ev[i])) {
            outPair(kana.cv[i]);
            return true;
        }
        int n = readByte();
        if (n < 0) {
            outPair(kana.cv[i]);
            return false;
        }
        // In EUC the mark carries its own SS2, so two bytes must be looked at: 0x8E 0xB6 0x8E 0xDE
        // gives 0x252C. If the second SS2 introduces another kana, the loop goes on with that one,
        // as its SS2 has already been consumed.
        if (n != SS2) {
            giveBack(n);
            outPair(kana.cv[i]);
            return true;
        }
        int m = readByte();
        if (m < 0) {
            outPair(kana.cv[i]);
            outByte(SS2);
            return false;
        }
        if (m == 0xDE && hasPair(kana.dv[i])) {
            outPair(kana.dv[i]);
            return true;
        }
        if (m == 0xDF && hasPair(kana.ev[i])) {
            outPair(kana.ev[i]);
            return true;
        }
        outPair(kana.cv[i]);
        b = m;  // the mark byte is the next kana after its SS2
    }
}

void holdStore(int c2, int c1)
{
    KanjiState &s = state;
    s.hold_buf[s.hold_count++] = (unsigned char)c2;
    s.hold_buf[s.hold_count++] = (unsigned char)c1;
}

// Undecided pairs are kept until a byte tells Shift_JIS from EUC.
void holdUndecided(int c2, int c1)
{
    KanjiState &s = state;
    s.hold_count = 0;
    holdStore(c2, c1);
    // Entries are two bytes, with 0 first for a single byte. Room is tested once per entry, so
    // kHoldSize must be even. When the buffer fills or the input ends undecided, the pairs go
    // through the iconv already in force and estab_f stays clear, so detection goes on.
    while (s.hold_count < kHoldSize) {
        int b = readByte();
        if (b < 0) break;
        if (b < 0x80) {
            holdStore(0, b);
            continue;
        }
        bool decided = true;
        if (b <= 0x9F) {
            decideShiftJis();
        } else if (b <= 0xDF) {
            decideEuc();
        } else {
            decided = false;
        }
        int c = readByte();
        if (c < 0) break;
        // A lead byte from 0xE0 fits both codes. A second byte above 0xA0 fits both as well and is
        // held; one from 0x40 to 0xA0 cannot occur in EUC and settles on Shift_JIS.
        if (decided || c > 0xA0) {
            holdStore(b, c);
        } else if (c < 0x40) {
            holdStore(0, c);
        } else {
            decideShiftJis();
            decided = true;
            holdStore(b, c);
        }
        if (decided) break;
    }
    // Replay happens after the decision, so earlier pairs are converted by it too: in 0xE0 0xA1
    // 0x82 0xA0 the 0x82 decides, and both pairs then pass through s_iconv.
    for (int i = 0; i + 1 < s.hold_count; i += 2) s.iconv(s.hold_buf[i], s.hold_buf[i + 1]);
    s.hold_count = 0;
}

// Step 4: the first byte c2 is held; false at the end of input.
bool secondByte(int c2)
{
    KanjiState &s = state;
    int c1 = readByte();
    if (c1 < 0) return false;
    // A second byte outside the accepted range drops the whole pair, yet true is returned so that
    // reading continues. At the end of input the lone first byte is not written.
    if (c2 >= 0x80) {
        if (!s.estab_f) {
            if (c1 >= 0xA1) {
                holdUndecided(c2, c1);
            } else if (c1 >= 0x40) {
                decideShiftJis();
                s.code = 5;
                pass(c2, c1);
            }
        } else if (c1 >= 0x40) {
            pass(c2, c1);
        }
    } else if (c1 >= 0x21 && c1 != 0x7F) {
        pass(c2, c1);
    }
    return true;
}

bool eightBitByte(int c1)
{
    KanjiState &s = state;
    // With nothing established the first byte decides where it can: up to 0x9F means Shift_JIS,
    // 0xA0 to 0xDF means EUC. From 0xE0 on, secondByte has to look at the next byte.
    if (!s.estab_f && !s.iso8859_f) {
        if (c1 <= 0x9F) {
            decideShiftJis();
            s.code = 5;
        } else if (c1 <= 0xDF) {
            decideEuc();
            s.code = 6;
        }
        return secondByte(c1);
    }
    if (s.iso8859_f) {
        pass(0, c1);
        return true;
    }
    if (c1 >= 0xA0 && c1 <= 0xDF && s.iconv == s_iconv) {
        if (s.x0201_f == 0) {
            pass(0, c1);
            return true;
        }
        // With this setting a byte in the kana range is taken as the first half of an EUC pair,
        // and iconv is switched to match.
        if (s.x0201_f == 3) {
            s.iconv = s.oconv;
            return secondByte(c1);
        }
        return widenKana(c1, kShiftJisForm);
    }
    // 0x8E is also an ordinary first byte in Shift_JIS, hence the test of iconv. Other bytes up to
    // 0x9F cannot begin an EUC character, so they switch to Shift_JIS even after a code was
    // established.
    if (c1 == SS2 && s.iconv != s_iconv) return eucKana();
    if (c1 <= 0x9F && s.iconv != s_iconv) s.iconv = s_iconv;
    return secondByte(c1);
}

bool escape()
{
    KanjiState &s = state;
    int n = readByte();
    if (n < 0) {
        outByte(ESC);
        return false;
    }
    if (n == '$') {
        int m = readByte();
        if (m < 0) {
            outByte(ESC);
            outByte('$');
            return false;
        }
        if (m == '@' || m == 'B') {
            kanjiMode();
        } else if (m == '(') {
            int k = readByte();
            if (k == '@' || k == 'B') {
                kanjiMode();
                return true;
            }
            outByte(ESC);
            outByte('$');
            outByte('(');
            if (k < 0) return false;
            outByte(k);
        } else if (s.broken_f & 2) {
            kanjiMode();
        } else {
            outByte(ESC);
            outByte('$');
            outByte(m);
        }
        return true;
    }
    if (n == '(') {
        int m = readByte();
        if (m < 0) {
            outByte(ESC);
            outByte('(');
            return false;
        }
        // Flag 2 of broken_f accepts other final bytes as a return to ASCII, but 'I' is excepted
        // so that the kana designation below still works.
        if (m == 'B' || m == 'H' || m == 'J' || (s.broken_f & 2 && m != 'I')) {
            s.input_mode = 0;
            s.shift_mode = 0;
        } else if (m == 'I') {
            // shift_mode makes graphicByte read kana; input_mode 2 tells this designation from a
            // plain SO, which with iso8859_f set selects the upper half of that character set
            // instead.
            s.input_mode = 2;
            s.shift_mode = 2;
        } else {
            outByte(ESC);
            outByte('(');
            pass(0, m);
        }
        return true;
    }
    outByte(ESC);
    pass(0, n);
    return true;
}

// The encoded-word header "=?charset?B?" or "=?charset?Q?", read straight
// from the text after its '='; false at the end of input.
bool mimeHeader()
{
    KanjiState &s = state;
    unsigned char list[kMimeHeaderSize];
    int count = 0;
    list[count++] = '=';
    int stage = 0;  // 0 '?', 1 charset, 2 B or Q, 3 the closing '?'
    int mode = 0;
    auto flush = [&]() {
        for (int i = 0; i < count; i++) outByte(list[i]);
    };
    for (;;) {
        int c = directRead();
        if (c < 0) {
            flush();
            return false;
        }
        bool fits;
        switch (stage) {
            case 0:
                fits = c == '?';
                break;
            case 1:
                fits = c == '?' || (c != '=' && (c >= 0x20 || c == '\r' || c == '\n'));
                break;
            case 2:
                fits = c == 'B' || c == 'b' || c == 'Q' || c == 'q';
                if (fits) mode = (c == 'B' || c == 'b') ? 'B' : 'Q';
                break;
            default:
                fits = c == '?';
                break;
        }
        // What was collected is written unchanged and the offending byte is read again, since it
        // may begin a header: in "==?" the second '=' fails stage 0 and then starts a new attempt.
        if (!fits) {
            s.mime_mode = 0;
            flush();
            giveBack(c);
            return true;
        }
        list[count++] = (unsigned char)c;
        // Tested before the size check, so a header that exactly fills the list is still accepted.
        // The charset name is not looked at; the text's code is found from its decoded bytes.
        if (stage == 3) {
            s.mime_mode = mode;
            return true;
        }
        if (stage != 1 || c == '?') stage++;
        if (count == kMimeHeaderSize) {
            flush();
            return true;
        }
    }
}

// Step 3c with a byte 0x21-0x7E.
bool graphicByte(int c1)
{
    KanjiState &s = state;
    // Setting the high bit lets 7-bit kana share the tables: 0x36 becomes 0xB6. Values above 0xDF
    // are no kana and pass as single bytes.
    if (s.shift_mode) {
        int b = c1 | 0x80;
        if (s.x0201_f == 0 || b > 0xDF || (s.iso8859_f && s.input_mode != 2)) {
            pass(0, b);
            return true;
        }
        return widenKana(b, kSevenBitForm);
    }
    // Repairs a "(B" whose ESC was lost. It must come before the pair is read, or '(' would be
    // taken as the first half of a kanji; the price is that pairs beginning with 0x28 and ending
    // in B, H or J are read as escapes while broken_f is set.
    if (s.broken_f && s.input_mode == 1 && c1 == '(' && !s.mime_mode) {
        int n = readByte();
        if (n < 0) {
            outByte('(');
            return false;
        }
        if (n == 'B' || n == 'H' || n == 'J') {
            s.input_mode = 0;
            s.shift_mode = 0;
        } else {
            outByte('(');
            pass(0, n);
        }
        return true;
    }
    if (s.input_mode == 1) return secondByte(c1);
    if (c1 == '=' && s.mime_f && !s.mime_mode) return mimeHeader();
    if (c1 == '$' && s.broken_f && !s.mime_mode) {
        int n = readByte();
        if (n < 0) {
            outByte('$');
            return false;
        }
        if (n == '@' || n == 'B') {
            kanjiMode();
        } else {
            outByte('$');
            outByte(n);
        }
        return true;
    }
    pass(0, c1);
    return true;
}

// Step 3: one byte with nothing held; false at the end of input.
bool firstByte(int c1)
{
    KanjiState &s = state;
    if (c1 >= 0x80) return eightBitByte(c1);
    if (c1 < 0x21 || c1 == 0x7F) {
        switch (c1) {
            case SO:
                s.shift_mode = 1;
                return true;
            case SI:
                s.shift_mode = 0;
                return true;
            case ESC:
                return escape();
            case LF:
                // Ends a kanji designation at the line's end, so a missing escape back to ASCII
                // spoils one line and not the rest of the text.
                if (s.broken_f & 4) {
                    s.input_mode = 0;
                    s.iconv(0, LF);
                    return true;
                }
                break;
            default:
                break;
        }
        pass(0, c1);
        return true;
    }
    return graphicByte(c1);
}

void startConversion(const char *src, int size)
{
    KanjiState &s = state;
    s.src = (const unsigned char *)src;
    s._nin = 0;
    s.end_read = 0;
    startOutput(size);
    // A text that ended inside an encoded word must not decode the next one.
    s.mime_top = s.mime_last = 0;
    if (!s.mimebuf_f) s.mime_mode = 0;
    // Starts from the code of the previous conversion, so a text without any telling byte reports
    // that one again.
    s.code = s.current_code;
    // estab_f outlives a conversion: the chosen iconv then stays in force for the next text. The
    // steps below run only when detection starts afresh, as after holdsPair has cleared the flag.
    if (s.estab_f) return;
    if (s.input_f == 4 || s.input_f == 6) {
        s.estab_f = 1;
        s.iconv = s.oconv;
    } else if (s.input_f == 5) {
        decideShiftJis();
        s.code = 5;
    } else {
        s.iconv = s.oconv;
    }
    s.input_mode = 0;
    s.output_mode = 0;
    s.shift_mode = 0;
}

}  // namespace

int mime_getc_line(const char *)
{
    KanjiState &s = state;
    // Waiting bytes go out before more source is decoded, so base64Getc always starts with an
    // empty queue and can return the first byte of its own group.
    if (!mimeFifoEmpty()) return mimeFifoTake();
    switch (s.mime_mode) {
        case 'B':
            return base64Getc();
        case 'Q':
            return quotedGetc();
        default:
            return directRead();
    }
}

void s_iconv(int c2, int c1)
{
    // Single bytes come with c2 = 0 and the end marker with c2 = -1; neither is a pair to convert.
    if (c2 <= 0) {
        state.oconv(c2, c1);
        return;
    }
    bool trail = (c1 >= 0x40 && c1 <= 0x7E) || (c1 >= 0x80 && c1 <= 0xFC);
    // These first bytes lie beyond the last JIS row: 0xF0 would give 0x7F. Both bytes are packed
    // into one value, which the Shift_JIS encoder can split again; for the other encoders
    // holdsPair counts the character as lost.
    if (c2 >= 0xF0 && c2 <= 0xFC && trail) {
        state.oconv(kSjisExtension, c2 << 8 | c1);
        return;
    }
    // One first byte covers two rows, and the larger offset closes the gap 0xA0 to 0xDF: 0x9F
    // reaches row 0x5E and 0xE0 goes on at 0x5F. For 0x82 0xA0, 2 * 0x82 - 0xE1 = 0x23; the second
    // byte is at least 0x9F, so the row becomes 0x24 and the cell 0xA0 - 0x7E = 0x22.
    int row = 2 * c2 - (c2 >= 0xA0 ? 0x161 : 0xE1);
    int cell;
    if (c1 >= 0x9F) {
        cell = c1 - 0x7E;
        row++;
    } else {
        // Shift_JIS skips 0x7F as second byte, hence two offsets: 0x7E gives 0x5F and 0x80 gives
        // 0x60.
        cell = c1 - (c1 >= 0x80 ? 0x20 : 0x1F);
    }
    state.oconv(row, cell);
}

void kanji_convert(const char *src, char *dst, int size)
{
    // Everything runs on the one shared state, so calls must not overlap. The result is collected
    // in out_line and copied after the last read, which allows dst to be the same buffer as src.
    KanjiState &s = state;
    if (src == nullptr || dst == nullptr || size < 1) return;
    startConversion(src, size);
    for (;;) {
        int c1 = readByte();
        if (c1 < 0 || !firstByte(c1)) break;
    }
    // The end marker lets the encoder finish: a folded line gets its last newline and JIS output
    // returns to ASCII. It has to precede the terminating NUL, since it may still add bytes.
    s.iconv(-1, 0);
    s.current_code = s.code;
    s.out_line[s._nout] = '\0';
    // the output stage never writes more than the caller takes
    memcpy(dst, s.out_line, (size_t)s._nout + 1);
    s.src = nullptr;
}

// Clears the options along with the code carried over between conversions.
void resetKanjiState() { state = KanjiState(); }

}  // namespace gukanji
