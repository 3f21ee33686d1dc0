/* Binary file module: in-place byte-order reversal of element arrays (what
 * every swap flag of the binary readers and writers means) and shifts of
 * sample arrays with zero fill.  Lengths count elements, not bytes. */
#ifndef GUFILE_H
#define GUFILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Moves the contents by shift places (positive: toward higher indices),
 * filling with zeros; a shift of length or more leaves all zeros. */
void guShiftShort(short *data, long length, long shift);
void guShiftLong(long *data, long length, long shift);
void guShiftFloat(float *data, long length, long shift);
void guShiftDouble(double *data, long length, long shift);

/* Reverse the bytes of each element; a count of 0 or less does nothing. */
void guSwapShort(short *data, long length);
void guSwapLong32(int32_t *data, long length);
void guSwapULong32(uint32_t *data, long length);
void guSwapFloat(float *data, long length);
void guSwapLong(long *data, long length);
void guSwapLong64(int64_t *data, long length);
void guSwapULong64(uint64_t *data, long length);
void guSwapDouble(double *data, long length);
/* Reads each 8-byte element as a host 64-bit integer and stores it most
 * significant byte first (the form under guC64 words); data need not be
 * aligned. */
void guSwapLongC64(void *data, long length);

#ifdef __cplusplus
}
#endif

#endif
