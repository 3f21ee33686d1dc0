/* Binary file module: in-place byte-order reversal of element arrays (what
 * every swap flag of the binary readers and writers means), shifts of
 * sample arrays with zero fill, the readers and writers of binary numbers
 * and samples, file sizes less a header, the count of numeric rows of a
 * text file, and stepping over a header or single bytes.  Lengths count
 * elements, not bytes; the upper-case forms (INT8, INT16, BYTE, WORD, LONG,
 * ULONG) are the little-endian numbers of RIFF headers and never swap. */
#ifndef GUFILE_H
#define GUFILE_H

#include <stdint.h>
#include <stdio.h>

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

/* ---- readers ----
 * Bulk readers: one stream read, then swap, weight and a zero tail after a
 * short read; nothing read gives 0 and leaves the array alone. */
long guFReadShort(short *data, long length, int swap, FILE *fp);
long guFReadLong(long *data, long length, int swap, FILE *fp);
long guFReadLong32Direct(int32_t *data, long length, int swap, FILE *fp);
long guFReadULong32Direct(uint32_t *data, long length, int swap, FILE *fp);
long guFReadLong64(int64_t *data, long length, int swap, FILE *fp);
long guFReadULong64(uint64_t *data, long length, int swap, FILE *fp);
long guFReadFloat(float *data, long length, int swap, FILE *fp);
long guFReadDouble(double *data, long length, int swap, FILE *fp);
long guFReadFloatWeighted(float *data, long length, int swap, FILE *fp, float weight);
long guFReadDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight);
long guFReadINT16(short *data, long length, FILE *fp);
long guFReadWORD(unsigned short *data, long length, FILE *fp);
/* The plain byte read: no zero fill. */
long guFReadINT8(char *data, long length, FILE *fp);
long guFReadBYTE(unsigned char *data, long length, FILE *fp);

/* Element readers that stop at the first element missing and zero the
 * rest of the array (all of it when nothing was read). */
long guFReadLong32(long *data, long length, int swap, FILE *fp);
long guFReadULong32(unsigned long *data, long length, int swap, FILE *fp);
long guFReadLONG(long *data, long length, FILE *fp);
long guFReadULONG(unsigned long *data, long length, FILE *fp);
long guFReadLong24(long *data, long length, int swap, FILE *fp);
long guFReadULong24(unsigned long *data, long length, int swap, FILE *fp);

/* Element readers that zero a missing element and go on; a missing first
 * element gives 0 and leaves the array alone. */
long guFReadByte(short *data, long length, FILE *fp);
long guFReadSignedByte(short *data, long length, FILE *fp);
long guFReadULaw(short *data, long length, FILE *fp);
long guFReadALaw(short *data, long length, FILE *fp);
long guFReadShortToDouble(double *data, long length, int swap, FILE *fp);
long guFReadShortToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight);
long guFReadLongToDouble(double *data, long length, int swap, FILE *fp);
long guFReadLongToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight);
long guFReadLong32ToDouble(double *data, long length, int swap, FILE *fp);
long guFReadLong32ToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight);
long guFReadLong24ToDouble(double *data, long length, int swap, FILE *fp);
long guFReadLong24ToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight);
long guFReadFloatToDouble(double *data, long length, int swap, FILE *fp);
long guFReadFloatToDoubleWeighted(double *data, long length, int swap, FILE *fp, double weight);

/* G.711 expansion of the low 8 bits of code to a 16-bit linear value. */
int guULaw2Linear(int code);
int guALaw2Linear(int code);

/* By bit depth of the file (16 to 23: 2-byte integers, 24 to 31: 3 bytes,
 * 32: 4 bytes, 33 to 63: floats, 64 and more: doubles); below 16 gives -1.
 * The plain form scales to the full range of the depth, so 16-bit samples
 * read with weight 1 lie in [-1, 1). */
long guFReadBitToDoubleWeighted(double *data, long length, int bit, int swap, FILE *fp,
                                double weight);
long guFReadBitToDouble(double *data, long length, int bit, int swap, FILE *fp, double weight);
/* One analysis frame: a negative offset zero-fills its first -offset
 * elements (at most length) and reads behind them; any other offset reads
 * a whole frame.  Returns the valid elements at the head, or -1. */
long guFReadFrameBit(double *data, long length, long offset, int bit, int swap, FILE *fp,
                     double weight);

/* ---- sizes and steps ---- */
/* The size less the header, never below 0 (a negative header leaves out
 * nothing); 0 when it cannot be had.  "-" and "stdin" (also as the last
 * component) are the standard input. */
long guGetFileSize(const char *path, long header_size);
/* Logical lines whose first word begins with a number; 0 when the file
 * cannot be opened. */
long guGetTextFileSize(const char *path);
/* guFGetNLine into a buffer of 192 bytes. */
int guFGetLine(char *buf, FILE *fp);
/* A negative size is returned as it is; else guSeekFile to that offset. */
long guFSkipHeader(long header_size, FILE *fp);
/* Steps done, negative backward.  A forward step reads a byte, so it stops
 * at the end and works on a pipe; a backward one seeks. */
long guFSkipByte(long count, FILE *fp);

/* ---- writers ----
 * The caller's array is never changed.  Results count the elements
 * written: a failed write stops at once (0 when it was the first).  No
 * writer clips: an integer element takes the low bits of the rounded
 * value (a value beyond the 32-bit intermediate of 16-bit elements or the
 * 64-bit one of wider elements is held at its end, NaN gives 0).
 * One stream write of the whole array when no swap is asked: */
long guFWriteShort(const short *data, long length, int swap, FILE *fp);
long guFWriteLong(const long *data, long length, int swap, FILE *fp);
long guFWriteLong32Direct(const int32_t *data, long length, int swap, FILE *fp);
long guFWriteULong32Direct(const uint32_t *data, long length, int swap, FILE *fp);
long guFWriteLong64(const int64_t *data, long length, int swap, FILE *fp);
long guFWriteULong64(const uint64_t *data, long length, int swap, FILE *fp);
long guFWriteFloat(const float *data, long length, int swap, FILE *fp);
long guFWriteDouble(const double *data, long length, int swap, FILE *fp);
long guFWriteFloatWeighted(const float *data, long length, int swap, FILE *fp, float weight);
long guFWriteDoubleWeighted(const double *data, long length, int swap, FILE *fp, double weight);
long guFWriteINT16(const short *data, long length, FILE *fp);
long guFWriteWORD(const unsigned short *data, long length, FILE *fp);
long guFWriteINT8(const char *data, long length, FILE *fp);
long guFWriteBYTE(const unsigned char *data, long length, FILE *fp);

/* Element by element: */
long guFWriteLong32(const long *data, long length, int swap, FILE *fp);
long guFWriteULong32(const unsigned long *data, long length, int swap, FILE *fp);
long guFWriteLONG(const long *data, long length, FILE *fp);
long guFWriteULONG(const unsigned long *data, long length, FILE *fp);
long guFWriteLong24(const long *data, long length, int swap, FILE *fp);
long guFWriteULong24(const unsigned long *data, long length, int swap, FILE *fp);
long guFWriteByte(const short *data, long length, FILE *fp);
long guFWriteSignedByte(const short *data, long length, FILE *fp);
long guFWriteULaw(const short *data, long length, FILE *fp);
long guFWriteALaw(const short *data, long length, FILE *fp);
long guFWriteDoubleToShort(const double *data, long length, int swap, FILE *fp);
long guFWriteDoubleToShortWeighted(const double *data, long length, int swap, FILE *fp, double weight);
long guFWriteDoubleToLong(const double *data, long length, int swap, FILE *fp);
long guFWriteDoubleToLongWeighted(const double *data, long length, int swap, FILE *fp, double weight);
long guFWriteDoubleToLong32(const double *data, long length, int swap, FILE *fp);
long guFWriteDoubleToLong32Weighted(const double *data, long length, int swap, FILE *fp, double weight);
long guFWriteDoubleToLong24(const double *data, long length, int swap, FILE *fp);
long guFWriteDoubleToLong24Weighted(const double *data, long length, int swap, FILE *fp, double weight);
long guFWriteDoubleToFloat(const double *data, long length, int swap, FILE *fp);
long guFWriteDoubleToFloatWeighted(const double *data, long length, int swap, FILE *fp, double weight);
/* Narrowing to 16 bits, written in host order; swap reverses the four
 * bytes of each source value before the scaling.  These wrap (0x7FFFFFFF
 * gives 0x8000): clip beforehand where that matters. */
long guFWriteLong32ToShort(const long *data, long length, int swap, FILE *fp);
long guFWriteLong24ToShort(const long *data, long length, int swap, FILE *fp);

/* G.711 compression of a linear value (any int) and code conversion
 * between the laws (the low 8 bits used). */
int guLinear2ULaw(int value);
int guLinear2ALaw(int value);
int guALaw2ULaw(int code);
int guULaw2ALaw(int code);

/* By bit depth, the mirror of the by-depth readers; below 16 gives -1.
 * The plain form writes value * full scale / weight (weight 0 taken as 1),
 * so it undoes guFReadBitToDouble. */
long guFWriteDoubleToBitWeighted(const double *data, long length, int bit, int swap, FILE *fp,
                                 double weight);
long guFWriteDoubleToBit(const double *data, long length, int bit, int swap, FILE *fp,
                         double weight);

/* Channel blocks to interleaved frames and back, in whole frames of the
 * shorter array; element_size bytes per element.  Returns the elements
 * moved; 0 for a NULL array, fewer than 1 channel or an element size below
 * 1. */
long _guInterleaveData(const void *src, long src_length, void *dst, long dst_length,
                       int num_channel, int element_size);
long _guDeinterleaveData(const void *src, long src_length, void *dst, long dst_length,
                         int num_channel, int element_size);

#ifdef __cplusplus
}
#endif

#endif
