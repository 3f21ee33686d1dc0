// libFuzzer target: the chunk-tree framework on the tests' own chunk
// format: any bytes read as a run of chunks, written back, written again
// over itself, copied and freed, without leaks or reads past a buffer.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const int flag = data[0] & 1;
    const guChunkFileSpec *spec = flag ? &tf::plain_spec : &tf::spec;
    FILE *fp = fmemopen((void *)(data + 1), size - 1, "rb");
    if (fp == nullptr) return 0;
    tf::reset();
    tf::Root root;
    const long max_count = (data[0] >> 1) & 7;
    const long read = guReadChildChunk(spec, root.g(), max_count, 0, 0, flag, fp);
    fclose(fp);
    if (read < 0 || read > (long)size - 1) {
        fprintf(stderr, "guChunk_fuzz: read %ld of %zu\n", read, size - 1);
        abort();
    }

    FILE *out = tmpfile();
    if (out != nullptr) {
        writeTree(spec, root.g(), flag, 0, out);
        rewind(out);
        writeTree(spec, root.g(), flag, 1, out);
        fclose(out);
    }
    tf::Root copy;
    guCopyChildChunk(spec, copy.g(), root.g(), 0);
    freeTree(spec, &copy);
    freeTree(spec, &root);
    return 0;
}
