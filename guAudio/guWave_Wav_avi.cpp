// AVI structure: the main header of the "hdrl" list, a stream description
// per "strl" list (stream header, format, the stream's OpenDML index
// chunk) and OpenDML index chunks ("indx" and "ix..").
#include "guWave_Wav_avi.h"

#include <string.h>

#include "guBase.h"
#include "guMemory.h"
#include "guWave_Wav.h"
#include "guWave_Wav_avi_private.h"

namespace guavi {

// A size of zero or less succeeds without moving the stream, so callers can pass a computed
// remainder without testing it first.
bool skip(int64_t size, FILE *fp) { return size <= 0 || guSeekFile64(fp, size, SEEK_CUR) == 0; }

// The entries of each index chunk go before the array that holds the chunks. Pointer and count are
// reset together, so a second call finds nothing to free.
void freeStdIndexList(guAviStreamInfo *s)
{
    if (s->std_index_list != NULL) {
        for (unsigned long k = 0; k < s->num_std_index; k++) _guFreeAviIndexChunk(&s->std_index_list[k]);
        _xguFree(s->std_index_list);
    }
    s->std_index_list = NULL;
    s->num_std_index = 0;
}

// Measures by seeking to the end and back, so the caller's position is kept. A stream that cannot
// tell its position or seek gives 0, which the size checks built on this take as no room at all.
int64_t bytesLeft(FILE *fp)
{
    long pos = guTellFile(fp);
    if (pos < 0 || guSeekFile(fp, 0, SEEK_END) != 0) return 0;
    long end = guTellFile(fp);
    guSeekFile(fp, pos, SEEK_SET);
    return end > pos ? (int64_t)(end - pos) : 0;
}

}  // namespace guavi

namespace {

using guavi::isIndexId;
using guavi::readId;
using guavi::readULong;
using guavi::readWord;
using guavi::sameId;
using guavi::skip;

// The fixed parts of "avih" and "strh", of a bitmap info header, a DV
// info and the list, chunk and format headers a "strl" holds at least.
constexpr unsigned long kMainHeaderSize = 56;
// The sum of what readStreamHeader takes from "strh": two ids (8), flags (4), priority and
// language (4), eight 32-bit values (32) and the four 16-bit frame values (8).
constexpr unsigned long kStreamHeaderSize = 56;
constexpr unsigned long kBitmapInfoSize = 40;
// Six 32-bit values (24) and the 32 bytes that guReadAviStreamDVInfo passes over.
constexpr unsigned long kDVInfoSize = 56;
// List id, size and type (12), the "strh" chunk header (8) and body (56), and the "strf" chunk
// header (8), with an empty format body.
constexpr unsigned long kMinStreamListSize = 84;
// Entry width (2), sub-type and type (1 each), entry count (4), chunk id (4), base offset (8) and
// a reserved value (4).
constexpr unsigned long kIndexHeaderSize = 24;  // after id and size

bool readByte(unsigned char *value, FILE *fp) { return guFReadBYTE(value, 1, fp) == 1; }
bool readSigned(long *value, FILE *fp) { return guFReadLONG(value, 1, fp) == 1; }
bool readC64(guC64 *value, FILE *fp) { return guFReadBYTE(value->bytes, 8, fp) == 8; }

// Stops at the first value that cannot be read; the ones before it are already stored, so after a
// failure the target record is partly filled.
bool readULongs(unsigned long *const *values, int count, FILE *fp)
{
    for (int k = 0; k < count; k++)
        if (!readULong(values[k], fp)) return false;
    return true;
}

bool readChunkHeader(char id[4], unsigned long *size, FILE *fp)
{
    return readId(id, fp) && readULong(size, fp);
}

// Gives false in every case, so a parser step can report and leave in one return statement.
bool fail(const char *message)
{
    guDebug(1, NULL, "%s", message);
    return false;
}

// The rest of a format body that was read in part, and the result the
// format readers give: 0 when the body is shorter than what was read.
long finishBody(unsigned long strf_size, long read_size, FILE *fp)
{
    // Also keeps the unsigned subtraction below from wrapping.
    if (strf_size < (unsigned long)read_size) return 0;
    if (strf_size == (unsigned long)read_size) return read_size;
    if (!skip((int64_t)(strf_size - read_size), fp)) return 0;
    // The whole body counts as consumed, not just the part that was parsed. The pad byte of an odd
    // size is not included; readStreamFormat adds it.
    return (long)strf_size;
}

void traceMainHeader(const guAviHeader *h)
{
    static const char *const kName = "guReadAviHeader";
    guDebug(50, kName, "dwMicroSecPerFrame = %ld\n", (long)h->dwMicroSecPerFrame);
    guDebug(50, kName, "dwMaxBytesPerSec = %ld\n", (long)h->dwMaxBytesPerSec);
    guDebug(50, kName, "dwPaddingGranularity = %ld\n", (long)h->dwPaddingGranularity);
    guDebug(50, kName, "dwFlags = %lx\n", (unsigned long)h->dwFlags);
    guDebug(50, kName, "dwTotalFrames = %ld\n", (long)h->dwTotalFrames);
    guDebug(50, kName, "dwInitialFrames = %ld\n", (long)h->dwInitialFrames);
    guDebug(50, kName, "dwStreams = %ld\n", (long)h->dwStreams);
    guDebug(50, kName, "dwSuggestedBufferSize = %ld\n", (long)h->dwSuggestedBufferSize);
    guDebug(50, kName, "dwWidth = %ld\n", (long)h->dwWidth);
    guDebug(50, kName, "dwHeight = %ld\n", (long)h->dwHeight);
}

// Accepts one fixed order only: RIFF, "AVI ", LIST, "hdrl", "avih", with nothing in between. On
// success the stream stands behind "avih" and its pad byte, where the first "strl" list is
// expected.
bool readMainHeader(guAviHeader *h, FILE *fp)
{
    if (!readChunkHeader(h->riff_id, &h->riff_size, fp) || !sameId(h->riff_id, "RIFF"))
        return fail("Can't find RIFF chunk.\n");
    if (!readId(h->form_id, fp) || !sameId(h->form_id, "AVI ")) return fail("Can't find AVI chunk.\n");
    if (!readChunkHeader(h->list_id, &h->list_size, fp) || !sameId(h->list_id, "LIST"))
        return fail("Can't find first LIST chunk.\n");
    if (!readId(h->list_type, fp) || !sameId(h->list_type, "hdrl"))
        return fail("Can't find header list (hdrl).\n");
    if (!readChunkHeader(h->avih_id, &h->avih_size, fp) || !sameId(h->avih_id, "avih"))
        return fail("Can't find 'avih'.\n");
    // A shorter chunk would have the values read from what follows it.
    if (h->avih_size < kMainHeaderSize) return fail("Can't read header contents.\n");
    // The order here is the order in the file; moving an entry would put values into the wrong
    // fields.
    unsigned long *const values[] = {&h->dwMicroSecPerFrame, &h->dwMaxBytesPerSec,
                                     &h->dwPaddingGranularity, &h->dwFlags, &h->dwTotalFrames,
                                     &h->dwInitialFrames, &h->dwStreams, &h->dwSuggestedBufferSize,
                                     &h->dwWidth, &h->dwHeight, &h->dwReserved[0],
                                     &h->dwReserved[1], &h->dwReserved[2], &h->dwReserved[3]};
    if (!readULongs(values, 14, fp)) return fail("Can't read header contents.\n");
    // Bytes of a longer "avih" and its pad byte: a size of 56 leaves 0, a size of 59 leaves 3 + 1
    // = 4.
    unsigned long rest = h->avih_size - kMainHeaderSize + (h->avih_size & 1);
    if (!skip((int64_t)rest, fp)) return fail("Can't read header contents.\n");
    return true;
}

// The stream header of a "strl" list, up to its "strf" chunk header;
// *header_part is the bytes from the list's id to the format body.
bool readStreamHeader(guAviStreamInfo *s, long *header_part, FILE *fp)
{
    if (!readChunkHeader(s->strl_id, &s->strl_size, fp) || !sameId(s->strl_id, "LIST"))
        return fail("Can't find 'strl' LIST chunk.\n");
    if (!readId(s->strl_type, fp) || !sameId(s->strl_type, "strl")) return fail("Can't find 'strl'.\n");
    if (!readChunkHeader(s->strh_id, &s->strh_size, fp) || !sameId(s->strh_id, "strh"))
        return fail("Can't find 'strh' chunk.\n");
    // With a shorter chunk the fixed reads below would run into the chunk that follows.
    if (s->strh_size < kStreamHeaderSize) return fail("Can't read header contents.\n");
    if (!readId(s->fccType, fp)) return fail("Can't find source type.\n");
    if (!readId(s->fccHandler, fp)) return fail("Can't find codec type.\n");
    if (!readULong(&s->dwFlags, fp) || !readWord(&s->wPriority, fp) || !readWord(&s->wLanguage, fp))
        return fail("Can't read header contents.\n");
    unsigned long *const values[] = {&s->dwInitialFrames, &s->dwScale, &s->dwRate,
                                     &s->dwStart, &s->dwLength, &s->dwSuggestedBufferSize,
                                     &s->dwQuality, &s->dwSampleSize};
    if (!readULongs(values, 8, fp)) return fail("Can't read header contents.\n");
    if (guFReadINT16(s->rcFrame, 4, fp) != 4) return fail("Can't find rcFrame.\n");
    *header_part = 84;
    // The plain case is 12 (list id, size, type) + 8 + 56 ("strh") + 8 ("strf" header) = 84. For a
    // longer "strh" the 28 below is the same sum without the body: a size of 64 gives 92, a size
    // of 65 gives 94 with its pad byte.
    if (s->strh_size > kStreamHeaderSize) {
        unsigned long rest = s->strh_size - kStreamHeaderSize + (s->strh_size & 1);
        if (!skip((int64_t)rest, fp)) return fail("Can't read header contents.\n");
        *header_part = (long)(s->strh_size + 28 + (s->strh_size & 1));
    }
    if (!readChunkHeader(s->strf_id, &s->strf_size, fp) || !sameId(s->strf_id, "strf"))
        return fail("Can't find 'strf' chunk.\n");
    return true;
}

// The id the stream's data chunks carry: its number in two digits, then
// "db" for video or "wb" for audio.
void presetChunkId(guAviStreamInfo *s, unsigned long number)
{
    // Wide enough for any 64-bit number with its sign and terminator, though only the first two
    // characters are used.
    char digits[24];
    snprintf(digits, sizeof(digits), "%02ld", (long)number);
    const char *kind = guIsAviStreamVideo(s) ? "db" : guIsAviStreamAudio(s) ? "wb" : NULL;
    // Streams of other kinds keep the zero id they got when the array was cleared.
    if (kind == NULL) return;
    // The id is four bare characters without a terminator: stream 0 gets "00db" as video, stream 1
    // gets "01wb" as audio.
    memcpy(s->index_chunk.dwChunkId, digits, 2);
    memcpy(s->index_chunk.dwChunkId + 2, kind, 2);
}

// The "strf" body and its pad byte: the bytes consumed, -1 on failure.
long readStreamFormat(guAviStreamInfo *s, FILE *fp)
{
    long got;
    if (guIsAviStreamVideo(s)) {
        got = guReadAviStreamVideoFormat(s, &s->format.video, fp);
    } else if (guIsAviStreamAudio(s)) {
        got = guReadAviStreamAudioFormat(s, &s->format.audio, fp);
    } else {
        // Other kinds keep a zero format.
        got = skip((int64_t)s->strf_size, fp) ? (long)s->strf_size : -1;
        // An empty body is valid for these kinds, so it leaves here, before the test below that
        // takes 0 as the failure result of the video and audio readers.
        if (got == 0) return 0;
    }
    if (got < 1) return -1;
    // The format readers stop at the end of the body; the pad byte is taken here so that the next
    // read starts on a chunk header.
    if (s->strf_size & 1) {
        if (!skip(1, fp)) return -1;
        got += 1;
    }
    return got;
}

// One "strl" list from its start; the stream then stands at the list's
// end whatever its parts consumed.
bool readStreamInfo(guAviStreamInfo *s, unsigned long number, int64_t hdrl_end, FILE *fp)
{
    static const char *const kName = "guReadAviStreamInfos";
    // The position of the list's id. Both the bounds check and the final seek are computed from
    // it, so it must be taken before anything is read.
    long start = guTellFile(fp);
    long header_part = 0;
    if (!readStreamHeader(s, &header_part, fp)) return false;
    // What the header list still holds after this list's id and size. The sign is tested before
    // the cast below, as a negative value would turn into a huge unsigned one.
    const int64_t room = hdrl_end - (int64_t)start - 8;
    if (room < 0 || s->strl_size > (uint64_t)room) return fail("'strl' LIST chunk runs past 'hdrl'.\n");
    // Needs the fccType that readStreamHeader has just filled, and must come before the index is
    // read: an index chunk brings its own id, which replaces this one. The preset thus remains for
    // streams without an index.
    presetChunkId(s, number);
    long format_part = readStreamFormat(s, fp);
    if (format_part < 0) return false;
    // The 8 is the list's id and size, which strl_size does not count but header_part does. With a
    // 56-byte "strh" and a 40-byte format, a strl_size of 116 gives 116 + 8 - 84 - 40 = 0: no room
    // for an index.
    int64_t remain = (int64_t)s->strl_size + 8 - header_part - format_part;
    long index_read = 0;
    // The result only feeds the trace below. An index that is absent or cannot be read does not
    // fail the stream.
    if (remain > 0) index_read = guReadAviIndexChunk((long)remain, &s->index_chunk, fp);
    guDebug(50, kName,
            "strh_whole_size = %ld, strl_whole_size = %ld, total_read_size = %ld, remain_size = %ld\n",
            header_part, (long)s->strl_size + 8, header_part + format_part + index_read, (long)remain);
    // An absolute target, so the next list is found even when the index read stopped midway or
    // other chunks follow the index.
    int64_t end = (int64_t)start + 8 + (int64_t)s->strl_size + (int64_t)(s->strl_size & 1);
    if (guSeekFile64(fp, end, SEEK_SET) != 0) return fail("Can't find 'strl' LIST chunk.\n");
    return true;
}

// The entries of an index chunk fit its size, the bytes that remain of
// its parent and the file.
bool entriesFit(const guAviIndexChunk *c, int64_t remain, FILE *fp)
{
    // The 32-bit words an entry takes at least: an 8-byte offset, size and duration make 4, an
    // offset and a size make 2. This check also keeps the stride from being 0 in the division
    // below.
    unsigned long min_longs = c->bIndexType == GU_AVI_INDEX_OF_INDEXES ? 4 : 2;
    if (c->wLongsPerEntry < min_longs) return false;
    uint64_t stride = (uint64_t)c->wLongsPerEntry * 4;
    // Cannot wrap, because readIndexBody refuses a cb below the header size before it calls here.
    uint64_t room = c->cb - kIndexHeaderSize;
    // The smallest of the three limits wins: the chunk's own size, what the parent has left, and
    // what the file has left.
    if (remain < (int64_t)room) room = remain > 0 ? (uint64_t)remain : 0;
    int64_t left = guavi::bytesLeft(fp);
    if ((uint64_t)left < room) room = (uint64_t)left;
    // Dividing the room avoids a product that could overflow. A cb of 536 leaves 512 bytes; at 4
    // words (16 bytes) per entry that allows 32 entries.
    return c->nEntriesInUse <= room / stride;
}

// Expects entriesFit to have passed, which bounds the allocation and makes the entry at least 4
// words wide. On a failed read the list stays attached to the chunk, and readIndexBody frees it.
bool readSuperEntries(guAviIndexChunk *c, FILE *fp)
{
    c->aIndex.super_index =
        (guAviSuperIndexEntry *)xguMalloc((long)(c->nEntriesInUse * sizeof(guAviSuperIndexEntry)));
    // Bytes of each file entry beyond the fields known here: 6 words per entry leave (6 - 4) * 4 =
    // 8 to pass over.
    int64_t extra = ((int64_t)c->wLongsPerEntry - 4) * 4;
    guDebug(100, "guReadAviIndexChunk", "stride = %ld, skip_size = %ld\n", (long)c->wLongsPerEntry * 4,
            (long)extra);
    for (unsigned long k = 0; k < c->nEntriesInUse; k++) {
        guAviSuperIndexEntry *e = &c->aIndex.super_index[k];
        guDebug(100, "guReadAviIndexChunk", "k = %ld / %ld\n", (long)k, (long)c->nEntriesInUse);
        if (!readC64(&e->qwOffset, fp) || !readULong(&e->dwSize, fp) ||
            !readULong(&e->dwDuration, fp) || !skip(extra, fp))
            return false;
        guDebug(100, "guReadAviIndexChunk", "super_index[%ld]: dwSize = %ld, dwDuration = %ld\n",
                (long)k, (long)e->dwSize, (long)e->dwDuration);
    }
    return true;
}

// Same contract as readSuperEntries, with entries of at least 2 words.
bool readStdEntries(guAviIndexChunk *c, FILE *fp)
{
    c->aIndex.std_index =
        (guAviStdIndexEntry *)xguMalloc((long)(c->nEntriesInUse * sizeof(guAviStdIndexEntry)));
    int64_t extra = ((int64_t)c->wLongsPerEntry - 2) * 4;
    guDebug(100, "guReadAviIndexChunk", "stride = %ld, skip_size = %ld\n", (long)c->wLongsPerEntry * 4,
            (long)extra);
    for (unsigned long k = 0; k < c->nEntriesInUse; k++) {
        guAviStdIndexEntry *e = &c->aIndex.std_index[k];
        if (!readULong(&e->dwOffset, fp) || !readULong(&e->dwSize, fp) || !skip(extra, fp))
            return false;
        // The flag is masked out for the trace only; the stored dwSize keeps it, so users of the
        // entry must mask it themselves to get a byte count.
        guDebug(100, "guReadAviIndexChunk", "std_index[%ld]: dwOffset = %ld, dwSize = %ld\n", (long)k,
                (long)e->dwOffset, (long)(e->dwSize & ~GU_AVI_NOT_KEY_FRAME));
    }
    return true;
}

// The index chunk's fields after its id and size (remain bytes of the
// parent follow them); the entries' room is checked before anything is
// allocated.  The bytes consumed, 0 on failure.
long readIndexBody(guAviIndexChunk *c, int64_t remain, FILE *fp)
{
    static const char *const kName = "guReadAviIndexChunk";
    guDebug(100, kName, "indx found\n");
    if (c->cb < kIndexHeaderSize) return 0;
    if (!readWord(&c->wLongsPerEntry, fp) || !readByte(&c->bIndexSubType, fp) ||
        !readByte(&c->bIndexType, fp) || !readULong(&c->nEntriesInUse, fp) ||
        !readId(c->dwChunkId, fp) || !readC64(&c->qwBaseOffset, fp) || !readULong(&c->dwReserved, fp))
        return 0;
    guDebug(100, kName,
            "wLongsPerEntry = %d, bIndexSubType = %d, bIndexType = %d, nEntriesInUse = %ld, chunkID = %c%c%c%c\n",
            c->wLongsPerEntry, c->bIndexSubType, c->bIndexType, (long)c->nEntriesInUse,
            c->dwChunkId[0], c->dwChunkId[1], c->dwChunkId[2], c->dwChunkId[3]);
    bool known = c->bIndexType == GU_AVI_INDEX_OF_INDEXES || c->bIndexType == GU_AVI_INDEX_OF_CHUNKS;
    // Not a failure: the header fields stay filled, but no entries are loaded. For an unknown type
    // nEntriesInUse still holds the number from the file, so it does not tell whether a list
    // exists.
    if (!known || c->nEntriesInUse == 0) return (long)kIndexHeaderSize;
    if (!entriesFit(c, remain - (int64_t)kIndexHeaderSize, fp)) {
        guDebug(50, kName, "%ld entries do not fit the chunk\n", (long)c->nEntriesInUse);
        // No list was allocated, so the count must not promise entries to later loops.
        c->nEntriesInUse = 0;
        return 0;
    }
    bool ok = c->bIndexType == GU_AVI_INDEX_OF_INDEXES ? readSuperEntries(c, fp) : readStdEntries(c, fp);
    if (!ok) {
        // Drops a list that was filled only in part, whichever of the two types it has.
        _guFreeAviIndexChunk(c);
        c->nEntriesInUse = 0;
        return 0;
    }
    // Counts by the entry width in the file, not the size of the structs in memory: 32 entries of
    // 4 words give 24 + 32 * 16 = 536.
    return (long)(kIndexHeaderSize + c->nEntriesInUse * c->wLongsPerEntry * 4);
}

// Compares the four characters of the stream type; a NULL stream is of no kind, which gives the
// public tests below their 0.
bool isKind(const guAviStreamInfo *s, const char *kind) { return s != NULL && sameId(s->fccType, kind); }

}  // namespace

extern "C" {

int guReadAviHeader(guAviHeader *header, FILE *fp)
{
    if (header == NULL || fp == NULL || guSeekFile(fp, 0, SEEK_SET) != 0) return 0;
    if (!readMainHeader(header, fp)) return 0;
    traceMainHeader(header);
    // 12 bytes of RIFF header, 12 of list header, 8 of chunk header and the 56 fixed bytes of
    // "avih". The extra bytes of a longer "avih" are passed over but not added here.
    return 88;
}

// Reads from the current position, so it has to follow guReadAviHeader on the same stream without
// a seek between them. The caller releases the result with guFreeAviStreamInfos and the same
// header.
guAviStreamInfo *guReadAviStreamInfos(guAviHeader *header, FILE *fp)
{
    static const char *const kName = "guReadAviStreamInfos";
    if (header == NULL || fp == NULL) return NULL;
    // Every "strl" takes 84 bytes or more of the "hdrl" list, after the
    // list type and the "avih" chunk.
    uint64_t used = 4 + 8 + (uint64_t)header->avih_size + (header->avih_size & 1);
    // The subtraction is unsigned, hence the comparison. A list_size of 500 with a 56-byte "avih"
    // leaves 500 - 68 = 432 bytes, room for at most 5 streams.
    uint64_t room = header->list_size > used ? header->list_size - used : 0;
    // And the lists must be in the file.
    const uint64_t left = (uint64_t)guavi::bytesLeft(fp);
    if (left < room) room = left;
    // Comes before the allocation, so that a wild stream count from the file can neither overflow
    // the size computed below nor ask for memory the file cannot justify.
    if (header->dwStreams > room / kMinStreamListSize) {
        guDebug(1, NULL, "Too many streams for the header list: %ld\n", (long)header->dwStreams);
        return NULL;
    }
    guAviStreamInfo *streams =
        (guAviStreamInfo *)xguMalloc((long)(header->dwStreams * sizeof(guAviStreamInfo)));
    // The clean-up on failure depends on this: it walks all dwStreams records, and those not yet
    // read must hold NULL lists and zero counts.
    memset(streams, 0, header->dwStreams * sizeof(guAviStreamInfo));
    if (header->dwStreams == 0) return streams;
    // Absolute file offset: the list's contents begin at 20, after the RIFF header (12) and the
    // list's id and size (8).
    const int64_t hdrl_end = 20 + (int64_t)header->list_size;
    long start = guTellFile(fp);
    for (unsigned long i = 0; i < header->dwStreams; i++) {
        if (!readStreamInfo(&streams[i], i, hdrl_end, fp)) {
            // Frees the records already read along with their indexes, so one bad stream discards
            // the whole result.
            guFreeAviStreamInfos(header, streams);
            return NULL;
        }
    }
    long total = guTellFile(fp) - start;
    guDebug(50, kName, "done: total_read_size = %ld, remain_size = %ld\n", total,
            (long)(hdrl_end - guTellFile(fp)));
    return streams;
}

long guReadAviStreamAudioFormat(guAviStreamInfo *stream, guAviAudioFormat *format, FILE *fp)
{
    static const char *const kName = "guReadAviStreamAudioFormat";
    if (stream == NULL || format == NULL || fp == NULL) return 0;
    const unsigned long strf_size = stream->strf_size;
    long read_size = 0;
    if (strf_size >= 14) {
        // Under 20 bytes only the first 14 are read and the bits per sample are derived: a block
        // align of 4 with 2 channels gives 4 / 2 * 8 = 16. From 20 on, bits and cbSize are read
        // too, 18 bytes in all. A body of 18 therefore takes the short path and has its last 4
        // bytes passed over.
        int full = strf_size >= 20;
        long got = readWaveFormatInfo(&format->wFormatTag, &format->nChannels, &format->nSamplesPerSec,
                                      &format->nAvgBytesPerSec, &format->nBlockAlign,
                                      &format->wBitsPerSample, fp, full, 0);
        // The short form does not read this field, so it gets a defined value in both cases.
        format->cbSize = 0;
        if (got > 0 && full) got = readWord(&format->cbSize, fp) ? got + 2 : 0;
        read_size = got;
    }
    if (read_size <= 0) {
        guDebug(50, kName, "read_size = %ld, strfSize = %ld\n", read_size, (long)strf_size);
        return 0;
    }
    guDebug(10, kName, "%s format, %d channel, %ld samp/sec\n",
            guGetWavFormatLabelFromTag(format->wFormatTag), format->nChannels,
            (long)format->nSamplesPerSec);
    guDebug(10, kName, "%ld byte/sec, %d block align, %d bits/samp\n", (long)format->nAvgBytesPerSec,
            format->nBlockAlign, format->wBitsPerSample);
    guDebug(10, kName, "read_size = %ld\n", read_size);
    // Moves past codec data behind the parsed fields, so the result is strf_size whenever the skip
    // succeeds.
    return finishBody(strf_size, read_size, fp);
}

long guReadAviStreamVideoFormat(guAviStreamInfo *stream, guAviVideoFormat *f, FILE *fp)
{
    static const char *const kName = "readBitmapInfoHeader";
    if (stream == NULL || f == NULL || fp == NULL || stream->strf_size < kBitmapInfoSize) return 0;
    // Width, height and the resolutions are read as signed; in a bitmap header a negative height
    // marks rows stored from top to bottom.
    if (!readULong(&f->biSize, fp) || !readSigned(&f->biWidth, fp) || !readSigned(&f->biHeight, fp) ||
        !readWord(&f->biPlanes, fp) || !readWord(&f->biBitCount, fp) ||
        !readULong(&f->biCompression, fp) || !readULong(&f->biSizeImage, fp) ||
        !readSigned(&f->biXPelsPerMeter, fp) || !readSigned(&f->biYPelsPerMeter, fp) ||
        !readULong(&f->biClrUsed, fp) || !readULong(&f->biClrImportant, fp))
        return 0;
    guDebug(50, kName, "biSize = %ld, biWidth = %ld, biHeight = %ld\n", (long)f->biSize, f->biWidth,
            f->biHeight);
    guDebug(50, kName, "biPlanes = %d, biBitCount = %d, biCompression = %lx, biSizeImage = %ld\n",
            f->biPlanes, f->biBitCount, (unsigned long)f->biCompression, (long)f->biSizeImage);
    guDebug(50, kName, "biXPelsPerMeter = %ld, biYPelsPerMeter = %ld, biClrUsed = %ld, biClrImportant = %ld\n",
            f->biXPelsPerMeter, f->biYPelsPerMeter, (long)f->biClrUsed, (long)f->biClrImportant);
    // A palette or codec data may follow the 40 bytes: a body of 1064 has 1024 passed over and
    // gives 1064.
    return finishBody(stream->strf_size, (long)kBitmapInfoSize, fp);
}

int guReadAviStreamDVInfo(guAviStreamInfo *stream, guAviDVInfo *info, FILE *fp)
{
    // The stream must stand at the start of the "strf" body. guReadAviStreamInfos does not call
    // this: it passes over the body of an "iavs" stream, so a caller has to seek there first.
    if (stream == NULL || info == NULL || fp == NULL || stream->strf_size < kDVInfoSize) return 0;
    unsigned long *const values[] = {&info->dwDVAAuxSrc,  &info->dwDVAAuxCtl, &info->dwDVAAuxSrc1,
                                     &info->dwDVAAuxCtl1, &info->dwDVVAuxSrc, &info->dwDVVAuxCtl};
    if (!readULongs(values, 6, fp) || !skip(32, fp)) return 0;
    return (int)kDVInfoSize;
}

// Looks through the chunks in the next remain_size bytes for the first index chunk and reads it.
// The chunk should hold no entry list on entry, since a new list overwrites the pointer without
// freeing the old one.
long guReadAviIndexChunk(long remain_size, guAviIndexChunk *chunk, FILE *fp)
{
    static const char *const kName = "guReadAviIndexChunk";
    if (chunk == NULL || fp == NULL) return 0;
    // An id and a size alone take 8 bytes, so a chunk with any content needs more.
    if (remain_size <= 8) {
        guDebug(50, kName, "only strh and strf are included\n");
        return 0;
    }
    int64_t remain = remain_size;
    long consumed = 0;
    if (!readId(chunk->fcc, fp)) return 0;
    for (;;) {
        if (!readULong(&chunk->cb, fp)) return 0;
        if (isIndexId(chunk->fcc)) break;
        guDebug(100, kName, "**** indx NOT found ****, remain_size = %ld\n", (long)remain);
        int64_t step = (int64_t)chunk->cb + (int64_t)(chunk->cb & 1);
        // Clears the id of a chunk that is passed over, so that fcc names an index only when one
        // was found.
        memset(chunk->fcc, 0, sizeof(chunk->fcc));
        if (!skip(step, fp)) return 0;
        consumed += (long)(8 + step);
        remain -= 8 + step;
        // The parent is used up without an index. The result is still positive, so callers tell
        // the cases apart by fcc and not by the return value. A 10-byte chunk in a remain of 26
        // takes 18 and leaves 8, which ends the search here.
        if (remain <= 8) return consumed;
        if (!readId(chunk->fcc, fp)) return 0;
    }
    // The id and size of the index chunk are off the stream by now, hence the 8 less.
    long body = readIndexBody(chunk, remain - 8, fp);
    if (body == 0) return 0;
    return consumed + 8 + body;
}

// Gives 1 only when a list was freed. The pointer is cleared, so repeated calls do no harm, but
// nEntriesInUse is left alone; code that goes on using the chunk must reset it, as readIndexBody
// does.
int _guFreeAviIndexChunk(guAviIndexChunk *chunk)
{
    if (chunk == NULL || chunk->aIndex.any == NULL) return 0;
    _xguFree(chunk->aIndex.any);
    chunk->aIndex.any = NULL;
    return 1;
}

int guIsAviStreamValid(guAviStreamInfo *stream)
{
    // 68 is the list type (4) plus a complete "strh" chunk (8 + 56), counted as strl_size counts,
    // without the list's own id and size.
    return stream != NULL && stream->strl_size >= 68 ? 1 : 0;
}

int guIsAviStreamVideo(guAviStreamInfo *stream) { return isKind(stream, "vids") ? 1 : 0; }
int guIsAviStreamAudio(guAviStreamInfo *stream) { return isKind(stream, "auds") ? 1 : 0; }
int guIsAviStreamIAVS(guAviStreamInfo *stream) { return isKind(stream, "iavs") ? 1 : 0; }
int guIsAviStreamSubtitle(guAviStreamInfo *stream) { return isKind(stream, "txts") ? 1 : 0; }

// Releases what the record owns, not the record itself, which is an element of the array from
// guReadAviStreamInfos.
int guFreeAviStreamInfo(guAviStreamInfo *stream)
{
    if (stream == NULL) return 0;
    guavi::freeStdIndexList(stream);
    _guFreeAviIndexChunk(&stream->index_chunk);
    return 1;
}

int guFreeAviStreamInfos(guAviHeader *header, guAviStreamInfo *streams)
{
    if (streams == NULL) return 0;
    // The stream count is known only through the header, so dwStreams must still be the value the
    // array was allocated with. Without a header only the array itself is released.
    if (header != NULL)
        for (unsigned long i = 0; i < header->dwStreams; i++) guFreeAviStreamInfo(&streams[i]);
    _xguFree(streams);
    return 1;
}

}  // extern "C"
