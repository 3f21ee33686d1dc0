// G.711 u-law and A-law: compression of 16-bit linear values and the
// conversion between the two laws, in the form of the standard's common
// reference coder.
#include "guBase.h"

namespace {

// The upper end of each segment's magnitudes.
const int kSegmentEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

int segmentOf(long magnitude)
{
    int segment = 0;
    while (segment < 8 && magnitude > kSegmentEnd[segment]) segment++;
    return segment;
}

// A-law magnitude to u-law magnitude.
const unsigned char _a2u[128] = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,  23,
    24,  25,  26,  27,  28,  29,  30,  31,  32,  32,  33,  33,  34,  34,  35,  35,
    36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  48,  49,  49,
    50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  64,
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  79,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

// u-law magnitude to A-law magnitude plus one.
const unsigned char _u2a[128] = {
    1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,   8,
    9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,
    25,  27,  29,  31,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,
    46,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
    81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,
    97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
    113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128};

}  // namespace

extern "C" {

int guLinear2ULaw(int value)
{
    long v = value;
    int mask = v >= 0 ? 0xFF : 0x7F;
    long magnitude = (v >= 0 ? v : -v) + 132;
    int segment = segmentOf(magnitude);
    if (segment >= 8) return 0x7F ^ mask;
    return ((segment << 4) | (int)((magnitude >> (segment + 3)) & 0xF)) ^ mask;
}

int guLinear2ALaw(int value)
{
    long v = value;
    int mask = v >= 0 ? 0xD5 : 0x55;
    // The reference coder's -v - 8 goes negative for -1 to -7 and would
    // give the code of -248; those values lie nearest the code of -8.
    long magnitude = v >= 0 ? v : -v - 8;
    if (magnitude < 0) magnitude = 0;
    int segment = segmentOf(magnitude);
    if (segment >= 8) return 0x7F ^ mask;
    int shift = segment < 2 ? 4 : segment + 3;
    return ((segment << 4) | (int)((magnitude >> shift) & 0xF)) ^ mask;
}

int guALaw2ULaw(int code)
{
    code &= 0xFF;
    return (code & 0x80) ? (0xFF ^ _a2u[code ^ 0xD5]) : (0x7F ^ _a2u[code ^ 0x55]);
}

int guULaw2ALaw(int code)
{
    code &= 0xFF;
    int a = (code & 0x80) ? (0xD5 ^ (_u2a[0xFF ^ code] - 1)) : (0x55 ^ (_u2a[0x7F ^ code] - 1));
    return a & 0xFF;
}

}  // extern "C"
