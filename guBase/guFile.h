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

#ifdef __cplusplus
}
#endif

#endif
