// Heap blocks for the whole library: allocation failures are fatal by
// default, and matrices cost exactly two allocations.
#include "guBase.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Process-wide switch. Non-zero sends a failed allocation to guError with -1, while 0 lets it come
// back to the caller as a null pointer, so callers have to test for null in either mode.
int gu_memory_error_exit = 1;

// malloc(0) may return null, which would look like a failure, so a size of 0 or less becomes one
// byte.
long raisedSize(long size) { return size <= 0 ? 1 : size; }

void *failedMalloc(long size)
{
    if (gu_memory_error_exit) guError(-1, "Can't malloc %ld bytes\n", size);
    return nullptr;
}

// Product of the matrix dimensions in bytes; -1 when it does not fit.
long matrixBytes(long rows, long cols, long element)
{
    // Dividing before multiplying keeps the checks themselves from overflowing. cols and element
    // must be at least 1, which matAlloc ensures by raising its dimensions first.
    if (rows > LONG_MAX / cols) return -1;
    long count = rows * cols;
    if (count > LONG_MAX / element) return -1;
    return count * element;
}

template <typename T>
T **matAlloc(long rows, long cols)
{
    // With both dimensions at least 1, row[0] exists even for an empty matrix, and matFree relies
    // on it.
    long r = rows <= 0 ? 1 : rows;
    long c = cols <= 0 ? 1 : cols;
    long row_bytes = matrixBytes(r, 1, (long)sizeof(T *));
    long block_bytes = matrixBytes(r, c, (long)sizeof(T));
    if (row_bytes < 0 || block_bytes < 0) {
        // An impossible size is reported as the largest request it stands for.
        return (T **)failedMalloc(LONG_MAX);
    }
    T **row = (T **)malloc((size_t)row_bytes);
    if (row == nullptr) return (T **)failedMalloc(row_bytes);
    T *block = (T *)malloc((size_t)block_bytes);
    if (block == nullptr) {
        free(row);
        return (T **)failedMalloc(block_bytes);
    }
    // Rows lie one after another in the block: with c = 4, row 2 points at element 8.
    for (long i = 0; i < r; i++) row[i] = block + i * c;
    return row;
}

template <typename T>
void matFree(T **matrix)
{
    if (matrix == nullptr) return;
    // The block is reachable only through row 0, so it goes before the row array, and matrix[0]
    // must still hold the pointer that matAlloc put there.
    free(matrix[0]);
    free(matrix);
}

}  // namespace

extern "C" {

void guSetMemoryErrorExit(int flag) { gu_memory_error_exit = flag; }

void *xguMalloc(long size)
{
    size = raisedSize(size);
    void *block = malloc((size_t)size);
    if (block == nullptr) return failedMalloc(size);
    return block;
}

void *xguRemalloc(void *block, long size)
{
    if (block == nullptr) return xguMalloc(size);
    size = raisedSize(size);
    void *moved = realloc(block, (size_t)size);
    // After a failed realloc the old block is still valid and still belongs to the caller.
    if (moved == nullptr) {
        if (gu_memory_error_exit) guError(-1, "Can't realloc %ld bytes\n", size);
        return nullptr;
    }
    return moved;
}

void _xguFree(void *block) { free(block); }

char *xguStrClone(const char *text)
{
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);
    // The extra byte holds the NUL, which the memcpy below copies along with the text.
    char *copy = (char *)xguMalloc((long)length + 1);
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, length + 1);
    return copy;
}

int **xguIMatAlloc(long rows, long cols) { return matAlloc<int>(rows, cols); }
short **xguSMatAlloc(long rows, long cols) { return matAlloc<short>(rows, cols); }
long **xguLMatAlloc(long rows, long cols) { return matAlloc<long>(rows, cols); }
float **xguFMatAlloc(long rows, long cols) { return matAlloc<float>(rows, cols); }
double **xguDMatAlloc(long rows, long cols) { return matAlloc<double>(rows, cols); }
char **xguCMatAlloc(long rows, long cols) { return matAlloc<char>(rows, cols); }
unsigned char **xguUCMatAlloc(long rows, long cols) { return matAlloc<unsigned char>(rows, cols); }

void xguIMatFree(int **matrix) { matFree(matrix); }
void xguSMatFree(short **matrix) { matFree(matrix); }
void xguLMatFree(long **matrix) { matFree(matrix); }
void xguFMatFree(float **matrix) { matFree(matrix); }
void xguDMatFree(double **matrix) { matFree(matrix); }
void xguCMatFree(char **matrix) { matFree(matrix); }
void xguUCMatFree(unsigned char **matrix) { matFree(matrix); }

}  // extern "C"
