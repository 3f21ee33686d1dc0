// AVI indexes: per-stream standard indexes from OpenDML index chunks or
// from an AVI 1.0 "idx1" chunk, one idx1-form index of every chunk, and
// the seek to a standard-index entry's data chunk.
#include <stdlib.h>
#include <string.h>

#include <map>

#include "guBase.h"
#include "guMemory.h"
#include "guWave_Wav_avi.h"
#include "guWave_Wav_avi_private.h"

namespace {

using guavi::readId;
using guavi::readULong;
using guavi::sameId;
using guavi::skip;

// Bytes of one entry in the file: a 4-byte id and three 4-byte numbers. The struct in memory can
// be larger where unsigned long has 8 bytes, so allocations use sizeof instead.
constexpr unsigned long kOldEntrySize = 16;

int qsort_cmp(const void *a, const void *b)
{
    unsigned long x = ((const guAviOldIndexEntry *)a)->dwChunkOffset;
    unsigned long y = ((const guAviOldIndexEntry *)b)->dwChunkOffset;
    return x < y ? -1 : x > y ? 1 : 0;
}

// The zero fill matters: nEntriesInUse must start at 0 because convAviIndexEntryOldToStd uses it
// as the fill position, and a list given up half way is released with its later records still
// empty.
guAviIndexChunk *newList(unsigned long count)
{
    guAviIndexChunk *list = (guAviIndexChunk *)xguMalloc((long)(count * sizeof(guAviIndexChunk)));
    memset(list, 0, count * sizeof(guAviIndexChunk));
    return list;
}

// The stream's own standard index, its entries copied.
long copyOwnIndex(const guAviIndexChunk *own, guAviIndexChunk *record)
{
    *record = *own;
    // Cleared before the early return, so the record never shares the array that the stream's own
    // chunk holds; releasing the list would otherwise release that array too.
    record->aIndex.any = NULL;
    if (own->nEntriesInUse == 0 || own->aIndex.std_index == NULL) return 0;
    size_t bytes = own->nEntriesInUse * sizeof(guAviStdIndexEntry);
    record->aIndex.std_index = (guAviStdIndexEntry *)xguMalloc((long)bytes);
    memcpy(record->aIndex.std_index, own->aIndex.std_index, bytes);
    return (long)(own->wLongsPerEntry * own->nEntriesInUse * 4);
}

// The file's bytes the standard indexes read so far take, start to end.
// Chunks of a file do not overlap: super-index entries that point into
// bytes already read (the same index twice, or one inside another) would
// make a small file give entries without end.
using TakenRanges = std::map<uint64_t, uint64_t>;

bool takeRange(TakenRanges *taken, uint64_t start, uint64_t end)
{
    auto next = taken->lower_bound(start);
    if (next != taken->end() && next->first < end) return false;
    if (next != taken->begin() && std::prev(next)->second > start) return false;
    taken->emplace(start, end);
    return true;
}

// The standard index chunk a super-index entry points at, bounded by its
// own size and the file.  The entry's dwSize is not needed for that and
// comes in two forms: ffmpeg counts the chunk's id and size in it, avilib
// (transcode, gpac and their copies) gives only the chunk's cb; either
// reads.  A chunk of any other kind there would have its entries taken for
// the wrong record.
long readPointedIndex(const guAviSuperIndexEntry *entry, guAviIndexChunk *record, TakenRanges *taken,
                      FILE *fp)
{
    static const char *const kName = "readAviStdIndexChunk";
    char id[4];
    unsigned long cb = 0;
    if (guSeekFileC64(fp, &entry->qwOffset, 0, SEEK_SET) != 0 || !readId(id, fp) || !readULong(&cb, fp))
        return 0;
    if (!guavi::isIndexId(id) || guSeekFileC64(fp, &entry->qwOffset, 0, SEEK_SET) != 0) {
        guDebug(50, kName, "not an index chunk: %c%c%c%c\n", id[0], id[1], id[2], id[3]);
        return 0;
    }
    guDebug(100, kName, "dwSize = %ld, cb = %ld\n", (long)entry->dwSize, (long)cb);
    long got = guReadAviIndexChunk((long)(cb + 8), record, fp);
    if (got > 0 && record->bIndexType != GU_AVI_INDEX_OF_CHUNKS) {
        guDebug(50, kName, "not a standard index: %c%c%c%c\n", record->fcc[0], record->fcc[1],
                record->fcc[2], record->fcc[3]);
        return 0;
    }
    if (got > 0) {
        uint64_t start = (uint64_t)guC64ToLong64(&entry->qwOffset, 0);
        uint64_t end = start + (uint64_t)got;
        if (!takeRange(taken, start, end)) {
            guDebug(50, kName, "index chunk at %llu overlaps one read before\n", (unsigned long long)start);
            return 0;
        }
    }
    return got;
}

// One stream's list of standard indexes; the entries it holds.
unsigned long readAviStdIndexList(guAviStreamInfo *s, TakenRanges *taken, FILE *fp)
{
    const guAviIndexChunk *own = &s->index_chunk;
    bool standard = own->bIndexType == GU_AVI_INDEX_OF_CHUNKS;
    unsigned long count = standard ? 1 : own->nEntriesInUse;
    if (!standard) guDebug(50, "getSuperIndexNumEntries", "super_index->header.nEntriesInUse = %ld\n", (long)count);
    guavi::freeStdIndexList(s);
    if (count == 0 || (!standard && own->aIndex.super_index == NULL)) return 0;
    s->std_index_list = newList(count);
    s->num_std_index = count;
    long read_size = 0;
    for (unsigned long k = 0; k < count; k++) {
        guAviIndexChunk *record = &s->std_index_list[k];
        long got = standard ? copyOwnIndex(own, record)
                            : readPointedIndex(&own->aIndex.super_index[k], record, taken, fp);
        if (got <= 0) {
            guavi::freeStdIndexList(s);
            return 0;
        }
        read_size += got;
    }
    guDebug(50, "readAviStdIndexList", "read_size = %ld\n", read_size);
    unsigned long entries = 0;
    for (unsigned long k = 0; k < count; k++) entries += s->std_index_list[k].nEntriesInUse;
    return entries;
}

// Flattens the lists of all streams into one array. total must be the sum that readAviStdIndexList
// returned for them, since it sets the allocation.
void convAviStdIndexListToOldIndex(const guAviHeader *header, const guAviStreamInfo *streams,
                                   unsigned long total, guAviOldIndex *old_index)
{
    static const char *const kName = "convAviStdIndexListToOldIndex";
    memcpy(old_index->fcc, "idx1", 4);
    old_index->size = total * kOldEntrySize;
    old_index->aIndex = (guAviOldIndexEntry *)xguMalloc((long)(total * sizeof(guAviOldIndexEntry)));
    unsigned long n = 0;
    for (unsigned long i = 0; i < header->dwStreams; i++) {
        for (unsigned long k = 0; k < streams[i].num_std_index; k++) {
            const guAviIndexChunk *record = &streams[i].std_index_list[k];
            unsigned long base = guC64ToULong(&record->qwBaseOffset, 0);
            for (unsigned long j = 0; j < record->nEntriesInUse && n < total; j++, n++) {
                const guAviStdIndexEntry *e = &record->aIndex.std_index[j];
                guAviOldIndexEntry *out = &old_index->aIndex[n];
                memcpy(out->ckid, record->dwChunkId, 4);
                out->dwChunkOffset = e->dwOffset + base;
                // The two forms mark key frames in opposite ways: a standard entry sets a bit in
                // its size for a frame that is not key, idx1 sets a flag for one that is. The bit
                // is therefore stripped from the length here and inverted for the flags.
                out->dwChunkLength = e->dwSize & ~GU_AVI_NOT_KEY_FRAME;
                out->dwFlags = (e->dwSize & GU_AVI_NOT_KEY_FRAME) ? 0 : GU_AVI_KEY_FRAME_FLAG;
                guDebug(50, kName, "before sort: aIndex[%ld].dwChunkOffset = %ld\n", (long)n,
                        (long)out->dwChunkOffset);
            }
        }
    }
    // Entries were appended stream by stream, so offsets 100 and 900 of stream 0 come before 500
    // of stream 1; sorting gives file order, 100, 500, 900. Only the n filled entries take part.
    qsort(old_index->aIndex, n, sizeof(guAviOldIndexEntry), qsort_cmp);
    guDebug(50, kName, "total_count = %ld, count = %ld\n", (long)total, (long)n);
}

// The top-level chunks after "hdrl" up to "idx1"; *movi_pos is the offset
// of the "movi" list type, *size the index's size.
bool findOldIndex(const guAviHeader *header, long *movi_pos, unsigned long *size, FILE *fp)
{
    static const char *const kName = "readAviOldIndexChunk";
    // Skips the 12-byte RIFF header and the 8-byte id and size of the first list, then the list
    // itself: a list_size of 292 leads to offset 312.
    if (guSeekFile64(fp, (int64_t)header->list_size + 20, SEEK_SET) != 0) return false;
    char id[4];
    if (!readId(id, fp)) return false;
    *movi_pos = 0;
    for (;;) {
        long pos = guTellFile(fp) - 4;
        if (!readULong(size, fp)) return false;
        guDebug(10, kName, "id = %c%c%c%c, size = %ld, read_size = %ld\n", id[0], id[1], id[2], id[3],
                (long)*size, pos);
        // On success the file stands at the first index entry, and *movi_pos is still 0 if no
        // "movi" list came before.
        if (sameId(id, "idx1")) return true;
        // Pad bytes after odd chunks as in every RIFF walk.
        int64_t step = (int64_t)*size + (int64_t)(*size & 1);
        if (sameId(id, "LIST")) {
            char type[4];
            // The type is part of the list's size. A smaller size could not hold it and could make
            // the step below negative.
            if (*size < 4 || !readId(type, fp)) return false;
            if (sameId(type, "movi")) *movi_pos = pos + 8;
            step -= 4;
        }
        if (!skip(step, fp) || !readId(id, fp)) return false;
    }
}

bool readAviOldIndexEntry(guAviOldIndexEntry *e, FILE *fp)
{
    if (!readId(e->ckid, fp)) {
        guDebug(50, "readAviOldIndexEntry", "Can't read chunkID.\n");
        return false;
    }
    return readULong(&e->dwFlags, fp) && readULong(&e->dwChunkOffset, fp) &&
           readULong(&e->dwChunkLength, fp);
}

// The stream an idx1 entry belongs to: two decimal digits, then the kind.
// Entries such as "rec " lists and "ix.." chunks belong to none (-1).
long streamOf(const guAviOldIndexEntry *e, unsigned long streams)
{
    if (e->ckid[0] < '0' || e->ckid[0] > '9' || e->ckid[1] < '0' || e->ckid[1] > '9') return -1;
    long number = (e->ckid[0] - '0') * 10 + (e->ckid[1] - '0');
    // With two streams "01wb" gives 1 and "02wb" gives -1. The bound matters because the callers
    // use the result as an array subscript.
    return (unsigned long)number < streams ? number : -1;
}

// Whether idx1 offsets count from "movi" rather than from the file's
// start.  The size of the first offset cannot tell: writers that align
// their data begin "movi" with a JUNK chunk, which puts the first offset
// from "movi" well past the list's start.  As other readers do, the
// offsets are taken as absolute when the chunk at the first one carries
// its entry's id (a "rec " list its list type).
bool offsetsFromMovi(const guAviOldIndexEntry *first, FILE *fp)
{
    char id[4];
    if (guSeekFile64(fp, (int64_t)first->dwChunkOffset, SEEK_SET) != 0 || !readId(id, fp)) return true;
    if (sameId(id, first->ckid)) return false;
    char type[4];
    return !(sameId(id, "LIST") && skip(4, fp) && readId(type, fp) && sameId(type, first->ckid));
}

void convAviIndexEntryOldToStd(const guAviOldIndexEntry *e, guAviIndexChunk *record)
{
    if (record->nEntriesInUse == 0) memcpy(record->dwChunkId, e->ckid, 4);
    guAviStdIndexEntry *out = &record->aIndex.std_index[record->nEntriesInUse++];
    // An idx1 offset points at the chunk's id, a standard one at the data behind the 8 bytes of id
    // and size. guSeekAviChunkByStdIndex takes the 8 off again.
    out->dwOffset = e->dwChunkOffset + 8;
    out->dwSize = e->dwChunkLength | ((e->dwFlags & GU_AVI_KEY_FRAME_FLAG) ? 0 : GU_AVI_NOT_KEY_FRAME);
    guDebug(50, "convAviIndexEntryOldToStd", "update: %c%c%c%c: dwOffset = %ld, dwSize = %ld\n",
            e->ckid[0], e->ckid[1], e->ckid[2], e->ckid[3], (long)out->dwOffset, (long)out->dwSize);
}

long convAviOldIndexToStdIndexList(const guAviHeader *header, guAviStreamInfo *streams,
                                   const guAviOldIndex *old_index, unsigned long count, long movi_pos,
                                   FILE *fp)
{
    unsigned long *per_stream = (unsigned long *)xguMalloc((long)(header->dwStreams * sizeof(unsigned long)));
    memset(per_stream, 0, header->dwStreams * sizeof(unsigned long));
    for (unsigned long n = 0; n < count; n++) {
        long s = streamOf(&old_index->aIndex[n], header->dwStreams);
        if (s >= 0) per_stream[s]++;
    }
    bool relative = count > 0 && offsetsFromMovi(&old_index->aIndex[0], fp);
    guDebug(50, "convAviOldIndexToStdIndexList", "offsets %s\n", relative ? "from movi" : "absolute");
    for (unsigned long i = 0; i < header->dwStreams; i++) {
        guavi::freeStdIndexList(&streams[i]);
        streams[i].std_index_list = newList(1);
        streams[i].num_std_index = 1;
        guAviIndexChunk *record = streams[i].std_index_list;
        memcpy(record->fcc, "indx", 4);
        record->cb = per_stream[i] * 8 + 24;
        record->wLongsPerEntry = 2;
        record->bIndexType = GU_AVI_INDEX_OF_CHUNKS;
        guULongToC64(relative ? (unsigned long)movi_pos : 0, &record->qwBaseOffset, 0);
        if (per_stream[i] > 0)
            record->aIndex.std_index =
                (guAviStdIndexEntry *)xguMalloc((long)(per_stream[i] * sizeof(guAviStdIndexEntry)));
    }
    _xguFree(per_stream);
    long placed = 0;
    for (unsigned long n = 0; n < count; n++) {
        long s = streamOf(&old_index->aIndex[n], header->dwStreams);
        if (s < 0) continue;
        convAviIndexEntryOldToStd(&old_index->aIndex[n], streams[s].std_index_list);
        placed++;
    }
    guDebug(50, "convAviOldIndexToStdIndexList", "total_count = %ld\n", placed);
    return placed;
}

long readAviOldIndex(guAviHeader *header, guAviStreamInfo *streams, guAviOldIndex *old_index, FILE *fp)
{
    static const char *const kName = "readAviOldIndexChunk";
    guDebug(50, kName, "AVI 1.0 (no indx chunk)\n");
    long movi_pos = 0;
    unsigned long size = 0;
    if (!findOldIndex(header, &movi_pos, &size, fp)) return 0;
    // No more entries than the file holds.
    uint64_t present = (uint64_t)guavi::bytesLeft(fp);
    unsigned long count = (unsigned long)((size < present ? size : present) / kOldEntrySize);
    guDebug(50, kName, "moviPos = %ld, idx1Size = %ld, count = %ld\n", movi_pos, (long)size, (long)count);
    memcpy(old_index->fcc, "idx1", 4);
    old_index->size = size;
    old_index->aIndex = (guAviOldIndexEntry *)xguMalloc((long)(count * sizeof(guAviOldIndexEntry)));
    for (unsigned long n = 0; n < count; n++)
        if (!readAviOldIndexEntry(&old_index->aIndex[n], fp)) return 0;
    return convAviOldIndexToStdIndexList(header, streams, old_index, count, movi_pos, fp);
}

}  // namespace

extern "C" {

long guReadAviStdIndex(guAviHeader *header, guAviStreamInfo *streams, guAviOldIndex *old_index, FILE *fp)
{
    if (header == NULL || streams == NULL || old_index == NULL || fp == NULL) return 0;
    unsigned long total = 0;
    // A stream's own standard index lies in the header list, which no
    // super-index entry may point into.
    TakenRanges taken{{12, 20 + (uint64_t)header->list_size}};
    for (unsigned long i = 0; i < header->dwStreams; i++) total += readAviStdIndexList(&streams[i], &taken, fp);
    if (total > 0) {
        convAviStdIndexListToOldIndex(header, streams, total, old_index);
        return (long)total;
    }
    return readAviOldIndex(header, streams, old_index, fp);
}

// Returns 0 on success, -1 for an unusable argument, or the result of the seek that failed.
int guSeekAviChunkByStdIndex(guAviIndexChunk *std_index, long entry, FILE *fp)
{
    if (std_index == NULL || fp == NULL || entry < 0 || (unsigned long)entry >= std_index->nEntriesInUse ||
        std_index->aIndex.std_index == NULL)
        return -1;
    int r = guSeekFileC64(fp, &std_index->qwBaseOffset, 0, SEEK_SET);
    if (r != 0) return r;
    // Counts from the base just sought: base 320 and offset 12 lead to 324, the chunk's id. The
    // cast comes before the subtraction so that an offset below 8 goes negative instead of
    // wrapping round.
    return guSeekFile64(fp, (int64_t)std_index->aIndex.std_index[entry].dwOffset - 8, SEEK_CUR);
}

}  // extern "C"
