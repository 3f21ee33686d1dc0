// Byte-order reversal and zero-filling shifts of element arrays.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <cmath>

#include <string>
#include <vector>

#include "guBase.h"

namespace {

// The expected contents of {1, 2, 3, 4, 5} after one shift. Positive shifts move elements towards
// higher indexes, negative ones towards lower, and the places left free become 0.
struct ShiftCase {
    long shift;
    std::vector<short> expected;
};

TEST(Shift, ShortTable)
{
    const ShiftCase cases[] = {
        {2, {0, 0, 1, 2, 3}},  {-2, {3, 4, 5, 0, 0}}, {0, {1, 2, 3, 4, 5}},
        {4, {0, 0, 0, 0, 1}},  {-4, {5, 0, 0, 0, 0}}, {5, {0, 0, 0, 0, 0}},
        {-7, {0, 0, 0, 0, 0}}, {LONG_MIN, {0, 0, 0, 0, 0}}, {LONG_MAX, {0, 0, 0, 0, 0}},
    };
    // The shift works in place, so the array is built afresh for each case. Shifts of the length
    // or more clear it, including LONG_MIN, whose magnitude does not fit in a long.
    for (const ShiftCase &c : cases) {
        short data[5] = {1, 2, 3, 4, 5};
        guShiftShort(data, 5, c.shift);
        EXPECT_EQ(std::vector<short>(data, data + 5), c.expected) << "shift " << c.shift;
    }
}

TEST(Shift, OtherTypesAndNoOps)
{
    long l[4] = {10, 20, 30, 40};
    guShiftLong(l, 4, 1);
    EXPECT_EQ(std::vector<long>(l, l + 4), (std::vector<long>{0, 10, 20, 30}));
    float f[3] = {1.5f, 2.5f, 3.5f};
    guShiftFloat(f, 3, -1);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{2.5f, 3.5f, 0.0f}));
    // -0.0 compares equal to 0.0, so the comparison above cannot tell them apart and the sign bit
    // is looked at separately.
    EXPECT_FALSE(std::signbit(f[2]));
    double d[3] = {-1.0, -2.0, -3.0};
    guShiftDouble(d, 3, 3);
    for (double v : d) {
        EXPECT_EQ(v, 0.0);
        EXPECT_FALSE(std::signbit(v));  // the fill is +0.0
    }
    short s[2] = {7, 8};
    // A count of 0, a negative count and a null array must all return without touching memory; the
    // values below are still 7 and 8.
    guShiftShort(s, 0, 1);
    guShiftShort(s, -3, 1);
    guShiftShort(nullptr, 2, 1);
    EXPECT_EQ(s[0], 7);
    EXPECT_EQ(s[1], 8);
}

std::string hex(const void *data, size_t n)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < n; i++) {
        // The cast to unsigned char keeps bytes from 0x80 up at two digits; a negative char would
        // be printed as a full-width int. buf then needs room for two digits and the terminator.
        snprintf(buf, sizeof(buf), "%02x", static_cast<const unsigned char *>(data)[i]);
        out += buf;
    }
    return out;
}

TEST(Swap, ShortPairs)
{
    unsigned char bytes[4] = {0x12, 0x34, 0x56, 0x78};
    short s[2];
    memcpy(s, bytes, 4);
    guSwapShort(s, 2);
    EXPECT_EQ(hex(s, 4), "34127856");
}

// Lengths around the 16-element runs a vectorised loop works in, odd ones
// included: every element, the tail too, is reversed and nothing past the
// count is touched.
TEST(Swap, ShortOddLengths)
{
    for (long n : {1L, 15L, 16L, 17L, 31L, 33L, 100L}) {
        // One element more than the count passed to the swap, as a guard for the last check.
        std::vector<unsigned short> v(n + 1);
        // The high byte is one more than the low byte, so an element that was not swapped differs
        // from its expected value: element 0 is 0x0100 and must become 0x0001.
        for (long i = 0; i <= n; i++) v[i] = (unsigned short)(0x0100 * (i + 1) + (i & 0xFF));
        std::vector<unsigned short> orig = v;
        guSwapShort(reinterpret_cast<short *>(v.data()), n);
        for (long i = 0; i < n; i++)
            EXPECT_EQ(v[i], (unsigned short)((orig[i] >> 8) | (orig[i] << 8))) << n << " " << i;
        EXPECT_EQ(v[n], orig[n]) << "element past the count changed, n=" << n;
    }
}

// One row per element type. width is the element size in bytes, from which the expected byte
// positions are worked out.
struct WideCase {
    const char *name;
    size_t width;
    void (*swap)(void *, long);
};

// The swap functions take differently typed pointers, so these wrappers give them the one
// signature that the table's function pointer needs.
void swap32(void *p, long n) { guSwapLong32(static_cast<int32_t *>(p), n); }
void swapU32(void *p, long n) { guSwapULong32(static_cast<uint32_t *>(p), n); }
void swapF(void *p, long n) { guSwapFloat(static_cast<float *>(p), n); }
void swapL(void *p, long n) { guSwapLong(static_cast<long *>(p), n); }
void swap64(void *p, long n) { guSwapLong64(static_cast<int64_t *>(p), n); }
void swapU64(void *p, long n) { guSwapULong64(static_cast<uint64_t *>(p), n); }
void swapD(void *p, long n) { guSwapDouble(static_cast<double *>(p), n); }

TEST(Swap, WideElementsTable)
{
    const WideCase cases[] = {
        {"Long32", 4, swap32}, {"ULong32", 4, swapU32}, {"Float", 4, swapF}, {"Long", 8, swapL},
        {"Long64", 8, swap64}, {"ULong64", 8, swapU64}, {"Double", 8, swapD},
    };
    for (const WideCase &c : cases) {
        // The wrappers cast this buffer to 8-byte types, which need the alignment. Its 32 bytes
        // leave room behind the three swapped elements at either width.
        alignas(8) unsigned char buf[8 * 4];
        for (size_t i = 0; i < sizeof(buf); i++) buf[i] = (unsigned char)i;
        c.swap(buf, 3);
        // Each byte started out as its own index, so the reversed positions can be calculated:
        // with width 4, element 1 held 4 5 6 7 and must now read 7 6 5 4.
        for (size_t e = 0; e < 3; e++)
            for (size_t b = 0; b < c.width; b++)
                EXPECT_EQ(buf[e * c.width + b], e * c.width + (c.width - 1 - b)) << c.name;
        // Everything after the third element still equals its index, from byte 12 for width 4 and
        // from byte 24 for width 8.
        for (size_t i = 3 * c.width; i < sizeof(buf); i++) EXPECT_EQ(buf[i], i) << c.name;
        // Counts of 0 or less change nothing.
        for (long n : {0L, -1L}) {
            unsigned char before[sizeof(buf)];
            memcpy(before, buf, sizeof(buf));
            c.swap(buf, n);
            EXPECT_EQ(memcmp(before, buf, sizeof(buf)), 0) << c.name << " n=" << n;
        }
    }
}

TEST(Swap, LongC64StoresMostSignificantFirst)
{
    long v[2] = {1, 0x0102030405060708L};
    // On a little-endian host the 1 lies in memory as 01 followed by seven zeros, and after the
    // call the 01 comes last.
    guSwapLongC64(v, 2);
    EXPECT_EQ(hex(v, 16), "00000000000000010102030405060708");
    // Unaligned data, as inside a packed file record.
    unsigned char rec[9] = {0xAA};
    long one = 1;
    memcpy(rec + 1, &one, 8);
    // The element begins at an odd offset, so the function has to work bytewise or through copies.
    // The leading aa shows that the byte before it is left alone.
    guSwapLongC64(rec + 1, 1);
    EXPECT_EQ(hex(rec, 9), "aa0000000000000001");
}

}  // namespace
