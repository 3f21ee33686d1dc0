// Output stage of the Japanese code converter: the per-character filter
// (ROT13/47, full-width alphanumerics to ASCII), line folding and the JIS,
// EUC and Shift_JIS encoders writing into the converter's output line.
#include "guKanji_private.h"

#include <string.h>

namespace gukanji __attribute__((visibility("hidden"))) {

namespace {

constexpr int ESC = 0x1B;
constexpr int SS2 = 0x8E;
constexpr int LF = 0x0A;

// ASCII replacements of JIS X 0208 row-1 symbols, by second byte - 0x20.
struct SymbolTable {
    unsigned char v[96];
    constexpr SymbolTable() : v()
    {
        const unsigned char pairs[][2] = {
            {0x24, ','}, {0x25, '.'}, {0x27, ':'}, {0x28, ';'}, {0x29, '?'}, {0x2A, '!'},
            {0x2D, '\''}, {0x2E, '`'}, {0x30, '^'}, {0x32, '_'}, {0x3D, '-'}, {0x3F, '/'},
            {0x40, '\\'}, {0x43, '|'}, {0x46, '`'}, {0x47, '\''}, {0x48, '"'}, {0x49, '"'},
            {0x4A, '('}, {0x4B, ')'}, {0x4E, '['}, {0x4F, ']'}, {0x50, '{'}, {0x51, '}'},
            {0x52, '<'}, {0x53, '>'}, {0x5C, '+'}, {0x5D, '-'}, {0x61, '='}, {0x63, '<'},
            {0x64, '>'}, {0x70, '$'}, {0x73, '%'}, {0x74, '#'}, {0x75, '&'}, {0x76, '*'},
            {0x77, '@'},
        };
        for (const auto &p : pairs) v[p[0] - 0x20] = p[1];
    }
};
constexpr SymbolTable fv;

enum Mode { kAscii = 0, kKanji = 1, kKana = 2 };

// One unit (designations, a folding newline, the character) as the encoder
// composed it: it goes into the line whole or not at all.
struct Unit {
    unsigned char bytes[16];
    int length = 0;
    int mode = 0;  // output_mode after the unit (JIS)
    void put(int b) { bytes[length++] = (unsigned char)b; }
};

bool inJisRange(int b) { return b >= 0x20 && b <= 0x7E; }

// The cells of JIS X 0208 that hold a character (rows and cells from 1):
// all that EUC-JP and ISO-2022-JP carry.  CP932's NEC rows (13, 89 to 92)
// lie outside them.
bool isJisX0208Character(int c2, int c1)
{
    static const unsigned char kCells[][4] = {
        // first row, last row, first cell, last cell
        {1, 1, 1, 94},    {2, 2, 1, 14},    {2, 2, 26, 33},   {2, 2, 42, 48},   {2, 2, 60, 74},
        {2, 2, 82, 89},   {2, 2, 94, 94},   {3, 3, 16, 25},   {3, 3, 33, 58},   {3, 3, 65, 90},
        {4, 4, 1, 83},    {5, 5, 1, 86},    {6, 6, 1, 24},    {6, 6, 33, 56},   {7, 7, 1, 33},
        {7, 7, 49, 81},   {8, 8, 1, 32},    {16, 46, 1, 94},  {47, 47, 1, 51},  {48, 83, 1, 94},
        {84, 84, 1, 6},
    };
    int row = c2 - 0x20, cell = c1 - 0x20;
    for (const auto &r : kCells) {
        if (row >= r[0] && row <= r[1] && cell >= r[2] && cell <= r[3]) return true;
    }
    return false;
}

enum Output { kJisOutput, kEucOutput, kSjisOutput };

// Whether the encoder can write the pair; one it cannot is lost, which
// fails the conversion.  ROT47 turns characters into any cells on purpose,
// so its pairs are written whatever they hold.
bool holdsPair(int c2, int c1, Output out)
{
    KanjiState &s = state;
    bool ok;
    if (c2 == kSjisExtension) {
        ok = out == kSjisOutput;
    } else if (!inJisRange(c2) || !inJisRange(c1)) {
        // not a JIS X 0208 pair: the next conversion detects afresh
        if (out != kJisOutput) s.estab_f = 0;
        ok = false;
    } else {
        ok = out == kSjisOutput || s.rot_f || isJisX0208Character(c2, c1);
    }
    if (!ok) s.lost++;
    return ok;
}

// While JIS output is in a kanji or kana designation, the line keeps room
// for the escape back to ASCII, so a cut text still ends in ASCII.
void commitUnit(const Unit &unit, bool jis)
{
    KanjiState &s = state;
    if (s.out_full) return;
    int need = unit.length + (jis && unit.mode != kAscii ? 3 : 0);
    if (need <= s.out_limit - s._nout) {
        memcpy(s.out_line + s._nout, unit.bytes, (size_t)unit.length);
        s._nout += unit.length;
        if (jis) s.output_mode = unit.mode;
        return;
    }
    s.out_full = 1;
    if (jis && s.output_mode != kAscii && s.out_limit - s._nout >= 3) {
        s.out_line[s._nout++] = (char)ESC;
        s.out_line[s._nout++] = '(';
        s.out_line[s._nout++] = s.ascii_intro;
        s.output_mode = kAscii;
    }
}

void jisDesignate(Unit &unit, int mode)
{
    if (unit.mode == mode) return;
    unit.put(ESC);
    if (mode == kKanji) {
        unit.put('$');
        unit.put(state.kanji_intro);
    } else {
        unit.put('(');
        unit.put(mode == kKana ? 'I' : state.ascii_intro);
    }
    unit.mode = mode;
}

bool isDoubleSpace(int c2) { return c2 == -2; }

// Filter and folding decision shared by the three encoders; false when the
// character is dropped.  A newline or space put in by the folding goes into
// the unit first (JIS: in ASCII); *write_char tells whether the character
// itself follows.
bool prepare(int &c2, int &c1, Unit &unit, bool jis, bool *write_char)
{
    KanjiState &s = state;
    c2 = pre_convert(c1, c2);
    c1 = s.c1_return;
    int fold = s.fold_f ? line_fold(c2, c1) : 1;
    *write_char = true;
    if (fold == 0) return false;
    if (fold == 10 || fold == 13 || fold == 9 || fold == 32) {
        if (jis) jisDesignate(unit, kAscii);
        unit.put(fold == 10 || fold == 13 ? LF : ' ');
        *write_char = (fold == 10);
    }
    return true;
}

void pairOutput(int c2, int c1, Unit &unit, bool sjis)
{
    if (!holdsPair(c2, c1, sjis ? kSjisOutput : kEucOutput)) return;
    if (c2 == kSjisExtension) {
        unit.put(c1 >> 8);
        unit.put(c1 & 0xFF);
        return;
    }
    if (!sjis) {
        unit.put(c2 | 0x80);
        unit.put(c1 | 0x80);
        return;
    }
    unit.put(((c2 + 1) >> 1) + (c2 <= 0x5E ? 0x70 : 0xB0));
    unit.put(c1 + ((c2 & 1) ? (c1 < 0x60 ? 0x1F : 0x20) : 0x7E));
}

// EUC and Shift_JIS differ only in half-width kana and pairs.
void eightBitOutput(int c2, int c1, bool sjis)
{
    Unit unit;
    bool write_char;
    if (!prepare(c2, c1, unit, false, &write_char)) return;
    if (write_char && c2 != -1) {
        if (c2 == 0) {
            if (c1 >= 0x80 && !sjis) unit.put(SS2);
            unit.put(c1);
        } else if (isDoubleSpace(c2)) {
            unit.put(' ');
            unit.put(' ');
        } else {
            pairOutput(c2, c1, unit, sjis);
        }
    }
    commitUnit(unit, false);
}

}  // namespace

int pre_convert(int c1, int c2)
{
    KanjiState &s = state;
    if (c2 < 0) {
        s.c1_return = c1;
        return c2;
    }
    if (c2 != 0) c1 &= 0x7F;
    c2 &= 0x7F;
    if (s.rot_f) {
        if (c2 != 0) {
            auto rot47 = [](int b) {
                if (b >= 0x21 && b <= 0x4F) return b + 0x2F;
                if (b >= 0x50 && b <= 0x7E) return b - 0x2F;
                return b;
            };
            c2 = rot47(c2);
            c1 = rot47(c1);
        } else if ((c1 >= 'A' && c1 <= 'Z') || (c1 >= 'a' && c1 <= 'z')) {
            int base = c1 >= 'a' ? 'a' : 'A';
            c1 = base + (c1 - base + 13) % 26;
        }
    }
    if (s.alpha_f) {
        if (c2 == 0x23) {
            c2 = 0;
        } else if (c2 == 0x21 && c1 == 0x21) {
            if (s.alpha_f & 2) {
                c2 = 0;
                c1 = ' ';
            } else if (s.alpha_f & 4) {
                c2 = -2;
                c1 = ' ';
            }
        } else if (c2 == 0x21 && c1 >= 0x22 && c1 <= 0x7E && fv.v[c1 - 0x20] != 0) {
            c2 = 0;
            c1 = fv.v[c1 - 0x20];
        }
    }
    s.c1_return = c1;
    return c2;
}

namespace {

bool mayNotBeginLine(int c2, int c1)
{
    if (c2 == 0) {
        static const char kSingles[] = "!),./:;?]}";
        switch (c1) {
            case 0xA1: case 0xA3: case 0xA4: case 0xB0: case 0xDE: case 0xDF:
                return true;
            default:
                return c1 > 0 && c1 < 0x80 && strchr(kSingles, c1) != nullptr;
        }
    }
    return c2 == 0x21 && ((c1 >= 0x22 && c1 <= 0x25) || (c1 >= 0x27 && c1 <= 0x2C));
}

int foldNewline()
{
    KanjiState &s = state;
    if (s.prev == LF) {
        int had_column = s.line != 0;
        s.line = 0;
        return had_column ? 10 : 1;
    }
    if (s.prev & 0x80) {  // after Japanese the line simply goes on
        s.prev = LF;
        return 0;
    }
    if (s.prev == ' ') return 0;
    s.prev = LF;
    if (s.line < s.fold_len) {
        s.line++;
        return 32;
    }
    s.line = 0;
    return 13;
}

int foldSpace()
{
    KanjiState &s = state;
    if (s.prev == ' ') return 0;
    int old = s.line;
    s.line++;
    s.prev = ' ';
    if (old < s.fold_len) return 32;
    s.line = 0;
    return 13;
}

int foldCharacter(int c2, int c1)
{
    KanjiState &s = state;
    int old = s.prev;
    bool kana = c2 == 0 && c1 >= 0xA0 && c1 <= 0xDF;
    s.prev = (c2 != 0 || kana) ? (c1 | 0x80) : c1;
    int width = c2 != 0 ? 2 : 1;
    s.line += width;
    if (s.line <= s.fold_len) return 1;
    if (s.line >= s.fold_len + 10) {
        s.line = width;
        return 10;
    }
    if (mayNotBeginLine(c2, c1)) return 1;
    if (kana) {
        s.line = 1;
        return 10;
    }
    if (c2 != 0) {
        s.line = 2;
        return 10;
    }
    if (old == LF || old == ' ' || (old & 0x80)) {
        s.line = 1;
        return 10;
    }
    return 1;
}

}  // namespace

int line_fold(int c2, int c1)
{
    KanjiState &s = state;
    if (c2 == -1) {
        if (s.line == 0) return 1;
        // the final newline ends the column too
        s.line = 0;
        s.prev = LF;
        return 10;
    }
    if (c2 == 0) {
        switch (c1) {
            case '\r':
                return 0;
            case '\b':
                if (s.line > 0) s.line--;
                return 1;
            case '\f':
                s.prev = LF;
                if (s.line == 0) return 1;
                s.line = 0;
                return 10;
            case LF:
                return foldNewline();
            case ' ':
            case '\t':
                return foldSpace();
            default:
                break;
        }
    }
    if (isDoubleSpace(c2) || (c2 == 0x21 && c1 == 0x21)) return foldSpace();
    return foldCharacter(c2, c1);
}

void j_oconv(int c2, int c1)
{
    KanjiState &s = state;
    Unit unit;
    unit.mode = s.output_mode;
    bool write_char;
    if (!prepare(c2, c1, unit, true, &write_char)) return;
    if (write_char) {
        if (c2 == -1) {
            jisDesignate(unit, kAscii);
        } else if (c2 == 0 && c1 >= 0x80) {
            if (s.iso8859_f && s.input_mode != 2) {
                unit.put(c1);
            } else {
                jisDesignate(unit, kKana);
                unit.put(c1 & 0x7F);
            }
        } else if (c2 == 0) {
            jisDesignate(unit, kAscii);
            unit.put(c1);
        } else if (isDoubleSpace(c2)) {
            jisDesignate(unit, kAscii);
            unit.put(' ');
            unit.put(c1);
        } else if (holdsPair(c2, c1, kJisOutput)) {
            jisDesignate(unit, kKanji);
            unit.put(c2);
            unit.put(c1);
        }
    }
    commitUnit(unit, true);
}

void e_oconv(int c2, int c1) { eightBitOutput(c2, c1, false); }

void s_oconv(int c2, int c1) { eightBitOutput(c2, c1, true); }

void startOutput(int size)
{
    KanjiState &s = state;
    s._nout = 0;
    s.out_full = 0;
    s.lost = 0;
    s.out_limit = size - 1 < kLineSize - 1 ? size - 1 : kLineSize - 1;
    if (s.out_limit < 0) s.out_limit = 0;
}

}  // namespace gukanji
