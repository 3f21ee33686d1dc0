/* Small numeric functions, the compact number text, and the conversions
 * between arrays of doubles and samples held in memory at a bit depth.
 *
 * Memory type of one sample by bit depth (the contract with the binary
 * sample readers and writers):
 *   below 24 bits  short   (full scale 1 below 8, 128 for 8-15, 32768 for 16-23)
 *   24 to 32 bits  long    (full scale 2^23 for 24-31, 2^31 for 32)
 *   33 to 63 bits  float   (full scale 1)
 *   64 and more    double  (full scale 1)
 * Every double reaching an integer goes through guRoundToLong, so no value
 * (huge, infinite or NaN) makes an undefined conversion. */
#ifndef GUBASE_NUMBER_H
#define GUBASE_NUMBER_H

#ifdef __cplusplus
extern "C" {
#endif

/* numeric functions */
double guRound(double x);            /* floor(x + 0.5): -2.5 gives -2 */
double guFix(double x);              /* integer part, toward zero */
double guFrac(double x);             /* fractional part, sign of x */
double guRem(double a, double b);    /* a - b * guFix(a / b) */
long guFactorial(int n);             /* 1 for n <= 0; LONG_MAX above 20 */
int guNextPow2(long n);              /* smallest k >= 1 with 2^k >= n */

/* guRound(x) as a long with every double defined: NaN gives 0, values
 * beyond the long range give LONG_MIN or LONG_MAX.  A narrower integer is
 * taken from its low bits by the caller (guLowBits16 and friends). */
long guRoundToLong(double x);

/* The low 16 or 32 bits of a long as a signed value (two's complement),
 * as a store into a narrower integer keeps them. */
short guLowBits16(long v);
int guLowBits32(long v);

/* Compact text of x: "0", "1234.5", "1.2345e4", "-2.5e5", "1.2e-4"; "inf",
 * "-inf" and "nan" for the non-finite values.  Written with the C locale's
 * point whatever the host set; cut to size - 1 characters and terminated.
 * Returns buf. */
char *guNFtos(char *buf, int size, double x);
char *guFtos(char *buf, double x);   /* guNFtos with size 192 */

/* bit depth information */
int guGetBitByte(int bits, int *is_float);
double guGetBitNormalizeFactor(int bits);

/* Conversions: the number of samples converted, 0 when count <= 0 or an
 * array is NULL; dst or src is an array of the memory type of bits. */
long guConvertDoubleToBitWeighted(const double *src, long count, void *dst, int bits, double weight);
long guConvertDoubleToBit(const double *src, long count, void *dst, int bits, double full_scale);
long guConvertDoubleToClippedBitWeighted(const double *src, long count, void *dst, int bits, double weight);
long guConvertDoubleToClippedBit(const double *src, long count, void *dst, int bits, double full_scale);
long guConvertBitToDoubleWeighted(const void *src, long count, double *dst, int bits, double weight);
long guConvertBitToDouble(const void *src, long count, double *dst, int bits, double full_scale);

long _guConvertDoubleToBitWeighted(const double *src, long count, void *dst, int bits, double weight);
long _guConvertDoubleToBit(const double *src, long count, void *dst, int bits, double full_scale);
long _guConvertDoubleToClippedBitWeighted(const double *src, long count, void *dst, int bits, double weight);
long _guConvertDoubleToClippedBit(const double *src, long count, void *dst, int bits, double full_scale);
long _guConvertBitToDoubleWeighted(const void *src, long count, double *dst, int bits, double weight);
long _guConvertBitToDouble(const void *src, long count, double *dst, int bits, double full_scale);

#ifdef __cplusplus
}
#endif

#endif
