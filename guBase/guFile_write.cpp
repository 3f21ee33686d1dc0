// Binary sample writers: the mirror of the readers, doubles to integer or
// float samples with rounding and a weight, writers by bit depth, the
// narrowing writers to 16 bits, and interleaving of channel blocks.
#include <float.h>
#include <math.h>
#include <string.h>

#include <type_traits>

#include "guBase.h"
#include "guBase_number.h"
#include "guFile_private.h"

using gufile::storeBits;
using gufile::storeBits24;

namespace {

// Elements are converted into this buffer and written from it, so the
// caller's array is never touched.
constexpr long kChunkElements = 512;

// Writes length elements of W bytes that fill(k, bytes) produces; stops at
// the first element the stream does not take.
template <size_t W, typename Fill>
long writeEach(long length, FILE *fp, Fill fill)
{
    // A null stream or an empty length counts as nothing written, so the helpers above this one
    // only have to test their data pointer themselves.
    if (length <= 0 || fp == nullptr) return 0;
    unsigned char buf[W * kChunkElements];
    long total = 0;
    while (total < length) {
        // The last round takes what is left: 1300 elements go out as 512, 512 and 276.
        long n = length - total < kChunkElements ? length - total : kChunkElements;
        // The first argument is the index in the whole array, the second the element's place in
        // the chunk, which starts again at 0 each round.
        for (long k = 0; k < n; k++) fill(total + k, buf + k * W);
        // fwrite counts whole elements of W bytes, so an element written only in part is not in
        // the total.
        long put = (long)fwrite(buf, W, (size_t)n, fp);
        total += put;
        if (put < n) break;
    }
    return total;
}

// The unsigned integer as wide as T, in which the bytes can be swapped without converting the
// value. A one-byte T would also get uint64_t, so it must not reach the swapped path; guFWriteINT8
// and guFWriteBYTE pass swap as 0.
template <typename T>
using BitsOf = typename std::conditional<sizeof(T) == 2, uint16_t,
                                         typename std::conditional<sizeof(T) == 4, uint32_t, uint64_t>::type>::type;

// One write of the caller's array as it is, or a swapped copy.
template <typename T>
long bulkWrite(const T *data, long length, int swap, FILE *fp)
{
    if (data == nullptr || length <= 0 || fp == nullptr) return 0;
    if (!swap) return (long)fwrite(data, sizeof(T), (size_t)length, fp);
    return writeEach<sizeof(T)>(length, fp, [data](long k, unsigned char *out) {
        BitsOf<T> bits;
        // Copies the bit pattern: assigning a float to bits would convert 1.0f to the integer 1
        // instead of keeping 0x3F800000.
        memcpy(&bits, &data[k], sizeof(bits));
        storeBits(out, bits, 1);
    });
}

// Rounded values held within the intermediate integer the element is cut
// from: 32 bits for 16-bit elements, 64 bits for the wider ones.
int32_t roundTo32(double v)
{
    // Rounding comes before the clamp, and the clamp is to 32 bits, not 16. Callers keep the low
    // 16 bits, so a rounded 40000 is stored as 0x9C40, which reads back as the short -25536.
    long r = guRoundToLong(v);
    if (r > INT32_MAX) return INT32_MAX;
    if (r < INT32_MIN) return INT32_MIN;
    return (int32_t)r;
}

// The nearest float; a double beyond the float range becomes the infinity
// of its sign rather than an undefined conversion.
float nearestFloat(double v)
{
    // A NaN fails both comparisons and reaches the cast, which keeps it a NaN.
    if (v > FLT_MAX) return HUGE_VALF;
    if (v < -FLT_MAX) return -HUGE_VALF;
    return (float)v;
}

// The bit pattern of the float for storeBits, taken with memcpy because reading it through a
// uint32_t pointer would break the aliasing rules.
uint32_t floatBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

uint64_t doubleBits(double d)
{
    uint64_t bits;
    memcpy(&bits, &d, sizeof(bits));
    return bits;
}

// Stores four bytes per element however wide T is. The cast reduces the value modulo 2^32, so
// signed and unsigned sources share the code: -1 becomes 0xFFFFFFFF, and higher bits of a wider
// long are dropped.
template <typename T>
long write32(const T *data, long length, int swap, FILE *fp)
{
    if (data == nullptr) return 0;
    return writeEach<4>(length, fp, [data, swap](long k, unsigned char *out) {
        storeBits(out, (uint32_t)data[k], swap);
    });
}

// Packs elements in three bytes each with no padding, so a full chunk takes 1536 bytes. As in
// write32 the value is cut to its low 32 bits before storeBits24 gets it.
template <typename T>
long write24(const T *data, long length, int swap, FILE *fp)
{
    if (data == nullptr) return 0;
    return writeEach<3>(length, fp, [data, swap](long k, unsigned char *out) {
        storeBits24(out, (uint32_t)data[k], swap);
    });
}

// One byte per sample, computed by code. The result is cast to unsigned char, so a negative result
// wraps modulo 256; guFWriteByte relies on this. code is captured by reference, which holds
// because writeEach finishes before this call returns.
template <typename Code>
long writeCodes(const short *data, long length, FILE *fp, Code code)
{
    if (data == nullptr) return 0;
    return writeEach<1>(length, fp, [data, &code](long k, unsigned char *out) {
        *out = (unsigned char)code(data[k]);
    });
}

// 16-bit from the low 32 bits of each value (four bytes reversed first
// with swap) times scale, rounded; written in host order.
long writeNarrowed(const long *data, long length, int swap, FILE *fp, double scale)
{
    if (data == nullptr) return 0;
    return writeEach<2>(length, fp, [data, swap, scale](long k, unsigned char *out) {
        // Drops the upper half of a 64-bit long. The later cast to int32_t takes the sign from bit
        // 31, so a sample has to be sign-extended to 32 bits once any swap is done.
        uint32_t bits = (uint32_t)data[k];
        if (swap) bits = gufile::byteSwap(bits);
        // With a scale of 1/65536 the value 0x12345678 becomes 4660.34, is rounded to 4660 and
        // stored as 0x1234. The final 0 means that swap describes the input only.
        storeBits(out, (uint16_t)roundTo32((int32_t)bits * scale), 0);
    });
}

// Each value times weight, stored as one element of W bytes by store.
template <size_t W, typename Store>
long writeProducts(const double *data, long length, int swap, FILE *fp, double weight, Store store)
{
    // The product is formed in double before store rounds or narrows it, so rounding happens once,
    // on the weighted value.
    if (data == nullptr) return 0;
    return writeEach<W>(length, fp, [data, swap, weight, &store](long k, unsigned char *out) {
        store(out, data[k] * weight, swap);
    });
}

}  // namespace

extern "C" {

// For this group the element is as wide as its C type. guFWriteLong therefore writes sizeof(long)
// bytes, 8 where long has 64 bits, while guFWriteLong32 writes 4 from the same array.
long guFWriteShort(const short *data, long length, int swap, FILE *fp) { return bulkWrite(data, length, swap, fp); }
long guFWriteLong(const long *data, long length, int swap, FILE *fp) { return bulkWrite(data, length, swap, fp); }
long guFWriteLong32Direct(const int32_t *data, long length, int swap, FILE *fp) { return bulkWrite(data, length, swap, fp); }
long guFWriteULong32Direct(const uint32_t *data, long length, int swap, FILE *fp) { return bulkWrite(data, length, swap, fp); }
long guFWriteLong64(const int64_t *data, long length, int swap, FILE *fp) { return bulkWrite(data, length, swap, fp); }
long guFWriteULong64(const uint64_t *data, long length, int swap, FILE *fp) { return bulkWrite(data, length, swap, fp); }
long guFWriteFloat(const float *data, long length, int swap, FILE *fp) { return bulkWrite(data, length, swap, fp); }
long guFWriteDouble(const double *data, long length, int swap, FILE *fp) { return bulkWrite(data, length, swap, fp); }
// This writer and the next three take no swap and write the array's bytes in host order.
long guFWriteINT16(const short *data, long length, FILE *fp) { return bulkWrite(data, length, 0, fp); }
long guFWriteWORD(const unsigned short *data, long length, FILE *fp) { return bulkWrite(data, length, 0, fp); }
long guFWriteINT8(const char *data, long length, FILE *fp) { return bulkWrite(data, length, 0, fp); }
long guFWriteBYTE(const unsigned char *data, long length, FILE *fp) { return bulkWrite(data, length, 0, fp); }

long guFWriteFloatWeighted(const float *data, long length, int swap, FILE *fp, float weight)
{
    // With nothing to multiply or swap, the array goes out in one fwrite. A swap with weight 1
    // still takes the loop below, which builds each element in the chunk.
    if (weight == 1.0f && !swap) return bulkWrite(data, length, 0, fp);
    if (data == nullptr) return 0;
    return writeEach<4>(length, fp, [data, swap, weight](long k, unsigned char *out) {
        storeBits(out, floatBits(data[k] * weight), swap);
    });
}

long guFWriteDoubleWeighted(const double *data, long length, int swap, FILE *fp, double weight)
{
    if (weight == 1.0 && !swap) return bulkWrite(data, length, 0, fp);
    if (data == nullptr) return 0;
    return writeEach<8>(length, fp, [data, swap, weight](long k, unsigned char *out) {
        storeBits(out, doubleBits(data[k] * weight), swap);
    });
}

long guFWriteLong32(const long *data, long length, int swap, FILE *fp) { return write32(data, length, swap, fp); }
long guFWriteULong32(const unsigned long *data, long length, int swap, FILE *fp) { return write32(data, length, swap, fp); }
// Four bytes in host order even where long has eight, unlike guFWriteLong.
long guFWriteLONG(const long *data, long length, FILE *fp) { return write32(data, length, 0, fp); }
long guFWriteULONG(const unsigned long *data, long length, FILE *fp) { return write32(data, length, 0, fp); }
long guFWriteLong24(const long *data, long length, int swap, FILE *fp) { return write24(data, length, swap, fp); }
long guFWriteULong24(const unsigned long *data, long length, int swap, FILE *fp) { return write24(data, length, swap, fp); }

long guFWriteByte(const short *data, long length, FILE *fp)
{
    // Offset binary: 0 gives -128, stored as 128; 32767 gives 127 - 128 = -1, stored as 255;
    // -32768 gives -256, stored as 0. The division truncates toward zero, so -255 to 255 all give
    // 128.
    return writeCodes(data, length, fp, [](short v) { return v / 256 - 128; });
}

long guFWriteSignedByte(const short *data, long length, FILE *fp)
{
    // Two's complement: 32767 is stored as 127 and -32768 as 0x80. Truncation toward zero makes
    // -255 a 0, not -1.
    return writeCodes(data, length, fp, [](short v) { return v / 256; });
}

long guFWriteULaw(const short *data, long length, FILE *fp) { return writeCodes(data, length, fp, guLinear2ULaw); }
long guFWriteALaw(const short *data, long length, FILE *fp) { return writeCodes(data, length, fp, guLinear2ALaw); }

long guFWriteDoubleToShortWeighted(const double *data, long length, int swap, FILE *fp, double weight)
{
    return writeProducts<2>(data, length, swap, fp, weight, [](unsigned char *out, double v, int sw) {
        storeBits(out, (uint16_t)roundTo32(v), sw);
    });
}

long guFWriteDoubleToLongWeighted(const double *data, long length, int swap, FILE *fp, double weight)
{
    return writeProducts<8>(data, length, swap, fp, weight, [](unsigned char *out, double v, int sw) {
        // The element is 8 bytes whatever the width of long, and the rounded value gets no 32-bit
        // clamp here.
        storeBits(out, (uint64_t)guRoundToLong(v), sw);
    });
}

long guFWriteDoubleToLong32Weighted(const double *data, long length, int swap, FILE *fp, double weight)
{
    return writeProducts<4>(data, length, swap, fp, weight, [](unsigned char *out, double v, int sw) {
        // The rounded value is reduced modulo 2^32, not clamped, so the weight must bring the
        // samples into the 32-bit range.
        storeBits(out, (uint32_t)guRoundToLong(v), sw);
    });
}

long guFWriteDoubleToLong24Weighted(const double *data, long length, int swap, FILE *fp, double weight)
{
    return writeProducts<3>(data, length, swap, fp, weight, [](unsigned char *out, double v, int sw) {
        storeBits24(out, (uint32_t)guRoundToLong(v), sw);
    });
}

long guFWriteDoubleToFloatWeighted(const double *data, long length, int swap, FILE *fp, double weight)
{
    return writeProducts<4>(data, length, swap, fp, weight, [](unsigned char *out, double v, int sw) {
        storeBits(out, floatBits(nearestFloat(v)), sw);
    });
}

long guFWriteDoubleToShort(const double *data, long length, int swap, FILE *fp)
{
    // Multiplying by 1.0 is exact, so the unweighted forms round the caller's values and nothing
    // else.
    return guFWriteDoubleToShortWeighted(data, length, swap, fp, 1.0);
}

long guFWriteDoubleToLong(const double *data, long length, int swap, FILE *fp)
{
    return guFWriteDoubleToLongWeighted(data, length, swap, fp, 1.0);
}

long guFWriteDoubleToLong32(const double *data, long length, int swap, FILE *fp)
{
    return guFWriteDoubleToLong32Weighted(data, length, swap, fp, 1.0);
}

long guFWriteDoubleToLong24(const double *data, long length, int swap, FILE *fp)
{
    return guFWriteDoubleToLong24Weighted(data, length, swap, fp, 1.0);
}

long guFWriteDoubleToFloat(const double *data, long length, int swap, FILE *fp)
{
    return guFWriteDoubleToFloatWeighted(data, length, swap, fp, 1.0);
}

long guFWriteLong32ToShort(const long *data, long length, int swap, FILE *fp)
{
    // Keeps the upper 16 of 32 bits, rounded. swap refers to the samples in data; the output is in
    // host order either way.
    return writeNarrowed(data, length, swap, fp, 1.0 / 65536.0);
}

long guFWriteLong24ToShort(const long *data, long length, int swap, FILE *fp)
{
    // Expects 24-bit samples in the low bits of each long: 0x123456 / 256 is 4660.34 and is stored
    // as 0x1234.
    return writeNarrowed(data, length, swap, fp, 1.0 / 256.0);
}

long guFWriteDoubleToBitWeighted(const double *data, long length, int bit, int swap, FILE *fp,
                                 double weight)
{
    // Tested before the depth, so empty input returns 0 even for a depth that would give -1.
    if (data == nullptr || length <= 0) return 0;
    if (bit < 16) return -1;
    if (bit >= 64) return guFWriteDoubleWeighted(data, length, swap, fp, weight);
    // The tests run from wide to narrow, so their order matters. 33 to 63 gives 4-byte floats,
    // exactly 32 gives 4-byte integers, 24 to 31 gives three bytes and 16 to 23 gives shorts.
    if (bit > 32) return guFWriteDoubleToFloatWeighted(data, length, swap, fp, weight);
    if (bit == 32) return guFWriteDoubleToLong32Weighted(data, length, swap, fp, weight);
    if (bit >= 24) return guFWriteDoubleToLong24Weighted(data, length, swap, fp, weight);
    return guFWriteDoubleToShortWeighted(data, length, swap, fp, weight);
}

long guFWriteDoubleToBit(const double *data, long length, int bit, int swap, FILE *fp,
                         double weight)
{
    if (data == nullptr || length <= 0) return 0;
    double scale = gufile::depthFullScale(bit);
    // A full scale of 0 marks a depth that depthFullScale does not take; going on would write
    // silence.
    if (scale == 0.0) return -1;
    // Zero stands for no weight and also must not reach the division below.
    if (weight == 0.0) weight = 1.0;
    // Here the weight divides, while guFWriteDoubleToBitWeighted multiplies by its own: an input
    // equal to weight lands on the full scale, and doubling weight halves the output.
    return guFWriteDoubleToBitWeighted(data, length, bit, swap, fp, scale / weight);
}

}  // extern "C"

namespace {

// Moves whole frames between channel blocks (each block_length elements)
// and interleaved frames; to_blocks picks the direction.
long moveFrames(const void *src, long src_length, void *dst, long dst_length, int num_channel,
                int element_size, bool to_blocks)
{
    if (src == nullptr || dst == nullptr || num_channel < 1 || element_size < 1) return 0;
    if (src_length <= 0 || dst_length <= 0) return 0;
    // Only whole frames that fit both sides move. With 2 channels, 7 source and 10 destination
    // elements there are 3 frames, and the seventh source element is left out.
    long frames = (src_length < dst_length ? src_length : dst_length) / num_channel;
    // The distance between channels comes from the side that holds the blocks, not from the frames
    // moved. With a 10-element destination the second channel starts at 5 even if 3 frames move,
    // and elements 3 and 4 stay as they were.
    long block = (to_blocks ? dst_length : src_length) / num_channel;
    const unsigned char *in = static_cast<const unsigned char *>(src);
    unsigned char *out = static_cast<unsigned char *>(dst);
    size_t size = (size_t)element_size;
    for (long f = 0; f < frames; f++) {
        for (long c = 0; c < num_channel; c++) {
            size_t framed = (size_t)(f * num_channel + c) * size;
            // With 2 channels and blocks of 5, frame 1 of channel 1 is element 3 of the
            // interleaved side and element 6 of the blocks.
            size_t blocked = (size_t)(c * block + f) * size;
            // memcpy needs separate areas, so src and dst must not overlap; this cannot work in
            // place.
            if (to_blocks) memcpy(out + blocked, in + framed, size);
            else memcpy(out + framed, in + blocked, size);
        }
    }
    // Counts elements over all channels, neither frames nor bytes.
    return frames * num_channel;
}

}  // namespace

extern "C" {

long _guInterleaveData(const void *src, long src_length, void *dst, long dst_length,
                       int num_channel, int element_size)
{
    // false reads channel blocks from src and writes frames to dst, so the block length follows
    // from src_length.
    return moveFrames(src, src_length, dst, dst_length, num_channel, element_size, false);
}

long _guDeinterleaveData(const void *src, long src_length, void *dst, long dst_length,
                         int num_channel, int element_size)
{
    return moveFrames(src, src_length, dst, dst_length, num_channel, element_size, true);
}

}  // extern "C"
