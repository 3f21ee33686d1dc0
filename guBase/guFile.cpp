// Byte-order reversal and zero-filling shifts of element arrays, shared by
// the binary readers and writers, the UTF-16 text code and guC64 offsets.
#include "guFile.h"

#include <string.h>

#include "guFile_private.h"

namespace {

template <typename T>
void shiftArray(T *data, long length, long shift)
{
    if (data == nullptr || length <= 0 || shift == 0) return;
    // Compare by subtraction so no magnitude (LONG_MIN included) is negated.
    if (shift >= length || shift <= -length) {
        for (long k = 0; k < length; k++) data[k] = T(0);
        return;
    }
    if (shift > 0) {
        for (long k = length - 1; k >= 0; k--) data[k] = (k >= shift) ? data[k - shift] : T(0);
    } else {
        long s = -shift;
        for (long k = 0; k < length; k++) data[k] = (k < length - s) ? data[k + s] : T(0);
    }
}

// Works through unaligned loads and stores so that arrays inside packed
// file records are safe too; the loop is plain so the compiler vectorises
// it.
template <typename U>
void reverseElements(void *data, long length)
{
    if (data == nullptr || length <= 0) return;
    unsigned char *p = static_cast<unsigned char *>(data);
    for (long i = 0; i < length; i++) {
        U v;
        memcpy(&v, p + i * sizeof(U), sizeof(U));
        v = gufile::byteSwap(v);
        memcpy(p + i * sizeof(U), &v, sizeof(U));
    }
}

}  // namespace

extern "C" {

static_assert(sizeof(long) == 8, "Long elements are the 64-bit host long");

void guShiftShort(short *data, long length, long shift) { shiftArray(data, length, shift); }
void guShiftLong(long *data, long length, long shift) { shiftArray(data, length, shift); }
void guShiftFloat(float *data, long length, long shift) { shiftArray(data, length, shift); }
void guShiftDouble(double *data, long length, long shift) { shiftArray(data, length, shift); }

void guSwapShort(short *data, long length)
{
    if (data == nullptr || length <= 0) return;
    // A plain loop on 16-bit values; the compiler turns it into vector
    // shuffles for the long runs of sample and UTF-16 arrays.
    uint16_t *p = reinterpret_cast<uint16_t *>(data);
    for (long i = 0; i < length; i++) p[i] = (uint16_t)((p[i] >> 8) | (p[i] << 8));
}

void guSwapLong32(int32_t *data, long length) { reverseElements<uint32_t>(data, length); }
void guSwapULong32(uint32_t *data, long length) { reverseElements<uint32_t>(data, length); }
void guSwapFloat(float *data, long length) { reverseElements<uint32_t>(data, length); }
void guSwapLong(long *data, long length) { reverseElements<uint64_t>(data, length); }
void guSwapLong64(int64_t *data, long length) { reverseElements<uint64_t>(data, length); }
void guSwapULong64(uint64_t *data, long length) { reverseElements<uint64_t>(data, length); }
void guSwapDouble(double *data, long length) { reverseElements<uint64_t>(data, length); }

void guSwapLongC64(void *data, long length)
{
    if (data == nullptr || length <= 0) return;
    unsigned char *p = static_cast<unsigned char *>(data);
    for (long i = 0; i < length; i++, p += 8) {
        uint64_t value;
        memcpy(&value, p, 8);
        for (int b = 0; b < 8; b++) p[b] = (unsigned char)(value >> (56 - 8 * b));
    }
}

}  // extern "C"
