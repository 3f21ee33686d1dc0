// libFuzzer target: any bytes read as an ID3v2 tag, the tree written back,
// read again and copied, all without leaks or reads past a buffer.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "guBase.h"
#include "guID3.h"

static void readWriteCopy(const uint8_t *data, size_t size, int depth)
{
    if (size == 0) return;
    FILE *fp = fmemopen((void *)data, size, "rb");
    if (fp == NULL) return;
    guID3Header tag;
    memset(&tag, 0, sizeof tag);
    long n = guReadID3Header(&tag, fp);
    if (n < 0 || n > (long)size) abort();
    if (n > 0 && ftell(fp) != n) abort();
    fclose(fp);

    char *out = NULL;
    size_t out_size = 0;
    FILE *w = open_memstream(&out, &out_size);
    long written = w != NULL ? guWriteID3Header(&tag, w) : 0;
    if (w != NULL) fclose(w);
    if (written > 0 && (size_t)written != out_size) abort();
    if (written > 0 && depth == 0) readWriteCopy((const uint8_t *)out, out_size, 1);
    free(out);

    guID3Header copy;
    memset(&copy, 0, sizeof copy);
    guCopyID3Header(&copy, &tag);
    guFreeID3Header(&copy);
    guFreeID3Header(&tag);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readWriteCopy(data, size, 0);
    return 0;
}
