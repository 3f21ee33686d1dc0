// Numeric functions, the compact number text and the sample bit
// conversions, extreme doubles included.
#include "guBase_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "guBase.h"
#include "guTestSupport.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The buffer starts full of 'x', so a text that guNFtos leaves without its terminator shows up as
// trailing x's instead of passing by luck on a zeroed buffer. size has to stay between 1 and 192,
// because the result is read up to the terminator.
std::string nftos(double x, int size = 192)
{
    char buf[192];
    memset(buf, 'x', sizeof buf);
    guNFtos(buf, size, x);
    return buf;
}

}  // namespace

// Halves round upwards, not away from zero: 2.5 gives 3 but -2.5 gives -2, while -2.6 gives -3.
// guFix cuts towards zero and guFrac keeps the sign of its argument. Since -0.0 == 0.0, the sign
// of a zero result is not checked here.
TEST(guNumber, RoundingAndParts)
{
    struct { double x, round, fix, frac; } cases[] = {
        {2.5, 3, 2, 0.5},   {-2.5, -2, -2, -0.5}, {-2.6, -3, -2, -0.6},
        {0.49999, 0, 0, 0.49999}, {-0.0, 0, -0.0, -0.0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(guRound(c.x), c.round) << c.x;
        EXPECT_EQ(guFix(c.x), c.fix) << c.x;
        // A tolerance is needed because -2.6 less -2 is not exactly the double written as -0.6.
        EXPECT_NEAR(guFrac(c.x), c.frac, 1e-12) << c.x;
    }
    // The remainder takes the sign of the dividend: -7.5 - (-3 * 2) = -1.5, and 7 - (-3 * -2) = 1.
    EXPECT_EQ(guRem(7.5, 2), 1.5);
    EXPECT_EQ(guRem(-7.5, 2), -1.5);
    EXPECT_EQ(guRem(7, -2), 1.0);
}

TEST(guNumber, FactorialSaturatesAboveTwenty)
{
    // 20! is the largest factorial that fits a 64-bit long, so 21 and above saturate at LONG_MAX
    // instead of overflowing. Zero and negative arguments give 1.
    struct { int n; long f; } cases[] = {
        {-3, 1}, {0, 1}, {1, 1}, {5, 120}, {20, 2432902008176640000L},
        {21, LONG_MAX}, {1000, LONG_MAX}, {INT_MAX, LONG_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guFactorial(c.n), c.f) << c.n;
}

TEST(guNumber, NextPow2CoversEveryLong)
{
    // The result is the smallest k with 2^k >= n, but at least 1, so that 1 and everything below
    // it also give 1. 1024 gives 10 and 1025 gives 11. Above 2^62 the answer is 63 although 2^63
    // itself no longer fits a long.
    struct { long n; int k; } cases[] = {
        {LONG_MIN, 1}, {-5, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3},
        {1024, 10}, {1025, 11}, {1L << 30, 30}, {(1L << 30) + 1, 31}, {1L << 31, 31},
        {(1L << 31) + 1, 32}, {1L << 62, 62}, {(1L << 62) + 1, 63}, {LONG_MAX, 63},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guNextPow2(c.n), c.k) << c.n;
}

TEST(guNumber, RoundToLongIsDefinedForEveryDouble)
{
    // 2^63 is one more than LONG_MAX, and LONG_MAX converted to double rounds up to it, so an
    // upper limit tested with > instead of >= would let it through to an undefined cast. The next
    // double below is 2^63 - 1024, the largest that still converts exactly. -2^63 fits and is
    // LONG_MIN.
    const double two63 = 9223372036854775808.0;
    struct { double x; long v; } cases[] = {
        {kNaN, 0}, {-kNaN, 0}, {kInf, LONG_MAX}, {-kInf, LONG_MIN},
        {1e300, LONG_MAX}, {-1e300, LONG_MIN}, {two63, LONG_MAX}, {-two63, LONG_MIN},
        {std::nextafter(two63, 0.0), 9223372036854774784L}, {-2.5, -2}, {2.5, 3},
        {32768.0, 32768},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guRoundToLong(c.x), c.v) << c.x;
    // The low 16 bits are read as a signed number: 32768 is 0x8000 and becomes -32768, LONG_MAX
    // ends in sixteen ones and becomes -1, LONG_MIN ends in zeros and becomes 0.
    EXPECT_EQ(guLowBits16(32768), -32768);
    EXPECT_EQ(guLowBits16(LONG_MAX), -1);
    EXPECT_EQ(guLowBits16(LONG_MIN), 0);
    EXPECT_EQ(guLowBits16(-1), -1);
    // The same at 32 bits: 2147483648 is 0x80000000, hence INT_MIN, and -2147483649 ends in
    // 0x7FFFFFFF, hence INT_MAX.
    EXPECT_EQ(guLowBits32(2147483648L), INT_MIN);
    EXPECT_EQ(guLowBits32(-2147483649L), INT_MAX);
}

TEST(guNFtos, CompactTexts)
{
    // 0.001 and -9999 stay plain, while 0.00012 and 12345 move to exponent form. The mantissa is
    // rounded to six decimals and loses its trailing zeros, and the exponent has neither a plus
    // sign nor padding: 1.23456789e10 becomes 1.234568e10. Negative zero loses its sign.
    struct { double x; const char *text; } cases[] = {
        {0.0, "0"}, {-0.0, "0"}, {5, "5"}, {1234.5, "1234.5"}, {100, "100"},
        {0.001, "0.001"}, {12345, "1.2345e4"}, {0.00012, "1.2e-4"}, {-250000, "-2.5e5"},
        {1.23456789e10, "1.234568e10"}, {-9999, "-9999"}, {1e-4, "1e-4"},
        // subnormal and largest doubles keep their mantissa
        {4.9e-324, "4.940656e-324"}, {2.2250738585072014e-308, "2.225074e-308"},
        {1.7976931348623157e308, "1.797693e308"}, {-1e300, "-1e300"},
        {kInf, "inf"}, {-kInf, "-inf"}, {kNaN, "nan"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nftos(c.x), c.text) << c.x;
    char buf[192];
    // guFtos takes no size, so its caller must bring a buffer large enough for the longest text.
    EXPECT_STREQ(guFtos(buf, 1234.5), "1234.5");
}

TEST(guNFtos, StaysWithinSize)
{
    // size counts the terminator, so 4 leaves room for three characters. The cut is by characters
    // and not by value: 12345 is 1.2345e4, and at size 5 the remaining "1.23" has lost its
    // exponent.
    EXPECT_EQ(nftos(1234.5, 4), "123");
    EXPECT_EQ(nftos(12345, 5), "1.23");
    EXPECT_EQ(nftos(0, 1), "");
    EXPECT_EQ(nftos(-kInf, 3), "-i");
    char buf[4] = {'x', 'x', 'x', 'x'};
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
    guNFtos(buf, 0, 5);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(guNFtos(nullptr, 10, 5), nullptr);
}

TEST(guNFtos, PointUnderADecimalCommaLocale)
{
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    EXPECT_EQ(nftos(100), "100");
    EXPECT_EQ(nftos(1234.5), "1234.5");
    EXPECT_EQ(nftos(-250000), "-2.5e5");
    EXPECT_EQ(nftos(0.00012), "1.2e-4");
    char buf[16];
    // snprintf still writes a comma after the calls above, which shows that guNFtos gets its point
    // without leaving the process in another locale.
    snprintf(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_STREQ(buf, "0,5") << "the host's locale comes back";
    // The locale belongs to the whole process; left in place it would put commas into the output
    // of later tests.
    setlocale(LC_ALL, "C");
}

TEST(guBitDepth, BytesAndFactors)
{
    // The rows sit on the edges of the ranges. Below 24 bits a sample is a 2-byte short, from 24
    // to 32 an 8-byte long, from 33 to 63 a float, and from 64 on a double. The factor is that of
    // the depth reached, 2^7, 2^15, 2^23 or 2^31, so 12 bits scale like 8; below 8 bits and for
    // floating samples it is 1.
    struct { int bits, bytes, is_float; double factor; } cases[] = {
        {0, 2, 0, 1},   {4, 2, 0, 1},           {7, 2, 0, 1},           {8, 2, 0, 128},
        {12, 2, 0, 128}, {16, 2, 0, 32768},     {20, 2, 0, 32768},      {23, 2, 0, 32768},
        {24, 8, 0, 8388608}, {31, 8, 0, 8388608}, {32, 8, 0, 2147483648.0}, {33, 4, 1, 1},
        {34, 4, 1, 1},  {40, 4, 1, 1},          {63, 4, 1, 1},          {64, 8, 1, 1},
        {128, 8, 1, 1},
    };
    for (const auto &c : cases) {
        // Starting from -1 shows that the flag is written for integer depths too, and not merely
        // left at 0.
        int is_float = -1;
        EXPECT_EQ(guGetBitByte(c.bits, &is_float), c.bytes) << c.bits;
        EXPECT_EQ(is_float, c.is_float) << c.bits;
        EXPECT_EQ(guGetBitNormalizeFactor(c.bits), c.factor) << c.bits;
    }
    EXPECT_EQ(guGetBitByte(16, nullptr), 2);
}

TEST(guBitDepth, FactorTraceUnderItsLabel)
{
    // The print function is a plain function pointer, so the lambda cannot capture a local; a
    // static needs no capture. It is cleared because it outlives one run of the test.
    static std::string lines;
    lines.clear();
    guSetPrintFunc([](const char *text) { lines += text; });
    guSetDebugLevel(50);
    // A comma locale is set so that the trace has to prove its own decimal point: the text looked
    // for below is 32768.000000.
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    short out[1];
    double in[1] = {0.5};
    // the weight is traced before the arguments are checked
    EXPECT_EQ(guConvertDoubleToBit(in, 0, out, 16, 1.0), 0);
    setlocale(LC_ALL, "C");
    guSetDebugLevel(0);
    guSetPrintFunc(nullptr);
    EXPECT_NE(lines.find("guGetDoubleNormalizeFactor"), std::string::npos) << lines;
    EXPECT_NE(lines.find("factor = 32768.000000\n"), std::string::npos) << lines;
}

TEST(guConvert, EdgeCasesOfTheDepths)
{
    // A sample is the value times the factor of the depth, divided by the full scale, then
    // rounded: 0.5 * 32768 / 1.0 = 16384. The plain forms let an overshoot wrap in a short, the
    // clipped forms stop at the limits of the depth.
    const double in[] = {0.5, 1.0, -1.0, 2.0, -2.0, 1.5};
    short s[6];
    ASSERT_EQ(guConvertDoubleToBit(in, 2, s, 16, 1.0), 2);
    EXPECT_EQ(s[0], 16384);
    EXPECT_EQ(s[1], -32768) << "1.0 at 16 bits keeps the low 16 bits of 32768";
    ASSERT_EQ(guConvertDoubleToClippedBit(in, 2, s, 16, 1.0), 2);
    EXPECT_EQ(s[1], 32767);

    long l[6];
    // 24-bit samples lie in long elements, yet clipping uses the 24-bit range: 2.0 * 8388608 =
    // 16777216 is held at 8388607.
    guConvertDoubleToClippedBit(in, 6, l, 24, 1.0);
    EXPECT_EQ(l[3], 8388607);
    EXPECT_EQ(l[4], -8388608);
    guConvertDoubleToClippedBit(in, 6, l, 32, 1.0);
    EXPECT_EQ(l[1], 2147483647);
    EXPECT_EQ(l[2], -2147483648L);
    guConvertDoubleToBit(in, 6, l, 32, 1.0);
    EXPECT_EQ(l[1], 2147483648L) << "a 64-bit store is not cut";

    float f[6];
    // in + 5 is the value 1.5. Floating samples clip to -1..1, and the plain form keeps the
    // overshoot.
    guConvertDoubleToClippedBit(in + 5, 1, f, 33, 1.0);
    EXPECT_EQ(f[0], 1.0f);
    guConvertDoubleToBit(in + 5, 1, f, 33, 1.0);
    EXPECT_EQ(f[0], 1.5f);
    double d[6];
    guConvertDoubleToClippedBit(in + 5, 1, d, 64, 1.0);
    EXPECT_EQ(d[0], 1.0);
    guConvertDoubleToBit(in + 5, 1, d, 64, 1.0);
    EXPECT_EQ(d[0], 1.5);

    short s8[2] = {-128, 127};
    double back[2];
    guConvertBitToDouble(s8, 2, back, 8, 1.0);
    EXPECT_EQ(back[0], -1.0);
    short s16[1] = {16384};
    guConvertBitToDouble(s16, 1, back, 16, 1.0);
    EXPECT_EQ(back[0], 0.5);
    // On the way back the fifth argument is again the full scale: -8388608 / 8388608 * 2.0 = -2.0.
    long l24[1] = {-8388608};
    guConvertBitToDouble(l24, 1, back, 24, 2.0);
    EXPECT_EQ(back[0], -2.0);
    float f40[1] = {0.25f};
    // The weighted form takes the multiplier itself, with no factor of the depth: 0.25 * 4.0 =
    // 1.0.
    guConvertBitToDoubleWeighted(f40, 1, back, 40, 4.0);
    EXPECT_EQ(back[0], 1.0);
}

TEST(guConvert, BadArgumentsConvertNothing)
{
    double in[1] = {1.0};
    short out[1] = {7};
    EXPECT_EQ(guConvertDoubleToBitWeighted(in, 0, out, 16, 1.0), 0);
    EXPECT_EQ(guConvertDoubleToBitWeighted(in, -1, out, 16, 1.0), 0);
    EXPECT_EQ(guConvertDoubleToClippedBitWeighted(nullptr, 1, out, 16, 1.0), 0);
    EXPECT_EQ(guConvertDoubleToClippedBit(in, 1, nullptr, 16, 1.0), 0);
    EXPECT_EQ(guConvertBitToDoubleWeighted(nullptr, 1, in, 16, 1.0), 0);
    EXPECT_EQ(guConvertBitToDouble(out, 1, nullptr, 16, 1.0), 0);
    // Both arrays served as a target in some call above, so their old values show that a refused
    // call writes nothing.
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(in[0], 1.0);
}

// Every extreme double through every conversion: each store is a defined
// value (the sanitizer build checks float-to-integer casts).
TEST(guConvert, ExtremeValuesGiveDefinedSamples)
{
    const double in[] = {1e300, -1e300, kInf, -kInf, kNaN};
    // At 8 and 16 bits the plain values follow from saturating to long and then keeping the low 16
    // bits: 1e300 becomes LONG_MAX and then -1, -1e300 becomes LONG_MIN and then 0. The clipped
    // 8-bit limits are those of a short, not 127. At 33 bits 1e300 exceeds a float and turns into
    // infinity. NaN clips to 0 everywhere.
    struct { int bits; double plain[5]; double clipped[5]; } cases[] = {
        {8, {-1, 0, -1, 0, 0}, {32767, -32768, 32767, -32768, 0}},
        {16, {-1, 0, -1, 0, 0}, {32767, -32768, 32767, -32768, 0}},
        {24, {(double)LONG_MAX, (double)LONG_MIN, (double)LONG_MAX, (double)LONG_MIN, 0},
         {8388607, -8388608, 8388607, -8388608, 0}},
        {32, {(double)LONG_MAX, (double)LONG_MIN, (double)LONG_MAX, (double)LONG_MIN, 0},
         {2147483647, -2147483648.0, 2147483647, -2147483648.0, 0}},
        {33, {kInf, -kInf, kInf, -kInf, kNaN}, {1, -1, 1, -1, 0}},
        {64, {1e300, -1e300, kInf, -kInf, kNaN}, {1, -1, 1, -1, 0}},
    };
    // Reads a sample back with the element type of its depth, the same split that guGetBitByte
    // reports. LONG_MAX becomes 2^63 as a double, which is why the table casts it as well.
    auto stored = [](const void *buf, int bits, int i) -> double {
        if (bits < 24) return ((const short *)buf)[i];
        if (bits <= 32) return (double)((const long *)buf)[i];
        if (bits < 64) return ((const float *)buf)[i];
        return ((const double *)buf)[i];
    };
    // NaN is unequal to itself, so == alone would fail the rows that expect it.
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (const auto &c : cases) {
        for (int form = 0; form < 4; form++) {
            // Five samples of at most 8 bytes, aligned for long and double, serve every depth.
            alignas(8) unsigned char out[5 * 8];
            long n = 0;
            switch (form) {
            case 0: n = guConvertDoubleToBit(in, 5, out, c.bits, 1.0); break;
            case 1: n = guConvertDoubleToBitWeighted(in, 5, out, c.bits, 3.0); break;
            case 2: n = guConvertDoubleToClippedBit(in, 5, out, c.bits, 1.0); break;
            case 3: n = guConvertDoubleToClippedBitWeighted(in, 5, out, c.bits, 3.0); break;
            }
            ASSERT_EQ(n, 5);
            const double *want = form < 2 ? c.plain : c.clipped;
            for (int i = 0; i < 5; i++) {
                double got = stored(out, c.bits, i);
                // The weight of 3 shows just here: 3e300 is still finite in a double, whereas in
                // the other cases the value has saturated, is infinite or is NaN.
                if (form == 1 && c.bits == 64 && i < 2)
                    EXPECT_EQ(got, 3 * in[i]);
                else
                    EXPECT_TRUE(same(got, want[i]))
                        << "bits " << c.bits << " form " << form << " in " << in[i] << " got " << got;
            }
            double back[5];
            EXPECT_EQ(guConvertBitToDouble(out, 5, back, c.bits, 1e300), 5);
        }
    }
    // a full scale of 0 gives an infinite weight: still defined
    short s[2];
    double two[2] = {0.0, 0.5};
    // 0.0 times an infinite weight is NaN and is stored as 0; 0.5 times it is infinite, saturates
    // to LONG_MAX and leaves -1 in the low 16 bits.
    guConvertDoubleToBit(two, 2, s, 16, 0.0);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], -1);
}

TEST(guConvert, DoublesAtUnitWeightMoveAsABlock)
{
    // Overlapping arrays show the block move: an element loop would smear
    // the first value over the rest.
    double buf[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(guConvertDoubleToBitWeighted(buf, 4, buf + 1, 64, 1.0), 4);
    EXPECT_EQ(std::vector<double>(buf, buf + 5), (std::vector<double>{1, 1, 2, 3, 4}));
    double buf2[5] = {1, 2, 3, 4, 5};
    // 80 bits are stored as doubles too, and a full scale of 1.0 gives weight 1, so the reverse
    // direction takes the same block move.
    EXPECT_EQ(guConvertBitToDouble(buf2, 4, buf2 + 1, 80, 1.0), 4);
    EXPECT_EQ(std::vector<double>(buf2, buf2 + 5), (std::vector<double>{1, 1, 2, 3, 4}));
    // clipped forms always clip
    double big[2] = {3, -3};
    double out[2];
    guConvertDoubleToClippedBitWeighted(big, 2, out, 64, 1.0);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], -1.0);
}

TEST(guConvert, UnderscoreTwinsBehaveAlike)
{
    // One ordinary value, one at full scale, one beyond it and a NaN, so that the twins are also
    // compared where they wrap, clip or replace.
    const double in[] = {0.5, -1.0, 2.0, kNaN};
    short a[4], b[4];
    long la[4], lb[4];
    double da[4], db[4];
    EXPECT_EQ(_guConvertDoubleToBit(in, 4, a, 16, 1.0), guConvertDoubleToBit(in, 4, b, 16, 1.0));
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
    _guConvertDoubleToBitWeighted(in, 4, a, 12, 100.0);
    guConvertDoubleToBitWeighted(in, 4, b, 12, 100.0);
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
    _guConvertDoubleToClippedBit(in, 4, la, 24, 1.0);
    guConvertDoubleToClippedBit(in, 4, lb, 24, 1.0);
    EXPECT_EQ(memcmp(la, lb, sizeof la), 0);
    _guConvertDoubleToClippedBitWeighted(in, 4, la, 32, 1e9);
    guConvertDoubleToClippedBitWeighted(in, 4, lb, 32, 1e9);
    EXPECT_EQ(memcmp(la, lb, sizeof la), 0);
    // The input is what the clipped calls just above left in la and lb, so these steps must keep
    // their order. The same holds for a and b below, last filled at 12 bits.
    _guConvertBitToDouble(la, 4, da, 32, 1.0);
    guConvertBitToDouble(lb, 4, db, 32, 1.0);
    EXPECT_EQ(memcmp(da, db, sizeof da), 0);
    _guConvertBitToDoubleWeighted(a, 4, da, 16, 0.5);
    guConvertBitToDoubleWeighted(b, 4, db, 16, 0.5);
    EXPECT_EQ(memcmp(da, db, sizeof da), 0);
}
