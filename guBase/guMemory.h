/* Memory allocation that ends the process on failure unless told otherwise,
 * and two-dimensional matrices made of a row array over one element block. */
#ifndef GUMEMORY_H
#define GUMEMORY_H

#ifdef __cplusplus
extern "C" {
#endif

void guSetMemoryErrorExit(int flag);

/* Sizes are 64-bit: a size computed from file data cannot wrap into a small
 * request.  A size of 0 or less gives a one-byte block. */
void *xguMalloc(long size);
void *xguRemalloc(void *block, long size);
void _xguFree(void *block);
char *xguStrClone(const char *text);

int **xguIMatAlloc(long rows, long cols);
short **xguSMatAlloc(long rows, long cols);
long **xguLMatAlloc(long rows, long cols);
float **xguFMatAlloc(long rows, long cols);
double **xguDMatAlloc(long rows, long cols);
char **xguCMatAlloc(long rows, long cols);
unsigned char **xguUCMatAlloc(long rows, long cols);

void xguIMatFree(int **matrix);
void xguSMatFree(short **matrix);
void xguLMatFree(long **matrix);
void xguFMatFree(float **matrix);
void xguDMatFree(double **matrix);
void xguCMatFree(char **matrix);
void xguUCMatFree(unsigned char **matrix);

#ifdef __cplusplus
}
#endif

#endif
