/* Numeric functions, the compact number text and the sample bit
 * conversions between doubles and the memory types of bit depths. */
#include "guBase_number.h"

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "guBase.h"
#include "guBase_clocale.h"

double guRound(double x)
{
    return floor(x + 0.5);
}

double guFix(double x)
{
    double whole;
    modf(x, &whole);
    return whole;
}

double guFrac(double x)
{
    double whole;
    return modf(x, &whole);
}

double guRem(double a, double b)
{
    return a - b * guFix(a / b);
}

long guFactorial(int n)
{
    // 20! is the largest factorial a 64-bit long holds; beyond it the
    // product would overflow, so it stays at the long's limit.
    if (n > 20)
        return LONG_MAX;
    long f = 1;
    for (int i = 2; i <= n; i++)
        f *= i;
    return f;
}

int guNextPow2(long n)
{
    // Unsigned 64-bit arithmetic: 2^63 still fits, so every long has an
    // answer (LONG_MAX gives 63) and no shift leaves its width.
    int k = 1;
    while (n > 0 && ((uint64_t)1 << k) < (uint64_t)n)
        k++;
    return k;
}

long guRoundToLong(double x)
{
    // 2^63 is exact as a double; every double below it and at or above
    // -2^63 converts to a long without leaving its range.
    static const double two63 = 9223372036854775808.0;
    if (isnan(x))
        return 0;
    double r = guRound(x);
    if (r >= two63)
        return LONG_MAX;
    if (r < -two63)
        return LONG_MIN;
    return (long)r;
}

short guLowBits16(long v)
{
    uint16_t u = (uint16_t)(uint64_t)v;
    return (short)(u >= 0x8000u ? (int)u - 0x10000 : (int)u);
}

int guLowBits32(long v)
{
    uint32_t u = (uint32_t)(uint64_t)v;
    return u >= 0x80000000u ? (int)(u - 0x80000000u) + INT_MIN : (int)u;
}

/* ---- compact number text ---- */

namespace {

const int kWorkSize = 192;

// Cuts trailing zeros of a "%f" text and a point left last.
void trimFraction(char *text)
{
    if (strchr(text, '.') == NULL)
        return;
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == '0')
        text[--len] = '\0';
    if (len > 0 && text[len - 1] == '.')
        text[--len] = '\0';
}

// x / 10^p in two steps: 10^p alone is 0 for the exponents of subnormal
// values (4.9e-324 needs 10^-324) and infinite for the largest ones.
double scaleByPow10(double x, double p)
{
    double half = guFix(p / 2.0);
    return x / pow(10.0, half) / pow(10.0, p - half);
}

const char *nonFiniteText(double x)
{
    if (isnan(x))
        return "nan";
    return x < 0 ? "-inf" : "inf";
}

}  // namespace

char *guNFtos(char *buf, int size, double x)
{
    if (buf == NULL || size <= 0)
        return buf;
    if (!isfinite(x)) {
        snprintf(buf, (size_t)size, "%s", nonFiniteText(x));
        return buf;
    }
    if (x == 0.0) {
        snprintf(buf, (size_t)size, "0");
        return buf;
    }
    guCLocaleScope c_locale;
    double p = floor(log10(fabs(x)));
    int with_exponent = fabs(p) >= 4.0;
    double m = with_exponent ? scaleByPow10(x, p) : x;
    char work[kWorkSize];
    snprintf(work, sizeof work, "%f", m);
    trimFraction(work);
    if (with_exponent)
        snprintf(buf, (size_t)size, "%se%.0f", work, p);
    else
        snprintf(buf, (size_t)size, "%s", work);
    return buf;
}

char *guFtos(char *buf, double x)
{
    return guNFtos(buf, kWorkSize, x);
}

/* ---- bit depths ---- */

namespace {

static_assert(sizeof(long) == 8 && sizeof(short) == 2 && sizeof(float) == 4,
              "memory types of the bit depths");

enum SampleType { kShort, kLong, kFloat, kDouble };

SampleType sampleType(int bits)
{
    if (bits < 24)
        return kShort;
    if (bits <= 32)
        return kLong;
    if (bits < 64)
        return kFloat;
    return kDouble;
}

double clipLimit(int bits)
{
    if (bits < 24)
        return 32768.0;
    if (bits < 32)
        return 8388608.0;
    if (bits == 32)
        return 2147483648.0;
    return 1.0;
}

// Clip range of the width: [-limit, limit - 1] for integers, [-1, 1] for
// floating point.  NaN has no place in the range and becomes 0.
double clip(double v, SampleType type, double limit)
{
    double top = type == kShort || type == kLong ? limit - 1.0 : limit;
    if (isnan(v))
        return 0.0;
    if (v < -limit)
        return -limit;
    if (v > top)
        return top;
    return v;
}

// Beyond the float range a double becomes the infinity of its sign, as
// IEEE rounding gives, said here so the conversion is never out of range.
float toFloat(double v)
{
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return (float)v;
}

long convertFromDouble(const double *src, long count, void *dst, int bits, double weight, bool clipped)
{
    if (count <= 0 || src == NULL || dst == NULL)
        return 0;
    SampleType type = sampleType(bits);
    if (!clipped && type == kDouble && weight == 1.0) {
        memmove(dst, src, (size_t)count * sizeof(double));
        return count;
    }
    double limit = clipLimit(bits);
    for (long i = 0; i < count; i++) {
        double v = src[i] * weight;
        if (clipped)
            v = clip(v, type, limit);
        switch (type) {
        case kShort: ((short *)dst)[i] = guLowBits16(guRoundToLong(v)); break;
        case kLong: ((long *)dst)[i] = guRoundToLong(v); break;
        case kFloat: ((float *)dst)[i] = toFloat(v); break;
        case kDouble: ((double *)dst)[i] = v; break;
        }
    }
    return count;
}

}  // namespace

int guGetBitByte(int bits, int *is_float)
{
    if (is_float != NULL)
        *is_float = bits > 32;
    switch (sampleType(bits)) {
    case kShort: return (int)sizeof(short);
    case kLong: return (int)sizeof(long);
    case kFloat: return (int)sizeof(float);
    case kDouble: break;
    }
    return (int)sizeof(double);
}

double guGetBitNormalizeFactor(int bits)
{
    double factor;
    if (bits < 8)
        factor = 1.0;
    else if (bits < 16)
        factor = 128.0;
    else if (bits < 24)
        factor = 32768.0;
    else if (bits < 32)
        factor = 8388608.0;
    else if (bits == 32)
        factor = 2147483648.0;
    else
        factor = 1.0;
    if (guIsDebugLevel(50)) {
        guCLocaleScope c_locale;
        guDebug(50, "guGetDoubleNormalizeFactor", "factor = %f\n", factor);
    }
    return factor;
}

long _guConvertDoubleToBitWeighted(const double *src, long count, void *dst, int bits, double weight)
{
    return convertFromDouble(src, count, dst, bits, weight, false);
}

long _guConvertDoubleToBit(const double *src, long count, void *dst, int bits, double full_scale)
{
    double weight = guGetBitNormalizeFactor(bits) / full_scale;
    return convertFromDouble(src, count, dst, bits, weight, false);
}

long _guConvertDoubleToClippedBitWeighted(const double *src, long count, void *dst, int bits, double weight)
{
    return convertFromDouble(src, count, dst, bits, weight, true);
}

long _guConvertDoubleToClippedBit(const double *src, long count, void *dst, int bits, double full_scale)
{
    double weight = guGetBitNormalizeFactor(bits) / full_scale;
    return convertFromDouble(src, count, dst, bits, weight, true);
}

long _guConvertBitToDoubleWeighted(const void *src, long count, double *dst, int bits, double weight)
{
    if (count <= 0 || src == NULL || dst == NULL)
        return 0;
    SampleType type = sampleType(bits);
    if (type == kDouble && weight == 1.0) {
        memmove(dst, src, (size_t)count * sizeof(double));
        return count;
    }
    for (long i = 0; i < count; i++) {
        double v = 0.0;
        switch (type) {
        case kShort: v = ((const short *)src)[i]; break;
        case kLong: v = (double)((const long *)src)[i]; break;
        case kFloat: v = ((const float *)src)[i]; break;
        case kDouble: v = ((const double *)src)[i]; break;
        }
        dst[i] = v * weight;
    }
    return count;
}

long _guConvertBitToDouble(const void *src, long count, double *dst, int bits, double full_scale)
{
    double weight = full_scale / guGetBitNormalizeFactor(bits);
    return _guConvertBitToDoubleWeighted(src, count, dst, bits, weight);
}

long guConvertDoubleToBitWeighted(const double *src, long count, void *dst, int bits, double weight)
{
    return _guConvertDoubleToBitWeighted(src, count, dst, bits, weight);
}

long guConvertDoubleToBit(const double *src, long count, void *dst, int bits, double full_scale)
{
    return _guConvertDoubleToBit(src, count, dst, bits, full_scale);
}

long guConvertDoubleToClippedBitWeighted(const double *src, long count, void *dst, int bits, double weight)
{
    return _guConvertDoubleToClippedBitWeighted(src, count, dst, bits, weight);
}

long guConvertDoubleToClippedBit(const double *src, long count, void *dst, int bits, double full_scale)
{
    return _guConvertDoubleToClippedBit(src, count, dst, bits, full_scale);
}

long guConvertBitToDoubleWeighted(const void *src, long count, double *dst, int bits, double weight)
{
    return _guConvertBitToDoubleWeighted(src, count, dst, bits, weight);
}

long guConvertBitToDouble(const void *src, long count, double *dst, int bits, double full_scale)
{
    return _guConvertBitToDouble(src, count, dst, bits, full_scale);
}
