// libFuzzer target: the chunk-tree framework on the tests' own chunk
// format: any bytes read as a run of chunks, written back, written again
// over itself, copied and freed, without leaks or reads past a buffer; a
// root copied by value outlives its original, and roots that held a tree
// (or a copy's stale words) are read into again.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "chunkTestFormat.h"
#include "guBase.h"
#include "guChunk.h"

namespace {

// Records of rows without the free flag belong to the format, which
// releases them itself once the tree is freed.
void collectFormatOwned(guChunk *chunk, std::vector<guChunk *> *owned)
{
    for (guChunk *c = chunk; c != nullptr; c = c->next) {
        if (tf::typeOf(c) == "NOFR") owned->push_back(c);
        collectFormatOwned(c->child, owned);
    }
}

void freeTree(const guChunkFileSpec *spec, tf::Root *root)
{
    std::vector<guChunk *> owned;
    collectFormatOwned(root->g()->child, &owned);
    guFreeChunk(spec, root->g());
    for (guChunk *c : owned) _xguFree(c);
}

long writeTree(const guChunkFileSpec *spec, guChunk *root, int flag, int rewrite, FILE *out)
{
    return guWriteChildChunk(spec, root, 0, rewrite, flag, nullptr, out);
}

long readTree(const guChunkFileSpec *spec, guChunk *root, long max_count, int flag, const uint8_t *data,
              size_t size)
{
    FILE *fp = fmemopen((void *)data, size, "rb");
    if (fp == nullptr) return 0;
    const long read = guReadChildChunk(spec, root, max_count, 0, 0, flag, fp);
    fclose(fp);
    if (read < 0 || read > (long)size) {
        fprintf(stderr, "guChunk_fuzz: read %ld of %zu\n", read, size);
        abort();
    }
    return read;
}

void writeToScratch(const guChunkFileSpec *spec, guChunk *root, int flag)
{
    FILE *out = tmpfile();
    if (out == nullptr) return;
    writeTree(spec, root, flag, 0, out);
    rewind(out);
    writeTree(spec, root, flag, 1, out);
    fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const int flag = data[0] & 1;
    const guChunkFileSpec *spec = flag ? &tf::plain_spec : &tf::spec;
    const long max_count = (data[0] >> 1) & 7;
    const uint8_t *bytes = data + 1;
    const size_t length = size - 1;
    tf::reset();
    tf::Root root;
    readTree(spec, root.g(), max_count, flag, bytes, length);
    // A copy by value holds the original's words; its frames stay the original's.
    tf::Root shadow = root;
    shadow.chunk.child = nullptr;

    writeToScratch(spec, root.g(), flag);
    tf::Root copy;
    guCopyChildChunk(spec, copy.g(), root.g(), 0);
    freeTree(spec, &copy);
    freeTree(spec, &root);

    // The original is gone: the copy is written, read into and freed, and a
    // root freed after holding a tree is read into again.
    writeToScratch(spec, shadow.g(), flag);
    readTree(spec, shadow.g(), max_count, flag, bytes, length);
    writeToScratch(spec, shadow.g(), flag);
    freeTree(spec, &shadow);
    readTree(spec, copy.g(), 0, flag, bytes, length);
    freeTree(spec, &copy);
    return 0;
}
