// Binary sample readers: arrays of integers, floats and doubles, 8-bit and
// G.711 samples, and samples of a bit depth read as doubles, with an
// optional byte-order swap and weight.
#include <limits.h>

#include "guBase.h"
#include "guFile_private.h"

using gufile::loadBits;
using gufile::loadBits24;

namespace {

// ---- bulk: one stream read for the whole array ----

template <typename T>
long bulkRead(T *data, long length, int swap, FILE *fp, void (*swapFn)(T *, long))
{
    // A null array or stream, or a length of zero or less, gives 0 before the array is touched, so
    // a caller can pass the count on without checking its arguments again.
    if (data == nullptr || length <= 0 || fp == nullptr) return 0;
    // A count whose bytes a long cannot hold is no array a caller can have.
    if ((unsigned long)length > (unsigned long)LONG_MAX / sizeof(T)) return 0;
    // fread counts complete elements only, so an element cut short by the end of the file is not
    // in n. Bytes it left behind in data[n] are overwritten by the zero fill below.
    long n = (long)fread(data, sizeof(T), (size_t)length, fp);
    // With no complete element the zero fill is skipped, so a caller that gets 0 must not expect a
    // cleared array.
    if (n == 0) return 0;
    // Only the n elements read are swapped. A null swapFn means the values stay in host order
    // whatever swap says.
    if (swap && swapFn != nullptr) swapFn(data, n);
    for (long k = n; k < length; k++) data[k] = T(0);
    return n;
}

// Multiplies the values read; a plain loop the compiler vectorises.
template <typename T>
void applyWeight(T *data, long n, T weight)
{
    // A weight of 1 would change nothing, so the pass over the array is saved. That lets the
    // unweighted double reader go through the weighted one.
    if (weight == T(1)) return;
    for (long k = 0; k < n; k++) data[k] *= weight;
}

// ---- element by element ----

template <size_t W>
bool readElement(FILE *fp, unsigned char (&bytes)[W])
{
    // The W bytes are asked for as one item, so an element of which only some bytes are left
    // counts as missing.
    return fread(bytes, W, 1, fp) == 1;
}

// Stops at the first element missing; everything from there is zeroed.
template <size_t W, typename T, typename Conv>
long readUntilFailure(T *data, long length, FILE *fp, const char *label, Conv conv)
{
    if (data == nullptr || length <= 0 || fp == nullptr) return 0;
    long n = 0;
    for (; n < length; n++) {
        unsigned char bytes[W];
        size_t got = fread(bytes, W, 1, fp);
        if (got != 1) {
            if (label != nullptr)
                guDebug(100, label, "fread failed: %ld, length = %ld\n", (long)got, length);
            break;
        }
        data[n] = conv(bytes);
    }
    // This runs even when the first element is missing, so a failed read clears the whole array
    // here, unlike in bulkRead and readZeroAndGoOn.
    for (long k = n; k < length; k++) data[k] = T(0);
    if (label != nullptr) guDebug(100, label, "length = %ld, ndata = %ld\n", length, n);
    return n;
}

// A missing element becomes 0 and reading goes on, unless it is the first:
// then the array is left alone.
template <typename T, typename ReadOne>
long readZeroAndGoOn(T *data, long length, FILE *fp, ReadOne readOne)
{
    if (data == nullptr || length <= 0 || fp == nullptr) return 0;
    long n = 0;
    // The loop runs to length even after a failed read. The result counts the successful reads,
    // and the elements that failed hold 0.
    for (long k = 0; k < length; k++) {
        if (readOne(&data[k])) {
            n++;
        } else {
            // Returning before anything is stored is what keeps the caller's earlier contents when
            // the stream has already ended.
            if (k == 0) return 0;
            data[k] = T(0);
        }
    }
    return n;
}

// Builds the readOne step for elements of W bytes: it fetches the bytes and hands them to conv. On
// a short read the element is not written, so the choice between zeroing and stopping stays with
// readZeroAndGoOn.
template <size_t W, typename T, typename Conv>
long readEachZeroAndGoOn(T *data, long length, FILE *fp, Conv conv)
{
    return readZeroAndGoOn(data, length, fp, [fp, &conv](T *out) {
        unsigned char bytes[W];
        if (!readElement(fp, bytes)) return false;
        *out = conv(bytes);
        return true;
    });
}

// The cast to int32_t comes before the widening to long, so the sign is carried up: bytes ff ff ff
// ff give -1 here and 4294967295 in unsigned32.
long signed32(const unsigned char *b, int swap) { return (int32_t)loadBits<uint32_t>(b, swap); }
unsigned long unsigned32(const unsigned char *b, int swap) { return loadBits<uint32_t>(b, swap); }

long signed24(const unsigned char *b, int swap)
{
    uint32_t v = loadBits24(b, swap);
    // Bit 23 is the sign. Taking off 2^24 maps the upper half to negatives: 0xffffff becomes
    // 16777215 - 16777216 = -1, and 0x800000 becomes -8388608.
    return (v & 0x800000u) ? (long)v - 0x1000000L : (long)v;
}

long readLong32Labelled(long *data, long length, int swap, FILE *fp, const char *label)
{
    return readUntilFailure<4>(data, length, fp, label,
                               [swap](const unsigned char *b) { return signed32(b, swap); });
}

long readULong32Labelled(unsigned long *data, long length, int swap, FILE *fp, const char *label)
{
    return readUntilFailure<4>(data, length, fp, label,
                               [swap](const unsigned char *b) { return unsigned32(b, swap); });
}

// By depth: the weight as given, every element multiplied.
long readBitWeighted(double *data, long length, int bit, int swap, FILE *fp, double weight)
{
    // The order of the tests sets the element: 64 and up is a double, 33 to 63 a float, 32 a
    // 4-byte integer, 24 to 31 a 3-byte integer, and the rest 2 bytes. Depths below 16 would also
    // end up as 2 bytes, so callers refuse them first. The ranges must agree with depthFullScale.
    if (bit >= 64) return guFReadDoubleWeighted(data, length, swap, fp, weight);
    if (bit > 32) return guFReadFloatToDoubleWeighted(data, length, swap, fp, weight);
    if (bit == 32) return guFReadLong32ToDoubleWeighted(data, length, swap, fp, weight);
    if (bit >= 24) return guFReadLong24ToDoubleWeighted(data, length, swap, fp, weight);
    return guFReadShortToDoubleWeighted(data, length, swap, fp, weight);
}

}  // namespace

extern "C" {

long guFReadShort(short *data, long length, int swap, FILE *fp)
{
    return bulkRead(data, length, swap, fp, guSwapShort);
}

// The file element is as wide as the host's long. guFReadLong32 takes four bytes per element on
// every host and widens them.
long guFReadLong(long *data, long length, int swap, FILE *fp)
{
    return bulkRead(data, length, swap, fp, guSwapLong);
}

long guFReadLong32Direct(int32_t *data, long length, int swap, FILE *fp)
{
    return bulkRead(data, length, swap, fp, guSwapLong32);
}

long guFReadULong32Direct(uint32_t *data, long length, int swap, FILE *fp)
{
    return bulkRead(data, length, swap, fp, guSwapULong32);
}

long guFReadLong64(int64_t *data, long length, int swap, FILE *fp)
{
    return bulkRead(data, length, swap, fp, guSwapLong64);
}

long guFReadULong64(uint64_t *data, long length, int swap, FILE *fp)
{
    return bulkRead(data, length, swap, fp, guSwapULong64);
}

long guFReadFloat(float *data, long length, int swap, FILE *fp)
{
    return bulkRead(data, length, swap, fp, guSwapFloat);
}

long guFReadFloatWeighted(float *data, long length, int swap, FILE *fp, float weight)
{
    long n = bulkRead(data, length, swap, fp, guSwapFloat);
    applyWeight(data, n, weight);
    return n;
}

long guFReadDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight)
{
    long n = bulkRead(data, length, swap, fp, guSwapDouble);
    // A null array or empty length returns silently, while a null stream goes on to the failure
    // message below.
    if (data == nullptr || length <= 0) return n;
    if (n == 0) {
        guDebug(100, "guFReadDoubleWeighted", "failed: %ld, length = %ld\n", n, length);
        return 0;
    }
    applyWeight(data, n, weight);
    guDebug(100, "guFReadDoubleWeighted", "length = %ld, ndata = %ld\n", length, n);
    return n;
}

long guFReadDouble(double *data, long length, int swap, FILE *fp)
{
    return guFReadDoubleWeighted(data, length, swap, fp, 1.0);
}

long guFReadINT16(short *data, long length, FILE *fp) { return guFReadShort(data, length, 0, fp); }

long guFReadWORD(unsigned short *data, long length, FILE *fp)
{
    // With swap 0 and no swap function, the values are taken in host byte order.
    return bulkRead<unsigned short>(data, length, 0, fp, nullptr);
}

// A short read leaves the rest of the array as it was, with no zero fill, so only the returned
// count tells how much is valid.
long guFReadINT8(char *data, long length, FILE *fp)
{
    if (data == nullptr || length <= 0 || fp == nullptr) return 0;
    return (long)fread(data, 1, (size_t)length, fp);
}

long guFReadBYTE(unsigned char *data, long length, FILE *fp)
{
    return guFReadINT8(reinterpret_cast<char *>(data), length, fp);
}

long guFReadLong32(long *data, long length, int swap, FILE *fp)
{
    return readLong32Labelled(data, length, swap, fp, "guFReadLong32");
}

long guFReadULong32(unsigned long *data, long length, int swap, FILE *fp)
{
    return readULong32Labelled(data, length, swap, fp, "guFReadULong32");
}

long guFReadLONG(long *data, long length, FILE *fp)
{
    return readLong32Labelled(data, length, 0, fp, "guFReadLong32");
}

long guFReadULONG(unsigned long *data, long length, FILE *fp)
{
    return readULong32Labelled(data, length, 0, fp, "guFReadULong32");
}

long guFReadLong24(long *data, long length, int swap, FILE *fp)
{
    return readUntilFailure<3>(data, length, fp, nullptr,
                               [swap](const unsigned char *b) { return signed24(b, swap); });
}

long guFReadULong24(unsigned long *data, long length, int swap, FILE *fp)
{
    return readUntilFailure<3>(data, length, fp, nullptr, [swap](const unsigned char *b) {
        return (unsigned long)loadBits24(b, swap);
    });
}

// The code is stored inverted: after the flip the low four bits are the step, the next three the
// shift, and 132 is a bias added before the shift and removed after it. Code 0x80 gives u = 0x7f,
// (120 + 132) << 7 = 32256, less 132 = 32124; 0x00 gives -32124 and 0xff gives 0.
int guULaw2Linear(int code)
{
    int u = ~code & 0xff;
    int t = (((u & 0x0f) << 3) + 132) << ((u & 0x70) >> 4);
    return (code & 0x80) ? t - 132 : 132 - t;
}

// The exclusive or with 0x55 leaves bit 7 alone, so the sign can be tested on the code itself,
// where a set bit means positive. Code 0xd5 gives a = 0x80, segment 0 and the value 8; 0xaa gives
// a = 0xff, segment 7 and (240 + 264) << 6 = 32256.
int guALaw2Linear(int code)
{
    int a = (code ^ 0x55) & 0xff;
    int t = (a & 0x0f) << 4;
    int segment = (a & 0x70) >> 4;
    if (segment == 0) t += 8;
    else if (segment == 1) t += 0x108;
    else t = (t + 0x108) << (segment - 1);
    return (code & 0x80) ? t : -t;
}

long guFReadByte(short *data, long length, FILE *fp)
{
    // Unsigned bytes are centred on 0x80: flipping the top bit after the shift turns 0x80 into 0,
    // 0x00 into -32768 and 0xff into 32512.
    return readEachZeroAndGoOn<1>(data, length, fp,
                                  [](const unsigned char *b) { return (short)((b[0] << 8) ^ 0x8000); });
}

long guFReadSignedByte(short *data, long length, FILE *fp)
{
    // Multiplying instead of shifting keeps negative samples well defined: -128 becomes -32768 and
    // 127 becomes 32512.
    return readEachZeroAndGoOn<1>(data, length, fp,
                                  [](const unsigned char *b) { return (short)((signed char)b[0] * 256); });
}

long guFReadULaw(short *data, long length, FILE *fp)
{
    return readEachZeroAndGoOn<1>(data, length, fp,
                                  [](const unsigned char *b) { return (short)guULaw2Linear(b[0]); });
}

long guFReadALaw(short *data, long length, FILE *fp)
{
    return readEachZeroAndGoOn<1>(data, length, fp,
                                  [](const unsigned char *b) { return (short)guALaw2Linear(b[0]); });
}

long guFReadShortToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight)
{
    return readEachZeroAndGoOn<2>(data, length, fp, [swap, weight](const unsigned char *b) {
        return (int16_t)loadBits<uint16_t>(b, swap) * weight;
    });
}

long guFReadShortToDouble(double *data, long length, int swap, FILE *fp)
{
    return guFReadShortToDoubleWeighted(data, length, swap, fp, 1.0);
}

long guFReadLongToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight)
{
    // Each element is eight bytes whatever the width of long. Values beyond 2^53 in size may be
    // rounded, as a double cannot hold them all.
    return readEachZeroAndGoOn<8>(data, length, fp, [swap, weight](const unsigned char *b) {
        return (double)(int64_t)loadBits<uint64_t>(b, swap) * weight;
    });
}

long guFReadLongToDouble(double *data, long length, int swap, FILE *fp)
{
    return guFReadLongToDoubleWeighted(data, length, swap, fp, 1.0);
}

long guFReadLong32ToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight)
{
    return readZeroAndGoOn(data, length, fp, [swap, fp, weight](double *out) {
        long value = 0;
        // Reads through a one-element call, which also sends its debug messages once per sample.
        // When it fails, out stays untouched and readZeroAndGoOn decides what happens.
        if (guFReadLong32(&value, 1, swap, fp) != 1) return false;
        *out = (double)value * weight;
        return true;
    });
}

long guFReadLong32ToDouble(double *data, long length, int swap, FILE *fp)
{
    return guFReadLong32ToDoubleWeighted(data, length, swap, fp, 1.0);
}

long guFReadLong24ToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight)
{
    return readEachZeroAndGoOn<3>(data, length, fp, [swap, weight](const unsigned char *b) {
        return (double)signed24(b, swap) * weight;
    });
}

long guFReadLong24ToDouble(double *data, long length, int swap, FILE *fp)
{
    return guFReadLong24ToDoubleWeighted(data, length, swap, fp, 1.0);
}

long guFReadFloatToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight)
{
    return readEachZeroAndGoOn<4>(data, length, fp, [swap, weight](const unsigned char *b) {
        // The bytes are swapped as an integer and only then copied into a float, so a reversed
        // pattern is never handled as a floating-point value.
        uint32_t bits = loadBits<uint32_t>(b, swap);
        float f;
        memcpy(&f, &bits, sizeof(f));
        return (double)f * weight;
    });
}

long guFReadFloatToDouble(double *data, long length, int swap, FILE *fp)
{
    return guFReadFloatToDoubleWeighted(data, length, swap, fp, 1.0);
}

long guFReadBitToDoubleWeighted(double *data, long length, int bit, int swap, FILE *fp,
                                double weight)
{
    if (data == nullptr || length <= 0) return 0;
    // -1 marks a refused depth, apart from 0 for nothing read. Nothing is taken from the stream.
    if (bit < 16) return -1;
    return readBitWeighted(data, length, bit, swap, fp, weight);
}

long guFReadBitToDouble(double *data, long length, int bit, int swap, FILE *fp, double weight)
{
    if (data == nullptr || length <= 0) return 0;
    double scale = gufile::depthFullScale(bit);
    if (scale == 0.0) return -1;
    // Normalising is folded into the weight, so each sample is multiplied once: at 16 bits with
    // weight 1, 16384 becomes 0.5 and -32768 becomes -1. Above 32 bits the scale is 1 and the
    // weight is unchanged.
    return readBitWeighted(data, length, bit, swap, fp, weight / scale);
}

// A negative offset puts that many zeros before the samples: length 512 with offset -100 gives 100
// zeros and then up to 412 samples. With offset -600 the frame is all zeros, 512 is returned, and
// neither the stream nor the depth is looked at.
long guFReadFrameBit(double *data, long length, long offset, int bit, int swap, FILE *fp,
                     double weight)
{
    if (data == nullptr || length <= 0) return 0;
    long filled = 0;
    if (offset < 0) {
        // A padding longer than the frame would run past the array.
        filled = offset < -length ? length : -offset;
        for (long k = 0; k < filled; k++) data[k] = 0.0;
    }
    // An offset at or beyond the frame keeps nothing of the earlier frame:
    // the whole frame is read, never skipping samples of the stream.
    if (length - filled <= 0) return filled;
    double scale = gufile::depthFullScale(bit);
    // The padding is already written by now, so a refused depth can leave zeros at the front of
    // the array.
    if (scale == 0.0) return -1;
    long n = readBitWeighted(data + filled, length - filled, bit, swap, fp, weight / scale);
    // The padding counts as filled, so with 100 zeros and a stream at its end the result is 100,
    // not 0. The samples after the padding then keep their earlier contents.
    return n < 0 ? n : filled + n;
}

}  // extern "C"
