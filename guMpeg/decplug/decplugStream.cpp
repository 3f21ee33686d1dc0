// The input plug-in's stream: instance creation and release, open with the
// tags and the first-frame search, block-wise reading and skipping, seek,
// stop, position and the total length.
#include <limits.h>
#include <string.h>

#include "decplug.h"
#include "decplugInstance.h"
#include "guBase.h"
#include "mpegDecEngine.h"
#include "mpegHeaderSkip.h"

namespace {

// ---------------------------------------------------------------------------
// Frames by their four header bytes, through the engine's one frame-length
// rule and one same-stream check.

// No MPEG audio frame is longer: MPEG-2.5 Layer II at 160 kbit/s and 8 kHz
// with its padding slot.
constexpr long kLongestFrame = 144 * 160000 / 8000 + 1;

// Bytes of the frame at p (avail bytes held), padding included, and its
// header; 0 when p holds no valid header.
long frameAt(const unsigned char *p, long avail, mpegAudioHead *head)
{
    return head_frame_length(head, head_info2(p, avail, head, nullptr));
}

// The largest frame a stream of this frame's version, layer and rate can
// hold: the highest bit rate (index 14) with a padding slot.
long largestFrameLength(const unsigned char *p, long avail)
{
    if (avail < 4) return 0;
    const unsigned char top[4] = {p[0], p[1], (unsigned char)((p[2] & 0x0d) | 0xe2), p[3]};
    mpegAudioHead head;
    return frameAt(top, 4, &head);
}

// A writer may leave a few bytes between two frames of one stream: stray
// fill, or a padding slot that the frame's header does not flag, which
// puts the next header one byte past where the frame's length says it
// ends.  Up to this many bytes are passed over as junk when a frame of the
// stream follows them, as at the frame's end: its version, layer and rate
// (the other channel count is one of the stream, as where no bytes stand
// between).  A longer stretch is a gap for the search; four zero bytes or
// more pass as fill anyway.  Layer I's four-byte padding slot is not
// covered: its writers are rare, and each byte more makes a false sync
// likelier.
constexpr long kStrayBytes = 3;

// What the bytes behind a frame need to hold to tell what follows it: a
// header a few stray bytes on, or "APETAGEX".
constexpr long kFollowBytes = kStrayBytes + 8;

// Bytes from a frame's start on that its confirmation may look at: the
// frame, a frame of the stream behind stray bytes and what follows that.
constexpr long kConfirmBytes = 2 * (kLongestFrame + kStrayBytes) + kFollowBytes;

// True when next (n bytes from where a frame of the stream ends) follows
// it without a gap: a frame of the same stream, a tag or zero fill.
bool followsExactly(const mpegAudioHead &frame, const unsigned char *next, long n)
{
    mpegAudioHead head;
    if (frameAt(next, n, &head) > 0 && head_same_stream(&frame, &head)) return true;
    if (n >= 3 && (memcmp(next, "TAG", 3) == 0 || memcmp(next, "ID3", 3) == 0)) return true;
    if (n >= 8 && memcmp(next, "APETAGEX", 8) == 0) return true;
    return n >= 4 && next[0] == 0 && next[1] == 0 && next[2] == 0 && next[3] == 0;
}

// Where a header of `stream` (version, layer, rate) begins a few stray
// bytes after next (n bytes held): 1 to kStrayBytes, 0 for none; *head and
// *length get the header and its frame's bytes.
long strayBytesBefore(const mpegAudioHead &stream, const unsigned char *next, long n, mpegAudioHead *head,
                      long *length)
{
    for (long d = 1; d <= kStrayBytes && n - d >= 4; d++) {
        *length = frameAt(next + d, n - d, head);
        if (*length > 0 && head_same_stream(&stream, head)) return d;
    }
    return 0;
}

// A frame search through the file: the first frame of a stream, or, after
// a damaged stretch, the next frame of the stream being read.
struct FrameSearch {
    guMpegInputInstance *p;        // its file, stream end and scan buffer
    const mpegAudioHead *like;     // the stream's first header; NULL: any stream
    long not_at;                   // an offset whose frame is not taken (-1: none)
    bool step_tags;                // "TAG" blocks are stepped over too
};

// The buffer holds the file from `base` on; once a candidate has fewer
// bytes than a frame and the next header behind it, it is read on.
struct SearchBuffer {
    long base = 0;
    long have = 0;
    bool eof = false;
    long file_at = -1;  // where the last read left the file (-1: not known)
};

bool loadSearchBuffer(const FrameSearch &s, SearchBuffer *b, long at)
{
    guMpegInputInstance *p = s.p;
    if (at > b->base && at - b->base < b->have) {
        long keep = b->have - (at - b->base);
        memmove(p->scan_buf, p->scan_buf + (at - b->base), (size_t)keep);
        b->have = keep;
    } else {
        b->have = 0;
    }
    b->base = at;
    // The file stands where the bytes kept end unless a tag was stepped
    // over: positioning it again costs a system call and the C library's
    // buffer.
    long next = b->base + b->have;
    if (next != b->file_at && guSeekFile(p->fp, next, SEEK_SET) != 0) {
        b->eof = true;
        return false;
    }
    long want = p->scan_buf_size - b->have;
    long room = want;
    if (p->stream_end > 0) room = next < p->stream_end ? p->stream_end - next : 0;
    long got = room > 0 ? (long)fread(p->scan_buf + b->have, 1, (size_t)(room < want ? room : want), p->fp) : 0;
    if (got < 0) got = 0;
    b->have += got;
    b->file_at = next + got;
    b->eof = got < want;
    return true;
}

// A stretch without a byte that can begin a frame or a tag (zero fill,
// silence) is read in ever larger pieces, up to GU_MPEG_SCAN_BUFFER_MAX
// bytes: a request of the C library's buffer size or more is read
// straight into the scan buffer without a copy through its own.  The
// buffer is empty when this is asked.
void growSearchBuffer(guMpegInputInstance *p)
{
    if (p->scan_buf_size >= GU_MPEG_SCAN_BUFFER_MAX) return;
    long size = p->scan_buf_size * 2;
    auto *grown = static_cast<unsigned char *>(xguMalloc(size));
    if (grown == NULL) return;
    _xguFree(p->scan_buf);
    p->scan_buf = grown;
    p->scan_buf_size = size;
}

// Where the search next meets each byte a frame header, an ID3v2 tag or
// a "TAG" block begins with.  Only those bytes are looked at; memchr finds
// them, in pieces the first-level cache holds for the three looks, so the
// bytes in between (zero fill, silence) pass at the speed of reading, and
// a position found stands until the search passes it, so text full of
// 'I' and 'T' costs no search again per byte.
struct NextBytes {
    static constexpr unsigned char kBytes[3] = {0xFF, 'I', 'T'};
    long at[3] = {-1, -1, -1};           // the byte's next position, or where its search stopped
    bool found[3] = {false, false, false};  // at[] is the byte's position, not a stop
};

bool beginsSomething(const FrameSearch &s, unsigned char c)
{
    return c == 0xFF || c == 'I' || (c == 'T' && s.step_tags);
}

// The first byte at or after k (and before end) that may begin a frame or
// a tag the search steps over; end when there is none.
long nextCandidate(const FrameSearch &s, NextBytes *n, const unsigned char *buf, long k, long end)
{
    constexpr long kPiece = 16384;
    const int kinds = s.step_tags ? 3 : 2;
    for (;;) {
        long next = end;
        for (int i = 0; i < kinds; i++) {
            if (n->at[i] < k || (!n->found[i] && n->at[i] <= k && n->at[i] < end)) {
                long stop = end - k > kPiece ? k + kPiece : end;
                const void *hit = memchr(buf + k, NextBytes::kBytes[i], (size_t)(stop - k));
                n->found[i] = hit != NULL;
                n->at[i] = hit != NULL ? static_cast<const unsigned char *>(hit) - buf : stop;
            }
            if (n->at[i] < next) next = n->at[i];
        }
        if (next >= end || beginsSomething(s, buf[next])) return next;
        k = next;  // a piece passed without any of them: on from its end
    }
}

enum class Verdict { Yes, No, Unsure };

// Whether the candidate at b (avail bytes held, the file ending there when
// eof) is a frame of the stream that what follows confirms: its next frame,
// a tag or fill, or the file's end.  A next frame behind stray bytes is
// one more header where a false sync could meet one, so it must in turn
// be followed by something that confirms a frame.  Unsure: the bytes held
// end before that is known.
Verdict confirmation(const FrameSearch &s, const unsigned char *b, long avail, bool eof)
{
    mpegAudioHead head;
    long length = frameAt(b, avail, &head);
    if (length <= 0 || (s.like != NULL && !head_same_stream(s.like, &head))) return Verdict::No;
    for (int frames = 0; frames < 2; frames++) {
        long rest = avail - length;
        if (!eof && rest < kFollowBytes) return Verdict::Unsure;
        // The frame whole and the file ending right behind it.
        if (rest < 4) return rest >= 0 ? Verdict::Yes : Verdict::No;
        if (followsExactly(head, b + length, rest)) return Verdict::Yes;
        mpegAudioHead next;
        long next_length = 0;
        long stray = strayBytesBefore(head, b + length, rest, &next, &next_length);
        if (stray == 0) return Verdict::No;
        b += length + stray;
        avail = rest - stray;
        head = next;
        length = next_length;
    }
    // Two frames of the stream behind stray bytes in a row.
    return Verdict::Yes;
}

bool confirmed(const FrameSearch &s, const unsigned char *b, long avail, bool eof)
{
    return confirmation(s, b, avail, eof) == Verdict::Yes;
}

// Where a frame of the stream being read begins a few stray bytes after
// `at` (left bytes held, the file ending behind them when eof), confirmed
// as the search confirms a frame: its distance from at, 1 to kStrayBytes;
// 0 when there is none; -1 when the bytes held cannot tell yet.
long strayBytesAt(guMpegInputInstance *p, const unsigned char *at, long left, bool eof)
{
    if (!eof && left < kStrayBytes + 4) return -1;
    const FrameSearch search = {p, &p->decode->head, -1, true};
    mpegAudioHead head;
    long length = 0;
    long stray = strayBytesBefore(p->decode->head, at, left, &head, &length);
    if (stray == 0) return 0;
    Verdict verdict = confirmation(search, at + stray, left - stray, eof);
    if (verdict == Verdict::Unsure) return -1;
    return verdict == Verdict::Yes ? stray : 0;
}

// Level 1 tells every stretch passed over, stray bytes or a gap.
void traceSkipped(const char *fn, long bytes, long from)
{
    guDebug(1, fn, "%ld bytes skipped at offset %ld to the next frame\n", bytes, from);
}

// Bytes of an ID3v2 tag or a "TAG" block at b that the search steps over
// whole; 0 for none.
long tagBytesAt(const FrameSearch &s, const unsigned char *b, long avail)
{
    if (avail >= 10 && memcmp(b, "ID3", 3) == 0)
        return mpegGetUnsupportedHeaderSize(reinterpret_cast<const char *>(b), avail);
    if (s.step_tags && avail >= 3 && memcmp(b, "TAG", 3) == 0) return 128;
    return 0;
}

// The offset of the first confirmed frame from file offset `from` on, or
// -1 when the file ends first.  Every byte that can begin a frame or a
// tag is looked at once; the file's end is the only bound, as a tag with
// a picture between two joined streams can be large.
long findFrame(const FrameSearch &s, long from)
{
    const long need = kConfirmBytes;
    guMpegInputInstance *p = s.p;
    SearchBuffer b;
    NextBytes next;
    if (!loadSearchBuffer(s, &b, from)) return -1;
    long k = 0;
    for (;;) {
        if (!b.eof && b.have - k < need) {
            if (k >= b.have) growSearchBuffer(p);
            if (!loadSearchBuffer(s, &b, b.base + k)) return -1;
            next = NextBytes();
            k = 0;
        }
        long candidate = nextCandidate(s, &next, p->scan_buf, k, b.have);
        if (candidate != k) {
            // Passed over: the candidate may need the buffer read on first.
            k = candidate;
            continue;
        }
        long avail = b.have - k;
        if (avail < 4) return -1;
        const unsigned char *at = p->scan_buf + k;
        if (at[0] == 0xFF) {
            if (b.base + k != s.not_at && confirmed(s, at, avail, b.eof)) return b.base + k;
        } else if (long tag = tagBytesAt(s, at, avail)) {
            if (tag < avail) {
                k += tag;
            } else {
                if (b.eof) return -1;
                b.have = 0;  // the tag ends beyond the bytes held
                if (!loadSearchBuffer(s, &b, b.base + k + tag)) return -1;
                next = NextBytes();
                k = 0;
            }
            continue;
        }
        k++;
    }
}

guMpegInputInstance *asInstance(void *instance) { return static_cast<guMpegInputInstance *>(instance); }

long firstFrameOffset(const guMpegInputInstance *p) { return p->skip_header_len + p->info.data_offset; }

void rewindCounters(guMpegInputInstance *p)
{
    p->current_frame = 0;
    p->current_pos = 0;
    p->o_offset = 0;
    p->o_start = 0;
    p->r_offset = 0;
    p->i_start = 0;
    p->pos_rest = 0;
    p->at_eof = 0;
}

void releaseBuffers(guMpegInputInstance *p)
{
    if (p->i_buf != NULL) _xguFree(p->i_buf);
    if (p->o_buf != NULL) _xguFree(p->o_buf);
    p->i_buf = NULL;
    p->o_buf = NULL;
}

// The ID3v2 root without frames; frames a failed read left are released.
void clearID3v2(guMpegInputInstance *p)
{
    guFreeID3Header(&p->id3_header);
    guInitID3Header(&p->id3_header, 3, 0);
    p->id3_header_size = 0;
}

// The ID3v2 tag at the file's current position: its bytes, or 0 when the
// file does not begin with a tag the reader takes.
long readID3v2(guMpegInputInstance *p)
{
    p->id3_header_size = guReadID3Header(&p->id3_header, p->fp);
    if (p->id3_header_size <= 0) clearID3v2(p);
    return p->id3_header_size;
}

// A new file's song info must hold nothing of the previous file's tags.
void resetTags(guMpegInputInstance *p)
{
    mpegInitID3Tag(&p->id3_tag);
    clearID3v2(p);
}

// The C library's default stream buffer is one file-system block (4 KiB),
// so the total-length walk made one read call per 4 KiB of the file and the
// calls cost most of opening a long file.  64 KiB makes sixteen times fewer
// calls and still fits the second-level cache; larger buffers were slower.
void bufferStream(guMpegInputInstance *p)
{
    p->stream_buf = static_cast<char *>(xguMalloc(GU_MPEG_STREAM_BUFFER));
    if (p->stream_buf == NULL) return;
    if (setvbuf(p->fp, p->stream_buf, _IOFBF, GU_MPEG_STREAM_BUFFER) != 0) {
        guDebug(10, "guOpenPluginMpeg", "setvbuf failed: the default buffer stays\n");
        _xguFree(p->stream_buf);
        p->stream_buf = NULL;
    }
}

// The buffer is released only after the stream that uses it is closed.
void closeStreamFile(guMpegInputInstance *p)
{
    guCloseFile(p->fp);
    p->fp = NULL;
    if (p->stream_buf != NULL) _xguFree(p->stream_buf);
    p->stream_buf = NULL;
    if (p->scan_buf != NULL) _xguFree(p->scan_buf);
    p->scan_buf = NULL;
    p->scan_buf_size = 0;
}

bool failOpen(guMpegInputInstance *p)
{
    closeStreamFile(p);
    return false;
}

// Reads up to want bytes of the stream; never past its end, so chunks
// after the audio of a RIFF file (LIST, id3) are not searched for frames.
long readStream(guMpegInputInstance *p, unsigned char *dst, long want)
{
    if (p->stream_end > 0) {
        long pos = guTellFile(p->fp);
        if (pos >= 0 && want > p->stream_end - pos) want = pos < p->stream_end ? p->stream_end - pos : 0;
    }
    if (want <= 0) return 0;
    return (long)fread(dst, 1, (size_t)want, p->fp);
}

// Fills the search window from the file's current position behind the
// `keep` bytes it already holds; returns the bytes the file gave.
long fillWindow(guMpegInputInstance *p, long keep)
{
    if (keep >= p->h_buf_len) return 0;
    return readStream(p, p->h_buf + keep, p->h_buf_len - keep);
}

// The end of a RIFF file's "data" chunk when its size lies within the
// file; else 0 and the stream runs to the end of the file, as the
// size of a chunk written while streaming cannot be trusted.
long riffStreamEnd(guMpegInputInstance *p, long data_offset, long nread)
{
    long size = mpegGetRiffDataSize(reinterpret_cast<const char *>(p->h_buf), nread);
    if (size < 0 || guSeekFile(p->fp, 0, SEEK_END) != 0) return 0;
    long file_size = guTellFile(p->fp);
    if (file_size < data_offset || size > file_size - data_offset) return 0;
    return data_offset + size;
}

// An APE tag at the file's end (before an ID3v1 tag, where there is one)
// ends the stream where the tag begins: its items, a cover above all, may
// hold bytes that look like frames of the stream, and the search meets a
// tag without a header before the footer that says what it is.
void endStreamAtApeTag(guMpegInputInstance *p, bool id3v1)
{
    constexpr long kFooter = 32;
    if (guSeekFile(p->fp, 0, SEEK_END) != 0) return;
    long end = guTellFile(p->fp) - (id3v1 ? MPEG_ID3_TAG_SIZE : 0);
    unsigned char footer[kFooter];
    if (end - p->skip_header_len < kFooter || guSeekFile(p->fp, end - kFooter, SEEK_SET) != 0 ||
        fread(footer, 1, sizeof(footer), p->fp) != sizeof(footer))
        return;
    long size = mpegGetApeTagSize(reinterpret_cast<const char *>(footer), kFooter);
    // A size reaching into the stream's first bytes is no tag's.
    if (size <= 0 || size >= end - p->skip_header_len) return;
    long start = end - size;
    if (p->stream_end > 0 && p->stream_end <= start) return;
    guDebug(10, "guOpenPluginMpeg", "APE tag of %ld bytes at offset %ld: the stream ends there\n", size, start);
    p->stream_end = start;
}

// A tagger that puts a new tag in front of an old one leaves further ID3v2
// tags behind the first; their bytes (a picture above all) must not be
// searched for the first frame, so each is stepped over by its size.
// Returns the bytes the window holds after them, 0 when the file ends.
long stepOverFurtherTags(guMpegInputInstance *p, long nread)
{
    while (nread >= 10 && memcmp(p->h_buf, "ID3", 3) == 0) {
        long size = mpegGetUnsupportedHeaderSize(reinterpret_cast<const char *>(p->h_buf), nread);
        if (size <= 0) break;
        p->skip_header_len += size;
        if (guSeekFile(p->fp, p->skip_header_len, SEEK_SET) != 0) return 0;
        nread = fillWindow(p, 0);
        if (nread <= 0) guDebug(10, "guOpenPluginMpeg", "fread error: h_buf_len = %ld\n", p->h_buf_len);
    }
    return nread;
}

// Steps 3 and 4 of open: the ID3v2 tag or another leading header, then the
// first window.  Returns the bytes the window holds, 0 on failure.
long readFirstWindow(guMpegInputInstance *p)
{
    const char *fn = "guOpenPluginMpeg";
    p->stream_end = 0;
    guSeekFile(p->fp, 0, SEEK_SET);
    if (readID3v2(p) > 0) {
        // The window starts where the tag reader left the file: just after
        // the tag, whatever its frames held.
        long pos = guTellFile(p->fp);
        p->skip_header_len = pos > 0 ? pos : p->id3_header_size;
        guSeekFile(p->fp, p->skip_header_len, SEEK_SET);
        long nread = fillWindow(p, 0);
        if (nread <= 0) guDebug(10, fn, "fread error: h_buf_len = %ld\n", p->h_buf_len);
        return stepOverFurtherTags(p, nread);
    }
    p->skip_header_len = 0;
    guSeekFile(p->fp, 0, SEEK_SET);
    long nread = fillWindow(p, 0);
    if (nread <= 0) {
        guDebug(1, fn, "Can't read header.\n");
        return 0;
    }
    long skip_len = mpegGetUnsupportedHeaderSize(reinterpret_cast<const char *>(p->h_buf), nread);
    guDebug(10, fn, "skip_len = %ld\n", skip_len);
    if (skip_len <= 0) return nread;
    p->skip_header_len = skip_len;
    p->stream_end = riffStreamEnd(p, skip_len, nread);
    if (guSeekFile(p->fp, skip_len, SEEK_SET) != 0) return 0;
    long again = readStream(p, p->h_buf, nread);
    if (again <= 0) guDebug(10, fn, "fread error: h_buf_len = %ld\n", p->h_buf_len);
    return stepOverFurtherTags(p, again);
}

// Room behind the first frame the wrapper reads its Xing header from.
constexpr long kXingRoom = 160;

// Step 5 of open.  The search looks at every byte once (odd offsets too:
// a stream behind an odd count of junk bytes has all its frames there)
// and takes the first frame the next frame confirms, so a lone sync in
// junk is not the stream's start; only that frame is handed to the
// wrapper, which sets the engine up for it.  A stream the engine then
// refuses (the 8-kHz variant and MPEG-2.5) is refused: what follows is
// the same stream.
bool searchFirstFrame(guMpegInputInstance *p, long have)
{
    const char *fn = "guOpenPluginMpeg";
    FrameSearch search = {p, NULL, -1, false};
    long found = findFrame(search, p->skip_header_len);
    // The window told in the trace: the bytes of it scanned, its size and
    // the bytes of it kept, those from the frame on.
    if (found < 0) {
        guDebug(1, fn, "Can't decode header: h_buf_len = %ld / %ld, copy_len = %ld\n", have,
                p->h_buf_len, 0L);
        guDebug(1, fn, "no frame from offset %ld to the end\n", p->skip_header_len);
        guDebug(10, fn, "fread error: h_buf_len = %ld\n", p->h_buf_len);
        return false;
    }
    long at = found - p->skip_header_len;
    if (at >= have || (have == p->h_buf_len && have - at < kXingRoom)) {
        // Beyond the first window, or too near its end for the Xing
        // header: the window moves to the frame.
        long scanned = at < have ? at : have;
        guDebug(1, fn, "Can't decode header: h_buf_len = %ld / %ld, copy_len = %ld\n", scanned,
                p->h_buf_len, have - scanned);
        guDebug(1, fn, "first frame at %ld: the window moves there\n", found);
        p->skip_header_len = found;
        at = 0;
        if (guSeekFile(p->fp, found, SEEK_SET) != 0 || (have = fillWindow(p, 0)) < 4) {
            guDebug(10, fn, "fread error: h_buf_len = %ld\n", p->h_buf_len);
            return false;
        }
    }
    long len = have - at;
    if (!mpegDecodeHeader(p->decode, &p->header, p->h_buf + at, &len)) {
        guDebug(1, fn, "the decoder refuses the stream at offset %ld\n", found);
        return false;
    }
    // The wrapper was handed the frame itself; in the window it lies at.
    p->decode->buf_offset = at;
    return true;
}

long skipOutputSize(guMpegInputInstance *p)
{
    // The decoder counts two bytes per value in max_output_size except for
    // the 8-kHz variant's 8-bit codes; a skipped frame stands for what a
    // decoded one gives, at the stream's own width.
    mpegDecodeOption option;
    memset(&option, 0, sizeof(option));
    mpegGetDecodeOption(p->decode, &option);
    bool one_byte_counted = option.decode8_flag && (option.decode8_code == 2 || option.decode8_code == 3);
    if (p->info.samp_bit == 8 && !one_byte_counted) return p->info.max_output_size / 2;
    return p->info.max_output_size;
}

// Step 7 of open.
void allocateBuffers(guMpegInputInstance *p)
{
    p->nframe = p->info.max_frame_size;
    p->i_buf_len = p->info.max_frame_size * p->frames_per_block;
    p->o_buf_len = p->frames_per_block * p->info.max_output_size;
    guDebug(1, "guOpenPluginMpeg", "pinstance->i_buf_len = %ld, pinstance->o_buf_len = %ld\n",
            p->i_buf_len, p->o_buf_len);
    releaseBuffers(p);
    long off = p->info.data_offset;
    long largest = 0;
    if (off >= 0 && off < p->h_buf_len) largest = largestFrameLength(p->h_buf + off, p->h_buf_len - off);
    p->i_buf_size = p->i_buf_len;
    if (p->i_buf_size < largest * p->frames_per_block) p->i_buf_size = largest * p->frames_per_block;
    p->i_buf = static_cast<unsigned char *>(xguMalloc(p->i_buf_size + GU_MPEG_CARRY_ROOM));
    p->i_start = 0;
    p->o_buf = static_cast<unsigned char *>(xguMalloc(p->o_buf_len));
    p->skip_output_size = skipOutputSize(p);
    guDebug(1, "guOpenPluginMpeg", "alloc done\n");
}

// The bytes of the current block, the carried ones first.
unsigned char *blockStart(const guMpegInputInstance *p) { return p->i_buf + p->i_start; }

// Keeps the unconsumed bytes of a block for the next one.  A block takes
// four frames but holds room for four of the largest, so most of it is
// carried: moving that to the front of i_buf after every block copied
// three times the file's bytes.  The carried bytes stay where they are
// until the room behind i_buf_size is used up.
void carryInput(guMpegInputInstance *p, long avail, long i_offset)
{
    p->r_offset = avail - i_offset;
    p->i_start = p->r_offset > 0 ? p->i_start + i_offset : 0;
}

// ---------------------------------------------------------------------------
// Reading and skipping: one block loop, so a seek lands where a full read
// would be.  The length walk below takes the same frames by the same
// rules: a frame of the stream held whole, else the stream's next frame.

struct ReadCall {
    const char *fn;      // the name the traces carry
    unsigned char *out;  // NULL when skipping
    long want;           // bytes asked for
    long delivered;      // bytes handed over or passed over
    bool skip;
    // The last header looked at (padding bit cleared) and its frame's bytes
    // without the padding slot: most frames repeat it, and the walk then
    // costs no header parse.
    unsigned long last_word;
    long last_bytes;
    long last_slot;
};

enum class Look { Frame, Wait, Lost, End };

unsigned long headerWord(const unsigned char *p)
{
    return ((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) | ((unsigned long)p[2] << 8) | p[3];
}

constexpr unsigned long kPaddingBit = 0x200;

// The bytes of the frame of the stream at `at` (left bytes, at least 4),
// its padding slot included; 0 when at holds no frame of the stream.
long streamFrameLength(const guMpegInputInstance *p, ReadCall *call, const unsigned char *at, long left)
{
    unsigned long word = headerWord(at);
    if ((word & ~kPaddingBit) == call->last_word)
        return call->last_bytes + ((word & kPaddingBit) ? call->last_slot : 0);
    mpegAudioHead head;
    int bytes = head_info2(at, left, &head, nullptr);
    long length = head_frame_length(&head, bytes);
    if (length <= 0 || !head_same_stream(&p->decode->head, &head)) return 0;
    head.pad = 1;
    call->last_word = word & ~kPaddingBit;
    call->last_bytes = bytes;
    call->last_slot = head_frame_length(&head, bytes) - bytes;
    return length;
}

// What the block holds at `at` (left bytes): a whole frame of the stream,
// perhaps behind a few stray bytes (*skip of them), a frame that continues
// in the file's next bytes, or no frame of the stream (junk, a tag, a
// damaged or foreign header, a frame cut off by the file's end).
Look lookAt(guMpegInputInstance *p, ReadCall *call, const unsigned char *at, long left, long *length,
            long *skip)
{
    bool more = !p->at_eof;
    *skip = 0;
    if (left <= 0 && !more) return Look::End;
    if (left < 4) return more ? Look::Wait : Look::Lost;
    *length = streamFrameLength(p, call, at, left);
    if (*length <= 0) {
        long stray = strayBytesAt(p, at, left, !more);
        if (stray < 0) return Look::Wait;
        if (stray == 0) return Look::Lost;
        *skip = stray;
        at += stray;
        left -= stray;
        *length = streamFrameLength(p, call, at, left);
    }
    if (*length > left) return more ? Look::Wait : Look::Lost;
    return Look::Frame;
}

// After a stretch without a frame of the stream, reading goes on at its
// next frame; the engine is not reset, as libmpg123 reading a file goes on
// over a gap.  Nothing is delivered for the stretch.  Returns false when
// no frame follows: the stream ends there, and whatever comes after its
// last frame (a tag, fill) never turns into samples.
bool resynchronise(guMpegInputInstance *p, const char *fn, long from)
{
    FrameSearch search = {p, &p->decode->head, from, true};
    long found = findFrame(search, from);
    p->r_offset = 0;
    p->i_start = 0;
    if (found < 0) {
        guDebug(1, fn, "no frame of the stream after offset %ld: the stream ends there\n", from);
        guSeekFile(p->fp, 0, SEEK_END);
        p->at_eof = 1;
        return false;
    }
    traceSkipped(fn, found - from, from);
    guSeekFile(p->fp, found, SEEK_SET);
    p->at_eof = 0;
    return true;
}

long readBlockInput(guMpegInputInstance *p)
{
    if (p->r_offset >= p->i_buf_size) return 0;
    if (p->i_start > GU_MPEG_CARRY_ROOM) {
        memmove(p->i_buf, p->i_buf + p->i_start, (size_t)p->r_offset);
        p->i_start = 0;
    }
    // i_start + i_buf_size lies within the GU_MPEG_CARRY_ROOM + i_buf_size
    // bytes allocated.
    long want = p->i_buf_size - p->r_offset;
    long got = readStream(p, blockStart(p) + p->r_offset, want);
    p->at_eof = got < want;
    return got;
}

void deliver(guMpegInputInstance *p, ReadCall *call, long bytes)
{
    if (call->out != NULL) memcpy(call->out + call->delivered, p->o_buf + p->o_start, (size_t)bytes);
    call->delivered += bytes;
    p->o_offset -= bytes;
    p->o_start = p->o_offset > 0 ? p->o_start + bytes : 0;
}

// A seek decodes, rather than skips, the frames within this many output
// bytes of its target, so the engine's state (the Layer III bit reservoir,
// the filter bank's overlap) is whole again when the target is reached.
// 96 x max_frame_size alone is too short for a stream whose first frame is
// small: a reservoir of 255 bytes spans about 24 of the smallest MPEG-2
// frames, so never fewer than 32 frames are decoded.
constexpr long kDecodeAheadFrames = 32;

long decodeAheadBytes(const guMpegInputInstance *p)
{
    long by_size = 96 * p->info.max_frame_size;
    long by_frames = kDecodeAheadFrames * p->skip_output_size;
    return by_size > by_frames ? by_size : by_frames;
}

// One frame of a block, `length` bytes at i_offset; returns the step's
// result (0 or less ends the block) and the output bytes it gave.
long frameStep(guMpegInputInstance *p, ReadCall *call, long delivered_before, long i_offset,
               long length, unsigned char *dst, long *nout)
{
    long nin = length;
    if (call->skip && delivered_before + decodeAheadBytes(p) <= call->want) {
        // The frame is measured already: it is only counted.
        long result = mpegDecodeCountFrame(p->decode);
        if (result <= 0) return result;
        *nout = result;
        memset(dst, 0, (size_t)*nout);
        return result;
    }
    long result = mpegDecodeFrame(p->decode, &p->header, blockStart(p) + i_offset, &nin, dst);
    if (result <= 0) return result;
    *nout = result < p->info.max_output_size ? result : p->info.max_output_size;
    return result;
}

// A frame is decoded straight into the host's buffer while that can take
// all a frame may give and nothing waits in o_buf to be delivered before
// it; o_buf then only holds what a call has no room for.
bool directRoom(const guMpegInputInstance *p, const ReadCall *call)
{
    return call->out != NULL && p->o_offset == 0 &&
           call->want - call->delivered >= p->info.max_output_size;
}

// Decodes or skips one block of up to frames_per_block frames.  Returns
// false when no further block should follow in this call.
bool readBlock(guMpegInputInstance *p, ReadCall *call, long nread)
{
    guDebug(100, call->fn, "nread = %ld, pinstance->r_offset = %ld\n", nread, p->r_offset);
    long avail = p->r_offset + nread;
    long i_offset = 0, last_result = 1;
    long delivered_before = call->delivered;
    bool lost = false;
    p->o_offset = 0;
    p->o_start = 0;
    for (long i = 0; i < p->frames_per_block; i++) {
        // A read whose buffer is full leaves the block's further frames in
        // the input for the next read: decoded now they would only wait in
        // o_buf.
        if (call->out != NULL && call->delivered + p->o_offset >= call->want) break;
        long left = avail - i_offset;
        guDebug(100, call->fn, "i = %ld, pinstance->nframe = %ld, i_offset = %ld, nin = %ld\n", i,
                p->nframe, i_offset, left < p->nframe ? left : p->nframe);
        long length = 0, skip = 0;
        Look look = lookAt(p, call, blockStart(p) + i_offset, left, &length, &skip);
        // A frame can only wait for bytes the block had no room for.
        if (look == Look::Wait && i_offset == 0 && avail >= p->i_buf_size) look = Look::Lost;
        if (look == Look::Wait || look == Look::End) break;
        if (look == Look::Lost) {
            lost = true;
            break;
        }
        if (skip > 0) {
            if (guIsDebugLevel(1)) traceSkipped(call->fn, skip, guTellFile(p->fp) - (avail - i_offset));
            i_offset += skip;
        }
        long nout = 0;
        bool direct = directRoom(p, call);
        unsigned char *dst = direct ? call->out + call->delivered : p->o_buf + p->o_offset;
        last_result = frameStep(p, call, delivered_before, i_offset, length, dst, &nout);
        if (last_result <= 0) break;
        guDebug(100, call->fn, "nin = %ld, nout = %ld\n", length, nout);
        i_offset += length;
        if (p->current_frame > 0) *(direct ? &call->delivered : &p->o_offset) += nout;
        p->current_frame++;
    }
    bool more = last_result > 0;
    if (lost) {
        long from = guTellFile(p->fp) - (avail - i_offset);
        more = resynchronise(p, call->fn, from);
    } else {
        carryInput(p, avail, i_offset);
    }
    long missing = call->want - call->delivered;
    if (p->o_offset >= missing) {
        deliver(p, call, missing);
        return false;
    }
    deliver(p, call, p->o_offset);
    return more;
}

void advancePosition(guMpegInputInstance *p, long values)
{
    p->pos_rest += values;
    p->current_pos += p->pos_rest / p->info.num_channel;
    p->pos_rest %= p->info.num_channel;
}

// The block loop of read, seek and the length walk; returns the bytes
// delivered (or passed over).
long runBlocks(guMpegInputInstance *p, ReadCall *call)
{
    for (;;) {
        long nread = readBlockInput(p);
        if (nread <= 0 && p->r_offset <= 0) break;
        if (!readBlock(p, call, nread)) break;
    }
    return call->delivered;
}

long readPlugin(guMpegInputInstance *p, void *buf, long n, int skip)
{
    if (p->fp == NULL || p->i_buf == NULL || p->o_buf == NULL) return -1;
    if (n <= 0) return 0;
    long bps = p->info.samp_bit / 8;
    if (n > LONG_MAX / 2 / bps) n = LONG_MAX / 2 / bps;
    ReadCall call = {"readPlugin", skip ? NULL : static_cast<unsigned char *>(buf), n * bps, 0,
                     skip != 0, ~0UL, 0, 0};
    if (p->o_offset > 0 && call.want <= p->o_offset) {
        deliver(p, &call, call.want);
        advancePosition(p, n);
        return n;
    }
    if (p->o_offset > 0) deliver(p, &call, p->o_offset);
    runBlocks(p, &call);
    advancePosition(p, call.delivered / bps);
    return call.delivered / bps;
}

// The total-length walk reads the file in blocks of the stream buffer's
// size straight into a buffer of its own: the C library then reads them
// without copying through its buffer.  A frame cut by a block's end, or
// the bytes that tell whether stray bytes stand before the next frame, are
// carried in front of the next block.
constexpr long kWalkBlock = GU_MPEG_STREAM_BUFFER;
constexpr long kWalkCarry = kStrayBytes + kConfirmBytes;

struct LengthWalk {
    unsigned char *buf;  // kWalkCarry + kWalkBlock bytes
    long pos;            // the next frame's header
    long end;            // bytes held up to here
    long file_end;       // file offset of buf[end]
    mpegStreamLengths lengths;
    bool trace;          // every frame traced (debug level 100)
    const char *fn;      // the name the traces carry
    // The block being walked: where it starts (its carried bytes first),
    // the output bytes its frames stand for, and its frames traced so far.
    bool in_block;
    long block_start;
    long block_bytes;
    long block_frames;
};

// Moves the bytes of a frame cut by the block's end in front of the next
// block and reads that block behind them.
void refillWalk(guMpegInputInstance *p, LengthWalk *w)
{
    long keep = w->end - w->pos;
    memmove(w->buf + kWalkCarry - keep, w->buf + w->pos, (size_t)keep);
    p->r_offset = keep;
    // As readStream does, without asking the file for its position.
    long want = kWalkBlock;
    if (p->stream_end > 0 && want > p->stream_end - w->file_end)
        want = w->file_end < p->stream_end ? p->stream_end - w->file_end : 0;
    long got = want > 0 ? (long)fread(w->buf + kWalkCarry, 1, (size_t)want, p->fp) : 0;
    p->at_eof = got < kWalkBlock;
    w->pos = kWalkCarry - keep;
    w->end = kWalkCarry + got;
    w->file_end += got;
    if (got <= 0 && keep <= 0) return;
    guDebug(1, w->fn, "nread = %ld, pinstance->r_offset = %ld\n", got, p->r_offset);
    w->in_block = true;
    w->block_start = w->pos;
    w->block_frames = 0;
}

// What the block counted joins current_pos, as the bytes the stream's
// samples take.
void endWalkBlock(guMpegInputInstance *p, LengthWalk *w)
{
    p->current_pos += w->block_bytes;
    w->block_bytes = 0;
    if (!w->in_block) return;
    w->in_block = false;
    guDebug(1, w->fn, "i_offset = %ld, pinstance->current_pos = %ld, pinstance->current_frame = %ld\n",
            w->pos - w->block_start, p->current_pos, p->current_frame);
}

// The bytes offered for the frame at the walk's position (left of them
// held), as the block loop offers them.
void traceOffer(const guMpegInputInstance *p, LengthWalk *w, long left)
{
    guDebug(100, w->fn, "i = %ld, nin = %ld\n", w->block_frames++, left < p->nframe ? left : p->nframe);
}

// The frame at the walk's position: its bytes, or 0 when its header is no
// frame of the stream.  The table decides nearly every header; one that
// differs from the stream in more than bit rate and padding goes to the
// rule itself.
long walkFrameLength(const guMpegInputInstance *p, const LengthWalk *w)
{
    unsigned long word = headerWord(w->buf + w->pos);
    if ((word & w->lengths.key_mask) == w->lengths.key)
        return w->lengths.length[(word >> 9) & 1][(word >> 12) & 15];
    mpegAudioHead head;
    long length = frameAt(w->buf + w->pos, 4, &head);
    return length > 0 && head_same_stream(&p->decode->head, &head) ? length : 0;
}

// Every frame a read would deliver, counted as a read counts it: a frame
// of the stream that the file holds whole, and after anything else the
// stream's next frame; the first frame gives no output.  The output bytes
// end in current_pos.
void walkFrames(guMpegInputInstance *p, LengthWalk *w)
{
    for (;;) {
        long left = w->end - w->pos;
        long length = left >= 4 ? walkFrameLength(p, w) : -1;
        if (length > 0 && length <= left) {
            long out = mpegDecodeCountFrame(p->decode);
            if (out <= 0) break;
            if (w->trace) {
                traceOffer(p, w, left);
                guDebug(100, w->fn, "after mpegDecodeSkipFrame: nin = %ld\n", length);
            }
            if (p->current_frame > 0) w->block_bytes += out;
            p->current_frame++;
            w->pos += length;
            continue;
        }
        if (length == 0) {
            // Stray bytes before the next frame, as read passes them.
            long stray = strayBytesAt(p, w->buf + w->pos, left, p->at_eof != 0);
            if (stray > 0) {
                traceSkipped(w->fn, stray, w->file_end - left);
                w->pos += stray;
                continue;
            }
            if (stray < 0) length = -1;  // the next bytes of the file tell
        }
        // The frame offered here is cut by the block's end or is none.
        if (w->trace && left > 0) traceOffer(p, w, left);
        endWalkBlock(p, w);
        // A frame that continues in the file's next bytes.
        if (length != 0 && !p->at_eof) {
            refillWalk(p, w);
            continue;
        }
        if (left <= 0) break;
        if (!resynchronise(p, w->fn, w->file_end - left)) break;
        w->file_end = guTellFile(p->fp);
        w->pos = w->end = kWalkCarry;
    }
    endWalkBlock(p, w);
}

// The total-length walk: every frame a read would deliver, skipped by its
// header.
void scanTotalLength(guMpegInputInstance *p)
{
    const char *fn = "guGetPluginTotalLengthMpeg";
    guDebug(1, fn, "data_offset = %ld, skip_header_len = %ld\n", p->info.data_offset,
            p->skip_header_len);
    guSeekFile(p->fp, firstFrameOffset(p), SEEK_SET);
    guDebug(1, fn, "fseek done\n");
    rewindCounters(p);
    LengthWalk w;
    memset(&w, 0, sizeof(w));
    w.buf = static_cast<unsigned char *>(xguMalloc(kWalkCarry + kWalkBlock));
    if (w.buf != NULL) {
        w.pos = w.end = kWalkCarry;
        w.file_end = firstFrameOffset(p);
        head_stream_lengths(&p->decode->head, &w.lengths);
        w.trace = guIsDebugLevel(100) != 0;
        w.fn = fn;
        walkFrames(p, &w);
        _xguFree(w.buf);
    }
    long bytes_per_frame = (long)p->info.num_channel * (p->info.samp_bit / 8);
    p->total_length = bytes_per_frame > 0 ? p->current_pos / bytes_per_frame : 0;
    guDebug(1, fn, "pinstance->total_length = %ld\n", p->total_length);
    rewindCounters(p);
    mpegDecodeReset(p->decode);
}

bool openStream(guMpegInputInstance *p)
{
    const char *fn = "guOpenPluginMpeg";
    bool id3v1 = mpegReadID3Tag(&p->id3_tag, p->fp) == 1;
    p->scan_buf = static_cast<unsigned char *>(xguMalloc(GU_MPEG_SCAN_BUFFER));
    if (p->scan_buf == NULL) return failOpen(p);
    p->scan_buf_size = GU_MPEG_SCAN_BUFFER;
    long have = readFirstWindow(p);
    if (have > 0) endStreamAtApeTag(p, id3v1);
    if (have <= 0 || !searchFirstFrame(p, have)) return failOpen(p);
    guDebug(10, fn, "header found\n");
    if (!mpegGetDecodeInfo(p->decode, &p->header, &p->info)) {
        guDebug(1, fn, "Can't get decode information.\n");
        return failOpen(p);
    }
    guDebug(1, fn, "data_offset = %ld, max_frame_size = %ld, max_output_size = %ld\n",
            p->info.data_offset, p->info.max_frame_size, p->info.max_output_size);
    if (p->info.max_frame_size <= 0 || p->info.max_output_size <= 0 || p->info.num_channel <= 0 ||
        p->info.samp_bit < 8) {
        guDebug(1, fn, "Can't get decode information.\n");
        return failOpen(p);
    }
    allocateBuffers(p);
    scanTotalLength(p);
    guSeekFile(p->fp, firstFrameOffset(p), SEEK_SET);
    rewindCounters(p);
    guDebug(10, fn, "done\n");
    return true;
}

}  // namespace

extern "C" {

void *guInitPluginInstanceMpeg(void)
{
    mpegDecoder *decode = mpegOpenDecoder();
    if (decode == NULL) return NULL;
    auto *p = static_cast<guMpegInputInstance *>(xguMalloc((long)sizeof(guMpegInputInstance)));
    if (p == NULL) {
        mpegCloseDecoder(decode);
        return NULL;
    }
    memset(p, 0, sizeof(*p));
    p->file_type = 0;
    mpegInitID3Tag(&p->id3_tag);
    p->decode = decode;
    guInitID3Header(&p->id3_header, 3, 0);
    p->h_buf_len = GU_MPEG_SEARCH_WINDOW;
    p->frames_per_block = 4;
    return p;
}

int guFreePluginInstanceMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 1;
    // A host that frees without closing would otherwise lose the file and
    // the buffers for good: nothing else can reach them any more.
    guClosePluginMpeg(p);
    if (p->decode != NULL) mpegCloseDecoder(p->decode);
    guFreeID3Header(&p->id3_header);
    _xguFree(p);
    return 1;
}

int guOpenPluginMpeg(void *instance, const char *filename)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 0;
    if (filename == NULL || filename[0] == '\0') return -2;
    // A second open without close must not leak the first stream.
    guClosePluginMpeg(p);
    resetTags(p);
    p->skip_header_len = 0;
    p->fp = guOpenFile(filename, "rb");
    if (p->fp == NULL) return -2;
    guDebug(10, "guOpenPluginMpeg", "filename = %s\n", filename);
    if (p->fp == stdin) {
        // The tags at both ends and the length scan need a file that can
        // be positioned.
        guDebug(1, "guOpenPluginMpeg", "standard input cannot be positioned\n");
        failOpen(p);
        return 0;
    }
    bufferStream(p);
    return openStream(p) ? 1 : 0;
}

int guClosePluginMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL || p->fp == NULL) return 1;
    closeStreamFile(p);
    releaseBuffers(p);
    p->total_length = 0;
    p->current_frame = 0;
    p->current_pos = 0;
    p->o_buf_len = 0;
    p->i_buf_len = 0;
    p->i_buf_size = 0;
    p->o_offset = 0;
    p->o_start = 0;
    p->r_offset = 0;
    p->i_start = 0;
    p->stream_end = 0;
    return 1;
}

long guReadPluginMpeg(void *instance, void *buf, long n)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return -1;
    if (p->fp != NULL && n > 0 && buf == NULL) return 0;
    return readPlugin(p, buf, n, 0);
}

int guSeekPluginMpeg(void *instance, long position)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL || p->fp == NULL || p->i_buf == NULL || position < 0) return 0;
    guSeekFile(p->fp, firstFrameOffset(p), SEEK_SET);
    rewindCounters(p);
    // Reset before the frames are skipped: the engine counts them, and the
    // 8-kHz variant's output for a frame depends on its place.
    mpegDecodeReset(p->decode);
    if (position == 0) return 1;
    long per_position = (long)p->info.num_channel * (p->info.samp_bit / 8);
    if (position > LONG_MAX / 2 / per_position) position = LONG_MAX / 2 / per_position;
    readPlugin(p, NULL, position * p->info.num_channel, 1);
    return 1;
}

int guStopPluginMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 1;
    if (p->fp != NULL) {
        guSeekFile(p->fp, firstFrameOffset(p), SEEK_SET);
        mpegDecodeReset(p->decode);
    }
    rewindCounters(p);
    return 1;
}

int guPausePluginMpeg(void *) { return 1; }
int guRestartPluginMpeg(void *) { return 1; }

int guGetPluginStateMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    return p != NULL && p->current_pos > 0 ? 1 : 0;
}

long guGetPluginCurrentPositionMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    return p != NULL ? p->current_pos : 0;
}

long guGetPluginTotalLengthMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 0;
    // The scan ran at open.  A 0 it gave stays: scanning again would move
    // the file and reset the engine under a stream being read, and would
    // find the same frames.
    return p->total_length;
}

}  // extern "C"
