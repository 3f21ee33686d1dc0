// Chunk framework entry points the formats of this library share among
// themselves; not part of the library's interface.
#ifndef GUCHUNK_PRIVATE_H
#define GUCHUNK_PRIVATE_H

#include <stdio.h>

#include "guChunk.h"

namespace guchunk {

// Whether a header read from a file may take a row of its format at all.
// A chunk whose header a format refuses (a damaged id) is held as bytes
// without a row: kept, written back as it was, never handed to a row's
// callbacks.
typedef bool (*RowFilter)(const guChunk *parent, const void *header);

// What a format tells the reader beyond its description.
struct ReadRules {
    RowFilter filter = nullptr; // NULL: every header takes its row
    // The content readers report the bytes a content takes in the file,
    // which may be more than its size (stuffing that reading removes): the
    // walk goes on behind them.  Otherwise it goes on at the size, whatever
    // a reader consumed.
    bool consumed_extent = false;
    // Turns the stored content of a chunk held as bytes into the form it is
    // written back in (stuffing removed), shortening *length; NULL: as stored.
    void (*kept_form)(unsigned char *bytes, long *length) = nullptr;
};

// The row the framework applies to chunk: none for a chunk held as bytes
// or a record smaller than the row asks for, whatever its type would find.
const guChunkInfo *rowOf(const guChunkFileSpec *spec, guChunk *chunk);

// Whether the framework's words in a record's head are its own: the record
// was made by the framework, or is a root that it read into, linked
// chunks to or that a format initialised through adoptRoot, and it was not
// copied by value since.  Only then may its old pointers be followed
// without the owner's word for them.
bool ownsHead(const guChunk *chunk);

// Makes a zeroed (or freshly initialised) root the framework's, whatever
// its ownership word held.
void adoptRoot(guChunk *root);

// The positions a read records (each chunk's offset and those of the bytes
// kept for a chunk) are positions in the stream it read.  A format that read
// a copy of a file's bytes moves those of parent's subtree to the file: by
// base, the file position of the copy's first byte; or, with base < 0 (the
// copy's bytes are not the file's), to -1, so that no rewrite passes over
// what it would have to write.
void placeChildren(guChunk *parent, long base);

// guReadChildChunk under a format's rules.
long readChildChunk(const guChunkFileSpec *spec, guChunk *parent, long max_count, long remain_size, long depth,
                    int flag, FILE *fp, const ReadRules &rules);

}  // namespace guchunk

#endif
