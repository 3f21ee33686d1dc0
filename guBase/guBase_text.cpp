// Tag texts between a file's character code and the locale's: cuts that
// never split a character, ISO-8859-1 and UTF-8, and the Japanese
// converter in Japanese locales.
#include "guBase_text.h"

#include <string.h>

#include "guBase.h"
#include "guMemory.h"

#include "guKanji.h"

namespace {

// The converter takes and gives at most this many bytes.
constexpr long kKanjiLimit = 4096;
constexpr unsigned char kEsc = 0x1B;

// Bytes are compared as unsigned because plain char may be signed, and a test such as b >= 0xC2
// would then fail for every byte from 0x80 up.
const unsigned char *bytesOf(const char *text) { return reinterpret_cast<const unsigned char *>(text); }

// Length of the well-formed UTF-8 sequence at p (n bytes left), 0 when
// there is none.
int utf8Sequence(const unsigned char *p, long n)
{
    unsigned char b = p[0];
    if (b < 0x80) return 1;
    int len;
    // Range of the second byte, narrowed below for some lead bytes. E0 9F BF would spell U+07FF,
    // which fits in two bytes, so 0x9F < 0xA0 rejects it as overlong.
    unsigned lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // Comes before p[1] is read, so a sequence cut off by the end of the text counts as none.
    if (n < len) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (int k = 2; k < len; k++)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return len;
}

// Bytes of the character that starts at p in a multi-byte code; a broken
// sequence counts byte by byte, so a cut never lands inside a whole one.
int characterLength(const unsigned char *p, long n, int code)
{
    unsigned char b = p[0];
    int len = 1;
    switch (code) {
    case GU_TEXT_CODE_UTF8: {
        int seq = utf8Sequence(p, n);
        len = seq > 0 ? seq : 1;
        break;
    }
    case GU_TEXT_CODE_SJIS:
        if (guIsSjisLeadByte(b)) len = 2;
        break;
    case GU_TEXT_CODE_EUC:
        if (b == 0x8F) len = 3;
        else if (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) len = 2;
        break;
    default: break;
    }
    // A lead byte whose trail bytes are missing counts as one byte, so the caller's walk advances
    // without passing the end. For Shift_JIS and EUC the lead byte alone sets the length.
    return len <= n ? len : 1;
}

// JIS: escapes switch between one- and two-byte characters.
long jisWholeLength(const unsigned char *p, long len, long max)
{
    static const unsigned char kToAscii[] = {kEsc, '(', 'B'};
    // best is the last boundary where the prefix plus a return to ASCII, if one is due, fits in
    // max. With ESC $ B, two kanji (7 bytes in all) and max 9, pos 3 needs 6, pos 5 needs 8 and
    // pos 7 needs 10, so the result is 5 and the return makes it 8.
    long pos = 0, best = 0;
    bool two_byte = false;
    while (pos < len) {
        long step = 1;
        bool next_mode = two_byte;
        if (p[pos] == kEsc && len - pos >= 3 && (p[pos + 1] == '$' || p[pos + 1] == '(')) {
            step = 3;
            next_mode = p[pos + 1] == '$';
        } else if (two_byte && p[pos] >= 0x21) {
            step = len - pos >= 2 ? 2 : 1;
        }
        pos += step;
        two_byte = next_mode;
        long need = pos + (two_byte ? (long)sizeof(kToAscii) : 0);
        // need does not shrink as pos grows: an escape back to ASCII adds three bytes to pos and
        // drops the three held back. The first overrun therefore ends the search.
        if (need > max) break;
        best = pos;
    }
    return best;
}

// Whether the first len bytes of a JIS text end in two-byte mode.
bool jisEndsTwoByte(const unsigned char *p, long len)
{
    bool two_byte = false;
    for (long pos = 0; pos + 3 <= len; pos++)
        if (p[pos] == kEsc && (p[pos + 1] == '$' || p[pos + 1] == '(')) two_byte = p[pos + 1] == '$';
    return two_byte;
}

int localeKanjiCode() { return guGetLocaleKanjiCode(NULL); }

// Converts buf (kKanjiLimit bytes) in place; the code its text is in now.
int kanjiToLocale(char *buf, int from, int lc, int unchanged)
{
    return guConvertKanjiToLocaleCode(buf, (int)kKanjiLimit, from) != -1 ? lc : unchanged;
}

int kanjiFromLocale(char *buf, long size, int to, int unchanged)
{
    int room = size < kKanjiLimit ? (int)size : (int)kKanjiLimit;
    return guConvertKanjiFromLocaleCode(buf, room, to) != -1 ? to : unchanged;
}

long copyWhole(const char *src, long len, int code, char *dst, long size)
{
    long n = guTextWholeLength(src, len, size - 1, code);
    // memmove, since guCutText passes the same buffer as source and destination.
    memmove(dst, src, (size_t)n);
    dst[n] = '\0';
    if (code == GU_TEXT_CODE_JIS && jisEndsTwoByte(bytesOf(dst), n)) {
        // Four bytes: the three of the escape and the literal's NUL, which replaces the terminator
        // just written. guTextWholeLength held that room back.
        memcpy(dst + n, "\x1b(B", 4);
        n += 3;
    }
    return n;
}

bool fitsLatin1(const char *text)
{
    const unsigned char *p = bytesOf(text);
    long n = (long)strlen(text);
    for (long i = 0; i < n;) {
        int seq = utf8Sequence(p + i, n - i);
        // C2 and C3 lead U+0080 to U+00FF; C4 80 is already U+0100.
        if (seq == 0 || (seq > 1 && p[i] > 0xC3)) return false;
        i += seq;
    }
    return true;
}

char *copyText(const char *text, long n, long room)
{
    // The larger of room and n + 1, so the copy fits whatever room is asked for, and extra room
    // lets a converter lengthen the text in place. The caller owns the block.
    char *out = static_cast<char *>(xguMalloc(room > n + 1 ? room : n + 1));
    if (out == NULL) return NULL;
    memcpy(out, text, (size_t)n);
    out[n] = '\0';
    return out;
}

}  // namespace

extern "C" {

long guTextWholeLength(const char *text, long len, long max, int code)
{
    if (text == NULL || len <= 0 || max <= 0) return 0;
    const unsigned char *p = bytesOf(text);
    // JIS needs its own walk because a byte's meaning depends on the escapes before it, which
    // characterLength does not see.
    if (code == GU_TEXT_CODE_JIS) return jisWholeLength(p, len, max);
    if (code != GU_TEXT_CODE_UTF8 && code != GU_TEXT_CODE_SJIS && code != GU_TEXT_CODE_EUC)
        return len < max ? len : max;
    long pos = 0;
    while (pos < len) {
        int step = characterLength(p + pos, len - pos, code);
        // 'a' followed by C3 A9 with max 2 stops here at pos 1, as the two-byte step exceeds the
        // one byte left.
        if (step > max - pos) break;
        pos += step;
    }
    return pos;
}

long guCutText(char *text, long size, int code)
{
    if (text == NULL || size <= 0) return 0;
    long len = (long)strnlen(text, (size_t)size);
    if (len < size && code != GU_TEXT_CODE_JIS) return len;
    // A JIS text that fits but ends in two-byte mode still goes on to copyWhole, which may drop
    // characters to make room for the escape.
    if (len < size && !jisEndsTwoByte(bytesOf(text), len)) return len;
    return copyWhole(text, len, code, text, size);
}

int guIsValidUTF8(const char *text, long len)
{
    if (text == NULL) return 0;
    const unsigned char *p = bytesOf(text);
    for (long i = 0; i < len;) {
        int seq = utf8Sequence(p + i, len - i);
        if (seq == 0) return 0;
        i += seq;
    }
    return 1;
}

long guLatin1ToUTF8(const char *src, long len, char *dst, long size)
{
    if (dst == NULL || size <= 0) return 0;
    long out = 0;
    const unsigned char *p = bytesOf(src);
    for (long i = 0; src != NULL && i < len; i++) {
        unsigned char b = p[i];
        int need = b < 0x80 ? 1 : 2;
        if (need > size - 1 - out) break;
        if (b < 0x80) {
            dst[out++] = (char)b;
        } else {
            // 0xE9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
            dst[out++] = (char)(0xC0 | (b >> 6));
            dst[out++] = (char)(0x80 | (b & 0x3F));
        }
    }
    dst[out] = '\0';
    return out;
}

long guUTF8ToLatin1(const char *src, char *dst, long size)
{
    if (src == NULL || dst == NULL || size <= 0) return -1;
    // Checked in full before anything is written, so dst stays untouched on -1 and the loop below
    // can rely on p[i + 1] being the continuation byte of a C2 or C3 lead.
    if (!fitsLatin1(src)) return -1;
    const unsigned char *p = bytesOf(src);
    long out = 0;
    for (long i = 0; p[i] != 0 && out < size - 1;) {
        if (p[i] < 0x80) {
            dst[out++] = (char)p[i];
            i++;
        } else {
            dst[out++] = (char)(((p[i] & 0x03) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        }
    }
    dst[out] = '\0';
    return out;
}

int guIsJapaneseTextLocale(void) { return localeKanjiCode() != -1 ? 1 : 0; }

int guGetLocaleTextCode(void)
{
    int lc = localeKanjiCode();
    return lc != -1 ? lc : GU_TEXT_CODE_UTF8;
}

long guStoredTextToLocale(const char *src, long len, int stored, char *dst, long size, int *code)
{
    int dummy = 0;
    if (code == NULL) code = &dummy;
    *code = GU_TEXT_CODE_UTF8;
    if (dst == NULL || size <= 0) return 0;
    dst[0] = '\0';
    if (src == NULL || len <= 0) return 0;
    int lc = localeKanjiCode();
    if (lc != -1) {
        char buf[kKanjiLimit];
        long n = len < kKanjiLimit - 1 ? len : kKanjiLimit - 1;
        memcpy(buf, src, (size_t)n);
        buf[n] = '\0';
        *code = lc;
        if (stored == GU_TEXT_STORED_UTF8) *code = kanjiToLocale(buf, GU_TEXT_CODE_UTF8, lc, GU_TEXT_CODE_UTF8);
        else if (stored == GU_TEXT_STORED_SJIS) *code = kanjiToLocale(buf, GU_TEXT_CODE_SJIS, lc, GU_TEXT_CODE_SJIS);
        // Measured again because conversion can change the length; a NUL within the stored bytes
        // ends the text here.
        return copyWhole(buf, (long)strlen(buf), *code, dst, size);
    }
    // Latin-1 skips the UTF-8 test, as its two characters C3 A9 would also pass as one UTF-8
    // character. Other texts that fail the test are read as ISO-8859-1 below.
    if (stored != GU_TEXT_STORED_LATIN1 && guIsValidUTF8(src, len))
        return copyWhole(src, len, GU_TEXT_CODE_UTF8, dst, size);
    return guLatin1ToUTF8(src, len, dst, size);
}

char *xguLocaleTextToStored(const char *text, int stored, long *len, int *code)
{
    if (text == NULL) return NULL;
    long n = (long)strlen(text);
    int lc = localeKanjiCode();
    char *out = NULL;
    int out_code = GU_TEXT_CODE_UTF8;
    if (lc != -1) {
        // Half-width kana grow from one byte to three in UTF-8.
        long room = 3 * n + 2;
        if (stored == GU_TEXT_STORED_SJIS && room < 1024) room = 1024;
        out = copyText(text, n, room);
        if (out == NULL) return NULL;
        if (stored == GU_TEXT_STORED_UTF8) out_code = kanjiFromLocale(out, room, GU_TEXT_CODE_UTF8, lc);
        else if (stored == GU_TEXT_STORED_SJIS) out_code = kanjiFromLocale(out, room, GU_TEXT_CODE_SJIS, lc);
        else out_code = lc;
    } else if (!guIsValidUTF8(text, n)) {
        if (stored == GU_TEXT_STORED_UTF8) {
            // Twice n is enough, as a Latin-1 byte becomes at most two in UTF-8.
            out = static_cast<char *>(xguMalloc(2 * n + 1));
            if (out != NULL) guLatin1ToUTF8(text, n, out, 2 * n + 1);
        } else {
            out = copyText(text, n, n + 1);
            out_code = GU_TEXT_CODE_BYTES;
        }
    } else if (stored != GU_TEXT_STORED_UTF8 && fitsLatin1(text)) {
        out = static_cast<char *>(xguMalloc(n + 1));
        if (out != NULL) guUTF8ToLatin1(text, out, n + 1);
        out_code = GU_TEXT_CODE_BYTES;
    } else {
        // Reached for a UTF-8 target, or when a character lies beyond U+00FF; out_code keeps its
        // initial UTF-8 value.
        out = copyText(text, n, n + 1);
    }
    if (out == NULL) return NULL;
    // Conversion may have changed the length, so it is taken from the result. After a failed
    // allocation neither len nor code is written.
    if (len != NULL) *len = (long)strlen(out);
    if (code != NULL) *code = out_code;
    return out;
}

}  // extern "C"
