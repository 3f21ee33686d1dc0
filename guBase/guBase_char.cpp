// Byte classes (UTF-8 lead bytes, Shift_JIS lead/trail pairs), the library's
// character searches, and conversion between UTF-16 text and UTF-8.
#include "guBase.h"

#include <limits.h>
#include <string.h>

namespace {

constexpr unsigned kReplacement = 0xFFFD;

bool isHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One code point taken from the units at src: a valid surrogate pair is
// combined; a lone half becomes U+FFFD, since UTF-8 has no form for it.
unsigned nextCodePoint(const unsigned short *src, long *index)
{
    unsigned u = src[*index];
    (*index)++;
    if (isHighSurrogate(u) && isLowSurrogate(src[*index])) {
        unsigned low = src[*index];
        (*index)++;
        return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    if (isHighSurrogate(u) || isLowSurrogate(u)) return kReplacement;
    return u;
}

int encodeUTF8(unsigned cp, unsigned char *out)
{
    if (cp < 0x80) {
        out[0] = (unsigned char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (unsigned char)(0xC0 + (cp >> 6));
        out[1] = (unsigned char)(0x80 + (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (unsigned char)(0xE0 + (cp >> 12));
        out[1] = (unsigned char)(0x80 + ((cp >> 6) & 0x3F));
        out[2] = (unsigned char)(0x80 + (cp & 0x3F));
        return 3;
    }
    out[0] = (unsigned char)(0xF0 + (cp >> 18));
    out[1] = (unsigned char)(0x80 + ((cp >> 12) & 0x3F));
    out[2] = (unsigned char)(0x80 + ((cp >> 6) & 0x3F));
    out[3] = (unsigned char)(0x80 + (cp & 0x3F));
    return 4;
}

// One decoded UTF-8 sequence: the units it yields (0, 1 or 2) and the
// bytes it spans.  A sequence cut short by the terminator yields nothing
// and ends at the terminator, so nothing past it is ever read.
struct Decoded {
    int units;
    unsigned short unit[2];
    long length;
};

Decoded decodeUTF8(const unsigned char *p)
{
    Decoded d = {0, {0, 0}, 1};
    unsigned b0 = p[0];
    int trail = 0;
    if (!guIsUTF8First((int)b0, &trail)) {
        guDebug(80, "guUTF8ToUnicode16", "!!!!!! c = %x\n", b0);
        return d;
    }
    for (int k = 1; k <= trail; k++) {
        if (p[k] == 0) {
            d.length = k;
            return d;
        }
    }
    d.length = 1 + trail;
    unsigned value = 0;
    if (trail == 0) {
        value = b0;
    } else if (trail == 1) {
        value = ((b0 & 0x1F) << 6) + (p[1] & 0x3F);
    } else if (trail == 2) {
        value = ((b0 & 0x0F) << 12) + ((p[1] & 0x3Fu) << 6) + (p[2] & 0x3F);
    } else if (trail == 3) {
        value = ((b0 & 0x07) << 18) + ((p[1] & 0x3Fu) << 12) + ((p[2] & 0x3Fu) << 6) + (p[3] & 0x3F);
        if (value >= 0x10000 && value <= 0x10FFFF) {
            // Characters beyond the 16-bit plane travel as a surrogate pair.
            value -= 0x10000;
            d.units = 2;
            d.unit[0] = (unsigned short)(0xD800 + (value >> 10));
            d.unit[1] = (unsigned short)(0xDC00 + (value & 0x3FF));
            return d;
        }
        value = 0x20;
    } else {
        value = 0x20;  // five- and six-byte forms name no character
    }
    d.units = 1;
    d.unit[0] = (unsigned short)value;
    return d;
}

}  // namespace

extern "C" {

int guIsUTF8First(int c, int *trail)
{
    c &= 0xFF;
    int n;
    if (c < 0x80) n = 0;
    else if (c < 0xC0) return 0;
    else if (c < 0xE0) n = 1;
    else if (c < 0xF0) n = 2;
    else if (c < 0xF8) n = 3;
    else if (c < 0xFC) n = 4;
    else n = 5;
    if (trail != nullptr) *trail = n;
    return 1;
}

int guIsMBTailCandidate(int prev, int c)
{
    // Callers holding plain chars may pass them sign-extended.
    prev &= 0xFF;
    c &= 0xFF;
    bool lead = guIsSjisLeadByte(prev) != 0;
    bool trail = (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
    return (lead && trail) ? 1 : 0;
}

char *guStrChr(const char *text, int c)
{
    return (text == nullptr) ? nullptr : const_cast<char *>(strchr(text, c));
}

char *guStrRChr(const char *text, int c)
{
    return (text == nullptr) ? nullptr : const_cast<char *>(strrchr(text, c));
}

int guUnicode16ToUTF8(const unsigned short *src, char *dst, int size)
{
    if (src == nullptr) return -1;
    unsigned char bytes[4];
    long index = 0;
    if (dst == nullptr || size <= 0) {
        long need = 1;
        while (src[index] != 0) {
            need += encodeUTF8(nextCodePoint(src, &index), bytes);
            if (need > INT_MAX) {
                guDebug(10, "guUnicode16ToUTF8", "text too long\n");
                return -1;
            }
        }
        return (int)need;
    }
    long pos = 0;
    while (src[index] != 0) {
        int n = encodeUTF8(nextCodePoint(src, &index), bytes);
        // Room for the whole character and the terminator, or stop here.
        if (n >= (long)size - pos) break;
        memcpy(dst + pos, bytes, (size_t)n);
        pos += n;
    }
    dst[pos] = '\0';
    return (int)(pos + 1);
}

int guUTF8ToUnicode16(const char *src, unsigned short *dst, int size)
{
    if (src == nullptr) return -1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(src);
    long units = 0;
    if (dst == nullptr || size <= 0) {
        while (*p != 0) {
            Decoded d = decodeUTF8(p);
            units += d.units;
            p += d.length;
            if (units > INT_MAX / 2 - 1) {
                guDebug(10, "guUTF8ToUnicode16", "text too long\n");
                return -1;
            }
        }
        return (int)(2 * units + 2);
    }
    long capacity = size / 2;
    if (capacity < 1) return 0;  // not even the terminator fits
    while (*p != 0) {
        Decoded d = decodeUTF8(p);
        // A character is stored whole, with room left for the terminator.
        if (d.units > capacity - 1 - units) break;
        for (int k = 0; k < d.units; k++) dst[units++] = d.unit[k];
        p += d.length;
    }
    dst[units] = 0;
    guDebug(80, "guUTF8ToUnicode16", "buf_index = %ld\n", units + 1);
    return (int)(2 * units + 2);
}

}  // extern "C"
