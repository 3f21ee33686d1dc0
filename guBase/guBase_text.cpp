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

// Length of the well-formed UTF-8 sequence that starts at p (n bytes
// left), also when the end of the bytes cuts it short (the length is then
// above n); 0 when the bytes there start none.
int utf8Start(const unsigned char *p, long n)
{
    unsigned char b = p[0];
    if (b < 0x80) return 1;
    int len;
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
    if (n >= 2 && (p[1] < lo || p[1] > hi)) return 0;
    for (int k = 2; k < len && k < n; k++)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return len;
}

// Length of the well-formed UTF-8 sequence at p (n bytes left), 0 when
// there is none.
int utf8Sequence(const unsigned char *p, long n)
{
    int len = utf8Start(p, n);
    return len <= n ? len : 0;
}

// The cut's view of a code: the converter's widened variants cut as their
// plain code; anything else is one byte a character.
int cutCode(int code)
{
    switch (code) {
    case GU_KANJI_CODE_SJIS_ZENKAKU: return GU_TEXT_CODE_SJIS;
    case GU_KANJI_CODE_JIS_ZENKAKU: return GU_TEXT_CODE_JIS;
    case GU_KANJI_CODE_EUC_ZENKAKU: return GU_TEXT_CODE_EUC;
    case GU_TEXT_CODE_UTF8:
    case GU_TEXT_CODE_SJIS:
    case GU_TEXT_CODE_EUC:
    case GU_TEXT_CODE_JIS: return code;
    default: return GU_TEXT_CODE_BYTES;
    }
}

bool eucHigh(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// EUC-JP: a JIS X 0208 pair, SS2 and one byte (half-width kana), SS3 and
// two bytes (JIS X 0212); any byte that starts none of them stands alone.
int eucLength(const unsigned char *p, long n)
{
    int len = p[0] == 0x8F ? 3 : p[0] == 0x8E || eucHigh(p[0]) ? 2 : 1;
    for (int k = 1; k < len && k < n; k++)
        if (!eucHigh(p[k])) return 1;
    return len;
}

// Where a JIS text stands: what G0 holds, and whether SO shifted to kana.
struct JisMode {
    enum { kAscii, kKana, kTwoByte } g0 = kAscii;
    bool shifted = false;
    // bytes of the way back to ASCII: SI, then ESC ( B
    long back() const { return (shifted ? 1 : 0) + (g0 != kAscii ? 3 : 0); }
};

// An escape sequence (ESC, intermediates 0x20-0x2F, a final 0x30-0x7E),
// SO or SI, a pair while G0 holds a two-byte set, or a single byte.
long jisLength(const unsigned char *p, long n, JisMode *mode)
{
    if (p[0] == kEsc) {
        long i = 1;
        while (i < n && p[i] >= 0x20 && p[i] <= 0x2F) i++;
        if (i == n) return n + 1;  // cut short by the end
        if (i == 1 || p[i] < 0x30 || p[i] > 0x7E) return 1;
        // ESC $ F and ESC $ ( F designate a two-byte G0, ESC ( F a one-byte
        // one; G1 to G3 designations leave G0 as it is.
        if (p[1] == '$' && (i == 2 || p[2] == '(')) mode->g0 = JisMode::kTwoByte;
        else if (p[1] == '(' && i == 2) mode->g0 = p[2] == 'I' ? JisMode::kKana : JisMode::kAscii;
        return i + 1;
    }
    if (p[0] == 0x0E) {
        mode->shifted = true;
        return 1;
    }
    if (p[0] == 0x0F) {
        mode->shifted = false;
        return 1;
    }
    auto graphic = [](unsigned char b) { return b >= 0x21 && b <= 0x7E; };
    if (mode->shifted || mode->g0 != JisMode::kTwoByte || !graphic(p[0])) return 1;
    return n < 2 || graphic(p[1]) ? 2 : 1;
}

// Bytes of the character, escape or shift that starts at p (n >= 1 bytes
// left) in a code of cutCode, more than n when the end of the bytes cuts
// it short; a byte that starts no whole unit counts alone.
long unitLength(const unsigned char *p, long n, int code, JisMode *mode)
{
    switch (code) {
    case GU_TEXT_CODE_UTF8: {
        int len = utf8Start(p, n);
        return len > 0 ? len : 1;
    }
    case GU_TEXT_CODE_SJIS:
        if (!guIsSjisLeadByte(p[0])) return 1;
        return n < 2 || guIsMBTailCandidate(p[0], p[1]) ? 2 : 1;
    case GU_TEXT_CODE_EUC: return eucLength(p, n);
    case GU_TEXT_CODE_JIS: return jisLength(p, n, mode);
    default: return 1;
    }
}

// The longest prefix of whole units that, with the way back to ASCII
// after it, holds at most max bytes; *end is the mode after the prefix.  A
// unit the end of the bytes cuts short is left out like one the limit
// cuts.
long wholePrefix(const unsigned char *p, long len, long max, int code, JisMode *end)
{
    code = cutCode(code);
    JisMode mode;
    long pos = 0;
    while (pos < len) {
        JisMode next = mode;
        long step = unitLength(p + pos, len - pos, code, &next);
        if (step > len - pos || step + next.back() > max - pos) break;
        pos += step;
        mode = next;
    }
    *end = mode;
    return pos;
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
    JisMode end;
    return wholePrefix(bytesOf(text), len, max, code, &end);
}

long guCopyWholeText(char *dst, long size, const char *src, long len, int code)
{
    if (dst == NULL || size <= 0) return 0;
    JisMode end;
    long n = src == NULL || len <= 0 ? 0 : wholePrefix(bytesOf(src), len, size - 1, code, &end);
    if (n > 0) memmove(dst, src, (size_t)n);
    if (end.shifted) dst[n++] = 0x0F;
    if (end.g0 != JisMode::kAscii) {
        memcpy(dst + n, "\x1b(B", 3);
        n += 3;
    }
    dst[n] = '\0';
    return n;
}

long guCutText(char *text, long size, int code)
{
    if (text == NULL || size <= 0) return 0;
    return guCopyWholeText(text, size, text, (long)strnlen(text, (size_t)size), code);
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
        // what the converter takes, cut where its code lets it convert
        int from = stored == GU_TEXT_STORED_UTF8 ? GU_TEXT_CODE_UTF8
                   : stored == GU_TEXT_STORED_SJIS ? GU_TEXT_CODE_SJIS : GU_TEXT_CODE_BYTES;
        long n = guTextWholeLength(src, len, kKanjiLimit - 1, from);
        memcpy(buf, src, (size_t)n);
        buf[n] = '\0';
        *code = lc;
        if (from != GU_TEXT_CODE_BYTES) *code = kanjiToLocale(buf, from, lc, from);
        return guCopyWholeText(dst, size, buf, (long)strlen(buf), *code);
    }
    if (stored != GU_TEXT_STORED_LATIN1 && guIsValidUTF8(src, len))
        return guCopyWholeText(dst, size, src, len, GU_TEXT_CODE_UTF8);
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

int guLocaleTextStores(const char *text, int stored)
{
    int code = 0;
    char *out = xguLocaleTextToStored(text, stored, NULL, &code);
    if (out == NULL) return 0;
    _xguFree(out);
    // Elsewhere every text has a stored form: ISO-8859-1 or UTF-8.
    if (!guIsJapaneseTextLocale()) return 1;
    if (stored == GU_TEXT_STORED_SJIS) return code == GU_TEXT_CODE_SJIS ? 1 : 0;
    if (stored == GU_TEXT_STORED_UTF8) return code == GU_TEXT_CODE_UTF8 ? 1 : 0;
    return 1;
}

}  // extern "C"
