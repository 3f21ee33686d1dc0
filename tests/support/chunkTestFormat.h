// A small chunk format of the tests' own that drives the chunk-tree
// framework: 8-byte headers (four-byte type, 32-bit big-endian content
// size), containers ("L..." types) holding chunks, data chunks, a mandatory
// "HEAD" child of every container, a padding row and one row per option.
#ifndef CHUNK_TEST_FORMAT_H
#define CHUNK_TEST_FORMAT_H

#include <stdio.h>

#include <string>
#include <vector>

#include "guChunk.h"

namespace tf {

// In-memory header: type, the extra header field of "EXTR" chunks, content size.
struct Header {
    char type[4];
    unsigned int extra;
    long size;
};

struct Chunk {
    GU_CHUNK_HEAD;
    Header header;
    long margin;
    guChunk *head;       // a container's HEAD child (row member)
    unsigned char *data; // a data chunk's content
    long data_len;
};

// Format bit (not the framework's): the header carries 4 more bytes.
constexpr unsigned long kExtraHeader = 0x100;

// With margin callbacks, and the same format without them.
extern const guChunkFileSpec spec;
extern const guChunkFileSpec plain_spec;

// Counters of callback calls, reset by reset().
struct Calls {
    int read_header = 0;
    int skip = 0;
    int init_chunk = 0;
    int free_data = 0;
    int write_header = 0;
    long largest_data = 0; // largest content a data reader allocated
};
extern Calls calls;
// When set, init_chunk_func refuses every chunk.
extern bool refuse_init;
void reset();

// A root record owned by the test (type "FORM"); its size is its content size.
struct Root {
    Chunk chunk{};
    Root(long size = 0);
    guChunk *g() { return reinterpret_cast<guChunk *>(&chunk); }
};

inline Chunk *as(guChunk *c) { return reinterpret_cast<Chunk *>(c); }
inline long sizeOf(guChunk *c) { return as(c)->header.size; }
inline long marginOf(guChunk *c) { return as(c)->margin; }
std::string typeOf(const guChunk *c);

// File bytes of one chunk: header with the given (or the true) size, then content.
std::string chunk(const std::string &type, const std::string &content, long size = -1);
std::string be32(unsigned long value);

// Everything in fp from the start; fp stays open.
std::string contents(FILE *fp);

// Child types of a chunk in order.
std::vector<std::string> childTypes(guChunk *chunk);

}  // namespace tf

#endif
