// What the binary readers and writers share: the full scale of a bit depth
// in the files they read and write, and the byte-order rules of one file
// element.
#ifndef GUFILE_PRIVATE_H
#define GUFILE_PRIVATE_H

#include <stdint.h>
#include <string.h>

namespace gufile {

// The factor between a file sample of this depth and its normalised
// value; 0 for depths below 16, which the by-depth code refuses.
inline double depthFullScale(int bit)
{
    if (bit > 32) return 1.0;
    if (bit == 32) return 2147483648.0;
    if (bit >= 24) return 8388608.0;
    if (bit >= 16) return 32768.0;
    return 0.0;
}

inline uint16_t byteSwap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t byteSwap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byteSwap(uint64_t v) { return __builtin_bswap64(v); }

// Host-order bits of one element from its file bytes (and back); swap
// reverses them.
template <typename U>
inline U loadBits(const unsigned char *bytes, int swap)
{
    U v;
    memcpy(&v, bytes, sizeof(U));
    return swap ? byteSwap(v) : v;
}

template <typename U>
inline void storeBits(unsigned char *bytes, U v, int swap)
{
    if (swap) v = byteSwap(v);
    memcpy(bytes, &v, sizeof(U));
}

// The 3-byte element is independent of the host: least significant byte
// first, most significant first with swap.
inline uint32_t loadBits24(const unsigned char *b, int swap)
{
    if (swap) return (uint32_t)b[2] | (uint32_t)b[1] << 8 | (uint32_t)b[0] << 16;
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16;
}

inline void storeBits24(unsigned char *b, uint32_t v, int swap)
{
    unsigned char lo = (unsigned char)v, mid = (unsigned char)(v >> 8), hi = (unsigned char)(v >> 16);
    b[0] = swap ? hi : lo;
    b[1] = mid;
    b[2] = swap ? lo : hi;
}

}  // namespace gufile

#endif
