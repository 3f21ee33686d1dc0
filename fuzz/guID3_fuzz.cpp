// libFuzzer target: any bytes read as an ID3v2 tag into a record never
// initialised, its song info taken, the tree copied and written back, and
// what was written read again into a copy made by value of the first root
// after that root was freed; the frame list read straight from the bytes;
// the tree rewritten in place over its own bytes; all without leaks or
// reads past a buffer.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "guBase.h"
#include "guID3.h"
#include "guWave.h"

/* Reads the bytes into tag (whatever it holds) and writes the tree; at
 * depth 0 also takes the song info, copies the tree, and reads what was
 * written into a copy of tag made by value once tag is freed. */
static void readWriteCopy(const uint8_t *data, size_t size, guID3Header *tag, int depth)
{
    FILE *fp = fmemopen((void *)data, size, "rb");
    if (fp == NULL) return;
    long n = guReadID3Header(tag, fp);
    if (n < 0 || n > (long)size) abort();
    if (n > 0 && ftell(fp) != n) abort();
    fclose(fp);
    /* what was written holds nothing new for these */
    if (depth == 0) {
        guSongInfoV2 info;
        guParseID3SongInfo(tag, &info);
        if (info.title[sizeof(info.title) - 1] != 0 || info.genre[sizeof(info.genre) - 1] != 0) abort();
        guID3Header copy;
        memset(&copy, 0, sizeof copy);
        guCopyID3Header(&copy, tag);
        guFreeID3Header(&copy);
    }

    char *out = NULL;
    size_t out_size = 0;
    FILE *w = open_memstream(&out, &out_size);
    long written = w != NULL ? guWriteID3Header(tag, w) : 0;
    if (w != NULL) fclose(w);
    if (written > 0 && (size_t)written != out_size) abort();

    guID3Header shadow = *tag; /* its frames and kept bytes stay tag's */
    guFreeID3Header(tag);
    if (written > 0 && depth == 0) {
        readWriteCopy((const uint8_t *)out, out_size, &shadow, 1);
    } else {
        shadow.child = NULL;
        guFreeID3Header(&shadow);
    }
    free(out);
}

/* The frame list read straight from the bytes, as a caller of the child
 * reader does: the per-byte unsynchronisation paths run here.  The first
 * two bytes choose the version and the tag flags. */
static void readFramesDirectly(const uint8_t *data, size_t size)
{
    if (size < 3) return;
    FILE *fp = fmemopen((void *)(data + 2), size - 2, "rb");
    if (fp == NULL) return;
    guID3Header tag;
    guInitID3Header(&tag, 2 + data[0] % 3, 0);
    tag.header.flag1 = data[1];
    tag.header.size = (long)size - 2;
    guReadID3ChildFrame(&tag, 0, (long)size - 2, 0, 1, fp);
    fclose(fp);
    FILE *w = fopen("/dev/null", "wb");
    if (w != NULL) {
        guWriteID3Header(&tag, w);
        fclose(w);
    }
    guFreeID3Header(&tag);
}

/* The tree written back over the tag it was read from with the rewrite
 * flag, as an in-place editor does: frames still where they were read are
 * passed over, the others written, within the tag's bytes. */
static void rewriteInPlace(const uint8_t *data, size_t size)
{
    if (size == 0) return;
    unsigned char *copy = (unsigned char *)malloc(size);
    if (copy == NULL) return;
    memcpy(copy, data, size);
    FILE *fp = fmemopen(copy, size, "r+b");
    if (fp != NULL) {
        guID3Header tag;
        memset(&tag, 0, sizeof tag);
        long n = guReadID3Header(&tag, fp);
        if (n > 0 && fseek(fp, 10, SEEK_SET) == 0) {
            guWriteID3ChildFrame(&tag, 0, 1, 1, NULL, fp);
            if (ftell(fp) > (long)size) abort();
        }
        guFreeID3Header(&tag);
        fclose(fp);
    }
    free(copy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0) {
        guID3Header tag;
        memset(&tag, 0xA5, sizeof tag);
        readWriteCopy(data, size, &tag, 0);
    }
    readFramesDirectly(data, size);
    rewriteInPlace(data, size);
    return 0;
}
